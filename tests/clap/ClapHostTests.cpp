// The built CLAP module through the tests' own CLAP host, checked against the built VST3 bundle
// through the VST3 SDK's hosting and against the processor itself: a CLAP host must meet the same
// plug-in, parameters, sound and state as a VST3 host.
#include "ClapHost.h"
#include "InProcess.h"

#include "host/Vst3Process.h"
#include "support/MemoryGrowth.h"

#include "public.sdk/source/common/memorystream.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace clap_test;
using namespace Steinberg;

namespace
{
// Noise for `noiseFrames`, then silence to `frames`: the reverb's input and its tail.
Stereo burst(size_t frames, size_t noiseFrames, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    Stereo x(2, std::vector<float>(frames, 0.0f));
    for (auto& channel : x)
        for (size_t i = 0; i < std::min(frames, noiseFrames); ++i)
            channel[i] = noise(random);
    return x;
}

float peak(const Stereo& x)
{
    float p = 0.0f;
    for (const auto& channel : x)
        for (const float v : channel)
            p = std::max(p, std::abs(v));
    return p;
}

// The largest difference from the reference, in dB below the reference's peak; -inf when equal.
double worstDifferenceDb(const Stereo& x, const Stereo& reference)
{
    float worst = 0.0f;
    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
        {
            const float d = std::abs(x[c][i] - reference[c][i]);
            worst = std::isnan(d) ? std::numeric_limits<float>::infinity() : std::max(worst, d);
        }
    return worst > 0.0f ? 20.0 * std::log10((double)worst / (double)peak(reference))
                        : -std::numeric_limits<double>::infinity();
}

// The first sample at which two renders differ in a channel; the length when they do not.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
    return (size_t)(mismatch.first - a.begin());
}

//==== the VST3, through the SDK's hosting

std::vector<char> vst3State(host::Instance& vst3)
{
    MemoryStream stream;
    EXPECT_EQ(vst3.component->getState(&stream), kResultOk);
    const auto* bytes = stream.getData();
    return {bytes, bytes + stream.getSize()};
}

void setVst3State(host::Instance& vst3, const std::vector<char>& state)
{
    // A host hands the component's state to both halves, as on loading a project.
    MemoryStream stream;
    stream.write(const_cast<char*>(state.data()), (int32)state.size(), nullptr);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(vst3.component->setState(&stream), kResultOk);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    vst3.controller->setComponentState(&stream);
}

// Plays `in` (one or two channels) through a fresh VST3 instance given `state`.
Stereo renderVst3(const std::vector<char>& state, const Stereo& in, double rate, int blockSize)
{
    host::Instance vst3;
    if (!vst3.processor)
        return {};
    setVst3State(vst3, state);
    Vst::SpeakerArrangement input = in.size() == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;
    EXPECT_EQ(vst3.processor->setBusArrangements(&input, 1, &output, 1), kResultOk);
    vst3.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    vst3.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, rate};
    EXPECT_EQ(vst3.processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(vst3.component->setActive(true), kResultOk);
    vst3.processor->setProcessing(true);

    const size_t frames = in[0].size();
    Stereo out(2, std::vector<float>(frames));
    for (size_t start = 0; start < frames; start += (size_t)blockSize)
    {
        const int n = (int)std::min((size_t)blockSize, frames - start);
        std::vector<std::vector<float>> inCopy;
        std::vector<float*> inputs;
        for (const auto& channel : in)
            inCopy.emplace_back(channel.begin() + (long)start, channel.begin() + (long)start + n);
        for (auto& channel : inCopy)
            inputs.push_back(channel.data());
        float* outputs[] = {out[0].data() + start, out[1].data() + start};
        EXPECT_EQ(host::processBlock(*vst3.processor, inputs.data(), (int)inputs.size(), outputs, n),
                  kResultOk);
    }
    vst3.processor->setProcessing(false);
    vst3.component->setActive(false);
    return out;
}

