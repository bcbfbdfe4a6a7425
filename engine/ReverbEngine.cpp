#include "engine/ReverbEngine.h"

#include "engine/PortableMath.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace vl
{

namespace
{
constexpr float kReferenceRate = 29761.0f;

// Per kind: reverb-time factor, input-diffuser length factor, tank input gain.
constexpr float kRtFactor[6] = {1.12f, 1.0f, 1.22f, 1.0f, 1.1f, 1.0f};
constexpr float kDiffuserFactor[6] = {1.6f, 1.0f, 1.25f, 1.0f, 1.0f, 1.0f};
constexpr float kTankInputGain[6] = {0.62f, 0.66f, 0.7f, 0.66f, 0.7f, 0.0f};

// By RT-contour choice: reverb-time multipliers below 250 Hz and above 4500 Hz, and the inverse programs'
// shelf gains.
constexpr float kLowMul[3] = {1.5f, 1.0f, 0.5f};
constexpr float kHighMul[3] = {1.0f, 0.5f, 0.25f};
constexpr float kLowDb[3] = {3.5f, 0.0f, -6.0f};
constexpr float kHighDb[3] = {0.0f, -4.5f, -9.0f};

// The second tank's scale against the first's.
constexpr float kSecondTankScale = 0.83f;

// The input diffusers' lengths at the reference rate, and the right chain's stretch of each.
constexpr float kDiffuserLengths[4] = {142.0f, 107.0f, 379.0f, 277.0f};
constexpr float kDiffuserRightStretch[4] = {1.037f, 1.048f, 1.059f, 1.07f};

// The inverse rooms' all-passes after the taps: delays in seconds by channel and stage, and coefficients.
constexpr float kInverseAllpassSeconds[2][2] = {{0.0031f, 0.0067f}, {0.0035f, 0.0074f}};
constexpr float kInverseAllpassCoefs[2] = {0.55f, 0.5f};

// The longest pre-delay the engine is given, in ms (the parameter's top).
constexpr float kLongestPredelayMs = 999.0f;

// Band-limit sections: 2Q of the Butterworth pole pairs of order eight.
constexpr float kBandLimitTwoQ[4] = {1.0196f, 1.2026f, 1.8f, 5.1258f};

float limited(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// The decay law of the reverb-time settings: the time the tank decays by 60 dB in before the kind's
// factor, and whether the tail is held instead. The pedal slides it from the program's shortest time
// to the chosen one; under Infinite up to the program's longest, and the fully pressed pedal holds.
struct Decay
{
    float rt;
    bool held;
};
Decay decayOf(const ProgramDef& P, const EngineParams& p) noexcept
{
    float base = p.rt;
    bool held = false;
    if (p.rt >= 98.5f)
    {
        base = P.rtMax;
        held = p.rtPedal > 0.999f;
    }
    const float pedal = limited(p.rtPedal, 0.0f, 1.0f);
    return {P.rtMin + pedal * (base - P.rtMin), held};
}

float sizeScale(const ProgramDef& P, int size) noexcept
{
    return limited(static_cast<float>(size) / P.refSize, 0.15f, Tank::kLargestScale);
}

// Corners of filters that must stay below Nyquist: the given frequency, or 0.45 x the rate when lower.
float cornerBelowNyquist(float hz, float sampleRate) noexcept
{
    const float highest = 0.45f * sampleRate;
    return highest < hz ? highest : hz;
}

// Audio EQ Cookbook shelves with slope 1.
void setLowShelf(Biquad& f, float hz, float db, float sampleRate) noexcept
{
    const float A = vl::portable::pow(10.0f, db / 40.0f);
    const float w = kTwoPi * hz / sampleRate;
    const float cw = vl::portable::cos(w);
    const float alpha = vl::portable::sin(w) / 2.0f * std::sqrt(2.0f);
    const float twoSqrtAAlpha = 2.0f * std::sqrt(A) * alpha;
    const float a0 = (A + 1.0f) + (A - 1.0f) * cw + twoSqrtAAlpha;
    f.b0 = A * ((A + 1.0f) - (A - 1.0f) * cw + twoSqrtAAlpha) / a0;
    f.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    f.b2 = A * ((A + 1.0f) - (A - 1.0f) * cw - twoSqrtAAlpha) / a0;
    f.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    f.a2 = ((A + 1.0f) + (A - 1.0f) * cw - twoSqrtAAlpha) / a0;
}

void setHighShelf(Biquad& f, float hz, float db, float sampleRate) noexcept
{
    const float A = vl::portable::pow(10.0f, db / 40.0f);
    const float w = kTwoPi * hz / sampleRate;
    const float cw = vl::portable::cos(w);
    const float alpha = vl::portable::sin(w) / 2.0f * std::sqrt(2.0f);
    const float twoSqrtAAlpha = 2.0f * std::sqrt(A) * alpha;
    const float a0 = (A + 1.0f) - (A - 1.0f) * cw + twoSqrtAAlpha;
    f.b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + twoSqrtAAlpha) / a0;
    f.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    f.b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - twoSqrtAAlpha) / a0;
    f.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    f.a2 = ((A + 1.0f) - (A - 1.0f) * cw - twoSqrtAAlpha) / a0;
}

void setLowPass(Biquad& f, float hz, float twoQ, float sampleRate) noexcept
{
    const float w = kTwoPi * hz / sampleRate;
    const float cw = vl::portable::cos(w);
    const float alpha = vl::portable::sin(w) / twoQ;
    const float a0 = 1.0f + alpha;
    f.b0 = (1.0f - cw) / 2.0f / a0;
    f.b1 = (1.0f - cw) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0f * cw / a0;
    f.a2 = (1.0f - alpha) / a0;
}

// The length unit of the input diffusers for a kind and tank scale.
float diffuserUnit(int kind, float scale, float sampleRate) noexcept
{
    return kDiffuserFactor[kind] * (sampleRate / kReferenceRate) * std::sqrt(std::max(scale, 0.3f));
}

float predelayInSamples(float ms, float sampleRate) noexcept
{
    return std::max(1.0f, 0.001f * ms * sampleRate);
}

// The same unsigned generator as the tank's random walks.
float nextDraw(std::uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
}
} // namespace

