/*
 * Gives the tools their arguments and environment values as UTF-8: on Windows both are read as
 * wide text and pass through one converter, elsewhere the bytes are copied unchanged.
 */
#include "CommandLine.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

#include <cstdlib>

namespace commandline
{
#ifdef _WIN32
namespace
{
std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminator. A failed conversion gives 0, so one zero byte is kept and
    // the result ends up empty.
    std::string result((size_t)(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), n, nullptr, nullptr);
    result.resize(result.find('\0'));
    return result;
}
} // namespace
#endif

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> result;
#ifdef _WIN32
    int count = 0;
    // When the split fails, control falls through to main's own argv.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            result.push_back(utf8(wide[i]));
        LocalFree(wide);
        return result;
    }
#endif
    for (int i = 0; i < argc; ++i)
        result.emplace_back(argv[i]);
    return result;
}

std::string utf8Environment(const char* name)
{
#ifdef _WIN32
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wideName.c_str());
    return value != nullptr ? utf8(value) : std::string();
#else
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
#endif
}
} // namespace commandline
