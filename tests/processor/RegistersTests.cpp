/*
 * Takes a bank of ten registers through its paths between memory, a ValueTree, XML text and the
 * registers file, and checks what comes out at each end. Most tests run inside a temporary home:
 * they prepare or store into the file through one processor, then build another, which reads the
 * file at construction, so the values compared really came from disk. The rest feed damaged,
 * partial or foreign files, block the folder, link the file elsewhere, or let several instances
 * and a second process write to the same file. The two-process test starts this same program again
 * and relies on an environment flag being set while the child starts.
 */
#include "processor/RegistersFile.h"
#include "support/RegisterChecks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
class RegistersFixture : public ::testing::Test
{
protected:
    // Exists before the test body runs and goes after it, so each processor a test builds opens
    // the file of the moved home.
    TempHome home;

    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file)
    {
        return juce::parseXML(file);
    }

    // Uses EXPECT so that one run reports each register that differs, and the trace gives the
    // index, which the comparison itself would not show.
    static void expectBank(const VorlanthusProcessor& processor, const std::array<Register, 10>& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "register " << i);
            EXPECT_EQ(processor.getRegisterBank()[i], expected[i]);
        }
    }

    // Goes through a whole new processor, so it shows what another instance would load and not
    // what the writer still has in memory. The array is returned by value and outlives the reader.
    static std::array<Register, 10> bankInFile()
    {
        VorlanthusProcessor reader; // reads the file at construction
        return reader.getRegisterBank().all();
    }
};

// Mixes the cases a round trip could confuse. Registers 0, 2, 4, 6 and 8 hold storedRegister(1),
// (3), (5), (7) and (9); register 3 is unused but has a changed field; register 5 is used but
// otherwise default; 1, 7 and 9 stay untouched.
std::array<Register, 10> variedBank()
{
    std::array<Register, 10> bank{};
    for (int i = 0; i < 10; i += 2)
        bank[(size_t)i] = storedRegister(i + 1);
    // 98.9 has no exact binary form, so the text must carry enough digits to give back the same
    // float, and the fields of an unused register must be written too.
    bank[3].rt = 98.9f;
    bank[5].used = true; // stored with default fields
    return bank;
}
} // namespace

// Every instance opens the registers file of the user's home, which a test home moves (HOME on
// Linux, APPDATA on Windows) and gives back: otherwise the tests would use the user's own registers.
TEST(RegistersFileLocation, FollowsTheHomeAndComesBack)
{
    // Taken before the home moves, since the last check compares against it after the inner block
    // has destroyed the TempHome.
    const auto before = RegistersFile::defaultLocation().getFullPathName();
    {
        TempHome home;
        EXPECT_EQ(RegistersFile::defaultLocation().getFullPathName(), home.registersFile().getFullPathName());
        // Without this check a TempHome that moved nothing would pass the other two comparisons.
        EXPECT_NE(before, home.registersFile().getFullPathName());
    }
    EXPECT_EQ(RegistersFile::defaultLocation().getFullPathName(), before)
        << "the previous home did not come back";
}

TEST_F(RegistersFixture, TreeAndXmlTextRoundTrip)
{
    VorlanthusProcessor source;
    const auto bank = variedBank();
    for (int i = 0; i < 10; ++i)
        source.getRegisterBank().set(i, bank[(size_t)i]);
    const auto tree = source.getRegisterBank().registersToTree();

    ASSERT_EQ(tree.getType().toString(), "REGISTERS");
    EXPECT_EQ(tree.getNumProperties(), 0);
    ASSERT_EQ(tree.getNumChildren(), 10);
    // The order counts as well as the names: the loop below compares by position, and the
    // attributes in the file text follow the same order.
    const char* names[] = {"i", "used", "prog", "var", "size", "rt", "pd", "pe", "diff", "rl", "rh", "ro"};
    for (int c = 0; c < 10; ++c)
    {
        SCOPED_TRACE(testing::Message() << "child " << c);
        const auto child = tree.getChild(c);
        EXPECT_EQ(child.getType().toString(), "R");
        EXPECT_EQ((int)child.getProperty("i"), c);
        // Has to be an ASSERT: with more than the 12 expected properties the loop below would read
        // past the end of names.
        ASSERT_EQ(child.getNumProperties(), (int)std::size(names));
        for (int p = 0; p < child.getNumProperties(); ++p)
            EXPECT_EQ(child.getPropertyName(p).toString(), names[p]);
    }

    {
        SCOPED_TRACE("tree");
        VorlanthusProcessor target;
        target.getRegisterBank().registersFromTree(tree);
        expectBank(target, source.getRegisterBank().all());
    }
    {
        // A tree rebuilt from XML holds its properties as strings, while the tree above still
        // holds typed values, so this pass also covers the conversion from text.
        SCOPED_TRACE("XML text");
        const auto text = tree.toXmlString();
        const auto xml = juce::parseXML(text);
        ASSERT_NE(xml, nullptr);
        VorlanthusProcessor target;
        target.getRegisterBank().registersFromTree(juce::ValueTree::fromXml(*xml));
        expectBank(target, source.getRegisterBank().all());
    }
}

