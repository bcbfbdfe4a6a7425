/*
 * Draws decay curves onto an in-memory image, then encodes that image to disk. The length of the
 * time axis is worked out from the curves first, because the grid, the tick spacing and the
 * sampling step all depend on it. Two lambdas convert seconds and decibels to pixels for grid and
 * curves alike, which keeps them aligned. A band's index picks both its colour and its legend row.
 */
#include "RenderPlot.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
// Below 1000 the fraction is cut off, not rounded, so 62.5 reads "62 Hz"; 2000 reads "2 kHz".
juce::String bandLabel(double hz)
{
    return hz >= 1000.0 ? juce::String(hz / 1000.0, 0) + " kHz" : juce::String(int(hz)) + " Hz";
}

// NaN or infinity marks a band without a usable decay time and becomes words instead of a number.
juce::String t30Text(double seconds)
{
    return std::isfinite(seconds) ? juce::String(seconds, 2) + " s" : juce::String("no 35 dB decay");
}
} // namespace

bool writeDecayPlot(const juce::File& pngFile, const std::vector<decay::BandDecay>& bands, double sampleRate,
                    const juce::String& title)
{
    constexpr int width = 1200, height = 700;
    constexpr float floorDb = -80.0f;
    const juce::Rectangle<float> area(80.0f, 60.0f, 840.0f, 570.0f);

    // The time axis ends where the slowest band has fallen to the floor, rounded up to 0.5 s.
    double lastSecond = 0.5;
    // Starting from 0.5 keeps the axis length above zero even with no bands or empty curves, so
    // xFor can divide by it. A last audible point at 2.3 s gives ceil(4.6) / 2 = 2.5 s.
    for (const auto& band : bands)
        for (std::size_t i = 0; i < band.curveDb.size(); ++i)
            if (band.curveDb[i] >= floorDb)
                lastSecond = std::max(lastSecond, double(i) / sampleRate);
    lastSecond = std::ceil(lastSecond * 2.0) / 2.0;

    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff101418));

    g.setColour(juce::Colours::white);
    g.setFont(juce::FontOptions(22.0f));
    g.drawText(title, 20, 15, width - 40, 30, juce::Justification::centredLeft);

    auto xFor = [&](double seconds) { return area.getX() + float(seconds / lastSecond) * area.getWidth(); };
    // Both values are negative, so the ratio runs from 0 at the top to 1 at the bottom: -40 dB
    // lands at 60 + 0.5 * 570 = 345.
    auto yFor = [&](float db) { return area.getY() + (db / floorDb) * area.getHeight(); };

    g.setFont(juce::FontOptions(14.0f));
    const double timeStep = lastSecond > 10 ? 2.0 : lastSecond > 4 ? 1.0 : 0.5;
    for (double t = 0; t <= lastSecond + 1e-9; t += timeStep)
    {
        g.setColour(juce::Colour(0xff303840));
        g.drawVerticalLine(int(xFor(t)), area.getY(), area.getBottom());
        g.setColour(juce::Colours::lightgrey);
        g.drawText(juce::String(t, 1) + " s", int(xFor(t)) - 30, int(area.getBottom()) + 6, 60, 18,
                   juce::Justification::centred);
    }
    for (float db = 0; db >= floorDb; db -= 10.0f)
    {
        g.setColour(juce::Colour(0xff303840));
        g.drawHorizontalLine(int(yFor(db)), area.getX(), area.getRight());
        g.setColour(juce::Colours::lightgrey);
        g.drawText(juce::String(int(db)) + " dB", 10, int(yFor(db)) - 9, 62, 18,
                   juce::Justification::centredRight);
    }
    g.setColour(juce::Colours::grey);
    g.drawRect(area, 1.0f);

    const juce::Colour palette[] = {juce::Colour(0xffe6194b), juce::Colour(0xfff58231),
                                    juce::Colour(0xffffe119), juce::Colour(0xff3cb44b),
                                    juce::Colour(0xff42d4f4), juce::Colour(0xff4363d8),
                                    juce::Colour(0xfff032e6)};
    const float legendX = area.getRight() + 30.0f;
    g.setColour(juce::Colours::white);
    g.setFont(juce::FontOptions(16.0f));
    g.drawText("Band       T30", int(legendX), int(area.getY()), 240, 22, juce::Justification::centredLeft);

    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        const auto& band = bands[b];
        const auto colour = palette[b % std::size(palette)];

        // One point per output pixel column is plenty for a curve that only falls.
        juce::Path path;
        // For 2.5 s at 44100 Hz this is 110250 / 840, cut to 131 samples. The minimum of 1 keeps
        // the loop advancing when there are fewer samples than pixels.
        const auto samplesPerPixel =
            std::max<std::size_t>(1, std::size_t(lastSecond * sampleRate / double(area.getWidth())));
        bool started = false;
        for (std::size_t i = 0; i < band.curveDb.size(); i += samplesPerPixel)
        {
            const float db = std::max(band.curveDb[i], floorDb);
            const juce::Point<float> p(xFor(double(i) / sampleRate), yFor(db));
            if (!started)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
            started = true;
            // The clamped point is added before stopping, so the line ends on the bottom edge and
            // any later part of the curve is ignored.
            if (db <= floorDb)
                break;
        }
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(2.0f));

        const float rowY = area.getY() + 30.0f + float(b) * 26.0f;
        g.fillRect(legendX, rowY + 8.0f, 18.0f, 4.0f);
        g.setColour(juce::Colours::white);
        g.drawText(bandLabel(band.centreHz), int(legendX) + 26, int(rowY), 80, 20,
                   juce::Justification::centredLeft);
        g.drawText(t30Text(band.t30Seconds), int(legendX) + 100, int(rowY), 140, 20,
                   juce::Justification::centredLeft);
    }

    g.setColour(juce::Colours::lightgrey);
    g.setFont(juce::FontOptions(13.0f));
    g.drawText("Energy-decay curves (Schroeder), octave bands; T30 from the -5 to -35 dB slope",
               int(area.getX()), height - 28, 900, 18, juce::Justification::centredLeft);

    // FileOutputStream appends to an existing file, so the old one has to go first.
    pngFile.deleteFile();
    juce::FileOutputStream stream(pngFile);
    if (!stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    // Flushing pushes out buffered bytes before the status is read, so a late write error also
    // yields false.
    return png.writeImageToStream(image, stream) && (stream.flush(), stream.getStatus().wasOk());
}
