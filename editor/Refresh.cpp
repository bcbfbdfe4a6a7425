// The 22 ms refresh: displays, knob easing and meter ballistics.
#include "editor/VorlanthusEditor.h"

#include <cmath>

namespace
{
// Knob angles run from minus this to plus this. The 5.236 in knobAngleFromPosition is twice it, so
// the two must change together.
constexpr float kKnobStop = 2.618f;
// Share of the remaining way a knob covers in one tick: a gap of 1.0 is 0.72 after one tick and
// about 0.52 after two.
constexpr float kKnobEasing = 0.28f;
constexpr float kMeterFallPerTick = 1.0f;
constexpr float kOverloadDb = 12.9f;
constexpr juce::uint32 kPeakHoldMs = 1500, kOverloadHoldMs = 1200;
// deadlinePending counts a deadline further ahead than kLongestDeadlineMs as passed, so a longer
// hold would not be pending when it was set.
static_assert(kPeakHoldMs <= (juce::uint32)VorlanthusEditor::kLongestDeadlineMs);
static_assert(kOverloadHoldMs <= (juce::uint32)VorlanthusEditor::kLongestDeadlineMs);
} // namespace

// The signed difference keeps this right when the counter wraps: a deadline of 5 seen at
// 0xFFFFFFFB is 10 ms ahead. The upper limit stops a long-expired deadline from looking like a
// future one once the difference has wrapped round.
bool VorlanthusEditor::deadlinePending(juce::uint32 deadline, juce::uint32 nowMs, bool orAt)
{
    const auto remaining = (juce::int32)(deadline - nowMs);
    return (remaining > 0 || (orAt && remaining == 0)) && remaining <= kLongestDeadlineMs;
}

float VorlanthusEditor::meterDbFromPeak(float peak)
{
    // Written as a negated test so that NaN lands here along with silence, and log10 gets only
    // positive numbers.
    if (!(peak > 1.0e-6f))
        return -100.0f;
    // A peak of 1.0 reads 13 dB and 0.1 reads -7. The clamp comes before the offset, so the lowest
    // value from this line is -87, while silence reads -100.
    return std::max(-100.0f, 20.0f * std::log10(peak)) + 13.0f;
}

float VorlanthusEditor::knobAngleFromPosition(float u)
{
    if (u < 0.0f)
        return -kKnobStop;
    if (u > 1.0f)
        return kKnobStop;
    return u * 5.236f - kKnobStop;
}

std::array<float, 3> VorlanthusEditor::knobTargetAngles() const
{
    const int size = model.effSize();

    int predelay = juce::roundToInt(rawValue("predelay"));
    // A larger size leaves less room for predelay: the cap is 963 at size 4 and 360 at size 71,
    // and it does not go below 200.
    predelay = std::min(predelay, juce::jlimit(200, 999, 999 - 9 * size));
    predelay = std::max(predelay, 0);
    // The divisor is ln(1 + 999/5), so 0 sits at the lower stop, 999 would reach the upper one,
    // and short times get more of the travel.
    const float predelayAngle = knobAngleFromPosition(std::log1p((float)predelay / 5.0f) / 5.3023095f);

    const float rt = model.effRT();
    float rtAngle;
    // Below 98.5 the scale is logarithmic from 0.1 to 70, since ln(700) is 6.55108: 7 gives
    // position 0.65 and angle 0.78. Values from 70 up to 98.5 are clamped to the same upper stop.
    if (rt >= 98.5f)
        rtAngle = kKnobStop;
    else if (!(rt > 0.1f))
        rtAngle = -kKnobStop;
    else
        rtAngle = knobAngleFromPosition(std::log(rt / 0.1f) / 6.55108f);

    const float sizeAngle = knobAngleFromPosition((float)(size - 4) / 67.0f);
    return {predelayAngle, rtAngle, sizeAngle};
}

void VorlanthusEditor::timerCallback()
{
    if (sizeOverlayTicks > 0)
        --sizeOverlayTicks;

    shown = model.composeDisplay(now());

    const auto targets = knobTargetAngles();
    // The first frame jumps to the targets, so a newly opened panel does not sweep its knobs from
    // their initial angles.
    for (size_t i = 0; i < knobAngle.size(); ++i)
        knobAngle[i] = firstFrame ? targets[i] : knobAngle[i] + (targets[i] - knobAngle[i]) * kKnobEasing;
    firstFrame = false;

    const auto meterNow = now();
    for (size_t c = 0; c < 2; ++c)
    {
        const float level = meterDbFromPeak(vorlanthusProcessor.takeInputPeak((int)c));
        // Rises at once and falls by at most 1 dB a tick: from 5 dB with silence at the input, the
        // next ticks show 4 and then 3.
        meterLevel[c] = std::max(meterLevel[c] - kMeterFallPerTick, level);
        // An equal or louder level restarts the hold. When the hold runs out, the peak drops
        // straight to the current level rather than falling step by step.
        if (level >= meterPeak[c] || !deadlinePending(peakHoldUntilMs[c], meterNow, true))
        {
            meterPeak[c] = level;
            peakHoldUntilMs[c] = meterNow + kPeakHoldMs;
        }
        if (level >= kOverloadDb)
            overloadUntilMs[c] = meterNow + kOverloadHoldMs;
    }

    auto inputs = capturePaintInputs(meterNow);
    tickRepainted = !hasLastTickInputs || !(inputs == lastTickInputs);
    if (tickRepainted)
    {
        if (hasLastTickInputs)
            repaintChangedAreas(lastTickInputs, inputs);
        else
            repaint();
    }
    lastTickInputs = std::move(inputs);
    hasLastTickInputs = true;
}

