#pragma once

#include "editor/PanelGestures.h"
#include "processor/VorlanthusProcessor.h"

// The gestures' controls on a real processor: its panel model, and its parameters as the host sees
// them (values announced, change gestures opened and closed). Message thread.
class PanelControls final : public PanelGestures::Controls
{
public:
    explicit PanelControls(VorlanthusProcessor& processorToPlay);

    void pressKey(const juce::String& label) override { model.pressKey(label); }
    void cycleButton(const juce::String& name) override { model.cycleButton(name); }
    void pressReset() override { model.pressReset(); }
    void pressPower() override { model.pressPower(); }
    void holdInputMute(bool held) override { model.holdInputMute(held); }
    void holdReverbStop(bool held) override { model.holdReverbStop(held); }
    void turnEncoder(int knob, int detents) override { model.turnEncoder(knob, detents); }

    float value(const juce::String& parameterId) const override;
    void setValue(const juce::String& parameterId, float plainValue) override;
    void beginGesture(const juce::String& parameterId) override;
    void endGesture(const juce::String& parameterId) override;

private:
    juce::RangedAudioParameter* parameterFor(const juce::String& id) const;

    juce::AudioProcessorValueTreeState& parameters;
    PanelModel& model;
};
