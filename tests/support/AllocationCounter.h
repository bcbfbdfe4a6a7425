#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCount is alive. The
// test binary replaces the global allocator for this (AllocationCounter.cpp).
namespace testing_support
{
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    long count() const;
};
} // namespace testing_support
