#pragma once

#include "format/FormatInstance.h"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/preset-load.h>
#include <clap/ext/state.h>
#include <clap/ext/tail.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <atomic>
#include <memory>

class ClapGui;

// The plug-in's identity for CLAP hosts; the build defines the ID, the rest is the VST3's.
namespace clapIdentity
{
const clap_plugin_descriptor& descriptor();
}

// One CLAP plug-in instance: the processor behind CLAP's calls.
//
// Threads, as CLAP names them: init, activate, parameter info, state and the panel come on the main
// thread, process and reset on the audio thread, flush on the audio thread while active and on the
// main thread otherwise. The host's parameter events are applied to the parameters (their own values,
// as any host change arrives) at their sample: the block is played in pieces between them. What the
// panel changes (gesture begins, values, gesture ends) waits in the instance's panel edits and goes to
// the host with the next process or flush, which the plug-in asks for. Changes the host made itself
// (its events, a state it loads) are not told back to it.
class ClapPlugin final : private FormatInstance::Host
{
public:
    // `calls` holds the entry points hosts call; the instance points their plugin_data at itself.
    ClapPlugin(const clap_host* host, const clap_plugin& calls);
    ~ClapPlugin() override;

    const clap_plugin* plugin() const { return &clapPlugin; }
    static ClapPlugin& of(const clap_plugin* plugin)
    {
        return *static_cast<ClapPlugin*>(plugin->plugin_data);
    }

    //==== lifecycle
    bool init();
    bool activate(double sampleRate, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process(const clap_process& process);
    void onMainThread();

    // The frames the current settings ring for after the input stops; INT32_MAX and above is infinite.
    uint32_t tailFrames() const;

    //==== parameters
    uint32_t parameterCount() const { return core != nullptr ? (uint32_t)core->parameters().size() : 0; }
    bool parameterInfo(uint32_t index, clap_param_info& info) const;
    bool parameterValue(clap_id id, double& value) const;
    bool valueToText(clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue(clap_id id, const char* display, double& value) const;
    void flush(const clap_input_events* in, const clap_output_events* out);

    //==== state
    bool save(const clap_ostream& stream);
    bool load(const clap_istream& stream);
    // A preset of the host's browser: one of the programs, as ClapPresets lists them.
    bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    //==== the panel
    bool createGui(const char* api, bool floating);
    void destroyGui();
    ClapGui* getGui() const { return gui.get(); }

private:
    // The slot of the parameter with CLAP's ID, -1 for none.
    int slotOf(clap_id id) const { return core != nullptr ? core->parameters().slotOfNumber(id) : -1; }
    // A CLAP value as the parameter takes it: a stepped one cast to a whole number, as CLAP defines it.
    double valueForSlot(size_t slot, double value) const;
    void applyEvent(const clap_event_header* event);
    void tellHostAboutPanelEdits(const clap_output_events* out);

    void panelEditsWaiting() override;
    void processorChanged(const juce::AudioProcessorListener::ChangeDetails& details, bool fromHost) override;

    const clap_host* host;
    clap_plugin clapPlugin{};
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_tail* hostTail = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    // Made on the host's main thread in init().
    std::unique_ptr<FormatInstance> core;
    std::atomic<bool> stateChanged{false};
    uint32_t tailTold = 0; // audio thread, and activate: the tail the host last heard of

    std::unique_ptr<ClapGui> gui;

    JUCE_DECLARE_NON_COPYABLE(ClapPlugin)
};
