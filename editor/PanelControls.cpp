/*
 * Connects panel gestures to the processor's JUCE parameters. Reads take the current raw value in
 * plain units, while writes are announced to the host. Each call looks its parameter up by ID, and
 * a failed lookup ends it without effect.
 */
#include "editor/PanelControls.h"

PanelControls::PanelControls(VorlanthusProcessor& processorToPlay)
    : parameters(processorToPlay.getParameterState()), model(processorToPlay.getModel())
{
}

juce::RangedAudioParameter* PanelControls::parameterFor(const juce::String& id) const
{
    return parameters.getParameter(id);
}

float PanelControls::value(const juce::String& parameterId) const
{
    if (auto* raw = parameters.getRawParameterValue(parameterId))
        return raw->load();
    return 0.0f;
}

void PanelControls::setValue(const juce::String& parameterId, float plainValue)
{
    // setValueNotifyingHost expects a normalised value, hence the conversion from plain units.
    if (auto* parameter = parameterFor(parameterId))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void PanelControls::beginGesture(const juce::String& parameterId)
{
    if (auto* parameter = parameterFor(parameterId))
        parameter->beginChangeGesture();
}

void PanelControls::endGesture(const juce::String& parameterId)
{
    if (auto* parameter = parameterFor(parameterId))
        parameter->endChangeGesture();
}
