// Real time on the worst block: no user action makes one process call do work that grows with the
// reverb's memory. Each call's work is measured without a clock, as the number of memory floats it
// changes, in a memory full of tail: clearing it all at once would change millions of them.
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace parameterIds;

namespace
{

// The engine's memory as it was after the last call, and how many floats the next call changes.
struct MemoryWatch
{
    std::vector<float> before;

    static std::vector<float> take(const vl::ReverbEngine& e)
    {
        std::vector<float> all;
        e.forEachDelayLine([&](const vl::DelayLine& line)
                           { all.insert(all.end(), line.buffer.begin(), line.buffer.end()); });
        return all;
    }

    std::size_t changedSinceLast(const vl::ReverbEngine& e)
    {
        std::size_t changed = 0, at = 0;
        e.forEachDelayLine(
            [&](const vl::DelayLine& line)
            {
                for (const float x : line.buffer)
                {
                    if (!(x == before[at])) // a NaN would count as changed too
                        ++changed;
                    before[at++] = x;
                }
            });
        return changed;
    }
};

struct Player
{
    VorlanthusProcessor& processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::uint32_t noise = 1u;

    void play()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                block.setSample(c, i, 0.3f * ((float)(noise >> 8) * (1.0f / 8388608.0f) - 1.0f));
            }
        processor.processBlock(block, midi);
    }
};

struct Action
{
    std::string name;
    std::function<void()> perform;
};

} // namespace

// Every action a user or host takes, at the smallest and a large block size and at 48 and 192 kHz: each
// process call in the 10 ms after it (long enough for a structural change's fade-out and rebuild) changes
// at most a fixed multiple of the block length of memory floats, plus a constant. The multiple covers a
// write per line and, right after a clear, a zeroed stretch per read tap (the inverse rooms read 80 per
// channel); the memory holds hundreds of thousands of floats of tail, which an eager clear would change.
TEST(AudioPathRealTime, NoActionMakesAProcessCallTouchMoreMemoryThanTheBlockReads)
{
    const juce::File folder = juce::File::createTempFile("vorlanthus-rt");
    ASSERT_TRUE(folder.createDirectory());
    constexpr std::size_t kFloatsPerFrame = 200, kConstant = 4096;
    const int inverse = 5 * vl::kNumVariations, hall = 0, plate = vl::kNumVariations + 3;

    for (const double rate : {48000.0, 192000.0})
        for (const int blockSize : {32, 512})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << blockSize << " frames");
            VorlanthusProcessor processor(folder.getChildFile("registers-" + std::to_string((int)rate) + "-" +
                                                              std::to_string(blockSize) + ".xml"));
            PanelModel& model = processor.getModel();
            juce::uint32 now = 100000;
            model.setClock([&] { return now; });
            processor.setRateAndBufferSizeDetails(rate, blockSize);
            processor.prepareToPlay(rate, blockSize);
            processor.setParam(kRtime, 60.0f);

            // Two registers to recall, and a state to restore, on other programs than the one playing.
            processor.setCurrentProgram(inverse);
            model.storeRegister(1);
            processor.setCurrentProgram(plate);
            model.storeRegister(2);
            juce::MemoryBlock state;
            processor.getStateInformation(state);
            processor.setCurrentProgram(hall + 1);

            Player player{processor, juce::AudioBuffer<float>(2, blockSize), {}};
            // Six seconds of noise: every memory written through, the longest (pre-delay) included.
            for (int frames = 0; frames < (int)(6.0 * rate); frames += blockSize)
                player.play();

            const std::vector<Action> actions = {
                {"host program change", [&] { processor.setCurrentProgram(hall); }},
                {"keypad program", [&] { model.pressKey("PGM"), model.pressKey("4"); }},
                {"register recall (to the inverse rooms)", [&] { model.recallRegister(1); }},
                {"footswitch step",
                 [&]
                 {
                     processor.setParam(kProgstep, 1.0f);
                     processor.performPendingProgramStep();
                     processor.setParam(kProgstep, 0.0f);
                 }},
                {kSize, [&] { processor.setParam(kSize, 31.0f); }},
                {kDiffusion, [&] { processor.setParam(kDiffusion, 0.0f); }},
                {"RESET", [&] { model.pressReset(); }},
                {"REVERB STOP press", [&] { model.holdReverbStop(true); }},
                {"REVERB STOP release", [&] { model.holdReverbStop(false); }},
                {"power off", [&] { model.pressPower(); }},
                {"power on", [&] { model.pressPower(); }},
                {"state restore",
                 [&] { processor.setStateInformation(state.getData(), (int)state.getSize()); }},
            };

            MemoryWatch watch{MemoryWatch::take(processor.getAudioPath().getEngine())};
            const std::size_t memoryFloats = watch.before.size();
            const std::size_t bound = kFloatsPerFrame * (std::size_t)blockSize + kConstant;
            ASSERT_LT(bound * 4, memoryFloats) << "the bound would not tell a full clear from a block's work";
            const int callsToWatch = (int)(0.01 * rate) / blockSize + 2;
            for (const Action& action : actions)
            {
                now += 10000; // past the lamp test and its key lock
                const int programBefore = processor.getCurrentProgram();
                action.perform();
                std::size_t worst = 0;
                for (int call = 0; call < callsToWatch; ++call)
                {
                    player.play();
                    worst = std::max(worst, watch.changedSinceLast(processor.getAudioPath().getEngine()));
                }
                EXPECT_LE(worst, bound) << action.name << ": one process call changed " << worst << " of "
                                        << memoryFloats << " memory floats";
                EXPECT_FALSE(processor.getAudioPath().isReconfigurePending())
                    << action.name << ": the rebuild did not happen within the calls watched";
                if (action.name.find("program") != std::string::npos ||
                    action.name.find("recall") != std::string::npos)
                    EXPECT_NE(processor.getCurrentProgram(), programBefore)
                        << action.name << " changed nothing";
            }
        }
    folder.deleteRecursively();
}

