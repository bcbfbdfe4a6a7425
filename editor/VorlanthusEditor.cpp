// The editor component: construction, size and scale, and JUCE's callbacks handed to the panel's parts.
#include "editor/VorlanthusEditor.h"

// The processor's editor hook lives with the editor, so the processor never sees editor headers.
juce::AudioProcessorEditor* VorlanthusProcessor::createEditor()
{
    return new VorlanthusEditor(*this);
}

namespace
{
float scaleForNewEditor(float storedScale)
{
    // A stored scale above 0 is one the user's last size left behind; otherwise the primary
    // display's usable area decides, and without a display initialScale gets neither.
    if (storedScale > 0.0f)
        return layout::initialScale(storedScale, false, 0.0f, 0.0f);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return layout::initialScale(0.0f, true, (float)display->userArea.getWidth(),
                                    (float)display->userArea.getHeight());
    return layout::initialScale(0.0f, false, 0.0f, 0.0f);
}
} // namespace

VorlanthusEditor::VorlanthusEditor(VorlanthusProcessor& processorToControl)
    : juce::AudioProcessorEditor(processorToControl), vorlanthusProcessor(processorToControl),
      model(processorToControl.getModel()), raw(processorToControl.getRawParameters()),
      controls(processorToControl), gestures(controls), undoHistory(processorToControl.getUndoHistory())
{
    setOpaque(false);
    setConstrainer(&sizeConstrainer);
    setResizable(true, true);

    scale = scaleForNewEditor(vorlanthusProcessor.getUiScale());
    const auto size = layout::sizeForScale(scale);
    // setSize calls resized() before it returns, so `scale` is worked out again from the
    // whole-pixel width. `constructing` is still true then, which keeps that first size from being
    // stored or showing the overlay.
    setSize(size.width, size.height);

    setWantsKeyboardFocus(true);
    constructing = false;
    // Attached last, when all the tick uses is set up. As the last member it is also destroyed
    // first, so no refresh reaches parts that are already gone.
    displayRefresh = juce::VBlankAttachment(this, [this] { onDisplayRefresh(); });
}

VorlanthusEditor::~VorlanthusEditor()
{
    // Closed while the mouse button is still down: nothing stays held, no gesture stays open.
    gestures.release();
    vorlanthusProcessor.panelTicksStopped();
    setConstrainer(nullptr); // the base outlives the constrainer, a member
}

void VorlanthusEditor::resized()
{
    // Only the width counts: a panel half as wide as kViewWidth has scale 0.5, whatever its
    // height.
    scale = (float)getWidth() / (float)layout::kViewWidth;
    if (!constructing)
    {
        vorlanthusProcessor.setUiScale(scale);
        refresh.showSizeOverlay();
    }
}

layout::Point VorlanthusEditor::artPointFor(juce::Point<float> editorPoint) const
{
    return layout::artFromEditor(editorPoint.x, editorPoint.y, scale);
}

layout::Hit VorlanthusEditor::hitFor(juce::Point<float> editorPoint) const
{
    const auto art = artPointFor(editorPoint);
    return layout::hitAt(art.x, art.y);
}

//==== the tick

void VorlanthusEditor::onDisplayRefresh()
{
    // Several ticks may be due at one refresh, or none; each one due runs in full, so easing and
    // ballistics don't depend on the display's rate.
    for (int ticks = tickSchedule.ticksDue(juce::Time::getMillisecondCounterHiRes()); ticks > 0; --ticks)
        tick();
}

void VorlanthusEditor::tick()
{
    // The footswitch rides the tick, so the processor needs no poll of its own while the panel is open.
    vorlanthusProcessor.performPendingProgramStepOnPanelTick();
    // Advanced before composeView, which reads the fade, so the view carries this tick's value.
    refresh.advanceSizeOverlay();
    const auto nowMs = now();
    // A press under way is recorded when it ends, as one step.
    if (!gestures.isUnderWay())
        undoHistory.watch(nowMs);
    const auto shown = model.composeDisplay(nowMs);
    knobs.tick(KnobAnimation::targetAngles(model.effSize(), model.effRT(), raw.predelay->load()));
    meters.tick({vorlanthusProcessor.takeInputPeak(0), vorlanthusProcessor.takeInputPeak(1)}, nowMs);

    // The fresh display is passed in because getShown() gives the one in the refresh's last view.
    // Knobs and meters have ticked by now, so the view holds their new positions.
    const auto changes = refresh.tick(composeView(shown, nowMs));
    if (changes.whole)
    {
        repaint();
        return;
    }
    if (changes.sizeOverlay)
        repaint(getSizeOverlayArea());
    for (int i = 0; i < changes.areaCount; ++i)
        repaintArt(changes.areas[(size_t)i]);
}

