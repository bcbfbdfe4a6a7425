// The panel in the host's window.
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapGui.h"

#include <cmath>
#include <cstring>

// Puts the plug-in's panel inside a window the host owns and translates CLAP's panel calls for
// EmbeddedPanel. The constructor first settles who runs JUCE's events, then builds the panel to
// suit; the host then gives a parent window, sizes and visibility. On Linux the host's timer, if
// it could be registered, comes back through onTimer to run the pending events. Sizes from the
// host are capped before they reach the panel, and the panel decides which sizes it takes.
bool ClapGui::supports(const char* api, bool floating)
{
    if (api == nullptr || floating)
        return false;
#if JUCE_LINUX
    return std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
#elif JUCE_WINDOWS
    return std::strcmp(api, CLAP_WINDOW_API_WIN32) == 0;
#else
    return false;
#endif
}

// Must name a system that supports() accepts in the same build, because a host usually creates the
// panel with the answer given here.
const char* ClapGui::preferredApi()
{
#if JUCE_LINUX
    return CLAP_WINDOW_API_X11;
#elif JUCE_WINDOWS
    return CLAP_WINDOW_API_WIN32;
#else
    return nullptr;
#endif
}

ClapGui::ClapGui(juce::AudioProcessor& processor, const clap_host* hostIn, const clap_host_gui* hostGui,
                 const clap_host_timer_support* hostTimers)
    : host(hostIn), timers(hostTimers)
{
#if JUCE_LINUX
    // While the panel is open, a host timer runs JUCE's message loop on the host's main thread.
    if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr &&
        !timers->register_timer(host, kTimerPeriodMs, &timer))
        timer = CLAP_INVALID_ID;
#endif
    // A timer id is valid only after a successful registration on Linux. In all other cases, such
    // as a host without timers, the panel is told not to wait for the host to drive it.
    const auto events =
        timer != CLAP_INVALID_ID ? EmbeddedPanel::Events::drivenByHost : EmbeddedPanel::Events::onOwnThread;
    // The resize callback captures the host pointers by value rather than this object, and does
    // nothing if the host cannot resize.
    panel = std::make_unique<EmbeddedPanel>(processor, events,
                                            [hostIn, hostGui](int width, int height)
                                            {
                                                if (hostGui != nullptr && hostGui->request_resize != nullptr)
                                                    hostGui->request_resize(hostIn, (uint32_t)width,
                                                                            (uint32_t)height);
                                            });
}

ClapGui::~ClapGui()
{
    // The panel goes while the timer is still registered, the reverse of the order in which they
    // were set up.
    panel.reset();
    // A valid id implies that timers and its unregister function were checked in the constructor.
    if (timer != CLAP_INVALID_ID)
        timers->unregister_timer(host, timer);
}

bool ClapGui::setParent(const clap_window& parent)
{
#if JUCE_LINUX
    // The window handle sits in a union, so the api name must match before the X11 member is read.
    if (parent.api == nullptr || std::strcmp(parent.api, CLAP_WINDOW_API_X11) != 0)
        return false;
    // An X11 window is an integer id, carried here in a pointer-sized argument; it must not be
    // dereferenced.
    return panel->embedInto(reinterpret_cast<void*>(parent.x11));
#elif JUCE_WINDOWS
    if (parent.api == nullptr || std::strcmp(parent.api, CLAP_WINDOW_API_WIN32) != 0)
        return false;
    return panel->embedInto(parent.win32);
#else
    juce::ignoreUnused(parent);
    return false;
#endif
}

bool ClapGui::show()
{
    panel->setVisible(true);
    return true;
}

bool ClapGui::hide()
{
    panel->setVisible(false);
    return true;
}

bool ClapGui::setScale(double scale)
{
    return panel->setHostScale(scale);
}

bool ClapGui::getSize(uint32_t& width, uint32_t& height) const
{
    const auto size = panel->getSize();
    width = (uint32_t)size.getWidth();
    height = (uint32_t)size.getHeight();
    return true;
}

bool ClapGui::getResizeHints(clap_gui_resize_hints& hints) const
{
    // CLAP takes the ratio as two integers, so it is scaled by 1000: a ratio of 1.5 becomes 1500
    // to 1000. A ratio of zero or less leaves the shape free.
    const double ratio = panel->aspectRatio();
    hints = {};
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = ratio > 0.0;
    hints.aspect_ratio_width = hints.preserve_aspect_ratio ? (uint32_t)std::lround(ratio * 1000.0) : 0;
    hints.aspect_ratio_height = hints.preserve_aspect_ratio ? 1000 : 0;
    return true;
}

bool ClapGui::adjustSize(uint32_t& width, uint32_t& height) const
{
    // The cap comes before the cast to int, where a huge unsigned value could turn negative:
    // 4000000000 becomes 65536.
    const auto bounds = panel->adjusted((int)std::min<uint32_t>(width, kLargestSide),
                                        (int)std::min<uint32_t>(height, kLargestSide));
    width = (uint32_t)bounds.getWidth();
    height = (uint32_t)bounds.getHeight();
    return true;
}

bool ClapGui::setSize(uint32_t width, uint32_t height)
{
    // A zero side is refused outright, and the panel keeps its size.
    if (width == 0 || height == 0)
        return false;
    panel->setSizeFromHost((int)std::min<uint32_t>(width, kLargestSide),
                           (int)std::min<uint32_t>(height, kLargestSide));
    return true;
}

void ClapGui::onTimer(clap_id id)
{
    // Other timer ids are ignored, and the second test keeps an invalid id from matching when no
    // timer is registered.
    if (id == timer && timer != CLAP_INVALID_ID)
        panel->processPendingEvents();
}
