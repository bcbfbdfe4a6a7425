// The front-panel model driven as the editor drives it: keys, buttons and knobs in, display out.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

using namespace parameterIds;

namespace
{
using Mode = PanelModel::KeyMode;

// An even multiple of 250 ms: the blink phase starts at 0 (prompt shown).
constexpr juce::uint32 kStart = 1000000;

// A processor on a clock the test moves by hand.
struct Panel
{
    TempHome home; // before the processor, which reads the registers file when built
    VorlanthusProcessor processor;
    juce::uint32 now = kStart;

    Panel()
    {
        // The clock reads this object's own now through the captured pointer. A copied Panel would
        // bring a clock that still follows the original, which is why copying is deleted below.
        processor.getModel().setClock([this] { return now; });
    }
    Panel(const Panel&) = delete;

    // Keys in order; "~N" lets N milliseconds pass instead.
    void keys(std::initializer_list<const char*> sequence)
    {
        for (const char* k : sequence)
        {
            // The number starts after the tilde, so "~1199" adds 1199 ms. Anything else goes to
            // the model as a key, including the empty string, whose first character is the
            // terminator.
            if (k[0] == '~')
                now += (juce::uint32)std::atoi(k + 1);
            else
                processor.getModel().pressKey(k);
        }
    }

    // A stored register whose contents are easy to recognise: program i mod 6, variation 9 - i.
    void storeDirectly(int i)
    {
        // For i = 3 this gives program 3, variation 6, which the panel shows as 4.6 because it
        // counts programs from 1. With i from 0 to 9 the variation runs from 9 down to 0, so it
        // tells the registers apart even where the program repeats, as for 1 and 7.
        Register r;
        r.used = true;
        r.prog = i % 6;
        r.var = 9 - i;
        r.size = 20;
        r.pd = 10;
        r.diff = 1;
        r.rl = 0;
        r.rh = 2;
        r.ro = 1;
        r.rt = 1.5f;
        r.pe = false;
        // As another instance would have stored it: in the registers file this one reads.
        processor.getRegisterBank().store(i, r);
        processor.getRegistersFile().save(processor.getRegisterBank());
    }

    void storeDirectly(std::initializer_list<int> indexes)
    {
        for (int i : indexes)
            storeDirectly(i);
    }

    // The value is in plain units (seconds, milliseconds, choice index), not the normalised 0 to 1
    // a host keeps.
    float raw(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }

    // Parameters as a host would set them, without counting as an edit.
    void setQuietly(std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, v] : values)
            processor.setParam(id, v);
        // Writing through the processor counts as an edit, so the current register is put back as
        // it is with the mark taken off.
        processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), false);
    }

    // Switched off, then on at counter value `at`: the lamp test and the version follow.
    void switchOnAt(juce::uint32 at)
    {
        // pressPower toggles, so the power has to be off first for the press to switch it on. The
        // clock stands at the given time just for the press, which makes the lamp test and version
        // deadlines count from there, and then returns to where the test had it.
        processor.setParam(kPower, 0.0f);
        const auto before = now;
        now = at;
        processor.getModel().pressPower();
        now = before;
    }

    // The keypad entry mode reached with keys, as a user reaches it.
    void enterMode(Mode mode)
    {
        // CLR cancels an entry that is open but opens a clear entry from Idle, so it is pressed
        // only when there is something to cancel.
        auto& model = processor.getModel();
        if (model.getKeyMode() != Mode::Idle)
            model.pressKey("CLR");
        // Each sequence starts from Idle. Variation entry needs two keys, as it follows a program
        // digit, and that digit already loads variation 0 of program 0 on the way.
        const std::pair<Mode, std::vector<const char*>> keysFor[] = {
            {Mode::Idle, {}},
            {Mode::ProgramEntry, {"PGM"}},
            {Mode::VariationEntry, {"PGM", "1"}},
            {Mode::DotEntry, {"."}},
            {Mode::RecallEntry, {"REG"}},
            {Mode::StoreEntry, {"STO"}},
            {Mode::ClearEntry, {"CLR"}},
        };
        for (const auto& [m, sequence] : keysFor)
            if (m == mode)
                for (const char* k : sequence)
                    model.pressKey(k);
        // A fatal failure here leaves this helper only; the calling test goes on with its own
        // checks.
        ASSERT_EQ(model.getKeyMode(), mode);
    }

    PanelModel::Display show() const { return processor.getModel().composeDisplay(now); }

    juce::String usedRegisters() const
    {
        // Digits in rising order, so registers 4 and 2 in use read "24" whatever the order they
        // were stored in.
        juce::String s;
        for (int i = 0; i < RegisterBank::kNumRegisters; ++i)
            if (processor.getRegisterBank()[(size_t)i].used)
                s << i;
        return s;
    }

    static juce::String ledString(const PanelModel::Display& d)
    {
        // One character for each LED in panel order, so a failed comparison shows which lamp
        // differs.
        juce::String s;
        for (bool on : d.leds)
            s << (on ? "1" : "0");
        return s;
    }
};

// Inheriting from Panel lets the test bodies call keys, show and raw directly. Each test gets a
// new panel, but the rows of a table inside one test share it, so those loops put back what an
// earlier row may have left.
class PanelFixture : public ::testing::Test, protected Panel
{
};

//==============================================================================
struct KeyRow
{
    const char* name;
    // Registers filled before the first key; usedAfter lists those in use at the end, in the form
    // usedRegisters gives.
    std::vector<int> storedBefore;
    std::vector<const char*> keys;
    // Both are indexes from 0, while the keys and programText count programs from 1: keys PGM 3 4
    // give program 2, variation 4 and the text "3.4".
    int program, variation;
    Mode mode;
    const char* programText;
    const char* registerText;
    int currentRegister;
    const char* usedAfter;
    // Zero runs the row switched off, where keys are refused and the texts are empty.
    float power = 1.0f;
    juce::uint32 lampTestAheadMs = 0; // switched on just before: the lamp test ends this long from now
};

