#pragma once

// What the fuzz targets share: a process set up like a host's (the framework's message manager, a
// home folder of its own so the real user's registers are never touched), and checks that stop the
// run with a message when a processor misbehaves.
#include "processor/VorlanthusProcessor.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing
{
// The registers file of the fuzz run's own home folder.
juce::File registersFile();

// Stops the process with a message: libFuzzer keeps the input that got here.
[[noreturn]] void fail(const char* what);

void prepare(VorlanthusProcessor& processor, double sampleRate, int blockSize);

// Runs an impulse and then silence through the processor and fails on a non-finite output sample.
void processAndCheck(VorlanthusProcessor& processor, int blockSize, int blocks);

// Fails when a parameter's raw value is not finite or lies outside its range.
void checkParameters(VorlanthusProcessor& processor);
} // namespace fuzzing
