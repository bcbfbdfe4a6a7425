// The panel in the host's window.
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapGui.h"

#include "messagethread/QuietMessageThread.h"

#include <cmath>
#include <cstring>

#if JUCE_LINUX
// While the panel is open, a host timer runs JUCE's message loop on the host's main thread. Without
// the host's timers, JUCE's own message thread goes on serving the panel.
class ClapGui::EventLoop
{
public:
    EventLoop(const clap_host* hostIn, const clap_host_timer_support* timersIn)
        : host(hostIn), timers(timersIn)
    {
        // With loop empty and timer invalid, onTimer and the destructor both do nothing.
        if (timers == nullptr || timers->register_timer == nullptr || timers->unregister_timer == nullptr)
            return;
        // Taken before the timer is registered, so the loop is ready for the first tick.
        loop = std::make_unique<juce::SharedResourcePointer<HostDrivenMessageLoop>>();
        if (!timers->register_timer(host, kTimerPeriodMs, &timer))
        {
            // The host may have written to the id even though it failed; resetting it keeps the
            // destructor from unregistering a timer that does not exist.
            timer = CLAP_INVALID_ID;
            loop.reset();
        }
    }

    ~EventLoop()
    {
        // The destructor's body runs before the members go, so the timer stops while the loop
        // still exists.
        if (timer != CLAP_INVALID_ID)
            timers->unregister_timer(host, timer);
    }

    void onTimer(clap_id id)
    {
        if (loop != nullptr && id == timer)
            (*loop)->processPendingEvents();
    }

private:
    const clap_host* host;
    const clap_host_timer_support* timers;
    // A SharedResourcePointer takes its object as soon as it is constructed; the unique_ptr around
    // it allows for having none.
    std::unique_ptr<juce::SharedResourcePointer<HostDrivenMessageLoop>> loop;
    clap_id timer = CLAP_INVALID_ID;
};
#else
// The host's own message loop serves JUCE's windows.
class ClapGui::EventLoop
{
public:
    // Same interface as the Linux class, so ClapGui needs no platform checks to use it.
    EventLoop(const clap_host*, const clap_host_timer_support*) {}
    void onTimer(clap_id) {}
};
#endif

// The host's child window: the editor at the scale the host asks for, sized to contain it.
class ClapGui::Window final : public juce::Component, private juce::ComponentListener
{
public:
    Window(std::unique_ptr<juce::AudioProcessorEditor> editorIn, const clap_host* hostIn,
           const clap_host_gui* hostGuiIn)
        : editor(std::move(editorIn)), host(hostIn), hostGui(hostGuiIn)
    {
        // The window takes its size from the editor first, so the resized() call that setSize
        // triggers hands the editor back its own size.
        const auto bounds = sizeToContainEditor();
        setSize(bounds.getWidth(), bounds.getHeight());
        addAndMakeVisible(*editor);
        setOpaque(true);
        // Added last, so none of the set-up above is taken for a resize by the user.
        editor->addComponentListener(this);
    }

    ~Window() override
    {
        editor->removeComponentListener(this);
        // The processor must forget its active editor before the editor is deleted, or it would
        // keep a dangling pointer.
        editor->processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    bool embedInto(void* parent)
    {
        // Hiding the window and dropping any earlier native window first lets the host call this
        // again with another parent.
        setVisible(false);
        removeFromDesktop();
        addToDesktop(0, parent);
        setVisible(true);
        return isOnDesktop();
    }

    void setScale(float scale)
    {
        // The scale is a transform on the editor, whose own units do not change: an 800 by 600
        // editor at 1.5 needs a 1200 by 900 window.
        editor->setScaleFactor(scale);
        fitEditor();
    }

    // The closest size the editor takes to the one asked (its aspect and limits), in window units.
    juce::Rectangle<int> adjusted(int width, int height) const
    {
        // The constrainer's limits are in editor units, so the size is converted, checked and
        // converted back. At scale 1.5, 1200 by 900 is checked as 800 by 600. Bottom and right are
        // the edges marked as moving.
        auto bounds = editor->getLocalArea(this, juce::Rectangle<int>(width, height)).withZeroOrigin();
        if (auto* constrainer = editor->getConstrainer())
            constrainer->checkBounds(bounds, editor->getLocalBounds(), {}, false, false, true, true);
        return getLocalArea(editor.get(), bounds);
    }

    double aspectRatio() const
    {
        const auto* constrainer = editor->getConstrainer();
        // Zero means no fixed ratio, which getResizeHints relies on.
        return constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    }

    void setSizeFromHost(int width, int height)
    {
        // Resizing the window resizes the editor, which calls componentMovedOrResized. Without the
        // flag that would ask the host for another resize in the middle of its own.
        const juce::ScopedValueSetter<bool> scope(hostRequestedResize, true);
        setSize(width, height);
    }

private:
    juce::Rectangle<int> sizeToContainEditor() const
    {
        return getLocalArea(editor.get(), editor->getLocalBounds());
    }

    void resized() override
    {
        // Set here too, because the constructor also reaches this without the flag. The setter
        // restores the previous value, so nesting inside setSizeFromHost or fitEditor is harmless.
        const juce::ScopedValueSetter<bool> scope(hostRequestedResize, true);
        const auto area = editor->getLocalArea(this, getLocalBounds());
        editor->setBoundsConstrained({area.getWidth(), area.getHeight()});
    }

    // An opaque component must fill its whole area; black shows wherever the constrained editor
    // does not cover the window.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // The editor changed its own size (its corner was dragged): the host's window follows.
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (!hostRequestedResize && wasResized)
            fitEditor();
    }

