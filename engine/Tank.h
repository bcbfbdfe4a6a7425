#pragma once

#include "engine/DelayLine.h"

#include <cmath>
#include <cstdint>

namespace vl
{

constexpr float kTwoPi = 6.2831855f;

// Sine and cosine of a phase in 0 to 2 pi without a library call: the tank's oscillator runs every sample,
// and this matches sinf and cosf of the same phase within about 1e-6. The phase is moved to -pi..pi,
// halved, and the half-angle pair (short Taylor series, exact to ~6e-8 on -pi/2..pi/2) is doubled up.
inline void sinCosOfPhase(float phase, float& s, float& c) noexcept
{
    const float h = 0.5f * (phase - 3.14159274f); // -pi/2 .. pi/2
    const float h2 = h * h;
    const float sh =
        h * (1.0f + h2 * (-1.6666667e-1f +
                          h2 * (8.3333333e-3f +
                                h2 * (-1.9841270e-4f + h2 * (2.7557319e-6f + h2 * -2.5052108e-8f)))));
    const float ch =
        1.0f + h2 * (-0.5f + h2 * (4.1666667e-2f +
                                   h2 * (-1.3888889e-3f +
                                         h2 * (2.4801587e-5f + h2 * (-2.7557319e-7f + h2 * 2.0876757e-9f)))));
    // sin(phase) = -sin(2h), cos(phase) = -cos(2h).
    s = -2.0f * sh * ch;
    c = 2.0f * sh * sh - 1.0f;
}

// Dattorro's figure-eight plate tank with a stereo input, a length skew between its halves, sine and
// random-walk modulation, a three-band decay, a soft limiter in the loop and fixed seven-tap outputs.
struct Tank
{
    // A piecewise-linear random modulator: glides to a new random target every `segment` samples.
    struct RandomWalk
    {
        std::uint32_t state = 0;
        float value = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int countdown = 0;
        int segment = 0;

        float next() noexcept
        {
            countdown -= 1;
            if (countdown <= 0)
            {
                state = state * 1664525u + 1013904223u;
                target = static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
                countdown = segment;
                step = (target - value) / static_cast<float>(segment);
            }
            value += step;
            return value;
        }
    };

    struct Half
    {
        Allpass modAllpass;
        DelayLine delay1;
        float lowCoef = 0.0f, lowState = 0.0f;   // one-pole low-pass at 250 Hz
        float highCoef = 0.0f, highState = 0.0f; // one-pole low-pass at 4500 Hz
        float gainLow = 0.0f, gainMid = 0.0f, gainHigh = 0.0f;
        Allpass allpass2;
        DelayLine delay2;
        float delay1Len = 8.0f, delay2Len = 8.0f;
        float modBaseLen = 4.0f;
    };

    Half halves[2];
    float sampleRate = 48000.0f;
    float modDepth = 0.0f;      // samples
    float delayModDepth = 0.0f; // samples, 0 = long delays not modulated
    float lfoPhase = 0.0f;
    float lfoStep = 0.0f;
    RandomWalk walks[2];
    float feedback[2] = {0.0f, 0.0f};
    float halfLoopLength = 0.0f;
    int tapOffsets[2][7] = {};
    int tapSources[2][7] = {};
    float tapGains[2][7] = {};

    // The largest scale the engine configures a tank with, and the skew of its second tank.
    static constexpr float kLargestScale = 2.2f;
    static constexpr float kSecondTankSkew = 1.06f;

    // Sets the rate and its coefficients and sizes every memory for the longest reads of configurations
    // up to `largestScale` with skews from skewLow to skewHigh (by default those of the engine's two
    // tanks), in memory of the tank's own. Allocates: preparation only.
    void prepare(float newSampleRate, float largestScale = kLargestScale, float skewLow = 1.0f,
                 float skewHigh = kSecondTankSkew);

    // The same for one skew, with the memories placed by `plan`.
    void prepare(float newSampleRate, DelayMemoryPlan& plan, float largestScale, float skew);

    void configure(float scale, float skew, float modDepthMs, float modRateHz, float delayModDepthMs,
                   float decayDiffusion1, float decayDiffusion2, unsigned seed) noexcept;

