#pragma once

#include "messagethread/MessageThreadWake.h"
#include "processor/AudioPath.h"
#include "processor/Deadline.h"
#include "processor/EffectiveValues.h"
#include "processor/PanelModel.h"
#include "processor/Parameters.h"
#include "processor/RegisterBank.h"
#include "processor/RegistersFile.h"
#include "processor/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

// JUCE's VST3 client, patched, asks whether a state was taken (cmake/JUCE.cmake finds out).
#if VORLANTHUS_JUCE_ASKS_STATE_TAKEN
#define VORLANTHUS_OVERRIDE_WHERE_JUCE_ASKS override
#else
#define VORLANTHUS_OVERRIDE_WHERE_JUCE_ASKS
#endif

// The plug-in as the host sees it: identity, parameters and state. It owns three parts, each with
// one owning thread, and routes every host call to the part that owns what the call touches:
// - the audio path (audio thread), fed by the raw parameter values and the panel's flags;
// - the front-panel model (message thread), which changes parameters only through setParam;
// - the register bank and its file (message thread).
// Between threads only atomics cross: raw values, PanelFlags, the input peaks, the edit mark and
// the program-step request, which the message thread picks up: woken by it where it can be (Linux),
// else on the open panel's tick or with a poll of its own. A host call made on a host thread waits
// for no other thread (the host may be blocking the message thread on it): it sets what the audio
// thread plays at once and hands the rest to the message thread (see HandOver).
class VorlanthusProcessor : public juce::AudioProcessor,
                            private juce::AudioProcessorValueTreeState::Listener,
                            private juce::AsyncUpdater,
                            private PanelModel::Host,
                            private juce::Timer,
                            private juce::VST3ClientExtensions
{
public:
    // Registers come from the user's registers file, or from registersFile when given (tests, tools).
    VorlanthusProcessor();
    explicit VorlanthusProcessor(juce::File registersFile);
    ~VorlanthusProcessor() override;

    //==== identity and lifecycle
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Clears the reverb, the pre-delay and every ramp (a host's transport jump, JUCE's VST3 client when
    // processing stops): the next block plays as the first after preparing would. Real-time safe.
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==== host programs and state
    // Safe from any host thread but the audio thread, and none waits for the message thread: made
    // elsewhere, they play and answer at once what they set, and the panel model, the register bank
    // and the parameter tree take it up on the message thread a moment later.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    // As setCurrentProgram, but the current program too is loaded again, as a preset chosen in a
    // host's browser or on the keypad is: its edits go.
    void loadProgram(int index);
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // As setStateInformation, answering whether the state was taken: false for data that is not a
    // state of ours, which changes nothing.
    bool restoreStateInformation(const void* data, int sizeInBytes);
    // Whether data starts as a state chunk of ours does: the framework's binary XML mark and more.
    static bool hasStateMark(const void* data, size_t sizeInBytes);
    // Whether the last state given to setStateInformation was taken; the VST3's setState answers it.
    bool wasLastStateTaken() const VORLANTHUS_OVERRIDE_WHERE_JUCE_ASKS { return lastStateTaken.load(); }
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return this; }

    //==== parameters
    // Writes a plain value the way a host change arrives: clamped, snapped and announced.
    void setParam(const juce::String& id, float plainValue) override;
    juce::AudioProcessorValueTreeState& getParameterState() { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterState() const { return parameters; }
    const RawParameters& getRawParameters() const { return raw; }

    //==== the parts
    PanelModel& getModel() { return model; }
    const PanelModel& getModel() const { return model; }
    AudioPath& getAudioPath() { return audioPath; }
    const AudioPath& getAudioPath() const { return audioPath; }
    RegisterBank& getRegisterBank() { return registerBank; }
    const RegisterBank& getRegisterBank() const { return registerBank; }
    // What the panel hands the audio path, read-only: the model's operations set it.
    const PanelFlags& getPanelFlags() const { return flags; }
    const RegistersFile& getRegistersFile() const { return registersFile; }
    // Undo and redo of the panel's and the host's changes (message thread).
    UndoHistory& getUndoHistory() { return undoHistory; }

    // The largest input level since the last call, for the meters; any thread.
    float takeInputPeak(int channel) { return audioPath.takeInputPeak(channel); }

    //==== the program-step footswitch (message thread)
    // A "progstep" rise not yet performed by the message thread.
    bool isProgramStepPending() const { return programStepPending.load(); }
    // Performs a pending program step now (the wake does it at once, the poll within 20 ms).
    void performPendingProgramStep();
    // The open panel calls this on each tick: it performs a pending step, and for as long as the
    // ticks come the poll slows to a watch for them stopping, so an idle panel adds no wake-ups.
    void performPendingProgramStepOnPanelTick();
    // The panel stops ticking (it is closing): the poll takes over again at once.
    void panelTicksStopped();

    // The editor's scale, kept with the project; 0 until the editor has been sized once.
    float getUiScale() const { return uiScale.load(); }
    void setUiScale(float newScale) { uiScale.store(newScale); }

private:
    // What host calls made on a host thread set and the message thread has yet to take up: the
    // selection, and of a restore its parameter tree and registers. A newer call supersedes an
    // older one; a program change keeps a restore's tree and registers.
    struct HandOver
    {
        PanelModel::Selection selection;
        juce::ValueTree tree; // the restored tree without its registers; read-only once handed over
        juce::ValueTree registersTree;
        RegisterBank::Registers registers{}; // the bank as it is once the registers are taken
        bool hasRegisters = false;
        bool programChanged = false;
    };
    // A restored state read and checked: its tree and, taken out of it, its registers.
    struct StateRead
    {
        juce::ValueTree tree;
        juce::ValueTree registers;
    };

    void handleAsyncUpdate() override;
    // On the message thread: takes up a hand-over waiting, so that what follows comes after it.
    void takeHandOver();
    void handOver(const std::function<void(HandOver&)>& change);
    bool isHandOverPending() const { return handOverPending.load(); }
    std::optional<HandOver> pendingHandOver() const;
    PanelModel::Selection selectionForHosts() const;
    void selectProgram(int index, bool evenIfCurrent);
    RegisterBank::Registers registersForHosts() const;
    StateRead readState(const void* data, int sizeInBytes) const;
    void restoreOnMessageThread(StateRead restored);
    void restoreOnHostThread(const StateRead& restored);
    // The tree as the parameter state gives it once it has taken it: each parameter's value the
    // current one, missing parameters added.
    void putCurrentValues(juce::ValueTree& tree) const;
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void currentProgramChanged() override;
    bool saveRegisters() override;
    void timerCallback() override;
    void writeState(juce::ValueTree state, const PanelModel::Selection& selection,
                    const RegisterBank::Registers& registers, juce::MemoryBlock& destData) const;
    // Quickly: every 20 ms. Otherwise the panel's ticks do it and the poll only watches them. No
    // poll at all where the wake reaches the message thread.
    void pollProgramStep(bool quickly);

    juce::AudioProcessorValueTreeState parameters;
    RawParameters raw;
    PanelFlags flags;
    RegisterBank registerBank;
    RegistersFile registersFile;
    PanelModel model;
    UndoHistory undoHistory{raw, model, *this, registerBank};
    AudioPath audioPath;
    std::atomic<bool> programStepPending{false};
    Deadline panelTickDue;
    std::atomic<float> uiScale{0.0f};
    std::atomic<bool> lastStateTaken{true};
    // Held only to copy the hand-over in or out, never while calling out or waiting.
    juce::CriticalSection handOverLock;
    HandOver handedOver;
    juce::uint32 handOverNumber = 0;
    std::atomic<bool> handOverPending{false};
    // Last, so it is gone before the parts its step uses.
    MessageThreadWake programStepWake{[this] { performPendingProgramStep(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorlanthusProcessor)
};
