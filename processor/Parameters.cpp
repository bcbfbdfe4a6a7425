// The parameter table as the host sees it.
#include "processor/Parameters.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Builds the host's parameter layout, rounds reverb times to the panel's grid, and hands out
// pointers to the raw values. Names and defaults come from the parameterIds table, while ranges,
// units and choice labels are set here. The reverb-time text, number and snapped value all start
// from reverbTimeStep, so they agree on the step. The layout has to be in the state first:
// RawParameters::from looks up the IDs that createLayout registered, and find then maps an ID to
// one of those pointers.
const juce::StringArray kDiffNames{"LOW", "MED", "HIGH"};
// A choice parameter's value is the index into its list, so the order is part of what a session
// saves: here 0 is x1.5, 1 is x1 and 2 is x.5. The register tree limits the matching field to 0 to
// 2, so a fourth label would need that limit raised too.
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

ReverbTimeStep reverbTimeStep(float seconds)
{
    // NaN is replaced first because clamp would pass it through. Positive infinity clamps to 99
    // and so ends as Infinite.
    const float x = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, 99.0f);
    // The gap to the next float grows with x, so the tolerance is counted in float steps and not
    // as a fixed fraction of a second.
    const double step = (double)std::nextafter(x, std::numeric_limits<float>::infinity()) - (double)x;
    const double lifted = (double)x + kTieSteps * step;
    ReverbTimeStep result;
    // The limits are tested on the lifted value, so that the branch and the rounding agree. 0.25
    // gives floor(3.0) = 3 tenths, 9.94 gives 99, 9.95 takes the whole-second branch and gives
    // 100, and 98.5 is Infinite.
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

float ReverbTimeStep::seconds() const
{
    if (infinite)
        return 99.0f;
    // The integer division loses nothing, because tenths from 100 up are multiples of 10: 680
    // gives 68.
    return tenths < 100 ? (float)tenths / 10.0f : (float)(tenths / 10);
}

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

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    using namespace juce;
    using namespace parameterIds;
    AudioProcessorValueTreeState::ParameterLayout layout;

    auto row = [](const char* id) -> const Parameter&
    {
        // jassert checks in debug builds only, so an ID used below must have its row in kAll;
        // without one, a release build would dereference null.
        const auto* found = find(id);
        jassert(found != nullptr);
        return *found;
    };
    auto floatParam = [&](const char* id, float start, float end, float interval, const char* unit)
    {
        const auto& p = row(id);
        return std::make_unique<AudioParameterFloat>(
            ParameterID{p.id, 1}, p.name, NormalisableRange<float>(start, end, interval, 1.0f),
            p.defaultValue, AudioParameterFloatAttributes().withLabel(unit));
    };
    auto choiceParam = [&](const char* id, const StringArray& labels)
    {
        const auto& p = row(id);
        return std::make_unique<AudioParameterChoice>(ParameterID{p.id, 1}, p.name, labels,
                                                      (int)p.defaultValue);
    };
    auto boolParam = [&](const char* id)
    {
        const auto& p = row(id);
        return std::make_unique<AudioParameterBool>(ParameterID{p.id, 1}, p.name, p.defaultValue > 0.5f);
    };

    // Keep these calls in the order of kAll: hosts list the parameters in the order they are
    // added.
    layout.add(floatParam(kPredelay, 0.0f, 999.0f, 1.0f, "ms"));
    const auto& rtime = row(kRtime);
    // The skew of 0.35 gives short times most of the travel: the halfway position is about 13.7 s.
    // With interval 0 the parameter itself is not snapped, and the grid step shows only in its
    // text, which brings its own unit in place of a label.
    layout.add(std::make_unique<AudioParameterFloat>(
        ParameterID{rtime.id, 1}, rtime.name, NormalisableRange<float>(0.1f, 99.0f, 0.0f, 0.35f),
        rtime.defaultValue,
        AudioParameterFloatAttributes().withStringFromValueFunction([](float value, int)
                                                                    { return reverbTimeText(value); })));
    const auto& size = row(kSize);
    layout.add(std::make_unique<AudioParameterInt>(ParameterID{size.id, 1}, size.name, 1, 99,
                                                   (int)size.defaultValue,
                                                   AudioParameterIntAttributes().withLabel("m")));
    layout.add(boolParam(kPreecho));
    layout.add(choiceParam(kDiffusion, kDiffNames));
    layout.add(choiceParam(kRtlow, kRtLowNames));
    layout.add(choiceParam(kRthigh, kRtHighNames));
    layout.add(choiceParam(kRolloff, kRollNames));
    layout.add(choiceParam(kInmix, kMixNames));
    layout.add(floatParam(kInlevel, 0.0f, 10.0f, 0.0f, ""));
    layout.add(floatParam(kOutmix, 0.0f, 10.0f, 0.0f, ""));
    layout.add(floatParam(kTrimL, -20.0f, 6.0f, 0.0f, "dB"));
    layout.add(floatParam(kTrimR, -20.0f, 6.0f, 0.0f, "dB"));
    layout.add(boolParam(kInmute));
    layout.add(floatParam(kRtpedal, 0.0f, 1.0f, 0.0f, ""));
    layout.add(boolParam(kProgstep));
    layout.add(boolParam(kPower));
    return layout;
}
} // namespace parameterTable

