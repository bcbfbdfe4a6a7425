#pragma once

// Where the registers file lies under a user's home folder, and the variable that moves that home,
// for every test on every system: the one place that knows the layout (plain C++, no framework).
#include "Environment.h"

#include <filesystem>
#include <string>

namespace testing_support
{
#ifdef _WIN32
// The roaming application-data folder, which APPDATA names; in a test home it lies where it lies in
// a user's profile.
constexpr const char* kHomeVariable = "APPDATA";
constexpr const char* kAppDataInHome = "AppData/Roaming";
#else
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kAppDataInHome = ".config";
#endif
constexpr const char* kRegistersFolderInAppData = "Fallowcrest/Vorlanthus 2000";
constexpr const char* kRegistersFileName = "registers.xml";

inline std::filesystem::path appDataFolderIn(const std::filesystem::path& home)
{
    return (home / kAppDataInHome).make_preferred();
}

inline std::filesystem::path registersFileIn(const std::filesystem::path& home)
{
    return (appDataFolderIn(home) / kRegistersFolderInAppData / kRegistersFileName).make_preferred();
}

// The value of kHomeVariable that makes `home` the user's home folder for the registers file, in
// UTF-8 as the environment helpers take it (path::string() would go through the ANSI code page on
// Windows and throw for a profile outside it).
inline std::string homeVariableValue(const std::filesystem::path& home)
{
#ifdef _WIN32
    return appDataFolderIn(home).u8string();
#else
    return home.u8string();
#endif
}

// Makes `home` the user's home folder for the registers file of every instance in this process
// and in the processes it starts, while the object lives.
class ScopedHomeFolder
{
public:
    explicit ScopedHomeFolder(const std::filesystem::path& home)
        : variable(kHomeVariable, homeVariableValue(home))
    {
    }

private:
    ScopedEnvironmentVariable variable;
};
} // namespace testing_support
