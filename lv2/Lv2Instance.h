#pragma once

#include "format/FormatInstance.h"
#include "lv2/Lv2Ports.h"
#include "messagethread/MessageThreadWake.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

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
// seen are atomics the UI reads to tell the host about the panel's edits.
//
// The last control is the host program. It shows the program loaded, however it was chosen, and a
// change of its port is a program change; a port set to the program already loaded reloads nothing.
// A change seen by run() is handed to the message thread (a program load is not the audio thread's
// work), together with the controls moved in the same block, which are applied again after the
// program as the edits made after it. At activation, the program is taken at once, so a host that
// sets a preset's ports before it plays hears the program from the first frame. The hand-over is an
// atomic and a wake; nothing else crosses threads.
class Lv2Instance : private FormatInstance::Host
{
public:
    Lv2Instance(double sampleRate, uint32_t maxBlockSize, const LV2_URID_Map* map);

    // The host and each open UI (through instance access) hold the instance; the last to let go
    // deletes it. A host may free the instance while its UI is still open: the panel keeps a live
    // processor until the UI is cleaned up.
    void holdForUi() { holders.fetch_add(1, std::memory_order_relaxed); }
    void releaseByHost();
    void releaseByUi() { release(); }
    // The host has freed the instance: its ports are gone, and the UI tells it of no more edits.
    bool isReleasedByHost() const { return releasedByHost.load(std::memory_order_acquire); }

    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t numSamples);

    LV2_State_Status store(LV2_State_Store_Function storeFn, LV2_State_Handle handle);
    LV2_State_Status retrieve(LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor();
    // The controls in port order: the processor's parameters, then the program control.
    size_t controlCount() const { return core->parameters().size() + lv2ports::kOwnControls; }
    juce::RangedAudioParameter& control(size_t i) const;
    // The port value last taken from the host for control i (its default before the first).
    float lastPortValue(size_t i) const { return portValueSeen[i].load(std::memory_order_acquire); }
    // The host told the UI the value of control i (its port_event): taken over at once, as run()
    // would take it, so the panel follows the host's controls while no audio runs. UI thread.
    void portValueShownToUi(size_t i, float value);
    // The controls (bit i for control i) that may differ from their ports since the last call: the
    // panel's edits, programs and restores, and ports taken without their value. One thread (the UI's).
    uint32_t takeControlsToTell();

    static constexpr size_t kMaxControls = HostParameters::kMaxSlots; // one bit each in the masks

private:
    ~Lv2Instance() override;
    void release();

    enum class ProgramChange
    {
        now,            // a thread that may hold the message thread off
        onMessageThread // the audio thread: handed over
    };

    void takeOverPortValues(ProgramChange programChange);
    // Whether the value was applied.
    bool takeOverPortValue(size_t i, float value, bool apply, ProgramChange programChange);
    void performPendingProgramChange();
    // The program control follows the program loaded.
    void showCurrentProgram();
    void processorChanged(const juce::AudioProcessorListener::ChangeDetails& details, bool fromHost) override;

    std::unique_ptr<FormatInstance> core; // made first, gone first: its calls reach the members below
    std::unique_ptr<juce::AudioParameterInt> programControl;
    size_t programControlIndex = 0;
    double sampleRate;
    uint32_t maxBlockSize;

    std::array<const float*, 2> audioIn{};
    std::array<float*, 2> audioOut{};
    std::array<const float*, kMaxControls> controlPorts{};
    std::array<std::atomic<float>, kMaxControls> portValueSeen;
    // Controls whose port value was taken since the UI last looked: the UI checks them against the
    // parameters once more.
    std::atomic<uint32_t> portsTaken{0};
    // Controls (bit i for control i) whose port was not connected at a state restore: the next
    // run() or the UI takes their values as seen without applying them, so the restored settings stand.
    std::atomic<uint32_t> portsFollowState{0};
    // The program run() saw chosen on the port (-1: none), and the controls moved with it.
    std::atomic<int> pendingProgram{-1};
    std::atomic<uint32_t> portsMovedWithProgram{0};
    std::unique_ptr<MessageThreadWake> programChangeWake;

    std::atomic<int> holders{1};
    std::atomic<bool> releasedByHost{false};

    LV2_URID stateKey = 0, programKey = 0, atomString = 0, atomInt = 0, atomLong = 0;
};
