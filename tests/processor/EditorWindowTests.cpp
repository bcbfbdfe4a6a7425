// The panel in a real top-level X window: clicks come from the X server (xdotool), and the
// window's pixels are read back from the server. Needs a display; scripts/test.sh provides Xvfb.
#include "EditorTestSupport.h"
#include "support/InputSignal.h"
#include "support/XPointerLock.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace
{

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// A host keeps X protocol errors (e.g. window-manager atoms missing on a bare Xvfb) from ending the
// process; the framework installs such a handler only in stand-alone applications.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void installHostXErrorHandler()
{
    if (void* library = dlopen("libX11.so.6", RTLD_NOW))
    {
        using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
        if (auto setErrorHandler = (SetErrorHandler)dlsym(library, "XSetErrorHandler"))
            setErrorHandler(ignoreXError);
        // The library stays loaded: the framework uses it for the rest of the process.
    }
}

// Reads a screen rectangle from the X server; libX11 is loaded at run time, as the framework does.
class ScreenReader
{
public:
    ScreenReader()
    {
        library = dlopen("libX11.so.6", RTLD_NOW);
        if (library == nullptr)
            return;
        openDisplay = (OpenDisplay)dlsym(library, "XOpenDisplay");
        closeDisplay = (CloseDisplay)dlsym(library, "XCloseDisplay");
        rootWindow = (RootWindow)dlsym(library, "XDefaultRootWindow");
        getImage = (GetImage)dlsym(library, "XGetImage");
        if (openDisplay && closeDisplay && rootWindow && getImage)
            display = openDisplay(nullptr);
    }

    ~ScreenReader()
    {
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }

    bool isOpen() const { return display != nullptr; }

    juce::Image grab(juce::Rectangle<int> area) const
    {
        juce::Image shot(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        XImage* image = getImage(display, rootWindow(display), area.getX(), area.getY(),
                                 (unsigned)area.getWidth(), (unsigned)area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = (juce::uint32)XGetPixel(image, x, y);
                shot.setPixelAt(
                    x, y,
                    juce::Colour((juce::uint8)(pixel >> 16), (juce::uint8)(pixel >> 8), (juce::uint8)pixel));
            }
        XDestroyImage(image);
        return shot;
    }

private:
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    using RootWindow = Window (*)(Display*);
    using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);

    void* library = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    RootWindow rootWindow = nullptr;
    GetImage getImage = nullptr;
    Display* display = nullptr;
};

int litSegmentPixels(const juce::Image& shot, float scale, const layout::Rect& window)
{
    const auto topLeft = layout::editorFromArt(window.x, window.y, scale);
    const auto bottomRight = layout::editorFromArt(window.x + window.w, window.y + window.h, scale);
    int count = 0;
    for (int y = (int)topLeft.y; y < (int)bottomRight.y; ++y)
        for (int x = (int)topLeft.x; x < (int)bottomRight.x; ++x)
        {
            const auto c = shot.getPixelAt(x, y);
            count += c.getRed() > 200 && c.getGreen() < 120 ? 1 : 0;
        }
    return count;
}
} // namespace

TEST(EditorWindow, ClicksFromTheXServerSelectAProgram)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display; scripts/test.sh runs the tests under Xvfb";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    const ScopedPointerLock pointerLock;
    installHostXErrorHandler();
    VorlanthusProcessor processor;
    processor.setUiScale(0.5f); // 1016 x 306, fits any test screen
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setTopLeftPosition(60, 560); // clear of the host-level window test's window
    editor->addToDesktop(0);
    editor->setVisible(true);
    for (int i = 0; i < 50 && !editor->isShowing(); ++i)
        pumpMessages(20);
    pumpMessages(300); // mapped and painted
    ASSERT_TRUE(editor->isShowing());

    const float scale = (float)editor->getWidth() / 2032.0f;
    for (const char* label : {"PGM", "3", "4"})
    {
        const auto& key =
            *std::find_if(layout::keys.begin(), layout::keys.end(),
                          [label](const layout::NamedRect& k) { return juce::String(k.name) == label; });
        const auto local = layout::editorFromArt(key.rect.centreX(), key.rect.centreY(), scale);
        const auto onScreen = editor->localPointToGlobal(juce::Point<float>(local.x, local.y)).roundToInt();
        const auto command = juce::String("xdotool mousemove --sync ") + juce::String(onScreen.x) + " " +
                             juce::String(onScreen.y) + " click 1";
        ASSERT_EQ(std::system(command.toRawUTF8()), 0) << command;
        for (int i = 0; i < 20; ++i)
            pumpMessages(15);
    }
    EXPECT_EQ(processor.getModel().getProgram(), 2);
    EXPECT_EQ(processor.getModel().getVariation(), 4);

    pumpMessages(300); // a few refresh ticks
    ScreenReader screen;
    ASSERT_TRUE(screen.isOpen());
    const auto shot = screen.grab(editor->getScreenBounds());
    ASSERT_TRUE(shot.isValid());
    EXPECT_GT(litSegmentPixels(shot, scale, layout::progWin), 100) << "the program display shows 3.4";

    // Ticks repaint only what changed; once things settle, the window must hold exactly the frame a
    // full paint of the same state gives.
    struct SteadySignal : juce::Timer
    {
        explicit SteadySignal(VorlanthusProcessor& p) : processor(p) {}
        void timerCallback() override { playInputLevels(processor, 0.3f, 0.9f, kInputSignalBlock); }
        VorlanthusProcessor& processor;
    } signal(processor);
    prepareForInputLevels(processor);
    signal.startTimer(5);
    processor.setParam("rtime", 5.0f);
    processor.setParam("inlevel", 8.0f);
    pumpMessages(1500); // the meters rise and hold, the knob eases to rest
    const auto settled = screen.grab(editor->getScreenBounds());
    const auto fullPaint = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 8; y < settled.getHeight() - 8; ++y)
        for (int x = 8; x < settled.getWidth() - 8; ++x)
        {
            const auto p = settled.getPixelAt(x, y), q = fullPaint.getPixelAt(x, y);
            differing += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                                     std::abs(p.getBlue() - q.getBlue()) >
                                 24
                             ? 1
                             : 0;
        }
    EXPECT_LT(differing, 50) << "pixels of the window that a full paint would draw differently";
    editor->removeFromDesktop();
}
