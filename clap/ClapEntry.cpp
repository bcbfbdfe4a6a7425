// The CLAP entry point: a factory with the one plug-in, and the calls CLAP makes on an instance,
// handed to ClapPlugin and its panel.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "clap/ClapGui.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresets.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/factory/plugin-factory.h>

#include <cstdio>
#include <cstring>

namespace
{
// Builds the constant tables of function pointers through which a CLAP host reaches the plug-in.
// The host starts at clap_entry, asks it for the plug-in factory, and the factory creates a
// ClapPlugin wired to kCalls. From then on calls arrive through kCalls itself or through the
// extension tables it hands out by name. The entries are captureless lambdas: those that need an
// instance recover it with ClapPlugin::of and forward, checking first the pointers they turn into
// references. The tables hold nothing per instance, so instances can share them.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

//==== the instance's extensions

const clap_plugin_audio_ports kAudioPorts{
    [](const clap_plugin*, bool) -> uint32_t { return 1; },
    [](const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info)
    {
        // There is one port in each direction, so index 0 is the sole valid one. On any other
        // index the host's struct stays untouched.
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        // The input and the output port both have id 0: CLAP lets ids overlap between the two
        // directions, and asks only that they stay stable.
        info->id = 0;
        std::snprintf(info->name, sizeof(info->name), "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // Names the port with id 0 on the opposite side as the in-place partner, so a host may
        // pass the same buffer for input and output. CLAP_INVALID_ID here would rule that out.
        info->in_place_pair = 0;
        return true;
    }};

// Zero tells the host that the output is not delayed against the input, so it compensates nothing.
const clap_plugin_latency kLatency{[](const clap_plugin*) -> uint32_t { return 0; }};

// A null location passes through unchecked because it is the expected value for presets inside the
// plug-in; loadPreset tells the cases apart. This one table is served under two extension ids
// below.
const clap_plugin_preset_load kPresetLoad{
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* loadKey)
    { return ClapPlugin::of(p).loadPreset(kind, location, loadKey); }};

// Gives the same figure that process() compares with tailTold, so a host that asks after a change
// notice gets the new tail.
const clap_plugin_tail kTail{[](const clap_plugin* p) { return ClapPlugin::of(p).tailFrames(); }};

// The entries are matched to CLAP's struct by position: count, info, value, value to text, text to
// value, flush. An info or value pointer is checked here because the method takes it as a
// reference; text buffers and event lists go on as pointers and are checked in ClapPlugin.
const clap_plugin_params kParams{
    [](const clap_plugin* p) { return ClapPlugin::of(p).parameterCount(); },
    [](const clap_plugin* p, uint32_t index, clap_param_info* info)
    { return info != nullptr && ClapPlugin::of(p).parameterInfo(index, *info); },
    [](const clap_plugin* p, clap_id id, double* value)
    { return value != nullptr && ClapPlugin::of(p).parameterValue(id, *value); },
    [](const clap_plugin* p, clap_id id, double value, char* display, uint32_t size)
    { return ClapPlugin::of(p).valueToText(id, value, display, size); },
    [](const clap_plugin* p, clap_id id, const char* display, double* value)
    { return value != nullptr && ClapPlugin::of(p).textToValue(id, display, *value); },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    { ClapPlugin::of(p).flush(in, out); }};

// Save comes first, then load, as CLAP orders them. A null stream counts as a failed call.
const clap_plugin_state kState{[](const clap_plugin* p, const clap_ostream* stream)
                               { return stream != nullptr && ClapPlugin::of(p).save(*stream); },
                               [](const clap_plugin* p, const clap_istream* stream)
                               { return stream != nullptr && ClapPlugin::of(p).load(*stream); }};

// The panel's calls, for an instance whose panel exists (the host creates it first).
template <typename Call> bool withGui(const clap_plugin* p, Call&& call)
{
    // The pointer is null before createGui succeeds and after destroyGui. A panel call at such a
    // time answers false instead of touching a missing panel.
    auto* gui = ClapPlugin::of(p).getGui();
    return gui != nullptr && call(*gui);
}

// Matched by position to CLAP's struct, so a new entry must keep its order. The questions about
// window systems need no panel and go to ClapGui's static methods; create and destroy go to the
// instance, which owns the panel; the calls that act on an existing panel pass through withGui.
const clap_plugin_gui kGui{
    [](const clap_plugin*, const char* api, bool floating) { return ClapGui::supports(api, floating); },
    [](const clap_plugin*, const char** api, bool* floating)
    {
        // Where there is no window system to embed into, preferredApi() is null and the host gets
        // false with both outputs unwritten.
        if (api == nullptr || floating == nullptr || ClapGui::preferredApi() == nullptr)
            return false;
        *api = ClapGui::preferredApi();
        *floating = false;
        return true;
    },
    [](const clap_plugin* p, const char* api, bool floating)
    { return ClapPlugin::of(p).createGui(api, floating); },
    [](const clap_plugin* p) { ClapPlugin::of(p).destroyGui(); },
    [](const clap_plugin* p, double scale)
    { return withGui(p, [=](ClapGui& gui) { return gui.setScale(scale); }); },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        // The null checks must come before withGui, since its lambda dereferences both pointers to
        // make the references getSize fills.
        return width != nullptr && height != nullptr &&
               withGui(p, [=](ClapGui& gui) { return gui.getSize(*width, *height); });
    },
    [](const clap_plugin*) { return true; },
    [](const clap_plugin* p, clap_gui_resize_hints* hints)
    { return hints != nullptr && withGui(p, [=](ClapGui& gui) { return gui.getResizeHints(*hints); }); },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        // Both values are read and written: the host passes the size it proposes and gets back the
        // one the panel would take.
        return width != nullptr && height != nullptr &&
               withGui(p, [=](ClapGui& gui) { return gui.adjustSize(*width, *height); });
    },
    [](const clap_plugin* p, uint32_t width, uint32_t height)
    { return withGui(p, [=](ClapGui& gui) { return gui.setSize(width, height); }); },
    [](const clap_plugin* p, const clap_window* window)
    { return window != nullptr && withGui(p, [=](ClapGui& gui) { return gui.setParent(*window); }); },
    [](const clap_plugin*, const clap_window*) { return false; }, // no floating window
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) { return withGui(p, [](ClapGui& gui) { return gui.show(); }); },
    [](const clap_plugin* p) { return withGui(p, [](ClapGui& gui) { return gui.hide(); }); }};

