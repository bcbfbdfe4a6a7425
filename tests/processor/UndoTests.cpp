// Undo and redo of the user's settings, driven as the panel and a host drive them.
#include "processor/VorlanthusProcessor.h"
#include "support/DispatchUntil.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr juce::uint32 kStart = 1000000;

struct Undoable
{
    TempHome home; // before the processor, which reads the registers file when built
    VorlanthusProcessor processor;
    PanelModel& model = processor.getModel();
    UndoHistory& history = processor.getUndoHistory();
    juce::uint32 now = kStart;

    Undoable()
    {
        model.setClock([this] { return now; });
    }
    Undoable(const Undoable&) = delete;

    // Keys as the panel plays them: each press one action, a step of its own.
    void keys(std::initializer_list<const char*> sequence)
    {
        for (const char* k : sequence)
        {
            history.recordStep();
            model.pressKey(k);
            history.recordStep();
        }
    }
    // A change as a host makes it, with the panel's tick watching every 22 ms for `forMs`.
    void hostSets(const char* id, float plainValue)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }
    void ticksFor(juce::uint32 forMs)
    {
        for (const auto end = now + forMs; now < end; now += 22)
            history.watch(now);
    }
    float raw(const char* id) const { return processor.getParameterState().getRawParameterValue(id)->load(); }
    juce::String programAndMark() const
    {
        return juce::String(model.getProgram() + 1) + "." + juce::String(model.getVariation()) +
               (model.isModified() ? " edited" : "") +
               (model.getCurrentRegister() >= 0 ? " r" + juce::String(model.getCurrentRegister()) : "");
    }
};
} // namespace

// The mis-click the keypad allows: an edited 3.4, key 5 pressed, and the edits are gone. Undo brings
// back the edited voicing with its mark; redo goes forward to 3.5 again.
TEST(Undo, BringsBackAnEditedVoicingThatAProgramLoadReplaced)
{
    Undoable u;
    u.keys({"PGM", "3", "4"});
    u.history.recordStep();
    u.model.turnEncoder(1, 5);
    u.model.cycleButton("ROLLOFF");
    u.history.recordStep();
    const float editedRt = u.raw("rtime"), editedRolloff = u.raw("rolloff");
    ASSERT_EQ(u.programAndMark(), "3.4 edited");

    u.keys({"5"});
    ASSERT_EQ(u.programAndMark(), "3.5");
    ASSERT_TRUE(u.history.canUndo());
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "3.4 edited");
    EXPECT_EQ(u.raw("rtime"), editedRt);
    EXPECT_EQ(u.raw("rolloff"), editedRolloff);
    EXPECT_EQ(u.processor.getCurrentProgram(), 24) << "the host is told the program went back";

    ASSERT_TRUE(u.history.canRedo());
    u.history.redo();
    EXPECT_EQ(u.programAndMark(), "3.5");
    u.history.undo();
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "3.4") << "one undo per action: the encoder and button edits went together";
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "3.0");
}

TEST(Undo, ANewChangeAfterUndoEndsTheRedoSteps)
{
    Undoable u;
    u.keys({"PGM", "2"});
    u.history.undo();
    ASSERT_TRUE(u.history.canRedo());
    u.hostSets("outmix", 7.0f);
    EXPECT_FALSE(u.history.canRedo()) << "redo would throw away a change not yet recorded";
    u.history.redo();
    EXPECT_EQ(u.raw("outmix"), 7.0f);
    EXPECT_EQ(u.programAndMark(), "1.0");
}

// Host automation is recorded once it has been quiet for a while: a sweep is one step, not fifty.
TEST(Undo, HostChangesBecomeOneStepOnceQuiet)
{
    Undoable u;
    const float mixBefore = u.raw("outmix");
    for (float v = 5.0f; v <= 9.0f; v += 0.5f)
    {
        u.hostSets("outmix", v);
        u.ticksFor(100);
    }
    u.hostSets("trimL", -3.0f);
    u.ticksFor(UndoHistory::kQuietMs + 50);
    u.hostSets("inlevel", 2.0f);
    u.ticksFor(UndoHistory::kQuietMs + 50);

    u.history.undo();
    EXPECT_EQ(u.raw("inlevel"), 5.0f);
    EXPECT_EQ(u.raw("trimL"), -3.0f);
    u.history.undo();
    EXPECT_EQ(u.raw("outmix"), mixBefore) << "the sweep and the trim made within the quiet time are one step";
    EXPECT_EQ(u.raw("trimL"), 0.0f);
    EXPECT_FALSE(u.history.canUndo());
}

