// vorlanthus-artwork [--preview FOLDER] [OUTPUT_FOLDER]: draws the front-panel picture (panel_bg.png), its
// printed legends and marks as outlines (panel_marks.bin) and the fader cap (fader_cap.png) and writes them
// into OUTPUT_FOLDER (default: resources). Every feature is placed
// from the editor's layout tables, so the moving parts the editor paints land on their artwork.
//
// One light source, above and a little to the left of the unit: raised parts cast soft shadows down
// and to the right and catch light on their upper-left edges; recesses are dark on their upper-left
// inner walls and lit on their lower-right ones.
#include "CommandLine.h"
#include "editor/Drawing.h"
#include "editor/Layout.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace juce;

namespace
{
// Scale from art units to picture pixels. drawPanel scales its context by it, the shadow helpers
// build their masks with it, and drawMask divides it out again. The picture's size comes from the
// layout tables, so changing this value alone would leave the drawing smaller than the picture or
// cut it off.
constexpr float kPixelsPerUnit = 2.0f;
constexpr float kPi = MathConstants<float>::pi;

// Rack ears: the outer bands that carry the mounting slots.
constexpr float kEarWidth = 86.0f;
// drawRackEars tells the two ears apart by comparing x with 0, so this must stay different from 0.
constexpr float kRightEarX = layout::kArtWidth - kEarWidth;

// Section plates and where their titles sit below them.
const Rectangle<float> kProgramPlate{96.0f, 138.0f, 488.0f, 481.0f};
// The three plates share top 138 and height 481, so they end at y = 619. They stand 14 units
// apart: the first ends at 96 + 488 = 584 and this one starts at 598; it ends at 1441 and the next
// starts at 1455.
const Rectangle<float> kReverbPlate{598.0f, 138.0f, 843.0f, 481.0f};
const Rectangle<float> kAudioPlate{1455.0f, 138.0f, 491.0f, 481.0f};
// Middle line of the titles' capitals, 22.5 units below the plates' bottom edge at 619; legend()
// centres the cap height on it.
constexpr float kSectionTitleY = 641.5f;

const Colour kPanelBlack{0xff17171a};
const Colour kPlateBlue{0xff33649f};
// The ink colours are starting values: print() darkens them by the lamp's fall-off at the place of
// the text, so the stored colour is usually a little darker than this.
const Colour kInkOnPlate{0xfff3f4f1};
const Colour kInkOnBlack{0xffe6e7e4};

// Legend heights in art units. The editor can show the panel at 0.44 of its art size, where a legend
// needs at least about 16 units to stay readable.
constexpr float kLegendHeight = 19.5f;
// At a scale of 0.44 this comes to 7.7 pixels, against 7.04 for the 16-unit limit. legend() can
// still go below it when a text has to shrink to its maxWidth.
constexpr float kSmallLegendHeight = 17.5f;
constexpr float kBoxTitleHeight = 18.5f;
constexpr float kSectionTitleHeight = 26.0f;

//==== fonts

// A typeface among the system's fonts, as the framework finds them on every system (on Linux in
// fontconfig's folders, on Windows among the installed fonts). The framework substitutes another
// typeface for a missing one, so the one it gives must carry the asked-for name and style.
Typeface::Ptr systemTypeface(const String& family, const String& style)
{
    // The name lists are asked first because creating a face for an unknown name would still
    // succeed, with a substitute. An empty result makes main stop before anything is drawn.
    if (!Font::findAllTypefaceNames().contains(family) ||
        !Font::findAllTypefaceStyles(family).contains(style))
        return {};
    auto face = Typeface::createSystemTypefaceFor(Font(FontOptions{}.withName(family).withStyle(style)));
    // Second check, on the face really delivered: a near match would change the width of the text,
    // and with it the squeezing, the title gaps and the stored outlines.
    if (face == nullptr || face->getName() != family || face->getStyle() != style)
        return {};
    return face;
}

// The pair lives on main's stack and shares ownership of the faces; the drawing code reaches it
// through the pointer below.
struct Typefaces
{
    Typeface::Ptr bold, regular;
};

// Not owned. main sets it once both faces are known to exist, and legendFont dereferences it
// without a check, so no text may be laid out or measured before that.
Typefaces* typefaces = nullptr;

// tracking is extra space between letters as a part of the font height: at height 34 a value of
// 0.06 adds about 2 units. It therefore shrinks along with the height when legend() makes a text
// smaller.
Font legendFont(float height, bool bold, float horizontalScale = 1.0f, float tracking = 0.0f)
{
    auto face = bold ? typefaces->bold : typefaces->regular;
    return Font(FontOptions{}
                    .withTypeface(face)
                    .withHeight(height)
                    .withHorizontalScale(horizontalScale)
                    .withKerningFactor(tracking));
}

// Lays the text out with its baseline at y = 0, so the tops of letters have negative y. The path's
// bounds are those of the ink, which need not start at x = 0; legend() corrects for that offset.
Path textOutline(const String& text, const Font& font)
{
    GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    Path path;
    glyphs.createPath(path);
    return path;
}

// An H stands on the baseline at y = 0, so the top of its bounds is minus the cap height: a top at
// -12 gives 12.
float capHeight(const Font& font)
{
    return -textOutline("H", font).getBounds().getY();
}

// Says which part of the ink's bounds lies on the anchor x that is passed to legend().
enum class Align
{
    left,
    centre,
    right
};

// Call sites fill this by position and leave out trailing fields, as in {kLegendHeight, true}. The
// order of the fields is thus part of its use: a new float put between the others would silently
// shift the values of existing calls, while one added at the end would not.
struct TextStyle
{
    float height = 15.0f;
    bool bold = true;
    Colour colour = kInkOnPlate;
    float tracking = 0.0f;
    // 0 means no limit; legend() then leaves the width alone.
    float maxWidth = 0.0f; // squeezed horizontally (down to 75 %) to fit, then shrunk
    Align align = Align::centre;
};

//==== printed ink
// The legends, box lines and scale marks are not painted into the picture: they are kept as outlines
// (resources/panel_marks.bin) that the editor draws at the resolution it shows the panel at.

drawing::Markings* printedInk = nullptr;

// The lamp's fall-off darkens the ink as it darkens the panel under it (drawLightFalloff).
float lightFalloffAt(Point<float> p)
{
    // The two points are the centre and the outer end of the gradient in drawLightFalloff, about
    // 1726 units apart. Both places must change together, or the ink would no longer match the
    // shade of the panel round it.
    const float reach = Point<float>(760.0f, 120.0f).getDistanceFrom({2300.0f, 900.0f});
    // Beyond the end point the gradient keeps its last colour, so the distance is clamped to 1 in
    // the same way.
    const float t = jlimit(0.0f, 1.0f, p.getDistanceFrom({760.0f, 120.0f}) / reach);
    // Two straight pieces through the gradient's stops: 0 at the lamp, 0.05 at t = 0.45 and 0.26
    // at t = 1. Halfway through the second piece, at t = 0.725, the result is 0.05 + 0.21 * 0.5 =
    // 0.155.
    return t < 0.45f ? 0.05f * t / 0.45f : 0.05f + (0.26f - 0.05f) * (t - 0.45f) / 0.55f;
}

// Appends one outline, in art units, to the list behind printedInk, which main must have set. The
// fall-off is taken once, at the centre of the bounds, so a large outline such as a box gets one
// even colour. A transparent shadow, the default, is what box lines and scale marks are stored
// with.
void print(const Path& outline, Colour ink, Colour shadow = Colours::transparentBlack)
{
    const float falloff = lightFalloffAt(outline.getBounds().getCentre());
    // The black it is mixed with carries the ink's own alpha, so the mix darkens the ink without
    // changing its opacity: box lines at 0.92 stay at 0.92.
    printedInk->push_back(
        {ink.interpolatedWith(Colours::black.withAlpha(ink.getFloatAlpha()), falloff), shadow, outline});
}

// Screen-printed legend, squeezed to at most 72 % width before it is made smaller; (x, y) is the anchor on
// the cap-height middle line, so legends with and without descenders line up.
void legend(Graphics&, const String& text, float x, float y, TextStyle style)
{
    // The text is laid out and measured at its full width first. A new font needs a new outline,
    // so each correction below builds both again instead of scaling the path.
    float squeeze = 1.0f;
    auto font = legendFont(style.height, style.bold, squeeze, style.tracking);
    auto outline = textOutline(text, font);
    if (style.maxWidth > 0.0f && outline.getBounds().getWidth() > style.maxWidth)
    {
        // Example with a maxWidth of 66: a text 80 wide gets a squeeze of 0.825 and fits. One 100
        // wide would need 0.66, is held at 0.72 and stays about 72 wide, so the next step has to
        // reduce its height.
        squeeze = jmax(0.72f, style.maxWidth / outline.getBounds().getWidth());
        font = legendFont(style.height, style.bold, squeeze, style.tracking);
        outline = textOutline(text, font);
        // The height takes up what the squeeze could not: 72 wide against 66 gives a factor of
        // 0.917, and a height of 19.5 becomes about 17.9. The squeeze is kept, so the letters keep
        // their proportions.
        if (outline.getBounds().getWidth() > style.maxWidth)
        {
            const float shrink = style.maxWidth / outline.getBounds().getWidth();
            font = legendFont(style.height * shrink, style.bold, squeeze, style.tracking);
            outline = textOutline(text, font);
        }
    }
    // Measured from the final outline, after any squeezing or shrinking, so that alignment works
    // on the ink as it will be printed.
    const auto bounds = outline.getBounds();
    const float left = style.align == Align::left    ? x
                       : style.align == Align::right ? x - bounds.getWidth()
                                                     : x - bounds.getWidth() * 0.5f;
    // y grows downwards, so the baseline lies half a cap height below the anchor line. The cap
    // height is taken from the final font, which keeps a shrunken legend centred on the same line.
    const float baseline = y + capHeight(font) * 0.5f;
    // Sideways the ink's own left offset is taken out. Vertically the bounds are left out on
    // purpose: using them would lift a text with descenders above its neighbours.
    outline.applyTransform(AffineTransform::translation(left - bounds.getX(), baseline));

    // Ink sits on the surface: a hair of darkening below it keeps it crisp on any ground.
    print(outline, style.colour, Colours::black.withAlpha(0.35f));
}

//==== soft shadows, rendered at picture resolution

// Three box blurs approximate a Gaussian of the given radius.
void blurMask(Image& mask, int radius)
{
    // With radius 0 the window is one pixel wide and the passes would change nothing; the shape
    // keeps its hard edge.
    if (radius < 1)
        return;
    const int w = mask.getWidth(), h = mask.getHeight();
    // The mask must be single-channel: the loops below treat a pixel as one byte of coverage.
    Image::BitmapData data(mask, Image::BitmapData::readWrite);
    // Both buffers are as long as the longer side, so they serve rows and columns alike; blurLine
    // is told how many entries count.
    std::vector<float> line((size_t)jmax(w, h)), out(line.size());

    auto blurLine = [&](int n)
    {
        for (int pass = 0; pass < 3; ++pass)
        {
            // Starts with the window centred on entry 0. Positions outside the line read the
            // nearest end value, so the divisor stays 2 * radius + 1 and the ends are not
            // darkened.
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += line[(size_t)jlimit(0, n - 1, i)];
            for (int i = 0; i < n; ++i)
            {
                out[(size_t)i] = sum / (float)(2 * radius + 1);
                // Moves the window one step: the entry coming in on the right is added and the one
                // leaving on the left is taken off, so the cost does not depend on the radius.
                // Both must be clamped like the starting sum, or the sum would drift.
                sum += line[(size_t)jlimit(0, n - 1, i + radius + 1)] -
                       line[(size_t)jlimit(0, n - 1, i - radius)];
            }
            // The output becomes the input of the next pass. After the last swap the result is in
            // line, where the loops below pick it up.
            std::swap(line, out);
        }
    };

    // Rows first, then columns over the blurred rows: two one-dimensional blurs give the
    // two-dimensional one.
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            line[(size_t)x] = *data.getPixelPointer(x, y);
        blurLine(w);
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer(x, y) = (uint8)jlimit(0, 255, roundToInt(line[(size_t)x]));
    }
    for (int x = 0; x < w; ++x)
    {
        for (int y = 0; y < h; ++y)
            line[(size_t)y] = *data.getPixelPointer(x, y);
        blurLine(h);
        for (int y = 0; y < h; ++y)
            *data.getPixelPointer(x, y) = (uint8)jlimit(0, 255, roundToInt(line[(size_t)y]));
    }
}

