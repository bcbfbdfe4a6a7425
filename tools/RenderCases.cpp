// vorlanthus-render-cases: plays a fixed table of cases (the sixty programs at 44.1 kHz, settings at
// 48 and 96 kHz, block lengths from 64 to 1000, offline mode, mono input, power off) through the
// VST3 bundle, loaded with the VST3 SDK's hosting, and through the CLAP file, loaded with the system's
// loader, and writes every output sample to a file, or compares them with such a file bit for bit.
// The same source builds for Linux and for Windows, so one build's modules can be held against the
// other's:
//
//   vorlanthus-render-cases BUNDLE.vst3 PLUGIN.clap -o reference.bin
//   vorlanthus-render-cases BUNDLE.vst3 PLUGIN.clap --compare reference.bin
//
// The CLAP has no program list: its cases load the state the VST3 gives after selecting the program.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/factory/plugin-factory.h>

#include "CommandLine.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
using Stereo = std::vector<std::vector<float>>;

// One parameter change of a case. The title must match the parameter's name exactly in both
// plug-ins, because each player looks it up by text and throws a Failure when nothing matches.
struct Setting
{
    const char* title;
    // Runs from 0 to 1. The CLAP player scales it linearly, so 0.25 in a plain range of 0 to 200
    // would be sent as 50.
    double normalised; // the VST3's value; the CLAP takes the same point of its plain range
};

// One render setup that both players read. The defaults let a table row stop early, but the order
// of the fields matters because rows are filled by position.
struct Case
{
    std::string name;
    double rate = 44100.0;
    // The largest block handed to the plug-in. The last block of a render is usually shorter:
    // 66150 frames in blocks of 512 leave 102 for the end.
    int block = 512;
    int program = 0;
    std::vector<Setting> settings;
    bool offline = false;
    bool mono = false;
};

// Programs take these in turn by their number modulo 5, so program 7 renders in blocks of 256 and
// each length serves twelve programs.
constexpr int kBlocks[] = {64, 100, 256, 512, 1000};

// Builds the table in a fixed order, and that order is part of the file format: the output holds
// bare samples without names, so moving, adding or removing a case makes existing reference files
// useless. The sixty program cases must stay in front, because main takes the outputs for its
// check on differing programs from the start of the table.
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (int program = 0; program < 60; ++program)
        all.push_back(
            {"44.1 kHz program " + std::to_string(program), 44100.0, kBlocks[program % 5], program});
    all.push_back(
        {"48 kHz hall, long pre-delay", 48000.0, 480, 3, {{"Pre-Delay", 0.25}, {"Diffusion", 0.0}}});
    all.push_back({"48 kHz plate, contours",
                   48000.0,
                   64,
                   12,
                   {{"RT Contour Low (100 Hz)", 1.0}, {"RT Contour High (10 kHz)", 0.0}, {"Rolloff", 0.0}}});
    all.push_back({"48 kHz chamber, levels",
                   48000.0,
                   1000,
                   27,
                   {{"Input Level", 0.9}, {"Output Mix", 0.7}, {"Out Level L", 0.3}, {"Pre-Echoes", 0.0}}});
    all.push_back({"44.1 kHz mix, levels and time",
                   44100.0,
                   333,
                   14,
                   {{"Output Mix", 0.37},
                    {"Input Level", 0.63},
                    {"Out Level L", 0.12},
                    {"Out Level R", 0.71},
                    {"Reverb Time", 0.41},
                    {"Size", 0.3}}});
    all.push_back({"96 kHz rich plate", 96000.0, 512, 33, {{"Output Mix", 1.0}}});
    all.push_back({"96 kHz infinite", 96000.0, 1000, 38, {{"Input Mix", 1.0}}});
    all.push_back({"96 kHz inverse room", 96000.0, 100, 59, {{"Reverb Time Pedal", 0.4}}});
    all.push_back({"44.1 kHz offline", 44100.0, 256, 45, {}, true});
    // The empty settings and the false for offline are there only to reach the last field, mono.
    all.push_back({"44.1 kHz mono input", 44100.0, 512, 20, {}, false, true});
    all.push_back({"44.1 kHz power off", 44100.0, 512, 7, {{"Power", 0.0}}});
    return all;
}

