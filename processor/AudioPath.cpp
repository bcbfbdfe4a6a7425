// The audio path around the reverb engine.
#include "processor/AudioPath.h"

#include "engine/PortableMath.h"

#include <algorithm>
#include <cmath>

AudioPath::AudioPath(const RawParameters& rawValues, PanelFlags& panelFlags)
    : raw(rawValues), flags(panelFlags), effective(rawValues, panelFlags.engineProgram)
{
}

void AudioPath::prepare(double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    engine.prepare((float)sampleRate);
    engine.configure(effective.gatherParams());
    // Preparing again (a new rate, a restart) must not carry the last tail, or filter and feedback states
    // computed for the old rate, into the new run.
    engine.clear();
    reconfigurePending = false;
    silentSincePrepare = true;
    fadeGain = 1.0f;

    const int blockSize = std::max(samplesPerBlock, 0);
    inputBuffer.setSize(2, blockSize);
    wetBuffer.setSize(2, blockSize);

    const int outputRamp = (int)std::floor(0.03 * sampleRate);
    for (auto* smoother : {&dryGain, &wetGain, &inputGain, &trimGainL, &trimGainR})
        smoother->reset(outputRamp);
    muteGain.reset((int)std::floor(0.012 * sampleRate));
    setGainTargets();
    jumpGainsToTargets();
}

void AudioPath::setGainTargets()
{
    inputGain.setTargetValue(inputLevelGain(rawOr(raw.inlevel, 5.0f)));
    muteGain.setTargetValue(flags.inputMuteHeld.load() || rawOr(raw.inmute, 0.0f) > 0.5f ? 0.0f : 1.0f);
    // Equal-power mix.
    const float x = juce::jlimit(0.0f, 1.0f, rawOr(raw.outmix, 4.0f) / 10.0f);
    const float theta = x * 1.5707964f;
    dryGain.setTargetValue(vl::portable::cos(theta));
    wetGain.setTargetValue(vl::portable::sin(theta));
    trimGainL.setTargetValue(trimGain(rawOr(raw.trimL, 0.0f)));
    trimGainR.setTargetValue(trimGain(rawOr(raw.trimR, 0.0f)));
}

void AudioPath::jumpGainsToTargets()
{
    for (auto* smoother : {&dryGain, &wetGain, &inputGain, &trimGainL, &trimGainR, &muteGain})
        smoother->setCurrentAndTargetValue(smoother->getTargetValue());
}

float AudioPath::softClip(float x)
{
    const float magnitude = std::abs(x);
    if (magnitude < 0.9f)
        return x;
    const float sign = x > 0.0f ? 1.0f : -1.0f;
    return sign * (0.9f + 0.1f * vl::portable::tanh((magnitude - 0.9f) * 10.0f));
}

float AudioPath::inputLevelGain(float position)
{
    if (!(position > 0.001f))
        return 0.0f;
    const float dB = 20.0f * vl::portable::log10(position / 5.0f) * 1.5f;
    return dB > -100.0f ? vl::portable::pow(10.0f, dB / 20.0f) : 0.0f;
}

float AudioPath::trimGain(float dB)
{
    return dB > -100.0f ? vl::portable::pow(10.0f, dB / 20.0f) : 0.0f;
}

namespace
{
// Raised by the audio thread, taken (reset to 0) by the meters: a peak is never lost between the two.
void raisePeak(std::atomic<float>& peak, float blockPeak)
{
    if (blockPeak > peak.load())
        peak.exchange(blockPeak);
}

// A non-finite sample passed on would reach the host's mix bus, where one NaN can silence a whole
// session: the dry path takes it as silence, as the reverb does. Even the smallest dry gain passes a
// NaN on.
float finiteOrSilence(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

void silenceNonFinite(float* samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = finiteOrSilence(samples[i]);
}
} // namespace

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

    // Power off: the unit passes its input through untouched, but for non-finite samples.
    if (rawOr(raw.power, 1.0f) < 0.5f)
    {
        silenceNonFinite(c0, n);
        if (c1 != c0)
            silenceNonFinite(c1, n);
        if (!poweredDown)
        {
            engine.clear();
            poweredDown = true;
        }
        inputPeak[0].exchange(0.0f);
        inputPeak[1].exchange(0.0f);
        return;
    }
    if (poweredDown)
    {
        poweredDown = false;
        fadeGain = 0.0f;
    }

