#pragma once

#include "editor/Drawing.h"
#include "editor/PanelView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Paints the panel from one view: the panel drawn once per size at device resolution (the picture
// resampled, its decorations and printed markings drawn as outlines, so they stay sharp at any size),
// and the moving parts over it, with knobs and displays kept as device-resolution sprites until their
// look changes. Message thread (painting).
class PanelRenderer
{
public:
    PanelRenderer();

    // The whole panel at a size in editor units, `scale` editor units per art unit.
    void paint(juce::Graphics& g, const PanelView& view, int width, int height, float scale);
    // The size overlay, shown with the given strength over the panel's lower right corner.
    void paintSizeOverlay(juce::Graphics& g, float fade, int width, int height, float scale) const;
    // Where the size overlay shows, in editor coordinates.
    static juce::Rectangle<int> sizeOverlayArea(int width, int height, float scale);

private:
    // A part of the panel drawn once into an image at device resolution and copied from there.
    struct Sprite
    {
        juce::Image image;
        float scale = 0.0f, pixelScale = 0.0f;
        juce::String content;
        juce::Point<int> origin;
    };
    void drawSprite(juce::Graphics& g, Sprite& sprite, const juce::String& content,
                    const layout::Rect& artArea, const std::function<void(juce::Graphics&)>& draw);
    juce::AffineTransform artTransform() const;
    void drawPanelCache(juce::Graphics& g, int width, int height);
    void drawMovingParts(juce::Graphics& g, const PanelView& view);
    void drawMeters(juce::Graphics& g, const PanelView& view);
    void drawReadout(juce::Graphics& g, const ValueReadout::Shown& readout) const;

    juce::Image panelPicture;
    drawing::Markings markings;
    juce::Image faderCapPicture;
    juce::Image scaledPanel;
    int scaledPanelWidth = 0, scaledPanelHeight = 0;
    float scaledPanelScale = 0.0f;
    std::array<Sprite, 3> knobSprites;
    std::array<Sprite, 5> displaySprites;
    juce::Font readoutFont{juce::FontOptions(20.0f)}; // made once: type is slow to make on some systems
    // As of the current paint.
    float scale = 1.0f;
    float pixelScale = 1.0f; // device pixels per editor unit
};