Vst::ParameterInfo vst3Parameter(Vst::IEditController& controller, const std::string& title)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        if (Vst::StringConvert::convert(info.title) == title)
            return info;
    }
    ADD_FAILURE() << "the VST3 has no parameter " << title;
    return {};
}

// The VST3's text for a normalised value, without and with its unit.
std::string vst3Text(Vst::IEditController& controller, const Vst::ParameterInfo& info, double normalised)
{
    Vst::String128 text{};
    EXPECT_EQ(controller.getParamStringByValue(info.id, normalised, text), kResultOk);
    return Vst::StringConvert::convert(text);
}
std::string vst3TextWithUnit(Vst::IEditController& controller, const Vst::ParameterInfo& info,
                             double normalised)
{
    const auto unit = Vst::StringConvert::convert(info.units);
    return vst3Text(controller, info, normalised) + (unit.empty() ? "" : " " + unit);
}

class ClapModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module().entry, nullptr) << "cannot load " << modulePath() << ": " << module().error;
        ASSERT_NE(module().factory, nullptr) << "no plug-in factory";
    }
};
} // namespace

// The one plug-in of the factory: the VST3's name, vendor, version and site, filed as a stereo
// reverb effect, with a stereo input and output and no latency.
TEST_F(ClapModule, FactoryHasThePluginUnderTheVst3sNames)
{
    const auto* factory = module().factory;
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const auto* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    EXPECT_STREQ(descriptor->id, kPluginId);
    const auto vst3 = host::classInfo(kVstAudioEffectClass);
    EXPECT_EQ(descriptor->name, vst3.name());
    EXPECT_EQ(descriptor->vendor, vst3.vendor());
    EXPECT_EQ(descriptor->version, vst3.version());
    EXPECT_EQ(descriptor->url, host::module()->getFactory().info().url());
    std::set<std::string> features;
    for (auto* const* f = descriptor->features; f != nullptr && *f != nullptr; ++f)
        features.insert(*f);
    EXPECT_EQ(features, (std::set<std::string>{"audio-effect", "reverb", "stereo"}));

    Host other;
    EXPECT_EQ(factory->create_plugin(factory, &other.host, "example.fallowcrest.other"), nullptr);

    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_NE(plugin.audioPorts, nullptr);
    for (const bool input : {true, false})
    {
        SCOPED_TRACE(input ? "input" : "output");
        ASSERT_EQ(plugin.audioPorts->count(plugin.plugin, input), 1u);
        clap_audio_port_info port{};
        ASSERT_TRUE(plugin.audioPorts->get(plugin.plugin, 0, input, &port));
        EXPECT_EQ(port.channel_count, 2u);
        EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
        EXPECT_NE(port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_FALSE(plugin.audioPorts->get(plugin.plugin, 1, input, &port));
    }
    ASSERT_NE(plugin.latency, nullptr);
    EXPECT_EQ(plugin.latency->get(plugin.plugin), 0u);
    ASSERT_NE(plugin.state, nullptr);
    ASSERT_NE(plugin.params, nullptr);
}

// The seventeen, each with the VST3's parameter number, and the VST3's range ends, default and texts
// (the unit the VST3 shows beside a value is part of the CLAP text); both read a typed text as the
// same setting. Choices and switches are stepped over their labels, as are the whole-number
// pre-delay and size, and the choices are enumerations; the defaults read as written; everything is
// automatable.
TEST_F(ClapModule, SeventeenParametersWithTheVst3sNumbersRangesDefaultsAndTexts)
{
    Instance plugin;
    ASSERT_TRUE(plugin);
    host::Instance vst3;
    ASSERT_TRUE(vst3.controller);
    auto& controller = *vst3.controller;

    const auto parameters = plugin.parameters();
    ASSERT_EQ(parameters.size(), 17u);
    const std::map<std::string, double> defaults{{"Pre-Delay", 21.0},
                                                 {"Reverb Time", 2.5},
                                                 {"Size", 53.0},
                                                 {"Pre-Echoes", 1.0},
                                                 {"Diffusion", 2.0},
                                                 {"RT Contour Low (100 Hz)", 1.0},
                                                 {"RT Contour High (10 kHz)", 1.0},
                                                 {"Rolloff", 2.0},
                                                 {"Input Mix", 0.0},
                                                 {"Input Level", 5.0},
                                                 {"Output Mix", 4.0},
                                                 {"Out Level L", 0.0},
                                                 {"Out Level R", 0.0},
                                                 {"Input Mute (footswitch)", 0.0},
                                                 {"Reverb Time Pedal", 1.0},
                                                 {"Program Step (footswitch)", 0.0},
                                                 {"Power", 1.0}};
    const std::set<std::string> choices{"Diffusion", "RT Contour Low (100 Hz)", "RT Contour High (10 kHz)",
                                        "Rolloff", "Input Mix"};
    std::set<clap_id> ids;
    for (const auto& p : parameters)
    {
        SCOPED_TRACE(p.name());
        ids.insert(p.info.id);
        const auto v = vst3Parameter(controller, p.name());
        EXPECT_EQ(p.info.id, v.id) << "the VST3's parameter number";
        EXPECT_NE(p.info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ(p.info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS), 0u);
        ASSERT_EQ(defaults.count(p.name()), 1u);
        EXPECT_EQ(p.info.default_value, defaults.at(p.name())) << "the default as written";
        // The value a parameter holds went through its normalised float: within float precision.
        EXPECT_NEAR(plugin.value(p.info.id), p.info.default_value,
                    1.0e-6 * std::max(1.0, p.info.default_value));

        EXPECT_EQ(plugin.text(p.info.id, p.info.min_value), vst3TextWithUnit(controller, v, 0.0));
        EXPECT_EQ(plugin.text(p.info.id, p.info.max_value), vst3TextWithUnit(controller, v, 1.0));
        EXPECT_EQ(plugin.text(p.info.id, p.info.default_value),
                  vst3TextWithUnit(controller, v, v.defaultNormalizedValue));

        const bool stepped = (p.info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const bool wholeNumbers = p.name() == "Pre-Delay" || p.name() == "Size";
        EXPECT_EQ(stepped, v.stepCount > 0 || wholeNumbers);
        EXPECT_EQ((p.info.flags & CLAP_PARAM_IS_ENUM) != 0, choices.count(p.name()) == 1)
            << "a choice is an enumeration";
        if (v.stepCount > 0)
        {
            ASSERT_DOUBLE_EQ(p.info.max_value - p.info.min_value, v.stepCount);
            for (int32 k = 0; k <= v.stepCount; ++k)
                EXPECT_EQ(plugin.text(p.info.id, p.info.min_value + k),
                          vst3TextWithUnit(controller, v, (double)k / v.stepCount));
        }

        for (const double normalised : {0.0, 0.3, v.defaultNormalizedValue, 1.0})
        {
            const auto typed = vst3Text(controller, v, normalised);
            double clapValue = std::nan("");
            ASSERT_TRUE(plugin.params->text_to_value(plugin.plugin, p.info.id, typed.c_str(), &clapValue))
                << typed;
            Vst::String128 wide{};
            Vst::StringConvert::convert(typed, wide);
            Vst::ParamValue vst3Value = -1.0;
            ASSERT_EQ(controller.getParamValueByString(v.id, wide, vst3Value), kResultOk);
            EXPECT_EQ(plugin.text(p.info.id, clapValue), vst3TextWithUnit(controller, v, vst3Value)) << typed;
        }
    }
    EXPECT_EQ(ids.size(), 17u) << "every parameter its own number";
    double unknown = 0.0;
    EXPECT_FALSE(plugin.params->get_value(plugin.plugin, 12345, &unknown));
}

// A host's parameter event in the middle of a block takes effect at its sample: before it the output
// is as without it, from it on as if the host had cut the block there and sent it first thing.
TEST_F(ClapModule, ParameterEventInsideABlockTakesEffectAtItsSample)
{
    const auto input = burst(2048, 2048);
    const auto play = [&](const std::vector<Instance::Block>& blocks)
    {
        Instance plugin;
        EXPECT_TRUE(plugin && plugin.activate(48000.0, 512));
        return plugin ? plugin.process(input, blocks) : Stereo{};
    };
    Instance names;
    ASSERT_TRUE(names);
    const auto trimL = names.idOf("Out Level L");

    const auto steady = play({{512}, {512}, {512}, {512}});
    for (const uint32_t at : {1u, 200u, 511u})
    {
        SCOPED_TRACE(at);
        InputEvents inside;
        inside.set(at, trimL, -20.0);
        const auto changed = play({{512}, {512, &inside}, {512}, {512}});
        ASSERT_EQ(changed.size(), 2u);
        EXPECT_EQ(firstDifference(changed[0], steady[0]), 512 + at) << "the left level changes at the event";
        EXPECT_EQ(firstDifference(changed[1], steady[1]), steady[1].size()) << "the right level stays";

        InputEvents first;
        first.set(0, trimL, -20.0);
        const auto cut = play({{512}, {at}, {512 - at, &first}, {512}, {512}});
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(firstDifference(changed[c], cut[c]), cut[c].size()) << "channel " << c;
    }
}

// The sixty programs at 44.1 kHz: the same input and state through the CLAP, the VST3 and the
// processor itself sound the same, to within -120 dB of the peak (bit for bit where the formats
// hand the processor the same blocks).
TEST_F(ClapModule, SixtyProgramsSoundAsTheVst3AndTheProcessor)
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;
    const auto input = burst(44100, 4410);
    double worstClap = -std::numeric_limits<double>::infinity(), worstVst3 = worstClap;
    for (int program = 0; program < 60; ++program)
    {
        SCOPED_TRACE(program);
        const auto state = in_process::programState(program);
        const auto reference = in_process::render(state, input, kRate, kBlock);
        ASSERT_GT(peak(reference), 1.0e-3f);

        Instance clap;
        ASSERT_TRUE(clap);
        ASSERT_TRUE(clap.load(state));
        ASSERT_TRUE(clap.activate(kRate, kBlock));
        const double clapDb = worstDifferenceDb(clap.process(input, kBlock), reference);
        const auto vst3 = renderVst3(state, input, kRate, kBlock);
        ASSERT_EQ(vst3.size(), 2u);
        const double vst3Db = worstDifferenceDb(vst3, reference);
        EXPECT_LT(clapDb, -120.0) << "CLAP against the processor";
        EXPECT_LT(vst3Db, -120.0) << "VST3 against the processor";
        worstClap = std::max(worstClap, clapDb);
        worstVst3 = std::max(worstVst3, vst3Db);
    }
    std::printf("worst difference from the processor over 60 programs: CLAP %.1f dB, VST3 %.1f dB\n",
                worstClap, worstVst3);
}

// After the host's reset and after deactivating and activating, the same input plays the samples a
// fresh instance plays, so a bounce rendered twice nulls.
TEST_F(ClapModule, EveryResetAndActivationPlaysAsAFreshInstance)
{
    const auto input = burst(48000, 9600);
    Instance fresh, clap;
    ASSERT_TRUE(fresh && clap);
    ASSERT_TRUE(fresh.activate(48000.0, 512));
    ASSERT_TRUE(clap.activate(48000.0, 512));
    const auto expected = fresh.process(input, 512);
    ASSERT_GT(peak(expected), 1.0e-3f);
    const auto firstDifferenceFromFresh = [&](const Stereo& out)
    {
        const size_t at =
            std::min(firstDifference(out[0], expected[0]), firstDifference(out[1], expected[1]));
        return at == expected[0].size() ? -1L : (long)at;
    };
    EXPECT_EQ(firstDifferenceFromFresh(clap.process(input, 512)), -1) << "first activation";
    clap.reset();
    EXPECT_EQ(firstDifferenceFromFresh(clap.process(input, 512)), -1) << "after a reset";
    clap.deactivate();
    ASSERT_TRUE(clap.activate(48000.0, 512));
    EXPECT_EQ(firstDifferenceFromFresh(clap.process(input, 512)), -1) << "after deactivating and activating";
}

// A host that feeds one input channel: both channels play it, as in the VST3 with a mono input.
TEST_F(ClapModule, MonoInputPlaysAsTheVst3PlaysOne)
{
    const auto state = in_process::programState(12);
    const Stereo mono{burst(24000, 2400)[0]};
    Instance clap;
    ASSERT_TRUE(clap);
    ASSERT_TRUE(clap.load(state));
    ASSERT_TRUE(clap.activate(48000.0, 256));
    const auto out = clap.process(mono, 256);
    const auto vst3 = renderVst3(state, mono, 48000.0, 256);
    ASSERT_EQ(vst3.size(), 2u);
    EXPECT_LT(worstDifferenceDb(out, vst3), -120.0);
    EXPECT_GT(peak(out), 1.0e-3f);
}

// NaN and infinite input samples, as a broken host or a broken plug-in before this one sends them:
// the CLAP and the VST3 play finite samples from the first bad one on, whatever the mix, and with
// the power off.
TEST_F(ClapModule, NonFiniteInputPlaysFiniteInTheClapAndTheVst3)
{
    struct Case
    {
        const char* what;
        const char* id;
        float value;
    };
    const Case cases[] = {
        {"Output Mix 10", "outmix", 10.0f}, {"Output Mix 4", "outmix", 4.0f}, {"Power off", "power", 0.0f}};
    const auto firstNonFinite = [](const Stereo& x) -> std::string
    {
        for (size_t c = 0; c < x.size(); ++c)
            for (size_t i = 0; i < x[c].size(); ++i)
                if (!std::isfinite(x[c][i]))
                    return "channel " + std::to_string(c) + " sample " + std::to_string(i);
        return "";
    };
    auto input = burst(12000, 12000);
    input[0][100] = std::numeric_limits<float>::quiet_NaN();
    input[1][256] = std::numeric_limits<float>::infinity();
    for (auto& channel : input)
        std::fill(channel.begin() + 3000, channel.begin() + 3300, -std::numeric_limits<float>::infinity());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto state = in_process::stateWithParameter(c.id, c.value);
        Instance clap;
        ASSERT_TRUE(clap);
        ASSERT_TRUE(clap.load(state));
        ASSERT_TRUE(clap.activate(48000.0, 256));
        EXPECT_EQ(firstNonFinite(clap.process(input, 256)), "") << "the CLAP played a non-finite sample";
        const auto vst3 = renderVst3(state, input, 48000.0, 256);
        ASSERT_EQ(vst3.size(), 2u);
        EXPECT_EQ(firstNonFinite(vst3), "") << "the VST3 played a non-finite sample";
    }
}

