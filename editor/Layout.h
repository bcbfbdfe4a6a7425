#pragma once

// Panel geometry in art units (one unit = two pixels of the panel picture). Plain C++ only, so the
// artwork generator can place its features from the very same tables the editor draws and hit-tests.

#include <array>
#include <string>

namespace layout
{
struct Rect
{
    float x, y, w, h;

    bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    Rect expanded(float d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
    float centreX() const { return x + w * 0.5f; }
    float centreY() const { return y + h * 0.5f; }
};

struct Point
{
    float x, y;
};

struct NamedRect
{
    const char* name;
    Rect rect;
};

struct Circle
{
    float x, y, radius;
};

struct Screw
{
    float x, y, angle;
};

//==== picture and view
constexpr int kPictureWidth = 4078, kPictureHeight = 1542; // pixels
constexpr float kArtWidth = 2039.0f, kArtHeight = 771.0f;
constexpr float kViewX = 4.0f, kViewY = 70.0f; // art origin of the editor's top-left corner
constexpr int kViewWidth = 2032, kViewHeight = 611;
constexpr int kFaderCapWidth = 102, kFaderCapHeight = 80; // pixels

//==== tables
extern const std::array<NamedRect, 16> keys;
extern const std::array<NamedRect, 5> buttons;

extern const Rect progWin, regWin, pdWin, rtWin, szWin, strip;

extern const std::array<Point, 3> knobs;
constexpr float kKnobHitRadius = 64.0f;

constexpr float kInputLevelFaderX = 1700.0f, kOutputMixFaderX = 1822.0f;
constexpr float kFaderHitHalfWidth = 44.0f, kFaderTop = 175.0f, kFaderBottom = 512.0f;
extern const std::array<float, 11> tickY;

extern const Point trimL, trimR;
constexpr float kTrimHitRadius = 18.0f;

extern const std::array<Point, 13> leds;

extern const std::array<float, 2> meterX;
extern const std::array<float, 12> meterY;
extern const std::array<float, 12> meterDb;

extern const std::array<float, 3> triBase;
constexpr float kTriLeftX = 1500.0f, kTriRightX = 1605.5f;

// Round buttons: hit circles, and the circles they are drawn with (the cylinders sit a little lower).
extern const Circle resetHit, resetDraw, powerHit, powerDraw;
extern const Circle mixUpButton, mixDownButton, inputMuteButton, reverbStopButton; // hit radius
constexpr float kRoundButtonDrawRadius = 23.0f;

extern const std::array<Screw, 8> screws;

extern const std::array<float, 18> cx, cy; // one rolloff curve
extern const std::array<float, 3> rolloffCurveShift;

//==== hit testing
// Values are compared in ranges; keep them as they are.
enum class HitKind
{
    None = 0,
    Key = 1,
    Button = 2,
    Reset = 3,
    Power = 4,
    MixUp = 5,
    MixDown = 6,
    InputMute = 7,
    ReverbStop = 8,
    Knob = 9,
    InputLevelFader = 10,
    OutputMixFader = 11,
    TrimLeft = 12,
    TrimRight = 13
};

struct Hit
{
    HitKind kind = HitKind::None;
    std::string name; // key label, button name or parameter ID; empty otherwise
    int index = -1;   // knob index for Knob
};

Hit hitAt(float x, float y);

inline bool isFader(HitKind k)
{
    return k == HitKind::InputLevelFader || k == HitKind::OutputMixFader;
}
inline bool isTrim(HitKind k)
{
    return k == HitKind::TrimLeft || k == HitKind::TrimRight;
}

//==== faders
// Art y of a fader cap's centre for a value 0..10. Anything not at least 0 (NaN included) is 0.
float capY(float value);
// The fader value whose cap centre sits at art y; the inverse of capY.
float valueAtCapY(float y);

//==== scale
constexpr float kMinScale = 900.0f / 2032.0f; // 0.44291338
constexpr float kMaxScale = 2.0f;
// A new editor that fits itself to the screen grows no larger than this; larger sizes are chosen.
constexpr float kMaxFitScale = 1.5f;
constexpr float kAspectRatio = 2032.0f / 611.0f;
constexpr int kMinWidth = 900, kMinHeight = 270, kMaxWidth = 4064, kMaxHeight = 1221;

struct Size
{
    int width, height;
};

Size sizeForScale(float scale);
Point artFromEditor(float px, float py, float scale);
Point editorFromArt(float ax, float ay, float scale);

// Scale for a new editor: a stored scale above 0 wins (clamped); otherwise fit the primary
// display's user area, or 1 when there is no display.
float initialScale(float storedScale, bool hasDisplay, float areaWidth, float areaHeight);
} // namespace layout
