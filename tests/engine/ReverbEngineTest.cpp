/*
 * Checks the reverb engine's derived state against independently computed values, and its sound
 * against ReferenceReverb. Most tests set parameters through paramsFor or withSize, build an
 * engine with preparedEngine and read its tanks, filters and taps directly. One test runs the same
 * noise through engine and reference and demands identical samples. Others call updateContinuous,
 * configure and prepare again to check what each recomputes, keeps or invalidates. The filter
 * tests rest on double-precision formulas defined between the tests.
 */
#include "engine/ReverbEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReferenceReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{

using vltest::paramsFor;
using vltest::preparedEngine;

constexpr double kPi = 3.14159265358979323846;

// The coefficient of a one-pole smoother with time constant `seconds`: 1 - e^(-1 / (seconds x rate)),
// in double precision. The engine's float expf may be off by an ulp or two of 1.0 (any conforming
// library, vectorised or not), which 1 - e^-x, far below 1, does not scale down.
double onePoleCoefficient(double seconds, double rate)
{
    return 1.0 - std::exp(-1.0 / (seconds * rate));
}
// About two float steps at 1.0. The smallest value checked, the 0.25 s coefficient at 192000 Hz,
// is about 2.1e-5, so even there the tolerance is only some 1.2 % of it.
constexpr double kOnePoleTolerance = 2.5e-7;

// Replaces only the size and diffusion of the program's settings, so a test can vary these two
// while everything else stays as paramsFor gives it.
vl::EngineParams withSize(int program, int size, int diffusion = 2)
{
    vl::EngineParams p = paramsFor(program, 0);
    p.size = size;
    p.diffusion = diffusion;
    return p;
}

TEST(ReverbEngine, PrepareSetsTheSmoothingCoefficients)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const auto e = preparedEngine(rate, vl::EngineParams{});
        // At 48000 Hz the expected value is 1 - e^(-1 / 2880), about 3.47e-4.
        EXPECT_NEAR(e->gateCoef, onePoleCoefficient(0.06, rate), kOnePoleTolerance);
        EXPECT_NEAR(e->levelCoef, onePoleCoefficient(0.25, rate), kOnePoleTolerance);
    }
}

// Each memory is sized for the longest read any setting makes of it at the rate: at the largest tank
// scale, the longest pre-delay with the pre-echoes, the widest modulation and the longest inverse span,
// the engine plays exactly what the sample-by-sample form plays from memories far larger than that.
TEST(ReverbEngine, EveryMemoryHoldsTheLongestReadOfEverySetting)
{
    struct Case
    {
        int program, size;
        float rt;
    };
    const Case cases[] = {{vl::Hall, 99, 20.0f},      // the scale held at its largest
                          {vl::Chamber, 99, 10.0f},   // the longest diffusers after the hall's
                          {vl::RichPlate, 99, 30.0f}, // modulated long delays
                          {vl::RichSplit, 99, 30.0f}, // the second tank, skewed
                          {vl::Inverse, 40, 1.2f}};   // the longest span
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << vl::kPrograms[c.program].name << " at " << rate << " Hz");
            vl::EngineParams p = paramsFor(c.program, 0);
            p.size = c.size;
            p.rt = c.rt;
            p.predelay = 999.0f;
            p.preecho = true;
            const auto e = preparedEngine(rate, p);
            e->clear();
            auto ref = std::make_unique<vltest::ReferenceReverb>();
            // Needed for the exact comparison below: with the library's sine and cosine the two
            // forms agree only within rounding.
            ref->useEngineOscillator();
            ref->prepare(rate);
            ref->configure(p);

            // 1.5 s is longer than the 999 ms pre-delay, so the noise has time to leave it and
            // enter the tanks or the inverse lines before the run ends.
            const int frames = static_cast<int>(1.5f * rate);
            const vltest::StereoSignal in = vltest::noiseSignal(frames);
            const vltest::StereoSignal out = vltest::run(*e, in);
            const vltest::StereoSignal expected = vltest::run(*ref, in);
            for (int i = 0; i < frames; ++i)
            {
                // The samples must be equal to the last bit. ASSERT leaves the whole test at the
                // first difference, which feedback would otherwise repeat in the samples after it,
                // and the remaining rates and programs are then not run.
                ASSERT_EQ(out.left[i], expected.left[i]) << "sample " << i;
                ASSERT_EQ(out.right[i], expected.right[i]) << "sample " << i;
            }
        }
}

