// The CLAP instance: lifecycle, audio, parameters and state.
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapGui.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresets.h"

#include "processor/VorlanthusProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The output channels whose samples all equal their first: silence, once the tail has died away. A
// host may then skip reading them, or the work after them.
uint64_t constantChannels(const clap_audio_buffer& output, uint32_t frames)
{
    // Bit c stands for channel c. With two channels, a constant first and a moving second give 1,
    // and two constant ones give 3. The loop stops at 64 channels because the mask has 64 bits and
    // a wider shift is undefined.
    uint64_t mask = 0;
    for (uint32_t c = 0; c < std::min<uint32_t>(output.channel_count, 64); ++c)
    {
        // A missing channel or an empty block leaves the bit clear, as there is no first sample to
        // compare with. A single frame counts as constant, and a NaN first sample in a longer
        // block does not, since NaN equals nothing.
        const float* samples = output.data32[c];
        if (samples != nullptr && frames > 0 &&
            std::all_of(samples + 1, samples + frames,
                        [first = samples[0]](float x) { return juce::exactlyEqual(x, first); }))
            mask |= uint64_t{1} << c;
    }
    return mask;
}

// The capacity is in bytes and includes the terminating null, so longer text is cut to fit.
void copyText(const juce::String& text, char* destination, size_t capacity)
{
    if (destination != nullptr && capacity > 0)
        text.copyToUTF8(destination, capacity);
}
} // namespace

ClapPlugin::ClapPlugin(const clap_host* hostIn, const clap_plugin& calls) : host(hostIn), clapPlugin(calls)
{
    // clapPlugin is this instance's own copy of the shared call table, so the back pointer set
    // here does not disturb other instances. The calls receive just the clap_plugin pointer and
    // find the object through it.
    clapPlugin.plugin_data = this;
}

ClapPlugin::~ClapPlugin()
{
    // The core is null if the host destroys the instance without a successful init(). Notices stop
    // first, so that nothing done while tearing down reaches the host.
    if (core != nullptr)
        core->stopTellingHost();
    // The panel is built on the core's processor, so it must go before the core.
    gui.reset();
    core.reset();
}

// Fetches the host's extensions and creates the core. CLAP forbids asking the host for extensions
// before init, which is why the constructor does not. Most other methods use the core without a
// check and rely on this call having come first.
bool ClapPlugin::init()
{
    const auto extension = [this](const char* id)
    { return host != nullptr && host->get_extension != nullptr ? host->get_extension(host, id) : nullptr; };
    hostParams = static_cast<const clap_host_params*>(extension(CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*>(extension(CLAP_EXT_STATE));
    hostGui = static_cast<const clap_host_gui*>(extension(CLAP_EXT_GUI));
    hostTimers = static_cast<const clap_host_timer_support*>(extension(CLAP_EXT_TIMER_SUPPORT));
    // The core gets this object as its Host, so the host pointers that panelEditsWaiting and
    // onMainThread use are set before it exists.
    core = std::make_unique<FormatInstance>(juce::AudioProcessor::wrapperType_Undefined,
                                            static_cast<Host&>(*this));
    hostTail = static_cast<const clap_host_tail*>(extension(CLAP_EXT_TAIL));
    hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD));
    // A host may know preset loading only by its earlier id; the struct is the same.
    if (hostPresetLoad == nullptr)
        hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));
    return true;
}

bool ClapPlugin::activate(double rate, uint32_t maxFrames)
{
    // An unusable rate is refused before the core is touched, so a failed activation changes
    // nothing.
    if (!FormatInstance::isUsableSampleRate(rate))
        return false;
    core->prepare(rate, maxFrames);
    // Remembers the tail as it stands at activation, so process() reports only a later change.
    tailTold = tailFrames();
    return true;
}

void ClapPlugin::deactivate()
{
    core->release();
}

void ClapPlugin::reset()
{
    core->reset();
}

//==================================================================================================
// Audio