// Stored register i holds program i mod 6, variation 9 - i: register 3 is shown as 4.6.
const KeyRow kKeyRows[] = {
    {"program and variation", {}, {"PGM", "3", "4"}, 2, 4, Mode::Idle, "3.4", "P ", -1, ""},
    {"program 4 variation 2", {}, {"PGM", "4", "2"}, 3, 2, Mode::Idle, "4.2", "P ", -1, ""},
    {"program prompt", {}, {"PGM"}, 0, 0, Mode::ProgramEntry, "P ", "P ", -1, ""},
    {"program digit waits for variation", {}, {"PGM", "6"}, 5, 0, Mode::VariationEntry, "6.0", "P ", -1, ""},
    {"program digit 7 is refused", {}, {"PGM", "7"}, 0, 0, Mode::Idle, "E", "P ", -1, ""},
    {"program digit 0 is refused", {}, {"PGM", "0"}, 0, 0, Mode::Idle, "E", "P ", -1, ""},
    {"digit after refusal picks a variation", {}, {"PGM", "7", "2"}, 0, 2, Mode::Idle, "E", "P ", -1, ""},
    {"refusal message ends after 900 ms", {}, {"PGM", "7", "~900"}, 0, 0, Mode::Idle, "1.0", "P ", -1, ""},
    {"PGM during the refusal message",
     {},
     {"PGM", "7", "PGM", "~500"},
     0,
     0,
     Mode::ProgramEntry,
     "E",
     "P ",
     -1,
     ""},
    {"prompt returns after the message",
     {},
     {"PGM", "7", "PGM", "~1000"},
     0,
     0,
     Mode::ProgramEntry,
     "P ",
     "P ",
     -1,
     ""},
    {"entry expires after 5 s", {}, {"PGM", "~6000", "5"}, 0, 5, Mode::Idle, "1.5", "P ", -1, ""},
    {"entry alive at 5 s", {}, {"PGM", "~5000", "5"}, 4, 0, Mode::VariationEntry, "5.0", "P ", -1, ""},
    {"prompt blinks until the next key", {}, {"PGM", "~60000"}, 0, 0, Mode::ProgramEntry, "P ", "P ", -1, ""},
    {"lone digit", {}, {"5"}, 0, 5, Mode::Idle, "1.5", "P ", -1, ""},
    {"variation after the program", {}, {"PGM", "2", "3", "8"}, 1, 8, Mode::Idle, "2.8", "P ", -1, ""},
    {"dot prompt", {}, {"."}, 0, 0, Mode::DotEntry, "1._", "P ", -1, ""},
    {"dot then digit", {}, {".", "7"}, 0, 7, Mode::Idle, "1.7", "P ", -1, ""},
    {"recall prompt", {}, {"REG"}, 0, 0, Mode::RecallEntry, "1.0", "r_", -1, ""},
    {"store prompt", {}, {"STO"}, 0, 0, Mode::StoreEntry, "1.0", "St", -1, ""},
    {"clear prompt", {}, {"CLR"}, 0, 0, Mode::ClearEntry, "1.0", "c_", -1, ""},
    {"PGM restarts a recall entry", {}, {"REG", "PGM"}, 0, 0, Mode::ProgramEntry, "P ", "P ", -1, ""},
    {"REG restarts a program entry", {}, {"PGM", "REG"}, 0, 0, Mode::RecallEntry, "1.0", "r_", -1, ""},
    {"CLR cancels an entry", {}, {"PGM", "CLR"}, 0, 0, Mode::Idle, "1.0", "P ", -1, ""},
    {"CLR CLR clears nothing", {3}, {"CLR", "CLR"}, 0, 0, Mode::Idle, "1.0", "P ", -1, "3"},
    {"recall a stored register", {3}, {"REG", "3"}, 3, 6, Mode::Idle, "4.6", "3 ", 3, "3"},
    {"recall an empty register", {3}, {"REG", "5"}, 0, 0, Mode::Idle, "1.0", "--", -1, "3"},
    {"store", {}, {"PGM", "2", "4", "STO", "6"}, 1, 4, Mode::Idle, "2.4", "6", 6, "6"},
    {"store then recall",
     {},
     {"PGM", "2", "4", "STO", "6", "PGM", "5", "REG", "6"},
     1,
     4,
     Mode::Idle,
     "2.4",
     "6",
     6,
     "6"},
    {"clear the current register", {3, 4}, {"REG", "3", "CLR", "3"}, 3, 6, Mode::Idle, "4.6", "c3", -1, "4"},
    {"clear another register",
     {3, 4},
     {"REG", "3", "CLR", "4", "~1000"},
     3,
     6,
     Mode::Idle,
     "4.6",
     "3 ",
     3,
     "3"},
    {"F with no stored register", {}, {"F"}, 0, 0, Mode::Idle, "1.0", "E-", -1, ""},
    {"F recalls the lowest stored register", {2, 4}, {"F"}, 2, 7, Mode::Idle, "3.7", "2 ", 2, "24"},
    {"F ends an entry", {}, {"STO", "F", "1"}, 0, 1, Mode::Idle, "1.1", "E-", -1, ""},
    {"unknown keys are ignored",
     {},
     {"PGM", "X", "12", "pgm", ""},
     0,
     0,
     Mode::ProgramEntry,
     "P ",
     "P ",
     -1,
     ""},
    {"keys refused while switched off", {}, {"PGM", "3", "4"}, 0, 0, Mode::Idle, "", "", -1, "", 0.0f},
    {"keys refused during the lamp test", {}, {"5"}, 0, 0, Mode::Idle, "8.8.", "8.8.", -1, "", 1.0f, 600},
    {"keys refused 600 ms after the lamp test",
     {},
     {"~1199", "5", "~101"}, // looked at once the version is over
     0,
     0,
     Mode::Idle,
     "1.0",
     "P ",
     -1,
     "",
     1.0f,
     600},
    {"keys accepted from 1200 ms",
     {},
     {"~1200", "5", "~100"},
     0,
     5,
     Mode::Idle,
     "1.5",
     "P ",
     -1,
     "",
     1.0f,
     600},
};

// The rows pin the time limits from both sides. At exactly 5000 ms after PGM a 5 still chooses
// program index 4, while after 6000 ms the same key is a lone digit and picks variation 5 of the
// current program. A refused program digit ends the entry at once, though its "E" stays on show
// for 900 ms, so the next digit already picks a variation.
TEST(PanelKeypad, KeySequences)
{
    for (const auto& row : kKeyRows)
    {
        SCOPED_TRACE(row.name);
        // A new panel for each row, so that no entry, message or stored register carries over from
        // the row before.
        Panel panel;
        for (int i : row.storedBefore)
            panel.storeDirectly(i);
        // Set through the parameter and not the power button, so a row with power 1 starts without
        // a lamp test.
        panel.processor.setParam(kPower, row.power);
        // The lamp test lasts 600 ms, so one that ends 600 ms from now has to start at now + 600 -
        // 600, that is now. Keys come back 600 ms after its end: refused at 1199 ms and accepted
        // at 1200. Both rows then wait until 1300, when the version has gone from the display.
        if (row.lampTestAheadMs > 0)
            panel.switchOnAt(panel.now + row.lampTestAheadMs - 600);

        for (const char* k : row.keys)
            panel.keys({k});

        const auto& p = panel.processor;
        EXPECT_EQ(p.getModel().getProgram(), row.program);
        EXPECT_EQ(p.getModel().getVariation(), row.variation);
        EXPECT_EQ(p.getModel().getKeyMode(), (int)row.mode);
        EXPECT_EQ(p.getModel().getCurrentRegister(), row.currentRegister);
        // Composed at the time the key sequence has reached, so a wait at the end of a row decides
        // whether a message is still showing.
        const auto d = panel.show();
        EXPECT_EQ(d.programText, juce::String(row.programText));
        EXPECT_EQ(d.registerText, juce::String(row.registerText));
        EXPECT_EQ(panel.usedRegisters(), juce::String(row.usedAfter));
    }
}

