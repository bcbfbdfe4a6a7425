// The CLAP instance: lifecycle, audio, parameters and state.
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapGui.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresets.h"

#include "messagethread/QuietMessageThread.h"
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Set while a change the host made itself is applied on this thread: it is not told back.
thread_local bool applyingHostChange = false;

// A host may name any block length up to 2^31 - 1; longer blocks than this play in pieces.
constexpr uint32_t kLargestBlock = 65536;
// A state larger than this is not one of ours.
constexpr size_t kLargestState = 64 * 1024 * 1024;

// Whole-number settings (choices, switches, sizes and times in whole units) are stepped for the host.
bool isStepped(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto whole = [](float x) { return juce::exactlyEqual(x, std::round(x)); };
    return parameter.isDiscrete() || parameter.isBoolean() ||
           (range.interval >= 1.0f && whole(range.interval) && whole(range.start));
}

// The value as the parameter holds it, not by way of its normalised form.
double plainValue(const juce::RangedAudioParameter& parameter)
{
    if (auto* p = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return p->get();
    if (auto* p = dynamic_cast<const juce::AudioParameterInt*>(&parameter))
        return p->get();
    if (auto* p = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return p->getIndex();
    if (auto* p = dynamic_cast<const juce::AudioParameterBool*>(&parameter))
        return p->get() ? 1.0 : 0.0;
    return parameter.convertFrom0to1(parameter.getValue());
}

// The output channels whose samples all equal their first: silence, once the tail has died away. A
// host may then skip reading them, or the work after them.
uint64_t constantChannels(const clap_audio_buffer& output, uint32_t frames)
{
    uint64_t mask = 0;
    for (uint32_t c = 0; c < std::min<uint32_t>(output.channel_count, 64); ++c)
    {
        const float* samples = output.data32[c];
        if (samples != nullptr && frames > 0 &&
            std::all_of(samples + 1, samples + frames,
                        [first = samples[0]](float x) { return juce::exactlyEqual(x, first); }))
            mask |= uint64_t{1} << c;
    }
    return mask;
}

void copyText(const juce::String& text, char* destination, size_t capacity)
{
    if (destination != nullptr && capacity > 0)
        text.copyToUTF8(destination, capacity);
}
} // namespace

struct ClapPlugin::Framework
{
    juce::ScopedJuceInitialiser_GUI initialiser;
#if JUCE_LINUX
    // JUCE's message loop runs on a thread of its own while the panel is closed.
    juce::SharedResourcePointer<QuietMessageThread> messageThread;
#endif
};

ClapPlugin::ClapPlugin(const clap_host* hostIn, const clap_plugin& calls) : host(hostIn), clapPlugin(calls)
{
    clapPlugin.plugin_data = this;
}

ClapPlugin::~ClapPlugin()
{
    gui.reset();
    if (processor != nullptr)
    {
        processor->removeListener(this);
        // A timer callback of the processor may be running on the message thread right now. Holding
        // the message thread off, the processor goes between two callbacks.
        const juce::MessageManagerLock lock;
        processor.reset();
    }
    framework.reset();
}

bool ClapPlugin::init()
{
    framework = std::make_unique<Framework>();
    {
        // The processor's timers start on the message thread as it is made, and they must not run into
        // a half-made processor.
        const juce::MessageManagerLock lock;
        processor.reset(static_cast<VorlanthusProcessor*>(createPluginFilter()));
    }
    if (processor == nullptr)
        return false;
    processor->enableAllBuses();

    const auto& all = processor->getParameters();
    entryOfProcessorIndex.assign((size_t)all.size(), -1);
    for (auto* parameter : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || parameters.size() >= kMaxParameters)
            continue;
        entryOfProcessorIndex[(size_t)parameter->getParameterIndex()] = (int)parameters.size();
        // The VST3's parameter numbers: made from the parameter's ID, never from its place.
        parameters.push_back(
            {juce::VST3ClientExtensions::convertJuceParameterId(ranged->getParameterID(), true), ranged,
             isStepped(*ranged)});
    }
    jassert(parameters.size() == (size_t)all.size());

    const auto extension = [this](const char* id)
    { return host != nullptr && host->get_extension != nullptr ? host->get_extension(host, id) : nullptr; };
    hostParams = static_cast<const clap_host_params*>(extension(CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*>(extension(CLAP_EXT_STATE));
    hostGui = static_cast<const clap_host_gui*>(extension(CLAP_EXT_GUI));
    hostTimers = static_cast<const clap_host_timer_support*>(extension(CLAP_EXT_TIMER_SUPPORT));
    hostTail = static_cast<const clap_host_tail*>(extension(CLAP_EXT_TAIL));
    hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD));
    if (hostPresetLoad == nullptr)
        hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));

    processor->addListener(this);
    return true;
}