PanelView VorlanthusEditor::composeView(const PanelModel::Display& shown, juce::uint32 nowMs) const
{
    PanelView view;
    view.shown = shown;
    view.knobAngles = knobs.getAngles();
    view.faderAndTrimValues = {raw.inlevel->load(), raw.outmix->load(), raw.trimL->load(), raw.trimR->load()};
    // Rows lie flat, channel after channel: row 0 of channel 1 is at index kMeterRows. kRows must
    // not exceed kMeterRows, or one channel's rows would run into the next. A lamp test lights
    // every row whatever the level.
    for (int c = 0; c < MeterBallistics::kChannels; ++c)
        for (int row = 0; row < MeterBallistics::kRows; ++row)
            view.meterRows[(size_t)(c * PanelView::kMeterRows + row)] =
                shown.lampTest || meters.rowLit(c, row, nowMs);
    view.pressKind = gestures.getPressKind();
    view.pressName = gestures.getPressName();
    view.sizeOverlayFade = refresh.sizeOverlayFade();
    view.readout = readout.compose(nowMs, readoutValues(), scale, getHeight());
    return view;
}

ValueReadout::Values VorlanthusEditor::readoutValues() const
{
    ValueReadout::Values values;
    values.predelayMs = model.effPredelay();
    values.reverbTime = model.effRT();
    values.size = model.effSize();
    values.inputLevel = raw.inlevel->load();
    values.outputMix = raw.outmix->load();
    values.trimL = raw.trimL->load();
    values.trimR = raw.trimR->load();
    return values;
}

bool VorlanthusEditor::meterRowLit(int channel, int row, juce::uint32 nowMs) const
{
    return getShown().lampTest || meters.rowLit(channel, row, nowMs);
}

void VorlanthusEditor::repaintArt(const layout::Rect& art)
{
    // Both corners are converted, then rounded outwards and widened by 2: edges at 10.4 and 20.2
    // become 10 and 21, then 8 and 23.
    const auto topLeft = layout::editorFromArt(art.x, art.y, scale);
    const auto bottomRight = layout::editorFromArt(art.x + art.w, art.y + art.h, scale);
    repaint(juce::Rectangle<float>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)
                .getSmallestIntegerContainer()
                .expanded(2));
}

//==== painting

void VorlanthusEditor::paint(juce::Graphics& g)
{
    // The display is the last tick's, while meter rows and read-out are taken at the present time;
    // a paint between ticks therefore never composes a new display.
    renderer.paint(g, composeView(getShown(), now()), getWidth(), getHeight(), scale);
}

void VorlanthusEditor::paintOverChildren(juce::Graphics& g)
{
    renderer.paintSizeOverlay(g, refresh.sizeOverlayFade(), getWidth(), getHeight(), scale);
}

juce::Rectangle<int> VorlanthusEditor::getSizeOverlayArea() const
{
    return PanelRenderer::sizeOverlayArea(getWidth(), getHeight(), scale);
}

//==== mouse and keyboard

void VorlanthusEditor::mouseDown(const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    // The secondary button opens the menu and never plays the panel: a key under it stays unpressed.
    if (e.mods.isPopupMenu())
    {
        showMenu(e);
        return;
    }
    const auto art = artPointFor(e.position);
    const auto hit = layout::hitAt(art.x, art.y);
    // Closes whatever changed before the press as its own step. The tick's watch pauses during the
    // gesture, and mouseUp records the rest, so one drag undoes as one step.
    undoHistory.recordStep();
    gestures.press(hit, art, now());
    readout.dragStarted(hit);
    repaint();
}

