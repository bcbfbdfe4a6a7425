#pragma once

#include "editor/KnobAnimation.h"
#include "editor/Layout.h"
#include "editor/MeterBallistics.h"
#include "editor/PanelControls.h"
#include "editor/PanelGestures.h"
#include "editor/PanelMenu.h"
#include "editor/PanelRefresh.h"
#include "editor/PanelRenderer.h"
#include "editor/PanelSizeConstrainer.h"
#include "editor/TickSchedule.h"
#include "editor/ValueReadout.h"
#include "processor/VorlanthusProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The front panel: one picture of the unit with its moving parts painted over it, played with the
// mouse and the computer keyboard. It has no child controls; every gesture is resolved by layout::hitAt.
// The component owns the panel's parts and wires them: JUCE's callbacks come in here and go on to
// the gestures, the tick (every 22 ms, at the display's refresh) feeds the knobs and meters and asks
// the refresh what to repaint, and a paint hands the renderer one view of what to show.
class VorlanthusEditor : public juce::AudioProcessorEditor, private PanelMenu::Actions
{
public:
    explicit VorlanthusEditor(VorlanthusProcessor& processorToControl);
    ~VorlanthusEditor() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    // The tick: displays, knob easing, meter ballistics, and the repaint of what changed.
    void tick();

    //==== what the panel shows; for tests and tools
    float getScale() const { return scale; }
    float getKnobAngle(int knob) const { return knobs.angle(knob); }
    float getMeterLevel(int channel) const { return meters.level(channel); }
    float getMeterPeak(int channel) const { return meters.peak(channel); }
    layout::HitKind getPressKind() const { return gestures.getPressKind(); }
    const juce::String& getPressName() const { return gestures.getPressName(); }
    const PanelModel::Display& getShown() const { return refresh.lastView().shown; }
    // The value read-out the last tick showed; an empty text when none.
    const ValueReadout::Shown& getReadout() const { return refresh.lastView().readout; }
    int getSizeOverlayTicks() const { return refresh.getSizeOverlayTicks(); }
    // Where the size overlay shows after a resize, in editor coordinates.
    juce::Rectangle<int> getSizeOverlayArea() const;
    // Whether meter row `row` of `channel` is lit at counter value nowMs.
    bool meterRowLit(int channel, int row, juce::uint32 nowMs) const;
    // Whether the last tick asked for a repaint; idle ticks leave the panel alone.
    bool lastTickRepainted() const { return refresh.lastTickRepainted(); }
    // The right-click menu as it would open now, and an item of it chosen.
    juce::PopupMenu buildMenu() const { return menu.build(); }
    void chooseMenuItem(int itemId) { menu.perform(itemId); }

private:
    // Ticks ride the display refresh the window already has, rather than a timer of their own: a
    // panel with nothing to do wakes nobody.
    void onDisplayRefresh();
    // What the panel shows now, with the displays as of the last tick.
    PanelView composeView(const PanelModel::Display& shown, juce::uint32 nowMs) const;
    layout::Point artPointFor(juce::Point<float> editorPoint) const;
    layout::Hit hitFor(juce::Point<float> editorPoint) const;
    ValueReadout::Values readoutValues() const;
    void repaintArt(const layout::Rect& art);
    // The panel's millisecond counter, shared with the model so tests can substitute one clock.
    juce::uint32 now() const { return model.now(); }
    void showMenu(const juce::MouseEvent& e);

    //==== the menu's actions
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    float currentScale() const override { return scale; }
    void setScale(float newScale) override;
    void openGuide() override;

    VorlanthusProcessor& vorlanthusProcessor;
    PanelModel& model;
    const RawParameters& raw;
    PanelControls controls;
    PanelGestures gestures;
    KnobAnimation knobs;
    MeterBallistics meters;
    PanelRefresh refresh;
    ValueReadout readout;
    PanelRenderer renderer;
    UndoHistory& undoHistory;
    PanelMenu menu{*this};
    PanelSizeConstrainer sizeConstrainer;
    float scale = 0.55f;
    bool constructing = true;
    TickSchedule tickSchedule;
    juce::VBlankAttachment displayRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorlanthusEditor)
};