void ReverbEngine::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;

    // A stage pass writes the pre-delay and inverse lines up to a pass ahead of their reads.
    stageBlock =
        static_cast<int>(limited(0.2f * newSampleRate - 8.0f, 1.0f, static_cast<float>(kMaxStageBlock)));

    DelayMemoryPlan sizes;
    placeDelayLines(sizes);
    // calloc: fresh pages from the system come zeroed without a fill. Each is touched here, on the message
    // thread, so that the audio thread never waits for one to be faulted in.
    delayBlock.floats.reset(static_cast<float*>(std::calloc(sizes.used, sizeof(float))));
    if (delayBlock.floats == nullptr)
        throw std::bad_alloc();
    volatile float* const pages = delayBlock.floats.get();
    for (std::size_t i = 0; i < sizes.used; i += 1024) // 4 KiB
        pages[i] = 0.0f;
    delayBlock.count = sizes.used;
    DelayMemoryPlan plan{delayBlock.floats.get()};
    placeDelayLines(plan);

    const float bandLimitHz = cornerBelowNyquist(10300.0f, newSampleRate);
    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < 4; ++s)
            setLowPass(bandLimit[c][s], bandLimitHz, kBandLimitTwoQ[s], newSampleRate);
        rolloffFilters[c].coef = vl::portable::exp(-kTwoPi * 3000.0f / newSampleRate);
    }

    predelaySmoothed = -1.0f;
    quietFrames = 0;
    framesSlept = 0;
    gateCoef = 1.0f - vl::portable::exp(-1.0f / (0.06f * newSampleRate));
    levelCoef = 1.0f - vl::portable::exp(-1.0f / (0.25f * newSampleRate));
    predelayGlide = 1.0f - vl::portable::exp(-1.0f / (0.03f * newSampleRate));
    ready = false;
}

void ReverbEngine::placeDelayLines(DelayMemoryPlan& plan)
{
    // Each memory holds the longest read any program makes of it at this rate.
    const float rate = sampleRate;
    const int longestPredelay = static_cast<int>(predelayInSamples(kLongestPredelayMs, rate));
    float longestUnit = 0.0f;
    for (float factor : kDiffuserFactor)
        longestUnit = std::max(longestUnit, factor * (rate / kReferenceRate));
    longestUnit *= std::sqrt(Tank::kLargestScale);
    for (int c = 0; c < 2; ++c)
    {
        plan.place(predelayLines[c], longestPredelay + stageBlock);
        for (int s = 0; s < 4; ++s)
        {
            const float stretch = c == 0 ? 1.0f : kDiffuserRightStretch[s];
            // The processing of a block goes by groups of eight samples.
            plan.place(diffusers[c][s].line,
                       static_cast<int>(kDiffuserLengths[s] * longestUnit * stretch) + 8);
        }
    }

    // The tanks and the inverse section never play together, so they share one stretch of the memory: a
    // change between them reconfigures and clears the engine.
    const std::size_t shared = plan.used;
    tanks[0].prepare(rate, plan, Tank::kLargestScale, 1.0f);
    tanks[1].prepare(rate, plan, Tank::kLargestScale * kSecondTankScale, Tank::kSecondTankSkew);
    const std::size_t tanksEnd = plan.used;
    plan.used = shared;
    const int longestSpan = static_cast<int>(kPrograms[ProgramKind::Inverse].rtMax * rate) + 1;
    for (int c = 0; c < 2; ++c)
    {
        plan.place(inverseLines[c], longestSpan + stageBlock);
        for (int s = 0; s < 2; ++s)
            plan.place(inverseAllpasses[c][s].line,
                       static_cast<int>(kInverseAllpassSeconds[c][s] * rate) + 8);
    }
    plan.used = std::max(plan.used, tanksEnd);
}

