#pragma once

#include "engine/Programs.h"

#include <array>

// The seventeen host parameters as everything names them: the processor, the formats, the Turtle
// writer, the tools and the tests. Plain C++, so that parts without the framework share it too.
// An ID is what saved sessions, automation and an LV2 port's symbol refer to: never rename one.
namespace parameterIds
{
inline constexpr char kPredelay[] = "predelay";
inline constexpr char kRtime[] = "rtime";
inline constexpr char kSize[] = "size";
inline constexpr char kPreecho[] = "preecho";
inline constexpr char kDiffusion[] = "diffusion";
inline constexpr char kRtlow[] = "rtlow";
inline constexpr char kRthigh[] = "rthigh";
inline constexpr char kRolloff[] = "rolloff";
inline constexpr char kInmix[] = "inmix";
inline constexpr char kInlevel[] = "inlevel";
inline constexpr char kOutmix[] = "outmix";
inline constexpr char kTrimL[] = "trimL";
inline constexpr char kTrimR[] = "trimR";
inline constexpr char kInmute[] = "inmute";
inline constexpr char kRtpedal[] = "rtpedal";
inline constexpr char kProgstep[] = "progstep";
inline constexpr char kPower[] = "power";

struct Parameter
{
    const char* id;
    const char* name;   // the host's name for it
    float defaultValue; // plain value; a choice's index, a switch's 0 or 1
};

// In the order hosts list them, which is also the order of the LV2 control ports. The voicing's
// defaults are program 0, variation 0.
inline constexpr std::array<Parameter, 17> kAll{{
    {kPredelay, "Pre-Delay", (float)vl::kInitialVariation.predelay},
    {kRtime, "Reverb Time", vl::kInitialVariation.rt},
    {kSize, "Size", (float)vl::kInitialVariation.size},
    {kPreecho, "Pre-Echoes", vl::kInitialVariation.preecho ? 1.0f : 0.0f},
    {kDiffusion, "Diffusion", (float)vl::kInitialVariation.diffusion},
    {kRtlow, "RT Contour Low (100 Hz)", (float)vl::kInitialVariation.rtLow},
    {kRthigh, "RT Contour High (10 kHz)", (float)vl::kInitialVariation.rtHigh},
    {kRolloff, "Rolloff", (float)vl::kInitialVariation.rolloff},
    {kInmix, "Input Mix", 0.0f},
    {kInlevel, "Input Level", 5.0f},
    {kOutmix, "Output Mix", 4.0f},
    {kTrimL, "Out Level L", 0.0f},
    {kTrimR, "Out Level R", 0.0f},
    {kInmute, "Input Mute (footswitch)", 0.0f},
    {kRtpedal, "Reverb Time Pedal", 1.0f},
    {kProgstep, "Program Step (footswitch)", 0.0f},
    {kPower, "Power", 1.0f},
}};

// The eight voicing parameters: what a program, a register and a preset set, and what marks the
// sound as edited when anything else changes it.
inline constexpr std::array<const char*, 8> kVoicing{kPredelay,  kRtime, kSize,   kPreecho,
                                                     kDiffusion, kRtlow, kRthigh, kRolloff};

constexpr bool sameId(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The row of an ID; null for an ID not in the table.
constexpr const Parameter* find(const char* id)
{
    for (const auto& row : kAll)
        if (sameId(row.id, id))
            return &row;
    return nullptr;
}

constexpr float defaultValue(const char* id)
{
    const auto* row = find(id);
    return row != nullptr ? row->defaultValue : 0.0f;
}

constexpr bool isVoicing(const char* id)
{
    for (const auto* voicingId : kVoicing)
        if (sameId(voicingId, id))
            return true;
    return false;
}
} // namespace parameterIds