// Each row loads a small tree into a full bank. A child replaces its whole register, a register
// without a child keeps its value, and the model's current register and modified mark stay as they
// were.
TEST_F(RegistersFixture, TreeDefaultsAndLimits)
{
    // An absent attribute does not fall back to the Register default. A fresh Register has size
    // 53, rt 2.5, pd 21 and pe on, but a child that lacks them gives 20, 2.0, 0 and off; the
    // remaining fields do match the defaults.
    Register only4; // a child with nothing but i="4"
    only4.used = false;
    only4.size = 20;
    only4.rt = 2.0f;
    only4.pd = 0;
    only4.pe = false;

    // Expected result of the clamped row: prog 9 becomes 5, var 12 becomes 9, diff -1 becomes 0,
    // rl 7 becomes 2, rh -3 becomes 0 and ro 5 becomes 2.
    Register clamped = only4;
    clamped.used = true;
    clamped.prog = 5;
    clamped.var = 9;
    clamped.diff = 0;
    clamped.rl = 2;
    clamped.rh = 0;
    clamped.ro = 2;

    // These three fields pass through as written, even negative or far beyond the usual values.
    // The two-process test depends on this, as it counts its rounds in size.
    Register unlimited = only4;
    unlimited.size = 500;
    unlimited.rt = 120.5f;
    unlimited.pd = -4;

    Register later = only4;
    later.prog = 2;

    struct Row
    {
        const char* name;
        const char* children;
        int index; // -1: nothing may change
        Register expected;
    };
    // The rt rows start from a register 1 that already holds storedRegister(1), so they also show
    // that a refused value gives 2.0 and does not leave the old one. 1e300 is a finite double and
    // overflows only as a float, so a check for finiteness on the double alone would let it
    // through.
    const Row rows[] = {
        {"missing i", R"(<R used="1" prog="3"/>)", -1, {}},
        {"i beyond the bank", R"(<R i="12" used="1"/>)", -1, {}},
        {"negative i", R"(<R i="-1" used="1"/>)", -1, {}},
        {"only i", R"(<R i="4"/>)", 4, only4},
        {"prog, var and choices clamped",
         R"(<R i="2" used="1" prog="9" var="12" diff="-1" rl="7" rh="-3" ro="5"/>)", 2, clamped},
        {"size, rt and pd not limited, any tag", R"(<X i="7" size="500" rt="120.5" pd="-4"/>)", 7, unlimited},
        {"a later child wins", R"(<R i="6" prog="1"/><R i="6" prog="2"/>)", 6, later},
        {"rt nan counts as absent", R"(<R i="1" rt="nan"/>)", 1, only4},
        {"rt inf counts as absent", R"(<R i="1" rt="inf"/>)", 1, only4},
        {"rt -inf counts as absent", R"(<R i="1" rt="-inf"/>)", 1, only4},
        {"rt beyond float counts as absent", R"(<R i="1" rt="1e300"/>)", 1, only4},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto xml = juce::parseXML(juce::String("<REGISTERS>") + row.children + "</REGISTERS>");
        ASSERT_NE(xml, nullptr);

        VorlanthusProcessor processor;
        std::array<Register, 10> before{};
        // Fills the whole bank first, so that a row which wrongly touches or resets another
        // register shows up as a difference.
        for (int i = 0; i < 10; ++i)
            before[(size_t)i] = storedRegister(i);
        for (int i = 0; i < 10; ++i)
            processor.getRegisterBank().set(i, before[(size_t)i]);
        // Sets the current register to 3, where a new processor has -1. The next call keeps that
        // register and sets the modified mark, so a load that reset either would fail the last two
        // checks.
        processor.getModel().restoreRegisterAndMark(3, processor.getModel().isModified());
        processor.getModel().restoreRegisterAndMark(processor.getModel().getCurrentRegister(), true);

        processor.getRegisterBank().registersFromTree(juce::ValueTree::fromXml(*xml));

        // At most one register may differ from the starting bank; for index -1 all ten must be
        // unchanged.
        auto expected = before;
        if (row.index >= 0)
            expected[(size_t)row.index] = row.expected;
        expectBank(processor, expected);
        EXPECT_EQ(processor.getModel().getCurrentRegister(), 3);
        EXPECT_TRUE(processor.getModel().isModified());
    }
}

