#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The seventeen host parameters: their layout, the reverb-time text, and the raw values every part
// reads. Raw values are the framework's atomic plain values, safe to read from any thread.
namespace parameterTable
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The host's text for a reverb time: tenths below 10 s, whole seconds above, "Infinite" at the top.
juce::String reverbTimeText(float seconds);
} // namespace parameterTable

// Pointers to the raw values, in parameter table order ("progstep" has none: it is an event, not a
// setting). The parameter state that owns them outlives every holder of this record.
struct RawParameters
{
    const std::atomic<float>* predelay = nullptr;
    const std::atomic<float>* rtime = nullptr;
    const std::atomic<float>* size = nullptr;
    const std::atomic<float>* preecho = nullptr;
    const std::atomic<float>* diffusion = nullptr;
    const std::atomic<float>* rtlow = nullptr;
    const std::atomic<float>* rthigh = nullptr;
    const std::atomic<float>* rolloff = nullptr;
    const std::atomic<float>* inmix = nullptr;
    const std::atomic<float>* inlevel = nullptr;
    const std::atomic<float>* outmix = nullptr;
    const std::atomic<float>* trimL = nullptr;
    const std::atomic<float>* trimR = nullptr;
    const std::atomic<float>* inmute = nullptr;
    const std::atomic<float>* rtpedal = nullptr;
    const std::atomic<float>* power = nullptr;

    static RawParameters from(juce::AudioProcessorValueTreeState& state);

    // The raw value of a parameter by ID; null for "progstep" and unknown IDs.
    const std::atomic<float>* find(const char* id) const;

    // Off only when switched off: a non-finite value reads as the default, on.
    bool poweredOn() const { return !(power->load() < 0.5f); }
};
