// A clear leaves the memory as it is and lets the reads see zeros instead. These tests hold it to exactly
// what a memory zeroed in full would give.
#include "EngineTestSupport.h"

#include "engine/DelayLine.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using vltest::StereoSignal;

// Zeroes a line's memory in full, the way clear did before it became free.
void zeroInFull(vl::DelayLine& line)
{
    std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
    line.unwritten = 0;
}

// A line of 64 slots full of non-zero samples, cleared after `written` - 64 more writes, then written
// `after` times: its twin has the same history but zeroes its memory in full at the clear.
struct Twins
{
    vl::DelayLine lazy, full;
    Twins(int after)
    {
        for (vl::DelayLine* line : {&lazy, &full})
        {
            line->allocate(60); // 64 slots
            for (int i = 0; i < 64 + 23; ++i)
                line->write(1.0f + 0.01f * static_cast<float>(i));
        }
        lazy.clear();
        full.clear();
        zeroInFull(full);
        for (int i = 0; i < after; ++i)
        {
            lazy.write(-2.0f - static_cast<float>(i));
            full.write(-2.0f - static_cast<float>(i));
        }
    }
};

// Every read of a block after zeroStale (or zeroStaleCubic) over the slots it reaches sees what it would
// see in a memory zeroed at the clear: around the edge between written and stale slots, across the wrap
// of the memory, and for delays below two samples.
TEST(Clear, ReadsAfterZeroingTheirStaleSlotsMatchAMemoryZeroedInFull)
{
    for (int after : {0, 1, 5, 30, 63, 64, 70})
        for (int n : {1, 7, 20})
            for (int position = 0; position < 64; position += 5)
            {
                SCOPED_TRACE(testing::Message()
                             << after << " writes after the clear, " << n << " reads from " << position);
                for (int distance : {1, 3, 17, 50, 63})
                {
                    Twins t(after);
                    t.lazy.zeroStale(position, distance, n);
                    std::vector<float> lazy(n), full(n);
                    t.lazy.readBlock(position, distance, lazy.data(), n);
                    t.full.readBlock(position, distance, full.data(), n);
                    ASSERT_EQ(lazy, full) << "fixed distance " << distance;
                }
                for (float d : {0.5f, 1.5f, 2.25f, 9.75f, 40.0f, 59.5f})
                {
                    Twins t(after);
                    t.lazy.zeroStaleCubic(position, d, d, n);
                    std::vector<float> lazy(n), full(n);
                    t.lazy.readCubicBlock(position, d, lazy.data(), n);
                    t.full.readCubicBlock(position, d, full.data(), n);
                    ASSERT_EQ(lazy, full) << "cubic delay " << d;
                }
                {
                    Twins t(after);
                    std::vector<float> delays(n), lazy(n), full(n);
                    for (int k = 0; k < n; ++k)
                        delays[k] = 20.0f + 0.37f * static_cast<float>(k * k % 11);
                    const auto [lo, hi] = std::minmax_element(delays.begin(), delays.end());
                    t.lazy.zeroStaleCubic(position, *lo, *hi, n);
                    t.lazy.readCubicModulated(position, delays.data(), lazy.data(), n);
                    t.full.readCubicModulated(position, delays.data(), full.data(), n);
                    ASSERT_EQ(lazy, full) << "modulated delay";
                }
            }
}

