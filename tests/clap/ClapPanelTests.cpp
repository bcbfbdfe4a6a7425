// The panel as a CLAP host shows it: embedded into an X window of the host, JUCE's message loop run by
// the host's timer on the host's main thread, clicks coming from the X server (xdotool). Linux only:
// X11 is the window system the panel embeds into there. Needs an X display; scripts/test.sh provides
// Xvfb.
#include "ClapHost.h"


#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

using namespace clap_test;

namespace
{
// A plain top-level X window of the host's, on a display connection of its own.
class HostWindow
{
public:
    HostWindow(int x, int y, unsigned width, unsigned height)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        // Like a DAW, keep X protocol errors (window-manager atoms missing on a bare Xvfb) from ending
        // the process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
        XMapWindow(display, window);
        // The server has made the window before the plug-in, on a connection of its own, makes its
        // child: a flush alone could let the child's request arrive first and fail.
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool isOpen() const { return display != nullptr; }
    Window id() const { return window; }

    // The pixels of a rectangle of the window as the X server shows them.
    std::vector<unsigned long> pixels(int x, int y, int width, int height) const
    {
        std::vector<unsigned long> result;
        XImage* image =
            XGetImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return result;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                result.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return result;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};

// The host's main thread for a while: its callbacks and timers, as a DAW's UI thread runs them.
void runMainThread(Instance& plugin, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        plugin.runMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the host's main thread until `done` holds or the time is up (a loaded machine paints late).
template <typename Condition>
bool runMainThreadUntil(Instance& plugin, Condition&& done, int milliseconds = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        runMainThread(plugin, 20);
    }
    return true;
}

int differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    int count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments).c_str()) == 0;
}
} // namespace

