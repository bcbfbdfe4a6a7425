// The program-limited values the engine runs on.
#include "processor/EffectiveValues.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// The index is clamped, so a value outside the table picks the nearest program instead of reading
// past its end.
const vl::ProgramDef& programDef(int index)
{
    return vl::kPrograms[std::clamp(index, 0, vl::kNumPrograms - 1)];
}
} // namespace

float rawOr(const std::atomic<float>* raw, float fallback)
{
    const float value = raw->load();
    return std::isfinite(value) ? value : fallback;
}

// The limits come from the program the engine runs; a raw size beyond them is pulled to the nearer
// one, and the raw parameter itself is left alone.
int EffectiveValues::effSize() const
{
    const auto& p = programDef(engineProgram.load());
    const int s = (int)std::round(rawOrDefault<parameterIds::kSize>(raw.size));
    return s < p.sizeMin ? p.sizeMin : std::min(s, p.sizeMax);
}

int EffectiveValues::effPredelay() const
{
    const int d = (int)std::round(rawOrDefault<parameterIds::kPredelay>(raw.predelay));
    // Each unit of size takes 9 off the longest pre-delay, but never below 200: size 40 leaves
    // 639, and size 90 would leave 189, so it gets 200.
    const int limit = std::max(200, std::min(999, 999 - 9 * effSize()));
    return std::max(0, std::min(limit, d));
}

float EffectiveValues::effRT() const
{
    const auto& p = programDef(engineProgram.load());
    float natural = (float)effSize() * p.rtPerSize;
    if (p.kind == vl::Inverse)
        natural += 0.1f;
    // The longest finite time follows the size but stays within the program's own range.
    const float upper = std::min(p.rtMax, std::max(p.rtMin, natural));
    const float value = rawOrDefault<parameterIds::kRtime>(raw.rtime);
    // Tested on the raw value before the clamp below, which would turn an infinite setting into
    // the longest finite one.
    if (p.infiniteAllowed && parameterTable::reverbTimeStep(value).infinite)
        return 99.0f;
    const float v = value < p.rtMin ? p.rtMin : std::min(upper, value);
    // Snapped last, because the limit may fall between two steps of the grid.
    return parameterTable::snapReverbTime(v);
}

vl::EngineParams EffectiveValues::gatherParams() const
{
    vl::EngineParams p;
    p.program = engineProgram.load();
    p.size = effSize();
    p.rt = effRT();
    p.predelay = (float)effPredelay();
    p.preecho = rawOrDefault<parameterIds::kPreecho>(raw.preecho) > 0.5f;
    p.diffusion = (int)rawOrDefault<parameterIds::kDiffusion>(raw.diffusion);
    p.rtLow = (int)rawOrDefault<parameterIds::kRtlow>(raw.rtlow);
    p.rtHigh = (int)rawOrDefault<parameterIds::kRthigh>(raw.rthigh);
    p.rolloff = (int)rawOrDefault<parameterIds::kRolloff>(raw.rolloff);
    p.rtPedal = rawOrDefault<parameterIds::kRtpedal>(raw.rtpedal);
    return p;
}