TEST(ReverbEngine, ConfigureScalesTanksAndDiffusersByProgramAndSize)
{
    struct Case
    {
        int program, size;
        float scale;          // tank 0 relative to the reference scale
        // F is the program kind's own factor: 1.6 for halls, 1.25 for chambers and 1 for the other
        // kinds listed here.
        float diffuserFactor; // F x sqrt(max(scale, 0.3))
    };
    const Case cases[] = {
        {vl::Hall, 34, 1.0f, 1.6f},
        {vl::Hall, 71, 71.0f / 34.0f, 1.6f * std::sqrt(71.0f / 34.0f)},
        {vl::Hall, 12, 12.0f / 34.0f, 1.6f * std::sqrt(12.0f / 34.0f)},
        {vl::Plate, 4, 0.2f, std::sqrt(0.3f)}, // below 0.3 the diffusers stop shrinking
        {vl::Chamber, 22, 1.0f, 1.25f},
        {vl::RichSplit, 40, 2.0f, std::sqrt(2.0f)},
        {vl::Inverse, 4, 0.2f, std::sqrt(0.3f)},
        {vl::Plate, 1, 0.15f, std::sqrt(0.3f)},       // scale held at 0.15
        {vl::Hall, 99, 2.2f, 1.6f * std::sqrt(2.2f)}, // and at 2.2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << vl::kPrograms[c.program].name << ", size " << c.size);
        const auto e = preparedEngine(48000.0f, withSize(c.program, c.size));
        const float k = 48000.0f / 29761.0f;
        EXPECT_NEAR(e->tanks[0].halves[0].delay1Len, 4453.0f * k * c.scale, 1e-2f);
        // Tank 1 is scaled by 0.83 and skewed by 1.06. In its second half the first delay is
        // multiplied by the skew, so this one length checks both factors; tank 0 has a skew of 1
        // and needs none.
        EXPECT_NEAR(e->tanks[1].halves[1].delay1Len, 4217.0f * k * c.scale * 0.83f * 1.06f, 1e-2f);
        const float u = c.diffuserFactor * k;
        const float lengths[4] = {142, 107, 379, 277}, stretch[4] = {1.037f, 1.048f, 1.059f, 1.07f};
        for (int s = 0; s < 4; ++s)
        {
            // A product that lands near a whole number can round to either side of it in float,
            // and floor then differs by one, hence the tolerance of 1. The whole-sample check
            // below catches a length that was not floored at all.
            EXPECT_NEAR(e->diffusers[0][s].delay, std::floor(lengths[s] * u), 1.0f) << "left stage " << s;
            EXPECT_NEAR(e->diffusers[1][s].delay, std::floor(lengths[s] * u * stretch[s]), 1.0f)
                << "right stage " << s;
            EXPECT_EQ(e->diffusers[1][s].delay, std::floor(e->diffusers[1][s].delay)) << "whole samples";
        }
    }
}

