// The plug-in shell: identity, lifecycle, parameters, host programs and state, wired to the parts.
#include "processor/VorlanthusProcessor.h"

#include "processor/ExternalXml.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// The parameters the processor listens to: the voicing, whose changes mark the panel as edited, then
// the program-step footswitch.
template <typename Each> void forEachListenedId(Each&& each)
{
    for (const auto* id : parameterIds::kVoicing)
        each(id);
    each(parameterIds::kProgstep);
}

// Where the audio thread cannot wake the message thread, a footswitch press automated from the audio
// thread is performed on the message thread within this.
constexpr int kProgramStepPollMs = 20;
// While the open panel performs the steps on its ticks (every 22 ms), the poll only checks this
// often that they still come; ticks further apart than kPanelTickGapMs count as stopped.
constexpr int kPanelWatchMs = 250;
constexpr juce::uint32 kPanelTickGapMs = 100;

const juce::Identifier kRegistersType{"REGISTERS"};
// The editor scale's key in the state. The 3 is part of the name that every saved project carries,
// from the first version on; it counts no version, and there is no other scale key to read.
const juce::Identifier kUiScaleKey{"uiScale3"};

// The binary form the framework's copyXmlToBinary writes (magic, length, UTF-8 text), read without
// the framework's getXmlFromBinary so that the text is checked before it is parsed.
std::unique_ptr<juce::XmlElement> xmlFromStateData(const void* data, int sizeInBytes)
{
    if (sizeInBytes < 0 || !VorlanthusProcessor::hasStateMark(data, (size_t)sizeInBytes))
        return {};
    const auto* bytes = static_cast<const char*>(data);
    const auto length = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return {};
    return externalxml::parse(bytes + 8, (size_t)juce::jmin(length, sizeInBytes - 8));
}

// Host calls that touch the panel model, the registers or the parameter tree run as the message
// thread's own work: at once when made on it, otherwise with the message thread held off meanwhile,
// so that no timer, panel tick or program step runs beside them. Hosts make them on threads of their
// own (an LV2 host's, a VST3 host's UI thread while the plug-in's message thread is another).
template <typename Work> void asMessageThread(Work&& work)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->currentThreadHasLockedMessageManager())
    {
        work();
        return;
    }
    const juce::MessageManagerLock lock;
    work();
}

} // namespace

bool VorlanthusProcessor::hasStateMark(const void* data, size_t sizeInBytes)
{
    constexpr juce::uint32 kMark = 0x21324356; // "VC2!" in file order
    return data != nullptr && sizeInBytes > 8 && juce::ByteOrder::littleEndianInt(data) == kMark;
}

VorlanthusProcessor::VorlanthusProcessor() : VorlanthusProcessor(RegistersFile::defaultLocation()) {}

VorlanthusProcessor::VorlanthusProcessor(juce::File registersFileLocation)
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "VORLANTHUS", parameterTable::createLayout()),
      raw(RawParameters::from(parameters)), registersFile(std::move(registersFileLocation)),
      model(raw, flags, registerBank, *this), audioPath(raw, flags)
{
    forEachListenedId([this](const char* id) { parameters.addParameterListener(id, this); });

    // The framework's listener lists take their storage on their first notification. Notify each
    // parameter once here, so a host's first automation on the audio thread allocates nothing.
    {
        const PanelModel::LoadingScope loading(model);
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
    }

    registersFile.load(registerBank);
    model.loadVariation(0, 0);
    undoHistory.startOver();
    pollProgramStep(true);
}

VorlanthusProcessor::~VorlanthusProcessor()
{
    stopTimer();
    forEachListenedId([this](const char* id) { parameters.removeParameterListener(id, this); });
}

void VorlanthusProcessor::setParam(const juce::String& id, float plainValue)
{
    auto* param = parameters.getParameter(id);
    if (param == nullptr || !std::isfinite(plainValue))
        return;
    const float normalised = param->convertTo0to1(plainValue);
    param->setValue(normalised);
    param->sendValueChangedMessageToListeners(normalised);
}

void VorlanthusProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    // May run on the audio thread: atomics only.
    if (parameterID == parameterIds::kProgstep)
    {
        // A restore or program load writing the footswitch is not a press of it.
        if (newValue > 0.5f && !model.isLoading() && !programStepPending.exchange(true))
            programStepWake.ask();
        return;
    }
    model.noteParameterChanged();
}

void VorlanthusProcessor::pollProgramStep(bool quickly)
{
    if (programStepWake.isAvailable())
        return;
    const int intervalMs = quickly ? kProgramStepPollMs : kPanelWatchMs;
    if (getTimerInterval() != intervalMs)
        startTimer(intervalMs);
}

void VorlanthusProcessor::timerCallback()
{
    // A panel that exists but no longer ticks (hidden without a window, a host stalling it) must
    // not hold the footswitch up.
    if (!panelTickDue.pending(juce::Time::getMillisecondCounter()))
        pollProgramStep(true);
    performPendingProgramStep();
}

