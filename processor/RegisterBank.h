#pragma once

#include "engine/Programs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// One user memory: a program, a variation and a complete voicing.
struct Register
{
    bool used = false;
    int prog = 0;
    int var = 0;
    int size = vl::kInitialVariation.size;
    int pd = vl::kInitialVariation.predelay;
    int diff = vl::kInitialVariation.diffusion;
    int rl = vl::kInitialVariation.rtLow;
    int rh = vl::kInitialVariation.rtHigh;
    int ro = vl::kInitialVariation.rolloff;
    float rt = vl::kInitialVariation.rt;
    bool pe = vl::kInitialVariation.preecho;
};

// A factory variation's voicing in a register's fields (not marked used, program and variation 0).
Register voicingOf(const vl::VariationDef& variation);

// The ten registers of one instance, and their one serialised form, the "REGISTERS" tree, which the
// registers file and the plug-in state both carry. Message thread only, but for published().
//
// A register is the computer's (read from the shared registers file), the project's (restored from a
// state) or this instance's own (stored or cleared here). The project's stay as the project had them
// until this instance stores or clears them; only this instance's own changes are owed to the file.
class RegisterBank
{
public:
    static constexpr int kNumRegisters = 10;
    using Registers = std::array<Register, kNumRegisters>;
    using Flags = std::array<bool, kNumRegisters>;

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

    juce::ValueTree registersToTree() const { return registersToTree(registers); }
    static juce::ValueTree registersToTree(const Registers& source);
    // Takes every register the tree holds; registers it lacks stay as they are. Returns the indices
    // it took.
    Flags registersFromTree(const juce::ValueTree& tree);
    // The same onto any array of registers.
    static Flags applyTree(Registers& target, const juce::ValueTree& tree);

    // A state's registers: they become the project's, owed to no file.
    void restoreFromProject(const juce::ValueTree& tree);
    const Flags& fromProject() const { return projectRegisters; }

    // What the registers file held when last read or written, as far as this instance knows.
    const Registers& lastKnownFile() const { return fileRegisters; }
    // The file's current registers: taken for every register that is neither the project's nor
    // owed to the file.
    void takeFromFile(const Registers& onDisk);
    // Registers this instance stored or cleared that have not reached the registers file yet.
    const Flags& changedHere() const { return pendingForFile; }
    // The file now holds `written`: nothing is owed any more.
    void markWritten(const Registers& written);

    // Replaces a register without owing it to the file.
    void set(int index, const Register& r);

    // The registers as of their last change, for a host thread saving the state: any thread. The
    // lock is held only for the copy.
    Registers published() const;

private:
    void publish();

    Registers registers{};
    Registers publishedRegisters{};
    juce::SpinLock publishedLock;
    Registers fileRegisters{};
    Flags pendingForFile{};
    Flags projectRegisters{};
};

// A number read from a file or a state; "nan", "inf" and values beyond float range count as absent.
float finiteFloatProperty(const juce::ValueTree& tree, const juce::Identifier& name, float absentValue);

// A property's value as a number. Text with an exponent of five digits or more, far beyond any range
// here, reads as not a number: the framework's reader would overflow an int on it.
double propertyAsDouble(const juce::var& value);

// True for a finite number, or text that is one written in decimals (as every version writes them);
// false for other text, empty text, hex and "nan" or "inf", which the framework reads as 0 or worse.
bool readsAsFiniteNumber(const juce::var& value);
