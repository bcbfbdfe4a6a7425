#pragma once

// The wet signal's fades: out before the engine is rebuilt for a new program, size or diffusion, in after
// the rebuild, after a clear and after power on. Audio thread only.
class WetFade
{
public:
    static constexpr double kFadeOutSeconds = 0.008;
    static constexpr double kFadeInSeconds = 0.025;

    // The fade steps at this rate; the gain stays where it is.
    void prepare(double sampleRate) noexcept;
    // Full gain, no rebuild waiting.
    void reset() noexcept;
    // From silence: the wet fades in from the next sample.
    void fadeInFromSilence() noexcept { gain = 0.0f; }
    // The engine is to be rebuilt once the wet has faded out.
    void requestRebuild() noexcept { rebuildPending = true; }

    // Applies the fade to n wet frames. muted: silence them (REVERB STOP) while the fade runs on.
    // A rebuild fades out only once canRebuild (a prepared engine). Answers whether the fade-out reached
    // silence in this block: the rest of the block is silent, and the engine is to be rebuilt now.
    bool process(float* wetLeft, float* wetRight, int n, bool muted, bool canRebuild) noexcept;

    float getGain() const noexcept { return gain; }
    bool isRebuildPending() const noexcept { return rebuildPending; }

private:
    float fadeOutStep = 0.0f, fadeInStep = 0.0f;
    float gain = 0.0f;
    bool rebuildPending = false;
};
