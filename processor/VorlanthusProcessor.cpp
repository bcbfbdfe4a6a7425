// The plug-in shell: identity, lifecycle, parameters, host programs and state, wired to the parts.
#include "processor/VorlanthusProcessor.h"

#include "engine/ReverbEngine.h"
#include "processor/ExternalXml.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <optional>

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

// The state's root, the parameter state's type.
const juce::Identifier kStateType{"VORLANTHUS"};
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

// Whether this thread does the message thread's work itself: it is the message thread, or holds it
// off (a wrapper's lock), or there is none. Elsewhere a host call hands that work over: hosts make
// them on threads of their own, and may block the message thread (where it is theirs) on them.
bool isMessageThreadsTurn()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->currentThreadHasLockedMessageManager();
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
      parameters(*this, nullptr, kStateType, parameterTable::createLayout()),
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
    cancelPendingUpdate();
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

void VorlanthusProcessor::reset()
{
    audioPath.reset();
}

void VorlanthusProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.process(buffer, getMainBusNumInputChannels() == 1);
}

// What the current settings ring for; a switched-off unit passes its input dry and rings for nothing.
double VorlanthusProcessor::getTailLengthSeconds() const
{
    if (!raw.poweredOn())
        return 0.0;
    return vl::tailSeconds(EffectiveValues(raw, flags.engineProgram).gatherParams());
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
    return selectionForHosts().programIndex();
}

void VorlanthusProcessor::setCurrentProgram(int index)
{
    selectProgram(index, false);
}

void VorlanthusProcessor::loadProgram(int index)
{
    selectProgram(index, true);
}

void VorlanthusProcessor::selectProgram(int index, bool evenIfCurrent)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    const int program = index / vl::kNumVariations;
    const int variation = index % vl::kNumVariations;
    if (isMessageThreadsTurn())
    {
        takeHandOver();
        if (evenIfCurrent || index != getCurrentProgram())
        {
            // The host's program change is one step of undo, apart from what came before it.
            undoHistory.recordStep();
            model.loadVariation(program, variation);
            undoHistory.recordStep();
        }
        return;
    }
    if (!evenIfCurrent && index == getCurrentProgram())
        return;
    model.playVariation(program, variation);
    model.restoreMark(false);
    handOver(
        [&](HandOver& next)
        {
            next.selection = {program, variation, -1};
            next.programChanged = true;
        });
}

const juce::String VorlanthusProcessor::getProgramName(int index)
{
    return vl::hostProgramName(index);
}

void VorlanthusProcessor::changeProgramName(int, const juce::String&) {}

void VorlanthusProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (isMessageThreadsTurn())
    {
        takeHandOver();
        writeState(parameters.copyState(), model.publishedSelection(), registerBank.published(), destData);
        return;
    }
    // What a host thread handed over and the message thread has not taken up yet is the state.
    const auto pending = pendingHandOver();
    const bool treePending = pending && pending->tree.isValid();
    auto state = treePending ? pending->tree.createCopy() : parameters.copyState();
    if (treePending)
        putCurrentValues(state);
    writeState(state, pending ? pending->selection : model.publishedSelection(),
               pending && pending->hasRegisters ? pending->registers : registerBank.published(), destData);
}

void VorlanthusProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreStateInformation(data, sizeInBytes);
}

bool VorlanthusProcessor::restoreStateInformation(const void* data, int sizeInBytes)
{
    auto restored = readState(data, sizeInBytes);
    lastStateTaken.store(restored.tree.isValid());
    if (!restored.tree.isValid())
        return false;
    if (isMessageThreadsTurn())
    {
        takeHandOver();
        restoreOnMessageThread(std::move(restored));
        // A restored state is where the user starts: nothing before it is undone into.
        undoHistory.startOver();
    }
    else
        restoreOnHostThread(restored);
    return true;
}