void VorlanthusEditor::mouseDrag(const juce::MouseEvent& e)
{
    // A press of the secondary button returns from mouseDown before gestures.press, so the drag
    // and release that follow it must not act as a gesture.
    if (!gestures.isUnderWay())
        return;
    // Only the vertical position plays a control. Shift is read at each event, so it can be
    // pressed or let go in mid-drag.
    gestures.drag(artPointFor(e.position).y, now(), e.mods.isShiftDown());
    repaint();
}

void VorlanthusEditor::mouseUp(const juce::MouseEvent& e)
{
    if (!gestures.isUnderWay())
        return;
    gestures.release();
    readout.dragEnded(now());
    // Drags bring no mouseMove, so the hover is set anew here: the pointer may have ended over
    // another control, or none.
    readout.hover(hitFor(e.position), now());
    undoHistory.recordStep();
    repaint();
}

void VorlanthusEditor::mouseMove(const juce::MouseEvent& e)
{
    const auto hit = hitFor(e.position);
    readout.hover(hit, now());
    const auto kind = hit.kind;
    if (kind == layout::HitKind::None)
        setMouseCursor(juce::MouseCursor::NormalCursor);
    else if (kind == layout::HitKind::Knob || layout::isTrim(kind))
        setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void VorlanthusEditor::mouseExit(const juce::MouseEvent&)
{
    readout.leave();
}

void VorlanthusEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    const auto art = artPointFor(e.position);
    gestures.doubleClick(layout::hitAt(art.x, art.y));
    // JUCE calls this after the second click's mouseUp, which has already recorded its step, so
    // what the double-click changes is a step of its own.
    undoHistory.recordStep();
}

void VorlanthusEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Vertical wheels turn as they point; a horizontal one turns up towards the left.
    float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // Sideways movement counts only when there is no vertical one: deltaY 0 and deltaX -0.2 give
    // +0.2, or -0.2 when reversed.
    if (juce::exactlyEqual(wheel.deltaY, 0.0f))
        delta = wheel.isReversed ? wheel.deltaX : -wheel.deltaX;
    if (juce::exactlyEqual(delta, 0.0f))
        return;
    const auto hit = hitFor(e.position);
    // No step is recorded here, unlike for a press or a key; wheel changes are left to the tick's
    // undoHistory.watch.
    gestures.wheel(hit, delta);
    readout.wheeled(hit, now());
    repaint();
}

bool VorlanthusEditor::keyPressed(const juce::KeyPress& key)
{
    // Shortcuts with Ctrl, Alt or Cmd are the host's (Ctrl+S saves the project, not a register).
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    // Recording before and after the key keeps its change apart from earlier ones.
    undoHistory.recordStep();
    const bool played = gestures.typeCharacter(key.getTextCharacter());
    undoHistory.recordStep();
    // False for a character that plays nothing, which lets JUCE offer the key elsewhere.
    return played;
}

//==== the menu

void VorlanthusEditor::showMenu(const juce::MouseEvent& e)
{
    // The menu is asynchronous and the editor may be closed while it is open; the safe pointer
    // then turns null and the choice is dropped. Dismissing the menu also calls back, with item 0.
    const juce::Component::SafePointer<VorlanthusEditor> self(this);
    menu.build().showMenuAsync(juce::PopupMenu::Options()
                                   .withTargetScreenArea(juce::Rectangle<int>(e.getScreenPosition(), {1, 1}))
                                   .withMinimumWidth(140),
                               [self](int itemId)
                               {
                                   if (self != nullptr)
                                       self->chooseMenuItem(itemId);
                               });
}

bool VorlanthusEditor::canUndo() const
{
    return undoHistory.canUndo();
}

bool VorlanthusEditor::canRedo() const
{
    return undoHistory.canRedo();
}

void VorlanthusEditor::undo()
{
    undoHistory.undo();
    repaint();
}

void VorlanthusEditor::redo()
{
    undoHistory.redo();
    repaint();
}

void VorlanthusEditor::setScale(float newScale)
{
    // Limited here because setSize does not go through the constrainer. `scale` is not set
    // directly: the resized() that follows a change of size derives it, stores it and shows the
    // overlay.
    const auto size = layout::sizeForScale(juce::jlimit(layout::kMinScale, layout::kMaxScale, newScale));
    setSize(size.width, size.height);
}

void VorlanthusEditor::openGuide()
{
    juce::URL(PanelMenu::kGuideAddress).launchInDefaultBrowser();
}
