// Registers, the registers file and the plug-in state.
#include "VorlanthusProcessor.h"

juce::ValueTree VorlanthusProcessor::registersToTree() const
{
    return juce::ValueTree("REGISTERS");
}

void VorlanthusProcessor::registersFromTree(const juce::ValueTree&) {}

void VorlanthusProcessor::saveRegistersToDisk() {}

void VorlanthusProcessor::getStateInformation(juce::MemoryBlock&) {}

void VorlanthusProcessor::setStateInformation(const void*, int) {}
