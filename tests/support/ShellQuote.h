#pragma once

// A word for the POSIX shell: the tests that run the tools through std::system quote every argument.
#include <string>

inline std::string shellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
