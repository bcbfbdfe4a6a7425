// The panel's right-click menu and undo through the editor: a right-click presses nothing, the menu
// undoes, redoes and sizes the panel, and each panel action is one step of undo.
#include "EditorTestSupport.h"
#include "support/HostXErrors.h"

#include <cstdlib>

namespace
{
const juce::ModifierKeys kRightButton(juce::ModifierKeys::rightButtonModifier);

// A copy of one menu item. It owns its text, so a list of these stays valid after the menu it was
// read from is destroyed, as happens when a test passes a freshly built menu straight in.
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Flattens the menu's top level in display order. The iterator is not asked to recurse, so items
// inside a submenu would not appear.
std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // An id of 0 marks separators and headings in JUCE, which nobody can choose, so they are
        // left out.
        if (item.itemID != 0)
            entries.push_back({item.itemID, item.text, item.isEnabled, item.isTicked});
    }
    return entries;
}

// Matches the whole text exactly and gives null when nothing matches. The pointer points into the
// vector passed in: with a temporary list it is good only until the end of that statement.
const MenuEntry* entryNamed(const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (const auto& entry : entries)
        if (entry.text == text)
            return &entry;
    return nullptr;
}

struct RightClickCase
{
    const char* what;
    float x, y;
};

// Positions are in the panel units that mouseAt takes. The names become test name suffixes, so
// they must be unique and hold only letters, digits and underscores.
const RightClickCase kRightClicks[] = {
    {"key5", 352.5f, 387.5f},       {"keyPGM", 529.5f, 324.5f},   {"buttonROLLOFF", 1373.0f, 541.5f},
    {"power", 157.5f, 576.5f},      {"reset", 157.5f, 501.5f},    {"mixUp", 1501.5f, 588.0f},
    {"inputMute", 1705.5f, 588.5f}, {"knobSize", 903.0f, 542.5f}, {"outputMixFader", 1822.0f, 230.0f},
    {"trimLeft", 1908.7f, 265.3f},
};
} // namespace

class EditorMenu : public EditorFixture
{
protected:
    // The menu opens a window of its own, on the display CTest gives this test.
    static void SetUpTestSuite() { testing_support::installHostXErrorHandler(); }
    // Runs even when a test stops early at a failed ASSERT, so an open menu cannot stay modal into
    // the next test.
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }

    // 3.4 with an edit not stored anywhere: what a stray click must not throw away.
    void editedThreeFour()
    {
        for (const char* k : {"PGM", "3", "4"})
            clickKey(k);
        click(1373.0f, 541.5f); // ROLLOFF
        // A failing ASSERT returns from this helper only; the calling test would still carry on.
        ASSERT_TRUE(processor.getModel().isModified());
    }

    // Takes each parameter's normalised 0 to 1 value in the processor's order, so two snapshots
    // can be compared as whole vectors.
    std::vector<float> allRawValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        return values;
    }

    // Builds a new menu on each call, so the id fits the state at that moment. Gives 0 when no
    // entry has this text, which entriesOf never yields as a real id.
    int menuId(const char* text) const
    {
        const auto entries = entriesOf(editor->buildMenu());
        const auto* entry = entryNamed(entries, text);
        return entry != nullptr ? entry->id : 0;
    }
};

class EditorRightClick : public EditorMenu, public ::testing::WithParamInterface<RightClickCase>
{
protected:
    void SetUp() override
    {
#if defined(__linux__)
        // The skip returns before the base set-up runs, and GoogleTest then leaves out the test
        // body as well.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "the menu needs an X display; CTest starts one for it where Xvfb is installed";
#endif
        EditorMenu::SetUp();
    }
};

// Whatever lies under it, a right-click (and a drag and a double-click with that button) opens the
// menu and leaves the panel as it was.
TEST_P(EditorRightClick, OpensTheMenuAndPlaysNothing)
{
    editedThreeFour();
    // Taken after the edit, so the comparison below also notices the edit being lost.
    const auto before = allRawValues();
    const auto& [what, x, y] = GetParam();

    // The whole sequence keeps the right button: press, a drag 120 units up that would move a
    // fader or turn a knob had the press taken hold, release, then a double-click.
    editor->mouseDown(mouseAt(x, y, kRightButton));
    EXPECT_EQ(editor->getPressKind(), layout::HitKind::None) << what << " shows pressed";
    // An open JUCE menu counts as a modal component, so this sees it without looking for its
    // window.
    EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no menu opened";
    editor->mouseDrag(mouseAt(x, y - 120.0f, kRightButton));
    editor->mouseUp(mouseAt(x, y - 120.0f, kRightButton));
    editor->mouseDoubleClick(mouseAt(x, y, kRightButton, 2));
    juce::PopupMenu::dismissAllActiveMenus();

    EXPECT_EQ(allRawValues(), before) << "a parameter moved";
    EXPECT_EQ(processor.getCurrentProgram(), 24);
    EXPECT_TRUE(processor.getModel().isModified()) << "the edits were thrown away";
    EXPECT_EQ(processor.getModel().getKeyMode(), PanelModel::Idle);
}

