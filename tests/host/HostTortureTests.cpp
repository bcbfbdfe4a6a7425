// What hosts do to a plug-in, through the built bundle and the VST3 process call: odd, empty and
// oversized blocks, every sample rate, a mono input, a burst of program changes, and many instances
// in a row.
#include "Vst3Process.h"

#include "../support/MemoryGrowth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
Vst::SpeakerArrangement kMono = Vst::SpeakerArr::kMono;
Vst::SpeakerArrangement kStereo = Vst::SpeakerArr::kStereo;

Vst::ParamID programParameterId(Vst::IEditController& controller)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        if (info.flags & Vst::ParameterInfo::kIsProgramChange)
            return info.id;
    }
    ADD_FAILURE() << "no program-change parameter";
    return 0;
}

// An instance activated for the given layout, rate and largest block, that processes blocks of any size.
struct Session
{
    host::Instance& instance;
    int inputs;

    Session(host::Instance& i, double rate, int maxBlock, int inputChannels = 2)
        : instance(i), inputs(inputChannels)
    {
        auto in = inputChannels == 1 ? kMono : kStereo;
        auto out = kStereo;
        EXPECT_EQ(instance.processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
        instance.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, rate};
        EXPECT_EQ(instance.processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(instance.component->setActive(true), kResultOk);
        instance.processor->setProcessing(true);
    }
    ~Session()
    {
        instance.processor->setProcessing(false);
        instance.component->setActive(false);
    }

    // Processes n samples of `input` (an impulse at `impulseAt` when it falls in this block) and
    // appends the output to left and right. Returns the process call's result.
    tresult block(int n, long position, std::vector<float>& left, std::vector<float>& right,
                  Vst::IParameterChanges* changes = nullptr)
    {
        std::vector<std::vector<float>> in((size_t)inputs, std::vector<float>((size_t)std::max(n, 1), 0.0f));
        if (position == 0 && n > 0)
            for (auto& channel : in)
                channel[0] = 1.0f;
        std::vector<float> outL((size_t)std::max(n, 1)), outR((size_t)std::max(n, 1));
        std::vector<float*> inputPointers;
        for (auto& channel : in)
            inputPointers.push_back(channel.data());
        float* outputs[] = {outL.data(), outR.data()};
        const auto result =
            host::processBlock(*instance.processor, inputPointers.data(), inputs, outputs, n, changes);
        left.insert(left.end(), outL.begin(), outL.begin() + n);
        right.insert(right.end(), outR.begin(), outR.begin() + n);
        return result;
    }

    // An impulse and then silence, in blocks of `size`.
    void render(long frames, int size, std::vector<float>& left, std::vector<float>& right)
    {
        for (long position = 0; position < frames; position += size)
            ASSERT_EQ(block((int)std::min<long>(size, frames - position), position, left, right), kResultOk);
    }
};

bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

double energy(const std::vector<float>& v, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double)v[i] * v[i];
    return sum;
}
} // namespace

TEST(HostTorture, BlockSizesEmptyOddAndLarge)
{
    for (int size : {1, 7, 4096})
    {
        SCOPED_TRACE("block " + std::to_string(size));
        host::Instance instance;
        ASSERT_TRUE(instance.processor);
        Session session(instance, 48000.0, 4096);
        std::vector<float> left, right;
        EXPECT_EQ(session.block(0, 1, left, right), kResultOk) << "an empty block";
        session.render(48000, size, left, right);
        ASSERT_EQ(left.size(), 48000u);
        EXPECT_TRUE(allFinite(left) && allFinite(right));
        EXPECT_GT(energy(left, 24000), 1e-10) << "the reverb rings on";
    }
}

// A host that passes more samples than the largest block it set up breaks the VST3 rules, but the
// plug-in plays such blocks as it plays blocks of the size set up: the same samples, nothing out of
// bounds.
TEST(HostTorture, BlocksLongerThanTheHostSetUpPlayAsBlocksOfTheSizeSetUp)
{
    constexpr int kSetUp = 512;
    const auto play = [](int blockSize)
    {
        host::Instance instance;
        EXPECT_TRUE(instance.processor);
        std::vector<float> left, right;
        if (!instance.processor)
            return left;
        Session session(instance, 48000.0, kSetUp);
        session.render(48000, blockSize, left, right);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    const auto reference = play(kSetUp);
    ASSERT_EQ(reference.size(), 96000u);
    for (int size : {kSetUp + 1, 2 * kSetUp, 7 * kSetUp + 3, 48000})
    {
        SCOPED_TRACE("block " + std::to_string(size));
        const auto longer = play(size);
        ASSERT_EQ(longer.size(), reference.size());
        const auto mismatch = std::mismatch(longer.begin(), longer.end(), reference.begin());
        EXPECT_TRUE(mismatch.first == longer.end())
            << "differs from blocks of " << kSetUp << " at sample " << (mismatch.first - longer.begin());
    }
}

TEST(HostTorture, EverySampleRate)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE("rate " + std::to_string(rate));
        host::Instance instance;
        ASSERT_TRUE(instance.processor);
        Session session(instance, rate, 1024);
        std::vector<float> left, right;
        session.render((long)(rate / 2), 1024, left, right);
        EXPECT_TRUE(allFinite(left) && allFinite(right));
        EXPECT_GT(energy(right, (size_t)(rate / 4)) * rate / 48000.0, 1e-10);
    }
}

