// A loaded instance that plays silence with no panel open must leave the machine alone: every thread
// the plug-in started may wake only when there is work, a few times a second, not a thousand.
// Counted, not timed: the voluntary context switches of each thread in /proc/self/task while the
// host plays silence in real time. Each format is loaded by a host that is not ours: the LV2 through
// lilv, the VST3 through the VST3 SDK's hosting, the CLAP through the tests' own small CLAP host.
// Linux only (/proc, and the LV2 bundle is).
#include "host/Vst3Process.h"
#include "support/HomeLayout.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#if defined(VORLANTHUS_CLAP_PATH)
#include "clap/ClapHost.h"
#endif
#if defined(VORLANTHUS_LV2_BUNDLE_PATH)
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kWarmUpBlocks = 300;
// Silence is played this long before counting starts, so that what the framework does for a while
// after loading (its parameter tree's update timer slowing down) is over.
constexpr double kSettleSeconds = 2.0;
constexpr double kCountedSeconds = 2.0;
// A thread with nothing to do may wake this often: a timer or two of a few hertz. JUCE's plug-in
// message thread, which looks at its queue every millisecond, wakes about a thousand times.
constexpr double kMostWakeUpsPerSecond = 40.0;

// Voluntary context switches (the thread went to sleep) of each thread of this process, by id.
std::map<int, long> voluntarySwitchesByThread()
{
    std::map<int, long> switches;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream status(task.path() / "status");
        const std::string key = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, key.size(), key) == 0)
                switches[std::stoi(task.path().filename().string())] = std::stol(line.substr(key.size()));
    }
    return switches;
}

std::string threadName(int id)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

using Clock = std::chrono::steady_clock;

// Plays blocks of silence in real time, as a host's audio thread does, for `seconds`.
void playInRealTime(double seconds, const std::function<void()>& playBlock)
{
    const auto blockLength =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlock / kSampleRate));
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (auto due = Clock::now(); due < until; due += blockLength)
    {
        playBlock();
        std::this_thread::sleep_until(due + blockLength);
    }
}

// Plays silence in real time, and checks how often each thread that was not there before the plug-in
// was loaded woke meanwhile.
void expectOnlyWakeUpsWithWork(const std::map<int, long>& threadsBeforeLoading,
                               const std::function<void()>& playBlock)
{
    playInRealTime(kSettleSeconds, playBlock);
    const auto start = voluntarySwitchesByThread();
    const auto startTime = Clock::now();
    playInRealTime(kCountedSeconds, playBlock);
    const auto end = voluntarySwitchesByThread();
    const double seconds = std::chrono::duration<double>(Clock::now() - startTime).count();

    int pluginThreads = 0;
    for (const auto& [id, switches] : end)
    {
        if (threadsBeforeLoading.count(id) != 0 || start.count(id) == 0)
            continue;
        ++pluginThreads;
        const double perSecond = (double)(switches - start.at(id)) / seconds;
        std::printf("thread %d \"%s\": %.1f wake-ups a second\n", id, threadName(id).c_str(), perSecond);
        EXPECT_LE(perSecond, kMostWakeUpsPerSecond)
            << "the plug-in's thread \"" << threadName(id) << "\" woke " << perSecond
            << " times a second with nothing to do";
    }
    EXPECT_GT(pluginThreads, 0) << "found no thread the plug-in started";
}

std::vector<std::vector<float>> silence()
{
    return std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
}
} // namespace

TEST(IdleWakeUps, Vst3InTheSdksHosting)
{
    const auto before = voluntarySwitchesByThread();
    host::Instance instance;
    ASSERT_TRUE(instance.component && instance.controller);
    host::Player player(instance, kSampleRate, kBlock);
    const auto quiet = silence();
    for (int i = 0; i < kWarmUpBlocks; ++i)
        player.run(quiet);

    expectOnlyWakeUpsWithWork(before, [&] { player.run(quiet); });
}

