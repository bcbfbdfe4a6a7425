/*
 * Drives the reverb engine from its input filters and pre-delay to its stereo output and checks
 * what comes out. Most tests build an engine for a rate and a parameter set, run test signals
 * through it block by block, and judge peaks, energies or internal values. The engine keeps its
 * state between runs, so consecutive runs in a test continue the same sound, and their order
 * matters. Two tests bypass the full path and call the input stages directly through a helper. The
 * last test runs the engine beside a reference implementation and compares the outputs sample by
 * sample.
 */
#include "engine/ReverbEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReferenceReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using vltest::paramsFor;
using vltest::preparedEngine;
using vltest::StereoSignal;

// Writes the first sample of both sides without a check, so n must be at least 1.
StereoSignal impulse(int n, float left = 1.0f, float right = 1.0f)
{
    StereoSignal s(n);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

StereoSignal silence(int n)
{
    return StereoSignal(n);
}

// Runs only the input filters and the pre-delay, as process does, with the band limit made transparent:
// the left output is the pre-delayed input.
std::vector<float> predelayStage(vl::ReverbEngine& e, const std::vector<float>& in)
{
    // RolloffHighBypassesTheFilter compares samples for equality, so a default-constructed section
    // has to pass its input through unaltered.
    for (auto& channel : e.bandLimit)
        for (vl::Biquad& section : channel)
            section = vl::Biquad{};
    // Milliseconds become samples, with a floor of one: 21 ms at 48 kHz is 1008 samples, and 0 ms
    // becomes 1.
    const float pdTarget = std::max(1.0f, 0.001f * e.params.predelay * e.sampleRate);
    // A negative value marks an engine that has not played yet. Starting at the target keeps the
    // glide out of the first block; otherwise the delay would still be moving while the impulse
    // passes.
    if (e.predelaySmoothed < 0.0f)
        e.predelaySmoothed = pdTarget;
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); i += vl::ReverbEngine::kMaxStageBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(vl::ReverbEngine::kMaxStageBlock, in.size() - i));
        // Taken before filterInput, so that they refer to the start of this block whatever that
        // call does to the write positions.
        const int firstPositions[2] = {e.predelayLines[0].writePos + 1, e.predelayLines[1].writePos + 1};
        // Both sides get the same samples, which is why reading back one side is enough.
        e.filterInput(&in[i], &in[i], n);
        e.readPredelay(n, firstPositions, pdTarget, true);
        // The result sits in the engine's work buffer, so it is copied out before the next block
        // uses that buffer again.
        std::copy(e.work.predelayed[0], e.work.predelayed[0] + n, out.begin() + i);
    }
    return out;
}