TEST(HostTorture, MonoInputThenStereoAgain)
{
    host::Instance instance;
    ASSERT_TRUE(instance.processor);
    for (int inputs : {1, 2, 1})
    {
        SCOPED_TRACE("inputs " + std::to_string(inputs));
        Session session(instance, 44100.0, 256, inputs);
        std::vector<float> left, right;
        session.render(22050, 256, left, right);
        EXPECT_TRUE(allFinite(left) && allFinite(right));
        EXPECT_GT(energy(left, 11025), 1e-10);
        EXPECT_GT(energy(right, 11025), 1e-10);
        // The impulse's dry part reaches both sides alike (the reverb is stereo either way).
        EXPECT_GT(left[0], 0.0f);
        EXPECT_EQ(left[0], right[0]);
    }
}

TEST(HostTorture, ThousandProgramChangesInARowThroughTheVst3Bundle)
{
    host::Instance instance;
    ASSERT_TRUE(instance.processor && instance.controller);
    const auto programId = programParameterId(*instance.controller);
    Session session(instance, 48000.0, 64);
    std::vector<float> left, right;
    for (int change = 0; change < 1000; ++change)
    {
        const double value = ((change * 37) % 60) / 59.0;
        instance.controller->setParamNormalized(programId, value);
        host::ParamChanges changes;
        changes.set(programId, value);
        ASSERT_EQ(session.block(64, 1, left, right, &changes), kResultOk);
    }
    EXPECT_TRUE(allFinite(left) && allFinite(right));
    left.clear();
    right.clear();
    session.render(48000, 64, left, right);
    EXPECT_TRUE(allFinite(left) && allFinite(right));
    EXPECT_GT(energy(left, 12000), 1e-10) << "the last program sounds";
}

TEST(HostTorture, ManyInstancesInARow)
{
    auto lifetime = [](int i)
    {
        host::Instance instance;
        ASSERT_TRUE(instance.processor);
        Session session(instance, i % 2 ? 96000.0 : 44100.0, 512);
        std::vector<float> left, right;
        session.render(2048, 512, left, right);
    };
    testing_support::expectNoMemoryGrowthOverInstances(10, 150, lifetime);
}

// Hosts make and destroy instances on several threads at once (a project loading while another
// closes, a scan beside playback): no thread may hang, and nothing may touch what another freed
// (the sanitizer builds run it too). A hang fails the test at the deadline, however long it lasts.
TEST(HostTorture, InstancesMadeAndDestroyedOnSeveralThreadsAtOnce)
{
    ASSERT_TRUE(host::module());
    constexpr int kThreads = 4, kRounds = 100;
    std::atomic<int> failures{0};
    int finished = 0;
    std::mutex finishing;
    std::condition_variable oneFinished;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    host::Instance instance;
                    if (!instance.processor)
                    {
                        ++failures;
                        break;
                    }
                    if ((round + t) % 2 == 0)
                    {
                        Session session(instance, 48000.0, 256);
                        std::vector<float> left, right;
                        session.render(256, 256, left, right);
                    }
                }
                const std::lock_guard<std::mutex> lock(finishing);
                ++finished;
                oneFinished.notify_one();
            });
    std::unique_lock<std::mutex> lock(finishing);
    if (!oneFinished.wait_for(lock, std::chrono::seconds(120), [&] { return finished == kThreads; }))
    {
        // A hung thread can be neither joined nor ended: report and leave.
        std::fprintf(stderr, "FAILED: %d of %d threads still making and destroying instances after 120 s\n",
                     kThreads - finished, kThreads);
        std::fflush(stderr);
        std::_Exit(1);
    }
    lock.unlock();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << "instances that did not initialise";
}

// A host that sends NaN or out-of-range automation for every parameter: the output stays finite,
// and after NaN (no setting at all) the reverb keeps sounding.
TEST(HostTorture, NonFiniteAutomationForEveryParameter)
{
    const std::pair<const char*, double> rounds[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN()}, {"1e300", 1e300}, {"-1e300", -1e300}};
    for (const auto& [name, value] : rounds)
    {
        SCOPED_TRACE(name);
        host::Instance instance;
        ASSERT_TRUE(instance.processor && instance.controller);
        Session session(instance, 48000.0, 512);
        host::ParamChanges changes;
        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            instance.controller->getParameterInfo(i, info);
            if (!(info.flags & (Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsBypass)))
                changes.set(info.id, value);
        }
        std::vector<float> left, right;
        ASSERT_EQ(session.block(512, 1, left, right, &changes), kResultOk);
        left.clear();
        right.clear();
        session.render(48000, 512, left, right);
        EXPECT_TRUE(allFinite(left) && allFinite(right));
        if (std::isnan(value))
            EXPECT_GT(energy(left, 24000), 1e-10) << "the reverb fell silent";
    }
}
