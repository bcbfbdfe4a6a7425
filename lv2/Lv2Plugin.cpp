// The LV2 plug-in: descriptor, instance, ports and state.
#include <juce_gui_basics/juce_gui_basics.h>

#include "lv2/Lv2Instance.h"
#include "processor/VorlanthusProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Hosts that name no block length get blocks cut to this size; any length still plays.
constexpr uint32_t kDefaultMaxBlock = 4096;

// A numeric option, read by its type. Hosts differ in the sizes they give, so the value is read
// from the bytes its type needs whenever the option holds at least those.
std::optional<double> numericOption(const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    if (option.value == nullptr)
        return std::nullopt;
    const auto is = [&](const char* typeUri) { return option.type == map.map(map.handle, typeUri); };
    const auto read = [&](auto zero) -> std::optional<double>
    {
        if (option.size < sizeof(zero))
            return std::nullopt;
        std::memcpy(&zero, option.value, sizeof(zero));
        return (double)zero;
    };
    if (is(LV2_ATOM__Int))
        return read(int32_t{});
    if (is(LV2_ATOM__Long))
        return option.size >= sizeof(int64_t) ? read(int64_t{}) : read(int32_t{});
    if (is(LV2_ATOM__Float))
        return read(float{});
    if (is(LV2_ATOM__Double))
        return read(double{});
    return std::nullopt;
}

// The block length to prepare for: the host's maximum, else its nominal length, else a default.
uint32_t blockSizeFrom(const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return kDefaultMaxBlock;
    const auto maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    std::optional<double> maximum, nominal;
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->key == maxKey)
            maximum = numericOption(*o, *map);
        else if (o->key == nominalKey)
            nominal = numericOption(*o, *map);
    }
    for (const auto& candidate : {maximum, nominal})
        if (candidate && std::isfinite(*candidate) && *candidate >= 1.0)
            return (uint32_t)std::min(*candidate, (double)FormatInstance::kLargestBlock);
    return kDefaultMaxBlock;
}
} // namespace

Lv2Instance::Lv2Instance(double rate, uint32_t blockSize, const LV2_URID_Map* map)
    : core(std::make_unique<FormatInstance>(juce::AudioProcessor::wrapperType_LV2, static_cast<Host&>(*this),
                                            lv2ports::kOwnControls)),
      sampleRate(rate), maxBlockSize(blockSize)
{
    programControl = lv2ports::makeProgramControl(core->processor());
    programControlIndex = core->parameters().size();
    for (size_t i = 0; i < controlCount(); ++i)
        portValueSeen[i].store(control(i).convertFrom0to1(control(i).getDefaultValue()));

    if (map != nullptr)
    {
        const auto urid = [map](const juce::String& uri) { return map->map(map->handle, uri.toRawUTF8()); };
        stateKey = urid(lv2ports::kStateKey);
        programKey = urid(lv2ports::kProgramKey);
        atomString = urid(LV2_ATOM__String);
        atomInt = urid(LV2_ATOM__Int);
        atomLong = urid(LV2_ATOM__Long);
    }

    programChangeWake = std::make_unique<MessageThreadWake>([this] { performPendingProgramChange(); });
    core->prepare(sampleRate, maxBlockSize);
}

Lv2Instance::~Lv2Instance()
{
    core->stopTellingHost();
    programChangeWake.reset();
    core.reset();
}

juce::AudioProcessor& Lv2Instance::getProcessor()
{
    return core->processor();
}

juce::RangedAudioParameter& Lv2Instance::control(size_t i) const
{
    return i < programControlIndex ? *core->parameters()[i].parameter : *programControl;
}

void Lv2Instance::releaseByHost()
{
    releasedByHost.store(true, std::memory_order_release);
    release();
}

