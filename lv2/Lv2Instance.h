#pragma once

#include "lv2/Lv2Ports.h"
#include "messagethread/QuietMessageThread.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// The data of the host feature named `uri`, or null where the host offers none.
template <typename Data> Data lv2FeatureData(const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp((*f)->URI, uri) == 0)
                return static_cast<Data>((*f)->data);
    return nullptr;
}

// One LV2 plug-in instance: the processor behind plain control ports.
//
// Threads: run() is the host's audio thread; instantiate, activate, state and the UI are the host's
// other threads. Port values the host changed since the last run() are applied to the parameters at
// the start of run(), and those it shows the UI at once; a value equal to the last one seen is left alone, so
// a panel edit the host has not yet taken over is not undone. A state restore counts the values the ports
// hold at that moment as seen, so the restored settings stand until the host moves a port. The last values
// seen are atomics the UI reads to tell the host about the panel's edits. Nothing else crosses threads.
class Lv2Instance
{
public:
    Lv2Instance(double sampleRate, int maxBlockSize, const LV2_URID_Map* map);
    ~Lv2Instance();

    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t numSamples);

    LV2_State_Status store(LV2_State_Store_Function storeFn, LV2_State_Handle handle);
    LV2_State_Status retrieve(LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor() { return *processor; }
    const std::vector<juce::RangedAudioParameter*>& getControlParameters() const { return parameters; }
    // The port value last taken from the host for control i (its default before the first).
    float lastPortValue(size_t i) const { return portValueSeen[i].load(std::memory_order_acquire); }
    // The host told the UI the value of control i (its port_event): taken over at once, as run()
    // would take it, so the panel follows the host's controls while no audio runs. UI thread.
    void portValueShownToUi(size_t i, float value);

    static constexpr size_t kMaxControls = 32; // one bit each in portsFollowState

private:
    void takeOverPortValues();
    void takeOverPortValue(size_t i, float value, bool apply);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<QuietMessageThread> messageThread;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    double sampleRate;
    int maxBlockSize;

    std::array<const float*, 2> audioIn{};
    std::array<float*, 2> audioOut{};
    std::array<const float*, kMaxControls> controlPorts{};
    std::array<std::atomic<float>, kMaxControls> portValueSeen;
    // Controls (bit i for control i) whose port was not connected at a state restore: the next
    // run() or the UI takes their values as seen without applying them, so the restored settings stand.
    std::atomic<uint32_t> portsFollowState{0};

    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;

    LV2_URID stateKey = 0, programKey = 0, atomString = 0, atomInt = 0, atomLong = 0;
};
