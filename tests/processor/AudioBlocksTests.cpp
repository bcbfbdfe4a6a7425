// The audio path's blocks on their own: the input section, the wet fade and the output section. The
// sections play the same samples however a host cuts the stream into blocks and the fade falls silent at
// the same frame; every ramp takes its own time at every rate, and a non-finite sample becomes silence.
#include "processor/InputSection.h"
#include "processor/OutputSection.h"
#include "processor/WetFade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kFrames = 6000;

float testSignal(int i, int channel)
{
    if (i % 997 == 13 + channel)
        return kNaN;
    const float x = 0.7f * std::sin(0.0123f * (float)i * (1.0f + 0.3f * (float)channel));
    return i % 1500 < 300 ? 1.6f * x : x; // above the input's clip knee at times
}

// A block driven over kFrames frames: events (target changes) before given frames, and process over
// every frame, cut into blocks of at most `cut` frames that never straddle an event.
struct Stream
{
    std::map<int, std::function<void()>> events;
    std::function<void(int start, int n)> process;

    void run(int cut)
    {
        for (int start = 0; start < kFrames;)
        {
            if (auto event = events.find(start); event != events.end())
                event->second();
            const auto next = events.upper_bound(start);
            const int end = std::min({start + cut, kFrames, next == events.end() ? kFrames : next->first});
            process(start, end - start);
            start = end;
        }
    }
};

// Two channels of kFrames samples.
struct Channels
{
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);

    static Channels signal(int offset = 0)
    {
        Channels c;
        for (int i = 0; i < kFrames; ++i)
        {
            c.left[(size_t)i] = testSignal(i + offset, 0);
            c.right[(size_t)i] = testSignal(i + offset, 1);
        }
        return c;
    }
};

// The first frame at which two streams differ in any bit, or -1.
int firstDifference(const Channels& a, const Channels& b)
{
    const auto differ = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) != 0; };
    for (size_t i = 0; i < (size_t)kFrames; ++i)
        if (differ(a.left[i], b.left[i]) || differ(a.right[i], b.right[i]))
            return (int)i;
    return -1;
}

// Each block with the same script of target changes, mid-ramp ones among them.
Channels inputSectionOutput(int cut, double rate)
{
    InputSection section;
    section.prepare(rate);
    section.setTargets(5.0f, false);
    section.reset();
    const Channels in = Channels::signal();
    Channels out;
    int mode = InputSection::stereo;
    Stream s;
    s.events = {
        {100, [&] { section.setTargets(8.0f, false); }}, {900, [&] { section.setTargets(2.0f, false); }},
        {2000, [&] { section.setTargets(2.0f, true); }}, {2200, [&] { section.setTargets(7.0f, false); }},
        {3000, [&] { mode = InputSection::sumMono; }},   {4000, [&] { section.setTargets(0.0f, false); }},
        {4500, [&] { mode = InputSection::leftMono; }}};
    s.process = [&](int start, int n)
    {
        section.process(in.left.data() + start, in.right.data() + start, mode, out.left.data() + start,
                        out.right.data() + start, n);
    };
    s.run(cut);
    return out;
}

Channels outputSectionOutput(int cut, double rate)
{
    OutputSection section;
    section.prepare(rate);
    section.setTargets(4.0f, 0.0f, 0.0f);
    section.reset();
    Channels out = Channels::signal();
    const Channels wet = Channels::signal(12345);
    Stream s;
    s.events = {{100, [&] { section.setTargets(9.0f, 0.0f, 0.0f); }},
                {700, [&] { section.setTargets(9.0f, -12.0f, 0.0f); }},
                {1800, [&] { section.setTargets(2.0f, -12.0f, 6.0f); }},
                {2500, [&] { section.setTargets(2.0f, -120.0f, 6.0f); }},
                {4000, [&] { section.setTargets(10.0f, 0.0f, -3.0f); }}};
    s.process = [&](int start, int n)
    {
        section.process(out.left.data() + start, out.right.data() + start, wet.left.data() + start,
                        wet.right.data() + start, n);
    };
    s.run(cut);
    return out;
}

