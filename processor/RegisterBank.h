#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// One user memory: a program, a variation and a complete voicing.
struct Register
{
    bool used = false;
    int prog = 0;
    int var = 0;
    int size = 53;
    int pd = 21;
    int diff = 2;
    int rl = 1;
    int rh = 1;
    int ro = 2;
    float rt = 2.5f;
    bool pe = true;
};

// The ten registers of one instance, and their one serialised form, the "REGISTERS" tree, which the
// registers file and the plug-in state both carry. Message thread only.
class RegisterBank
{
public:
    static constexpr int kNumRegisters = 10;
    using Registers = std::array<Register, kNumRegisters>;

    // Index must lie in 0 to kNumRegisters - 1.
    const Register& operator[](int index) const { return registers[(size_t)index]; }
    const Registers& all() const { return registers; }
    bool isUsed(int index) const
    {
        return index >= 0 && index < kNumRegisters && registers[(size_t)index].used;
    }

    // A store or clear by this instance: the register changes and is owed to the registers file.
    void store(int index, const Register& r);
    void clear(int index);

    juce::ValueTree registersToTree() const;
    // Takes every register the tree holds; registers it lacks stay as they are. Returns the indices
    // it took.
    std::array<bool, kNumRegisters> registersFromTree(const juce::ValueTree& tree);

    // Registers this instance stored or cleared that have not reached the registers file yet.
    const std::array<bool, kNumRegisters>& changedHere() const { return pendingForFile; }
    void markWritten() { pendingForFile.fill(false); }
    void markNotOwed(int index) { pendingForFile[(size_t)index] = false; }

    // Replaces a register without owing it to the file (what was read from a file or a state).
    void set(int index, const Register& r) { registers[(size_t)index] = r; }

private:
    Registers registers{};
    std::array<bool, kNumRegisters> pendingForFile{};
};

// A number read from a file or a state; "nan", "inf" and values beyond float range count as absent.
float finiteFloatProperty(const juce::ValueTree& tree, const juce::Identifier& name, float absentValue);
