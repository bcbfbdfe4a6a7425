// The front-panel model on its own: no processor, no parameter state, no registers file. Its
// parameters are plain atomics and its host only records what the model asks of it.
#include "processor/PanelModel.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace parameterIds;

namespace
{
// Declaration order matters here: values, raw, flags and bank exist before the model is built from
// them, while writes and the counters are built after it, so a host call made during the model's
// own construction would come too early.
class ModelAlone : public PanelModel::Host
{
public:
    ModelAlone()
    {
        const std::pair<const char*, float> defaults[] = {
            {kPredelay, 21.0f}, {kRtime, 2.5f},   {kSize, 53.0f},   {kPreecho, 1.0f},
            {kDiffusion, 2.0f}, {kRtlow, 1.0f},   {kRthigh, 1.0f},  {kRolloff, 2.0f},
            {kInmix, 0.0f},     {kInlevel, 5.0f}, {kOutmix, 4.0f},  {kTrimL, 0.0f},
            {kTrimR, 0.0f},     {kInmute, 0.0f},  {kRtpedal, 1.0f}, {kPower, 1.0f},
        };
        for (const auto& [id, value] : defaults)
            values[id].store(value);
        // A std::map leaves its nodes where they are, so these pointers stay valid when later
        // entries are added.
        raw.predelay = &values[kPredelay];
        raw.rtime = &values[kRtime];
        raw.size = &values[kSize];
        raw.preecho = &values[kPreecho];
        raw.diffusion = &values[kDiffusion];
        raw.rtlow = &values[kRtlow];
        raw.rthigh = &values[kRthigh];
        raw.rolloff = &values[kRolloff];
        raw.inmix = &values[kInmix];
        raw.inlevel = &values[kInlevel];
        raw.outmix = &values[kOutmix];
        raw.trimL = &values[kTrimL];
        raw.trimR = &values[kTrimR];
        raw.inmute = &values[kInmute];
        raw.rtpedal = &values[kRtpedal];
        raw.power = &values[kPower];
        // The clock stands still at the time the tests pass to composeDisplay, so a display is
        // composed with no time gone by since the last key.
        model.setClock([] { return juce::uint32{1000000}; });
    }

    void setParam(const juce::String& id, float plainValue) override
    {
        // Ids are kept one per call, so the size of writes counts repeated writes of one parameter
        // too. Nothing reports back to the model from here: a test that wants an edit noticed
        // calls noteParameterChanged itself.
        writes.push_back(id.toStdString());
        values[id.toStdString()].store(plainValue);
    }
    void currentProgramChanged() override { ++programChanges; }
    bool saveRegisters() override
    {
        ++saves;
        return true;
    }

    std::map<std::string, std::atomic<float>> values;
    RawParameters raw;
    PanelFlags flags;
    RegisterBank bank;
    PanelModel model{raw, flags, bank, *this};
    std::vector<std::string> writes;
    int programChanges = 0, saves = 0;
};

TEST(PanelModelAlone, KeypadEntryWritesTheVoicingAndTellsTheHost)
{
    ModelAlone m;
    for (const char* key : {"PGM", "3", "4"})
        m.model.pressKey(key);

    // The program key counts from 1 and the index from 0, so key 3 selects program 2; the
    // variation digit is used as it is.
    EXPECT_EQ(m.model.getProgram(), 2);
    EXPECT_EQ(m.model.getVariation(), 4);
    EXPECT_EQ(m.flags.engineProgram.load(), 2);
    EXPECT_EQ(m.programChanges, 2); // 3.0, then 3.4
    EXPECT_EQ(m.writes.size(), 16u);
    EXPECT_FALSE(m.model.isModified()) << "the model's own writes are not edits";
    EXPECT_EQ(m.model.composeDisplay(1000000).programText, "3.4");
}

TEST(PanelModelAlone, StoreTakesTheEffectiveVoicingAndAsksForOneWrite)
{
    ModelAlone m;
    m.model.loadVariation(2, 4);
    m.values[kSize].store(500.0f); // beyond the program's largest size: the store takes what plays
    // The size was stored straight into the atomic, past the host, so the model has to be told of
    // the edit.
    m.model.noteParameterChanged();
    ASSERT_TRUE(m.model.isModified());

    for (const char* key : {"STO", "6"})
        m.model.pressKey(key);

    ASSERT_TRUE(m.bank[6].used);
    EXPECT_EQ(m.bank[6].prog, 2);
    EXPECT_EQ(m.bank[6].var, 4);
    // Compared with what the model plays, as the limit itself depends on the program; the next
    // check makes sure that the raw 500 was not kept.
    EXPECT_EQ(m.bank[6].size, m.model.effSize());
    EXPECT_LT(m.bank[6].size, 500);
    EXPECT_TRUE(m.bank.changedHere()[6]);
    EXPECT_EQ(m.saves, 1);
    EXPECT_EQ(m.model.getCurrentRegister(), 6);
    EXPECT_FALSE(m.model.isModified());
}

TEST(PanelModelAlone, PanelButtonsReachTheAudioPathOnlyThroughItsFlags)
{
    ModelAlone m;
    m.model.holdInputMute(true);
    m.model.holdReverbStop(true);
    EXPECT_TRUE(m.flags.inputMuteHeld.load());
    EXPECT_TRUE(m.flags.reverbStopHeld.load());
    m.model.holdInputMute(false);
    m.model.holdReverbStop(false);
    EXPECT_FALSE(m.flags.inputMuteHeld.load());
    EXPECT_FALSE(m.flags.reverbStopHeld.load());

    m.model.pressReset();
    // Taking the request back to false lets the checks below see whether a power press raises a
    // new one.
    EXPECT_TRUE(m.flags.engineClearRequest.exchange(false));
    EXPECT_TRUE(m.model.composeDisplay(1000000).lampTest);

    m.model.pressPower();
    EXPECT_EQ(m.values[kPower].load(), 0.0f);
    EXPECT_FALSE(m.flags.engineClearRequest.load()) << "switching off clears nothing";
    m.model.pressPower();
    EXPECT_EQ(m.values[kPower].load(), 1.0f);
    EXPECT_TRUE(m.flags.engineClearRequest.load());
}
} // namespace
