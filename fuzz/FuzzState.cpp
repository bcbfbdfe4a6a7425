// Arbitrary bytes as the host's saved state: restored into a prepared processor, which must keep
// every parameter finite and in range, recall whatever registers the state brought without harm,
// and go on sounding with finite output.
#include "FuzzSupport.h"

#include <climits>

namespace
{
constexpr int kBlock = 64;

// One prepared processor for the whole run (preparing is most of an input's cost), brought back to
// the state it had after construction before every input, so that an input's effect is its own.
struct Prepared
{
    VorlanthusProcessor processor;
    juce::MemoryBlock baseline;

    Prepared()
    {
        fuzzing::prepare(processor, 22050.0, kBlock);
        processor.getStateInformation(baseline);
    }

    VorlanthusProcessor& reset()
    {
        processor.setStateInformation(baseline.getData(), (int)baseline.getSize());
        processor.getAudioPath().reset();
        return processor;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Prepared* prepared = new Prepared(); // lives as long as the process
    auto& processor = prepared->reset();

    processor.setStateInformation(data, (int)std::min<std::size_t>(size, INT_MAX));
    fuzzing::checkParameters(processor);
    fuzzing::processAndCheck(processor, kBlock, 4);

    for (int r = 0; r < RegisterBank::kNumRegisters; ++r)
        if (processor.getRegisterBank().isUsed(r))
        {
            processor.getModel().recallRegister(r);
            fuzzing::checkParameters(processor);
            fuzzing::processAndCheck(processor, kBlock, 2);
        }

    // What was restored can be saved again.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return 0;
}