// The CLAP state is the processor's state chunk, the bytes the VST3 keeps in its own state (before
// the framework's private data): a VST3 project's state loads into the CLAP and back, and the host
// is asked to read the values again rather than told each as an edit. What is not a state is refused.
TEST_F(ClapModule, StateIsTheVst3sChunkAndMovesBetweenTheFormats)
{
    host::Instance vst3;
    ASSERT_TRUE(vst3.processor && vst3.controller);
    setVst3State(vst3, in_process::programState(50));
    {
        host::Player player(vst3, 48000.0, 512);
        host::ParamChanges changes;
        changes.set(host::parameterIdOf(*vst3.controller, "Output Mix"), 0.75);
        changes.set(host::parameterIdOf(*vst3.controller, "Size"), 19.0 / 98.0);
        player.run(Stereo(2, std::vector<float>(512)), &changes);
    }
    const auto fromVst3 = vst3State(vst3);

    Instance clap;
    ASSERT_TRUE(clap);
    ASSERT_TRUE(clap.load(fromVst3));
    EXPECT_DOUBLE_EQ(clap.value(clap.idOf("Output Mix")), 7.5);
    EXPECT_DOUBLE_EQ(clap.value(clap.idOf("Size")), 20.0);
    EXPECT_TRUE(clap.flush().empty()) << "a loaded state is not told back as edits";

    const auto saved = clap.save();
    ASSERT_GT(saved.size(), 8u);
    ASSERT_LT(saved.size(), fromVst3.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), fromVst3.begin())) << "the VST3's own chunk";

    Instance again;
    ASSERT_TRUE(again);
    ASSERT_TRUE(again.load(saved));
    EXPECT_EQ(again.save(), saved);

    host::Instance back;
    ASSERT_TRUE(back.component);
    setVst3State(back, saved);
    const auto backInVst3 = vst3State(back);
    ASSERT_GE(backInVst3.size(), saved.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), backInVst3.begin()));

    EXPECT_FALSE(again.load({}));
    EXPECT_FALSE(again.load(std::vector<char>(100, 'x')));
    auto marked = saved; // the state's mark and length, then text that is not a state
    std::fill(marked.begin() + 8, marked.end() - 1, 'x');
    EXPECT_FALSE(again.load(marked)) << "a refused state was answered as loaded";
    clap_istream failing{nullptr, [](const clap_istream*, void*, uint64_t) -> int64_t { return -1; }};
    EXPECT_FALSE(again.state->load(again.plugin, &failing));
    EXPECT_EQ(again.save(), saved) << "a refused state changes nothing";
}

