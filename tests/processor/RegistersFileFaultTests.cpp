// The registers file when the disk misbehaves, through the system's own limits: a disk that fills up
// in the middle of a write (a file-size limit) and a folder that cannot be written (permissions, and
// a child process that gives up root). The previous file stays whole and parseable, the bank in
// memory keeps the change, and nothing reaches the host as an error. POSIX only: CMake builds this
// file on Linux alone.
#include "RegistersFileFaultFixture.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kReadOnlyChildFlag = "VORLANTHUS_READ_ONLY_CHILD";

// Restores the file-size limit and the SIGXFSZ handling of the process.
struct FileSizeLimit
{
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;

    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};
} // namespace

TEST_F(RegistersFileFaults, DiskFullInTheMiddleOfAWrite)
{
    const auto previous = writePreviousFile();
    ASSERT_GT(previous.getSize(), 300u);

    VorlanthusProcessor processor;
    processor.setParam("size", 44.0f);
    {
        const FileSizeLimit limit(200); // the new file stops short, as on a full disk
        processor.getModel().storeRegister(5);
    }
    EXPECT_TRUE(processor.getRegisterBank()[5].used) << "the bank lost the stored register";
    EXPECT_EQ(processor.getRegisterBank()[5].size, processor.getModel().effSize());
    EXPECT_EQ(processor.getModel().getCurrentRegister(), 5);
    expectPreviousFileWhole(previous);
    expectNoStrayFiles();

    // With room again the next write brings the change to the file.
    processor.getModel().storeRegister(6);
    VorlanthusProcessor reader;
    EXPECT_TRUE(reader.getRegisterBank()[5].used);
    EXPECT_TRUE(reader.getRegisterBank()[6].used);
}

TEST(RegistersFileFaultsChild, StoreIntoReadOnlyFolder)
{
    const char* expected = std::getenv(kReadOnlyChildFlag);
    if (expected == nullptr)
        GTEST_SKIP() << "runs only as the child of ReadOnlyFolder";
    // Root writes anywhere: the child gives up root so that the folder's permissions count.
    if (geteuid() == 0)
        ASSERT_TRUE(setgid(65534) == 0 && setuid(65534) == 0);

    VorlanthusProcessor processor;
    ASSERT_TRUE(processor.getRegisterBank()[1].used) << "the child cannot read the registers file";
    processor.setParam("size", 44.0f);
    processor.getModel().storeRegister(5);
    EXPECT_TRUE(processor.getRegisterBank()[5].used) << "the bank lost the stored register";
    EXPECT_EQ(processor.getRegisterBank()[5].size, processor.getModel().effSize());
    processor.getModel().clearRegister(1);
    EXPECT_FALSE(processor.getRegisterBank()[1].used);
}

TEST_F(RegistersFileFaults, ReadOnlyFolder)
{
    const auto previous = writePreviousFile();
    // Readable and passable for everyone, writable by no one but root.
    for (auto folder = home.appDataFolder(); folder != home.home().getParentDirectory();
         folder = folder.getParentDirectory())
        ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), folder == home.appDataFolder() ? 0555 : 0755),
                  0);
    ASSERT_EQ(chmod(home.registersFile().getFullPathName().toRawUTF8(), 0444), 0);

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    setenv(kReadOnlyChildFlag, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start(juce::StringArray{
        self.getFullPathName(), "--gtest_filter=RegistersFileFaultsChild.StoreIntoReadOnlyFolder"});
    unsetenv(kReadOnlyChildFlag);
    ASSERT_TRUE(started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(60000));
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;

    chmod(home.appDataFolder().getFullPathName().toRawUTF8(), 0755);
    expectPreviousFileWhole(previous);
    expectNoStrayFiles();
}

namespace
{
constexpr const char* kReadOnlyFileChildFlag = "VORLANTHUS_READ_ONLY_FILE_CHILD";
}

TEST(RegistersFileFaultsChild, StoreOverReadOnlyFile)
{
    if (std::getenv(kReadOnlyFileChildFlag) == nullptr)
        GTEST_SKIP() << "runs only as the child of ReadOnlyFile";
    // Root writes anywhere: the child gives up root so that the file's permissions count.
    if (geteuid() == 0)
        ASSERT_TRUE(setgid(65534) == 0 && setuid(65534) == 0);

    VorlanthusProcessor processor;
    ASSERT_TRUE(processor.getRegisterBank()[1].used) << "the child cannot read the registers file";
    constexpr juce::uint32 kNow = 1000000;
    auto& model = processor.getModel();
    model.setClock([] { return kNow; });
    model.storeRegister(5);
    EXPECT_TRUE(processor.getRegisterBank()[5].used) << "the bank lost the stored register";
    EXPECT_EQ(model.composeDisplay(kNow).registerText, "Er") << "a refused store looked like one that landed";
    model.clearRegister(1);
    EXPECT_EQ(model.composeDisplay(kNow).registerText, "Er") << "a refused clear looked like one that landed";
}

// A bank the user made read-only in a folder they can write: the store fails and says so, and the
// file keeps its bytes and its permissions.
TEST_F(RegistersFileFaults, ReadOnlyFile)
{
    const auto previous = writePreviousFile();
    for (auto folder = home.appDataFolder(); folder != home.home().getParentDirectory();
         folder = folder.getParentDirectory())
        ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0777), 0);
    const auto path = home.registersFile().getFullPathName();
    ASSERT_EQ(chmod(path.toRawUTF8(), 0444), 0);

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    setenv(kReadOnlyFileChildFlag, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start(juce::StringArray{
        self.getFullPathName(), "--gtest_filter=RegistersFileFaultsChild.StoreOverReadOnlyFile"});
    unsetenv(kReadOnlyFileChildFlag);
    ASSERT_TRUE(started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(60000));
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;

    struct stat status
    {
    };
    ASSERT_EQ(stat(path.toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u) << "the read-only file was replaced";
    expectPreviousFileWhole(previous);
    expectNoStrayFiles();
}

// A full disk while keeping a copy of a file that is not a bank: the copy is not left behind empty,
// and the file is not written over. With room again the copy is kept and the bank written.
TEST_F(RegistersFileFaults, DiskFullWhileKeepingACopyLeavesNoPartOfIt)
{
    ASSERT_TRUE(home.appDataFolder().createDirectory());
    const auto foreign = juce::String::repeatedString("not a bank ", 100);
    ASSERT_TRUE(home.registersFile().replaceWithText(foreign));

    VorlanthusProcessor processor;
    {
        const FileSizeLimit limit(200);
        for (int attempt = 0; attempt < 3; ++attempt)
            processor.getModel().storeRegister(5);
    }
    EXPECT_TRUE(processor.getRegisterBank()[5].used);
    EXPECT_EQ(home.registersFile().loadFileAsString(), foreign);
    expectNoStrayFiles();

    processor.getModel().storeRegister(5);
    const auto kept =
        home.appDataFolder().findChildFiles(juce::File::findFiles, false, "registers.xml.unreadable-*");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].loadFileAsString(), foreign);
    VorlanthusProcessor reader;
    EXPECT_TRUE(reader.getRegisterBank()[5].used);
}
