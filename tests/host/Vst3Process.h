/*
 * Runs a VST3 audio processor on plain float vectors. Player takes an instance through setup to
 * running, then cuts a signal into blocks; each goes through processBlock, which wraps the raw
 * channel pointers in VST3 structures for a single call. ParamChanges carries parameter values
 * both ways: a test fills it with set, and a plug-in given one to report into adds queues and
 * points through the interface methods. Buffers and change lists stay owned by the caller.
 */
#pragma once

// Just enough of a host's audio side to run the component: parameter changes for one block and
// a stereo process call.
#include "Vst3Host.h"

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace host
{
// One parameter's changes within a block, as pairs of sample offset and normalised value in the
// order they were added; nothing sorts them. Reference counting never deletes the object, so it
// can sit in a vector or on the stack.
class ParamQueue
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IParamValueQueue>>
{
public:
    Steinberg::Vst::ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32)points.size(); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        // An index out of range leaves offset and value untouched.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[(size_t)index].first;
        value = points[(size_t)index].second;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        // Taken before the append, so it is the new point's own index: with two points stored it
        // gives 2.
        index = getPointCount();
        points.emplace_back(offset, value);
        return Steinberg::kResultOk;
    }
};

class ParamChanges
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IParameterChanges>>
{
public:
    // Held by value, so a pointer handed out is good only until the next queue is added: fill one
    // queue before adding another.
    std::vector<ParamQueue> queues;

    // Adds a queue with a single point at offset 0, so the value applies from the block's first
    // sample. Existing queues are not searched: setting the same id twice leaves two queues, in
    // call order.
    void set(Steinberg::Vst::ParamID id, double normalised)
    {
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points.emplace_back(0, normalised);
    }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32)queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t)index] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        index = getParameterCount();
        queues.emplace_back();
        queues.back().id = id;
        return &queues.back();
    }
};

// Activates an instance for stereo processing and runs blocks through it.
// One process call in real-time mode: `inputChannels` channels in on the input bus, two out, n frames,
// `changes` with it; what the plug-in reports goes to `reported`.
inline Steinberg::tresult processBlock(Steinberg::Vst::IAudioProcessor& processor, float** inputs,
                                       int inputChannels, float** outputs, int n,
                                       Steinberg::Vst::IParameterChanges* changes = nullptr,
                                       Steinberg::Vst::IParameterChanges* reported = nullptr)
{
    Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = inputChannels;
    inBus.channelBuffers32 = inputs;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;
    // Zeroed, so the plug-in gets no events and no transport context.
    Steinberg::Vst::ProcessData data{};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = reported;
    return processor.process(data);
}

// Keeps the instance active for its own lifetime. The instance must outlive it, and a second
// Player on the same instance must wait until the first is destroyed.
struct Player
{
    Instance& instance;
    int blockSize;

    Player(Instance& i, double sampleRate, int block) : instance(i), blockSize(block)
    {
        Steinberg::Vst::SpeakerArrangement stereo = Steinberg::Vst::SpeakerArr::kStereo;
        // VST3 wants buses and setup settled while the component is inactive, so activation
        // follows them and processing starts last.
        instance.processor->setBusArrangements(&stereo, 1, &stereo, 1);
        instance.component->activateBus(Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true);
        instance.component->activateBus(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, block,
                                           sampleRate};
        EXPECT_EQ(instance.processor->setupProcessing(setup), Steinberg::kResultOk);
        EXPECT_EQ(instance.component->setActive(true), Steinberg::kResultOk);
        instance.processor->setProcessing(true);
    }

    ~Player()
    {
        // Undoes the constructor in reverse: processing stops before deactivation.
        instance.processor->setProcessing(false);
        instance.component->setActive(false);
    }

    // Processes `in` (two channels of equal length) in blocks; `changes` go with the first block.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in,
                                        ParamChanges* changes = nullptr)
    {
        // With no frames the loop never runs, and `changes` are not delivered.
        const size_t frames = in[0].size();
        std::vector<std::vector<float>> out(2, std::vector<float>(frames));
        for (size_t start = 0; start < frames; start += (size_t)blockSize)
        {
            // The last block may be shorter: 48000 frames in blocks of 512 make 93 full ones and
            // one of 384.
            const int n = (int)std::min((size_t)blockSize, frames - start);
            // Copied because the process call takes non-const pointers, while `in` is const and
            // callers reuse it.
            std::vector<float> inL(in[0].begin() + (long)start, in[0].begin() + (long)start + n);
            std::vector<float> inR(in[1].begin() + (long)start, in[1].begin() + (long)start + n);
            float* inputs[] = {inL.data(), inR.data()};
            float* outputs[] = {out[0].data() + start, out[1].data() + start};
            // A failed block is recorded, but the run goes on, so the result always has full
            // length.
            EXPECT_EQ(
                processBlock(*instance.processor, inputs, 2, outputs, n, start == 0 ? changes : nullptr),
                Steinberg::kResultOk);
        }
        return out;
    }
};
} // namespace host
