// What the audio path does around the engine, seen in the samples a host gets: input mute, input
// level and clipping, the meters, power and REVERB STOP.
#include "AudioPathFixture.h"
#include "processor/ParameterIds.h"

#include <functional>
#include <memory>

using namespace parameterIds;

namespace
{
// The one internal these tests look at: a copy of the processor's engine, to hear what it would play
// from here on without the audio path's fades.
std::unique_ptr<vl::ReverbEngine> copyOfEngine(const VorlanthusProcessor& p)
{
    return std::make_unique<vl::ReverbEngine>(p.getAudioPath().getEngine());
}

// The engine settings the processor's next block would use.
vl::EngineParams gatherParams(const VorlanthusProcessor& p)
{
    return EffectiveValues(p.getRawParameters(), p.getPanelFlags().engineProgram).gatherParams();
}

// An engine set up as prepareToPlay sets up the processor's.
std::unique_ptr<vl::ReverbEngine> freshEngine(const VorlanthusProcessor& p)
{
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare((float)kRate);
    engine->configure(gatherParams(p));
    engine->clear();
    return engine;
}

// The engine's wet output for `frames` samples of input, in the processor's blocks and with its
// once-per-block settings update.
template <typename Input>
juce::AudioBuffer<float> wetOf(vl::ReverbEngine& engine, const vl::EngineParams& params, int frames,
                               Input input)
{
    juce::AudioBuffer<float> in(2, kBlock), out(2, frames);
    for (int start = 0; start < frames; start += kBlock)
    {
        const int n = std::min(kBlock, frames - start);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in.setSample(c, i, input(start + i, c));
        engine.updateContinuous(params);
        engine.process(in.getReadPointer(0), in.getReadPointer(1), out.getWritePointer(0, start),
                       out.getWritePointer(1, start), n);
    }
    return out;
}

float largestMagnitude(const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max(peak, b.getMagnitude(c, 0, b.getNumSamples()));
    return peak;
}

constexpr int kMuteRamp = 576;    // 12 ms at 48 kHz
constexpr int kFadeIn = 1200;     // 25 ms at 48 kHz
constexpr float kWetOnly = 10.0f; // "outmix": the dry signal leaks at -147 dB only
} // namespace

class AudioPathBehaviour : public AudioPathFixture
{
};

TEST_F(AudioPathBehaviour, InputMuteRampsTheReverbInputOutAndLeavesTailAndDry)
{
    struct Row
    {
        const char* what;
        std::function<void(VorlanthusProcessor&)> engage;
    };
    const Row rows[] = {
        {kInmute, [](VorlanthusProcessor& p) { p.setParam(kInmute, 1.0f); }},
        {"INPUT MUTE held", [](VorlanthusProcessor& p) { p.getModel().holdInputMute(true); }},
    };
    constexpr int kBurst = 4800;
    constexpr int kAfter = 9600;
    const float dryGain = std::cos(0.5f * 1.5707964f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Both hear the same burst. Then one is muted while its input goes on; the other gets, instead
        // of muting, its input faded out over the mute's ramp and silence after.
        VorlanthusProcessor muted, faded;
        for (auto* p : {&muted, &faded})
        {
            p->setParam(kOutmix, 5.0f);
            prepareOn(*p);
            runOn(*p, kBurst, noise);
        }
        row.engage(muted);
        const auto shifted = [](int i, int c) { return noise(i + kBurst, c); };
        const auto mutedOut = runOn(muted, kAfter, shifted);
        const auto fadedOut = runOn(
            faded, kAfter,
            [&](int i, int c) { return shifted(i, c) * std::max(0.0f, 1.0f - (float)(i + 1) / kMuteRamp); });

        // After the ramp the reverbs of the two agree: the tail rings on, nothing new enters it. What
        // is left between them is the muted one's dry input, at the mix's dry gain.
        EXPECT_GT(energy(fadedOut, 0, kMuteRamp), 1e-2f) << "a tail to hear";
        for (int c = 0; c < 2; ++c)
            for (int i = kMuteRamp; i < kAfter; ++i)
                ASSERT_NEAR(mutedOut.getSample(c, i) - fadedOut.getSample(c, i), shifted(i, c) * dryGain,
                            2e-6f)
                    << "channel " << c << " sample " << i;
    }
}

