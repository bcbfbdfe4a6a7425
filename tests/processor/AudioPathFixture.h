/*
 * Feeds a processor generated input block by block and gathers what it plays into one stereo
 * buffer to measure. The static functions take the processor as an argument, so a test can drive
 * several side by side; the others use the fixture's own. A processor must be prepared before it
 * runs. It carries its state from one run to the next, while the input index starts again at 0.
 */
#pragma once

// A processor driven the way a host drives it, for the tests of the audio path.
#include "processor/VorlanthusProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// Drives a processor the way a host does: prepare, then blocks, parameters set between blocks.
class AudioPathFixture : public ::testing::Test
{
protected:
    VorlanthusProcessor processor;
    juce::MidiBuffer midi;

    void prepare(int blockSize = kBlock, double rate = kRate) { prepareOn(processor, blockSize, rate); }

    static void prepareOn(VorlanthusProcessor& p, int blockSize = kBlock, double rate = kRate)
    {
        // prepareToPlay does not set these in the JUCE base class, so getSampleRate() and
        // getBlockSize() would be stale without this.
        p.setRateAndBufferSizeDetails(rate, blockSize);
        p.prepareToPlay(rate, blockSize);
    }

    // Runs `frames` samples in blocks; input(i, channel) gives the host's input sample.
    template <typename Input>
    juce::AudioBuffer<float> run(int frames, Input input, int blockSize = kBlock, int channels = 2)
    {
        return runOn(processor, frames, input, blockSize, channels);
    }

    template <typename Input>
    static juce::AudioBuffer<float> runOn(VorlanthusProcessor& p, int frames, Input input,
                                          int blockSize = kBlock, int channels = 2)
    {
        juce::MidiBuffer noMidi;
        juce::AudioBuffer<float> out(2, frames);
        juce::AudioBuffer<float> block(channels, blockSize);
        for (int start = 0; start < frames; start += blockSize)
        {
            const int n = std::min(blockSize, frames - start);
            // The last block may be shorter: 200 frames in blocks of 64 play as 64, 64, 64 and 8.
            block.setSize(channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample(c, i, input(start + i, c));
            p.processBlock(block, noMidi);
            // With one channel, both sides of the output get channel 0.
            for (int c = 0; c < 2; ++c)
                out.copyFrom(c, start, block, std::min(c, channels - 1), 0, n);
        }
        return out;
    }

    juce::AudioBuffer<float> runSilence(int frames)
    {
        return run(frames, [](int, int) { return 0.0f; });
    }

    // A sum of squares, not a mean, so it grows with the length measured.
    static float energy(const juce::AudioBuffer<float>& b, int channel, int from = 0)
    {
        double sum = 0;
        for (int i = from; i < b.getNumSamples(); ++i)
            sum += (double)b.getSample(channel, i) * b.getSample(channel, i);
        return (float)sum;
    }

    static bool allFinite(const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (!std::isfinite(b.getSample(c, i)))
                    return false;
        return true;
    }

    // Repeatable, so two processors can hear the same input; within 0.25 either way, and 0 at i =
    // 0.
    static float noise(int i, int c)
    {
        return 0.25f * std::sin(0.731f * (float)i + 1.3f * (float)c) * std::sin(0.0191f * (float)i);
    }

    static float impulse(int i, int) { return i == 0 ? 1.0f : 0.0f; }
};
