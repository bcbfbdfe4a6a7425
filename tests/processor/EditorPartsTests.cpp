// The front panel's parts on their own: meter ballistics, gestures and drag laws, the refresh, the
// tick schedule and the size constrainer, each driven through its operations without a window or a processor.
#include "editor/MeterBallistics.h"
#include "editor/PanelGestures.h"
#include "editor/PanelRefresh.h"
#include "editor/PanelSizeConstrainer.h"
#include "editor/TickSchedule.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace parameterIds;

// Deadlines have to be compared by unsigned difference, not by size. With the deadline at 0x100
// and now at 0xffffff00 the difference is 0x200, so it is 512 ms ahead, although its number is
// smaller.
TEST(PanelDeadline, PendingUntilItsMomentAcrossTheCounterWrap)
{
    const struct
    {
        // The extra time pushes the end back: at 1000 with none the deadline has passed, with 1 ms
        // extra it is still pending.
        juce::uint32 at, now, extra;
        bool pending;
    } rows[] = {
        {1000u, 999u, 0u, true},
        {1000u, 1000u, 0u, false},
        {1000u, 1000u, 1u, true},
        {1000u, 1001u, 0u, false},
        {0x00000100u, 0xffffff00u, 0u, true},  // ahead across the wrap
        {0xffffff00u, 0x00000100u, 0u, false}, // passed across the wrap
        {1000u, 1000u - 2001u, 0u, false},     // further ahead than any deadline is set: long past
        {1000u, 1000u - 0x80000000u, 0u, false},
    };
    for (const auto& row : rows)
    {
        // A new object for each row, so the unset state is tried against each of the clock values,
        // including those near the wrap.
        Deadline deadline;
        EXPECT_FALSE(deadline.pending(row.now, row.extra)) << "a fresh deadline is none";
        deadline.setAt(row.at);
        EXPECT_EQ(deadline.pending(row.now, row.extra), row.pending)
            << "at " << row.at << ", now " << row.now << ", extra " << row.extra;
    }
}

namespace
{
// Checks the rows from 0 to kRows - 1 of one channel, so a false result means the whole column is
// dark.
bool anyRowLit(const MeterBallistics& meters, int channel, juce::uint32 nowMs)
{
    for (int row = 0; row < MeterBallistics::kRows; ++row)
        if (meters.rowLit(channel, row, nowMs))
            return true;
    return false;
}
} // namespace

TEST(MeterBallisticsPart, BarFallsPeakHoldsAndOverloadLingersAcrossTheCounterWrap)
{
    MeterBallistics meters;
    juce::uint32 now = 0xfffffe00u; // 512 ms before the counter wraps
    EXPECT_FALSE(anyRowLit(meters, 0, now)) << "a fresh meter is dark";

    // Peaks go in as linear amplitudes. Full scale reads 13 dB on this scale, and half of it is
    // about 6 dB less, hence the +7.
    meters.tick({1.0f, 0.5f}, now); // full scale left, +7 right
    const juce::uint32 hit = now;
    EXPECT_FLOAT_EQ(meters.level(0), 13.0f);
    EXPECT_TRUE(meters.rowLit(0, 0, now)) << "OVERLOAD";
    EXPECT_FALSE(meters.rowLit(1, 0, now)) << "+7 is no overload";

    // Thirty ticks of 22 ms cover 660 ms, so the counter wraps at the 24th. The left bar ends at
    // 13 - 30 = -17 dB, well above the -100 floor.
    for (int tick = 1; tick <= 30; ++tick) // silence, across the wrap
    {
        now += 22;
        meters.tick({0.0f, 0.0f}, now);
        EXPECT_FLOAT_EQ(meters.level(0), std::max(-100.0f, 13.0f - (float)tick)) << "1 dB a tick";
    }
    EXPECT_FLOAT_EQ(meters.peak(1), MeterBallistics::dbFromPeak(0.5f)) << "the peak is held";
    // The signal has been silent for 30 ticks, so it is the held peak that keeps this row lit.
    EXPECT_TRUE(meters.rowLit(1, 3, now)) << "+6 row shows the held +7";
    // OVERLOAD runs on its own 1200 ms from the hit. No tick comes between these two checks, so
    // the row goes dark by the time passed in alone, not by a change of level or peak.
    EXPECT_TRUE(meters.rowLit(0, 0, hit + 1199));
    EXPECT_FALSE(meters.rowLit(0, 0, hit + 1200));

    // Jumps straight to the last moment of the hold, which still counts as held; the tick after it
    // lets go.
    now = hit + MeterBallistics::kPeakHoldMs;
    meters.tick({0.0f, 0.0f}, now);
    EXPECT_FLOAT_EQ(meters.peak(1), MeterBallistics::dbFromPeak(0.5f)) << "still held at its moment";
    now += 22;
    meters.tick({0.0f, 0.0f}, now);
    // The peak drops to the floor in one tick instead of sinking 1 dB at a time as the bar does.
    EXPECT_EQ(meters.peak(1), -100.0f) << "then it follows the signal";
    EXPECT_FALSE(meters.rowLit(1, 3, now)) << "the +6 row goes dark";

    // Long after, half the counter's range on, OVERLOAD does not light again.
    EXPECT_FALSE(meters.rowLit(0, 0, hit + 0x80000000u));
}

