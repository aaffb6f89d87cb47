/*
 * Checks a property grid that takes the place of a placeholder control in a dialog: finding items,
 * opening and closing their editors, converting typed text and reporting changes. The fixture
 * fills the grid with one nested group before the window is created. The tests then work from both
 * sides, through the items and the grid's own methods and through the Qt widgets beneath, where
 * they send keys and read row texts and pixels. An accepted edit shows up in the item's value and
 * as an entry in the host's list; a refused, cancelled or unchanged one adds no entry.
 */
#include "platform/kit/property_grid.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/kit/dialog.h"
#include "tests/platform/kit/kit_test_util.h"

namespace pv::kit {
namespace {

// The template and BindControl must use the same id, and change notices carry it too.
constexpr uint32_t kGridId = 1156;

const DialogTemplate& GridTemplate() {
    static const DialogTemplate t{
        700,          200, 220,
        kDialogPopup, "",  {{kGridId, ControlKind::Static, 4, 4, 192, 212, "", kStaticFrame}}};
    return t;
}

// A modeless host whose placeholder becomes the grid; it records the change notices.
class Host : public Dialog {
public:
    // The members are constructed before this body runs, so the grid can be bound here, ahead of
    // CreateModeless, which puts it in place of the static control.
    Host() : Dialog(GridTemplate()) { BindControl(kGridId, grid); }
    PropertyGrid grid;
    // The pointers are only borrowed: the items belong to the grid, which is a member of the same
    // host.
    std::vector<std::pair<uint32_t, Property*>> changes;

protected:
    intptr_t OnNotify(uint32_t id, uint32_t code, void* info) override {
        if (code == kPropertyChanged)
            changes.push_back({id, static_cast<Property*>(info)});
        return 0;
    }
};

// Refuses every new text; the error mark stays until editing ends.
class Refusing : public Property {
public:
    Refusing() : Property("Refusing", int32_t{7}, "never takes a value", 30) {}
    // Returning false refuses the text: the old value stays, no change is reported and the editor
    // remains open.
    bool OnUpdateValue() override {
        ShowError("not here", '!', 0x0000FF);
        return false;
    }
    // Runs when the edit ends by any way, Escape included, so the mark does not outlast the
    // editor. The base class still has to do its own part.
    bool OnEndEdit() override {
        ClearError();
        return Property::OnEndEdit();
    }
};

class ButtonItem : public Property {
public:
    ButtonItem() : Property("Folder", std::string("/data/"), "", 40) { EnableButton(true); }
    void OnClickButton() override { ++clicks; }
    int clicks = 0;
};

class KitPropertyGrid : public ::testing::Test {
protected:
    // Several tests reach rows by position, so the order of the calls matters. Under "General" the
    // rows are 0 Count, 1 Unit, 2 Sound, 3 Outputs with Level and Limit below it, 4 Refusing and 5
    // Folder. A new item belongs at the end, or those indexes have to follow.
    void SetUp() override {
        auto general = std::make_unique<Property>("General");
        general->AddSubItem(std::make_unique<Property>("Count", int32_t{5}, "how many", 1));
        auto unit = std::make_unique<Property>("Unit", std::string("start"), "", 2);
        unit->AddOption("Celsius");
        unit->AddOption("Fahrenheit");
        // Leaves the list as the only choice, which is why its combo box is not editable later.
        unit->AllowEdit(false);
        general->AddSubItem(std::move(unit));
        auto onOff = std::make_unique<Property>("Sound", true, "", 3);
        onOff->SetBoolLabels("On", "Off");
        general->AddSubItem(std::move(onOff));
        auto outputs = std::make_unique<Property>("Outputs");
        auto level = std::make_unique<Property>("Level", int32_t{10}, "", 4);
        level->SetSliderRange(5, 15);
        outputs->AddSubItem(std::move(level));
        outputs->AddSubItem(std::make_unique<Property>("Limit", uint32_t{50}, "", 5));
        general->AddSubItem(std::move(outputs));
        general->AddSubItem(std::make_unique<Refusing>());
        general->AddSubItem(std::make_unique<ButtonItem>());
        // Ownership of the whole tree moves to the grid here; from now on the tests get at items
        // through FindItemByID.
        host.grid.AddProperty(std::move(general));
        ASSERT_TRUE(host.CreateModeless(nullptr));
        host.grid.SetHeaderCaptions("Setting", "Value");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Widget()));
    }
    Property* Item(uint32_t id) { return host.grid.FindItemByID(id); }
    QTreeWidget* Tree() { return host.grid.Widget()->findChild<QTreeWidget*>(); }
    // The open editor's part (a closed editor is hidden until Qt deletes it).
    template <typename T>
    T* Editor() {
        for (T* w : Tree()->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }

    Host host;
};

TEST_F(KitPropertyGrid, GroupsNestItemsAreFoundByIdAndTheHeaderHasTwoCaptions) {
    ASSERT_NE(Item(4), nullptr);
    EXPECT_EQ(Item(4)->GetParent()->GetName(), "Outputs");
    EXPECT_EQ(Item(4)->GetParent()->GetParent()->GetName(), "General");
    EXPECT_EQ(Item(40)->GetName(), "Folder");
    EXPECT_EQ(Item(99), nullptr);
    const QTreeWidgetItem* header = Tree()->headerItem();
    EXPECT_EQ(header->text(0).toStdString(), "Setting");
    EXPECT_EQ(header->text(1).toStdString(), "Value");
    // Rows as the grid shows them: group, then its items with their value texts.
    const QTreeWidgetItem* general = Tree()->topLevelItem(0);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->text(0).toStdString(), "General");
    // The second column holds the formatted value: the label "On" instead of true, and "10" for
    // the number.
    EXPECT_EQ(general->child(2)->text(1).toStdString(), "On");
    EXPECT_EQ(general->child(3)->child(0)->text(1).toStdString(), "10");
}

