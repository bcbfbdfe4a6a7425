/*
 * Loads the CLAP module once per process and wraps a plug-in instance so that tests can drive it
 * with plain vectors and values. Module finds the factory; Instance creates the plug-in from it
 * and hands it a Host, whose callbacks record what the plug-in asks for. Audio calls run on a
 * short-lived thread whose id is stored in the Host, and thread checks compare the caller with
 * that id or with the thread that built the Host. An instance has to be activated before process()
 * or reset(), and recorded thread faults become test failures when it is destroyed.
 */
#pragma once

// A small CLAP host: it loads the built module with the system's loader, reads its factory, and drives
// instances as a CLAP host does. The test's thread is the host's main thread; audio is processed on
// an audio thread of its own. Every call the plug-in makes into the host is checked against the
// thread CLAP names for it; a call on the wrong thread is recorded and fails the test.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/preset-load.h>
#include <clap/ext/state.h>
#include <clap/ext/tail.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/factory/plugin-factory.h>

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clap_test
{
inline const char* const kPluginId = "example.fallowcrest.vorlanthus2000";

inline std::string modulePath()
{
    // The environment variable wins over the path compiled in, so the same test program can be
    // pointed at another module without a rebuild.
    if (const char* env = std::getenv("VORLANTHUS_CLAP"))
        return env;
    return VORLANTHUS_CLAP_PATH;
}

// The module, loaded once and left loaded to the end of the program, as hosts leave it.
struct Module
{
    // Stops at the first step that fails and reports nothing itself: factory then stays null,
    // which is what callers have to test before creating an instance.
    Module()
    {
        const auto path = modulePath();
#ifdef _WIN32
        // The loader takes a full path with backslashes only.
        auto nativePath = path;
        std::replace(nativePath.begin(), nativePath.end(), '/', '\\');
        // A length of -1 makes the call count the terminating null too. It answers 0 on failure,
        // so the buffer below is kept at one character or more.
        const int wide = MultiByteToWideChar(CP_UTF8, 0, nativePath.c_str(), -1, nullptr, 0);
        std::wstring widePath((size_t)std::max(wide, 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, nativePath.c_str(), -1, widePath.data(), wide);
        library = LoadLibraryW(widePath.c_str());
        if (library != nullptr)
            entry = reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(library, "clap_entry"));
#else
        // RTLD_NOW resolves the module's symbols here, so a missing one fails the load with a
        // message instead of failing later in the middle of a test.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            error = dlerror();
        else
            entry = static_cast<const clap_plugin_entry*>(dlsym(library, "clap_entry"));
#endif
        // The order matters: the version is checked before anything else in the entry is called,
        // and init() has to succeed before the factory may be asked for.
        if (entry == nullptr || !clap_version_is_compatible(entry->clap_version) ||
            !entry->init(path.c_str()))
            return;
        factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }

#ifdef _WIN32
    HMODULE library = nullptr;
#else
    void* library = nullptr;
#endif
    // Filled only when dlopen fails; it stays empty on Windows and when the library loads but has
    // no clap_entry symbol.
    std::string error;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
};

inline Module& module()
{
    // Built on the first call, so the module is not loaded until a test asks for it; later calls
    // get the same object.
    static Module loaded;
    return loaded;
}

// What a host's main thread does between its other work on Windows: it dispatches the window
// messages posted to it, JUCE's timers among them (on Linux the plug-in has a thread for those).
inline void serveWindowMessages()
{
#ifdef _WIN32
    MSG message;
    // A null window takes the messages of all this thread's windows as well as those posted to the
    // thread itself. PeekMessageW does not block, so the loop ends once the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
#endif
}

// Serves the main thread's window messages for `milliseconds` or until `done` holds.
template <typename Condition> bool waitOnMainThread(Condition&& done, int milliseconds = 2000)
{
    // The condition is tested before any message is served, so one that already holds returns at
    // once. Only the sleeps are counted: the default 2000 allows 200 of them and a last test, and
    // slow message handlers make the real wait longer.
    for (int waited = 0; !done(); waited += 10)
    {
        if (waited >= milliseconds)
            return false;
        serveWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An event the plug-in sent to the host.
struct SentEvent
{
    uint16_t type = 0;
    // Stays invalid for event types that are neither a parameter value nor a gesture; value is
    // filled for parameter values alone.
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
};

// The host side of one instance: its callbacks, what the plug-in asked of it, and thread checks.
class Host
{
public:
    // CLAP takes plain C function pointers, so the callbacks are lambdas without captures; those
    // that need this object reach it through host_data, which must therefore be set before the
    // plug-in sees the host.
    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Vorlanthus test host";
        host.vendor = "Fallowcrest";
        host.url = "";
        host.version = "1";
        // The answers point at members of this Host, so they hold as long as it lives. An
        // extension not listed here is answered with null, which tells the plug-in that the host
        // lacks it.
        host.get_extension = [](const clap_host* h, const char* id) -> const void*
        {
            auto& self = of(h);
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
                return &self.params;
            if (std::strcmp(id, CLAP_EXT_STATE) == 0)
                return &self.state;
            if (std::strcmp(id, CLAP_EXT_GUI) == 0)
                return &self.gui;
            // Lets a test play a host without timers; the flag has to be set before the plug-in is
            // initialised, when it may ask.
            if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
                return self.offerTimers ? &self.timers : nullptr;
            if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self.threadCheck;
            if (std::strcmp(id, CLAP_EXT_TAIL) == 0)
                return &self.tail;
            if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0)
                return &self.presetLoad;
            return nullptr;
        };
        host.request_restart = [](const clap_host*) {};
        host.request_process = [](const clap_host*) {};
        // Only counted here, and atomically since the request may come from any thread;
        // Instance::runMainThread() makes the call back into the plug-in.
        host.request_callback = [](const clap_host* h) { ++of(h).callbackRequests; };

        params.rescan = [](const clap_host* h, clap_param_rescan_flags flags)
        {
            of(h).onMainThread("params.rescan");
            of(h).rescans.push_back(flags);
        };
        params.clear = [](const clap_host* h, clap_id, clap_param_clear_flags)
        { of(h).onMainThread("params.clear"); };
        params.request_flush = [](const clap_host* h)
        {
            // Unlike the main-thread calls, this one is allowed on any thread but the audio
            // thread, so the counter beside it is atomic.
            of(h).notOnAudioThread("params.request_flush");
            ++of(h).flushRequests;
        };
        state.mark_dirty = [](const clap_host* h)
        {
            of(h).onMainThread("state.mark_dirty");
            ++of(h).dirtyMarks;
        };
        tail.changed = [](const clap_host* h)
        {
            // Passes only while Instance::process() or reset() has its thread registered; at other
            // times no thread counts as the audio thread.
            of(h).onAudioThread("tail.changed");
            ++of(h).tailChanges;
        };
        presetLoad.on_error = [](const clap_host* h, uint32_t, const char*, const char*, int32_t, const char*)
        {
            of(h).onMainThread("preset_load.on_error");
            ++of(h).presetLoadErrors;
        };
        presetLoad.loaded = [](const clap_host* h, uint32_t, const char*, const char*)
        { of(h).onMainThread("preset_load.loaded"); };
        gui.resize_hints_changed = [](const clap_host*) {};
        gui.request_resize = [](const clap_host* h, uint32_t width, uint32_t height)
        {
            // No thread is checked for this call, so the list is guarded by the mutex against
            // requests from several threads.
            const std::lock_guard<std::mutex> lock(of(h).mutex);
            of(h).resizeRequests.emplace_back(width, height);
            return true;
        };
        gui.request_show = [](const clap_host*) { return true; };
        gui.request_hide = [](const clap_host*) { return true; };
        gui.closed = [](const clap_host*, bool) {};
        timers.register_timer = [](const clap_host* h, uint32_t period, clap_id* id)
        {
            auto& self = of(h);
            self.onMainThread("timer.register_timer");
            *id = self.nextTimer++;
            // Ids count up from 1 and are not handed out again after a timer is removed, so a
            // stale id cannot reach a newer timer.
            self.timerPeriods[*id] = period;
            return true;
        };
        timers.unregister_timer = [](const clap_host* h, clap_id id)
        {
            of(h).onMainThread("timer.unregister_timer");
            // erase() answers how many entries it removed, so an unknown or already removed id is
            // refused with false.
            return of(h).timerPeriods.erase(id) == 1;
        };
        threadCheck.is_main_thread = [](const clap_host* h)
        { return std::this_thread::get_id() == of(h).mainThread; };
        threadCheck.is_audio_thread = [](const clap_host* h)
        { return std::this_thread::get_id() == of(h).audioThread.load(); };
    }

    // The plug-in keeps the address of the host member, and host_data points back here; a copy's
    // callbacks would write into the original.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host& of(const clap_host* h) { return *static_cast<Host*>(h->host_data); }

    // The calls made on a thread CLAP does not allow for them.
    std::vector<std::string> wrongThreadCalls() const
    {
        // Returns a copy made under the lock, so the caller can walk it while callbacks go on
        // recording.
        const std::lock_guard<std::mutex> lock(mutex);
        return wrongThread;
    }

    clap_host host{};
    bool offerTimers = true;
    // Taken at construction: whichever thread builds the Host is the main thread for all later
    // checks.
    const std::thread::id mainThread = std::this_thread::get_id();
    // A default id belongs to no running thread, so until a thread is registered is_audio_thread
    // answers false to any caller.
    std::atomic<std::thread::id> audioThread{};

    std::atomic<int> flushRequests{0};
    std::atomic<int> callbackRequests{0};
    std::atomic<int> tailChanges{0};
    int presetLoadErrors = 0;
    int dirtyMarks = 0;
    std::vector<clap_param_rescan_flags> rescans;
    std::map<clap_id, uint32_t> timerPeriods;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    void onMainThread(const char* call)
    {
        // A wrong call is recorded rather than stopped, so the callback still does its work and a
        // single run can gather several faults.
        if (std::this_thread::get_id() != mainThread)
            recordWrongThread(call, "off the main thread");
    }
    void onAudioThread(const char* call)
    {
        if (std::this_thread::get_id() != audioThread.load())
            recordWrongThread(call, "off the audio thread");
    }
    void notOnAudioThread(const char* call)
    {
        if (std::this_thread::get_id() == audioThread.load())
            recordWrongThread(call, "on the audio thread");
    }
    void recordWrongThread(const char* call, const char* where)
    {
        // Faulty calls can by their nature come from several threads at once, hence the lock
        // around the list.
        const std::lock_guard<std::mutex> lock(mutex);
        wrongThread.push_back(std::string(call) + " " + where);
    }

    clap_host_params params{};
    clap_host_state state{};
    clap_host_gui gui{};
    clap_host_timer_support timers{};
    clap_host_thread_check threadCheck{};
    clap_host_tail tail{};
    clap_host_preset_load presetLoad{};
    clap_id nextTimer = 1;
    mutable std::mutex mutex;
    std::vector<std::string> wrongThread;
};

// Parameter events for the plug-in, in time order, and the events it sends back.
class InputEvents
{
public:
    InputEvents() = default;
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    // Appends without sorting, so callers must add events in rising time order. Adding may move
    // the stored events, so a list must be complete before it is handed to a process call.
    void set(uint32_t time, clap_id id, double value)
    {
        clap_event_param_value event{};
        event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        event.note_id = -1;
        // In CLAP -1 is the wildcard, so the value applies to the parameter as a whole and not to
        // a single note, key, channel or port.
        event.port_index = event.channel = event.key = -1;
        event.value = value;
        events.push_back(event);
    }
    bool empty() const { return events.empty(); }

    const clap_input_events* list() const { return &in; }

private:
    std::vector<clap_event_param_value> events;
    // The context is this object's own address, which is why copying is deleted: a copied list
    // would still read the original's events.
    clap_input_events in{const_cast<InputEvents*>(this),
                         [](const clap_input_events* list)
                         { return (uint32_t) static_cast<const InputEvents*>(list->ctx)->events.size(); },
                         [](const clap_input_events* list, uint32_t index) -> const clap_event_header*
                         {
                             const auto& events = static_cast<const InputEvents*>(list->ctx)->events;
                             // The header is the event's first member, so its address stands for
                             // the whole event; an index past the end gives null.
                             return index < events.size() ? &events[index].header : nullptr;
                         }};
};

class OutputEvents
{
public:
    // Room enough that taking the plug-in's events allocates nothing on the audio thread.
    OutputEvents() { events.reserve(1024); }
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    std::vector<SentEvent> events;
    const clap_output_events* list() const { return &out; }

private:
    clap_output_events out{
        const_cast<OutputEvents*>(this), [](const clap_output_events* list, const clap_event_header* header)
        {
            // Copies the needed fields during the call, because the plug-in's event need not
            // outlive it.
            auto& events = static_cast<OutputEvents*>(list->ctx)->events;
            SentEvent sent;
            sent.type = header->type;
            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                // The cast to the larger event holds only because the type was checked first; the
                // header sits at the start of both event structs.
                const auto* e = reinterpret_cast<const clap_event_param_value*>(header);
                sent.id = e->param_id;
                sent.value = e->value;
            }
            else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                     header->type == CLAP_EVENT_PARAM_GESTURE_END)
                sent.id = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
            events.push_back(sent);
            return true;
        }};
};

