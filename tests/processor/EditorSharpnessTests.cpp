// The panel's printed legends and scale marks stay sharp however large it is shown: on a 2x desktop
// at 200 % each art unit covers four device pixels, twice the panel picture's own density.
#include "EditorTestSupport.h"

#include <algorithm>

namespace
{
float brightness(juce::Colour c)
{
    return (float)(c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f);
}

// How the ink in a picture meets its ground: the crossings of the half-way level between neighbouring
// pixels (along rows and columns), and the pixels that lie well between ground and ink (a legend's
// darker shadow counts as ground). Legends drawn at the device's resolution have about a third of a
// half-tone pixel per crossing; resampled up from the picture, one or more.
struct EdgeProfile
{
    int crossings = 0, halfTones = 0;
    float contrast = 0.0f;
    float halfTonesPerCrossing() const { return (float)halfTones / (float)std::max(crossings, 1); }
};

EdgeProfile profileOf(const juce::Image& image)
{
    // The ground is what most of the area shows (the ink is the smaller part), the ink its brightest.
    std::vector<float> levels;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            levels.push_back(brightness(image.getPixelAt(x, y)));
    EdgeProfile profile;
    if (levels.empty())
        return profile;
    auto sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + (long)sorted.size() / 2, sorted.end());
    const float ground = sorted[sorted.size() / 2];
    const float ink = *std::max_element(levels.begin(), levels.end());
    profile.contrast = ink - ground;
    const float half = 0.5f * (ground + ink);
    const int width = image.getWidth();
    auto level = [&](int x, int y) { return levels[(size_t)(y * width + x)]; };
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
        {
            const float between = (level(x, y) - ground) / std::max(profile.contrast, 1.0e-6f);
            profile.halfTones += between > 0.25f && between < 0.75f ? 1 : 0;
            profile.crossings += (x > 0 && (level(x - 1, y) < half) != (level(x, y) < half)) ? 1 : 0;
            profile.crossings += (y > 0 && (level(x, y - 1) < half) != (level(x, y) < half)) ? 1 : 0;
        }
    return profile;
}

struct Size
{
    float scale, pixelScale;
};
const Size kSizes[] = {{1.0f, 2.0f}, {1.5f, 2.0f}, {2.0f, 2.0f}, {2.0f, 1.0f}};

class EditorSharpness : public EditorFixture, public ::testing::WithParamInterface<Size>
{
protected:
    // An art area, painted as a desktop with `pixelScale` device pixels per editor unit shows it.
    juce::Image paintOf(const layout::Rect& art) const
    {
        const float scale = editor->getScale();
        const auto from = layout::editorFromArt(art.x, art.y, scale);
        const auto to = layout::editorFromArt(art.x + art.w, art.y + art.h, scale);
        const auto area =
            juce::Rectangle<float>::leftTopRightBottom(from.x, from.y, to.x, to.y).toNearestInt();
        return editor->createComponentSnapshot(area, true, GetParam().pixelScale);
    }
};
} // namespace

TEST_P(EditorSharpness, PrintedLegendsAndMarksHaveSharpEdges)
{
    openEditor(GetParam().scale);
    editor->tick();
    const struct
    {
        const char* what;
        layout::Rect area;
    } legends[] = {
        {"OVERLOAD on the meter plate", {1516.0f, 163.0f, 73.0f, 19.0f}},
        {"PROG on the blue plate", {296.0f, 262.0f, 54.0f, 16.0f}},
        {"10 on the INPUT LEVEL scale", {1632.0f, 202.0f, 25.0f, 16.0f}},
    };
    for (const auto& legend : legends)
    {
        const auto profile = profileOf(paintOf(legend.area));
        SCOPED_TRACE(testing::Message() << legend.what << ": " << profile.crossings << " crossings, "
                                        << profile.halfTones << " half-tone pixels");
        EXPECT_GT(profile.contrast, 0.4f);
        EXPECT_LE(profile.halfTonesPerCrossing(), 0.6f);
    }
}

// A key held down shows its own legend, as sharp as the others.
TEST_P(EditorSharpness, PressedKeyKeepsItsLegendSharp)
{
    openEditor(GetParam().scale);
    const auto& pgm = layout::keys[12].rect;
    editor->mouseDown(mouseAt(pgm.centreX(), pgm.centreY()));
    editor->tick();
    ASSERT_EQ(editor->getPressName(), "PGM");
    const auto profile = profileOf(paintOf({pgm.x + 10.0f, pgm.centreY() - 6.0f, pgm.w - 20.0f, 14.0f}));
    SCOPED_TRACE(testing::Message() << profile.crossings << " crossings, " << profile.halfTones
                                    << " half-tone pixels");
    EXPECT_GT(profile.contrast, 0.35f) << "the legend shows on the shaded key";
    EXPECT_LE(profile.halfTonesPerCrossing(), 0.6f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorSharpness, ::testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<Size>& info)
                         {
                             return "scale" + std::to_string(juce::roundToInt(info.param.scale * 100)) +
                                    "_desktop" + std::to_string((int)info.param.pixelScale) + "x";
                         });
