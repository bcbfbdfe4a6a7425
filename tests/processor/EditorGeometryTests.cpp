// Panel geometry: hit testing, fader cap positions, coordinate mapping and the initial scale.
#include "editor/Layout.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace parameterIds;

namespace
{
using layout::HitKind;

// A row holds one art point and the hit that layout::hitAt must report there. The name is a key or
// button label, or the parameter id for faders and trims, and stays empty for the other kinds. The
// index is set for knobs and is -1 elsewhere.
struct HitRow
{
    float x, y;
    HitKind kind;
    const char* name;
    int index;
};

// Points sit in pairs on both sides of an edge, so a change of an inclusive or exclusive
// comparison shows up. Keys have no margin: x 318.9 still hits "7" while 319.0 does not. Buttons
// take a margin of 3 units, so with its left edge at 1024 PREECHO answers at 1021.0 but not at
// 1020.9.
const HitRow kHitRows[] = {
    {321.0f, 294.0f, HitKind::Key, "8", -1}, // top-left corner of "8" belongs to it
    {319.5f, 300.0f, HitKind::None, "", -1}, // the gap between "7" and "8"
    {318.9f, 354.9f, HitKind::Key, "7", -1}, // just inside the far corner of "7"
    {319.0f, 355.0f, HitKind::None, "", -1}, // right and bottom edges are outside
    {529.0f, 325.0f, HitKind::Key, "PGM", -1},
    {529.0f, 541.9f, HitKind::Key, "CLR", -1},
    {1022.0f, 200.0f, HitKind::Button, "PREECHO", -1}, // 2 units left of the rectangle: margin
    {1021.0f, 200.0f, HitKind::Button, "PREECHO", -1}, // 3 units: still inside the margin
    {1020.9f, 200.0f, HitKind::None, "", -1},          // beyond the margin
    {1373.0f, 574.9f, HitKind::Button, "ROLLOFF", -1},
    {1332.0f, 374.0f, HitKind::Button, "RT_LOW", -1},  // right margin of RT_LOW
    {1336.0f, 374.0f, HitKind::None, "", -1},          // between RT_LOW and RT_HIGH
    {1340.0f, 374.0f, HitKind::Button, "RT_HIGH", -1}, // left margin of RT_HIGH
    {1301.0f, 374.0f, HitKind::Button, "RT_LOW", -1},
    {157.5f, 501.5f + 18.5f, HitKind::Reset, "", -1},
    {157.5f, 520.1f, HitKind::None, "", -1},
    {157.5f + 26.5f, 576.5f, HitKind::Power, "", -1},
    {1501.5f, 588.0f - 27.0f, HitKind::MixUp, "", -1},
    {1609.0f, 589.0f, HitKind::MixDown, "", -1},
    {1705.5f, 588.5f, HitKind::InputMute, "", -1},
    {1827.5f + 27.0f, 587.5f, HitKind::ReverbStop, "", -1},
    {1908.7f, 265.3f + 17.9f, HitKind::TrimLeft, kTrimL, -1},
    {1908.7f, 413.3f, HitKind::TrimRight, kTrimR, -1},
    {903.5f, 218.0f, HitKind::Knob, "", 0},
    {903.5f + 63.9f, 382.5f, HitKind::Knob, "", 1},
    {903.0f, 542.5f - 63.9f, HitKind::Knob, "", 2},
    {903.5f + 64.0f, 382.5f, HitKind::None, "", -1}, // the knob radius is exclusive
    {1700.0f, 344.0f, HitKind::InputLevelFader, kInlevel, -1},
    {1700.0f - 43.9f, 176.0f, HitKind::InputLevelFader, kInlevel, -1},
    {1700.0f, 175.0f, HitKind::None, "", -1}, // the band is open at both ends
    {1700.0f, 512.0f, HitKind::None, "", -1},
    {1822.0f + 43.9f, 511.0f, HitKind::OutputMixFader, kOutmix, -1},
    {1822.0f + 44.0f, 300.0f, HitKind::None, "", -1},
    {10.0f, 10.0f, HitKind::None, "", -1},
    {2000.0f, 700.0f, HitKind::None, "", -1},
};
} // namespace

TEST(EditorGeometry, HitTestFindsTheElementUnderAnArtPoint)
{
    for (const auto& row : kHitRows)
    {
        SCOPED_TRACE(testing::Message() << "art (" << row.x << ", " << row.y << ")");
        const auto hit = layout::hitAt(row.x, row.y);
        // The cast to int makes a mismatch print as two plain numbers.
        EXPECT_EQ((int)hit.kind, (int)row.kind);
        EXPECT_EQ(hit.name, row.name);
        EXPECT_EQ(hit.index, row.index);
    }
}

TEST(EditorGeometry, EveryKeyAndButtonHitsItselfAtItsCentre)
{
    // Walking the layout tables themselves covers a key or button as soon as it is added there.
    // The check also fails if another element lies over a centre, because hitAt reports a single
    // hit.
    for (const auto& key : layout::keys)
    {
        SCOPED_TRACE(key.name);
        const auto hit = layout::hitAt(key.rect.centreX(), key.rect.centreY());
        EXPECT_EQ(hit.kind, HitKind::Key);
        EXPECT_EQ(hit.name, key.name);
    }
    for (const auto& button : layout::buttons)
    {
        SCOPED_TRACE(button.name);
        const auto hit = layout::hitAt(button.rect.centreX(), button.rect.centreY());
        EXPECT_EQ(hit.kind, HitKind::Button);
        EXPECT_EQ(hit.name, button.name);
    }
}