bool ClapPlugin::activate(double rate, uint32_t maxFrames)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return false;
    sampleRate = rate;
    maxBlockSize = (int)std::clamp<uint32_t>(maxFrames, 1, kLargestBlock);
    processor->setRateAndBufferSizeDetails(sampleRate, maxBlockSize);
    processor->prepareToPlay(sampleRate, maxBlockSize);
    work.setSize(2, maxBlockSize);
    tailTold = tailFrames();
    return true;
}

void ClapPlugin::deactivate()
{
    processor->releaseResources();
}

void ClapPlugin::reset()
{
    processor->reset();
}

//==================================================================================================
// Audio

clap_process_status ClapPlugin::process(const clap_process& process)
{
    if (maxBlockSize <= 0)
        return CLAP_PROCESS_ERROR;
    tellHostAboutPanelEdits(process.out_events);

    const auto* events = process.in_events;
    const uint32_t eventCount = events != nullptr ? events->size(events) : 0;
    const uint32_t frames = process.frames_count;
    uint32_t next = 0;
    for (uint32_t start = 0;;)
    {
        // The events due by `start` take effect there; once the block is played, any left over.
        for (; next < eventCount; ++next)
        {
            const auto* event = events->get(events, next);
            if (event != nullptr && start < frames && event->time > start)
                break;
            applyEvent(event);
        }
        if (start >= frames)
            break;
        uint32_t end = std::min(frames, start + (uint32_t)maxBlockSize);
        if (next < eventCount)
            if (const auto* event = events->get(events, next))
                end = std::min(end, event->time);
        playPiece(process, start, end - start);
        start = end;
    }

    if (process.audio_outputs_count > 0 && process.audio_outputs != nullptr)
    {
        auto& output = process.audio_outputs[0];
        output.constant_mask = output.data32 != nullptr ? constantChannels(output, frames) : 0;
    }
    // The settings this block played with may ring for longer or shorter: CLAP has the host told here.
    if (const uint32_t tail = tailFrames(); tail != tailTold)
    {
        tailTold = tail;
        if (hostTail != nullptr && hostTail->changed != nullptr)
            hostTail->changed(host);
    }
    // A reverb sounds on after its input stops, and its pre-delay can hold a second of silence.
    return CLAP_PROCESS_CONTINUE;
}

uint32_t ClapPlugin::tailFrames() const
{
    // As the VST3 answers: no tail before the rate is known.
    const double seconds = processor->getTailLengthSeconds();
    if (!(seconds > 0.0) || !(sampleRate > 0.0))
        return 0;
    const double frames = std::round(seconds * sampleRate);
    constexpr auto kInfinite = (uint32_t)std::numeric_limits<int32_t>::max();
    return frames >= (double)kInfinite ? kInfinite : (uint32_t)frames;
}

void ClapPlugin::playPiece(const clap_process& process, uint32_t start, uint32_t length)
{
    const int n = (int)length;
    const auto* input = process.audio_inputs_count > 0 ? process.audio_inputs : nullptr;
    const uint32_t inputChannels = input != nullptr && input->data32 != nullptr ? input->channel_count : 0;
    for (uint32_t c = 0; c < 2; ++c)
    {
        // A mono input plays on both channels, as the VST3 plays one.
        const float* source = inputChannels > 0 ? input->data32[std::min(c, inputChannels - 1)] : nullptr;
        if (source != nullptr)
            work.copyFrom((int)c, 0, source + start, n);
        else
            work.clear((int)c, 0, n);
    }

    juce::AudioBuffer<float> piece(work.getArrayOfWritePointers(), 2, n);
    processor->processBlock(piece, midi);

    const auto* output = process.audio_outputs_count > 0 ? process.audio_outputs : nullptr;
    if (output == nullptr || output->data32 == nullptr)
        return;
    for (uint32_t c = 0; c < std::min<uint32_t>(2, output->channel_count); ++c)
        if (float* destination = output->data32[c])
            std::copy_n(piece.getReadPointer((int)c), n, destination + start);
}

//==================================================================================================
// Parameters

const ClapPlugin::Parameter* ClapPlugin::find(clap_id id) const
{
    for (const auto& entry : parameters)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void ClapPlugin::applyEvent(const clap_event_header* event)
{
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value))
        return;
    const auto& change = *reinterpret_cast<const clap_event_param_value*>(event);
    takeHostValue(change.param_id, change.value);
}

