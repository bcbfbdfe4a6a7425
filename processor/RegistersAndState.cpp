// Registers, the registers file and the plug-in state.
#include "VorlanthusProcessor.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier kRegistersType{"REGISTERS"};
const juce::Identifier kRegisterType{"R"};

// A real bank is about 1.2 kB; anything far larger is not ours and is not read at all.
constexpr juce::int64 kMaxRegistersFileBytes = 1 << 20;

// Long enough for any real write by another process, short enough not to freeze the panel.
constexpr int kRegistersLockTimeoutMs = 2000;

// A number read from a file or a state; "nan", "inf" and values beyond float range count as absent.
float finiteFloatProperty(const juce::ValueTree& tree, const juce::Identifier& name, float absentValue)
{
    if (!tree.hasProperty(name))
        return absentValue;
    const double value = tree.getProperty(name);
    if (!std::isfinite(value) || std::abs(value) > (double)std::numeric_limits<float>::max())
        return absentValue;
    return (float)value;
}

std::unique_ptr<juce::XmlElement> readRegistersXml(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() > kMaxRegistersFileBytes)
        return {};
    juce::MemoryBlock content;
    in.readIntoMemoryBlock(content, (juce::pointer_sized_int)kMaxRegistersFileBytes + 1);
    if ((juce::int64)content.getSize() > kMaxRegistersFileBytes)
        return {};
    juce::MemoryInputStream text(content, false);
    return juce::parseXML(text.readEntireStreamAsString());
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
} // namespace

juce::ValueTree VorlanthusProcessor::registersToTree() const
{
    juce::ValueTree tree(kRegistersType);
    for (int i = 0; i < kNumRegisters; ++i)
    {
        const auto& r = registers[(size_t)i];
        juce::ValueTree child(kRegisterType);
        child.setProperty("i", i, nullptr);
        child.setProperty("used", r.used, nullptr);
        child.setProperty("prog", r.prog, nullptr);
        child.setProperty("var", r.var, nullptr);
        child.setProperty("size", r.size, nullptr);
        child.setProperty("rt", (double)r.rt, nullptr);
        child.setProperty("pd", r.pd, nullptr);
        child.setProperty("pe", r.pe, nullptr);
        child.setProperty("diff", r.diff, nullptr);
        child.setProperty("rl", r.rl, nullptr);
        child.setProperty("rh", r.rh, nullptr);
        child.setProperty("ro", r.ro, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}

void VorlanthusProcessor::registersFromTree(const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        const int index = child.getProperty("i", -1);
        if (index < 0 || index >= kNumRegisters)
            continue;

        auto& r = registers[(size_t)index];
        r.used = child.getProperty("used", false);
        r.prog = juce::jlimit(0, vl::kNumPrograms - 1, (int)child.getProperty("prog", 0));
        r.var = juce::jlimit(0, vl::kNumVariations - 1, (int)child.getProperty("var", 0));
        r.size = child.getProperty("size", 20);
        r.rt = finiteFloatProperty(child, "rt", 2.0f);
        r.pd = child.getProperty("pd", 0);
        r.pe = child.getProperty("pe", false);
        r.diff = juce::jlimit(0, 2, (int)child.getProperty("diff", 2));
        r.rl = juce::jlimit(0, 2, (int)child.getProperty("rl", 1));
        r.rh = juce::jlimit(0, 2, (int)child.getProperty("rh", 1));
        r.ro = juce::jlimit(0, 2, (int)child.getProperty("ro", 2));
    }
}

juce::File VorlanthusProcessor::registersFile() const
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Fallowcrest")
        .getChildFile("Vorlanthus 2000")
        .getChildFile("registers.xml");
}

void VorlanthusProcessor::loadRegistersFromDisk()
{
    const auto file = registersFile();
    const RegistersFileLock lock;
    if (auto xml = readRegistersXml(file))
        registersFromTree(juce::ValueTree::fromXml(*xml));
}

void VorlanthusProcessor::saveRegistersToDisk()
{
    const auto file = registersFile();
    file.getParentDirectory().createDirectory();

    const RegistersFileLock lock;

    // Other instances and processes may have stored registers since this bank was read: take
    // theirs, keep only what this instance changed itself, and write the merged bank.
    const auto ownBank = registers;
    if (auto xml = readRegistersXml(file))
        registersFromTree(juce::ValueTree::fromXml(*xml));
    for (size_t i = 0; i < registers.size(); ++i)
        if (registersChangedHere[i])
            registers[i] = ownBank[i];

    // Once in the file, a change is no longer held against a later store by another instance;
    // one that failed to land is written again with the next store or clear.
    if (auto xml = registersToTree().createXml())
        if (xml->writeTo(file))
            registersChangedHere.fill(false);
}

void VorlanthusProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty("program", program, nullptr);
    state.setProperty("variation", variation, nullptr);
    state.setProperty("register", currentRegister, nullptr);
    state.setProperty("modified", modified.load(), nullptr);
    state.setProperty("uiScale3", (double)uiScale, nullptr);

    const auto staleRegisters = state.getChildWithName(kRegistersType);
    if (staleRegisters.isValid())
        state.removeChild(staleRegisters, nullptr);
    state.appendChild(registersToTree(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void VorlanthusProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    const auto savedRegisters = tree.getChildWithName(kRegistersType);
    if (savedRegisters.isValid())
    {
        registersFromTree(savedRegisters);
        // Restored registers are the project's, not this instance's own edits.
        for (const auto& child : savedRegisters)
        {
            const int index = child.getProperty("i", -1);
            if (index >= 0 && index < kNumRegisters)
                registersChangedHere[(size_t)index] = false;
        }
        tree.removeChild(savedRegisters, nullptr);
    }

    // A non-finite value would pass the range clamp into the audio path; treat it as absent.
    for (auto child : tree)
        if (child.hasType("PARAM") && child.hasProperty("value") &&
            !std::isfinite((double)child.getProperty("value")))
            child.removeProperty("value", nullptr);

    loadingGuard.exchange(true);
    program = juce::jlimit(0, vl::kNumPrograms - 1, (int)tree.getProperty("program", 0));
    variation = juce::jlimit(0, vl::kNumVariations - 1, (int)tree.getProperty("variation", 0));
    engineProgram.exchange(program);

    parameters.replaceState(tree);
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto child = parameters.state.getChildWithProperty("id", ranged->getParameterID());
        if (child.isValid() && child.hasProperty("value"))
            setParam(ranged->getParameterID(), (float)(double)child.getProperty("value"));
    }
    loadingGuard.exchange(false);

    const int savedRegister = tree.getProperty("register", -1);
    currentRegister = savedRegister < 0 ? -1 : juce::jmin(savedRegister, kNumRegisters - 1);
    modified.store((bool)tree.getProperty("modified", false));
    uiScale = finiteFloatProperty(tree, "uiScale3", 0.0f);
}
