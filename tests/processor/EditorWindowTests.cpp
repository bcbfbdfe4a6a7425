// The panel in a real top-level X window: clicks come from the X server (xdotool), and the
// window's pixels are read back from the server. Needs a display; CTest gives each test its own.
#include "EditorTestSupport.h"
#include "editor/Drawing.h"
#include "processor/ParameterIds.h"
#include "support/DispatchUntil.h"
#include "support/HostXErrors.h"
#include "support/InputSignal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

using namespace parameterIds;

namespace
{

using testing_support::dispatchUntil;
using testing_support::installHostXErrorHandler;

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

// Which of the segments a ... g of each cell the screen shows lit (bit k for segment k), for a
// display of cellCount cells in the art window; a segment counts as lit when most of the pixels
// around its centre are clearly lit red.
std::vector<int> shownSegments(const juce::Image& shot, float scale, const layout::Rect& window,
                               int cellCount)
{
    std::vector<int> codes;
    const juce::Rectangle<float> art(window.x, window.y, window.w, window.h);
    for (const auto& origin : drawing::displayCellOrigins(cellCount, art))
    {
        int code = 0;
        const auto segments = drawing::sevenSegmentPaths(origin.x, origin.y);
        for (size_t k = 0; k < segments.size(); ++k)
        {
            const auto centre = segments[k].getBounds().getCentre();
            const auto at = layout::editorFromArt(centre.x, centre.y, scale);
            int lit = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto c = shot.getPixelAt((int)at.x + dx, (int)at.y + dy);
                    lit += c.getRed() > 200 && c.getGreen() < 140 ? 1 : 0;
                }
            code |= lit >= 5 ? 1 << k : 0;
        }
        codes.push_back(code);
    }
    return codes;
}

// Pixels of the window that a full paint of the editor's state would draw differently.
int pixelsUnlikeAFullPaint(const juce::Image& onScreen, juce::Component& editor)
{
    const auto fullPaint = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 8; y < onScreen.getHeight() - 8; ++y)
        for (int x = 8; x < onScreen.getWidth() - 8; ++x)
        {
            const auto p = onScreen.getPixelAt(x, y), q = fullPaint.getPixelAt(x, y);
            differing += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                                     std::abs(p.getBlue() - q.getBlue()) >
                                 24
                             ? 1
                             : 0;
        }
    return differing;
}
// The panel at half size in a top-level window of the test's own display, mapped and painted before
// the test sends it anything (clicks sent earlier may reach no window).
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display; CTest starts one for it where Xvfb is installed";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs xdotool";
        installHostXErrorHandler();
        ASSERT_TRUE(screen.isOpen());
        processor.setUiScale(0.5f); // 1016 x 306, fits any test screen
        editor.reset(processor.createEditor());
        editor->setTopLeftPosition(60, 560);
        editor->addToDesktop(0);
        editor->setVisible(true);
        scale = (float)editor->getWidth() / 2032.0f;
        ASSERT_TRUE(dispatchUntil(
            [&] { return editor->isShowing() && pixelsUnlikeAFullPaint(grab(), *editor) < 50; }))
            << "the window was not mapped and painted";
    }
    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    juce::Image grab() const { return screen.grab(editor->getScreenBounds()); }
    // Where an art point of the panel is on the screen.
    juce::Point<int> onScreen(float artX, float artY) const
    {
        const auto local = layout::editorFromArt(artX, artY, scale);
        return editor->localPointToGlobal(juce::Point<float>(local.x, local.y)).roundToInt();
    }
    static bool xdotool(const juce::String& arguments)
    {
        const auto command = "xdotool " + arguments;
        return std::system(command.toRawUTF8()) == 0;
    }
    static const layout::NamedRect& key(const char* label)
    {
        return *std::find_if(layout::keys.begin(), layout::keys.end(),
                             [label](const layout::NamedRect& k) { return juce::String(k.name) == label; });
    }

    ScreenReader screen;
    VorlanthusProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    float scale = 0.5f;
};
} // namespace

