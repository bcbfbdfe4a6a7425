#pragma once

#include "processor/Deadline.h"
#include "processor/EffectiveValues.h"
#include "processor/Parameters.h"
#include "processor/RegisterBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

// The front-panel model: program and variation, the keypad's entry state, what the displays and
// LEDs show, the push buttons, encoders and panel buttons, and the register operations. It runs on
// the message thread; only the edit mark, the loading flag and playVariation are also used from
// host threads, and the published selection is read there.
class PanelModel
{
public:
    // What the model needs of the plug-in around it.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Writes a parameter as the host would see a user's change (clamped, snapped, announced).
        virtual void setParam(const juce::String& id, float plainValue) = 0;
        // The current host program changed.
        virtual void currentProgramChanged() = 0;
        // Writes the bank's changes to the registers file; false when they did not land.
        virtual bool saveRegisters() = 0;
    };

    // Keypad entry mode.
    enum KeyMode
    {
        Idle = 0,
        ProgramEntry,
        VariationEntry,
        DotEntry,
        RecallEntry,
        StoreEntry,
        ClearEntry
    };

    // What the seven-segment displays, the LEDs and the input-mode indicator show at one moment.
    struct Display
    {
        juce::String programText;
        juce::String registerText;
        juce::String predelayText;
        juce::String rtText;
        juce::String sizeText;
        std::array<bool, 13> leds{};
        int mixIndex = 0; // -1 lights all three
        bool lampTest = false;
        bool powerOff = false;
    };

    // The panel's millisecond counter (the framework's, unless a test gives its own).
    using Clock = std::function<juce::uint32()>;

    PanelModel(const RawParameters& rawValues, PanelFlags& panelFlags, RegisterBank& bank, Host& owner);

    //==== programs and variations
    void loadVariation(int newProgram, int newVariation);
    // What a program change plays, at once and from any thread: the engine's program and the
    // variation's voicing in the parameters. The selection itself changes with restoreProgram.
    void playVariation(int newProgram, int newVariation);
    void programStep();
    int getProgram() const { return program; }
    int getVariation() const { return variation; }
    int getCurrentProgramIndex() const { return Selection{program, variation}.programIndex(); }

    // Program, variation and current register as of their last change, read together: any thread.
    struct Selection
    {
        int program = 0;
        int variation = 0;
        int currentRegister = -1;
        // The host program index, program x 10 + variation.
        int programIndex() const { return program * vl::kNumVariations + variation; }
    };
    Selection publishedSelection() const;

    //==== keypad, displays, buttons and encoders
    void pressKey(const juce::String& key);
    Display composeDisplay(juce::uint32 nowMs) const;
    void cycleButton(const juce::String& name);
    void turnEncoder(int which, int detents);
    KeyMode getKeyMode() const { return keyMode; }

    //==== panel buttons
    // RESET: lamp test, then the version, and a cleared reverb.
    void pressReset();
    // POWER: switches the unit off, or on with the lamp test.
    void pressPower();
    // INPUT MUTE and REVERB STOP act while held.
    void holdInputMute(bool held);
    void holdReverbStop(bool held);

    //==== registers
    void recallRegister(int index);
    void storeRegister(int index);
    void clearRegister(int index);
    int getCurrentRegister() const { return currentRegister; }

    //==== edit mark
    bool isModified() const { return modified.load(); }
    // A voicing parameter changed; an edit unless the model itself is loading values. Any thread.
    void noteParameterChanged();
    bool isLoading() const { return loadingGuard.load() > 0; }
    // The mark a restored state carries, set by the restoring thread. Any thread.
    void restoreMark(bool newModified) { modified.store(newModified); }

    // Holds off the edit mark while the model's or the state's own parameter writes land; a host
    // thread's and the message thread's may overlap.
    class LoadingScope
    {
    public:
        explicit LoadingScope(PanelModel& m) : model(m) { model.loadingGuard.fetch_add(1); }
        ~LoadingScope() { model.loadingGuard.fetch_sub(1); }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        PanelModel& model;
    };

    //==== plug-in state
    // The selection a restored state carries; parameters are restored by the caller.
    void restoreProgram(int newProgram, int newVariation);
    void restoreRegisterAndMark(int newCurrentRegister, bool newModified);
    // A restored current register: below 0 none (-1), above the last the last.
    static int limitRegister(int index);

    //==== effective (program-limited) values
    int effSize() const { return effective.effSize(); }
    float effRT() const { return effective.effRT(); }
    int effPredelay() const { return effective.effPredelay(); }

    //==== clock
    void setClock(Clock newClock) { clock = std::move(newClock); }
    juce::uint32 now() const { return clock(); }

private:
    // Selects a program and variation and writes a voicing into the eight voicing parameters.
    void applySelection(int newProgram, int newVariation, const Register& voicing);
    void writeVoicing(const Register& voicing);
    void publishSelection();
    void flash(const juce::String& programText, const juce::String& registerText, juce::uint32 forMs,
               bool blink = false);
    void startLampTest(juce::uint32 lampMs, juce::uint32 versionMs);

    const RawParameters& raw;
    PanelFlags& flags;
    RegisterBank& registers;
    Host& host;
    EffectiveValues effective;

    int program = 0;
    int variation = 0;
    int currentRegister = -1;
    KeyMode keyMode = Idle;
    juce::uint32 keyModeSinceMs = 0;
    juce::String flashProgramText, flashRegisterText;
    Deadline flashUntil, flashBlinkUntil, lampTestUntil, versionUntil;
    std::atomic<bool> modified{false};
    std::atomic<int> loadingGuard{0};
    // program, variation and currentRegister packed into one value, so they are read together.
    std::atomic<int> selectionForHosts{0};
    Clock clock = [] { return juce::Time::getMillisecondCounter(); };
};
