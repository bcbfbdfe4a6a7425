#pragma once

// Drawing primitives of the panel's moving parts and of its static layer. All coordinates are art
// units; the caller's graphics context already maps them to the target.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace drawing
{
// Printed ink of the panel (legends, box lines, scale marks), kept as outlines in art units so it is
// drawn at whatever resolution the panel is shown: the panel picture holds none of it.
struct Marking
{
    juce::Colour ink;
    juce::Colour shadow; // a hair of darkening half a unit below the ink; transparent for none
    juce::Path outline;
};
using Markings = std::vector<Marking>;

// The markings' embedded form, written by the artwork generator; data that is not it reads as none.
juce::MemoryBlock writeMarkings(const Markings& markings);
Markings readMarkings(const void* data, size_t size);
// Every marking; or only those lying wholly inside `area`.
void drawMarkings(juce::Graphics& g, const Markings& markings);
void drawMarkingsWithin(juce::Graphics& g, const Markings& markings, juce::Rectangle<float> area);

void drawLed(juce::Graphics& g, float x, float y, juce::Colour colour, bool lit);
void drawTriangle(juce::Graphics& g, float x, float y, bool lit);
void drawCylButton(juce::Graphics& g, float cy, float r, float depth, juce::Colour colour, bool pressed,
                   bool dim);
// The pressed look of a key or square button: the key's own artwork and legend, smaller and lower, in
// a dark well.
void drawPushed(juce::Graphics& g, const juce::Image& panelPicture, const Markings& markings,
                juce::Rectangle<float> rect, float corner);
void drawFaderCap(juce::Graphics& g, const juce::Image& capPicture, float x, float y);
void drawGlassBase(juce::Graphics& g, juce::Rectangle<float> rect);
void drawGlass(juce::Graphics& g, juce::Rectangle<float> rect);
void drawKnob(juce::Graphics& g, float x, float y, float angle);
void drawTrim(juce::Graphics& g, float x, float y, float valueDb);

// Everything that never moves and is drawn over the panel picture: the display strip, the graphs,
// the screws and the unlit triangles (the markings are drawn on their own).
void drawStaticDecorations(juce::Graphics& g, const juce::Image& panelPicture);
// The static layer at the picture's full size: the picture, its decorations and its markings.
juce::Image buildStaticLayer(const juce::Image& panelPicture, const Markings& markings);

//==== seven-segment displays
struct DisplayCell
{
    juce::juce_wchar character;
    bool point;
};

// Splits a display text into cells: a "." lights the point of the cell before it, unless that point
// is already lit; leading and trailing dark spaces are dropped so the rest is centred.
std::vector<DisplayCell> displayCells(const juce::String& text);

// Segment bits a = 1 ... g = 64 for a character; 0 for characters without segments.
int segmentCode(juce::juce_wchar character);

// The top left of each of a display's cells, centred in rect as drawDisplay draws them.
std::vector<juce::Point<float>> displayCellOrigins(int cellCount, juce::Rectangle<float> rect);
// The segments a ... g of a cell whose top left is (left, top), slanted as drawn.
std::array<juce::Path, 7> sevenSegmentPaths(float left, float top);

void drawDisplay(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> rect, bool allSegments,
                 bool glass);
void drawSevenSeg(juce::Graphics& g, const DisplayCell& cell, float left, float top, bool allSegments);

} // namespace drawing