// Selecting the variation that is already loaded means different things by source: from the host
// it leaves the edited size of 30 alone, from the keypad it loads the table values again.
TEST_F(PanelFixture, SameVariationFromTheKeypadReloadsIt)
{
    keys({"PGM", "3", "4"});
    processor.setParam(kSize, 30.0f);
    ASSERT_TRUE(processor.getModel().isModified());
    // The host's list is flat with ten variations to a program, so 24 is program 2, variation 4,
    // the one just chosen with the keys.
    processor.setCurrentProgram(24); // the host's reselect keeps the edit
    EXPECT_FLOAT_EQ(raw(kSize), 30.0f);
    // A digit without PGM picks a variation of the current program, here the same 4 again.
    keys({"4"});
    EXPECT_FALSE(processor.getModel().isModified());
    EXPECT_FLOAT_EQ(raw(kSize), (float)vl::kPrograms[2].variations[4].size);
}

//==============================================================================
struct DisplayRow
{
    const char* name;
    int program;
    // Written on top of the loaded variation, so a row names just what it changes; the expected
    // texts for the rest come from that variation.
    std::vector<std::pair<const char*, float>> params;
    const char* predelay;
    const char* rt;
    const char* size;
    // Thirteen digits in the form ledString gives, 1 for a lit lamp.
    const char* leds;
    // The position of the input mix, with the same numbering as the kInmix parameter.
    int mixIndex;
};

// Effective values limited by each program's table entry, LEDs in panel order.
const DisplayRow kDisplayRows[] = {
    {"defaults", 0, {}, "021", "2.5", "53", "1100010010001", 0},
    {"other LEDs and mix",
     0,
     {{kPreecho, 0}, {kDiffusion, 0}, {kRtlow, 0}, {kRthigh, 2}, {kRolloff, 0}, {kInmix, 2}},
     "021",
     "2.5",
     "53",
     "0001100001100",
     2},
    {"middle positions",
     0,
     {{kDiffusion, 1}, {kRtlow, 2}, {kRthigh, 0}, {kRolloff, 1}, {kInmix, 1}},
     "021",
     "2.5",
     "53",
     "1010001100010",
     1},
    {"short pre-delay, small size", 1, {{kPredelay, 7}, {kSize, 4}}, "007", "1.8", " 4", "0100010100001", 0},
    {"shortest time", 5, {{kRtime, 0.1f}, {kSize, 20}}, "000", "0.1", "20", "0100010010001", 0},
    {"9.9 s", 3, {{kRtime, 9.9f}, {kSize, 40}}, "030", "9.9", "40", "0100100010001", 0},
    {"9.96 s reads 10", 3, {{kRtime, 9.96f}, {kSize, 40}}, "030", "10", "40", "0100100010001", 0},
    {"12.4 s", 3, {{kRtime, 12.4f}, {kSize, 40}}, "030", "12", "40", "0100100010001", 0},
    {"Infinite", 3, {{kRtime, 99.0f}, {kSize, 40}}, "030", "In", "40", "0100100010001", 0},
    {"98.7 s is Infinite", 3, {{kRtime, 98.7f}, {kSize, 40}}, "030", "In", "40", "0100100010001", 0},
    {"Infinite not allowed", 0, {{kRtime, 99.0f}, {kSize, 71}}, "021", "70", "71", "1100010010001", 0},
    // Halves round up, also when the parameter gives them back a few float steps low.
    {"0.45 s reads 0.5", 5, {{kRtime, 0.45f}, {kSize, 20}}, "000", "0.5", "20", "0100010010001", 0},
    {"0.25 s reads 0.3", 5, {{kRtime, 0.25f}, {kSize, 20}}, "000", "0.3", "20", "0100010010001", 0},
    {"0.2499 s reads 0.2", 5, {{kRtime, 0.2499f}, {kSize, 20}}, "000", "0.2", "20", "0100010010001", 0},
    {"12.5 s reads 13", 3, {{kRtime, 12.5f}, {kSize, 40}}, "030", "13", "40", "0100100010001", 0},
    {"a limit on a half", 5, {{kRtime, 1.0f}, {kSize, 15}}, "000", "0.6", "15", "0100010010001", 0},
    {"size below the program's range",
     0,
     {{kSize, 4}, {kRtime, 30.0f}},
     "021",
     "12",
     "12",
     "1100010010001",
     0},
    {"pre-delay capped by size", 0, {{kSize, 71}, {kPredelay, 999}}, "360", "2.5", "71", "1100010010001", 0},
};

// The expected texts show limited values, not raw ones. In program 0 a size of 4 plays as 12, and
// at size 12 the longest time is 12 s, so a raw 30 s reads "12". At size 71 the pre-delay may
// reach 360, so a raw 999 reads "360".
TEST_F(PanelFixture, NormalDisplayTextsAndLeds)
{
    for (const auto& row : kDisplayRows)
    {
        SCOPED_TRACE(row.name);
        // The rows for program 3 set time and size and take the rest from variation 7, such as the
        // pre-delay of 30; the other rows build on variation 0.
        processor.getModel().loadVariation(row.program, row.program == 3 ? 7 : 0);
        // An earlier row may have left the mix at 1 or 2, so it goes back to 0 before this row's
        // own values.
        setQuietly({{kInmix, 0}});
        for (const auto& [id, v] : row.params)
            processor.setParam(id, v);
        const auto d = show();
        EXPECT_EQ(d.predelayText, juce::String(row.predelay));
        EXPECT_EQ(d.rtText, juce::String(row.rt));
        EXPECT_EQ(d.sizeText, juce::String(row.size));
        EXPECT_EQ(ledString(d), juce::String(row.leds));
        EXPECT_EQ(d.mixIndex, row.mixIndex);
        EXPECT_FALSE(d.lampTest);
        EXPECT_FALSE(d.powerOff);
    }
}

