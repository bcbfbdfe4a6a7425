// vorlanthus_fuzz_seeds FOLDER: writes the fuzz targets' seed corpora from real states and registers
// files of the processor (fresh, after program changes and edits, stores and clears) into
// FOLDER/state and FOLDER/registers_file. Runs with a home folder of its own.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"
#include "tests/support/TempHome.h"
#include "tools/CommandLine.h"

#include <cstdio>

namespace
{
void saveState(VorlanthusProcessor& processor, const juce::File& folder, const char* name)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    folder.getChildFile(name).replaceWithData(state.getData(), state.getSize());
}

// Copies the file as it is on disk at this moment, so each call follows the store or clear whose
// result it keeps. Without a file, no seed is written.
void copyRegistersFile(const TempHome& home, const juce::File& folder, const char* name)
{
    if (home.registersFile().existsAsFile())
        home.registersFile().copyFileTo(folder.getChildFile(name));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vorlanthus_fuzz_seeds FOLDER\n");
        return 2;
    }
    // A relative FOLDER is resolved against the working directory; an absolute one is taken as it
    // is.
    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(
        juce::String::fromUTF8(commandline::utf8Arguments(argc, argv)[1].c_str())));
    const auto stateFolder = out.getChildFile("state");
    const auto registersFolder = out.getChildFile("registers_file");
    stateFolder.createDirectory();
    registersFolder.createDirectory();

    // Must stand before the processor is made, because a constructing processor reads the
    // registers file from the home folder.
    const TempHome home;
    // The block below ends the processor's life before the framework and the temporary home go.
    juce::ScopedJuceInitialiser_GUI juce;
    {
        VorlanthusProcessor processor;
        saveState(processor, stateFolder, "fresh.bin");

        processor.setCurrentProgram(23);
        processor.setParam(parameterIds::kSize, 80.0f);
        processor.setParam(parameterIds::kRtime, 7.3f);
        processor.setParam(parameterIds::kTrimL, -3.5f);
        processor.setParam(parameterIds::kInmix, 2.0f);
        processor.setUiScale(1.25f);
        saveState(processor, stateFolder, "program-23-edited.bin");

        // Stored only after the state above was saved, so that seed shows edits without this
        // register. The steps build on one another: the same processor runs through all of them,
        // and moving one changes the later seeds.
        processor.getModel().storeRegister(2);
        copyRegistersFile(home, registersFolder, "one-stored.xml");
        processor.setCurrentProgram(38); // Infinite
        processor.setParam(parameterIds::kRtime, 99.0f);
        processor.getModel().storeRegister(7);
        // Saved straight after the store, with no edit between, in contrast to the full bank
        // below, which is saved with an edit pending.
        saveState(processor, stateFolder, "two-registers-current-7.bin");
        copyRegistersFile(home, registersFolder, "two-stored.xml");

        for (int r = 0; r < RegisterBank::kNumRegisters; ++r)
        {
            // Gives the registers differing contents: register 4 gets program 24, predelay 388 and
            // diffusion 1. The remainder keeps the program number below 60, so register 10 would
            // start again at program 0. Registers 2 and 7 are overwritten here.
            processor.setCurrentProgram(r * 6 % 60);
            processor.setParam(parameterIds::kPredelay, (float)(r * 97));
            processor.setParam(parameterIds::kDiffusion, (float)(r % 3));
            processor.getModel().storeRegister(r);
        }
        processor.setParam(parameterIds::kSize, 12.0f); // edited since the store
        saveState(processor, stateFolder, "full-bank-modified.bin");
        copyRegistersFile(home, registersFolder, "full-bank.xml");

        // Leaves a gap in an otherwise full bank. The power-off state below is saved after this,
        // so it is taken with register 4 cleared and the size still edited.
        processor.getModel().clearRegister(4);
        copyRegistersFile(home, registersFolder, "after-clear.xml");
        processor.setParam(parameterIds::kPower, 0.0f);
        saveState(processor, stateFolder, "power-off.bin");
    }
    std::printf("seeds written to %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