RawParameters RawParameters::from(juce::AudioProcessorValueTreeState& state)
{
    RawParameters raw;
    // getRawParameterValue returns null for an ID the state does not have, and poweredOn loads its
    // pointer without a check, so the state must have been built with these IDs.
    raw.predelay = state.getRawParameterValue(parameterIds::kPredelay);
    raw.rtime = state.getRawParameterValue(parameterIds::kRtime);
    raw.size = state.getRawParameterValue(parameterIds::kSize);
    raw.preecho = state.getRawParameterValue(parameterIds::kPreecho);
    raw.diffusion = state.getRawParameterValue(parameterIds::kDiffusion);
    raw.rtlow = state.getRawParameterValue(parameterIds::kRtlow);
    raw.rthigh = state.getRawParameterValue(parameterIds::kRthigh);
    raw.rolloff = state.getRawParameterValue(parameterIds::kRolloff);
    raw.inmix = state.getRawParameterValue(parameterIds::kInmix);
    raw.inlevel = state.getRawParameterValue(parameterIds::kInlevel);
    raw.outmix = state.getRawParameterValue(parameterIds::kOutmix);
    raw.trimL = state.getRawParameterValue(parameterIds::kTrimL);
    raw.trimR = state.getRawParameterValue(parameterIds::kTrimR);
    raw.inmute = state.getRawParameterValue(parameterIds::kInmute);
    raw.rtpedal = state.getRawParameterValue(parameterIds::kRtpedal);
    raw.power = state.getRawParameterValue(parameterIds::kPower);
    return raw;
}

const std::atomic<float>* RawParameters::find(const char* id) const
{
    using namespace parameterIds;
    const std::pair<const char*, const std::atomic<float>*> table[] = {
        {kPredelay, predelay},   {kRtime, rtime},     {kSize, size},       {kPreecho, preecho},
        {kDiffusion, diffusion}, {kRtlow, rtlow},     {kRthigh, rthigh},   {kRolloff, rolloff},
        {kInmix, inmix},         {kInlevel, inlevel}, {kOutmix, outmix},   {kTrimL, trimL},
        {kTrimR, trimR},         {kInmute, inmute},   {kRtpedal, rtpedal}, {kPower, power},
    };
    // Compares the characters, not the pointers, so an ID read from a file matches as well as the
    // constants do. The ID itself must not be null.
    for (const auto& [name, raw] : table)
        if (std::strcmp(id, name) == 0)
            return raw;
    return nullptr;
}
