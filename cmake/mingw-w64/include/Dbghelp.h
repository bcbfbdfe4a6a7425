// JUCE includes the debug-help header by the name MSVC's SDK gives it; MinGW-w64 names it in lower case.
#pragma once
#include <dbghelp.h>