// Draws a single-channel mask in picture pixels through an art-unit context.
void drawMask(Graphics& g, const Image& mask, Point<int> pixelOrigin, Colour colour)
{
    // Puts the transform and the colour back at the end, so the caller goes on drawing in art
    // units.
    Graphics::ScopedSaveState state(g);
    // Cancels the scale drawPanel has set, so one mask pixel falls on one picture pixel and the
    // blurred mask is not resampled.
    g.addTransform(AffineTransform::scale(1.0f / kPixelsPerUnit));
    g.setColour(colour);
    // The last argument makes the mask act as a stencil: the current colour is laid down in
    // proportion to the mask's coverage.
    g.drawImageAt(mask, pixelOrigin.x, pixelOrigin.y, true);
}

// A soft shadow of shape, moved by (dx, dy) art units and blurred by blur art units.
void dropShadow(Graphics& g, const Path& shape, float dx, float dy, float blur, Colour colour)
{
    // Works on a copy, as callers go on to fill the same shape in its own place.
    auto pixels = shape;
    // The move comes before the scaling, so dx and dy count in art units: 1.5 moves the shadow by
    // 3 picture pixels.
    pixels.applyTransform(AffineTransform::translation(dx, dy).scaled(kPixelsPerUnit));
    // At two pixels per unit the box radius in pixels equals the blur in units, rounded: a blur of
    // 4 gives 4.
    const int radius = roundToInt(blur * kPixelsPerUnit / 2.0f);
    // Room for the three blur passes and the antialiased edge: radius 4 adds 14 pixels on each
    // side. With less, the shadow would end in a straight cut.
    const auto area = pixels.getBounds().getSmallestIntegerContainer().expanded(3 * radius + 2);
    Image mask(Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // The inner scope ends this context before blurMask opens the pixels of the same image.
        Graphics mg(mask);
        mg.setColour(Colours::white);
        // Moves the area's corner to the mask's origin; drawMask below puts the mask back at the
        // area's position.
        mg.fillPath(pixels, AffineTransform::translation((float)-area.getX(), (float)-area.getY()));
    }
    blurMask(mask, radius);
    drawMask(g, mask, area.getPosition(), colour);
}

// The shadow the upper-left rim of a recess throws onto its floor.
void innerShadow(Graphics& g, const Path& recess, float dx, float dy, float blur, Colour colour)
{
    auto pixels = recess;
    pixels.applyTransform(AffineTransform::scale(kPixelsPerUnit));
    const int radius = roundToInt(blur * kPixelsPerUnit / 2.0f);
    // The margin here is not empty as in dropShadow but becomes filled surround, the material the
    // blur spreads into the recess. At the border of the mask blurMask repeats the edge value, as
    // if the surround went on.
    const auto area = pixels.getBounds().getSmallestIntegerContainer().expanded(3 * radius + 8);
    Image mask(Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // Single-channel images hold coverage only: fill everything but the moved shape.
        Graphics mg(mask);
        Path hole = pixels;
        // Moving the hole down and to the right leaves a filled strip along the recess's
        // upper-left inside. An offset of (2, 3.5) units makes it 4 pixels wide and 7 high.
        hole.applyTransform(AffineTransform::translation(dx * kPixelsPerUnit - (float)area.getX(),
                                                         dy * kPixelsPerUnit - (float)area.getY()));
        Path outside;
        outside.addRectangle(mask.getBounds().toFloat());
        outside.addPath(hole);
        // With the even-odd rule the area covered by both the rectangle and the hole counts twice
        // and stays empty; the rest is filled.
        outside.setUsingNonZeroWinding(false);
        mg.setColour(Colours::white);
        mg.fillPath(outside);
    }
    blurMask(mask, radius);
    Graphics::ScopedSaveState state(g);
    // Clips to the recess in its real place, so the blurred surround cannot darken the plate
    // outside it. This stands before drawMask because the path is in art units.
    g.reduceClipRegion(recess);
    drawMask(g, mask, area.getPosition(), colour);
}

Path circle(float x, float y, float r)
{
    Path p;
    p.addEllipse(x - r, y - r, 2 * r, 2 * r);
    return p;
}

