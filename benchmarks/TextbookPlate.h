#pragma once

// The benchmarks' baseline: the bare tank of Dattorro's plate figure (fixed lengths at 48 kHz, one damping
// low-pass, no modulation, no input filters or diffusers), one stereo frame at a time. The engine
// benchmark times it in process; the peer table times it as an LV2 plug-in beside the others.

#include <vector>

namespace vlbench
{

struct TextbookPlate
{
    struct Line
    {
        std::vector<float> memory;
        int mask = 0, pos = 0;
        explicit Line(int n)
        {
            int size = 1;
            while (size <= n)
                size *= 2;
            memory.assign(size, 0.0f);
            mask = size - 1;
        }
        float ago(int n) const { return memory[(pos - n) & mask]; }
        void push(float x)
        {
            memory[pos] = x;
            pos = (pos + 1) & mask;
        }
    };
    static int len(int reference) { return reference * 48000 / 29761; }
    Line ap[2] = {Line(len(908)), Line(len(908))}, d1[2] = {Line(len(4453)), Line(len(4453))};
    Line ap2[2] = {Line(len(2656)), Line(len(2656))}, d2[2] = {Line(len(3720)), Line(len(3720))};
    const int apLen[2] = {len(672), len(908)}, d1Len[2] = {len(4453), len(4217)};
    const int ap2Len[2] = {len(1800), len(2656)}, d2Len[2] = {len(3720), len(3163)};
    float damp[2] = {0.0f, 0.0f}, fb[2] = {0.0f, 0.0f};

    void process(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x[2] = {inL[i] + fb[1], inR[i] + fb[0]};
            for (int h = 0; h < 2; ++h)
            {
                const float d = ap[h].ago(apLen[h]);
                const float v = x[h] + 0.7f * d;
                ap[h].push(v);
                const float y = d1[h].ago(d1Len[h]);
                d1[h].push(d - 0.7f * v);
                damp[h] = y + 0.3f * (damp[h] - y);
                const float z = 0.8f * damp[h];
                const float d2v = ap2[h].ago(ap2Len[h]);
                const float w = z - 0.5f * d2v;
                ap2[h].push(w);
                fb[h] = d2[h].ago(d2Len[h]);
                d2[h].push(d2v + 0.5f * w);
            }
            outL[i] = 0.6f * (d1[1].ago(len(266)) + d1[1].ago(len(2974)) - ap2[1].ago(len(1913)) +
                              d2[1].ago(len(1996)) - d1[0].ago(len(1990)) - ap2[0].ago(len(187)) -
                              d2[0].ago(len(1066)));
            outR[i] = 0.6f * (d1[0].ago(len(353)) + d1[0].ago(len(3627)) - ap2[0].ago(len(1228)) +
                              d2[0].ago(len(2673)) - d1[1].ago(len(2111)) - ap2[1].ago(len(335)) -
                              d2[1].ago(len(121)));
        }
    }
};

} // namespace vlbench