TEST_F(KitPropertyGrid, OptionsAreChosenByIndex) {
    Property* unit = Item(2);
    EXPECT_EQ(unit->GetSelectedOption(), -1);  // the starting text is none of them
    struct Case {
        int32_t index;
        bool taken;
        std::string shown;
        int32_t selected;
    };
    // The cases run on one item and build on each other. Index 2 is past the two options and is
    // refused, so "Celsius" from the case before it stays; -1 is accepted and clears the choice.
    for (const Case& c : {Case{1, true, "Fahrenheit", 1}, Case{0, true, "Celsius", 0},
                          Case{2, false, "Celsius", 0}, Case{-1, true, "", -1}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(unit->SelectOption(c.index), c.taken);
        EXPECT_EQ(unit->FormatValue(), c.shown);
        EXPECT_EQ(unit->GetSelectedOption(), c.selected);
    }
}

TEST_F(KitPropertyGrid, ReturnTakesTheTextEscapeKeepsTheValue) {
    Property* count = Item(1);
    ASSERT_TRUE(host.grid.EditItem(count));
    QLineEdit* edit = Editor<QLineEdit>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "5");

    // The leading number is taken and the rest ignored, so "42 pieces" gives 42.
    edit->setText("42 pieces");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(host.grid.GetEditingItem(), nullptr);
    EXPECT_EQ(count->GetValue(), PropValue(int32_t{42}));
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0], std::make_pair(kGridId, count));

    ASSERT_TRUE(host.grid.EditItem(count));
    // Puts a different text into the editor first, so that Escape has something to discard: 77
    // must not reach the value.
    host.grid.SetInPlaceText("77");
    QTest::keyClick(Editor<QLineEdit>(), Qt::Key_Escape);
    EXPECT_EQ(host.grid.GetEditingItem(), nullptr);
    EXPECT_EQ(count->GetValue(), PropValue(int32_t{42}));

    // The same number again is no change.
    ASSERT_TRUE(host.grid.EditItem(count));
    // The commit succeeds but adds no notice, because the value is compared with the one already
    // held. The count stays at 1 from the first edit.
    host.grid.SetInPlaceText("42");
    EXPECT_TRUE(host.grid.CommitEdit());
    EXPECT_EQ(host.changes.size(), 1u);
}

TEST_F(KitPropertyGrid, NumbersKeepTheirTypeAndRange) {
    struct Case {
        uint32_t id;
        std::string text;
        PropValue value;
    };
    // Text without a number gives 0, and a number outside the type's range goes to the nearest
    // limit: 99999999999 becomes 2147483647 for the signed item and -1 becomes 0 for the unsigned
    // one. 4000000000 is too large for int32_t but fits uint32_t, so it is kept as it is.
    for (const Case& c :
         {Case{1, "-3", int32_t{-3}}, Case{1, "abc", int32_t{0}},
          Case{1, "99999999999", int32_t{INT32_MAX}}, Case{5, "4000000000", uint32_t{4000000000u}},
          Case{5, "-1", uint32_t{0}}}) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(host.grid.EditItem(Item(c.id)));
        host.grid.SetInPlaceText(c.text);
        EXPECT_TRUE(host.grid.CommitEdit());
        EXPECT_EQ(Item(c.id)->GetValue(), c.value);
    }
}

