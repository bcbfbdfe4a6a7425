/*
 * Pins down what a host sees of the processor: its parameters with their ranges and texts, the
 * program and register state it starts with, the footswitch step and the bus layouts it accepts.
 * Each test gets a newly built processor from the fixture, changes it through setParam or the
 * model, and reads plain values back through raw(). The two table tests compare the host's
 * parameter list by position, so order matters as much as content. The program step tests also
 * need the JUCE message loop, because setParam only leaves a step pending and something else
 * performs it later.
 */
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"
#include "support/DispatchUntil.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterRow
{
    // The id is also the key that setParam and raw() take, so the tests below depend on these
    // spellings.
    const char* id;
    const char* name;
    // Passed on as juce::NormalisableRange has them: interval 0 means no snapping and skew 1 is
    // linear. The 0.35 of rtime gives short times more of the travel: its default 2.5 lies at (2.4
    // / 98.9)^0.35, about 0.27, where a linear range would put it near 0.02.
    float start, end, interval, skew;
    // In the parameter's own units, not 0 to 1. For a choice it is the index, so diffusion's 2 is
    // HIGH.
    float defaultValue;
    const char* label;
    // The text without the label: predelay gives "21" and leaves "ms" to the label, while rtime
    // has an empty label and carries its unit in the text.
    const char* defaultText;
};

// What a host sees of every parameter, in table order.
const ParameterRow kRows[] = {
    {"predelay", "Pre-Delay", 0.0f, 999.0f, 1.0f, 1.0f, 21.0f, "ms", "21"},
    {"rtime", "Reverb Time", 0.1f, 99.0f, 0.0f, 0.35f, 2.5f, "", "2.5 s"},
    {"size", "Size", 1.0f, 99.0f, 1.0f, 1.0f, 53.0f, "m", "53"},
    {"preecho", "Pre-Echoes", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", "On"},
    {"diffusion", "Diffusion", 0.0f, 2.0f, 1.0f, 1.0f, 2.0f, "", "HIGH"},
    {"rtlow", "RT Contour Low (100 Hz)", 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", "x1"},
    {"rthigh", "RT Contour High (10 kHz)", 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", "x.5"},
    {"rolloff", "Rolloff", 0.0f, 2.0f, 1.0f, 1.0f, 2.0f, "", "HIGH"},
    {"inmix", "Input Mix", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, "", "STEREO"},
    {"inlevel", "Input Level", 0.0f, 10.0f, 0.0f, 1.0f, 5.0f, "", "5.0000000"},
    {"outmix", "Output Mix", 0.0f, 10.0f, 0.0f, 1.0f, 4.0f, "", "4.0000000"},
    {"trimL", "Out Level L", -20.0f, 6.0f, 0.0f, 1.0f, 0.0f, "dB", "0.0000000"},
    {"trimR", "Out Level R", -20.0f, 6.0f, 0.0f, 1.0f, 0.0f, "dB", "0.0000000"},
    {"inmute", "Input Mute (footswitch)", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", "Off"},
    {"rtpedal", "Reverb Time Pedal", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, "", "1.0000000"},
    {"progstep", "Program Step (footswitch)", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", "Off"},
    {"power", "Power", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", "On"},
};

class ProcessorFixture : public ::testing::Test
{
protected:
    VorlanthusProcessor processor;

    // Gives the value in the parameter's own units. The id must exist, since JUCE returns a null
    // pointer for an unknown one and it is dereferenced here.
    float raw(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }
};
} // namespace

TEST_F(ProcessorFixture, ParameterTableAsTheHostSeesIt)
{
    const auto& params = processor.getParameters();
    // Must stop the test on failure, as the loop indexes kRows by the host's count and would run
    // past its end.
    ASSERT_EQ(params.size(), (int)std::size(kRows));
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = kRows[i];
        SCOPED_TRACE(row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getVersionHint(), 1);
        // 100 is the longest text the host would accept, well above any name here, so nothing is
        // cut.
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getLabel(), row.label);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        EXPECT_FLOAT_EQ(range.interval, row.interval);
        EXPECT_FLOAT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // JUCE reports defaults normalised to 0..1, hence the conversion back before comparing.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue);
        // The live value is checked apart from the declared default: a new processor must already
        // stand on it.
        EXPECT_FLOAT_EQ(raw(row.id), row.defaultValue);
        EXPECT_EQ(p->getCurrentValueAsText(), juce::String(row.defaultText));
    }
}

// The formats, the tools and the tests name the parameters by the shared table: its order, names and
// defaults must be the host's.
TEST_F(ProcessorFixture, SharedIdTableIsTheHostsList)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), (int)parameterIds::kAll.size());
    for (size_t i = 0; i < parameterIds::kAll.size(); ++i)
    {
        const auto& row = parameterIds::kAll[i];
        SCOPED_TRACE(row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[(int)i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(row.id));
        EXPECT_EQ(p->getName(100), juce::String(row.name));
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue);
    }
}

