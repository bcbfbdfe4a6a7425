// The panel played with mouse and keyboard, through an editor bound to a real processor.
#include "EditorTestSupport.h"
#include "processor/ParameterIds.h"

#include <set>

using namespace parameterIds;

namespace
{
using layout::HitKind;

// What a host sees of change gestures, and whether each value change came inside one.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // The change is judged by its own parameter's gesture, so an open gesture on another
        // parameter does not make it count as inside.
        ++(open.count(index) > 0 ? changesInside : changesOutside);
    }
    // The listener interface declares this callback pure virtual, so it needs a body even though
    // these tests have no use for it.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins;
        // The set tells which gestures are open, which the two counters can't: beginning one index
        // and ending another leaves begins equal to ends, but the set is not empty.
        open.insert(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ends;
        open.erase(index);
    }
    int begins = 0, ends = 0, changesInside = 0, changesOutside = 0;
    std::set<int> open;
};

// An unknown name falls back to the first button, so the returned reference is valid in all cases.
// A caller notices the mistake by comparing the pressed name with the one it asked for.
const layout::NamedRect& buttonNamed(const char* name)
{
    for (const auto& button : layout::buttons)
        if (juce::String(button.name) == name)
            return button;
    return layout::buttons[0];
}
} // namespace

// Adds the mouse gestures and checks that the panel tests share. Positions are given in art
// coordinates and go through mouseAt. Time is the fixture's clockMs, which tests move by hand, so
// drag speeds and display phases come out the same on any machine.
class EditorInteraction : public EditorFixture
{
protected:
    // Reading the flag does not consume it. A request stays pending until a block is processed, so
    // a test that wants to see a second one has to call playEmptyBlock first.
    bool clearRequested() const { return processor.getPanelFlags().engineClearRequest.load(); }

    // The audio path takes a pending clear request with its next block, however short.
    void playEmptyBlock()
    {
        juce::AudioBuffer<float> none(2, 0);
        juce::MidiBuffer midi;
        processor.processBlock(none, midi);
    }

    // The lamp test lights until lampEnd, then the version shows until versionEnd.
    void expectLampTestAndVersionUntil(juce::uint32 lampEnd, juce::uint32 versionEnd)
    {
        // composeDisplay takes the time as an argument, so the phases can be probed without
        // waiting. Both end times are exclusive: the lamp test is still lit at lampEnd - 1 and
        // gone at lampEnd, where the version must follow without a gap.
        const auto& model = processor.getModel();
        EXPECT_TRUE(model.composeDisplay(lampEnd - 1).lampTest);
        EXPECT_FALSE(model.composeDisplay(lampEnd).lampTest);
        EXPECT_EQ(model.composeDisplay(lampEnd).programText, "1.3");
        EXPECT_EQ(model.composeDisplay(versionEnd - 1).programText, "1.3");
        EXPECT_NE(model.composeDisplay(versionEnd).programText, "1.3");
    }

protected:
    // Knob and drag tests turn from a known voicing: halls at the largest size, 1 s, 100 ms.
    void setVoicing()
    {
        // The model's effective values are checked as well as set, because the knob tests count
        // detents from exactly these numbers. A failed ASSERT leaves this helper but not the
        // calling test, whose own checks then fail too.
        processor.setParam(kSize, 71.0f);
        processor.setParam(kRtime, 1.0f);
        processor.setParam(kPredelay, 100.0f);
        ASSERT_EQ(processor.getModel().effSize(), 71);
        ASSERT_NEAR(processor.getModel().effRT(), 1.0f, 1.0e-4f);
        ASSERT_EQ(processor.getModel().effPredelay(), 100);
    }

    // Drags from the knob's centre through the given upward steps, each taking the given milliseconds.
    void dragKnob(int knob, std::initializer_list<float> stepsUp, juce::uint32 msPerStep,
                  juce::ModifierKeys mods = {})
    {
        // Art y grows downwards, so an upward step is subtracted. One call is one complete press,
        // which matters because the part of a detent left over is dropped on release: steps that
        // should add up must be passed in the same call.
        const auto centre = layout::knobs[(size_t)knob];
        float y = centre.y;
        editor->mouseDown(mouseAt(centre.x, y, mods));
        for (float step : stepsUp)
        {
            // The clock has to move before the drag event is sent, since the editor derives the
            // speed from the time between events. A step of 7 units with 7 ms makes 1 unit per
            // millisecond.
            clockMs += msPerStep;
            y -= step;
            editor->mouseDrag(mouseAt(centre.x, y, mods));
        }
        editor->mouseUp(mouseAt(centre.x, y, mods));
    }