    const vl::EngineParams p = effective.gatherParams();
    if (flags.engineClearRequest.exchange(false))
    {
        engine.clear();
        fadeGain = 0.0f;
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
            reconfigurePending = true;
    }
    // Only prepareToPlay gives the engine its memory; before that it stays silent and unconfigured.
    if (engine.ready)
        engine.updateContinuous(p);

    const float fadeOutStep = 1.0f / (float)(hostSampleRate * 0.008);
    const float fadeInStep = 1.0f / (float)(hostSampleRate * 0.025);

    // Input section.
    const int mode = (int)rawOr(raw.inmix, 0.0f);

    float* inL = inputBuffer.getWritePointer(0);
    float* inR = inputBuffer.getWritePointer(1);
    float peakL = 0.0f, peakR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g = inputGain.getNextValue();
        float l = c0[i], r = c1[i];
        if (mode == 1)
            r = l;
        else if (mode == 2)
            l = r = (l + r) * 0.5f;
        l *= g;
        r *= g;
        // A non-finite sample would live on in the reverb's memory for good: the reverb takes it as
        // silence, the meters as full scale.
        if (!std::isfinite(l))
        {
            l = 0.0f;
            peakL = std::max(peakL, 1.0f);
        }
        if (!std::isfinite(r))
        {
            r = 0.0f;
            peakR = std::max(peakR, 1.0f);
        }
        peakL = std::max(peakL, std::abs(l));
        peakR = std::max(peakR, std::abs(r));
        const float m = muteGain.getNextValue();
        inL[i] = softClip(l) * m;
        inR[i] = softClip(r) * m;
    }
    raisePeak(inputPeak[0], peakL);
    raisePeak(inputPeak[1], peakR);

    const bool stopHeld = flags.reverbStopHeld.load();
    if (stopHeld)
    {
        inputBuffer.clear(0, 0, n);
        inputBuffer.clear(1, 0, n);
    }

    float* wetL = wetBuffer.getWritePointer(0);
    float* wetR = wetBuffer.getWritePointer(1);
    if (engine.ready && n > 0)
    {
        engine.process(inL, inR, wetL, wetR, n);
        silentSincePrepare = false;
    }
    else
    {
        wetBuffer.clear(0, 0, n);
        wetBuffer.clear(1, 0, n);
    }

    bool kill = false;
    if (stopHeld)
    {
        kill = true;
        if (!stopActive)
        {
            engine.clear();
            stopActive = true;
        }
    }
    else
        stopActive = false;

    // Wet fades: out before a structural change, in after it, after a clear and after power on.
    for (int i = 0; i < n; ++i)
    {
        if (reconfigurePending && engine.ready)
        {
            fadeGain -= fadeOutStep;
            if (fadeGain <= 0.0f)
            {
                fadeGain = 0.0f;
                reconfigurePending = false;
                engine.configure(effective.gatherParams());
                engine.clear();
                std::fill(wetL + i, wetL + n, 0.0f);
                std::fill(wetR + i, wetR + n, 0.0f);
                break;
            }
        }
        else if (fadeGain < 1.0f)
            fadeGain = std::min(fadeGain + fadeInStep, 1.0f);
        const float g = kill ? 0.0f : fadeGain;
        wetL[i] *= g;
        wetR[i] *= g;
    }

    // Output section: the mix, then the trims.
    const bool stereoOut = c1 != c0;
    for (int i = 0; i < n; ++i)
    {
        const float d = dryGain.getNextValue();
        const float w = wetGain.getNextValue();
        const float tl = trimGainL.getNextValue();
        const float tr = trimGainR.getNextValue();
        c0[i] = (finiteOrSilence(c0[i]) * d + wetL[i] * w) * tl;
        if (stereoOut)
            c1[i] = (finiteOrSilence(c1[i]) * d + wetR[i] * w) * tr;
    }
}
