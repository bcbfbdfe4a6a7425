#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Programs.h"
#include "engine/ReverbEngine.h"

#include <array>
#include <atomic>
#include <functional>

// The plug-in's one processor: identity, parameters, audio path, front-panel model, registers
// and state. Each concern lives in its own source file of this folder.
class VorlanthusProcessor : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::AsyncUpdater
{
public:
    VorlanthusProcessor();
    ~VorlanthusProcessor() override;

    //==== identity and lifecycle
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==== host programs
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    //==== state
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==== parameters
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void setParam(const juce::String& id, float plainValue);
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==== programs and variations
    void loadVariation(int newProgram, int newVariation);
    void programStep();

    //==== keypad, displays, buttons and encoder
    // Keypad entry mode, held as an int in keyMode.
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

    void pressKey(const juce::String& key);
    Display composeDisplay(juce::uint32 nowMs) const;
    void cycleButton(const juce::String& name);
    void turnEncoder(int which, int detents);

    //==== registers
    struct Register
    {
        bool used = false;
        int prog = 0;
        int var = 0;
        int size = 53;
        int pd = 21;
        int diff = 2;
        int rl = 1;
        int rh = 1;
        int ro = 2;
        float rt = 2.5f;
        bool pe = true;
    };
    static constexpr int kNumRegisters = 10;

    juce::ValueTree registersToTree() const;
    void registersFromTree(const juce::ValueTree& tree);
    void recallRegister(int index);
    void storeRegister(int index);
    void clearRegister(int index);
    void saveRegistersToDisk();
    // Selects a program and variation and writes a voicing into the eight voicing parameters.
    void applySelection(int newProgram, int newVariation, const Register& voicing);
    juce::File registersFile() const;
    // Reads the registers file into the bank; done once, at construction.
    void loadRegistersFromDisk();
    // Registers this instance stored or cleared that have not reached the registers file yet.
    std::array<bool, kNumRegisters> registersChangedHere{};

    //==== audio path laws
    static float softClip(float x);
    static float inputLevelGain(float position);
    static float trimGain(float dB);

    //==== effective (program-limited) values
    int effSize() const;
    float effRT() const;
    int effPredelay() const;
    vl::EngineParams gatherParams() const;

    juce::AudioProcessorValueTreeState parameters;

    // Raw values: the framework's atomic plain values, in parameter table order ("progstep" has none).
    std::atomic<float>* rawPredelay = nullptr;
    std::atomic<float>* rawRtime = nullptr;
    std::atomic<float>* rawSize = nullptr;
    std::atomic<float>* rawPreecho = nullptr;
    std::atomic<float>* rawDiffusion = nullptr;
    std::atomic<float>* rawRtLow = nullptr;
    std::atomic<float>* rawRtHigh = nullptr;
    std::atomic<float>* rawRolloff = nullptr;
    std::atomic<float>* rawInMix = nullptr;
    std::atomic<float>* rawInLevel = nullptr;
    std::atomic<float>* rawOutMix = nullptr;
    std::atomic<float>* rawTrimL = nullptr;
    std::atomic<float>* rawTrimR = nullptr;
    std::atomic<float>* rawInMute = nullptr;
    std::atomic<float>* rawRtPedal = nullptr;
    std::atomic<float>* rawPower = nullptr;

    //==== audio path (audio thread only, except the atomics shared with the panel)
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    vl::ReverbEngine engine;
    double hostSampleRate = 44100.0;
    juce::AudioBuffer<float> inputBuffer{2, 0};
    juce::AudioBuffer<float> wetBuffer{2, 0};
    float fadeGain = 0.0f;
    bool reconfigurePending = false;
    bool poweredDown = false;
    bool stopActive = false;
    LinearSmoother dryGain, wetGain, inputGain, trimGainL, trimGainR, muteGain;
    std::atomic<float> inputPeak[2]{{0.0f}, {0.0f}};
    std::atomic<bool> inputMuteHeld{false};
    std::atomic<bool> reverbStopHeld{false};
    std::atomic<bool> engineClearRequest{false};

    //==== front-panel model
    int program = 0;
    int variation = 0;
    std::array<Register, kNumRegisters> registers{};
    int currentRegister = -1;
    int keyMode = 0;
    juce::uint32 keyModeSinceMs = 0;
    juce::String flashProgramText, flashRegisterText;
    juce::uint32 flashUntilMs = 0, flashBlinkUntilMs = 0;
    juce::uint32 lampTestUntilMs = 0, versionUntilMs = 0;
    // The millisecond counter the panel's deadlines are set from; tests substitute a clock of their own.
    std::function<juce::uint32()> panelClock = [] { return juce::Time::getMillisecondCounter(); };
    std::atomic<bool> modified{false};
    std::atomic<bool> loadingGuard{false};
    std::atomic<bool> programStepPending{false};
    std::atomic<int> engineProgram{0};
    float uiScale = 0.0f;

    static juce::String reverbTimeText(float seconds);

private:
    // The voicing parameters whose changes reach parameterChanged, plus the program-step footswitch.
    static const std::array<const char*, 9> kListenedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorlanthusProcessor)
};
