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