// The tail the host reads follows what the settings ring for, as the VST3's does: between 2.5 and
// 20 s at the defaults, at least 99 s for a reverb time of 99 s, infinite for Infinite, none while
// switched off. Each change reaches the host once, from the block that plays it.
TEST_F(ClapModule, TailFollowsTheSettingsAndTheHostHearsWhenItMoves)
{
    constexpr double kRate = 48000.0;
    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_NE(plugin.tail, nullptr);
    ASSERT_TRUE(plugin.activate(kRate, 512));
    const auto tailAfter = [&](const InputEvents& events)
    {
        plugin.process(Stereo(2, std::vector<float>(512)), {{512, &events}});
        return plugin.tail->get(plugin.plugin);
    };
    const uint32_t infinite = (uint32_t)std::numeric_limits<int32_t>::max();

    const double defaults = plugin.tail->get(plugin.plugin) / kRate;
    EXPECT_GE(defaults, 2.5);
    EXPECT_LE(defaults, 20.0);
    EXPECT_EQ(tailAfter(InputEvents()) / kRate, defaults);
    EXPECT_EQ(plugin.host.tailChanges.load(), 0) << "nothing moved";

    InputEvents longest;
    longest.set(0, plugin.idOf("Reverb Time"), 99.0);
    EXPECT_GE(tailAfter(longest) / kRate, 99.0) << "Reverb Time 99 s";
    EXPECT_EQ(plugin.host.tailChanges.load(), 1);

    ASSERT_TRUE(plugin.load(in_process::programState(38)));
    EXPECT_GE(tailAfter(InputEvents()), infinite) << "4.8 Infinite";
    EXPECT_EQ(plugin.host.tailChanges.load(), 2);

    InputEvents off;
    off.set(0, plugin.idOf("Power"), 0.0);
    EXPECT_EQ(tailAfter(off), 0u) << "switched off";
    EXPECT_EQ(plugin.host.tailChanges.load(), 3);
}