clap_process_status ClapPlugin::process(const clap_process& process)
{
    if (!core->isPrepared())
        return CLAP_PROCESS_ERROR;
    // Panel edits go out first. Their events carry time 0, so they keep CLAP's order by time in
    // the output list.
    tellHostAboutPanelEdits(process.out_events);

    const auto* events = process.in_events;
    const uint32_t eventCount = events != nullptr ? events->size(events) : 0;
    const uint32_t frames = process.frames_count;
    uint32_t next = 0;
    // The events due by `start` take effect there; once the block is played, any left over.
    const auto applyEventsDue = [&](uint32_t start)
    {
        // The position in the list is kept between calls, so an event is applied once. With 512
        // frames and events at 0, 100 and 300, start 0 applies the first and returns 100, start
        // 100 applies the second and returns 300, and start 300 applies the last and returns
        // UINT32_MAX.
        for (; next < eventCount; ++next)
        {
            const auto* event = events->get(events, next);
            // Once start reaches the end of the block the test on the time no longer holds
            // anything back, so events stamped past the end still take effect. A null event goes
            // through to applyEvent, which ignores it.
            if (event != nullptr && start < frames && event->time > start)
                return event->time;
            applyEvent(event);
        }
        return UINT32_MAX;
    };

    // Only the first port of each direction is used, matching the single port the plug-in
    // declares.
    const auto* input = process.audio_inputs_count > 0 ? process.audio_inputs : nullptr;
    const auto* output = process.audio_outputs_count > 0 ? process.audio_outputs : nullptr;
    FormatInstance::Channels channels;
    if (input != nullptr && input->data32 != nullptr)
        channels.inputs = input->data32, channels.inputCount = input->channel_count;
    if (output != nullptr && output->data32 != nullptr)
        channels.outputs = output->data32, channels.outputCount = output->channel_count;
    // The core asks applyEventsDue for the next event time, which lets a parameter change land
    // inside the block rather than at its edge.
    core->play(channels, frames, applyEventsDue);

    if (output != nullptr)
    {
        // The mask is written after the audio is played, since it describes the finished samples.
        // It is set to 0 without 32-bit buffers, so a stale mask from the host does not remain.
        process.audio_outputs[0].constant_mask =
            output->data32 != nullptr ? constantChannels(*output, frames) : 0;
    }
    // The settings this block played with may ring for longer or shorter: CLAP has the host told here.
    if (const uint32_t tail = tailFrames(); tail != tailTold)
    {
        // Stored before the host is told, so one change gives one notice and a repeated value
        // gives none.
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
    const double seconds = core->processor().getTailLengthSeconds();
    // Written as negated comparisons so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0.0) || !(core->processor().getSampleRate() > 0.0))
        return 0;
    // For example, 2.5 seconds at 48000 Hz is 120000 frames.
    const double frames = std::round(seconds * core->processor().getSampleRate());
    constexpr auto kInfinite = (uint32_t)std::numeric_limits<int32_t>::max();
    // CLAP reads a tail of INT32_MAX or more as infinite. The comparison is made in double before
    // the cast, because converting an infinite or too large double to an integer is undefined.
    return frames >= (double)kInfinite ? kInfinite : (uint32_t)frames;
}

//==================================================================================================
// Parameters

double ClapPlugin::valueForSlot(size_t slot, double value) const
{
    // CLAP defines a stepped value as truncated, not rounded: 2.9 means step 2.
    return core->parameters()[slot].stepped ? std::trunc(value) : value;
}

void ClapPlugin::applyEvent(const clap_event_header* event)
{
    // The event space is tested along with the type, since type numbers have meaning only within
    // their space. The size must cover the whole struct before the header is cast to it.
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value))
        return;
    const auto& change = *reinterpret_cast<const clap_event_param_value*>(event);
    // An id that belongs to no parameter gives a negative slot. Infinite and NaN values are
    // dropped here, before they can reach the processor.
    if (const int slot = slotOf(change.param_id); slot >= 0 && std::isfinite(change.value))
        core->takeHostValue((size_t)slot, valueForSlot((size_t)slot, change.value));
}

