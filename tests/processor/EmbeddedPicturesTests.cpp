// The panel pictures and markings compiled into the module: names, lookups, and that they decode to
// the sizes and places the editor's geometry is drawn for.
#include "editor/Drawing.h"
#include "editor/Layout.h"

#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Holds the built-in artwork to the numbers the editor draws by: first the resource table and the
// parsed markings, then the pixels. Both pictures pass through decode, which leaves the format to
// JUCE's detection. A failed decode gives an invalid image rather than an error, so the tests
// assert isValid before they read pixels. Nothing is shared between tests, so each can run alone.
// Layout tables and markings are in art units, while the panel picture has two pixels to the unit.
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, (size_t)size);
}

TEST(EmbeddedPictures, ListsThePanelThenTheFaderCapThenTheMarkings)
{
    // Asserted, because the lines below index entries 0 to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(BinaryData::namedResourceListSize, 3);
    EXPECT_STREQ(BinaryData::namedResourceList[0], "panel_bg_png");
    EXPECT_STREQ(BinaryData::namedResourceList[1], "fader_cap_png");
    EXPECT_STREQ(BinaryData::namedResourceList[2], "panel_marks_bin");
    EXPECT_STREQ(BinaryData::originalFilenames[0], "panel_bg.png");
    EXPECT_STREQ(BinaryData::originalFilenames[1], "fader_cap.png");
    EXPECT_STREQ(BinaryData::originalFilenames[2], "panel_marks.bin");
}

// The printed legends the picture leaves out are all in the markings: each area that carries one has
// ink of its own, and nothing lies off the panel.
TEST(EmbeddedPictures, MarkingsHoldThePanelsLegends)
{
    const auto markings =
        drawing::readMarkings(BinaryData::panel_marks_bin, (size_t)BinaryData::panel_marks_binSize);
    // Stops here on a failed parse; the off-panel loop further down would pass without checking
    // anything on an empty list.
    ASSERT_FALSE(markings.empty());
    const juce::Rectangle<float> panel(0.0f, 0.0f, layout::kArtWidth, layout::kArtHeight);
    const struct
    {
        const char* legend;
        // Left, top, width and height in art units: PROG must lie within x 280 to 366 and y 258 to
        // 282.
        juce::Rectangle<float> area;
    } legends[] = {
        {"OVERLOAD", {1515.0f, 160.0f, 74.0f, 24.0f}},
        {"PROG", {280.0f, 258.0f, 86.0f, 24.0f}},
        {"PGM on its key", {498.0f, 294.0f, 63.0f, 61.0f}},
        {"7 on its key", {256.0f, 294.0f, 63.0f, 61.0f}},
        {"scale mark 10", {1655.0f, 205.0f, 75.0f, 10.0f}},
        {"REVERBERATION", {600.0f, 625.0f, 840.0f, 35.0f}},
    };
    for (const auto& row : legends)
        EXPECT_TRUE(std::any_of(markings.begin(), markings.end(),
                                [&](const drawing::Marking& m) {
                                    // The whole outline has to fit in the area, so a larger shape
                                    // that merely crosses it does not count, and alpha above 200
                                    // of 255 rules out faint ink.
                                    return row.area.contains(m.outline.getBounds()) && m.ink.getAlpha() > 200;
                                }))
            << row.legend;
    for (const auto& marking : markings)
        EXPECT_TRUE(panel.contains(marking.outline.getBounds())) << marking.outline.getBounds().toString();

    // The sizeof counts the closing zero too, so 19 bytes of foreign data go in, and the reader
    // must answer with an empty list.
    const char notMarkings[] = "PNG and other data";
    EXPECT_TRUE(drawing::readMarkings(notMarkings, sizeof(notMarkings)).empty());
    EXPECT_TRUE(drawing::readMarkings(nullptr, 0).empty());
}