void VorlanthusProcessor::performPendingProgramStepOnPanelTick()
{
    panelTickDue.setAt(juce::Time::getMillisecondCounter() + kPanelTickGapMs);
    pollProgramStep(false);
    performPendingProgramStep();
}

void VorlanthusProcessor::panelTicksStopped()
{
    pollProgramStep(true);
}

void VorlanthusProcessor::performPendingProgramStep()
{
    if (!programStepPending.exchange(false))
        return;
    // A step requested while switched off is dropped, not kept for later.
    if (!raw.poweredOn())
        return;
    model.programStep();
}

void VorlanthusProcessor::currentProgramChanged()
{
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

bool VorlanthusProcessor::saveRegisters()
{
    return registersFile.save(registerBank);
}

const juce::String VorlanthusProcessor::getName() const
{
    return "Vorlanthus 2000";
}

void VorlanthusProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    audioPath.prepare(sampleRate, samplesPerBlock);
}

void VorlanthusProcessor::releaseResources() {}

void VorlanthusProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.process(buffer, getMainBusNumInputChannels() == 1);
}

double VorlanthusProcessor::getTailLengthSeconds() const
{
    return 20.0;
}

bool VorlanthusProcessor::acceptsMidi() const
{
    return false;
}

bool VorlanthusProcessor::producesMidi() const
{
    return false;
}

bool VorlanthusProcessor::hasEditor() const
{
    return true;
}

bool VorlanthusProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

int VorlanthusProcessor::getNumPrograms()
{
    return vl::kNumPrograms * vl::kNumVariations;
}

int VorlanthusProcessor::getCurrentProgram()
{
    return model.getCurrentProgramIndex();
}

void VorlanthusProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    asMessageThread(
        [this, index]
        {
            if (index == getCurrentProgram())
                return;
            // The host's program change is one step of undo, apart from what came before it.
            undoHistory.recordStep();
            model.loadVariation(index / vl::kNumVariations, index % vl::kNumVariations);
            undoHistory.recordStep();
        });
}

const juce::String VorlanthusProcessor::getProgramName(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    const int p = index / vl::kNumVariations;
    const int v = index % vl::kNumVariations;
    return juce::String(p + 1) + "." + juce::String(v) + " " + vl::kPrograms[p].variations[v].name;
}

void VorlanthusProcessor::changeProgramName(int, const juce::String&) {}

void VorlanthusProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    asMessageThread([this, &destData] { writeState(destData); });
}

void VorlanthusProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreStateInformation(data, sizeInBytes);
}

bool VorlanthusProcessor::restoreStateInformation(const void* data, int sizeInBytes)
{
    bool taken = false;
    asMessageThread(
        [this, data, sizeInBytes, &taken]
        {
            taken = restoreState(data, sizeInBytes);
            // A restored state is where the user starts: nothing before it is undone into.
            if (taken)
                undoHistory.startOver();
        });
    lastStateTaken = taken;
    return taken;
}

void VorlanthusProcessor::writeState(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty("program", model.getProgram(), nullptr);
    state.setProperty("variation", model.getVariation(), nullptr);
    state.setProperty("register", model.getCurrentRegister(), nullptr);
    state.setProperty("modified", model.isModified(), nullptr);
    state.setProperty(kUiScaleKey, (double)uiScale, nullptr);

    const auto staleRegisters = state.getChildWithName(kRegistersType);
    if (staleRegisters.isValid())
        state.removeChild(staleRegisters, nullptr);
    state.appendChild(registerBank.registersToTree(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

bool VorlanthusProcessor::restoreState(const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateData(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;

    const auto savedRegisters = tree.getChildWithName(kRegistersType);
    if (savedRegisters.isValid())
    {
        // Restored registers are the project's, not this instance's own edits.
        registerBank.restoreFromProject(savedRegisters);
        tree.removeChild(savedRegisters, nullptr);
    }

    // A value that does not read as a number keeps what the parameter had: the framework would
    // read text as 0 (a damaged state would switch Power off), and a non-finite value would pass the
    // range clamp into the audio path. The framework binds any child carrying a parameter's "id",
    // whatever its type.
    for (auto child : tree)
        if (auto* parameter = parameters.getParameter(child.getProperty("id").toString());
            parameter != nullptr && child.hasProperty("value") &&
            !readsAsFiniteNumber(child.getProperty("value")))
            child.setProperty("value", parameter->convertFrom0to1(parameter->getValue()), nullptr);

    {
        const PanelModel::LoadingScope loading(model);
        model.restoreProgram((int)tree.getProperty("program", 0), (int)tree.getProperty("variation", 0));

        parameters.replaceState(tree);
        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            if (ranged == nullptr)
                continue;
            const auto child = parameters.state.getChildWithProperty("id", ranged->getParameterID());
            if (child.isValid() && child.hasProperty("value"))
                setParam(ranged->getParameterID(), (float)propertyAsDouble(child.getProperty("value")));
        }
    }

    model.restoreRegisterAndMark((int)tree.getProperty("register", -1),
                                 (bool)tree.getProperty("modified", false));
    uiScale = finiteFloatProperty(tree, kUiScaleKey, 0.0f);
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlanthusProcessor();
}
