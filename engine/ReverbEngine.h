#pragma once

// The reverb engine: every piece of signal-processing state of the plug-in and the per-sample wet path.
//
// Calling contract
// - prepare(sampleRate) sizes every memory for the longest read any setting makes of it at that rate and
//   allocates them in one block. Call it from prepareToPlay, never while process runs, and follow it with
//   configure.
// - configure, updateContinuous, clear and process run on the audio thread. None of them allocates, locks
//   or calls the system, and nothing here is shared with another thread.
// - configure changes delay lengths: call it only while the wet output is faded out, then clear.
//   updateContinuous is cheap when nothing changed and is meant to run once per block.
// - process needs `ready`, which configure sets once the engine has been prepared.

#include "engine/DelayLine.h"
#include "engine/Filters.h"
#include "engine/Programs.h"
#include "engine/Tank.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace vl
{

struct ReverbEngine
{
    static constexpr int kMaxInverseTaps = 80;
    static constexpr int kMaxStageBlock = 256; // samples per stage pass of process

    float sampleRate = 48000.0f;
    EngineParams params;
    int kind = ProgramKind::Hall;
    bool ready = false;
    Tank tanks[2]; // tank 1 only for RichSplit
    DelayLine predelayLines[2];
    DelayLine inverseLines[2];
    Allpass diffusers[2][4];
    Allpass inverseAllpasses[2][2];
    Biquad bandLimit[2][4]; // eighth-order Butterworth low-pass per channel
    OnePole rolloffFilters[2];
    Biquad lowShelves[2];  // RT contour of the inverse programs
    Biquad highShelves[2]; // RT contour of the inverse programs
    float echoDelaysMs[6] = {};
    float echoLevels[6] = {};
    float predelaySmoothed = -1.0f; // samples; below 0: jump to the target on the next block
    float gateGain = 1.0f;
    float gateCoef = 0.0f;
    float outputLevel = 0.0f;
    float levelCoef = 0.0f;
    float inverseSpan = 0.5f; // seconds
    int inverseTapCount = 32;
    float inverseTapPos[2][kMaxInverseTaps] = {};
    float inverseTapSign[2][kMaxInverseTaps] = {};
    float lastRt = -1.0f;
    int lastRtLow = -1;
    int lastRtHigh = -1;
    int lastRolloff = -1;
    bool frozen = false;

    // Derived from the settings above when they change, so that the per-sample path makes no library calls.
    float predelayGlide = 0.0f;                      // 30 ms smoothing of the pre-delay
    int echoTaps[6] = {};                            // pre-echo distances in the pre-delay lines
    float inverseTapGain[2][kMaxInverseTaps] = {};   // (0.92 t^2.5 + 0.08) x sign
    int inverseTapDistance[2][kMaxInverseTaps] = {}; // 1 + trunc(t x span in samples)
    float inverseTapNorm = 1.0f;                     // sqrt(inverseTapCount)
    int stageBlock = kMaxStageBlock;                 // lines written ahead of their reads keep this much room

    // One stage pass of process: each stage runs over the whole pass before the next one starts.
    struct WorkBuffers
    {
        float predelayed[2][kMaxStageBlock];
        float diffused[2][kMaxStageBlock];
        float tankIn[2][kMaxStageBlock];
        float tankOut[4][kMaxStageBlock];
        float wet[2][kMaxStageBlock];
        float meterInput[kMaxStageBlock]; // (|left| + |right|) x 0.5 of the wet output
        // The band-limit coefficients of each channel lane by lane (b0, b1, b2, a1, a2), read from memory in
        // the input filters' loop so that its recursions keep the registers.
        alignas(16) float bandLimitLanes[2][5][4];
    };
    WorkBuffers work{};

    // Sleep on silence: once the input has been digital silence for so long that every memory and state
    // the program uses holds exact zeros, process skips the work and only moves on what moves by itself
    // (the tanks' modulation, the pre-delay, gate and level smoothers, the write positions), so that the
    // first block after the silence plays exactly what it would have played. Off only to compare against.
    bool sleepsOnSilence = true;
    long long framesSlept = 0; // frames skipped since preparation
    int quietFrames = 0;       // frames since every write to the program's memories has been zero

    // Sizes all memories for the sample rate and computes the rate-dependent coefficients. Allocates.
    void prepare(float newSampleRate);

    // Gives every delay line its piece of the plan's block (or only adds up their sizes).
    void placeDelayLines(DelayMemoryPlan& plan);

    // Applies all settings, including the structural program, size and diffusion, then the continuous ones.
    void configure(const EngineParams& p) noexcept;

    // Applies reverb time, Infinite, pedal, RT contour, rolloff, pre-delay and pre-echoes; recomputes the
    // decay gains, inverse taps and shelves only when their inputs changed.
    void updateContinuous(const EngineParams& p) noexcept;

    // Zeroes every memory (at no cost: see DelayLine::clear) and filter state; positions, smoothed controls
    // and coefficients stay.
    void clear() noexcept;

    // Starts over as prepare followed by configure(p) and clear leaves the engine, without allocating: the
    // memories and states empty, the tanks' modulators and random walks at their start and the smoothed
    // controls at their first values, so the same input plays the same samples again. Needs prepare.
    void reset(const EngineParams& p) noexcept;

    // The wet path over n samples. Inputs and outputs are separate arrays.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    // Bytes held by one engine: the record itself and its block of delay memory (or, in a copy, the
    // slots its lines hold of their own).
    std::size_t memoryBytes() const noexcept;

    // Calls f with every delay line of the engine: the tanks', the pre-delays, the inverse rooms' and
    // every all-pass stage's. The tanks' lines and the inverse rooms' share memory.
    template <typename F> void forEachDelayLine(F&& f) noexcept { forEachDelayLineOf(*this, f); }
    template <typename F> void forEachDelayLine(F&& f) const noexcept { forEachDelayLineOf(*this, f); }

    // The stages of process over one pass (or part of one while the tail is held). firstPositions
    // are the pre-delay lines' write positions after the pass's first sample.
    // filterInput also runs measureAndScale(0, measured, outL, outR) for the pass before.
    void filterInput(const float* inL, const float* inR, int n, int measured = 0, float* outL = nullptr,
                     float* outR = nullptr) noexcept;
    void readPredelay(int n, const int firstPositions[2], float pdTarget, bool gateOpen) noexcept;
    void applyHeldGate(int i) noexcept;
    void diffuse(int from, int to) noexcept;
    void runCore(int from, int to, int coreKind) noexcept;
    void runInverse(int from, int to) noexcept;
    void tankOutputs(int from, int to, int coreKind) noexcept;
    void tankInputs(int from, int to, int coreKind) noexcept;
    void scaleTankInputs(int from, int to, int coreKind) noexcept;
    void mixSplitOutputs(int from, int to) noexcept;
    void addEchoes(int from, int to, const int firstPositions[2]) noexcept;
    void measureAndScale(int from, int to, float* outL, float* outR) noexcept;
    // The part of measureAndScale that does not wait on the level: the outputs and the meter's input.
    void scaleAndRectify(int from, int to, float* outL, float* outR) noexcept;
    void processHeld(int n, const int firstPositions[2], int coreKind, float* outL, float* outR) noexcept;

    void updateInverseTaps() noexcept;

    // Calls f with every delay line the configured program writes each sample.
    template <typename F> void forEachLineInUse(F&& f) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            f(predelayLines[c]);
            for (Allpass& stage : diffusers[c])
                f(stage.line);
            if (kind == ProgramKind::Inverse)
            {
                f(inverseLines[c]);
                for (Allpass& stage : inverseAllpasses[c])
                    f(stage.line);
            }
        }
        if (kind == ProgramKind::Inverse)
            return;
        for (int t = 0; t < (kind == ProgramKind::RichSplit ? 2 : 1); ++t)
            for (Tank::Half& half : tanks[t].halves)
            {
                f(half.modAllpass.line);
                f(half.delay1);
                f(half.allpass2.line);
                f(half.delay2);
            }
    }

    bool mayDozeOff() noexcept;
    bool statesInUseAreZero() const noexcept;
    void sleep(float* outL, float* outR, int n) noexcept;

    // The tanks and the inverse section share their memory: the side a configure moves to finds its lines
    // cleared, whether or not a clear follows.
    void clearSharedLines(int incomingKind) noexcept;

