/*
 * Gives the fuzz targets their process set-up and their checks. LLVMFuzzerInitialize has to run
 * before the first input: it makes a fresh temporary home, records it in homeFolder() and points
 * the environment at it, and registersFile() derives its path from that same record. The checks
 * return nothing; a broken rule goes to fail(), which ends the process.
 */
#include "FuzzSupport.h"

#include "tests/support/HomeLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
std::filesystem::path& homeFolder()
{
    static std::filesystem::path path;
    return path;
}

void removeHomeFolder()
{
    // The error_code overload reports a failed removal without throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ignored;
    if (!homeFolder().empty())
        std::filesystem::remove_all(homeFolder(), ignored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("vorlanthus-fuzz-home-" + juce::Uuid().toString());
    if (!home.createDirectory())
        fuzzing::fail("cannot create a home folder for the run");
    homeFolder() = std::filesystem::u8path(home.getFullPathName().toStdString());
    testing_support::setEnvironmentVariable(testing_support::kHomeVariable,
                                            testing_support::homeVariableValue(homeFolder()));
    // Registered after homeFolder() has built its static path, so at exit this handler runs before
    // that path is destroyed.
    std::atexit(removeHomeFolder);

    // The message manager lives as long as the process, as a host's does; tearing it down in the
    // exit handlers would race the framework's own static objects.
    juce::initialiseJuce_GUI();
    return 0;
}

namespace fuzzing
{
juce::File registersFile()
{
    return juce::File(
        juce::String::fromUTF8(testing_support::registersFileIn(homeFolder()).u8string().c_str()));
}

void fail(const char* what)
{
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort() skips the exit handlers, so the home folder of a failed run stays on disk.
    std::abort();
}

void prepare(VorlanthusProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

void processAndCheck(VorlanthusProcessor& processor, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // processBlock works in place, so without this the last block's output would come back as
        // input.
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, -1.0f);
        }
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(buffer.getSample(c, i)))
                    fail("the processor put out a non-finite sample");
    }
}

void checkParameters(VorlanthusProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        // getValue() is normalised to 0 to 1, while the range is in the parameter's own units.
        // Finiteness is tested separately because NaN compares false with both limits.
        const float value = ranged->convertFrom0to1(ranged->getValue());
        const auto& range = ranged->getNormalisableRange();
        if (!std::isfinite(value) || value < range.start || value > range.end)
            fail(("parameter " + ranged->getParameterID() + " holds " + juce::String(value)).toRawUTF8());
    }
    const auto& raws = processor.getRawParameters();
    for (auto* raw : {raws.predelay, raws.rtime, raws.size, raws.inlevel, raws.outmix, raws.trimL, raws.trimR,
                      raws.rtpedal})
        if (!std::isfinite(raw->load()))
            fail("a raw parameter value is not finite");
}
} // namespace fuzzing
