#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The processor's parameters as our format wrappers show them to a host, in the processor's order
// (the LV2's control ports, the CLAP's parameter list): each with the VST3's number for it, whether
// it is stepped, its plain value and its texts.
class HostParameters
{
public:
    // The most slots a format has for parameters and controls of its own: one bit each in the masks
    // that follow the panel's edits and a host's gestures.
    static constexpr size_t kMaxSlots = 32;
    // Normalised values closer than this are the same setting: to the formats and the Turtle writer.
    static constexpr float kSameValue = 1.0e-7f;

    struct Entry
    {
        uint32_t number = 0; // the VST3's parameter number: made from the ID, never from the place
        juce::RangedAudioParameter* parameter = nullptr;
        bool stepped = false; // whole numbers only: choices, switches, sizes and times in whole units
    };

    // The processor's parameters, in as many slots as kMaxSlots leaves beside `formatSlots` controls
    // of the format's own.
    explicit HostParameters(juce::AudioProcessor& processor, size_t formatSlots = 0);

    size_t size() const { return entries.size(); }
    const Entry& operator[](size_t slot) const { return entries[slot]; }
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

    // The slot of the parameter with this number, or of the processor's parameter index; -1 for none.
    int slotOfNumber(uint32_t number) const;
    int slotOfProcessorIndex(int processorIndex) const;

    static bool sameSetting(float normalised, float otherNormalised)
    {
        return std::abs(normalised - otherNormalised) <= kSameValue;
    }
    // The value as the parameter holds it, not by way of its normalised form.
    static double plainValue(const juce::RangedAudioParameter& parameter);
    double plainValue(size_t slot) const { return plainValue(*entries[slot].parameter); }
    double defaultPlainValue(size_t slot) const;
    // The VST3's text for a plain value, with the unit the VST3 shows beside it.
    juce::String text(size_t slot, float plain, int maximumLength) const;
    // The plain value a text names, as the VST3 reads it.
    double valueForText(size_t slot, const juce::String& text) const;

private:
    std::vector<Entry> entries;
    std::vector<int> slotOfIndex; // by the processor's parameter index; -1 for none
};
