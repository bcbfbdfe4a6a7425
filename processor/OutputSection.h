#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The output section: the equal-power mix of the host's input (dry) with the reverb (wet), then the left
// and right output trims. Audio thread only.
class OutputSection
{
public:
    static constexpr double kRampSeconds = 0.03;

    // The ramp length at this rate; the gains stay where they are.
    void prepare(double sampleRate);
    // The gains jump to their targets: nothing has sounded that they could ramp from.
    void reset() noexcept;
    // mixPosition: the output mix control, 0 (dry) to 10 (wet); trims in dB.
    void setTargets(float mixPosition, float trimLeftDb, float trimRightDb) noexcept;
    // Mixes n frames in place; right is null where the output is the left channel alone. A non-finite
    // dry sample leaves as silence.
    void process(float* left, float* right, const float* wetLeft, const float* wetRight, int n) noexcept;

    // The gain of a trim in dB; -100 dB and below are silence.
    static float trimGain(float dB) noexcept;

private:
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    LinearSmoother dryGain, wetGain, trimGainL, trimGainR;
};
