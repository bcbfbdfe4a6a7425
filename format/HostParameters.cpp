// The processor's parameters as our format wrappers show them to a host.
#include "format/HostParameters.h"

#include "processor/ParameterIds.h"

namespace
{
bool isStepped(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto whole = [](float x) { return juce::exactlyEqual(x, std::round(x)); };
    // A range counts as stepped only when its interval and its start are both whole: start 0 with
    // interval 5 gives 0, 5, 10, while start 0.5 with interval 1 gives 0.5, 1.5 and is not
    // stepped.
    return parameter.isDiscrete() || parameter.isBoolean() ||
           (range.interval >= 1.0f && whole(range.interval) && whole(range.start));
}
} // namespace

HostParameters::HostParameters(juce::AudioProcessor& processor, size_t formatSlots)
{
    const auto& all = processor.getParameters();
    slotOfIndex.assign((size_t)all.size(), -1);
    // The inner minimum keeps the unsigned subtraction from wrapping: 1 format slot leaves 31 for
    // parameters, 40 leave 0.
    const size_t slots = kMaxSlots - std::min(formatSlots, kMaxSlots);
    for (auto* parameter : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || entries.size() >= slots)
            continue;
        // The size before the push is the new entry's slot, so this must come ahead of push_back.
        // Skipped parameters use up no slot and keep their -1.
        slotOfIndex[(size_t)parameter->getParameterIndex()] = (int)entries.size();
        entries.push_back({juce::VST3ClientExtensions::convertJuceParameterId(ranged->getParameterID(), true),
                           ranged, isStepped(*ranged)});
    }
    // Debug builds stop here when a parameter was left out, being not ranged or past the last
    // slot; release builds go on without it.
    jassert(entries.size() == (size_t)all.size());
}

int HostParameters::slotOfNumber(uint32_t number) const
{
    for (size_t slot = 0; slot < entries.size(); ++slot)
        if (entries[slot].number == number)
            return (int)slot;
    return -1;
}

// -1 answers both an index out of bounds and a parameter that got no slot.
int HostParameters::slotOfProcessorIndex(int processorIndex) const
{
    return processorIndex >= 0 && (size_t)processorIndex < slotOfIndex.size()
               ? slotOfIndex[(size_t)processorIndex]
               : -1;
}

double HostParameters::plainValue(const juce::RangedAudioParameter& parameter)
{
    // The typed parameters give their plain value themselves, a choice its index. Other types fall
    // through to the conversion from 0..1, which can round.
    if (auto* p = dynamic_cast<const juce::AudioParameterFloat*>(&parameter))
        return p->get();
    if (auto* p = dynamic_cast<const juce::AudioParameterInt*>(&parameter))
        return p->get();
    if (auto* p = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return p->getIndex();
    if (auto* p = dynamic_cast<const juce::AudioParameterBool*>(&parameter))
        return p->get() ? 1.0 : 0.0;
    return parameter.convertFrom0to1(parameter.getValue());
}

double HostParameters::defaultPlainValue(size_t slot) const
{
    // The default as written in the table, not by way of its normalised float (2.5 s would read
    // 2.4999997).
    const auto& parameter = *entries[slot].parameter;
    if (const auto* row = parameterIds::find(parameter.getParameterID().toRawUTF8()))
        return (double)row->defaultValue;
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}

juce::String HostParameters::text(size_t slot, float plain, int maximumLength) const
{
    const auto& parameter = *entries[slot].parameter;
    // The length limit goes to the value's text alone; the unit is added afterwards, so the result
    // can be longer.
    auto text = parameter.getText(parameter.convertTo0to1(plain), maximumLength);
    if (const auto unit = parameter.getLabel(); unit.isNotEmpty())
        text << " " << unit;
    return text;
}

double HostParameters::valueForText(size_t slot, const juce::String& text) const
{
    const auto& parameter = *entries[slot].parameter;
    return parameter.convertFrom0to1(parameter.getValueForText(text));
}
