// CPU load of the whole process with the panel open in a real window: idle, then with the meters
// moving and a knob easing. Targets: idle at most 1 % of one core, busy at most 15 %.
// Measured first in the same run, as baselines: the process with no window (the event loop, and
// the processor's footswitch poll where the audio thread cannot wake the message thread), then with
// a bare window of the panel's size (the framework wakes every window at the display's refresh rate,
// which it reads from the display or takes as 100 Hz when the display names none, as Xvfb does).
// While the panel is open its tick performs the footswitch and any poll rests, so the idle panel
// may read below the bare window.
// Needs a display; on Linux without one, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/benchmarks/vorlanthus_editor_window_load [seconds]
#include "editor/VorlanthusEditor.h"
#include "processor/ParameterIds.h"
#include "support/InputSignal.h"

#include <cmath>
#include <ctime>
#include <iostream>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace
{
// CPU time of the whole process, every thread, user and system. std::clock() is that on Linux, but
// wall time with the C library of Windows, which would read about 100 %.
double processCpuMs()
{
#if JUCE_WINDOWS
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    const auto ticks = [](const FILETIME& t)
    { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; };
    return (double)(ticks(kernel) + ticks(user)) / 10000.0; // 100 ns units
#else
    return 1000.0 * (double)std::clock() / CLOCKS_PER_SEC;
#endif
}

// What the audio path would do while a signal plays: raise the input peaks, and now and then the
// host moves the reverb time so a knob eases.
struct BusySignal : juce::Timer
{
    explicit BusySignal(VorlanthusProcessor& p) : processor(p) {}

    void timerCallback() override
    {
        ++ticks;
        const float peak = 0.4f + 0.35f * std::sin(0.05f * (float)ticks);
        playInputLevels(processor, peak, peak * 0.8f);
        if (ticks % 90 == 0)
            processor.setParam(parameterIds::kRtime, (ticks / 90) % 2 == 0 ? 1.5f : 6.0f);
    }

    VorlanthusProcessor& processor;
    int ticks = 0;
};

// Process CPU time against wall time over one phase.
struct LoadMeter
{
    void start()
    {
        cpuStartMs = processCpuMs();
        wallStart = juce::Time::getMillisecondCounterHiRes();
    }

    double percent() const
    {
        const double cpuMs = processCpuMs() - cpuStartMs;
        return 100.0 * cpuMs / (juce::Time::getMillisecondCounterHiRes() - wallStart);
    }

    double cpuStartMs = 0.0;
    double wallStart = 0.0;
};
} // namespace

// A window of the panel's size that paints nothing but black.
struct BareWindow : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

// A stand-alone application, so the framework owns the X connection and its ordinary event loop
// runs, as in a host: settle, measure idle, measure busy, quit.
class WindowLoad : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "vorlanthus_editor_window_load"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise(const juce::String& commandLine) override
    {
        seconds = commandLine.getIntValue() > 0 ? commandLine.getIntValue() : 10;
        processor = std::make_unique<VorlanthusProcessor>();
        processor->getModel().loadVariation(2, 4);
        processor->setUiScale(1.0f);
        prepareForInputLevels(*processor);
        std::cout << seconds << " s each\n";
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            const int hz = juce::roundToInt(display->verticalFrequencyHz.value_or(0.0));
            std::cout << "display refresh: "
                      << (hz != 0 ? juce::String(hz) + " Hz" : "not named, windows wake at 100 Hz") << "\n";
        }
        startTimer(500);
    }

    void shutdown() override
    {
        signal.reset();
        bare.reset();
        editor.reset();
        processor.reset();
    }

private:
    void show(juce::Component& window)
    {
        window.setTopLeftPosition(0, 0);
        window.addToDesktop(0);
        window.setVisible(true);
    }

    void measure()
    {
        meter.start();
        startTimer(seconds * 1000);
    }

    void timerCallback() override
    {
        switch (phase++)
        {
        case 0:
            measure();
            break;
        case 1:
        {
            closedPercent = meter.percent();
            std::cout << "no window: " << closedPercent << " % of one core\n";
            bare = std::make_unique<BareWindow>();
            const auto size = layout::sizeForScale(1.0f); // the panel's own size at scale 1.0
            bare->setSize(size.width, size.height);
            show(*bare);
            startTimer(1500);
            break;
        }
        case 2:
            measure();
            break;
        case 3:
            barePercent = meter.percent();
            std::cout << "bare window: " << barePercent << " % of one core\n";
            bare.reset();
            editor = std::make_unique<VorlanthusEditor>(*processor);
            show(*editor);
            std::cout << "panel at scale 1.0, " << editor->getWidth() << " x " << editor->getHeight() << "\n";
            startTimer(1500); // mapped, first paints done, the version display over
            break;
        case 4:
            measure();
            break;
        case 5:
        {
            const double idle = meter.percent();
            std::cout << "idle: " << idle << " % of one core (" << idle - closedPercent
                      << " above no window, " << idle - barePercent << " above the bare window)\n";
            signal = std::make_unique<BusySignal>(*processor);
            signal->startTimer(11);
            meter.start();
            break;
        }
        default:
            std::cout << "busy: " << meter.percent() << " % of one core\n";
            stopTimer();
            signal->stopTimer();
            quit();
        }
    }

    int seconds = 10, phase = 0;
    double closedPercent = 0.0, barePercent = 0.0;
    LoadMeter meter;
    std::unique_ptr<VorlanthusProcessor> processor;
    std::unique_ptr<BareWindow> bare;
    std::unique_ptr<VorlanthusEditor> editor;
    std::unique_ptr<BusySignal> signal;
};

// The shared code is also built for the standalone app, which rules out START_JUCE_APPLICATION here.
// On Windows the framework defines main(argc, argv) only where its modules are compiled for a console
// app (_CONSOLE), and the shared code compiles them for the plug-in; its main() reads the command line
// from Windows itself.
int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new WindowLoad(); };
#if JUCE_WINDOWS
    return juce::JUCEApplicationBase::main();
#else
    return juce::JUCEApplicationBase::main(argc, (const char**)argv);
#endif
}
