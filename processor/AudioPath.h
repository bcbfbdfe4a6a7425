#pragma once

#include "engine/ReverbEngine.h"
#include "processor/EffectiveValues.h"
#include "processor/InputSection.h"
#include "processor/OutputSection.h"
#include "processor/Parameters.h"
#include "processor/WetFade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The audio path around the reverb engine: power, input section, the engine with its structural fades
// and REVERB STOP, output section. Owned by the audio thread: everything here but the input peaks is
// touched only by prepare and process. It reads the raw parameter values and the panel's flags, nothing
// else.
class AudioPath
{
public:
    AudioPath(const RawParameters& rawValues, PanelFlags& panelFlags);

    // Sizes every buffer for blocks up to samplesPerBlock and starts over.
    void prepare(double sampleRate, int samplesPerBlock);
    // Starts over without allocating: the next block plays as a freshly prepared path's first block
    // would with the same settings. Not while process runs.
    void reset() noexcept;
    // Processes one block in place. monoInput: the host feeds one input channel, copied to both.
    // Nothing here grows with the reverb's memory: its clears and rebuilds cost what the block costs.
    void process(juce::AudioBuffer<float>& buffer, bool monoInput);

    // The largest input level since the last call, for the meters; any thread.
    float takeInputPeak(int channel) { return inputPeak[channel & 1].exchange(0.0f); }

    // Read-only views of the running state, for tests and tools.
    const vl::ReverbEngine& getEngine() const { return engine; }
    float getFadeGain() const { return wetFade.getGain(); }
    bool isReconfigurePending() const { return wetFade.isRebuildPending(); }
    bool isStopActive() const { return stopActive; }
    // Frames the working buffers hold: what prepare sized them for.
    int getBufferFrames() const { return inputBuffer.getNumSamples(); }

private:
    // The state of a freshly prepared path, with the settings in force.
    void startOver() noexcept;
    void processPiece(juce::AudioBuffer<float>& buffer, bool monoInput);
    // Power off: passes the input through and clears the engine once. Answers whether the unit is off.
    bool passThroughWhileOff(float* left, float* right, int n) noexcept;
    // The settings for this block: gain targets, a clear asked for, a structural change to rebuild for.
    void takeSettings(const vl::EngineParams& p) noexcept;
    void setGainTargets() noexcept;
    void jumpGainsToTargets() noexcept;
    void runInputSection(const float* left, const float* right, int n) noexcept;
    void runEngine(int n) noexcept;
    // REVERB STOP held: the engine is cleared once per press. Answers whether the wet is to be muted.
    bool followReverbStop(bool held) noexcept;

    const RawParameters& raw;
    PanelFlags& flags;
    EffectiveValues effective;

    vl::ReverbEngine engine;
    juce::AudioBuffer<float> inputBuffer{2, 0};
    juce::AudioBuffer<float> wetBuffer{2, 0};
    InputSection input;
    WetFade wetFade;
    OutputSection output;
    bool silentSincePrepare = false; // prepared, and the engine has run no sample since
    bool poweredDown = false;
    bool stopActive = false;
    std::atomic<float> inputPeak[2]{{0.0f}, {0.0f}};
};
