// The refresh tick (knob easing, meter ballistics, deadlines), sizing, and what painting shows.
#include "EditorTestSupport.h"
#include "processor/ParameterIds.h"
#include "support/InputSignal.h"
#include "support/TempHome.h"

#include <cmath>
#include <vector>

using namespace parameterIds;

namespace
{
float rtAngle(float seconds)
{
    return KnobAnimation::angleFromPosition(std::log(seconds / 0.1f) / 6.55108f);
}
} // namespace

class EditorRefresh : public EditorFixture
{
protected:
    // The clock moves before the editor ticks, because the tick reads the time through the clock
    // the fixture installed. Afterwards clockMs is the moment of that tick, which the tests rely
    // on when they note it.
    void tick(juce::uint32 advanceMs = 22)
    {
        clockMs += advanceMs;
        editor->tick();
    }

    // Plays one burst at the given peak on both channels. The next tick takes it up, and a tick
    // with no new feed sees silence, so a lasting signal would need a feed before every tick. The
    // processor is prepared on the first feed alone.
    void feedPeak(float peak)
    {
        if (!playing)
            prepareForInputLevels(processor);
        playing = true;
        playInputLevels(processor, peak, peak);
    }
    bool playing = false;

    // Asks at the current clockMs, not at the last tick, so a test can move the clock and see a
    // lamp expire without ticking.
    bool rowLit(int row, int channel = 0) const { return editor->meterRowLit(channel, row, clockMs); }
};

TEST(EditorMeterScale, PeaksMapToMeterDecibels)
{
    const struct
    {
        // For ordinary peaks the figure is 20 log10(peak) + 13, so 2.0 gives 6.02 + 13. The row
        // for 2.0e-6 fits a floor of -100 applied before the 13 is added: the raw -113.98 becomes
        // -100, and then -87. Peaks of 1.0e-6 and below, negatives and NaN all give exactly -100.
        float peak, db;
    } rows[] = {{1.0f, 13.0f},   {0.5f, 6.9794f},  {2.0f, 19.0206f},  {1.0e-6f, -100.0f},
                {0.0f, -100.0f}, {-1.0f, -100.0f}, {2.0e-6f, -87.0f}, {std::nanf(""), -100.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "peak " << row.peak);
        EXPECT_NEAR(MeterBallistics::dbFromPeak(row.peak), row.db, 1.0e-3f);
    }
}

TEST_F(EditorRefresh, FirstTickPlacesTheKnobsExactly)
{
    processor.setParam(kSize, 71.0f);
    processor.setParam(kRtime, 70.0f);
    processor.setParam(kPredelay, 0.0f);
    tick();
    EXPECT_NEAR(editor->getKnobAngle(0), -2.618f, 1.0e-4f);
    EXPECT_NEAR(editor->getKnobAngle(1), 2.618f, 1.0e-3f);
    EXPECT_NEAR(editor->getKnobAngle(2), 2.618f, 1.0e-4f);

    // A pre-delay beyond the size's cap (360 ms at size 71) shows at the cap.
    processor.setParam(kPredelay, 999.0f);
    openEditor(1.0f);
    tick();
    const float capAngle = KnobAnimation::angleFromPosition(std::log1p(360.0f / 5.0f) / 5.3023095f);
    EXPECT_NEAR(editor->getKnobAngle(0), capAngle, 1.0e-4f);
}

TEST_F(EditorRefresh, KnobsEaseTowardsNewValues)
{
    processor.setParam(kSize, 71.0f);
    processor.setParam(kRtime, 1.0f);
    tick();
    const float start = editor->getKnobAngle(1);
    EXPECT_NEAR(start, rtAngle(1.0f), 1.0e-4f);

    processor.setParam(kRtime, 10.0f);
    const float target = rtAngle(10.0f);
    float expected = start;
    for (int i = 0; i < 3; ++i)
    {
        tick();
        expected += (target - expected) * 0.28f;
        EXPECT_NEAR(editor->getKnobAngle(1), expected, 1.0e-4f) << "tick " << i;
    }
    for (int i = 0; i < 60; ++i)
        tick();
    EXPECT_NEAR(editor->getKnobAngle(1), target, 1.0e-3f);
}

