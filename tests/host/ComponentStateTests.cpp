#include "Vst3Process.h"

#include "../support/HomeLayout.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// The instances read the registers file of whatever home they see: give them an empty one.
class ScopedEmptyHome
{
public:
    ScopedEmptyHome() : folder(makeFolder()), redirect(folder) {}
    ~ScopedEmptyHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    // A folder of its own under the system's temporary folder, whatever ran before or runs beside.
    static std::filesystem::path makeFolder()
    {
        std::random_device entropy;
        for (;;)
        {
            auto candidate = std::filesystem::temp_directory_path() /
                             ("vorlanthus-host-" + std::to_string(entropy()) + std::to_string(entropy()));
            if (std::filesystem::create_directory(candidate))
                return candidate;
        }
    }

    std::filesystem::path folder;
    testing_support::ScopedHomeFolder redirect;
};

struct ParameterIds
{
    std::vector<Vst::ParamID> plugin; // the seventeen, in order
    std::optional<Vst::ParamID> program;
};

ParameterIds parameterIds(Vst::IEditController& controller)
{
    ParameterIds ids;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) != kResultOk)
            continue;
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            ids.program = info.id;
        else if (ids.plugin.size() < 17)
            ids.plugin.push_back(info.id);
    }
    return ids;
}
} // namespace

TEST(ComponentState, RestoresParametersAndProgramIntoAFreshInstance)
{
    ScopedEmptyHome home;

    // Normalised values every parameter can hold exactly: whole steps for the stepped ones.
    const double values[17] = {
        333.0 / 999.0, // predelay
        0.61,          // rtime
        70.0 / 98.0,   // size
        0.0,           // preecho
        0.0,           // diffusion
        1.0,           // rtlow
        0.0,           // rthigh
        0.5,           // rolloff
        1.0,           // inmix
        0.725,         // inlevel
        0.25,          // outmix
        0.3,           // trimL
        0.9,           // trimR
        1.0,           // inmute
        0.4,           // rtpedal
        0.0,           // progstep
        0.0,           // power
    };
    const double program = 23.0 / 59.0; // program 3, variation 3

    MemoryStream stream;
    {
        host::Instance source;
        ASSERT_TRUE(source.controller);
        const auto ids = parameterIds(*source.controller);
        ASSERT_EQ(ids.plugin.size(), 17u);
        ASSERT_TRUE(ids.program);

        // The program first: loading it sets the voicing, which the values below then override.
        source.controller->setParamNormalized(*ids.program, program);
        for (size_t i = 0; i < 17; ++i)
            source.controller->setParamNormalized(ids.plugin[i], values[i]);
        ASSERT_EQ(source.component->getState(&stream), kResultOk);
    }

    host::Instance target;
    ASSERT_TRUE(target.controller);
    const auto ids = parameterIds(*target.controller);
    ASSERT_EQ(ids.plugin.size(), 17u);
    ASSERT_TRUE(ids.program);
    EXPECT_NEAR(target.controller->getParamNormalized(*ids.program), 0.0, 1e-9);

    ASSERT_EQ(stream.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(target.component->setState(&stream), kResultOk);
    ASSERT_EQ(stream.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(target.controller->setComponentState(&stream), kResultOk);

    for (size_t i = 0; i < 17; ++i)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        EXPECT_NEAR(target.controller->getParamNormalized(ids.plugin[i]), values[i], 1e-6);
    }
    EXPECT_NEAR(target.controller->getParamNormalized(*ids.program), program, 1e-9);
}

// A host that sets the program first and restores the state after it, as Ardour reloads a session:
// the program's values, made on the host's thread, wait to be reported with the next block; the
// restore replaces them, so the host is told the restored edits and not the program's values.
TEST(ComponentState, ProgramSetBeforeARestoreIsNotReportedOverIt)
{
    ScopedEmptyHome home;
    const double program = 50.0 / 59.0; // 6.0 Inverse Room: pre-delay 0, size 20
    const double predelay = 100.0 / 999.0, size = 29.0 / 98.0;

    MemoryStream saved;
    {
        host::Instance source;
        ASSERT_TRUE(source.controller);
        const auto ids = parameterIds(*source.controller);
        ASSERT_TRUE(ids.program);
        source.controller->setParamNormalized(*ids.program, program);
        source.controller->setParamNormalized(ids.plugin[0], predelay);
        source.controller->setParamNormalized(ids.plugin[2], size);
        ASSERT_EQ(source.component->getState(&saved), kResultOk);
    }

    host::Instance target;
    ASSERT_TRUE(target.controller);
    const auto ids = parameterIds(*target.controller);
    ASSERT_TRUE(ids.program);
    host::Player player(target, 48000.0, 512);
    target.controller->setParamNormalized(*ids.program, program);
    ASSERT_EQ(saved.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(target.component->setState(&saved), kResultOk);
    ASSERT_EQ(saved.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(target.controller->setComponentState(&saved), kResultOk);

    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    float* inputs[] = {inL.data(), inR.data()};
    float* outputs[] = {outL.data(), outR.data()};
    host::ParamChanges reported;
    ASSERT_EQ(host::processBlock(*target.processor, inputs, 2, outputs, 512, nullptr, &reported), kResultOk);
    for (const auto& [id, restored] : {std::pair{ids.plugin[0], predelay}, std::pair{ids.plugin[2], size}})
    {
        SCOPED_TRACE(testing::Message() << "parameter " << id);
        for (const auto& queue : reported.queues)
            if (queue.id == id)
                for (const auto& point : queue.points)
                    EXPECT_NEAR(point.second, restored, 1e-6)
                        << "the program's value was reported after the restore";
        EXPECT_NEAR(target.controller->getParamNormalized(id), restored, 1e-6);
    }
}

// The host is told when a state was refused: what it restored is not what the plug-in plays.
TEST(ComponentState, RefusedStatesAreAnsweredFalseAndChangeNothing)
{
    ScopedEmptyHome home;
    host::Instance target;
    ASSERT_TRUE(target.component);
    MemoryStream valid;
    ASSERT_EQ(target.component->getState(&valid), kResultOk);
    const auto* validBytes = valid.getData();
    const std::vector<char> bytes(validBytes, validBytes + valid.getSize());

    auto marked = bytes; // the chunk's mark and length, then text that is not a state
    std::fill(marked.begin() + 8, marked.begin() + 40, 'x');
    auto foreign = bytes; // every "VORLANTHUS" tag renamed
    const std::string root = "VORLANTHUS";
    for (auto at = std::search(foreign.begin(), foreign.end(), root.begin(), root.end()); at != foreign.end();
         at = std::search(at + 1, foreign.end(), root.begin(), root.end()))
        *at = 'W';
    const std::vector<std::pair<const char*, std::vector<char>>> rows = {
        {"not a state", std::vector<char>(100, 'x')},
        {"marked, then not XML", marked},
        {"another plug-in's root", foreign},
    };
    for (const auto& [name, data] : rows)
    {
        SCOPED_TRACE(name);
        MemoryStream stream;
        int32 written = 0;
        stream.write(const_cast<char*>(data.data()), (int32)data.size(), &written);
        ASSERT_EQ(stream.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
        EXPECT_EQ(target.component->setState(&stream), kResultFalse);

        MemoryStream after;
        ASSERT_EQ(target.component->getState(&after), kResultOk);
        EXPECT_EQ(std::vector<char>(after.getData(), after.getData() + after.getSize()), bytes);
    }

    MemoryStream again(const_cast<char*>(bytes.data()), (TSize)bytes.size());
    EXPECT_EQ(target.component->setState(&again), kResultOk);
}
