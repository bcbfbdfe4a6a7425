/*
 * Checks that a processor's state survives saving and restoring, from the exact bytes of the
 * binary form to damaged, clamped and foreign input. Small helpers turn a processor into a block,
 * a block into its XML text, and any text back into a block, so a test can edit saved text and
 * feed it in again. The order in which a test builds its processors matters, because a processor
 * reads the registers file when it is built. The instance's bank and that file are checked as two
 * separate stores: a restored state replaces the bank, while the file has to stay as it was until
 * something is stored.
 */
#include "support/RegisterChecks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::MemoryBlock saveState(VorlanthusProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Goes through the host's entry point, which reports nothing back. Tests that need to know whether
// the data was taken call restoreStateInformation instead.
void restoreState(VorlanthusProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), (int)block.getSize());
}

// Writes the lowest byte first, whatever the byte order of the machine: 0x21324356 becomes 56 43
// 32 21, which reads as "VC2!". The block must already reach to offset + 4.
void putLittleEndian(juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    for (size_t b = 0; b < 4; ++b)
        block[offset + b] = (char)((value >> (8 * b)) & 0xff);
}

// The binary form around any text, with the length field telling the truth.
juce::MemoryBlock wrapText(const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    // Eight header bytes (magic and length), the text, then one closing zero. The zero comes from
    // the block being cleared on creation, since nothing below writes the last byte.
    juce::MemoryBlock block(8 + length + 1, true);
    putLittleEndian(block, 0, 0x21324356u);
    putLittleEndian(block, 4, (juce::uint32)length);
    block.copyFrom(utf8, 8, length);
    return block;
}

// Cuts off the 9 bytes of framing, 8 in front and the closing zero behind, so the block must hold
// at least that many. The length field is not consulted.
juce::String stateText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)block.getSize() - 9);
}

// One parameter and its value in the parameter's own units, not the 0 to 1 form a host uses.
struct ParameterSetting
{
    const char* id;
    float value;
};

// Every parameter away from its default and from the values of any program it is loaded with.
const ParameterSetting kDistinctSettings[] = {
    {"predelay", 333.0f}, {"rtime", 7.3f},  {"size", 71.0f},   {"preecho", 0.0f}, {"diffusion", 0.0f},
    {"rtlow", 2.0f},      {"rthigh", 0.0f}, {"rolloff", 1.0f}, {"inmix", 2.0f},   {"inlevel", 7.25f},
    {"outmix", 2.5f},     {"trimL", -6.5f}, {"trimR", 3.25f},  {"inmute", 1.0f},  {"rtpedal", 0.4f},
    {"progstep", 1.0f},   {"power", 0.0f},
};

// The program is loaded first because a load replaces the voicing and would wipe out the settings
// made after it. The current register and the edited mark come after the writes they could be
// disturbed by.
void makeDistinct(VorlanthusProcessor& processor)
{
    processor.getModel().loadVariation(4, 7);
    for (const auto& setting : kDistinctSettings)
        processor.setParam(setting.id, setting.value);
    // Registers 0, 3, 6 and 9 are left empty and the rest filled, so a restore has to carry empty
    // registers too. Number 6 matters most: the file written by the fixture fills it, and the
    // restored state must empty it again.
    for (int i = 0; i < 10; ++i)
        processor.getRegisterBank().set(i, i % 3 == 0 ? Register{} : storedRegister(i));
    // Each of these two calls changes one thing and passes the other back as it stands: first the
    // current register becomes 8, then the edited mark is set.
    processor.getModel().restoreRegisterAndMark(8, processor.getModel().isModified());
    processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), true);
    processor.setUiScale(1.75f);
}

class StateFixture : public ::testing::Test
{
protected:
    // Set up before the test body runs, so a processor built there already finds the temporary
    // home, and it outlives the processors local to the test.
    TempHome home;

    // A registers file holding one stored register, as other instances leave it.
    void writeRegistersFile()
    {
        VorlanthusProcessor writer;
        // Register 6 gets the content numbered 60, not 6, so a test can tell the file's register
        // from the one a state carries under the same index.
        storeDirectly(writer, 6, storedRegister(60));
    }

    // Converts the normalised value back to the parameter's own units, so results can be compared
    // with a ParameterSetting. The id must name an existing parameter.
    static float plain(VorlanthusProcessor& processor, const char* id)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        return parameter->convertFrom0to1(parameter->getValue());
    }
};
} // namespace

