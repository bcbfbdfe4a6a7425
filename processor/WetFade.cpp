// The wet signal's fades.
#include "processor/WetFade.h"

#include <algorithm>

void WetFade::prepare(double sampleRate) noexcept
{
    // At 48 kHz the fade-out spans 0.008 * 48000 = 384 samples, so the gain falls by 1/384 a
    // sample; the fade-in spans 1200.
    fadeOutStep = 1.0f / (float)(sampleRate * kFadeOutSeconds);
    fadeInStep = 1.0f / (float)(sampleRate * kFadeInSeconds);
}

void WetFade::reset() noexcept
{
    gain = 1.0f;
    rebuildPending = false;
}

bool WetFade::process(float* wetLeft, float* wetRight, int n, bool muted, bool canRebuild) noexcept
{
    int i = 0;
    // Stops as soon as no fade is left to apply; i lives on so that the muted loop below starts at
    // the first frame not yet scaled.
    for (; i < n && ((rebuildPending && canRebuild) || gain < 1.0f); ++i)
    {
        if (rebuildPending && canRebuild)
        {
            gain -= fadeOutStep;
            if (gain <= 0.0f)
            {
                gain = 0.0f;
                // With the request cleared, the next block takes the fade-in branch and rises from
                // the zero gain.
                rebuildPending = false;
                std::fill(wetLeft + i, wetLeft + n, 0.0f);
                std::fill(wetRight + i, wetRight + n, 0.0f);
                return true;
            }
        }
        else
            gain = std::min(gain + fadeInStep, 1.0f);
        const float g = muted ? 0.0f : gain;
        wetLeft[i] *= g;
        wetRight[i] *= g;
    }
    // At full gain the wet passes as it is; muted, it is silenced as the fades silence it.
    if (muted)
        for (; i < n; ++i)
        {
            wetLeft[i] *= 0.0f;
            wetRight[i] *= 0.0f;
        }
    return false;
}
