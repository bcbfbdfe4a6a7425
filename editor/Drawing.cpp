/*
 * Paints the panel with JUCE graphics, in art units of which each covers two pixels of the panel
 * picture. buildStaticLayer puts the unchanging parts into one image: the picture, the graphs,
 * screws and unlit triangles, then the printed markings. The other public drawing functions paint
 * controls and displays in the state their arguments give, and nothing is remembered between
 * calls. Display text goes through displayCells, displayCellOrigins and drawSevenSeg, which share
 * one digit geometry. Markings travel as a binary block that writeMarkings makes and readMarkings
 * parses.
 */
#include "editor/Drawing.h"

#include "editor/Layout.h"

#include <cmath>

namespace drawing
{
namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Path;
using juce::PathStrokeType;

const Colour black{0xff000000};
const Colour white{0xffffffff};
const Colour transparentBlack{0x00000000};
const Colour transparentWhite = white.withAlpha(0.0f);
const Colour graphLines{0xffecedec};
// writeInt stores the low byte first, so the four letters stand in reading order at the start of
// the block.
constexpr int kMarkingsTag = 0x4b4d4c56; // "VLMK"

const PathStrokeType roundedStroke(float thickness)
{
    return PathStrokeType(thickness, PathStrokeType::curved, PathStrokeType::rounded);
}

ColourGradient linear(Colour c1, float x1, float y1, Colour c2, float x2, float y2)
{
    return ColourGradient(c1, x1, y1, c2, x2, y2, false);
}

// The second point only sets the radius, by its distance from the first; beyond it the end colour
// goes on.
ColourGradient radial(Colour c1, float x1, float y1, Colour c2, float x2, float y2)
{
    return ColourGradient(c1, x1, y1, c2, x2, y2, true);
}

void fillCircle(juce::Graphics& g, float x, float y, float r)
{
    g.fillEllipse(x - r, y - r, 2 * r, 2 * r);
}

void outlineCircle(juce::Graphics& g, float x, float y, float r, float thickness)
{
    g.drawEllipse(x - r, y - r, 2 * r, 2 * r, thickness);
}

// Angles are in radians, clockwise from twelve o'clock, as JUCE's addCentredArc takes them;
// negative ones lie to the left of the top.
void strokeArc(juce::Graphics& g, float x, float y, float r, float from, float to, float thickness)
{
    Path arc;
    arc.addCentredArc(x, y, r, r, 0.0f, from, to, true);
    g.strokePath(arc, PathStrokeType(thickness));
}

Path circlePath(float x, float y, float r)
{
    Path p;
    p.addEllipse(x - r, y - r, 2 * r, 2 * r);
    return p;
}

// x and y name the middle of the base; the tip is 17.5 above it, before the corners are rounded.
Path trianglePath(float x, float y)
{
    Path p;
    p.startNewSubPath(x - 10.5f, y);
    p.lineTo(x + 10.5f, y);
    p.lineTo(x, y - 17.5f);
    p.closeSubPath();
    return p.createPathWithRoundedCorners(2.2f);
}

void drawScrew(juce::Graphics& g, const layout::Screw& screw)
{
    const float x = screw.x, y = screw.y;

    // The shadow has its centre to the lower right of the screw and fades out at radius 22, beyond
    // the head's 17, so a soft rim stays visible around it.
    auto shadow =
        radial(black.withAlpha(0.85f), x + 1.2f, y + 2.0f, transparentBlack, x + 1.2f + 22.0f, y + 2.0f);
    shadow.addColour(0.72, black.withAlpha(0.55f));
    g.setGradientFill(shadow);
    g.fillEllipse(x + 1.2f - 22.0f, y + 2.0f - 22.0f, 44.0f, 44.0f);

    // The bright centre sits up and to the left of the screw's own, so the head looks lit from the
    // upper left. The other highlights and shadows here follow the same light.
    auto head = radial(Colour(0xff808288), x - 7.14f, y - 8.5f, Colour(0xff101012), x + 12.75f, y + 15.3f);
    head.addColour(0.35, Colour(0xff4a4c51));
    head.addColour(0.7, Colour(0xff242528));
    g.setGradientFill(head);
    fillCircle(g, x, y, 17.0f);

    g.setColour(white.withAlpha(0.025f));
    // Six faint rings with radii from 4 to 15, all inside the head.
    for (int n = 0; n < 6; ++n)
        outlineCircle(g, x, y, 4.0f + 2.2f * (float)n, 0.6f);

    g.setColour(black.withAlpha(0.9f));
    outlineCircle(g, x, y, 17.0f, 1.1f);

    g.setColour(white.withAlpha(0.16f));
    strokeArc(g, x, y, 15.6f, 1.9f, 3.5f, 1.2f);

    // The cross is built around the origin so that the rotation turns it about its own centre;
    // only then is it moved to the screw.
    Path cross;
    cross.addRoundedRectangle(-10.54f, -2.295f, 21.08f, 4.59f, 1.1475f);
    cross.addRoundedRectangle(-2.295f, -10.54f, 4.59f, 21.08f, 1.1475f);
    cross.addEllipse(-4.3605f, -4.3605f, 8.721f, 8.721f);
    cross.applyTransform(juce::AffineTransform::rotation(screw.angle).translated(x, y));

    // A light copy, slightly down and to the right, goes under the recess: only its edge will
    // show, as a lit lip.
    g.setColour(white.withAlpha(0.1f));
    g.fillPath(cross, juce::AffineTransform::translation(0.7f, 0.9f));
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(cross);
        g.setGradientFill(
            linear(Colour(0xff060607), x - 10.54f, y - 10.54f, Colour(0xff686a70), x + 10.54f, y + 10.54f));
        g.fillPath(cross);
        // Within the clip, the dark copy is shifted up and to the left, which leaves a sliver of
        // the gradient uncovered along the lower right walls.
        g.setColour(Colour(0xff070708));
        g.fillPath(cross, juce::AffineTransform::translation(-1.1f, -1.3f));
        g.setGradientFill(radial(black, x, y, transparentBlack, x + 6.426f, y));
        fillCircle(g, x, y, 6.426f);
    }

