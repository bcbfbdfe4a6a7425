// State restore, save and program change made on a host thread while the message thread is held
// up waiting for that very thread, as a host's GUI thread waits for the worker that loads a project
// (on Windows the plug-in's message thread is the host's GUI thread). The calls must return without
// the message thread; the next blocks play what they set, and a save returns it at once.
#include "support/RegisterChecks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
juce::MemoryBlock saveState(VorlanthusProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::String stateText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)block.getSize() - 9);
}

float plain(VorlanthusProcessor& processor, const char* id)
{
    auto* parameter = processor.getParameterState().getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

// A state away from the defaults in program, parameters, registers, mark and scale.
juce::MemoryBlock distinctState()
{
    VorlanthusProcessor source;
    source.getModel().loadVariation(4, 7);
    source.setParam("rtime", 7.3f);
    source.setParam("predelay", 333.0f);
    source.setParam("trimL", -6.5f);
    for (int i = 0; i < 10; ++i)
        source.getRegisterBank().set(i, i % 3 == 0 ? Register{} : storedRegister(i));
    source.getModel().restoreRegisterAndMark(8, true);
    source.setUiScale(1.75f);
    return saveState(source);
}

// Runs call on a thread of its own while this, the message thread, waits for it without serving
// messages. Returns whether it came back within the deadline; either way it is let finish after.
bool returnsWhileTheMessageThreadWaits(const std::function<void()>& call)
{
    juce::WaitableEvent returned(true); // stays signalled once the call is back
    std::thread host(
        [&]
        {
            call();
            returned.signal();
        });
    // Ten seconds: the call itself takes well under one even on a loaded sanitizer build.
    const bool inTime = returned.wait(10000);
    // A call stuck on the message thread gets it now, so the suite goes on.
    for (int i = 0; i < 600 && !returned.wait(0); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    host.join();
    return inTime;
}

// Lets the message thread take up what the host thread handed over.
void serveMessagesUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 600 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

TEST(HostThreadState, RestoreReturnsWhileTheMessageThreadWaitsAndIsPlayedAndSavedAtOnce)
{
    TempHome home;
    const auto state = distinctState();
    VorlanthusProcessor processor;

    juce::MemoryBlock savedOnHostThread;
    float rtimeAfterRestore = 0.0f;
    int engineProgramAfterRestore = -1;
    int hostProgramAfterRestore = -1;
    ASSERT_TRUE(returnsWhileTheMessageThreadWaits(
        [&]
        {
            processor.setStateInformation(state.getData(), (int)state.getSize());
            rtimeAfterRestore = processor.getRawParameters().rtime->load();
            engineProgramAfterRestore = processor.getPanelFlags().engineProgram.load();
            hostProgramAfterRestore = processor.getCurrentProgram();
            processor.getStateInformation(savedOnHostThread);
        }))
        << "setStateInformation or getStateInformation on a host thread waited for the message thread";

    EXPECT_FLOAT_EQ(rtimeAfterRestore, 7.3f) << "the next blocks would not play the restored values";
    EXPECT_EQ(engineProgramAfterRestore, 4) << "the next blocks would not play the restored program";
    EXPECT_EQ(hostProgramAfterRestore, 47);
    EXPECT_EQ(savedOnHostThread, state) << "a save right after the restore lost some of it";

    serveMessagesUntil([&] { return processor.getModel().getCurrentRegister() == 8; });
    EXPECT_EQ(processor.getModel().getProgram(), 4);
    EXPECT_EQ(processor.getModel().getVariation(), 7);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 8) << "awaited: the panel showing register 8";
    EXPECT_TRUE(processor.getModel().isModified());
    EXPECT_EQ(processor.getRegisterBank()[4], storedRegister(4));
    EXPECT_EQ(processor.getUiScale(), 1.75f);
    EXPECT_EQ(saveState(processor), state) << "the message thread saves another state";
}

TEST(HostThreadState, SaveReturnsWhileTheMessageThreadWaitsAndHasTheLatestEdits)
{
    TempHome home;
    VorlanthusProcessor processor;
    processor.getModel().loadVariation(2, 5);
    processor.getModel().storeRegister(3);
    processor.setParam("predelay", 250.0f); // an edit: marks the panel modified
    processor.setUiScale(1.5f);
    const auto expected = saveState(processor);

    juce::MemoryBlock savedOnHostThread;
    ASSERT_TRUE(returnsWhileTheMessageThreadWaits([&] { processor.getStateInformation(savedOnHostThread); }))
        << "getStateInformation on a host thread waited for the message thread";
    EXPECT_EQ(savedOnHostThread, expected);
    EXPECT_TRUE(stateText(savedOnHostThread).contains("modified=\"1\""));
}

TEST(HostThreadState, ProgramChangeReturnsWhileTheMessageThreadWaitsAndIsPlayedAtOnce)
{
    TempHome home;
    VorlanthusProcessor processor;
    processor.setParam("size", 99.0f);

    int hostProgram = -1;
    float sizeAfterChange = 0.0f;
    int engineProgramAfterChange = -1;
    juce::MemoryBlock savedOnHostThread;
    ASSERT_TRUE(returnsWhileTheMessageThreadWaits(
        [&]
        {
            processor.setCurrentProgram(23);
            hostProgram = processor.getCurrentProgram();
            sizeAfterChange = plain(processor, "size");
            engineProgramAfterChange = processor.getPanelFlags().engineProgram.load();
            processor.getStateInformation(savedOnHostThread);
        }))
        << "setCurrentProgram on a host thread waited for the message thread";

    EXPECT_EQ(hostProgram, 23);
    EXPECT_EQ(engineProgramAfterChange, 2);
    EXPECT_FLOAT_EQ(sizeAfterChange, (float)vl::kPrograms[2].variations[3].size);
    const auto text = stateText(savedOnHostThread);
    EXPECT_TRUE(text.contains("program=\"2\" variation=\"3\" register=\"-1\" modified=\"0\"")) << text;

    serveMessagesUntil([&] { return processor.getModel().getCurrentProgramIndex() == 23; });
    EXPECT_EQ(processor.getModel().getCurrentProgramIndex(), 23) << "awaited: the panel showing 3.4";
    EXPECT_FALSE(processor.getModel().isModified());
    EXPECT_EQ(saveState(processor), savedOnHostThread);
}