TEST(Undo, AHostProgramChangeIsOneStepApartFromTheEditsBeforeIt)
{
    Undoable u;
    u.hostSets("size", 30.0f);
    u.processor.setCurrentProgram(42);
    ASSERT_EQ(u.programAndMark(), "5.2");
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "1.0 edited");
    EXPECT_EQ(u.raw("size"), 30.0f);
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "1.0");
    EXPECT_NE(u.raw("size"), 30.0f);
}

TEST(Undo, KeepsTheLatestStepsWhenTheHistoryIsFull)
{
    Undoable u;
    const int changes = UndoHistory::kSteps + 7;
    for (int i = 1; i <= changes; ++i)
    {
        u.history.recordStep();
        u.processor.setParam("predelay", (float)i);
        u.history.recordStep();
    }
    int undone = 0;
    while (u.history.canUndo())
    {
        u.history.undo();
        ++undone;
    }
    EXPECT_EQ(undone, UndoHistory::kSteps);
    EXPECT_GE(UndoHistory::kSteps, 50);
    EXPECT_EQ(u.raw("predelay"), (float)(changes - UndoHistory::kSteps));
}

// Registers belong to every instance on the machine: undo leaves them as they are. A store or a
// clear is no step of its own, and a register cleared since is not shown as the current one.
TEST(Undo, LeavesStoredAndClearedRegistersAlone)
{
    Undoable u;
    u.keys({"PGM", "2", "3"});
    u.keys({"STO", "4"});
    ASSERT_TRUE(u.processor.getRegisterBank().isUsed(4));
    ASSERT_EQ(u.programAndMark(), "2.3 r4");
    u.keys({"PGM", "6", "0"});
    u.keys({"CLR", "4"});
    ASSERT_FALSE(u.processor.getRegisterBank().isUsed(4));

    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "2.3 edited") << "register 4 was cleared since it was stored";
    EXPECT_FALSE(u.processor.getRegisterBank().isUsed(4));
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "2.0");
    u.history.redo();
    u.history.redo();
    EXPECT_FALSE(u.processor.getRegisterBank().isUsed(4));
    EXPECT_EQ(u.programAndMark(), "6.0");
}

TEST(Undo, AFreshInstanceHasNothingToUndo)
{
    Undoable u;
    EXPECT_FALSE(u.history.canUndo());
    EXPECT_FALSE(u.history.canRedo());
    u.history.undo();
    u.history.redo();
    EXPECT_EQ(u.programAndMark(), "1.0");
}

// Opening a project restores the instance's state: that is where the user starts, not a change to
// undo, and the steps made before it belong to what was there before.
TEST(Undo, ARestoredStateStartsTheHistoryOver)
{
    juce::MemoryBlock project;
    {
        Undoable saved;
        saved.keys({"PGM", "5", "2"});
        saved.hostSets("outmix", 8.0f);
        saved.processor.getStateInformation(project);
    }
    Undoable u;
    u.keys({"PGM", "3"});
    const char unreadable[] = "not a state";
    u.processor.setStateInformation(unreadable, (int)sizeof(unreadable));
    EXPECT_TRUE(u.history.canUndo()) << "a state that was not taken changed nothing, so nothing starts over";
    u.processor.setStateInformation(project.getData(), (int)project.getSize());
    u.ticksFor(UndoHistory::kQuietMs * 2);
    ASSERT_EQ(u.programAndMark(), "5.2");
    EXPECT_FALSE(u.history.canUndo());
    u.history.undo();
    EXPECT_EQ(u.programAndMark(), "5.2");
    EXPECT_EQ(u.raw("outmix"), 8.0f);

    // The same restore from a host's own thread, taken up by the message thread afterwards.
    Undoable v;
    v.keys({"PGM", "3"});
    std::thread host([&] { v.processor.setStateInformation(project.getData(), (int)project.getSize()); });
    host.join();
    ASSERT_TRUE(testing_support::dispatchUntil([&] { return v.programAndMark() == "5.2"; }))
        << "the message thread did not take up the restore: " << v.programAndMark();
    v.ticksFor(UndoHistory::kQuietMs * 2);
    EXPECT_FALSE(v.history.canUndo()) << "a restore from a host thread did not start the history over";
}