    g.setGradientFill(
        radial(white.withAlpha(0.3f), x - 6.46f, y - 8.5f, transparentWhite, x - 6.46f + 9.35f, y - 8.5f));
    g.fillEllipse(x - 16.15f, y - 16.15f, 19.55f, 16.15f);
}

void drawContourGraph(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    // The coordinates below are all shifted by this: the tick given at y 346 to 370 lands at 350
    // to 374.
    g.addTransform(juce::AffineTransform::translation(-1.0f, 4.0f));

    Path graph;
    // Two curves from the left edge run together into the middle line at x 1100; the second loop
    // fans two more out of it from x 1134.
    for (float y0 : {336.0f, 383.0f})
    {
        graph.startNewSubPath(1047.0f, y0);
        graph.cubicTo(1075.0f, y0, 1074.0f, 358.0f, 1100.0f, 358.0f);
    }
    graph.startNewSubPath(1047.0f, 358.0f);
    graph.lineTo(1187.0f, 358.0f);
    for (float y1 : {382.5f, 405.0f})
    {
        graph.startNewSubPath(1134.0f, 358.0f);
        graph.cubicTo(1160.0f, 358.0f, 1159.0f, y1, 1187.0f, y1);
    }
    g.setColour(graphLines);
    g.strokePath(graph, roundedStroke(2.7f));
    g.fillRect(1115.6f, 346.0f, 2.4f, 24.0f); // the 1 kHz tick
}

void drawRolloffGraph(juce::Graphics& g, const juce::Image& panelPicture)
{
    using layout::cx;
    using layout::cy;

    Path graph;
    graph.startNewSubPath(1003.0f, 514.5f);
    graph.lineTo(1150.0f, 514.5f);
    // Each curve has the same shape, moved sideways by its shift.
    for (float o : layout::rolloffCurveShift)
    {
        graph.startNewSubPath(1012.0f + o, 514.5f);
        graph.quadraticTo(1030.0f + o, 514.5f, 1045.0f + o, 517.0f);
        // The table's points serve as control points and the midpoints between neighbours as curve
        // ends. Neighbouring pieces thus share a tangent at each joint, and the curve has no
        // corners there.
        for (size_t i = 2; i < cx.size(); ++i)
            graph.quadraticTo(cx[i - 1] + o, cy[i - 1], (cx[i - 1] + cx[i]) / 2 + o, (cy[i - 1] + cy[i]) / 2);
        // The midpoints stop half a step short of the last control point, so a straight piece
        // finishes the curve. The fixed index needs at least 18 points in both tables.
        graph.lineTo(cx[17] + o, cy[17]);
    }
    g.setColour(graphLines);
    g.strokePath(graph, roundedStroke(2.7f));

    // The curves cross the rolloff LEDs; put the LEDs' artwork back on top.
    for (size_t j = 10; j <= 12; ++j)
    {
        const float x = layout::leds[j].x;
        const int ix = (int)x;
        juce::Graphics::ScopedSaveState state(g);
        Path clip;
        clip.addEllipse(x - 11.0f, 539.5f, 22.0f, 22.0f);
        g.reduceClipRegion(clip);
        g.setOpacity(1.0f);
        // The picture has two pixels per unit, so the source numbers are twice the target's. With
        // x at 1062.5, ix is 1062: the target starts at 1050 and the source at pixel 2100. Cutting
        // x to a whole number keeps the copy exactly over the original artwork, while the round
        // clip keeps the curves around the LED.
        g.drawImage(panelPicture, ix - 12, 539, 24, 24, 2 * (ix - 12), 1078, 48, 48);
    }
}

