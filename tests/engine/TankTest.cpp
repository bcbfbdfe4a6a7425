/*
 * Checks the numbers a tank derives from its rate and settings, its output against a
 * sample-by-sample reference tank, and its behaviour over seconds of decay, hold and silence.
 * Tests that run audio prepare a tank, configure it, set its gains and only then process blocks:
 * the lengths depend on the sample rate, and some gains on the loop length that configure works
 * out. A tank carries its delay memories, feedback and modulation from one block to the next, so
 * two tanks can be compared only with the same settings, seed and input history. Where both sides
 * share an oscillator the samples must be equal; where they do not, a tolerance applies.
 */
#include "engine/Tank.h"
#include "engine/Programs.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReferenceReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The rate has to be set before configure is called, because configure takes no rate of its own
// yet turns milliseconds and hertz into samples. Each call returns a separate tank, so twins in a
// test share no state.
std::unique_ptr<vl::Tank> preparedTank(float sampleRate)
{
    auto tank = std::make_unique<vl::Tank>();
    tank->prepare(sampleRate);
    return tank;
}

// Gives both halves the same three band gains. A test that derives its gain from halfLoopLength
// must call configure first, since the length comes from there.
void setGains(vl::Tank& tank, float low, float mid, float high)
{
    for (vl::Tank::Half& half : tank.halves)
    {
        half.gainLow = low;
        half.gainMid = mid;
        half.gainHigh = high;
    }
}

TEST(Tank, PrepareSetsTheRatesOnePoles)
{
    // No configure call is needed here: both coefficients follow from the rate alone. At 48000 Hz
    // the low one is exp(-0.0327), about 0.968. At 8000 Hz the 4500 Hz corner lies above half the
    // rate, yet the exponential still gives a usable value between 0 and 1, about 0.029.
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f, 8000.0f})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const auto tank = preparedTank(rate);
        for (const vl::Tank::Half& half : tank->halves)
        {
            EXPECT_FLOAT_EQ(half.lowCoef, std::exp(-2.0f * 3.14159265f * 250.0f / rate));
            EXPECT_FLOAT_EQ(half.highCoef, std::exp(-2.0f * 3.14159265f * 4500.0f / rate));
        }
    }
}

TEST(Tank, ReferenceRateAndScaleGiveTheReferenceLengthsAndTaps)
{
    const auto tank = preparedTank(29761.0f);
    // The arguments are scale, skew, all-pass modulation depth in ms, modulation rate in Hz,
    // long-delay modulation depth in ms, the two all-pass coefficients and the random seed. At
    // this rate with scale and skew 1 the lengths come out as whole samples, so they can be
    // compared exactly.
    tank->configure(1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.7f, 0.5f, 1u);
    const vl::Tank::Half& h0 = tank->halves[0];
    const vl::Tank::Half& h1 = tank->halves[1];
    EXPECT_EQ(h0.modBaseLen, 672.0f);
    EXPECT_EQ(h0.delay1Len, 4453.0f);
    EXPECT_EQ(h0.allpass2.delay, 1800.0f);
    EXPECT_EQ(h0.delay2Len, 3720.0f);
    EXPECT_EQ(h1.modBaseLen, 908.0f);
    EXPECT_EQ(h1.delay1Len, 4217.0f);
    EXPECT_EQ(h1.allpass2.delay, 2656.0f);
    EXPECT_EQ(h1.delay2Len, 3163.0f);
    // The eight lengths add up to 21589 samples, so the expected value is 10794.5: the mean of the
    // two halves, not the length of either one.
    EXPECT_EQ(tank->halfLoopLength, 0.5f * (672 + 4453 + 1800 + 3720 + 908 + 4217 + 2656 + 3163));
    // The first coefficient is stored with its sign flipped, the second as given.
    EXPECT_EQ(h0.modAllpass.coef, -0.7f);
    EXPECT_EQ(h1.allpass2.coef, 0.5f);

    const int offsets[2][7] = {{266, 2974, 1913, 1996, 1990, 187, 1066},
                               {353, 3627, 1228, 2673, 2111, 335, 121}};
    // The second row mirrors the first: each source index is moved on by 3, modulo 6, so 3, 3, 4,
    // 5, 0, 1, 2 becomes 0, 0, 1, 2, 3, 4, 5. The offsets differ between the rows, while the signs
    // in gains hold for both.
    const int sources[2][7] = {{3, 3, 4, 5, 0, 1, 2}, {0, 0, 1, 2, 3, 4, 5}};
    const float gains[7] = {1, 1, -1, 1, -1, -1, -1};
    for (int r = 0; r < 2; ++r)
        for (int t = 0; t < 7; ++t)
        {
            SCOPED_TRACE(testing::Message() << "row " << r << ", tap " << t);
            EXPECT_EQ(tank->tapOffsets[r][t], offsets[r][t]);
            EXPECT_EQ(tank->tapSources[r][t], sources[r][t]);
            EXPECT_EQ(tank->tapGains[r][t], gains[t]);
        }
}

