/*
 * Turns pointer, wheel and keyboard input into calls on Controls. press records what was hit, and
 * drag and release act on that record rather than on what lies under the pointer later, so the
 * order is press, then drags, then release. doubleClick, wheel and typeCharacter leave that record
 * alone and can come at any time.
 */
#include "editor/PanelGestures.h"

#include <algorithm>
#include <cmath>

namespace
{
using layout::HitKind;

// doubleClick lets only faders and trims through, so whatever is not a fader here is a trim.
float defaultValueFor(HitKind kind)
{
    if (kind == HitKind::InputLevelFader)
        return 5.0f;
    if (kind == HitKind::OutputMixFader)
        return 4.0f;
    return 0.0f; // trims: 0 dB
}
} // namespace

void PanelGestures::press(const layout::Hit& hit, layout::Point art, juce::uint32 nowMs)
{
    // Faders, trims and knobs leave this at None, so they are dragged without showing as pressed.
    pressKind = HitKind::None;
    pressName = {};
    dragKind = hit.kind;
    dragName = hit.name;
    dragIndex = hit.index;
    encoderRemainder = 0.0f;
    lastDragY = art.y;
    lastDragMs = nowMs;

    switch (hit.kind)
    {
    case HitKind::Key:
        pressKind = HitKind::Key;
        pressName = hit.name;
        controls.pressKey(hit.name);
        break;
    case HitKind::Button:
        pressKind = HitKind::Button;
        pressName = hit.name;
        controls.cycleButton(hit.name);
        break;
    case HitKind::Reset:
        pressKind = HitKind::Reset;
        controls.pressReset();
        break;
    case HitKind::Power:
        pressKind = HitKind::Power;
        controls.pressPower();
        break;
    case HitKind::MixUp:
        pressKind = HitKind::MixUp;
        controls.cycleButton("MIX_UP");
        break;
    case HitKind::MixDown:
        pressKind = HitKind::MixDown;
        controls.cycleButton("MIX_DOWN");
        break;
    case HitKind::InputMute:
        pressKind = HitKind::InputMute;
        controls.holdInputMute(true);
        break;
    case HitKind::ReverbStop:
        pressKind = HitKind::ReverbStop;
        controls.holdReverbStop(true);
        break;
    case HitKind::InputLevelFader:
    case HitKind::OutputMixFader:
    {
        // The gesture opens before the jump below, so the host sees that change inside it.
        controls.beginGesture(dragName);
        // Grabbed near the cap it moves with the pointer; elsewhere it jumps there.
        const float capCentre = layout::capY(controls.value(dragName));
        // With the cap centre at 300, a press at 310 stores an offset of 10 and leaves the value
        // alone; a press at 340 moves the cap there at once.
        if (std::abs(art.y - capCentre) < kFaderGrabDistance)
        {
            grabOffset = art.y - capCentre;
        }
        else
        {
            grabOffset = 0.0f;
            setFaderFromArtY(dragName, art.y);
        }
        break;
    }
    case HitKind::TrimLeft:
    case HitKind::TrimRight:
        controls.beginGesture(dragName);
        break;
    case HitKind::Knob:
    case HitKind::None:
        break;
    }
}

float PanelGestures::knobDragFactor(int knob, float unitsPerMs, bool fine)
{
    if (fine)
        return 0.5f;
    // Up to 0.25 units per ms the factor is 1; 0.5 gives 2, and 1.75 or more gives 7. Knobs other
    // than 0 level off at 2.5, reached at 0.625.
    const float boost = (unitsPerMs - 0.25f) * 4.0f;
    const float factor = boost < 0.0f ? 1.0f : (boost <= 6.0f ? boost + 1.0f : 7.0f);
    return knob != 0 ? std::min(factor, 2.5f) : factor;
}

void PanelGestures::drag(float y, juce::uint32 nowMs, bool fine)
{
    const float dy = lastDragY - y; // positive when moving up
    lastDragY = y;
    // Unsigned subtraction still gives the right interval when the millisecond counter wraps.
    const auto dt = nowMs - lastDragMs;
    lastDragMs = nowMs;

    if (layout::isFader(dragKind))
    {
        setFaderFromArtY(dragName, y - grabOffset);
    }
    else if (dragKind == HitKind::Knob)
    {
        // Two moves within the same millisecond count as one millisecond apart, which avoids a
        // division by zero.
        const float speed = std::abs(dy) / (float)(dt == 0 ? 1u : dt);
        const float accumulated = knobDragFactor(dragIndex, speed, fine) * dy + encoderRemainder;
        // The cast truncates towards zero and the rest is carried on: 10 accumulated units give
        // one detent and leave 3, and -10 give -1 and leave -3. Slow drags therefore add up
        // instead of being lost.
        const int detents = (int)(accumulated / kArtUnitsPerDetent);
        if (detents != 0)
        {
            encoderRemainder = accumulated - kArtUnitsPerDetent * (float)detents;
            controls.turnEncoder(dragIndex, detents);
        }
        else
        {
            encoderRemainder = accumulated;
        }
    }
    else if (layout::isTrim(dragKind))
    {
        // Trims move relative to their current value: 20 units up add 3 dB. Clamping at every move
        // means that reversing at an end stop takes effect at once.
        const float value = juce::jlimit(-20.0f, 6.0f, dy * kTrimDbPerArtUnit + controls.value(dragName));
        controls.setValue(dragName, value);
    }
}

void PanelGestures::release()
{
    if (layout::isFader(dragKind) || layout::isTrim(dragKind))
        controls.endGesture(dragName);

    if (pressKind == HitKind::InputMute)
        controls.holdInputMute(false);
    if (pressKind == HitKind::ReverbStop)
        controls.holdReverbStop(false);

    // Clearing the record makes a second release harmless: no gesture is ended twice and no hold
    // is let go twice.
    pressKind = HitKind::None;
    pressName = {};
    dragKind = HitKind::None;
    dragName = {};
    dragIndex = -1;
}

void PanelGestures::doubleClick(const layout::Hit& hit)
{
    if (!(layout::isFader(hit.kind) || layout::isTrim(hit.kind)))
        return;
    // A gesture of its own, so that hosts recording automation only inside gestures see the reset.
    const juce::String id(hit.name);
    controls.beginGesture(id);
    controls.setValue(id, defaultValueFor(hit.kind));
    controls.endGesture(id);
}

void PanelGestures::wheel(const layout::Hit& hit, float delta)
{
    if (juce::exactlyEqual(delta, 0.0f))
        return;
    const int direction = delta > 0.0f ? 1 : -1;
    const juce::String id(hit.name);
    // Small wheel movements still turn one detent: a delta of 0.1 rounds to 0 and is raised to 1,
    // while 0.5 gives 2.
    if (hit.kind == HitKind::Knob)
        controls.turnEncoder(hit.index, direction * std::max(1, juce::roundToInt(std::abs(delta) * 4.0f)));
    else if (layout::isFader(hit.kind))
        controls.setValue(id, controls.value(id) + 0.1f * (float)direction);
    else if (layout::isTrim(hit.kind))
        controls.setValue(id, controls.value(id) + 0.5f * (float)direction);
}

bool PanelGestures::typeCharacter(juce::juce_wchar c)
{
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

    controls.pressKey(label);
    return true;
}

void PanelGestures::setFaderFromArtY(const juce::String& id, float y)
{
    controls.setValue(id, layout::valueAtCapY(y));
}