TEST_F(EditorRefresh, FullScaleLightsOverloadUntil1200MsAfterTheLastOne)
{
    feedPeak(1.0f);
    tick();
    EXPECT_NEAR(editor->getMeterLevel(0), 13.0f, 1.0e-4f);
    EXPECT_NEAR(editor->getMeterLevel(1), 13.0f, 1.0e-4f);
    for (int row = 0; row < 12; ++row)
        EXPECT_TRUE(rowLit(row)) << "row " << row;
    const juce::uint32 lastOverload = clockMs;

    tick(); // silence: the bar falls 1 dB per tick
    EXPECT_NEAR(editor->getMeterLevel(0), 12.0f, 1.0e-4f);
    tick();
    EXPECT_NEAR(editor->getMeterLevel(0), 11.0f, 1.0e-4f);

    // The clock is set directly, with no tick, so this checks the lamp's own time limit and not
    // the falling bar.
    clockMs = lastOverload + 1199;
    EXPECT_TRUE(rowLit(0));
    clockMs = lastOverload + 1200;
    EXPECT_FALSE(rowLit(0));
}

TEST_F(EditorRefresh, APeakIsHeldFor1500Ms)
{
    feedPeak(0.5f); // meter +7
    tick();
    const juce::uint32 peakTime = clockMs;
    for (int i = 0; i < 5; ++i)
        tick();
    // Five silent ticks take 5 dB off the bar, which leaves it near 1.98, while the held peak
    // stays near 6.98. The row checks that follow depend on that gap.
    EXPECT_NEAR(editor->getMeterLevel(0), 6.9794f - 5.0f, 1.0e-3f);
    EXPECT_TRUE(rowLit(3)) << "+6 is held";
    EXPECT_FALSE(rowLit(2)) << "+9 is above the peak";
    EXPECT_FALSE(rowLit(4)) << "+3: the bar has fallen below it and the held peak is not within 3 dB of it";

    // Stops at the last tick inside the hold: 68 ticks are 1496 ms after the peak, and the tick
    // after the loop lands at 1518.
    while (clockMs + 22 < peakTime + 1500)
        tick();
    EXPECT_TRUE(rowLit(3));
    tick(); // past the hold: the peak follows the signal again
    // With the hold over and no signal, the peak goes straight to the floor and does not ease
    // down.
    EXPECT_LE(editor->getMeterPeak(0), -99.0f);
    EXPECT_FALSE(rowLit(3));
}

TEST_F(EditorRefresh, SilenceLightsNothing)
{
    tick();
    EXPECT_EQ(editor->getMeterLevel(0), -100.0f);
    for (int c = 0; c < 2; ++c)
        for (int row = 0; row < 12; ++row)
            EXPECT_FALSE(rowLit(row, c)) << "channel " << c << " row " << row;
}

TEST_F(EditorRefresh, DeadlinesSurviveTheCounterWrapping)
{
    clockMs = 0xffffff00u; // 256 ms before the counter wraps
    openEditor(1.0f);
    EXPECT_FALSE(rowLit(0));

    feedPeak(1.0f);
    tick();
    for (int i = 0; i < 10; ++i) // 220 ms of a falling peak, across the wrap
    {
        tick();
        // A running lamp test would light row 0 by itself and make the next check meaningless.
        ASSERT_FALSE(editor->getShown().lampTest);
        EXPECT_TRUE(rowLit(0)) << "at " << clockMs;
    }
    // About +7 is too low to light OVERLOAD or raise the held peak, so what still shows at +13
    // comes from the full-scale burst before the wrap.
    feedPeak(0.5f);
    tick();
    // Twelve ticks of 22 ms since opening make 264 ms, so the counter has passed its top by 8 ms.
    // This proves that the checks below really run after the wrap.
    EXPECT_LT(clockMs, 1000u);
    EXPECT_TRUE(rowLit(0)) << "OVERLOAD stays lit across the wrap";
    EXPECT_NEAR(editor->getMeterPeak(0), 13.0f, 1.0e-4f) << "the held peak is not dropped at the wrap";

    // Far past half the counter's range the lamp must not light again.
    feedPeak(0.0f);
    // Four steps of 1,000,000,000 ms pass the counter's half range at the third and end about 295
    // million ms short of a full lap. The old overload moment is therefore never reached again.
    for (int i = 0; i < 4; ++i)
    {
        tick(1000000000u);
        EXPECT_FALSE(rowLit(0)) << "step " << i;
    }

    // A new editor opened late in the counter's range starts dark.
    clockMs = 0x90000000u;
    // In wrapping arithmetic zero lies 0x70000000 ms ahead of this clock, so a deadline that
    // simply began as 0 could look pending. A new editor's lamp must be dark before its first tick
    // too.
    openEditor(1.0f);
    EXPECT_FALSE(rowLit(0));
    tick();
    EXPECT_FALSE(rowLit(0));
}

