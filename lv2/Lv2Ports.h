#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

// What the LV2 bundle's Turtle files and its module agree on: URIs, port numbers and the order of
// the control ports. The control ports are the processor's parameters as HostParameters lists them,
// each named by its ID, then the program control.
namespace lv2ports
{
// The plug-in's identity for LV2 hosts and saved sessions; the build defines it.
inline constexpr const char* kPluginUri = VORLANTHUS_LV2_URI;
inline const juce::String kUiUri = juce::String(VORLANTHUS_LV2_URI) + ":UI";
// The state's key: the processor's state chunk as base64 text (an atom:String with its zero byte).
inline const juce::String kStateKey = juce::String(VORLANTHUS_LV2_URI) + ":StateString";
// A preset's key: the host program to select (an atom:Int).
inline const juce::String kProgramKey = juce::String(VORLANTHUS_LV2_URI) + ":Program";

// Presets are numbered from 1, in two digits: hosts that list presets in the order of their URIs
// then list them in program order.
inline juce::String presetUri(int programIndex)
{
    return juce::String(VORLANTHUS_LV2_URI) + ":preset" + juce::String(programIndex + 1).paddedLeft('0', 2);
}

// Earlier bundles named the first nine presets with one digit; sessions and scripts may still
// name them so, and those URIs still load the same presets. Empty from the tenth preset on, where
// both forms are the same.
inline juce::String singleDigitPresetUri(int programIndex)
{
    return programIndex < 9 ? juce::String(VORLANTHUS_LV2_URI) + ":preset" + juce::String(programIndex + 1)
                            : juce::String();
}

inline constexpr uint32_t kAudioIn1 = 0;
inline constexpr uint32_t kAudioIn2 = 1;
inline constexpr uint32_t kAudioOut1 = 2;
inline constexpr uint32_t kAudioOut2 = 3;
inline constexpr uint32_t kFirstControl = 4;

// The host program as a control of its own, after the parameters' ports: a host that applies a
// preset's port values alone (and not its state) still selects the preset's program. Not a
// parameter of the processor; its ID is its port's symbol and its labels are the program names.
// Its default is the program a new instance starts with.
inline constexpr size_t kOwnControls = 1;
inline std::unique_ptr<juce::AudioParameterInt> makeProgramControl(juce::AudioProcessor& processor)
{
    return std::make_unique<juce::AudioParameterInt>(juce::ParameterID{"program", 1}, "Program", 0,
                                                     processor.getNumPrograms() - 1, 0);
}
} // namespace lv2ports
