/*
 * Builds saved states and reference audio by driving VorlanthusProcessor directly, without a
 * plug-in format around it. The state builders each set up a short-lived processor and copy out
 * its serialised bytes; render feeds such bytes to another new processor and plays a signal
 * through it. Nothing is shared between calls except the state the caller passes on.
 */
#include "InProcess.h"

#include "processor/VorlanthusProcessor.h"

#include <algorithm>

namespace in_process
{
std::vector<char> programState(int program)
{
    VorlanthusProcessor processor;
    processor.setCurrentProgram(program);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    const auto* bytes = static_cast<const char*>(chunk.getData());
    // Copies the bytes out, since the chunk's memory goes when the function returns.
    return {bytes, bytes + chunk.getSize()};
}

std::vector<char> stateWithParameter(const char* id, float value)
{
    VorlanthusProcessor processor;
    processor.setParam(id, value);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    const auto* bytes = static_cast<const char*>(chunk.getData());
    return {bytes, bytes + chunk.getSize()};
}

std::vector<char> stateWithPlateInRegister1()
{
    // The random name keeps simultaneous runs from sharing a registers file.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("vorlanthus-clap-tests-" + juce::Uuid().toString());
    std::vector<char> state;
    {
        VorlanthusProcessor processor(folder.getChildFile("registers.xml"));
        // Storing takes the current settings, so the plate is loaded first and the hall
        // afterwards. Register index 0 is register 1.
        processor.getModel().loadVariation(1, 0);
        processor.getModel().storeRegister(0);
        processor.getModel().loadVariation(0, 0);
        juce::MemoryBlock chunk;
        processor.getStateInformation(chunk);
        const auto* bytes = static_cast<const char*>(chunk.getData());
        state.assign(bytes, bytes + chunk.getSize());
    }
    // Done after the inner scope, when the processor using the folder is gone.
    folder.deleteRecursively();
    return state;
}

// Both channels must be equally long, as the first sets the frame count, and blockSize must be
// positive or the loop would never advance.
Stereo render(const std::vector<char>& state, const Stereo& in, double rate, int blockSize)
{
    VorlanthusProcessor processor;
    processor.setStateInformation(state.data(), (int)state.size());
    // In JUCE, prepareToPlay does not itself set what getSampleRate and getBlockSize return.
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    const size_t frames = in[0].size();
    Stereo out(2, std::vector<float>(frames));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < frames; start += (size_t)blockSize)
    {
        // The last block may be shorter: 1000 frames in blocks of 512 give 512 and then 488.
        const int n = (int)std::min((size_t)blockSize, frames - start);
        // The final true keeps the allocation when the buffer shrinks.
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, in[(size_t)c].data() + start, n);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n(buffer.getReadPointer(c), n, out[(size_t)c].data() + start);
    }
    processor.releaseResources();
    return out;
}
} // namespace in_process