// A flat bar with pointed ends, 24 long and 8.4 high, centred on y.
Path horizontalSegment(float left, float y)
{
    Path p;
    p.startNewSubPath(left + 5.0f, y);
    p.lineTo(left + 9.2f, y - 4.2f);
    p.lineTo(left + 24.8f, y - 4.2f);
    p.lineTo(left + 29.0f, y);
    p.lineTo(left + 24.8f, y + 4.2f);
    p.lineTo(left + 9.2f, y + 4.2f);
    p.closeSubPath();
    return p;
}

// The tips stop 0.8 short of y0 and y1, which leaves a gap between two segments stacked at the
// same height.
Path verticalSegment(float x, float y0, float y1)
{
    Path p;
    p.startNewSubPath(x, y0 + 0.8f);
    p.lineTo(x + 4.2f, y0 + 5.0f);
    p.lineTo(x + 4.2f, y1 - 5.0f);
    p.lineTo(x, y1 - 0.8f);
    p.lineTo(x - 4.2f, y1 - 5.0f);
    p.lineTo(x - 4.2f, y0 + 5.0f);
    p.closeSubPath();
    return p;
}

// Indexed by character code minus 45, for codes 45 ("-") to 116 ("t").
constexpr std::array<unsigned char, 72> kSegmentMap = []
{
    // Bit 0 is segment a and bit 6 is segment g, in the order of sevenSegmentPaths: '1' is 0x06,
    // so b and c light. Characters not set here stay 0, which is dark.
    std::array<unsigned char, 72> map{};
    // The map is built at compile time, so a character outside the range makes the build fail
    // instead of writing past the array.
    auto set = [&map](char c, unsigned char code) { map[(size_t)(c - 45)] = code; };
    set('-', 0x40);
    set('0', 0x3f);
    set('1', 0x06);
    set('2', 0x5b);
    set('3', 0x4f);
    set('4', 0x66);
    set('5', 0x6d);
    set('6', 0x7d);
    set('7', 0x07);
    set('8', 0x7f);
    set('9', 0x6f);
    set('A', 0x77);
    set('E', 0x79);
    set('I', 0x30);
    set('L', 0x38);
    set('P', 0x73);
    set('S', 0x6d);
    set('_', 0x08);
    set('c', 0x58);
    set('d', 0x5e);
    set('n', 0x54);
    set('o', 0x5c);
    set('r', 0x50);
    set('t', 0x78);
    return map;
}();

const Colour segmentLit{0xffff1e10};
const Colour segmentHighlight{0xffff966e};
const Colour segmentUnlit{0xff5c0a06};
} // namespace

void drawLed(juce::Graphics& g, float x, float y, Colour colour, bool lit)
{
    if (!lit)
        return; // the picture shows the unlit LED
    // The glow reaches full transparency exactly at the circle's edge, so no rim shows.
    g.setGradientFill(radial(colour.withAlpha(0.55f), x, y, colour.withAlpha(0.0f), x + 19.0f, y));
    fillCircle(g, x, y, 19.0f);
    g.setGradientFill(
        radial(colour.brighter(0.9f), x - 2.0f, y - 2.0f, colour.darker(0.25f), x + 8.0f, y + 6.0f));
    fillCircle(g, x, y, 7.6f);
    g.setColour(white.withAlpha(0.75f));
    g.fillEllipse(x - 4.5f, y - 5.0f, 4.0f, 3.0f);
}

void drawTriangle(juce::Graphics& g, float x, float y, bool lit)
{
    const Path triangle = trianglePath(x, y);
    if (lit)
    {
        // Two wide, faint strokes make the halo. They are centred on the outline, so they reach
        // 4.5 and 2 units outwards; the fill then covers their inner halves.
        g.setColour(white.withAlpha(0.12f));
        g.strokePath(triangle, roundedStroke(9.0f));
        g.setColour(white.withAlpha(0.28f));
        g.strokePath(triangle, roundedStroke(4.0f));
        g.setGradientFill(linear(white, x, y - 17.5f, Colour(0xffe4eaf5), x, y));
        g.fillPath(triangle);
    }
    else
    {
        g.setColour(black.withAlpha(0.35f));
        g.fillPath(triangle, juce::AffineTransform::translation(0.0f, 1.2f));
        g.setGradientFill(linear(Colour(0xff56585e), x, y - 17.5f, Colour(0xff2c2d32), x, y));
        g.fillPath(triangle);
        g.setColour(black.withAlpha(0.55f));
        g.strokePath(triangle, PathStrokeType(0.9f));
    }
}

