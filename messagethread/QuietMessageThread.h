#pragma once

// The plug-in's own message thread on Linux, for the formats whose host has no run loop to lend
// (LV2, CLAP): the format layer (format/) holds it. Include this header; the source is part of the
// shared code on Linux.
#include <juce_events/juce_events.h>

#include <memory>

// Becomes JUCE's message thread and dispatches what JUCE's plug-in message thread dispatches
// (posted messages, so timers and MessageManagerLocks too, and the X connection's events), but
// between them sleeps in poll() on JUCE's file descriptors until one has work. JUCE's own thread
// looks every millisecond instead: a thousand wake-ups a second with nothing to do.
// One per module: hold it through a juce::SharedResourcePointer, after a ScopedJuceInitialiser_GUI.
class QuietMessageThread : private juce::Thread
{
public:
    // What the system calls the thread (a thread name holds 15 characters at most).
    static constexpr const char* threadName = "Vorlanthus msg";

    QuietMessageThread();
    ~QuietMessageThread() override;

    // Returns once the thread is the message thread, or after 10 s without it (a machine too loaded
    // to start a thread): the caller goes on either way rather than hang the host.
    void start();
    // Wakes the thread and waits for it to finish what it dispatches.
    void stop();

private:
    void run() override;
    void wake();

    struct FdWatch;
    std::unique_ptr<FdWatch> fdWatch;
    juce::WaitableEvent threadInitialised;

    JUCE_DECLARE_NON_COPYABLE(QuietMessageThread)
    JUCE_DECLARE_NON_MOVEABLE(QuietMessageThread)
};

// For a host that drives the UI's events from its own thread (LV2's idle interface, a CLAP host's
// timer): while one exists, the quiet thread is stopped and the host's thread is the message thread.
// Hold it through a juce::SharedResourcePointer while a UI is open.
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    // Dispatches everything that is pending, then returns.
    void processPendingEvents();

private:
    juce::SharedResourcePointer<QuietMessageThread> messageThread;

    JUCE_DECLARE_NON_COPYABLE(HostDrivenMessageLoop)
    JUCE_DECLARE_NON_MOVEABLE(HostDrivenMessageLoop)
};
