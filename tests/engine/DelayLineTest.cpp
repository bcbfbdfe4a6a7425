#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

TEST(DelayLine, AllocateRoundsUpToAPowerOfTwoAboveTheDelayPlusThree)
{
    struct Case
    {
        int n;
        int size;
    };
    const Case cases[] = {{-3, 1}, {-4, 1},      {0, 4},       {1, 8},
                          {5, 16}, {4092, 4096}, {4093, 8192}, {4453, 8192}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "allocate(" << c.n << ")");
        vl::DelayLine line;
        line.writePos = 3;
        line.allocate(c.n);
        EXPECT_EQ(static_cast<int>(line.buffer.size()), c.size);
        EXPECT_EQ(line.mask, c.size - 1);
        EXPECT_EQ(line.writePos, 0);
    }
}

TEST(DelayLine, ReallocationClearsOldContents)
{
    vl::DelayLine line;
    line.allocate(100);
    for (int i = 0; i < 50; ++i)
        line.write(1.0f);
    line.allocate(10);
    line.allocate(100);
    for (float x : line.buffer)
        ASSERT_EQ(x, 0.0f);
}

// Fills a line of 16 slots with 1, 2, 3, ... so that "the sample written n steps ago" is easy to name.
vl::DelayLine rampLine(int written)
{
    vl::DelayLine line;
    line.allocate(12); // 16 slots
    for (int i = 1; i <= written; ++i)
        line.write(static_cast<float>(i));
    return line;
}

TEST(DelayLine, TapCountsTheSampleJustWrittenAsOneStepAgo)
{
    const vl::DelayLine line = rampLine(21); // wrapped once
    EXPECT_EQ(line.tap(1), 21.0f);
    EXPECT_EQ(line.tap(5), 17.0f);
    EXPECT_EQ(line.tap(16), 6.0f);
}

TEST(DelayLine, CubicReadIsExactOnARampAndAtWholeDelays)
{
    // Every write position, so that the four points also straddle the wrap of the memory.
    for (int written = 20; written < 36; ++written)
    {
        const vl::DelayLine line = rampLine(written);
        for (float d : {2.0f, 2.25f, 3.5f, 7.75f, 11.0f})
        {
            SCOPED_TRACE(testing::Message() << "written " << written << ", delay " << d);
            // On a ramp the interpolation is exact: the value d - 1 steps before the newest sample.
            EXPECT_NEAR(line.readCubic(d), static_cast<float>(written) - (d - 1.0f), 1e-4f);
        }
        for (int d = 1; d <= 12; ++d)
            EXPECT_EQ(line.readCubic(static_cast<float>(d)), line.tap(d)) << "delay " << d;
    }
}

TEST(DelayLine, CubicReadBelowTwoSamplesUsesTheNewestSampleTwice)
{
    // i = 1: x0 and x1 are both the sample written one step ago.
    const vl::DelayLine line = rampLine(30);
    const float x1 = 30.0f, x2 = 29.0f, x3 = 28.0f, x0 = x1, f = 0.5f;
    const float c1 = 0.5f * (x2 - x0);
    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
    EXPECT_FLOAT_EQ(line.readCubic(1.5f), ((c3 * f + c2) * f + c1) * f + x1);
    EXPECT_EQ(line.readCubic(0.0f), 30.0f);
}

TEST(DelayLine, CubicReadOverABlockMatchesSingleReads)
{
    const vl::DelayLine line = rampLine(50);
    for (float d : {0.5f, 1.5f, 2.0f, 2.25f, 7.75f, 11.0f})
        for (int position = 0; position < 16; ++position)
        {
            SCOPED_TRACE(testing::Message() << "delay " << d << ", position " << position);
            // 40 reads run over the end of the 16 slots twice.
            std::vector<float> block(40);
            line.readCubicBlock(position, d, block.data(), 40);
            for (int k = 0; k < 40; ++k)
                ASSERT_EQ(block[k], line.readCubicAt(position + k, d)) << "read " << k;
        }
}

// A delay that changes per read, below two samples and across the wrap as well.
TEST(DelayLine, ModulatedReadOverABlockMatchesSingleReads)
{
    const vl::DelayLine line = rampLine(50);
    std::vector<float> delays(40), block(40);
    for (int k = 0; k < 40; ++k)
        delays[k] = 5.0f + 4.8f * std::sin(0.4f * static_cast<float>(k));
    for (int position = 0; position < 16; ++position)
    {
        SCOPED_TRACE(testing::Message() << "position " << position);
        line.readCubicModulated(position, delays.data(), block.data(), 40);
        for (int k = 0; k < 40; ++k)
            ASSERT_EQ(block[k], line.readCubicAt(position + k, delays[k])) << "read " << k;
    }
}