TEST(ReverbEngine, ConfigureSetsDiffusionModulationAndPreEchoes)
{
    struct Case
    {
        int program, diffusion;
        // decay2 is decay1 - 0.18, held at 0 or above: 0.7 gives 0.52. input1 applies to the first
        // two diffusers and 0.83 of it to the last two.
        float decay1, decay2, input1;
        float tank0DelayModMs;
    };
    const Case cases[] = {
        {vl::Hall, 0, 0.45f, 0.27f, 0.5f, 0.0f},
        {vl::Hall, 2, 0.7f, 0.52f, 0.75f, 0.0f},
        {vl::RichPlate, 1, 0.65f, 0.47f, 0.7f, 0.8f * 0.65f},
        {vl::RichSplit, 2, 0.7f, 0.52f, 0.76f, 0.8f * 0.6f},
        {vl::Inverse, 0, 0.0f, 0.0f, 0.4f, 0.0f}, // not -0.18
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << vl::kPrograms[c.program].name << ", diffusion " << c.diffusion);
        const auto e = preparedEngine(48000.0f, withSize(c.program, 20, c.diffusion));
        for (const vl::Tank& tank : e->tanks)
            for (const vl::Tank::Half& half : tank.halves)
            {
                EXPECT_FLOAT_EQ(half.modAllpass.coef, -c.decay1);
                EXPECT_NEAR(half.allpass2.coef, c.decay2, 1e-6f);
            }
        // 48 samples make a millisecond at this rate, so RichPlate's 0.8 x 0.65 ms becomes 24.96
        // samples. Programs other than the two rich kinds expect 0, which means an unmodulated
        // delay.
        EXPECT_FLOAT_EQ(e->tanks[0].delayModDepth, c.tank0DelayModMs * 48.0f);
        EXPECT_FLOAT_EQ(e->tanks[1].delayModDepth, c.tank0DelayModMs * 48.0f) << "not scaled for tank 1";
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ(e->diffusers[ch][0].coef, c.input1);
            EXPECT_FLOAT_EQ(e->diffusers[ch][1].coef, c.input1);
            EXPECT_FLOAT_EQ(e->diffusers[ch][2].coef, 0.83f * c.input1);
            EXPECT_FLOAT_EQ(e->diffusers[ch][3].coef, 0.83f * c.input1);
        }
    }

    // "HALLS", size 53.
    const auto e = preparedEngine(48000.0f, paramsFor(vl::Hall, 0));
    // Each time is a table entry x size x 1.2: 0.28 x 53 x 1.2 = 17.808 ms. The gains are table
    // entries x 0.8, so 0.44 comes from 0.55.
    const float times[6] = {17.808f, 27.348f, 38.796f, 52.788f, 71.232f, 93.492f};
    const float gains[6] = {0.44f, 0.384f, 0.32f, 0.264f, 0.208f, 0.16f};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_NEAR(e->echoDelaysMs[k], times[k], 1e-3f) << "echo " << k;
        EXPECT_FLOAT_EQ(e->echoLevels[k], gains[k]) << "echo " << k;
        // 17.808 ms is 854.78 samples, truncated to 854; the added 1 gives a tap of 855, counting
        // the newest sample as 1.
        EXPECT_EQ(e->echoTaps[k], static_cast<int>(0.001f * e->echoDelaysMs[k] * 48000.0f) + 1)
            << "echo " << k;
    }
}

TEST(ReverbEngine, InverseTapCountsAndPositions)
{
    struct Case
    {
        int size, taps;
    };
    // The count is size x 1.6 + 12, truncated and held between 16 and 80: size 4 gives 18.4 and so
    // 18, size 1 gives 13 and is raised to 16, size 99 gives 170 and is cut to 80.
    const Case cases[] = {{1, 16}, {4, 18}, {20, 44}, {40, 76}, {99, 80}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        const auto e = preparedEngine(48000.0f, withSize(vl::Inverse, c.size));
        ASSERT_EQ(e->inverseTapCount, c.taps);
        int negative = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < c.taps; ++j)
            {
                const float t = e->inverseTapPos[ch][j];
                EXPECT_GE(t, 0.0f);
                EXPECT_LE(t, 1.0f);
                // A tap may stray 0.42 of a cell from the centre of its own cell; the extra 1e-6
                // absorbs float rounding.
                EXPECT_NEAR(t, (j + 0.5f) / c.taps, 0.42f / c.taps + 1e-6f)
                    << "channel " << ch << " tap " << j;
                EXPECT_EQ(std::fabs(e->inverseTapSign[ch][j]), 1.0f);
                negative += e->inverseTapSign[ch][j] < 0.0f;
            }
        // About 35 % of the draws fall below -0.3.
        EXPECT_GT(negative, 2 * c.taps / 10);
        EXPECT_LT(negative, 2 * c.taps * 6 / 10);
        // 0.0031 s is 148.8 samples, floored to 148; 0.0074 s is 355.2, floored to 355.
        EXPECT_EQ(e->inverseAllpasses[0][0].delay, std::floor(0.0031f * 48000.0f));
        EXPECT_EQ(e->inverseAllpasses[1][1].delay, std::floor(0.0074f * 48000.0f));
    }
    // The layout depends only on the size: the same every time.
    const auto a = preparedEngine(48000.0f, withSize(vl::Inverse, 30));
    // The second engine runs at another rate on purpose: positions are fractions of the span, so
    // the rate must not affect them.
    const auto b = preparedEngine(44100.0f, withSize(vl::Inverse, 30));
    for (int j = 0; j < a->inverseTapCount; ++j)
        EXPECT_EQ(a->inverseTapPos[1][j], b->inverseTapPos[1][j]);
}

