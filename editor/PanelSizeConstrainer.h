#pragma once

#include "editor/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The panel's size limits and fixed aspect ratio. A corner dragged (a width and a height asked for at
// once) gives the largest panel that fits in the rectangle dragged out, so the corner stays at or
// inside the pointer: the framework's own rule lets the height win, and a corner dragged in and
// down could grow the window past the pointer and off the screen. An edge dragged alone, or a size
// set without a drag, keeps the framework's rule. Message thread.
class PanelSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    PanelSizeConstrainer()
    {
        setFixedAspectRatio((double)layout::kAspectRatio);
        setSizeLimits(layout::kMinWidth, layout::kMinHeight, layout::kMaxWidth, layout::kMaxHeight);
    }

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override
    {
        const bool cornerDragged =
            (isStretchingTop || isStretchingBottom) && (isStretchingLeft || isStretchingRight);
        if (cornerDragged && bounds.getHeight() > 0)
        {
            const double ratio = getFixedAspectRatio();
            const int width = juce::jmin(bounds.getWidth(), juce::roundToInt(bounds.getHeight() * ratio));
            const int height = (int)std::floor(width / ratio); // rounding up could grow the width again
            // The corner opposite the one dragged stays where it is.
            bounds = juce::Rectangle<int>(isStretchingLeft ? bounds.getRight() - width : bounds.getX(),
                                          isStretchingTop ? bounds.getBottom() - height : bounds.getY(),
                                          width, height);
        }
        juce::ComponentBoundsConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop,
                                                      isStretchingLeft, isStretchingBottom,
                                                      isStretchingRight);
    }
};
