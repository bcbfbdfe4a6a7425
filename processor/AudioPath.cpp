// The audio path around the reverb engine, and the program-limited values the engine runs on.
#include "VorlanthusProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const vl::ProgramDef& programDef(int index)
{
    return vl::kPrograms[juce::jlimit(0, vl::kNumPrograms - 1, index)];
}
} // namespace

int VorlanthusProcessor::effSize() const
{
    const auto& p = programDef(engineProgram.load());
    const int s = (int)std::round(rawSize->load());
    return s < p.sizeMin ? p.sizeMin : std::min(s, p.sizeMax);
}

int VorlanthusProcessor::effPredelay() const
{
    const int d = (int)std::round(rawPredelay->load());
    const int limit = std::max(200, std::min(999, 999 - 9 * effSize()));
    return std::max(0, std::min(limit, d));
}

float VorlanthusProcessor::effRT() const
{
    const auto& p = programDef(engineProgram.load());
    float natural = (float)effSize() * p.rtPerSize;
    if (p.kind == vl::Inverse)
        natural += 0.1f;
    const float upper = std::min(p.rtMax, std::max(p.rtMin, natural));
    const float raw = rawRtime->load();
    if (raw >= 98.5f && p.infiniteAllowed)
        return 99.0f;
    const float v = raw < p.rtMin ? p.rtMin : std::min(upper, raw);
    if (v >= 98.5f)
        return 99.0f;
    if (v < 9.95f)
        return (float)(int)(v * 10.0f + 0.5f) / 10.0f;
    return (float)(int)(v + 0.5f);
}

vl::EngineParams VorlanthusProcessor::gatherParams() const
{
    vl::EngineParams p;
    p.program = engineProgram.load();
    p.size = effSize();
    p.rt = effRT();
    p.predelay = (float)effPredelay();
    p.preecho = rawPreecho->load() > 0.5f;
    p.diffusion = (int)rawDiffusion->load();
    p.rtLow = (int)rawRtLow->load();
    p.rtHigh = (int)rawRtHigh->load();
    p.rolloff = (int)rawRolloff->load();
    p.rtPedal = rawRtPedal->load();
    return p;
}

void VorlanthusProcessor::prepareToPlay(double, int) {}

void VorlanthusProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}
