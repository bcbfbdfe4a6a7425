// The register bank and its tree form.
#include "processor/RegisterBank.h"

#include <cmath>
#include <limits>

namespace
{
// Keeps the working set of registers and merges into it what is stored, what a project carries and
// what the registers file holds. Two marks per register settle conflicts: pendingForFile for a
// change not yet written, projectRegisters for contents restored from a project. takeFromFile
// passes over registers with either mark. Changes to the set end in publish, which copies it under
// a lock for published to hand out.
const juce::Identifier kRegistersType{"REGISTERS"};
const juce::Identifier kRegisterType{"R"};
} // namespace

Register voicingOf(const vl::VariationDef& variation)
{
    // Only the eight voicing fields are filled; used, prog and var keep the defaults of Register,
    // so a caller that stores the result must set them itself.
    Register voicing;
    voicing.size = variation.size;
    voicing.rt = variation.rt;
    voicing.pd = variation.predelay;
    voicing.pe = variation.preecho;
    voicing.diff = variation.diffusion;
    voicing.rl = variation.rtLow;
    voicing.rh = variation.rtHigh;
    voicing.ro = variation.rolloff;
    return voicing;
}

float finiteFloatProperty(const juce::ValueTree& tree, const juce::Identifier& name, float absentValue)
{
    if (!tree.hasProperty(name))
        return absentValue;
    const double value = propertyAsDouble(tree.getProperty(name));
    // A finite double can still be too large for a float, such as 1e39, so the range is checked
    // before the cast.
    if (!std::isfinite(value) || std::abs(value) > (double)std::numeric_limits<float>::max())
        return absentValue;
    return (float)value;
}

double propertyAsDouble(const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        const int exponent = text.indexOfAnyOf("eE");
        if (exponent >= 0)
        {
            // Signs and leading zeros are dropped so that only significant exponent digits count:
            // "1e00005" leaves one digit and is converted, while "1e12345" leaves five and gives
            // NaN. "1e-12345" gives NaN too, although its value is close to 0.
            const auto digits =
                text.substring(exponent + 1).trimCharactersAtStart("+-").trimCharactersAtStart("0");
            int count = 0;
            while (count < digits.length() && juce::CharacterFunctions::isDigit(digits[count]))
                ++count;
            if (count > 4)
                return std::numeric_limits<double>::quiet_NaN();
        }
    }
    return (double)value;
}

bool readsAsFiniteNumber(const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        // c points into text's own storage, so text has to stay alive and unchanged during the
        // scan.
        auto* c = text.toRawUTF8();
        if (*c == '+' || *c == '-')
            ++c;
        int digits = 0;
        for (; juce::CharacterFunctions::isDigit(*c); ++c)
            ++digits;
        if (*c == '.')
            for (++c; juce::CharacterFunctions::isDigit(*c); ++c)
                ++digits;
        // At least one digit is needed on either side of the point: "5." and ".5" pass, while "."
        // and empty text fail.
        if (digits == 0)
            return false;
        if (*c == 'e' || *c == 'E')
        {
            ++c;
            if (*c == '+' || *c == '-')
                ++c;
            if (!juce::CharacterFunctions::isDigit(*c))
                return false;
            while (juce::CharacterFunctions::isDigit(*c))
                ++c;
        }
        // Anything left over fails the whole text, so "12abc" is refused although a plain
        // conversion would read 12.
        if (*c != 0)
            return false;
    }
    else if (!(value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return false;
    // Well-formed text can still be out of range: "1e999" passes the scan but is not finite as a
    // double.
    return std::isfinite(propertyAsDouble(value));
}

void RegisterBank::store(int index, const Register& r)
{
    registers[(size_t)index] = r;
    // The pending mark keeps takeFromFile from replacing this register before markWritten. The
    // project mark goes because the contents no longer come from the project. The index is not
    // checked and must be within the bank.
    pendingForFile[(size_t)index] = true;
    projectRegisters[(size_t)index] = false;
    publish();
}

void RegisterBank::set(int index, const Register& r)
{
    // Leaves both marks as they are, so the next takeFromFile replaces an unmarked register set
    // this way.
    registers[(size_t)index] = r;
    publish();
}

RegisterBank::Registers RegisterBank::published() const
{
    const juce::SpinLock::ScopedLockType lock(publishedLock);
    return publishedRegisters;
}

void RegisterBank::publish()
{
    // The lock covers only the published copy. A reader gets the whole set from before or after a
    // change, never a mix.
    const juce::SpinLock::ScopedLockType lock(publishedLock);
    publishedRegisters = registers;
}

void RegisterBank::clear(int index)
{
    // Goes through store so that the clearing counts as a change for the file; otherwise the next
    // takeFromFile would bring the old contents back.
    store(index, Register{});
}

void RegisterBank::restoreFromProject(const juce::ValueTree& tree)
{
    const auto taken = registersFromTree(tree);
    for (size_t i = 0; i < taken.size(); ++i)
        if (taken[i])
        {
            // Contents from the project are not a change to write to the file, and they replace
            // any that was waiting. Registers the tree did not carry keep their marks.
            pendingForFile[i] = false;
            projectRegisters[i] = true;
        }
}

void RegisterBank::takeFromFile(const Registers& onDisk)
{
    // Keeps the file's contents whole, including registers that the loop below does not take over.
    fileRegisters = onDisk;
    for (size_t i = 0; i < registers.size(); ++i)
        if (!pendingForFile[i] && !projectRegisters[i])
            registers[i] = onDisk[i];
    publish();
}

void RegisterBank::markWritten(const Registers& written)
{
    fileRegisters = written;
    // Clears the mark of every register, so written must already hold all pending changes. The
    // project marks stay.
    pendingForFile.fill(false);
}

juce::ValueTree RegisterBank::registersToTree(const Registers& source)
{
    juce::ValueTree tree(kRegistersType);
    // Unused registers are written too, so reading the tree back also empties a register that was
    // in use in the target.
    for (int i = 0; i < kNumRegisters; ++i)
    {
        const auto& r = source[(size_t)i];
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

RegisterBank::Flags RegisterBank::registersFromTree(const juce::ValueTree& tree)
{
    const auto taken = applyTree(registers, tree);
    publish();
    return taken;
}

RegisterBank::Flags RegisterBank::applyTree(Registers& target, const juce::ValueTree& tree)
{
    Flags taken{};
    for (const auto& child : tree)
    {
        const int index = child.getProperty("i", -1);
        if (index < 0 || index >= kNumRegisters)
            continue;

        // Registers without a child keep what the target had, and when two children carry the same
        // index the later one wins.
        auto& r = target[(size_t)index];
        r.used = child.getProperty("used", false);
        r.prog = juce::jlimit(0, vl::kNumPrograms - 1, (int)child.getProperty("prog", 0));
        r.var = juce::jlimit(0, vl::kNumVariations - 1, (int)child.getProperty("var", 0));
        r.size = child.getProperty("size", 20);
        r.rt = finiteFloatProperty(child, "rt", 2.0f);
        r.pd = child.getProperty("pd", 0);
        r.pe = child.getProperty("pe", false);
        // The choice fields are limited to the three labels each has, so a stored 7 becomes 2.
        r.diff = juce::jlimit(0, 2, (int)child.getProperty("diff", 2));
        r.rl = juce::jlimit(0, 2, (int)child.getProperty("rl", 1));
        r.rh = juce::jlimit(0, 2, (int)child.getProperty("rh", 1));
        r.ro = juce::jlimit(0, 2, (int)child.getProperty("ro", 2));
        taken[(size_t)index] = true;
    }
    return taken;
}