    void wheelAt(float artX, float artY, float deltaX, float deltaY, bool reversed = false)
    {
        // The last two flags mark the event as neither smooth nor inertial, as from an ordinary
        // wheel with notches.
        juce::MouseWheelDetails wheel{deltaX, deltaY, reversed, false, false};
        editor->mouseWheelMove(mouseAt(artX, artY), wheel);
    }
};

TEST_F(EditorInteraction, KeypadClicksSelectProgramAndVariation)
{
    // After PGM the first digit picks the program, counted from 1, and the second the variation.
    // Keys 3 and 4 thus give program index 2 and variation 4, which the host sees as number 2 * 10
    // + 4 = 24.
    clickKey("PGM");
    clickKey("3");
    clickKey("4");
    EXPECT_EQ(processor.getModel().getProgram(), 2);
    EXPECT_EQ(processor.getModel().getVariation(), 4);
    EXPECT_EQ(processor.getCurrentProgram(), 24);
}

TEST_F(EditorInteraction, AKeyOrButtonShowsPressedExactlyWhileHeld)
{
    // The table position is an assumption about the order of layout::keys; the name check below
    // fails if that order changes.
    const auto& key = layout::keys[12]; // "PGM"
    editor->mouseDown(mouseAt(key.rect.centreX(), key.rect.centreY()));
    EXPECT_EQ(editor->getPressKind(), HitKind::Key);
    EXPECT_EQ(editor->getPressName(), "PGM");
    editor->mouseUp(mouseAt(key.rect.centreX(), key.rect.centreY()));
    EXPECT_EQ(editor->getPressKind(), HitKind::None);
    EXPECT_TRUE(editor->getPressName().isEmpty());

    // The press kind covers what is drawn as pushed in, so it stays None although the knob has
    // been grabbed.
    editor->mouseDown(mouseAt(903.5f, 218.0f)); // knobs have no pressed look
    EXPECT_EQ(editor->getPressKind(), HitKind::None);
    editor->mouseUp(mouseAt(903.5f, 218.0f));
}

TEST_F(EditorInteraction, ButtonsStepTheirSettings)
{
    const struct
    {
        const char* button;
        const char* id;
        int step; // 0 toggles
    } rows[] = {{"PREECHO", kPreecho, 0},
                {"DIFFUSION", kDiffusion, 1},
                {"RT_LOW", kRtlow, 1},
                {"RT_HIGH", kRthigh, 1},
                {"ROLLOFF", kRolloff, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.button);
        const auto& rect = buttonNamed(row.button).rect;
        const int before = (int)raw(row.id);
        // The expected value is worked out from the value before the click, so the row holds for
        // any default. Three-way settings wrap: from 2 a step of 1 gives (2 + 1) % 3 = 0.
        const int expected = row.step == 0 ? 1 - before : (before + row.step) % 3;
        // 2 units outside the left edge: the margin still hits the button.
        editor->mouseDown(mouseAt(rect.x - 2.0f, rect.centreY()));
        EXPECT_EQ(editor->getPressKind(), HitKind::Button);
        EXPECT_EQ(editor->getPressName(), row.button);
        editor->mouseUp(mouseAt(rect.x - 2.0f, rect.centreY()));
        EXPECT_EQ((int)raw(row.id), expected);
    }

    // Up steps backwards through the three settings, written as + 2 to keep the remainder
    // positive. Starting from 0, up gives 2, and the two downs then give 0 and 1, which is (0 + 1)
    // % 3.
    const int mix = (int)raw(kInmix);
    click(layout::mixUpButton.x, layout::mixUpButton.y);
    EXPECT_EQ((int)raw(kInmix), (mix + 2) % 3);
    click(layout::mixDownButton.x, layout::mixDownButton.y);
    click(layout::mixDownButton.x, layout::mixDownButton.y);
    EXPECT_EQ((int)raw(kInmix), (mix + 1) % 3);
}

