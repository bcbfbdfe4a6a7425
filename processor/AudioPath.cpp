// The audio path around the reverb engine.
#include "processor/AudioPath.h"

#include "processor/FiniteSamples.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

using namespace parameterIds;

namespace
{
// What a block before the first preparation takes as the rate.
constexpr double kRateBeforePreparing = 44100.0;

// Raised by the audio thread, taken (reset to 0) by the meters: a peak is never lost between the two.
void raisePeak(std::atomic<float>& peak, float blockPeak)
{
    if (blockPeak > peak.load())
        peak.exchange(blockPeak);
}
} // namespace

AudioPath::AudioPath(const RawParameters& rawValues, PanelFlags& panelFlags)
    : raw(rawValues), flags(panelFlags), effective(rawValues, panelFlags.engineProgram)
{
    wetFade.prepare(kRateBeforePreparing);
}

void AudioPath::prepare(double sampleRate, int samplesPerBlock)
{
    engine.prepare((float)sampleRate);
    wetFade.prepare(sampleRate);
    input.prepare(sampleRate);
    output.prepare(sampleRate);
    const int blockSize = std::max(samplesPerBlock, 0);
    inputBuffer.setSize(2, blockSize);
    wetBuffer.setSize(2, blockSize);
    startOver();
}

void AudioPath::reset() noexcept
{
    // Only preparing makes the engine ready; before that there is nothing to start over.
    if (engine.ready)
        startOver();
}

void AudioPath::startOver() noexcept
{
    // Preparing again (a new rate, a restart) or a reset must not carry the last tail, filter and feedback
    // states, modulation or fades into the new run.
    engine.reset(effective.gatherParams());
    wetFade.reset();
    silentSincePrepare = true;
    poweredDown = false;
    stopActive = false;
    setGainTargets();
    jumpGainsToTargets();
}

void AudioPath::setGainTargets() noexcept
{
    input.setTargets(rawOrDefault<kInlevel>(raw.inlevel),
                     flags.inputMuteHeld.load() || rawOrDefault<kInmute>(raw.inmute) > 0.5f);
    output.setTargets(rawOrDefault<kOutmix>(raw.outmix), rawOrDefault<kTrimL>(raw.trimL),
                      rawOrDefault<kTrimR>(raw.trimR));
}

void AudioPath::jumpGainsToTargets() noexcept
{
    input.reset();
    output.reset();
}

void AudioPath::process(juce::AudioBuffer<float>& buffer, bool monoInput)
{
    const int n = buffer.getNumSamples();
    const int prepared = inputBuffer.getNumSamples();
    if (n <= prepared || prepared == 0 || buffer.getNumChannels() == 0)
    {
        processPiece(buffer, monoInput);
        return;
    }
    // A host exceeding the block size it prepared for gets its block played in prepared-size pieces:
    // growing the buffers here would allocate on the audio thread.
    for (int start = 0; start < n; start += prepared)
    {
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       std::min(prepared, n - start));
        processPiece(piece, monoInput);
    }
}

void AudioPath::processPiece(juce::AudioBuffer<float>& buffer, bool monoInput)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (n > inputBuffer.getNumSamples())
    {
        // Only before the first preparation, which is not real time yet.
        inputBuffer.setSize(2, n, false, false, true);
        wetBuffer.setSize(2, n, false, false, true);
    }

    if (buffer.getNumChannels() == 0)
        return;
    float* c0 = buffer.getWritePointer(0);
    float* c1 = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : c0;
    if (buffer.getNumChannels() > 1 && monoInput && n > 0)
        std::copy(c0, c0 + n, c1);

    if (passThroughWhileOff(c0, c1, n))
        return;

    takeSettings(effective.gatherParams());
    runInputSection(c0, c1, n);
    const bool stopHeld = flags.reverbStopHeld.load();
    if (stopHeld)
    {
        inputBuffer.clear(0, 0, n);
        inputBuffer.clear(1, 0, n);
    }
    runEngine(n);
    const bool muted = followReverbStop(stopHeld);

    float* wetL = wetBuffer.getWritePointer(0);
    float* wetR = wetBuffer.getWritePointer(1);
    if (wetFade.process(wetL, wetR, n, muted, engine.ready))
    {
        // Faded out: the new structure is built on an empty engine while nothing of it sounds.
        engine.configure(effective.gatherParams());
        engine.clear();
    }
    output.process(c0, c1 != c0 ? c1 : nullptr, wetL, wetR, n);
}

bool AudioPath::passThroughWhileOff(float* left, float* right, int n) noexcept
{
    if (rawOrDefault<kPower>(raw.power) >= 0.5f)
    {
        if (poweredDown)
        {
            poweredDown = false;
            wetFade.fadeInFromSilence();
        }
        return false;
    }
    // The unit passes its input through untouched, but for non-finite samples.
    finiteSamples::silenceNonFinite(left, n);
    if (right != left)
        finiteSamples::silenceNonFinite(right, n);
    if (!poweredDown)
    {
        engine.clear();
        poweredDown = true;
    }
    inputPeak[0].exchange(0.0f);
    inputPeak[1].exchange(0.0f);
    return true;
}

void AudioPath::takeSettings(const vl::EngineParams& p) noexcept
{
    if (flags.engineClearRequest.exchange(false))
    {
        engine.clear();
        wetFade.fadeInFromSilence();
    }
    // The levels and the mix are ramped from what has sounded; before anything has, they start where
    // the settings are, so a stream never opens with a fade.
    setGainTargets();
    if (silentSincePrepare)
        jumpGainsToTargets();
    if (p.program != engine.params.program || p.size != engine.params.size ||
        p.diffusion != engine.params.diffusion)
    {
        // Settings that arrive with the first block after preparing (as an LV2 host's do, or a state
        // restored after preparing) find nothing sounding: configure at once, exactly as if they had
        // come before preparing, instead of fading out the stale configuration.
        if (silentSincePrepare && engine.ready)
        {
            engine.configure(p);
            engine.clear();
        }
        else
            wetFade.requestRebuild();
    }
    // Only prepareToPlay gives the engine its memory; before that it stays silent and unconfigured.
    if (engine.ready)
        engine.updateContinuous(p);
}

void AudioPath::runInputSection(const float* left, const float* right, int n) noexcept
{
    const auto peaks = input.process(left, right, (int)rawOrDefault<kInmix>(raw.inmix),
                                     inputBuffer.getWritePointer(0), inputBuffer.getWritePointer(1), n);
    raisePeak(inputPeak[0], peaks.left);
    raisePeak(inputPeak[1], peaks.right);
}

void AudioPath::runEngine(int n) noexcept
{
    if (engine.ready && n > 0)
    {
        engine.process(inputBuffer.getReadPointer(0), inputBuffer.getReadPointer(1),
                       wetBuffer.getWritePointer(0), wetBuffer.getWritePointer(1), n);
        silentSincePrepare = false;
    }
    else
    {
        wetBuffer.clear(0, 0, n);
        wetBuffer.clear(1, 0, n);
    }
}

bool AudioPath::followReverbStop(bool held) noexcept
{
    if (!held)
    {
        stopActive = false;
        return false;
    }
    if (!stopActive)
    {
        engine.clear();
        stopActive = true;
    }
    return true;
}