TEST(EditorGeometry, CapPositionFollowsTheUnevenScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The scale is not linear: the step from 0 to 1 takes 477.3 - 460.65 = 16.65 units, while the
    // half step from 9.5 to 10 already takes 17. Values beyond the scale and the infinities rest
    // at the nearer end. NaN goes to the bottom, since a NaN coordinate would be useless for
    // drawing.
    const struct
    {
        float value, y;
    } rows[] = {{0.0f, 477.3f},  {10.0f, 210.0f}, {5.5f, 327.35f}, {1.0f, 460.65f}, {9.5f, 227.0f},
                {-1.0f, 477.3f}, {11.0f, 210.0f}, {nan, 477.3f},   {-inf, 477.3f},  {inf, 210.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "value " << row.value);
        EXPECT_NEAR(layout::capY(row.value), row.y, 1.0e-3f);
    }
}

TEST(EditorGeometry, ValueAtCapYInvertsCapY)
{
    // Steps of 0.25 are exact in binary, so the loop really ends on 10.0 and tests both whole
    // values and points between them.
    for (float v = 0.0f; v <= 10.0f; v += 0.25f)
    {
        SCOPED_TRACE(testing::Message() << "value " << v);
        EXPECT_NEAR(layout::valueAtCapY(layout::capY(v)), v, 1.0e-3f);
    }
    // Art y grows downwards, so 600 lies below the bottom of the travel and gives 0, and 100 lies
    // above the top and gives 10. The ends are compared exactly because a fader dragged to its
    // stop must reach the true end value.
    EXPECT_EQ(layout::valueAtCapY(477.3f), 0.0f);
    EXPECT_EQ(layout::valueAtCapY(600.0f), 0.0f);
    EXPECT_EQ(layout::valueAtCapY(210.0f), 10.0f);
    EXPECT_EQ(layout::valueAtCapY(100.0f), 10.0f);
    // NaN reads as 0, in line with capY, which puts a NaN value at the bottom.
    EXPECT_EQ(layout::valueAtCapY(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(EditorGeometry, EditorPointsMapToArtAndBack)
{
    // Art coordinates are the editor point divided by the scale, plus an offset of (4, 70). For
    // the last row, 1500 / 1.5 + 4 = 1004 and 300 / 1.5 + 70 = 270.
    const struct
    {
        float px, py, scale, ax, ay;
    } rows[] = {{0.0f, 0.0f, 1.0f, 4.0f, 70.0f},
                {2031.0f, 610.0f, 1.0f, 2035.0f, 680.0f},
                {100.0f, 50.0f, 0.5f, 204.0f, 170.0f},
                {1500.0f, 300.0f, 1.5f, 1004.0f, 270.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "editor (" << row.px << ", " << row.py << ") at " << row.scale);
        const auto art = layout::artFromEditor(row.px, row.py, row.scale);
        EXPECT_NEAR(art.x, row.ax, 1.0e-3f);
        EXPECT_NEAR(art.y, row.ay, 1.0e-3f);
        // The way back starts from the computed art point, not from the table, so the two
        // functions are checked as inverses of each other.
        const auto back = layout::editorFromArt(art.x, art.y, row.scale);
        EXPECT_NEAR(back.x, row.px, 1.0e-3f);
        EXPECT_NEAR(back.y, row.py, 1.0e-3f);
    }
}

TEST(EditorGeometry, InitialScaleFromStoredScaleOrDisplayArea)
{
    // A stored scale above 0 is used after clamping; 0 or less means none is stored. The fit is
    // then the smaller of 0.78 * width / 2032 and 0.9 * height / 611. For 1920 x 1080 these are
    // 0.737 and 1.59, so the width decides, and 0.737 * 2032 rounds to 1498.
    const struct
    {
        float stored;
        bool hasDisplay;
        float areaWidth, areaHeight;
        int width, height;
    } rows[] = {
        {2.0f, true, 1920.0f, 1080.0f, 4064, 1222},                      // stored: the largest
        {3.0f, true, 1920.0f, 1080.0f, 4064, 1222},                      // stored, clamped to the largest
        {0.3f, true, 1920.0f, 1080.0f, 900, 271},                        // stored, clamped to the smallest
        {1.0f, false, 0.0f, 0.0f, 2032, 611},                            // stored wins over having no display
        {0.0f, true, 2.0f * 2032 / 0.78f, 1.2f * 611 / 0.9f, 2438, 733}, // height limits: 1.2
        {-1.0f, true, 1920.0f, 1080.0f, 1498, 450},                      // 0.78 * 1920 / 2032 = 0.737
        {0.0f, true, 5000.0f, 5000.0f, 3048, 917},                       // a fit is at most 1.5
        {0.0f, true, 800.0f, 600.0f, 900, 271},                          // too small a screen: the minimum
        {0.0f, false, 0.0f, 0.0f, 2032, 611},                            // no display: scale 1
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "stored " << row.stored << ", area " << row.areaWidth << " x " << row.areaHeight);
        // Comparing whole pixel sizes tests the rounding as well: the smallest width of 900 gives
        // 900 * 611 / 2032 = 270.6, hence a height of 271.
        const auto size = layout::sizeForScale(
            layout::initialScale(row.stored, row.hasDisplay, row.areaWidth, row.areaHeight));
        EXPECT_EQ(size.width, row.width);
        EXPECT_EQ(size.height, row.height);
    }
}