private:
    // The block the delay lines of a prepared engine have their slots in. A copy of the engine does not
    // share it: the copy's lines hold copies of their slots of their own.
    struct DelayBlock
    {
        struct Free
        {
            void operator()(float* memory) const noexcept { std::free(memory); }
        };
        std::unique_ptr<float, Free> floats;
        std::size_t count = 0;

        DelayBlock() = default;
        DelayBlock(const DelayBlock&) noexcept {}
        DelayBlock(DelayBlock&&) noexcept = default;
        DelayBlock& operator=(const DelayBlock&) noexcept
        {
            floats.reset();
            count = 0;
            return *this;
        }
        DelayBlock& operator=(DelayBlock&&) noexcept = default;
    };
    DelayBlock delayBlock;

    template <typename Engine, typename F> static void forEachDelayLineOf(Engine& e, F& f) noexcept
    {
        for (auto& tank : e.tanks)
            for (auto& half : tank.halves)
            {
                f(half.modAllpass.line);
                f(half.delay1);
                f(half.allpass2.line);
                f(half.delay2);
            }
        for (int c = 0; c < 2; ++c)
        {
            f(e.predelayLines[c]);
            f(e.inverseLines[c]);
            for (auto& stage : e.diffusers[c])
                f(stage.line);
            for (auto& stage : e.inverseAllpasses[c])
                f(stage.line);
        }
    }
};

// The seconds the wet output of settings p needs after the input stops to fall 120 dB below the level
// it had, from full scale to below the noise floor: the pre-delay, the input diffusers' ringing, then
// twice the reverb time of the slowest band (or the inverse programs' span and their all-passes), and
// at least the last pre-echo. Infinite while the tail is held.
double tailSeconds(const EngineParams& p) noexcept;

} // namespace vl