void ReverbEngine::configure(const EngineParams& p) noexcept
{
    params = p;
    const ProgramDef& P = kPrograms[p.program];
    if ((P.kind == ProgramKind::Inverse) != (kind == ProgramKind::Inverse))
        clearSharedLines(P.kind);
    kind = P.kind;

    const float scale = sizeScale(P, p.size);
    const float d1 = P.decayDiffusion[p.diffusion];
    const float d2 = std::max(d1 - 0.18f, 0.0f);
    const bool modulatedDelays = kind == ProgramKind::RichPlate || kind == ProgramKind::RichSplit;
    const float delayModMs = modulatedDelays ? 0.8f * P.modDepthMs : 0.0f;
    const unsigned program = static_cast<unsigned>(p.program);

    tanks[0].configure(scale, 1.0f, P.modDepthMs, P.modRateHz, delayModMs, d1, d2, program + 42405u);
    tanks[1].configure(scale * kSecondTankScale, Tank::kSecondTankSkew, P.modDepthMs * 1.15f,
                       P.modRateHz * 1.23f, delayModMs, d1, d2, program + 23130u);

    const float u = diffuserUnit(kind, scale, sampleRate);
    const float c1 = P.inputDiffusion[p.diffusion];
    const float c2 = 0.83f * c1;
    const float coefs[4] = {c1, c1, c2, c2};
    for (int s = 0; s < 4; ++s)
    {
        const float left = std::floor(kDiffuserLengths[s] * u);
        const float right = std::floor(kDiffuserLengths[s] * u * kDiffuserRightStretch[s]);
        diffusers[0][s].delay = left <= 2.0f ? 2.0f : left;
        diffusers[1][s].delay = right <= 2.0f ? 2.0f : right;
        diffusers[0][s].coef = coefs[s];
        diffusers[1][s].coef = coefs[s];
    }

    for (int k = 0; k < 6; ++k)
    {
        echoDelaysMs[k] = P.echoTimes[k] * static_cast<float>(p.size) * 1.2f;
        echoLevels[k] = P.echoGains[k] * 0.8f;
        echoTaps[k] = static_cast<int>(0.001f * echoDelaysMs[k] * sampleRate) + 1;
    }

    if (kind == ProgramKind::Inverse)
    {
        const int n =
            std::clamp(static_cast<int>(static_cast<float>(p.size) * 1.6f + 12.0f), 16, kMaxInverseTaps);
        inverseTapCount = n;
        std::uint32_t state = static_cast<std::uint32_t>(p.size) + 12648430u;
        for (int j = 0; j < n; ++j)
        {
            const float u1 = nextDraw(state);
            const float u2 = nextDraw(state);
            const float u3 = nextDraw(state);
            const float u4 = nextDraw(state);
            const float centre = static_cast<float>(j) + 0.5f;
            inverseTapPos[0][j] = limited((centre + 0.42f * u1) / static_cast<float>(n), 0.0f, 1.0f);
            inverseTapPos[1][j] = limited((centre + 0.42f * u2) / static_cast<float>(n), 0.0f, 1.0f);
            inverseTapSign[0][j] = u3 > -0.3f ? 1.0f : -1.0f;
            inverseTapSign[1][j] = u4 > -0.3f ? 1.0f : -1.0f;
        }
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s)
            {
                inverseAllpasses[c][s].delay = std::floor(kInverseAllpassSeconds[c][s] * sampleRate);
                inverseAllpasses[c][s].coef = kInverseAllpassCoefs[s];
            }
    }

    // Configured before the first preparation (a host may run a block before preparing) the engine has no
    // memory yet, so it must not report ready: the wet path would read and write empty lines.
    ready = !predelayLines[0].buffer.empty();
    quietFrames = 0;
    lastRt = -1.0f;
    lastRtLow = lastRtHigh = lastRolloff = -1;
    updateContinuous(p);
}

void ReverbEngine::clearSharedLines(int incomingKind) noexcept
{
    if (incomingKind == ProgramKind::Inverse)
    {
        for (int c = 0; c < 2; ++c)
        {
            inverseLines[c].clear();
            for (Allpass& stage : inverseAllpasses[c])
                stage.line.clear();
        }
        return;
    }
    for (Tank& tank : tanks)
        for (Tank::Half& half : tank.halves)
        {
            half.modAllpass.line.clear();
            half.delay1.clear();
            half.allpass2.line.clear();
            half.delay2.clear();
        }
}

void ReverbEngine::updateContinuous(const EngineParams& p) noexcept
{
    params.rt = p.rt;
    params.predelay = p.predelay;
    params.preecho = p.preecho;
    params.rtLow = p.rtLow;
    params.rtHigh = p.rtHigh;
    params.rolloff = p.rolloff;
    params.rtPedal = p.rtPedal;
    const ProgramDef& P = kPrograms[params.program];

    const Decay decay = decayOf(P, p);
    const float rtEff = decay.rt;
    const bool frozenNow = decay.held;

    const bool unchanged =
        rtEff == lastRt && p.rtLow == lastRtLow && p.rtHigh == lastRtHigh && frozenNow == frozen;
    if (!unchanged)
    {
        const float t = rtEff * kRtFactor[kind];
        for (Tank& tank : tanks)
        {
            float gains[3] = {1.0f, 1.0f, 1.0f};
            if (!frozenNow)
            {
                const float times[3] = {std::max(t * kLowMul[p.rtLow], 0.05f), std::max(t, 0.05f),
                                        std::max(t * kHighMul[p.rtHigh], 0.05f)};
                for (int b = 0; b < 3; ++b)
                    gains[b] = std::min(
                        vl::portable::pow(10.0f, -3.0f * tank.halfLoopLength / (times[b] * tank.sampleRate)),
                        0.9995f);
            }
            for (Tank::Half& half : tank.halves)
            {
                half.gainLow = gains[0];
                half.gainMid = gains[1];
                half.gainHigh = gains[2];
            }
        }

        // Limited to the configured program's longest time: while an inverse program fades out after a
        // switch to a long-tailed one, the new reverb time arrives before configure, and an unlimited span
        // would read far beyond the inverse lines.
        inverseSpan = std::min(std::max(rtEff, 0.05f), P.rtMax);
        if (kind == ProgramKind::Inverse)
            updateInverseTaps();

        for (int c = 0; c < 2; ++c)
        {
            setLowShelf(lowShelves[c], 220.0f, kLowDb[p.rtLow], sampleRate);
            // At 4000 Hz the corner would reach Nyquist at 8 kHz and the shelf would grow without bound.
            setHighShelf(highShelves[c], cornerBelowNyquist(4000.0f, sampleRate), kHighDb[p.rtHigh],
                         sampleRate);
        }
        lastRtLow = p.rtLow;
        lastRtHigh = p.rtHigh;
        lastRt = rtEff;
        frozen = frozenNow;
    }

    if (p.rolloff != lastRolloff)
    {
        const float hz = p.rolloff == 0 ? 3000.0f : 7000.0f;
        const float c = vl::portable::exp(-kTwoPi * hz / sampleRate);
        rolloffFilters[0].coef = c;
        rolloffFilters[1].coef = c;
        lastRolloff = p.rolloff;
    }
}

