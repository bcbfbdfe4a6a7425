#pragma once

#include "editor/Layout.h"

#include <juce_core/juce_core.h>

// The panel played with mouse and keyboard: a hit from layout::hitAt in, model calls and parameter
// changes out. It holds the press under way (what shows pressed, what is held, which gesture the host
// sees open) and the drag laws of knobs, faders and trims. Message thread.
class PanelGestures
{
public:
    // What the gestures act on: the panel model's keys, buttons and encoders, and the parameters the
    // faders and trims move. A missing parameter reads 0 and ignores changes.
    class Controls
    {
    public:
        virtual ~Controls() = default;
        virtual void pressKey(const juce::String& label) = 0;
        virtual void cycleButton(const juce::String& name) = 0;
        virtual void pressReset() = 0;
        virtual void pressPower() = 0;
        virtual void holdInputMute(bool held) = 0;
        virtual void holdReverbStop(bool held) = 0;
        virtual void turnEncoder(int knob, int detents) = 0;

        virtual float value(const juce::String& parameterId) const = 0;
        // A user's change, as the host sees it.
        virtual void setValue(const juce::String& parameterId, float plainValue) = 0;
        virtual void beginGesture(const juce::String& parameterId) = 0;
        virtual void endGesture(const juce::String& parameterId) = 0;
    };

    explicit PanelGestures(Controls& controlsToPlay) : controls(controlsToPlay) {}

    // A button goes down at an art point.
    void press(const layout::Hit& hit, layout::Point art, juce::uint32 nowMs);
    // The pointer moves to art y with the button down; fine turns knobs at half speed.
    void drag(float artY, juce::uint32 nowMs, bool fine);
    // Ends the press: held buttons let go, a fader or trim gesture ends. Also when the panel closes.
    void release();
    // Back to the default value, for faders and trims.
    void doubleClick(const layout::Hit& hit);
    // A wheel movement over a hit, in the wheel's units (positive is up).
    void wheel(const layout::Hit& hit, float delta);
    // A typed character: the keypad's key for it, or false when it plays none.
    bool typeCharacter(juce::juce_wchar character);

    // Whether a press is under way, from its button going down until release.
    bool isUnderWay() const { return dragKind != layout::HitKind::None; }
    // What shows pressed.
    layout::HitKind getPressKind() const { return pressKind; }
    const juce::String& getPressName() const { return pressName; }

    // The knob's turn per art unit of drag at a drag speed in art units per millisecond: faster drags
    // turn further, the reverb-time and size knobs accelerate less, and fine drags turn at half speed.
    static float knobDragFactor(int knob, float unitsPerMs, bool fine);
    static constexpr float kArtUnitsPerDetent = 7.0f;
    static constexpr float kFaderGrabDistance = 30.0f;
    static constexpr float kTrimDbPerArtUnit = 0.15f;

private:
    void setFaderFromArtY(const juce::String& id, float y);

    Controls& controls;
    layout::HitKind pressKind = layout::HitKind::None;
    juce::String pressName;
    layout::HitKind dragKind = layout::HitKind::None;
    juce::String dragName;
    int dragIndex = -1;
    float encoderRemainder = 0.0f, lastDragY = 0.0f, grabOffset = 0.0f;
    juce::uint32 lastDragMs = 0;
};
