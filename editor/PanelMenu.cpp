/*
 * Builds the right-click menu and turns the chosen id back into a call on Actions. Nothing is kept
 * between build and perform: the ids carry the choice, and a size's id is FirstSizeItem plus its
 * index in kSizesPercent. Both functions ask sizeOffered, so a size outside the layout's scale
 * limits is neither listed nor applied.
 */
#include "editor/PanelMenu.h"

#include "editor/Layout.h"

#include <cmath>

const char* const PanelMenu::kGuideAddress = "https://fallowcrest.example/plugins/vorlanthus2000/guide";

bool PanelMenu::sizeOffered(int percent)
{
    const float scale = (float)percent / 100.0f;
    return scale >= layout::kMinScale && scale <= layout::kMaxScale;
}

juce::PopupMenu PanelMenu::build() const
{
    juce::PopupMenu menu;
    menu.addItem(UndoItem, "Undo", actions.canUndo());
    menu.addItem(RedoItem, "Redo", actions.canRedo());
    menu.addSeparator();
    menu.addSectionHeader("Panel size");
    const int currentPercent = juce::roundToInt(actions.currentScale() * 100.0f);
    // The id follows the table index, not the place in the menu, so a size left out doesn't shift
    // the others: 102 means index 2, 150 %.
    for (size_t i = 0; i < kSizesPercent.size(); ++i)
        if (sizeOffered(kSizesPercent[i]))
            menu.addItem(FirstSizeItem + (int)i, juce::String(kSizesPercent[i]) + " %", true,
                         kSizesPercent[i] == currentPercent);
    menu.addSeparator();
    menu.addItem(GuideItem, "User's guide...");
    return menu;
}

void PanelMenu::perform(int itemId)
{
    if (itemId == UndoItem)
        actions.undo();
    else if (itemId == RedoItem)
        actions.redo();
    else if (itemId == GuideItem)
        actions.openGuide();
    else if (itemId >= FirstSizeItem && itemId < FirstSizeItem + (int)kSizesPercent.size())
    {
        const int percent = kSizesPercent[(size_t)(itemId - FirstSizeItem)];
        if (sizeOffered(percent))
            actions.setScale((float)percent / 100.0f);
    }
}
