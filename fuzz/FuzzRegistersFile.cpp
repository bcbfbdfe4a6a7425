// Arbitrary bytes as the registers file that a constructing processor reads. The processor must
// come up with finite, in-range parameters, recall every register it took from the file without
// harm, and storing a register must leave a complete, well-formed bank on disk, with a file it could
// not read kept beside it.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int kBlock = 64;
    const auto file = fuzzing::registersFile();
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        fuzzing::fail("cannot write the registers file");

    VorlanthusProcessor processor;
    fuzzing::prepare(processor, 22050.0, kBlock);
    fuzzing::checkParameters(processor);

    for (int r = 0; r < RegisterBank::kNumRegisters; ++r)
        if (processor.getRegisterBank().isUsed(r))
        {
            processor.getModel().recallRegister(r);
            fuzzing::checkParameters(processor);
            fuzzing::processAndCheck(processor, kBlock, 2);
        }
    fuzzing::processAndCheck(processor, kBlock, 2);

    // Dated in the past, so that a store which never writes is seen even when the file already held
    // the very bank it would write.
    // An empty input leaves no file at all (writing no bytes deletes it): then the store must make one.
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    const bool existed = file.existsAsFile();
    if (existed && !file.setLastModificationTime(longAgo))
        fuzzing::fail("cannot date the registers file");
    processor.getModel().storeRegister((int)(size % RegisterBank::kNumRegisters));
    if (!file.existsAsFile() || (existed && file.getLastModificationTime() == longAgo))
        fuzzing::fail("storing a register did not write the registers file");
    const auto xml = juce::parseXML(file);
    if (xml == nullptr || !xml->hasTagName("REGISTERS") ||
        xml->getNumChildElements() != RegisterBank::kNumRegisters)
        fuzzing::fail("storing a register left no complete bank in the registers file");

    // A file the store could not read was kept beside it, byte for byte; cleared for the next input.
    for (const auto& kept :
         file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "registers.xml.unreadable-*"))
    {
        juce::MemoryBlock keptBytes;
        if (!kept.loadFileAsData(keptBytes) || keptBytes != juce::MemoryBlock(data, size))
            fuzzing::fail("the unreadable registers file was not kept whole");
        kept.deleteFile();
    }
    return 0;
}
