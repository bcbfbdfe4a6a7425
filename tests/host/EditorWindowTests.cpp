// The editor as a DAW shows it: the bundle's view, attached to a real X window of this host, with
// the host's run loop driving it; clicks come from the X server (xdotool). Needs an X display;
// CTest gives each test a display of its own.
#include "Vst3Host.h"

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

// The interface identifiers of the host's side of a view; the hosting library does not define them.
namespace Steinberg
{
DEF_CLASS_IID(IPlugFrame)
namespace Linux
{
DEF_CLASS_IID(IRunLoop)
} // namespace Linux
} // namespace Steinberg

namespace
{

// The host's side of the view: its frame, and the run loop through which the plug-in's file
// descriptors are serviced on this (the host's UI) thread.
class HostFrame : public U::ImplementsNonDestroyable<U::Directly<IPlugFrame, Linux::IRunLoop>>
{
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize(newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back({handler, fd});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                      [handler](const auto& entry) { return entry.first == handler; }),
                       handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                     Linux::TimerInterval milliseconds) override
    {
        timers.push_back({handler, milliseconds, std::chrono::steady_clock::now()});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [handler](const Timer& t) { return t.handler == handler; }),
                     timers.end());
        return kResultOk;
    }

    // Runs the loop, as a DAW's UI thread would, until the condition holds or a generous deadline
    // passes; says which.
    template <typename Condition> bool runUntil(Condition&& condition, int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::vector<pollfd> fds;
            for (const auto& entry : handlers)
                fds.push_back({entry.second, POLLIN, 0});
            poll(fds.data(), (nfds_t)fds.size(), 5);
            const auto ready = handlers; // handlers may change while they run
            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    ready[i].first->onFDIsSet(ready[i].second);
            const auto now = std::chrono::steady_clock::now();
            for (auto& timer : timers)
                if (now - timer.last >= std::chrono::milliseconds(timer.interval))
                {
                    timer.last = now;
                    timer.handler->onTimer();
                }
        }
        return true;
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval interval;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};

// A plain top-level X window of the host, with libX11 loaded at run time.
class HostWindow
{
public:
    HostWindow(int x, int y, int width, int height)
    {
        library = dlopen("libX11.so.6", RTLD_NOW);
        if (library == nullptr)
            return;
        auto openDisplay = (Display * (*)(const char*)) dlsym(library, "XOpenDisplay");
        auto rootWindow = (Window(*)(Display*))dlsym(library, "XDefaultRootWindow");
        auto createWindow = (Window(*)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                       unsigned long, unsigned long))dlsym(library, "XCreateSimpleWindow");
        auto mapWindow = (int (*)(Display*, Window))dlsym(library, "XMapWindow");
        flush = (int (*)(Display*))dlsym(library, "XFlush");
        destroyWindow = (int (*)(Display*, Window))dlsym(library, "XDestroyWindow");
        getImage = (XImage * (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int))
            dlsym(library, "XGetImage");
        closeDisplay = (int (*)(Display*))dlsym(library, "XCloseDisplay");
        if (!openDisplay || !rootWindow || !createWindow || !mapWindow || !flush || !destroyWindow ||
            !closeDisplay || !getImage)
            return;
        // Like a DAW, keep X protocol errors (window-manager atoms missing on a bare Xvfb) from
        // ending the process.
        using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
        if (auto setErrorHandler = (SetErrorHandler)dlsym(library, "XSetErrorHandler"))
            setErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = openDisplay(nullptr);
        if (display == nullptr)
            return;
        window = createWindow(display, rootWindow(display), x, y, (unsigned)width, (unsigned)height, 0, 0, 0);
        mapWindow(display, window);
        flush(display);
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            destroyWindow(display, window);
            closeDisplay(display);
        }
    }

    bool isOpen() const { return display != nullptr && window != 0; }

    // Pixels of a rectangle of the window, as the X server shows them, that are lit display red.
    int litRedPixels(int x, int y, int width, int height) const
    {
        XImage* image =
            getImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        int count = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const unsigned long pixel = XGetPixel(image, column, row);
                const unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff;
                count += red > 200 && green < 120 ? 1 : 0;
            }
        XDestroyImage(image);
        return count;
    }
    Window id() const { return window; }

private:
    void* library = nullptr;
    Display* display = nullptr;
    Window window = 0;
    int (*flush)(Display*) = nullptr;
    int (*destroyWindow)(Display*, Window) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
};

// Key centres in the panel's art coordinates (editor point = (art - (4, 70)) * scale).
struct KeyCentre
{
    const char* label;
    float x, y;
};
const KeyCentre kKeys[] = {{"PGM", 529.5f, 324.5f}, {"3", 417.5f, 450.0f}, {"4", 287.5f, 387.5f}};
} // namespace

TEST(HostEditorWindow, XServerClicksOnPgm34SelectProgram34)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display; CTest starts one for it where Xvfb is installed";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";

    host::Instance instance;
    ASSERT_TRUE(instance.controller);
    IPtr<IPlugView> view = owned(instance.controller->createView(Vst::ViewType::kEditor));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);

    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    ASSERT_GT(size.getWidth(), 0);
    constexpr int windowX = 30, windowY = 40;
    HostWindow window(windowX, windowY, size.getWidth(), size.getHeight());
    ASSERT_TRUE(window.isOpen());

    HostFrame frame;
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached((void*)(uintptr_t)window.id(), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(view->getSize(&size), kResultOk);
    const float scale = (float)size.getWidth() / 2032.0f;
    // The program display window (art 250, 167, 146 x 81).
    const auto litInProgramDisplay = [&]
    {
        return window.litRedPixels((int)((250.0f - 4.0f) * scale), (int)((167.0f - 70.0f) * scale),
                                   (int)(146.0f * scale), (int)(81.0f * scale));
    };
    int litBefore = 0;
    ASSERT_TRUE(frame.runUntil([&] { return (litBefore = litInProgramDisplay()) > 100; }))
        << "the view was not mapped and painted: " << litBefore << " lit pixels in the program display";

    for (const auto& key : kKeys)
    {
        const int x = windowX + (int)std::lround((key.x - 4.0f) * scale);
        const int y = windowY + (int)std::lround((key.y - 70.0f) * scale);
        const auto command =
            "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    const auto program = host::programChangeParameter(*instance.controller);
    ASSERT_EQ(program.stepCount, 59);
    const auto programIndex = [&]
    { return (int)std::lround(instance.controller->getParamNormalized(program.id) * program.stepCount); };
    EXPECT_TRUE(frame.runUntil([&] { return programIndex() == 24; }))
        << "PGM 3 4 selects program 3, variation 4; the program index is " << programIndex();

    // 1.0 becomes 3.4: other segments lit in the program display.
    int lit = 0;
    EXPECT_TRUE(frame.runUntil([&] { return (lit = litInProgramDisplay()) > 100 && lit != litBefore; }))
        << lit << " lit segment pixels in the program display, " << litBefore << " before the clicks";

    view->removed();
    view->setFrame(nullptr);
}