Path roundedRect(Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

// Bridges the layout tables' own rectangle type to the one the drawing calls take.
Rectangle<float> toRect(const layout::Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

// A thin edge, lit where it faces the light: top and left for a raised part, bottom and right
// for a recess.
void bevelEdge(Graphics& g, const Path& outline, float thickness, Colour lit, Colour dark, bool raised)
{
    // The gradient runs from the upper-left to the lower-right corner of the bounds. Swapping its
    // two end colours is the whole difference between a raised part and a recess.
    const auto b = outline.getBounds();
    ColourGradient grad(raised ? lit : dark, b.getX(), b.getY(), raised ? dark : lit, b.getRight(),
                        b.getBottom(), false);
    // Halfway, where the edge faces neither towards the light nor away from it, the line fades to
    // a faint mean of both colours.
    grad.addColour(0.5, lit.interpolatedWith(dark, 0.5f).withMultipliedAlpha(0.4f));
    g.setGradientFill(grad);
    g.strokePath(outline, PathStrokeType(thickness));
}

//==== the panel

void drawPanelBase(Graphics& g)
{
    // Must be drawn first: the fill is opaque and covers the whole art area.
    const Rectangle<float> all{0.0f, 0.0f, layout::kArtWidth, layout::kArtHeight};

    // Anodised black, a touch warmer and lighter where the light falls.
    ColourGradient base(kPanelBlack.brighter(0.12f), 0.0f, 0.0f, kPanelBlack.darker(0.35f), all.getRight(),
                        all.getBottom(), false);
    base.addColour(0.45, kPanelBlack);
    g.setGradientFill(base);
    g.fillRect(all);

    // Broad, soft sheen of a matte surface.
    ColourGradient sheen(Colours::white.withAlpha(0.045f), 520.0f, 60.0f, Colours::white.withAlpha(0.0f),
                         520.0f, 900.0f, true);
    // The gradient is radial and reaches zero 840 units from its centre at (520, 60), so it leaves
    // no edge of its own on the panel.
    g.setGradientFill(sheen);
    g.fillRect(all);

    // The sheet's own edges: a lit chamfer above and left, a dark one below and right.
    g.setColour(Colours::white.withAlpha(0.10f));
    g.fillRect(0.0f, 0.0f, all.getWidth(), 2.0f);
    g.fillRect(0.0f, 0.0f, 1.5f, all.getHeight());
    g.setColour(Colours::black.withAlpha(0.55f));
    g.fillRect(0.0f, all.getBottom() - 2.5f, all.getWidth(), 2.5f);
    g.fillRect(all.getRight() - 2.0f, 0.0f, 2.0f, all.getHeight());
}

void drawRackEars(Graphics& g)
{
    // The same code draws both ears; the one at x = 0 folds at its right edge, the other at its
    // left edge.
    for (const float earX : {0.0f, kRightEarX})
    {
        const Rectangle<float> ear{earX, 0.0f, kEarWidth, layout::kArtHeight};

        // The ears are bent back from the face: a fold line where they meet it.
        const float foldX = earX == 0.0f ? ear.getRight() : ear.getX();
        // Both ends are transparent, so the 8-unit band blends into the panel. The dark stop lies
        // 0.4 units left of the fold and the light one 0.8 units right of it, in the same order on
        // both ears because they share one lamp.
        ColourGradient fold(Colours::black.withAlpha(0.0f), foldX - 4.0f, 0.0f,
                            Colours::black.withAlpha(0.0f), foldX + 4.0f, 0.0f, false);
        fold.addColour(0.45, Colours::black.withAlpha(0.4f));
        fold.addColour(0.6, Colours::white.withAlpha(0.07f));
        g.setGradientFill(fold);
        g.fillRect(foldX - 4.0f, 0.0f, 8.0f, layout::kArtHeight);

        // Mounting slots: through the sheet, the dark of the rack behind.
        for (const float slotY : {118.0f, 385.5f, 653.0f})
        {
            // A corner radius of 12.5, half the slot's height, gives fully round ends. The three
            // slots are evenly spaced, 267.5 units apart.
            const Rectangle<float> slot{ear.getCentreX() - 22.0f, slotY - 12.5f, 44.0f, 25.0f};
            const auto hole = roundedRect(slot, 12.5f);
            g.setColour(Colour(0xff050506));
            g.fillPath(hole);
            // Rack rail seen through the slot, lit from above.
            {
                // The clip keeps the square rail inside the round slot. It ends with this scope,
                // before bevelEdge, whose line also lies partly outside the hole.
                Graphics::ScopedSaveState state(g);
                g.reduceClipRegion(hole);
                ColourGradient rail(Colour(0xff2a2b2e), slot.getX(), slot.getY() + 6.0f, Colour(0xff0b0b0c),
                                    slot.getX(), slot.getBottom(), false);
                g.setGradientFill(rail);
                // The rail starts 4 units below the slot's top, leaving a strip of the darker hole
                // above it.
                g.fillRect(slot.withTrimmedTop(4.0f));
                innerShadow(g, hole, 2.0f, 3.5f, 4.0f, Colours::black.withAlpha(0.9f));
            }
            bevelEdge(g, hole, 1.3f, Colours::white.withAlpha(0.22f), Colours::black.withAlpha(0.7f), false);
        }
    }
}

// Leaves the picture itself untouched: legend() takes the context for form's sake and sends the
// text to printedInk. The same holds for the legends in the section functions below.
void drawTitle(Graphics& g)
{
    const float y = 103.0f;
    legend(g, "VORLANTHUS", 208.0f, y, {34.0f, true, Colour(0xfff1f1ee), 0.06f, 0.0f, Align::left});
    legend(g, "2000", 459.0f, y, {34.0f, false, Colour(0xfff1f1ee), 0.04f, 0.0f, Align::left});
    // The device's kind, smaller, on the same line.
    legend(g, "DIGITAL REVERBERATOR", 560.0f, y, {17.0f, true, Colour(0xffb9c6da), 0.14f, 0.0f, Align::left});
    legend(g, "FALLOWCREST", 1598.0f, y, {17.0f, true, Colour(0xffc9cac6), 0.3f, 0.0f, Align::centre});
}

void drawScrewRecesses(Graphics& g)
{
    for (const auto& screw : layout::screws)
    {
        // A radius of 19.5 leaves 2.5 units of recess round the 17-unit ring that geometryOverlay
        // draws for a screw.
        const auto hole = circle(screw.x, screw.y, 19.5f);
        g.setColour(Colour(0xff070708));
        g.fillPath(hole);
        innerShadow(g, hole, 1.5f, 2.5f, 4.0f, Colours::black.withAlpha(0.85f));
        bevelEdge(g, hole, 1.2f, Colours::white.withAlpha(0.2f), Colours::black.withAlpha(0.8f), false);
    }
}

void drawPlate(Graphics& g, Rectangle<float> plate, const String& title)
{
    const auto shape = roundedRect(plate, 5.0f);
    // The shadow goes down before the plate is filled, so that just the part beyond the plate's
    // edge remains visible.
    dropShadow(g, shape, 1.0f, 2.0f, 3.0f, Colours::black.withAlpha(0.75f));

    ColourGradient paint(kPlateBlue.brighter(0.10f), plate.getX(), plate.getY(), kPlateBlue.darker(0.18f),
                         plate.getRight(), plate.getBottom(), false);
    g.setGradientFill(paint);
    g.fillPath(shape);

    // Satin finish: a faint broad highlight.
    ColourGradient satin(Colours::white.withAlpha(0.06f), plate.getX() + plate.getWidth() * 0.25f,
                         plate.getY(), Colours::white.withAlpha(0.0f),
                         plate.getX() + plate.getWidth() * 0.25f, plate.getBottom(), false);
    // Both ends of the gradient have the same x, so it fades straight down from the plate's top to
    // its bottom.
    g.setGradientFill(satin);
    g.fillPath(shape);

    bevelEdge(g, roundedRect(plate.reduced(0.6f), 4.5f), 1.2f, Colours::white.withAlpha(0.35f),
              Colours::black.withAlpha(0.45f), true);

    legend(g, title, plate.getCentreX(), kSectionTitleY, {kSectionTitleHeight, true, kInkOnBlack, 0.22f});
}

// A thin printed box with its title set into the top line.
void legendBox(Graphics& g, Rectangle<float> box, const String& title, float titleX)
{
    // Height, weight and tracking must equal those of the legend() call at the end, or the gap
    // would not fit the title.
    const auto font = legendFont(kBoxTitleHeight, true, 1.0f, 0.08f);
    // Measures the ink and adds 6 units of air on each side. A title 90 wide at x = 177 gives a
    // gap from 126 to 228; uneven values are rounded outwards, so the line never moves closer to
    // the letters.
    const float titleWidth = textOutline(title, font).getBounds().getWidth() + 12.0f;
    // The line runs round from the title's right to its left, leaving the gap the title sits in.
    const float corner = 4.0f, gapLeft = std::floor(titleX - titleWidth * 0.5f),
                gapRight = std::ceil(titleX + titleWidth * 0.5f);
    // An open path, clockwise from the gap's right end to its left end. The gap has to lie between
    // the two upper corners; a wider title would make the line double back on itself.
    Path lines;
    lines.startNewSubPath(gapRight, box.getY());
    lines.lineTo(box.getRight() - corner, box.getY());
    lines.quadraticTo(box.getRight(), box.getY(), box.getRight(), box.getY() + corner);
    lines.lineTo(box.getRight(), box.getBottom() - corner);
    lines.quadraticTo(box.getRight(), box.getBottom(), box.getRight() - corner, box.getBottom());
    lines.lineTo(box.getX() + corner, box.getBottom());
    lines.quadraticTo(box.getX(), box.getBottom(), box.getX(), box.getBottom() - corner);
    lines.lineTo(box.getX(), box.getY() + corner);
    lines.quadraticTo(box.getX(), box.getY(), box.getX() + corner, box.getY());
    lines.lineTo(gapLeft, box.getY());
    Path stroke;
    // The list of markings holds filled outlines, without a line width, so the line is turned into
    // the outline of its stroke.
    PathStrokeType(1.6f).createStrokedPath(stroke, lines);
    print(stroke, kInkOnPlate.withAlpha(0.92f));
    legend(g, title, titleX, box.getY(), {kBoxTitleHeight, true, kInkOnPlate, 0.08f});
}

// A black cap with sloped sides, lit from the upper left; the legend is printed on its top face.
void drawKeyCap(Graphics& g, Rectangle<float> r, float corner, const String& label, float labelHeight)
{
    const auto outline = roundedRect(r, corner);
    dropShadow(g, outline, 1.5f, 3.0f, 4.0f, Colours::black.withAlpha(0.7f));

    // Skirt: the sides seen around the top face.
    g.setColour(Colour(0xff0d0d0f));
    g.fillPath(outline);
    // The top face is inset unevenly, least at the top and most at the bottom, so the front side
    // shows widest. A cap of 60 x 50 gets a face of 50 x 38.5.
    const auto face =
        r.withTrimmedLeft(5.0f).withTrimmedRight(5.0f).withTrimmedTop(3.5f).withTrimmedBottom(8.0f);
    {
        Graphics::ScopedSaveState state(g);
        // The four sides are drawn with sharp outer corners; the clip gives them the cap's rounded
        // ones.
        g.reduceClipRegion(outline);
        // Fills one side as a quadrilateral; the corners must come in order round it, or it would
        // cross itself.
        auto side = [&](Point<float> a, Point<float> b, Point<float> c, Point<float> d, Colour colour)
        {
            Path p;
            p.startNewSubPath(a);
            p.lineTo(b);
            p.lineTo(c);
            p.lineTo(d);
            p.closeSubPath();
            g.setColour(colour);
            g.fillPath(p);
        };
        // The sides differ by how they face the lamp: top lightest, then left, right and bottom
        // darkest.
        side(r.getTopLeft(), r.getTopRight(), face.getTopRight(), face.getTopLeft(), Colour(0xff45464c));
        side(r.getTopLeft(), face.getTopLeft(), face.getBottomLeft(), r.getBottomLeft(), Colour(0xff2e2f34));
        side(r.getTopRight(), r.getBottomRight(), face.getBottomRight(), face.getTopRight(),
             Colour(0xff161619));
        side(r.getBottomLeft(), face.getBottomLeft(), face.getBottomRight(), r.getBottomRight(),
             Colour(0xff0a0a0b));
        // Soften the facet seams a little.
        ColourGradient falloff(Colours::transparentBlack, r.getX(), r.getY(), Colours::black.withAlpha(0.25f),
                               r.getRight(), r.getBottom(), false);
        g.setGradientFill(falloff);
        g.fillRect(r);
    }
    g.setColour(Colours::black.withAlpha(0.8f));
    g.strokePath(outline, PathStrokeType(1.0f));

    // Top face, very slightly dished: darker towards the upper left rim, which shades it.
    const auto facePath = roundedRect(face, corner * 0.8f);
    ColourGradient top(Colour(0xff2c2d32), face.getX(), face.getY(), Colour(0xff1d1e21), face.getRight(),
                       face.getBottom(), false);
    g.setGradientFill(top);
    g.fillPath(facePath);
    ColourGradient dish(Colours::white.withAlpha(0.05f), face.getCentreX() + 4.0f, face.getCentreY() + 5.0f,
                        Colours::transparentWhite, face.getCentreX() + 4.0f, face.getY() - 4.0f, true);
    // The dish's light centre lies 4 units right of and 5 below the middle of the face, which
    // leaves the upper-left part the darker one.
    g.setGradientFill(dish);
    g.fillPath(facePath);
    g.setColour(Colours::white.withAlpha(0.13f));
    g.strokePath(facePath, PathStrokeType(0.8f));
    // Rim of light along the top edge of the face.
    g.setColour(Colours::white.withAlpha(0.22f));
    // Runs between the rounded corners: a face 50 wide with corner 4 gets a line of 42.
    g.fillRect(face.getX() + corner, face.getY() - 0.6f, face.getWidth() - 2 * corner, 1.0f);

    // The reverb section's buttons pass an empty label with height 0, so text must not be laid out
    // for them. A label may use the face's width less 4 units on each side.
    if (label.isNotEmpty())
        legend(
            g, label, face.getCentreX(), face.getCentreY() + 0.5f,
            {labelHeight, true, Colour(0xfff4f4f2), label.length() > 1 ? 0.06f : 0.0f, face.getWidth() - 8});
}

// An unlit LED: a tinted dome in a black bezel.
void drawUnlitLed(Graphics& g, float x, float y, Colour tint)
{
    // Built from the outside in, each disc covering the middle of the one before: bezel 9.6, dark
    // gap 8.0, dome 7.4.
    dropShadow(g, circle(x, y, 9.6f), 0.6f, 1.2f, 2.0f, Colours::black.withAlpha(0.6f));
    ColourGradient bezel(Colour(0xff3a3b40), x - 8.0f, y - 8.0f, Colour(0xff050506), x + 8.0f, y + 8.0f,
                         false);
    g.setGradientFill(bezel);
    g.fillPath(circle(x, y, 9.6f));
    g.setColour(Colour(0xff030303));
    g.fillPath(circle(x, y, 8.0f));
    // The tint is dimmed to 42 % brightness and a little less colour, so that an unlit LED still
    // shows its colour but stands back from a lit one.
    const Colour dome = tint.withMultipliedBrightness(0.42f).withMultipliedSaturation(0.8f);
    ColourGradient body(dome.brighter(0.5f), x - 2.5f, y - 2.5f, dome.darker(0.8f), x + 6.0f, y + 6.0f, true);
    g.setGradientFill(body);
    g.fillPath(circle(x, y, 7.4f));
    g.setColour(Colours::white.withAlpha(0.38f));
    g.fillEllipse(x - 4.6f, y - 5.2f, 4.2f, 3.0f);
    g.setColour(Colours::white.withAlpha(0.07f));
    g.drawEllipse(x - 7.4f, y - 7.4f, 14.8f, 14.8f, 0.6f);
}

// A recessed dark window frame around a display.
void drawWindowBezel(Graphics& g, Rectangle<float> opening, float frame)
{
    const auto outer = roundedRect(opening.expanded(frame), 4.0f);
    dropShadow(g, outer, 0.8f, 1.6f, 2.5f, Colours::black.withAlpha(0.6f));
    ColourGradient body(Colour(0xff2b2c31), opening.getX(), opening.getY() - frame, Colour(0xff0c0c0e),
                        opening.getX(), opening.getBottom() + frame, false);
    g.setGradientFill(body);
    g.fillPath(outer);
    // The line's centre lies 0.6 inside the frame's outer edge and its half width is 0.5, so it
    // stays just within the frame.
    bevelEdge(g, roundedRect(opening.expanded(frame - 0.6f), 3.5f), 1.0f, Colours::white.withAlpha(0.22f),
              Colours::black.withAlpha(0.6f), true);
    // The hole is one unit larger than the opening on each side. drawProgramSection makes its bar
    // between two windows taller by the same unit to cover it.
    const auto hole = roundedRect(opening.expanded(1.0f), 2.0f);
    g.setColour(Colour(0xff1a0302));
    g.fillPath(hole);
    innerShadow(g, hole, 1.5f, 2.5f, 4.0f, Colours::black.withAlpha(0.8f));
}

// The inner shadow goes over the floor and the edge comes last, since the shadow would otherwise
// darken the lit part of the edge.
void drawRoundRecess(Graphics& g, float x, float y, float r)
{
    const auto hole = circle(x, y, r);
    g.setColour(Colour(0xff040405));
    g.fillPath(hole);
    innerShadow(g, hole, 1.5f, 2.5f, 4.0f, Colours::black.withAlpha(0.9f));
    bevelEdge(g, hole, 1.2f, Colours::white.withAlpha(0.26f), Colours::black.withAlpha(0.75f), false);
}

//==== PROGRAM section

void drawProgramSection(Graphics& g)
{
    // Program list.
    const Rectangle<float> listBox{104.0f, 160.0f, 146.0f, 248.0f};
    legendBox(g, listBox, "PROGRAMS", listBox.getCentreX());
    const char* programs[] = {"1.HALLS",       "2.PLATES",      "3.CHAMBERS",
                              "4.RICH PLATES", "5.RICH SPLITS", "6.INVERSE ROOMS"};
    // Rows lie 35 units apart, from 190 to 365. A name starts 7 units inside the box and may be
    // 128 wide, so it ends at least 11 units before the box's right line.
    for (int i = 0; i < 6; ++i)
        legend(g, programs[i], listBox.getX() + 7.0f, 190.0f + 35.0f * (float)i,
               {18.0f, true, kInkOnPlate, 0.0f, listBox.getWidth() - 18.0f, Align::left});
    legend(g, "VERSION 1.3", listBox.getCentreX(), 437.0f, {kSmallLegendHeight, false, kInkOnPlate, 0.08f});

    // The dark field of RESET and POWER, with the recesses the cylinder buttons stand in.
    const Rectangle<float> field{106.0f, 466.0f, 140.0f, 144.0f};
    const auto fieldShape = roundedRect(field, 4.0f);
    g.setColour(Colour(0xff101012));
    g.fillPath(fieldShape);
    innerShadow(g, fieldShape, 1.0f, 1.8f, 2.5f, Colours::black.withAlpha(0.6f));
    bevelEdge(g, fieldShape, 1.0f, Colours::white.withAlpha(0.28f), Colours::black.withAlpha(0.5f), false);
    drawRoundRecess(g, layout::resetDraw.x, layout::resetDraw.y, 19.5f);
    drawRoundRecess(g, layout::powerDraw.x, layout::powerDraw.y, 24.5f);
    // At most 52 wide from x = 186, both words end by 238, inside the field's right edge at 246.
    legend(g, "RESET", 186.0f, layout::resetDraw.y,
           {kLegendHeight, true, kInkOnBlack, 0.05f, 52.0f, Align::left});
    legend(g, "POWER", 186.0f, layout::powerDraw.y,
           {kLegendHeight, true, kInkOnBlack, 0.05f, 52.0f, Align::left});

    // PROG and REG windows share one bezel.
    const auto windows = toRect(layout::progWin).getUnion(toRect(layout::regWin));
    // The bezel is drawn round both windows as one opening, so the space between them has to be
    // closed again below.
    drawWindowBezel(g, windows, 6.0f);
    g.setColour(Colour(0xff0e0e10));
    // The bar fills the gap from the first window's right edge to the second one's left. It relies
    // on regWin lying to the right of progWin; otherwise its width would be negative.
    g.fillRect(layout::progWin.x + layout::progWin.w, windows.getY() - 1.0f,
               layout::regWin.x - (layout::progWin.x + layout::progWin.w), windows.getHeight() + 2.0f);
    legend(g, "PROG", toRect(layout::progWin).getCentreX(), 270.0f,
           {kLegendHeight, true, kInkOnPlate, 0.12f});
    legend(g, "REG", toRect(layout::regWin).getCentreX(), 270.0f, {kLegendHeight, true, kInkOnPlate, 0.12f});

    for (const auto& key : layout::keys)
    {
        const String label(key.name);
        // A single character is printed at height 27 and longer words at 17, which drawKeyCap
        // squeezes further if the cap is too narrow.
        drawKeyCap(g, toRect(key.rect), 4.0f, label, label.length() == 1 ? 27.0f : 17.0f);
    }
}

//==== REVERBERATION section

void drawKnobArt(Graphics& g, float x, float y)
{
    // Cast shadow of the whole knob on the plate.
    dropShadow(g, circle(x, y, 60.0f), 4.0f, 7.0f, 9.0f, Colours::black.withAlpha(0.8f));
    // A second, tighter shadow close to the rim makes the knob appear to touch the plate; the wide
    // one before it gives it height.
    dropShadow(g, circle(x, y, 60.6f), 1.0f, 2.0f, 2.5f, Colours::black.withAlpha(0.7f));

    // Knurled black skirt.
    ColourGradient skirt(Colour(0xff3a3c42), x, y - 60.6f, Colour(0xff060608), x, y + 60.6f, false);
    skirt.addColour(0.45, Colour(0xff16171a));
    g.setGradientFill(skirt);
    g.fillPath(circle(x, y, 60.6f));
    for (int j = 0; j < 64; ++j)
    {
        // 64 ticks, 5.625 degrees apart. Angles count clockwise from the top, hence sine for x and
        // minus cosine for y; the wedges below use the same convention.
        const float b = (float)j * 2.0f * kPi / 64.0f;
        Line<float> tick(x + 49.0f * std::sin(b), y - 49.0f * std::cos(b), x + 60.0f * std::sin(b),
                         y - 60.0f * std::cos(b));
        g.setColour(Colours::black.withAlpha(0.5f));
        g.drawLine(tick, 1.0f);
    }

    // Blue cap, spun finish: concentric grain and a sheen that sits towards the light.
    const float r = 48.8f;
    const Colour capBlue{0xff2c67c9};
    ColourGradient cap(capBlue.brighter(0.35f), x - 30.0f, y - 36.0f, capBlue.darker(0.55f), x + 32.0f,
                       y + 40.0f, false);
    cap.addColour(0.5, capBlue);
    g.setGradientFill(cap);
    g.fillPath(circle(x, y, r));
    {
        Graphics::ScopedSaveState state(g);
        // The wedges reach 1.2 times the radius, so their straight outer ends fall beyond the cap
        // and this clip gives the round edge.
        g.reduceClipRegion(circle(x, y, r));
        // Anisotropic highlight of a spun surface: bright along the diagonal that points to the light.
        for (int s = 0; s < 180; ++s)
        {
            const float a0 = (float)s * 2.0f * kPi / 180.0f;
            // A wedge spans 2 degrees plus a small overlap, which hides the hairline seams that
            // antialiasing would leave between neighbours.
            const float a1 = a0 + 2.0f * kPi / 180.0f + 0.004f;
            const float mid = (a0 + a1) * 0.5f;
            const float facing = std::cos(2.0f * (mid + kPi * 0.25f)); // 1 at upper left and lower right
            // The power narrows the highlight: facing 0.5 is left with a strength of about 0.18.
            // Negative values, round the other diagonal, become 0.
            const float strength = std::pow(jmax(0.0f, facing), 2.5f);
            // The half away from the lamp gets 45 %: its highlight peaks at an alpha of about
            // 0.05, against 0.11 on the near half.
            const float upper = (std::cos(mid + kPi * 0.25f) > 0.0f) ? 1.0f : 0.45f;
            // Below this the alpha would be under 0.0011, less than one step of an 8-bit channel,
            // so the wedge could not be seen.
            if (strength < 0.01f)
                continue;
            Path wedge;
            wedge.startNewSubPath(x, y);
            wedge.lineTo(x + r * 1.2f * std::sin(a0), y - r * 1.2f * std::cos(a0));
            wedge.lineTo(x + r * 1.2f * std::sin(a1), y - r * 1.2f * std::cos(a1));
            wedge.closeSubPath();
            g.setColour(Colours::white.withAlpha(0.11f * strength * upper));
            g.fillPath(wedge);
        }
        // A fixed seed, started anew for each knob: the three knobs get the same rings, and a new
        // run draws the same picture.
        Random grain(1234);
        for (float ring = 3.0f; ring < r; ring += 0.9f)
        {
            // Ranges from -0.5 to 0.5. Positive values become white rings of at most 0.025 alpha
            // and negative ones black rings of at most 0.035; the minus sign below makes that
            // alpha positive.
            const float shade = grain.nextFloat() - 0.5f;
            g.setColour(shade > 0 ? Colours::white.withAlpha(0.05f * shade)
                                  : Colours::black.withAlpha(-0.07f * shade));
            g.drawEllipse(x - ring, y - ring, 2 * ring, 2 * ring, 0.6f);
        }
        // Soft specular bloom towards the light, darker fall-off on the far side.
        ColourGradient bloom(Colours::white.withAlpha(0.16f), x - 18.0f, y - 22.0f, Colours::transparentWhite,
                             x - 18.0f + 30.0f, y - 22.0f, true);
        // A radial light of radius 30 centred up and to the left, on the side of the lamp.
        g.setGradientFill(bloom);
        g.fillPath(circle(x, y, r));
        ColourGradient falloff(Colours::transparentBlack, x, y, Colours::black.withAlpha(0.25f), x + 34.0f,
                               y + 34.0f, false);
        g.setGradientFill(falloff);
        g.fillPath(circle(x, y, r));
        // Centre dimple left by the spinning.
        ColourGradient dimple(Colours::black.withAlpha(0.25f), x, y, Colours::transparentBlack, x, y + 6.0f,
                              true);
        g.setGradientFill(dimple);
        g.fillPath(circle(x, y, 6.0f));
    }
    // Chamfered rim of the cap.
    bevelEdge(g, circle(x, y, r - 0.8f), 1.6f, Colours::white.withAlpha(0.45f),
              Colours::black.withAlpha(0.5f), true);
}

void drawReverbSection(Graphics& g)
{
    // Frame of the small displays' strip.
    drawWindowBezel(g, toRect(layout::strip), 6.0f);

    // Knob legends, between the displays and the knobs they set.
    struct KnobLegend
    {
        const char* lines[2];
        const char* unit;
        const char* number;
    };
    const KnobLegend knobLegends[] = {
        {{"PRE-", "DELAY"}, "sec", "C1"}, {{"REVERB", "TIME"}, "sec", "C2"}, {{"SIZE", nullptr}, "m", "C3"}};
    const float columnX = 803.0f, columnWidth = 66.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        // Legends and knobs are matched by index, so this list must keep the order of
        // layout::knobs.
        const auto& k = knobLegends[i];
        const float y = layout::knobs[i].y;
        const bool twoLines = k.lines[1] != nullptr;
        // Two lines start at y - 34, so they stand at y - 34 and y - 13 with the unit at y + 9. A
        // single line starts at y - 24 with its unit at y - 2. The number stays at y + 36 in both
        // cases.
        float lineY = y - (twoLines ? 34.0f : 24.0f);
        for (auto* line : k.lines)
            if (line != nullptr)
            {
                legend(g, line, columnX, lineY, {kLegendHeight, true, kInkOnPlate, 0.02f, columnWidth});
                lineY += 21.0f;
            }
        legend(g, k.unit, columnX, lineY + 1.0f, {kLegendHeight, true, kInkOnPlate, 0.0f, columnWidth});
        legend(g, k.number, columnX, y + 36.0f,
               {kSmallLegendHeight, true, Colour(0xffc6d6ef), 0.1f, columnWidth});
    }

    for (const auto& knob : layout::knobs)
        drawKnobArt(g, knob.x, knob.y);

    // The code below relies on the order of layout::leds: 0 is PRE-ECHOES, 1 to 3 DIFFUSION, 4 to
    // 6 the low and 7 to 9 the high RT CONTOUR marks, 10 to 12 ROLLOFF. Reordering the table would
    // put words beside the wrong lamps.
    const Colour ledRed{0xffff281c}, ledYellow{0xffffd62c};

    // PRE-ECHOES.
    legendBox(g, {1000.0f, 150.0f, 160.0f, 104.0f}, "PRE-ECHOES", 1080.0f);
    legend(g, "ON", layout::leds[0].x, layout::leds[0].y - 22.0f, {kSmallLegendHeight, true});

    // DIFFUSION.
    legendBox(g, {1186.0f, 150.0f, 238.0f, 104.0f}, "DIFFUSION", 1305.0f);
    const char* diffusion[] = {"HIGH", "MED", "LOW"};
    for (int i = 0; i < 3; ++i)
        legend(g, diffusion[i], layout::leds[(size_t)(1 + i)].x - 15.0f, layout::leds[(size_t)(1 + i)].y,
               {kSmallLegendHeight, true, kInkOnPlate, 0.02f, 0.0f, Align::right});

    // RT CONTOUR: level marks beside the LEDs, frequencies below the graph the editor draws.
    legendBox(g, {976.0f, 313.0f, 448.0f, 130.0f}, "RT CONTOUR", 1200.0f);
    const char* lowMarks[] = {"X1.5", "X1", "X.5"};
    // The words end 15 units left of the LED's centre, which leaves 5.4 units to its bezel of
    // radius 9.6. The high marks start 14 units to the right instead.
    for (int i = 0; i < 3; ++i)
        legend(g, lowMarks[i], layout::leds[(size_t)(4 + i)].x - 15.0f, layout::leds[(size_t)(4 + i)].y,
               {kSmallLegendHeight, true, kInkOnPlate, 0.0f, 0.0f, Align::right});
    const char* highMarks[] = {"X1", "X.5", "X.25"};
    for (int i = 0; i < 3; ++i)
        legend(g, highMarks[i], layout::leds[(size_t)(7 + i)].x + 14.0f, layout::leds[(size_t)(7 + i)].y,
               {kSmallLegendHeight, true, kInkOnPlate, 0.0f, 0.0f, Align::left});
    legend(g, "100Hz", 1050.0f, 427.0f, {kSmallLegendHeight, true});
    legend(g, "1", 1116.0f, 338.0f, {kSmallLegendHeight, true});
    legend(g, "1kHz", 1116.0f, 427.0f, {kSmallLegendHeight, true});
    legend(g, "10kHz", 1176.0f, 430.0f, {kSmallLegendHeight, true});
    // Buttons 2 and 3 of the table must be the RT CONTOUR pair; their words are centred on the
    // buttons' own rectangles and so follow them when they move.
    const auto& rtLow = layout::buttons[2].rect;
    const auto& rtHigh = layout::buttons[3].rect;
    legend(g, "LOW", rtLow.x + rtLow.w * 0.5f, 423.0f, {kSmallLegendHeight, true});
    legend(g, "HIGH", rtHigh.x + rtHigh.w * 0.5f, 423.0f, {kSmallLegendHeight, true});

    // ROLLOFF.
    legendBox(g, {990.0f, 482.0f, 434.0f, 126.0f}, "ROLLOFF", 1200.0f);
    const char* rolloff[] = {"LOW", "MED", "HIGH"};
    for (int i = 0; i < 3; ++i)
        legend(g, rolloff[i], layout::leds[(size_t)(10 + i)].x, 592.0f, {kSmallLegendHeight, true});

    // LED 1, the HIGH mark of DIFFUSION, is the yellow one; composite() makes the same exception
    // when it lights them.
    for (size_t i = 0; i < layout::leds.size(); ++i)
        drawUnlitLed(g, layout::leds[i].x, layout::leds[i].y, i == 1 ? ledYellow : ledRed);

    // These caps carry no text, so the label is empty and its height unused.
    for (const auto& button : layout::buttons)
        drawKeyCap(g, toRect(button.rect), 5.0f, {}, 0.0f);
}

//==== AUDIO section

void drawRoundButton(Graphics& g, float x, float y)
{
    // The recess is 2.5 units larger than the button, which leaves a dark ring round it.
    drawRoundRecess(g, x, y, layout::kRoundButtonDrawRadius + 2.5f);
    const float r = layout::kRoundButtonDrawRadius;
    dropShadow(g, circle(x, y, r - 1.0f), 1.0f, 2.5f, 3.0f, Colours::black.withAlpha(0.9f));
    ColourGradient side(Colour(0xff2d2e33), x - r, y - r, Colour(0xff060607), x + r * 0.6f, y + r, false);
    g.setGradientFill(side);
    g.fillPath(circle(x, y, r));
    // Domed top face.
    const float top = r - 4.0f;
    ColourGradient dome(Colour(0xff3b3c42), x - top * 0.4f, y - top * 0.5f, Colour(0xff0e0e10),
                        x + top * 0.7f, y + top * 0.8f, true);
    g.setGradientFill(dome);
    // The top face is smaller than the button and sits 0.8 units higher, so more of the side shows
    // below than above.
    g.fillPath(circle(x, y - 0.8f, top));
    g.setColour(Colours::black.withAlpha(0.7f));
    g.drawEllipse(x - r, y - r, 2 * r, 2 * r, 0.9f);
    Path arc;
    // Angles in radians, clockwise from the top: from -2.3 to -0.2 the arc covers the left and
    // upper-left rim, where the lamp strikes it.
    arc.addCentredArc(x, y - 0.8f, top - 1.0f, top - 1.0f, 0.0f, -2.3f, -0.2f, true);
    g.setColour(Colours::white.withAlpha(0.25f));
    g.strokePath(arc, PathStrokeType(1.2f, PathStrokeType::curved, PathStrokeType::rounded));
    ColourGradient spot(Colours::white.withAlpha(0.18f), x - 6.0f, y - 8.0f, Colours::transparentWhite,
                        x - 6.0f, y + 2.0f, true);
    g.setGradientFill(spot);
    g.fillEllipse(x - 16.0f, y - 17.0f, 20.0f, 16.0f);
}

void drawFaderSlot(Graphics& g, float x, const String& title)
{
    legend(g, title, x, 158.0f, {kSmallLegendHeight, true, kInkOnPlate, 0.03f, 100.0f});

    // Scale: 10 9 8 6 5 4 3 2 0, at the positions of the cap's centre.
    const int printed[] = {10, 9, 8, 6, 5, 4, 3, 2, 0};
    // 7 and 1 are missing here, so those positions get neither lines nor a number, although the
    // table is indexed by value and holds a y for the ones in use.
    for (int value : printed)
    {
        const float y = layout::tickY[(size_t)value];
        Path marks;
        // The left line runs from x - 40 to x - 10 and the right one from x + 10 to x + 26, which
        // keeps 20 units clear for the slot. Both are 1.8 thick, centred on the tick, and go into
        // one outline.
        marks.addRectangle(x - 40.0f, y - 0.9f, 30.0f, 1.8f);
        marks.addRectangle(x + 10.0f, y - 0.9f, 16.0f, 1.8f);
        print(marks, kInkOnPlate);
        legend(g, String(value), x - 45.0f, y,
               {kSmallLegendHeight, true, kInkOnPlate, 0.0f, 0.0f, Align::right});
    }

    // The slot goes 17 units beyond the marks for 10 and 0, hence the 34 added to the height. It
    // counts on 10 lying above 0, that is, at the smaller y.
    const Rectangle<float> slot{x - 4.5f, layout::tickY[10] - 17.0f, 9.0f,
                                layout::tickY[0] - layout::tickY[10] + 34.0f};
    const auto slotShape = roundedRect(slot, 4.5f);
    g.setColour(Colour(0xff020203));
    g.fillPath(slotShape);
    innerShadow(g, slotShape, 1.0f, 2.0f, 2.5f, Colours::black);
    bevelEdge(g, slotShape, 1.0f, Colours::white.withAlpha(0.3f), Colours::black.withAlpha(0.7f), false);
}

void drawAudioSection(Graphics& g)
{
    // Black meter plate.
    const Rectangle<float> meterPlate{1472.0f, 150.0f, 160.0f, 330.0f};
    const auto plateShape = roundedRect(meterPlate, 4.0f);
    dropShadow(g, plateShape, 0.8f, 1.6f, 2.5f, Colours::black.withAlpha(0.6f));
    ColourGradient plateFill(Colour(0xff1c1c1f), meterPlate.getX(), meterPlate.getY(), Colour(0xff0c0c0d),
                             meterPlate.getRight(), meterPlate.getBottom(), false);
    g.setGradientFill(plateFill);
    g.fillPath(plateShape);
    bevelEdge(g, roundedRect(meterPlate.reduced(0.6f), 3.5f), 1.0f, Colours::white.withAlpha(0.22f),
              Colours::black.withAlpha(0.6f), true);

    // From top to bottom, in the order of layout::meterY; the colours below are chosen by the same
    // index.
    const char* meterLegends[] = {"OVERLOAD", "+12", "+9", "+6",  "+3",  "0dB",
                                  "-3",       "-6",  "-9", "-18", "-24", "-30"};
    const float middle = (layout::meterX[0] + layout::meterX[1]) * 0.5f;
    for (size_t k = 0; k < 12; ++k)
    {
        legend(g, meterLegends[k], middle, layout::meterY[k],
               {kLegendHeight, true, kInkOnBlack, 0.0f, 72.0f});
        // OVERLOAD and +12 are red, +9 to +3 yellow, and 0dB and below green. composite() lights
        // the rows with the same limits.
        const Colour tint = k < 2 ? Colour(0xffff241c) : k < 5 ? Colour(0xffffd628) : Colour(0xff46ff5a);
        for (float x : layout::meterX)
            drawUnlitLed(g, x, layout::meterY[k], tint);
    }
    legend(g, "LEVEL", middle, 466.0f, {kSmallLegendHeight, true, kInkOnBlack, 0.2f});

    // Input mode rows between the triangles the editor lights.
    const char* modes[] = {"STEREO", "LEFT MONO", "L+R MONO"};
    // triBase is the foot of a triangle 17.5 high, as geometryOverlay draws it, so 8 units above
    // it is close to the triangle's middle.
    for (size_t i = 0; i < 3; ++i)
        legend(g, modes[i], (layout::kTriLeftX + layout::kTriRightX) * 0.5f, layout::triBase[i] - 8.0f,
               {kSmallLegendHeight, true, kInkOnPlate, 0.0f, 76.0f});

    const float mixMiddle = (layout::mixUpButton.x + layout::mixDownButton.x) * 0.5f;
    legend(g, "INPUT", mixMiddle, 580.0f, {kSmallLegendHeight, true, kInkOnPlate, 0.04f, 50.0f});
    legend(g, "MIX", mixMiddle, 598.0f, {kSmallLegendHeight, true, kInkOnPlate, 0.04f, 50.0f});
    for (const auto* button :
         {&layout::mixUpButton, &layout::mixDownButton, &layout::inputMuteButton, &layout::reverbStopButton})
        drawRoundButton(g, button->x, button->y);

    drawFaderSlot(g, layout::kInputLevelFaderX, "INPUT LEVEL");
    drawFaderSlot(g, layout::kOutputMixFaderX, "OUTPUT MIX");
    legend(g, "INPUT MUTE", layout::inputMuteButton.x, 547.0f,
           {kSmallLegendHeight, true, kInkOnPlate, 0.03f, 106.0f});
    legend(g, "REVERB STOP", layout::reverbStopButton.x, 547.0f,
           {kSmallLegendHeight, true, kInkOnPlate, 0.03f, 106.0f});

    // Output trims, set with a screwdriver through a collar in the plate.
    for (const auto* trim : {&layout::trimL, &layout::trimR})
    {
        // The collar's radius of 15.5 leaves 3.3 units round the trim, which geometryOverlay marks
        // with a radius of 12.2.
        const auto collar = circle(trim->x, trim->y, 15.5f);
        g.setColour(Colour(0xff0a0a0c));
        g.fillPath(collar);
        innerShadow(g, collar, 1.0f, 2.0f, 3.0f, Colours::black.withAlpha(0.9f));
        bevelEdge(g, collar, 1.2f, Colours::white.withAlpha(0.3f), Colours::black.withAlpha(0.7f), false);
    }
    const float trimX = layout::trimL.x;
    legend(g, "L", trimX, layout::trimL.y - 27.0f, {kLegendHeight, true});
    legend(g, "OUT", trimX, 330.0f, {kSmallLegendHeight, true, kInkOnPlate, 0.04f, 60.0f});
    legend(g, "LEVEL", trimX, 348.0f, {kSmallLegendHeight, true, kInkOnPlate, 0.04f, 60.0f});
    legend(g, "R", trimX, layout::trimR.y + 27.0f, {kLegendHeight, true});
    // Set level with the faders' 0 mark, so it reads as the lower end of the scale.
    legend(g, "DRY", trimX, layout::tickY[0], {kSmallLegendHeight, true, kInkOnPlate, 0.06f, 60.0f});
}

//==== finish

// Fine grain of the anodised surface; kept faint and coarse enough that the picture compresses well.
void addGrain(Image& image, Rectangle<int> area, float amount, uint32 seed)
{
    // The seed is fixed, so repeated runs give the same grain and the picture file does not change
    // without a reason.
    Random random((int64)seed);
    Image::BitmapData data(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                           Image::BitmapData::readWrite);
    // Works in blocks of 2 x 2 pixels, one art unit at the picture's scale.
    for (int y = 0; y < data.height; y += 2)
        for (int x = 0; x < data.width; x += 2)
        {
            // With an amount of 1.6 the value lies between -1.6 and 1.6 and rounds to a whole
            // number from -2 to 2; blocks that get 0 are skipped.
            const int delta = roundToInt((random.nextFloat() - 0.5f) * 2.0f * amount);
            if (delta == 0)
                continue;
            // The inner limits cut off the block at the right and bottom border when a side has an
            // odd number of pixels.
            for (int dy = 0; dy < 2 && y + dy < data.height; ++dy)
                for (int dx = 0; dx < 2 && x + dx < data.width; ++dx)
                {
                    // The cast requires an ARGB image. The same step is added to red, green and
                    // blue, so the brightness changes and the hue hardly does; alpha stays.
                    auto* p = (PixelARGB*)data.getPixelPointer(x + dx, y + dy);
                    p->setARGB(p->getAlpha(), (uint8)jlimit(0, 255, p->getRed() + delta),
                               (uint8)jlimit(0, 255, p->getGreen() + delta),
                               (uint8)jlimit(0, 255, p->getBlue() + delta));
                }
        }
}

// Light falls off away from the lamp, above the unit's left half, as in a photograph.
void drawLightFalloff(Graphics& g)
{
    const Rectangle<float> all{0.0f, 0.0f, layout::kArtWidth, layout::kArtHeight};
    // lightFalloffAt repeats this centre, end point and middle stop as a formula for the ink,
    // which is not in the picture and so is not darkened here. Change both together.
    ColourGradient falloff(Colours::transparentBlack, 760.0f, 120.0f, Colours::black.withAlpha(0.26f),
                           2300.0f, 900.0f, true);
    falloff.addColour(0.45, Colours::black.withAlpha(0.05f));
    g.setGradientFill(falloff);
    g.fillRect(all);
}

// Faint uneven sheen of a real surface: a coarse random field, resampled smooth.
void drawMottling(Graphics& g)
{
    Random random(20001);
    // 136 x 52 random pixels are stretched over the whole art area; the smooth resampling turns
    // them into soft patches about 15 units wide.
    Image field(Image::ARGB, 136, 52, true, SoftwareImageType());
    for (int y = 0; y < field.getHeight(); ++y)
        for (int x = 0; x < field.getWidth(); ++x)
        {
            const float v = random.nextFloat() - 0.5f;
            // v lies between -0.5 and 0.5, so white reaches an alpha of 0.0125 and black 0.025, a
            // few 8-bit steps at most.
            field.setPixelAt(
                x, y, v > 0 ? Colours::white.withAlpha(0.025f * v) : Colours::black.withAlpha(-0.05f * v));
        }
    Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(Graphics::highResamplingQuality);
    g.drawImage(field, {0.0f, 0.0f, layout::kArtWidth, layout::kArtHeight}, RectanglePlacement::stretchToFit);
}

Image drawPanel()
{
    // The software image type keeps the pixels in main memory on every platform, where addGrain
    // edits them directly.
    Image image(Image::ARGB, layout::kPictureWidth, layout::kPictureHeight, true, SoftwareImageType());
    {
        // This scope ends the context before addGrain touches the same pixels.
        Graphics g(image);
        g.setImageResamplingQuality(Graphics::highResamplingQuality);
        // From here on the drawing functions work in art units.
        g.addTransform(AffineTransform::scale(kPixelsPerUnit));

        // The order is from the bottom up: sheet, plates, then the parts on them. Mottling and
        // light fall-off come last because they must lie over everything painted before. On the
        // way the legends collect in printedInk, so one call of drawPanel yields both picture and
        // markings.
        drawPanelBase(g);
        drawRackEars(g);
        drawTitle(g);
        drawScrewRecesses(g);
        drawPlate(g, kProgramPlate, "PROGRAM");
        drawPlate(g, kReverbPlate, "REVERBERATION");
        drawPlate(g, kAudioPlate, "AUDIO");
        drawProgramSection(g);
        drawReverbSection(g);
        drawAudioSection(g);
        drawMottling(g);
        drawLightFalloff(g);
    }
    // Takes picture pixels, not art units, and runs last so that no resampling or gradient smooths
    // the grain away.
    addGrain(image, image.getBounds(), 1.6f, 77);
    return image;
}

Image drawFaderCapPicture()
{
    // There is no scale here: the numbers below are pixels of the cap picture. What the body does
    // not cover stays transparent.
    Image image(Image::ARGB, layout::kFaderCapWidth, layout::kFaderCapHeight, true, SoftwareImageType());
    Graphics g(image);
    // Opaque body: columns 17..91, rows 5..67; the index line across row 35. Seen from above, a
    // frustum: four sloped facets around a flat top.
    const Rectangle<float> body{17.0f, 5.0f, 75.0f, 63.0f};
    // The flat top is inset 7 pixels at the sides, 13 at the rear end and 15 at the front; the
    // four facets fill the space between it and the body.
    const Rectangle<float> top{24.0f, 18.0f, 61.0f, 35.0f};
    const auto shape = roundedRect(body, 3.0f);
    g.setColour(Colour(0xff0b0b0c));
    g.fillPath(shape);

    Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(shape);
    // Fills a polygon from its corners, which must be given in order round it; the list needs at
    // least one.
    auto facet = [&](std::initializer_list<Point<float>> corners, ColourGradient fill)
    {
        Path p;
        p.startNewSubPath(*corners.begin());
        for (auto corner = corners.begin() + 1; corner != corners.end(); ++corner)
            p.lineTo(*corner);
        p.closeSubPath();
        g.setGradientFill(fill);
        g.fillPath(p);
    };
    // Front slope faces the light, rear slope turns away; the left side catches a little.
    facet({body.getTopLeft(), body.getTopRight(), top.getTopRight(), top.getTopLeft()},
          ColourGradient(Colour(0xff5d5f66), 0.0f, body.getY(), Colour(0xff34353a), 0.0f, top.getY(), false));
    facet({top.getBottomLeft(), top.getBottomRight(), body.getBottomRight(), body.getBottomLeft()},
          ColourGradient(Colour(0xff101012), 0.0f, top.getBottom(), Colour(0xff050506), 0.0f,
                         body.getBottom(), false));
    facet({body.getTopLeft(), top.getTopLeft(), top.getBottomLeft(), body.getBottomLeft()},
          ColourGradient(Colour(0xff3a3b40), body.getX(), 0.0f, Colour(0xff26272b), top.getX(), 0.0f, false));
    facet({body.getTopRight(), body.getBottomRight(), top.getBottomRight(), top.getTopRight()},
          ColourGradient(Colour(0xff08080a), body.getRight(), 0.0f, Colour(0xff141416), top.getRight(), 0.0f,
                         false));
    // Flat top, satin black, a little lighter towards the light.
    ColourGradient flat(Colour(0xff2a2b30), top.getX(), top.getY(), Colour(0xff17181b), top.getRight(),
                        top.getBottom(), false);
    g.setGradientFill(flat);
    g.fillRect(top);

    // Grip ribs across the front and rear slopes.
    for (float y = 8.0f; y < 17.0f; y += 3.0f)
    {
        // A rib is a dark row with a lighter one below it; they start at rows 8, 11 and 14, all
        // above the flat top, which begins at 18.
        g.setColour(Colours::black.withAlpha(0.3f));
        g.fillRect(body.getX(), y, body.getWidth(), 1.0f);
        g.setColour(Colours::white.withAlpha(0.07f));
        g.fillRect(body.getX(), y + 1.0f, body.getWidth(), 1.0f);
    }
    // Rows 56, 59, 62 and 65. This slope is almost black already, so a faint light row alone makes
    // the rib.
    for (float y = 56.0f; y < 67.0f; y += 3.0f)
    {
        g.setColour(Colours::white.withAlpha(0.045f));
        g.fillRect(body.getX(), y, body.getWidth(), 1.0f);
    }
    // Facet edges: lit where a slope meets the top from the light's side.
    g.setColour(Colours::white.withAlpha(0.3f));
    g.fillRect(top.getX(), top.getY(), top.getWidth(), 1.0f);
    g.fillRect(top.getX(), top.getY(), 1.0f, top.getHeight());
    g.setColour(Colours::black.withAlpha(0.6f));
    g.fillRect(top.getX(), top.getBottom() - 1.0f, top.getWidth(), 1.0f);
    g.fillRect(top.getRight() - 1.0f, top.getY(), 1.0f, top.getHeight());
    g.setColour(Colours::white.withAlpha(0.35f));
    g.fillRect(body.getX() + 3.0f, body.getY(), body.getWidth() - 6.0f, 1.0f);

    // Index line, set in a shallow groove across the whole cap.
    g.setColour(Colour(0xff060606));
    // The groove fills rows 33 to 37 and the line rows 34 to 36, leaving one dark row on either
    // side. It is drawn after the facets and the top because it crosses them all.
    g.fillRect(body.getX(), 33.0f, body.getWidth(), 5.0f);
    g.setColour(Colour(0xfff2f3f0));
    g.fillRect(body.getX() + 1.0f, 34.0f, body.getWidth() - 2.0f, 3.0f);
    g.setColour(Colours::white);
    g.fillRect(body.getX() + 1.0f, 34.0f, body.getWidth() - 2.0f, 1.0f);

    g.setColour(Colours::black.withAlpha(0.85f));
    // Inset by half a pixel, a line one pixel wide falls exactly on the outermost pixels of the
    // body instead of being spread over two.
    g.strokePath(roundedRect(body.reduced(0.5f), 2.5f), PathStrokeType(1.0f));
    return image;
}

bool writePng(const Image& image, const File& file)
{
    // FileOutputStream appends to a file that exists, so the old picture has to go first, or the
    // new one would be written behind it.
    file.deleteFile();
    FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    PNGImageFormat png;
    return png.writeImageToStream(image, out) && out.getStatus().wasOk();
}

// The visible part of the panel as the editor shows it at a scale: halving steps, then one resample.
Image viewAtScale(const Image& panel, float scale)
{
    // The crop is in picture pixels; at two per unit it is x 4, y 70 and 2032 x 611 in art units,
    // and has to match the layout's view rectangle. The copy gives the view pixels of its own, so
    // drawing on it cannot reach the panel.
    auto view = panel.getClippedImage({8, 140, 4064, 1222}).createCopy();
    const int width = roundToInt(layout::kViewWidth * scale),
              height = roundToInt(layout::kViewHeight * scale);
    // Halving until the width is at most twice the target keeps fine detail from being skipped by
    // one large reduction. For a target of 894 the width goes 4064, 2032, 1016, and the last
    // resample does the rest. At 2032 no halving is needed.
    while (view.getWidth() > 2 * width)
        view = view.rescaled(view.getWidth() / 2, view.getHeight() / 2, Graphics::highResamplingQuality);
    return view.rescaled(width, height, Graphics::highResamplingQuality);
}

// Outlines of where the editor paints its moving parts, to check the artwork against the tables.
Image geometryOverlay(const Image& panel, const Image& cap)
{
    auto view = viewAtScale(panel, 1.0f);
    Graphics g(view);
    // At scale 1 a pixel is one art unit, so moving the view's origin is enough to use the table
    // values directly.
    g.addTransform(AffineTransform::translation(-layout::kViewX, -layout::kViewY));
    const float sampleValues[] = {0.0f, 5.0f, 10.0f};
    // Shows the cap at both ends and the middle of its travel. (54.25, 37) is the point of the cap
    // picture laid on the fader's x and capY.
    for (float fx : {layout::kInputLevelFaderX, layout::kOutputMixFaderX})
        for (float v : sampleValues)
            g.drawImageAt(cap, roundToInt(fx - 54.25f), roundToInt(layout::capY(v) - 37.0f));
    g.setColour(Colours::cyan.withAlpha(0.8f));
    for (const auto& key : layout::keys)
        g.drawRect(toRect(key.rect), 0.6f);
    for (const auto& button : layout::buttons)
        g.drawRect(toRect(button.rect), 0.6f);
    for (const auto* w : {&layout::progWin, &layout::regWin, &layout::pdWin, &layout::rtWin, &layout::szWin})
        g.drawRect(toRect(*w), 0.6f);
    auto ring = [&](float x, float y, float r) { g.drawEllipse(x - r, y - r, 2 * r, 2 * r, 0.6f); };
    for (const auto& k : layout::knobs)
    {
        // The cap's edge and the skirt's; drawKnobArt paints them with radii 48.8 and 60.6.
        ring(k.x, k.y, 48.6f);
        ring(k.x, k.y, 60.6f);
    }
    for (const auto& led : layout::leds)
        ring(led.x, led.y, 7.6f);
    for (float x : layout::meterX)
        for (float y : layout::meterY)
            ring(x, y, 7.6f);
    for (const auto* t : {&layout::trimL, &layout::trimR})
        ring(t->x, t->y, 12.2f);
    for (const auto* b :
         {&layout::mixUpButton, &layout::mixDownButton, &layout::inputMuteButton, &layout::reverbStopButton})
        ring(b->x, b->y, layout::kRoundButtonDrawRadius);
    ring(layout::resetDraw.x, layout::resetDraw.y, layout::resetDraw.radius + 4.2f);
    ring(layout::powerDraw.x, layout::powerDraw.y, layout::powerDraw.radius + 4.2f);
    for (const auto& s : layout::screws)
        ring(s.x, s.y, 17.0f);
    for (float y : layout::triBase)
        for (float x : {layout::kTriLeftX, layout::kTriRightX})
        {
            Path tri;
            tri.addTriangle(x - 10.5f, y, x + 10.5f, y, x, y - 17.5f);
            g.strokePath(tri, PathStrokeType(0.6f));
        }
    return view;
}

// The panel as the editor paints it, with its moving parts in a typical state.
Image composite(const Image& panel, const drawing::Markings& markings, const Image& cap, float scale)
{
    // Takes the bare panel, since buildStaticLayer is handed the markings separately; a panel
    // already printed would get its ink twice.
    auto view = viewAtScale(drawing::buildStaticLayer(panel, markings), scale);
    Graphics g(view);
    // Scales first and then moves by the scaled origin, so an art point p lands at (p - origin) *
    // scale. At 1.5 and an origin of 4, x = 104 falls on pixel 150.
    g.addTransform(
        AffineTransform::scale(scale).translated(-layout::kViewX * scale, -layout::kViewY * scale));
    g.setImageResamplingQuality(Graphics::highResamplingQuality);
    drawing::drawCylButton(g, 505.0f, 12.5f, 3.0f, Colour(0xff1c62e8), false, false);
    drawing::drawCylButton(g, 580.5f, 17.0f, 3.5f, Colour(0xffe22018), false, false);
    // Sample positions, like the fader values and display texts below; they serve the preview and
    // nothing else depends on them.
    const float angles[] = {-1.2f, 0.4f, 1.9f};
    for (size_t i = 0; i < 3; ++i)
        drawing::drawKnob(g, layout::knobs[i].x, layout::knobs[i].y, angles[i]);
    drawing::drawFaderCap(g, cap, layout::kInputLevelFaderX, layout::capY(7.0f));
    drawing::drawFaderCap(g, cap, layout::kOutputMixFaderX, layout::capY(4.0f));
    drawing::drawTrim(g, layout::trimR.x, layout::trimR.y, 0.0f);
    drawing::drawTrim(g, layout::trimL.x, layout::trimL.y, -6.0f);
    drawing::drawDisplay(g, "1.3", toRect(layout::progWin), false, true);
    drawing::drawDisplay(g, "P ", toRect(layout::regWin), false, true);
    drawing::drawDisplay(g, "28", toRect(layout::pdWin), false, false);
    drawing::drawDisplay(g, "2.4", toRect(layout::rtWin), false, false);
    drawing::drawDisplay(g, "30", toRect(layout::szWin), false, false);
    // In the order of layout::leds: lights pre-echoes, diffusion MED, low X1, high X1 and rolloff
    // MED, one lamp in each group.
    const bool lit[] = {true, false, true, false, false, true, false, true, false, false, false, true, false};
    for (size_t j = 0; j < 13; ++j)
        drawing::drawLed(g, layout::leds[j].x, layout::leds[j].y,
                         j == 1 ? Colour(0xffffd62c) : Colour(0xffff281c), lit[j]);
    // Starts at row 3, so the rows above keep the unlit LEDs of the artwork. The left column is
    // lit from row 4 (+3) down and the right one from row 5 (0dB), a slightly lower level.
    for (size_t k = 3; k < 12; ++k)
        for (size_t c = 0; c < 2; ++c)
            drawing::drawLed(g, layout::meterX[c], layout::meterY[k],
                             k < 5 ? Colour(0xffffd628) : Colour(0xff46ff5a), k > 3 + c);
    drawing::drawTriangle(g, layout::kTriLeftX, layout::triBase[0], true);
    drawing::drawTriangle(g, layout::kTriRightX, layout::triBase[0], true);
    return view;
}
} // namespace