void ReverbEngine::updateInverseTaps() noexcept
{
    const float spanSamples = inverseSpan * sampleRate;
    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < inverseTapCount; ++j)
        {
            const float t = inverseTapPos[c][j];
            // t^2.5 from operations IEEE rounds exactly (in vector registers too), so the gains do not
            // depend on a math library's pow, nor on a compiler that vectorises this loop with its own.
            inverseTapGain[c][j] = (0.92f * (t * t * std::sqrt(t)) + 0.08f) * inverseTapSign[c][j];
            inverseTapDistance[c][j] = 1 + static_cast<int>(t * spanSamples);
        }
    }
    inverseTapNorm = std::sqrt(static_cast<float>(inverseTapCount));
}

void ReverbEngine::clear() noexcept
{
    quietFrames = 0;
    for (Tank& tank : tanks)
        tank.clear();
    for (int c = 0; c < 2; ++c)
    {
        predelayLines[c].clear();
        inverseLines[c].clear();
        for (Allpass& stage : diffusers[c])
            stage.line.clear();
        for (Allpass& stage : inverseAllpasses[c])
            stage.line.clear();
        for (Biquad& section : bandLimit[c])
            section.reset();
        lowShelves[c].reset();
        highShelves[c].reset();
        rolloffFilters[c].reset();
    }
}

void ReverbEngine::reset(const EngineParams& p) noexcept
{
    for (Tank& tank : tanks)
        tank.restartModulation();
    predelaySmoothed = -1.0f;
    gateGain = 1.0f;
    outputLevel = 0.0f;
    configure(p);
    clear();
}

std::size_t ReverbEngine::memoryBytes() const noexcept
{
    std::size_t floats = delayBlock.count;
    forEachDelayLine(
        [&](const DelayLine& line)
        {
            if (line.ownsSlots())
                floats += line.buffer.size();
        });
    return sizeof(*this) + floats * sizeof(float);
}

void ReverbEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const bool silentInput = sleepsOnSilence && allZeroBits(inL, n) && allZeroBits(inR, n);
    if (silentInput && mayDozeOff())
    {
        sleep(outL, outR, n);
        return;
    }
    const float pdTarget = predelayInSamples(params.predelay, sampleRate);
    const bool holding = frozen;
    const int coreKind = kind;
    if (predelaySmoothed < 0.0f)
        predelaySmoothed = pdTarget;

    // Write positions of the pre-delay lines after the first sample of a pass.
    int firstPositions[2] = {};
    bool filtered = false; // the pass's input already went through filterInput
    for (int done = 0; done < n;)
    {
        const int len = std::min(stageBlock, n - done);
        if (!filtered)
        {
            firstPositions[0] = predelayLines[0].writePos + 1;
            firstPositions[1] = predelayLines[1].writePos + 1;
            filterInput(inL + done, inR + done, len);
        }
        filtered = false;
        readPredelay(len, firstPositions, pdTarget, !holding);
        if (holding)
        {
            processHeld(len, firstPositions, coreKind, outL + done, outR + done);
        }
        else
        {
            diffuse(0, len);
            runCore(0, len, coreKind);
            addEchoes(0, len, firstPositions);
            // The output meter and the next pass's input filters are both short recursions that do not
            // wait for each other: one loop runs them side by side.
            const int next = std::min(stageBlock, n - done - len);
            if (next > 0)
            {
                firstPositions[0] = predelayLines[0].writePos + 1;
                firstPositions[1] = predelayLines[1].writePos + 1;
                filterInput(inL + done + len, inR + done + len, next, len, outL + done, outR + done);
                filtered = true;
            }
            else
            {
                measureAndScale(0, len, outL + done, outR + done);
            }
        }
        done += len;
    }

    // Silence only counts towards sleep once everything the program wrote in it was zero.
    bool quiet = silentInput;
    if (quiet)
        forEachLineInUse([&](const DelayLine& line) { quiet = quiet && line.lastWrittenAreZero(n); });
    quietFrames = quiet ? std::min(quietFrames, 1 << 30) + n : 0;
}

bool ReverbEngine::mayDozeOff() noexcept
{
    int longest = 0;
    forEachLineInUse([&](const DelayLine& line) { longest = std::max(longest, line.mask + 1); });
    return quietFrames >= longest && statesInUseAreZero();
}

bool ReverbEngine::statesInUseAreZero() const noexcept
{
    float states[40];
    int count = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (const Biquad& section : bandLimit[c])
        {
            states[count++] = section.z1;
            states[count++] = section.z2;
        }
        // A bypassed rolloff keeps its state, asleep or not.
        if (params.rolloff != 2)
            states[count++] = rolloffFilters[c].state;
        if (kind == ProgramKind::Inverse)
            for (const Biquad* shelf : {&lowShelves[c], &highShelves[c]})
            {
                states[count++] = shelf->z1;
                states[count++] = shelf->z2;
            }
    }
    if (kind != ProgramKind::Inverse)
        for (int t = 0; t < (kind == ProgramKind::RichSplit ? 2 : 1); ++t)
        {
            for (const Tank::Half& half : tanks[t].halves)
            {
                states[count++] = half.lowState;
                states[count++] = half.highState;
            }
            states[count++] = tanks[t].feedback[0];
            states[count++] = tanks[t].feedback[1];
        }
    return allZeroBits(states, count);
}

