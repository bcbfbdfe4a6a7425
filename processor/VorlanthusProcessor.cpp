// Identity, lifecycle and the parameter set of the processor.
#include "VorlanthusProcessor.h"

#include <cmath>

namespace
{
const juce::StringArray kDiffNames{"LOW", "MED", "HIGH"};
const juce::StringArray kRtLowNames{"x1.5", "x1", "x.5"};
const juce::StringArray kRtHighNames{"x1", "x.5", "x.25"};
const juce::StringArray kRollNames{"LOW", "MED", "HIGH"};
const juce::StringArray kMixNames{"STEREO", "LEFT MONO", "L+R MONO"};
} // namespace

const std::array<const char*, 9> VorlanthusProcessor::kListenedIds{
    "predelay", "rtime", "size", "preecho", "diffusion", "rtlow", "rthigh", "rolloff", "progstep"};

VorlanthusProcessor::VorlanthusProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "VORLANTHUS", createLayout())
{
    rawPredelay = parameters.getRawParameterValue("predelay");
    rawRtime = parameters.getRawParameterValue("rtime");
    rawSize = parameters.getRawParameterValue("size");
    rawPreecho = parameters.getRawParameterValue("preecho");
    rawDiffusion = parameters.getRawParameterValue("diffusion");
    rawRtLow = parameters.getRawParameterValue("rtlow");
    rawRtHigh = parameters.getRawParameterValue("rthigh");
    rawRolloff = parameters.getRawParameterValue("rolloff");
    rawInMix = parameters.getRawParameterValue("inmix");
    rawInLevel = parameters.getRawParameterValue("inlevel");
    rawOutMix = parameters.getRawParameterValue("outmix");
    rawTrimL = parameters.getRawParameterValue("trimL");
    rawTrimR = parameters.getRawParameterValue("trimR");
    rawInMute = parameters.getRawParameterValue("inmute");
    rawRtPedal = parameters.getRawParameterValue("rtpedal");
    rawPower = parameters.getRawParameterValue("power");

    for (auto* id : kListenedIds)
        parameters.addParameterListener(id, this);

    loadRegistersFromDisk();
    loadVariation(0, 0);
}

VorlanthusProcessor::~VorlanthusProcessor()
{
    cancelPendingUpdate();
    for (auto* id : kListenedIds)
        parameters.removeParameterListener(id, this);
}

juce::String VorlanthusProcessor::reverbTimeText(float seconds)
{
    // Compared in single precision like the parameter value itself, so 9.95 reads "10 s".
    if (seconds >= 98.5f)
        return "Infinite";
    if (seconds < 9.95f)
        return juce::String(seconds, 1) + " s";
    return juce::String((int)std::round(seconds)) + " s";
}

juce::AudioProcessorValueTreeState::ParameterLayout VorlanthusProcessor::createLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    auto floatParam = [](const char* id, const char* name, float start, float end, float interval,
                         float defaultValue, const char* unit)
    {
        return std::make_unique<AudioParameterFloat>(
            ParameterID{id, 1}, name, NormalisableRange<float>(start, end, interval, 1.0f), defaultValue,
            AudioParameterFloatAttributes().withLabel(unit));
    };
    auto choiceParam = [](const char* id, const char* name, const StringArray& labels, int defaultIndex) {
        return std::make_unique<AudioParameterChoice>(ParameterID{id, 1}, name, labels, defaultIndex);
    };
    auto boolParam = [](const char* id, const char* name, bool defaultValue) {
        return std::make_unique<AudioParameterBool>(ParameterID{id, 1}, name, defaultValue);
    };

    layout.add(floatParam("predelay", "Pre-Delay", 0.0f, 999.0f, 1.0f, 21.0f, "ms"));
    layout.add(std::make_unique<AudioParameterFloat>(
        ParameterID{"rtime", 1}, "Reverb Time", NormalisableRange<float>(0.1f, 99.0f, 0.0f, 0.35f), 2.5f,
        AudioParameterFloatAttributes().withStringFromValueFunction([](float value, int)
                                                                    { return reverbTimeText(value); })));
    layout.add(std::make_unique<AudioParameterInt>(ParameterID{"size", 1}, "Size", 1, 99, 53,
                                                   AudioParameterIntAttributes().withLabel("m")));
    layout.add(boolParam("preecho", "Pre-Echoes", true));
    layout.add(choiceParam("diffusion", "Diffusion", kDiffNames, 2));
    layout.add(choiceParam("rtlow", "RT Contour Low (100 Hz)", kRtLowNames, 1));
    layout.add(choiceParam("rthigh", "RT Contour High (10 kHz)", kRtHighNames, 1));
    layout.add(choiceParam("rolloff", "Rolloff", kRollNames, 2));
    layout.add(choiceParam("inmix", "Input Mix", kMixNames, 0));
    layout.add(floatParam("inlevel", "Input Level", 0.0f, 10.0f, 0.0f, 5.0f, ""));
    layout.add(floatParam("outmix", "Output Mix", 0.0f, 10.0f, 0.0f, 4.0f, ""));
    layout.add(floatParam("trimL", "Out Level L", -20.0f, 6.0f, 0.0f, 0.0f, "dB"));
    layout.add(floatParam("trimR", "Out Level R", -20.0f, 6.0f, 0.0f, 0.0f, "dB"));
    layout.add(boolParam("inmute", "Input Mute (footswitch)", false));
    layout.add(floatParam("rtpedal", "Reverb Time Pedal", 0.0f, 1.0f, 0.0f, 1.0f, ""));
    layout.add(boolParam("progstep", "Program Step (footswitch)", false));
    layout.add(boolParam("power", "Power", true));
    return layout;
}

void VorlanthusProcessor::setParam(const juce::String& id, float plainValue)
{
    auto* param = parameters.getParameter(id);
    if (param == nullptr || !std::isfinite(plainValue))
        return;
    const float normalised = param->convertTo0to1(plainValue);
    param->setValue(normalised);
    param->sendValueChangedMessageToListeners(normalised);
}

void VorlanthusProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == "progstep")
    {
        // A restore or program load writing the footswitch is not a press of it.
        if (newValue > 0.5f && !loadingGuard.load())
        {
            programStepPending.exchange(true);
            triggerAsyncUpdate();
        }
        return;
    }
    if (!loadingGuard.load())
        modified.exchange(true);
}

const juce::String VorlanthusProcessor::getName() const
{
    return "Vorlanthus 2000";
}

void VorlanthusProcessor::releaseResources() {}

double VorlanthusProcessor::getTailLengthSeconds() const
{
    return 20.0;
}

bool VorlanthusProcessor::acceptsMidi() const
{
    return false;
}

bool VorlanthusProcessor::producesMidi() const
{
    return false;
}

bool VorlanthusProcessor::hasEditor() const
{
    return true;
}

bool VorlanthusProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlanthusProcessor();
}
