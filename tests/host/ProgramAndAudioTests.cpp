#include "Vst3Process.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

using namespace Steinberg;

TEST(HostPrograms, SixtyNamedPrograms)
{
    host::Instance instance;
    ASSERT_TRUE(instance.controller);
    FUnknownPtr<Vst::IUnitInfo> units(instance.controller);
    ASSERT_TRUE(units);
    ASSERT_GE(units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    ASSERT_EQ(list.programCount, 60);
    const std::pair<int, const char*> names[] = {
        {0, "1.0 Concert Hall"}, {23, "3.3 Live Room"}, {38, "4.8 Infinite"}, {59, "6.9 Swell"}};
    for (const auto& [index, name] : names)
    {
        Vst::String128 text{};
        ASSERT_EQ(units->getProgramName(list.id, index, text), kResultOk);
        EXPECT_EQ(Vst::StringConvert::convert(text), name);
    }
    EXPECT_EQ(host::programChangeParameter(*instance.controller).stepCount, 59);
}

// Selecting a program through the host's program-change parameter loads the variation's voicing,
// and every program reverberates: finite, non-silent output that outlasts the input.
TEST(HostPrograms, ProgramChangeLoadsAndEveryProgramSounds)
{
    host::Instance instance;
    ASSERT_TRUE(instance.processor && instance.controller);
    host::Player player(instance, 48000.0, 512);
    const auto programParam = host::programChangeParameter(*instance.controller);
    const auto mixParam = host::parameterIdOf(*instance.controller, "Output Mix");

    const size_t frames = 48000;
    std::vector<std::vector<float>> impulse(2, std::vector<float>(frames, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    std::vector<std::vector<float>> silence(2, std::vector<float>(frames, 0.0f));

    for (int index = 0; index < 60; ++index)
    {
        SCOPED_TRACE(index);
        // A host selects programs on the controller and sends the change to the processor too.
        instance.controller->setParamNormalized(programParam.id, index / 59.0);
        host::ParamChanges changes;
        changes.set(programParam.id, index / 59.0);
        changes.set(mixParam, 1.0);    // wet only
        player.run(silence, &changes); // the structural fade settles
        auto out = player.run(impulse);
        double early = 0, late = 0;
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < frames; ++i)
            {
                const float v = out[(size_t)c][i];
                finite = finite && std::isfinite(v);
                (i < frames / 4 ? early : late) += (double)v * v;
            }
        EXPECT_TRUE(finite);
        EXPECT_GT(early + late, 1e-4);
        EXPECT_GT(late, 0.0) << "the reverb rings on after the impulse";
    }

    // The choice takes effect: "1.0 Concert Hall" (2.5 s) rings far longer than "3.3 Live Room" (0.6 s).
    auto tailEnergy = [&](int index)
    {
        instance.controller->setParamNormalized(programParam.id, index / 59.0);
        host::ParamChanges select;
        select.set(programParam.id, index / 59.0);
        player.run(silence, &select);
        auto out = player.run(impulse);
        double late = 0;
        for (size_t i = frames / 2; i < frames; ++i)
            late += (double)out[0][i] * out[0][i];
        return late;
    };
    const double liveRoom = tailEnergy(23);
    const double concertHall = tailEnergy(0);
    EXPECT_GT(concertHall, 100.0 * liveRoom);
}

// The tail the host is told follows what the settings ring for: between 2.5 and 20 s at the
// defaults, at least 99 s for a reverb time of 99 s, infinite for Infinite and none while switched off.
TEST(HostTail, FollowsTheSettings)
{
    host::Instance instance;
    ASSERT_TRUE(instance.processor && instance.controller);
    constexpr double kRate = 48000.0;
    host::Player player(instance, kRate, 512);
    const std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0f));
    const auto tailAfter = [&](std::initializer_list<std::pair<Vst::ParamID, double>> settings)
    {
        host::ParamChanges changes;
        for (const auto& [id, normalised] : settings)
        {
            instance.controller->setParamNormalized(id, normalised);
            changes.set(id, normalised);
        }
        player.run(silence, &changes);
        return instance.processor->getTailSamples();
    };
    const auto programParam = host::programChangeParameter(*instance.controller).id;
    const auto reverbTime = host::parameterIdOf(*instance.controller, "Reverb Time");
    const auto power = host::parameterIdOf(*instance.controller, "Power");

    const double defaults = tailAfter({}) / kRate;
    EXPECT_GE(defaults, 2.5);
    EXPECT_LE(defaults, 20.0);
    EXPECT_GE(tailAfter({{reverbTime, 1.0}}) / kRate, 99.0) << "Reverb Time 99 s";
    EXPECT_EQ(tailAfter({{programParam, 38 / 59.0}}), Vst::kInfiniteTail) << "4.8 Infinite";
    EXPECT_EQ(tailAfter({{power, 0.0}}), Vst::kNoTail) << "switched off";
    EXPECT_EQ(tailAfter({{power, 1.0}, {programParam, 0.0}}) / kRate, defaults) << "back at the defaults";
}