TEST_F(RegistersFixture, FileTextOfADefaultBank)
{
    VorlanthusProcessor processor;
    // Building a processor must not create the file; the first store does.
    EXPECT_FALSE(home.registersFile().exists());
    storeDirectly(processor, 0, Register{});

    juce::MemoryBlock bytes;
    ASSERT_TRUE(home.registersFile().loadFileAsData(bytes));

    // Compared byte for byte, including the CRLF line ends and the line break after pe. A new
    // default, another attribute order or a different line width makes this test fail.
    juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<REGISTERS>\r\n";
    for (int i = 0; i < 10; ++i)
        expected << "  <R i=\"" << i
                 << "\" used=\"0\" prog=\"0\" var=\"0\" size=\"53\" rt=\"2.5\" pd=\"21\" pe=\"1\"\r\n"
                    "     diff=\"2\" rl=\"1\" rh=\"1\" ro=\"2\"/>\r\n";
    expected << "</REGISTERS>\r\n";
    EXPECT_EQ(bytes.toString(), expected);

    // Only the file itself is left: the temporary file was moved over it.
    EXPECT_EQ(home.appDataFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(RegistersFixture, UnusableFileAtConstructionLeavesTheDefaults)
{
    const juce::String valid =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<REGISTERS>\r\n  <R i=\"3\" used=\"1\" prog=\"2\" "
        "var=\"4\" size=\"30\" rt=\"1.5\" pd=\"12\" pe=\"0\" diff=\"1\" rl=\"0\" rh=\"2\" ro=\"1\"/>\r\n"
        "</REGISTERS>\r\n";
    // A well-formed bank after more padding than any real file holds.
    const juce::String oversized = "<REGISTERS>" + juce::String::repeatedString(" ", 1100 * 1000) +
                                   "<R i=\"3\" used=\"1\" prog=\"2\"/></REGISTERS>";

    struct Row
    {
        const char* name;
        // An absent file and an empty one are separate rows, though both must leave the defaults
        // and give no kept copy.
        std::optional<juce::String> content; // none: no file at all
    };
    // The truncated row ends inside the R element, and the garbage and oversized rows contain a
    // complete register 3, so a reader that salvaged pieces would fail here. The control block at
    // the end shows that the undamaged text loads.
    const Row rows[] = {
        {"missing", std::nullopt},
        {"empty", juce::String()},
        {"truncated", valid.substring(0, valid.length() / 2)},
        {"not XML", juce::String("registers, but not as XML")},
        {"binary garbage", juce::String::charToString(0x7f) + "\x01\x02<R i=\"3\" used=\"1\"/>"},
        {"oversized", oversized},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one home, and the store of the previous row left a complete bank there.
        home.registersFile().deleteFile();
        if (row.content)
        {
            ASSERT_TRUE(home.appDataFolder().createDirectory());
            ASSERT_TRUE(home.registersFile().replaceWithText(*row.content));
        }

        // Must come after the file is in place, because the file is read at construction.
        VorlanthusProcessor processor;
        expectBank(processor, std::array<Register, 10>{});
        EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);

        // The next write replaces whatever was there with a complete bank, keeping what could not
        // be read beside it.
        storeDirectly(processor, 8, storedRegister(8));
        const auto xml = parseFile(home.registersFile());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getNumChildElements(), 10);
        EXPECT_EQ(bankInFile()[8], storedRegister(8));

        const auto kept =
            home.appDataFolder().findChildFiles(juce::File::findFiles, false, "registers.xml.unreadable-*");
        // Only a file with content is worth a copy: the missing and empty rows expect none, the
        // other four exactly one with the same bytes.
        if (row.content && row.content->isNotEmpty())
        {
            ASSERT_EQ(kept.size(), 1);
            juce::MemoryBlock keptBytes;
            ASSERT_TRUE(kept[0].loadFileAsData(keptBytes));
            EXPECT_EQ(keptBytes.toString(), *row.content) << "the unreadable file was not kept whole";
            // Removed so that the next row counts only its own copy.
            kept[0].deleteFile();
        }
        else
            EXPECT_EQ(kept.size(), 0) << "nothing to keep";
    }

    {
        SCOPED_TRACE("control: the same text whole is read");
        ASSERT_TRUE(home.registersFile().replaceWithText(valid));
        VorlanthusProcessor processor;
        // The fields are in the order of the struct, not of the XML: used, prog, var, size, pd,
        // diff, rl, rh, ro, then rt and pe.
        Register expected{true, 2, 4, 30, 12, 1, 0, 2, 1, 1.5f, false};
        EXPECT_EQ(processor.getRegisterBank()[3], expected);
        EXPECT_EQ(processor.getModel().getCurrentRegister(), -1);
    }
}

