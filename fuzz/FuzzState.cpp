// Arbitrary bytes as the host's saved state: restored into a prepared processor, which must keep
// every parameter finite and in range, recall whatever registers the state brought without harm,
// and go on sounding with finite output.
#include "FuzzSupport.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int kBlock = 64;
    VorlanthusProcessor processor;
    fuzzing::prepare(processor, 22050.0, kBlock);
    processor.setStateInformation(data, (int)std::min<std::size_t>(size, INT_MAX));
    fuzzing::checkParameters(processor);
    fuzzing::processAndCheck(processor, kBlock, 4);

    for (int r = 0; r < VorlanthusProcessor::kNumRegisters; ++r)
        if (processor.registers[(size_t)r].used)
        {
            processor.recallRegister(r);
            fuzzing::checkParameters(processor);
            fuzzing::processAndCheck(processor, kBlock, 2);
        }

    // What was restored can be saved again.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return 0;
}