// Draws a short cylinder seen slightly from above, from back to front: bezel, side wall, cap,
// highlights. The column is fixed, so only the height on the panel varies.
void drawCylButton(juce::Graphics& g, float cy, float r, float depth, Colour colour, bool pressed, bool dim)
{
    const float x = 157.5f;
    const float bezel = r + 2.6f;
    const float yb = cy + 0.5f * depth;
    // yb is the centre of the base and yt that of the cap. With cy 100 and depth 10 they are 105
    // and 95; pressing moves the cap by 0.6 of the depth, to 101, and the base stays.
    const float yt = yb - depth + (pressed ? 0.6f * depth : 0.0f);

    g.setGradientFill(
        linear(Colour(0xff060607), x, yb - bezel - 2.0f, Colour(0xff4e4e54), x, yb + bezel + 2.0f));
    fillCircle(g, x, yb, bezel + 1.6f);
    g.setColour(Colour(0xff030304));
    fillCircle(g, x, yb, bezel);

    const Colour c = dim ? colour.darker(1.1f) : colour;

    // The wall is the box between the two centres plus the base circle, whose lower half gives the
    // rounded foot. The cap is painted over its upper end afterwards.
    Path side;
    side.addRectangle(x - r, yt, 2 * r, yb - yt);
    side.addEllipse(x - r, yb - r, 2 * r, 2 * r);
    {
        juce::Graphics::ScopedSaveState state(g);
        Path clip;
        clip.addRectangle(x - r - 1.0f, yt, 2 * r + 2.0f, yb + r - yt + 1.0f);
        g.reduceClipRegion(clip);
        auto across = linear(c.darker(0.9f), x - r, 0.0f, c.darker(1.4f), x + r, 0.0f);
        across.addColour(0.3, c.darker(0.15f));
        across.addColour(0.55, c.darker(0.45f));
        g.setGradientFill(across);
        g.fillPath(side);
        g.setGradientFill(linear(transparentBlack, x, yt + 0.3f * r, black.withAlpha(0.45f), x, yb + r));
        g.fillPath(side);
    }

    g.setGradientFill(linear(c.brighter(0.16f), x - 0.3f * r, yt - r, c.darker(0.22f), x + 0.3f * r, yt + r));
    fillCircle(g, x, yt, r);

    g.setColour(c.darker(1.3f).withAlpha(0.85f));
    outlineCircle(g, x, yt, r - 0.4f, 0.9f);

    // A button of radius 1 or less has no room for the rim highlight, and its arc radius would not
    // be positive.
    if (r - 1.0f > 0.0f)
    {
        g.setColour(white.withAlpha(dim ? 0.12f : 0.42f));
        strokeArc(g, x, yt, r - 1.0f, -2.2f, 0.9f, 1.3f);
    }

    const float sx = x - 0.25f * r, sy = yt - 0.35f * r;
    g.setGradientFill(
        radial(white.withAlpha(dim ? 0.05f : 0.16f), sx, sy, transparentWhite, sx + 0.75f * r, sy));
    g.fillEllipse(x - 0.95f * r, yt - 0.95f * r, 1.4f * r, 1.1f * r);
}

// Shows a key as pressed by painting its own artwork again, slightly smaller and lower, over a
// dark bed, then darkening it. Shade goes on last so that it covers the legend too.
void drawPushed(juce::Graphics& g, const juce::Image& panelPicture, const Markings& markings,
                juce::Rectangle<float> rect, float corner)
{
    g.setColour(Colour(0xff060608));
    g.fillRoundedRectangle(rect, corner);

    const int X = juce::roundToInt(rect.getX()), Y = juce::roundToInt(rect.getY());
    const int W = juce::roundToInt(rect.getWidth()), H = juce::roundToInt(rect.getHeight());
    // Images are drawn with the context's current opacity, so it has to be set back to full after
    // colours and gradients.
    g.setOpacity(1.0f);
    // For a key at 100, 200 of size 60 by 40, the source is 120 by 74 pixels from 200, 400, and it
    // lands at 102, 204 with size 56 by 35. The lowest 3 units of the key are left out.
    g.drawImage(panelPicture, X + 2, Y + 4, W - 4, H - 5, 2 * X, 2 * Y, 2 * W, 2 * H - 6);
    {
        // The key's legend moves with its artwork: the art the picture's pixels show lands where they do.
        const juce::Rectangle<float> source((float)X, (float)Y, (float)W, (float)H - 3.0f);
        const juce::Rectangle<float> target((float)X + 2.0f, (float)Y + 4.0f, (float)W - 4.0f,
                                            (float)H - 5.0f);
        juce::Graphics::ScopedSaveState state(g);
        // The clip is set before the transform because target is in panel coordinates; after it,
        // the same numbers would be scaled and moved.
        g.reduceClipRegion(target.getSmallestIntegerContainer());
        // Maps source onto target: its corner goes to the origin, is scaled there, and moves on to
        // the target's corner. In the example above the scales are 56/60 and 35/37.
        g.addTransform(
            juce::AffineTransform::translation(-source.getX(), -source.getY())
                .scaled(target.getWidth() / source.getWidth(), target.getHeight() / source.getHeight())
                .translated(target.getX(), target.getY()));
        drawMarkingsWithin(g, markings, source);
    }

    // Keys under 2 units wide or high get an empty rectangle here, not one of negative size.
    const juce::Rectangle<float> inner(rect.getX() + 1.0f, rect.getY() + 1.0f,
                                       std::max(0.0f, rect.getWidth() - 2.0f),
                                       std::max(0.0f, rect.getHeight() - 2.0f));
    g.setColour(black.withAlpha(0.34f));
    g.fillRoundedRectangle(inner, corner);
    g.setGradientFill(
        linear(black.withAlpha(0.8f), 0.0f, rect.getY(), transparentBlack, 0.0f, rect.getY() + 12.0f));
    g.fillRoundedRectangle(inner, corner);
}