using Stereo = std::vector<std::vector<float>>;

struct ParameterInfo
{
    clap_param_info info{};
    std::string name() const { return info.name; }
};

// One instance, created and initialised; destroyed (deactivated first) with the object.
class Instance
{
public:
    explicit Instance(bool offerTimers = true)
    {
        // Set before create_plugin() and init(), during which the plug-in may already query the
        // host's extensions.
        host.offerTimers = offerTimers;
        const auto* factory = module().factory;
        if (factory == nullptr)
            return;
        plugin = factory->create_plugin(factory, &host.host, kPluginId);
        // A created plug-in has to be destroyed even when its init() fails. The null pointer then
        // makes operator bool false and keeps the destructor from destroying it twice.
        if (plugin == nullptr || !plugin->init(plugin))
        {
            if (plugin != nullptr)
                plugin->destroy(plugin);
            plugin = nullptr;
            return;
        }
        // Extensions may be asked for only after a successful init(). Those the plug-in does not
        // offer stay null, so tests check the pointer before use.
        params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state>(CLAP_EXT_STATE);
        audioPorts = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        latency = extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
        gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
        timerSupport = extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        tail = extension<clap_plugin_tail>(CLAP_EXT_TAIL);
        presetLoad = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    }

    // CLAP forbids destroying an active plug-in, so it is deactivated first. The recorded calls
    // are read last, so that wrong-thread calls made during the teardown fail the test too.
    ~Instance()
    {
        if (plugin != nullptr)
        {
            if (active)
                plugin->deactivate(plugin);
            plugin->destroy(plugin);
        }
        for (const auto& call : host.wrongThreadCalls())
            ADD_FAILURE() << "the plug-in called " << call;
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    explicit operator bool() const { return plugin != nullptr; }

    template <typename Extension> const Extension* extension(const char* id) const
    {
        // The cast is unchecked: the id and the Extension type must belong together, and the
        // plug-in must exist.
        return static_cast<const Extension*>(plugin->get_extension(plugin, id));
    }

    bool activate(double rate, uint32_t maxFrames)
    {
        // Keeps the plug-in's own answer, so a refused activation is not followed by a
        // deactivate(). The smallest block is given as 1 frame, so tests may cut blocks to any
        // length from 1 to maxFrames.
        active = plugin->activate(plugin, rate, 1, maxFrames);
        return active;
    }
    void deactivate()
    {
        if (active)
            plugin->deactivate(plugin);
        active = false;
    }

    // The host's reset (after a transport jump), on an audio thread of the host's as CLAP asks.
    void reset()
    {
        // A thread made for this one call is registered while it runs; the join keeps the main
        // thread from calling into the plug-in meanwhile.
        std::thread audio(
            [&]
            {
                host.audioThread.store(std::this_thread::get_id());
                plugin->reset(plugin);
                host.audioThread.store(std::thread::id());
            });
        audio.join();
    }

    std::vector<ParameterInfo> parameters() const
    {
        std::vector<ParameterInfo> all(params->count(plugin));
        // A refused index fails the test but leaves a zeroed entry with an empty name, so the list
        // keeps the length count() gave.
        for (uint32_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(params->get_info(plugin, i, &all[i].info));
        return all;
    }
    clap_id idOf(const std::string& name) const
    {
        // Reads the whole parameter list again on each call and returns the first match; the name
        // must match exactly.
        for (const auto& p : parameters())
            if (p.name() == name)
                return p.info.id;
        ADD_FAILURE() << "no parameter " << name;
        return CLAP_INVALID_ID;
    }
    double value(clap_id id) const
    {
        // Starts as NaN, which compares unequal to everything, so a value the plug-in never wrote
        // cannot pass for a real one.
        double v = std::nan("");
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return v;
    }
    std::string text(clap_id id, double value) const
    {
        char display[CLAP_NAME_SIZE] = {};
        if (!params->value_to_text(plugin, id, value, display, sizeof(display)))
            return "(no text)";
        return display;
    }

    // Host events handed over outside processing, on the main thread; what the plug-in sends back.
    std::vector<SentEvent> flush(const InputEvents& in = InputEvents())
    {
        // The default argument is an empty list that lives until the call returns, so a plain
        // flush() just collects what the plug-in has waiting.
        OutputEvents out;
        params->flush(plugin, in.list(), out.list());
        return out.events;
    }

    std::vector<char> save() const
    {
        std::vector<char> bytes;
        clap_ostream stream{&bytes,
                            [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                            {
                                auto& b = *static_cast<std::vector<char>*>(s->ctx);
                                // A stream that takes at most 1000 bytes at a time, as a host's may.
                                const auto n = std::min<uint64_t>(size, 1000);
                                b.insert(b.end(), static_cast<const char*>(data),
                                         static_cast<const char*>(data) + n);
                                // Tells the plug-in how much was taken, so it has to loop: 2500
                                // bytes go through as 1000, 1000 and 500. A plug-in that ignores
                                // the count loses the rest.
                                return (int64_t)n;
                            }};
        EXPECT_TRUE(state->save(plugin, &stream));
        return bytes;
    }
    bool load(const std::vector<char>& bytes) const
    {
        struct Reader
        {
            // Held by reference, so the caller's bytes must outlast the load; position carries the
            // progress from one read to the next.
            const std::vector<char>& bytes;
            size_t position = 0;
        } reader{bytes};
        clap_istream stream{&reader,
                            [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                            {
                                auto& r = *static_cast<Reader*>(s->ctx);
                                // Short reads, as a host's file stream may give.
                                const auto n = std::min<uint64_t>({size, 777, r.bytes.size() - r.position});
                                // At the end n is 0: nothing is copied, which also avoids an empty
                                // vector's possibly null data, and the 0 returned marks the end. A
                                // state of 2000 bytes arrives as 777, 777, 446 and then 0.
                                if (n > 0)
                                    std::memcpy(buffer, r.bytes.data() + r.position, n);
                                r.position += n;
                                return (int64_t)n;
                            }};
        return state->load(plugin, &stream);
    }

    // One process call: its length and the host's events for it.
    struct Block
    {
        uint32_t frames = 0;
        // Not owned: the events must live until process() returns. Null means that the block has
        // none.
        const InputEvents* events = nullptr;
    };

    // Plays `in` (one or two channels) in the blocks given, on an audio thread of the host's, and
    // returns the stereo output; the events the plug-in sends go to `sent`.
    // `allocations`, when given, counts what the plug-in's process calls allocate on the audio thread.
    Stereo process(const Stereo& in, const std::vector<Block>& blocks, std::vector<SentEvent>* sent = nullptr,
                   long* allocations = nullptr)
    {
        // The first channel sets the length, so there must be at least one and the others must be
        // no shorter.
        const size_t frames = in[0].size();
        Stereo out(2, std::vector<float>(frames));
        outputConstantMasks.clear();
        outputConstantMasks.reserve(blocks.size());
        std::thread audio(
            [&]
            {
                host.audioThread.store(std::this_thread::get_id());
                EXPECT_TRUE(plugin->start_processing(plugin));
                const InputEvents none;
                size_t start = 0;
                for (const auto& block : blocks)
                {
                    // The last block is cut to what is left: 700 samples in blocks of 512 play as
                    // 512 and 188. Blocks past the end become calls of 0 frames, and input beyond
                    // the listed blocks is not played, leaving zeros in the output.
                    const auto n = (uint32_t)std::min<size_t>(block.frames, frames - start);
                    std::vector<const float*> inputs;
                    for (const auto& channel : in)
                        inputs.push_back(channel.data() + start);
                    float* outputs[] = {out[0].data() + start, out[1].data() + start};
                    // The plug-in reads the caller's samples in place; the const is cast away only
                    // because CLAP uses one buffer type for input and output.
                    clap_audio_buffer inBuffer{const_cast<float**>(inputs.data()), nullptr,
                                               (uint32_t)inputs.size(), 0, 0};
                    clap_audio_buffer outBuffer{outputs, nullptr, 2, 0, 0};
                    // Hides the stereo output of the same name for the rest of the loop; the
                    // output pointers were taken just above for that reason.
                    OutputEvents out;
                    clap_process process{};
                    process.steady_time = (int64_t)start;
                    process.frames_count = n;
                    process.audio_inputs = &inBuffer;
                    process.audio_outputs = &outBuffer;
                    process.audio_inputs_count = 1;
                    process.audio_outputs_count = 1;
                    // Both sides of the choice are existing objects, so this binds to one of them
                    // without copying, which InputEvents does not allow.
                    process.in_events = (block.events != nullptr ? *block.events : none).list();
                    process.out_events = out.list();
                    {
                        // The inner scope keeps the count to the process call; the vectors grown
                        // before and after it belong to the test and are left out.
                        const testing_support::ScopedAllocationCount counting;
                        EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_CONTINUE);
                        if (allocations != nullptr)
                            *allocations += counting.count();
                    }
                    // The mask went in as 0, so a plug-in that does not set it is read as having
                    // no constant channel.
                    outputConstantMasks.push_back(outBuffer.constant_mask);
                    if (sent != nullptr)
                        sent->insert(sent->end(), out.events.begin(), out.events.end());
                    start += n;
                }
                // Belongs on the audio thread like start_processing(), so it comes before the
                // thread's id is withdrawn.
                plugin->stop_processing(plugin);
                host.audioThread.store(std::thread::id());
            });
        // After the join the output, the masks and the sent events can be read without locks, as
        // the thread that wrote them has ended.
        audio.join();
        return out;
    }

    // Plays `in` in blocks of one length.
    Stereo process(const Stereo& in, uint32_t blockSize)
    {
        std::vector<Block> blocks;
        // blockSize must be above 0 or the loop never ends. 1000 samples at 512 give two blocks,
        // and the longer overload cuts the second to 488.
        for (size_t start = 0; start < in[0].size(); start += blockSize)
            blocks.push_back({blockSize, nullptr});
        return process(in, blocks);
    }

    // What the host's main thread does between its other work: the callbacks and timers due.
    void runMainThread()
    {
        serveWindowMessages();
        // Several requests are answered by one call. The counter is cleared before the call, so a
        // request made during it is kept for the next round.
        if (host.callbackRequests.exchange(0) > 0)
            plugin->on_main_thread(plugin);
        // Iterates over a copy, since on_timer() may register or remove timers and so change the
        // map. Periods are not waited for: the registered timers fire on every call.
        const auto timers = host.timerPeriods;
        for (const auto& [id, period] : timers)
            timerSupport->on_timer(plugin, id);
    }

    // Its address is given to the plug-in, so it must outlive it; the destructor's body destroys
    // the plug-in before the members go.
    Host host;
    // The output's constant mask after each block of the last process().
    std::vector<uint64_t> outputConstantMasks;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    const clap_plugin_tail* tail = nullptr;
    const clap_plugin_preset_load* presetLoad = nullptr;

private:
    // Follows the last activate() or deactivate(), so that the plug-in is deactivated once and
    // only when it was active.
    bool active = false;
};
} // namespace clap_test
