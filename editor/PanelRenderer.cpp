// Painting: the cached panel and every moving part over it.
#include "editor/PanelRenderer.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
juce::Rectangle<float> toRect(const layout::Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

// Pairs a press kind with the circle it belongs to, so that the four round buttons can share one
// drawing loop.
struct RoundButton
{
    layout::HitKind kind;
    layout::Circle circle;
};

// The pictures are embedded at build time; a build without them does not configure.
juce::Image loadPicture(const char* data, int size)
{
    // The cache hands back the already decoded picture when the same data is asked for again while
    // it is still held.
    auto picture = juce::ImageCache::getFromMemory(data, size);
    jassert(picture.isValid());
    return picture;
}

// The size overlay's text, font and box for a panel size.
struct SizeOverlay
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> box;
    float height;
};

// Both the drawing of the overlay and sizeOverlayArea take their measures from here, so the area
// repainted can't drift away from the box drawn.
SizeOverlay sizeOverlayFor(int width, int height, float scale)
{
    // In editor units: a 600 high panel gives 27 and a font of 14.85; heights below about 444 stay
    // at 20 and those above about 755 at 34.
    const float h = juce::jlimit(20.0f, 34.0f, 0.045f * (float)height);
    SizeOverlay overlay{"SIZE " + juce::String(juce::roundToInt(100.0f * scale)) + "%",
                        juce::Font(juce::FontOptions(0.55f * h)),
                        {},
                        h};
    const float w = juce::GlyphArrangement::getStringWidth(overlay.font, overlay.text) + 0.9f * h;
    // Leaves 1.3 h free at the right edge and 0.35 h at the bottom, 26 and 7 units when h is 20.
    overlay.box = {(float)width - w - 1.3f * h, (float)height - 1.35f * h, w, h};
    return overlay;
}

const juce::Colour ledRed{0xffff281c}, ledAmber{0xffffd62c};
const juce::Colour meterRed{0xffff241c}, meterAmber{0xffffd628}, meterGreen{0xff46ff5a};
} // namespace

// Only the source pictures and markings are loaded here. The scaled panel and the sprites start
// out empty, which makes the first paint build those it needs.
PanelRenderer::PanelRenderer()
    : panelPicture(loadPicture(BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize)),
      markings(drawing::readMarkings(BinaryData::panel_marks_bin, (size_t)BinaryData::panel_marks_binSize)),
      faderCapPicture(loadPicture(BinaryData::fader_cap_png, BinaryData::fader_cap_pngSize))
{
}

void PanelRenderer::paint(juce::Graphics& g, const PanelView& view, int width, int height, float newScale)
{
    // Set before anything is drawn: artTransform, the panel cache and the sprites all read these
    // two members instead of taking them as arguments.
    scale = newScale;
    pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negation so that a factor that is not a number also ends up as 1. Images are
    // never made coarser than one pixel per editor unit.
    if (!(pixelScale > 1.0f))
        pixelScale = 1.0f;

    // The rounded, transparent corners are baked into the cached panel; no moving part comes near
    // them, so the paint needs no path clip (which would make every fill below far slower).
    drawPanelCache(g, width, height);
    // The order is the stacking: moving parts cover the cached panel, and the read-out lies over
    // both.
    drawMovingParts(g, view);
    drawReadout(g, view.readout);
}

void PanelRenderer::drawReadout(juce::Graphics& g, const ValueReadout::Shown& readout) const
{
    if (readout.text.isEmpty())
        return;
    // The panel's own overlay look, as the size overlay: dark glass, a red rim and red text.
    const juce::Graphics::ScopedSaveState state(g);
    // The read-out's box and text height are in art units, so they are drawn under the art
    // transform. The rim's width is divided by the scale to stay one editor unit thick: at scale
    // 0.5 it is 2 art units.
    g.addTransform(artTransform());
    const juce::Rectangle<float> box(readout.box.x, readout.box.y, readout.box.w, readout.box.h);
    const float h = readout.box.h;
    g.setColour(juce::Colours::black.withAlpha(0.78f));
    g.fillRoundedRectangle(box, 0.22f * h);
    g.setColour(juce::Colour(0xffff3c28));
    g.drawRoundedRectangle(box.reduced(0.75f / scale), 0.22f * h, 1.0f / scale);
    g.setColour(juce::Colour(0xffff4632));
    g.setFont(readoutFont.withHeight(readout.textHeight));
    g.drawText(readout.text, box, juce::Justification::centred, false);
}