namespace
{
// The edits the controller performs on the host's component handler. Where the host's thread is the
// framework's message thread (Windows), the plug-in reports the changes a program makes there rather
// than in the process call's output.
class EditRecorder : public U::ImplementsNonDestroyable<U::Directly<Vst::IComponentHandler>>
{
public:
    std::optional<double> last(Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = edits.find(id);
        return found == edits.end() ? std::nullopt : std::optional<double>(found->second);
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        edits.clear();
    }

    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        edits[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

private:
    std::mutex mutex;
    std::map<Vst::ParamID, double> edits;
};
} // namespace

// The factory times that lie on a half of the reverb-time grid read, in the host's own text, as the
// step they play. The host learns the new time as the plug-in reports it after a program change, a
// normalised value, and asks the plug-in for its text.
TEST(HostPrograms, TimesOnAHalfOfTheGridReadTheStepThatPlays)
{
    // Before the instance, so it outlives the controller, which releases it as it terminates.
    EditRecorder edits;
    host::Instance instance;
    ASSERT_TRUE(instance.processor && instance.controller);
    instance.controller->setComponentHandler(&edits);
    host::Player player(instance, 48000.0, 512);
    const auto programParam = host::programChangeParameter(*instance.controller);
    const auto rtime = host::parameterIdOf(*instance.controller, "Reverb Time");

    // A process call without audio: the host hands over its changes and collects the plug-in's.
    const auto flush = [&](host::ParamChanges* in)
    {
        host::ParamChanges out;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.inputParameterChanges = in;
        data.outputParameterChanges = &out;
        EXPECT_EQ(instance.processor->process(data), kResultOk);
        return out;
    };
    const auto textOf = [&](double normalised)
    {
        Vst::String128 s{};
        EXPECT_EQ(instance.controller->getParamStringByValue(rtime, normalised, s), kResultOk);
        return Vst::StringConvert::convert(s);
    };

    const std::pair<int, const char*> rows[] = {
        {51, "0.3 s"}, // 6.1 Short Inverse, 0.25 s
        {54, "0.5 s"}, // 6.4 Big Gate, 0.45 s
        {58, "0.2 s"}, // 6.8 Slap Inverse, 0.15 s
    };
    for (const auto& [index, expected] : rows)
    {
        SCOPED_TRACE(index);
        host::ParamChanges select;
        select.set(programParam.id, index / 59.0);
        edits.clear();
        instance.controller->setParamNormalized(programParam.id, index / 59.0);
        auto reported = flush(&select);
        std::optional<double> time = edits.last(rtime);
        for (auto& queue : reported.queues)
            if (queue.id == rtime && !queue.points.empty())
                time = queue.points.back().second;
        ASSERT_TRUE(time.has_value()) << "the plug-in reports the program's time";
        EXPECT_EQ(textOf(*time), expected);

        // Written back as the host recorded it, the time reads the same.
        host::ParamChanges back;
        back.set(rtime, *time);
        flush(&back);
        EXPECT_EQ(textOf(*time), expected);
    }
}

// A host stops and starts processing (JUCE's VST3 client resets the plug-in when it stops) and
// deactivates and activates it again: each time the same input plays the samples a fresh instance
// plays, so a bounce rendered twice nulls.
TEST(HostAudio, EveryRestartPlaysAsAFreshInstance)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(48000, 0.0f));
    for (size_t i = 0; i < 9600; ++i)
        for (size_t c = 0; c < 2; ++c)
            input[c][i] = 0.3f * std::sin(0.37f * (float)i + (float)c) * std::sin(0.0031f * (float)i);

    std::vector<std::vector<float>> expected;
    {
        host::Instance fresh;
        ASSERT_TRUE(fresh.processor);
        host::Player player(fresh, 48000.0, 512);
        expected = player.run(input);
    }

    host::Instance instance;
    ASSERT_TRUE(instance.processor);
    auto player = std::make_unique<host::Player>(instance, 48000.0, 512);
    const auto firstDifference = [&](const std::vector<std::vector<float>>& out)
    {
        for (size_t i = 0; i < expected[0].size(); ++i)
            if (out[0][i] != expected[0][i] || out[1][i] != expected[1][i])
                return (long)i;
        return -1L;
    };
    EXPECT_EQ(firstDifference(player->run(input)), -1) << "first activation";
    instance.processor->setProcessing(false);
    instance.processor->setProcessing(true);
    EXPECT_EQ(firstDifference(player->run(input)), -1) << "after processing stopped and started";
    player.reset(); // stops processing and deactivates
    player = std::make_unique<host::Player>(instance, 48000.0, 512);
    EXPECT_EQ(firstDifference(player->run(input)), -1) << "after deactivating and activating";
}