void ReverbEngine::sleep(float* outL, float* outR, int n) noexcept
{
    std::fill(outL, outL + n, 0.0f);
    std::fill(outR, outR + n, 0.0f);
    framesSlept += n;
    forEachLineInUse([&](DelayLine& line) { line.skipZeros(n); });
    if (kind != ProgramKind::Inverse)
        for (int t = 0; t < (kind == ProgramKind::RichSplit ? 2 : 1); ++t)
            tanks[t].advanceModulation(n);

    // The smoothers as readPredelay, applyHeldGate and measureAndScale move them on silence, until all of
    // them come to rest (a step that rounds away). The output level's falls below the smallest normal
    // number, under flush-to-zero, without reaching zero: it matters only to a held tail's gate.
    const float pdTarget = predelayInSamples(params.predelay, sampleRate);
    float smoothed = predelaySmoothed < 0.0f ? pdTarget : predelaySmoothed;
    float gate = gateGain;
    float level = outputLevel;
    const bool held = frozen;
    for (int i = 0; i < n; ++i)
    {
        const float nextSmoothed = smoothed + (pdTarget - smoothed) * predelayGlide;
        const float gateTarget = held ? limited((0.3f - level) / 0.15f, 0.0f, 1.0f) : 1.0f;
        const float nextGate = gate + (gateTarget - gate) * gateCoef;
        const float nextLevel = level + (0.0f - level) * levelCoef; // the meter on two zeros
        if (nextSmoothed == smoothed && nextGate == gate && nextLevel == level)
            break;
        smoothed = nextSmoothed;
        gate = nextGate;
        level = nextLevel;
    }
    predelaySmoothed = smoothed;
    gateGain = gate;
    outputLevel = level;
}

namespace
{
// The four band-limit sections of one channel as a pipeline in four lanes: at each step lane s takes the
// sample lane s - 1 produced at the step before, so all four sections work at once on successive samples.
struct SectionLanes
{
    // b0, b1, b2, a1, a2, four lanes each; in memory the loop's stores might reach, so the compiler reads
    // them as operands instead of holding them in registers.
    const float (*coefs)[4];
    __m128 z1, z2, y;

    SectionLanes(const Biquad* s, float (*lanes)[4]) noexcept
        : coefs(lanes), z1(_mm_setr_ps(s[0].z1, s[1].z1, s[2].z1, s[3].z1)),
          z2(_mm_setr_ps(s[0].z2, s[1].z2, s[2].z2, s[3].z2)), y(_mm_setzero_ps())
    {
        for (int k = 0; k < 4; ++k)
        {
            lanes[0][k] = s[k].b0;
            lanes[1][k] = s[k].b1;
            lanes[2][k] = s[k].b2;
            lanes[3][k] = s[k].a1;
            lanes[4][k] = s[k].a2;
        }
    }

    // Biquad::process in every lane; returns the last section's output.
    float step(float x0) noexcept
    {
        const __m128 x = simd::shiftIn(y, x0);
        y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(coefs[0]), x), z1);
        z1 = _mm_add_ps(
            _mm_sub_ps(_mm_mul_ps(_mm_load_ps(coefs[1]), x), _mm_mul_ps(_mm_load_ps(coefs[3]), y)), z2);
        z2 = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(coefs[2]), x), _mm_mul_ps(_mm_load_ps(coefs[4]), y));
        return simd::lane3(y);
    }

    // step for low-passes whose b1 is 2 b0 and b2 is b0, as the band limit's are by design: then b1 x is
    // b0 x + b0 x and b2 x is b0 x, exactly, and b0 x is all the input needs.
    float stepLowPass(float x0) noexcept
    {
        const __m128 x = simd::shiftIn(y, x0);
        const __m128 bx = _mm_mul_ps(_mm_load_ps(coefs[0]), x);
        y = _mm_add_ps(bx, z1);
        z1 = _mm_add_ps(_mm_sub_ps(_mm_add_ps(bx, bx), _mm_mul_ps(_mm_load_ps(coefs[3]), y)), z2);
        z2 = _mm_sub_ps(bx, _mm_mul_ps(_mm_load_ps(coefs[4]), y));
        return simd::lane3(y);
    }

    static bool lowPassShaped(const Biquad* s) noexcept
    {
        for (int k = 0; k < 4; ++k)
            if (s[k].b1 != s[k].b0 + s[k].b0 || s[k].b2 != s[k].b0)
                return false;
        return true;
    }

    void storeStates(Biquad* s) const noexcept
    {
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, z1);
        _mm_store_ps(b, z2);
        for (int k = 0; k < 4; ++k)
        {
            s[k].z1 = a[k];
            s[k].z2 = b[k];
        }
    }
};
} // namespace

