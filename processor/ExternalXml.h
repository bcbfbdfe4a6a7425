#pragma once

// XML that comes from outside the plug-in (the registers file, the host's saved state) is checked
// before the framework's parser sees it: that parser recurses once per nesting level (a deeply nested
// document overflows the stack), expands DTD entities (exponentially, and from files named by the
// document) and reads a file whole. None of this belongs in a registers file or a state.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace externalxml
{
// No real bank comes near this; larger files are refused without being read.
constexpr juce::int64 kMaxRegistersFileBytes = 1024 * 1024;
// Our documents nest three levels deep; the margin is for foreign children a state may carry.
constexpr int kMaxNesting = 64;

// True when the text holds no NUL byte, no DTD and no element nested deeper than kMaxNesting.
bool isSafeToParse(const char* text, std::size_t length);

// Parses text that passed isSafeToParse; null for anything else or for text that is not XML.
std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t length);

// Reads and parses the registers file: null when it is missing, unreadable, larger than
// kMaxRegistersFileBytes or not safe to parse.
std::unique_ptr<juce::XmlElement> parseRegistersFile(const juce::File& file);
} // namespace externalxml
