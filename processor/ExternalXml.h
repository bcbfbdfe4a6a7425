#pragma once

// XML that comes from outside the plug-in (the registers file, the host's saved state) is checked
// before the framework's parser sees it: that parser reads past the end of text that is not valid
// UTF-8, loops for ever on a processing instruction followed by text inside an element, recurses
// once per nesting level (a deeply nested document overflows the stack) and expands DTD entities
// (exponentially, and from files named by the document). None of this belongs in a registers file
// or a state.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace externalxml
{
// Our documents nest three levels deep; the margin is for foreign children a state may carry.
constexpr int kMaxNesting = 64;

// True when the text is valid UTF-8 and holds no DTD, no processing instruction inside an element and
// no element nested deeper than kMaxNesting.
bool isSafeToParse(const char* text, std::size_t length);

// Parses UTF-8 text, which ends at its first NUL byte as a framework string would, when it passes
// isSafeToParse; null for anything else, for text that is not XML and for an element that repeats
// an attribute.
std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t length);
} // namespace externalxml
