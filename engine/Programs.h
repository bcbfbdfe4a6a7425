#pragma once

// The constant program table of the unit and the per-block settings snapshot the engine runs on.

#include <string>

namespace vl
{

enum ProgramKind : int
{
    Hall = 0,
    Plate = 1,
    Chamber = 2,
    RichPlate = 3,
    RichSplit = 4,
    Inverse = 5,
};

struct VariationDef
{
    const char* name;
    int size;
    float rt;     // seconds, 99 = Infinite
    int predelay; // ms
    bool preecho;
    int diffusion;
    int rtLow;
    int rtHigh;
    int rolloff;
};

struct ProgramDef
{
    const char* name;
    int kind; // ProgramKind
    int sizeMin;
    int sizeMax;
    float rtMin;
    float rtPerSize;
    float rtMax;
    bool infiniteAllowed;
    float refSize;
    float modDepthMs;
    float modRateHz;
    float inputDiffusion[3];
    float decayDiffusion[3];
    float echoTimes[6]; // ms per size step, before the factor 1.2
    float echoGains[6]; // before the factor 0.8
    VariationDef variations[10];
};

constexpr int kNumPrograms = 6;
constexpr int kNumVariations = 10;

extern const ProgramDef kPrograms[kNumPrograms];

// What hosts call host program index (program x 10 + variation): the program shown (1 to 6), ".",
// the variation digit, a space and the variation's name, as "1.0 Concert Hall". Empty outside 0 to 59.
std::string hostProgramName(int index);

// Program 0, variation 0: the voicing a new instance, a new register and the engine's first settings
// start from, and the defaults of the eight voicing parameters.
inline constexpr VariationDef kInitialVariation{"Concert Hall", 53, 2.5f, 21, true, 2, 1, 1, 2};

// Everything the engine needs for one block. The initialisers equal program 0, variation 0.
struct EngineParams
{
    int program = 0;
    int size = kInitialVariation.size;
    float rt = kInitialVariation.rt; // 99 = Infinite
    float predelay = (float)kInitialVariation.predelay;
    bool preecho = kInitialVariation.preecho;
    int diffusion = kInitialVariation.diffusion;
    int rtLow = kInitialVariation.rtLow;
    int rtHigh = kInitialVariation.rtHigh;
    int rolloff = kInitialVariation.rolloff;
    float rtPedal = 1.0f;
};

} // namespace vl