// A host that sends more frames than it prepared for gets them played in prepared-size pieces, exactly as
// if it had sent those pieces, and the audio thread does not grow its buffers for them.
TEST(AudioPathRealTime, ABlockLongerThanPreparedPlaysInPreparedPieces)
{
    const juce::File folder = juce::File::createTempFile("vorlanthus-rt-pieces");
    ASSERT_TRUE(folder.createDirectory());
    VorlanthusProcessor whole(folder.getChildFile("a.xml")), pieces(folder.getChildFile("b.xml"));
    for (VorlanthusProcessor* p : {&whole, &pieces})
    {
        p->setRateAndBufferSizeDetails(48000.0, 64);
        p->prepareToPlay(48000.0, 64);
    }
    juce::MidiBuffer midi;
    int at = 0;
    for (const int frames : {65, 200, 4096, 64, 3})
    {
        SCOPED_TRACE(testing::Message() << frames << " frames after preparing for 64");
        juce::AudioBuffer<float> block(2, frames);
        for (int i = 0; i < frames; ++i, ++at)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, i, 0.5f * std::sin(0.05f * (float)at * (1.0f + (float)c)));
        juce::AudioBuffer<float> expected(block);
        whole.processBlock(block, midi);
        for (int start = 0; start < frames; start += 64)
        {
            juce::AudioBuffer<float> piece(expected.getArrayOfWritePointers(), 2, start,
                                           std::min(64, frames - start));
            pieces.processBlock(piece, midi);
        }
        EXPECT_EQ(whole.getAudioPath().getBufferFrames(), 64) << "the buffers grew on the audio thread";
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(block.getSample(c, i), expected.getSample(c, i))
                    << "channel " << c << ", frame " << i;
    }
    folder.deleteRecursively();
}
