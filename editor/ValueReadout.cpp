/*
 * Chooses the control whose value is shown and lays out its text box. The pointer events only
 * record what was hovered, dragged or wheeled and when; compose then asks controlShown for the
 * control, and passes its text, width and area to place. Time comes in with the calls, so a box
 * appears or goes only when compose is called again.
 */
#include "editor/ValueReadout.h"

#include "processor/Parameters.h"

#include <algorithm>

namespace
{
using layout::HitKind;

// Only kind and index count.
bool sameControl(const layout::Hit& a, const layout::Hit& b)
{
    return a.kind == b.kind && a.index == b.index;
}

juce::String decibels(float dB)
{
    // Rounding can leave a minus on zero: -0.04 gives "-0.0", shown as "0.0". The plus starts at
    // 0.05, where the rounded number stops being zero, so 0.04 reads "0.0 dB" and 0.3 reads "+0.3
    // dB".
    const auto number = juce::String(dB, 1);
    return (dB >= 0.05f ? "+" : "") + (number == "-0.0" ? juce::String("0.0") : number) + " dB";
}

// The cap's opaque part around its centre (the picture's columns 17 to 91 and rows 5 to 67).
constexpr float kCapLeft = 37.25f, kCapTop = 32.0f, kCapWidth = 74.0f, kCapHeight = 62.0f;
constexpr float kKnobRadius = 64.0f;
} // namespace

// textHeight needs no comparison, as place derives it from the box's height.
bool ValueReadout::Shown::operator==(const Shown& other) const
{
    return text == other.text && juce::exactlyEqual(box.x, other.box.x) &&
           juce::exactlyEqual(box.y, other.box.y) && juce::exactlyEqual(box.w, other.box.w) &&
           juce::exactlyEqual(box.h, other.box.h);
}

bool ValueReadout::readsOut(HitKind kind)
{
    return kind == HitKind::Knob || layout::isFader(kind) || layout::isTrim(kind);
}

juce::String ValueReadout::textFor(const layout::Hit& hit, const Values& values)
{
    if (hit.kind == HitKind::Knob)
    {
        if (hit.index == 0)
            return "PRE-DELAY " + juce::String(values.predelayMs) + " ms";
        if (hit.index == 1)
            return "REVERB TIME " + parameterTable::reverbTimeText(values.reverbTime);
        return "SIZE " + juce::String(values.size) + " m";
    }
    if (hit.kind == HitKind::InputLevelFader)
        return "INPUT LEVEL " + juce::String(values.inputLevel, 1);
    if (hit.kind == HitKind::OutputMixFader)
        return "OUTPUT MIX " + juce::String(values.outputMix, 1);
    if (hit.kind == HitKind::TrimLeft)
        return "OUT LEVEL L " + decibels(values.trimL);
    if (hit.kind == HitKind::TrimRight)
        return "OUT LEVEL R " + decibels(values.trimR);
    return {};
}

// Call it only for a kind that readsOut accepts: whatever is neither a knob, a fader nor the left
// trim is taken for the right trim. compose checks this first.
layout::Rect ValueReadout::controlArea(const layout::Hit& hit, const Values& values)
{
    if (hit.kind == HitKind::Knob)
    {
        const auto centre = layout::knobs[(size_t)juce::jlimit(0, 2, hit.index)];
        return {centre.x - kKnobRadius, centre.y - kKnobRadius, 2 * kKnobRadius, 2 * kKnobRadius};
    }
    if (layout::isFader(hit.kind))
    {
        const bool input = hit.kind == HitKind::InputLevelFader;
        const float x = input ? layout::kInputLevelFaderX : layout::kOutputMixFaderX;
        // A fader's area follows its value, so the read-out travels with the cap.
        const float y = layout::capY(input ? values.inputLevel : values.outputMix);
        return {x - kCapLeft, y - kCapTop, kCapWidth, kCapHeight};
    }
    const auto centre = hit.kind == HitKind::TrimLeft ? layout::trimL : layout::trimR;
    const float r = layout::kTrimHitRadius;
    return {centre.x - r, centre.y - r, 2 * r, 2 * r};
}

