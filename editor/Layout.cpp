/*
 * Holds the panel's geometry tables in art units and the arithmetic built on them. hitAt turns a
 * point into the control beneath it, capY and valueAtCapY convert between fader values and cap
 * heights through tickY, and the scale functions size the editor and map its coordinates to art
 * units and back. hitAt expects art units, so an editor position has to pass through artFromEditor
 * first. The tables are constant and the functions keep no state, so calls may come in any order.
 */
#include "editor/Layout.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace layout
{
// Neighbouring keys lie two units apart, and a point in such a gap hits nothing. The label leaves
// hitAt as Hit::name.
const std::array<NamedRect, 16> keys{{
    {"7", {256, 294, 63, 61}},
    {"8", {321, 294, 63, 61}},
    {"9", {386, 294, 63, 61}},
    {"4", {256, 357, 63, 61}},
    {"5", {321, 357, 63, 61}},
    {"6", {386, 357, 63, 61}},
    {"1", {256, 420, 63, 60}},
    {"2", {321, 420, 63, 60}},
    {"3", {386, 420, 63, 60}},
    {"0", {256, 482, 63, 60}},
    {".", {321, 482, 63, 60}},
    {"F", {386, 482, 63, 60}},
    {"PGM", {498, 294, 63, 61}},
    {"REG", {498, 357, 63, 61}},
    {"STO", {498, 420, 63, 60}},
    {"CLR", {498, 482, 63, 60}},
}};

const std::array<NamedRect, 5> buttons{{
    {"PREECHO", {1024, 174, 64, 64}},
    {"DIFFUSION", {1342, 174, 62, 64}},
    {"RT_LOW", {1272, 343, 58, 62}},
    {"RT_HIGH", {1342, 343, 59, 62}},
    {"ROLLOFF", {1342, 511, 62, 61}},
}};

const Rect progWin{250, 167, 146, 81};
const Rect regWin{400, 167, 156, 81};
const Rect pdWin{621, 167, 139, 84};
const Rect rtWin{621, 327, 139, 83};
const Rect szWin{621, 492, 139, 83};
const Rect strip{620, 165, 141, 421};

const std::array<Point, 3> knobs{{{903.5f, 218.0f}, {903.5f, 382.5f}, {903.0f, 542.5f}}};

// Indexed by fader value 0 to 10, with uneven steps. The heights must strictly fall, because
// valueAtCapY searches between neighbours and divides by their difference.
const std::array<float, 11> tickY{477.3f, 460.65f, 444.0f, 410.7f, 377.3f, 344.0f,
                                  310.7f, 294.0f,  277.3f, 244.0f, 210.0f};

const Point trimL{1908.7f, 265.3f};
const Point trimR{1908.7f, 413.3f};

const std::array<Point, 13> leds{{
    {1110.0f, 205.5f},
    {1282.5f, 180.5f},
    {1282.5f, 204.0f},
    {1282.0f, 228.0f},
    {1031.0f, 339.0f},
    {1031.5f, 362.5f},
    {1031.5f, 387.0f},
    {1201.0f, 362.0f},
    {1200.5f, 386.5f},
    {1201.0f, 411.0f},
    {1104.0f, 550.5f},
    {1167.5f, 550.5f},
    {1231.0f, 550.5f},
}};

const std::array<float, 2> meterX{1503.0f, 1601.0f};
const std::array<float, 12> meterY{172.0f, 197.5f, 220.0f, 245.5f, 270.0f, 294.0f,
                                   319.0f, 343.5f, 369.0f, 394.0f, 418.5f, 443.0f};
// Pairs with meterY by index, top row first; both lengths must match MeterBallistics::kRows.
const std::array<float, 12> meterDb{12.9f, 12.0f, 9.0f,  6.0f,   3.0f,   0.0f,
                                    -3.0f, -6.0f, -9.0f, -18.0f, -24.0f, -30.0f};

const std::array<float, 3> triBase{503.5f, 525.5f, 547.5f};

const Circle resetHit{157.5f, 501.5f, 18.5f};
const Circle resetDraw{157.5f, 505.0f, 12.5f};
const Circle powerHit{157.5f, 576.5f, 26.5f};
const Circle powerDraw{157.5f, 580.5f, 17.0f};
const Circle mixUpButton{1501.5f, 588.0f, 27.0f};
const Circle mixDownButton{1609.0f, 589.0f, 27.0f};
const Circle inputMuteButton{1705.5f, 588.5f, 27.0f};
const Circle reverbStopButton{1827.5f, 587.5f, 27.0f};

const std::array<Screw, 8> screws{{
    {174.0f, 104.0f, 0.21f},
    {914.0f, 104.0f, -0.35f},
    {1329.0f, 104.0f, 0.62f},
    {1866.0f, 104.0f, 0.08f},
    {173.5f, 641.5f, -0.12f},
    {746.0f, 641.5f, 0.44f},
    {1329.5f, 641.5f, -0.58f},
    {1867.0f, 641.5f, 0.3f},
}};

const std::array<float, 18> cx{1045.0f, 1060.0f, 1070.0f, 1077.0f, 1082.5f, 1087.0f,
                               1091.0f, 1094.0f, 1097.0f, 1100.5f, 1104.0f, 1107.5f,
                               1111.5f, 1113.5f, 1115.0f, 1117.0f, 1119.0f, 1120.5f};
const std::array<float, 18> cy{517.0f, 520.0f, 523.0f, 526.0f, 529.0f, 532.0f, 535.0f, 538.0f, 541.0f,
                               545.0f, 550.0f, 555.0f, 559.0f, 562.0f, 565.0f, 568.0f, 571.0f, 574.0f};
// Offsets along x for the three curves. Added to cx[10] = 1104 they give 1104, 1167.2 and 1230.5,
// beside the last three leds, so these tables have to move together.
const std::array<float, 3> rolloffCurveShift{0.0f, 63.2f, 126.5f};

namespace
{
bool within(const Circle& c, float x, float y)
{
    return std::hypot(x - c.x, y - c.y) <= c.radius;
}
} // namespace

// Returns the first zone that contains the point. As the tables stand no zones overlap, so the
// order of the tests decides nothing until one is moved or enlarged. NaN coordinates fail every
// comparison and yield None.
Hit hitAt(float x, float y)
{
    for (const auto& key : keys)
        if (key.rect.contains(x, y))
            return {HitKind::Key, key.name, -1};

    for (const auto& button : buttons)
        if (button.rect.expanded(3.0f).contains(x, y))
            return {HitKind::Button, button.name, -1};

    if (within(resetHit, x, y))
        return {HitKind::Reset, {}, -1};
    if (within(powerHit, x, y))
        return {HitKind::Power, {}, -1};

    if (within(mixUpButton, x, y))
        return {HitKind::MixUp, {}, -1};
    if (within(mixDownButton, x, y))
        return {HitKind::MixDown, {}, -1};
    if (within(inputMuteButton, x, y))
        return {HitKind::InputMute, {}, -1};
    if (within(reverbStopButton, x, y))
        return {HitKind::ReverbStop, {}, -1};

    if (std::hypot(x - trimL.x, y - trimL.y) <= kTrimHitRadius)
        return {HitKind::TrimLeft, parameterIds::kTrimL, -1};
    if (std::hypot(x - trimR.x, y - trimR.y) <= kTrimHitRadius)
        return {HitKind::TrimRight, parameterIds::kTrimR, -1};

    for (int i = 0; i < (int)knobs.size(); ++i)
        if (std::hypot(x - knobs[(size_t)i].x, y - knobs[(size_t)i].y) < kKnobHitRadius)
            return {HitKind::Knob, {}, i};

    // Cap centres travel from 210 to 477.3 and a cap is 40 units high, so this band covers the
    // whole cap at both ends.
    const bool inFaderBand = y > kFaderTop && y < kFaderBottom;
    if (inFaderBand && std::abs(x - kInputLevelFaderX) < kFaderHitHalfWidth)
        return {HitKind::InputLevelFader, parameterIds::kInlevel, -1};
    if (inFaderBand && std::abs(x - kOutputMixFaderX) < kFaderHitHalfWidth)
        return {HitKind::OutputMixFader, parameterIds::kOutmix, -1};

    return {};
}

float capY(float value)
{
    // Written so that NaN falls into the first branch instead of indexing the table with garbage.
    if (!(value >= 0.0f))
        return tickY[0];
    if (value > 10.0f)
        return tickY[10];
    // Capping the index at 9 lets value 10 interpolate to the end of the last step instead of
    // reading past the table. For 3.5, i is 3 and the result is 410.7 - 33.4 * 0.5 = 394.
    const int i = std::min((int)value, 9);
    return tickY[(size_t)i] + (tickY[(size_t)i + 1] - tickY[(size_t)i]) * (value - (float)i);
}

float valueAtCapY(float y)
{
    // The negated test also sends NaN to 0.
    if (!(y < tickY[0]))
        return 0.0f;
    if (y <= tickY[10])
        return 10.0f;
    // At y = 394 the step from 410.7 to 377.3 matches, giving 3 + 16.7 / 33.4 = 3.5. A height
    // exactly on a tick fits two steps, and both give the same value.
    for (size_t i = 0; i < 10; ++i)
        if (tickY[i + 1] <= y && y <= tickY[i])
            return (float)i + (tickY[i] - y) / (tickY[i] - tickY[i + 1]);
    return 0.0f;
}

Size sizeForScale(float scale)
{
    // Halves round away from zero: scale 1.5 gives 3048 by 917, from 916.5.
    return {(int)std::lround(kViewWidth * scale), (int)std::lround(kViewHeight * scale)};
}

Point artFromEditor(float px, float py, float scale)
{
    // Scale must not be zero. The editor's corner (0, 0) maps to art (4, 70).
    return {px / scale + kViewX, py / scale + kViewY};
}

Point editorFromArt(float ax, float ay, float scale)
{
    return {(ax - kViewX) * scale, (ay - kViewY) * scale};
}

float initialScale(float storedScale, bool hasDisplay, float areaWidth, float areaHeight)
{
    if (storedScale > 0.0f)
        return std::clamp(storedScale, kMinScale, kMaxScale);
    if (!hasDisplay)
        return 1.0f;
    // The tighter direction wins: an area of 1920 by 1080 allows about 0.74 across and 1.59 down,
    // so 0.74 is used.
    float s = std::min(0.78f * areaWidth / (float)kViewWidth, 0.9f * areaHeight / (float)kViewHeight);
    s = std::min(s, kMaxFitScale);
    if (!(s > kMinScale))
        s = kMinScale;
    return s;
}
} // namespace layout
