// MinGW-w64's DirectWrite header (version 12) lacks the flag operators the Windows SDK declares for
// DWRITE_GLYPH_IMAGE_FORMATS, which JUCE combines with |.
#pragma once
#include_next <dwrite_3.h>

#ifdef __cplusplus
constexpr DWRITE_GLYPH_IMAGE_FORMATS operator|(DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return static_cast<DWRITE_GLYPH_IMAGE_FORMATS>(static_cast<int>(a) | static_cast<int>(b));
}
#endif