// An engine cleared at no cost plays, sample for sample, what one whose memory is zeroed in full plays:
// after a clear in a full tail, after the rebuild of a structural change, after a second clear before the
// memory has been written through, with a pre-delay still gliding, for every program and a held tail.
TEST(Clear, EngineAfterAClearPlaysExactlyAsWithAMemoryZeroedInFull)
{
    struct Case
    {
        float rate;
        int program;
        bool held;
    };
    std::vector<Case> cases;
    for (int program = 0; program < vl::kNumPrograms; ++program)
        cases.push_back({48000.0f, program, false});
    cases.push_back({44100.0f, vl::Plate, true});
    cases.push_back({192000.0f, vl::kNumPrograms - 1, false});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << vl::kPrograms[c.program].name << " at " << c.rate << " Hz"
                                        << (c.held ? ", held" : ""));
        vl::EngineParams p = vltest::paramsFor(c.program, 0);
        p.preecho = true;
        p.predelay = 40.0f;
        if (c.held)
            p.rt = 99.0f;
        auto lazy = vltest::preparedEngine(c.rate, p);
        vltest::run(*lazy, vltest::noiseSignal(static_cast<int>(1.2f * c.rate)));
        auto full = std::make_unique<vl::ReverbEngine>(*lazy);

        const auto clearBoth = [&]
        {
            lazy->clear();
            full->clear();
            full->forEachDelayLine(zeroInFull);
        };
        const auto compare = [&](int frames, int block, unsigned seed, const char* what)
        {
            const StereoSignal in = vltest::noiseSignal(frames, 0.5f, seed);
            const StereoSignal a = vltest::run(*lazy, in, block);
            const StereoSignal b = vltest::run(*full, in, block);
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(a.left[i] == b.left[i] && a.right[i] == b.right[i])
                    << what << ": sample " << i << " differs (" << a.left[i] << " against " << b.left[i]
                    << ")";
        };

        clearBoth();
        compare(static_cast<int>(0.3f * c.rate), 64, 7u, "after a clear");

        // A rebuild: another size and diffusion, and a pre-delay that glides to its new length.
        p.size = p.size > 30 ? p.size - 17 : p.size + 17;
        p.diffusion = (p.diffusion + 1) % 3;
        p.predelay = 180.0f;
        lazy->configure(p);
        full->configure(p);
        clearBoth();
        compare(static_cast<int>(0.2f * c.rate), 32, 9u, "after a rebuild");

        clearBoth(); // before the memory has been written through
        compare(static_cast<int>(2.0f * c.rate), 512, 11u, "after a second clear");
    }
}

// A reset starts the engine over: whatever it played before, in whatever program, it then plays what an
// engine just prepared and configured plays, the modulators, random walks and held tail's gate included.
TEST(Clear, AResetPlaysAsAFreshEngine)
{
    struct Case
    {
        const char* what;
        vl::EngineParams before, after;
    };
    vl::EngineParams held = vltest::paramsFor(3, 8); // Infinite, the pedal down: the tail is held
    held.rt = 99.0f;
    const Case cases[] = {
        {"hall", vltest::paramsFor(0, 0), vltest::paramsFor(0, 0)},
        {"rich plate after a plate", vltest::paramsFor(1, 2), vltest::paramsFor(3, 0)},
        {"rich split", vltest::paramsFor(4, 1), vltest::paramsFor(4, 1)},
        {"inverse room after a rich split", vltest::paramsFor(4, 0), vltest::paramsFor(5, 3)},
        {"held tail", held, held},
        {"chamber after a held tail", held, vltest::paramsFor(2, 5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto used = vltest::preparedEngine(48000.0f, c.before);
        used->clear();
        vltest::run(*used, vltest::noiseSignal(30000, 0.5f, 3u), 333);
        used->reset(c.after);
        auto fresh = vltest::preparedEngine(48000.0f, c.after);
        fresh->clear();

        const StereoSignal in = vltest::noiseSignal(48000, 0.5f, 5u);
        const StereoSignal a = vltest::run(*used, in), b = vltest::run(*fresh, in);
        int firstDifference = -1;
        for (int i = 0; i < in.size() && firstDifference < 0; ++i)
            if (!(a.left[i] == b.left[i] && a.right[i] == b.right[i]))
                firstDifference = i;
        EXPECT_EQ(firstDifference, -1) << "the first sample that differs from a fresh engine's";
    }
}

} // namespace
