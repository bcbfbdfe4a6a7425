#pragma once

// The memory the process holds in RAM (its resident set, on Windows its working set), for the leak
// checks of long runs (plain C++, no framework). Empty where the system does not tell.
#include <cstdint>
#include <optional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// psapi.h needs the types windows.h defines, so it comes second (the blank line keeps the order).
#include <psapi.h>
#ifdef _MSC_VER
#pragma comment(lib, "psapi.lib") // other toolchains name it at link time
#endif
#else
#include <fstream>
#include <unistd.h>
#endif

namespace testing_support
{
inline std::optional<std::int64_t> residentKilobytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return std::nullopt;
    return (std::int64_t)(counters.WorkingSetSize / 1024);
#else
    // Linux: the second field of /proc/self/statm is the resident size in pages.
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (!(statm >> pages >> resident) || pageBytes <= 0)
        return std::nullopt;
    return (std::int64_t)(resident * (pageBytes / 1024));
#endif
}
} // namespace testing_support