INSTANTIATE_TEST_SUITE_P(Elements, EditorRightClick, ::testing::ValuesIn(kRightClicks),
                         [](const auto& info) { return std::string(info.param.what); });

// Key 5 loads program 25 over the edited 24. Undo has to bring back the program number, the
// modified flag and the edited rolloff together, and redo has to return to 25.
TEST_F(EditorMenu, UndoesTheKeyThatReplacedAnEditedProgram)
{
    editedThreeFour();
    const float editedRolloff = raw("rolloff");
    auto entries = entriesOf(editor->buildMenu());
    ASSERT_NE(entryNamed(entries, "Redo"), nullptr);
    EXPECT_FALSE(entryNamed(entries, "Redo")->enabled);

    clickKey("5");
    ASSERT_EQ(processor.getCurrentProgram(), 25);
    ASSERT_TRUE(entryNamed(entriesOf(editor->buildMenu()), "Undo")->enabled);
    editor->chooseMenuItem(menuId("Undo"));
    EXPECT_EQ(processor.getCurrentProgram(), 24);
    EXPECT_TRUE(processor.getModel().isModified());
    EXPECT_EQ(raw("rolloff"), editedRolloff);

    entries = entriesOf(editor->buildMenu());
    EXPECT_TRUE(entryNamed(entries, "Redo")->enabled);
    editor->chooseMenuItem(menuId("Redo"));
    EXPECT_EQ(processor.getCurrentProgram(), 25);
}

// A whole fader drag, from press to release, is one step however many values it passed through.
TEST_F(EditorMenu, AFaderDragIsOneStep)
{
    const float before = raw("outmix");
    // Pressed exactly on the cap, so the press itself does not make the value jump.
    editor->mouseDown(mouseAt(1822.0f, layout::capY(before)));
    for (float y = layout::capY(before); y > 260.0f; y -= 10.0f)
    {
        clockMs += 30;
        editor->mouseDrag(mouseAt(1822.0f, y));
        editor->tick();
    }
    // Two seconds at rest with the button still down: a pause inside a drag must not split it into
    // two steps.
    clockMs += 2000;
    editor->tick();
    editor->mouseUp(mouseAt(1822.0f, 260.0f));
    ASSERT_GT(raw("outmix"), 7.0f);

    editor->chooseMenuItem(menuId("Undo"));
    EXPECT_EQ(raw("outmix"), before);
    // With Undo greyed out after a single undo, the drag can have left no second step.
    EXPECT_FALSE(entryNamed(entriesOf(editor->buildMenu()), "Undo")->enabled);
}

// A host's change is undone from the panel too, once the ticks have seen it settle.
TEST_F(EditorMenu, UndoesAHostChange)
{
    auto* parameter = processor.getParameterState().getParameter("rtime");
    // The host interface takes normalised values, hence the conversion of the plain 9.0.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(9.0f));
    // Forty ticks 22 ms apart give the change 880 ms of the fixture's clock to settle before the
    // undo.
    for (int i = 0; i < 40; ++i, clockMs += 22)
        editor->tick();
    editor->chooseMenuItem(menuId("Undo"));
    EXPECT_NE(raw("rtime"), 9.0f);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

TEST_F(EditorMenu, SizesThePanelAndTicksTheCurrentSize)
{
    std::vector<juce::String> sizes;
    for (const auto& entry : entriesOf(editor->buildMenu()))
        if (entry.text.endsWith(" %"))
        {
            sizes.push_back(entry.text);
            EXPECT_EQ(entry.ticked, entry.text == "100 %") << entry.text;
        }
    EXPECT_EQ(sizes, (std::vector<juce::String>{"100 %", "125 %", "150 %", "200 %"}));

    // Sizes scale from 2032 by 611 and round to whole pixels: 1.25 times gives 2540 by 763.75, so
    // 764.
    editor->chooseMenuItem(menuId("125 %"));
    EXPECT_EQ(editor->getWidth(), 2540);
    EXPECT_EQ(editor->getHeight(), 764);
    EXPECT_FLOAT_EQ(processor.getUiScale(), 1.25f) << "the size is kept with the project";
    EXPECT_GT(editor->getSizeOverlayTicks(), 0);
    EXPECT_TRUE(entryNamed(entriesOf(editor->buildMenu()), "125 %")->ticked);

    editor->chooseMenuItem(menuId("150 %"));
    EXPECT_EQ(editor->getWidth(), 3048);
    editor->chooseMenuItem(menuId("200 %"));
    EXPECT_EQ(editor->getWidth(), 4064);
    EXPECT_EQ(editor->getHeight(), 1222);
    EXPECT_FLOAT_EQ(processor.getUiScale(), 2.0f);
    editor->chooseMenuItem(menuId("100 %"));
    EXPECT_EQ(editor->getWidth(), 2032);
    EXPECT_NE(menuId("User's guide..."), 0);
}