const int kCuts[] = {1, 3, 64, 333, 512, kFrames};
const double kRates[] = {44100.0, 48000.0, 96000.0};
} // namespace

TEST(AudioBlocks, TheSectionsPlayTheSameSamplesHoweverTheStreamIsCutIntoBlocks)
{
    for (const double rate : kRates)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const Channels input = inputSectionOutput(1, rate), output = outputSectionOutput(1, rate);
        for (const int cut : kCuts)
        {
            SCOPED_TRACE(testing::Message() << "blocks of " << cut);
            EXPECT_EQ(firstDifference(inputSectionOutput(cut, rate), input), -1) << "input section";
            EXPECT_EQ(firstDifference(outputSectionOutput(cut, rate), output), -1) << "output section";
        }
    }
}

// A rebuild's fade-out reaches silence at the same frame whatever the blocks, after 8 ms; the rest of
// that block is silent, and from the next block on the wet fades back in over 25 ms. REVERB STOP's mute
// silences the wet at once, while the fade runs on underneath.
TEST(AudioBlocks, TheWetFadeSilencesAtOneFrameWhateverTheBlocksAndFadesBackIn)
{
    for (const double rate : kRates)
        for (const int cut : {1, 3, 64, 333, 512}) // each leaves room for the fade-in after it
            for (const bool mutedAfterRebuild : {false, true})
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << cut
                                                << (mutedAfterRebuild ? ", muted after the rebuild" : ""));
                WetFade fade;
                fade.prepare(rate);
                fade.reset();
                fade.requestRebuild();
                std::vector<float> left(kFrames, 1.0f), right(kFrames, 1.0f);
                fade.process(left.data(), right.data(), 1, false, false);
                ASSERT_EQ(left[0], 1.0f) << "faded out with no engine to rebuild";
                const int fadeOut = (int)std::lround(WetFade::kFadeOutSeconds * rate);
                const int fadeIn = (int)std::lround(WetFade::kFadeInSeconds * rate);
                int silentAt = -1, blockEnd = -1;
                for (int start = 1; start < kFrames; start += cut)
                {
                    const int n = std::min(cut, kFrames - start);
                    // Muted through the fade-in and on at full gain, up to a block's start.
                    const bool muted = mutedAfterRebuild && blockEnd >= 0 && start < blockEnd + fadeIn + 100;
                    if (fade.process(left.data() + start, right.data() + start, n, muted, true))
                    {
                        ASSERT_EQ(blockEnd, -1) << "a second rebuild asked for";
                        silentAt = start;
                        while (left[(size_t)silentAt] != 0.0f)
                            ++silentAt;
                        blockEnd = start + n;
                    }
                }
                EXPECT_NEAR(silentAt, 1 + fadeOut, 1) << "frame of silence";
                EXPECT_TRUE(std::all_of(left.begin() + silentAt, left.begin() + blockEnd,
                                        [](float x) { return x == 0.0f; }))
                    << "the rest of the rebuilding block is silent";
                const auto full = std::find(left.begin() + blockEnd, left.end(), 1.0f) - left.begin();
                if (mutedAfterRebuild)
                    EXPECT_GE(full, blockEnd + fadeIn + 100) << "heard while muted";
                else
                    EXPECT_NEAR((double)(full - blockEnd), fadeIn - 1, 1) << "samples to full gain";
                EXPECT_TRUE(std::all_of(left.begin() + full, left.end(), [](float x) { return x == 1.0f; }))
                    << "full gain from frame " << full << " on";
                EXPECT_EQ(left, right);
            }
}