// The expected text is spelled out in full, so a change in attribute order, parameter order or
// number formatting fails here even if saving and restoring still agree with each other.
TEST_F(StateFixture, BinaryFormOfAFreshInstance)
{
    VorlanthusProcessor processor;
    const auto block = saveState(processor);

    juce::String registers;
    for (int i = 0; i < 10; ++i)
        registers << "<R i=\"" << i
                  << "\" used=\"0\" prog=\"0\" var=\"0\" size=\"53\" rt=\"2.5\" pd=\"21\" pe=\"1\" "
                     "diff=\"2\" rl=\"1\" "
                     "rh=\"1\" ro=\"2\"/>";
    // The rtime value is the float one step below 2.5, while the registers hold 2.5 itself. The
    // text pins both.
    const juce::String expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
        "<VORLANTHUS program=\"0\" variation=\"0\" register=\"-1\" modified=\"0\" uiScale3=\"0.0\">"
        "<PARAM id=\"diffusion\" value=\"2.0\"/><PARAM id=\"inlevel\" value=\"5.0\"/>"
        "<PARAM id=\"inmix\" value=\"0.0\"/><PARAM id=\"inmute\" value=\"0.0\"/>"
        "<PARAM id=\"outmix\" value=\"4.0\"/><PARAM id=\"power\" value=\"1.0\"/>"
        "<PARAM id=\"predelay\" value=\"21.0\"/><PARAM id=\"preecho\" value=\"1.0\"/>"
        "<PARAM id=\"progstep\" value=\"0.0\"/><PARAM id=\"rolloff\" value=\"2.0\"/>"
        "<PARAM id=\"rthigh\" value=\"1.0\"/><PARAM id=\"rtime\" value=\"2.499999761581421\"/>"
        "<PARAM id=\"rtlow\" value=\"1.0\"/><PARAM id=\"rtpedal\" value=\"1.0\"/>"
        "<PARAM id=\"size\" value=\"53.0\"/><PARAM id=\"trimL\" value=\"0.0\"/>"
        "<PARAM id=\"trimR\" value=\"0.0\"/>"
        "<REGISTERS>" +
        registers + "</REGISTERS></VORLANTHUS>";

    const auto expected = wrapText(expectedText);
    // Fatal on a mismatch, because the byte checks below index into the block by its size.
    ASSERT_EQ(block.getSize(), expected.getSize());
    EXPECT_EQ(stateText(block), expectedText);
    // Unsigned, so that bytes above 127 are not sign-extended when the length is put together.
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    EXPECT_EQ(juce::String::fromUTF8((const char*)bytes, 4), "VC2!");
    const juce::uint32 length =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((juce::uint32)bytes[7] << 24);
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    EXPECT_EQ(block, expected);
}

