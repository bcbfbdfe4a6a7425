#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The input section: input mode, input level, soft clip and input mute, which make the reverb's input
// from the host's, and the input peaks the meters show. Audio thread only.
class InputSection
{
public:
    enum Mode
    {
        stereo = 0,
        leftMono = 1,
        sumMono = 2,
    };
    struct Peaks
    {
        float left = 0.0f, right = 0.0f;
    };

    static constexpr double kLevelRampSeconds = 0.03;
    static constexpr double kMuteRampSeconds = 0.012;

    // The ramp lengths at this rate; the gains stay where they are.
    void prepare(double sampleRate);
    // The gains jump to their targets: nothing has sounded that they could ramp from.
    void reset() noexcept;
    // levelPosition: the input level control, 0 to 10 (5 is unity).
    void setTargets(float levelPosition, bool muted) noexcept;
    // The reverb's input of n frames from the host's (left and right may be the same channel), and the
    // peaks after the input level, before the clip and the mute.
    Peaks process(const float* left, const float* right, int mode, float* reverbLeft, float* reverbRight,
                  int n) noexcept;

    static float softClip(float x) noexcept;
    // The gain of an input level position: (position / 5) to the power 1.5, silence at the bottom.
    static float levelGain(float position) noexcept;

private:
    static void processFrame(float l, float r, int mode, float g, float m, float& reverbLeft,
                             float& reverbRight, Peaks& peaks) noexcept;

    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    LinearSmoother gain, muteGain;
};
