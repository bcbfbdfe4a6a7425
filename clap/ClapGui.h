#pragma once

#include "format/EmbeddedPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <memory>

// The panel embedded in the host's window: an X11 window on Linux, a Win32 one on Windows.
//
// On Linux the host's main thread runs JUCE's message loop while the panel is open, handed its events
// by a host timer; a host without timers leaves our own message thread serving the panel. On Windows
// the host's main thread is JUCE's message thread throughout, and the host's own message loop serves
// the panel. Every call here is on the host's main thread.
class ClapGui final
{
public:
    // The window systems the panel embeds into; none floats.
    static bool supports(const char* api, bool floating);
    static const char* preferredApi();

    ClapGui(juce::AudioProcessor& processor, const clap_host* host, const clap_host_gui* hostGui,
            const clap_host_timer_support* hostTimers);
    ~ClapGui();

    bool isValid() const { return panel->isValid(); }

    bool setParent(const clap_window& parent);
    bool show();
    bool hide();
    bool setScale(double scale);
    bool getSize(uint32_t& width, uint32_t& height) const;
    bool getResizeHints(clap_gui_resize_hints& hints) const;
    bool adjustSize(uint32_t& width, uint32_t& height) const;
    bool setSize(uint32_t width, uint32_t height);
    void onTimer(clap_id timer);

    // How often the host's timer runs JUCE's message loop while the panel is open.
    static constexpr uint32_t kTimerPeriodMs = 10;
    // No side of the panel is ever larger than this, whatever a host asks.
    static constexpr uint32_t kLargestSide = 1u << 16;

private:
    const clap_host* host;
    const clap_host_timer_support* timers;
    clap_id timer = CLAP_INVALID_ID; // registered first, gone last
    std::unique_ptr<EmbeddedPanel> panel;

    JUCE_DECLARE_NON_COPYABLE(ClapGui)
};