TEST_F(PanelFixture, ProgramAndRegisterTexts)
{
    struct Row
    {
        const char* name;
        int currentRegister;
        bool modified;
        Mode mode;
        // Time since the entry was opened at kStart. The prompt changes phase every 250 ms, so 0
        // and 500 show it and 250 and 750 are dark.
        juce::uint32 at; // after kStart
        const char* programText;
        const char* registerText;
    };
    const Row rows[] = {
        {"no register", -1, false, Mode::Idle, 0, "1.0", "P "},
        {"no register, edited", -1, true, Mode::Idle, 0, "1.0", "P. "},
        {"register 3", 3, false, Mode::Idle, 0, "1.0", "3 "},
        {"register 3 edited", 3, true, Mode::Idle, 0, "1.0", "3. "},
        {"variation entry shows the selection", -1, false, Mode::VariationEntry, 0, "1.0", "P "},
        {"program prompt", -1, false, Mode::ProgramEntry, 0, "P ", "P "},
        {"program prompt dark phase", -1, false, Mode::ProgramEntry, 250, "  ", "P "},
        {"dot prompt", -1, false, Mode::DotEntry, 0, "1._", "P "},
        {"dot prompt dark phase", -1, false, Mode::DotEntry, 250, "1. ", "P "},
        {"recall prompt", 3, true, Mode::RecallEntry, 500, "1.0", "r_"},
        {"recall prompt dark phase", 3, true, Mode::RecallEntry, 750, "1.0", "r "},
        {"store prompt", -1, false, Mode::StoreEntry, 0, "1.0", "St"},
        {"store prompt dark phase", -1, false, Mode::StoreEntry, 250, "1.0", "  "},
        {"clear prompt", -1, false, Mode::ClearEntry, 0, "1.0", "c_"},
        {"clear prompt dark phase", -1, false, Mode::ClearEntry, 250, "1.0", "c "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // One call changes the register and hands back the present mark, the next changes the mark
        // and hands back the present register. Either half has to leave the other alone for the
        // row to start in the state it names.
        processor.getModel().restoreRegisterAndMark(row.currentRegister, processor.getModel().isModified());
        processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), row.modified);
        // This comes after the marks are set. Variation entry loads a program on its way, which
        // would undo them, but its row expects no register and no edit anyway.
        enterMode(row.mode);
        // The later moment is passed in and the clock stays at kStart, so the next row's entry
        // starts on an even phase again.
        const auto d = processor.getModel().composeDisplay(kStart + row.at);
        EXPECT_EQ(d.programText, juce::String(row.programText));
        EXPECT_EQ(d.registerText, juce::String(row.registerText));
    }
}

TEST_F(PanelFixture, PowerOffLampTestAndVersion)
{
    // The stages are counted from this press: lamp test until 600 ms, version until 1300 ms, then
    // the normal display.
    switchOnAt(now);

    auto d = show();
    EXPECT_TRUE(d.lampTest);
    EXPECT_EQ(d.programText, "8.8.");
    EXPECT_EQ(d.registerText, "8.8.");
    EXPECT_EQ(d.predelayText, "8.8.8.");
    EXPECT_EQ(d.rtText, "8.8.");
    EXPECT_EQ(d.sizeText, "8.8.");
    EXPECT_EQ(ledString(d), "1111111111111");
    // With every lamp lit no single mix position applies, hence -1.
    EXPECT_EQ(d.mixIndex, -1);

    // At exactly 600 ms the lamp test is already over. The version stands in the program display,
    // and the other displays hold spaces at their full width, not empty strings.
    d = processor.getModel().composeDisplay(now + 600);
    EXPECT_FALSE(d.lampTest);
    EXPECT_EQ(d.programText, "1.3");
    EXPECT_EQ(d.registerText, "  ");
    EXPECT_EQ(d.predelayText, "   ");
    EXPECT_EQ(d.rtText, "  ");
    EXPECT_EQ(d.sizeText, "  ");
    EXPECT_EQ(ledString(d), "0000000000000");
    EXPECT_EQ(d.mixIndex, 0);

    // At exactly 1300 ms the version gives way to the selected program and its values.
    d = processor.getModel().composeDisplay(now + 1300);
    EXPECT_EQ(d.programText, "1.0");
    EXPECT_EQ(d.predelayText, "021");

    processor.setParam(kPower, 0.0f);
    d = show();
    EXPECT_TRUE(d.powerOff);
    EXPECT_FALSE(d.lampTest);
    // Switched off, the texts are empty strings, unlike the spaces shown beside the version.
    EXPECT_TRUE(d.programText.isEmpty() && d.registerText.isEmpty() && d.predelayText.isEmpty() &&
                d.rtText.isEmpty() && d.sizeText.isEmpty());
    EXPECT_EQ(ledString(d), "0000000000000");
}