TEST_F(EditorWindow, ClicksFromTheXServerSelectAProgram)
{
    for (const char* label : {"PGM", "3", "4"})
    {
        const auto at = onScreen(key(label).rect.centreX(), key(label).rect.centreY());
        ASSERT_TRUE(
            xdotool("mousemove --sync " + juce::String(at.x) + " " + juce::String(at.y) + " click 1"));
    }
    const auto& model = processor.getModel();
    EXPECT_TRUE(dispatchUntil([&] { return model.getProgram() == 2 && model.getVariation() == 4; }))
        << "PGM 3 4 did not select 3.4: program index " << model.getCurrentProgramIndex();

    // "3.4": the cells 3 (a b c d g) and 4 (b c f g), every other segment dark.
    const std::vector<int> threeFour{0b1001111, 0b1100110};
    std::vector<int> shown;
    EXPECT_TRUE(dispatchUntil(
        [&]
        {
            shown = shownSegments(grab(), scale, layout::progWin, 2);
            return shown == threeFour;
        }))
        << "the program display shows segments " << ::testing::PrintToString(shown) << " instead of 3.4 "
        << ::testing::PrintToString(threeFour);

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
    auto& panel = dynamic_cast<VorlanthusEditor&>(*editor);
    const auto rtBefore = panel.getShown().rtText;
    processor.setParam(kRtime, 5.0f);
    processor.setParam(kInlevel, 8.0f);
    ASSERT_TRUE(dispatchUntil([&] { return panel.getShown().rtText != rtBefore; }))
        << "no tick showed the new reverb time";
    int differing = -1;
    EXPECT_TRUE(dispatchUntil(
        [&]
        {
            differing = pixelsUnlikeAFullPaint(grab(), *editor);
            return differing < 50;
        }))
        << differing << " pixels of the window that a full paint would draw differently, once settled";
}

// What a real secondary click does: the X server's button 3 on key 5 of an edited 3.4 opens the menu
// and leaves the program and its edits alone; after a real click on 5, the menu's Undo, chosen with
// the keyboard as a user may, brings the edited 3.4 back.
TEST_F(EditorWindow, ARightClickFromTheXServerOpensTheMenuAndPressesNoKey)
{
    juce::Point<int> pointer;
    const auto clickAt = [&](float artX, float artY, int button)
    {
        const auto at = onScreen(artX, artY);
        // A move to where the pointer already is never ends a --sync wait.
        const auto move = at == pointer
                              ? juce::String()
                              : "mousemove --sync " + juce::String(at.x) + " " + juce::String(at.y) + " ";
        pointer = at;
        return xdotool(move + "click " + juce::String(button));
    };
    const auto clickKey = [&](const char* label, int button)
    { return clickAt(key(label).rect.centreX(), key(label).rect.centreY(), button); };
    const auto menusOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    auto& model = processor.getModel();

    for (const char* label : {"PGM", "3", "4"})
        ASSERT_TRUE(clickKey(label, 1));
    ASSERT_TRUE(clickAt(1373.0f, 541.5f, 1)); // ROLLOFF
    ASSERT_TRUE(dispatchUntil([&] { return model.getCurrentProgramIndex() == 24 && model.isModified(); }))
        << "the clicks did not give an edited 3.4: program index " << model.getCurrentProgramIndex()
        << (model.isModified() ? ", edited" : ", not edited");
    const float editedRolloff = processor.getRawParameters().rolloff->load();

    ASSERT_TRUE(clickKey("5", 3));
    EXPECT_TRUE(dispatchUntil([&] { return menusOpen() > 0; })) << "the right-click opened no menu";
    EXPECT_EQ(model.getCurrentProgramIndex(), 24) << "the right-click pressed key 5";
    EXPECT_TRUE(model.isModified());
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(dispatchUntil([&] { return menusOpen() == 0; })) << "Escape left the menu open";

    ASSERT_TRUE(clickKey("5", 1));
    ASSERT_TRUE(dispatchUntil([&] { return model.getCurrentProgramIndex() == 25; })) << "key 5 gave no 3.5";
    ASSERT_TRUE(clickKey("5", 3));
    ASSERT_TRUE(dispatchUntil([&] { return menusOpen() > 0; })) << "the right-click opened no menu";
    ASSERT_TRUE(xdotool("key Down Return")); // Undo, the menu's first item
    EXPECT_TRUE(dispatchUntil([&] { return model.getCurrentProgramIndex() == 24 && model.isModified(); }))
        << "Undo did not bring back the edited 3.4: program index " << model.getCurrentProgramIndex();
    EXPECT_EQ(processor.getRawParameters().rolloff->load(), editedRolloff);
}

