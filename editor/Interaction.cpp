// Mouse and keyboard: every gesture is resolved by the panel hit test and turned into model calls.
#include "editor/VorlanthusEditor.h"

#include <cmath>

namespace
{
using layout::HitKind;

// Measured vertically in art units from the cap's centre. A press closer than this picks the cap
// up where it stands; a press further away makes the cap jump to the pointer.
constexpr float kFaderGrabDistance = 30.0f;
// Upward travel that makes one encoder step at factor 1; a larger acceleration factor shortens it,
// and Shift doubles it to 14.
constexpr float kArtUnitsPerDetent = 7.0f;
// A drag of 100 units changes a trim by 15 dB, so the whole range from -20 to 6 dB takes about 173
// units.
constexpr float kTrimDbPerArtUnit = 0.15f;

layout::Hit hitAtArt(layout::Point art)
{
    return layout::hitAt(art.x, art.y);
}

// Fader values are positions on the 0 to 10 scale of layout::tickY, whereas trims are in dB.
float defaultValueFor(HitKind kind)
{
    if (kind == HitKind::InputLevelFader)
        return 5.0f;
    if (kind == HitKind::OutputMixFader)
        return 4.0f;
    return 0.0f; // trims: 0 dB
}
} // namespace

// Latches the control under the pointer until releasePress. pressKind and pressName describe a
// pushed key or button, dragKind and dragName what later drag events move. Keys and buttons act
// here, on the way down, so the release has nothing to trigger for them.
void VorlanthusEditor::mouseDown(const juce::MouseEvent& e)
{
    // Without the focus, keyPressed would not receive the typed shortcuts after a click on the
    // panel.
    grabKeyboardFocus();
    const auto art = artPointFor(e.position);
    const auto hit = hitAtArt(art);
    const auto nowMs = now();

    pressKind = HitKind::None;
    pressName = {};
    pressIndex = -1;
    // Drags keep following this control even when the pointer leaves it, because mouseDrag does no
    // hit test of its own.
    dragKind = hit.kind;
    dragName = hit.name;
    dragIndex = hit.index;
    // Travel left over from an earlier drag must not count towards the first detent of this one.
    encoderRemainder = 0.0f;
    lastDragY = art.y;
    lastDragMs = nowMs;

    switch (hit.kind)
    {
    case HitKind::Key:
        pressKind = HitKind::Key;
        pressName = hit.name;
        model.pressKey(hit.name);
        break;
    case HitKind::Button:
        pressKind = HitKind::Button;
        pressName = hit.name;
        model.cycleButton(hit.name);
        break;
    case HitKind::Reset:
        pressKind = HitKind::Reset;
        model.pressReset();
        break;
    case HitKind::Power:
        pressKind = HitKind::Power;
        model.pressPower();
        break;
    case HitKind::MixUp:
        pressKind = HitKind::MixUp;
        model.cycleButton("MIX_UP");
        break;
    case HitKind::MixDown:
        pressKind = HitKind::MixDown;
        model.cycleButton("MIX_DOWN");
        break;
    case HitKind::InputMute:
        pressKind = HitKind::InputMute;
        // Held, not toggled: releasePress sends the matching false, and it finds out what to let
        // go from pressKind.
        model.holdInputMute(true);
        break;
    case HitKind::ReverbStop:
        pressKind = HitKind::ReverbStop;
        model.holdReverbStop(true);
        break;
    case HitKind::InputLevelFader:
    case HitKind::OutputMixFader:
    {
        // Opened before the jump below can change the value, so that the host sees that change
        // inside the gesture. releasePress closes it.
        if (auto* parameter = parameterFor(hit.name))
            parameter->beginChangeGesture();
        const float capCentre = layout::capY(rawValue(hit.name));
        // With the value at 5 the cap is at 344. A press at 350 stores an offset of 6 and changes
        // nothing, and a drag to 330 then puts the cap at 324. A press at 400 moves the cap there
        // at once, with no offset.
        if (std::abs(art.y - capCentre) < kFaderGrabDistance)
        {
            grabOffset = art.y - capCentre;
        }
        else
        {
            grabOffset = 0.0f;
            setSliderFromArtY(hit.name, art.y);
        }
        break;
    }
    case HitKind::TrimLeft:
    case HitKind::TrimRight:
        // A press alone leaves the trim's value as it is; only the relative movement in mouseDrag
        // changes it.
        if (auto* parameter = parameterFor(hit.name))
            parameter->beginChangeGesture();
        break;
    case HitKind::Knob:
    case HitKind::None:
        break;
    }
    repaint();
}

