#pragma once

// The processor itself, in this test program, as the reference the formats must sound like. Kept
// apart from the hosts' code: it brings the framework's headers, they bring the formats' own.
#include <vector>

namespace in_process
{
using Stereo = std::vector<std::vector<float>>;

// The state of a fresh processor with host program `program` selected.
std::vector<char> programState(int program);

// The state of a fresh processor with one parameter set to `value` (in its own units).
std::vector<char> stateWithParameter(const char* id, float value);

// The state of a fresh processor playing 1.0 Concert Hall, with 2.0 Plate A stored in register 1 (its
// registers file a temporary one, so no other instance sees it).
std::vector<char> stateWithPlateInRegister1();

// Plays `in` (two channels) through a fresh processor given `state`, prepared for `rate` and
// `blockSize`, in blocks of that size.
Stereo render(const std::vector<char>& state, const Stereo& in, double rate, int blockSize);
} // namespace in_process