// A gain moves for exactly its ramp's length, floor(time x rate) samples, and then sits on its target.
TEST(AudioBlocks, EveryRampTakesItsTimeAtEveryRate)
{
    struct Case
    {
        const char* what;
        double seconds;
        // Runs the block from its first target to a new one; gives the gain at each of n frames.
        std::function<std::vector<float>(double rate, int n)> gains;
    };
    const auto inputGains = [](bool toMute)
    {
        return [toMute](double rate, int n)
        {
            InputSection section;
            section.prepare(rate);
            section.setTargets(5.0f, false);
            section.reset();
            section.setTargets(toMute ? 5.0f : 2.5f, toMute);
            std::vector<float> ones((size_t)n, 0.5f), l((size_t)n), r((size_t)n);
            section.process(ones.data(), ones.data(), InputSection::stereo, l.data(), r.data(), n);
            for (auto& x : l)
                x /= 0.5f;
            return l;
        };
    };
    const auto outputGains = [](int which)
    {
        return [which](double rate, int n)
        {
            OutputSection section;
            section.prepare(rate);
            section.setTargets(0.0f, 0.0f, 0.0f);
            section.reset();
            section.setTargets(which == 0 ? 10.0f : 0.0f, which == 1 ? -20.0f : 0.0f,
                               which == 2 ? 6.0f : 0.0f);
            // Dry at 1, wet silent: the dry gain times the trim.
            std::vector<float> l((size_t)n, 1.0f), r((size_t)n, 1.0f), wet((size_t)n, 0.0f);
            section.process(l.data(), r.data(), wet.data(), wet.data(), n);
            return which == 2 ? r : l;
        };
    };
    const Case cases[] = {
        {"input level", InputSection::kLevelRampSeconds, inputGains(false)},
        {"input mute", InputSection::kMuteRampSeconds, inputGains(true)},
        {"output mix", OutputSection::kRampSeconds, outputGains(0)},
        {"left trim", OutputSection::kRampSeconds, outputGains(1)},
        {"right trim", OutputSection::kRampSeconds, outputGains(2)},
    };
    for (const auto& c : cases)
        for (const double rate : kRates)
        {
            SCOPED_TRACE(testing::Message() << c.what << " at " << rate << " Hz");
            const int ramp = (int)std::floor(c.seconds * rate);
            const auto g = c.gains(rate, ramp + 100);
            const float target = g.back();
            EXPECT_NE(g[(size_t)ramp - 2], target) << "still ramping one sample before the end";
            EXPECT_EQ(g[(size_t)ramp - 1], target) << "on the target after " << ramp << " samples";
            EXPECT_TRUE(std::all_of(g.begin() + ramp, g.end(), [&](float x) { return x == target; }));
        }
}

TEST(AudioBlocks, TheInputSectionTakesNonFiniteSamplesAsSilenceAndMetersThemAsFullScale)
{
    struct Case
    {
        const char* what;
        int mode;
        float left, right;
        float reverbLeft, reverbRight, peakLeft, peakRight;
    };
    const Case cases[] = {
        {"stereo", InputSection::stereo, 0.5f, -0.25f, 0.5f, -0.25f, 0.5f, 0.25f},
        {"left mono", InputSection::leftMono, 0.5f, -0.25f, 0.5f, 0.5f, 0.5f, 0.5f},
        {"sum mono", InputSection::sumMono, 0.5f, -0.25f, 0.125f, 0.125f, 0.125f, 0.125f},
        {"NaN left", InputSection::stereo, kNaN, -0.25f, 0.0f, -0.25f, 1.0f, 0.25f},
        {"infinite right", InputSection::stereo, 0.5f, -kInf, 0.5f, 0.0f, 0.5f, 1.0f},
        {"NaN right, left mono", InputSection::leftMono, 0.5f, kNaN, 0.5f, 0.5f, 0.5f, 0.5f},
        {"NaN left, sum mono", InputSection::sumMono, kNaN, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"loud, clipped after the meter", InputSection::stereo, 2.0f, -0.95f, InputSection::softClip(2.0f),
         InputSection::softClip(-0.95f), 2.0f, 0.95f},
    };
    for (const auto& c : cases)
        for (const int at : {0, 5, 18}) // the sample's place among its neighbours in the block
        {
            SCOPED_TRACE(testing::Message() << c.what << " at frame " << at);
            InputSection section;
            section.prepare(48000.0);
            section.setTargets(5.0f, false);
            section.reset();
            std::vector<float> left(19, 0.0f), right(19, 0.0f), outL(19), outR(19);
            left[(size_t)at] = c.left;
            right[(size_t)at] = c.right;
            const auto peaks =
                section.process(left.data(), right.data(), c.mode, outL.data(), outR.data(), 19);
            EXPECT_EQ(outL[(size_t)at], c.reverbLeft);
            EXPECT_EQ(outR[(size_t)at], c.reverbRight);
            EXPECT_EQ(peaks.left, c.peakLeft);
            EXPECT_EQ(peaks.right, c.peakRight);
            for (int i = 0; i < 19; ++i)
                if (i != at)
                    ASSERT_EQ(outL[(size_t)i] + outR[(size_t)i], 0.0f) << "frame " << i;
        }
}

