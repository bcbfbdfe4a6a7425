// Recall, store and clear of the user registers, with the messages the register display shows.
#include "VorlanthusProcessor.h"

// Recalls, stores and clears registers, ignoring an index outside the bank. Recalling an empty
// register just flashes "--" for a second and leaves the selection alone. Store and clear change
// the bank, mark the register as changed here, save, and then set the text to flash.
void VorlanthusProcessor::recallRegister(int index)
{
    if (index < 0 || index >= kNumRegisters)
        return;
    const auto& r = registers[(size_t)index];
    if (!r.used)
    {
        flashProgramText = {};
        flashRegisterText = "--";
        flashUntilMs = panelClock() + 1000;
        return;
    }

    applySelection(r.prog, r.var, r);

    currentRegister = index;
    modified.store(false);
}

void VorlanthusProcessor::storeRegister(int index)
{
    if (index < 0 || index >= kNumRegisters)
        return;
    auto& r = registers[(size_t)index];
    r.used = true;
    r.prog = program;
    r.var = variation;
    // What the engine plays, not raw values the program's limits would override.
    r.size = effSize();
    r.rt = effRT();
    r.pd = effPredelay();
    r.pe = rawPreecho->load() > 0.5f;
    r.diff = (int)rawDiffusion->load();
    r.rl = (int)rawRtLow->load();
    r.rh = (int)rawRtHigh->load();
    r.ro = (int)rawRolloff->load();

    currentRegister = index;
    modified.store(false);

    // Must precede the save, which reads the file's registers over the bank and puts back only the
    // marked ones; unmarked, this store could be lost.
    registersChangedHere[(size_t)index] = true;
    saveRegistersToDisk();

    // Read after the save, whose wait for the file lock can outlast the 1200 ms flash.
    const auto now = panelClock();
    flashProgramText = {};
    flashRegisterText = juce::String(index);
    flashUntilMs = now + 1200;
    flashBlinkUntilMs = now + 1200;
}

void VorlanthusProcessor::clearRegister(int index)
{
    if (index < 0 || index >= kNumRegisters)
        return;
    registers[(size_t)index] = Register{};
    if (currentRegister == index)
        currentRegister = -1;

    registersChangedHere[(size_t)index] = true;
    saveRegistersToDisk();

    flashProgramText = {};
    flashRegisterText = "c" + juce::String(index);
    flashUntilMs = panelClock() + 1000;
}
