// The framework-free helpers of tests/support on the system they run on: a variable a test sets
// reaches the C runtime, the process environment (where the framework and a loaded module read it)
// and a child process; a home folder outside the ANSI code page is the one the registers file
// follows; the process memory reading follows memory the process touches. Built on Linux, with
// MSVC, and as a Windows program run under Wine by scripts/test.sh.
#include "support/Environment.h"
#include "support/HomeLayout.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* kVariable = "VORLANTHUS_SUPPORT_TEST_VARIABLE";

// The process environment, read as the framework reads it (GetEnvironmentVariableW on Windows; POSIX
// has one environment, the C library's).
std::optional<std::string> processVariable(const char* name)
{
#ifdef _WIN32
    const auto wideName = wideFromUtf8(name);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), length));
    return utf8FromWide(value);
#else
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
#endif
}

// Whether a child process started now inherits the variable with this value (no quotes in it).
bool childSees(const char* name, const std::string& value)
{
#ifdef _WIN32
    const auto command =
        L"if \"%" + wideFromUtf8(name) + L"%\"==\"" + wideFromUtf8(value) + L"\" (exit 0) else (exit 1)";
    return _wsystem(command.c_str()) == 0;
#else
    const auto command = std::string("test \"$") + name + "\" = '" + value + "'";
    return std::system(command.c_str()) == 0;
#endif
}

// Values of the kinds tests set: a flag, a path with spaces, a path outside every ANSI code page.
const std::string kValues[] = {"1", "C:/Users/A User/AppData/Roaming",
                               u8"/home/\u03a9mega \u5bb6/\u00e9t\u00e9"};

fs::path uniqueTemporaryFolder(const std::string& utf8Stem)
{
    std::random_device entropy;
    for (;;)
    {
        const auto candidate = fs::temp_directory_path() / fs::u8path(utf8Stem + std::to_string(entropy()));
        if (fs::create_directories(candidate))
            return candidate;
    }
}
} // namespace

TEST(SupportEnvironment, ASetVariableReachesTheRuntimeTheProcessAndAChild)
{
    ASSERT_FALSE(environmentVariable(kVariable));
    for (const auto& value : kValues)
    {
        SCOPED_TRACE(value);
        {
            const ScopedEnvironmentVariable variable(kVariable, value);
            EXPECT_EQ(environmentVariable(kVariable), value) << "the C runtime";
            EXPECT_EQ(processVariable(kVariable), value) << "the process";
            EXPECT_TRUE(childSees(kVariable, value)) << "a child process";
        }
        EXPECT_EQ(environmentVariable(kVariable), std::nullopt) << "the C runtime, after the scope";
        EXPECT_EQ(processVariable(kVariable), std::nullopt) << "the process, after the scope";
    }
}

TEST(SupportEnvironment, AnEarlierValueComesBackEverywhere)
{
    const ScopedEnvironmentVariable outer(kVariable, kValues[2]);
    {
        const ScopedEnvironmentVariable inner(kVariable, "inner");
        EXPECT_EQ(processVariable(kVariable), "inner");
    }
    EXPECT_EQ(environmentVariable(kVariable), kValues[2]);
    EXPECT_EQ(processVariable(kVariable), kValues[2]);
}

TEST(SupportHomeLayout, AHomeOutsideTheAnsiCodePageIsWhereTheRegistersFileIsLookedFor)
{
    const auto home = uniqueTemporaryFolder(u8"vorlanthus-\u03a9mega \u5bb6-");
    {
        const ScopedHomeFolder redirect(home);
        const auto variable = processVariable(kHomeVariable);
        ASSERT_TRUE(variable);
        // Where the plug-in looks: APPDATA itself on Windows, ~/.config on Linux.
#ifdef _WIN32
        const auto appData = fs::u8path(*variable);
#else
        const auto appData = fs::u8path(*variable) / ".config";
#endif
        const auto looked = appData / "Fallowcrest" / "Vorlanthus 2000" / "registers.xml";

        const auto file = registersFileIn(home);
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<registers/>";
        EXPECT_TRUE(fs::exists(looked)) << looked.u8string();
        EXPECT_TRUE(fs::equivalent(looked, file));
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

TEST(SupportProcessMemory, FollowsMemoryTheProcessTouches)
{
    const auto before = residentKilobytes();
    ASSERT_TRUE(before) << "the system tells the process's memory";
    std::vector<char> touched(64u << 20, 1); // every page written
    const auto after = residentKilobytes();
    ASSERT_TRUE(after);
    EXPECT_GE(*after - *before, 48 * 1024) << "64 MiB touched";
    EXPECT_EQ(touched[touched.size() / 2], 1);
}