// An impulse, then a burst of noise on both channels, then silence for the tail: 1.5 s. The noise
// comes from integers, so every build makes the same samples.
Stereo inputSignal(double rate)
{
    // At 44.1 kHz this is 66150 frames. The length follows the rate, so a case at 96 kHz adds more
    // samples to the file than one at 44.1 kHz.
    const auto frames = (size_t)(1.5 * rate);
    Stereo in(2, std::vector<float>(frames, 0.0f));
    in[0][0] = in[1][0] = 0.5f;
    // The seed must not be zero, since the shifts and exclusive-ors below would then give zero for
    // ever.
    uint32_t state = 0x2545F491u;
    // The noise runs from 0.1 s to 0.35 s. Both channels draw in turn from one generator, so left
    // and right get different samples and a swap or a sum of the channels shows in the output.
    for (size_t i = (size_t)(0.1 * rate); i < (size_t)(0.35 * rate); ++i)
        for (auto& channel : in)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The shift leaves a signed 24-bit number, from -8388608 to 8388607, which a float
            // holds exactly. The scale is a power of two, so the result lies from -0.25 to just
            // under 0.25 with no rounding that could differ between builds.
            channel[i] = (float)((int32_t)state >> 8) * (0.25f / 8388608.0f);
        }
    return in;
}

// What the host's own thread does between calls on Windows: the messages JUCE posted to it.
void serveWindowMessages()
{
#ifdef _WIN32
    // PeekMessageW does not wait, so the loop ends as soon as the queue is empty. The null window
    // takes the messages of every window of this thread, and those posted to the thread itself.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
#endif
}

// ---- VST3