void ClapPlugin::takeHostValue(clap_id id, double plainValue)
{
    const auto* entry = find(id);
    if (entry == nullptr || !std::isfinite(plainValue))
        return;
    auto& parameter = *entry->parameter;
    // A stepped value is cast to a whole number, as CLAP defines it.
    const float normalised =
        parameter.convertTo0to1((float)(entry->stepped ? std::trunc(plainValue) : plainValue));
    if (std::abs(normalised - parameter.getValue()) <= kSameValue)
        return;
    const juce::ScopedValueSetter<bool> fromHost(applyingHostChange, true);
    parameter.setValueNotifyingHost(normalised);
}

bool ClapPlugin::parameterInfo(uint32_t index, clap_param_info& info) const
{
    if (index >= parameters.size())
        return false;
    const auto& entry = parameters[index];
    const auto& parameter = *entry.parameter;
    info = {};
    info.id = entry.id;
    info.flags =
        CLAP_PARAM_IS_AUTOMATABLE | (entry.stepped ? (clap_param_info_flags)CLAP_PARAM_IS_STEPPED : 0u);
    // A choice's values are its labels, which hosts may list as a menu.
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    copyText(parameter.getName(CLAP_NAME_SIZE - 1), info.name, sizeof(info.name));
    const auto& range = parameter.getNormalisableRange();
    info.min_value = range.start;
    info.max_value = range.end;
    // The default as written, not by way of its normalised float (2.5 s would read 2.4999997).
    const auto* row = parameterIds::find(parameter.getParameterID().toRawUTF8());
    info.default_value =
        row != nullptr ? (double)row->defaultValue : parameter.convertFrom0to1(parameter.getDefaultValue());
    return true;
}

bool ClapPlugin::parameterValue(clap_id id, double& value) const
{
    const auto* entry = find(id);
    if (entry == nullptr)
        return false;
    value = plainValue(*entry->parameter);
    return true;
}

// The VST3's text for the value, with the unit the VST3 shows beside it.
bool ClapPlugin::valueToText(clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find(id);
    if (entry == nullptr || display == nullptr || size == 0 || !std::isfinite(value))
        return false;
    const auto& parameter = *entry->parameter;
    const float normalised = parameter.convertTo0to1((float)(entry->stepped ? std::trunc(value) : value));
    auto text = parameter.getText(normalised, (int)size);
    if (const auto unit = parameter.getLabel(); unit.isNotEmpty())
        text << " " << unit;
    copyText(text, display, size);
    return true;
}

bool ClapPlugin::textToValue(clap_id id, const char* display, double& value) const
{
    const auto* entry = find(id);
    if (entry == nullptr || display == nullptr)
        return false;
    const auto text = juce::String::fromUTF8(display).trim();
    if (text.isEmpty())
        return false;
    const auto& parameter = *entry->parameter;
    value = parameter.convertFrom0to1(parameter.getValueForText(text));
    return true;
}

void ClapPlugin::flush(const clap_input_events* in, const clap_output_events* out)
{
    tellHostAboutPanelEdits(out);
    const uint32_t count = in != nullptr ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        applyEvent(in->get(in, i));
}

void ClapPlugin::askHostToFlush()
{
    if (hostParams != nullptr && hostParams->request_flush != nullptr && !flushAsked.exchange(true))
        hostParams->request_flush(host);
}

void ClapPlugin::tellHostAboutPanelEdits(const clap_output_events* out)
{
    flushAsked.store(false);
    const auto tell = [this, out](PanelEdits::Kind kind, size_t index, double value)
    {
        if (out == nullptr)
            return;
        if (kind == PanelEdits::Kind::value)
        {
            clap_event_param_value event{};
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = parameters[index].id;
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = value;
            out->try_push(out, &event.header);
            return;
        }
        clap_event_param_gesture event{};
        event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID,
                        (uint16_t)(kind == PanelEdits::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                          : CLAP_EVENT_PARAM_GESTURE_END),
                        0};
        event.param_id = parameters[index].id;
        out->try_push(out, &event.header);
    };

    // A gesture is begun and ended for the host once each, whatever the queue held.
    panelEdits.takeAll(
        [&](const PanelEdits::Edit& edit)
        {
            if (edit.parameter >= parameters.size())
                return;
            const uint32_t bit = 1u << edit.parameter;
            const bool told = (gesturesTold & bit) != 0;
            if (edit.kind == PanelEdits::Kind::gestureBegin && told)
                return;
            if (edit.kind == PanelEdits::Kind::gestureEnd && !told)
                return;
            if (edit.kind != PanelEdits::Kind::value)
                gesturesTold ^= bit;
            tell(edit.kind, edit.parameter, edit.value);
        });

    // Edits the queue had no room for: the host gets every value as it stands, and the gestures too.
    if (panelEdits.takeLost())
    {
        const uint32_t held = gesturesHeld.load();
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const uint32_t bit = 1u << i;
            if ((held & bit) != 0 && (gesturesTold & bit) == 0)
            {
                gesturesTold |= bit;
                tell(PanelEdits::Kind::gestureBegin, i, 0.0);
            }
            tell(PanelEdits::Kind::value, i, plainValue(*parameters[i].parameter));
            if ((held & bit) == 0 && (gesturesTold & bit) != 0)
            {
                gesturesTold &= ~bit;
                tell(PanelEdits::Kind::gestureEnd, i, 0.0);
            }
        }
    }
}

