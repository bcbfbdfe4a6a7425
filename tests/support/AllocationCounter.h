#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCount is alive. The
// test binary replaces the global allocator for this (AllocationCounter.cpp).
namespace testing_support
{
// Whether the count sees what a loaded plug-in module allocates. ELF binds a shared library's
// operator new to the executable's; a Windows DLL keeps the allocator it was linked with, so there
// only the test program's own allocations are counted.
#ifdef _WIN32
constexpr bool kCountsModuleAllocations = false;
#else
constexpr bool kCountsModuleAllocations = true;
#endif

struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    long count() const;
};
} // namespace testing_support