void VorlanthusProcessor::writeState(juce::ValueTree state, const PanelModel::Selection& selection,
                                     const RegisterBank::Registers& registers,
                                     juce::MemoryBlock& destData) const
{
    state.setProperty("program", selection.program, nullptr);
    state.setProperty("variation", selection.variation, nullptr);
    state.setProperty("register", selection.currentRegister, nullptr);
    state.setProperty("modified", model.isModified(), nullptr);
    state.setProperty(kUiScaleKey, (double)uiScale.load(), nullptr);

    const auto staleRegisters = state.getChildWithName(kRegistersType);
    if (staleRegisters.isValid())
        state.removeChild(staleRegisters, nullptr);
    state.appendChild(RegisterBank::registersToTree(registers), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

VorlanthusProcessor::StateRead VorlanthusProcessor::readState(const void* data, int sizeInBytes) const
{
    const auto xml = xmlFromStateData(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(kStateType.toString()))
        return {};

    StateRead read{juce::ValueTree::fromXml(*xml), {}};
    if (!read.tree.isValid())
        return {};

    read.registers = read.tree.getChildWithName(kRegistersType);
    if (read.registers.isValid())
        read.tree.removeChild(read.registers, nullptr);

    // A value that does not read as a number keeps what the parameter had: the framework would
    // read text as 0 (a damaged state would switch Power off), and a non-finite value would pass the
    // range clamp into the audio path. The framework binds any child carrying a parameter's "id",
    // whatever its type.
    for (auto child : read.tree)
        if (auto* parameter = parameters.getParameter(child.getProperty("id").toString());
            parameter != nullptr && child.hasProperty("value") &&
            !readsAsFiniteNumber(child.getProperty("value")))
            child.setProperty("value", parameter->convertFrom0to1(parameter->getValue()), nullptr);
    return read;
}

void VorlanthusProcessor::restoreOnMessageThread(StateRead restored)
{
    auto& tree = restored.tree;
    // Restored registers are the project's, not this instance's own edits.
    if (restored.registers.isValid())
        registerBank.restoreFromProject(restored.registers);

    {
        const PanelModel::LoadingScope loading(model);
        model.restoreProgram((int)tree.getProperty("program", 0), (int)tree.getProperty("variation", 0));

        // The values as restored, read from a copy: a host thread's save may flush the parameter
        // state's tree meanwhile.
        const auto restoredValues = tree.createCopy();
        parameters.replaceState(tree);
        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            if (ranged == nullptr)
                continue;
            const auto child = restoredValues.getChildWithProperty("id", ranged->getParameterID());
            if (child.isValid() && child.hasProperty("value"))
                setParam(ranged->getParameterID(), (float)propertyAsDouble(child.getProperty("value")));
        }
    }

    model.restoreRegisterAndMark((int)tree.getProperty("register", -1),
                                 (bool)tree.getProperty("modified", false));
    uiScale.store(finiteFloatProperty(tree, kUiScaleKey, 0.0f));
}

void VorlanthusProcessor::restoreOnHostThread(const StateRead& restored)
{
    const auto& tree = restored.tree;
    const PanelModel::Selection selection{
        juce::jlimit(0, vl::kNumPrograms - 1, (int)tree.getProperty("program", 0)),
        juce::jlimit(0, vl::kNumVariations - 1, (int)tree.getProperty("variation", 0)),
        PanelModel::limitRegister((int)tree.getProperty("register", -1))};
    auto registers = registersForHosts();
    if (restored.registers.isValid())
        RegisterBank::applyTree(registers, restored.registers);

    // What the next blocks play, at once: the parameters as the parameter state would set them from
    // the tree (a child without a value gives the default, a parameter without a child keeps its
    // value) and the program.
    {
        const PanelModel::LoadingScope loading(model);
        flags.engineProgram.exchange(selection.program);
        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            if (ranged == nullptr)
                continue;
            const auto child = tree.getChildWithProperty("id", ranged->getParameterID());
            if (!child.isValid())
                continue;
            setParam(ranged->getParameterID(), child.hasProperty("value")
                                                   ? (float)propertyAsDouble(child.getProperty("value"))
                                                   : ranged->convertFrom0to1(ranged->getDefaultValue()));
        }
    }
    model.restoreMark((bool)tree.getProperty("modified", false));
    uiScale.store(finiteFloatProperty(tree, kUiScaleKey, 0.0f));

    handOver(
        [&](HandOver& next)
        {
            next.selection = selection;
            next.programChanged = false;
            next.tree = tree;
            if (restored.registers.isValid())
                next.registersTree = restored.registers;
            next.registers = registers;
            next.hasRegisters = true;
        });
}

void VorlanthusProcessor::putCurrentValues(juce::ValueTree& tree) const
{
    // Missing parameters go last in the order of their IDs, as the parameter state adds them.
    juce::StringArray missing;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            auto child = tree.getChildWithProperty("id", ranged->getParameterID());
            if (child.isValid())
                child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
            else
                missing.add(ranged->getParameterID());
        }
    missing.sort(false);
    for (const auto& id : missing)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameters.getParameter(id));
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
        tree.appendChild(child, nullptr);
    }
}

void VorlanthusProcessor::handOver(const std::function<void(HandOver&)>& change)
{
    {
        const juce::ScopedLock lock(handOverLock);
        change(handedOver);
        ++handOverNumber;
        handOverPending.store(true);
    }
    triggerAsyncUpdate();
}

std::optional<VorlanthusProcessor::HandOver> VorlanthusProcessor::pendingHandOver() const
{
    const juce::ScopedLock lock(handOverLock);
    if (!handOverPending.load())
        return std::nullopt;
    return handedOver;
}

PanelModel::Selection VorlanthusProcessor::selectionForHosts() const
{
    if (isHandOverPending())
    {
        const juce::ScopedLock lock(handOverLock);
        if (handOverPending.load())
            return handedOver.selection;
    }
    return model.publishedSelection();
}

RegisterBank::Registers VorlanthusProcessor::registersForHosts() const
{
    {
        const juce::ScopedLock lock(handOverLock);
        if (handOverPending.load() && handedOver.hasRegisters)
            return handedOver.registers;
    }
    return registerBank.published();
}

void VorlanthusProcessor::handleAsyncUpdate()
{
    takeHandOver();
}

void VorlanthusProcessor::takeHandOver()
{
    if (!isHandOverPending())
        return;
    HandOver taken;
    juce::uint32 number = 0;
    {
        const juce::ScopedLock lock(handOverLock);
        taken = handedOver;
        number = handOverNumber;
    }

    if (taken.registersTree.isValid())
        registerBank.restoreFromProject(taken.registersTree);
    if (taken.tree.isValid())
    {
        // The values the host thread set, or any set since: the tree's own are older.
        auto tree = taken.tree.createCopy();
        putCurrentValues(tree);
        const PanelModel::LoadingScope loading(model);
        parameters.replaceState(tree);
    }
    model.restoreProgram(taken.selection.program, taken.selection.variation);
    model.restoreRegisterAndMark(taken.selection.currentRegister, model.isModified());

    {
        // Until now hosts read the hand-over; a newer one stays for the next round.
        const juce::ScopedLock lock(handOverLock);
        if (handOverNumber == number)
        {
            handedOver = {};
            handOverPending.store(false);
        }
    }
    // As on the message thread's own paths: a restore starts the undo history over, a program change
    // is a step of its own.
    if (taken.tree.isValid())
        undoHistory.startOver();
    else if (taken.programChanged)
        undoHistory.recordStep();
    if (taken.programChanged)
        currentProgramChanged();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlanthusProcessor();
}
