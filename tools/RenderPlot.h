// PNG plot of octave-band energy-decay curves, drawn with JUCE's graphics.
#pragma once

#include "DecayAnalysis.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Draws the curves with each band's T30 in the legend and writes the PNG. Returns false when the
// file cannot be written.
bool writeDecayPlot(const juce::File& pngFile, const std::vector<decay::BandDecay>& bands, double sampleRate,
                    const juce::String& title);