void Lv2Instance::release()
{
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Lv2Instance::connect(uint32_t port, void* data)
{
    switch (port)
    {
    case lv2ports::kAudioIn1:
    case lv2ports::kAudioIn2:
        audioIn[port - lv2ports::kAudioIn1] = static_cast<const float*>(data);
        return;
    case lv2ports::kAudioOut1:
    case lv2ports::kAudioOut2:
        audioOut[port - lv2ports::kAudioOut1] = static_cast<float*>(data);
        return;
    default:
        if (port >= lv2ports::kFirstControl && port - lv2ports::kFirstControl < controlCount())
            controlPorts[port - lv2ports::kFirstControl] = static_cast<const float*>(data);
    }
}

// Activation starts from silence, as a fresh instance would, with the controls the host has set.
void Lv2Instance::activate()
{
    core->prepare(sampleRate, maxBlockSize);
    takeOverPortValues(ProgramChange::now);
}

void Lv2Instance::takeOverPortValues(ProgramChange programChange)
{
    const auto followState = portsFollowState.exchange(0);
    const auto take = [&](size_t i)
    {
        return controlPorts[i] != nullptr &&
               takeOverPortValue(i, *controlPorts[i], (followState & (1u << i)) == 0, programChange);
    };
    // The program first: the other controls moved with it are edits made after it.
    const bool programChanged = take(programControlIndex);
    uint32_t movedWithProgram = 0;
    for (size_t i = 0; i < programControlIndex; ++i)
        if (take(i))
            movedWithProgram |= 1u << i;
    if (programChanged && programChange == ProgramChange::onMessageThread)
    {
        portsMovedWithProgram.fetch_or(movedWithProgram);
        programChangeWake->ask();
    }
}

bool Lv2Instance::takeOverPortValue(size_t i, float value, bool apply, ProgramChange programChange)
{
    const float seen = portValueSeen[i].load(std::memory_order_acquire);
    if (!std::isfinite(value) || juce::exactlyEqual(value, seen))
        return false;
    auto& parameter = control(i);
    const float normalised = parameter.convertTo0to1(value);
    // Compared as the parameter takes them, so a host's rounding of the default is no change.
    const bool moved = !HostParameters::sameSetting(normalised, parameter.convertTo0to1(seen));
    bool applied = false;
    if (apply && moved && i == programControlIndex)
    {
        // Also where the program loaded already is the one asked: a change still waiting for the
        // message thread is then replaced by it.
        const bool differs = !HostParameters::sameSetting(normalised, parameter.getValue());
        const int program = juce::roundToInt(parameter.convertFrom0to1(normalised));
        if (programChange == ProgramChange::now)
        {
            pendingProgram.store(-1);
            core->processor().setCurrentProgram(program);
        }
        else if (differs || pendingProgram.load() >= 0)
        {
            pendingProgram.store(program);
            applied = true;
        }
    }
    // The parameter first, then the value seen: the UI reads them the other way round, so it never
    // takes the parameter's old value for a panel edit.
    else if (apply && moved)
        applied = core->takeHostValue(i, value);
    portValueSeen[i].store(value, std::memory_order_release);
    portsTaken.fetch_or(1u << i);
    return applied;
}

void Lv2Instance::portValueShownToUi(size_t i, float value)
{
    if (i >= controlCount())
        return;
    const uint32_t bit = 1u << i;
    const bool followState = (portsFollowState.fetch_and(~bit) & bit) != 0;
    takeOverPortValue(i, value, !followState, ProgramChange::now);
}

uint32_t Lv2Instance::takeControlsToTell()
{
    uint32_t controls = portsTaken.exchange(0);
    core->panelEdits().takeAll([&](PanelEdits::Kind, size_t slot, double) { controls |= 1u << slot; },
                               [](size_t) { return 0.0; });
    return controls;
}

void Lv2Instance::performPendingProgramChange()
{
    const int program = pendingProgram.exchange(-1);
    if (program < 0)
        return;
    core->processor().setCurrentProgram(program);
    const auto moved = portsMovedWithProgram.exchange(0);
    for (size_t i = 0; i < programControlIndex; ++i)
        if ((moved & (1u << i)) != 0)
            core->takeHostValue(i, portValueSeen[i].load(std::memory_order_acquire));
}

void Lv2Instance::showCurrentProgram()
{
    if (programControl == nullptr)
        return;
    juce::AudioProcessorParameter& programParameter = *programControl;
    programParameter.setValue(programControl->convertTo0to1((float)core->processor().getCurrentProgram()));
    core->panelEdits().valueChanged(programControlIndex, (double)programControl->get());
}

void Lv2Instance::processorChanged(const juce::AudioProcessorListener::ChangeDetails& details, bool)
{
    if (details.programChanged)
        showCurrentProgram();
}

void Lv2Instance::run(uint32_t numSamples)
{
    takeOverPortValues(ProgramChange::onMessageThread);
    const float* const inputs[] = {audioIn[0], audioIn[1]};
    float* const outputs[] = {audioOut[0], audioOut[1]};
    core->play({inputs, 2, outputs, 2}, numSamples);
}

LV2_State_Status Lv2Instance::store(LV2_State_Store_Function storeFn, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    const auto text = core->saveState().toBase64Encoding();
    return storeFn(handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instance::retrieve(LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // A preset names its program; its port values come from the host.
    if (const void* program = retrieveFn(handle, programKey, &size, &type, &flags))
    {
        int64_t index = -1;
        if (type == atomInt && size >= sizeof(int32_t))
        {
            int32_t value = 0;
            std::memcpy(&value, program, sizeof(value));
            index = value;
        }
        else if (type == atomLong && size >= sizeof(int64_t))
            std::memcpy(&index, program, sizeof(index));
        else
            return LV2_STATE_ERR_BAD_TYPE;
        if (index >= 0 && index < core->processor().getNumPrograms())
            core->processor().setCurrentProgram((int)index);
        return LV2_STATE_SUCCESS;
    }

    const void* data = retrieveFn(handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    const auto* text = static_cast<const char*>(data);
    const auto length = (size_t)(std::find(text, text + size, '\0') - text);
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(juce::String::fromUTF8(text, (int)length)))
        return LV2_STATE_ERR_UNKNOWN;
    // Data that is not a state of ours changes nothing; the host is answered as for any other.
    core->restoreState(block.getData(), block.getSize());
    showCurrentProgram();
    // The restored settings stand over what the ports hold now; a port the host changes from here
    // on is applied. A port not yet connected is read at the next run() (or by the UI) instead. The
    // ports are written by the host's audio thread, which some hosts run beside a restore: each is
    // read with one atomic load.
    uint32_t followState = 0;
    for (size_t i = 0; i < controlCount(); ++i)
    {
        float value = 0.0f;
        if (controlPorts[i] != nullptr)
            __atomic_load(controlPorts[i], &value, __ATOMIC_RELAXED);
        if (controlPorts[i] != nullptr && std::isfinite(value))
            portValueSeen[i].store(value, std::memory_order_release);
        else
            followState |= 1u << i;
    }
    portsFollowState.store(followState);
    portsTaken.store(~0u);
    return LV2_STATE_SUCCESS;
}

//==================================================================================================
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor{
        lv2ports::kPluginUri,
        [](const LV2_Descriptor*, double sampleRate, const char*,
           const LV2_Feature* const* features) -> LV2_Handle
        {
            const auto* map = lv2FeatureData<const LV2_URID_Map*>(features, LV2_URID__map);
            const auto* options = lv2FeatureData<const LV2_Options_Option*>(features, LV2_OPTIONS__options);
            if (!FormatInstance::isUsableSampleRate(sampleRate))
                return nullptr;
            return new Lv2Instance(sampleRate, blockSizeFrom(options, map), map);
        },
        [](LV2_Handle instance, uint32_t port, void* data)
        { static_cast<Lv2Instance*>(instance)->connect(port, data); },
        [](LV2_Handle instance) { static_cast<Lv2Instance*>(instance)->activate(); },
        [](LV2_Handle instance, uint32_t numSamples)
        { static_cast<Lv2Instance*>(instance)->run(numSamples); },
        [](LV2_Handle) {},
        [](LV2_Handle instance) { static_cast<Lv2Instance*>(instance)->releaseByHost(); },
        [](const char* uri) -> const void*
        {
            static const LV2_State_Interface state{
                [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                   const LV2_Feature* const*)
                { return static_cast<Lv2Instance*>(instance)->store(store, handle); },
                [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                   uint32_t, const LV2_Feature* const*)
                { return static_cast<Lv2Instance*>(instance)->retrieve(retrieve, handle); }};
            return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
        }};
    return &descriptor;
}
