/*
 * Plays known signals through the plugin processor block by block and checks the samples, fades,
 * meters and allocations that result. The usual order is to prepare, set parameters or press a
 * panel control, run long enough for ramps and fades to finish, then measure a further run. Simple
 * cases use the fixture's own processor, while tests that compare instances, or need a clean start
 * for each case, build their own and drive them with prepareOn and runOn. Where two paths must
 * agree the samples are compared for exact equality; tolerances are kept for gains and energies.
 */
#include "AudioPathFixture.h"
#include "processor/ParameterIds.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace parameterIds;

// Pins the static gain curves at single points, apart from any ramp or buffer, so a failure here
// explains level errors in the tests below. A tolerance of 0 demands the exact float: unity and
// silence must not be merely close.
TEST_F(AudioPathFixture, LawsAtTheirFigures)
{
    struct Case
    {
        const char* what;
        float value, expected, tolerance;
    };
    // The level figures fit (value / 5) to the power 1.5: 10 gives 2^1.5 = 2.828427, while 0.002
    // must already be a true zero. The clip figures fit a straight line up to 0.9 and 0.9 + 0.1
    // tanh((x - 0.9) / 0.1) above it: 0.95 gives 0.9 + 0.1 tanh(0.5) = 0.946212. Trims are
    // decibels, 10^(dB / 20).
    const Case cases[] = {
        {"inlevel 5", InputSection::levelGain(5.0f), 1.0f, 1e-6f},
        {"inlevel 10", InputSection::levelGain(10.0f), 2.828427f, 1e-4f},
        {"inlevel 0.002", InputSection::levelGain(0.002f), 0.0f, 0.0f},
        {"inlevel 0", InputSection::levelGain(0.0f), 0.0f, 0.0f},
        {"clip 0.5", InputSection::softClip(0.5f), 0.5f, 0.0f},
        {"clip 0.9", InputSection::softClip(0.9f), 0.9f, 1e-7f},
        {"clip 0.95", InputSection::softClip(0.95f), 0.946212f, 1e-5f},
        {"clip -10", InputSection::softClip(-10.0f), -1.0f, 1e-6f},
        {"trim -20", OutputSection::trimGain(-20.0f), 0.1f, 1e-6f},
        {"trim +6", OutputSection::trimGain(6.0f), 1.995262f, 1e-5f},
        {"trim 0", OutputSection::trimGain(0.0f), 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
}

TEST_F(AudioPathFixture, PowerOffIsTheIdentity)
{
    prepare();
    // A fully wet mix and a left trim of -20 dB make a leak obvious: if either still acted with
    // the power off, the left channel could not equal its input.
    processor.setParam(kOutmix, 10.0f);
    processor.setParam(kTrimL, -20.0f);
    run(4800, noise);
    processor.setParam(kPower, 0.0f);
    juce::AudioBuffer<float> block(2, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample(c, i, noise(i, c));
    // processBlock overwrites its buffer, so the input has to be copied before the call to have
    // something to compare with.
    juce::AudioBuffer<float> original(block);
    processor.processBlock(block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(block.getSample(c, i), original.getSample(c, i)) << "channel " << c << " sample " << i;
    // The test takes no peak after the noise, and the block just processed was noise too, so zero
    // here means the meters rest while the power is off.
    EXPECT_EQ(processor.takeInputPeak(0), 0.0f);
    EXPECT_EQ(processor.takeInputPeak(1), 0.0f);
}

TEST_F(AudioPathFixture, DryMixAndTrimsAfterTheirRamps)
{
    prepare();
    processor.setParam(kOutmix, 0.0f);
    processor.setParam(kTrimL, -20.0f);
    processor.setParam(kTrimR, 6.0f);
    run(4800, noise); // longer than the 30 ms ramps
    auto out = run(256, [](int, int) { return 0.5f; });
    // At Output Mix 0 the dry gain is cos 0 = 1, so the trims alone set the level: 0.5 x 0.1 =
    // 0.05 on the left and 0.5 x 1.995262 = 0.997631 on the right.
    EXPECT_NEAR(out.getSample(0, 255), 0.05f, 1e-6f);
    EXPECT_NEAR(out.getSample(1, 255), 0.5f * 1.995262f, 1e-5f);

    // The default mix: dry cos(0.4 pi/2), and the wet is silent for a silent engine.
    processor.setParam(kOutmix, 4.0f);
    processor.setParam(kTrimL, 0.0f);
    // The expected figure counts the dry part alone, so no wet sound may remain. The first reset
    // drops the tail of the noise, the mute keeps the constant input out of the reverb, and the
    // second reset, after the ramps have settled, drops whatever entered in between.
    processor.getModel().pressReset();
    processor.setParam(kInmute, 1.0f);
    run(4800, [](int, int) { return 0.5f; });
    processor.getModel().pressReset();
    out = run(256, [](int, int) { return 0.5f; });
    // cos(0.4 pi/2) is cos 36 degrees = 0.809017, so the left output settles at 0.5 x 0.809017 =
    // 0.404508 with its trim back at 0 dB.
    EXPECT_NEAR(out.getSample(0, 255), 0.5f * 0.809017f, 1e-5f);
}

TEST_F(AudioPathFixture, MonoInputFeedsBothSides)
{
    // The one-in, two-out layout has to be set before prepare, so that preparing already sees it.
    processor.setPlayConfigDetails(1, 2, kRate, kBlock);
    prepare();
    processor.setParam(kOutmix, 0.0f);
    run(4800, [](int i, int) { return noise(i, 0); });
    juce::AudioBuffer<float> last(2, kBlock);
    // The right channel goes in as zeros, unlike the run above, which fed both channels the same
    // noise. Equal outputs can then only come from the left input being used for both sides.
    last.clear();
    for (int i = 0; i < kBlock; ++i)
        last.setSample(0, i, noise(i, 0));
    processor.processBlock(last, midi);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(last.getSample(0, i), last.getSample(1, i)) << i;
}

TEST_F(AudioPathFixture, LeftMonoIgnoresTheRightInput)
{
    prepare();
    processor.setParam(kInmix, 1.0f);
    processor.setParam(kOutmix, 10.0f); // wet only
    // The settings follow prepare, yet the energy is taken from the first frame on. This relies on
    // the first block starting at its settings: a ramp from the default mix would let dry noise
    // through on the right.
    auto out = run(48000, [](int i, int c) { return c == 1 ? noise(i, c) : 0.0f; });
    EXPECT_EQ(energy(out, 0), 0.0f);
    // In single precision the cosine of pi/2 comes out near 4.4e-8 instead of zero, which is the
    // -147 dB. Even at full scale, 48000 squared samples at that gain add up to only about 9e-11.
    EXPECT_LT(energy(out, 1), 1e-6f); // the dry right input only leaks at -147 dB
}

TEST_F(AudioPathFixture, ReverbSoundsForEveryProgram)
{
    prepare();
    processor.setParam(kOutmix, 10.0f);
    // An index holds the program in its tens and the variation in its units, so steps of 7 (0, 7,
    // 14, 21, 28, 35, 42, 49, 56) reach all six programs, with nine different variations, without
    // playing all 60.
    for (int index = 0; index < 60; index += 7)
    {
        SCOPED_TRACE(processor.getProgramName(index));
        processor.setCurrentProgram(index);
        // A change takes 384 frames of fade-out and 1200 of fade-in, 1584 together, so 2400 leaves
        // the measured run below at full gain.
        run(2400, impulse); // fade out, reconfigure, fade in
        auto out = run(24000, impulse);
        EXPECT_TRUE(allFinite(out));
        EXPECT_GT(energy(out, 0) + energy(out, 1), 1e-4f);
    }
}

// Follows one program change through its states: the old program fades out over 384 frames, the
// engine is reconfigured in silence, and the new one fades in over 1200 frames. Swapping at any
// other gain would be heard as a jump.
TEST_F(AudioPathFixture, ProgramChangeFadesOutReconfiguresAndFadesIn)
{
    prepare();
    run(4800, noise);
    EXPECT_EQ(processor.getAudioPath().getFadeGain(), 1.0f);
    processor.setCurrentProgram(12);
    // Six blocks make the 384 frames, so kBlock is 64. After block 5 the gain should be 1 - 320 /
    // 384 = 0.167 with the change still waiting.
    for (int block = 1; block <= 5; ++block)
    {
        run(kBlock, noise);
        EXPECT_TRUE(processor.getAudioPath().isReconfigurePending()) << "block " << block;
        EXPECT_NEAR(processor.getAudioPath().getFadeGain(), 1.0f - block * kBlock / 384.0f, 1e-3f);
    }
    run(kBlock, noise); // 384 samples: silent and reconfigured
    EXPECT_FALSE(processor.getAudioPath().isReconfigurePending());
    EXPECT_EQ(processor.getAudioPath().getFadeGain(), 0.0f);
    // Index 12 is program 1 counted from zero, variation 2. The engine must hold it by the time
    // the gain has reached zero.
    EXPECT_EQ(processor.getAudioPath().getEngine().params.program, 1);
    // 1200 - 128 = 1072 frames bring the gain to about 0.89, still short of full. The three blocks
    // after it make 1264, past the end of the fade-in.
    run(1200 - 2 * kBlock, noise);
    EXPECT_LT(processor.getAudioPath().getFadeGain(), 1.0f);
    run(3 * kBlock, noise);
    EXPECT_EQ(processor.getAudioPath().getFadeGain(), 1.0f);
}

// A host may deliver settings with the first block after preparing (every LV2 host does, and a state
// restored after preparing arrives the same way). Nothing sounds yet, so the result must be the same
// samples as with the settings given before preparing: no fade of a stale program, no shifted modulation.
// Preparing leaves no fade: from its first sample, a stream plays at the levels the settings give,
// whether the host set them before preparing or hands them over with the first block (as LV2 hosts
// do), and whether the instance is new or was playing before. Dry only, so the output is exact.
TEST_F(AudioPathFixture, TheFirstBlockAfterPreparingPlaysAtTheSettingsLevels)
{
    struct Case
    {
        const char* name;
        bool playedBefore;
        bool settingsBeforePreparing;
    };
    // The four cases cross both choices, since each pair reaches the first block from a different
    // starting state. An instance that has played holds settled ramps at the default levels, which
    // the second prepare must not carry over.
    const Case cases[] = {
        {"new instance, settings before preparing", false, true},
        {"new instance, settings with the first block", false, false},
        {"prepared again, settings before preparing", true, true},
        {"prepared again, settings with the first block", true, false},
    };
    const auto dryOnlyWithTrims = [](VorlanthusProcessor& p)
    {
        p.setParam(kOutmix, 0.0f);
        p.setParam(kTrimL, -20.0f);
        p.setParam(kTrimR, 6.0f);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorlanthusProcessor p;
        if (c.playedBefore)
        {
            prepareOn(p);
            runOn(p, 4800, noise); // at the default mix and trims
        }
        if (c.settingsBeforePreparing)
            dryOnlyWithTrims(p);
        prepareOn(p);
        if (!c.settingsBeforePreparing)
            dryOnlyWithTrims(p);
        const auto out = runOn(p, 2400, noise);
        // The expected gains come from the same trimGain function, so the products can match the
        // output bit for bit and no tolerance is needed.
        const float gains[2] = {OutputSection::trimGain(-20.0f), OutputSection::trimGain(6.0f)};
        int firstWrong = -1;
        // The search ends at the first wrong frame. A leftover ramp shows up as frame 0, which one
        // reported number tells better than thousands of failed samples.
        for (int i = 0; i < out.getNumSamples() && firstWrong < 0; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (out.getSample(ch, i) != noise(i, ch) * gains[ch])
                    firstWrong = i;
        EXPECT_EQ(firstWrong, -1) << "frame " << firstWrong << " is not the trimmed input";
    }
}

// A host's reset (after a transport jump, or as JUCE's VST3 client stops processing) and every
// activation start over: the same input then plays the samples a fresh instance with the same settings
// plays, whatever sounded before, modulation and the held tail's gate included. A reset allocates nothing.
TEST_F(AudioPathFixture, EveryResetAndActivationPlaysAsAFreshInstance)
{
    enum class Restart
    {
        reset,
        prepare
    };
    struct Case
    {
        const char* name;
        // Leaves the used instance in a particular state, such as mid-fade or with a held tail,
        // that the restart has to wipe out.
        std::function<void(VorlanthusProcessor&)> before; // played before the restart
        Restart restart;
        bool preparedBefore = true;
    };
    const auto playNoise = [](VorlanthusProcessor& p) { runOn(p, 30000, noise, 512); };
    const Case cases[] = {
        {"prepared again after playing", playNoise, Restart::prepare},
        {"reset after playing", playNoise, Restart::reset},
        {"reset after a rich plate",
         [&](VorlanthusProcessor& p)
         {
             p.setCurrentProgram(31);
             playNoise(p);
         },
         Restart::reset},
        {"reset with the tail held (4.8)",
         [&](VorlanthusProcessor& p)
         {
             p.setCurrentProgram(38);
             playNoise(p);
         },
         Restart::reset},
        {"reset in a program change's fade-out",
         [&](VorlanthusProcessor& p)
         {
             playNoise(p);
             p.setCurrentProgram(12);
             // 128 of the 384 fade-out frames are played, so the reset arrives at about two thirds
             // gain with the old program still in the engine. The fresh instance starts straight
             // on program 12, and the reset one must do the same.
             runOn(p, 128, noise);
         },
         Restart::reset},
        {"reset after the power came back on",
         [&](VorlanthusProcessor& p)
         {
             playNoise(p);
             p.setParam(kPower, 0.0f);
             runOn(p, 512, noise);
             // No block runs between switching the power back on and the reset, so the reset meets
             // whatever state the powered-off blocks left behind.
             p.setParam(kPower, 1.0f);
         },
         Restart::reset},
        {"reset before preparing",
         [&](VorlanthusProcessor& p)
         {
             p.reset();
             runOn(p, 512, noise);
             // Checked before the restart, while the engine still has no memory: processing it as
             // ready at this point would touch buffers that do not exist yet.
             EXPECT_FALSE(p.getAudioPath().getEngine().ready) << "a reset readied an engine with no memory";
         },
         Restart::prepare, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorlanthusProcessor used, fresh;
        // Mix 7 lets both dry and wet through, so a difference in either path shows in the
        // comparison.
        used.setParam(kOutmix, 7.0f);
        if (c.preparedBefore)
            prepareOn(used);
        c.before(used);
        if (c.restart == Restart::reset)
        {
            // The counter's scope holds the reset alone; creating instances and saving states
            // outside it may allocate freely.
            testing_support::ScopedAllocationCount allocations;
            used.reset();
            EXPECT_EQ(allocations.count(), 0) << "the reset allocated";
        }
        else
            prepareOn(used);
        juce::MemoryBlock settings;
        used.getStateInformation(settings);
        // The fresh instance gets its settings from the used one's saved state, after the case has
        // changed them and before its own prepare. The two then differ only in their history.
        fresh.setStateInformation(settings.getData(), (int)settings.getSize());
        prepareOn(fresh);

        const auto expected = runOn(fresh, 30000, noise, 512);
        const auto got = runOn(used, 30000, noise, 512);
        int firstDifference = -1;
        for (int i = 0; i < expected.getNumSamples() && firstDifference < 0; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (!(got.getSample(ch, i) == expected.getSample(ch, i)))
                    firstDifference = i;
        EXPECT_EQ(firstDifference, -1) << "the first frame that differs from a fresh instance's";
        // Two silent outputs would also be equal, so the reference has to carry a real tail.
        EXPECT_GT(energy(expected, 0, 20000), 1e-3f) << "the reverb is heard";
    }
}

// Compares two instances that differ only in whether the settings come just before or just after
// prepare. If the second treated them as a live change, it would fade out the default program
// first and its samples would differ from the start.
TEST_F(AudioPathFixture, SettingsArrivingWithTheFirstBlockSoundAsIfGivenBeforePreparing)
{
    juce::MemoryBlock infiniteState;
    {
        // The saved state comes from a throwaway instance that is gone before the cases run; the
        // last case captures the memory block by reference and needs nothing else of it.
        VorlanthusProcessor source;
        source.setCurrentProgram(38);
        source.getStateInformation(infiniteState);
    }
    struct Case
    {
        const char* name;
        std::function<void(VorlanthusProcessor&)> apply;
    };
    const Case cases[] = {
        {"program 2.3", [](VorlanthusProcessor& p) { p.setCurrentProgram(13); }},
        {"program 3.4, rtime 1.9",
         [](VorlanthusProcessor& p)
         {
             p.setCurrentProgram(24);
             p.setParam(kRtime, 1.9f);
         }},
        {"size 30", [](VorlanthusProcessor& p) { p.setParam(kSize, 30.0f); }},
        {"diffusion 0", [](VorlanthusProcessor& p) { p.setParam(kDiffusion, 0.0f); }},
        {"state of 4.8", [&](VorlanthusProcessor& p)
         { p.setStateInformation(infiniteState.getData(), (int)infiniteState.getSize()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorlanthusProcessor before, after;
        // A fully wet mix makes the comparison rest on the engine, where the size, diffusion and
        // program settings act.
        for (auto* p : {&before, &after})
            p->setParam(kOutmix, 10.0f);
        c.apply(before);
        prepareOn(before);
        prepareOn(after);
        c.apply(after);
        const auto expected = runOn(before, 9600, noise);
        const auto got = runOn(after, 9600, noise);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(got.getSample(ch, i) - expected.getSample(ch, i)));
        EXPECT_EQ(worst, 0.0f) << "largest difference from the settings given before preparing";
        EXPECT_FALSE(after.getAudioPath().isReconfigurePending())
            << "a fade of the stale program is under way";
        // Guards against the exact match above being won by silence on both sides.
        EXPECT_GT(energy(expected, 0, 4800), 1e-3f);
    }
}

// Holding the stop must mute at once and also empty the reverb. The second half proves the
// emptying: after release the input is silent, so a tail that had only been muted would be heard
// again.
TEST_F(AudioPathFixture, ReverbStopClearsOncePerPress)
{
    prepare();
    processor.setParam(kOutmix, 10.0f);
    run(9600, noise);
    processor.getModel().holdReverbStop(true);
    // The noise goes on while the stop is held and the energy counts from the first frame, so a
    // fade-out instead of an immediate mute would exceed the limit.
    auto held = run(4800, noise);
    // Only the dry input leaks through the -147 dB dry gain of a fully wet mix.
    EXPECT_LT(energy(held, 0) + energy(held, 1), 1e-9f) << "the wet output is muted at once";
    EXPECT_TRUE(processor.getAudioPath().isStopActive());
    processor.getModel().holdReverbStop(false);
    auto after = runSilence(4800);
    EXPECT_LT(energy(after, 0) + energy(after, 1), 1e-12f) << "the tail was cleared, the input silenced";
    EXPECT_FALSE(processor.getAudioPath().isStopActive());
}

// Both presses come before the next block, so they must merge into one pending request that this
// block uses up.
TEST_F(AudioPathFixture, TwoResetRequestsClearOnce)
{
    prepare();
    run(4800, noise);
    processor.getModel().pressReset();
    processor.getModel().pressReset();
    run(kBlock, noise);
    EXPECT_FALSE(processor.getPanelFlags().engineClearRequest.load());
    const float afterFirst = processor.getAudioPath().getFadeGain();
    // A clear drops the gain to zero without a fade-out and starts the 1200-frame rise: one block
    // gives 64 / 1200 = 0.053 and two give 0.107. A second clear would bring the second reading
    // back to 0.053.
    EXPECT_NEAR(afterFirst, kBlock / 1200.0f, 1e-4f);
    run(kBlock, noise);
    EXPECT_NEAR(processor.getAudioPath().getFadeGain(), 2 * kBlock / 1200.0f, 1e-4f)
        << "the second request did not clear again";
}

// Covers block sizes a host may send outside the prepared size, and processing that starts before
// any prepare.
TEST_F(AudioPathFixture, OddBlocksWork)
{
    // Before prepareToPlay: silent wet, and no reconfiguration makes an unprepared engine ready.
    processor.setCurrentProgram(25);
    auto early = run(1024, noise, 512);
    EXPECT_TRUE(allFinite(early));
    EXPECT_FALSE(processor.getAudioPath().getEngine().ready);

    prepare(256);
    juce::AudioBuffer<float> empty(2, 0);
    processor.processBlock(empty, midi);
    // Blocks of 4096 frames are sixteen times the prepared 256, so work buffers sized at prepare
    // must not be overrun. The one-frame blocks after it test the other extreme.
    auto longer = run(8192, noise, 4096);
    EXPECT_TRUE(allFinite(longer));
    auto single = run(64, noise, 1);
    EXPECT_TRUE(allFinite(single));
}

// A NaN that entered the reverb's feedback would circulate for good, so every round feeds one bad
// sample and then asks the same instance for a normal, finite tail.
TEST_F(AudioPathFixture, NonFiniteInputLeavesTheReverbWorking)
{
    prepare();
    processor.setParam(kOutmix, 10.0f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad)
    {
        SCOPED_TRACE(value);
        // Drops the peak left by the round before, so that the reading below belongs to the bad
        // block alone.
        processor.takeInputPeak(0);
        run(kBlock, [value](int i, int) { return i == 10 ? value : 0.0f; });
        EXPECT_EQ(processor.takeInputPeak(0), 1.0f) << "a bad sample reads as full scale";
        runSilence(4800);
        auto out = run(24000, impulse);
        EXPECT_TRUE(allFinite(out));
        EXPECT_GT(energy(out, 0), 1e-4f);
    }
}

// One NaN passed on to the host's mix bus can silence a whole session: a bad input sample is
// silence on every path, dry included, so the output is finite from the first bad sample on,
// whatever the mix, the power switch and the input layout.
TEST_F(AudioPathFixture, NonFiniteInputGivesFiniteOutputFromTheFirstBadSample)
{
    struct Case
    {
        const char* what;
        const char* id;
        float value;
        bool monoInput;
    };
    // Mixes 10, 4 and 0 cover wet, blended and dry output. Power off is listed because there good
    // samples pass unchanged, as the identity test demands, yet bad ones must still be replaced.
    const Case cases[] = {{"Output Mix 10", "outmix", 10.0f, false},
                          {"Output Mix 4", "outmix", 4.0f, false},
                          {"Output Mix 0", "outmix", 0.0f, false},
                          {"Power off", "power", 0.0f, false},
                          {"mono input", "outmix", 4.0f, true}};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const auto& c : cases)
        for (const float value : bad)
        {
            SCOPED_TRACE(std::string(c.what) + ", input " + std::to_string(value));
            VorlanthusProcessor p;
            if (c.monoInput)
                p.setPlayConfigDetails(1, 2, kRate, kBlock);
            prepareOn(p);
            p.setParam(c.id, c.value);
            runOn(p, 4800, noise);
            // Bad samples inside blocks, at a block's first sample and on one side only.
            const auto out = runOn(p, 4800,
                                   [value](int i, int channel)
                                   {
                                       // With blocks of 64, frame 10 lies inside a block and frame
                                       // 192 opens the fourth. Frame 1000 is bad on the right
                                       // alone. The stretch from 2000 to 2063 starts 16 frames
                                       // into a block and crosses the edge at 2048.
                                       const bool isBad = i == 10 || i == kBlock * 3 ||
                                                          (i == 1000 && channel == 1) ||
                                                          (i >= 2000 && i < 2000 + kBlock);
                                       return isBad ? value : noise(i, channel);
                                   });
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(out.getSample(channel, i)))
                        << "channel " << channel << " sample " << i << " is " << out.getSample(channel, i);
        }
}

// Runs program changes, stops, resets and automation together and counts the allocations around
// each process call, because an allocation on the audio thread can wait on a lock and cause a
// dropout.
TEST_F(AudioPathFixture, AudioThreadNeverAllocates)
{
    prepare(512);
    juce::AudioBuffer<float> block(2, 512);
    // As a host's wrapper applies automation inside its process call.
    auto automate = [](juce::RangedAudioParameter* parameter, float plainValue)
    {
        const float normalised = parameter->convertTo0to1(plainValue);
        parameter->setValue(normalised);
        parameter->sendValueChangedMessageToListeners(normalised);
    };
    auto& state = processor.getParameterState();
    // The parameters are looked up by name once, ahead of the counted part, so the count covers
    // setting them and not finding them.
    auto* rtime = state.getParameter(kRtime);
    auto* predelay = state.getParameter(kPredelay);
    auto* inmix = state.getParameter(kInmix);
    auto* progstep = state.getParameter(kProgstep);
    long allocations = 0;
    for (int index = 0; index < 60; index += 3)
    {
        // These calls stand for the message thread and stay outside the count. The stop is held
        // for even indices and released for odd ones, and the reset is pressed at 0, 15, 30 and
        // 45, so the two also overlap.
        processor.setCurrentProgram(index);
        processor.getModel().holdReverbStop(index % 2 == 0);
        if (index % 5 == 0)
            processor.getModel().pressReset();
        // Eight blocks of 512 are 4096 frames, enough for the 1584 of a full fade-out and fade-in,
        // so the reconfiguration itself falls inside counted calls.
        for (int b = 0; b < 8; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample(c, i, noise(i + b * 512, c));
            testing_support::ScopedAllocationCount count;
            // A host's automation arrives on the audio thread with the block: a footswitch rise
            // among it is handed to the message thread, not performed here.
            automate(rtime, 1.0f + (float)(index + b));
            automate(predelay, (float)(index * 7 + b));
            automate(inmix, (float)((index + b) % 3));
            // Alternating 0 and 1 gives a rising edge on each odd block, four per program, so the
            // hand-over to the message thread is counted as well.
            automate(progstep, (float)(b % 2));
            processor.processBlock(block, midi);
            allocations += count.count();
        }
    }
    EXPECT_EQ(allocations, 0);
}