TEST_F(EditorInteraction, ResetRestartsThePanelOnlyWhilePowered)
{
    // An entry is left half finished so that the return to Idle can be seen.
    clickKey("PGM");
    ASSERT_EQ(processor.getModel().getKeyMode(), PanelModel::ProgramEntry);
    ASSERT_FALSE(clearRequested());

    editor->mouseDown(mouseAt(layout::resetHit.x, layout::resetHit.y));
    EXPECT_EQ(editor->getPressKind(), HitKind::Reset);
    // The restart happens on the press itself; the button has not been released yet.
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::Idle);
    // The lamp test lasts 900 ms after a reset and the version another 700 ms.
    expectLampTestAndVersionUntil(clockMs + 900, clockMs + 1600);
    EXPECT_TRUE(clearRequested());
    editor->mouseUp(mouseAt(layout::resetHit.x, layout::resetHit.y));
    // Takes the request of the first press, so that the check after the second press can't be
    // satisfied or spoilt by an old one.
    playEmptyBlock();
    ASSERT_FALSE(clearRequested());

    // Five seconds is well past the 1600 ms of the first restart, so a lamp test seen at the end
    // could only come from the second press. STO opens an entry that this press must leave alone.
    clockMs += 5000;
    clickKey("STO");
    // Setting the parameter directly cuts the power without the panel's switch. Clicking the
    // switch would also return the key mode to Idle and hide whether RESET did so.
    processor.setParam(kPower, 0.0f);
    editor->mouseDown(mouseAt(layout::resetHit.x, layout::resetHit.y));
    EXPECT_EQ(editor->getPressKind(), HitKind::Reset); // shown pressed, nothing else
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::StoreEntry);
    EXPECT_FALSE(clearRequested());
    editor->mouseUp(mouseAt(layout::resetHit.x, layout::resetHit.y));
    processor.setParam(kPower, 1.0f); // back on without the switch: no lamp test was started
    EXPECT_FALSE(processor.getModel().composeDisplay(clockMs).lampTest);
}

TEST_F(EditorInteraction, PowerTogglesAndStartsTheLampTestWhenSwitchedOn)
{
    clickKey("REG");
    ASSERT_EQ(processor.getModel().getKeyMode(), PanelModel::RecallEntry);
    // Switching off drops the open entry but asks for no engine clear; that comes with switching
    // on again.
    click(layout::powerHit.x, layout::powerHit.y);
    EXPECT_LT(raw(kPower), 0.5f);
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::Idle);
    EXPECT_FALSE(clearRequested());

    clockMs += 1000;
    editor->mouseDown(mouseAt(layout::powerHit.x, layout::powerHit.y));
    EXPECT_EQ(editor->getPressKind(), HitKind::Power);
    editor->mouseUp(mouseAt(layout::powerHit.x, layout::powerHit.y));
    EXPECT_GT(raw(kPower), 0.5f);
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::Idle);
    // The lamp test is shorter here than after RESET, 600 ms instead of 900, while the version
    // again shows for 700 ms. The clock stands still during the click, so both times count from
    // it.
    expectLampTestAndVersionUntil(clockMs + 600, clockMs + 1300);
    EXPECT_TRUE(clearRequested());
}

TEST_F(EditorInteraction, InputMuteAndReverbStopActOnlyWhileHeld)
{
    const struct
    {
        layout::Circle button;
        // A reference to the processor's own atomic, so each load sees the current state and not a
        // copy made when the table was built.
        const std::atomic<bool>& flag;
        HitKind kind;
    } rows[] = {{layout::inputMuteButton, processor.getPanelFlags().inputMuteHeld, HitKind::InputMute},
                {layout::reverbStopButton, processor.getPanelFlags().reverbStopHeld, HitKind::ReverbStop}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE((int)row.kind);
        editor->mouseDown(mouseAt(row.button.x, row.button.y));
        EXPECT_TRUE(row.flag.load());
        EXPECT_EQ(editor->getPressKind(), row.kind);
        // Released away from the button: still released.
        editor->mouseUp(mouseAt(10.0f, 10.0f));
        EXPECT_FALSE(row.flag.load());
    }
}

