#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>

class HostDrivenMessageLoop;

// The panel in a host's window: a child window of the host's (X11 on Linux, Win32 on Windows) that
// holds the editor at the host's scale and is sized to contain it. The host sets sizes, and is asked
// to follow the editor's own (its corner dragged).
//
// On Linux a host that drives the UI's events (an LV2 UI's idle, a CLAP host's timer) has its thread
// be the message thread while the panel exists, and our own message thread pauses; otherwise our own
// serves the panel, and each call here holds it off while it runs. On Windows the host's main thread
// is the message thread throughout. Every call here is on the host's UI thread.
class EmbeddedPanel
{
public:
    enum class Events
    {
        drivenByHost, // through processPendingEvents()
        onOwnThread
    };

    // askHostToResize(width, height): the panel's new size, for the host's window to follow.
    EmbeddedPanel(juce::AudioProcessor& processor, Events events,
                  std::function<void(int width, int height)> askHostToResize);
    ~EmbeddedPanel();

    // False where the processor gave no editor: nothing else may be called then.
    bool isValid() const { return window != nullptr; }
    // Makes the panel a child of the host's window (an X11 window ID, an HWND); false where it failed.
    bool embedInto(void* parent);
    void* getWindowHandle() const;
    void setVisible(bool visible);
    // The host's scale for its display (the editor's own scale stays as the user set it); false for
    // one that is not a positive number.
    bool setHostScale(double scale);
    static bool isUsableScale(double scale) { return scale > 0.0 && std::isfinite(scale); }
    juce::Rectangle<int> getSize() const;
    // The closest size the editor takes to the one asked (its aspect and limits).
    juce::Rectangle<int> adjusted(int width, int height) const;
    // Width over height, or 0 where the editor keeps none.
    double aspectRatio() const;
    void setSizeFromHost(int width, int height);
    // Where the host drives the events: dispatches what is pending, then returns.
    void processPendingEvents();

private:
    class Window;
#if JUCE_LINUX
    std::unique_ptr<juce::SharedResourcePointer<HostDrivenMessageLoop>> hostDrivenLoop; // first, gone last
#endif
    std::unique_ptr<Window> window;

    JUCE_DECLARE_NON_COPYABLE(EmbeddedPanel)
};