TEST_F(StateFixture, SaveAndRestoreIntoAFreshInstance)
{
    writeRegistersFile();
    juce::MemoryBlock fileBefore;
    ASSERT_TRUE(home.registersFile().loadFileAsData(fileBefore));
    const auto fileTimeBefore = home.registersFile().getLastModificationTime();

    VorlanthusProcessor source;
    makeDistinct(source);
    const auto saved = saveState(source);
    // Saving must not alter what is saved, or the comparison with the target's bytes at the end
    // would mean nothing.
    EXPECT_EQ(saveState(source), saved) << "saving twice changed the bytes";

    VorlanthusProcessor target;
    // Proves the target starts with register 6 filled, so finding it empty after the restore shows
    // that the state replaced it.
    ASSERT_EQ(target.getRegisterBank()[6], storedRegister(60)) << "the file was not read";
    // Stores the register's own content again, which counts as a change by this instance. The
    // restore has to drop that claim: changedHere must be false for all ten registers and the file
    // must keep its bytes and time.
    target.getRegisterBank().store(2, Register(target.getRegisterBank()[2])); // owed to the file
    restoreState(target, saved);

    const auto& sourceParameters = source.getParameters();
    const auto& targetParameters = target.getParameters();
    ASSERT_EQ(sourceParameters.size(), targetParameters.size());
    // The parameter index is also used on kDistinctSettings, so a new parameter needs an entry
    // there, and entries in the processor's order if the trace is to name the right one.
    for (int i = 0; i < sourceParameters.size(); ++i)
    {
        SCOPED_TRACE(kDistinctSettings[i].id);
        EXPECT_EQ(targetParameters[i]->getValue(), sourceParameters[i]->getValue());
        EXPECT_FLOAT_EQ(plain(target, kDistinctSettings[i].id), kDistinctSettings[i].value);
    }
    EXPECT_EQ(target.getModel().getProgram(), 4);
    EXPECT_EQ(target.getModel().getVariation(), 7);
    // The host sees one flat list of ten variations per program: 4 * 10 + 7 = 47.
    EXPECT_EQ(target.getCurrentProgram(), 47);
    EXPECT_EQ(target.getPanelFlags().engineProgram.load(), 4);
    EXPECT_EQ(target.getModel().getCurrentRegister(), 8);
    EXPECT_TRUE(target.getModel().isModified());
    EXPECT_EQ(target.getUiScale(), 1.75f);
    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(testing::Message() << "register " << i);
        EXPECT_EQ(target.getRegisterBank()[i], source.getRegisterBank()[i]);
        EXPECT_FALSE(target.getRegisterBank().changedHere()[i])
            << "a restored register counts as this instance's change";
    }
    EXPECT_EQ(saveState(target), saved) << "the restored instance saves different bytes";

    juce::MemoryBlock fileAfter;
    ASSERT_TRUE(home.registersFile().loadFileAsData(fileAfter));
    EXPECT_EQ(fileAfter, fileBefore);
    EXPECT_EQ(home.registersFile().getLastModificationTime(), fileTimeBefore);
    // Exactly one entry may remain, so a temporary or extra file left behind by saving or
    // restoring fails here.
    EXPECT_EQ(home.appDataFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(StateFixture, UnusableDataChangesNothingAndIsAnsweredAsRefused)
{
    VorlanthusProcessor source;
    makeDistinct(source);
    const auto valid = saveState(source);

    // Changes only the length field of a copy; the magic and the text stay valid, so a refusal can
    // only be due to the length.
    auto withLength = [&valid](juce::uint32 length)
    {
        auto block = valid;
        putLittleEndian(block, 4, length);
        return block;
    };
    auto wrongMagic = valid;
    wrongMagic[0] = 'W';
    const juce::MemoryBlock eightBytes(valid.getData(), 8);
    // The header still announces the full text, of which only the first part is there. Read to the
    // end of the data, it is an unclosed XML document.
    const juce::MemoryBlock cutShort(valid.getData(), valid.getSize() / 2);
    // Both the opening and the closing tag are renamed and the length is written anew, leaving a
    // well-formed document whose only flaw is its root name.
    const auto foreignRoot = wrapText(stateText(valid).replace("VORLANTHUS", "OTHERPLUG"));

    struct Row
    {
        const char* name;
        juce::MemoryBlock data;
    };
    const Row rows[] = {
        {"no data", {}},
        {"8 bytes", eightBytes},
        {"wrong magic", wrongMagic},
        {"length 0", withLength(0)},
        {"length -1", withLength(0xffffffffu)},
        {"most negative length", withLength(0x80000000u)},
        {"length beyond the data, text cut short", cutShort},
        {"not XML", wrapText("program=3 variation=1")},
        {"foreign root", foreignRoot},
    };

    VorlanthusProcessor target;
    // The target gets values unlike the source's, so even a partly applied row would show in the
    // saved bytes. All rows run on this one instance, and each must leave it as it was.
    target.getModel().loadVariation(1, 2);
    target.setParam("outmix", 9.0f);
    target.getRegisterBank().set(4, storedRegister(4));
    target.getModel().restoreRegisterAndMark(4, target.getModel().isModified());
    target.setUiScale(1.25f);
    target.getModel().restoreRegisterAndMark(target.getModel().getCurrentRegister(), true);
    const auto before = saveState(target);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(target.restoreStateInformation(row.data.getData(), (int)row.data.getSize()));
        EXPECT_FALSE(target.wasLastStateTaken());
        EXPECT_EQ(saveState(target), before);
    }

    // A length past the end with the text complete is read up to the end of the data.
    const auto overlong = withLength((juce::uint32)valid.getSize() + 100);
    // The field claims 109 bytes more than the text has, as the text is the block's size less 9.
    // Unlike the cut block above, the XML is complete, so it is taken.
    EXPECT_TRUE(target.restoreStateInformation(overlong.getData(), (int)overlong.getSize()));
    EXPECT_TRUE(target.wasLastStateTaken());
    EXPECT_EQ(saveState(target), valid);
}

