#pragma once

#include "editor/Layout.h"
#include "processor/Deadline.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The value read-outs: while a knob, fader or trim is dragged, just after it is wheeled or dragged,
// and while the pointer rests on it, a small box beside it gives its value in its own unit. The box
// sits above the control (below it where the panel ends), never over it. Message thread.
class ValueReadout
{
public:
    // The pointer must rest on a control this long before its value shows.
    static constexpr juce::uint32 kHoverDelayMs = 350;
    // After a wheel notch or the end of a drag the value stays this long.
    static constexpr juce::uint32 kLingerMs = 1200;

    // The values the read-outs give, as the panel plays them (the knobs' program-limited).
    struct Values
    {
        int predelayMs = 0;
        float reverbTime = 0.0f;
        int size = 0;
        float inputLevel = 0.0f, outputMix = 0.0f, trimL = 0.0f, trimR = 0.0f;
    };

    // What shows: a text in a box, in art units; an empty text shows nothing.
    struct Shown
    {
        juce::String text;
        layout::Rect box{};
        float textHeight = 0.0f;

        bool operator==(const Shown& other) const;
        bool operator!=(const Shown& other) const { return !(*this == other); }
    };

    static bool readsOut(layout::HitKind kind);
    // The control's value as the read-out writes it: "PRE-DELAY 120 ms", "OUTPUT MIX 4.0",
    // "OUT LEVEL L -1.5 dB".
    static juce::String textFor(const layout::Hit& hit, const Values& values);
    // The art area of the control the box keeps clear of (for a fader, its cap where it stands now).
    static layout::Rect controlArea(const layout::Hit& hit, const Values& values);
    // The width of the control's widest text in the read-out's type, per unit of its height: the box
    // keeps its width while the value changes. Measured once per control, as type is slow to measure
    // on some systems.
    float widthPerHeight(const layout::Hit& hit) const;
    // Where the box for a text goes beside a control, for a panel `scale` editor units per art unit
    // and `editorHeight` editor units tall.
    static Shown place(const juce::String& text, float textWidthPerHeight, const layout::Rect& control,
                       float scale, int editorHeight);

    //==== what the pointer does
    void hover(const layout::Hit& hit, juce::uint32 nowMs);
    void leave();
    void dragStarted(const layout::Hit& hit);
    void dragEnded(juce::uint32 nowMs);
    void wheeled(const layout::Hit& hit, juce::uint32 nowMs);

    // The control whose value shows at nowMs; kind None when none.
    layout::Hit controlShown(juce::uint32 nowMs) const;
    // The read-out at nowMs.
    Shown compose(juce::uint32 nowMs, const Values& values, float scale, int editorHeight) const;

private:
    layout::Hit hovered, dragged, used;
    bool hovering = false, dragging = false;
    juce::uint32 hoverSinceMs = 0;
    Deadline usedUntil;

    static constexpr float kMeasuringHeight = 100.0f;
    juce::Font font{juce::FontOptions(kMeasuringHeight)};
    mutable std::array<float, 7> measuredWidthPerHeight{}; // 0 until measured; see widthPerHeight
};
