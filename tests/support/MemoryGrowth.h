#pragma once

// The leak check of the tests that make, play and destroy instances one after another: the process's
// resident memory must not grow with the number of instances.
#include "AddressSanitizer.h"
#include "ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testing_support
{
// Runs lifetime(0 .. warmUp - 1) first, so caches and the loader settle, then lifetime(0 .. measured - 1),
// and expects the resident memory to grow by less than 8 MiB over the latter. Reports the test skipped
// where the system does not tell the process's memory; under AddressSanitizer its quarantine makes resident
// size meaningless, and LeakSanitizer checks there instead.
template <typename Lifetime>
void expectNoMemoryGrowthOverInstances(int warmUp, int measured, Lifetime&& lifetime)
{
    for (int i = 0; i < warmUp; ++i)
        lifetime(i);
    const auto before = residentKilobytes();
    for (int i = 0; i < measured; ++i)
        lifetime(i);
    const auto after = residentKilobytes();
    if (!before || !after)
        GTEST_SKIP()
            << "the instances ran, but this system does not tell the process's memory: no leak check";
    const long grown = (long)(*after - *before);
    std::printf("resident memory growth over %d instances: %ld kB\n", measured, grown);
    if (!VORLANTHUS_ADDRESS_SANITIZER)
        EXPECT_LT(grown, 8 * 1024) << "instances leave memory behind";
}
} // namespace testing_support