TEST(EmbeddedPictures, LooksUpResourcesByResourceNameOnly)
{
    struct Row
    {
        const char* name;
        const char* data;
        int size;
        // Null marks a name that must not be found, which also selects the check made on the file
        // name below.
        const char* originalFilename;
    };
    const Row rows[] = {
        {"panel_bg_png", BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize, "panel_bg.png"},
        {"fader_cap_png", BinaryData::fader_cap_png, BinaryData::fader_cap_pngSize, "fader_cap.png"},
        {"panel_bg.png", nullptr, 0, nullptr}, // the file name is not a resource name
        {"fader_cap", nullptr, 0, nullptr},
        {"", nullptr, 0, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts at a value no lookup should leave behind, so one that forgets to write 0 for an
        // unknown name fails.
        int size = -1;
        // On char pointers this compares addresses, not text: a hit must return the embedded array
        // itself and a miss must return null.
        EXPECT_EQ(BinaryData::getNamedResource(row.name, size), row.data);
        EXPECT_EQ(size, row.size);
        const char* filename = BinaryData::getNamedResourceOriginalFilename(row.name);
        if (row.originalFilename == nullptr)
            EXPECT_EQ(filename, nullptr);
        else
            EXPECT_STREQ(filename, row.originalFilename);
    }

    int size = -1;
    // A null name has to be treated as unknown, with the size still set to 0.
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(EmbeddedPictures, PanelDecodesToItsFullSizeAndIsOpaque)
{
    const auto panel = decode(BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize);
    ASSERT_TRUE(panel.isValid());
    // At two pixels to the unit, 4078 by 1542 pixels cover 2039 by 771 art units.
    EXPECT_EQ(panel.getWidth(), 4078);
    EXPECT_EQ(panel.getHeight(), 1542);
    // A picture without an alpha channel reads as opaque everywhere, and the scan below would then
    // prove nothing.
    EXPECT_TRUE(panel.hasAlphaChannel());

    // It is the editor's background: a transparent pixel would show the host's window through it.
    const juce::Image::BitmapData pixels(panel, juce::Image::BitmapData::readOnly);
    int transparent = 0, firstX = -1, firstY = -1;
    // The short circuit keeps the counter still on opaque pixels. The counter rises for each other
    // pixel, and only the first of them, in row order, records its position for the failure
    // message.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 255 && transparent++ == 0)
                firstX = x, firstY = y;
    EXPECT_EQ(transparent, 0) << "first at (" << firstX << ", " << firstY << ")";
}

TEST(EmbeddedPictures, FaderCapDecodesWithItsBodyWhereTheEditorPlacesIt)
{
    const auto cap = decode(BinaryData::fader_cap_png, BinaryData::fader_cap_pngSize);
    ASSERT_TRUE(cap.isValid());
    // The size is asserted because the index line is later read at a fixed column, 54.
    ASSERT_EQ(cap.getWidth(), 102);
    ASSERT_EQ(cap.getHeight(), 80);
    ASSERT_TRUE(cap.hasAlphaChannel());

    // The editor centres the cap on its fader from these numbers: body in columns 17..91 and rows
    // 5..67, index line about row 35.
    int left = cap.getWidth(), right = -1, top = cap.getHeight(), bottom = -1;
    // The bounds start inside out, so the first solid pixel sets all four, and a cap with none
    // fails the checks. Pixels under half opacity, such as a soft edge, are not counted as body.
    for (int y = 0; y < cap.getHeight(); ++y)
        for (int x = 0; x < cap.getWidth(); ++x)
            if (cap.getPixelAt(x, y).getAlpha() >= 128)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Columns 17 to 91 make a body 75 wide whose middle is (17 + 91) / 2 = 54, the column sampled
    // for the index line below.
    EXPECT_EQ(left, 17);
    EXPECT_EQ(right, 91);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, 67);

    int brightestRow = -1;
    float brightest = -1.0f;
    for (int y = top; y <= bottom; ++y)
    {
        const float brightness = cap.getPixelAt(54, y).getBrightness();
        // Strictly greater, so the topmost of several equally bright rows is kept.
        if (brightness > brightest)
            brightest = brightness, brightestRow = y;
    }
    // Rows 34 to 36 pass. The brightness check after it makes sure the row found is a light line
    // and not just the least dark part of the cap.
    EXPECT_NEAR(brightestRow, 35, 1);
    EXPECT_GT(brightest, 0.8f);
}

// The editor paints its moving parts where the layout tables say; the picture must have the matching
// feature under each of them. Catches tables changed without redrawing the artwork.
TEST(EmbeddedPictures, PanelFeaturesSitWhereTheLayoutPlacesThem)
{
    const auto panel = decode(BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize);
    ASSERT_TRUE(panel.isValid());
    // Converts art units to a pixel and drops the fraction: an artX of 100.4 becomes 200.8 and
    // reads column 200.
    auto at = [&](float artX, float artY)
    { return panel.getPixelAt((int)(artX * 2.0f), (int)(artY * 2.0f)); };

    enum class Expect
    {
        dark,    // a black cap, recess, slot or window
        blueCap, // a knob's blue cap
        ledDome  // an unlit LED: tinted, not the blue of the plate around it
    };
    struct Feature
    {
        std::string what;
        // In art units, like the layout tables they come from.
        float x, y;
        Expect expect;
    };
    std::vector<Feature> features;
    for (const auto& key : layout::keys) // lower left of the top face, clear of the printed label
        features.push_back({std::string("key ") + key.name, key.rect.x + 9.0f,
                            key.rect.y + key.rect.h - 13.0f, Expect::dark});
    for (const auto& button : layout::buttons)
        features.push_back({std::string("button ") + button.name, button.rect.centreX(),
                            button.rect.centreY(), Expect::dark});
    // Sampled 20 left of and 10 below the table's point, about 22 units away from it, where the
    // blue of the cap must show.
    for (size_t i = 0; i < layout::knobs.size(); ++i)
        features.push_back({"knob " + std::to_string(i), layout::knobs[i].x - 20.0f,
                            layout::knobs[i].y + 10.0f, Expect::blueCap});
    for (size_t i = 0; i < layout::leds.size(); ++i)
        features.push_back(
            {"led " + std::to_string(i), layout::leds[i].x, layout::leds[i].y, Expect::ledDome});
    // Both meter columns share one table of row heights, so each height is checked at both x
    // positions.
    for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < layout::meterY.size(); ++k)
            features.push_back({"meter " + std::to_string(c) + " row " + std::to_string(k), layout::meterX[c],
                                layout::meterY[k], Expect::ledDome});
    for (size_t i = 0; i < layout::screws.size(); ++i)
        features.push_back(
            {"screw " + std::to_string(i), layout::screws[i].x, layout::screws[i].y, Expect::dark});
    for (const auto* window :
         {&layout::progWin, &layout::regWin, &layout::pdWin, &layout::rtWin, &layout::szWin})
        features.push_back({"window", window->centreX(), window->centreY(), Expect::dark});
    // Each slot is sampled at every tick height, so a slot that is too short or leans away from
    // its x is noticed.
    for (const float x : {layout::kInputLevelFaderX, layout::kOutputMixFaderX})
        for (const float y : layout::tickY)
            features.push_back({"fader slot " + std::to_string((int)x), x, y, Expect::dark});
    for (const auto* trim : {&layout::trimL, &layout::trimR})
        features.push_back({"trim", trim->x, trim->y, Expect::dark});
    for (const auto* round : {&layout::resetDraw, &layout::powerDraw, &layout::mixUpButton,
                              &layout::mixDownButton, &layout::inputMuteButton, &layout::reverbStopButton})
        features.push_back({"round button", round->x, round->y, Expect::dark});

    // The checks in this loop do not stop the test, so one run reports each feature that is out of
    // place.
    for (const auto& feature : features)
    {
        SCOPED_TRACE(feature.what + " at (" + std::to_string(feature.x) + ", " + std::to_string(feature.y) +
                     ")");
        const auto pixel = at(feature.x, feature.y);
        const int r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue();
        switch (feature.expect)
        {
        case Expect::dark:
            // Brightness is the largest of the three channels over 255, so below 0.3 means none of
            // them exceeds 76.
            EXPECT_LT(pixel.getBrightness(), 0.3f) << pixel.toDisplayString(false);
            break;
        case Expect::blueCap:
            // Blue must lead red by more than 60, and the next check needs a channel above 102:
            // red 20 with blue 90 passes the first but fails the second at 0.35.
            EXPECT_GT(b, r + 60) << pixel.toDisplayString(false);
            EXPECT_GT(pixel.getBrightness(), 0.4f) << pixel.toDisplayString(false);
            break;
        case Expect::ledDome:
            // Red or green has to beat blue: (90, 40, 50) passes as a tinted dome, while (40, 60,
            // 110) fails as plate.
            EXPECT_GT(std::max(r, g), b) << pixel.toDisplayString(false);
            break;
        }
    }
}
} // namespace