// A delay of d returns the sample written d steps ago, the current one counting as 1: d samples of delay
// put an impulse d - 1 samples later, and the shortest delay of one sample gives none.
TEST(WetPath, PredelayInSamples)
{
    struct Case
    {
        float rate, ms;
        // The pre-delay in samples less one: 10 ms at 44.1 kHz is 441 samples, so the impulse
        // lands at index 440.
        int expectedIndex;
    };
    const Case cases[] = {
        {48000.0f, 21.0f, 1007}, {48000.0f, 0.0f, 0}, {44100.0f, 10.0f, 440}, {96000.0f, 963.0f, 92447}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.rate << " Hz");
        vl::EngineParams p = paramsFor(vl::Plate, 0);
        p.predelay = c.ms;
        // This setting skips the rolloff filter, which would otherwise spread the impulse over
        // several samples and lower its peak.
        p.rolloff = 2;
        const auto e = preparedEngine(c.rate, p);
        // The 200 extra samples leave room for an impulse that arrives late to be found and
        // reported at its real index.
        std::vector<float> in(c.expectedIndex + 200, 0.0f);
        in[0] = 1.0f;
        const std::vector<float> out = predelayStage(*e, in);
        // Compares magnitudes, so an inverted impulse is found too and then fails the height
        // check. In an all-zero output the search returns index 0, which is right for the 0 ms
        // case; there the height check is what catches the loss.
        const int loudest =
            static_cast<int>(std::max_element(out.begin(), out.end(),
                                              [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                             out.begin());
        EXPECT_EQ(loudest, c.expectedIndex);
        EXPECT_NEAR(out[loudest], 1.0f, 1e-3f);
        // The energy of the whole output is that of one full sample, so there is no second copy
        // and no smear. An impulse split evenly between two samples would give only 0.5.
        EXPECT_NEAR(vltest::energy(out, 0, static_cast<int>(out.size())), 1.0, 1e-3);
    }
}

TEST(WetPath, PredelayGlidesWithAThirtyMillisecondTimeConstant)
{
    vl::EngineParams p = paramsFor(vl::Plate, 0);
    p.predelay = 0.0f;
    const auto e = preparedEngine(48000.0f, p);
    vltest::run(*e, silence(512));
    EXPECT_EQ(e->predelaySmoothed, 1.0f) << "the first block starts at its target";

    p.predelay = 500.0f;
    // Moves the target to 24000 samples but leaves the smoothed value where it was, so the blocks
    // that follow glide from 1.
    e->updateContinuous(p);
    vltest::run(*e, silence(1440), 64); // 30 ms
    // One time constant covers 1 - 1/e of the distance: 1 + 23999 * 0.632 is about 15171 samples,
    // with 48 samples allowed either way.
    const float expected = 1.0f + (24000.0f - 1.0f) * (1.0f - std::exp(-1.0f));
    EXPECT_NEAR(e->predelaySmoothed, expected, 0.002f * 24000.0f) << "63 % of the way after 30 ms";
    // Completes one second since the change, over 33 time constants, so the exponential remainder
    // is negligible and only rounding is left.
    vltest::run(*e, silence(48000 - 1440));
    // The glide settles where its step falls below half a float step of the delay: 1.4 samples short here.
    EXPECT_NEAR(e->predelaySmoothed, 24000.0f, 2.0f);
}

TEST(WetPath, RolloffHighBypassesTheFilter)
{
    const vltest::StereoSignal noise = vltest::noiseSignal(1000);
    for (int rolloff = 0; rolloff < 3; ++rolloff)
    {
        SCOPED_TRACE(testing::Message() << "rolloff " << rolloff);
        vl::EngineParams p = paramsFor(vl::Plate, 0);
        p.predelay = 0.0f;
        p.rolloff = rolloff;
        const auto e = preparedEngine(48000.0f, p);
        // A marker value: if the filter ran at all it would overwrite this, even where its output
        // happened to look right.
        e->rolloffFilters[0].state = 0.25f;
        const std::vector<float> out = predelayStage(*e, noise.left);
        if (rolloff == 2)
        {
            // Equality without a shift is possible because a pre-delay of 0 ms is the one-sample
            // delay that returns the current sample.
            EXPECT_EQ(out, noise.left);
            EXPECT_EQ(e->rolloffFilters[0].state, 0.25f) << "left untouched";
        }
        else
        {
            EXPECT_NE(out, noise.left);
            EXPECT_LT(vltest::energy(out, 0, 1000), 0.5 * vltest::energy(noise.left, 0, 1000))
                << "white noise loses its top";
        }
    }
}

TEST(WetPath, RichSplitKeepsALeftOnlyInputOnTheLeft)
{
    for (int variation : {0, 1}) // pre-echoes off and on
    {
        SCOPED_TRACE(testing::Message() << "variation " << variation);
        const auto e = preparedEngine(48000.0f, paramsFor(vl::RichSplit, variation));
        StereoSignal in = vltest::noiseSignal(48000);
        std::fill(in.right.begin(), in.right.end(), 0.0f);
        const StereoSignal out = vltest::run(*e, in);
        EXPECT_GT(vltest::peak(out.left), 0.05f);
        // Exactly zero, not merely small: the slightest crossfeed between the sides fails here.
        EXPECT_EQ(vltest::peak(out.right), 0.0f);
    }
}

TEST(WetPath, InverseEnvelopeGrowsOverTheSpanThenStops)
{
    vl::EngineParams p = paramsFor(vl::Inverse, 2); // "Long Inverse": size 40, 1 s
    p.rolloff = 2;
    const auto e = preparedEngine(48000.0f, p);
    // The quarters below are cut from a span of 48000 samples, so another span would make the
    // energy comparison meaningless.
    ASSERT_EQ(e->inverseSpan, 1.0f);
    const StereoSignal out = vltest::run(*e, impulse(48000 * 2));
    const int quarter = 12000;
    for (const std::vector<float>* channel : {&out.left, &out.right})
    {
        double previous = 0.0;
        // The first quarter is compared with zero and only has to sound. Each later one needs over
        // 1.5 times the energy of the one before, so the fourth holds more than 3.375 times the
        // first.
        for (int q = 0; q < 4; ++q)
        {
            const double e4 = vltest::energy(*channel, q * quarter, (q + 1) * quarter);
            EXPECT_GT(e4, 1.5 * previous) << "quarter " << q;
            previous = e4;
        }
        // After the span and the decays of the input diffusers (about 0.4 s at this size) and of the output
        // all-passes and shelves, there is nothing left.
        EXPECT_LT(vltest::peak(*channel, 48000 * 3 / 2, 48000 * 2), 1e-3f * vltest::peak(*channel));
    }
}

TEST(WetPath, TankProgramsDieAway)
{
    for (int program : {vl::Hall, vl::Plate, vl::Chamber, vl::RichPlate, vl::RichSplit})
    {
        SCOPED_TRACE(vl::kPrograms[program].name);
        vl::EngineParams p = paramsFor(program, 0);
        p.rt = 1.5f;
        const auto e = preparedEngine(48000.0f, p);
        const StereoSignal out = vltest::run(*e, impulse(48000 * 6));
        // The loudest moment of the first second on the left is the reference for both sides.
        // Requiring it to be audible keeps a silent engine from passing the decay checks.
        const float early = vltest::peak(out.left, 0, 48000);
        EXPECT_GT(early, 1e-3f);
        // 1.5 s (x1.1 to x1.22) per 60 dB: far below 100 dB five seconds on.
        EXPECT_LT(vltest::peak(out.left, 48000 * 5, 48000 * 6), 1e-5f * early);
        EXPECT_LT(vltest::peak(out.right, 48000 * 5, 48000 * 6), 1e-5f * early);
    }
}

TEST(WetPath, HeldTailStaysBoundedAndTheInputGateShutsWhenItIsLoud)
{
    const auto e = preparedEngine(48000.0f, paramsFor(vl::RichPlate, 8)); // "Infinite"
    ASSERT_TRUE(e->frozen);
    const StereoSignal loud = vltest::run(*e, vltest::noiseSignal(48000 * 4, 0.9f));
    for (float x : loud.left)
        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 8.0f) << x;
    // Level and gate are read straight after the loud run, because the silent run below would move
    // them on.
    EXPECT_GT(e->outputLevel, 0.15f);
    EXPECT_LT(e->gateGain, 0.5f) << "level " << e->outputLevel;
    // A loop gain beyond 1 in either direction would make a held tail grow on each pass.
    for (const vl::Tank& tank : e->tanks)
    {
        EXPECT_LE(std::fabs(tank.feedback[0]), 1.0f);
        EXPECT_LE(std::fabs(tank.feedback[1]), 1.0f);
    }
    // The engine is not cleared first, so what sounds here is the tail of the noise above; the
    // last of the four seconds shows that it has not died away.
    const StereoSignal held = vltest::run(*e, silence(48000 * 4));
    EXPECT_GT(vltest::peak(held.left, 48000 * 3, 48000 * 4), 0.05f) << "still held";
    EXPECT_LT(vltest::peak(held.left), 8.0f);
}

