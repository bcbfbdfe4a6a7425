// The registers file: reading, locking, merging and writing.
#include "processor/RegistersFile.h"

#include "processor/ExternalXml.h"

#include <array>
#include <cstring>
#include <string_view>

namespace
{
// A real bank is about 1.2 kB; anything far larger is not ours and is not read at all.
constexpr juce::int64 kMaxRegistersFileBytes = 1 << 20;

// Long enough for any real write by another process, short enough not to freeze the panel.
constexpr int kRegistersLockTimeoutMs = 2000;

// A UTF-8 byte-order mark, which several text editors put at the start of a file they save.
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The file's bank as XML, or null when it cannot be one. `closed` tells whether the text ends with
// the bank's closing tag, which a file cut short lacks though the parser may still take it.
std::unique_ptr<juce::XmlElement> readRegistersXml(const juce::File& file, bool* closed = nullptr)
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
    if (closed != nullptr)
    {
        constexpr std::string_view kClosingTag = "</REGISTERS>";
        auto end = length;
        while (end > 0 && juce::CharacterFunctions::isWhitespace((juce::juce_wchar)text[end - 1]))
            --end;
        *closed = end >= kClosingTag.size() &&
                  std::string_view(text + end - kClosingTag.size(), kClosingTag.size()) == kClosingTag;
    }
    // Checked before parsing: a nested or entity-laden file under the size limit can still crash or
    // stall the parser.
    return externalxml::parse(text, length);
}

// Keeps the bytes of a file that could not be read as a bank beside it, under a name a user finds
// ("registers.xml.unreadable-20261214-175900"), before anything is written over it. A copy that did
// not land whole (a full disk) is not left behind.
bool keepUnreadableFile(const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    auto kept = file.getSiblingFile(file.getFileName() + ".unreadable-" + stamp);
    if (kept.exists())
        kept = kept.getNonexistentSibling(false);
    if (file.copyFileTo(kept) && kept.getSize() == file.getSize())
        return true;
    kept.deleteFile();
    return false;
}

// A bank as we write it, whole: the root "REGISTERS", closed, holding "R" registers with numbers
// 0 to 9 and nothing else. Anything less is read for what registers it holds, but its bytes are kept
// before it is written over: a foreign document, a file cut short.
bool isWholeBank(const juce::XmlElement& xml, bool closed)
{
    if (!closed || !xml.hasTagName("REGISTERS"))
        return false;
    std::array<bool, RegisterBank::kNumRegisters> seen{};
    for (const auto* child : xml.getChildIterator())
    {
        const int index = child->getIntAttribute("i", -1);
        if (!child->hasTagName("R") || index < 0 || index >= RegisterBank::kNumRegisters ||
            seen[(size_t)index])
            return false;
        seen[(size_t)index] = true;
    }
    return true;
}

// The file a link names, followed to the end, so that a bank kept elsewhere (a synced folder) is
// written where it lies and the link stays a link. A loop of links is left as it is.
juce::File followLinks(juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();
    return file;
}

// The temporary files of writes that never finished (a process killed in the middle of one), as
// the framework names them: "registers_temp<hex>.xml". Removed only while holding the lock, and
// only when older than any write under way could be.
void removeAbandonedTemporaryFiles(const juce::File& file)
{
    constexpr juce::int64 kAbandonedAfterMs = 60 * 1000;
    const auto prefix = file.getFileNameWithoutExtension() + "_temp";
    const auto now = juce::Time::getCurrentTime();
    const auto candidates = file.getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                     prefix + "*" + file.getFileExtension());
    for (const auto& temporary : candidates)
    {
        const auto number = temporary.getFileNameWithoutExtension().substring(prefix.length());
        if (number.isNotEmpty() && number.containsOnly("0123456789abcdef") &&
            (now - temporary.getLastModificationTime()).inMilliseconds() >= kAbandonedAfterMs)
            temporary.deleteFile();
    }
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
    bool isHeld() const { return locked; }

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
    if (lock.isHeld())
        removeAbandonedTemporaryFiles(followLinks(file));
    auto onDisk = bank.lastKnownFile();
    if (auto xml = readRegistersXml(file))
        RegisterBank::applyTree(onDisk, juce::ValueTree::fromXml(*xml));
    bank.takeFromFile(onDisk);
}

bool RegistersFile::save(RegisterBank& bank) const
{
    const auto target = followLinks(file);
    target.getParentDirectory().createDirectory();

    const RegistersFileLock lock;
    if (lock.isHeld())
        removeAbandonedTemporaryFiles(target);

    // A bank the user made read-only is not replaced behind their back: the store fails and says so.
    if (target.exists() && !target.hasWriteAccess())
        return false;

    // Other instances and processes may have stored registers since this bank last saw the file:
    // the file gets what it holds now plus this instance's own stores and clears, nothing else. The
    // project's registers stay the project's. A file that is not a whole bank is never written over
    // unless its bytes are kept.
    auto onDisk = bank.lastKnownFile();
    bool closed = false;
    const auto xml = readRegistersXml(target, &closed);
    if (xml != nullptr)
        RegisterBank::applyTree(onDisk, juce::ValueTree::fromXml(*xml));
    if ((xml != nullptr ? !isWholeBank(*xml, closed) : target.getSize() > 0) && !keepUnreadableFile(target))
        return false;
    bank.takeFromFile(onDisk);

    auto merged = onDisk;
    for (int i = 0; i < RegisterBank::kNumRegisters; ++i)
        if (bank.changedHere()[(size_t)i])
            merged[(size_t)i] = bank[i];

    // One that failed to land stays owed and is written again with the next store or clear.
    if (auto written = RegisterBank::registersToTree(merged).createXml())
        if (replaceFileWhole(target, written->toString()))
        {
            bank.markWritten(merged);
            return true;
        }
    return false;
}