TEST_F(EditorInteraction, ClosingTheEditorMidPressReleasesWhatItHolds)
{
    // The flags belong to the processor, which outlives the editor, so they can still be read
    // after the editor has been destroyed.
    const auto& flags = processor.getPanelFlags();
    const struct
    {
        const char* what;
        float x, y;
        const std::atomic<bool>* held; // null: a fader or trim, held through a change gesture
    } rows[] = {
        {"INPUT MUTE", layout::inputMuteButton.x, layout::inputMuteButton.y, &flags.inputMuteHeld},
        {"REVERB STOP", layout::reverbStopButton.x, layout::reverbStopButton.y, &flags.reverbStopHeld},
        {"input level fader", 1700.0f, 300.0f, nullptr},
        {"output mix fader", 1822.0f, 300.0f, nullptr},
        {"left trim", layout::trimL.x, layout::trimL.y, nullptr},
        {"right trim", layout::trimR.x, layout::trimR.y, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The previous round destroyed its editor, so this one needs a new one.
        openEditor(1.0f);
        GestureCounter gestures;
        processor.addListener(&gestures);
        editor->mouseDown(mouseAt(row.x, row.y));
        // The drag makes sure that the editor is closed during an active change and not merely
        // after a press.
        editor->mouseDrag(mouseAt(row.x, row.y - 10.0f));
        if (row.held != nullptr)
            EXPECT_TRUE(row.held->load());
        else
            EXPECT_EQ(gestures.begins, 1);

        editor.reset(); // the host closes the window with the mouse button still down
        if (row.held != nullptr)
            EXPECT_FALSE(row.held->load());
        // For the two held buttons both counts may be zero, and the flag above is the real check.
        // For faders and trims a gesture left open would have the host believe that the control is
        // still being touched.
        EXPECT_EQ(gestures.ends, gestures.begins);
        EXPECT_TRUE(gestures.open.empty());
        // The counter lives for one round of the loop, so it has to be unregistered before it goes
        // out of scope.
        processor.removeListener(&gestures);
    }
}

TEST_F(EditorInteraction, SlowKnobDragsTurnOneDetentPerSevenUnits)
{
    setVoicing();
    // Two halves of 3.5 units in one press add up to 7 and give one detent, which is 1 ms of
    // pre-delay. At 100 ms per step the speed is at most 0.07 units per millisecond, too slow for
    // any acceleration.
    dragKnob(0, {3.5f, 3.5f}, 100);
    EXPECT_EQ((int)raw(kPredelay), 101);
    dragKnob(0, {7.0f, 7.0f, 7.0f}, 100);
    EXPECT_EQ((int)raw(kPredelay), 104);
    dragKnob(0, {-7.0f}, 100);
    EXPECT_EQ((int)raw(kPredelay), 103);
    dragKnob(0, {6.9f}, 100); // not yet a detent, and the remainder does not outlive the press
    // If the 6.9 units were carried over, these 0.2 would make 7.1 and turn the knob to 104.
    dragKnob(0, {0.2f}, 100);
    EXPECT_EQ((int)raw(kPredelay), 103);
}

TEST_F(EditorInteraction, ShiftHalvesTheKnob)
{
    setVoicing();
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    // Halved, 7 units count as 3.5 and turn nothing. The 14 units of the next press count as 7 and
    // give one detent.
    dragKnob(0, {7.0f}, 100, shift);
    EXPECT_EQ((int)raw(kPredelay), 100);
    dragKnob(0, {7.0f, 7.0f}, 100, shift);
    EXPECT_EQ((int)raw(kPredelay), 101);
    // Without shift, 7 units in 1 ms would turn seven detents. With it they again count as 3.5, so
    // the value stays.
    dragKnob(0, {7.0f}, 1, shift); // fast, but shift wins
    EXPECT_EQ((int)raw(kPredelay), 101);
}

TEST_F(EditorInteraction, FastDragsAccelerateThePreDelayMoreThanTheOthers)
{
    setVoicing();
    // 1 unit per millisecond: factor 4 for the pre-delay knob ...
    dragKnob(0, {7.0f}, 7);
    EXPECT_EQ((int)raw(kPredelay), 104);
    // ... capped at 2.5 for reverb time: 17.5 units give 2 detents, and 3.5 carry into the next step.
    dragKnob(1, {7.0f, 7.0f}, 7);
    EXPECT_NEAR(raw(kRtime), 1.5f, 1.0e-4f);
    // A very fast drag reaches factor 7 on the pre-delay knob.
    dragKnob(0, {7.0f}, 1);
    EXPECT_EQ((int)raw(kPredelay), 111);
    // Drag events in the same millisecond count as one millisecond apart: 1 unit is factor 4, no detent.
    dragKnob(0, {1.0f}, 0);
    EXPECT_EQ((int)raw(kPredelay), 111);
    dragKnob(2, {7.0f}, 0);
    EXPECT_EQ(processor.getModel().effSize(),
              71); // already at the largest size; the gesture must not divide by 0
    // Counted as 7 units in 1 ms, the step is fast enough for the cap of 2.5: 17.5 units give 2
    // detents, and the size falls from 71 to 69.
    dragKnob(2, {-7.0f}, 0);
    EXPECT_EQ(processor.getModel().effSize(), 69);
}

TEST_F(EditorInteraction, FaderCapIsGrabbedNearItAndJumpsOtherwise)
{
    GestureCounter gestures;
    processor.addListener(&gestures);
    ASSERT_NEAR(raw(kInlevel), 5.0f, 1.0e-4f);
    const float cap = layout::capY(5.0f); // 344

    // Grabbed 20 units below the centre: nothing moves until the drag, which keeps the offset.
    editor->mouseDown(mouseAt(1700.0f, cap + 20.0f));
    EXPECT_NEAR(raw(kInlevel), 5.0f, 1.0e-4f);
    EXPECT_EQ(gestures.begins, 1);
    editor->mouseDrag(mouseAt(1700.0f, layout::tickY[6] + 20.0f));
    EXPECT_NEAR(raw(kInlevel), 6.0f, 1.0e-3f);
    editor->mouseUp(mouseAt(1700.0f, layout::tickY[6] + 20.0f));
    EXPECT_EQ(gestures.ends, 1);

    // 40 units above the cap: the cap jumps to the click.
    const float above = layout::capY(6.0f) - 40.0f;
    // This press is too far from the cap to grab it, so the value changes at once, and the press
    // opens the second gesture.
    editor->mouseDown(mouseAt(1700.0f, above));
    EXPECT_NEAR(raw(kInlevel), layout::valueAtCapY(above), 1.0e-3f);
    EXPECT_GT(raw(kInlevel), 7.0f);
    // Dragging past either end holds the end value.
    editor->mouseDrag(mouseAt(1700.0f, 120.0f));
    EXPECT_NEAR(raw(kInlevel), 10.0f, 1.0e-4f);
    editor->mouseDrag(mouseAt(1700.0f, 560.0f));
    EXPECT_NEAR(raw(kInlevel), 0.0f, 1.0e-4f);
    editor->mouseUp(mouseAt(1700.0f, 560.0f));
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);

    // The output mix starts at 4, far below this point, so the cap jumps to 10. The drag to 200
    // goes past the top and must not change that.
    editor->mouseDown(mouseAt(1822.0f, layout::capY(10.0f)));
    editor->mouseDrag(mouseAt(1822.0f, 200.0f));
    EXPECT_NEAR(raw(kOutmix), 10.0f, 1.0e-4f);
    editor->mouseUp(mouseAt(1822.0f, 200.0f));
    processor.removeListener(&gestures);
}

