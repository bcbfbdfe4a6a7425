// The front-panel model: programs and variations, as the host and the keypad select them.
#include "VorlanthusProcessor.h"

void VorlanthusProcessor::loadVariation(int newProgram, int newVariation)
{
    loadingGuard.exchange(true);
    program = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    variation = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    engineProgram.exchange(program);

    const auto& v = vl::kPrograms[program].variations[variation];
    setParam("size", (float)v.size);
    setParam("rtime", v.rt);
    setParam("predelay", (float)v.predelay);
    setParam("preecho", v.preecho ? 1.0f : 0.0f);
    setParam("diffusion", (float)v.diffusion);
    setParam("rtlow", (float)v.rtLow);
    setParam("rthigh", (float)v.rtHigh);
    setParam("rolloff", (float)v.rolloff);
    loadingGuard.exchange(false);

    currentRegister = -1;
    modified.exchange(false);
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

int VorlanthusProcessor::getNumPrograms()
{
    return vl::kNumPrograms * vl::kNumVariations;
}

int VorlanthusProcessor::getCurrentProgram()
{
    return program * vl::kNumVariations + variation;
}

void VorlanthusProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= getNumPrograms() || index == getCurrentProgram())
        return;
    loadVariation(index / vl::kNumVariations, index % vl::kNumVariations);
}

const juce::String VorlanthusProcessor::getProgramName(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    const int p = index / vl::kNumVariations;
    const int v = index % vl::kNumVariations;
    return juce::String(p + 1) + "." + juce::String(v) + " " + vl::kPrograms[p].variations[v].name;
}

void VorlanthusProcessor::changeProgramName(int, const juce::String&) {}

void VorlanthusProcessor::handleAsyncUpdate()
{
    programStepPending.exchange(false);
}

void VorlanthusProcessor::programStep() {}

void VorlanthusProcessor::pressKey(const juce::String&) {}

VorlanthusProcessor::Display VorlanthusProcessor::composeDisplay(juce::uint32) const
{
    return {};
}

void VorlanthusProcessor::cycleButton(const juce::String&) {}

void VorlanthusProcessor::turnEncoder(int, int) {}