    void fitEditor()
    {
        const auto bounds = sizeToContainEditor();
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize(host, (uint32_t)bounds.getWidth(), (uint32_t)bounds.getHeight());
        const juce::ScopedValueSetter<bool> scope(hostRequestedResize, true);
        setSize(bounds.getWidth(), bounds.getHeight());
        repaint();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const clap_host* host;
    const clap_host_gui* hostGui;
    bool hostRequestedResize = false;
};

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

// Each call below holds JUCE's message thread off while it runs; on the message thread (the host's
// main thread while a host timer runs the loop, and on Windows) that costs nothing.

ClapGui::ClapGui(juce::AudioProcessor& processor, const clap_host* host, const clap_host_gui* hostGui,
                 const clap_host_timer_support* hostTimers)
    : eventLoop(std::make_unique<EventLoop>(host, hostTimers))
{
    // Without an editor, window stays null and isValid() is false, on which createGui discards the
    // panel.
    if (std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()})
        window = std::make_unique<Window>(std::move(editor), host, hostGui);
}

ClapGui::~ClapGui()
{
    {
        // The lock covers just the window's removal and is released before the event loop goes.
        const juce::MessageManagerLock lock;
        window.reset();
    }
    eventLoop.reset();
}

bool ClapGui::setParent(const clap_window& parent)
{
    const juce::MessageManagerLock lock;
#if JUCE_LINUX
    if (parent.api == nullptr || std::strcmp(parent.api, CLAP_WINDOW_API_X11) != 0)
        return false;
    // X11 names a window by number, which JUCE takes in the form of a pointer.
    return window->embedInto(reinterpret_cast<void*>(parent.x11));
#elif JUCE_WINDOWS
    if (parent.api == nullptr || std::strcmp(parent.api, CLAP_WINDOW_API_WIN32) != 0)
        return false;
    return window->embedInto(parent.win32);
#else
    juce::ignoreUnused(parent);
    return false;
#endif
}

bool ClapGui::show()
{
    const juce::MessageManagerLock lock;
    window->setVisible(true);
    return true;
}

bool ClapGui::hide()
{
    const juce::MessageManagerLock lock;
    window->setVisible(false);
    return true;
}

bool ClapGui::setScale(double scale)
{
    // Written as a negation so that NaN is refused too; isfinite then catches infinity.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    const juce::MessageManagerLock lock;
    window->setScale((float)scale);
    return true;
}

bool ClapGui::getSize(uint32_t& width, uint32_t& height) const
{
    const juce::MessageManagerLock lock;
    width = (uint32_t)window->getWidth();
    height = (uint32_t)window->getHeight();
    return true;
}

bool ClapGui::getResizeHints(clap_gui_resize_hints& hints) const
{
    const juce::MessageManagerLock lock;
    const double ratio = window->aspectRatio();
    hints = {};
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = ratio > 0.0;
    // CLAP wants the ratio as two whole numbers: 1.5 becomes 1500 to 1000.
    hints.aspect_ratio_width = hints.preserve_aspect_ratio ? (uint32_t)std::lround(ratio * 1000.0) : 0;
    hints.aspect_ratio_height = hints.preserve_aspect_ratio ? 1000 : 0;
    return true;
}

bool ClapGui::adjustSize(uint32_t& width, uint32_t& height) const
{
    const juce::MessageManagerLock lock;
    // Limited before the cast, since a request such as 4000000000 would not fit in an int.
    const auto bounds = window->adjusted((int)std::min<uint32_t>(width, kLargestSide),
                                         (int)std::min<uint32_t>(height, kLargestSide));
    width = (uint32_t)bounds.getWidth();
    height = (uint32_t)bounds.getHeight();
    return true;
}

bool ClapGui::setSize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return false;
    const juce::MessageManagerLock lock;
    window->setSizeFromHost((int)std::min<uint32_t>(width, kLargestSide),
                            (int)std::min<uint32_t>(height, kLargestSide));
    return true;
}

void ClapGui::onTimer(clap_id timer)
{
    eventLoop->onTimer(timer);
}