// A timer call that arrives when there is no panel is dropped. The id goes along so that the panel
// can ignore timers other than its own.
const clap_plugin_timer_support kTimerSupport{[](const clap_plugin* p, clap_id timer)
                                              {
                                                  if (auto* gui = ClapPlugin::of(p).getGui())
                                                      gui->onTimer(timer);
                                              }};

//==== the instance

const clap_plugin kCalls{
    &clapIdentity::descriptor(),
    nullptr,
    [](const clap_plugin* p) { return ClapPlugin::of(p).init(); },
    [](const clap_plugin* p) { delete &ClapPlugin::of(p); },
    [](const clap_plugin* p, double sampleRate, uint32_t, uint32_t maxFrames)
    { return ClapPlugin::of(p).activate(sampleRate, maxFrames); },
    [](const clap_plugin* p) { ClapPlugin::of(p).deactivate(); },
    [](const clap_plugin*) { return true; },
    [](const clap_plugin*) {},
    [](const clap_plugin* p) { ClapPlugin::of(p).reset(); },
    [](const clap_plugin* p, const clap_process* process)
    { return process != nullptr ? ClapPlugin::of(p).process(*process) : CLAP_PROCESS_ERROR; },
    [](const clap_plugin*, const char* id) -> const void*
    {
        if (id == nullptr)
            return nullptr;
        // Preset loading is listed under its final id and its earlier compatibility id, both with
        // the same table, so that hosts knowing either one find it.
        const std::pair<const char*, const void*> extensions[] = {{CLAP_EXT_AUDIO_PORTS, &kAudioPorts},
                                                                  {CLAP_EXT_LATENCY, &kLatency},
                                                                  {CLAP_EXT_TAIL, &kTail},
                                                                  {CLAP_EXT_PRESET_LOAD, &kPresetLoad},
                                                                  {CLAP_EXT_PRESET_LOAD_COMPAT, &kPresetLoad},
                                                                  {CLAP_EXT_PARAMS, &kParams},
                                                                  {CLAP_EXT_STATE, &kState},
                                                                  {CLAP_EXT_GUI, &kGui},
                                                                  {CLAP_EXT_TIMER_SUPPORT, &kTimerSupport}};
        // The ids are compared by content, since the host's string has its own address. The tables
        // are static, so the pointer returned stays valid after this local list is gone.
        for (const auto& [name, extension] : extensions)
            if (std::strcmp(id, name) == 0)
                return extension;
        // Null is CLAP's answer for an extension the plug-in does not support.
        return nullptr;
    },
    [](const clap_plugin* p) { ClapPlugin::of(p).onMainThread(); }};