// A non-finite dry sample leaves as silence, even at the float cosine's tiny dry gain of a fully wet
// mix; a buffer with one channel only has its left written.
TEST(AudioBlocks, TheOutputSectionPassesNoNonFiniteDrySample)
{
    for (const bool stereo : {true, false})
    {
        SCOPED_TRACE(stereo ? "stereo" : "left only");
        OutputSection section;
        section.prepare(48000.0);
        section.setTargets(10.0f, 0.0f, 0.0f);
        section.reset();
        std::vector<float> left(19, 0.5f), right(19, 0.5f), wet(19, 0.25f);
        for (const int at : {0, 3, 6, 18})
            left[(size_t)at] = right[(size_t)at] = at % 2 == 0 ? kNaN : -kInf;
        section.process(left.data(), stereo ? right.data() : nullptr, wet.data(), wet.data(), 19);
        for (const auto* channel : {&left, &right})
        {
            if (channel == &right && !stereo)
                break;
            for (size_t i = 0; i < channel->size(); ++i)
                EXPECT_NEAR((*channel)[i], 0.25f, 1e-6f) << "frame " << i;
        }
    }
}

// Digital silence but for one sample: that sample plays as in any other block, in either channel, among
// the four-frame groups or after them, down to the sign of a zero, and raises its peak.
TEST(AudioBlocks, ASilentBlockButForOneSamplePlaysThatSample)
{
    const auto bits = [](float x)
    {
        std::uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    };
    constexpr int n = 19;
    // The fully wet mix's dry gain, the float cosine a hair below zero, as the section plays it.
    const float dryGain = []
    {
        OutputSection section;
        section.prepare(48000.0);
        section.setTargets(10.0f, 0.0f, 0.0f);
        section.reset();
        float dry = 1.0f, wet = 0.0f;
        section.process(&dry, nullptr, &wet, &wet, 1);
        return dry;
    }();
    ASSERT_LT(dryGain, 0.0f);
    for (const float x : {-0.0f, 1e-30f, -0.5f})
        for (const int channel : {0, 1})
            for (const int at : {0, 5, 18})
            {
                SCOPED_TRACE(testing::Message() << x << " in channel " << channel << " at frame " << at);
                InputSection input;
                input.prepare(48000.0);
                input.setTargets(5.0f, false); // unity gain
                input.reset();
                std::vector<float> in[2] = {std::vector<float>(n), std::vector<float>(n)};
                std::vector<float> reverb[2] = {std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)};
                in[channel][(size_t)at] = x;
                const auto peaks = input.process(in[0].data(), in[1].data(), InputSection::stereo,
                                                 reverb[0].data(), reverb[1].data(), n);
                EXPECT_EQ(bits(reverb[channel][(size_t)at]), bits(x)) << "reverb input";
                EXPECT_EQ(channel == 0 ? peaks.left : peaks.right, std::abs(x));

                for (const bool inDry : {false, true})
                {
                    SCOPED_TRACE(inDry ? "dry" : "wet");
                    OutputSection output;
                    output.prepare(48000.0);
                    output.setTargets(10.0f, 0.0f, 0.0f);
                    output.reset();
                    std::vector<float> dry[2] = {std::vector<float>(n), std::vector<float>(n)};
                    std::vector<float> wet[2] = {std::vector<float>(n), std::vector<float>(n)};
                    (inDry ? dry : wet)[channel][(size_t)at] = x;
                    output.process(dry[0].data(), dry[1].data(), wet[0].data(), wet[1].data(), n);
                    const float expected = inDry ? x * dryGain + 0.0f : 0.0f * dryGain + x;
                    EXPECT_EQ(bits(dry[channel][(size_t)at]), bits(expected)) << "output";
                }
            }
}