TEST(Tank, SkewLengthensOneHalfAndShortensTheOther)
{
    const auto tank = preparedTank(29761.0f);
    // A skew of 1.06 multiplies one line by 1.06 and its partner by 2 - 1.06 = 0.94, and the
    // halves take them the opposite way round. Half 0 gets 672 * 0.5 * 1.06 = 356.16 and 4453 *
    // 0.5 * 0.94 = 2092.91 samples.
    tank->configure(0.5f, 1.06f, 0.5f, 1.0f, 0.0f, 0.7f, 0.5f, 1u);
    EXPECT_FLOAT_EQ(tank->halves[0].modBaseLen, 672.0f * 0.5f * 1.06f);
    EXPECT_FLOAT_EQ(tank->halves[0].delay1Len, 4453.0f * 0.5f * 0.94f);
    EXPECT_FLOAT_EQ(tank->halves[1].modBaseLen, 908.0f * 0.5f * 0.94f);
    EXPECT_FLOAT_EQ(tank->halves[1].delay1Len, 4217.0f * 0.5f * 1.06f);
}

TEST(Tank, TinyScaleRaisesLengthsToTheirFloorsAndTapsToOne)
{
    const auto tank = preparedTank(8000.0f);
    // With this scale even the longest line would shrink to a few samples, so every length below
    // is a floor value. The depth of 0.5 ms asks for 4 samples at 8000 Hz, as long as the all-pass
    // itself, and is cut to 0.45 * 4 = 1.8.
    tank->configure(0.001f, 1.0f, 0.5f, 1.0f, 0.0f, 0.7f, 0.5f, 1u);
    for (const vl::Tank::Half& half : tank->halves)
    {
        EXPECT_EQ(half.modBaseLen, 4.0f);
        EXPECT_EQ(half.allpass2.delay, 4.0f);
        EXPECT_EQ(half.delay1Len, 8.0f);
        EXPECT_EQ(half.delay2Len, 8.0f);
    }
    for (const auto& row : tank->tapOffsets)
        for (int offset : row)
            EXPECT_EQ(offset, 1);
    // The modulation depth is held below half the all-pass length, so its delay never reaches zero.
    EXPECT_FLOAT_EQ(tank->modDepth, 0.45f * 4.0f);
    // A pass of zero frames would never get through a block, and one longer than the 8-sample
    // delays would need samples not yet written.
    EXPECT_GE(tank->passLength, 1);
    EXPECT_LE(tank->passLength, 8);
}

TEST(Tank, ModulationSettings)
{
    const auto tank = preparedTank(48000.0f);
    // Depths become samples: 0.55 ms at 48000 Hz is 26.4. The two walks get different seeds and
    // segment lengths so that they do not move together; the second segment is 48000 / (1.3 *
    // 0.85) = 43438.9, truncated to 43438.
    tank->configure(1.0f, 1.0f, 0.55f, 0.85f, 0.44f, 0.7f, 0.52f, 42405u);
    EXPECT_FLOAT_EQ(tank->modDepth, 0.55f * 0.001f * 48000.0f);
    EXPECT_FLOAT_EQ(tank->delayModDepth, 0.44f * 0.001f * 48000.0f);
    EXPECT_FLOAT_EQ(tank->lfoStep, 6.2831855f * 0.85f / 48000.0f);
    EXPECT_EQ(tank->walks[0].state, 42405u);
    EXPECT_EQ(tank->walks[1].state, 7u * 42405u + 3u);
    EXPECT_EQ(tank->walks[0].segment, static_cast<int>(48000.0f / (1.7f * 0.85f)));
    EXPECT_EQ(tank->walks[1].segment, static_cast<int>(48000.0f / (1.3f * 0.85f)));

    // Rate 0: the oscillator stands still and the walks take 20 seconds per segment.
    tank->configure(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.52f, 1u);
    // The segment expressions above would divide by zero at rate 0, so this case has its own
    // finite length: 20 s * 48000 Hz = 960000 frames.
    EXPECT_EQ(tank->lfoStep, 0.0f);
    EXPECT_EQ(tank->walks[0].segment, 960000);
    EXPECT_EQ(tank->walks[1].segment, 960000);
}

