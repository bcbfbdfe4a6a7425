// An engine that sleeps through digital silence against its twin that never does: the same samples, bit
// for bit, before, during and after every silence, at any block size.
#include "engine/ReverbEngine.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

using vltest::paramsFor;
using vltest::StereoSignal;

// Flush-to-zero and denormals-are-zero, as the audio path sets them for every block: a tail then reaches
// exact zeros in seconds.
struct FlushDenormals
{
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved); }
};

// Noise, `gap` frames of digital silence, noise, then a little silence.
StereoSignal burstGapBurst(int before, int gap, int after)
{
    const StereoSignal first = vltest::noiseSignal(before, 0.5f, 3u);
    const StereoSignal second = vltest::noiseSignal(after, 0.5f, 5u);
    StereoSignal s(before + gap + after + after / 2);
    std::copy(first.left.begin(), first.left.end(), s.left.begin());
    std::copy(first.right.begin(), first.right.end(), s.right.begin());
    std::copy(second.left.begin(), second.left.end(), s.left.begin() + before + gap);
    std::copy(second.right.begin(), second.right.end(), s.right.begin() + before + gap);
    return s;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Sleep, AnEngineThatSleepsThroughSilencePlaysExactlyWhatOneThatNeverSleepsPlays)
{
    using Change = void (*)(vl::EngineParams&);
    struct Case
    {
        const char* what;
        int program, variation;
        float rt; // 0: the variation's
        float rate;
        float firstBurstSeconds;
        Change atTheGap = nullptr; // as the silence starts
        Change late = nullptr;     // three quarters into the silence, where the engine sleeps
    };
    const Change newPredelay = [](vl::EngineParams& p) { p.predelay = 150.0f; }; // glides while asleep
    const Case cases[] = {
        {"a plate", vl::Plate, 3, 0.3f, 48000.0f, 0.3f, nullptr, newPredelay},
        {"two modulated tanks with pre-echoes", vl::RichSplit, 1, 0.4f, 44100.0f, 0.3f},
        {"the inverse rooms", vl::Inverse, 0, 0.0f, 48000.0f, 0.3f, nullptr, newPredelay},
        {"a held tail entered from silence", vl::RichPlate, 8, 0.0f, 48000.0f, 0.0f},
        // A bypassed rolloff keeps its state; turned on again it plays it out.
        {"a rolloff bypassed and turned on again", vl::Plate, 3, 0.3f, 48000.0f, 0.3f,
         [](vl::EngineParams& p) { p.rolloff = 2; }, [](vl::EngineParams& p) { p.rolloff = 1; }},
    };
    const FlushDenormals flush;
    for (const Case& c : cases)
        for (float gapSeconds : {1.0f, 14.0f, 20.3f})
            for (int block : {1, 37, 512, 4096})
            {
                if (block == 1 && gapSeconds > 15.0f)
                    continue; // one long gap frame by frame is enough
                SCOPED_TRACE(testing::Message()
                             << c.what << ", " << gapSeconds << " s of silence, blocks of " << block);
                vl::EngineParams p = paramsFor(c.program, c.variation);
                p.preecho = p.preecho || c.program == vl::RichSplit;
                if (c.rt > 0.0f)
                    p.rt = c.rt;
                if (c.atTheGap != nullptr && c.late != nullptr)
                    c.late(p); // the burst plays with the setting that comes back late in the silence
                const auto sleeper = vltest::preparedEngine(c.rate, p);
                const auto twin = vltest::preparedEngine(c.rate, p);
                twin->sleepsOnSilence = false;
                const int before = static_cast<int>(c.firstBurstSeconds * c.rate);
                const int gap = static_cast<int>(gapSeconds * c.rate);
                const StereoSignal in = burstGapBurst(before, gap, static_cast<int>(0.5f * c.rate));

                StereoSignal out(in.size()), expected(in.size());
                const auto change = [&](Change f)
                {
                    if (f == nullptr)
                        return;
                    f(p);
                    sleeper->updateContinuous(p);
                    twin->updateContinuous(p);
                };
                int step = 0;
                for (int i = 0; i < in.size(); i += block)
                {
                    if (step == 0 && i >= before)
                        change(c.atTheGap), ++step;
                    if (step == 1 && i >= before + gap / 4 * 3)
                        change(c.late), ++step;
                    const int n = std::min(block, in.size() - i);
                    sleeper->process(&in.left[i], &in.right[i], &out.left[i], &out.right[i], n);
                    twin->process(&in.left[i], &in.right[i], &expected.left[i], &expected.right[i], n);
                }
                for (int i = 0; i < in.size(); ++i)
                    ASSERT_TRUE(sameBits(out.left[i], expected.left[i]) &&
                                sameBits(out.right[i], expected.right[i]))
                        << "sample " << i << " (the second burst starts at " << before + gap
                        << "): " << out.left[i] << ", " << out.right[i] << " against " << expected.left[i]
                        << ", " << expected.right[i];
                ASSERT_GT(vltest::peak(out.left, before + gap), 0.0f) << "the engine wakes up";

                EXPECT_EQ(twin->framesSlept, 0);
                if (gapSeconds < 2.0f)
                    EXPECT_EQ(sleeper->framesSlept, 0) << "a tail still ringing is never skipped";
                else
                    EXPECT_GT(sleeper->framesSlept, 0) << "the engine sleeps once its tail is all zeros";
            }
}

} // namespace
