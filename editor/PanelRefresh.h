#pragma once

#include "editor/PanelView.h"

#include <array>

// The refresh bookkeeping: what the panel showed at the last tick, which areas a new view needs
// repainted, and the size overlay's countdown after a resize. Message thread.
class PanelRefresh
{
public:
    // What one tick asks to repaint: all of the panel, or some art areas and the size overlay.
    struct Repaint
    {
        static constexpr int kMostAreas = 64;
        bool whole = false;
        bool sizeOverlay = false;
        std::array<layout::Rect, kMostAreas> areas{};
        int areaCount = 0;

        bool any() const { return whole || sizeOverlay || areaCount > 0; }
        void add(const layout::Rect& area);
    };

    // Compares a tick's view with the last one and keeps it; the first tick repaints everything.
    Repaint tick(PanelView view);
    // The view as of the last tick (an empty one before it).
    const PanelView& lastView() const { return last; }
    bool lastTickRepainted() const { return repainted; }

    // The areas whose look differs between two views.
    static Repaint changedAreas(const PanelView& before, const PanelView& after);

    //==== the size overlay shown after a user's resize
    static constexpr int kSizeOverlayTicks = 70;
    void showSizeOverlay() { sizeOverlayTicks = kSizeOverlayTicks; }
    // Counts down one tick.
    void advanceSizeOverlay();
    int getSizeOverlayTicks() const { return sizeOverlayTicks; }
    // How strongly the overlay shows: fully, then fading out over its last 20 ticks.
    float sizeOverlayFade() const;

private:
    PanelView last;
    bool hasLast = false, repainted = false;
    int sizeOverlayTicks = 0;
};