bool ClapPlugin::parameterInfo(uint32_t index, clap_param_info& info) const
{
    if (index >= parameterCount())
        return false;
    const auto& parameters = core->parameters();
    const auto& entry = parameters[index];
    const auto& parameter = *entry.parameter;
    info = {};
    // The id is the parameter's own number, not its index. Later calls pass this id and slotOf
    // turns it back into an index.
    info.id = entry.number;
    info.flags =
        CLAP_PARAM_IS_AUTOMATABLE | (entry.stepped ? (clap_param_info_flags)CLAP_PARAM_IS_STEPPED : 0u);
    // A choice's values are its labels, which hosts may list as a menu.
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    // Asks for one character less than the field holds, leaving room for the terminator; copyText
    // still cuts by bytes if the name has wider characters.
    copyText(parameter.getName(CLAP_NAME_SIZE - 1), info.name, sizeof(info.name));
    const auto& range = parameter.getNormalisableRange();
    // The host sees the plain range, not JUCE's 0 to 1, so values in events and in parameterValue
    // are plain as well.
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = parameters.defaultPlainValue(index);
    return true;
}

bool ClapPlugin::parameterValue(clap_id id, double& value) const
{
    const int slot = slotOf(id);
    if (slot < 0)
        return false;
    // Gives the plain value, in the same units as the range reported by parameterInfo.
    value = core->parameters().plainValue((size_t)slot);
    return true;
}

bool ClapPlugin::valueToText(clap_id id, double value, char* display, uint32_t size) const
{
    const int slot = slotOf(id);
    if (slot < 0 || display == nullptr || size == 0 || !std::isfinite(value))
        return false;
    // The value is truncated for stepped parameters just as applyEvent does, so the text shown
    // matches the step that would be set.
    copyText(core->parameters().text((size_t)slot, (float)valueForSlot((size_t)slot, value), (int)size),
             display, size);
    return true;
}

bool ClapPlugin::textToValue(clap_id id, const char* display, double& value) const
{
    const int slot = slotOf(id);
    if (slot < 0 || display == nullptr)
        return false;
    // Surrounding spaces are ignored, and text that is empty after that is refused rather than
    // read as a number.
    const auto text = juce::String::fromUTF8(display).trim();
    if (text.isEmpty())
        return false;
    value = core->parameters().valueForText((size_t)slot, text);
    return true;
}

void ClapPlugin::flush(const clap_input_events* in, const clap_output_events* out)
{
    // Serves parameters when no audio is being processed: the panel's edits go out, then the
    // host's changes come in at once, with their times ignored because there is no block to place
    // them in.
    tellHostAboutPanelEdits(out);
    const uint32_t count = in != nullptr ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        applyEvent(in->get(in, i));
}

void ClapPlugin::panelEditsWaiting()
{
    // The host answers with flush() or with its next process(), and both begin by sending the
    // waiting edits.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush(host);
}

void ClapPlugin::tellHostAboutPanelEdits(const clap_output_events* out)
{
    const auto& parameters = core->parameters();
    const auto tell = [&](PanelEdits::Kind kind, size_t slot, double value)
    {
        if (out == nullptr)
            return;
        if (kind == PanelEdits::Kind::value)
        {
            clap_event_param_value event{};
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = parameters[slot].number;
            // In CLAP, -1 in the note, port, channel and key fields matches all of them, so the
            // value applies to the parameter as a whole.
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = value;
            out->try_push(out, &event.header);
            return;
        }
        // Begin and end share one struct and differ just in the type. They bracket the values of
        // one drag, which lets a host record it as a single edit.
        clap_event_param_gesture event{};
        event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID,
                        (uint16_t)(kind == PanelEdits::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                          : CLAP_EVENT_PARAM_GESTURE_END),
                        0};
        event.param_id = parameters[slot].number;
        out->try_push(out, &event.header);
    };
    // The edits are handed to tell one by one; the second callback lets the queue look up a slot's
    // plain value from the parameters.
    core->panelEdits().takeAll(tell, [&](size_t slot) { return parameters.plainValue(slot); });
}

