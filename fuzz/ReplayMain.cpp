// Runs a fuzz target's entry point once over every file of the folders (or files) given, without
// libFuzzer: the seed corpus and the inputs that once found faults run as ordinary tests.
#include "tools/CommandLine.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    const auto args = commandline::utf8Arguments(argc, argv);
    LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (size_t a = 1; a < args.size(); ++a)
    {
        const juce::File given(juce::String::fromUTF8(args[a].c_str()));
        juce::Array<juce::File> files;
        if (given.isDirectory())
            files = given.findChildFiles(juce::File::findFiles, true);
        else if (given.existsAsFile())
            files.add(given);
        files.sort();
        for (const auto& file : files)
        {
            if (file.getFileName().startsWithChar('.'))
                continue;
            juce::MemoryBlock data;
            file.loadFileAsData(data);
            std::printf("%s (%d bytes)\n", file.getFullPathName().toRawUTF8(), (int)data.getSize());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(static_cast<const std::uint8_t*>(data.getData()), data.getSize());
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