class ParamQueue : public Vst::IParamValueQueue
{
public:
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // The queue has a single point at offset 0, so the value applies from the first sample of the
    // block that carries it.
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    // Refused because the queue is input only: the processor reads changes from it and may not add
    // its own.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is a dummy. The queue lives inside ParamChanges, which sits on the stack of play,
    // so a release from the plug-in must not delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class ParamChanges : public Vst::IParameterChanges
{
public:
    // getParameterData hands out pointers into this vector, so all calls to set must come before
    // the first process call; a later one could move the queues and leave those pointers dangling.
    std::vector<ParamQueue> queues;

    void set(Vst::ParamID id, double value)
    {
        queues.emplace_back();
        queues.back().id = id;
        queues.back().value = value;
    }
    int32 PLUGIN_API getParameterCount() override { return (int32)queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // An index out of range gives null, which covers an empty list too.
        return index >= 0 && index < getParameterCount() ? &queues[(size_t)index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Thrown for whatever stops the run. main catches it, prints the message and returns 1.
struct Failure
{
    std::string message;
};

// Loads the bundle once and makes a fresh component and controller for each case, so no parameter
// or reverb tail carries over from one render to the next.
class Vst3Player
{
public:
    explicit Vst3Player(const std::string& bundle)
    {
        std::string error;
        module = VST3::Hosting::Module::create(bundle, error);
        if (!module)
            throw Failure{"cannot load " + bundle + ": " + error};
        // The loop does not stop at the first match, so with several audio effect classes in the
        // bundle the last one would be used.
        for (const auto& info : module->getFactory().classInfos())
            if (info.category() == kVstAudioEffectClass)
                componentClass = info.ID();
    }

    // Plays `in` in case `c`; with `state`, also hands back the component's state after the program
    // change.
    Stereo play(const Case& c, const Stereo& in, std::vector<char>* state = nullptr)
    {
        // Its destructor disconnects and terminates the plug-in on the way out, also when a
        // Failure is thrown further down.
        Instance instance(*module, componentClass, host);
        auto& processor = *instance.processor;
        auto& controller = *instance.controller;

        Vst::SpeakerArrangement input = c.mono ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;
        // The calls follow the order VST3 asks for: arrangements and process setup while the
        // component is inactive, then setActive, then setProcessing. The arrangement has to be
        // settled first because it fixes how many channels the buffers carry.
        if (processor.setBusArrangements(&input, 1, &output, 1) != kResultOk)
            throw Failure{c.name + ": the bus arrangement is refused"};
        instance.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        const auto mode = c.offline ? Vst::kOffline : Vst::kRealtime;
        Vst::ProcessSetup setup{mode, Vst::kSample32, c.block, c.rate};
        if (processor.setupProcessing(setup) != kResultOk || instance.component->setActive(true) != kResultOk)
            throw Failure{c.name + ": the component does not activate"};
        processor.setProcessing(true);

        // A host selects the program on the controller and sends the change to the processor too;
        // the settings go with the same first block.
        ParamChanges changes;
        const auto programId = programParameter(controller);
        // Sixty programs span 59 steps of the normalised range, so program 0 is 0.0 and program 59
        // is 1.0. Controller and processor must get the same number, or the two halves would
        // disagree on the program.
        controller.setParamNormalized(programId, c.program / 59.0);
        changes.set(programId, c.program / 59.0);
        for (const auto& setting : c.settings)
        {
            const auto id = parameterId(controller, setting.title);
            controller.setParamNormalized(id, setting.normalised);
            changes.set(id, setting.normalised);
        }
        // Lets messages posted by the controller's changes run before the first block instead of
        // at some later moment, which could vary between runs.
        serveWindowMessages();

        const size_t frames = in[0].size();
        Stereo out(2, std::vector<float>(frames));
        // The plug-in gets copies of the input, since the buffers are passed as writable pointers
        // and `in` is const and is played again through the CLAP.
        std::vector<float> inL((size_t)c.block), inR((size_t)c.block);
        for (size_t start = 0; start < frames; start += (size_t)c.block)
        {
            const int n = (int)std::min((size_t)c.block, frames - start);
            std::copy_n(in[0].begin() + (long)start, n, inL.begin());
            std::copy_n(in[1].begin() + (long)start, n, inR.begin());
            float* inputs[] = {inL.data(), inR.data()};
            // Output goes straight to its place in the full-length result. n is cut to the frames
            // that remain, so the last block cannot write past the end.
            float* outputs[] = {out[0].data() + start, out[1].data() + start};
            Vst::AudioBusBuffers inBus{}, outBus{};
            // For mono only the first pointer counts, so the plug-in sees the left channel alone.
            inBus.numChannels = c.mono ? 1 : 2;
            inBus.channelBuffers32 = inputs;
            outBus.numChannels = 2;
            outBus.channelBuffers32 = outputs;
            Vst::ProcessData data{};
            data.processMode = mode;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // The changes travel once, with the first block; later blocks carry a null list, which
            // means nothing changed.
            data.inputParameterChanges = start == 0 ? &changes : nullptr;
            if (processor.process(data) != kResultOk)
                throw Failure{c.name + ": process fails"};
            // Work the plug-in posted to the message thread on seeing the program change gets done
            // here, before the second block.
            if (start == 0)
                serveWindowMessages();
        }
        processor.setProcessing(false);
        instance.component->setActive(false);

        if (state != nullptr)
        {
            // Read after the last block, when the processor has taken the changes that came with
            // the first one. The state therefore holds the case's settings as well as its program.
            MemoryStream stream;
            if (instance.component->getState(&stream) != kResultOk)
                throw Failure{c.name + ": the component gives no state"};
            state->assign(stream.getData(), stream.getData() + stream.getSize());
        }
        return out;
    }

private:
    // One component with its controller, joined for the length of a render. The constructor throws
    // if either part is missing or does not initialise, so play can use the pointers without
    // checking them.
    struct Instance
    {
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IAudioProcessor> processor;
        IPtr<Vst::IEditController> controller;
        IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;

        Instance(VST3::Hosting::Module& module, const VST3::UID& componentClass, Vst::HostApplication& host)
        {
            const auto& factory = module.getFactory();
            component = factory.createInstance<Vst::IComponent>(componentClass);
            if (!component || component->initialize(&host) != kResultOk)
                throw Failure{"the audio component does not initialise"};
            // Asks the component for its processor interface; the pointer is null if there is
            // none, which the test below catches together with a missing controller.
            processor = FUnknownPtr<Vst::IAudioProcessor>(component);
            TUID controllerClass;
            if (component->getControllerClassId(controllerClass) == kResultOk)
                controller =
                    factory.createInstance<Vst::IEditController>(VST3::UID::fromTUID(controllerClass));
            if (!processor || !controller || controller->initialize(&host) != kResultOk)
                throw Failure{"the edit controller does not initialise"};
            componentConnection = FUnknownPtr<Vst::IConnectionPoint>(component);
            controllerConnection = FUnknownPtr<Vst::IConnectionPoint>(controller);
            if (componentConnection && controllerConnection)
            {
                // Joined in both directions, because each side sends its messages only to the peer
                // it was given.
                componentConnection->connect(controllerConnection);
                controllerConnection->connect(componentConnection);
            }
        }

        // Undoes the constructor in reverse: the link goes first, so neither side can message a
        // peer that has already been terminated.
        ~Instance()
        {
            if (componentConnection && controllerConnection)
            {
                componentConnection->disconnect(controllerConnection);
                controllerConnection->disconnect(componentConnection);
            }
            controller->terminate();
            component->terminate();
        }
    };

    static Vst::ParamID programParameter(Vst::IEditController& controller)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            controller.getParameterInfo(i, info);
            // Recognised by its flag, not by its title, and the first parameter so marked is
            // taken.
            if (info.flags & Vst::ParameterInfo::kIsProgramChange)
                return info.id;
        }
        throw Failure{"the VST3 has no program-change parameter"};
    }

    static Vst::ParamID parameterId(Vst::IEditController& controller, const char* title)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            controller.getParameterInfo(i, info);
            // VST3 titles are UTF-16, so they are converted to UTF-8 before the comparison.
            if (Vst::StringConvert::convert(info.title) == title)
                return info.id;
        }
        throw Failure{std::string("the VST3 has no parameter ") + title};
    }