// Measures each control's widest text once, as width per unit of text height, and keeps it; 0
// marks a slot not yet measured. Using the widest text keeps the box from changing width as the
// value changes. The slots 3 and up count on the fader and trim kinds standing next to each other
// in HitKind, starting with InputLevelFader.
float ValueReadout::widthPerHeight(const layout::Hit& hit) const
{
    if (!readsOut(hit.kind))
        return 0.0f;
    // Knobs 0 to 2, then the faders and the trims.
    const auto slot = (size_t)(hit.kind == HitKind::Knob ? juce::jlimit(0, 2, hit.index)
                                                         : 3 + (int)hit.kind - (int)HitKind::InputLevelFader);
    if (measuredWidthPerHeight[slot] > 0.0f)
        return measuredWidthPerHeight[slot];
    // The longest each control's text gets: "Infinite", "10.0", "-18.8 dB".
    Values widest;
    widest.predelayMs = 888;
    widest.reverbTime = 99.0f;
    widest.size = 88;
    widest.inputLevel = widest.outputMix = 10.0f;
    widest.trimL = widest.trimR = -18.8f;
    measuredWidthPerHeight[slot] =
        juce::GlyphArrangement::getStringWidth(font, textFor(hit, widest)) / kMeasuringHeight;
    return measuredWidthPerHeight[slot];
}

ValueReadout::Shown ValueReadout::place(const juce::String& text, float textWidthPerHeight,
                                        const layout::Rect& control, float scale, int editorHeight)
{
    // As tall as the size overlay in editor units, whatever the panel's size.
    const float h = juce::jlimit(20.0f, 34.0f, 0.045f * (float)editorHeight) / scale;
    // All in art units from here: an editor 600 high at scale 0.5 gives h 27 / 0.5 = 54, text 29.7
    // high and a gap of 13.5.
    const float textHeight = 0.55f * h;
    const float w = textWidthPerHeight * textHeight + 0.9f * h;
    const float gap = 0.25f * h;
    const float left = layout::kViewX, top = layout::kViewY;
    const float right = left + (float)layout::kViewWidth, bottom = top + (float)layout::kViewHeight;

    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a box too wide for the view then starts at the left gap.
    float x = std::clamp(control.centreX() - 0.5f * w, left + gap, std::max(left + gap, right - gap - w));
    // Above the control by preference; if that would pass the top gap, below it, but no lower than
    // the bottom gap allows.
    float y = control.y - gap - h;
    if (y < top + gap)
        y = std::min(control.y + control.h + gap, bottom - gap - h);
    return {text, {x, y, w, h}, textHeight};
}

void ValueReadout::hover(const layout::Hit& hit, juce::uint32 nowMs)
{
    // Moving about on one control keeps the first time, so the delay runs on; only a new control,
    // or coming back after leave, restarts it.
    if (!hovering || !sameControl(hit, hovered))
        hoverSinceMs = nowMs;
    hovered = hit;
    hovering = true;
}

void ValueReadout::leave()
{
    hovering = false;
}

void ValueReadout::dragStarted(const layout::Hit& hit)
{
    // Dragging something without a read-out leaves this false, so dragEnded won't make it linger.
    dragging = readsOut(hit.kind);
    dragged = hit;
}

void ValueReadout::dragEnded(juce::uint32 nowMs)
{
    if (!dragging)
        return;
    dragging = false;
    used = dragged;
    // The released control stays shown for kLingerMs, even if the pointer has moved elsewhere.
    usedUntil.setAt(nowMs + kLingerMs);
}

void ValueReadout::wheeled(const layout::Hit& hit, juce::uint32 nowMs)
{
    if (!readsOut(hit.kind))
        return;
    used = hit;
    // Each further wheel step starts the time afresh, so the value stays up during a long scroll.
    usedUntil.setAt(nowMs + kLingerMs);
}

layout::Hit ValueReadout::controlShown(juce::uint32 nowMs) const
{
    // A drag wins over a control just used, and that one over a hovered control.
    if (dragging)
        return dragged;
    if (usedUntil.pending(nowMs))
        return used;
    // The unsigned difference stays right when the millisecond counter wraps: 5 minus 0xFFFFFFFB
    // is 10.
    if (hovering && readsOut(hovered.kind) && nowMs - hoverSinceMs >= kHoverDelayMs)
        return hovered;
    return {};
}

ValueReadout::Shown ValueReadout::compose(juce::uint32 nowMs, const Values& values, float scale,
                                          int editorHeight) const
{
    const auto hit = controlShown(nowMs);
    // The empty result has no text, which the renderer takes as nothing to draw.
    if (!readsOut(hit.kind))
        return {};
    return place(textFor(hit, values), widthPerHeight(hit), controlArea(hit, values), scale, editorHeight);
}