// A program or a register changed on the panel: the project is unsaved. The host hears of it on its
// main thread.
void ClapPlugin::processorChanged(const juce::AudioProcessorListener::ChangeDetails& details, bool fromHost)
{
    // Changes the host caused itself are skipped, as are notices about anything but the program or
    // the other non-parameter state.
    if (fromHost || !(details.programChanged || details.nonParameterStateChanged))
        return;
    // The flag is raised even if the host cannot call back. While it is up, further changes ask
    // for no new callback, so a burst of them costs one request.
    if (!stateChanged.exchange(true) && host != nullptr && host->request_callback != nullptr)
        host->request_callback(host);
}

void ClapPlugin::onMainThread()
{
    // The flag is cleared before the host is told, so a change that comes in during mark_dirty
    // asks for another callback instead of being lost.
    if (stateChanged.exchange(false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty(host);
}

//==================================================================================================
// State: the processor's state chunk, the bytes the VST3 keeps in its own state.

bool ClapPlugin::save(const clap_ostream& stream)
{
    const auto chunk = core->saveState();
    if (chunk.isEmpty() || stream.write == nullptr)
        return false;
    const auto* bytes = static_cast<const char*>(chunk.getData());
    for (size_t written = 0; written < chunk.getSize();)
    {
        // A host may take fewer bytes than offered, so writing resumes where it stopped: if it
        // takes 4096 of 10000 bytes, the next call offers the remaining 5904.
        const int64_t n = stream.write(&stream, bytes + written, chunk.getSize() - written);
        // Zero counts as failure too, because a stream that accepts nothing would keep the loop
        // running forever.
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
        // A negative count is a read error. One above the buffer's size is refused as well, since
        // writing that many bytes would read past the buffer.
        if (n < 0 || n > (int64_t)sizeof(buffer))
            return false;
        // Zero marks the end of the stream; a short read does not, so reading goes on until then.
        if (n == 0)
            break;
        chunk.write(buffer, (size_t)n);
        // Checked after each piece, so an endless stream is stopped at most one buffer beyond the
        // limit and before anything is restored.
        if (chunk.getDataSize() > FormatInstance::kLargestState)
            return false;
    }
    // The host asked for the load and reads the values itself: a rescan of them would tell it the
    // values changed under it, and hosts count that as the user's edit (Qtractor marks its project
    // modified).
    const PanelEdits::FromHost fromHost;
    return core->restoreState(chunk.getData(), chunk.getDataSize());
}

bool ClapPlugin::loadPreset(uint32_t locationKind, const char* location, const char* loadKey)
{
    // A preset inside the plug-in has no location, so a location of another kind, or one that is
    // not null, gives -1 without looking at the key.
    const int index = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr
                          ? clapPresets::programOfLoadKey(loadKey)
                          : -1;
    if (index < 0)
    {
        // The 0 is the system error code: no operating system call failed here.
        if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
            hostPresetLoad->on_error(host, locationKind, location, loadKey, 0,
                                     "not one of the plug-in's programs");
        return false;
    }
    {
        // The inner block ends the guard as soon as the program is loaded, before the host is
        // asked to rescan.
        const PanelEdits::FromHost fromHost;
        core->processor().loadProgram(index);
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
    // Refuses a second panel while one exists, a call before init(), and any window system that
    // ClapGui does not embed into.
    if (gui != nullptr || core == nullptr || !ClapGui::supports(api, floating))
        return false;
    gui = std::make_unique<ClapGui>(core->processor(), host, hostGui, hostTimers);
    // A panel that could not be set up is dropped at once, so getGui() stays null and the host may
    // try again.
    if (!gui->isValid())
    {
        gui.reset();
        return false;
    }
    return true;
}

void ClapPlugin::destroyGui()
{
    // Resetting an empty pointer does nothing, so the call needs no panel to exist. The core and
    // its sound carry on.
    gui.reset();
}