TEST_F(StateFixture, RootAttributesDefaultAndClamp)
{
    writeRegistersFile();

    struct Row
    {
        const char* attributes;
        int program, variation, currentRegister;
        bool modified;
        float uiScale;
    };
    // Missing attributes give program 0, variation 0, no register (-1), unedited and scale 0.
    // Out-of-range ones are clamped: program 8 becomes 5, variation 12 becomes 9, register 15
    // becomes 9 and register -7 becomes -1. A scale of 1e300 is a finite double but does not fit a
    // float, so it ends as 0 like nan and inf.
    const Row rows[] = {
        {"", 0, 0, -1, false, 0.0f},
        {R"(program="2" variation="5" register="4" modified="1" uiScale3="1.25")", 2, 5, 4, true, 1.25f},
        {R"(program="8" variation="-2" register="15" uiScale3="0.75")", 5, 0, 9, false, 0.75f},
        {R"(program="-3" variation="12" register="-7" modified="0")", 0, 9, -1, false, 0.0f},
        {R"(uiScale3="nan")", 0, 0, -1, false, 0.0f},
        {R"(uiScale3="inf")", 0, 0, -1, false, 0.0f},
        {R"(uiScale3="1e300")", 0, 0, -1, false, 0.0f},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        VorlanthusProcessor target;
        // Starts away from the defaults, so an attribute that is missing but not reset would leave
        // its old value and fail the row.
        target.getModel().loadVariation(3, 3);
        target.getModel().restoreRegisterAndMark(2, target.getModel().isModified());
        target.getModel().restoreRegisterAndMark(target.getModel().getCurrentRegister(), true);
        target.setUiScale(2.0f);

        restoreState(target, wrapText(juce::String("<VORLANTHUS ") + row.attributes + "/>"));
        EXPECT_EQ(target.getModel().getProgram(), row.program);
        EXPECT_EQ(target.getModel().getVariation(), row.variation);
        EXPECT_EQ(target.getPanelFlags().engineProgram.load(), row.program);
        EXPECT_EQ(target.getModel().getCurrentRegister(), row.currentRegister);
        EXPECT_EQ(target.getModel().isModified(), row.modified);
        EXPECT_EQ(target.getUiScale(), row.uiScale);
        // Without a bank of its own the state leaves the one read from the file.
        EXPECT_EQ(target.getRegisterBank()[6], storedRegister(60));
    }
}

// A value that does not read as a number (damaged text, empty, hex, not finite) keeps what the
// parameter had: read as 0 it would, for one, switch Power off.
TEST_F(StateFixture, ParameterValuesClampAndUnreadableOnesKeepWhatTheyHad)
{
    // Numbers out of range are clamped: size 500 to 99, predelay -20 to 0, diffusion 7 to 2. The
    // trimL value 1e300 still reads as a finite number and clamps to 6, whereas inf is not taken
    // at all. Spaces around a number are accepted, but a text that is a number only in part, such
    // as "1.5.2" or "1e", is not.
    const juce::String document = R"(<VORLANTHUS program="1" variation="1">)"
                                  R"(<PARAM id="size" value="500"/><PARAM id="predelay" value="-20"/>)"
                                  R"(<PARAM id="diffusion" value="7"/><PARAM id="trimL" value="1e300"/>)"
                                  R"(<PARAM id="outmix" value="nan"/><PARAM id="rtpedal" value="inf"/>)"
                                  R"(<NOTE id="trimR" value="nan"/>)"
                                  R"(<PARAM id="inlevel" value="-inf"/><PARAM id="rtime" value="NaN"/>)"
                                  R"(<PARAM id="power" value="on"/><PARAM id="rthigh" value="1.5.2"/>)"
                                  R"(<PARAM id="rolloff" value="0x2"/><PARAM id="inmix" value=""/>)"
                                  R"(<PARAM id="rtlow" value=" 1 "/><PARAM id="preecho" value="1e"/>)"
                                  R"(<PARAM id="progstep" value="1"/></VORLANTHUS>)";

    VorlanthusProcessor target;
    makeDistinct(target);
    // The distinct settings switch power off, which would hide "on" being read as 0.
    target.setParam("power", 1.0f);
    target.setParam("progstep", 0.0f);  // so that the restore raises the footswitch
    target.performPendingProgramStep(); // the press among the distinct settings is done with
    // With the mark cleared here, one found after the restore can only come from the restore
    // itself.
    target.getModel().restoreRegisterAndMark(target.getModel().getCurrentRegister(), false);

    const ParameterSetting read[] = {
        {"size", 99.0f}, {"predelay", 0.0f}, {"diffusion", 2.0f},
        {"trimL", 6.0f}, {"rtlow", 1.0f},    {"progstep", 1.0f},
    };
    // trimR is bound by its "id" though not a "PARAM".
    const char* const kept[] = {"outmix", "rtpedal", "inlevel", "rtime",   "power",
                                "rthigh", "rolloff", "inmix",   "preecho", "trimR"};
    // Taken before the restore and in the order of kept, as the check below pairs the two by
    // index.
    std::vector<float> had;
    for (auto* id : kept)
        had.push_back(plain(target, id));

    restoreState(target, wrapText(document));

    for (const auto& e : read)
    {
        SCOPED_TRACE(e.id);
        EXPECT_FLOAT_EQ(plain(target, e.id), e.value);
    }
    for (size_t i = 0; i < std::size(kept); ++i)
    {
        SCOPED_TRACE(kept[i]);
        EXPECT_FLOAT_EQ(plain(target, kept[i]), had[i]);
    }
    for (auto* parameter : target.getParameters())
        EXPECT_TRUE(std::isfinite(parameter->getValue())) << parameter->getName(100);
    // The raw values are held apart from the normalised ones, so they are checked as well, for the
    // four parameters that were given nan or an infinity.
    for (auto* raw : {target.getRawParameters().outmix, target.getRawParameters().rtpedal,
                      target.getRawParameters().inlevel, target.getRawParameters().rtime})
        EXPECT_TRUE(std::isfinite(raw->load()));

    // Writing the footswitch while restoring is not a press of it, nor are the voicing writes edits.
    EXPECT_FALSE(target.isProgramStepPending());
    EXPECT_FALSE(target.getModel().isModified());
    EXPECT_EQ(target.getCurrentProgram(), 11);

    // The state's own flag is what counts.
    restoreState(target, wrapText(document.replace("variation=\"1\"", "variation=\"1\" modified=\"1\"")));
    EXPECT_TRUE(target.getModel().isModified());
}

