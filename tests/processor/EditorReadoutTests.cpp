// The value read-outs: their texts and units, where the box goes, when it shows, and the editor
// feeding it from the pointer and the tick.
#include "EditorTestSupport.h"
#include "editor/PanelRefresh.h"
#include "editor/ValueReadout.h"

namespace
{
using layout::HitKind;

// A knob is known by its index alone; its name stays empty.
layout::Hit knob(int index)
{
    return {HitKind::Knob, {}, index};
}
const layout::Hit kInputLevel{HitKind::InputLevelFader, "inlevel", -1};
const layout::Hit kOutputMix{HitKind::OutputMixFader, "outmix", -1};
const layout::Hit kTrimLeft{HitKind::TrimLeft, "trimL", -1};
const layout::Hit kTrimRight{HitKind::TrimRight, "trimR", -1};
const layout::Hit kKey5{HitKind::Key, "5", -1};

// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at x 10
// and another starting at 10 are clear of each other.
bool overlap(const layout::Rect& a, const layout::Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
} // namespace

// Each control in its own unit: the faders on the panel's 0 to 10 scale, the trims in dB with a
// sign, the knobs as their displays give them.
TEST(ValueReadoutText, GivesEachControlInItsUnit)
{
    ValueReadout::Values values;
    values.predelayMs = 120;
    values.reverbTime = 2.4f;
    values.size = 35;
    values.inputLevel = 5.0f;
    values.outputMix = 7.4f;
    values.trimL = -1.5f;
    values.trimR = 6.0f;
    const struct
    {
        layout::Hit hit;
        const char* text;
    } rows[] = {
        {knob(0), "PRE-DELAY 120 ms"},
        {knob(1), "REVERB TIME 2.4 s"},
        {knob(2), "SIZE 35 m"},
        {kInputLevel, "INPUT LEVEL 5.0"},
        {kOutputMix, "OUTPUT MIX 7.4"},
        {kTrimLeft, "OUT LEVEL L -1.5 dB"},
        {kTrimRight, "OUT LEVEL R +6.0 dB"},
        {kKey5, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ValueReadout::textFor(row.hit, values), row.text) << row.text;

    // The edge cases: 99 stands for an endless reverb time, and -0.04 rounds to zero at one
    // decimal, where plain formatting would keep the minus sign. Zero itself takes no plus.
    values.reverbTime = 99.0f;
    values.trimL = -0.04f;
    values.trimR = 0.0f;
    EXPECT_EQ(ValueReadout::textFor(knob(1), values), "REVERB TIME Infinite");
    EXPECT_EQ(ValueReadout::textFor(kTrimLeft, values), "OUT LEVEL L 0.0 dB") << "no -0.0";
    EXPECT_EQ(ValueReadout::textFor(kTrimRight, values), "OUT LEVEL R 0.0 dB");
}

// Wherever the control stands and whatever the panel's size, the box lies on the panel and clear of
// the control under the pointer.
TEST(ValueReadoutPlace, StaysOnThePanelAndClearOfTheControl)
{
    // Needed only for its text measurements; the placing and the texts are static.
    const ValueReadout measure;
    for (const float scale : {layout::kMinScale, 1.0f, layout::kMaxScale})
        for (const float faderValue : {0.0f, 5.0f, 10.0f})
        {
            ValueReadout::Values values;
            // The faders' control area follows the cap, so these values try it at the bottom,
            // middle and top of its travel, where the box has least room on one side or the other.
            values.inputLevel = values.outputMix = faderValue;
            // Long texts on purpose, such as a signed two-digit trim and "Infinite", since a wide
            // box is the hardest to fit on the panel.
            values.trimL = values.trimR = -20.0f;
            values.predelayMs = 999;
            values.reverbTime = 99.0f;
            values.size = 71;
            const auto size = layout::sizeForScale(scale);
            for (const auto& hit :
                 {knob(0), knob(1), knob(2), kInputLevel, kOutputMix, kTrimLeft, kTrimRight})
            {
                const auto control = ValueReadout::controlArea(hit, values);
                const auto text = ValueReadout::textFor(hit, values);
                // The box comes back in panel units, although the height passed last is the
                // panel's height at this scale.
                const auto shown =
                    ValueReadout::place(text, measure.widthPerHeight(hit), control, scale, size.height);
                const auto& box = shown.box;
                const auto where = ValueReadout::textFor(hit, values) + " at scale " + juce::String(scale);
                EXPECT_FALSE(overlap(box, control)) << where;
                EXPECT_GE(box.x, layout::kViewX) << where;
                EXPECT_GE(box.y, layout::kViewY) << where;
                EXPECT_LE(box.x + box.w, layout::kViewX + layout::kViewWidth) << where;
                EXPECT_LE(box.y + box.h, layout::kViewY + layout::kViewHeight) << where;
                // Multiplying by the scale turns panel units into screen pixels. At a scale of
                // 0.5, for example, the box would have to be at least 40 units high.
                EXPECT_GE(box.h * scale, 20.0f) << where << ": too small to read";
            }
        }
}

// Times are passed in, so each limit can be tested to the millisecond: one before it the old state
// holds, and exactly at it the new one does.
TEST(ValueReadoutTiming, ShowsOnDragAndWheelAtOnceAndOnHoverAfterARest)
{
    ValueReadout readout;
    const juce::uint32 t = 5000;
    readout.hover(kTrimLeft, t);
    EXPECT_EQ(readout.controlShown(t + ValueReadout::kHoverDelayMs - 1).kind, HitKind::None);
    EXPECT_EQ(readout.controlShown(t + ValueReadout::kHoverDelayMs).kind, HitKind::TrimLeft);
    // Hovering over the same control again must not restart its rest, or the box would vanish with
    // each small movement.
    readout.hover(kTrimLeft, t + 2000);
    EXPECT_EQ(readout.controlShown(t + 2000).kind, HitKind::TrimLeft) << "moving on the same trim";
    // A control without a value replaces the one hovered over before, so the trim's box does not
    // stay up.
    readout.hover(kKey5, t + 2100);
    EXPECT_EQ(readout.controlShown(t + 5000).kind, HitKind::None) << "keys have no value to give";
    readout.hover(kOutputMix, t + 5000);
    EXPECT_EQ(readout.controlShown(t + 5001).kind, HitKind::None) << "a new control waits its rest again";
    readout.leave();
    EXPECT_EQ(readout.controlShown(t + 9000).kind, HitKind::None);

    // A drag shows its control at once and keeps it wherever the pointer goes, then lingers.
    const juce::uint32 d = 20000;
    readout.dragStarted(knob(2));
    // Hovering during a drag is remembered but not shown. It counts from d + 10, so the trim has
    // long rested when the drag's linger ends and appears at once, without a further wait.
    readout.hover(kTrimRight, d + 10);
    EXPECT_EQ(readout.controlShown(d + 1000).index, 2);
    readout.dragEnded(d + 1000);
    EXPECT_EQ(readout.controlShown(d + 1000 + ValueReadout::kLingerMs - 1).index, 2);
    EXPECT_EQ(readout.controlShown(d + 1000 + ValueReadout::kLingerMs).kind, HitKind::TrimRight);

    readout.leave();
    // The pointer has left, so the wheel alone brings this box up, and nothing is there to follow
    // when its linger is over.
    readout.wheeled(kInputLevel, d + 5000);
    EXPECT_EQ(readout.controlShown(d + 5000).kind, HitKind::InputLevelFader);
    EXPECT_EQ(readout.controlShown(d + 5000 + ValueReadout::kLingerMs).kind, HitKind::None);
    readout.wheeled(kKey5, d + 9000);
    EXPECT_EQ(readout.controlShown(d + 9000).kind, HitKind::None);
}

TEST(ValueReadoutRefresh, RepaintsWhereTheBoxWasAndWhereItIs)
{
    PanelView before, after;
    // The view before has no box, so only the new one needs painting and there is a single area.
    after.readout = ValueReadout::place("OUTPUT MIX 4.0", 6.0f, {1785, 300, 74, 62}, 1.0f, 611);
    auto changes = PanelRefresh::changedAreas(before, after);
    ASSERT_EQ(changes.areaCount, 1);
    EXPECT_FALSE(changes.whole);
    before = after;
    // The control sits 10 units higher, which moves the box. Without an area for the old place,
    // its picture would stay behind on the panel.
    after.readout = ValueReadout::place("OUTPUT MIX 4.1", 6.0f, {1785, 290, 74, 62}, 1.0f, 611);
    changes = PanelRefresh::changedAreas(before, after);
    ASSERT_EQ(changes.areaCount, 2);
    for (int i = 0; i < 2; ++i)
    {
        // The order matters here: the first area covers the old box and the second the new one.
        const auto& box = (i == 0 ? before : after).readout.box;
        const auto& area = changes.areas[(size_t)i];
        // The area may be larger than the box but must not cut any of it off.
        EXPECT_TRUE(area.x <= box.x && area.y <= box.y && area.x + area.w >= box.x + box.w &&
                    area.y + area.h >= box.y + box.h);
    }
    EXPECT_EQ(PanelRefresh::changedAreas(after, after).areaCount, 0);
}

class EditorReadout : public EditorFixture
{
protected:
    // One wheel step upward. The braces clear the other fields, so nothing but the vertical
    // movement is set.
    juce::MouseWheelDetails notchUp() const
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = 0.25f;
        return wheel;
    }
};

// The editor reads the value out as the pointer rests, wheels and drags, with what the panel plays.
TEST_F(EditorReadout, FollowsThePointerAndTheValue)
{
    editor->mouseMove(mouseAt(layout::trimL.x, layout::trimL.y));
    editor->tick();
    // The clock has not moved since the pointer arrived, so the hover delay still keeps the box
    // away.
    EXPECT_EQ(editor->getReadout().text, "");
    clockMs += ValueReadout::kHoverDelayMs;
    // The read-out is refreshed by the tick, so moving the clock on is not enough by itself.
    editor->tick();
    EXPECT_EQ(editor->getReadout().text, "OUT LEVEL L 0.0 dB");
    editor->mouseExit(mouseAt(layout::trimL.x, layout::trimL.y));
    editor->tick();
    EXPECT_EQ(editor->getReadout().text, "");

    // Aims at the cap where the current value puts it, so the wheel event lands on the fader
    // whatever the program's setting.
    const float capY = layout::capY(raw("outmix"));
    // No time passes before the next tick: the wheel shows the new value without the hover delay.
    editor->mouseWheelMove(mouseAt(layout::kOutputMixFaderX, capY), notchUp());
    editor->tick();
    EXPECT_EQ(editor->getReadout().text, "OUTPUT MIX 4.1");

    // The size knob's read-out gives the program-limited size the display shows.
    processor.setParam("size", 99.0f);
    editor->mouseDown(mouseAt(layout::knobs[2].x, layout::knobs[2].y));
    clockMs += 10;
    // Moving down turns the knob down. The expected text is built from the model's effective size
    // afterwards, so the test does not depend on how many detents the drag gave.
    editor->mouseDrag(mouseAt(layout::knobs[2].x, layout::knobs[2].y + 30.0f));
    editor->tick();
    EXPECT_EQ(editor->getReadout().text, "SIZE " + juce::String(processor.getModel().effSize()) + " m");
    // Rules out that the text matched merely because the effective size was the 99 set above.
    EXPECT_NE(processor.getModel().effSize(), 99);
    editor->mouseUp(mouseAt(layout::knobs[2].x, layout::knobs[2].y + 30.0f));
}