// Exit codes: 0 when the files are written, 1 when a folder, font or output file fails, 2 for
// wrong arguments. Fonts are checked before drawing, so a missing one leaves existing artwork
// files as they were.
int main(int argc, char** argv)
{
    // Must exist before fonts and images are used and outlive them, so it is the first object in
    // main and is destroyed last.
    ScopedJuceInitialiser_GUI juce;
    String outputFolder = "resources", previewFolder;
    const auto given = commandline::utf8Arguments(argc, argv);
    for (size_t i = 1; i < given.size(); ++i)
    {
        // --preview takes the next word whatever it looks like. As the last argument it has no
        // value, falls through to the usage message and ends with 2. If several output folders are
        // given, the last one counts.
        const auto arg = String::fromUTF8(given[i].c_str());
        if (arg == "--preview" && i + 1 < given.size())
            previewFolder = String::fromUTF8(given[++i].c_str());
        else if (!arg.startsWith("-"))
            outputFolder = arg;
        else
        {
            std::fprintf(stderr, "usage: vorlanthus-artwork [--preview FOLDER] [OUTPUT_FOLDER]\n");
            return 2;
        }
    }

    // A relative folder counts from the working directory; an absolute path is taken as it is.
    const File folder = File::getCurrentWorkingDirectory().getChildFile(outputFolder);
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "vorlanthus-artwork: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    Typefaces faces{systemTypeface("Liberation Sans", "Bold"), systemTypeface("Liberation Sans", "Regular")};
    if (faces.bold == nullptr || faces.regular == nullptr)
    {
        std::fprintf(stderr,
                     "vorlanthus-artwork: Liberation Sans Bold and Regular are not installed (on Debian "
                     "scripts/bootstrap.sh installs them: fonts-liberation2)\n");
        return 1;
    }
    // From here on legendFont may be called. faces stays alive until main returns, longer than the
    // pointer is used.
    typefaces = &faces;

    drawing::Markings markings;
    // Must be set before drawPanel, whose legends, box lines and scale marks are appended to this
    // list.
    printedInk = &markings;
    const auto panel = drawPanel();
    const auto cap = drawFaderCapPicture();
    // The pairs hold image handles that share their pixels, so nothing large is copied. A failure
    // stops the run at once; a picture written before it stays.
    for (const auto& [image, name] : {std::pair{panel, "panel_bg.png"}, std::pair{cap, "fader_cap.png"}})
    {
        const auto file = folder.getChildFile(name);
        if (!writePng(image, file))
        {
            std::fprintf(stderr, "vorlanthus-artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("%s: %d x %d, %lld bytes\n", file.getFullPathName().toRawUTF8(), image.getWidth(),
                    image.getHeight(), (long long)file.getSize());
    }
    const auto marksFile = folder.getChildFile("panel_marks.bin");
    // Comes after drawPanel, since the list is complete only then.
    const auto marksData = drawing::writeMarkings(markings);
    // Replaces the old file as a whole through a temporary one, so no earlier delete is needed as
    // in writePng.
    if (!marksFile.replaceWithData(marksData.getData(), marksData.getSize()))
    {
        std::fprintf(stderr, "vorlanthus-artwork: cannot write %s\n",
                     marksFile.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s: %d markings, %lld bytes\n", marksFile.getFullPathName().toRawUTF8(),
                (int)markings.size(), (long long)marksFile.getSize());

    // Previews: the editor's view at scale 1 and at the smallest scale, the painted panel, and a check
    // of the artwork against the tables.
    if (previewFolder.isNotEmpty())
    {
        const auto previews = File::getCurrentWorkingDirectory().getChildFile(previewFolder);
        previews.createDirectory();
        // The ink goes onto a copy, because composite() below needs the panel without it.
        Image printed = panel.createCopy();
        {
            Graphics g(printed);
            // Markings are stored in art units, so the picture's context needs the same scale
            // drawPanel used.
            g.addTransform(AffineTransform::scale(kPixelsPerUnit));
            drawing::drawMarkings(g, markings);
        }
        writePng(viewAtScale(printed, 1.0f), previews.getChildFile("view_1.0.png"));
        writePng(printed.rescaled(printed.getWidth() / 2, printed.getHeight() / 2,
                                  Graphics::highResamplingQuality),
                 previews.getChildFile("whole_half.png"));
        // The low quality setting keeps the enlarged pixels as visible blocks, so single rows such
        // as the index line can be checked.
        writePng(cap.rescaled(cap.getWidth() * 4, cap.getHeight() * 4, Graphics::lowResamplingQuality),
                 previews.getChildFile("fader_cap_x4.png"));
        // Crops in picture pixels, unscaled: this one begins at art position (90, 140) and covers
        // 500 x 450 units, the next begins at (750, 140).
        writePng(printed.getClippedImage({180, 280, 1000, 900}),
                 previews.getChildFile("detail_program_1to1.png"));
        writePng(printed.getClippedImage({1500, 280, 1000, 900}),
                 previews.getChildFile("detail_reverb_1to1.png"));
        writePng(viewAtScale(printed, layout::kMinScale), previews.getChildFile("view_min.png"));
        writePng(geometryOverlay(printed, cap), previews.getChildFile("geometry_1.0.png"));
        writePng(composite(panel, markings, cap, 1.0f), previews.getChildFile("composite_1.0.png"));
        writePng(composite(panel, markings, cap, layout::kMinScale),
                 previews.getChildFile("composite_min.png"));
        // Composed once and then cut into three side-by-side parts: a width of 3048 gives parts
        // starting at 0, 1016 and 2032.
        const auto large = composite(panel, markings, cap, 1.5f);
        writePng(large, previews.getChildFile("composite_1.5.png"));
        for (int part = 0; part < 3; ++part)
            writePng(large.getClippedImage(
                         {part * large.getWidth() / 3, 0, large.getWidth() / 3, large.getHeight()}),
                     previews.getChildFile("composite_1.5_part" + String(part + 1) + ".png"));
        std::printf("previews in %s\n", previews.getFullPathName().toRawUTF8());
    }
    return 0;
}
