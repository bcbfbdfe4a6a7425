// The parameter table as the host sees it.
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Declares the parameters the host sees, hands out direct pointers to their live values, and puts
// reverb times on a grid shared by text, displays and encoder. The labels below are in index
// order, and that index is the raw value of a choice parameter. The parameter state must be built
// from createLayout before RawParameters::from looks its ids up, and the same ids serve find, so a
// rename has to be made in all of them. Every conversion of a reverb time goes through
// reverbTimeStep, which keeps what is shown and what is snapped in agreement.
const juce::StringArray kDiffNames{"LOW", "MED", "HIGH"};
const juce::StringArray kRtLowNames{"x1.5", "x1", "x.5"};
const juce::StringArray kRtHighNames{"x1", "x.5", "x.25"};
const juce::StringArray kRollNames{"LOW", "MED", "HIGH"};
const juce::StringArray kMixNames{"STEREO", "LEFT MONO", "L+R MONO"};
} // namespace

namespace parameterTable
{
namespace
{
// The float steps below a half that still count as the half. The normalised round trip of the
// factory times lands at most 8 steps low.
constexpr int kTieSteps = 16;
} // namespace

// Rounds to tenths below 9.95, to whole seconds up to 98.5, and to infinite from there: 2.44 gives
// 24 tenths, 12.6 gives 130. NaN counts as 0, and anything outside 0 to 99 is clamped first.
ReverbTimeStep reverbTimeStep(float seconds)
{
    const float x = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, 99.0f);
    // The distance to the next float grows with the value, so the tolerance is measured at x
    // itself. Working in double keeps the small lift from being rounded away.
    const double step = (double)std::nextafter(x, std::numeric_limits<float>::infinity()) - (double)x;
    const double lifted = (double)x + kTieSteps * step;
    ReverbTimeStep result;
    // Compared after the lift, so a value a hair under a boundary counts as on it: the float
    // nearest 9.95 becomes 10 s even if it lies slightly below.
    if (lifted >= 98.5)
    {
        result.infinite = true;
        result.tenths = 990;
    }
    else if (lifted < 9.95)
        result.tenths = (int)std::floor(lifted * 10.0 + 0.5);
    else
        result.tenths = 10 * (int)std::floor(lifted + 0.5);
    return result;
}

// From 100 tenths upward the count is a multiple of ten, so the integer division loses nothing.
// Infinite comes back as 99, which reverbTimeStep reads as infinite again.
float ReverbTimeStep::seconds() const
{
    if (infinite)
        return 99.0f;
    return tenths < 100 ? (float)tenths / 10.0f : (float)(tenths / 10);
}

// Built from integers, so no float formatting can show a stray digit: 25 gives "2.5" and 100 gives
// "10". Infinite would read "99", so callers test for it first.
juce::String ReverbTimeStep::number() const
{
    if (tenths < 100)
        return juce::String(tenths / 10) + "." + juce::String(tenths % 10);
    return juce::String(tenths / 10);
}

float snapReverbTime(float seconds)
{
    return reverbTimeStep(seconds).seconds();
}

juce::String reverbTimeText(float seconds)
{
    const auto step = reverbTimeStep(seconds);
    return step.infinite ? juce::String("Infinite") : step.number() + " s";
}

// These ranges are the outermost ones; the program and size limit size, reverb time and pre-delay
// further. The ids must match the strings used by RawParameters and the panel model.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    // An interval of 0 makes the parameter continuous; the final 1.0 is the skew, which keeps the
    // range linear.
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
    // The skew of 0.35 gives short times more of the control's travel. The range itself does not
    // snap, so a host can set a time between grid steps, while the text function shows the nearest
    // step.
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
} // namespace parameterTable

// The pointers belong to the state, which must outlive this object and its copies. They give plain
// values, such as milliseconds or a choice index, not normalised ones.
RawParameters RawParameters::from(juce::AudioProcessorValueTreeState& state)
{
    RawParameters raw;
    raw.predelay = state.getRawParameterValue("predelay");
    raw.rtime = state.getRawParameterValue("rtime");
    raw.size = state.getRawParameterValue("size");
    raw.preecho = state.getRawParameterValue("preecho");
    raw.diffusion = state.getRawParameterValue("diffusion");
    raw.rtlow = state.getRawParameterValue("rtlow");
    raw.rthigh = state.getRawParameterValue("rthigh");
    raw.rolloff = state.getRawParameterValue("rolloff");
    raw.inmix = state.getRawParameterValue("inmix");
    raw.inlevel = state.getRawParameterValue("inlevel");
    raw.outmix = state.getRawParameterValue("outmix");
    raw.trimL = state.getRawParameterValue("trimL");
    raw.trimR = state.getRawParameterValue("trimR");
    raw.inmute = state.getRawParameterValue("inmute");
    raw.rtpedal = state.getRawParameterValue("rtpedal");
    raw.power = state.getRawParameterValue("power");
    return raw;
}

// Compares text, not addresses, so id must be a non-null string. An unlisted id, "progstep" among
// them, gives null, which callers must rule out before they dereference.
const std::atomic<float>* RawParameters::find(const char* id) const
{
    const std::pair<const char*, const std::atomic<float>*> table[] = {
        {"predelay", predelay},   {"rtime", rtime},     {"size", size},       {"preecho", preecho},
        {"diffusion", diffusion}, {"rtlow", rtlow},     {"rthigh", rthigh},   {"rolloff", rolloff},
        {"inmix", inmix},         {"inlevel", inlevel}, {"outmix", outmix},   {"trimL", trimL},
        {"trimR", trimR},         {"inmute", inmute},   {"rtpedal", rtpedal}, {"power", power},
    };
    for (const auto& [name, raw] : table)
        if (std::strcmp(id, name) == 0)
            return raw;
    return nullptr;
}
