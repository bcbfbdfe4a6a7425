/*
 * Holds the constant settings of the six programs with ten variations apiece, and builds a
 * host-visible name from a flat index into them. The engine looks a row up by program number,
 * takes its kind, ranges, diffusion, modulation and echo values from it, and also fetches the
 * inverse row directly by its ProgramKind value to size its delay lines. Rows must therefore stay
 * in enum order. The entries are positional, so their order must follow the fields of ProgramDef
 * and VariationDef. The sixth echo time must remain the longest in its row, because tailSeconds
 * takes it as the last echo.
 */
#include "Programs.h"

namespace vl
{

// clang-format off
const ProgramDef kPrograms[kNumPrograms] = {
    {"HALLS", ProgramKind::Hall, 12, 71, 0.6f, 1.0f, 70.0f, false, 34.0f, 0.55f, 0.85f,
     {0.5f, 0.62f, 0.75f}, {0.45f, 0.58f, 0.7f},
     {0.28f, 0.43f, 0.61f, 0.83f, 1.12f, 1.47f},
     {0.55f, 0.48f, 0.4f, 0.33f, 0.26f, 0.2f},
     {
         kInitialVariation,
         {"Large Hall", 71, 3.8f, 32, true, 2, 0, 1, 2},
         {"Medium Hall", 38, 2.0f, 18, true, 1, 1, 1, 2},
         {"Small Hall", 24, 1.4f, 12, false, 1, 1, 1, 1},
         {"Bright Hall", 45, 2.2f, 25, true, 2, 1, 0, 2},
         {"Dark Hall", 53, 3.0f, 30, true, 2, 0, 2, 1},
         {"Recital Hall", 30, 1.6f, 15, true, 1, 1, 1, 2},
         {"Cathedral", 71, 7.5f, 45, false, 2, 0, 1, 1},
         {"Arena", 71, 4.5f, 90, true, 0, 1, 1, 1},
         {"Vocal Hall", 40, 2.6f, 60, false, 2, 1, 1, 2},
     }},
    {"PLATES", ProgramKind::Plate, 4, 40, 0.2f, 0.75f, 30.0f, false, 20.0f, 0.18f, 1.1f,
     {0.62f, 0.7f, 0.78f}, {0.55f, 0.65f, 0.72f},
     {0.2f, 0.33f, 0.47f, 0.62f, 0.8f, 1.0f},
     {0.45f, 0.4f, 0.35f, 0.28f, 0.22f, 0.18f},
     {
         {"Plate A", 20, 1.8f, 0, false, 2, 1, 0, 2},
         {"Bright Plate", 16, 1.4f, 5, false, 2, 1, 0, 2},
         {"Large Plate", 32, 3.2f, 10, false, 2, 1, 1, 2},
         {"Small Plate", 8, 0.9f, 0, false, 2, 1, 0, 2},
         {"Vocal Plate", 20, 2.2f, 40, false, 2, 1, 1, 2},
         {"Drum Plate", 12, 1.2f, 0, false, 1, 2, 0, 2},
         {"Dark Plate", 24, 2.6f, 15, false, 2, 1, 2, 1},
         {"Long Plate", 36, 6.0f, 20, false, 2, 0, 1, 2},
         {"Thin Plate", 10, 1.6f, 0, false, 0, 2, 0, 2},
         {"Snare Plate", 14, 1.0f, 8, true, 2, 1, 1, 2},
     }},
    {"CHAMBERS", ProgramKind::Chamber, 4, 45, 0.3f, 0.25f, 10.0f, false, 22.0f, 0.3f, 0.7f,
     {0.45f, 0.58f, 0.7f}, {0.4f, 0.52f, 0.64f},
     {0.18f, 0.29f, 0.37f, 0.52f, 0.66f, 0.85f},
     {0.7f, 0.62f, 0.55f, 0.46f, 0.38f, 0.3f},
     {
         {"Chamber", 22, 1.6f, 12, true, 2, 1, 1, 2},
         {"Large Chamber", 34, 2.4f, 20, true, 2, 1, 1, 2},
         {"Small Chamber", 12, 1.0f, 6, true, 1, 1, 1, 2},
         {"Live Room", 9, 0.6f, 4, true, 0, 1, 0, 2},
         {"Stone Chamber", 28, 2.8f, 15, true, 2, 0, 0, 2},
         {"Wood Room", 16, 1.1f, 8, true, 1, 1, 2, 1},
         {"Echo Chamber", 40, 3.2f, 25, true, 0, 1, 1, 2},
         {"Studio A", 18, 0.9f, 10, false, 1, 1, 1, 2},
         {"Drum Room", 10, 0.7f, 2, true, 0, 2, 1, 2},
         {"Booth", 6, 0.4f, 0, false, 1, 1, 2, 1},
     }},
    {"RICH PLATES", ProgramKind::RichPlate, 4, 40, 0.2f, 1.8f, 70.0f, true, 20.0f, 0.65f, 0.6f,
     {0.62f, 0.7f, 0.78f}, {0.55f, 0.65f, 0.72f},
     {0.2f, 0.33f, 0.47f, 0.62f, 0.8f, 1.0f},
     {0.45f, 0.4f, 0.35f, 0.28f, 0.22f, 0.18f},
     {
         {"Rich Plate", 24, 2.4f, 10, false, 2, 1, 1, 2},
         {"Rich Vocal", 22, 2.8f, 50, false, 2, 1, 1, 2},
         {"Rich Large", 36, 4.5f, 20, false, 2, 0, 1, 2},
         {"Rich Small", 10, 1.2f, 0, false, 2, 1, 0, 2},
         {"Rich Bright", 18, 1.8f, 6, false, 2, 1, 0, 2},
         {"Rich Dark", 28, 3.5f, 15, false, 2, 1, 2, 1},
         {"Rich Drum", 14, 1.4f, 0, true, 1, 2, 1, 2},
         {"Rich Pad", 40, 9.0f, 30, false, 2, 0, 1, 2},
         {"Infinite", 40, 99.0f, 0, false, 2, 1, 0, 2},
         {"Rich Wash", 40, 20.0f, 40, false, 2, 0, 1, 1},
     }},
    {"RICH SPLITS", ProgramKind::RichSplit, 4, 40, 0.2f, 1.0f, 30.0f, false, 20.0f, 0.6f, 0.65f,
     {0.55f, 0.66f, 0.76f}, {0.5f, 0.6f, 0.7f},
     {0.22f, 0.35f, 0.49f, 0.66f, 0.84f, 1.05f},
     {0.5f, 0.44f, 0.38f, 0.3f, 0.24f, 0.18f},
     {
         {"Split Plates", 20, 2.0f, 12, false, 2, 1, 1, 2},
         {"Split Rooms", 12, 1.0f, 8, true, 1, 1, 1, 2},
         {"Split Large", 34, 3.5f, 20, false, 2, 0, 1, 2},
         {"Split Small", 8, 0.8f, 0, false, 2, 1, 0, 2},
         {"Split Vocal", 22, 2.4f, 45, false, 2, 1, 1, 2},
         {"Split Drums", 14, 1.2f, 4, true, 1, 2, 1, 2},
         {"Split Dark", 26, 2.8f, 15, false, 2, 1, 2, 1},
         {"Split Bright", 16, 1.5f, 6, false, 2, 1, 0, 2},
         {"Split Long", 40, 8.0f, 25, false, 2, 0, 1, 2},
         {"Split Thin", 10, 1.4f, 0, false, 0, 2, 0, 2},
     }},
    {"INVERSE ROOMS", ProgramKind::Inverse, 4, 40, 0.1f, 0.03f, 1.2f, false, 20.0f, 0.0f, 0.0f,
     {0.4f, 0.55f, 0.7f}, {0.0f, 0.0f, 0.0f},
     {0.2f, 0.33f, 0.47f, 0.62f, 0.8f, 1.0f},
     {0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f},
     {
         {"Inverse Room", 20, 0.5f, 0, false, 2, 1, 1, 2},
         {"Short Inverse", 10, 0.25f, 0, false, 2, 1, 0, 2},
         {"Long Inverse", 40, 1.0f, 0, false, 2, 1, 1, 2},
         {"Gated Snare", 16, 0.3f, 0, false, 2, 2, 0, 2},
         {"Big Gate", 30, 0.45f, 0, false, 2, 0, 1, 2},
         {"Reverse Vocal", 28, 0.8f, 20, false, 2, 1, 1, 2},
         {"Sparse Inverse", 36, 0.6f, 0, false, 0, 1, 1, 2},
         {"Dark Inverse", 24, 0.6f, 10, false, 2, 1, 2, 1},
         {"Slap Inverse", 8, 0.15f, 0, false, 1, 1, 0, 2},
         {"Swell", 40, 1.2f, 0, false, 2, 0, 1, 1},
     }},
};
// clang-format on

std::string hostProgramName(int index)
{
    // Both ends have to be rejected before the split below. Integer division truncates toward
    // zero, so -1 would give program 0 with variation -1, an index before the array, while 60
    // would give program 6, one past the last row. The bound is derived from the two counts, so it
    // follows the table if either changes.
    if (index < 0 || index >= kNumPrograms * kNumVariations)
        return {};
    // The variations of one program are consecutive in the flat index, so the quotient is the
    // zero-based table row: 37 / 10 = 3, the RICH PLATES row.
    const int program = index / kNumVariations;
    // The remainder is the place within that row, 0 to 9: 37 % 10 = 7, the entry "Rich Pad".
    const int variation = index % kNumVariations;
    // Only the program number is shifted to count from 1; the variation digit stays zero-based, so
    // index 37 becomes "4.7 Rich Pad" and the last index, 59, becomes "6.9 Swell". The chain has
    // to start with a std::string, since adding two plain character pointers would not compile.
    // Every variation needs a non-null name, because appending a null pointer to a std::string is
    // undefined.
    return std::to_string(program + 1) + "." + std::to_string(variation) + " " +
           kPrograms[program].variations[variation].name;
}

} // namespace vl