TEST(Allpass, ImpulseResponseKeepsEnergyAndHasTheAllpassTaps)
{
    vl::Allpass ap;
    ap.line.allocate(64);
    ap.delay = 7.0f;
    ap.coef = 0.6f;
    std::vector<float> y(2000);
    for (int i = 0; i < 2000; ++i)
        y[i] = ap.process(i == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(y[0], -0.6f);
    EXPECT_FLOAT_EQ(y[7], 1.0f - 0.36f);
    EXPECT_FLOAT_EQ(y[14], 0.6f * (1.0f - 0.36f));
    EXPECT_EQ(y[3], 0.0f);
    double e = 0.0;
    for (float v : y)
        e += static_cast<double>(v) * v;
    EXPECT_NEAR(e, 1.0, 1e-5);
}

// The block forms must give exactly what the sample-by-sample steps give, across the wrap of the memory.
TEST(Allpass, BlockStepsMatchSampleSteps)
{
    // Modulated delays around 20 samples, and down to 2: then a sample can read what the one before wrote.
    for (float centre : {20.0f, 4.0f})
        for (int blockSize : {1, 5, 16, 100})
        {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << ", delays around " << centre);
            vl::Allpass a, b, am, bm;
            for (vl::Allpass* ap : {&a, &b, &am, &bm})
            {
                ap->line.allocate(40); // 64 slots
                ap->delay = 23.0f;
                ap->coef = -0.55f;
            }
            std::vector<float> x(500), delays(500), blockOut(500), modBlockOut(500);
            for (int i = 0; i < 500; ++i)
            {
                x[i] = std::sin(0.37f * i) + 0.3f * std::cos(1.3f * i);
                delays[i] = centre + std::min(6.0f, centre - 2.0f) * std::sin(0.05f * i);
            }
            blockOut = x;
            modBlockOut = x;
            for (int i = 0; i < 500; i += blockSize)
            {
                const int n = std::min(blockSize, 500 - i);
                b.processBlock(blockOut.data() + i, n);
                bm.processModulatedBlock(modBlockOut.data() + i, delays.data() + i, n);
            }
            for (int i = 0; i < 500; ++i)
            {
                ASSERT_EQ(blockOut[i], a.process(x[i])) << "sample " << i;
                am.delay = delays[i];
                ASSERT_EQ(modBlockOut[i], am.processModulated(x[i])) << "sample " << i;
            }
            EXPECT_EQ(b.line.writePos, a.line.writePos);
            EXPECT_EQ(bm.delay, delays[499]);
        }
}

TEST(DelayLine, BlockTapMatchesSampleTapsAcrossTheWrap)
{
    vl::DelayLine line;
    line.allocate(20); // 32 slots
    for (int i = 0; i < 40; ++i)
        line.write(static_cast<float>(i + 1));
    // As if the last 10 samples were the block; their taps 6 steps back run over the end of the memory.
    const int firstPosition = line.writePos - 9;
    std::vector<float> acc(10, 1.0f);
    line.addTapTo(acc.data(), firstPosition, 6, 0.5f, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(acc[i], 1.0f + 0.5f * line.tapAt(firstPosition + i, 6)) << "sample " << i;
}

// Several taps in one pass give the sums of one addTapTo per tap, in the same order, for runs that wrap
// inside and outside the groups of sixteen.
TEST(DelayLine, MultiTapReadMatchesOneTapAtATime)
{
    vl::DelayLine a, b;
    a.allocate(40); // 64 slots
    b.allocate(20); // 32 slots
    for (int i = 0; i < 100; ++i)
    {
        a.write(std::sin(0.3f * static_cast<float>(i)));
        b.write(std::cos(0.7f * static_cast<float>(i)));
    }
    for (int n : {5, 16, 37})
        for (int position = 0; position < 64; position += 7)
        {
            SCOPED_TRACE(testing::Message() << n << " samples from position " << position);
            const vl::TapRead taps[3] = {vl::TapRead(a, position, 9, 0.7f),
                                         vl::TapRead(b, position + 3, 30, -1.0f),
                                         vl::TapRead(a, position, 1, 0.3f)};
            std::vector<float> together(n, 0.25f), apart(n, 0.25f);
            vl::addTaps(together.data(), taps, 3, n);
            a.addTapTo(apart.data(), position, 9, 0.7f, n);
            b.addTapTo(apart.data(), position + 3, 30, -1.0f, n);
            a.addTapTo(apart.data(), position, 1, 0.3f, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(together[i], apart[i]) << "sample " << i;
        }
}

} // namespace
