#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The panel's right-click menu: undo and redo, the panel's size, and the user's guide. A right-click
// only ever opens it; it presses nothing on the panel. Message thread.
class PanelMenu
{
public:
    // What the menu's items do.
    class Actions
    {
    public:
        virtual ~Actions() = default;
        virtual bool canUndo() const = 0;
        virtual bool canRedo() const = 0;
        virtual void undo() = 0;
        virtual void redo() = 0;
        virtual float currentScale() const = 0;
        virtual void setScale(float newScale) = 0;
        virtual void openGuide() = 0;
    };

    enum Item
    {
        UndoItem = 1,
        RedoItem,
        GuideItem,
        FirstSizeItem = 100 // then one per entry of kSizesPercent
    };

    // The sizes offered, as percent of the panel's size at scale 1; those beyond the panel's
    // smallest and largest scale are left out.
    static constexpr std::array<int, 4> kSizesPercent{100, 125, 150, 200};
    static bool sizeOffered(int percent);

    // Where the user's guide is read.
    static const char* const kGuideAddress;

    explicit PanelMenu(Actions& actionsToTake) : actions(actionsToTake) {}

    // The menu as it stands now: undo and redo enabled when there is something to do, the current
    // size ticked.
    juce::PopupMenu build() const;
    // Carries out the item chosen from a built menu; 0 (dismissed) does nothing.
    void perform(int itemId);

private:
    Actions& actions;
};
