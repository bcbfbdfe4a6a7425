// The program-limited values the engine runs on.
#include "processor/EffectiveValues.h"

#include <algorithm>
#include <cmath>

namespace
{
const vl::ProgramDef& programDef(int index)
{
    return vl::kPrograms[std::clamp(index, 0, vl::kNumPrograms - 1)];
}
} // namespace

// A NaN or infinity yields the fallback, which keeps the integer casts below defined; raw itself
// must not be null.
float rawOr(const std::atomic<float>* raw, float fallback)
{
    const float value = raw->load();
    return std::isfinite(value) ? value : fallback;
}

int EffectiveValues::effSize() const
{
    const auto& p = programDef(engineProgram.load());
    const int s = (int)std::round(rawOr(raw.size, 53.0f));
    return s < p.sizeMin ? p.sizeMin : std::min(s, p.sizeMax);
}

int EffectiveValues::effPredelay() const
{
    const int d = (int)std::round(rawOr(raw.predelay, 21.0f));
    // The ceiling shrinks as the limited size grows: size 53 gives 999 - 477 = 522, while size 89
    // would give 198 and is held at 200.
    const int limit = std::max(200, std::min(999, 999 - 9 * effSize()));
    return std::max(0, std::min(limit, d));
}

float EffectiveValues::effRT() const
{
    const auto& p = programDef(engineProgram.load());
    float natural = (float)effSize() * p.rtPerSize;
    if (p.kind == vl::Inverse)
        natural += 0.1f;
    // Raising the size-derived time to at least rtMin keeps the range from turning empty for small
    // sizes.
    const float upper = std::min(p.rtMax, std::max(p.rtMin, natural));
    const float value = rawOr(raw.rtime, 2.5f);
    // Tested on the unlimited value, since the clamp to upper could pull an infinite setting down
    // to a finite one.
    if (p.infiniteAllowed && parameterTable::reverbTimeStep(value).infinite)
        return 99.0f;
    const float v = value < p.rtMin ? p.rtMin : std::min(upper, value);
    return parameterTable::snapReverbTime(v);
}

// AudioPath compares program, size and diffusion with the engine's; once sound has run, a
// difference there brings a wet fade-out and a reconfigure.
vl::EngineParams EffectiveValues::gatherParams() const
{
    vl::EngineParams p;
    p.program = engineProgram.load();
    p.size = effSize();
    p.rt = effRT();
    p.predelay = (float)effPredelay();
    p.preecho = rawOr(raw.preecho, 1.0f) > 0.5f;
    p.diffusion = (int)rawOr(raw.diffusion, 2.0f);
    p.rtLow = (int)rawOr(raw.rtlow, 1.0f);
    p.rtHigh = (int)rawOr(raw.rthigh, 1.0f);
    p.rolloff = (int)rawOr(raw.rolloff, 2.0f);
    p.rtPedal = rawOr(raw.rtpedal, 1.0f);
    return p;
}
