// What hosts do to a plug-in in the wild, driven through the processor: odd and oversized blocks,
// every sample rate, processing before preparation, preparing again at another rate, the input
// switching between mono and stereo, long silence after a burst, program changes in a burst and many
// instances in a row.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"
#include "support/MemoryGrowth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace parameterIds;

namespace
{
// Puts whole processor instances through call sequences a host may make and judges them by the
// sound that comes out. A test normally calls prepare, sets parameters, then calls render, which
// feeds generated input through processBlock and gathers the output in Rendered for allFinite and
// energy to judge. The processor keeps its reverb tail from one render to the next, but the input
// starts again at sample 0 with each call. Tests share no processor, so none depends on another's
// order.
struct Rendered
{
    std::vector<float> left, right;
};

// Built from two sines, so each run gets the same samples, never beyond 0.3 in size. The channel
// shifts the phase of the first sine by 1.3 radians, which makes left and right differ.
float noiseSample(long i, int c)
{
    return 0.3f * std::sin(0.731f * (float)i + 1.3f * (float)c) * std::sin(0.0191f * (float)i);
}

// The channel counts, rate and block size are set first so that prepareToPlay finds them in place.
// The output is stereo throughout; only the input count varies.
void prepare(VorlanthusProcessor& p, double rate, int block, int inputs = 2)
{
    p.setPlayConfigDetails(inputs, 2, rate, block);
    p.prepareToPlay(rate, block);
}

enum class Input
{
    Impulse, // at the first sample, then silence
    Noise,
    Silence
};

// Renders `frames` samples of `input` in blocks of `block`.
Rendered render(VorlanthusProcessor& p, long frames, int block, Input input = Input::Impulse,
                int channels = 2)
{
    Rendered out;
    juce::AudioBuffer<float> buffer(channels, std::max(block, 1));
    juce::MidiBuffer midi;
    // Stepping by at least 1 keeps a block size of 0 from looping forever; that case processes one
    // empty block and leaves at the break below.
    for (long start = 0; start < frames; start += std::max(block, 1))
    {
        // The last block carries only what is left: 24000 samples in blocks of 7 end with a block
        // of 4.
        const int n = block == 0 ? 0 : (int)std::min<long>(block, frames - start);
        // The final true keeps the existing allocation when the block shrinks. Old contents may
        // remain, but the loop below overwrites each sample before processing.
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i,
                                 input == Input::Noise     ? noiseSample(start + i, c)
                                 : input == Input::Impulse ? (start + i == 0 ? 1.0f : 0.0f)
                                                           : 0.0f);
        // Works in place: the buffer holds input before this call and output after it, so it has
        // to be refilled for each block.
        p.processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.left.push_back(buffer.getSample(0, i));
            // With a single channel the right side repeats the left, so both vectors keep the same
            // length.
            out.right.push_back(buffer.getSample(channels > 1 ? 1 : 0, i));
        }
        if (block == 0)
            break;
    }
    return out;
}

// One NaN or infinity on either side is enough to fail. Tests assert this first, since such a
// value would make the sums and comparisons that follow meaningless.
bool allFinite(const Rendered& r)
{
    for (const auto* side : {&r.left, &r.right})
        for (float v : *side)
            if (!std::isfinite(v))
                return false;
    return true;
}

// Sums squares over from up to but not including to, with to cut to the vector's length. A from
// beyond the end gives 0, which fails the checks that a tail is present.
double energy(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        sum += (double)v[i] * v[i];
    return sum;
}
} // namespace

TEST(HostTorture, BlockSizesFromZeroToLargerThanPrepared)
{
    // The reverb of an impulse is the same whatever blocks it arrives in.
    VorlanthusProcessor reference;
    prepare(reference, 48000.0, 512);
    reference.setParam(kOutmix, 10.0f);
    // Half a second at 48 kHz, in the very block size that was prepared.
    const auto expected = render(reference, 24000, 512);

    for (int block : {1, 7, 4096, 8192})
    {
        SCOPED_TRACE("block " + std::to_string(block));
        VorlanthusProcessor processor;
        prepare(processor, 48000.0, 512); // 4096 and 8192 exceed what was prepared
        processor.setParam(kOutmix, 10.0f);
        juce::AudioBuffer<float> empty(2, 0);
        juce::MidiBuffer midi;
        // An empty block ahead of the impulse must neither crash nor shift the output compared
        // below.
        processor.processBlock(empty, midi);
        const auto out = render(processor, 24000, block);
        ASSERT_TRUE(allFinite(out));
        // Asserted, as the loop below indexes both results by the length of one.
        ASSERT_EQ(out.left.size(), expected.left.size());
        float worst = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            worst = std::max({worst, std::abs(out.left[i] - expected.left[i]),
                              std::abs(out.right[i] - expected.right[i])});
        // The largest difference on either side, for an impulse of height 1, has to stay under a
        // ten-thousandth.
        EXPECT_LT(worst, 1e-4f);
        // Counts from sample 12000, a quarter second after the impulse, so two silent outputs that
        // agree cannot pass.
        EXPECT_GT(energy(out.left, 12000), 1e-10) << "the tail rings on";
    }
}