TEST(Tank, OscillatorMatchesSineAndCosineOfThePhase)
{
    float worst = 0.0f;
    for (int i = 0; i <= 200000; ++i)
    {
        // Covers one full turn with both ends included, in steps of about 0.00003 radians. Phases
        // outside 0 to two pi are not tried.
        const float phase = 6.2831855f * static_cast<float>(i) / 200000.0f;
        float s, c;
        vl::sinCosOfPhase(phase, s, c);
        // The expected value is computed in double and rounded once, so nearly all the error
        // measured belongs to sinCosOfPhase.
        worst = std::max(worst, std::fabs(s - static_cast<float>(std::sin(static_cast<double>(phase)))));
        worst = std::max(worst, std::fabs(c - static_cast<float>(std::cos(static_cast<double>(phase)))));
    }
    EXPECT_LT(worst, 1e-6f);
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs when their bits agree.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A silent tank's modulation moved on in one go lands exactly where running the tank on silence takes it:
// through many segments of the random walks and wraps of the oscillator, in jumps of every size.
TEST(Tank, AdvancingTheModulationLandsWhereRunningTheTankDoes)
{
    struct Case
    {
        float rate, modRateHz;
        unsigned seed;
    };
    const Case cases[] = {{48000.0f, 0.85f, 42405u}, {44100.0f, 0.6f, 7u}, {192000.0f, 1.1f, 23134u},
                          {8000.0f, 3.0f, 99u},      {48000.0f, 0.0f, 5u}, {96000.0f, 0.65f, 23130u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.modRateHz << " Hz modulation");
        const auto running = preparedTank(c.rate), jumping = preparedTank(c.rate);
        for (vl::Tank* t : {running.get(), jumping.get()})
        {
            // Both tanks need the same seed and modulation rate, or their walks would part at
            // once.
            t->configure(1.0f, 1.06f, 0.55f, c.modRateHz, 0.0f, 0.7f, 0.5f, c.seed);
            setGains(*t, 0.9f, 0.9f, 0.8f);
        }
        const std::vector<float> zeros(4096, 0.0f);
        std::vector<float> outL(4096), outR(4096);
        vltest::Noise sizes;
        // Forty seconds give the walks time for many segments at the usual rates, and two whole
        // ones at rate 0, where a segment lasts 20 s.
        for (long done = 0; done < static_cast<long>(40.0f * c.rate);)
        {
            // A draw between -1 and 1 gives a jump of 1 to 4095 frames, which fits the 4096-frame
            // buffers.
            const int n = 1 + static_cast<int>((sizes.next(1.0f) + 1.0f) * 2047.0f);
            running->processBlock(zeros.data(), zeros.data(), outL.data(), outR.data(), n);
            jumping->advanceModulation(n);
            done += n;
            ASSERT_TRUE(sameBits(jumping->lfoPhase, running->lfoPhase)) << "after " << done << " frames";
            for (int w = 0; w < 2; ++w)
            {
                // All five fields must agree, not just the value: a wrong countdown or generator
                // state would show only when the next segment starts.
                const vl::Tank::RandomWalk &a = jumping->walks[w], &b = running->walks[w];
                ASSERT_TRUE(sameBits(a.value, b.value) && sameBits(a.target, b.target) &&
                            sameBits(a.step, b.step) && a.countdown == b.countdown && a.state == b.state)
                    << "walk " << w << " after " << done << " frames: " << a.value << " against " << b.value;
                ASSERT_TRUE(
                    sameBits(jumping->halves[w].modAllpass.delay, running->halves[w].modAllpass.delay));
            }
        }
    }
}

// The block form against the sample-by-sample transcription with the same oscillator: exactly the same
// samples, through modulation, the limiter and every pass length, including the short passes of a tiny tank.
TEST(Tank, BlockFormGivesExactlyTheSampleBySampleOutput)
{
    struct Case
    {
        float rate, scale, delayModMs, gain;
        int blockSize;
    };
    const Case cases[] = {{48000.0f, 1.0f, 0.0f, 0.9f, 512},
                          {48000.0f, 1.0f, 0.52f, 0.9f, 7},
                          {44100.0f, 2.2f, 0.52f, 0.9999f, 300},
                          {8000.0f, 0.03f, 0.52f, 0.9f, 512}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, scale " << c.scale << ", block " << c.blockSize);
        const auto tank = preparedTank(c.rate);
        auto ref = std::make_unique<vltest::RefTank>();
        // The comparison below is exact, which the library's sine and cosine would not allow; they
        // agree only within rounding.
        ref->libraryOscillator = false;
        ref->prepare(c.rate);
        tank->configure(c.scale, 1.06f, 0.65f, 0.6f, c.delayModMs, 0.7f, 0.52f, 7u);
        ref->configure(c.scale, 1.06f, 0.65f, 0.6f, c.delayModMs, 0.7f, 0.52f, 7u);
        setGains(*tank, c.gain, c.gain, 0.8f * c.gain);
        for (auto& h : ref->halves)
        {
            // The high gain is the same float product as the one passed to setGains, so both sides
            // start from identical bits.
            h.gainLow = h.gainMid = c.gain;
            h.gainHigh = 0.8f * c.gain;
        }
        // Loud enough for the limiter to act.
        const vltest::StereoSignal in = vltest::noiseSignal(static_cast<int>(c.rate), 2.0f);
        std::vector<float> outL(in.size()), outR(in.size());
        for (int i = 0; i < in.size(); i += c.blockSize)
        {
            // The last block may be short: 48000 frames in blocks of 512 leave 384 for the end.
            const int n = std::min(c.blockSize, in.size() - i);
            tank->processBlock(&in.left[i], &in.right[i], &outL[i], &outR[i], n);
        }
        for (int i = 0; i < in.size(); ++i)
        {
            float l, r;
            ref->process(in.left[i], in.right[i], l, r);
            ASSERT_EQ(outL[i], l) << "sample " << i;
            ASSERT_EQ(outR[i], r) << "sample " << i;
        }
        // Equal state at the end means that a following block would also start from the same
        // point.
        EXPECT_EQ(tank->lfoPhase, ref->lfoPhase);
        EXPECT_EQ(tank->feedback[0], ref->feedback[0]);
    }
}

// Two tanks run side by side give exactly what each gives alone, with modulated long delays or without, and
// with pass lengths that differ between the tanks (a tiny tank at a low rate has short passes).
TEST(Tank, PairGivesExactlyWhatEachTankGivesAlone)
{
    struct Case
    {
        float scaleA, scaleB, delayModMs;
    };
    for (const Case& c : {Case{1.0f, 0.83f, 0.52f}, Case{0.03f, 1.0f, 0.52f}, Case{1.0f, 0.05f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message()
                     << "scales " << c.scaleA << ", " << c.scaleB << ", delay modulation " << c.delayModMs);
        auto a = preparedTank(8000.0f), b = preparedTank(8000.0f), soloA = preparedTank(8000.0f),
             soloB = preparedTank(8000.0f);
        for (vl::Tank* t : {a.get(), soloA.get()})
        {
            t->configure(c.scaleA, 1.0f, 0.65f, 0.6f, c.delayModMs, 0.7f, 0.52f, 7u);
            setGains(*t, 0.95f, 0.9f, 0.8f);
        }
        for (vl::Tank* t : {b.get(), soloB.get()})
        {
            t->configure(c.scaleB, 1.06f, 0.75f, 0.74f, c.delayModMs, 0.7f, 0.52f, 11u);
            setGains(*t, 0.9f, 0.85f, 0.7f);
        }
        // With equal pass lengths a tiny-tank case would no longer exercise the mismatch it is
        // here for, so the test stops instead of passing for nothing.
        if (c.scaleA < 0.1f || c.scaleB < 0.1f)
            ASSERT_NE(a->passLength, b->passLength);
        const vltest::StereoSignal in = vltest::noiseSignal(16000, 1.5f);
        const int n = in.size();
        std::vector<float> pair[4], solo[4];
        for (int k = 0; k < 4; ++k)
        {
            pair[k].assign(n, 0.0f);
            solo[k].assign(n, 0.0f);
        }
        for (int i = 0; i < n; i += 300)
        {
            const int len = std::min(300, n - i);
            // The outputs are ordered tank A left, A right, then B left, B right. Tank A takes the
            // left input on both of its sides and B the right, which is why the solo runs pass one
            // channel twice.
            float* outs[4] = {&pair[0][i], &pair[1][i], &pair[2][i], &pair[3][i]};
            vl::Tank::processPair(*a, *b, &in.left[i], &in.right[i], outs, len);
            soloA->processBlock(&in.left[i], &in.left[i], &solo[0][i], &solo[1][i], len);
            soloB->processBlock(&in.right[i], &in.right[i], &solo[2][i], &solo[3][i], len);
        }
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(pair[k][i], solo[k][i]) << "output " << k << ", sample " << i;
    }
}

// With the library's sine and cosine the difference stays at the level of float rounding. A change of 1e-7
// in the oscillator can move a modulated delay of about 1000 samples by one float step (1.2e-4 samples),
// which alone makes the outputs differ by about 1e-4 of their peak.
TEST(Tank, MatchesTheLibraryOscillatorFormWithinRounding)
{
    const auto tank = preparedTank(48000.0f);
    auto ref = std::make_unique<vltest::RefTank>();
    ref->prepare(48000.0f);
    tank->configure(1.0f, 1.0f, 0.65f, 0.6f, 0.52f, 0.7f, 0.52f, 7u);
    ref->configure(1.0f, 1.0f, 0.65f, 0.6f, 0.52f, 0.7f, 0.52f, 7u);
    // A three-second reverb time.
    const float g = std::pow(10.0f, -3.0f * tank->halfLoopLength / (3.0f * 48000.0f));
    // A reverb time is the time to fall 60 dB, a factor of 0.001, and each half loop takes its
    // share. If a half loop were 16000 samples, g would be 10^(-1/3), about 0.464, and the nine
    // half loops in three seconds would multiply to 0.001.
    setGains(*tank, g, g, g);
    for (auto& h : ref->halves)
        h.gainLow = h.gainMid = h.gainHigh = g;
    const vltest::StereoSignal in = vltest::noiseSignal(48000 * 2, 0.3f);
    std::vector<float> outL(in.size()), outR(in.size());
    // The whole signal goes in as one block; the tank cuts it into passes itself.
    tank->processBlock(in.left.data(), in.right.data(), outL.data(), outR.data(), in.size());
    float worst = 0.0f;
    for (int i = 0; i < in.size(); ++i)
    {
        float l, r;
        ref->process(in.left[i], in.right[i], l, r);
        worst = std::max({worst, std::fabs(l - outL[i]), std::fabs(r - outR[i])});
    }
    // The limit is ten times the expected difference of 1e-4 of the peak, and scales with the
    // output level.
    EXPECT_LT(worst, 1e-3f * vltest::peak(outL));
}

TEST(Tank, PassesAreShorterThanEveryLongDelayAndTapsStayInTheirMemory)
{
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f})
        for (float scale : {0.15f * 0.83f, 0.2f, 1.0f, 2.2f})
            for (float skew : {1.0f, 1.06f})
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, scale " << scale << ", skew " << skew);
                const auto tank = preparedTank(rate);
                tank->configure(scale, skew, 0.7475f, 1.35f, 0.52f, 0.72f, 0.54f, 1u);
                for (const vl::Tank::Half& half : tank->halves)
                {
                    // A pass handles a run of frames at once, so what it reads from a long delay
                    // must have been written before the pass began.
                    EXPECT_LE(tank->passLength, static_cast<int>(half.delay2Len));
                    // The modulation can shorten this delay, so the limit is tighter: with a
                    // length of 1000 and a depth of 24.96 samples it is 950 - 1 = 949.
                    EXPECT_LE(tank->passLength,
                              static_cast<int>(half.delay1Len - 2.0f * tank->delayModDepth) - 1);
                    EXPECT_LT(half.delay1Len + 3.0f, static_cast<float>(half.delay1.buffer.size()));
                    EXPECT_LT(half.delay2Len + 3.0f, static_cast<float>(half.delay2.buffer.size()));
                    // The modulated all-pass reads furthest back at its base length plus the full
                    // depth, so that sum has to fit with a margin of 3 samples.
                    EXPECT_LT(half.modBaseLen + tank->modDepth + 3.0f,
                              static_cast<float>(half.modAllpass.line.buffer.size()));
                }
                // Uses the constant kMaxPass, not the current passLength, so each tap has room for
                // the largest pass whatever the settings.
                for (int r = 0; r < 2; ++r)
                    for (int t = 0; t < 7; ++t)
                        EXPECT_LE(tank->tapOffsets[r][t] + vl::Tank::kMaxPass,
                                  static_cast<int>(tank->tapSource(tank->tapSources[r][t]).buffer.size()));
            }
}