TEST_F(EditorRefresh, OwnSizingWritesNothingButUserResizesDo)
{
    processor.setUiScale(0.0f);
    openEditor(0.0f);
    // Opening with a stored scale of 0 lets the editor choose its size, and that choice must not
    // be written back as if the user had made it.
    EXPECT_EQ(processor.getUiScale(), 0.0f);
    EXPECT_EQ(editor->getSizeOverlayTicks(), 0);

    // A size set from outside counts as the user's: 1016 / 2032 is a scale of 0.5, which is stored
    // and starts the size overlay's 70-tick countdown.
    editor->setSize(1016, 306);
    EXPECT_FLOAT_EQ(editor->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(processor.getUiScale(), 0.5f);
    EXPECT_EQ(editor->getSizeOverlayTicks(), 70);
    tick();
    EXPECT_EQ(editor->getSizeOverlayTicks(), 69);
}

TEST_F(EditorRefresh, ResizingKeepsTheAspectRatioAndLimits)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), (double)(2032.0f / 611.0f));
    EXPECT_EQ(constrainer->getMinimumWidth(), 900);
    EXPECT_EQ(constrainer->getMinimumHeight(), 270);
    EXPECT_EQ(constrainer->getMaximumWidth(), 4064);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1221);
    EXPECT_TRUE(editor->isResizable());
}

TEST_F(EditorRefresh, StoredScaleSetsTheOpeningSize)
{
    const struct
    {
        float stored;
        int width, height;
    } rows[] = {
        {2.0f, 4064, 1222}, {2.5f, 4064, 1222}, {0.3f, 900, 271}, {1.0f, 2032, 611}, {0.75f, 1524, 458}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.stored);
        openEditor(row.stored);
        EXPECT_EQ(editor->getWidth(), row.width);
        EXPECT_EQ(editor->getHeight(), row.height);
        EXPECT_FLOAT_EQ(editor->getScale(), (float)row.width / 2032.0f);
    }
}

namespace
{
// Two paints of the same pixel differ by more than a renderer's rounding.
bool differsBeyondRounding(juce::Colour p, juce::Colour q)
{
    // Sums the three channel differences, so being off by 2 in each still counts as equal. Alpha
    // is not compared.
    return std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
               std::abs(p.getBlue() - q.getBlue()) >
           6;
}

// Pixels inside an art rectangle that are clearly lit red (segments, LEDs).
int litRedPixels(const juce::Image& image, float scale, const layout::Rect& art)
{
    const auto topLeft = layout::editorFromArt(art.x, art.y, scale);
    const auto bottomRight = layout::editorFromArt(art.x + art.w, art.y + art.h, scale);
    int count = 0;
    for (int y = (int)topLeft.y; y < (int)bottomRight.y; ++y)
        for (int x = (int)topLeft.x; x < (int)bottomRight.x; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The limit on green keeps white and pale lettering out of the count, since those are
            // bright in red as well.
            count += c.getRed() > 200 && c.getGreen() < 120 ? 1 : 0;
        }
    return count;
}
} // namespace

TEST_F(EditorRefresh, LampTestLightsEverythingAndPowerOffNothing)
{
    const layout::Rect meterColumn{1490.0f, 160.0f, 26.0f, 40.0f}; // OVERLOAD and +12 of the left meter
    const layout::Rect ledArea{1095.0f, 195.0f, 30.0f, 20.0f};     // pre-echoes ON

    processor.getModel().pressReset();
    tick();
    ASSERT_TRUE(editor->getShown().lampTest);
    auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_GT(litRedPixels(image, 1.0f, layout::progWin), 500);
    EXPECT_GT(litRedPixels(image, 1.0f, layout::szWin), 500);
    EXPECT_GT(litRedPixels(image, 1.0f, meterColumn), 50);
    EXPECT_GT(litRedPixels(image, 1.0f, ledArea), 50);

    processor.setParam(kPower, 0.0f);
    tick();
    ASSERT_TRUE(editor->getShown().powerOff);
    image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(litRedPixels(image, 1.0f, layout::progWin), 0);
    EXPECT_EQ(litRedPixels(image, 1.0f, layout::szWin), 0);
    EXPECT_EQ(litRedPixels(image, 1.0f, meterColumn), 0);
    EXPECT_EQ(litRedPixels(image, 1.0f, ledArea), 0);
}

