// The panel pictures compiled into the module: names, lookups, and that they decode to the sizes the
// editor's geometry is drawn for.
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, (size_t)size);
}

TEST(EmbeddedPictures, ListsThePanelThenTheFaderCap)
{
    ASSERT_EQ(BinaryData::namedResourceListSize, 2);
    EXPECT_STREQ(BinaryData::namedResourceList[0], "panel_bg_png");
    EXPECT_STREQ(BinaryData::namedResourceList[1], "fader_cap_png");
    EXPECT_STREQ(BinaryData::originalFilenames[0], "panel_bg.png");
    EXPECT_STREQ(BinaryData::originalFilenames[1], "fader_cap.png");
}

TEST(EmbeddedPictures, LooksUpResourcesByResourceNameOnly)
{
    struct Row
    {
        const char* name;
        const char* data;
        int size;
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
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(row.name, size), row.data);
        EXPECT_EQ(size, row.size);
        const char* filename = BinaryData::getNamedResourceOriginalFilename(row.name);
        if (row.originalFilename == nullptr)
            EXPECT_EQ(filename, nullptr);
        else
            EXPECT_STREQ(filename, row.originalFilename);
    }

    int size = -1;
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(EmbeddedPictures, PanelDecodesToItsFullSizeAndIsOpaque)
{
    const auto panel = decode(BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize);
    ASSERT_TRUE(panel.isValid());
    EXPECT_EQ(panel.getWidth(), 4078);
    EXPECT_EQ(panel.getHeight(), 1542);
    EXPECT_TRUE(panel.hasAlphaChannel());

    // It is the editor's background: a transparent pixel would show the host's window through it.
    const juce::Image::BitmapData pixels(panel, juce::Image::BitmapData::readOnly);
    int transparent = 0, firstX = -1, firstY = -1;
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
    ASSERT_EQ(cap.getWidth(), 102);
    ASSERT_EQ(cap.getHeight(), 80);
    ASSERT_TRUE(cap.hasAlphaChannel());

    // The editor centres the cap on its fader from these numbers: body in columns 17..91 and rows
    // 5..67, index line about row 35.
    int left = cap.getWidth(), right = -1, top = cap.getHeight(), bottom = -1;
    for (int y = 0; y < cap.getHeight(); ++y)
        for (int x = 0; x < cap.getWidth(); ++x)
            if (cap.getPixelAt(x, y).getAlpha() >= 128)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, 17);
    EXPECT_EQ(right, 91);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, 67);

    int brightestRow = -1;
    float brightest = -1.0f;
    for (int y = top; y <= bottom; ++y)
    {
        const float brightness = cap.getPixelAt(54, y).getBrightness();
        if (brightness > brightest)
            brightest = brightness, brightestRow = y;
    }
    EXPECT_NEAR(brightestRow, 35, 1);
    EXPECT_GT(brightest, 0.8f);
}
} // namespace