TEST(HostTorture, EverySampleRateSoundsWithMemoryInProportion)
{
    const double rates[] = {22050.0, 32000.0,  44100.0,  48000.0, 88200.0,
                            96000.0, 176400.0, 192000.0, 384000.0};
    // Zero until the 48 kHz pass fills it in, so the three lower rates listed before it are
    // measured but not compared. A rate to be checked must come after 48000 in the list.
    double bytesPerSecondAt48k = 0.0;
    for (double rate : rates)
    {
        SCOPED_TRACE("rate " + std::to_string(rate));
        VorlanthusProcessor processor;
        prepare(processor, rate, 512);
        processor.setParam(kOutmix, 10.0f);
        const auto out = render(processor, (long)(rate * 0.5), 512);
        ASSERT_TRUE(allFinite(out));
        const auto quarter = (size_t)(rate * 0.25);
        EXPECT_GT(energy(out.left, quarter), 1e-10) << "the tail rings on";
        EXPECT_GT(energy(out.right, quarter), 1e-10) << "the tail rings on";

        const auto bytes = processor.getAudioPath().getEngine().memoryBytes();
        std::printf("memory per instance at %6.0f Hz: engine %7.2f MB\n", rate, (double)bytes / 1048576.0);
        RecordProperty("engine_bytes_at_" + std::to_string((int)rate), std::to_string(bytes));
        if (rate == 48000.0)
            bytesPerSecondAt48k = (double)bytes / rate;
        if (bytesPerSecondAt48k > 0.0)
        {
            // Delay memories are sized by time; powers of two may at most double what a rate needs.
            EXPECT_LT((double)bytes, 2.2 * bytesPerSecondAt48k * rate);
        }
    }
}

TEST(HostTorture, ProcessingBeforePreparationPassesDryAndThenPrepares)
{
    VorlanthusProcessor processor;
    const auto early = render(processor, 4096, 300, Input::Noise);
    ASSERT_TRUE(allFinite(early));
    // Processing alone must not make the engine ready; that is left to prepareToPlay.
    EXPECT_FALSE(processor.getAudioPath().getEngine().ready);

    prepare(processor, 44100.0, 256);
    processor.setParam(kOutmix, 10.0f);
    const auto out = render(processor, 22050, 256);
    ASSERT_TRUE(allFinite(out));
    EXPECT_GT(energy(out.left, 11025), 1e-10);
}

TEST(HostTorture, PreparingAgainAtAnotherRateStartsClean)
{
    // One step down in rate, one up and one with no change, where skipping the work because the
    // rate is the same would leave the old tail in place.
    const std::pair<double, double> changes[] = {{96000.0, 44100.0}, {22050.0, 192000.0}, {48000.0, 48000.0}};
    for (const auto& [first, second] : changes)
    {
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
        VorlanthusProcessor reused;
        prepare(reused, first, 512);
        reused.setParam(kOutmix, 10.0f);
        render(reused, (long)first / 4, 512, Input::Noise); // leave a loud tail in the memories
        prepare(reused, second, 333);

        // Nothing of the old tail sounds after preparing again.
        const auto silence = render(reused, (long)second / 4, 333, Input::Silence);
        float loudest = 0.0f;
        for (size_t i = 0; i < silence.left.size(); ++i)
            loudest = std::max({loudest, std::abs(silence.left[i]), std::abs(silence.right[i])});
        // Exactly zero, not merely quiet: any remnant of the noise, however faint, fails.
        EXPECT_EQ(loudest, 0.0f) << "the old tail sounds after preparing again";

        // And it reverberates like a fresh instance at the new rate.
        VorlanthusProcessor fresh;
        prepare(fresh, second, 333);
        fresh.setParam(kOutmix, 10.0f);
        // The fresh instance gets the same stretch of silence, so both have run equally many
        // samples since being prepared when the impulse arrives.
        render(fresh, (long)second / 4, 333, Input::Silence);
        const auto a = render(reused, (long)second / 2, 333);
        const auto b = render(fresh, (long)second / 2, 333);
        ASSERT_TRUE(allFinite(a));
        // Compares total energy, not single samples, and accepts a fifth either way.
        const double ratio = energy(a.left) / energy(b.left);
        EXPECT_NEAR(ratio, 1.0, 0.2) << "tail energy differs from a fresh instance at this rate";
    }
}