TEST_F(AudioPathBehaviour, TheReverbHearsTheClippedLevelAndTheMetersTheUnclippedOne)
{
    processor.setParam(kInlevel, 10.0f);
    processor.setParam(kOutmix, kWetOnly);
    prepare();
    const float gain = InputSection::levelGain(10.0f);
    auto reference = freshEngine(processor);
    const auto params = gatherParams(processor);

    // Silence while the level ramps in: neither engine hears anything yet.
    constexpr int kSettle = 4800;
    runSilence(kSettle);
    wetOf(*reference, params, kSettle, [](int, int) { return 0.0f; });

    // Loud enough that most peaks go past the clip knee, some samples stay below it.
    const auto loud = [](int i, int c) { return 4.0f * noise(i, c); };
    const auto out = run(4800, loud);
    const auto expected =
        wetOf(*reference, params, 4800, [&](int i, int c) { return InputSection::softClip(loud(i, c) * gain); });
    EXPECT_GT(energy(expected, 0), 1e-2f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR(out.getSample(c, i), expected.getSample(c, i), 1e-6f)
                << "channel " << c << " sample " << i;

    // The meters read the level before the clip, and go on reading it while the input is muted.
    const auto blockPeak = [&](int c)
    {
        float peak = 0.0f;
        for (int i = 0; i < kBlock; ++i)
            peak = std::max(peak, std::abs(loud(i, c) * gain));
        return peak;
    };
    ASSERT_GT(blockPeak(0), 1.0f);
    for (const bool mute : {false, true})
    {
        SCOPED_TRACE(mute ? "muted" : "not muted");
        processor.setParam(kInmute, mute ? 1.0f : 0.0f);
        runSilence(2 * kMuteRamp);
        processor.takeInputPeak(0);
        processor.takeInputPeak(1);
        run(kBlock, loud);
        EXPECT_EQ(processor.takeInputPeak(0), blockPeak(0));
        EXPECT_EQ(processor.takeInputPeak(1), blockPeak(1));
    }
}

TEST_F(AudioPathBehaviour, PowerOnStartsFromAnEmptyEngineAndFadesTheWetIn)
{
    processor.setParam(kOutmix, kWetOnly);
    processor.setParam(kPredelay, 0.0f); // the wet starts well inside the fade-in
    prepare();
    const auto powerCycle = [this]
    {
        run(9600, noise); // a tail in the engine
        processor.setParam(kPower, 0.0f);
        run(kBlock, noise);
        processor.setParam(kPower, 1.0f);
    };

    // Nothing of the tail from before comes back.
    powerCycle();
    EXPECT_EQ(largestMagnitude(runSilence(9600)), 0.0f);

    // The wet of new input fades in from 0 over 25 ms.
    powerCycle();
    auto unfaded = copyOfEngine(processor);
    const auto shifted = [](int i, int c) { return noise(i + 777, c); };
    const auto out = run(2 * kFadeIn, shifted);
    const auto wet = wetOf(*unfaded, gatherParams(processor), 2 * kFadeIn, shifted);
    EXPECT_GT(energy(wet, 0) - energy(wet, 0, kFadeIn), 1e-3f) << "a wet to hear within the fade-in";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2 * kFadeIn; ++i)
        {
            const float fade = std::min(1.0f, (float)(i + 1) / kFadeIn);
            ASSERT_NEAR(out.getSample(c, i), wet.getSample(c, i) * fade, 1e-5f)
                << "channel " << c << " sample " << i;
        }
}

TEST_F(AudioPathBehaviour, EveryReverbStopPressClearsAndTheReleaseBringsTheWetBackAtOnce)
{
    processor.setParam(kOutmix, kWetOnly);
    processor.setParam(kPredelay, 0.0f); // the wet starts well inside a fade-in's time
    prepare();
    const auto press = [this](int blocks)
    {
        processor.getModel().holdReverbStop(true);
        run(blocks * kBlock, noise);
        processor.getModel().holdReverbStop(false);
    };
    for (int pressNumber = 1; pressNumber <= 2; ++pressNumber)
    {
        SCOPED_TRACE(pressNumber);
        run(9600, noise); // a tail
        press(pressNumber == 1 ? 10 : 1);
        // Released with silence in: the engine was emptied by this press.
        EXPECT_EQ(largestMagnitude(runSilence(4800)), 0.0f);
    }

    // Released with input: the wet is there in full from the first sample, no fade-in. (A clear on every
    // held block would empty an engine that only heard silence since the first: no sample shows it.)
    run(9600, noise);
    press(1); // released while a fade-in would still be under way
    auto unfaded = copyOfEngine(processor);
    const auto out = run(2 * kFadeIn, noise);
    const auto wet = wetOf(*unfaded, gatherParams(processor), 2 * kFadeIn, noise);
    EXPECT_GT(energy(wet, 0) - energy(wet, 0, kFadeIn), 1e-3f) << "a wet to hear within the fade-in's time";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2 * kFadeIn; ++i)
            ASSERT_NEAR(out.getSample(c, i), wet.getSample(c, i), 1e-6f)
                << "channel " << c << " sample " << i;
}
