// Decay analysis of an impulse response: octave-band filtering, Schroeder energy-decay curves and
// the reverberation time T30. Plain C++ so the renderer and the tests measure the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace decay
{
inline const std::vector<double>& octaveCentres()
{
    static const std::vector<double> centres{125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    return centres;
}

// One-octave band-pass: two cascaded second-order sections (constant 0 dB peak gain).
inline std::vector<float> octaveBand(const std::vector<float>& x, double sampleRate, double centreHz)
{
    const double pi = 3.14159265358979323846;
    const double w0 = 2.0 * pi * centreHz / sampleRate;
    const double q = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0)); // one octave wide
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;

    std::vector<double> y(x.begin(), x.end());
    for (int section = 0; section < 2; ++section)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v;
            const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return std::vector<float>(y.begin(), y.end());
}

// Schroeder backward integration, in dB relative to the total energy (0 dB at the first sample).
// Samples with no energy left read -200 dB.
inline std::vector<float> energyDecayCurve(const std::vector<float>& x)
{
    std::vector<double> remaining(x.size() + 1, 0.0);
    for (std::size_t i = x.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + double(x[i]) * double(x[i]);
    std::vector<float> curve(x.size());
    const double total = remaining.empty() ? 0.0 : remaining[0];
    for (std::size_t i = 0; i < x.size(); ++i)
        curve[i] = (total > 0 && remaining[i] > 0) ? float(10.0 * std::log10(remaining[i] / total)) : -200.0f;
    return curve;
}

// T30: the least-squares slope of the curve between -5 and -35 dB, extrapolated to 60 dB of decay.
// NaN when the curve never falls to -35 dB (an infinite or truncated decay).
inline double t30(const std::vector<float>& curveDb, double sampleRate)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    std::size_t first = curveDb.size(), last = curveDb.size();
    for (std::size_t i = 0; i < curveDb.size(); ++i)
    {
        if (first == curveDb.size() && curveDb[i] <= -5.0f)
            first = i;
        if (curveDb[i] <= -35.0f)
        {
            last = i;
            break;
        }
    }
    if (first >= last || last == curveDb.size())
        return nan;

    double sumT = 0, sumD = 0, sumTT = 0, sumTD = 0;
    const double n = double(last - first + 1);
    for (std::size_t i = first; i <= last; ++i)
    {
        const double t = double(i) / sampleRate, d = curveDb[i];
        sumT += t;
        sumD += d;
        sumTT += t * t;
        sumTD += t * d;
    }
    const double slope = (n * sumTD - sumT * sumD) / (n * sumTT - sumT * sumT);
    return slope < 0 ? -60.0 / slope : nan;
}

struct BandDecay
{
    double centreHz = 0;
    std::vector<float> curveDb;
    double t30Seconds = 0;
};

// The impulse response must start at its first sample (the impulse's arrival).
inline std::vector<BandDecay> analyseOctaveBands(const std::vector<float>& impulseResponse, double sampleRate)
{
    std::vector<BandDecay> bands;
    for (double centre : octaveCentres())
    {
        if (centre >= 0.45 * sampleRate)
            continue;
        BandDecay band;
        band.centreHz = centre;
        band.curveDb = energyDecayCurve(octaveBand(impulseResponse, sampleRate, centre));
        band.t30Seconds = t30(band.curveDb, sampleRate);
        bands.push_back(std::move(band));
    }
    return bands;
}
} // namespace decay
