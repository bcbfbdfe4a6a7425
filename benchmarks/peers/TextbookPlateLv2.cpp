// The benchmarks' textbook plate as an LV2 plug-in, so that the peer table times it through the same host
// layer as the others. Stereo in and out, no controls; a benchmark tool, never installed.

#include "benchmarks/TextbookPlate.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <new>

namespace
{
struct Instance
{
    vlbench::TextbookPlate plate;
    const float* in[2] = {};
    float* out[2] = {};
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new (std::nothrow) Instance;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data)
{
    auto* instance = static_cast<Instance*>(handle);
    if (port < 2)
        instance->in[port] = static_cast<const float*>(data);
    else if (port < 4)
        instance->out[port - 2] = static_cast<float*>(data);
}

void run(LV2_Handle handle, std::uint32_t frames)
{
    auto* instance = static_cast<Instance*>(handle);
    instance->plate.process(instance->in[0], instance->in[1], instance->out[0], instance->out[1],
                            static_cast<int>(frames));
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Instance*>(handle);
}

const LV2_Descriptor descriptor = {
    VORLANTHUS_PLATE_URI, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