TEST(Tank, DiesAwayWithGainsBelowOne)
{
    const auto tank = preparedTank(48000.0f);
    tank->configure(1.0f, 1.0f, 0.55f, 0.85f, 0.0f, 0.7f, 0.52f, 1u);
    // The gain that takes the loop 60 dB down in one second.
    const float g = std::pow(10.0f, -3.0f * tank->halfLoopLength / 48000.0f);
    // One second for 60 dB makes the tail about 120 dB down after two, well clear of the 80 dB
    // asked for below.
    setGains(*tank, g, g, g);
    std::vector<float> outL(48000 * 3), outR(outL.size());
    std::vector<float> in(outL.size(), 0.0f);
    in[0] = 1.0f;
    tank->processBlock(in.data(), in.data(), outL.data(), outR.data(), static_cast<int>(in.size()));
    const float early = vltest::peak(outL, 0, 24000);
    const float late = vltest::peak(outL, 48000 * 2, 48000 * 3);
    // Shows that the impulse does reach the output, so the decay is measured on a real tail.
    EXPECT_GT(early, 0.01f);
    EXPECT_LT(late, early * 1e-4f) << "more than 80 dB down two seconds on";
}

TEST(Tank, HeldTailStaysWithinTheLimiter)
{
    const auto tank = preparedTank(48000.0f);
    tank->configure(1.0f, 1.0f, 0.65f, 0.6f, 0.52f, 0.72f, 0.54f, 1u);
    // At gain 1 the loop loses nothing to its gains while noise keeps coming in, so it is the
    // limiter that must bound the feedback.
    setGains(*tank, 1.0f, 1.0f, 1.0f);
    const vltest::StereoSignal in = vltest::noiseSignal(48000 * 5, 1.0f);
    std::vector<float> outL(in.size()), outR(in.size());
    for (int i = 0; i < in.size(); i += 512)
    {
        tank->processBlock(&in.left[i], &in.right[i], &outL[i], &outR[i], std::min(512, in.size() - i));
        // Checked after each block, so these are the values handed on to the next one, not every
        // sample in between.
        ASSERT_LE(std::fabs(tank->feedback[0]), 1.0f);
        ASSERT_LE(std::fabs(tank->feedback[1]), 1.0f);
    }
    // Let it ring on its own: the stored energy circulates without growing.
    const std::vector<float> silence(48000 * 5, 0.0f);
    tank->processBlock(silence.data(), silence.data(), outL.data(), outR.data(),
                       static_cast<int>(silence.size()));
    for (int i = 0; i < static_cast<int>(silence.size()); ++i)
        ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "sample " << i;
    EXPECT_GT(vltest::peak(outL, 48000 * 4, 48000 * 5), 0.01f) << "still ringing";
    EXPECT_LE(std::fabs(tank->feedback[0]), 1.0f);
    EXPECT_LE(std::fabs(tank->feedback[1]), 1.0f);
}