void ReverbEngine::filterInput(const float* inL, const float* inR, int n, int measured, float* outL,
                               float* outR) noexcept
{
    // measureAndScale(0, measured, outL, outR), the level's steps one per filter step.
    scaleAndRectify(0, measured, outL, outR);
    float level = outputLevel;
    const float levelStep = levelCoef;
    const float* meterInput = work.meterInput;
    int metered = 0;
    const auto meter = [&]
    {
        if (metered < measured)
        {
            level += (meterInput[metered] - level) * levelStep;
            ++metered;
        }
    };
    const auto finishMeter = [&]
    {
        while (metered < measured)
            meter();
        outputLevel = level;
    };

    const bool rolloffOn = params.rolloff != 2;
    OnePole rolloffL = rolloffFilters[0], rolloffR = rolloffFilters[1];
    Biquad* left = bandLimit[0];
    Biquad* right = bandLimit[1];
    DelayLine& lineL = predelayLines[0];
    DelayLine& lineR = predelayLines[1];
    const auto rolled = [&](int i, float& l, float& r)
    {
        l = inL[i];
        r = inR[i];
        if (rolloffOn)
        {
            l = rolloffL.process(l);
            r = rolloffR.process(r);
        }
    };

    if (n < 4)
    {
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            rolled(i, l, r);
            lineL.write(left[3].process(left[2].process(left[1].process(left[0].process(l)))));
            lineR.write(right[3].process(right[2].process(right[1].process(right[0].process(r)))));
            meter();
        }
        rolloffFilters[0] = rolloffL;
        rolloffFilters[1] = rolloffR;
        finishMeter();
        return;
    }

    // Filling the pipeline: sample 0 through sections 0..2, sample 1 through 0..1, sample 2 through 0.
    float into[2][3]; // what sections 1..3 take next
    for (int i = 0; i < 3; ++i)
    {
        float l, r;
        rolled(i, l, r);
        for (int s = 0; s < 3 - i; ++s)
        {
            l = left[s].process(l);
            r = right[s].process(r);
        }
        into[0][2 - i] = l;
        into[1][2 - i] = r;
    }
    SectionLanes laneL(left, work.bandLimitLanes[0]), laneR(right, work.bandLimitLanes[1]);
    laneL.y = _mm_setr_ps(into[0][0], into[0][1], into[0][2], 0.0f);
    laneR.y = _mm_setr_ps(into[1][0], into[1][1], into[1][2], 0.0f);

    float* memoryL = lineL.buffer.data();
    float* memoryR = lineR.buffer.data();
    const int maskL = lineL.mask, maskR = lineR.mask;
    int posL = lineL.writePos, posR = lineR.writePos;
    // In runs that reach no end of either memory, so that each write goes to the slot after the last.
    const auto steps = [&](auto&& stepL, auto&& stepR)
    {
        for (int i = 3; i < n;)
        {
            const int run = std::min({n - i, maskL + 1 - posL, maskR + 1 - posR});
            float* toL = memoryL + posL;
            float* toR = memoryR + posR;
            for (int k = 0; k < run; ++k)
            {
                float l, r;
                rolled(i + k, l, r);
                toL[k] = stepL(l);
                toR[k] = stepR(r);
                meter();
            }
            i += run;
            posL = (posL + run) & maskL;
            posR = (posR + run) & maskR;
        }
    };
    if (SectionLanes::lowPassShaped(left) && SectionLanes::lowPassShaped(right))
        steps([&](float x) { return laneL.stepLowPass(x); }, [&](float x) { return laneR.stepLowPass(x); });
    else
        steps([&](float x) { return laneL.step(x); }, [&](float x) { return laneR.step(x); });
    lineL.writePos = posL;
    lineR.writePos = posR;
    lineL.noteWritten(n - 3);
    lineR.noteWritten(n - 3);
    laneL.storeStates(left);
    laneR.storeStates(right);

    // Emptying it: the last three samples through the sections they have not passed yet.
    alignas(16) float lastL[4], lastR[4];
    _mm_store_ps(lastL, laneL.y);
    _mm_store_ps(lastR, laneR.y);
    for (int k = 2; k >= 0; --k)
    {
        float l = lastL[k], r = lastR[k];
        for (int s = k + 1; s < 4; ++s)
        {
            l = left[s].process(l);
            r = right[s].process(r);
        }
        lineL.write(l);
        lineR.write(r);
    }
    rolloffFilters[0] = rolloffL;
    rolloffFilters[1] = rolloffR;
    finishMeter();
}

void ReverbEngine::readPredelay(int n, const int firstPositions[2], float pdTarget, bool gateOpen) noexcept
{
    const float glide = predelayGlide;
    const float coef = gateCoef;
    float smoothed = predelaySmoothed;
    float gate = gateGain;
    int i = 0;
    for (; i < n; ++i)
    {
        const float nextSmoothed = smoothed + (pdTarget - smoothed) * glide;
        const float nextGate = gateOpen ? gate + (1.0f - gate) * coef : gate;
        // Once neither moves any more (its step rounds away), every later sample reads the same delay.
        if (nextSmoothed == smoothed && nextGate == gate)
            break;
        smoothed = nextSmoothed;
        gate = nextGate;
        for (int c = 0; c < 2; ++c)
            predelayLines[c].zeroStaleCubic(firstPositions[c] + i, smoothed, smoothed, 1);
        float l = predelayLines[0].readCubicAt(firstPositions[0] + i, smoothed);
        float r = predelayLines[1].readCubicAt(firstPositions[1] + i, smoothed);
        if (gateOpen)
        {
            l *= gate;
            r *= gate;
        }
        work.predelayed[0][i] = l;
        work.predelayed[1][i] = r;
    }
    if (i < n)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* out = work.predelayed[c] + i;
            predelayLines[c].zeroStaleCubic(firstPositions[c] + i, smoothed, smoothed, n - i);
            predelayLines[c].readCubicBlock(firstPositions[c] + i, smoothed, out, n - i);
            if (gateOpen)
                for (int k = 0; k < n - i; ++k)
                    out[k] *= gate;
        }
    }
    predelaySmoothed = smoothed;
    gateGain = gate;
}

void ReverbEngine::applyHeldGate(int i) noexcept
{
    // Fades the input out once the held tail passes 0.15 and shuts it at 0.3, so it cannot build up.
    const float target = limited((0.3f - outputLevel) / 0.15f, 0.0f, 1.0f);
    gateGain += (target - gateGain) * gateCoef;
    work.predelayed[0][i] *= gateGain;
    work.predelayed[1][i] *= gateGain;
}