TEST(WetPath, HeldTailLetsQuietInputIn)
{
    const auto e = preparedEngine(48000.0f, paramsFor(vl::RichPlate, 8));
    vltest::run(*e, vltest::noiseSignal(48000, 0.01f));
    EXPECT_LT(e->outputLevel, 0.15f);
    EXPECT_GT(e->gateGain, 0.99f);

    // Not held: the gate stays open whatever the level.
    const auto open = preparedEngine(48000.0f, paramsFor(vl::RichPlate, 9)); // "Rich Wash", 20 s
    // Drives the level to at least twice the 0.15 that goes with a shut gate in the held case, so
    // an open gate here cannot be put down to a quiet signal.
    vltest::run(*open, vltest::noiseSignal(48000 * 3, 1.0f));
    EXPECT_GT(open->outputLevel, 0.3f);
    EXPECT_GT(open->gateGain, 0.999f);
}

TEST(WetPath, ClearSilencesEveryProgram)
{
    for (int program = 0; program < vl::kNumPrograms; ++program)
    {
        SCOPED_TRACE(vl::kPrograms[program].name);
        vl::EngineParams p = paramsFor(program, 0);
        // Switched on for each program so that the pre-echo path has sound in it when clear is
        // called.
        p.preecho = true;
        const auto e = preparedEngine(44100.0f, p);
        vltest::run(*e, vltest::noiseSignal(22050));
        e->clear();
        // A full second of silence gives anything left deep in a delay line time to come out, and
        // a single non-zero sample fails the test.
        const StereoSignal out = vltest::run(*e, silence(44100));
        EXPECT_EQ(vltest::peak(out.left), 0.0f);
        EXPECT_EQ(vltest::peak(out.right), 0.0f);
    }
}