#ifdef VORLANTHUS_SNAPSHOT_PATH
namespace
{
// Runs vorlanthus-snapshot as a user runs it, with these options, and reads back the picture.
juce::Image runSnapshotTool(juce::StringArray options)
{
    const auto png = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("vorlanthus-snapshot-" + juce::Uuid().toString() + ".png");
    options.insert(0, VORLANTHUS_SNAPSHOT_PATH);
    options.add(png.getFullPathName());
    juce::ChildProcess tool;
    EXPECT_TRUE(tool.start(options));
    const auto output = tool.readAllProcessOutput();
    EXPECT_TRUE(tool.waitForProcessToFinish(60000));
    EXPECT_EQ(tool.getExitCode(), 0u) << output;
    auto image = juce::ImageFileFormat::loadFrom(png);
    png.deleteFile();
    return image;
}
} // namespace

// vorlanthus-snapshot --lamp-test, run as a user runs it, paints the lamp test; without the option the
// same panel shows its normal display.
TEST(SnapshotTool, LampTestShowsEverySegmentAndLed)
{
    TempHome home; // the tool's processor reads the registers file from here
    const layout::Rect meterColumn{1490.0f, 160.0f, 26.0f, 40.0f}; // OVERLOAD and +12 of the left meter
    const layout::Rect diffusionLow{layout::leds[3].x - 10.0f, layout::leds[3].y - 10.0f, 20.0f, 20.0f};

    const auto lampTest = runSnapshotTool({"--lamp-test", "--scale", "1"});
    ASSERT_TRUE(lampTest.isValid());
    const auto normal = runSnapshotTool({"--scale", "1"});
    ASSERT_TRUE(normal.isValid());

    for (const auto& window : {layout::progWin, layout::regWin, layout::pdWin, layout::rtWin, layout::szWin})
        EXPECT_GT(litRedPixels(lampTest, 1.0f, window), litRedPixels(normal, 1.0f, window) + 100)
            << "display at art x " << window.x;
    EXPECT_GT(litRedPixels(lampTest, 1.0f, meterColumn), 50);
    EXPECT_EQ(litRedPixels(normal, 1.0f, meterColumn), 0);
    EXPECT_GT(litRedPixels(lampTest, 1.0f, diffusionLow), 50);
    EXPECT_EQ(litRedPixels(normal, 1.0f, diffusionLow), 0);
}

// The guide's pictures: --crop keeps one section of the panel, and --hover shows a control's read-out.
TEST(SnapshotTool, CropsToASectionAndShowsAReadOut)
{
    TempHome home;
    const auto plain = runSnapshotTool({"--scale", "1", "--crop", "1446,70,590,611"});
    const auto hovered = runSnapshotTool({"--scale", "1", "--crop", "1446,70,590,611", "--hover", "trimL"});
    ASSERT_TRUE(plain.isValid() && hovered.isValid());
    EXPECT_EQ(plain.getBounds(), juce::Rectangle<int>(0, 0, 590, 611));
    // Where the box goes above the left trim (art 1840 to 2030, 205 to 245), moved as the crop moves
    // the panel: the picture's first column is art x 1446 where the whole panel's is 4.
    const layout::Rect aboveTrim{1840.0f - 1442.0f, 205.0f, 190.0f, 40.0f};
    EXPECT_GT(litRedPixels(hovered, 1.0f, aboveTrim), litRedPixels(plain, 1.0f, aboveTrim) + 50);
}
#endif

namespace
{
// Records the areas a component asks to repaint, in place of its cached image.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    // Returning false ends the repaint request here, so it is recorded and goes no further up to a
    // window.
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

    bool whole = false;
    std::vector<juce::Rectangle<int>> areas;
};
} // namespace