void ReverbEngine::diffuse(int from, int to) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        float* x = work.diffused[c] + from;
        for (int i = 0; i < to - from; ++i)
            x[i] = work.predelayed[c][from + i];
        for (Allpass& stage : diffusers[c])
            stage.processBlock(x, to - from);
    }
}

void ReverbEngine::runCore(int from, int to, int coreKind) noexcept
{
    if (coreKind == ProgramKind::Inverse)
    {
        runInverse(from, to);
        return;
    }
    const int len = to - from;
    scaleTankInputs(from, to, coreKind);
    if (coreKind == ProgramKind::RichSplit)
    {
        float* outs[4] = {work.tankOut[0] + from, work.tankOut[1] + from, work.tankOut[2] + from,
                          work.tankOut[3] + from};
        Tank::processPair(tanks[0], tanks[1], work.tankIn[0] + from, work.tankIn[1] + from, outs, len);
        mixSplitOutputs(from, to);
        return;
    }
    tanks[0].processBlock(work.tankIn[0] + from, work.tankIn[1] + from, work.wet[0] + from,
                          work.wet[1] + from, len);
}

void ReverbEngine::tankOutputs(int from, int to, int coreKind) noexcept
{
    const int len = to - from;
    if (coreKind == ProgramKind::RichSplit)
    {
        tanks[0].outputsFirst(work.tankOut[0] + from, work.tankOut[1] + from, len);
        tanks[1].outputsFirst(work.tankOut[2] + from, work.tankOut[3] + from, len);
        mixSplitOutputs(from, to);
        return;
    }
    tanks[0].outputsFirst(work.wet[0] + from, work.wet[1] + from, len);
}

void ReverbEngine::tankInputs(int from, int to, int coreKind) noexcept
{
    const int len = to - from;
    scaleTankInputs(from, to, coreKind);
    if (coreKind == ProgramKind::RichSplit)
    {
        tanks[0].inputsAfter(work.tankIn[0] + from, work.tankIn[0] + from, len);
        tanks[1].inputsAfter(work.tankIn[1] + from, work.tankIn[1] + from, len);
        return;
    }
    tanks[0].inputsAfter(work.tankIn[0] + from, work.tankIn[1] + from, len);
}

void ReverbEngine::scaleTankInputs(int from, int to, int coreKind) noexcept
{
    const float g = kTankInputGain[coreKind];
    for (int i = from; i < to; ++i)
    {
        work.tankIn[0][i] = g * work.diffused[0][i];
        work.tankIn[1][i] = g * work.diffused[1][i];
    }
}

void ReverbEngine::mixSplitOutputs(int from, int to) noexcept
{
    // Each input keeps its own side, with a 35 % bleed of its tank's other output.
    for (int i = from; i < to; ++i)
    {
        work.wet[0][i] = 0.85f * (work.tankOut[0][i] + 0.35f * work.tankOut[1][i]);
        work.wet[1][i] = 0.85f * (work.tankOut[3][i] + 0.35f * work.tankOut[2][i]);
    }
}

void ReverbEngine::runInverse(int from, int to) noexcept
{
    const int len = to - from;
    for (int c = 0; c < 2; ++c)
    {
        DelayLine& line = inverseLines[c];
        const int firstPosition = line.writePos + 1;
        line.writeBlock(work.diffused[c] + from, len);

        // All taps in one pass; each sample still sums its taps in order.
        float* acc = work.wet[c] + from;
        TapRead taps[kMaxInverseTaps];
        for (int j = 0; j < inverseTapCount; ++j)
            line.zeroStale(firstPosition, inverseTapDistance[c][j], len);
        for (int j = 0; j < inverseTapCount; ++j)
            taps[j] = TapRead(line, firstPosition, inverseTapDistance[c][j], inverseTapGain[c][j]);
        addTaps(acc, taps, inverseTapCount, len, true);

        const float norm = inverseTapNorm;
        for (int i = 0; i < len; ++i)
            acc[i] = acc[i] * 1.7f / norm;
        inverseAllpasses[c][0].processBlock(acc, len);
        inverseAllpasses[c][1].processBlock(acc, len);
    }

    // The shelves of both channels side by side: four recursions that do not wait for each other.
    Biquad lowL = lowShelves[0], highL = highShelves[0], lowR = lowShelves[1], highR = highShelves[1];
    float* left = work.wet[0] + from;
    float* right = work.wet[1] + from;
    for (int i = 0; i < len; ++i)
    {
        left[i] = highL.process(lowL.process(left[i]));
        right[i] = highR.process(lowR.process(right[i]));
    }
    lowShelves[0] = lowL;
    highShelves[0] = highL;
    lowShelves[1] = lowR;
    highShelves[1] = highR;
}

void ReverbEngine::addEchoes(int from, int to, const int firstPositions[2]) noexcept
{
    if (!params.preecho)
        return;
    // Each echo is a fixed distance behind the dry input, independent of the pre-delay. Outside the split
    // programs they alternate sides, with 30 % on the other side.
    const bool split = kind == ProgramKind::RichSplit;
    for (int c = 0; c < 2; ++c)
    {
        DelayLine& line = predelayLines[c];
        const int position = firstPositions[c] + from;
        for (int k = 0; k < 6; ++k)
            line.zeroStale(position, echoTaps[k], to - from);
        TapRead taps[6] = {TapRead(line, position, echoTaps[0], echoLevels[0]),
                           TapRead(line, position, echoTaps[1], echoLevels[1]),
                           TapRead(line, position, echoTaps[2], echoLevels[2]),
                           TapRead(line, position, echoTaps[3], echoLevels[3]),
                           TapRead(line, position, echoTaps[4], echoLevels[4]),
                           TapRead(line, position, echoTaps[5], echoLevels[5])};
        if (!split)
            for (int k = 1 - c; k < 6; k += 2)
                taps[k].gain = 0.3f * echoLevels[k];
        addTaps(work.wet[c] + from, taps, 6, to - from);
    }
}

