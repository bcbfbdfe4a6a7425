// The panel in a host's window.
#include <juce_gui_basics/juce_gui_basics.h>

#include "format/EmbeddedPanel.h"

#include "messagethread/MessageThreadHold.h"
#include "messagethread/QuietMessageThread.h"

// Keeps two sizes in step: that of a child window inside the host's, and that of the editor it
// holds, which may be scaled. A size set by the host runs from the window through resized() to the
// editor. A size the editor takes by itself comes back through the component listener to
// fitEditor(), which asks the host to follow. The flag hostRequestedResize separates the two
// directions, so neither answers the other in a loop. The EmbeddedPanel methods forward to this
// window while a MessageThreadHold is in scope.
class EmbeddedPanel::Window final : public juce::Component, private juce::ComponentListener
{
public:
    Window(std::unique_ptr<juce::AudioProcessorEditor> editorIn,
           std::function<void(int, int)> askHostToResizeIn)
        : editor(std::move(editorIn)), askHostToResize(std::move(askHostToResizeIn))
    {
        const auto bounds = sizeToContainEditor();
        setSize(bounds.getWidth(), bounds.getHeight());
        addAndMakeVisible(*editor);
        setOpaque(true);
        // Listening starts last, so the sizing above cannot reach fitEditor() and ask the host for
        // a resize during construction.
        editor->addComponentListener(this);
    }

    ~Window() override
    {
        // The listener goes first, then the processor is told to forget its active editor, and
        // only then is the editor deleted; the processor would otherwise keep a dangling pointer.
        editor->removeComponentListener(this);
        editor->processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    bool embedInto(void* parent)
    {
        setVisible(false);
        removeFromDesktop();
        addToDesktop(0, parent);
        setVisible(true);
        return isOnDesktop();
    }

    void setHostScale(float scale)
    {
        // The scale changes the area the editor covers, not its own width and height, so the
        // window is refitted explicitly.
        editor->setScaleFactor(scale);
        fitEditor();
    }

    juce::Rectangle<int> adjusted(int width, int height) const
    {
        // The limits apply in the editor's coordinates. With an editor shown at twice its size,
        // 800 by 600 is checked as 400 by 300, as if dragged by its bottom right corner, and the
        // result is doubled again.
        auto bounds = editor->getLocalArea(this, juce::Rectangle<int>(width, height)).withZeroOrigin();
        if (auto* constrainer = editor->getConstrainer())
            constrainer->checkBounds(bounds, editor->getLocalBounds(), {}, false, false, true, true);
        return getLocalArea(editor.get(), bounds);
    }

    double aspectRatio() const
    {
        const auto* constrainer = editor->getConstrainer();
        return constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    }

    void setSizeFromHost(int width, int height)
    {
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
        // The setter restores the previous value, not false, so the flag stays true when this runs
        // inside setSizeFromHost() or fitEditor().
        const juce::ScopedValueSetter<bool> scope(hostRequestedResize, true);
        const auto area = editor->getLocalArea(this, getLocalBounds());
        editor->setBoundsConstrained({area.getWidth(), area.getHeight()});
    }

    // The constrained editor may cover less than the window, and an opaque component has to paint
    // all of itself.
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
        if (askHostToResize)
            askHostToResize(bounds.getWidth(), bounds.getHeight());
        // The host has been asked already; the flag keeps the editor's reaction to this setSize
        // from asking again.
        const juce::ScopedValueSetter<bool> scope(hostRequestedResize, true);
        setSize(bounds.getWidth(), bounds.getHeight());
        repaint();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void(int, int)> askHostToResize;
    bool hostRequestedResize = false;
};

// Each call below holds the message thread off while it runs where it runs on another thread (our own
// serves the panel); the host's thread is the message thread while it drives the events, and on Windows.

EmbeddedPanel::EmbeddedPanel(juce::AudioProcessor& processor, Events events,
                             std::function<void(int width, int height)> askHostToResize)
{
#if JUCE_LINUX
    if (events == Events::drivenByHost)
        hostDrivenLoop = std::make_unique<juce::SharedResourcePointer<HostDrivenMessageLoop>>();
#else
    juce::ignoreUnused(events);
#endif
    const MessageThreadHold hold;
    // Without an editor, window stays null and isValid() returns false.
    if (std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()})
        window = std::make_unique<Window>(std::move(editor), std::move(askHostToResize));
}

EmbeddedPanel::~EmbeddedPanel()
{
    {
        // The inner scope ends the hold before the host-driven loop is let go, and the window is
        // destroyed while that loop still exists.
        const MessageThreadHold hold;
        window.reset();
    }
#if JUCE_LINUX
    hostDrivenLoop.reset();
#endif
}

bool EmbeddedPanel::embedInto(void* parent)
{
    const MessageThreadHold hold;
    return window->embedInto(parent);
}

void* EmbeddedPanel::getWindowHandle() const
{
    const MessageThreadHold hold;
    return window->getWindowHandle();
}

void EmbeddedPanel::setVisible(bool visible)
{
    const MessageThreadHold hold;
    window->setVisible(visible);
}

bool EmbeddedPanel::setHostScale(double scale)
{
    // Zero, negative, infinite and NaN scales are turned down before the editor is touched.
    if (!isUsableScale(scale))
        return false;
    const MessageThreadHold hold;
    window->setHostScale((float)scale);
    return true;
}

juce::Rectangle<int> EmbeddedPanel::getSize() const
{
    const MessageThreadHold hold;
    return window->getLocalBounds();
}

juce::Rectangle<int> EmbeddedPanel::adjusted(int width, int height) const
{
    const MessageThreadHold hold;
    return window->adjusted(width, height);
}

double EmbeddedPanel::aspectRatio() const
{
    const MessageThreadHold hold;
    return window->aspectRatio();
}

void EmbeddedPanel::setSizeFromHost(int width, int height)
{
    const MessageThreadHold hold;
    window->setSizeFromHost(width, height);
}

void EmbeddedPanel::processPendingEvents()
{
#if JUCE_LINUX
    // Null when the panel was made with onOwnThread, and the call then does nothing.
    if (hostDrivenLoop != nullptr)
        (*hostDrivenLoop)->processPendingEvents();
#endif
}