void drawFaderCap(juce::Graphics& g, const juce::Image& capPicture, float x, float y)
{
    g.setGradientFill(radial(black.withAlpha(0.35f), x, y + 10.0f, transparentBlack, x + 44.0f, y + 10.0f));
    g.fillEllipse(x - 44.0f, y - 18.0f, 88.0f, 56.0f);
    g.setOpacity(1.0f);
    // The cap picture is drawn at one of its pixels per unit; the offsets put the point 54.25, 37
    // of it at x, y.
    g.drawImageTransformed(capPicture, juce::AffineTransform::translation(x - 54.25f, y - 37.0f));
}

void drawGlassBase(juce::Graphics& g, juce::Rectangle<float> rect)
{
    g.setGradientFill(
        linear(Colour(0xff3e0302), 0.0f, rect.getY(), Colour(0xff280201), 0.0f, rect.getBottom()));
    g.fillRect(rect);
}

// Goes over a finished display: scan lines, a shadow under the top edge, and a slanted glare. The
// digits must already be there, or they would sit on top of the glass.
void drawGlass(juce::Graphics& g, juce::Rectangle<float> rect)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    juce::RectangleList<float> scanLines;
    // One line in every three units: a 30 unit high glass gets ten, from y + 1 to y + 28.
    for (float yy = y + 1.0f; yy < y + h; yy += 3.0f)
        scanLines.addWithoutMerging({x, yy, w, 1.0f});
    g.setColour(black.withAlpha(0.1f));
    g.fillRectList(scanLines);

    g.setGradientFill(linear(black.withAlpha(0.55f), 0.0f, y, transparentBlack, 0.0f, y + 9.0f));
    g.fillRect(x, y, w, 9.0f);

    Path glare;
    glare.startNewSubPath(x, y);
    glare.lineTo(x + 0.62f * w, y);
    glare.lineTo(x + 0.3f * w, y + h);
    glare.lineTo(x, y + h);
    glare.closeSubPath();
    g.setGradientFill(linear(white.withAlpha(0.075f), x, y, white.withAlpha(0.0f), x + 0.5f * w, y + h));
    g.fillPath(glare);
}

