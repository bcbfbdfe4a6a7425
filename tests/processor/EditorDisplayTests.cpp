// Seven-segment displays: how a text becomes cells, and which segments each character lights.
#include "editor/Drawing.h"

#include <gtest/gtest.h>

namespace
{
std::string describe(const std::vector<drawing::DisplayCell>& cells)
{
    std::string out;
    for (const auto& cell : cells)
    {
        out += "[" + juce::String::charToString(cell.character).toStdString();
        out += cell.point ? ".]" : "]";
    }
    return out;
}
} // namespace

TEST(EditorDisplay, TextsBecomeCentredCellsWithPoints)
{
    const struct
    {
        const char* text;
        const char* cells;
    } rows[] = {
        {"P ", "[P]"},      {"  ", ""},         {"", ""},         {"8.8.8.", "[8.][8.][8.]"},
        {"1.3", "[1.][3]"}, {"In", "[I][n]"},   {"St", "[S][t]"}, {"c_", "[c][_]"},
        {"E-", "[E][-]"},   {"F", "[F]"},       {" 5 ", "[5]"},   {"2 5", "[2][ ][5]"},
        {". ", "[.]"},      {"1..", "[1.][.]"}, {" .", "[ .]"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "text \"" << row.text << "\"");
        EXPECT_EQ(describe(drawing::displayCells(row.text)), row.cells);
    }
}

TEST(EditorDisplay, CharacterMapLightsTheRightSegments)
{
    // Bits a = 1 ... g = 64.
    const struct
    {
        char character;
        int code;
    } rows[] = {{'-', 0x40}, {'0', 0x3f}, {'1', 0x06}, {'2', 0x5b}, {'3', 0x4f}, {'4', 0x66}, {'5', 0x6d},
                {'6', 0x7d}, {'7', 0x07}, {'8', 0x7f}, {'9', 0x6f}, {'A', 0x77}, {'E', 0x79}, {'I', 0x30},
                {'L', 0x38}, {'P', 0x73}, {'S', 0x6d}, {'_', 0x08}, {'c', 0x58}, {'d', 0x5e}, {'n', 0x54},
                {'o', 0x5c}, {'r', 0x50}, {'t', 0x78}, {' ', 0},    {'.', 0},    {'F', 0},    {'B', 0},
                {'u', 0},    {'z', 0},    {',', 0},    {'~', 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "character '" << row.character << "'");
        EXPECT_EQ(drawing::segmentCode((juce::juce_wchar)row.character), row.code);
    }
    EXPECT_EQ(drawing::segmentCode(0x263a), 0);
}

TEST(EditorDisplay, UnlitLedLeavesTheTargetUntouched)
{
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    image.clear(image.getBounds(), juce::Colour(0xff123456));
    {
        juce::Graphics g(image);
        drawing::drawLed(g, 20.0f, 20.0f, juce::Colours::red, false);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), 0xff123456u) << "pixel " << x << ", " << y;
}

TEST(EditorDrawing, PressedKeyShowsItsOwnArtworkSmallerAndLower)
{
    // A picture with a red block at the top-left of key "7" (pixels 512, 588 on), a green block
    // left of the key, and yellow in the key's last six pixel rows, which the pressed look leaves out.
    juce::Image picture(juce::Image::ARGB, 700, 760, true);
    picture.clear(picture.getBounds(), juce::Colours::black);
    picture.clear({512, 588, 12, 12}, juce::Colours::red);
    picture.clear({496, 588, 16, 116}, juce::Colours::lime);
    picture.clear({512, 704, 126, 6}, juce::Colours::yellow);

    juce::Image target(juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g(target);
        drawing::drawPushed(g, picture, {}, {256.0f, 294.0f, 63.0f, 61.0f}, 4.0f);
    }
    // The key's artwork lands in (258, 298, 59, 56), with its top-left red block first.
    const auto topLeft = target.getPixelAt(260, 300);
    EXPECT_GT(topLeft.getRed(), 40);
    EXPECT_LT(topLeft.getGreen() + topLeft.getBlue(), 10);
    // Nothing from outside the key nor from its last rows. A wrong source rectangle brings their
    // colour into whole rows or columns; a renderer that scales with a wider filter (Direct2D on
    // Windows) may blend a little of the neighbouring texels into the outermost ones only.
    for (int y = 298; y < 354; ++y)
        for (int x = 258; x < 317; ++x)
        {
            const bool outermost = x == 258 || x == 316 || y == 298 || y == 353;
            ASSERT_LT(target.getPixelAt(x, y).getGreen(), outermost ? 96 : 8)
                << "no artwork from outside the key, nor its last rows, at " << x << ", " << y;
        }
    // Around the well: untouched.
    EXPECT_EQ(target.getPixelAt(250, 290).getAlpha(), 0);
    EXPECT_EQ(target.getPixelAt(325, 360).getAlpha(), 0);
}