// The output's constant mask marks exactly the channels whose block holds one value: silence before
// the input starts, with the power off, and once the tail has died away; never a block that rings.
TEST_F(ClapModule, ConstantMaskMarksTheSilentOutputBlocks)
{
    constexpr uint32_t kBlock = 512;
    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin.load(in_process::programState(58))); // "6.9 Slap Inverse", 0.15 s
    ASSERT_TRUE(plugin.activate(48000.0, kBlock));
    const auto check = [&](const Stereo& out)
    {
        std::vector<uint64_t> expected;
        for (size_t start = 0; start < out[0].size(); start += kBlock)
        {
            uint64_t mask = 0;
            for (size_t c = 0; c < 2; ++c)
                if (std::all_of(out[c].begin() + (long)start, out[c].begin() + (long)(start + kBlock),
                                [&](float x) { return x == out[c][start]; }))
                    mask |= uint64_t{1} << c;
            expected.push_back(mask);
        }
        EXPECT_EQ(plugin.outputConstantMasks, expected);
        return expected;
    };

    const auto before = check(plugin.process(Stereo(2, std::vector<float>(4 * kBlock)), kBlock));
    EXPECT_EQ(before, std::vector<uint64_t>(4, 3)) << "silence in, silence out";
    const auto ringing = check(plugin.process(burst(192 * kBlock, 4800), kBlock));
    EXPECT_EQ(ringing.front(), 0u);
    EXPECT_EQ(ringing.back(), 3u) << "the short inverse room has died away to nothing within 2 s";

    InputEvents off;
    off.set(0, plugin.idOf("Power"), 0.0);
    plugin.process(burst(kBlock, 0), {{kBlock, &off}});
    EXPECT_EQ(plugin.outputConstantMasks, std::vector<uint64_t>{3}) << "switched off, silence passes through";
}