//==============================================================================
TEST_F(PanelFixture, ButtonsAndEncoder)
{
    struct Action
    {
        const char* button; // nullptr: the encoder
        // For the encoder, which is 0 for pre-delay and 1 for reverb time; any other index turns
        // the size, as the row with 7 shows. A negative detent count turns down.
        int which = 0, detents = 0;
    };
    struct Row
    {
        const char* name;
        int program;
        int size; // set before the other parameters
        std::vector<std::pair<const char*, float>> params;
        std::vector<Action> actions;
        // Parameters not listed here are not checked, so a row names each one that its action
        // should move or leave alone.
        std::vector<std::pair<const char*, float>> expected;
        // True only if the actions themselves count as an edit: a knob already at its limit
        // changes nothing, and the input mix is not part of the voicing that is marked.
        bool modifiedAfter;
    };
    // Repeats one button as separate presses, so the cycle is walked one position at a time:
    // diffusion goes from 2 to 0, then 1, then 2 again.
    const auto press = [](const char* b, int times = 1) { return std::vector<Action>((size_t)times, {b}); };
    // Hands all detents over in one call, so the model has to walk its grid inside that call and
    // cope with counts as large as INT_MAX and INT_MIN.
    const auto turn = [](int which, int detents) { return std::vector<Action>{{nullptr, which, detents}}; };

    // Time moves by 0.1 s below 10 s and by 1 s from there, so 9.8 plus three detents passes 9.9
    // and 10 and ends at 11. A turn starts from the limited value: at size 12 a raw 50 s counts as
    // 12, and one detent down gives 11. Raising the size from 53 by 18 reaches 71, where 500 ms
    // and 80 s no longer fit, so pre-delay drops to 360 and time to 70. Infinite is held as 99.
    const Row rows[] = {
        {"diffusion once from HIGH", 0, 53, {}, press("DIFFUSION"), {{kDiffusion, 0}}, true},
        {"diffusion twice", 0, 53, {}, press("DIFFUSION", 2), {{kDiffusion, 1}}, true},
        {"diffusion three times", 0, 53, {}, press("DIFFUSION", 3), {{kDiffusion, 2}}, true},
        {"RT low", 0, 53, {{kRtlow, 2}}, press("RT_LOW"), {{kRtlow, 0}}, true},
        {"RT high", 0, 53, {}, press("RT_HIGH"), {{kRthigh, 2}}, true},
        {kRolloff, 0, 53, {}, press("ROLLOFF"), {{kRolloff, 0}}, true},
        {"pre-echoes off", 0, 53, {}, press("PREECHO"), {{kPreecho, 0}}, true},
        {"pre-echoes back on", 0, 53, {}, press("PREECHO", 2), {{kPreecho, 1}}, true},
        {"mix up from STEREO", 0, 53, {}, press("MIX_UP"), {{kInmix, 2}}, false},
        {"mix up twice", 0, 53, {}, press("MIX_UP", 2), {{kInmix, 1}}, false},
        {"mix down from L+R MONO", 0, 53, {{kInmix, 2}}, press("MIX_DOWN"), {{kInmix, 0}}, false},
        {"unknown button", 0, 53, {}, press("VOLUME"), {{kDiffusion, 2}, {kInmix, 0}}, false},
        {"size at the program's minimum", 0, 12, {}, turn(2, -1), {{kSize, 12}}, false},
        {"size at the program's maximum", 0, 71, {}, turn(2, 1), {{kSize, 71}}, false},
        {"any other knob index is size", 0, 40, {}, turn(7, 3), {{kSize, 43}}, true},
        {"size up lowers time and pre-delay",
         0,
         53,
         {{kPredelay, 500}, {kRtime, 80}},
         turn(2, 18),
         {{kSize, 71}, {kPredelay, 360}, {kRtime, 70}},
         true},
        {"size down keeps Infinite", 3, 40, {{kRtime, 99}}, turn(2, -10), {{kSize, 30}, {kRtime, 99}}, true},
        {"size far beyond the range", 0, 53, {}, turn(2, INT_MAX), {{kSize, 71}}, true},
        {"pre-delay at its cap", 1, 10, {{kPredelay, 950}}, turn(0, 1), {{kPredelay, 909}}, true},
        {"pre-delay down to 0", 1, 10, {{kPredelay, 3}}, turn(0, -5), {{kPredelay, 0}}, true},
        {"pre-delay far up", 1, 10, {{kPredelay, 3}}, turn(0, INT_MAX), {{kPredelay, 909}}, true},
        {"time 9.9 up", 3, 40, {{kRtime, 9.9f}}, turn(1, 1), {{kRtime, 10}}, true},
        {"time 10 up", 3, 40, {{kRtime, 10}}, turn(1, 1), {{kRtime, 11}}, true},
        {"time 10 down", 3, 40, {{kRtime, 10}}, turn(1, -1), {{kRtime, 9.9f}}, true},
        {"time 11 down", 3, 40, {{kRtime, 11}}, turn(1, -1), {{kRtime, 10}}, true},
        {"time several detents", 3, 40, {{kRtime, 9.8f}}, turn(1, 3), {{kRtime, 11}}, true},
        {"time at the program's shortest", 1, 20, {{kRtime, 0.2f}}, turn(1, -1), {{kRtime, 0.2f}}, false},
        {"time far down", 1, 20, {{kRtime, 5}}, turn(1, INT_MIN), {{kRtime, 0.2f}}, true},
        {"time up to Infinite", 3, 40, {{kRtime, 70}}, turn(1, 1), {{kRtime, 99}}, true},
        {"Infinite stays Infinite", 3, 40, {{kRtime, 99}}, turn(1, 5), {{kRtime, 99}}, false},
        {"Infinite down to the limit", 3, 40, {{kRtime, 99}}, turn(1, -1), {{kRtime, 70}}, true},
        {"no Infinite in halls", 0, 71, {{kRtime, 70}}, turn(1, 1), {{kRtime, 70}}, false},
        {"time limited by size", 0, 12, {{kRtime, 11}}, turn(1, 2), {{kRtime, 12}}, true},
        {"raw time above the limit", 0, 12, {{kRtime, 50}}, turn(1, -1), {{kRtime, 11}}, true},
        {"zero detents", 0, 53, {{kRtime, 2.5f}}, turn(1, 0), {{kRtime, 2.5f}}, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        processor.getModel().loadVariation(row.program, 0);
        // The size goes in first because the limits for time and pre-delay depend on it; the mix
        // is reset since an earlier row may have moved it.
        setQuietly({{kSize, (float)row.size}, {kInmix, 0}});
        for (const auto& [id, v] : row.params)
            processor.setParam(id, v);
        // The row's own parameters were written as edits, so the mark is taken off once more
        // before the actions start.
        processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), false);

        for (const auto& a : row.actions)
        {
            if (a.button != nullptr)
                processor.getModel().cycleButton(a.button);
            else
                processor.getModel().turnEncoder(a.which, a.detents);
        }
        for (const auto& [id, v] : row.expected)
        {
            SCOPED_TRACE(id);
            // The parameter keeps a normalised value, so a time such as 9.9 can come back a few
            // float steps off.
            EXPECT_NEAR(raw(id), v, 1.0e-4f);
        }
        EXPECT_EQ(processor.getModel().isModified(), row.modifiedAfter);
    }
}

// However a factory variation arrives, it plays, shows and reads the grid step of its table value.
TEST_F(PanelFixture, FactoryTimesPlayAndReadTheirGridStepHoweverLoaded)
{
    // The parameter object gives the text a host shows and the normalised value a host keeps,
    // neither of which the raw value offers.
    auto* rtime = processor.getParameterState().getParameter(kRtime);
    const auto digit = [](int d) { return juce::String(d); };

    // Loads variation v of program p from the keypad, or as a host restores the time: from the
    // normalised value it kept, after the time was changed.
    const auto load = [&](int p, int v, bool fromHost)
    {
        // The digit strings are temporaries that live until the end of this full expression, so
        // the pointers in the list stay valid for as long as keys runs. Programs are counted from
        // 1 on the keypad, hence p + 1.
        if (!fromHost)
            return keys({"PGM", digit(p + 1).toRawUTF8(), digit(v).toRawUTF8()});
        processor.getModel().loadVariation(p, v);
        // Read before the time is moved to the program's shortest, then written back as a host
        // would restore it. The trip through the normalised range can return 0.45 slightly low,
        // and it must still round up to 0.5.
        const double kept = rtime->getValue();
        processor.setParam(kRtime, vl::kPrograms[p].rtMin);
        rtime->setValueNotifyingHost((float)kept);
    };

    struct Row
    {
        int program, variation;
        // The host's text with its unit; the panel's display has the bare number, and effective is
        // the time that plays.
        const char* text;
        const char* display;
        float effective;
    };
    // The table values that lie on a half of the grid.
    const Row ties[] = {
        {5, 1, "0.3 s", "0.3", 0.3f}, // Short Inverse, 0.25 s
        {5, 4, "0.5 s", "0.5", 0.5f}, // Big Gate, 0.45 s
        {5, 8, "0.2 s", "0.2", 0.2f}, // Slap Inverse, 0.15 s
    };
    // Each tie is loaded by both routes, since just one of them passes through the normalised
    // value.
    for (const auto& row : ties)
        for (bool fromHost : {false, true})
        {
            SCOPED_TRACE(testing::Message() << vl::kPrograms[row.program].variations[row.variation].name
                                            << (fromHost ? ", from the host" : ", from the keypad"));
            load(row.program, row.variation, fromHost);
            EXPECT_EQ(rtime->getCurrentValueAsText(), row.text);
            EXPECT_EQ(show().rtText, row.display);
            EXPECT_FLOAT_EQ(processor.getModel().effRT(), row.effective);
            // Built from the raw parameters and the engine program flag without asking the model,
            // so it shows that the audio side arrives at the same time as the panel.
            const EffectiveValues engineSide(processor.getRawParameters(),
                                             processor.getPanelFlags().engineProgram);
            EXPECT_FLOAT_EQ(engineSide.gatherParams().rt, row.effective);
        }

    // Every variation: the table's decimal value, in hundredths, rounded to the grid halves up.
    for (int p = 0; p < vl::kNumPrograms; ++p)
        for (int v = 0; v < vl::kNumVariations; ++v)
        {
            // Rounding to whole hundredths removes the float error of the table value: 0.45f is a
            // little below 0.45, yet gives 45. The rest of the rounding can then be done in exact
            // integers.
            const auto hundredths = std::lround((double)vl::kPrograms[p].variations[v].rt * 100.0);
            juce::String number = "In";
            // Below 9.95 s there is one decimal: 45 + 5 is 50, which gives 0 and 5, so "0.5". From
            // 995 to 9849 whole seconds are used: 995 + 50 gives "10" and 1250 + 50 gives "13".
            // From 98.5 s on the text stays "In".
            if (hundredths < 995)
                number =
                    juce::String((hundredths + 5) / 100) + "." + juce::String((hundredths + 5) / 10 % 10);
            else if (hundredths < 9850)
                number = juce::String((hundredths + 50) / 100);
            const juce::String text = number == "In" ? juce::String("Infinite") : number + " s";
            // Infinite plays as 99; otherwise the time that plays is the number just as it is
            // displayed, not the table's finer value.
            const float effective = number == "In" ? 99.0f : number.getFloatValue();

            for (bool fromHost : {false, true})
            {
                SCOPED_TRACE(testing::Message() << vl::kPrograms[p].variations[v].name
                                                << (fromHost ? ", from the host" : ", from the keypad"));
                load(p, v, fromHost);
                EXPECT_EQ(rtime->getCurrentValueAsText(), text);
                EXPECT_EQ(show().rtText, number);
                EXPECT_FLOAT_EQ(processor.getModel().effRT(), effective);
            }
        }
}

