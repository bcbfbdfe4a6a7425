#pragma once

#include "engine/Programs.h"
#include "engine/ReverbEngine.h"
#include "processor/ParameterIds.h"
#include "processor/Parameters.h"

#include <atomic>

// What the message thread hands the audio thread besides parameter values: the program the engine
// runs and the panel's held buttons. All lock-free; the processor owns the one instance.
struct PanelFlags
{
    std::atomic<int> engineProgram{0};
    std::atomic<bool> inputMuteHeld{false};
    std::atomic<bool> reverbStopHeld{false};
    std::atomic<bool> engineClearRequest{false};
};

// The raw size, reverb time and pre-delay limited by the current program. Displays, encoders,
// register store and engine all read these, so what is shown is what plays. Safe on any thread.
class EffectiveValues
{
public:
    EffectiveValues(const RawParameters& rawValues, const std::atomic<int>& programInUse)
        : raw(rawValues), engineProgram(programInUse)
    {
    }

    int effSize() const;
    float effRT() const;
    int effPredelay() const;
    // The engine's settings for the next block.
    vl::EngineParams gatherParams() const;

private:
    const RawParameters& raw;
    const std::atomic<int>& engineProgram;
};

// A raw value, or the parameter's default when a host sent NaN or infinity: nothing non-finite may
// reach the engine or the gains.
float rawOr(const std::atomic<float>* raw, float fallback);

// The raw value of the parameter `id`, or its default where it is not a number.
template <const char* id> float rawOrDefault(const std::atomic<float>* raw)
{
    static_assert(parameterIds::find(id) != nullptr);
    constexpr float fallback = parameterIds::defaultValue(id);
    return rawOr(raw, fallback);
}
