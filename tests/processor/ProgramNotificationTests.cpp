// What the host hears about the current program: every change of it tells the host, whether a
// factory variation is loaded from the panel or by a call, a register is recalled or the footswitch
// steps to the next register.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace parameterIds;

namespace
{
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++count;
    }
    int count = 0;
};
} // namespace

TEST(ProgramNotification, EveryChangeOfTheCurrentProgramTellsTheHost)
{
    struct Row
    {
        const char* what;
        std::function<void(VorlanthusProcessor&)> act;
        int notifications;
        int currentProgram;
    };
    const Row rows[] = {
        {"loadVariation", [](VorlanthusProcessor& p) { p.getModel().loadVariation(2, 3); }, 1, 23},
        {"keys PGM 3",
         [](VorlanthusProcessor& p)
         {
             p.getModel().pressKey("PGM");
             p.getModel().pressKey("3");
         },
         1, 20},
        {"key 7 (a variation)", [](VorlanthusProcessor& p) { p.getModel().pressKey("7"); }, 1, 7},
        {"recall of register 4", [](VorlanthusProcessor& p) { p.getModel().recallRegister(4); }, 1, 45},
        {"keys REG 4",
         [](VorlanthusProcessor& p)
         {
             p.getModel().pressKey("REG");
             p.getModel().pressKey("4");
         },
         1, 45},
        {"program step (F)", [](VorlanthusProcessor& p) { p.getModel().pressKey("F"); }, 1, 45},
        {"footswitch",
         [](VorlanthusProcessor& p)
         {
             p.setParam(kProgstep, 1.0f);
             p.performPendingProgramStep();
         },
         1, 45},
        {"recall of an empty register", [](VorlanthusProcessor& p) { p.getModel().recallRegister(5); }, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        TempHome home; // before the processor, which reads the registers file when built
        VorlanthusProcessor processor;
        processor.getModel().setClock([] { return juce::uint32{1000000}; });
        processor.getModel().loadVariation(4, 5);
        processor.getModel().storeRegister(4);
        processor.getModel().loadVariation(0, 0);

        ProgramChangeCounter counter;
        processor.addListener(&counter);
        row.act(processor);
        processor.removeListener(&counter);
        EXPECT_EQ(counter.count, row.notifications);
        EXPECT_EQ(processor.getCurrentProgram(), row.currentProgram);
    }
}