TEST_F(EditorInteraction, TrimsFollowVerticalDragsWithinTheirRange)
{
    GestureCounter gestures;
    processor.addListener(&gestures);
    editor->mouseDown(mouseAt(layout::trimL.x, layout::trimL.y));
    EXPECT_EQ(gestures.begins, 1);
    // Dragging up raises the trim by 0.15 per unit: 10 units give 1.5. The 200 units that follow
    // would give 30 and stop at 6, and 400 units down would give -60 and stop at -20.
    editor->mouseDrag(mouseAt(layout::trimL.x, layout::trimL.y - 10.0f));
    EXPECT_NEAR(raw(kTrimL), 1.5f, 1.0e-3f);
    editor->mouseDrag(mouseAt(layout::trimL.x, layout::trimL.y - 200.0f));
    EXPECT_NEAR(raw(kTrimL), 6.0f, 1.0e-4f);
    editor->mouseDrag(mouseAt(layout::trimL.x, layout::trimL.y + 400.0f));
    EXPECT_NEAR(raw(kTrimL), -20.0f, 1.0e-4f);
    editor->mouseUp(mouseAt(layout::trimL.x, layout::trimL.y + 400.0f));
    EXPECT_EQ(gestures.ends, 1);
    // The right trim must not follow the left one.
    EXPECT_NEAR(raw(kTrimR), 0.0f, 1.0e-4f);
    processor.removeListener(&gestures);
}