TEST(HostTorture, InputSwitchingBetweenMonoAndStereo)
{
    VorlanthusProcessor processor;
    for (int round = 0; round < 6; ++round)
    {
        // Even rounds are mono and odd rounds stereo, so one instance goes through the change in
        // both directions.
        const int inputs = round % 2 == 0 ? 1 : 2;
        SCOPED_TRACE("inputs " + std::to_string(inputs));
        // The host's buffer has two channels either way; with a mono input its second is not input.
        prepare(processor, 48000.0, 256, inputs);
        processor.setParam(kOutmix, 5.0f);
        // Peaks left by the round before are read and dropped here, so those read at the end
        // belong to this round.
        processor.takeInputPeak(0);
        processor.takeInputPeak(1);
        // The second channel carries different noise even in mono rounds, so equal peaks there
        // show that it was not taken as input.
        const auto out = render(processor, 9600, 256, Input::Noise);
        ASSERT_TRUE(allFinite(out));
        EXPECT_GT(energy(out.left), 1e-3);
        EXPECT_GT(energy(out.right), 1e-3);
        if (inputs == 1)
            EXPECT_EQ(processor.takeInputPeak(0), processor.takeInputPeak(1))
                << "a mono input feeds both sides alike";
        else
            EXPECT_NE(processor.takeInputPeak(0), processor.takeInputPeak(1));
    }
}

TEST(HostTorture, LongSilenceAfterALoudBurstSettlesWithoutSubnormals)
{
    VorlanthusProcessor processor;
    // A low rate keeps ten minutes down to 13,230,000 samples, or 12,920 blocks of 1024.
    constexpr double kRate = 22050.0;
    prepare(processor, kRate, 1024);
    processor.setParam(kOutmix, 10.0f);
    processor.setParam(kInlevel, 10.0f);
    render(processor, (long)kRate / 2, 1024, Input::Noise);

    // Ten minutes of silence; a block is all that is kept of it.
    juce::AudioBuffer<float> block(2, 1024);
    juce::MidiBuffer midi;
    long subnormalOutputs = 0;
    for (long start = 0; start < (long)(kRate * 600); start += 1024)
    {
        // The block still holds the last output; without clearing, the reverb would be fed its own
        // tail and never see silence.
        block.clear();
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1024; ++i)
                subnormalOutputs += std::fpclassify(block.getSample(c, i)) == FP_SUBNORMAL;
    }
    EXPECT_EQ(subnormalOutputs, 0);
    // The buffer still holds the output of the final block, so this looks at the very end of the
    // ten minutes.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_LT(std::abs(block.getSample(c, i)), 1e-15f) << "the tail has died away";

    // The reverb still answers.
    const auto out = render(processor, (long)kRate / 2, 1024);
    EXPECT_GT(energy(out.left, (size_t)kRate / 4), 1e-10);
}

TEST(HostTorture, ThousandProgramChangesInARowOnTheProcessorInProcess)
{
    VorlanthusProcessor processor;
    prepare(processor, 48000.0, 128);
    processor.setParam(kOutmix, 10.0f);
    juce::AudioBuffer<float> block(2, 128);
    juce::MidiBuffer midi;
    for (int change = 0; change < 1000; ++change)
    {
        // 37 and 60 share no factor, so the sequence 0, 37, 14, 51 and so on visits all 60
        // programs before repeating.
        processor.setCurrentProgram((change * 37) % 60);
        // Audio runs after every third change only, so the others pile up between blocks as in a
        // burst.
        if (change % 3 == 0)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    block.setSample(c, i, noiseSample(change * 128 + i, c));
            processor.processBlock(block, midi);
        }
    }
    // The last change is 999 * 37 = 36963, which leaves program 3.
    EXPECT_EQ(processor.getCurrentProgram(), (999 * 37) % 60);
    const auto out = render(processor, 48000, 128);
    ASSERT_TRUE(allFinite(out));
    EXPECT_GT(energy(out.left, 12000), 1e-10) << "the last program sounds once the fades settle";
}

TEST(HostTorture, ManyInstancesInARowDoNotGrow)
{
    // One whole life of an instance: create, prepare, change program, play, save and destroy. The
    // unique_ptr frees the processor when the call returns, so memory still held afterwards has
    // leaked or been cached. Alternating rates makes neighbouring instances ask for different
    // amounts.
    auto lifetime = [](int i)
    {
        auto processor = std::make_unique<VorlanthusProcessor>();
        prepare(*processor, i % 2 == 0 ? 48000.0 : 96000.0, 512);
        processor->setCurrentProgram(i % 60);
        render(*processor, 2048, 512, Input::Noise);
        juce::MemoryBlock state;
        processor->getStateInformation(state);
    };
    testing_support::expectNoMemoryGrowthOverInstances(20, 300, lifetime);
}