void drawKnob(juce::Graphics& g, float x, float y, float angle)
{
    constexpr float outer = 60.6f, inner = 48.3f;
    Path ring;
    ring.addEllipse(x - outer, y - outer, 2 * outer, 2 * outer);
    ring.addEllipse(x - inner, y - inner, 2 * inner, 2 * inner);
    // With even-odd filling the inner circle is a hole, so both the fill and the clip below cover
    // only the ring and leave the knob's middle as it was.
    ring.setUsingNonZeroWinding(false);

    auto skirt = linear(Colour(0xff3e4046), x, y - outer, Colour(0xff050507), x, y + outer);
    skirt.addColour(0.45, Colour(0xff16171a));
    g.setGradientFill(skirt);
    g.fillPath(ring);

    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(ring);

        // Knurling: the dark ticks share one colour, so they go out as one path.
        Path darkTicks;
        for (int j = 0; j < 64; ++j)
        {
            const float b = (float)j * juce::MathConstants<float>::twoPi / 64.0f + angle;
            const float s = std::sin(b), c = std::cos(b);
            // half is 1 at the top and 0 at the bottom, whatever the knob's angle. The tick's
            // opacity t therefore runs from 0.48 at the top through 0.165 at the sides to 0.06 at
            // the bottom: the ticks turn, but the light stays put.
            const float half = 0.5f * c + 0.5f;
            const float t = juce::jlimit(0.0f, 1.0f, 0.42f * half * half + 0.06f);
            g.setColour(Colour((juce::uint8)0xce, (juce::uint8)0xd2, (juce::uint8)0xdc,
                               (juce::uint8)juce::roundToInt(255.0f * t)));
            g.drawLine(x + 48.9f * s, y - 48.9f * c, x + 60.2f * s, y - 60.2f * c, 1.25f);

            // Half the spacing of the 64 light ticks, so each dark one falls midway between two of
            // them.
            const float bd = b + 0.049087387f;
            const float sd = std::sin(bd), cd = std::cos(bd);
            Path tick;
            tick.startNewSubPath(x + 48.9f * sd, y - 48.9f * cd);
            tick.lineTo(x + 60.2f * sd, y - 60.2f * cd);
            darkTicks.addPath(tick);
        }
        g.setColour(black.withAlpha((juce::uint8)0x8c));
        g.strokePath(darkTicks, PathStrokeType(1.0f, PathStrokeType::mitered, PathStrokeType::butt));

        // This comes after the ticks so that it shades them together with the skirt.
        auto shading = linear(white.withAlpha(0.1f), x, y - outer, black.withAlpha(0.45f), x, y + outer);
        shading.addColour(0.5, transparentBlack);
        g.setGradientFill(shading);
        g.fillPath(ring);

        g.setColour(black.withAlpha(0.8f));
        outlineCircle(g, x, y, 48.6f, 1.1f);

        g.setColour(white.withAlpha(0.22f));
        strokeArc(g, x, y, 60.0f, -1.2f, 1.2f, 0.9f);
    }

    // The pointer lies at radius 29 to 44, inside the ring's hole, so it can only be drawn once
    // the ring's clip is gone. Angle 0 points up and positive angles turn clockwise.
    const float s = std::sin(angle), c = std::cos(angle);
    g.setColour(black.withAlpha(0.35f));
    g.drawLine(x + 29.0f * s + 1.0f, y - 29.0f * c + 1.5f, x + 44.0f * s + 1.0f, y - 44.0f * c + 1.5f, 4.6f);
    g.setColour(Colour(0xfff6f8fc));
    g.drawLine(x + 29.0f * s, y - 29.0f * c, x + 44.0f * s, y - 44.0f * c, 3.4f);
}

void drawTrim(juce::Graphics& g, float x, float y, float valueDb)
{
    // Maps -20 to +6 dB linearly onto -2.36 to +2.36 radians, about 135 degrees to either side of
    // the top. -7 dB points straight up, and 0 dB gives about 1.27. Nothing is limited here, so a
    // value outside the range turns further.
    const float a = (valueDb + 20.0f) * 4.72f / 26.0f - 2.36f;

    g.setColour(Colour(0xff08080a));
    fillCircle(g, x, y, 12.2f);

    auto body = radial(Colour(0xfff6f7fa), x - 4.8f, y - 5.76f, Colour(0xff5c5f66), x + 5.76f, y + 7.68f);
    body.addColour(0.55, Colour(0xffb8bbc2));
    g.setGradientFill(body);
    fillCircle(g, x, y, 9.6f);

    g.setColour(black.withAlpha(0.6f));
    outlineCircle(g, x, y, 9.6f, 0.8f);

    const float s = std::sin(a), c = std::cos(a);
    g.setColour(white.withAlpha(0.55f));
    g.drawLine(x - 8.4f * s + 0.4f, y + 8.4f * c + 1.3f, x + 8.4f * s + 0.4f, y - 8.4f * c + 1.3f, 1.2f);
    g.setColour(Colour(0xff18181c));
    g.drawLine(x - 8.4f * s, y + 8.4f * c, x + 8.4f * s, y - 8.4f * c, 2.4f);
}

// The block holds the tag, the number of markings, then ink, shadow and outline for each.
// readMarkings reads in just this order, so the two change together.
juce::MemoryBlock writeMarkings(const Markings& markings)
{
    juce::MemoryOutputStream out;
    out.writeInt(kMarkingsTag);
    out.writeInt((int)markings.size());
    for (const auto& marking : markings)
    {
        out.writeInt((int)marking.ink.getARGB());
        out.writeInt((int)marking.shadow.getARGB());
        marking.outline.writePathToStream(out);
    }
    return out.getMemoryBlock();
}