// Turning the reverb-time knob up always ends on Infinite where the program has it, whether or not
// the size's longest time lies on the grid.
TEST_F(PanelFixture, InfiniteIsOneDetentAboveTheLongestTimeAtEverySize)
{
    for (int p = 0; p < vl::kNumPrograms; ++p)
    {
        const auto& program = vl::kPrograms[p];
        // Programs without Infinite stop at their longest finite time, so the climb below would
        // not reach "In".
        if (!program.infiniteAllowed)
            continue;
        for (int size = program.sizeMin; size <= program.sizeMax; ++size)
        {
            SCOPED_TRACE(testing::Message() << program.name << " at size " << size);
            // Loading first puts every voicing value back, so the Infinite left by the previous
            // size does not carry over.
            processor.getModel().loadVariation(p, 0);
            processor.setParam(kSize, (float)size);
            processor.setParam(kRtime, 98.0f); // limited to the longest finite time of this size
            // Taken as text, because the limit of a size may lie between grid steps and the
            // display already shows the step it falls on.
            const auto longest = show().rtText;
            // The climb starts from the program's shortest time, so it crosses the 0.1 s steps as
            // well as the 1 s steps.
            processor.setParam(kRtime, program.rtMin);

            juce::String beforeInfinite;
            // Even from 0.1 s, 99 detents reach 10 s and 60 more reach 70 s, so 200 are enough,
            // and a knob that sticks fails the checks instead of looping for ever.
            for (int detent = 0; detent < 200 && show().rtText != "In"; ++detent)
            {
                // Read before each turn, so after the loop it holds the last finite text, one
                // detent below Infinite. Were a step between the limit and Infinite added or
                // skipped, it would differ from longest.
                beforeInfinite = show().rtText;
                processor.getModel().turnEncoder(1, 1);
            }
            EXPECT_EQ(show().rtText, "In");
            EXPECT_EQ(beforeInfinite, longest);
            // The raw value must be Infinite as well, and not merely a long time that the panel
            // shows that way.
            EXPECT_EQ(parameterTable::reverbTimeText(raw(kRtime)), "Infinite");

            // Going down from Infinite has to land on the same longest time, so that one detent up
            // and one down cancel out.
            processor.getModel().turnEncoder(1, -1);
            EXPECT_EQ(show().rtText, longest);
        }
    }
}

TEST_F(PanelFixture, ButtonsAndEncoderDoNothingWhileSwitchedOff)
{
    processor.setParam(kPower, 0.0f);
    // The mark is taken off after the power is switched, so a mark found at the end could only
    // come from the controls.
    processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), false);
    processor.getModel().cycleButton("DIFFUSION");
    processor.getModel().cycleButton("MIX_UP");
    processor.getModel().turnEncoder(0, 10);
    processor.getModel().turnEncoder(1, 10);
    processor.getModel().turnEncoder(2, 10);
    // These are the values a new processor starts with, each one unchanged by the presses and
    // turns.
    EXPECT_FLOAT_EQ(raw(kDiffusion), 2.0f);
    EXPECT_FLOAT_EQ(raw(kInmix), 0.0f);
    EXPECT_FLOAT_EQ(raw(kPredelay), 21.0f);
    EXPECT_FLOAT_EQ(raw(kRtime), 2.5f);
    EXPECT_FLOAT_EQ(raw(kSize), 53.0f);
    EXPECT_FALSE(processor.getModel().isModified());
}

//==============================================================================
TEST_F(PanelFixture, ProgramStepWalksABlockOfStoredRegisters)
{
    // Registers 2 to 4 form one run without a gap and 7 stands alone, which is what the two walks
    // below depend on.
    storeDirectly({2, 3, 4, 7});
    std::vector<int> walk;
    for (int i = 0; i < 7; ++i)
    {
        keys({"F"});
        walk.push_back(processor.getModel().getCurrentRegister());
    }
    // With no current register the first step takes the lowest one. After that it goes up through
    // the run and from 4 back to 2, so register 7 is not reached with F.
    EXPECT_EQ(walk, (std::vector<int>{2, 3, 4, 2, 3, 4, 2}));

    // Recalled by number, register 7 has empty neighbours, so its run is itself and each step
    // recalls it again.
    keys({"REG", "7"});
    walk.clear();
    for (int i = 0; i < 3; ++i)
    {
        keys({"F"});
        walk.push_back(processor.getModel().getCurrentRegister());
    }
    EXPECT_EQ(walk, (std::vector<int>{7, 7, 7}));
    // The contents storeDirectly gave register 7: program 1, variation 2.
    EXPECT_EQ(processor.getModel().getProgram(), 7 % 6);
    EXPECT_EQ(processor.getModel().getVariation(), 9 - 7);
}