// The footswitch pressed by the host's automation while the plug-in's message thread sleeps: the
// press itself wakes the thread, which recalls the next stored register and tells the controller,
// with no host loop or poll of anyone's to carry it.
TEST(IdleWakeUps, Vst3FootswitchWakesTheSleepingMessageThread)
{
    // A home of its own whose registers file holds 2.0 Plate A (reverb time 1.8 s) in register 0.
    const auto home =
        std::filesystem::temp_directory_path() /
        ("vorlanthus-idle-" + std::to_string(std::random_device{}()) + std::to_string(::getpid()));
    const auto registersFile = testing_support::registersFileIn(home);
    std::filesystem::create_directories(registersFile.parent_path());
    {
        std::ofstream file(registersFile);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REGISTERS>\n"
             << "  <R i=\"0\" used=\"1\" prog=\"1\" var=\"0\" size=\"30\" rt=\"1.8\" pd=\"0\" pe=\"0\" "
                "diff=\"2\""
                " rl=\"1\" rh=\"1\" ro=\"2\"/>\n";
        for (int i = 1; i < 10; ++i)
            file << "  <R i=\"" << i
                 << "\" used=\"0\" prog=\"0\" var=\"0\" size=\"53\" rt=\"2.5\" pd=\"21\" pe=\"1\""
                 << " diff=\"2\" rl=\"1\" rh=\"1\" ro=\"2\"/>\n";
        file << "</REGISTERS>\n";
    }
    const testing_support::ScopedHomeFolder redirect(home);
    {
        host::Instance instance;
        ASSERT_TRUE(instance.component && instance.controller);
        std::map<std::string, Steinberg::Vst::ParamID> ids;
        for (Steinberg::int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (instance.controller->getParameterInfo(i, info) == Steinberg::kResultOk)
                ids[Steinberg::Vst::StringConvert::convert(info.title)] = info.id;
        }
        ASSERT_EQ(ids.count("Reverb Time"), 1u);
        ASSERT_EQ(ids.count("Program Step (footswitch)"), 1u);
        const auto reverbTime = ids["Reverb Time"];
        const double concertHallTime = instance.controller->getParamNormalized(reverbTime);

        host::Player player(instance, kSampleRate, kBlock);
        const auto quiet = silence();
        playInRealTime(kSettleSeconds, [&] { player.run(quiet); });

        host::ParamChanges press;
        press.set(ids["Program Step (footswitch)"], 1.0);
        player.run(quiet, &press);
        // Nothing but the press's wake-up performs it while the panel is closed (no timer polls for it),
        // so a missed wake-up never recalls: the deadline only has to outlast a loaded machine.
        const auto pressedAt = Clock::now();
        while (instance.controller->getParamNormalized(reverbTime) == concertHallTime &&
               Clock::now() - pressedAt < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (instance.controller->getParamNormalized(reverbTime) == concertHallTime)
            ADD_FAILURE()
                << "no register was recalled within 30 s of the press: it did not wake the message thread";
        else
            std::printf("the press recalled the register after %.1f ms\n",
                        std::chrono::duration<double, std::milli>(Clock::now() - pressedAt).count());
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

#if defined(VORLANTHUS_LV2_BUNDLE_PATH)
namespace
{
std::string lv2Bundle()
{
    if (const char* env = std::getenv("VORLANTHUS_LV2_BUNDLE"))
        return env;
    return VORLANTHUS_LV2_BUNDLE_PATH;
}

// The host's URID map: URIs numbered from 1 in the order asked.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                         {
                             auto& ids = static_cast<UridMap*>(h)->ids;
                             return ids.emplace(uri, (LV2_URID)ids.size() + 1).first->second;
                         }};
};
} // namespace

TEST(IdleWakeUps, Lv2InLilv)
{
    const auto before = voluntarySwitchesByThread();
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, (lv2Bundle() + "/").c_str());
    lilv_world_load_bundle(world, bundleUri);
    LilvNode* pluginUri = lilv_new_uri(world, "https://fallowcrest.example/plugins/vorlanthus2000");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    ASSERT_NE(plugin, nullptr) << "lilv finds no plug-in in " << lv2Bundle();

    UridMap map;
    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, kSampleRate, features);
    ASSERT_NE(instance, nullptr);

    // Audio ports get blocks of silence, control ports their defaults.
    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(portCount);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audio;
    LilvNode* audioPort = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    for (uint32_t i = 0; i < portCount; ++i)
    {
        if (lilv_port_is_a(plugin, lilv_plugin_get_port_by_index(plugin, i), audioPort))
            lilv_instance_connect_port(instance, i, audio.emplace_back(kBlock).data());
        else
            lilv_instance_connect_port(instance, i, &defaults[i]);
    }
    lilv_instance_activate(instance);
    for (int i = 0; i < kWarmUpBlocks; ++i)
        lilv_instance_run(instance, kBlock);

    expectOnlyWakeUpsWithWork(before, [&] { lilv_instance_run(instance, kBlock); });

    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(audioPort);
    lilv_node_free(pluginUri);
    lilv_node_free(bundleUri);
    lilv_world_free(world);
}
#endif

#if defined(VORLANTHUS_CLAP_PATH)
TEST(IdleWakeUps, ClapInTheTestsHost)
{
    const auto before = voluntarySwitchesByThread();
    clap_test::Instance instance;
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance.activate(kSampleRate, kBlock));
    instance.process(clap_test::Stereo(2, std::vector<float>(kWarmUpBlocks * kBlock)), kBlock);

    // The host plays each block on an audio thread of its own, which ends with the block.
    const clap_test::Stereo quiet(2, std::vector<float>(kBlock));
    expectOnlyWakeUpsWithWork(before,
                              [&]
                              {
                                  instance.process(quiet, kBlock);
                                  instance.runMainThread();
                              });
}
#endif