juce::AffineTransform PanelRenderer::artTransform() const
{
    // Scales first, then shifts, so the art point (kViewX, kViewY) lands on the editor's origin.
    // At scale 0.5 a point 10 art units to the right of it lands at 5.
    return juce::AffineTransform::scale(scale).translated(-layout::kViewX * scale, -layout::kViewY * scale);
}

// Redraws the sprite only when the scale, the pixel scale or the content string differs from the
// last time, then copies it. The content must therefore name everything that draw's result depends
// on. artArea is not compared, so each sprite has to be given the same area every time.
void PanelRenderer::drawSprite(juce::Graphics& g, Sprite& sprite, const juce::String& content,
                               const layout::Rect& artArea, const std::function<void(juce::Graphics&)>& draw)
{
    if (!juce::exactlyEqual(scale, sprite.scale) || !juce::exactlyEqual(pixelScale, sprite.pixelScale) ||
        content != sprite.content || !sprite.image.isValid())
    {
        // Maps art units to device pixels counted from the editor's origin; the sprite's size and
        // origin below are in those pixels.
        const auto artToDevice = artTransform().scaled(pixelScale);
        // Rounded outwards so the sprite starts on a whole pixel and cuts nothing off: a span from
        // 10.4 to 20.2 becomes 10 to 21, 11 pixels wide.
        const auto deviceArea = juce::Rectangle<float>(artArea.x, artArea.y, artArea.w, artArea.h)
                                    .transformedBy(artToDevice)
                                    .getSmallestIntegerContainer();
        const int width = std::max(1, deviceArea.getWidth()), height = std::max(1, deviceArea.getHeight());
        // An image of the right size is used again, but must be cleared first: sprites are
        // transparent around their shapes, and the old look would show through the new one.
        if (sprite.image.getWidth() == width && sprite.image.getHeight() == height)
            sprite.image.clear(sprite.image.getBounds());
        else
            sprite.image = juce::Image(juce::Image::ARGB, width, height, true);
        juce::Graphics spriteGraphics(sprite.image);
        // Shifts the area's top left corner to the image's own origin, so draw can go on using
        // plain art coordinates.
        spriteGraphics.addTransform(
            artToDevice.translated((float)-deviceArea.getX(), (float)-deviceArea.getY()));
        spriteGraphics.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        draw(spriteGraphics);
        sprite.origin = deviceArea.getPosition();
        sprite.scale = scale;
        sprite.pixelScale = pixelScale;
        sprite.content = content;
    }

    juce::Graphics::ScopedSaveState state(g);
    // Takes the device scale back out, since the image and its origin are already in device
    // pixels. The context must be in editor units on entry, not under the art transform.
    g.addTransform(juce::AffineTransform::scale(1.0f / pixelScale));
    g.drawImageAt(sprite.image, sprite.origin.x, sprite.origin.y);
}