    // Zeroes the four memories (see DelayLine::clear: at no cost) and both one-pole states of each half
    // and the feedback.
    void clear() noexcept;

    // The oscillator's phase and the random walks' outputs back to a new tank's; configure then restarts
    // the walks' generators from the seed.
    void restartModulation() noexcept;

    // One sample: inA enters half 0, inB half 1.
    void process(float inA, float inB, float& outL, float& outR) noexcept;

    // The same over a block, with the same result, stage by stage over passes of up to `passLength` samples.
    // Within a pass no sample written to a long delay is read back (the pass is shorter than every long
    // delay), so each stage can run over the whole pass before the next. The output taps are read after
    // the pass, which needs every tap offset plus kMaxPass to fit in its memory (the sizes from prepare do).
    static constexpr int kMaxPass = 256;
    int passLength = 1; // set by configure
    void processBlock(const float* inA, const float* inB, float* outL, float* outR, int n) noexcept;

    // A pass split in two, for a caller whose input depends on this pass's output: outputsFirst reads the
    // outputs of n samples before inputsAfter takes their input. It gives the same result as processBlock
    // when n is at most `outputLeadLength`, the shortest distance from an input to an output that reads it.
    int outputLeadLength = 1; // set by configure
    void outputsFirst(float* outL, float* outR, int n) noexcept;
    void inputsAfter(const float* inA, const float* inB, int n) noexcept;

    // processBlock of two tanks over the same n samples, each taking one input in both halves: outs are
    // a's left and right, then b's. Their passes run side by side.
    static void processPair(Tank& a, Tank& b, const float* inA, const float* inB, float* outs[4],
                            int n) noexcept;

    // Moves the oscillator and the random walks on by n samples, as processBlock would, and leaves the
    // modulated all-passes' delays where it would; for a tank whose memories and states are all zero.
    void advanceModulation(int n) noexcept;

    // The stages of one pass.
    struct DecayBands;
    void tapPositions(int firstPositions[6]) const noexcept;
    void readAndDecay(int n) noexcept;
    static void readAndDecayPair(Tank& a, Tank& b, int n) noexcept;
    void runRecurrences(int n, DecayBands* bands) noexcept;
    // runRecurrences of two tanks without decay bands in one loop: their recursions do not wait for
    // each other.
    static void runRecurrencesPair(Tank& a, Tank& b, int n) noexcept;
    void finishModulation(int n) noexcept;
    void readLongDelays(int n) noexcept;
    void diffuseDecayed(int n) noexcept;
    void enterHalves(const float* inA, const float* inB, int n) noexcept;
    void readOutputTaps(float* outL, float* outR, int n, const int firstPositions[6]) noexcept;

    struct WorkBuffers
    {
        float phase[kMaxPass]; // oscillator
        float sine[kMaxPass];
        float cosine[kMaxPass];
        float modulator[2][kMaxPass];    // m0, m1
        float modDelay[2][kMaxPass];     // per-sample delay of each half's modulated all-pass
        float longDelayOut[2][kMaxPass]; // first long delay's output, then the decayed and diffused signal
        float feedbackOut[2][kMaxPass];  // each half's limited second long delay
        float entry[2][kMaxPass];        // each half's input, then its modulated all-pass output
        alignas(16) float decayStates[kMaxPass][4]; // per sample: half 0's low and high state, then half 1's
    };
    WorkBuffers work{};

    // The memory a tap reads: 0..2 are delay1, allpass2's line and delay2 of half 0; 3..5 those of half 1.
    const DelayLine& tapSource(int source) const noexcept;
    DelayLine& tapSource(int source) noexcept
    {
        return const_cast<DelayLine&>(static_cast<const Tank&>(*this).tapSource(source));
    }
    TapRead tapRead(int row, int t, const int firstPositions[6]) const noexcept;

    // Bytes of delay memory this tank's lines use.
    std::size_t memoryBytes() const noexcept;

private:
    template <typename Place>
    void sizeLines(float newSampleRate, float largestScale, float skewLow, float skewHigh, Place&& place);
};

} // namespace vl
