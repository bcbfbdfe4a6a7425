#pragma once

// The command line and the environment as UTF-8. On Windows main's argv and getenv give text in the
// ANSI code page, which cannot hold every file name a user has; there they come from the wide forms
// (CommandLine.cpp, which keeps <windows.h> out of the tools' own files).
#include <string>
#include <vector>

namespace commandline
{
// The program's arguments, argv[0] first, as main's argv numbers them.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// An environment variable's value; empty when it is not set.
std::string utf8Environment(const char* name);
} // namespace commandline
