#pragma once

#include "editor/KnobAnimation.h"
#include "editor/Layout.h"
#include "editor/MeterBallistics.h"
#include "editor/ValueReadout.h"
#include "processor/PanelModel.h"

#include <array>

// Everything the panel shows at one moment: painting draws from it alone, and the refresh compares
// two of them to find what to repaint.
struct PanelView
{
    static constexpr int kMeterRows = MeterBallistics::kRows;

    PanelModel::Display shown;
    std::array<float, KnobAnimation::kKnobs> knobAngles{};
    std::array<float, 4> faderAndTrimValues{}; // input level, output mix, left trim, right trim
    std::array<bool, MeterBallistics::kChannels * kMeterRows> meterRows{}; // channel-major; row 0 is OVERLOAD
    layout::HitKind pressKind = layout::HitKind::None;
    juce::String pressName;
    float sizeOverlayFade = 0.0f;
    ValueReadout::Shown readout;

    bool meterRowLit(int channel, int row) const { return meterRows[(size_t)(channel * kMeterRows + row)]; }
};