//==== the factory

const clap_plugin_factory kFactory{
    [](const clap_plugin_factory*) -> uint32_t { return 1; },
    [](const clap_plugin_factory*, uint32_t index) -> const clap_plugin_descriptor*
    { return index == 0 ? &clapIdentity::descriptor() : nullptr; },
    [](const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin*
    {
        // The host's version is read only after the null check on the host, and || keeps that
        // order. An unknown id or an incompatible CLAP version gives no instance.
        if (host == nullptr || id == nullptr || std::strcmp(id, clapIdentity::descriptor().id) != 0 ||
            !clap_version_is_compatible(host->clap_version))
            return nullptr;
        // The host owns the new instance from here and ends it through the destroy entry of
        // kCalls, which deletes it. The constructor only stores the host and the calls; the
        // processor is made later, in init().
        return (new ClapPlugin(host, kCalls))->plugin();
    }};
} // namespace

// Builds the descriptor on first use, so it is ready when the initialiser of kCalls takes its
// address during static initialisation. The factory, the id check and the instances thus share one
// object that lasts as long as the module.
const clap_plugin_descriptor& clapIdentity::descriptor()
{
    static const clap_plugin_descriptor descriptor{CLAP_VERSION_INIT,
                                                   VORLANTHUS_CLAP_ID,
                                                   JucePlugin_Name,
                                                   JucePlugin_Manufacturer,
                                                   JucePlugin_ManufacturerWebsite,
                                                   "",
                                                   "",
                                                   JucePlugin_VersionString,
                                                   JucePlugin_Desc,
                                                   const_cast<const char**>(kFeatures)};
    return descriptor;
}

#ifdef _WIN32
// JUCE's windows and messages belong to this module, not to the host's program.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // The handle is stored once, when the module is loaded; the notices for threads and for
    // unloading need nothing.
    if (reason == DLL_PROCESS_ATTACH)
        juce::Process::setCurrentModuleInstanceHandle(instance);
    // Returning FALSE on process attach would make Windows refuse to load the module.
    return TRUE;
}
#endif

// The exported symbol a CLAP host looks up after loading the module. Init accepts any path and
// deinit has nothing to undo, as the tables are static and the instances belong to the host.
extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry{
    CLAP_VERSION_INIT, [](const char*) { return true; }, [] {},
    [](const char* id) -> const void*
    {
        if (id == nullptr)
            return nullptr;
        // Compared by content like the extension ids; a host asks here before it can list or
        // create the plug-in.
        if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
            return &kFactory;
        // Preset discovery also answers to two ids with one factory, as preset loading does, so a
        // host using the earlier id can still list the programs.
        if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
            std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
            return &clapPresets::discoveryFactory();
        return nullptr;
    }};