TEST(WetPath, EveryVariationStaysFiniteAtEveryRate)
{
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f, 8000.0f})
        for (int program = 0; program < vl::kNumPrograms; ++program)
            for (int variation = 0; variation < vl::kNumVariations; ++variation)
            {
                SCOPED_TRACE(testing::Message()
                             << vl::kPrograms[program].name << " " << variation << " at " << rate);
                const auto e = preparedEngine(rate, paramsFor(program, variation));
                const int n = static_cast<int>(0.3f * rate);
                StereoSignal in = vltest::noiseSignal(n, 1.0f);
                // A spike half way through leaves the second half of the run to show whether the
                // feedback paths recover from it.
                in.left[n / 2] = 10.0f;
                const StereoSignal out = vltest::run(*e, in, 480);
                // Collected into one flag so that each combination makes one assertion instead of
                // one per sample.
                bool finite = true;
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
                ASSERT_TRUE(finite);
            }
}

// With its high shelf at 4000 Hz the inverse program at 8 kHz would grow without bound within seconds.
TEST(WetPath, InverseProgramStaysBoundedAtEightKilohertz)
{
    for (int rtHigh = 0; rtHigh < 3; ++rtHigh)
    {
        SCOPED_TRACE(testing::Message() << "contour " << rtHigh);
        vl::EngineParams p = paramsFor(vl::Inverse, 0);
        p.rtHigh = rtHigh;
        const auto e = preparedEngine(8000.0f, p);
        // Ten seconds give a slow growth time to show, and only the last second is measured.
        const StereoSignal out = vltest::run(*e, vltest::noiseSignal(8000 * 10, 0.5f));
        EXPECT_LT(vltest::peak(out.left, 8000 * 9, 8000 * 10), 4.0f);
        EXPECT_LT(vltest::peak(out.right, 8000 * 9, 8000 * 10), 4.0f);
    }
}