TEST_F(EditorInteraction, WheelNotchesTurnKnobsAndNudgeFadersAndTrims)
{
    setVoicing();
    const auto knob = layout::knobs[0];
    // The rows build on each other, so their order matters. One notch is a delta of 0.25 and turns
    // one detent, so 1.0 turns four, from 101 to 105. A positive horizontal delta turns down, from
    // 103 to 102, and the reversed flag swaps the direction. A delta of 0.05, less than a notch,
    // still turns one detent, while zero turns none.
    const struct
    {
        float deltaX, deltaY;
        bool reversed;
        int predelay;
    } rows[] = {{0.0f, 0.25f, false, 101}, {0.0f, 1.0f, false, 105},  {0.0f, -0.25f, false, 104},
                {0.0f, 0.25f, true, 103},  {0.25f, 0.0f, false, 102}, {-0.25f, 0.0f, true, 101},
                {0.0f, 0.05f, false, 102}, {0.0f, 0.0f, false, 102}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "delta " << row.deltaX << ", " << row.deltaY << (row.reversed ? " reversed" : ""));
        wheelAt(knob.x, knob.y, row.deltaX, row.deltaY, row.reversed);
        EXPECT_EQ((int)raw(kPredelay), row.predelay);
    }

    wheelAt(1700.0f, layout::capY(5.0f), 0.0f, 0.5f);
    EXPECT_NEAR(raw(kInlevel), 5.1f, 1.0e-4f);
    // The mouse is on the fader's band and not at the value's cap position. The wheel nudges from
    // the current 4.0 to 3.9 and does not make the cap jump to the mouse.
    wheelAt(1822.0f, 300.0f, 0.0f, -0.5f);
    EXPECT_NEAR(raw(kOutmix), 3.9f, 1.0e-4f);
    wheelAt(layout::trimR.x, layout::trimR.y, 0.0f, 2.0f);
    EXPECT_NEAR(raw(kTrimR), 0.5f, 1.0e-4f);
    processor.setParam(kTrimR, 6.0f);
    wheelAt(layout::trimR.x, layout::trimR.y, 0.0f, 2.0f);
    EXPECT_NEAR(raw(kTrimR), 6.0f, 1.0e-4f); // the parameter's range holds it
}

TEST_F(EditorInteraction, DoubleClicksRestoreFaderAndTrimDefaults)
{
    // All values start away from their defaults, so a reset can be told from no reaction. The
    // listener is added afterwards, which keeps these changes out of its counts.
    processor.setParam(kInlevel, 8.0f);
    processor.setParam(kOutmix, 1.0f);
    processor.setParam(kTrimL, -5.0f);
    processor.setParam(kTrimR, 3.0f);
    processor.setParam(kPredelay, 50.0f);
    // Each reset is a gesture of its own, so hosts that record only inside gestures record it.
    GestureCounter gestures;
    processor.addListener(&gestures);
    editor->mouseDoubleClick(mouseAt(1700.0f, 300.0f, {}, 2));
    editor->mouseDoubleClick(mouseAt(1822.0f, 300.0f, {}, 2));
    editor->mouseDoubleClick(mouseAt(layout::trimL.x, layout::trimL.y, {}, 2));
    // Double-clicking a knob does nothing: the pre-delay keeps its 50, and the gestures below
    // number three and not four.
    editor->mouseDoubleClick(mouseAt(layout::knobs[0].x, layout::knobs[0].y, {}, 2));
    processor.removeListener(&gestures);
    EXPECT_NEAR(raw(kInlevel), 5.0f, 1.0e-4f);
    EXPECT_NEAR(raw(kOutmix), 4.0f, 1.0e-4f);
    EXPECT_NEAR(raw(kTrimL), 0.0f, 1.0e-4f);
    // The right trim was not clicked, so it keeps the value set above.
    EXPECT_NEAR(raw(kTrimR), 3.0f, 1.0e-4f);
    EXPECT_EQ((int)raw(kPredelay), 50);
    EXPECT_EQ(gestures.begins, 3);
    EXPECT_EQ(gestures.ends, 3);
    EXPECT_EQ(gestures.changesInside, 3);
    EXPECT_EQ(gestures.changesOutside, 0);
}