    // Declared before the module so that it is destroyed after it: members go in reverse order,
    // and the plug-in's code has been given a pointer to this host.
    Vst::HostApplication host;
    VST3::Hosting::Module::Ptr module;
    VST3::UID componentClass;
};

// ---- CLAP

class ClapPlayer
{
public:
    explicit ClapPlayer(const std::string& path)
    {
#ifdef _WIN32
        auto native = path;
        // LoadLibraryW wants backslashes in a path, while a path with forward slashes is common on
        // a command line.
        std::replace(native.begin(), native.end(), '/', '\\');
        // The first call only measures, counting the closing zero, and the second converts. A
        // failed measurement gives 0, and the max keeps the string at one character so that
        // loading simply fails.
        const int wide = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
        std::wstring widePath((size_t)std::max(wide, 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, widePath.data(), wide);
        if (HMODULE library = LoadLibraryW(widePath.c_str()))
            entry = reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(library, "clap_entry"));
#else
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            entry = static_cast<const clap_plugin_entry*>(dlsym(library, "clap_entry"));
#endif
        // CLAP requires init on the entry before any factory is asked for.
        if (entry == nullptr || !entry->init(path.c_str()))
            throw Failure{"cannot load " + path};
        factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count(factory) != 1)
            throw Failure{path + " has no plug-in factory with one plug-in"};
        pluginId = factory->get_plugin_descriptor(factory, 0)->id;