// The panel embeds into the host's window at the size it names, follows the host's parameter changes,
// and a fader dragged on it reaches the host as a CLAP gesture: begin, values, end. With the host's
// timers, JUCE's message loop runs on the host's main thread; without them, on JUCE's own thread.
// (::testing::Bool is out of reach: Xlib defines Bool.)
class ClapPanel : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(HostTimers, ClapPanel, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Offered" : "NotOffered"; });

TEST_P(ClapPanel, EmbedsFollowsTheHostAndSendsGestures)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display; CTest starts one for it where Xvfb is installed";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    ASSERT_NE(module().factory, nullptr) << module().error;
    const bool timers = GetParam();

    Instance plugin(timers);
    ASSERT_TRUE(plugin && plugin.gui && plugin.timerSupport);
    const auto* gui = plugin.gui;
    EXPECT_TRUE(gui->is_api_supported(plugin.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(plugin.plugin, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin.plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    ASSERT_TRUE(gui->create(plugin.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(plugin.host.timerPeriods.size(), timers ? 1u : 0u)
        << "a host timer runs the panel's message loop";
    EXPECT_TRUE(gui->set_scale(plugin.plugin, 1.0));
    ASSERT_TRUE(gui->can_resize(plugin.plugin));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin.plugin, &hints));
    EXPECT_TRUE(hints.preserve_aspect_ratio);

    // The host asks for a size a little off the panel's shape: it gets the nearest the panel takes.
    uint32_t width = 1100, height = 400;
    ASSERT_TRUE(gui->adjust_size(plugin.plugin, &width, &height));
    EXPECT_NEAR((double)width / height, 2032.0 / 611.0, 0.02) << width << " x " << height;
    ASSERT_TRUE(gui->set_size(plugin.plugin, width, height));
    uint32_t shownWidth = 0, shownHeight = 0;
    ASSERT_TRUE(gui->get_size(plugin.plugin, &shownWidth, &shownHeight));
    EXPECT_EQ(shownWidth, width);
    EXPECT_EQ(shownHeight, height);

    constexpr int windowX = 30, windowY = 40;
    HostWindow window(windowX, windowY, width, height);
    ASSERT_TRUE(window.isOpen());
    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window.id();
    ASSERT_TRUE(gui->set_parent(plugin.plugin, &parent));
    ASSERT_TRUE(gui->show(plugin.plugin));

    // Editor point = (art - (4, 70)) * scale. The output-mix fader's column, art x 1822.
    const double scale = width / 2032.0;
    const auto at = [scale](double art, double origin) { return (int)std::lround((art - origin) * scale); };
    const int columnX = at(1822.0 - 44.0, 4.0), columnW = (int)std::lround(88.0 * scale);
    const int columnY = at(175.0, 70.0), columnH = (int)std::lround((512.0 - 175.0) * scale);
    const auto column = [&] { return window.pixels(columnX, columnY, columnW, columnH); };
    const auto black = std::vector<unsigned long>((size_t)(columnW * columnH), 0);
    ASSERT_TRUE(
        runMainThreadUntil(plugin, [&] { return differing(column(), black) > columnW * columnH / 2; }))
        << "the panel shows in the host's window";
    runMainThread(plugin, 1500); // lamp test and version display over
    const auto outmix = plugin.idOf("Output Mix");

    // The host sets the mix to dry: the cap moves down its column.
    const auto before = column();
    InputEvents dry;
    dry.set(0, outmix, 0.0);
    plugin.flush(dry);
    EXPECT_TRUE(runMainThreadUntil(
        plugin, [&] { return differing(before, column()) > 100; }, 5000))
        << "the fader follows the host";
    runMainThread(plugin, 100);
    EXPECT_TRUE(plugin.flush().empty()) << "the host's own change is not told back";

    // The cap (value 0, art y 477.3) dragged up its column.
    const int flushRequests = plugin.host.flushRequests.load();
    const int capX = windowX + at(1822.0, 4.0);
    const int fromY = windowY + at(477.3, 70.0), toY = windowY + at(300.0, 70.0);
    ASSERT_TRUE(
        xdotool("mousemove --sync " + std::to_string(capX) + " " + std::to_string(fromY) + " mousedown 1"));
    runMainThread(plugin, 100);
    for (int y = fromY - 10; y >= toY; y -= 10)
    {
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(capX) + " " + std::to_string(y)));
        runMainThread(plugin, 20);
    }
    ASSERT_TRUE(xdotool("mouseup 1"));

    // What the plug-in sends, as the host flushes it when asked, until the gesture ends.
    std::vector<SentEvent> mix;
    runMainThreadUntil(
        plugin,
        [&]
        {
            if (plugin.host.flushRequests.load() > flushRequests)
                for (const auto& event : plugin.flush())
                    if (event.id == outmix)
                        mix.push_back(event);
            return !mix.empty() && mix.back().type == CLAP_EVENT_PARAM_GESTURE_END;
        },
        5000);
    EXPECT_GT(plugin.host.flushRequests.load(), flushRequests) << "the plug-in asks the host to flush";
    ASSERT_GE(mix.size(), 3u);
    EXPECT_EQ(mix.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(mix.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (size_t i = 1; i + 1 < mix.size(); ++i)
        EXPECT_EQ(mix[i].type, CLAP_EVENT_PARAM_VALUE);
    const double dragged = mix[mix.size() - 2].value;
    EXPECT_GT(dragged, 3.0) << "the fader went up";
    EXPECT_DOUBLE_EQ(plugin.value(outmix), dragged);
    EXPECT_TRUE(plugin.flush().empty()) << "each edit is told once";

    ASSERT_TRUE(gui->hide(plugin.plugin));
    gui->destroy(plugin.plugin);
    EXPECT_TRUE(plugin.host.timerPeriods.empty()) << "the panel's timer goes with it";

    // The instance plays on without its panel.
    ASSERT_TRUE(plugin.activate(48000.0, 256));
    plugin.process(Stereo(2, std::vector<float>(1024, 0.1f)), 256);
}

// The host's scale for its display (set_scale) scales the panel: its size follows, and the host is
// asked to resize its window to it. A scale that is no positive number is refused and changes nothing.
TEST(ClapPanelScale, HostScaleSizesThePanelAndTheHostIsAskedToFollow)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display; CTest starts one for it where Xvfb is installed";
    ASSERT_NE(module().factory, nullptr) << module().error;
    Instance plugin;
    ASSERT_TRUE(plugin && plugin.gui);
    const auto* gui = plugin.gui;
    ASSERT_TRUE(gui->create(plugin.plugin, CLAP_WINDOW_API_X11, false));
    const auto size = [&]
    {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui->get_size(plugin.plugin, &width, &height));
        return std::make_pair(width, height);
    };
    const auto unscaled = size();
    ASSERT_GT(unscaled.first, 0u);

    for (const double scale : {2.0, 1.5})
    {
        ASSERT_TRUE(gui->set_scale(plugin.plugin, scale));
        const auto scaled = size();
        EXPECT_NEAR(scaled.first, unscaled.first * scale, 2.0) << "width at scale " << scale;
        EXPECT_NEAR(scaled.second, unscaled.second * scale, 2.0) << "height at scale " << scale;
        ASSERT_FALSE(plugin.host.resizeRequests.empty()) << "the host was not asked to resize";
        EXPECT_EQ(plugin.host.resizeRequests.back(), scaled);
    }
    const auto before = size();
    EXPECT_FALSE(gui->set_scale(plugin.plugin, 0.0));
    EXPECT_FALSE(gui->set_scale(plugin.plugin, std::nan("")));
    EXPECT_EQ(size(), before);
    gui->destroy(plugin.plugin);
}