void PanelRenderer::drawPanelCache(juce::Graphics& g, int width, int height)
{
    const int targetWidth = juce::roundToInt((float)width * pixelScale);
    const int targetHeight = juce::roundToInt((float)height * pixelScale);
    // An empty panel leaves the cache as it was; an image needs at least one pixel each way.
    if (targetWidth <= 0 || targetHeight <= 0)
        return;

    // The scale is compared as well as the size: two scales can round to the same pixel size, yet
    // the corners and markings are placed by the exact scale.
    if (targetWidth != scaledPanelWidth || targetHeight != scaledPanelHeight ||
        !juce::exactlyEqual(scale, scaledPanelScale))
    {
        scaledPanel = juce::Image(juce::Image::ARGB, targetWidth, targetHeight, true);
        juce::Graphics cacheGraphics(scaledPanel);
        juce::Path corners;
        corners.addRoundedRectangle(0.0f, 0.0f, (float)targetWidth, (float)targetHeight,
                                    10.0f * scale * pixelScale);
        // Everything drawn into the cache from here on is clipped to the rounded outline, and the
        // corners stay transparent as the image was created.
        cacheGraphics.reduceClipRegion(corners);
        cacheGraphics.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

        // The picture's visible part, resampled straight into the cache; halving steps first keep
        // the high-quality resampler from skipping pixels at small sizes.
        auto source = panelPicture.getClippedImage({8, 140, 4064, 1222});
        // For a target 1000 wide, 4064 is halved to 2032 and then to 1016, where the loop stops.
        // The height goes 1222, 611, 305, losing half a pixel to integer division, so the final
        // scaling is worked out from the size actually reached, separately for each direction.
        while (source.getWidth() > 2 * targetWidth)
            source = source.rescaled(source.getWidth() / 2, source.getHeight() / 2,
                                     juce::Graphics::highResamplingQuality);
        cacheGraphics.drawImageTransformed(
            source, juce::AffineTransform::scale((float)targetWidth / (float)source.getWidth(),
                                                 (float)targetHeight / (float)source.getHeight()));

        // Decorations and markings as outlines, at the cache's own resolution.
        cacheGraphics.addTransform(artTransform().scaled(pixelScale));
        drawing::drawStaticDecorations(cacheGraphics, panelPicture);
        drawing::drawMarkings(cacheGraphics, markings);
        // These three values are the cache's key and describe the image just finished; at 0 they
        // match no real panel, which forces the first build.
        scaledPanelWidth = targetWidth;
        scaledPanelHeight = targetHeight;
        scaledPanelScale = scale;
    }

    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::scale(1.0f / pixelScale));
    g.drawImageAt(scaledPanel, 0, 0);
}

