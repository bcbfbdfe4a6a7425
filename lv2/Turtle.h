#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The LV2 bundle's Turtle files, written from a processor instance so that ports, ranges, labels
// and presets always follow the processor's own parameter and program tables.
namespace lv2turtle
{
struct Texts
{
    juce::String manifest; // manifest.ttl: plug-in, UI and presets, pointing at the others
    juce::String plugin;   // dsp.ttl: ports, class, version, maintainer
    juce::String ui;       // ui.ttl: the panel as an X11 UI
    juce::String presets;  // presets.ttl: the host programs as presets
};

// binaryName: the module's file name inside the bundle. Selects programs on the processor.
Texts describe(juce::AudioProcessor& processor, const juce::String& binaryName);

// Writes the four files into bundleDir; false (with a message on stderr) when one cannot be written.
bool write(const Texts& texts, const juce::File& bundleDir);

// A number as Turtle reads it back to the same float, as short as that allows.
juce::String number(float value);
} // namespace lv2turtle