Markings readMarkings(const void* data, size_t size)
{
    Markings markings;
    if (data == nullptr)
        return markings;
    // The stream reads the caller's memory in place, so data has to stay valid until the return;
    // the markings returned don't refer to it.
    juce::MemoryInputStream in(data, size, false);
    if (in.readInt() != kMarkingsTag)
        return markings;
    const int count = in.readInt();
    // The end of the data stops the loop even if the count promises more, and a count of zero or
    // less reads nothing.
    for (int i = 0; i < count && !in.isExhausted(); ++i)
    {
        Marking marking;
        marking.ink = Colour((juce::uint32)in.readInt());
        marking.shadow = Colour((juce::uint32)in.readInt());
        marking.outline.loadPathFromStream(in);
        markings.push_back(std::move(marking));
    }
    return markings;
}

void drawMarkingsWithin(juce::Graphics& g, const Markings& markings, juce::Rectangle<float> area)
{
    for (const auto& marking : markings)
    {
        // Markings count only as a whole: one that merely overlaps the area is skipped, not cut.
        // This is how drawPushed picks out a single key's legend.
        if (!area.contains(marking.outline.getBounds()))
            continue;
        if (!marking.shadow.isTransparent())
        {
            g.setColour(marking.shadow);
            // The shadow is the same outline half a unit lower, drawn first so that the ink covers
            // most of it.
            g.fillPath(marking.outline, juce::AffineTransform::translation(0.0f, 0.5f));
        }
        g.setColour(marking.ink);
        g.fillPath(marking.outline);
    }
}

void drawMarkings(juce::Graphics& g, const Markings& markings)
{
    drawMarkingsWithin(g, markings, {0.0f, 0.0f, layout::kArtWidth, layout::kArtHeight});
}

juce::Image buildStaticLayer(const juce::Image& panelPicture, const Markings& markings)
{
    juce::Image layer(juce::Image::ARGB, layout::kPictureWidth, layout::kPictureHeight, true);
    juce::Graphics g(layer);
    g.drawImageAt(panelPicture, 0, 0);
    // The scale comes after the picture, which is copied pixel for pixel; everything later is
    // given in art units and doubled to match.
    g.addTransform(juce::AffineTransform::scale(2.0f));
    drawStaticDecorations(g, panelPicture);
    drawMarkings(g, markings);
    return layer;
}

void drawStaticDecorations(juce::Graphics& g, const juce::Image& panelPicture)
{
    const auto& strip = layout::strip;
    g.setGradientFill(linear(Colour(0xff1b0303), 0.0f, strip.y, Colour(0xff130202), 0.0f, strip.y + strip.h));
    g.fillRoundedRectangle(strip.x + 1.5f, strip.y + 1.5f, std::max(0.0f, strip.w - 3.0f),
                           std::max(0.0f, strip.h - 3.0f), 3.0f);

    drawContourGraph(g);
    drawRolloffGraph(g, panelPicture);

    for (const auto& screw : layout::screws)
        drawScrew(g, screw);

    for (float y : layout::triBase)
    {
        drawTriangle(g, layout::kTriLeftX, y, false);
        drawTriangle(g, layout::kTriRightX, y, false);
    }
}

// Splits the text into digit positions. A point joins the character before it, so "1.0" takes two
// cells, the first with its point lit.
std::vector<DisplayCell> displayCells(const juce::String& text)
{
    std::vector<DisplayCell> cells;
    for (auto ch : text)
    {
        if (ch == '.' && !cells.empty() && !cells.back().point)
            cells.back().point = true;
        else
            cells.push_back({ch, false});
    }

    // Dark spaces at the ends go, because displayCellOrigins centres by the number of cells: " 12
    // " is centred like "12". Spaces between characters stay, and so does one carrying a lit
    // point. Text of spaces alone gives no cells.
    auto isDarkSpace = [](const DisplayCell& cell) { return cell.character == ' ' && !cell.point; };
    while (!cells.empty() && isDarkSpace(cells.front()))
        cells.erase(cells.begin());
    while (!cells.empty() && isDarkSpace(cells.back()))
        cells.pop_back();
    return cells;
}

int segmentCode(juce::juce_wchar character)
{
    // Guards the table's bounds; a character outside it comes out dark, like one without a
    // pattern.
    if (character < 45 || character > 116)
        return 0;
    return kSegmentMap[(size_t)(character - 45)];
}

std::array<Path, 7> sevenSegmentPaths(float left, float top)
{
    const float bottom = top + 56.0f;
    // Leans the digit to the right: x moves by 0.09 for each unit above the bottom, so the foot
    // stays in place and the top, 56 higher, moves by 5.04.
    const juce::AffineTransform lean(1.0f, -0.09f, 0.09f * bottom, 0.0f, 1.0f, 0.0f);
    std::array<Path, 7> segments{
        horizontalSegment(left, top + 4.2f),                     // a
        verticalSegment(left + 29.8f, top + 4.2f, top + 28.0f),  // b
        verticalSegment(left + 29.8f, top + 28.0f, top + 51.8f), // c
        horizontalSegment(left, top + 51.8f),                    // d
        verticalSegment(left + 4.2f, top + 28.0f, top + 51.8f),  // e
        verticalSegment(left + 4.2f, top + 4.2f, top + 28.0f),   // f
        horizontalSegment(left, top + 28.0f),                    // g
    };
    for (auto& segment : segments)
        segment.applyTransform(lean);
    return segments;
}

