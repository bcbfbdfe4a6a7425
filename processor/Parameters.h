#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The seventeen host parameters: their layout, the reverb-time text, and the raw values every part
// reads. Raw values are the framework's atomic plain values, safe to read from any thread.
namespace parameterTable
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The reverb-time grid, one rule for the host's text, the displays, the encoder and the engine:
// tenths of a second below 10 s, whole seconds from there, Infinite from 98.5 s. A time rounds to
// its nearest step, halves up. A time a few float steps below a half counts as the half, because
// the host's normalised form gives a time such as 0.25 s back a little low.
struct ReverbTimeStep
{
    bool infinite = false;
    int tenths = 0; // whole seconds from 10 s on are multiples of 10

    // The step in seconds; 99 for Infinite.
    float seconds() const;
    // The step as the panel and the host write its number: "0.3", "9.9", "10", "68".
    juce::String number() const;
};
ReverbTimeStep reverbTimeStep(float seconds);
// The grid value of a time in seconds, 99 for Infinite. Safe on the audio thread.
float snapReverbTime(float seconds);

// The host's text for a reverb time: its grid step followed by " s", or "Infinite".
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
