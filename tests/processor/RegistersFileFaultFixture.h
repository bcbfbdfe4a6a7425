#pragma once

// The registers file with a bank written before a fault, and the checks that it came through whole.
#include "processor/VorlanthusProcessor.h"
#include "support/RegisterChecks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

class RegistersFileFaults : public ::testing::Test
{
protected:
    TempHome home;

    // A bank on disk with register 1 stored, and its exact bytes.
    juce::MemoryBlock writePreviousFile()
    {
        VorlanthusProcessor writer;
        storeDirectly(writer, 1, storedRegister(1));
        juce::MemoryBlock bytes;
        EXPECT_TRUE(home.registersFile().loadFileAsData(bytes));
        return bytes;
    }

    void expectPreviousFileWhole(const juce::MemoryBlock& previous)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE(home.registersFile().loadFileAsData(now));
        EXPECT_EQ(now, previous) << "the previous registers file was changed";
        VorlanthusProcessor reader;
        EXPECT_EQ(reader.getRegisterBank()[1], storedRegister(1));
        EXPECT_FALSE(reader.getRegisterBank()[5].used);
    }

    void expectNoStrayFiles()
    {
        const auto files = home.appDataFolder().findChildFiles(juce::File::findFiles, false);
        EXPECT_EQ(files.size(), 1) << "a temporary file was left beside the registers file";
    }
};