TEST_F(PanelFixture, ProgramStepEdgeCases)
{
    struct Row
    {
        const char* name;
        std::vector<int> stored;
        // May name an empty register, or -1 for none; in both cases the step starts from the
        // lowest stored one.
        int current;
        int expected;
    };
    // A run ends at either end of the bank: with 0 and 9 stored, a step from 9 stays on 9, as the
    // two do not count as neighbours. From 9 with 7 and 8 also stored, it goes back to 7, the
    // start of the run, and not to 0.
    const Row rows[] = {
        {"wraps from the top of 0 and 1", {0, 1}, 1, 0},
        {"moves up from 0", {0, 1}, 0, 1},
        {"register 9 wraps to its run", {7, 8, 9}, 9, 7},
        {"current register empty starts at the lowest", {5, 6}, 2, 5},
        {"none current starts at the lowest", {5, 6}, -1, 5},
        {"a lone register repeats", {0, 9}, 9, 9},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one bank, so it is emptied first; a register left from an earlier row
        // would lengthen a run or become the lowest.
        for (int i = 0; i < RegisterBank::kNumRegisters; ++i)
            processor.getRegisterBank().clear(i);
        for (int i : row.stored)
            storeDirectly(i);
        // Sets the current register without recalling it, which is how the row with empty register
        // 2 as current can exist.
        processor.getModel().restoreRegisterAndMark(row.current, processor.getModel().isModified());
        processor.getModel().programStep();
        EXPECT_EQ(processor.getModel().getCurrentRegister(), row.expected);
    }
}

TEST_F(PanelFixture, EmptyBankStepShowsEForShortWhile)
{
    // A selection other than the one at start, so the checks at the end can tell that a step on an
    // empty bank left it alone.
    processor.getModel().loadVariation(2, 3);
    processor.getModel().programStep();
    EXPECT_EQ(show().registerText, "E-");
    // The message lasts 900 ms: still there at 899 and gone at exactly 900.
    EXPECT_EQ(processor.getModel().composeDisplay(now + 899).registerText, "E-");
    EXPECT_EQ(processor.getModel().composeDisplay(now + 900).registerText, "P ");
    EXPECT_EQ(processor.getModel().getProgram(), 2);
    EXPECT_EQ(processor.getModel().getVariation(), 3);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);
}

TEST_F(PanelFixture, FootswitchStepsOnlyWhilePowered)
{
    storeDirectly({4});
    // Raising the parameter asks for a step and performPendingProgramStep carries it out, called
    // here directly so that the test need not wait for it.
    processor.setParam(kProgstep, 1.0f);
    processor.performPendingProgramStep();
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 4);

    // Back to 0 so that the next 1 is a new press. Loading a variation also leaves no register
    // current, so a step taken while switched off would show up as register 4.
    processor.setParam(kProgstep, 0.0f);
    processor.getModel().loadVariation(0, 0);
    processor.setParam(kPower, 0.0f);
    processor.setParam(kProgstep, 1.0f);
    processor.performPendingProgramStep();
    EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);

    // The step was dropped, not kept for when the power returns.
    processor.setParam(kPower, 1.0f);
    processor.performPendingProgramStep();
    EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);
    EXPECT_FALSE(processor.isProgramStepPending());
}

//==============================================================================
TEST_F(PanelFixture, RecallOfAnEmptyRegisterChangesNothing)
{
    storeDirectly(2);
    // Recalls program 2, variation 7 and makes register 2 current, so the failed recall below has
    // a register, an edit and a program that it could disturb.
    processor.getModel().recallRegister(2);
    processor.setParam(kSize, 33.0f);
    ASSERT_TRUE(processor.getModel().isModified());

    // Only the message changes. Register 2 stays current with its edit mark, and the size remains
    // 33.
    processor.getModel().recallRegister(5);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 2);
    EXPECT_TRUE(processor.getModel().isModified());
    EXPECT_FLOAT_EQ(raw(kSize), 33.0f);
    EXPECT_EQ(processor.getModel().getProgram(), 2);
    EXPECT_EQ(show().registerText, "--");
    EXPECT_EQ(processor.getModel().composeDisplay(now + 999).registerText, "--");
    // This message lasts 1000 ms; then the display returns to register 2, with the dot that marks
    // the edit.
    EXPECT_EQ(processor.getModel().composeDisplay(now + 1000).registerText, "2. ");
}

TEST_F(PanelFixture, StoreKeepsTheEffectiveValues)
{
    processor.getModel().loadVariation(0, 3);
    // Raw values outside what the halls allow: size 5 plays as 12, which limits time and pre-delay.
    processor.setParam(kSize, 5.0f);
    processor.setParam(kRtime, 90.0f);
    processor.setParam(kPredelay, 999.0f);
    processor.setParam(kDiffusion, 0.0f);
    processor.setParam(kPreecho, 1.0f);
    keys({"STO", "3"});

    // The stored values are those that play: size 5 becomes 12, and at that size 90 s becomes 12 s
    // and 999 ms becomes 891.
    const auto& r = processor.getRegisterBank()[3];
    EXPECT_TRUE(r.used);
    EXPECT_EQ(r.prog, 0);
    EXPECT_EQ(r.var, 3);
    EXPECT_EQ(r.size, 12);
    EXPECT_FLOAT_EQ(r.rt, 12.0f);
    EXPECT_EQ(r.pd, 891);
    EXPECT_EQ(r.diff, 0);
    EXPECT_TRUE(r.pe);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 3);
    EXPECT_FALSE(processor.getModel().isModified());
    EXPECT_TRUE(VorlanthusProcessor().getRegisterBank()[3].used) << "the store reached the registers file";

    // The digit blinks for 1200 ms, then stays unmarked.
    EXPECT_EQ(show().registerText, "3");
    EXPECT_EQ(processor.getModel().composeDisplay(now + 250).registerText, "  ");
    // The blink phase changes every 250 ms, so 1000 ms after the store is a shown phase again. At
    // 1200 the message is over and the digit is followed by a space.
    EXPECT_EQ(processor.getModel().composeDisplay(now + 1000).registerText, "3");
    EXPECT_EQ(processor.getModel().composeDisplay(now + 1200).registerText, "3 ");

    // Loading program 5 first replaces the values, so the recall has to bring them back. The raw
    // parameters then hold the limited 12, 12 and 891, not the 5, 90 and 999 that were set before
    // the store.
    keys({"PGM", "5", "~2000", "REG", "3"});
    EXPECT_FLOAT_EQ(raw(kSize), 12.0f);
    EXPECT_FLOAT_EQ(raw(kRtime), 12.0f);
    EXPECT_FLOAT_EQ(raw(kPredelay), 891.0f);
    EXPECT_EQ(processor.getModel().getProgram(), 0);
    EXPECT_EQ(processor.getModel().getVariation(), 3);
    EXPECT_FALSE(processor.getModel().isModified());

    // The edit after the recall brings the dot back beside the register number.
    processor.setParam(kSize, 30.0f);
    EXPECT_EQ(show().registerText, "3. ");
}