void ReverbEngine::measureAndScale(int from, int to, float* outL, float* outR) noexcept
{
    scaleAndRectify(from, to, outL, outR);
    float level = outputLevel;
    const float coef = levelCoef;
    for (int i = from; i < to; ++i)
        level += (work.meterInput[i - from] - level) * coef;
    outputLevel = level;
}

void ReverbEngine::scaleAndRectify(int from, int to, float* outL, float* outR) noexcept
{
    const float* wetL = work.wet[0];
    const float* wetR = work.wet[1];
    float* rectified = work.meterInput;
    int i = from;
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 4 <= to; i += 4)
    {
        const __m128 l = _mm_loadu_ps(wetL + i);
        const __m128 r = _mm_loadu_ps(wetR + i);
        _mm_storeu_ps(rectified + (i - from),
                      _mm_mul_ps(_mm_add_ps(_mm_and_ps(l, magnitudeMask), _mm_and_ps(r, magnitudeMask)),
                                 _mm_set1_ps(0.5f)));
        _mm_storeu_ps(outL + i, _mm_mul_ps(_mm_set1_ps(1.4f), l));
        _mm_storeu_ps(outR + i, _mm_mul_ps(_mm_set1_ps(1.4f), r));
    }
    for (; i < to; ++i)
    {
        rectified[i - from] = (std::fabs(wetL[i]) + std::fabs(wetR[i])) * 0.5f;
        outL[i] = 1.4f * wetL[i];
        outR[i] = 1.4f * wetR[i];
    }
}

void ReverbEngine::processHeld(int n, const int firstPositions[2], int coreKind, float* outL,
                               float* outR) noexcept
{
    // The held tail's level steers the input gate, a loop through the whole path. The tanks' outputs lag
    // their inputs by at least outputLeadLength samples, so over that many samples the outputs come first,
    // then the gates sample by sample, then the inputs. The inverse taps can lag by one sample: sample by
    // sample there.
    int step = 1;
    if (coreKind != ProgramKind::Inverse)
    {
        step = tanks[0].outputLeadLength;
        if (coreKind == ProgramKind::RichSplit)
            step = std::min(step, tanks[1].outputLeadLength);
    }
    for (int from = 0; from < n; from += step)
    {
        const int to = std::min(n, from + step);
        if (coreKind == ProgramKind::Inverse)
        {
            applyHeldGate(from);
            diffuse(from, to);
            runCore(from, to, coreKind);
            addEchoes(from, to, firstPositions);
            measureAndScale(from, to, outL, outR);
            continue;
        }
        tankOutputs(from, to, coreKind);
        addEchoes(from, to, firstPositions);
        for (int i = from; i < to; ++i)
        {
            applyHeldGate(i);
            measureAndScale(i, i + 1, outL, outR);
        }
        diffuse(from, to);
        tankInputs(from, to, coreKind);
    }
}

double tailSeconds(const EngineParams& p) noexcept
{
    const ProgramDef& P = kPrograms[std::clamp(p.program, 0, kNumPrograms - 1)];
    const Decay decay = decayOf(P, p);
    if (decay.held)
        return std::numeric_limits<double>::infinity();

    // A recirculation whose gain falls 60 dB in t takes 2 t for 120 dB; an all-pass of coefficient c
    // and delay d falls by c every d.
    constexpr double kFloorDb = 120.0;
    const double floorNepers = kFloorDb / 20.0 * std::log(10.0);
    const auto allpassRing = [&](double seconds, double coef)
    { return coef > 0.0 ? seconds * floorNepers / -std::log(coef) : 0.0; };

    const int kind = P.kind;
    const int diffusion = std::clamp(p.diffusion, 0, 2);
    const double secondsPerLength = static_cast<double>(kDiffuserFactor[kind]) *
                                    std::sqrt(std::max(sizeScale(P, p.size), 0.3f)) / kReferenceRate;
    const double c1 = P.inputDiffusion[diffusion];
    const double coefs[4] = {c1, c1, 0.83 * c1, 0.83 * c1};
    double diffusers = 0.0;
    for (int s = 0; s < 4; ++s)
        diffusers += allpassRing(kDiffuserLengths[s] * kDiffuserRightStretch[s] * secondsPerLength, coefs[s]);

    double core = 0.0;
    if (kind == ProgramKind::Inverse)
    {
        core = std::min(std::max(decay.rt, 0.05f), P.rtMax);
        double afterTaps[2] = {};
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s)
                afterTaps[c] += allpassRing(kInverseAllpassSeconds[c][s], kInverseAllpassCoefs[s]);
        core += std::max(afterTaps[0], afterTaps[1]);
    }
    else
    {
        const float t = decay.rt * kRtFactor[kind];
        const float slowest = std::max(
            {t * kLowMul[std::clamp(p.rtLow, 0, 2)], t, t * kHighMul[std::clamp(p.rtHigh, 0, 2)], 0.05f});
        core = static_cast<double>(slowest) * kFloorDb / 60.0;
    }

    const double lastEcho = p.preecho ? 0.001 * P.echoTimes[5] * p.size * 1.2 : 0.0;
    return std::max(lastEcho, 0.001 * std::max(p.predelay, 0.0f) + diffusers + core);
}

} // namespace vl
