#pragma once

#include "processor/VorlanthusProcessor.h"

// Plays blocks of constant levels through the processor, so its audio path publishes them as the
// input peaks the meters read, as while a signal plays.
constexpr int kInputSignalBlock = 2048;

// One frame is enough for the peak, and keeps the engine's share out of what is measured.
inline void playInputLevels(VorlanthusProcessor& processor, float left, float right, int frames = 1)
{
    juce::AudioBuffer<float> block(2, frames);
    juce::FloatVectorOperations::fill(block.getWritePointer(0), left, frames);
    juce::FloatVectorOperations::fill(block.getWritePointer(1), right, frames);
    juce::MidiBuffer midi;
    processor.processBlock(block, midi);
}

// Prepares the processor and lets its input-level ramp settle, so later levels arrive unscaled.
inline void prepareForInputLevels(VorlanthusProcessor& processor)
{
    processor.prepareToPlay(44100.0, kInputSignalBlock);
    playInputLevels(processor, 0.0f, 0.0f, kInputSignalBlock);
}