TEST_F(EditorRefresh, TheSizeOverlayRepaintsOnlyItsCorner)
{
    // A component that is not visible drops its repaint requests, and the recorder would then have
    // nothing to note.
    editor->setVisible(true);
    editor->setSize(1016, 306); // a user's resize shows the overlay for 70 ticks
    tick();                     // the first tick paints everything
    auto paint = [this] { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); };
    // Taken with 69 ticks left, well before the last 20 in which the overlay fades, so it is
    // painted at full strength.
    const auto withOverlay = paint();
    const auto overlay = editor->getSizeOverlayArea();
    // The overlay must cover less than a twentieth of the panel, or confining repaints to it would
    // save little.
    EXPECT_LT(overlay.getWidth() * overlay.getHeight() * 20, editor->getWidth() * editor->getHeight());

    auto* recorder = new RepaintRecorder();
    editor->setCachedComponentImage(recorder); // the editor owns it
    int ticksRepainting = 0;
    while (editor->getSizeOverlayTicks() > 0)
    {
        recorder->whole = false;
        // Cleared before every tick, so the checks below concern that tick alone.
        recorder->areas.clear();
        tick();
        EXPECT_FALSE(recorder->whole) << editor->getSizeOverlayTicks() << " ticks left";
        for (const auto& area : recorder->areas)
            EXPECT_TRUE(overlay.contains(area))
                << area.toString() << " with " << editor->getSizeOverlayTicks() << " ticks left";
        ticksRepainting += recorder->areas.empty() ? 0 : 1;
    }
    EXPECT_GE(ticksRepainting, 20) << "the fade over the last 20 ticks is shown";
    // Removing the recorder deletes it, so the raw pointer must not be used from here on.
    editor->setCachedComponentImage(nullptr);

    // Everything the overlay painted lies in that area: once it is gone, nothing else differs.
    const auto without = paint();
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < editor->getHeight(); ++y)
        for (int x = 0; x < editor->getWidth(); ++x)
            if (differsBeyondRounding(withOverlay.getPixelAt(x, y), without.getPixelAt(x, y)))
                ++(overlay.contains(x, y) ? changedInside : changedOutside);
    EXPECT_GT(changedInside, 100);
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(EditorRefresh, AFootswitchStepIsPerformedAndShownOnTheNextTick)
{
    tick();
    const auto registerTextBefore = editor->getShown().registerText;
    processor.setParam(kProgstep, 1.0f);
    tick();
    EXPECT_FALSE(processor.isProgramStepPending());
    // An empty bank shows "E-", a stored one its register: either way the display moved.
    EXPECT_NE(editor->getShown().registerText, registerTextBefore);
}

TEST_F(EditorRefresh, IdleTicksSkipTheRepaintAndChangesDoNot)
{
    tick();
    EXPECT_TRUE(editor->lastTickRepainted()) << "the first tick paints";
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_FALSE(editor->lastTickRepainted()) << "nothing changed";

    processor.setParam(kInlevel, 7.0f); // e.g. host automation
    tick();
    EXPECT_TRUE(editor->lastTickRepainted());
    tick();
    EXPECT_FALSE(editor->lastTickRepainted());

    // A knob that eases keeps repainting until it has arrived, and then stops.
    processor.setParam(kSize, 30.0f);
    tick();
    EXPECT_TRUE(editor->lastTickRepainted());
    int ticks = 0;
    while (editor->lastTickRepainted() && ticks < 500)
    {
        tick();
        ++ticks;
    }
    EXPECT_LT(ticks, 500) << "easing must come to rest";

    // The OVERLOAD lamp going out is a change of its own, with no signal at all.
    feedPeak(1.0f);
    tick();
    const juce::uint32 overloadAt = clockMs;
    while (clockMs < overloadAt + 1150)
        tick();
    EXPECT_TRUE(rowLit(0));
    tick(60);
    EXPECT_FALSE(rowLit(0));
    EXPECT_TRUE(editor->lastTickRepainted());
}

namespace
{
// Pixels of an art rectangle that differ between two paints by more than rounding.
int changedPixels(const juce::Image& a, const juce::Image& b, const layout::Rect& art)
{
    // Works at scale 1 only, so both pictures must come from a panel opened at full size.
    const auto topLeft = layout::editorFromArt(art.x, art.y, 1.0f);
    int count = 0;
    for (int y = (int)topLeft.y; y < (int)(topLeft.y + art.h); ++y)
        for (int x = (int)topLeft.x; x < (int)(topLeft.x + art.w); ++x)
            count += differsBeyondRounding(a.getPixelAt(x, y), b.getPixelAt(x, y)) ? 1 : 0;
    return count;
}
} // namespace

TEST_F(EditorRefresh, CachedKnobsAndDisplaysFollowTheirState)
{
    const layout::Rect knobArea{903.5f - 60.0f, 382.5f - 60.0f, 120.0f, 120.0f};
    auto paint = [this] { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); };

    processor.setParam(kSize, 71.0f);
    processor.setParam(kRtime, 1.0f);
    tick();
    const auto before = paint();

    processor.setParam(kRtime, 20.0f);
    for (int i = 0; i < 5; ++i)
        tick();
    const auto moved = paint();
    EXPECT_GT(changedPixels(before, moved, knobArea), 200) << "the reverb-time knob turned";
    EXPECT_GT(changedPixels(before, moved, layout::rtWin), 50) << "the reverb-time display changed";
    EXPECT_EQ(changedPixels(before, moved, layout::progWin), 0);

    processor.setParam(kRtime, 1.0f);
    for (int i = 0; i < 200; ++i)
        tick();
    const auto back = paint();
    EXPECT_EQ(changedPixels(before, back, knobArea), 0);
    EXPECT_EQ(changedPixels(before, back, layout::rtWin), 0);
}
