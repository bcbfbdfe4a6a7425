#pragma once

#include <array>
#include <cstddef>

// The three knobs' angles: each eases towards the angle of its effective value, except on the first
// tick, which places them exactly. Angles are radians from straight up. Message thread.
class KnobAnimation
{
public:
    static constexpr int kKnobs = 3; // pre-delay, reverb time, size

    // Knob angle for a normalised position u: a 300 degree sweep centred on straight up.
    static float angleFromPosition(float u);
    // Where the knobs point for these effective values (a pre-delay beyond the size's cap shows at it).
    static std::array<float, kKnobs> targetAngles(int size, float reverbTimeSeconds, float predelayMs);

    // One tick towards the targets.
    void tick(const std::array<float, kKnobs>& targets);

    float angle(int knob) const { return angles[(std::size_t)knob]; }
    const std::array<float, kKnobs>& getAngles() const { return angles; }

private:
    std::array<float, kKnobs> angles{};
    bool firstTick = true;
};
