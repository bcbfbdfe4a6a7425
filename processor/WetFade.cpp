// The wet signal's fades.
#include "processor/WetFade.h"

#include <algorithm>

void WetFade::prepare(double sampleRate) noexcept
{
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
    for (int i = 0; i < n; ++i)
    {
        if (rebuildPending && canRebuild)
        {
            gain -= fadeOutStep;
            if (gain <= 0.0f)
            {
                gain = 0.0f;
                rebuildPending = false;
                std::fill(wetLeft + i, wetLeft + n, 0.0f);
                std::fill(wetRight + i, wetRight + n, 0.0f);
                return true;
            }
        }
        else if (gain < 1.0f)
            gain = std::min(gain + fadeInStep, 1.0f);
        const float g = muted ? 0.0f : gain;
        wetLeft[i] *= g;
        wetRight[i] *= g;
    }
    return false;
}