// The read-outs on screen: the pointer moved by the X server onto the left trim shows its value
// after a rest, a real wheel notch over the output mix fader shows the new mix, and each box is drawn
// and taken away again by the ticks' partial repaints exactly as a full paint would draw the panel.
TEST_F(EditorWindow, ReadOutsFollowTheXServersPointerAndWheel)
{
    auto& panel = dynamic_cast<VorlanthusEditor&>(*editor);
    const auto moveTo = [&](float artX, float artY)
    {
        const auto at = onScreen(artX, artY);
        return xdotool("mousemove --sync " + juce::String(at.x) + " " + juce::String(at.y));
    };
    // Pixels of the read-out's red text inside its box on screen.
    const auto redPixelsInBox = [&](const juce::Image& shot)
    {
        const auto& box = panel.getReadout().box;
        const auto topLeft = layout::editorFromArt(box.x, box.y, scale);
        const auto bottomRight = layout::editorFromArt(box.x + box.w, box.y + box.h, scale);
        int red = 0;
        for (int y = (int)topLeft.y + 2; y < (int)bottomRight.y - 2; ++y)
            for (int x = (int)topLeft.x + 2; x < (int)bottomRight.x - 2; ++x)
            {
                const auto c = shot.getPixelAt(x, y);
                red += c.getRed() > 180 && c.getGreen() < 110 && c.getBlue() < 110 ? 1 : 0;
            }
        return red;
    };
    ASSERT_TRUE(moveTo(layout::trimL.x, layout::trimL.y));
    EXPECT_TRUE(dispatchUntil([&] { return panel.getReadout().text == "OUT LEVEL L 0.0 dB"; }))
        << "resting on the left trim read out \"" << panel.getReadout().text << "\"";
    int differing = -1, red = 0;
    EXPECT_TRUE(dispatchUntil(
        [&]
        {
            const auto shot = grab();
            red = redPixelsInBox(shot);
            differing = pixelsUnlikeAFullPaint(shot, *editor);
            return red > 20 && differing < 50;
        }))
        << red << " red text pixels in the box on screen, " << differing << " pixels unlike a full paint";

    const float mixBefore = processor.getRawParameters().outmix->load();
    ASSERT_TRUE(moveTo(layout::kOutputMixFaderX, layout::capY(mixBefore)));
    ASSERT_EQ(std::system("xdotool click 4"), 0);
    EXPECT_TRUE(dispatchUntil([&] { return panel.getReadout().text == "OUTPUT MIX 4.1"; }))
        << "a wheel notch up over the output mix read out \"" << panel.getReadout().text << "\"";

    ASSERT_TRUE(moveTo(700.0f, 620.0f)); // the panel's plain lower edge
    EXPECT_TRUE(dispatchUntil([&] { return panel.getReadout().text.isEmpty(); }))
        << "the read-out stayed after the pointer left the controls";
    EXPECT_TRUE(dispatchUntil(
        [&]
        {
            differing = pixelsUnlikeAFullPaint(grab(), *editor);
            return differing < 50;
        }))
        << differing << " pixels unlike a full paint once the box went";
}
