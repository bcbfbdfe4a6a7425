// Registers, the registers file and the plug-in state.
#include "VorlanthusProcessor.h"

void VorlanthusProcessor::getStateInformation(juce::MemoryBlock&) {}

void VorlanthusProcessor::setStateInformation(const void*, int) {}