// The block-wise engine against the sample-by-sample transcription, through setting changes between blocks
// and odd block sizes: exactly the same samples with the same oscillator, and within rounding with the
// library's sine and cosine.
TEST(WetPath, EngineMatchesTheSampleBySampleForm)
{
    struct Case
    {
        int program, variation;
        float rate;
        int blockSize;
        float rt = 0.0f; // when set, replaces the variation's reverb time (99 holds the tail)
        int size = 0;    // when set, replaces the variation's size
    };
    const Case cases[] = {{vl::Hall, 0, 48000.0f, 512},
                          {vl::Hall, 8, 44100.0f, 37},
                          {vl::Plate, 9, 48000.0f, 512},
                          {vl::Chamber, 4, 96000.0f, 300},
                          {vl::RichPlate, 0, 48000.0f, 512},
                          {vl::RichPlate, 8, 48000.0f, 100},
                          {vl::RichSplit, 1, 44100.0f, 512},
                          {vl::Inverse, 2, 48000.0f, 512},
                          {vl::Inverse, 9, 8000.0f, 64},
                          // Held tails, including the short moments in which a program that cannot hold
                          // is given the Infinite time before it is reconfigured.
                          {vl::RichSplit, 0, 48000.0f, 512, 99.0f},
                          // Small rooms, whose first output taps come soonest after the input.
                          {vl::RichPlate, 3, 48000.0f, 512, 99.0f, 4},
                          {vl::RichPlate, 3, 44100.0f, 512, 99.0f},
                          {vl::Hall, 0, 44100.0f, 100, 99.0f},
                          {vl::Inverse, 0, 48000.0f, 512, 99.0f}};
    for (bool engineOscillator : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << vl::kPrograms[c.program].name << " " << c.variation << " at " << c.rate
                         << ", block " << c.blockSize << (engineOscillator ? "" : ", library oscillator"));
            vl::EngineParams p = paramsFor(c.program, c.variation);
            p.preecho = true;
            if (c.rt > 0.0f)
                p.rt = c.rt;
            if (c.size > 0)
                p.size = c.size;
            const auto e = preparedEngine(c.rate, p);
            auto ref = std::make_unique<vltest::ReferenceReverb>();
            // The oscillator is chosen before prepare and configure, so the reference uses it from
            // its first sample.
            if (engineOscillator)
                ref->useEngineOscillator();
            ref->prepare(c.rate);
            ref->configure(p);

            const int second = static_cast<int>(c.rate);
            const StereoSignal in = vltest::noiseSignal(2 * second, 0.5f);
            StereoSignal out(2 * second), expected(2 * second);
            for (int i = 0; i < 2 * second; i += c.blockSize)
            {
                // True for exactly one block, since one multiple of the block size falls in a
                // window that wide. With blocks of 37 at 44.1 kHz it is the one starting at 44104,
                // four samples after the first second.
                if (i >= second && i < second + c.blockSize)
                {
                    // Half way: new pre-delay, reverb time, contour and rolloff, as updateContinuous gets
                    // them.
                    p.predelay += 37.0f;
                    p.rt *= 0.7f;
                    // Wraps within 0 to 2, so a contour of 2 becomes 0.
                    p.rtHigh = (p.rtHigh + 1) % 3;
                    p.rolloff = (p.rolloff + 1) % 3;
                    // Pre-echoes were on until here, so the second half compares the two forms
                    // without them.
                    p.preecho = !p.preecho;
                    // Both sides get the same values before the same block and keep their running
                    // state, so a difference in how they carry it across the change shows up
                    // afterwards.
                    e->updateContinuous(p);
                    ref->updateContinuous(p);
                }
                // The last block may be short: 88200 samples in blocks of 37 leave 29.
                const int n = std::min(c.blockSize, 2 * second - i);
                e->process(&in.left[i], &in.right[i], &out.left[i], &out.right[i], n);
                ref->process(&in.left[i], &in.right[i], &expected.left[i], &expected.right[i], n);
            }
            if (engineOscillator)
            {
                for (int i = 0; i < 2 * second; ++i)
                {
                    // Holds only while both forms round alike; reordering a sum on one side can
                    // change the last bit, and the feedback carries that on. The assertion stops
                    // at the first difference, the useful one to look at.
                    ASSERT_EQ(out.left[i], expected.left[i]) << "sample " << i;
                    ASSERT_EQ(out.right[i], expected.right[i]) << "sample " << i;
                }
            }
            else
            {
                float worst = 0.0f;
                for (int i = 0; i < 2 * second; ++i)
                    worst = std::max({worst, std::fabs(out.left[i] - expected.left[i]),
                                      std::fabs(out.right[i] - expected.right[i])});
                // The limit is 60 dB below the reference's left peak. A silent reference fails,
                // because no difference is less than zero.
                EXPECT_LT(worst, 1e-3f * vltest::peak(expected.left))
                    << "peak " << vltest::peak(expected.left);
            }
        }
}

} // namespace