TEST_F(ProcessorFixture, ChoiceLabels)
{
    // The order is part of the contract, because a choice's value is its index here: index 1 of
    // rtlow is "x1", but index 1 of rthigh is "x.5".
    const std::pair<const char*, juce::StringArray> lists[] = {
        {"diffusion", {"LOW", "MED", "HIGH"}},
        {"rtlow", {"x1.5", "x1", "x.5"}},
        {"rthigh", {"x1", "x.5", "x.25"}},
        {"rolloff", {"LOW", "MED", "HIGH"}},
        {"inmix", {"STEREO", "LEFT MONO", "L+R MONO"}},
    };
    for (const auto& [id, labels] : lists)
    {
        SCOPED_TRACE(id);
        // The cast gives null for an unknown id as well as for a parameter that is not a choice.
        auto* choice =
            dynamic_cast<juce::AudioParameterChoice*>(processor.getParameterState().getParameter(id));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->choices, labels);
    }
}

TEST_F(ProcessorFixture, ReverbTimeText)
{
    // One decimal below 10 s, whole seconds from there, and "Infinite" from 98.5. The rounded
    // value picks the format, so 9.95 reads "10 s", not "10.0 s". The near misses bound the
    // tolerance: 98.49999 still counts as 98.5, but 12.4999 does not count as 12.5.
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.1 s"},
        {2.5f, "2.5 s"},
        {9.94f, "9.9 s"},
        {9.95f, "10 s"},
        {12.4f, "12 s"},
        {12.5f, "13 s"},
        {98.4f, "98 s"},
        {98.49f, "98 s"},
        {98.5f, "Infinite"},
        {99.0f, "Infinite"},
        // The grid's halves round up, also from a few float steps below, as the host gives them back.
        {0.15f, "0.2 s"},
        {0.25f, "0.3 s"},
        {0.45f, "0.5 s"},
        {0.2499999f, "0.3 s"},
        {0.2499f, "0.2 s"},
        {9.9499989f, "10 s"},
        {12.499999f, "13 s"},
        {12.4999f, "12 s"},
        {98.49999f, "Infinite"},
        {98.499f, "98 s"},
    };
    for (const auto& [seconds, text] : cases)
    {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(parameterTable::reverbTimeText(seconds), juce::String(text));
    }

    // The host reads the same text through the parameter.
    auto* rtime = processor.getParameterState().getParameter("rtime");
    // getText takes a normalised value, so the time goes through the skewed range and back before
    // it is formatted.
    EXPECT_EQ(rtime->getText(rtime->convertTo0to1(2.5f), 100), "2.5 s");
    EXPECT_EQ(rtime->getText(rtime->convertTo0to1(40.0f), 100), "40 s");
    // Normalised 1 is the range's end, 99 s.
    EXPECT_EQ(rtime->getText(1.0f, 100), "Infinite");
}

TEST_F(ProcessorFixture, SetParamClampsAndIgnoresUnknownIds)
{
    processor.setParam("size", 120.0f);
    EXPECT_FLOAT_EQ(raw("size"), 99.0f);
    // Three choices, so the highest index is 2.
    processor.setParam("diffusion", 5.0f);
    EXPECT_FLOAT_EQ(raw("diffusion"), 2.0f);
    processor.setParam("predelay", -4.0f);
    EXPECT_FLOAT_EQ(raw("predelay"), 0.0f);
    // Within the range but off the grid: interval 1 snaps 12.4 to 12.
    processor.setParam("predelay", 12.4f);
    EXPECT_FLOAT_EQ(raw("predelay"), 12.0f);

    // Taken after the changes above, so it holds their results. Comparing the whole state also
    // catches a write to some other parameter.
    auto before = processor.getParameterState().copyState().toXmlString();
    processor.setParam("nosuchparam", 1.0f);
    processor.setParam("trimL", std::numeric_limits<float>::quiet_NaN());
    // Infinity is dropped, not clamped: clamping would move outmix from 4 to 10 and alter the
    // state.
    processor.setParam("outmix", std::numeric_limits<float>::infinity());
    EXPECT_EQ(processor.getParameterState().copyState().toXmlString(), before);
}

TEST_F(ProcessorFixture, FreshProcessorState)
{
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getNumPrograms(), 60);
    // -1 stands for no current register.
    EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);
    EXPECT_FALSE(processor.getModel().isModified());
    // Bounds rather than an exact figure; the lower one equals the default reverb time.
    EXPECT_GE(processor.getTailLengthSeconds(), 2.5);
    EXPECT_LE(processor.getTailLengthSeconds(), 20.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getName(), "Vorlanthus 2000");
}