TEST(Tank, ClearZeroesMemoriesAndStatesButKeepsModulation)
{
    const auto tank = preparedTank(48000.0f);
    tank->configure(1.0f, 1.0f, 0.55f, 0.85f, 0.0f, 0.7f, 0.52f, 1u);
    // Gains this close to 1 would leave a clearly audible tail, so the silence checked below can
    // only come from clear.
    setGains(*tank, 0.99f, 0.99f, 0.99f);
    const vltest::StereoSignal in = vltest::noiseSignal(4800);
    std::vector<float> outL(in.size()), outR(in.size());
    tank->processBlock(in.left.data(), in.right.data(), outL.data(), outR.data(), in.size());
    const float phase = tank->lfoPhase;
    tank->clear();
    EXPECT_EQ(tank->lfoPhase, phase);
    const std::vector<float> silence(48000, 0.0f);
    // Filled with ones so that zeros at the end prove processBlock wrote them. The buffers also
    // grow here from 4800 to 48000 frames.
    outL.assign(silence.size(), 1.0f);
    outR.assign(silence.size(), 1.0f);
    tank->processBlock(silence.data(), silence.data(), outL.data(), outR.data(),
                       static_cast<int>(silence.size()));
    EXPECT_EQ(vltest::peak(outL), 0.0f);
    EXPECT_EQ(vltest::peak(outR), 0.0f);
}

} // namespace