        host.clap_version = CLAP_VERSION;
        host.name = "Vorlanthus case renderer";
        host.vendor = "Fallowcrest";
        host.url = "";
        host.version = "1";
        // Offers no host extensions, and the three requests below do nothing, so a plug-in that
        // asks for a restart or a callback on the main thread does not get one.
        host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host.request_restart = [](const clap_host*) {};
        host.request_process = [](const clap_host*) {};
        host.request_callback = [](const clap_host*) {};
    }

    Stereo play(const Case& c, const Stereo& in, const std::vector<char>& state)
    {
        const clap_plugin* plugin = factory->create_plugin(factory, &host, pluginId.c_str());
        if (plugin == nullptr || !plugin->init(plugin))
            throw Failure{"the CLAP plug-in does not initialise"};
        const auto* params =
            static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        const auto* stateExtension =
            static_cast<const clap_plugin_state*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        if (params == nullptr || stateExtension == nullptr)
            throw Failure{"the CLAP plug-in has no parameters or no state"};

        // Keeps a reference to the state and a read position. It has to stay alive until load
        // returns, as the stream holds its address.
        Reader reader{state, 0};
        clap_istream stream{&reader,
                            [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                            {
                                auto& r = *static_cast<Reader*>(s->ctx);
                                // Never gives more than is left and returns 0 at the end, which
                                // CLAP reads as end of stream. A state of 100 bytes read in pieces
                                // of 64 gives 64, then 36, then 0.
                                const auto n = std::min<uint64_t>(size, r.bytes.size() - r.position);
                                std::memcpy(buffer, r.bytes.data() + r.position, (size_t)n);
                                r.position += (size_t)n;
                                return (int64_t)n;
                            }};
        // Loaded before activation and before the settings are sent, so that the settings are
        // applied on top of the program and are not overwritten by it.
        if (!stateExtension->load(plugin, &stream))
            throw Failure{c.name + ": the CLAP does not load the program's state"};
        serveWindowMessages();

        std::vector<clap_event_param_value> events;
        for (const auto& setting : c.settings)
        {
            clap_param_info info{};
            bool found = false;
            // The search stops on the match, which leaves `info` describing that parameter for the
            // event below.
            for (uint32_t i = 0; i < params->count(plugin) && !found; ++i)
                found = params->get_info(plugin, i, &info) && std::strcmp(info.name, setting.title) == 0;
            if (!found)
                throw Failure{std::string("the CLAP has no parameter ") + setting.title};
            clap_event_param_value event{};
            // Time 0 puts the change on the first sample of the block, the same place as the
            // VST3's point at offset 0.
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = info.id;
            event.cookie = info.cookie;
            // In CLAP, -1 is a wildcard here: the value is meant for the whole plug-in and not for
            // a single note.
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = info.min_value + setting.normalised * (info.max_value - info.min_value);
            events.push_back(event);
        }
        // The list points at `events` and does not copy it, so the vector must not change or go
        // away while blocks are processed.
        clap_input_events inEvents{
            &events,
            [](const clap_input_events* list) -> uint32_t
            { return (uint32_t) static_cast<std::vector<clap_event_param_value>*>(list->ctx)->size(); },
            [](const clap_input_events* list, uint32_t index) -> const clap_event_header_t*
            { return &(*static_cast<std::vector<clap_event_param_value>*>(list->ctx))[index].header; }};
        std::vector<clap_event_param_value> none;
        clap_input_events noEvents{&none, inEvents.size, inEvents.get};
        clap_output_events outEvents{nullptr, [](const clap_output_events*, const clap_event_header_t*)
                                     { return true; }};

        // The smallest block is given as 1 because the last one can be of any length up to
        // c.block.
        if (!plugin->activate(plugin, c.rate, 1, (uint32_t)c.block) || !plugin->start_processing(plugin))
            throw Failure{c.name + ": the CLAP does not activate"};
        const size_t frames = in[0].size();
        Stereo out(2, std::vector<float>(frames));
        std::vector<float> inL((size_t)c.block), inR((size_t)c.block);
        for (size_t start = 0; start < frames; start += (size_t)c.block)
        {
            const auto n = (uint32_t)std::min((size_t)c.block, frames - start);
            std::copy_n(in[0].begin() + (long)start, n, inL.begin());
            std::copy_n(in[1].begin() + (long)start, n, inR.begin());
            float* inputs[] = {inL.data(), inR.data()};
            float* outputs[] = {out[0].data() + start, out[1].data() + start};
            clap_audio_buffer inBuffer{inputs, nullptr, 2, 0, 0};
            clap_audio_buffer outBuffer{outputs, nullptr, 2, 0, 0};
            clap_process process{};
            process.steady_time = (int64_t)start;
            process.frames_count = n;
            process.audio_inputs = &inBuffer;
            process.audio_outputs = &outBuffer;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            // As with the VST3, the settings go in with the first block only; the others get a
            // valid but empty list.
            process.in_events = start == 0 ? &inEvents : &noEvents;
            process.out_events = &outEvents;
            // Only an error ends the render. A status that allows the host to stop, such as sleep,
            // is ignored, so the output always has the full length.
            if (plugin->process(plugin, &process) == CLAP_PROCESS_ERROR)
                throw Failure{c.name + ": the CLAP's process fails"};
        }
        // CLAP requires this order: processing stops before the plug-in is deactivated, and it is
        // deactivated before it is destroyed.
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
        serveWindowMessages();
        return out;
    }

private:
    struct Reader
    {
        const std::vector<char>& bytes;
        size_t position;
    };

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string pluginId;
    clap_host host{};
};

