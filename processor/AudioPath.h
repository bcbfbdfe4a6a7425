#pragma once

#include "engine/ReverbEngine.h"
#include "processor/EffectiveValues.h"
#include "processor/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The audio path around the reverb engine: input section, engine with its structural fades, output
// section. Owned by the audio thread: everything here but the input peaks is touched only by
// prepare and process. It reads the raw parameter values and the panel's flags, nothing else.
class AudioPath
{
public:
    AudioPath(const RawParameters& rawValues, PanelFlags& panelFlags);

    // Sizes every buffer for blocks up to samplesPerBlock and configures the engine afresh.
    void prepare(double sampleRate, int samplesPerBlock);
    // Empties the reverb's memory: the tail stops at once.
    void reset() { engine.clear(); }
    // Processes one block in place. monoInput: the host feeds one input channel, copied to both.
    // Nothing here grows with the reverb's memory: its clears and rebuilds cost what the block costs.
    void process(juce::AudioBuffer<float>& buffer, bool monoInput);

    // The largest input level since the last call, for the meters; any thread.
    float takeInputPeak(int channel) { return inputPeak[channel & 1].exchange(0.0f); }

    // The input and output laws.
    static float softClip(float x);
    static float inputLevelGain(float position);
    static float trimGain(float dB);

    // Read-only views of the running state, for tests and tools.
    const vl::ReverbEngine& getEngine() const { return engine; }
    float getFadeGain() const { return fadeGain; }
    bool isReconfigurePending() const { return reconfigurePending; }
    bool isStopActive() const { return stopActive; }
    // Frames the working buffers hold: what prepare sized them for.
    int getBufferFrames() const { return inputBuffer.getNumSamples(); }

private:
    void processPiece(juce::AudioBuffer<float>& buffer, bool monoInput);
    // The gains' targets from the raw values and the panel's mute.
    void setGainTargets();
    void jumpGainsToTargets();

    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    const RawParameters& raw;
    PanelFlags& flags;
    EffectiveValues effective;

    vl::ReverbEngine engine;
    double hostSampleRate = 44100.0;
    juce::AudioBuffer<float> inputBuffer{2, 0};
    juce::AudioBuffer<float> wetBuffer{2, 0};
    float fadeGain = 0.0f;
    bool reconfigurePending = false;
    bool silentSincePrepare = false; // prepared, and the engine has run no sample since
    bool poweredDown = false;
    bool stopActive = false;
    LinearSmoother dryGain, wetGain, inputGain, trimGainL, trimGainR, muteGain;
    std::atomic<float> inputPeak[2]{{0.0f}, {0.0f}};
};