// A new input to painting has to be compared here and also handled in repaintChangedAreas; with
// either left out, a change in it alone repaints nothing.
bool VorlanthusEditor::PaintInputs::operator==(const PaintInputs& other) const
{
    const auto& a = shown;
    const auto& b = other.shown;
    return a.programText == b.programText && a.registerText == b.registerText &&
           a.predelayText == b.predelayText && a.rtText == b.rtText && a.sizeText == b.sizeText &&
           a.leds == b.leds && a.mixIndex == b.mixIndex && a.lampTest == b.lampTest &&
           a.powerOff == b.powerOff && knobAngle == other.knobAngle &&
           faderAndTrimValues == other.faderAndTrimValues && meterRows == other.meterRows &&
           pressKind == other.pressKind && pressName == other.pressName &&
           juce::exactlyEqual(sizeOverlayFade, other.sizeOverlayFade);
}

VorlanthusEditor::PaintInputs VorlanthusEditor::capturePaintInputs(juce::uint32 nowMs) const
{
    PaintInputs inputs;
    inputs.shown = shown;
    inputs.knobAngle = knobAngle;
    inputs.faderAndTrimValues = {rawValue("inlevel"), rawValue("outmix"), rawValue("trimL"),
                                 rawValue("trimR")};
    for (int c = 0; c < 2; ++c)
        for (int row = 0; row < 12; ++row)
            inputs.meterRows[(size_t)(c * 12 + row)] = meterRowLit(c, row, nowMs);
    inputs.pressKind = pressKind;
    inputs.pressName = pressName;
    inputs.sizeOverlayFade = sizeOverlayFade(sizeOverlayTicks);
    return inputs;
}

bool VorlanthusEditor::meterRowLit(int channel, int row, juce::uint32 nowMs) const
{
    if (shown.lampTest)
        return true;
    const auto c = (size_t)channel;
    if (row == 0)
        return deadlinePending(overloadUntilMs[c], nowMs);
    const float threshold = layout::meterDb[(size_t)row];
    // Besides the bar, the held peak lights thresholds within 3.01 dB below it: a peak of -5
    // lights those above -8.01 and up to -5, so it stays visible as the bar falls away.
    return meterLevel[c] >= threshold || (threshold <= meterPeak[c] && meterPeak[c] < threshold + 3.01f &&
                                          deadlinePending(peakHoldUntilMs[c], nowMs));
}

void VorlanthusEditor::repaintArt(const layout::Rect& art)
{
    const auto topLeft = layout::editorFromArt(art.x, art.y, scale);
    const auto bottomRight = layout::editorFromArt(art.x + art.w, art.y + art.h, scale);
    repaint(juce::Rectangle<float>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)
                .getSmallestIntegerContainer()
                .expanded(2));
}

void VorlanthusEditor::repaintChangedAreas(const PaintInputs& before, const PaintInputs& after)
{
    const auto& a = before.shown;
    const auto& b = after.shown;
    // Changes that touch much of the panel, or are rare, repaint all of it.
    if (a.powerOff != b.powerOff || a.lampTest != b.lampTest || before.pressKind != after.pressKind ||
        before.pressName != after.pressName)
    {
        repaint();
        return;
    }

    // The size overlay fades out in its corner over the panel.
    if (!juce::exactlyEqual(before.sizeOverlayFade, after.sizeOverlayFade))
        repaint(getSizeOverlayArea());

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
            repaintArt(display.area);

    constexpr float ledGlow = 20.0f;
    for (size_t j = 0; j < layout::leds.size(); ++j)
        if (a.leds[j] != b.leds[j])
            repaintArt({layout::leds[j].x - ledGlow, layout::leds[j].y - ledGlow, 2 * ledGlow, 2 * ledGlow});

    if (a.mixIndex != b.mixIndex)
        repaintArt({layout::kTriLeftX - 20.0f, layout::triBase[0] - 30.0f,
                    layout::kTriRightX - layout::kTriLeftX + 40.0f,
                    layout::triBase[2] - layout::triBase[0] + 40.0f});

    for (size_t i = 0; i < layout::knobs.size(); ++i)
        if (!juce::exactlyEqual(before.knobAngle[i], after.knobAngle[i]))
            repaintArt({layout::knobs[i].x - 64.0f, layout::knobs[i].y - 64.0f, 128.0f, 128.0f});

    const float faderX[] = {layout::kInputLevelFaderX, layout::kOutputMixFaderX};
    // The area covers the whole fader travel, since the cap has to be erased at its old place as
    // well as drawn at the new one.
    for (size_t f = 0; f < 2; ++f)
        if (!juce::exactlyEqual(before.faderAndTrimValues[f], after.faderAndTrimValues[f]))
            repaintArt({faderX[f] - 60.0f, layout::tickY[10] - 45.0f, 120.0f,
                        layout::tickY[0] - layout::tickY[10] + 90.0f});
    const layout::Point trims[] = {layout::trimL, layout::trimR};
    for (size_t t = 0; t < 2; ++t)
        if (!juce::exactlyEqual(before.faderAndTrimValues[t + 2], after.faderAndTrimValues[t + 2]))
            repaintArt({trims[t].x - 15.0f, trims[t].y - 15.0f, 30.0f, 30.0f});

    for (size_t c = 0; c < 2; ++c)
        for (size_t row = 0; row < 12; ++row)
            if (before.meterRows[c * 12 + row] != after.meterRows[c * 12 + row])
                repaintArt(
                    {layout::meterX[c] - ledGlow, layout::meterY[row] - ledGlow, 2 * ledGlow, 2 * ledGlow});
}
