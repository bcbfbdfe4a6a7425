/*
 * Works out, tick by tick, what has to be repainted. tick compares the new view with the one it
 * kept from the tick before, through the static changedAreas, and then keeps the new one. The size
 * overlay's countdown runs beside this: its fade reaches the comparison only as the
 * sizeOverlayFade value stored in each view.
 */
#include "editor/PanelRefresh.h"

#include <algorithm>

void PanelRefresh::Repaint::add(const layout::Rect& area)
{
    // More changes than areas (never in practice): the whole panel is the safe answer.
    if (areaCount == kMostAreas)
        whole = true;
    else
        areas[(size_t)areaCount++] = area;
}

void PanelRefresh::advanceSizeOverlay()
{
    if (sizeOverlayTicks > 0)
        --sizeOverlayTicks;
}

float PanelRefresh::sizeOverlayFade() const
{
    // Of the 70 ticks a resize starts with, the fade stays at 1 until 20 are left; at 10 left it
    // is 0.5 and at 0 the overlay is gone.
    return sizeOverlayTicks <= 0 ? 0.0f : std::min(1.0f, (float)sizeOverlayTicks / 20.0f);
}

PanelRefresh::Repaint PanelRefresh::tick(PanelView view)
{
    Repaint repaint;
    if (!hasLast)
        repaint.whole = true;
    else
        repaint = changedAreas(last, view);
    repainted = repaint.any();
    // Must follow the comparison, which still needs the old view, and the view is moved from here,
    // so it can't be read afterwards.
    last = std::move(view);
    hasLast = true;
    return repaint;
}

PanelRefresh::Repaint PanelRefresh::changedAreas(const PanelView& before, const PanelView& after)
{
    Repaint repaint;
    const auto& a = before.shown;
    const auto& b = after.shown;
    // Changes that touch much of the panel, or are rare, repaint all of it.
    if (a.powerOff != b.powerOff || a.lampTest != b.lampTest || before.pressKind != after.pressKind ||
        before.pressName != after.pressName)
    {
        // The whole panel covers every smaller area and the overlay, so nothing further needs
        // comparing.
        repaint.whole = true;
        return repaint;
    }

    // The size overlay fades out in its corner over the panel.
    if (!juce::exactlyEqual(before.sizeOverlayFade, after.sizeOverlayFade))
        repaint.sizeOverlay = true;

    // The read-out box moves and changes with the value it gives.
    if (before.readout != after.readout)
        for (const auto* readout : {&before.readout, &after.readout})
            if (readout->text.isNotEmpty())
                repaint.add(readout->box.expanded(2.0f));

    // The areas must cover all that the renderer draws for each display; it lets the three strip
    // displays reach 8 units past their windows, hence the same margin here.
    const struct
    {
        const juce::String& before;
        const juce::String& after;
        layout::Rect area;
    } displays[] = {{a.programText, b.programText, layout::progWin},
                    {a.registerText, b.registerText, layout::regWin},
                    {a.predelayText, b.predelayText, layout::pdWin.expanded(8.0f)},
                    {a.rtText, b.rtText, layout::rtWin.expanded(8.0f)},
                    {a.sizeText, b.sizeText, layout::szWin.expanded(8.0f)}};
    for (const auto& display : displays)
        if (display.before != display.after)
            repaint.add(display.area);

    constexpr float ledGlow = 20.0f;
    for (size_t j = 0; j < layout::leds.size(); ++j)
        if (a.leds[j] != b.leds[j])
            repaint.add({layout::leds[j].x - ledGlow, layout::leds[j].y - ledGlow, 2 * ledGlow, 2 * ledGlow});

    // One area spans both triangle columns and all three rows, so it clears the old pair and shows
    // the new one whichever rows they are in.
    if (a.mixIndex != b.mixIndex)
        repaint.add({layout::kTriLeftX - 20.0f, layout::triBase[0] - 30.0f,
                     layout::kTriRightX - layout::kTriLeftX + 40.0f,
                     layout::triBase[2] - layout::triBase[0] + 40.0f});

    for (size_t i = 0; i < layout::knobs.size(); ++i)
        if (!juce::exactlyEqual(before.knobAngles[i], after.knobAngles[i]))
            repaint.add({layout::knobs[i].x - 64.0f, layout::knobs[i].y - 64.0f, 128.0f, 128.0f});

    // The area covers the fader's full travel, from tick 10 at the top to tick 0 at the bottom,
    // plus a margin for the cap, so both the place the cap left and the one it reached are
    // repainted.
    const float faderX[] = {layout::kInputLevelFaderX, layout::kOutputMixFaderX};
    for (size_t f = 0; f < 2; ++f)
        if (!juce::exactlyEqual(before.faderAndTrimValues[f], after.faderAndTrimValues[f]))
            repaint.add({faderX[f] - 60.0f, layout::tickY[10] - 45.0f, 120.0f,
                         layout::tickY[0] - layout::tickY[10] + 90.0f});
    // The trims are entries 2 and 3 of faderAndTrimValues, left before right, hence t + 2 below.
    const layout::Point trims[] = {layout::trimL, layout::trimR};
    for (size_t t = 0; t < 2; ++t)
        if (!juce::exactlyEqual(before.faderAndTrimValues[t + 2], after.faderAndTrimValues[t + 2]))
            repaint.add({trims[t].x - 15.0f, trims[t].y - 15.0f, 30.0f, 30.0f});

    for (int c = 0; c < 2; ++c)
        for (int row = 0; row < PanelView::kMeterRows; ++row)
            if (before.meterRowLit(c, row) != after.meterRowLit(c, row))
                repaint.add({layout::meterX[(size_t)c] - ledGlow, layout::meterY[(size_t)row] - ledGlow,
                             2 * ledGlow, 2 * ledGlow});
    return repaint;
}