TEST_F(PanelFixture, ClearResetsTheRegister)
{
    storeDirectly({3, 4});
    auto& bank = processor.getRegisterBank();
    // The inner Register makes a copy, so store is not handed a reference to the very slot it
    // writes.
    bank.store(3, Register(bank[3]));
    bank.store(4, Register(bank[4]));
    processor.getRegistersFile().save(bank);
    // Makes sure that the file holds register 4 beforehand; otherwise the check after the clear
    // would pass even if clearing had written nothing.
    ASSERT_TRUE(VorlanthusProcessor().getRegisterBank()[4].used);
    processor.getModel().recallRegister(3);

    // Clearing another register leaves 3 current; clearing 3 itself then leaves none.
    processor.getModel().clearRegister(4);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 3);
    processor.getModel().clearRegister(3);
    EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);
    {
        // A second processor reads the file as it is built, so it sees what the clears saved and
        // not this processor's memory.
        VorlanthusProcessor reader; // reads the registers file
        EXPECT_FALSE(reader.getRegisterBank()[3].used);
        EXPECT_FALSE(reader.getRegisterBank()[4].used);
    }

    const auto& r = processor.getRegisterBank()[3];
    // A cleared slot has to equal a newly built Register in its values too, not merely have its
    // used flag off.
    const Register defaults;
    EXPECT_FALSE(r.used);
    EXPECT_EQ(r.size, defaults.size);
    EXPECT_EQ(r.pd, defaults.pd);
    EXPECT_FLOAT_EQ(r.rt, defaults.rt);
    EXPECT_EQ(r.pe, defaults.pe);
    EXPECT_EQ(r.diff, defaults.diff);
    // The message names the register just cleared for 1000 ms; after that "P " shows that no
    // register is current.
    EXPECT_EQ(show().registerText, "c3");
    EXPECT_EQ(processor.getModel().composeDisplay(now + 1000).registerText, "P ");
}

//==============================================================================
// Deadlines of the 32-bit millisecond counter, across its wrap and long after they passed.
TEST_F(PanelFixture, DeadlinesSurviveTheCounterWrap)
{
    struct Row
    {
        const char* name;
        juce::uint32 setAt;  // when the lamp test started (600 ms) with the version after it (1300 ms)
        juce::uint32 lookAt; // when the panel is looked at and a key pressed
        bool lampTest;
        bool version;
        // Keys return 1200 ms after switching on, so one is accepted while the version still
        // shows, until 1300.
        bool keyAccepted;
    };
    // 0xFFFFFF00 lies 256 ms before the wrap, so a lamp test begun there ends at 344, and
    // comparing the plain numbers would call it over at once. Taking a signed difference has its
    // own limit: 0x80000001 ms after a deadline, deadline minus now is 0x7FFFFFFF, which looks
    // like the future. The last two rows need long past deadlines to stay past.
    const Row rows[] = {
        {"lamp test across the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 100, true, false, false},
        {"version across the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 700, false, true, false},
        {"keys return across the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 1200, false, true, true},
        {"all over after the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 1300, false, false, true},
        {"set just before the wrap, long over", 0xFFFF0000u, 5, false, false, true},
        {"over for just more than half a range", 1000, 1000 + 1300 + 0x80000001u, false, false, true},
        {"set three quarters of a range ago", 1000, 1000 + 0xC0000000u, false, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Puts the variation back to 0, since a 5 accepted in the previous row would make this row
        // look accepted too.
        processor.getModel().loadVariation(0, 0);
        switchOnAt(row.setAt);
        now = row.lookAt;
        // Composed before the key is pressed, because an accepted key changes the program text.
        const auto d = show();
        EXPECT_EQ(d.lampTest, row.lampTest);
        // Variation 0 of program 0 reads "1.0", so "1.3" here can only be the version.
        EXPECT_EQ(d.programText == "1.3", row.version);
        keys({"5"});
        EXPECT_EQ(processor.getModel().getVariation() == 5, row.keyAccepted);
    }
}

TEST(PanelDeadlines, FreshPanelWorksLateInTheCounter)
{
    // No deadline is set yet, whatever the counter reads: half a range on (25 days of uptime) or in
    // the last 2 s before it wraps, where a deadline of 0 would lie just ahead.
    for (juce::uint32 late : {0x80000001u, 0x90000000u, 0xFFFF0000u, 0xFFFFF830u, 0xFFFFFF00u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(late);
        Panel panel;
        // Moved after the panel is built and before any key or power press. The last three values
        // lie 2000 ms, 256 ms and 1 ms before the wrap when counted from 0xFFFFF830, 0xFFFFFF00
        // and 0xFFFFFFFF.
        panel.now = late;
        const auto d = panel.show();
        EXPECT_FALSE(d.lampTest);
        EXPECT_EQ(d.programText, "1.0");
        EXPECT_EQ(d.registerText, "P ");
        // Accepted at once: a deadline taken by mistake to lie ahead would refuse it and leave
        // variation 0.
        panel.keys({"4"});
        EXPECT_EQ(panel.processor.getModel().getVariation(), 4);
    }
}

TEST_F(PanelFixture, MessagesAndEntriesAcrossTheWrap)
{
    // Switched on a while before the wrap.
    switchOnAt(0xFFFFF000u - 600);
    // This is 512 ms before the wrap and 4184 ms after the power press, so keys are accepted
    // again. The refusal message lasts 900 ms and thus ends at counter value 388.
    now = 0xFFFFFE00u;
    keys({"PGM", "7"});
    now = 0xFFFFFE00u + 899;
    EXPECT_EQ(show().programText, "E");
    now = 0xFFFFFE00u + 900;
    EXPECT_EQ(show().programText, "1.0");

    // A store message, blinking across the wrap, ends on time.
    now = 0xFFFFFF00u;
    keys({"STO", "1"});
    // The counter has reached 943 here, and 943 / 250 is 3, an odd and so dark phase: the blink
    // follows the counter itself and not the time since the store. One millisecond later the
    // message is over and the digit stays.
    EXPECT_EQ(processor.getModel().composeDisplay(0xFFFFFF00u + 1199).registerText, "  ");
    EXPECT_EQ(processor.getModel().composeDisplay(0xFFFFFF00u + 1200).registerText, "1 ");

    // An entry started before the wrap still expires after 5 s.
    now = 0xFFFFF000u;
    // The entry starts 4096 ms before the wrap, and the 6 comes at counter value 1904. Had the
    // entry still been open, the key would have chosen program 5; as a lone digit it picks
    // variation 6 of program 0.
    keys({"PGM", "~6000", "6"});
    EXPECT_EQ(processor.getModel().getProgram(), 0);
    EXPECT_EQ(processor.getModel().getVariation(), 6);
}
} // namespace