int ClapPlugin::entryOf(int processorIndex) const
{
    return processorIndex >= 0 && (size_t)processorIndex < entryOfProcessorIndex.size()
               ? entryOfProcessorIndex[(size_t)processorIndex]
               : -1;
}

void ClapPlugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    const int entry = entryOf(index);
    if (applyingHostChange || entry < 0)
        return;
    panelEdits.add(
        {PanelEdits::Kind::value, (uint32_t)entry, plainValue(*parameters[(size_t)entry].parameter)});
    askHostToFlush();
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    const int entry = entryOf(index);
    if (entry < 0)
        return;
    gesturesHeld.fetch_or(1u << entry);
    panelEdits.add({PanelEdits::Kind::gestureBegin, (uint32_t)entry, 0.0});
    askHostToFlush();
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    const int entry = entryOf(index);
    if (entry < 0)
        return;
    gesturesHeld.fetch_and(~(1u << entry));
    panelEdits.add({PanelEdits::Kind::gestureEnd, (uint32_t)entry, 0.0});
    askHostToFlush();
}

// A program or a register changed on the panel: the project is unsaved. The host hears of it on its
// main thread.
void ClapPlugin::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (applyingHostChange || !(details.programChanged || details.nonParameterStateChanged))
        return;
    if (!stateChanged.exchange(true) && host != nullptr && host->request_callback != nullptr)
        host->request_callback(host);
}

void ClapPlugin::onMainThread()
{
    if (stateChanged.exchange(false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty(host);
}

//==================================================================================================
// State: the processor's state chunk, the bytes the VST3 keeps in its own state.

bool ClapPlugin::save(const clap_ostream& stream)
{
    juce::MemoryBlock chunk;
    processor->getStateInformation(chunk);
    if (chunk.isEmpty() || stream.write == nullptr)
        return false;
    const auto* bytes = static_cast<const char*>(chunk.getData());
    for (size_t written = 0; written < chunk.getSize();)
    {
        const int64_t n = stream.write(&stream, bytes + written, chunk.getSize() - written);
        if (n <= 0)
            return false;
        written += (size_t)n;
    }
    return true;
}

bool ClapPlugin::load(const clap_istream& stream)
{
    if (stream.read == nullptr)
        return false;
    juce::MemoryOutputStream chunk;
    char buffer[4096];
    for (;;)
    {
        const int64_t n = stream.read(&stream, buffer, sizeof(buffer));
        if (n < 0 || n > (int64_t)sizeof(buffer))
            return false;
        if (n == 0)
            break;
        chunk.write(buffer, (size_t)n);
        if (chunk.getDataSize() > kLargestState)
            return false;
    }
    if (!VorlanthusProcessor::hasStateMark(chunk.getData(), chunk.getDataSize()))
        return false;
    {
        const juce::ScopedValueSetter<bool> fromHost(applyingHostChange, true);
        if (!processor->restoreStateInformation(chunk.getData(), (int)chunk.getDataSize()))
            return false;
    }
    // The host asked for the load and reads the values itself: a rescan of them would tell it the
    // values changed under it, and hosts count that as the user's edit (Qtractor marks its project
    // modified).
    return true;
}

bool ClapPlugin::loadPreset(uint32_t locationKind, const char* location, const char* loadKey)
{
    const int index = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr
                          ? clapPresets::programOfLoadKey(loadKey)
                          : -1;
    if (index < 0)
    {
        if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
            hostPresetLoad->on_error(host, locationKind, location, loadKey, 0,
                                     "not one of the plug-in's programs");
        return false;
    }
    {
        const juce::ScopedValueSetter<bool> fromHost(applyingHostChange, true);
        processor->loadProgram(index);
    }
    // The host chose the preset, but the values it sets are news to it.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

//==================================================================================================
// The panel

bool ClapPlugin::createGui(const char* api, bool floating)
{
    if (gui != nullptr || processor == nullptr || !ClapGui::supports(api, floating))
        return false;
    gui = std::make_unique<ClapGui>(*processor, host, hostGui, hostTimers);
    if (!gui->isValid())
    {
        gui.reset();
        return false;
    }
    return true;
}

void ClapPlugin::destroyGui()
{
    gui.reset();
}