// Reopening a project whose program was chosen on the panel, with edits made after it: the host
// hears of no change, neither as a dirty mark nor as values to read again or edits sent back, before
// or after the plug-in plays and its main-thread callback runs.
TEST_F(ClapModule, LoadingAStateTellsTheHostOfNoChange)
{
    std::vector<char> project;
    {
        Instance made;
        ASSERT_TRUE(made.load(in_process::programState(38)));
        ASSERT_TRUE(made.activate(48000.0, 512));
        InputEvents edits;
        edits.set(0, made.idOf("Pre-Delay"), 100.0);
        edits.set(0, made.idOf("Output Mix"), 7.5);
        made.process(Stereo(2, std::vector<float>(512)), {{512, &edits}}, nullptr);
        project = made.save();
    }
    const auto program = in_process::programState(50);

    for (const auto* state : std::array<const std::vector<char>*, 2>{&program, &project})
    {
        Instance reopened;
        ASSERT_TRUE(reopened);
        ASSERT_TRUE(reopened.load(*state));
        ASSERT_TRUE(reopened.activate(48000.0, 512));
        std::vector<SentEvent> sent;
        reopened.process(Stereo(2, std::vector<float>(512)), {{512, nullptr}}, &sent);
        EXPECT_TRUE(sent.empty()) << "the restored values were sent back as edits";
        reopened.runMainThread();
        EXPECT_TRUE(reopened.flush().empty());
        EXPECT_EQ(reopened.host.dirtyMarks, 0) << "the reopened project was marked changed";
        EXPECT_TRUE(reopened.host.rescans.empty()) << "the host was told its values changed under it";
    }
    Instance reopened;
    ASSERT_TRUE(reopened.load(project));
    EXPECT_DOUBLE_EQ(reopened.value(reopened.idOf("Pre-Delay")), 100.0);
    EXPECT_DOUBLE_EQ(reopened.value(reopened.idOf("Output Mix")), 7.5);
}