// The tap gains and distances are kept from settings changes; they must equal what the taps would compute
// for themselves every sample.
TEST(ReverbEngine, InverseTapGainsAndDistancesEqualTheirFormula)
{
    for (float rt : {0.1f, 0.5f, 1.2f})
    {
        SCOPED_TRACE(testing::Message() << "reverb time " << rt);
        vl::EngineParams p = withSize(vl::Inverse, 40);
        p.rt = rt;
        const auto e = preparedEngine(48000.0f, p);
        // Taken from the engine rather than from rt, so the test checks how the taps follow the
        // span and not how the span is derived.
        const float span = e->inverseSpan * e->sampleRate;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < e->inverseTapCount; ++j)
            {
                const float t = e->inverseTapPos[ch][j];
                // Compared exactly, so the expression keeps the order of operations of the
                // per-sample form, where the sign is multiplied in before the delayed sample.
                EXPECT_EQ(e->inverseTapGain[ch][j],
                          (0.92f * (t * t * std::sqrt(t)) + 0.08f) * e->inverseTapSign[ch][j]);
                EXPECT_EQ(e->inverseTapDistance[ch][j], 1 + static_cast<int>(t * span));
            }
        // Size 40 gives 76 taps, and the sum of the taps is divided by the square root of their
        // number.
        EXPECT_EQ(e->inverseTapNorm, std::sqrt(76.0f));
    }
}

// The gain per pass that takes a loop of L samples 60 dB down in x seconds: g^(x sr / L) = 1/1000.
double passesTo60dB(double gain, double seconds, double loop, double rate)
{
    return std::pow(gain, seconds * rate / loop);
}

TEST(ReverbEngine, DecayGainsFallSixtyDecibelsInTheirTimes)
{
    struct Case
    {
        int program;
        float rt;
        int rtLow, rtHigh;
        float rtFactor;
    };
    const Case cases[] = {{vl::Hall, 2.5f, 1, 1, 1.12f},     {vl::Hall, 3.8f, 0, 1, 1.12f},
                          {vl::Plate, 1.2f, 2, 0, 1.0f},     {vl::Chamber, 1.6f, 1, 2, 1.22f},
                          {vl::RichSplit, 2.0f, 0, 2, 1.1f}, {vl::RichPlate, 0.2f, 2, 2, 1.0f}};
    const float lowMul[3] = {1.5f, 1.0f, 0.5f}, highMul[3] = {1.0f, 0.5f, 0.25f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << vl::kPrograms[c.program].name << ", " << c.rt << " s, contour "
                                        << c.rtLow << "/" << c.rtHigh);
        vl::EngineParams p = paramsFor(c.program, 0);
        p.rt = c.rt;
        p.rtLow = c.rtLow;
        p.rtHigh = c.rtHigh;
        const auto e = preparedEngine(48000.0f, p);
        // The expected time is the full rt times the program's factor, so the test relies on
        // paramsFor leaving the pedal fully down; a raised pedal would shorten the time.
        const double t = c.rt * c.rtFactor;
        for (const vl::Tank& tank : e->tanks)
            for (const vl::Tank::Half& half : tank.halves)
            {
                // Half of the whole loop, because each half applies its band gains once.
                const double loop = tank.halfLoopLength;
                // Times below 0.05 s are held there. RichPlate's 0.2 s with the high contour of
                // 0.25 comes out right at that limit.
                const double times[3] = {std::max(t * lowMul[c.rtLow], 0.05), std::max(t, 0.05),
                                         std::max(t * highMul[c.rtHigh], 0.05)};
                const float gains[3] = {half.gainLow, half.gainMid, half.gainHigh};
                for (int b = 0; b < 3; ++b)
                {
                    const double exact = std::pow(10.0, -3.0 * loop / (times[b] * 48000.0));
                    // A capped gain decays faster than the requested time, so it would fail the 60
                    // dB check and is compared with the cap itself. For the others the tolerance
                    // of 1e-5 is 1 % of the expected 1e-3, as raising to many passes magnifies
                    // rounding in the gain.
                    if (exact >= 0.9995)
                        EXPECT_EQ(gains[b], 0.9995f) << "band " << b << " capped below 1";
                    else
                        EXPECT_NEAR(passesTo60dB(gains[b], times[b], loop, 48000.0), 1e-3, 1e-5)
                            << "band " << b;
                }
            }
    }
}