TEST_F(RegistersFixture, ByteOrderMarkIsRead)
{
    ASSERT_TRUE(home.appDataFolder().createDirectory());
    // The text is built as raw bytes so that the mark EF BB BF stands exactly at the start of the
    // file.
    juce::MemoryOutputStream text;
    text.write("\xEF\xBB\xBF", 3);
    text << R"(<?xml version="1.0" encoding="UTF-8"?><REGISTERS><R i="7" used="1" prog="3"/></REGISTERS>)";
    ASSERT_TRUE(home.registersFile().replaceWithData(text.getData(), text.getDataSize()));

    VorlanthusProcessor processor;
    EXPECT_TRUE(processor.getRegisterBank()[7].used);
    EXPECT_EQ(processor.getRegisterBank()[7].prog, 3);

    // A store keeps it, and nothing was thought unreadable.
    storeDirectly(processor, 1, storedRegister(1));
    EXPECT_TRUE(bankInFile()[7].used);
    // A kept copy would make this two. The file held a single R child, so a bank with fewer than
    // ten children still counts as whole and is not set aside.
    EXPECT_EQ(home.appDataFolder().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(RegistersFixture, ForeignRootStillLoadsItsRegisters)
{
    ASSERT_TRUE(home.appDataFolder().createDirectory());
    // The name of the root does not matter for reading, nor that of a child: X loads register 9,
    // with its nan rt read as 2.0. Index 11 is outside the bank and is ignored.
    ASSERT_TRUE(home.registersFile().replaceWithText(
        R"(<BANK><R i="0" used="1" prog="1"/><X i="9" used="1" prog="4" rt="nan"/><R i="11" used="1"/></BANK>)"));

    VorlanthusProcessor processor;
    EXPECT_TRUE(processor.getRegisterBank()[0].used);
    EXPECT_EQ(processor.getRegisterBank()[0].prog, 1);
    EXPECT_TRUE(processor.getRegisterBank()[9].used);
    EXPECT_EQ(processor.getRegisterBank()[9].prog, 4);
    EXPECT_EQ(processor.getRegisterBank()[9].rt, 2.0f);
    for (int i = 1; i < 9; ++i)
        EXPECT_FALSE(processor.getRegisterBank()[(size_t)i].used) << "register " << i;
}

TEST_F(RegistersFixture, FolderThatCannotBeWrittenKeepsTheBankAndSaysSo)
{
    // A plain file where the vendor folder belongs: no folder, no file can be made there.
    ASSERT_TRUE(home.userAppDataFolder().createDirectory());
    ASSERT_TRUE(home.userAppDataFolder().getChildFile("Fallowcrest").replaceWithText("in the way"));

    VorlanthusProcessor processor;
    constexpr juce::uint32 kNow = 1000000;
    auto& model = processor.getModel();
    // The clock stands still, so the moment of the failure is known and the checks move time only
    // through the argument of composeDisplay.
    model.setClock([] { return kNow; });
    model.loadVariation(2, 3);
    model.storeRegister(3);
    const auto stored = processor.getRegisterBank()[3];
    EXPECT_TRUE(stored.used) << "the instance keeps the register, so a project save keeps it";
    EXPECT_FALSE(home.registersFile().exists());
    EXPECT_EQ(model.composeDisplay(kNow).registerText, "Er") << "a failed store looked like one that landed";
    EXPECT_EQ(model.composeDisplay(kNow + 1199).registerText, "Er");
    // The message lasts 1200 ms with the end excluded: it still shows at 1199 and is gone at 1200.
    EXPECT_EQ(model.composeDisplay(kNow + 1200).registerText, "3 ");

    // Register 7 was never used, yet clearing it still tries to write and so reports the failure.
    model.clearRegister(7);
    EXPECT_EQ(model.composeDisplay(kNow).registerText, "Er") << "a failed clear looked like one that landed";

    // Once the folder can be made, the change reaches the file with the next write.
    ASSERT_TRUE(home.userAppDataFolder().getChildFile("Fallowcrest").deleteFile());
    model.storeRegister(4);
    // Same instant as the failed clear above, so a store that succeeds takes the message away at
    // once and does not wait for it to run out.
    EXPECT_EQ(model.composeDisplay(kNow).registerText, "4");
    const auto bank = bankInFile();
    EXPECT_EQ(bank[3], stored);
    EXPECT_EQ(bank[4], processor.getRegisterBank()[4]);
    EXPECT_TRUE(bank[4].used);
}

// A save takes up the registers in the file and puts over them only those changed in its own bank.
// Both instances start with no file, so when second stores 7 its memory knows nothing of register
// 2; writing that memory out as it stands would erase what first had stored.
TEST_F(RegistersFixture, InstancesWritingInTurnKeepEachOthersRegisters)
{
    VorlanthusProcessor first;
    VorlanthusProcessor second;

    storeDirectly(first, 2, storedRegister(2));
    storeDirectly(second, 7, storedRegister(7));
    {
        const auto bank = bankInFile();
        EXPECT_EQ(bank[2], storedRegister(2));
        EXPECT_EQ(bank[7], storedRegister(7));
    }
    // The writer's bank takes up what the other stored.
    EXPECT_EQ(second.getRegisterBank()[2], storedRegister(2));

    // The latest store of a register wins, whichever instance made the earlier one.
    storeDirectly(first, 5, storedRegister(50));
    storeDirectly(second, 5, storedRegister(5));
    // At this point first still remembers storedRegister(50) in register 5, but that change was
    // already written and is no longer its own to write. Storing register 1 therefore picks up the
    // newer value from the file and does not bring the old one back.
    storeDirectly(first, 1, storedRegister(1));
    EXPECT_EQ(first.getRegisterBank()[5], storedRegister(5));
    EXPECT_EQ(first.getRegisterBank()[7], storedRegister(7));

    // A clear travels the same way.
    storeDirectly(second, 2, Register{});
    {
        const auto bank = bankInFile();
        EXPECT_EQ(bank[1], storedRegister(1));
        // An emptied register must count as a change like any other, or the used one in the file
        // would survive the clear.
        EXPECT_EQ(bank[2], Register{});
        EXPECT_EQ(bank[5], storedRegister(5));
        EXPECT_EQ(bank[7], storedRegister(7));
    }
    EXPECT_TRUE(first.getRegisterBank()[2].used) << "an instance rereads the file only when it writes";

    // A new instance reads what is in the file when it is made.
    VorlanthusProcessor third;
    EXPECT_EQ(third.getRegisterBank()[1], storedRegister(1));
    EXPECT_FALSE(third.getRegisterBank()[2].used);
}

TEST(RegistersFileAlone, BanksShareAFileInAFolderOfTheirOwn)
{
    // No processor and no home folder: the file class works on whatever file it is given.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("vorlanthus-registers-" + juce::Uuid().toString());
    // Two folder levels are missing here, and save has to make both. The random part of the outer
    // name keeps parallel runs apart.
    const RegistersFile file(folder.getChildFile("nested").getChildFile("registers.xml"));

    RegisterBank first, second;
    file.load(first);
    file.load(second);
    first.store(2, storedRegister(2));
    ASSERT_TRUE(file.save(first)) << "the missing folders are made";
    // store marks the register as changed in this bank and a successful save clears the mark.
    // After a failed save it stays set, which is how a later write can still bring the change.
    EXPECT_FALSE(first.changedHere()[2]) << "a written change is no longer owed";
    second.store(7, storedRegister(7));
    ASSERT_TRUE(file.save(second));
    // save also updates the bank passed to it, so second holds register 2 without a load of its
    // own.
    EXPECT_EQ(second[2], storedRegister(2)) << "the writer takes up the other bank's store";

    RegisterBank reader;
    file.load(reader);
    EXPECT_EQ(reader[2], storedRegister(2));
    EXPECT_EQ(reader[7], storedRegister(7));
    EXPECT_FALSE(reader[5].used);

    // A processor given the same file reads it instead of the user's.
    VorlanthusProcessor processor(file.getFile());
    EXPECT_EQ(processor.getRegisterBank()[7], storedRegister(7));
    folder.deleteRecursively();
}

//==============================================================================
// Two processes writing at once. The child is this test program again, run with a filter and
// an environment flag; it shares the parent's temporary home.
namespace
{
constexpr const char* kChildFlag = "VORLANTHUS_REGISTERS_WRITER_CHILD";
// Counts rounds of five registers, not single stores: 150 rounds make 750 stores, and with the
// pauses the child runs for at least 1.5 seconds, long enough for the parent to overlap with it.
constexpr int kChildWrites = 150;
constexpr int kParentMinWrites = 150;
// Even a fast user leaves the lock free for a moment between two stores; without any pause a
// writer looping flat out could keep the other process from ever getting its turn.
constexpr int kPauseBetweenWritesMs = 2;

// Puts the round number in size, so a reader can tell from a register alone which round wrote it.
Register iterationRegister(int index, int iteration)
{
    auto r = storedRegister(index);
    r.size = iteration;
    return r;
}
} // namespace

// A plain TEST on purpose: the fixture would move the home again, and the child would then write
// to a file the parent never sees. In a normal run the flag is absent and the test skips itself.
TEST(RegistersFileProcesses, ChildWriter)
{
    if (!testing_support::environmentVariable(kChildFlag))
        GTEST_SKIP() << "runs only as the child of ProcessesWritingAtOnceLoseNothing";

    VorlanthusProcessor processor;
    // The child writes registers 5 to 9 and the parent 0 to 4, so neither has a reason to change
    // the other's, and each lost or older value points to a bad merge.
    for (int iteration = 1; iteration <= kChildWrites; ++iteration)
        for (int index = 5; index < 10; ++index)
        {
            storeDirectly(processor, index, iterationRegister(index, iteration));
            juce::Thread::sleep(kPauseBetweenWritesMs);
        }
}

TEST_F(RegistersFixture, ProcessesWritingAtOnceLoseNothing)
{
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    juce::ChildProcess child;
    bool started = false;
    {
        // The child inherits the flag when it starts; the block takes it away again right after,
        // so it does not reach later tests.
        const testing_support::ScopedEnvironmentVariable childFlag(kChildFlag, "1");
        started = child.start(
            juce::StringArray{self.getFullPathName(), "--gtest_filter=RegistersFileProcesses.ChildWriter"});
    }
    ASSERT_TRUE(started);

    VorlanthusProcessor processor;
    // Highest round seen so far for each of the child's registers; 0 means not seen yet.
    std::array<int, 10> lastChildSize{};
    int iteration = 0;
    int overlappingWrites = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    // Goes on until the parent has done its minimum and the child has ended, so each write of the
    // child is met by a writing parent. The deadline of two minutes ends the loop if the child
    // hangs.
    while ((iteration < kParentMinWrites || child.isRunning()) &&
           juce::Time::getMillisecondCounter() < deadline)
    {
        ++iteration;
        const bool childRunning = child.isRunning();
        for (int index = 0; index < 5; ++index)
        {
            storeDirectly(processor, index, iterationRegister(index, iteration));
            juce::Thread::sleep(kPauseBetweenWritesMs);
        }

        // A reader outside the registers' lock finds the whole file. On Windows the framework
        // replaces a file in two steps (ReplaceFile), so there it may find none for a moment; never
        // a part of one. The plug-in's own reads take the lock.
        juce::FileInputStream in(home.registersFile());
#ifdef _WIN32
        if (in.openedOk())
#endif
        {
            ASSERT_TRUE(in.openedOk()) << "no file after write " << iteration;
            ASSERT_NE(juce::parseXML(in.readEntireStreamAsString()), nullptr)
                << "unparsable file after write " << iteration;
        }
        VorlanthusProcessor reader;
        for (int index = 0; index < 10; ++index)
        {
            SCOPED_TRACE(testing::Message() << "write " << iteration << ", register " << index);
            const auto& r = reader.getRegisterBank()[(size_t)index];
            if (index < 5)
            {
                // Only this process writes these registers and it has just done so, so the value
                // must be exactly this round's.
                EXPECT_EQ(r, iterationRegister(index, iteration));
            }
            else if (r.used)
            {
                // The child may be at any round, but never behind the last one seen: 7 may be
                // followed by 7 or 9, while 6 would mean that an old bank was written over a newer
                // one.
                EXPECT_GE(r.size, lastChildSize[(size_t)index]) << "the child's register went back";
                lastChildSize[(size_t)index] = r.size;
            }
            else
            {
                EXPECT_EQ(lastChildSize[(size_t)index], 0) << "the child's register was lost";
            }
        }
        // Register 9 is the last of each child round. If the child ran before the parent's five
        // stores and register 9 is still below 150 after them, the child had stores left to make,
        // so the two did overlap.
        if (childRunning && lastChildSize[9] > 0 && lastChildSize[9] < kChildWrites)
            ++overlappingWrites;
        // EXPECT does not stop the loop, and one lost register would otherwise be reported again
        // in each round.
        if (HasFailure())
            break;
    }

    if (!child.waitForProcessToFinish(30000))
    {
        child.kill();
        FAIL() << "the writing child process did not finish";
    }
    // A child that skipped its test would also exit with 0; the overlap count and the final sizes
    // below prove that it wrote.
    EXPECT_EQ(child.getExitCode(), 0u) << child.readAllProcessOutput();
    EXPECT_GT(overlappingWrites, 0) << "the two processes never wrote at the same time";

    const auto bank = bankInFile();
    for (int index = 0; index < 10; ++index)
    {
        SCOPED_TRACE(testing::Message() << "register " << index);
        // The parent's registers must hold its last round and the child's round 150, whichever
        // process wrote last.
        EXPECT_EQ(bank[(size_t)index], iterationRegister(index, index < 5 ? iteration : kChildWrites));
    }
}

// A file the reader takes registers from but that is not a whole bank is kept before a store
// writes a whole bank over it, as a file it cannot read at all is.
TEST_F(RegistersFixture, FilesReadInPartAreKeptBeforeTheyAreWrittenOver)
{
    juce::String whole;
    {
        VorlanthusProcessor writer;
        storeDirectly(writer, 2, storedRegister(2));
        whole = home.registersFile().loadFileAsString();
        home.registersFile().deleteFile();
    }
    // Four ways of not being whole: another root name, a cut inside the root's start tag, a cut
    // just before register 3 with 0 to 2 complete, and a well-formed bank with one child that is
    // not an R.
    const juce::String rows[] = {
        R"(<BANK><R i="0" used="1" prog="1"/><R i="4" used="1" prog="3"/></BANK>)",
        whole.substring(0, 50),
        whole.substring(0, whole.indexOf("<R i=\"3\"")),
        R"(<REGISTERS><R i="0" used="1" prog="1"/><X i="4" used="1" prog="3"/></REGISTERS>)",
    };
    for (const auto& text : rows)
    {
        SCOPED_TRACE(text.substring(0, 60));
        ASSERT_TRUE(home.appDataFolder().createDirectory());
        ASSERT_TRUE(home.registersFile().replaceWithText(text));

        VorlanthusProcessor processor;
        storeDirectly(processor, 8, storedRegister(8));
        const auto kept =
            home.appDataFolder().findChildFiles(juce::File::findFiles, false, "registers.xml.unreadable-*");
        ASSERT_EQ(kept.size(), 1) << "the file was written over with no copy kept";
        EXPECT_EQ(kept[0].loadFileAsString(), text);
        EXPECT_EQ(bankInFile()[8], storedRegister(8));
        // Clears the copy and the new bank together, so each row starts with an empty place and
        // can expect exactly one kept file.
        ASSERT_TRUE(home.appDataFolder().deleteRecursively());
    }

    // A whole bank is nothing to keep.
    ASSERT_TRUE(home.appDataFolder().createDirectory());
    ASSERT_TRUE(home.registersFile().replaceWithText(whole));
    VorlanthusProcessor processor;
    storeDirectly(processor, 8, storedRegister(8));
    EXPECT_EQ(home.appDataFolder().getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_EQ(bankInFile()[2], storedRegister(2));
}

// A bank kept elsewhere (a synced folder) behind a link is written where it lies: the link stays.
TEST_F(RegistersFixture, LinkedFileIsWrittenWhereTheLinkLeads)
{
    const auto synced = home.home().getChildFile("Synced").getChildFile("registers.xml");
    {
        VorlanthusProcessor writer;
        storeDirectly(writer, 1, storedRegister(1));
    }
    ASSERT_TRUE(synced.getParentDirectory().createDirectory());
    // Moving the file away, not copying it, frees its old place for the link.
    ASSERT_TRUE(home.registersFile().moveFileTo(synced));
    if (!synced.createSymbolicLink(home.registersFile(), true))
        GTEST_SKIP() << "this system does not let the test make a link";

    VorlanthusProcessor processor;
    EXPECT_EQ(processor.getRegisterBank()[1], storedRegister(1)) << "the link was not followed in reading";
    // Stores twice, so the second write goes through whatever the first one left at the link's
    // place.
    storeDirectly(processor, 5, storedRegister(5));
    storeDirectly(processor, 6, storedRegister(6));

    EXPECT_TRUE(home.registersFile().isSymbolicLink()) << "the link was replaced by a file";
    EXPECT_EQ(home.registersFile().getLinkedTarget(), synced);
    VorlanthusProcessor reader;
    EXPECT_EQ(reader.getRegisterBank()[1], storedRegister(1));
    EXPECT_EQ(reader.getRegisterBank()[5], storedRegister(5));
    EXPECT_EQ(reader.getRegisterBank()[6], storedRegister(6));
    // One entry on each side: the link here and the bank in the synced folder, with no temporary
    // file left in either.
    EXPECT_EQ(home.appDataFolder().getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_EQ(synced.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}

// A write killed before it moved its temporary file leaves the file behind; the next instance or
// store removes it once it is older than any write under way, and leaves other files alone.
TEST_F(RegistersFixture, AbandonedTemporaryFilesAreRemoved)
{
    ASSERT_TRUE(home.appDataFolder().createDirectory());
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    const auto file = [this](const char* name) { return home.appDataFolder().getChildFile(name); };
    // Removal needs both a matching name and enough age. The parts 1a2b3c4d, 77 and 99 are hex
    // digits, while those in template and tempfresh are not, so these two stay although they are
    // old. temp99 matches but keeps its fresh time for now.
    for (auto* name : {"registers_temp1a2b3c4d.xml", "registers_temp77.xml", "registers_template.xml",
                       "registers_tempfresh.xml", "registers_temp99.xml"})
        ASSERT_TRUE(file(name).replaceWithText("<REGISTERS>"));
    for (auto* name : {"registers_temp1a2b3c4d.xml", "registers_temp77.xml", "registers_template.xml",
                       "registers_tempfresh.xml"})
        ASSERT_TRUE(file(name).setLastModificationTime(longAgo));

    {
        VorlanthusProcessor processor;
        EXPECT_FALSE(file("registers_temp1a2b3c4d.xml").exists());
        EXPECT_FALSE(file("registers_temp77.xml").exists());
        EXPECT_TRUE(file("registers_temp99.xml").exists()) << "a write under way lost its file";
        EXPECT_TRUE(file("registers_template.xml").exists()) << "not a temporary file of ours";
        EXPECT_TRUE(file("registers_tempfresh.xml").exists()) << "not a temporary file of ours";

        // The processor already exists, so only its next store can remove this file; this checks
        // the second of the two moments of removal.
        ASSERT_TRUE(file("registers_temp99.xml").setLastModificationTime(longAgo));
        storeDirectly(processor, 3, storedRegister(3));
    }
    // Has to come before bankInFile, which builds a new processor and would remove the file
    // itself, hiding a store that did not.
    EXPECT_FALSE(file("registers_temp99.xml").exists());
    EXPECT_EQ(bankInFile()[3], storedRegister(3));
}
