// One file, one setting, the sound a user hears in any host: the VST3 through the VST3 SDK's own
// hosting classes, the LV2 through lilv (the library Debian's LV2 hosts load plug-ins with), and
// vorlanthus-render with either bundle at several of its block sizes. Neither of the first two is our
// code or JUCE's, so they hold the formats and the renderer to what hosts play. Linux only: lilv,
// and the renderer run through the POSIX shell.
#include "host/Vst3Process.h"
#include "render/WavFile.h"
#include "support/ShellQuote.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Audio = std::vector<std::vector<float>>;                     // [channel][frame]
using Settings = std::vector<std::pair<std::string, std::string>>; // parameter ID, plain value

// The plug-in's LV2 identity. lilv finds the plug-in in the loaded bundle by this exact string,
// and the preset URIs are built by appending ":preset" and a number to it, so it has to match what
// the bundle declares.
const std::string kUri = "https://fallowcrest.example/plugins/vorlanthus2000";

// The environment variable wins over the path compiled in, so a built test can be pointed at
// another bundle without rebuilding. Both the lilv host and the renderer's LV2 run take their
// bundle from here.
std::string lv2BundlePath()
{
    if (const char* env = std::getenv("VORLANTHUS_LV2_BUNDLE"))
        return env;
    return VORLANTHUS_LV2_BUNDLE_PATH;
}

// The names a VST3 host shows, by parameter ID; the choices take their index.
struct Vst3Name
{
    // The ID as the settings lists spell it. The LV2 uses the same text as its port symbol and the
    // renderer takes it in --set, so only the VST3 needs a translation.
    const char* id;
    const char* title;
    // True when the setting's text is an index to be divided by the step count; false when it is a
    // plain value the controller parses itself.
    bool choice;
};
// A setting used in a case needs a row here: renderVst3 reports a failure and returns no audio for
// an ID it cannot find.
const Vst3Name kVst3Names[] = {
    {"predelay", "Pre-Delay", false},
    {"rtime", "Reverb Time", false},
    {"size", "Size", false},
    {"diffusion", "Diffusion", true},
    {"rtlow", "RT Contour Low (100 Hz)", true},
    {"rthigh", "RT Contour High (10 kHz)", true},
    {"rolloff", "Rolloff", true},
    {"inmix", "Input Mix", true},
    {"outmix", "Output Mix", false},
};

// Short noise bursts four times a second, different on the two sides.
Audio testSignal(int sampleRate, double seconds)
{
    // The fixed seed gives the same input on each call at a given rate. Both channels draw in turn
    // from this one generator, which is what makes the two sides differ.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    Audio s(2, std::vector<float>(std::size_t(seconds * sampleRate)));
    // At 48000 Hz the period is 12000 frames and the burst its first 960, so one second holds
    // bursts of 20 ms starting at frames 0, 12000, 24000 and 36000, with silence between them for
    // the reverb to be heard in.
    for (std::size_t i = 0; i < s[0].size(); ++i)
        for (auto& ch : s)
            ch[i] = (i % std::size_t(sampleRate / 4)) < std::size_t(sampleRate / 50) ? noise(random) : 0.0f;
    return s;
}

// Appends silence up to the given length, so that a host goes on running while the tail rings out.
// A length below the input's would cut it instead.
Audio padded(const Audio& in, std::size_t frames)
{
    Audio out = in;
    for (auto& ch : out)
        ch.resize(frames, 0.0f);
    return out;
}