TEST(ReverbEngine, PedalAndInfinite)
{
    struct Case
    {
        float rt, pedal;
        bool frozen;
        float rtEff;
    };
    // RichPlate's times run from 0.2 s to 70 s. An rt of 99 counts as infinite: it freezes the
    // tanks with the pedal fully down and otherwise acts as 70 s. The pedal interpolates from the
    // shortest time, so 2.4 s at half pedal gives 0.2 + 0.5 x 2.2 = 1.3 s.
    const Case cases[] = {
        {99.0f, 1.0f, true, 70.0f},                      // held: no decay at all
        {99.0f, 0.9f, false, 0.2f + 0.9f * (70 - 0.2f)}, // 63.02 s
        {99.0f, 0.0f, false, 0.2f},
        {2.4f, 0.0f, false, 0.2f}, // pedal up: the program's shortest time
        {2.4f, 0.5f, false, 0.2f + 0.5f * 2.2f},
        {2.4f, 1.0f, false, 2.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rt " << c.rt << ", pedal " << c.pedal);
        vl::EngineParams p = paramsFor(vl::RichPlate, 0);
        p.rt = c.rt;
        p.rtPedal = c.pedal;
        const auto e = preparedEngine(48000.0f, p);
        EXPECT_EQ(e->frozen, c.frozen);
        EXPECT_FLOAT_EQ(e->lastRt, c.rtEff);
        for (const vl::Tank& tank : e->tanks)
            for (const vl::Tank::Half& half : tank.halves)
            {
                if (c.frozen)
                {
                    EXPECT_EQ(half.gainLow, 1.0f);
                    EXPECT_EQ(half.gainMid, 1.0f);
                    EXPECT_EQ(half.gainHigh, 1.0f);
                }
                else
                {
                    // A long time such as 63 s must still decay, since only a freeze may reach a
                    // gain of 1.
                    EXPECT_LT(half.gainMid, 1.0f);
                }
            }
    }
}

TEST(ReverbEngine, UpdateContinuousRecomputesOnlyWhatChanged)
{
    vl::EngineParams p = paramsFor(vl::Hall, 0);
    const auto e = preparedEngine(48000.0f, p);
    // Marks that a recomputation would overwrite.
    auto mark = [&]
    {
        e->tanks[0].halves[0].gainMid = -1.0f;
        e->highShelves[0].b0 = -1.0f;
        e->rolloffFilters[0].coef = -1.0f;
    };
    mark();
    e->updateContinuous(p);
    EXPECT_EQ(e->tanks[0].halves[0].gainMid, -1.0f);
    EXPECT_EQ(e->highShelves[0].b0, -1.0f);
    EXPECT_EQ(e->rolloffFilters[0].coef, -1.0f);

    p.predelay = 100.0f; // read per block, nothing to recompute
    p.preecho = false;
    e->updateContinuous(p);
    EXPECT_EQ(e->tanks[0].halves[0].gainMid, -1.0f);
    EXPECT_EQ(e->params.predelay, 100.0f);
    EXPECT_FALSE(e->params.preecho);

    // The decay gains and the contour shelves form one group, so a new high contour refreshes both
    // marks while the rolloff mark stays.
    p.rtHigh = 2;
    e->updateContinuous(p);
    EXPECT_GT(e->tanks[0].halves[0].gainMid, 0.0f);
    EXPECT_NE(e->highShelves[0].b0, -1.0f);
    EXPECT_EQ(e->rolloffFilters[0].coef, -1.0f);

    p.rolloff = 0;
    e->updateContinuous(p);
    EXPECT_FLOAT_EQ(e->rolloffFilters[0].coef, std::exp(-6.2831855f * 3000.0f / 48000.0f));

    // Structural fields only change through configure, which recomputes everything.
    vl::EngineParams other = p;
    other.program = vl::Plate;
    other.size = 10;
    e->updateContinuous(other);
    EXPECT_EQ(e->params.program, vl::Hall);
    EXPECT_EQ(e->params.size, 53);
    mark();
    // p equals the settings the last update already applied, so only a forced recomputation can
    // clear the marks.
    e->configure(p);
    EXPECT_GT(e->tanks[0].halves[0].gainMid, 0.0f);
    EXPECT_NE(e->highShelves[0].b0, -1.0f);
    EXPECT_NE(e->rolloffFilters[0].coef, -1.0f);
}

TEST(ReverbEngine, RolloffChoices)
{
    // At 44100 Hz the 3000 Hz corner gives about 0.652 and the 7000 Hz corner about 0.369. Choice
    // 2 shares the coefficient of choice 1; in the reference the two differ because process skips
    // the filter for choice 2.
    const float expected[3] = {std::exp(-6.2831855f * 3000.0f / 44100.0f),
                               std::exp(-6.2831855f * 7000.0f / 44100.0f),
                               std::exp(-6.2831855f * 7000.0f / 44100.0f)};
    for (int choice = 0; choice < 3; ++choice)
    {
        vl::EngineParams p = paramsFor(vl::Plate, 0);
        p.rolloff = choice;
        const auto e = preparedEngine(44100.0f, p);
        EXPECT_FLOAT_EQ(e->rolloffFilters[0].coef, expected[choice]) << "rolloff " << choice;
        EXPECT_FLOAT_EQ(e->rolloffFilters[1].coef, expected[choice]) << "rolloff " << choice;
    }
}

// Cookbook coefficients in double precision, normalised by a0.
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

Coefficients cookbookLowPass(double hz, double q, double rate)
{
    const double w = 2.0 * kPi * hz / rate, cw = std::cos(w), alpha = std::sin(w) / (2.0 * q),
                 a0 = 1.0 + alpha;
    return {(1.0 - cw) / 2.0 / a0, (1.0 - cw) / a0, (1.0 - cw) / 2.0 / a0, -2.0 * cw / a0,
            (1.0 - alpha) / a0};
}

// One formula serves both shelves: s = -1 flips the cos w terms and the signs of b1 and a1. alpha
// with sqrt(2) corresponds to a shelf slope of 1. At 0 dB, A is 1 and the section passes its input
// unchanged.
Coefficients cookbookShelf(bool high, double hz, double db, double rate)
{
    const double A = std::pow(10.0, db / 40.0), w = 2.0 * kPi * hz / rate, cw = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0), q = 2.0 * std::sqrt(A) * alpha;
    const double s = high ? -1.0 : 1.0; // the high shelf mirrors the signs of the cos w terms
    const double a0 = (A + 1) + s * (A - 1) * cw + q;
    return {A * ((A + 1) - s * (A - 1) * cw + q) / a0, s * 2 * A * ((A - 1) - s * (A + 1) * cw) / a0,
            A * ((A + 1) - s * (A - 1) * cw - q) / a0, -s * 2 * ((A - 1) + s * (A + 1) * cw) / a0,
            ((A + 1) + s * (A - 1) * cw - q) / a0};
}