// Switches between two coordinate systems: most parts are drawn under the art transform, while
// sprites need the plain editor one. With the power off it returns early, before the LEDs, meters
// and mix triangles.
void PanelRenderer::drawMovingParts(juce::Graphics& g, const PanelView& view)
{
    using layout::HitKind;
    const auto& shown = view.shown;
    const auto pressKind = view.pressKind;
    const auto& pressName = view.pressName;

    // Holds the saved context while the art transform is in force. Resetting it restores editor
    // units, enterArt puts the art transform back, and leaving the function by any return restores
    // the caller's context.
    std::optional<juce::Graphics::ScopedSaveState> inArt;
    auto enterArt = [&]
    {
        inArt.emplace(g);
        g.addTransform(artTransform());
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    };
    enterArt();

    // All keys share one press kind, as do all buttons, so the name picks out the one to draw
    // pushed.
    if (pressKind == HitKind::Key)
        for (const auto& key : layout::keys)
            if (pressName == key.name)
                drawing::drawPushed(g, panelPicture, markings, toRect(key.rect), 4.0f);
    if (pressKind == HitKind::Button)
        for (const auto& button : layout::buttons)
            if (pressName == button.name)
                drawing::drawPushed(g, panelPicture, markings, toRect(button.rect), 5.0f);

    // Reset and power are drawn at every paint, pressed or not, unlike the keys and round buttons,
    // which are left to the cached panel until they are pressed.
    drawing::drawCylButton(g, layout::resetDraw.y, layout::resetDraw.radius, 3.0f, juce::Colour(0xff1c62e8),
                           pressKind == HitKind::Reset, false);
    drawing::drawCylButton(g, layout::powerDraw.y, layout::powerDraw.radius, 3.5f, juce::Colour(0xffe22018),
                           pressKind == HitKind::Power, shown.powerOff);

    const float r = layout::kRoundButtonDrawRadius;
    for (const RoundButton& button : {RoundButton{HitKind::MixUp, layout::mixUpButton},
                                      RoundButton{HitKind::MixDown, layout::mixDownButton},
                                      RoundButton{HitKind::InputMute, layout::inputMuteButton},
                                      RoundButton{HitKind::ReverbStop, layout::reverbStopButton}})
    {
        if (pressKind != button.kind)
            continue;
        // A pressed button is drawn over its released look: a dark well, then the picture's own
        // button a little smaller and lower, then a shadow that is strongest at the top. The clip
        // keeps all of it inside the well.
        const float x = button.circle.x, y = button.circle.y;
        juce::Graphics::ScopedSaveState state(g);
        juce::Path well;
        well.addEllipse(x - r - 2.0f, y - r - 2.0f, 2 * r + 4.0f, 2 * r + 4.0f);
        g.reduceClipRegion(well);
        const int left = juce::roundToInt(x - r - 2.0f), top = juce::roundToInt(y - r - 2.0f);
        const int diameter = juce::roundToInt(2 * r + 4.0f);
        g.setColour(juce::Colour(0xff050506));
        g.fillPath(well);
        g.setOpacity(1.0f);
        // The picture holds two pixels per art unit, hence the doubled source rectangle. With x
        // 100 and r 18, left is 80 and the diameter 40: the 80 pixels from 160 on are drawn 36
        // wide from 82, and 4 units below the well's top.
        g.drawImage(panelPicture, left + 2, top + 4, diameter - 4, diameter - 4, 2 * left, 2 * top,
                    2 * diameter, 2 * diameter);
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.75f), x, y - r,
                                               juce::Colours::black.withAlpha(0.3f), x, y + 0.5f * r, false));
        g.fillPath(well);
    }

    // Knobs and displays change far less often than the panel repaints: each is drawn once into
    // a device-resolution image and copied from there until its look changes.
    inArt.reset();
    for (size_t i = 0; i < layout::knobs.size(); ++i)
    {
        const auto centre = layout::knobs[i];
        juce::uint32 angleBits;
        // The angle's exact bits serve as the sprite's content, so even the smallest change
        // redraws the knob; a rounded decimal text could miss one. Copying the bytes is the
        // well-defined way to read a float's bits.
        std::memcpy(&angleBits, &view.knobAngles[i], sizeof(angleBits));
        drawSprite(g, knobSprites[i], juce::String::toHexString((juce::int64)angleBits),
                   {centre.x - 64.0f, centre.y - 64.0f, 128.0f, 128.0f},
                   [&](juce::Graphics& sg)
                   { drawing::drawKnob(sg, centre.x, centre.y, view.knobAngles[i]); });
    }
    enterArt();

    drawing::drawFaderCap(g, faderCapPicture, layout::kInputLevelFaderX,
                          layout::capY(view.faderAndTrimValues[0]));
    drawing::drawFaderCap(g, faderCapPicture, layout::kOutputMixFaderX,
                          layout::capY(view.faderAndTrimValues[1]));

    // Entry 3 is the right trim and entry 2 the left.
    drawing::drawTrim(g, layout::trimR.x, layout::trimR.y, view.faderAndTrimValues[3]);
    drawing::drawTrim(g, layout::trimL.x, layout::trimL.y, view.faderAndTrimValues[2]);

    if (shown.powerOff)
    {
        // The two glass windows are shown empty, base and glass without any digits; the strip
        // displays are not drawn at all.
        for (const auto& window : {layout::progWin, layout::regWin})
        {
            drawing::drawGlassBase(g, toRect(window));
            drawing::drawGlass(g, toRect(window));
        }
        return;
    }

    // Back to editor units, as drawSprite applies its own scaling; left in place, the art
    // transform would scale and shift the sprites a second time.
    inArt.reset();
    // The row number is also the index into displaySprites, so a new display needs a new sprite
    // there. The references stay valid because the view outlives this call.
    const struct
    {
        const juce::String& text;
        const layout::Rect& window;
        bool glass;
    } displays[] = {{shown.programText, layout::progWin, true},
                    {shown.registerText, layout::regWin, true},
                    {shown.predelayText, layout::pdWin, false},
                    {shown.rtText, layout::rtWin, false},
                    {shown.sizeText, layout::szWin, false}};
    for (size_t i = 0; i < std::size(displays); ++i)
    {
        const auto& display = displays[i];
        // Strip-style digits glow a little beyond their window (never beyond the strip).
        const auto area = display.glass ? display.window : display.window.expanded(8.0f);
        // The first character tells a lamp test from normal running, so starting or ending the
        // test redraws a display even when its text stays the same.
        drawSprite(g, displaySprites[i], (shown.lampTest ? "*" : "-") + display.text, area,
                   [&](juce::Graphics& sg) {
                       drawing::drawDisplay(sg, display.text, toRect(display.window), shown.lampTest,
                                            display.glass);
                   });
    }
    enterArt();

    for (size_t j = 0; j < layout::leds.size(); ++j)
        drawing::drawLed(g, layout::leds[j].x, layout::leds[j].y, j == 1 ? ledAmber : ledRed, shown.leds[j]);

    drawMeters(g, view);

    // mixIndex lights the pair of triangles in its row; a lamp test lights all three pairs. An
    // index that matches no row lights none.
    for (size_t row = 0; row < layout::triBase.size(); ++row)
    {
        if (shown.lampTest || shown.mixIndex == (int)row)
        {
            drawing::drawTriangle(g, layout::kTriLeftX, layout::triBase[row], true);
            drawing::drawTriangle(g, layout::kTriRightX, layout::triBase[row], true);
        }
    }
}