//==== the VST3 through the SDK's hosting
Audio renderVst3(const Audio& input, double sampleRate, int program, const Settings& settings)
{
    // A new instance for each render, so no tail or parameter value carries over from the case
    // before.
    host::Instance instance;
    if (!instance.controller)
        return {};
    auto& controller = *instance.controller;
    host::ParamChanges changes;
    // Normalised values run from 0 to 1 over stepCount steps: with 59 steps, program 24 becomes
    // 24/59. The value goes to the controller and into the change list, because a VST3 controller
    // does not hand its values to the processor; the host has to deliver them with the audio. The
    // program comes before the settings because loading it sets parameters that the settings then
    // override.
    const auto programParam = host::programChangeParameter(controller);
    const double programValue = program / double(programParam.stepCount);
    controller.setParamNormalized(programParam.id, programValue);
    changes.set(programParam.id, programValue);
    for (const auto& [id, text] : settings)
    {
        const auto* name = std::find_if(std::begin(kVst3Names), std::end(kVst3Names),
                                        [&](const Vst3Name& n) { return id == n.id; });
        if (name == std::end(kVst3Names))
        {
            ADD_FAILURE() << "no VST3 name for " << id;
            return {};
        }
        const auto paramId = host::parameterIdOf(controller, name->title);
        Steinberg::Vst::ParamValue normalised = 0.0;
        if (name->choice)
        {
            // The loop stops with info still holding the matching parameter, whose stepCount turns
            // the index into a normalised value. Index 0 gives 0.0 and an index equal to stepCount
            // gives 1.0.
            Steinberg::Vst::ParameterInfo info{};
            for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
                if (controller.getParameterInfo(i, info) == Steinberg::kResultOk && info.id == paramId)
                    break;
            normalised = std::stod(text) / info.stepCount;
        }
        else
        {
            // As a host takes a value the user typed.
            const auto typed = Steinberg::Vst::StringConvert::convert(text);
            // The controller does its own conversion from text to normalised value, so the test
            // needs no knowledge of a parameter's range or curve. The cast is there because the
            // SDK declares the text argument without const.
            EXPECT_EQ(controller.getParamValueByString(
                          paramId, const_cast<Steinberg::Vst::TChar*>(typed.data()), normalised),
                      Steinberg::kResultOk)
                << id;
        }
        controller.setParamNormalized(paramId, normalised);
        changes.set(paramId, normalised);
    }
    host::Player player(instance, sampleRate, 512);
    return player.run(input, &changes);
}