// The program-step footswitch pressed by the host's automation: the plug-in recalls the next stored
// register on its own message thread, sends the host the register's values (as edits, not gestures)
// and tells it, on the host's main thread, that the project changed.
TEST_F(ClapModule, FootswitchFromTheHostRecallsARegisterAndTheHostHearsOfIt)
{
    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin.load(in_process::stateWithPlateInRegister1()));
    ASSERT_TRUE(plugin.activate(48000.0, 512));
    const auto rtime = plugin.idOf("Reverb Time");
    ASSERT_NEAR(plugin.value(rtime), 2.5, 1.0e-5) << "1.0 Concert Hall";
    InputEvents press;
    press.set(0, plugin.idOf("Program Step (footswitch)"), 1.0);
    std::vector<SentEvent> sent;
    plugin.process(Stereo(2, std::vector<float>(512)), {{512, &press}}, &sent);
    EXPECT_TRUE(sent.empty()) << "the host's own change is not told back";

    // The press is performed within the plug-in's 20 ms poll.
    waitOnMainThread([&] { return plugin.host.callbackRequests.load() > 0; });
    EXPECT_GT(plugin.host.flushRequests.load(), 0);
    plugin.runMainThread();
    EXPECT_EQ(plugin.host.dirtyMarks, 1);

    const auto told = plugin.flush();
    bool toldTime = false;
    for (const auto& event : told)
    {
        EXPECT_EQ(event.type, CLAP_EVENT_PARAM_VALUE);
        if (event.id == rtime)
            toldTime = std::abs(event.value - 1.8) < 1.0e-6;
    }
    EXPECT_TRUE(toldTime) << "the host hears 2.0 Plate A's reverb time";
    EXPECT_FLOAT_EQ((float)plugin.value(rtime), 1.8f);
}