TEST_F(StateFixture, ExtraContentStaysForTheNextSave)
{
    VorlanthusProcessor source;
    auto text = stateText(saveState(source));
    // Adds an attribute and a child element that the processor does not know. The length field
    // stays right because wrapText works it out from the edited text.
    text = text.replace("<VORLANTHUS ", "<VORLANTHUS futureFlag=\"7\" ")
               .replace("<REGISTERS>", "<FUTURE x=\"1\"/><REGISTERS>");

    VorlanthusProcessor target;
    restoreState(target, wrapText(text));
    const auto saved = stateText(saveState(target));
    EXPECT_TRUE(saved.contains("futureFlag=\"7\"")) << saved;
    EXPECT_TRUE(saved.contains("<FUTURE x=\"1\"/>")) << saved;
    // First and last position agree only if there is a single REGISTERS element, so the restored
    // one must be replaced by the next save, not kept beside the new one.
    EXPECT_EQ(saved.indexOf("<REGISTERS>"), saved.lastIndexOf("<REGISTERS>")) << saved;
    EXPECT_TRUE(saved.endsWith("</REGISTERS></VORLANTHUS>")) << saved;
}

TEST_F(StateFixture, RestoredRegistersStayTheProjectsAfterAStore)
{
    // The project's bank, saved on another computer.
    juce::MemoryBlock project;
    {
        // Uses a registers file of its own, so the ten stores below do not reach the file that the
        // other processors here share.
        VorlanthusProcessor elsewhere(home.home().getChildFile("elsewhere/registers.xml"));
        for (int i = 0; i < 10; ++i)
            elsewhere.getRegisterBank().store(i, storedRegister(i));
        project = saveState(elsewhere);
    }

    // This computer's file holds a register another instance stored.
    writeRegistersFile();
    VorlanthusProcessor target;
    restoreState(target, project);
    VorlanthusProcessor other;
    // Happens after target was built, so target has not read this register from the file. Its own
    // store below must still leave it there.
    storeDirectly(other, 5, storedRegister(50));

    target.getModel().loadVariation(1, 2);
    target.getModel().storeRegister(2);
    // Read back from the bank, as the reloaded project and the shared file are both expected to
    // hold exactly this.
    const auto stored = target.getRegisterBank()[2];

    VorlanthusProcessor reloaded;
    restoreState(reloaded, saveState(target));
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(testing::Message() << "register " << i);
        EXPECT_EQ(reloaded.getRegisterBank()[i], i == 2 ? stored : storedRegister(i))
            << "the project lost a register it carried";
    }

    // Built last, so it reads the file as the stores have left it. Only register 2 may have come
    // from target; 5 and 6 keep the contents numbered 50 and 60, although target's bank holds the
    // project's own versions of both.
    VorlanthusProcessor reader; // what the computer shares
    EXPECT_EQ(reader.getRegisterBank()[2], stored);
    EXPECT_EQ(reader.getRegisterBank()[5], storedRegister(50)) << "another instance's store was lost";
    EXPECT_EQ(reader.getRegisterBank()[6], storedRegister(60));
    for (int i : {0, 1, 3, 4, 7, 8, 9})
        EXPECT_FALSE(reader.getRegisterBank()[i].used)
            << "the project's register " << i << " leaked into the file";
}
