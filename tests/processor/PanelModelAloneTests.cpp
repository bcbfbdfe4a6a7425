// The front-panel model on its own: no processor, no parameter state, no registers file. Its
// parameters are plain atomics and its host only records what the model asks of it.
#include "processor/PanelModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Stands in for the processor: it owns what the model works on and logs each call the model makes
// to its host, so a test can check both the state and the traffic.
class ModelAlone : public PanelModel::Host
{
public:
    // All members, the model included, are constructed before this body runs. The parameter
    // pointers are filled in and the clock is set only here, before a test makes its first call.
    ModelAlone()
    {
        const std::pair<const char*, float> defaults[] = {
            {"predelay", 21.0f}, {"rtime", 2.5f},   {"size", 53.0f},   {"preecho", 1.0f},
            {"diffusion", 2.0f}, {"rtlow", 1.0f},   {"rthigh", 1.0f},  {"rolloff", 2.0f},
            {"inmix", 0.0f},     {"inlevel", 5.0f}, {"outmix", 4.0f},  {"trimL", 0.0f},
            {"trimR", 0.0f},     {"inmute", 0.0f},  {"rtpedal", 1.0f}, {"power", 1.0f},
        };
        // operator[] creates each atomic in place. A std::map never moves its elements, so the
        // pointers taken below stay valid even when a later write adds another id.
        for (const auto& [id, value] : defaults)
            values[id].store(value);
        raw.predelay = &values["predelay"];
        raw.rtime = &values["rtime"];
        raw.size = &values["size"];
        raw.preecho = &values["preecho"];
        raw.diffusion = &values["diffusion"];
        raw.rtlow = &values["rtlow"];
        raw.rthigh = &values["rthigh"];
        raw.rolloff = &values["rolloff"];
        raw.inmix = &values["inmix"];
        raw.inlevel = &values["inlevel"];
        raw.outmix = &values["outmix"];
        raw.trimL = &values["trimL"];
        raw.trimR = &values["trimR"];
        raw.inmute = &values["inmute"];
        raw.rtpedal = &values["rtpedal"];
        raw.power = &values["power"];
        // A clock that stands still at 1000000, the time the tests also pass to composeDisplay, so
        // messages and prompts are seen at the moment they began.
        model.setClock([] { return juce::uint32{1000000}; });
    }

    // Writes land in the same atomics the model reads through `raw`, so it sees its own values at
    // once. Nothing here reports an edit back; a test that imitates one calls
    // noteParameterChanged() itself.
    void setParam(const juce::String& id, float plainValue) override
    {
        writes.push_back(id.toStdString());
        values[id.toStdString()].store(plainValue);
    }
    void currentProgramChanged() override { ++programChanges; }
    // Reports success without touching a file; the count shows how often the model asked.
    bool saveRegisters() override
    {
        ++saves;
        return true;
    }

    std::map<std::string, std::atomic<float>> values;
    RawParameters raw;
    PanelFlags flags;
    RegisterBank bank;
    // Declared after raw, flags and bank because members are built in this order and the model is
    // handed all three. The host is still under construction at this point and `writes` does not
    // exist yet, so the model's constructor must not call back into it.
    PanelModel model{raw, flags, bank, *this};
    std::vector<std::string> writes;
    int programChanges = 0, saves = 0;
};

TEST(PanelModelAlone, KeypadEntryWritesTheVoicingAndTellsTheHost)
{
    ModelAlone m;
    for (const char* key : {"PGM", "3", "4"})
        m.model.pressKey(key);

    // The keypad counts programs from 1 and the model from 0: key 3 is program 2. Variations are
    // the same in both.
    EXPECT_EQ(m.model.getProgram(), 2);
    EXPECT_EQ(m.model.getVariation(), 4);
    EXPECT_EQ(m.flags.engineProgram.load(), 2);
    EXPECT_EQ(m.programChanges, 2); // 3.0, then 3.4
    // Eight writes for 3.0 and eight for 3.4, as many as the sound settings a register holds.
    EXPECT_EQ(m.writes.size(), 16u);
    EXPECT_FALSE(m.model.isModified()) << "the model's own writes are not edits";
    EXPECT_EQ(m.model.composeDisplay(1000000).programText, "3.4");
}

TEST(PanelModelAlone, StoreTakesTheEffectiveVoicingAndAsksForOneWrite)
{
    ModelAlone m;
    m.model.loadVariation(2, 4);
    // Stored straight into the atomic, past setParam(), so it does not appear in the log; the next
    // line reports it as a user's edit.
    m.values["size"].store(500.0f); // beyond the program's largest size: the store takes what plays
    m.model.noteParameterChanged();
    ASSERT_TRUE(m.model.isModified());

    for (const char* key : {"STO", "6"})
        m.model.pressKey(key);

    ASSERT_TRUE(m.bank[6].used);
    EXPECT_EQ(m.bank[6].prog, 2);
    EXPECT_EQ(m.bank[6].var, 4);
    // The register must equal the limited size and also lie below the raw 500. The second check
    // would catch an effSize() that does not limit at all.
    EXPECT_EQ(m.bank[6].size, m.model.effSize());
    EXPECT_LT(m.bank[6].size, 500);
    EXPECT_TRUE(m.bank.changedHere()[6]);
    // One keypad store asks for one save. The register then becomes the current one and the edit
    // mark goes, since panel and register agree again.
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
    // exchange() reads the request and takes it away, as a consumer would, so the check after
    // switching off starts from a lowered flag.
    EXPECT_TRUE(m.flags.engineClearRequest.exchange(false));
    EXPECT_TRUE(m.model.composeDisplay(1000000).lampTest);

    m.model.pressPower();
    EXPECT_EQ(m.values["power"].load(), 0.0f);
    EXPECT_FALSE(m.flags.engineClearRequest.load()) << "switching off clears nothing";
    // The second press switches on again, and this is the direction that asks for cleared engine
    // memories.
    m.model.pressPower();
    EXPECT_EQ(m.values["power"].load(), 1.0f);
    EXPECT_TRUE(m.flags.engineClearRequest.load());
}
} // namespace