TEST_F(KitPropertyGrid, RefusedValueKeepsTheEditorOpenAndShowsTheMark) {
    Property* item = Item(30);
    ASSERT_TRUE(host.grid.EditItem(item));
    host.grid.SetInPlaceText("8");
    QTest::keyClick(Editor<QLineEdit>(), Qt::Key_Return);
    // Return did not close the editor, because the item refused the text; the grid still names it
    // as the one being edited.
    EXPECT_EQ(host.grid.GetEditingItem(), item);
    EXPECT_EQ(item->GetValue(), PropValue(int32_t{7}));
    EXPECT_TRUE(item->HasError());
    EXPECT_TRUE(host.changes.empty());
    EXPECT_NE(host.grid.GetDescriptionText().find("not here"), std::string::npos);

    // The mark: red at the right end of the name column of the item's row.
    const QRect row = Tree()->visualItemRect(Tree()->topLevelItem(0)->child(4));
    const QImage shot = Tree()->viewport()->grab().toImage();
    // The width of column 0 is also the x of its right edge, as the tree is not scrolled sideways.
    // The scan covers the last 14 pixels before it over the height of the row.
    const int right = Tree()->header()->sectionSize(0);
    int red = 0;
    for (int x = right - 14; x < right; ++x)
        for (int y = row.top(); y < row.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Each matching pixel adds 1. The limits leave room for blended edges, and more than
            // three hits are asked for so that a stray pixel does not pass as the mark.
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_GT(red, 3);

    // Ending the edit another way clears it.
    QTest::keyClick(Editor<QLineEdit>(), Qt::Key_Escape);
    EXPECT_EQ(host.grid.GetEditingItem(), nullptr);
    EXPECT_FALSE(item->HasError());
}

TEST_F(KitPropertyGrid, SliderSendsOneChangePerPosition) {
    Property* level = Item(4);
    ASSERT_TRUE(host.grid.EditItem(level));
    QSlider* slider = Editor<QSlider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 15);
    EXPECT_EQ(slider->value(), 10);
    // Each key press moves the thumb by one, so three presses lead from 10 to 13 and give three
    // notices.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(host.changes.size(), 3u);
    EXPECT_EQ(level->GetValue(), PropValue(int32_t{13}));
    // The number beside the thumb follows at once.
    EXPECT_EQ(Tree()->topLevelItem(0)->child(3)->child(0)->text(1).toStdString(), "13");
    // The jump from 13 to 15 counts once, because notices follow changes of the value and not the
    // positions passed over.
    QTest::keyClick(slider, Qt::Key_End);  // several positions at once: one change
    EXPECT_EQ(host.changes.size(), 4u);
    EXPECT_EQ(level->GetValue(), PropValue(int32_t{15}));
    QTest::keyClick(slider, Qt::Key_Right);  // at the end: nothing moves
    EXPECT_EQ(host.changes.size(), 4u);
}

TEST_F(KitPropertyGrid, ListsAndSwitchesAreChosenFromTheirTexts) {
    Property* unit = Item(2);
    ASSERT_TRUE(host.grid.EditItem(unit));
    QComboBox* combo = Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    host.grid.SetInPlaceText("Fahrenheit");
    EXPECT_TRUE(host.grid.CommitEdit());
    EXPECT_EQ(unit->GetSelectedOption(), 1);

    Property* sound = Item(3);
    ASSERT_TRUE(host.grid.EditItem(sound));
    // Fetched again because the first combo box belonged to the edit that was just committed.
    combo = Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(0).toStdString(), "On");
    EXPECT_EQ(combo->itemText(1).toStdString(), "Off");
    host.grid.SetInPlaceText("Off");
    EXPECT_TRUE(host.grid.CommitEdit());
    EXPECT_EQ(sound->GetValue(), PropValue(false));
    EXPECT_EQ(sound->FormatValue(), "Off");
    // One notice for each of the two commits, since both changed a value.
    EXPECT_EQ(host.changes.size(), 2u);
}

TEST_F(KitPropertyGrid, DisabledItemsAndGroupsOpenNoEditor) {
    Property* count = Item(1);
    // The parent is the "General" group, which has no value to edit.
    EXPECT_FALSE(host.grid.EditItem(count->GetParent()));
    ASSERT_TRUE(host.grid.EditItem(count));
    count->Enable(false);  // disabling the edited item ends its edit
    EXPECT_EQ(host.grid.GetEditingItem(), nullptr);
    EXPECT_FALSE(host.grid.EditItem(count));
    EXPECT_TRUE(Tree()->topLevelItem(0)->child(0)->isDisabled());
    count->Enable(true);
    // The refusal lasts only while the item is disabled; enabling it makes it editable again
    // without further steps.
    EXPECT_TRUE(host.grid.EditItem(count));
}

TEST_F(KitPropertyGrid, ClickInTheValueColumnEditsAndTheButtonReachesTheItem) {
    // The cast is valid because SetUp gives id 40 to a ButtonItem; clicks is not part of Property.
    auto* folder = static_cast<ButtonItem*>(Item(40));
    QTreeWidgetItem* row = Tree()->topLevelItem(0)->child(5);
    const QRect rect = Tree()->visualItemRect(row);
    // Ten pixels into the second column, at half the height of the row. Both coordinates are
    // relative to the viewport, which is why the click goes there and not to the tree itself.
    const int x = Tree()->header()->sectionPosition(1) + 10;
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
    ASSERT_EQ(host.grid.GetEditingItem(), folder);
    EXPECT_EQ(host.grid.GetInPlaceText(), "/data/");
    QToolButton* button = Editor<QToolButton>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits with the event loop running, so the test holds whether the click reaches the item at
    // once or by way of a queued event.
    EXPECT_TRUE(test::WaitFor([&] { return folder->clicks == 1; }));
    EXPECT_EQ(host.grid.GetEditingItem(), folder);  // the editor stays
}

}  // namespace
}  // namespace pv::kit
