// The registers file: reading, locking, merging and writing.
#include "processor/RegistersFile.h"

#include "processor/ExternalXml.h"

#include <cstring>

namespace
{
// A real bank is about 1.2 kB; anything far larger is not ours and is not read at all.
constexpr juce::int64 kMaxRegistersFileBytes = 1 << 20;

// Long enough for any real write by another process, short enough not to freeze the panel.
constexpr int kRegistersLockTimeoutMs = 2000;

// A UTF-8 byte-order mark, which several text editors put at the start of a file they save.
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

std::unique_ptr<juce::XmlElement> readRegistersXml(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() > kMaxRegistersFileBytes)
        return {};
    juce::MemoryBlock content;
    in.readIntoMemoryBlock(content, (juce::pointer_sized_int)kMaxRegistersFileBytes + 1);
    if ((juce::int64)content.getSize() > kMaxRegistersFileBytes)
        return {};
    const auto* text = static_cast<const char*>(content.getData());
    auto length = content.getSize();
    if (length >= sizeof(kByteOrderMark) && std::memcmp(text, kByteOrderMark, sizeof(kByteOrderMark)) == 0)
    {
        text += sizeof(kByteOrderMark);
        length -= sizeof(kByteOrderMark);
    }
    // Our file is text: a NUL byte means something else was written there.
    if (length == 0 || std::memchr(text, 0, length) != nullptr)
        return {};
    // Checked before parsing: a nested or entity-laden file under the size limit can still crash or
    // stall the parser.
    return externalxml::parse(text, length);
}

// Keeps the bytes of a file that could not be read as a bank beside it, under a name a user finds
// ("registers.xml.unreadable-20261214-175900"), before anything is written over it.
bool keepUnreadableFile(const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    auto kept = file.getSiblingFile(file.getFileName() + ".unreadable-" + stamp);
    if (kept.exists())
        kept = kept.getNonexistentSibling(false);
    return file.copyFileTo(kept) && kept.getSize() == file.getSize();
}

// Writes the text to a temporary sibling and moves it over the file only once every byte is on disk.
// The framework's XmlElement::writeTo does not notice a short write (a full disk, a file-size
// limit) and would move the cut-off file over the whole one, losing every register.
bool replaceFileWhole(const juce::File& file, const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;
        const bool written = out.write(text.toRawUTF8(), bytes);
        out.flush();
        if (!written || out.getStatus().failed())
            return false;
    }
    if (temporary.getFile().getSize() != (juce::int64)bytes)
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

// One lock per user account, so every instance in every process of that user takes turns with
// the registers file; a lock shared with other accounts could be held or owned by them.
juce::String registersLockName()
{
    return "Vorlanthus2000-registers-" +
           juce::String::toHexString(juce::SystemStats::getLogonName().hashCode64());
}

// Holds the inter-process lock when it can be had in time; writing goes ahead either way, since
// a store that never reaches the file is worse than one racing another process.
class RegistersFileLock
{
public:
    RegistersFileLock() : lock(registersLockName()) { locked = lock.enter(kRegistersLockTimeoutMs); }
    ~RegistersFileLock()
    {
        if (locked)
            lock.exit();
    }

private:
    juce::InterProcessLock lock;
    bool locked = false;
};
// The framework's user application-data folder. On Windows that is the shell's roaming folder, which
// Windows also hands every process as APPDATA at logon; following the variable when it holds a full
// path gives users the same folder and lets a test or a portable setup point it elsewhere, as HOME
// does on Linux.
juce::File userApplicationDataFolder()
{
#if JUCE_WINDOWS
    const auto appData = juce::SystemStats::getEnvironmentVariable("APPDATA", {});
    if (juce::File::isAbsolutePath(appData))
        return juce::File(appData);
#endif
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}
} // namespace

juce::File RegistersFile::defaultLocation()
{
    return userApplicationDataFolder()
        .getChildFile("Fallowcrest")
        .getChildFile("Vorlanthus 2000")
        .getChildFile("registers.xml");
}

void RegistersFile::load(RegisterBank& bank) const
{
    const RegistersFileLock lock;
    auto onDisk = bank.lastKnownFile();
    if (auto xml = readRegistersXml(file))
        RegisterBank::applyTree(onDisk, juce::ValueTree::fromXml(*xml));
    bank.takeFromFile(onDisk);
}

bool RegistersFile::save(RegisterBank& bank) const
{
    file.getParentDirectory().createDirectory();

    const RegistersFileLock lock;

    // Other instances and processes may have stored registers since this bank last saw the file:
    // the file gets what it holds now plus this instance's own stores and clears, nothing else. The
    // project's registers stay the project's.
    auto onDisk = bank.lastKnownFile();
    if (auto xml = readRegistersXml(file))
        RegisterBank::applyTree(onDisk, juce::ValueTree::fromXml(*xml));
    else if (file.getSize() > 0 && !keepUnreadableFile(file))
        return false; // a file we cannot read is never written over unless its bytes are kept
    bank.takeFromFile(onDisk);

    auto merged = onDisk;
    for (int i = 0; i < RegisterBank::kNumRegisters; ++i)
        if (bank.changedHere()[(size_t)i])
            merged[(size_t)i] = bank[i];

    // One that failed to land stays owed and is written again with the next store or clear.
    if (auto xml = RegisterBank::registersToTree(merged).createXml())
        if (replaceFileWhole(file, xml->toString()))
        {
            bank.markWritten(merged);
            return true;
        }
    return false;
}