// ---- files

FILE* openFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    auto wide = [](const std::string& text)
    {
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        std::wstring result((size_t)std::max(n, 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
        return result;
    };
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Every case's two channels, one after the other, as little-endian 32-bit floats.
void append(std::vector<float>& all, const Stereo& out)
{
    for (const auto& channel : out)
        all.insert(all.end(), channel.begin(), channel.end());
}

// Nine significant digits are enough to tell any two floats apart, and the bit pattern shows what
// the decimal hides, such as which NaN it is.
std::string describe(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", (double)value, (unsigned)bits);
    return text;
}

// The same case in every program must sound different, or the program never reached the plug-in.
void checkProgramsDiffer(const std::vector<Stereo>& programOutputs, const char* format)
{
    // Only the left channels are compared; equal ones fall together in the set, so its size is the
    // number of different outputs.
    std::set<std::vector<float>> distinct;
    for (const auto& out : programOutputs)
        distinct.insert(out[0]);
    // Leaves room for a few programs that sound alike: out of sixty outputs, 54 different ones
    // pass and 53 do not.
    if (distinct.size() < programOutputs.size() * 9 / 10)
        throw Failure{std::string("the ") + format + "'s sixty programs give only " +
                      std::to_string(distinct.size()) +
                      " different outputs: the program selection did not arrive"};
}
} // namespace

int main(int argc, char** argv)
{
    auto args = commandline::utf8Arguments(argc, argv);
    args.erase(args.begin());
    std::string vst3, clap, output, reference;
    // An option consumes the argument after it. Of the rest, the first is the bundle and the
    // second the CLAP file; more are ignored.
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--compare" && i + 1 < args.size())
            reference = args[++i];
        else if (vst3.empty())
            vst3 = args[i];
        else if (clap.empty())
            clap = args[i];
    }
    // The two empty() results are equal when both -o and --compare are given or when neither is,
    // so exactly one must be present. Bad usage returns 2, to tell it from a failed or differing
    // run, which returns 1.
    if (vst3.empty() || clap.empty() || output.empty() == reference.empty())
    {
        std::fprintf(stderr,
                     "Usage: vorlanthus-render-cases BUNDLE.vst3 PLUGIN.clap (-o FILE | --compare FILE)\n");
        return 2;
    }

    try
    {
        Vst3Player vst3Player(vst3);
        ClapPlayer clapPlayer(clap);
        // Marks where a render lies in `all`, so that a differing sample can be traced back to its
        // case, channel and frame. `count` covers both channels.
        struct Rendered
        {
            std::string name;
            size_t offset, count;
        };
        std::vector<Rendered> rendered;
        std::vector<float> all;
        std::vector<Stereo> vst3Programs, clapPrograms;
        for (const auto& c : cases())
        {
            const auto in = inputSignal(c.rate);
            std::vector<char> state;
            // The VST3 has to play first, because the CLAP gets its program from the state
            // captured here.
            auto out = vst3Player.play(c, in, &state);
            rendered.push_back({"VST3 " + c.name, all.size(), 2 * out[0].size()});
            append(all, out);
            if (rendered.size() <= 60)
                vst3Programs.push_back(out);
            if (c.mono)
                continue; // the CLAP's input port is stereo
            out = clapPlayer.play(c, in, state);
            rendered.push_back({"CLAP " + c.name, all.size(), 2 * out[0].size()});
            append(all, out);
            if (clapPrograms.size() < 60)
                clapPrograms.push_back(out);
        }
        // Checked before anything is written or compared, so a run in which the programs did not
        // arrive cannot leave a reference file behind.
        checkProgramsDiffer(vst3Programs, "VST3");
        checkProgramsDiffer(clapPrograms, "CLAP");

        if (!output.empty())
        {
            FILE* file = openFile(output, "wb");
            // The result of fclose counts too, because buffered samples may only reach the disk,
            // and fail to, at that point.
            if (file == nullptr || std::fwrite(all.data(), sizeof(float), all.size(), file) != all.size() ||
                std::fclose(file) != 0)
                throw Failure{"cannot write " + output};
            std::printf("%zu renders, %zu samples written to %s\n", rendered.size(), all.size(),
                        output.c_str());
            return 0;
        }

        // One sample more than needed, so that a reference that is too long shows up: it reads as
        // all.size() + 1 samples instead of seeming to fit.
        std::vector<float> expected(all.size() + 1);
        FILE* file = openFile(reference, "rb");
        if (file == nullptr)
            throw Failure{"cannot read " + reference};
        const size_t read = std::fread(expected.data(), sizeof(float), expected.size(), file);
        std::fclose(file);
        if (read != all.size())
            throw Failure{reference + " holds " + std::to_string(read) + " samples, these renders " +
                          std::to_string(all.size())};
        int differing = 0;
        for (const auto& r : rendered)
        {
            // Compares bits and not values: 0.0 and -0.0 count as different, while two NaNs with
            // the same bits count as equal, which == would get the other way round.
            for (size_t i = r.offset; i < r.offset + r.count; ++i)
                if (std::memcmp(&all[i], &expected[i], sizeof(float)) != 0)
                {
                    // The left channel fills the first half of a render and the right the second.
                    // With 66150 frames, position 66160 is frame 10 of the right channel.
                    const size_t frames = r.count / 2, at = i - r.offset;
                    std::printf("DIFFERS: %s, %s channel, frame %zu: %s, the reference %s\n", r.name.c_str(),
                                at < frames ? "left" : "right", at % frames, describe(all[i]).c_str(),
                                describe(expected[i]).c_str());
                    ++differing;
                    // Reports only the first difference of a render, so `differing` counts renders
                    // and not samples.
                    break;
                }
        }
        if (differing > 0)
        {
            std::printf("%d of %zu renders differ from %s\n", differing, rendered.size(), reference.c_str());
            return 1;
        }
        std::printf("%zu renders (%zu samples) bit-identical to %s\n", rendered.size(), all.size(),
                    reference.c_str());
        return 0;
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "vorlanthus-render-cases: %s\n", failure.message.c_str());
        return 1;
    }
}