TEST_F(EditorInteraction, TypedKeysPlayTheKeypad)
{
    // Typed keys act as the panel's own: p is PGM, 1 picks program index 0 and 2 the variation.
    // The result true tells JUCE that the key has been used up.
    for (char c : {'p', '1', '2'})
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(c, {}, (juce::juce_wchar)c)));
    EXPECT_EQ(processor.getModel().getProgram(), 0);
    EXPECT_EQ(processor.getModel().getVariation(), 2);

    for (char c : {'P', '5', '7'})
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(c, {}, (juce::juce_wchar)c)));
    EXPECT_EQ(processor.getModel().getProgram(), 4);
    EXPECT_EQ(processor.getModel().getVariation(), 7);

    // The rows run in order on one model. C appears twice because it depends on the mode: with an
    // entry open it cancels back to Idle, and from Idle it opens the clear entry.
    const struct
    {
        char typed;
        int mode;
    } modes[] = {{'r', PanelModel::RecallEntry}, {'S', PanelModel::StoreEntry},
                 {'.', PanelModel::DotEntry},    {'C', PanelModel::Idle},
                 {'c', PanelModel::ClearEntry},  {'R', PanelModel::RecallEntry}};
    for (const auto& row : modes)
    {
        SCOPED_TRACE(row.typed);
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(row.typed, {}, (juce::juce_wchar)row.typed)));
        EXPECT_EQ(processor.getModel().getKeyMode(), row.mode);
    }
    // Returning false lets JUCE offer the key to the parent components, so a host can still use
    // the space bar for its transport.
    for (char c : {'x', ' ', '+'})
        EXPECT_FALSE(editor->keyPressed(juce::KeyPress(c, {}, (juce::juce_wchar)c))) << c;
    EXPECT_EQ(editor->getPressKind(), HitKind::None); // the computer keyboard shows no pressed key
}

TEST_F(EditorInteraction, ShortcutsWithCtrlAltOrCmdGoToTheHost)
{
    using juce::ModifierKeys;
    const struct
    {
        char typed;
        int mods;
    } rows[] = {
        {'s', ModifierKeys::ctrlModifier},   {'S', ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier},
        {'s', ModifierKeys::altModifier},    {'s', ModifierKeys::commandModifier},
        {'p', ModifierKeys::altModifier},    {'3', ModifierKeys::ctrlModifier},
        {'.', ModifierKeys::commandModifier}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.typed << " with modifiers " << row.mods);
        EXPECT_FALSE(editor->keyPressed(
            juce::KeyPress(row.typed, ModifierKeys(row.mods), (juce::juce_wchar)row.typed)));
        // The refused key must leave no trace, as an entry opened here would change what the
        // following digits mean.
        EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::Idle);
        EXPECT_EQ(processor.getCurrentProgram(), 0);
    }

    // Shift alone is typing: "S" is STO.
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress('S', ModifierKeys(ModifierKeys::shiftModifier), 'S')));
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::StoreEntry);
}

TEST_F(EditorInteraction, ProcessorOpensThePanelEditor)
{
    // createEditor hands ownership to the caller, so the pointer goes straight into a unique_ptr
    // and the editor is deleted before the fixture's processor.
    std::unique_ptr<juce::AudioProcessorEditor> opened(processor.createEditor());
    EXPECT_NE(dynamic_cast<VorlanthusEditor*>(opened.get()), nullptr);
}

TEST_F(EditorInteraction, CursorShowsWhatTheMouseIsOver)
{
    // Things that are clicked show the hand, and so do faders. Knobs and trims show the up-down
    // arrows, because they are turned by dragging vertically.
    const struct
    {
        float x, y;
        juce::MouseCursor::StandardCursorType cursor;
    } rows[] = {{10.0f, 10.0f, juce::MouseCursor::NormalCursor},
                {529.0f, 325.0f, juce::MouseCursor::PointingHandCursor},   // PGM
                {1055.0f, 205.0f, juce::MouseCursor::PointingHandCursor},  // PREECHO
                {157.5f, 576.5f, juce::MouseCursor::PointingHandCursor},   // POWER
                {1705.5f, 588.5f, juce::MouseCursor::PointingHandCursor},  // INPUT MUTE
                {1700.0f, 300.0f, juce::MouseCursor::PointingHandCursor},  // fader
                {903.5f, 382.5f, juce::MouseCursor::UpDownResizeCursor},   // knob
                {1908.7f, 413.3f, juce::MouseCursor::UpDownResizeCursor}}; // trim
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "art (" << row.x << ", " << row.y << ")");
        // A plain move without a button is enough to change the cursor, so the hint appears before
        // the user presses anything.
        editor->mouseMove(mouseAt(row.x, row.y));
        EXPECT_TRUE(editor->getMouseCursor() == juce::MouseCursor(row.cursor));
    }
}