//==== the LV2 through lilv
class Lv2Host
{
public:
    // Loads this one bundle rather than all installed ones, so another copy of the plug-in on the
    // system cannot be picked up by mistake. The path is made absolute because a file URI needs
    // it, and the closing slash is how lilv recognises a bundle's URI.
    Lv2Host()
    {
        world = lilv_world_new();
        const auto bundleUri = "file://" + fs::absolute(lv2BundlePath()).string() + "/";
        LilvNode* bundle = lilv_new_uri(world, bundleUri.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, kUri.c_str());
        // Null when the bundle does not hold the plug-in. The pointer belongs to the world, so it
        // is not freed separately and is valid until the world goes.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Lv2Host() { lilv_world_free(world); }

    // To be checked before the other methods are called, since they pass the plug-in to lilv
    // without a test of their own.
    bool loaded() const { return plugin != nullptr; }

    // The presets a host lists, as lilv hands them over.
    std::vector<std::string> listedPresets() const
    {
        std::vector<std::string> uris;
        // Asks for resources of the preset class that are tied to this plug-in. The URIs are
        // copied into strings before the nodes are freed, and they keep lilv's order, which the
        // caller must not rely on.
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH(nodes, i, presets)
        uris.push_back(lilv_node_as_uri(lilv_nodes_get(presets, i)));
        lilv_nodes_free(presets);
        lilv_node_free(presetClass);
        return uris;
    }

    // The control values a preset (or any state by its URI) sets, by port symbol; empty when lilv
    // cannot load it.
    std::map<std::string, float> presetValues(const std::string& presetUri)
    {
        std::map<std::string, float> values;
        LilvNode* node = lilv_new_uri(world, presetUri.c_str());
        // Loading a bundle reads its manifest; the files that a preset's entry refers to are read
        // here. Without this step the state would lack its port values.
        lilv_world_load_resource(world, node);
        if (LilvState* state = lilv_state_new_from_world(world, &map.feature, node))
        {
            // lilv takes a plain C callback, so the lambda captures nothing and reaches the map
            // through the user pointer. Values that are not the size of a float are passed over.
            lilv_state_emit_port_values(
                state,
                [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
                {
                    if (size == sizeof(float))
                        (*static_cast<std::map<std::string, float>*>(user))[symbol] =
                            *static_cast<const float*>(value);
                },
                &values);
            lilv_state_free(state);
        }
        lilv_node_free(node);
        return values;
    }

    // How a host applies a preset: its state and its port values after activating, as a host's preset
    // menu does, or its port values alone, set before the host activates and plays (Audacity).
    enum class Preset
    {
        withState,
        portValuesAlone
    };

    // Instantiates, selects the program's preset, applies the settings to the control ports, and plays
    // the input in blocks of `block` frames.
    Audio render(const Audio& input, double sampleRate, int program, const Settings& settings, int block,
                 Preset applied = Preset::withState)
    {
        const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
        {
            ADD_FAILURE() << "lilv cannot instantiate the plug-in";
            return {};
        }
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(ports), controls(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        std::map<std::string, uint32_t> indexOf;
        for (uint32_t p = 0; p < ports; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            indexOf[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = p;
            if (!std::isnan(defaults[p]))
                controls[p] = defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        if (applied == Preset::withState)
            lilv_instance_activate(instance);

        char presetName[16];
        std::snprintf(presetName, sizeof(presetName), ":preset%02d", program + 1);
        LilvNode* preset = lilv_new_uri(world, (kUri + presetName).c_str());
        lilv_world_load_resource(world, preset);
        LilvState* state = lilv_state_new_from_world(world, &map.feature, preset);
        lilv_node_free(preset);
        EXPECT_NE(state, nullptr) << "no preset " << presetName;
        if (state != nullptr)
        {
            struct Ports
            {
                std::map<std::string, uint32_t>* indexOf;
                std::vector<float>* controls;
            } target{&indexOf, &controls};
            lilv_state_restore(
                state, applied == Preset::withState ? instance : nullptr,
                [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
                {
                    auto& t = *static_cast<Ports*>(user);
                    if (size == sizeof(float) && t.indexOf->count(symbol) != 0)
                        (*t.controls)[t.indexOf->at(symbol)] = *static_cast<const float*>(value);
                },
                &target, 0, features);
            lilv_state_free(state);
        }
        for (const auto& [id, text] : settings)
            controls[indexOf.at(id)] = std::stof(text);
        if (applied == Preset::portValuesAlone)
            lilv_instance_activate(instance);

        const std::size_t frames = input[0].size();
        Audio out(2, std::vector<float>(frames));
        std::vector<float> inL((std::size_t)block), inR((std::size_t)block);
        for (std::size_t start = 0; start < frames; start += std::size_t(block))
        {
            const auto n = std::min(std::size_t(block), frames - start);
            std::copy_n(input[0].begin() + long(start), n, inL.begin());
            std::copy_n(input[1].begin() + long(start), n, inR.begin());
            lilv_instance_connect_port(instance, indexOf.at("audio_in_1"), inL.data());
            lilv_instance_connect_port(instance, indexOf.at("audio_in_2"), inR.data());
            lilv_instance_connect_port(instance, indexOf.at("audio_out_1"), out[0].data() + start);
            lilv_instance_connect_port(instance, indexOf.at("audio_out_2"), out[1].data() + start);
            lilv_instance_run(instance, uint32_t(n));
        }
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        return out;
    }

private:
    struct UridMap
    {
        std::map<std::string, LV2_URID> ids;
        // IDs start at 1 because LV2 keeps 0 for failure. emplace leaves a known URI's entry
        // alone: A gets 1, B gets 2, and asking for A again returns 1. The handle is this object's
        // own address, so the host must stay where it was built.
        LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                             {
                                 auto& ids = static_cast<UridMap*>(h)->ids;
                                 return ids.emplace(uri, LV2_URID(ids.size() + 1)).first->second;
                             }};
    };

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap map;
};

//==== the renderer

std::string slurp(const std::string& file)
{
    // A file that cannot be opened reads as an empty string, so the failure message simply ends
    // without the renderer's output.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renders through vorlanthus-render; empty on failure (reported).
Audio renderWithTool(const std::string& bundle, const fs::path& in, const fs::path& out, int program,
                     const Settings& settings, int block)
{
    // Paths and settings are quoted because the shell parses the line. The settings go out in the
    // same ID and text form the cases use, for example rtime=7.5.
    std::string command = shellQuoted(VORLANTHUS_RENDER_PATH) + " --plugin " + shellQuoted(bundle) +
                          " --float -q --program " + std::to_string(program) + " --block " +
                          std::to_string(block);
    for (const auto& [id, value] : settings)
        command += " --set " + shellQuoted(id + "=" + value);
    const auto errors = out.string() + ".stderr";
    command +=
        " " + shellQuoted(in.string()) + " -o " + shellQuoted(out.string()) + " 2>" + shellQuoted(errors);
    // The result is a wait status, not an exit code, hence the macros below.
    const int status = std::system(command.c_str());
    // The shell reports a renderer killed by a signal as 128 + the signal's number.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << command << "\n"
        << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                              : "the shell was killed by signal " + std::to_string(WTERMSIG(status)))
        << "\n"
        << slurp(errors);
    Wav wav;
    if (!wav::read(out.string(), wav))
    {
        ADD_FAILURE() << "cannot read " << out;
        return {};
    }
    return wav.samples;
}

// The largest difference over the first `frames` frames, in dB of the reference's peak.
double worstDifferenceDb(const Audio& reference, const Audio& got, std::size_t frames)
{
    // Frames past the reference's end count as silence there, so extra sound in the other stream
    // is a difference. Identical streams return -1000, which avoids the logarithm of zero. With a
    // peak of 0.3 and a worst difference of 0.0000003 the result is -120 dB. Over a silent
    // reference any difference gives infinity, which fails the limit.
    float peak = 0.0f, worst = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < std::min(frames, got[c].size()); ++i)
        {
            const float r = i < reference[c].size() ? reference[c][i] : 0.0f;
            peak = std::max(peak, std::abs(r));
            worst = std::max(worst, std::abs(got[c][i] - r));
        }
    return worst > 0.0f ? 20.0 * std::log10(double(worst) / double(peak)) : -1000.0;
}

struct Case
{
    std::string name; // the test's name: letters, digits and underscores
    int sampleRate;
    int program;
    Settings settings;
    // The whole comparison is repeated for each of these sizes, with both bundles.
    std::vector<int> rendererBlocks;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Case> cases()
{
    // Every program at 44.1 kHz, each through one of the renderer's block sizes (all three when
    // VORLANTHUS_FORMATS_EVERY_BLOCK is set); settings that change the structure and the levels at
    // 48 and 96 kHz.
    const std::vector<int> blocks = {64, 512, 4096};
    const bool everyBlock = std::getenv("VORLANTHUS_FORMATS_EVERY_BLOCK") != nullptr;
    std::vector<Case> list;
    for (int program = 0; program < 60; ++program)
        list.push_back(
            {"Program" + std::to_string(program / 10 + 1) + "_" + std::to_string(program % 10),
             44100,
             program,
             {},
             everyBlock ? blocks : std::vector<int>{blocks[std::size_t(program) % blocks.size()]}});
    list.push_back({"Program1_0_48kHz_Rtime7_5_RtLowX0_5_RolloffLow",
                    48000,
                    0,
                    {{"rtime", "7.5"}, {"rtlow", "2"}, {"rolloff", "0"}},
                    {64, 4096}});
    list.push_back({"Program3_4_96kHz_Rtime1_9", 96000, 24, {{"rtime", "1.9"}}, {512}});
    list.push_back({"Program4_8_Infinite_96kHz", 96000, 38, {}, {4096}});
    list.push_back(
        {"Program5_2_48kHz_Size30_DiffusionLow", 48000, 42, {{"size", "30"}, {"diffusion", "0"}}, {512}});
    list.push_back({"Program6_0_96kHz_LPlusRMono_PreDelay40_Mix7_5",
                    96000,
                    50,
                    {{"inmix", "2"}, {"predelay", "40"}, {"outmix", "7.5"}},
                    {64}});
    list.push_back({"Program2_3_48kHz_DryOnly", 48000, 13, {{"outmix", "0"}}, {512}});
    return list;
}

// Each case is a test of its own, with a folder of its own: CTest runs them side by side.
class FormatAgreement : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("vorlanthus-format-agreement-" + GetParam().name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};
} // namespace

TEST_P(FormatAgreement, HostsAndTheRendererPlayTheSameSamples)
{
    const auto& c = GetParam();
    Lv2Host lv2;
    ASSERT_TRUE(lv2.loaded()) << "lilv finds no plug-in in " << lv2BundlePath();
    constexpr double kLimitDb = -120.0;

    SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz");
    const auto input = testSignal(c.sampleRate, 1.0);
    wav::write((dir / "in.wav").string(), input, c.sampleRate, true);
    std::printf("%-46s %6s %10s %12s %12s %12s\n", "case", "rate", "frames", "LV2 (lilv)", "render VST3",
                "render LV2");
    for (const int block : c.rendererBlocks)
    {
        SCOPED_TRACE("renderer block " + std::to_string(block));
        const auto viaToolVst3 = renderWithTool(host::bundlePath(), dir / "in.wav", dir / "vst3.wav",
                                                c.program, c.settings, block);
        const auto viaToolLv2 =
            renderWithTool(lv2BundlePath(), dir / "in.wav", dir / "lv2.wav", c.program, c.settings, block);
        ASSERT_FALSE(viaToolVst3.empty());
        ASSERT_FALSE(viaToolLv2.empty());
        // The hosts play as long as the renderer kept (the input and the tail above -90 dBFS).
        const auto frames = std::max(viaToolVst3[0].size(), viaToolLv2[0].size());
        const auto longInput = padded(input, frames);
        const auto vst3 = renderVst3(longInput, c.sampleRate, c.program, c.settings);
        const auto lv2Out = lv2.render(longInput, c.sampleRate, c.program, c.settings, 256);
        ASSERT_FALSE(vst3.empty());
        ASSERT_FALSE(lv2Out.empty());

        // A tail that rings for the renderer's whole cap (20 s) is faded out over its last 0.1 s
        // there, and only there.
        const auto capped = std::size_t(c.sampleRate * 21.0);
        const auto compared = frames >= capped ? frames - std::size_t(c.sampleRate * 0.1) : frames;
        const double lv2Db = worstDifferenceDb(vst3, lv2Out, frames);
        const double toolVst3Db = worstDifferenceDb(vst3, viaToolVst3, compared);
        const double toolLv2Db = worstDifferenceDb(vst3, viaToolLv2, compared);
        const auto show = [](double db)
        { return db <= -999.0 ? std::string("identical") : std::to_string(db); };
        std::printf("%-46s %6d %10zu %12s %12s %12s  (block %d)\n", c.name.c_str(), c.sampleRate, frames,
                    show(lv2Db).c_str(), show(toolVst3Db).c_str(), show(toolLv2Db).c_str(), block);
        float peak = 0.0f;
        for (const auto& ch : vst3)
            for (float v : ch)
                peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.01f) << "the VST3 played nothing";
        // Dry only, a stream is its input from the first frame on: nothing fades it in.
        if (std::find(c.settings.begin(), c.settings.end(),
                      std::pair<std::string, std::string>{"outmix", "0"}) != c.settings.end())
            EXPECT_LT(worstDifferenceDb(longInput, vst3, frames), kLimitDb)
                << "the dry VST3 is not its input";
        EXPECT_LT(lv2Db, kLimitDb) << "lilv's LV2 against the SDK's VST3";
        EXPECT_LT(toolVst3Db, kLimitDb) << "the renderer's VST3 against the SDK's VST3";
        EXPECT_LT(toolLv2Db, kLimitDb) << "the renderer's LV2 against the SDK's VST3";
    }
}

INSTANTIATE_TEST_SUITE_P(, FormatAgreement, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A host that applies a preset's port values alone, without its state, plays the preset's program:
// the same samples as a host that applies the state too.
TEST(LV2Presets, AppliedAsPortValuesAlonePlayAsWithTheirState)
{
    Lv2Host lv2;
    ASSERT_TRUE(lv2.loaded()) << "lilv finds no plug-in in " << lv2BundlePath();
    const auto input = padded(testSignal(48000, 1.0), 48000 * 4);
    for (const int program : {38, 12}) // "4.8 Infinite", "2.2 Large Plate"
    {
        SCOPED_TRACE("program " + std::to_string(program));
        const auto withState = lv2.render(input, 48000, program, {}, 256, Lv2Host::Preset::withState);
        const auto portsAlone = lv2.render(input, 48000, program, {}, 256, Lv2Host::Preset::portValuesAlone);
        ASSERT_FALSE(withState.empty());
        ASSERT_FALSE(portsAlone.empty());
        EXPECT_LT(worstDifferenceDb(withState, portsAlone, input[0].size()), -120.0);
    }
}

// Hosts list each of the sixty presets once, under names that sort in program order; the names
// earlier versions gave the first nine ("preset1") still load the same settings.
TEST(LV2Presets, ListedOnceInProgramOrderAndEarlierNamesStillLoad)
{
    Lv2Host lv2;
    ASSERT_TRUE(lv2.loaded()) << "lilv finds no plug-in in " << lv2BundlePath();
    auto listed = lv2.listedPresets();
    std::vector<std::string> expected;
    for (int i = 1; i <= 60; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), ":preset%02d", i);
        expected.push_back(kUri + name);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << "sorted by name, the presets are the programs in order";
    for (int i = 1; i <= 9; ++i)
    {
        SCOPED_TRACE("preset " + std::to_string(i));
        const auto earlier = lv2.presetValues(kUri + ":preset" + std::to_string(i));
        EXPECT_EQ(earlier.size(), 9u);
        EXPECT_EQ(earlier, lv2.presetValues(expected[std::size_t(i - 1)]));
    }
}