// Faders follow the pointer's absolute position, while knobs and trims add up the movement since
// the last event. That is why lastDragY and lastDragMs are renewed on every call, whatever is
// being dragged.
void VorlanthusEditor::mouseDrag(const juce::MouseEvent& e)
{
    const float y = e.position.y / scale + layout::kViewY;
    const float dy = lastDragY - y; // positive when moving up
    lastDragY = y;
    const auto nowMs = now();
    const auto dt = nowMs - lastDragMs;
    lastDragMs = nowMs;

    if (layout::isFader(dragKind))
    {
        setSliderFromArtY(dragName, y - grabOffset);
    }
    else if (dragKind == HitKind::Knob)
    {
        // Fast drags turn further per unit; the reverb-time and size knobs accelerate less.
        const float speed = std::abs(dy) / (float)(dt == 0 ? 1u : dt);
        // Speed is in art units per millisecond. Up to 0.25 the factor is 1, at 1.0 it is 4, and
        // from 1.75 on it stays at 7, with no jump between the ranges.
        const float boost = (speed - 0.25f) * 4.0f;
        float factor = boost < 0.0f ? 1.0f : (boost <= 6.0f ? boost + 1.0f : 7.0f);
        if (dragIndex != 0)
            factor = std::min(factor, 2.5f);
        // Comes last so that Shift gives fine control at any speed, replacing the acceleration and
        // its limit.
        if (e.mods.isShiftDown())
            factor = 0.5f;

        const float accumulated = factor * dy + encoderRemainder;
        // The cast truncates towards zero, so both directions behave alike. At factor 1, moving 10
        // units gives one detent and keeps 3; moving -10 gives minus one and keeps -3. Slow drags
        // therefore lose no travel.
        const int detents = (int)(accumulated / kArtUnitsPerDetent);
        if (detents != 0)
        {
            encoderRemainder = accumulated - kArtUnitsPerDetent * (float)detents;
            model.turnEncoder(dragIndex, detents);
        }
        else
        {
            encoderRemainder = accumulated;
        }
    }
    else if (layout::isTrim(dragKind))
    {
        // Moving up 10 units adds 1.5 dB to the current value. Since travel past a limit isn't
        // stored, turning back takes effect at once.
        const float value = juce::jlimit(-20.0f, 6.0f, dy * kTrimDbPerArtUnit + rawValue(dragName));
        setParameterNotifyingHost(dragName, value);
    }
    repaint();
}

void VorlanthusEditor::mouseUp(const juce::MouseEvent&)
{
    releasePress();
    repaint();
}

// Ends whatever mouseDown began. The gesture and the holds have to be closed before the fields are
// cleared, as those fields are the only record of what is open. A second call finds None
// everywhere and does nothing.
void VorlanthusEditor::releasePress()
{
    if (layout::isFader(dragKind) || layout::isTrim(dragKind))
        if (auto* parameter = parameterFor(dragName))
            parameter->endChangeGesture();

    if (pressKind == HitKind::InputMute)
        model.holdInputMute(false);
    if (pressKind == HitKind::ReverbStop)
        model.holdReverbStop(false);

    pressKind = HitKind::None;
    pressName = {};
    pressIndex = -1;
    dragKind = HitKind::None;
    dragName = {};
    dragIndex = -1;
}

void VorlanthusEditor::mouseMove(const juce::MouseEvent& e)
{
    const auto kind = hitAtArt(artPointFor(e.position)).kind;
    if (kind == HitKind::None)
        setMouseCursor(juce::MouseCursor::NormalCursor);
    else if (kind == HitKind::Knob || layout::isTrim(kind))
        setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// JUCE calls this after the second click's mouseUp, so the gesture opened by mouseDown is already
// closed and the one below isn't nested in it.
void VorlanthusEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto hit = hitAtArt(artPointFor(e.position));
    if (!(layout::isFader(hit.kind) || layout::isTrim(hit.kind)))
        return;
    // A gesture of its own, so that hosts recording automation only inside gestures see the reset.
    auto* parameter = parameterFor(hit.name);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    setParameterNotifyingHost(hit.name, defaultValueFor(hit.kind));
    parameter->endChangeGesture();
}

// Turns the control under the pointer, independently of any latched drag.
void VorlanthusEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // A purely horizontal movement counts too, with its sign turned round: before reversal, a
    // negative deltaX means up.
    if (juce::exactlyEqual(wheel.deltaY, 0.0f))
        d = wheel.isReversed ? wheel.deltaX : -wheel.deltaX;
    if (juce::exactlyEqual(d, 0.0f))
        return;

    const int direction = d > 0.0f ? 1 : -1;
    const auto hit = hitAtArt(artPointFor(e.position));
    // Knobs use the wheel's magnitude: 0.5 gives 2 detents, and 0.1 would round to none but still
    // gives 1. Faders and trims use its direction alone, in steps of 0.1 and 0.5 dB.
    if (hit.kind == HitKind::Knob)
        model.turnEncoder(hit.index, direction * std::max(1, juce::roundToInt(std::abs(d) * 4.0f)));
    else if (layout::isFader(hit.kind))
        setParameterNotifyingHost(hit.name, rawValue(hit.name) + 0.1f * (float)direction);
    else if (layout::isTrim(hit.kind))
        setParameterNotifyingHost(hit.name, rawValue(hit.name) + 0.5f * (float)direction);
    repaint();
}

// Returning false leaves the key to other handlers, so true is returned only for keys the panel
// uses. The labels equal the names in layout::keys, so the model gets the same string from typing
// as from a click.
bool VorlanthusEditor::keyPressed(const juce::KeyPress& key)
{
    // Shortcuts with Ctrl, Alt or Cmd are the host's (Ctrl+S saves the project, not a register).
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto c = key.getTextCharacter();
    juce::String label;
    if (c >= '0' && c <= '9')
        label = juce::String::charToString(c);
    else if (c == '.')
        label = ".";
    else if (c == 'c' || c == 'C')
        label = "CLR";
    else if (c == 'f' || c == 'F')
        label = "F";
    else if (c == 'p' || c == 'P')
        label = "PGM";
    else if (c == 'r' || c == 'R')
        label = "REG";
    else if (c == 's' || c == 'S')
        label = "STO";
    else
        return false;

    model.pressKey(label);
    return true;
}

// Takes the height of the cap's centre, not of the pointer. Heights beyond the track's ends give 0
// or 10.
void VorlanthusEditor::setSliderFromArtY(const juce::String& name, float y)
{
    if (parameterFor(name) == nullptr)
        return;
    setParameterNotifyingHost(name, layout::valueAtCapY(y));
}