// The tolerance is absolute for small coefficients and grows with large ones: a value near 0 may
// be off by 2e-5, a value of 2 by 6e-5.
void expectCoefficients(const vl::Biquad& f, const Coefficients& c)
{
    EXPECT_NEAR(f.b0, c.b0, 2e-5 * (1 + std::fabs(c.b0)));
    EXPECT_NEAR(f.b1, c.b1, 2e-5 * (1 + std::fabs(c.b1)));
    EXPECT_NEAR(f.b2, c.b2, 2e-5 * (1 + std::fabs(c.b2)));
    EXPECT_NEAR(f.a1, c.a1, 2e-5 * (1 + std::fabs(c.a1)));
    EXPECT_NEAR(f.a2, c.a2, 2e-5 * (1 + std::fabs(c.a2)));
}

// Both poles of a section inside the unit circle.
bool stable(const vl::Biquad& f)
{
    const double a1 = f.a1, a2 = f.a2;
    const std::complex<double> disc = std::sqrt(std::complex<double>(a1 * a1 - 4.0 * a2));
    return std::abs((-a1 + disc) / 2.0) < 1.0 && std::abs((-a1 - disc) / 2.0) < 1.0;
}

TEST(ReverbEngine, BandLimitIsAnEighthOrderButterworthBelowNyquist)
{
    // The Q of each section in the order in which the engine stores them; the comparison is made
    // section by section, so a reordered cascade would fail even with the same overall response.
    const double q[4] = {0.5098, 0.6013, 0.9, 2.5629};
    struct Case
    {
        float rate;
        double corner;
    };
    // At 22050 Hz and 8000 Hz the corner follows 0.45 of the rate, 9922.5 Hz and 3600 Hz; at the
    // higher rates it stays at 10300 Hz.
    const Case cases[] = {
        {48000.0f, 10300.0}, {22050.0f, 0.45 * 22050.0}, {8000.0f, 3600.0}, {384000.0f, 10300.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        const auto e = preparedEngine(c.rate, vl::EngineParams{});
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 4; ++s)
            {
                SCOPED_TRACE(testing::Message() << "channel " << ch << ", section " << s);
                expectCoefficients(e->bandLimit[ch][s], cookbookLowPass(c.corner, q[s], c.rate));
                EXPECT_TRUE(stable(e->bandLimit[ch][s]));
            }
    }
}