// The audio thread's work allocates nothing: host events inside blocks, for every kind of parameter,
// and the panel's edits handed to the host on the way.
TEST_F(ClapModule, ProcessAllocatesNothing)
{
    if (!testing_support::kCountsModuleAllocations)
        GTEST_SKIP() << "the test's allocation count cannot see into the module here";
    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin.load(in_process::stateWithPlateInRegister1()));
    ASSERT_TRUE(plugin.activate(48000.0, 512));
    const auto input = burst(4096, 4096);
    InputEvents press;
    press.set(0, plugin.idOf("Program Step (footswitch)"), 1.0);
    plugin.process(input, {{512, &press}});
    ASSERT_TRUE(waitOnMainThread([&] { return plugin.host.flushRequests.load() > 0; }))
        << "the recalled register's values wait for the host";

    InputEvents changes;
    changes.set(0, plugin.idOf("Program Step (footswitch)"), 0.0);
    changes.set(100, plugin.idOf("Output Mix"), 7.0);
    changes.set(200, plugin.idOf("Reverb Time"), 5.0);
    changes.set(300, plugin.idOf("Diffusion"), 0.0);
    changes.set(400, plugin.idOf("Size"), 30.0);
    changes.set(500, plugin.idOf("Pre-Echoes"), 0.0);
    std::vector<SentEvent> sent;
    long allocations = 0;
    plugin.process(input, {{512}, {512, &changes}, {256}, {1024}, {512, &changes}}, &sent, &allocations);
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(sent.empty()) << "the panel's edits went to the host in these blocks";
}

// Instances made, played and destroyed one after another leave no memory and no thread behind.
TEST_F(ClapModule, CreateActivateProcessAndDestroyInALoopLeaveNothingBehind)
{
    const auto input = burst(2048, 1024);
    const auto lifetime = [&](int i)
    {
        Instance plugin;
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin.activate(i % 2 ? 96000.0 : 44100.0, 512));
        plugin.process(input, 512);
        plugin.deactivate();
        ASSERT_TRUE(plugin.activate(48000.0, 1024));
        plugin.process(input, 1024);
    };
#ifdef __linux__
    // Linux: the process's threads are listed in /proc.
    const auto threads = []
    { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); };
    const auto threadsBefore = threads();
#endif
    testing_support::expectNoMemoryGrowthOverInstances(10, 100, lifetime);
#ifdef __linux__
    // A thread that has ended may stay listed for a moment (the framework's threads are detached).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (threads() != threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += " \"" + name + "\"";
    }
    EXPECT_EQ(threads(), threadsBefore) << "the plug-in's threads end with its last instance; left:" << names;
#endif
}