namespace
{
// Records what the gestures asked for, with parameter values held in a map.
struct RecordingControls : PanelGestures::Controls
{
    void pressKey(const juce::String& label) override { calls.add("key " + label); }
    void cycleButton(const juce::String& name) override { calls.add("cycle " + name); }
    void pressReset() override { calls.add("reset"); }
    void pressPower() override { calls.add("power"); }
    // Holding and letting go are logged as separate entries, so a button left held shows up as an
    // "on" without its "off".
    void holdInputMute(bool held) override { calls.add(held ? "mute on" : "mute off"); }
    void holdReverbStop(bool held) override { calls.add(held ? "stop on" : "stop off"); }
    void turnEncoder(int knob, int detents) override
    {
        calls.add("turn " + juce::String(knob) + " " + juce::String(detents));
    }
    // An id that was never set reads as 0, so a test must first store the value its fader starts
    // from.
    float value(const juce::String& id) const override { return values.getWithDefault(id, 0.0f); }
    // Leaves no entry in calls: the fader test's list can then show just the begin and end pairs,
    // however many values a drag sets.
    void setValue(const juce::String& id, float plainValue) override { values.set(id, plainValue); }
    void beginGesture(const juce::String& id) override { calls.add("begin " + id); }
    void endGesture(const juce::String& id) override { calls.add("end " + id); }

    juce::StringArray calls;
    juce::NamedValueSet values;
};

// Faders are told apart by name and knobs by index, so the defaults stand for whichever one a
// control does not use.
layout::Hit hitFor(layout::HitKind kind, const char* name = "", int index = -1)
{
    return {kind, name, index};
}
} // namespace