void PanelRenderer::drawMeters(juce::Graphics& g, const PanelView& view)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < PanelView::kMeterRows; ++k)
        {
            // Rows 0 and 1 are red, 2 to 4 amber and the rest green, with row 0 the overload lamp.
            const auto colour = k <= 1 ? meterRed : (k <= 4 ? meterAmber : meterGreen);
            drawing::drawLed(g, layout::meterX[(size_t)c], layout::meterY[(size_t)k], colour,
                             view.meterRowLit(c, k));
        }
}

// The 2 extra units leave room for the soft edges of the rim and for rounding, so no trace of a
// fading overlay is left outside the repainted area.
juce::Rectangle<int> PanelRenderer::sizeOverlayArea(int width, int height, float scale)
{
    return sizeOverlayFor(width, height, scale).box.getSmallestIntegerContainer().expanded(2);
}

void PanelRenderer::paintSizeOverlay(juce::Graphics& g, float fade, int width, int height,
                                     float panelScale) const
{
    // Also turns away a fade that is not a number.
    if (!(fade > 0.0f))
        return;

    // Works in editor units from its arguments alone, not from the scale that paint stored, so it
    // doesn't depend on paint having run first.
    const auto overlay = sizeOverlayFor(width, height, panelScale);
    const float h = overlay.height;
    // The fade multiplies the glass's own 0.78, so at half strength the glass is at 0.39 while rim
    // and text are at 0.5.
    g.setColour(juce::Colours::black.withAlpha(0.78f * fade));
    g.fillRoundedRectangle(overlay.box, 0.22f * h);
    g.setColour(juce::Colour(0xffff3c28).withAlpha(fade));
    g.drawRoundedRectangle(overlay.box.reduced(0.75f), 0.22f * h, 1.0f);
    g.setColour(juce::Colour(0xffff4632).withAlpha(fade));
    g.setFont(overlay.font);
    g.drawText(overlay.text, overlay.box, juce::Justification::centred, false);
}
