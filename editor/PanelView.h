#pragma once

#include "editor/Layout.h"
#include "processor/PanelModel.h"

#include <array>

// Everything the panel shows at one moment: painting draws from it alone, and the refresh compares
// two of them to find what to repaint.
struct PanelView
{
    static constexpr int kMeterRows = 12;

    PanelModel::Display shown;
    std::array<float, 3> knobAngles{};
    std::array<float, 4> faderAndTrimValues{};    // input level, output mix, left trim, right trim
    std::array<bool, 2 * kMeterRows> meterRows{}; // channel-major; row 0 is OVERLOAD
    layout::HitKind pressKind = layout::HitKind::None;
    juce::String pressName;
    float sizeOverlayFade = 0.0f;

    bool meterRowLit(int channel, int row) const { return meterRows[(size_t)(channel * kMeterRows + row)]; }
};

inline bool operator==(const PanelModel::Display& a, const PanelModel::Display& b)
{
    return a.programText == b.programText && a.registerText == b.registerText &&
           a.predelayText == b.predelayText && a.rtText == b.rtText && a.sizeText == b.sizeText &&
           a.leds == b.leds && a.mixIndex == b.mixIndex && a.lampTest == b.lampTest &&
           a.powerOff == b.powerOff;
}

inline bool operator==(const PanelView& a, const PanelView& b)
{
    return a.shown == b.shown && a.knobAngles == b.knobAngles &&
           a.faderAndTrimValues == b.faderAndTrimValues && a.meterRows == b.meterRows &&
           a.pressKind == b.pressKind && a.pressName == b.pressName &&
           juce::exactlyEqual(a.sizeOverlayFade, b.sizeOverlayFade);
}