TEST_F(ProcessorFixture, OnlyVoicingChangesMarkTheSoundModified)
{
    // Each value differs from the parameter's default, so each call is a real change. The flag is
    // not reset in between, so one id that sets it makes the later ones fail too.
    const std::pair<const char*, float> levels[] = {{"inlevel", 7.0f}, {"outmix", 2.0f}, {"trimL", -3.0f},
                                                    {"trimR", 2.0f},   {"inmute", 1.0f}, {"rtpedal", 0.5f},
                                                    {"power", 0.0f},   {"inmix", 2.0f}};
    for (const auto& [id, value] : levels)
    {
        processor.setParam(id, value);
        EXPECT_FALSE(processor.getModel().isModified()) << id;
    }

    const std::pair<const char*, float> voicing[] = {
        {"predelay", 30.0f}, {"rtime", 3.0f}, {"size", 40.0f},  {"preecho", 0.0f},
        {"diffusion", 0.0f}, {"rtlow", 0.0f}, {"rthigh", 2.0f}, {"rolloff", 0.0f}};
    for (const auto& [id, value] : voicing)
    {
        // Clears the flag and keeps the register. Without this the first id would leave the flag
        // set and the others would pass unchecked.
        processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), false);
        processor.setParam(id, value);
        EXPECT_TRUE(processor.getModel().isModified()) << id;
    }

    // Cleared first, so the check shows that loading a program does not set the flag, not that it
    // would clear one.
    processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), false);
    processor.setCurrentProgram(23);
    EXPECT_FALSE(processor.getModel().isModified());
}

TEST_F(ProcessorFixture, ProgramStepActsOnRisingEdges)
{
    const auto performed = [this] { return !processor.isProgramStepPending(); };
    // With the message thread running between the two rises, each rise asks for a step.
    processor.setParam("progstep", 1.0f);
    // Already pending when setParam returns, before any message is dispatched.
    EXPECT_TRUE(processor.isProgramStepPending());
    EXPECT_TRUE(testing_support::dispatchUntil(performed)) << "the message thread did not perform the step";
    // Back to 0 so that the next 1 is a rise; the fall itself asks for nothing.
    processor.setParam("progstep", 0.0f);
    EXPECT_FALSE(processor.isProgramStepPending());
    processor.setParam("progstep", 1.0f);
    EXPECT_TRUE(processor.isProgramStepPending());
    EXPECT_TRUE(testing_support::dispatchUntil(performed)) << "the message thread did not perform the step";

    // Without it, two rises collapse into one pending step; a repeated 1 is no rise.
    processor.setParam("progstep", 0.0f);
    processor.setParam("progstep", 1.0f);
    processor.setParam("progstep", 0.0f);
    processor.setParam("progstep", 1.0f);
    EXPECT_TRUE(processor.isProgramStepPending());
    EXPECT_TRUE(testing_support::dispatchUntil(performed)) << "the message thread did not perform the step";
    // The parameter is still at 1 from the last rise, and the step it asked for is done.
    processor.setParam("progstep", 1.0f);
    EXPECT_FALSE(processor.isProgramStepPending());
}

TEST_F(ProcessorFixture, ProgramStepsRideTheOpenPanelsTicksAndThePollTakesOverWhenTheyStop)
{
    // Dispatches in 20 ms slices so that it ends soon after the step, and gives up after 3 s. The
    // flag is read once more at the end, so a timeout returns false.
    const auto waitUntilPerformed = [this]
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 3000;
        while (processor.isProgramStepPending() && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return !processor.isProgramStepPending();
    };

    // While the panel ticks, its tick performs the step.
    processor.performPendingProgramStepOnPanelTick();
    processor.setParam("progstep", 1.0f);
    // No messages were dispatched since the rise, so only this call can have performed the step.
    processor.performPendingProgramStepOnPanelTick();
    EXPECT_FALSE(processor.isProgramStepPending());

    // A panel that stops ticking without closing (no window to tick in) does not hold a step up.
    processor.setParam("progstep", 0.0f);
    processor.setParam("progstep", 1.0f);
    EXPECT_TRUE(waitUntilPerformed()) << "no one performed the step after the panel's ticks stopped";

    // A closing panel hands the steps back to the quick poll at once, not after the watch notices.
    processor.performPendingProgramStepOnPanelTick();
    processor.panelTicksStopped();
    processor.setParam("progstep", 0.0f);
    processor.setParam("progstep", 1.0f);
    // A fixed, short window instead of waitUntilPerformed, whose 3 s would also let the slower
    // takeover pass.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    EXPECT_FALSE(processor.isProgramStepPending()) << "the poll did not take over when the panel closed";
}

TEST_F(ProcessorFixture, BusLayouts)
{
    using juce::AudioChannelSet;
    // One bus each way; JUCE refuses a layout whose bus counts differ from the processor's.
    auto layout = [](AudioChannelSet in, AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(
        processor.checkBusesLayoutSupported(layout(AudioChannelSet::stereo(), AudioChannelSet::stereo())));
    EXPECT_TRUE(
        processor.checkBusesLayoutSupported(layout(AudioChannelSet::mono(), AudioChannelSet::stereo())));
    EXPECT_FALSE(
        processor.checkBusesLayoutSupported(layout(AudioChannelSet::stereo(), AudioChannelSet::mono())));
    // A disabled set has no channels, so the input may be mono but not absent.
    EXPECT_FALSE(
        processor.checkBusesLayoutSupported(layout(AudioChannelSet::disabled(), AudioChannelSet::stereo())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(
        layout(AudioChannelSet::stereo(), AudioChannelSet::create5point1())));
}
