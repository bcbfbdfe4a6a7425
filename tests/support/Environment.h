#pragma once

// Environment variables for tests and the renderer, the same on every system (plain C++, no
// framework): the variables a test sets are seen by the code under test, by a plug-in module it loads
// and by the child processes it starts. Names and values are UTF-8.
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <filesystem>
#endif

namespace testing_support
{
#ifdef _WIN32
// Windows keeps the environment in UTF-16. The narrow forms of its C runtime go through the ANSI code
// page, which cannot hold every user's profile path, so only the wide forms are used. std::filesystem
// converts between UTF-8 and UTF-16 on every Windows toolchain.
inline std::wstring wideFromUtf8(const std::string& utf8)
{
    return std::filesystem::u8path(utf8).native();
}

inline std::string utf8FromWide(const std::wstring& wide)
{
    return std::filesystem::path(wide).u8string();
}
#endif

inline std::optional<std::string> environmentVariable(const char* name)
{
#ifdef _WIN32
    const auto wideName = wideFromUtf8(name);
    // The size with the terminating zero, 0 when the variable is not set; a runtime may call the empty
    // buffer too small (ERANGE) while it tells the size.
    size_t length = 0;
    const auto sizeQuery = _wgetenv_s(&length, nullptr, 0, wideName.c_str());
    if ((sizeQuery != 0 && sizeQuery != ERANGE) || length == 0)
        return std::nullopt;
    std::wstring value(length, L'\0');
    if (_wgetenv_s(&length, value.data(), value.size(), wideName.c_str()) != 0 || length == 0)
        return std::nullopt;
    value.resize(length - 1);
    return utf8FromWide(value);
#else
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
#endif
}

// The C runtime of Windows passes the change on to the process environment itself, where the
// framework and child processes read it.
inline void setEnvironmentVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    _wputenv_s(wideFromUtf8(name).c_str(), wideFromUtf8(value).c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironmentVariable(const char* name)
{
#ifdef _WIN32
    _wputenv_s(wideFromUtf8(name).c_str(), L""); // an empty value removes the variable there
#else
    unsetenv(name);
#endif
}

// Sets a variable for the lifetime of the object; the previous value, or its absence, comes back.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* variableName, const std::string& value)
        : name(variableName), previous(environmentVariable(variableName))
    {
        setEnvironmentVariable(name, value);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            setEnvironmentVariable(name, *previous);
        else
            unsetEnvironmentVariable(name);
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace testing_support