void drawSevenSeg(juce::Graphics& g, const DisplayCell& cell, float left, float top, bool allSegments)
{
    // 127 sets the bits of all seven segments.
    const int code = allSegments ? 127 : segmentCode(cell.character);
    const auto segments = sevenSegmentPaths(left, top);

    for (size_t k = 0; k < segments.size(); ++k)
    {
        const Path& segment = segments[k];
        if ((code & (1 << k)) != 0)
        {
            g.setColour(segmentLit.withAlpha((juce::uint8)0x17));
            g.strokePath(segment, roundedStroke(10.0f));
            g.setColour(segmentLit.withAlpha((juce::uint8)0x33));
            g.strokePath(segment, roundedStroke(4.0f));
            g.setColour(segmentLit);
            g.fillPath(segment);
            // Segments a, d and g lie flat. The highlight shrinks each segment strongly across its
            // width and only a little along its length, which leaves a bright core.
            const bool horizontal = k == 0 || k == 3 || k == 6;
            const auto centre = segment.getBounds().getCentre();
            g.setColour(segmentHighlight.withAlpha((juce::uint8)0x8c));
            g.fillPath(segment, juce::AffineTransform::scale(horizontal ? 0.86f : 0.42f,
                                                             horizontal ? 0.4f : 0.88f, centre.x, centre.y));
        }
        else
        {
            g.setColour(segmentUnlit.withAlpha((juce::uint8)0x6b));
            g.fillPath(segment);
        }
    }

    // The point isn't put through the lean, so its share is added by hand: it sits 4.2 above the
    // bottom, and 0.09 times 4.2 is 0.378.
    const Path point = circlePath(left + 34.0f + 3.5f + 0.378f, top + 51.8f, 3.2f);
    if (cell.point || allSegments)
    {
        g.setColour(segmentLit.withAlpha(0.09f));
        g.strokePath(point, roundedStroke(10.0f));
        g.setColour(segmentLit.withAlpha(0.2f));
        g.strokePath(point, roundedStroke(4.0f));
        g.setColour(segmentLit);
        g.fillPath(point);
        const auto centre = point.getBounds().getCentre();
        g.setColour(segmentHighlight.withAlpha(0.55f));
        g.fillPath(point, juce::AffineTransform::scale(0.86f, 0.4f, centre.x, centre.y));
    }
    else
    {
        g.setColour(segmentUnlit.withAlpha(0.42f));
        g.fillPath(point);
    }
}

std::vector<juce::Point<float>> displayCellOrigins(int cellCount, juce::Rectangle<float> rect)
{
    // Cells are 34 wide and start 39 apart, so three take 112. In a rectangle from 0 to 200 the
    // first starts at 100 - 56 - 2.52 = 41.48. The 2.52 is half the lean at the top, which keeps
    // the slanted digits centred by eye.
    const float firstLeft =
        rect.getX() + 0.5f * rect.getWidth() - ((float)(cellCount - 1) * 39.0f + 34.0f) / 2.0f - 2.52f;
    const float top = rect.getY() + 0.5f * rect.getHeight() - 28.0f;
    std::vector<juce::Point<float>> origins;
    for (int k = 0; k < cellCount; ++k)
        origins.emplace_back(firstLeft + 39.0f * (float)k, top);
    return origins;
}

// With glass, the display paints its own background and cover, confined to rect. Without it, only
// the digits are drawn, clipped to the strip whose background drawStaticDecorations paints.
// allSegments lights just the cells that the text fills, so empty text shows none.
void drawDisplay(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> rect, bool allSegments,
                 bool glass)
{
    juce::Graphics::ScopedSaveState state(g);
    if (glass)
    {
        g.reduceClipRegion(rect.toNearestInt());
        drawGlassBase(g, rect);
    }
    else
    {
        const auto& strip = layout::strip;
        Path clip;
        clip.addRoundedRectangle(strip.x + 2.0f, strip.y + 2.0f, std::max(0.0f, strip.w - 4.0f),
                                 std::max(0.0f, strip.h - 4.0f), 3.0f);
        g.reduceClipRegion(clip);
    }

    const auto cells = displayCells(text);
    const auto origins = displayCellOrigins((int)cells.size(), rect);
    for (size_t k = 0; k < cells.size(); ++k)
        drawSevenSeg(g, cells[k], origins[k].x, origins[k].y, allSegments);

    if (glass)
        drawGlass(g, rect);
}
} // namespace drawing