TEST(ReverbEngine, ContourShelvesFollowTheCookbookAndStayBelowNyquist)
{
    const double lowDb[3] = {3.5, 0.0, -6.0}, highDb[3] = {0.0, -4.5, -9.0};
    struct Case
    {
        float rate;
        double highCorner;
    };
    // At 8 kHz a 4000 Hz corner would sit on Nyquist and the shelf would be unstable: it moves to 3600 Hz.
    const Case cases[] = {{48000.0f, 4000.0}, {44100.0f, 4000.0}, {8000.0f, 3600.0}};
    for (const Case& c : cases)
        for (int choice = 0; choice < 3; ++choice)
        {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, contour " << choice);
            // One loop index sets both contours, so the three passes cover each gain of both
            // shelves but not mixed choices.
            vl::EngineParams p = withSize(vl::Inverse, 20);
            p.rtLow = choice;
            p.rtHigh = choice;
            const auto e = preparedEngine(c.rate, p);
            for (int ch = 0; ch < 2; ++ch)
            {
                expectCoefficients(e->lowShelves[ch], cookbookShelf(false, 220.0, lowDb[choice], c.rate));
                expectCoefficients(e->highShelves[ch],
                                   cookbookShelf(true, c.highCorner, highDb[choice], c.rate));
                EXPECT_TRUE(stable(e->lowShelves[ch]));
                EXPECT_TRUE(stable(e->highShelves[ch]));
            }
        }
}

// The reverb time of the next program arrives before configure: an inverse program still fading out must
// not stretch its taps beyond its own longest time, or they would read past the end of the inverse lines.
TEST(ReverbEngine, InverseSpanStaysWithinTheConfiguredProgram)
{
    for (float rate : {8000.0f, 48000.0f, 192000.0f})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const auto e = preparedEngine(rate, withSize(vl::Inverse, 40));
        vl::EngineParams next = paramsFor(vl::Hall, 7); // "Cathedral", 7.5 s
        // Far above the inverse program's longest time of 1.2 s, yet below 98.5, so it is an
        // ordinary time and not the infinite setting.
        next.rt = 53.0f;
        e->updateContinuous(next);
        EXPECT_EQ(e->inverseSpan, 1.2f);
        // Every tap must end at least kMaxStageBlock samples short of the buffer's size. At 48000
        // Hz a span of 1.2 s puts the farthest possible tap near 57601 samples.
        const int longest =
            static_cast<int>(e->inverseLines[0].buffer.size()) - vl::ReverbEngine::kMaxStageBlock;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < e->inverseTapCount; ++j)
                EXPECT_LT(e->inverseTapDistance[ch][j], longest);
        // Shortest span.
        next.rt = 0.01f;
        // With the pedal up the effective time is the program's shortest, 0.1 s, whatever rt says.
        next.rtPedal = 0.0f;
        e->updateContinuous(next);
        EXPECT_EQ(e->inverseSpan, 0.1f);
    }
}

TEST(ReverbEngine, ReadyOnlyOnceConfiguredAfterPreparation)
{
    auto e = std::make_unique<vl::ReverbEngine>();
    EXPECT_FALSE(e->ready);
    // A host may run blocks before preparing; a structural change then configures an engine without memory.
    e->configure(paramsFor(vl::Plate, 0));
    EXPECT_FALSE(e->ready);
    e->prepare(48000.0f);
    EXPECT_FALSE(e->ready);
    // The negative value marks the pre-delay as unset, so the first block after preparation starts
    // at its target instead of gliding from an old delay.
    EXPECT_EQ(e->predelaySmoothed, -1.0f);
    e->configure(paramsFor(vl::Plate, 0));
    EXPECT_TRUE(e->ready);
    // A new rate makes the configured lengths and coefficients outdated, so the engine has to be
    // configured again before it counts as ready.
    e->prepare(44100.0f);
    EXPECT_FALSE(e->ready);
}

} // namespace
