#include "engine/ReverbEngine.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// The replacements below pair malloc with free; GCC cannot see that through operator new and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts heap allocations while a test is watching, so that the audio-thread operations can be shown to make
// none. Replacing the global operator new is allowed once per program; this binary holds only engine tests.
namespace
{
std::atomic<bool> watching{false};
std::atomic<int> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (watching.load())
        allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using vltest::paramsFor;

TEST(AudioThread, ConfigureUpdateClearAndProcessNeverAllocate)
{
    for (float rate : {44100.0f, 192000.0f})
    {
        auto e = std::make_unique<vl::ReverbEngine>();
        e->prepare(rate);
        const vltest::StereoSignal in = vltest::noiseSignal(2048);
        vltest::StereoSignal out(2048);
        const std::size_t memory = e->memoryBytes();

        allocations = 0;
        watching = true;
        for (int program = 0; program < vl::kNumPrograms; ++program)
            for (int variation = 0; variation < vl::kNumVariations; ++variation)
            {
                vl::EngineParams p = paramsFor(program, variation);
                e->configure(p);
                e->clear();
                e->process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 1024);
                p.rt *= 0.5f;
                p.rtLow = (p.rtLow + 1) % 3;
                p.rolloff = (p.rolloff + 2) % 3;
                e->updateContinuous(p);
                e->process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 2048);
            }
        // The largest settings of every program.
        for (int program = 0; program < vl::kNumPrograms; ++program)
        {
            vl::EngineParams p = paramsFor(program, 0);
            p.size = vl::kPrograms[program].sizeMax;
            p.predelay = 999.0f;
            e->configure(p);
            e->process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 2048);
        }
        watching = false;

        EXPECT_EQ(allocations.load(), 0) << rate << " Hz";
        EXPECT_EQ(e->memoryBytes(), memory) << "no memory grows after preparation";
    }
}

// Not a check but a figure for the release notes: the memory one engine holds at the common rates.
TEST(AudioThread, MemoryPerInstance)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        auto e = std::make_unique<vl::ReverbEngine>();
        e->prepare(rate);
        const double mib = static_cast<double>(e->memoryBytes()) / (1024.0 * 1024.0);
        std::printf("engine memory at %6.0f Hz: %zu bytes (%.2f MiB)\n", rate, e->memoryBytes(), mib);
        RecordProperty("memory_bytes_" + std::to_string(static_cast<int>(rate)),
                       std::to_string(e->memoryBytes()));
        EXPECT_GT(e->memoryBytes(), sizeof(vl::ReverbEngine));
    }
}

} // namespace