// The rows follow four times the speed, held between 1 and a top of 7 for knob 0 and 2.5 for the
// other two. Knob 0 at 0.5 units/ms gives 2, and at 5 it stops at 7; knob 1 at 1.0 would give 4
// but stops at 2.5. Fine mode gives 0.5 even at high speed.
TEST(PanelGesturesPart, KnobDragFactorFollowsSpeedKnobAndFineMode)
{
    const struct
    {
        int knob;
        float unitsPerMs;
        bool fine;
        float factor;
    } rows[] = {
        {0, 0.1f, false, 1.0f},  {0, 0.25f, false, 1.0f}, {0, 0.5f, false, 2.0f},
        {0, 1.75f, false, 7.0f}, {0, 5.0f, false, 7.0f},  {1, 0.5f, false, 2.0f},
        {1, 1.0f, false, 2.5f},  {2, 5.0f, false, 2.5f},  {0, 5.0f, true, 0.5f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(PanelGestures::knobDragFactor(row.knob, row.unitsPerMs, row.fine), row.factor)
            << "knob " << row.knob << " at " << row.unitsPerMs << " units/ms" << (row.fine ? ", fine" : "");
}

TEST(PanelGesturesPart, SlowKnobDragsTurnOneDetentPerSevenUnitsKeepingTheRest)
{
    RecordingControls controls;
    PanelGestures gestures(controls);
    const auto knob = layout::knobs[1];
    gestures.press(hitFor(layout::HitKind::Knob, "", 1), {knob.x, knob.y}, 1000u);
    float y = knob.y;
    juce::uint32 now = 1000u;
    // At 0.03 units/ms the drag factor stays 1, so distance alone counts. The detents fall after
    // 9, 15, 21 and 30 units, when the total reaches 7, 14, 21 and 28; dropping the rest at each
    // detent would lose the fourth.
    for (int step = 0; step < 10; ++step) // 3 units up every 100 ms: 30 units, four detents and 2 left
    {
        now += 100;
        y -= 3.0f;
        gestures.drag(y, now, false);
    }
    // The long second keeps this move slow too. 2 left over minus 14 is -12, which is one whole
    // detent down; without the kept rest it would be two.
    gestures.drag(y + 14.0f, now + 1000u,
                  false); // 14 down, 2 of them taking back what was left: one detent back
    EXPECT_EQ(controls.calls.joinIntoString(", "), "turn 1 1, turn 1 1, turn 1 1, turn 1 1, turn 1 -1");
}

TEST(PanelGesturesPart, FaderIsGrabbedNearItsCapAndEveryGestureEndsOnRelease)
{
    RecordingControls controls;
    PanelGestures gestures(controls);
    controls.values.set(kInlevel, 5.0f);
    // Fader positions are worked out from values through capY, so the test does not depend on the
    // fader's drawn length.
    const float cap = layout::capY(5.0f);

    // Grabbed 10 units below the cap's centre: the cap keeps that offset as it moves.
    gestures.press(hitFor(layout::HitKind::InputLevelFader, kInlevel),
                   {layout::kInputLevelFaderX, cap + 10.0f}, 0u);
    EXPECT_FLOAT_EQ(controls.value(kInlevel), 5.0f) << "no jump";
    // The pointer is again 10 units below where the cap should be, so the value must come out as 7
    // and not a little less.
    gestures.drag(layout::capY(7.0f) + 10.0f, 20u, false);
    EXPECT_NEAR(controls.value(kInlevel), 7.0f, 1.0e-3f);
    gestures.release();

    // Pressed far from it, the cap jumps under the pointer.
    gestures.press(hitFor(layout::HitKind::InputLevelFader, kInlevel),
                   {layout::kInputLevelFaderX, layout::capY(2.0f)}, 40u);
    // The value is already set by the press, before any drag.
    EXPECT_NEAR(controls.value(kInlevel), 2.0f, 1.0e-3f);

    // The panel closes mid-press: the open gesture ends; a held button lets go.
    gestures.release();
    // The mute acts only while held: press turns it on and release turns it off, with no begin or
    // end around it.
    gestures.press(hitFor(layout::HitKind::InputMute), {0.0f, 0.0f}, 60u);
    EXPECT_EQ(gestures.getPressKind(), layout::HitKind::InputMute);
    gestures.release();
    EXPECT_EQ(gestures.getPressKind(), layout::HitKind::None);
    // The exact list also proves that each begin has one end, in order, and that no gesture is
    // closed twice.
    EXPECT_EQ(controls.calls.joinIntoString(", "),
              "begin inlevel, end inlevel, begin inlevel, end inlevel, mute on, mute off");
}

namespace
{
// Counts the left channel's row positions that the areas cover, once for each area covering them.
// More than 1 for a single lit row means that the area spills onto a neighbour or that areas
// overlap.
int meterRowAreas(const PanelRefresh::Repaint& repaint)
{
    int count = 0;
    for (int i = 0; i < repaint.areaCount; ++i)
        for (size_t row = 0; row < layout::meterY.size(); ++row)
            if (repaint.areas[(size_t)i].contains(layout::meterX[0], layout::meterY[row]))
                ++count;
    return count;
}
} // namespace

// Each view is built from the one before with one thing changed, because a tick compares with the
// view it was last given. Reordering the steps would mix several changes in one comparison.
TEST(PanelRefreshPart, RepaintsOnlyWhatDiffersFromTheLastTick)
{
    PanelRefresh refresh;
    PanelView view;
    view.shown.programText = "3.4";
    EXPECT_TRUE(refresh.tick(view).whole) << "the first tick paints everything";
    EXPECT_FALSE(refresh.tick(view).any()) << "nothing changed";
    EXPECT_FALSE(refresh.lastTickRepainted());

    auto lit = view;
    lit.meterRows[4] = true; // left channel, row 4
    const auto meter = refresh.tick(lit);
    EXPECT_TRUE(refresh.lastTickRepainted());
    // Checked first because a whole repaint would make the area checks below meaningless.
    ASSERT_FALSE(meter.whole);
    ASSERT_EQ(meter.areaCount, 1);
    EXPECT_TRUE(meter.areas[0].contains(layout::meterX[0], layout::meterY[4]));
    EXPECT_EQ(meterRowAreas(meter), 1) << "no neighbouring row";

    auto pressed = lit;
    pressed.pressKind = layout::HitKind::Key;
    pressed.pressName = "PGM";
    EXPECT_TRUE(refresh.tick(pressed).whole) << "a press repaints everything";

    auto retitled = pressed;
    retitled.shown.programText = "3.5";
    const auto display = refresh.tick(retitled);
    ASSERT_EQ(display.areaCount, 1);
    EXPECT_TRUE(display.areas[0].contains(layout::progWin.centreX(), layout::progWin.centreY()));
    EXPECT_FALSE(display.sizeOverlay);

    refresh.showSizeOverlay();
    EXPECT_FLOAT_EQ(refresh.sizeOverlayFade(), 1.0f);
    // Leaves 10 ticks to run. The fade stays at full strength until the last 20, so 10 of 20 gives
    // 0.5.
    for (int i = 0; i < PanelRefresh::kSizeOverlayTicks - 10; ++i)
        refresh.advanceSizeOverlay();
    EXPECT_FLOAT_EQ(refresh.sizeOverlayFade(), 0.5f) << "fading over its last 20 ticks";
}

// Ticks are driven by display refreshes that do not divide evenly into 22 ms, so whole ticks must
// be carried over without drift: about 454 in 10 s at each rate.
TEST(TickSchedulePart, TicksEvery22MsOnAverageWhateverTheDisplayRate)
{
    for (const double hz : {24.0, 30.0, 60.0, 100.0, 144.0})
    {
        TickSchedule schedule;
        int ticks = 0, mostInOneFrame = 0;
        const double frameMs = 1000.0 / hz;
        for (double now = 5000.0; now < 15000.0; now += frameMs)
        {
            const int due = schedule.ticksDue(now);
            ticks += due;
            mostInOneFrame = std::max(mostInOneFrame, due);
        }
        EXPECT_NEAR(ticks, 10000.0 / TickSchedule::kPeriodMs, 2.0) << hz << " Hz, in 10 s";
        // From about 45.5 Hz up, a frame is no longer than one period and can owe at most one
        // tick. At 24 Hz a frame lasts 41.7 ms, so some frames owe two.
        EXPECT_LE(mostInOneFrame, hz >= 1000.0 / TickSchedule::kPeriodMs ? 1 : 2) << hz << " Hz";
    }
}

TEST(TickSchedulePart, AStallRestartsTheScheduleWithoutABurst)
{
    // The first tick at 1000 makes the next due at 1022: 1016.7 is too early and 1033.3 is late
    // but owes one. At 3000 nearly ninety periods have been missed, yet one tick is given and
    // counting starts afresh from there, so the next is due at 3022.
    TickSchedule schedule;
    EXPECT_EQ(schedule.ticksDue(1000.0), 1) << "the first refresh ticks";
    EXPECT_EQ(schedule.ticksDue(1016.7), 0);
    EXPECT_EQ(schedule.ticksDue(1033.3), 1);
    EXPECT_EQ(schedule.ticksDue(3000.0), 1) << "two seconds without a refresh";
    EXPECT_EQ(schedule.ticksDue(3016.7), 0);
    EXPECT_EQ(schedule.ticksDue(3022.0), 1) << "then every 22 ms again";
}

// A corner dragged gives the largest panel inside the rectangle dragged out, anchored at the opposite
// corner; an edge dragged alone, or a size offered without a drag, keeps the framework's rule.
TEST(PanelSizeConstrainerPart, ACornerDraggedFitsThePanelInsideWhatWasDraggedOut)
{
    // The panel's shape at 100 %, which the results keep up to rounding to whole pixels.
    const juce::Rectangle<int> before{100, 100, 2032, 611};
    // For a corner, the tighter side decides. Asked for 1532 by 811, the width limits and the
    // height becomes 1532 * 611 / 2032, so 461; asked for 2532 by 700, the height limits and the
    // width becomes 2328. Dragging the top-left corner keeps the bottom at 711, so the top lands
    // at 711 - 461 = 250. Dragging the bottom edge alone lets the width follow the height and grow
    // evenly to both sides, hence the negative x.
    const struct
    {
        const char* what;
        juce::Rectangle<int> asked;
        bool top, left, bottom, right;
        juce::Rectangle<int> given;
    } rows[] = {
        {"bottom-right corner in and down",
         {100, 100, 1532, 811},
         false,
         false,
         true,
         true,
         {100, 100, 1532, 461}},
        {"bottom-right corner out", {100, 100, 2532, 700}, false, false, true, true, {100, 100, 2328, 700}},
        {"top-left corner in and up", {600, 0, 1532, 711}, true, true, false, false, {600, 250, 1532, 461}},
        {"a corner past the smallest size",
         {100, 100, 500, 100},
         false,
         false,
         true,
         true,
         {100, 100, 900, 271}},
        {"the bottom edge alone", {100, 100, 2032, 711}, false, false, true, false, {-66, 100, 2365, 711}},
        {"a size offered without a drag",
         {100, 100, 1532, 811},
         false,
         false,
         false,
         false,
         {100, 100, 2697, 811}},
    };
    PanelSizeConstrainer constrainer;
    for (const auto& row : rows)
    {
        // A copy, since checkBounds corrects the rectangle in place and the row is const.
        auto bounds = row.asked;
        constrainer.checkBounds(bounds, before, {}, row.top, row.left, row.bottom, row.right);
        EXPECT_EQ(bounds, row.given) << row.what << ": " << bounds.toString();
    }
}
