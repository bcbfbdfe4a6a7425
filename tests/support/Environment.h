#pragma once

// Environment variables for tests, the same on every system (plain C++, no framework): the
// variables a test sets are seen by the code under test, by a plug-in module it loads and by the
// child processes it starts.
#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support
{
inline std::optional<std::string> environmentVariable(const char* name)
{
#ifdef _WIN32
    char* value = nullptr;
    size_t length = 0;
    if (_dupenv_s(&value, &length, name) != 0 || value == nullptr)
        return std::nullopt;
    std::string copy(value);
    std::free(value);
    return copy;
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
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironmentVariable(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, ""); // an empty value removes the variable there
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
