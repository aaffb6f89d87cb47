/*
 * Drives a property grid through its edit and button calls and compares what each item then holds,
 * shows and reports. The fixture builds one group with a range item, a space limit, a slider and a
 * folder item, hands it to the grid and makes the window; the tests reach the items by ID or
 * through the kept pointer. Change notices collect in host.changes, which tells a stored edit from
 * a refused one. The folder chooser is static state, so a test sets its own before it clicks and
 * the fixture removes it afterwards.
 */
#include "app/PropEx.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include "tests/app/app_test_util.h"

namespace {

using pv::kit::Property;
using pv::kit::PropValue;

class PropExTest : public cmtest::ProgramFolderFixture {
protected:
    void SetUp() override {
        ProgramFolderFixture::SetUp();
        apptest::BindTextLibrary();
        // The lowest byte is red: 0x00BC7B3E means red 0x3E, green 0x7B and blue 0xBC, which the
        // caption's colour is compared with below.
        auto group = std::make_unique<CPropEx>("Alarm", 0x00BC7B3E);
        auto delay = std::make_unique<CRangeValidationProp>("Delay", 16, 1000, "ms");
        // Taken before the move, because delay is empty afterwards. The group owns the item, so
        // the pointer is good only while host lives.
        range = delay.get();
        group->AddSubItem(std::move(delay));
        group->AddSubItem(std::make_unique<CSpaceLimitProp>("Alarm space", 27, 50u, "GiB"));
        auto slider = std::make_unique<CSliderProp>("Level", 12, 10, "blur");
        slider->SetRange(5, 15);
        group->AddSubItem(std::move(slider));
        group->AddSubItem(std::make_unique<CThreadFileProp>("Output", "/data/out/", "folder"));
        host.grid.AddProperty(std::move(group));
        ASSERT_TRUE(host.Make());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Widget()));
    }
    // The chooser would outlive the test while its lambda still refers to the test's locals, so it
    // has to be cleared here.
    void TearDown() override { CThreadFileProp::SetFolderChooser(nullptr); }
    Property* Item(uint32_t id) { return host.grid.FindItemByID(id); }

    apptest::GridHost host;
    CRangeValidationProp* range = nullptr;
};

TEST_F(PropExTest, RangeItemTakesOnlyNumbersFromItsBounds) {
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->m_strError, "Enter a whole number from 100 to 10000.");
    struct Case {
        const char* text;
        bool taken;
        int32_t value;  // afterwards
    };
    // The cases build on each other: a refused text leaves the last value taken, so after 10001
    // the item still holds 10000. 4294967396 is 2^32 + 100 and would pass as 100 if it were cut to
    // 32 bits. A leading space and the item's unit are accepted around the digits.
    const Case cases[] = {{"99", false, 1000},        {"100", true, 100},    {"10000", true, 10000},
                          {"10001", false, 10000},    {"abc", false, 10000}, {" 250 ms", true, 250},
                          {"4294967396", false, 250}, {"-100", false, 250}};
    // Grows with each accepted text only, so a notice sent for a refused one shows up as a
    // mismatch.
    size_t changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(host.grid.EditItem(range));
        host.grid.SetInPlaceText(c.text);
        EXPECT_EQ(host.grid.CommitEdit(), c.taken);
        EXPECT_EQ(range->GetValue(), PropValue(c.value));
        if (c.taken) {
            ++changes;
            EXPECT_FALSE(range->HasError());
            EXPECT_EQ(host.grid.GetEditingItem(), nullptr);
        } else {
            EXPECT_EQ(range->GetErrorMark(), '!');
            EXPECT_EQ(range->GetErrorMessage(), range->m_strError);
            EXPECT_EQ(host.grid.GetEditingItem(), range);  // the editor stays open
            host.grid.CancelEdit();                        // ending the edit clears the mark
            EXPECT_FALSE(range->HasError());
        }
        EXPECT_EQ(host.changes.size(), changes);
    }
}

TEST_F(PropExTest, SpaceLimitRefusesZero) {
    Property* limit = Item(27);
    struct Case {
        const char* text;
        bool taken;
        uint32_t value;
    };
    // The limit starts at 50 and keeps the last accepted value, so -5 leaves the 1 stored before
    // it. The largest signed 32-bit number is still accepted.
    for (const Case& c : {Case{"0", false, 50u}, Case{"1", true, 1u}, Case{"-5", false, 1u},
                          Case{"2147483647", true, 2147483647u}}) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(host.grid.EditItem(limit));
        host.grid.SetInPlaceText(c.text);
        EXPECT_EQ(host.grid.CommitEdit(), c.taken);
        EXPECT_EQ(limit->GetValue(), PropValue(c.value));
        // Ends an edit that a refused text left open, so that the next case starts with a fresh
        // one.
        host.grid.CancelEdit();
    }
}

TEST_F(PropExTest, SliderRaisesOneChangePerPositionWhileDragging) {
    Property* level = Item(12);
    ASSERT_TRUE(host.grid.EditItem(level));
    QSlider* slider = nullptr;
    // Only a visible slider counts, so that a hidden one is not mistaken for the open editor.
    for (QSlider* s : host.grid.Widget()->findChildren<QSlider*>())
        if (s->isVisible())
            slider = s;
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 15);
    // Dragging the thumb from 10 down to 6 passes each position once.
    slider->setSliderDown(true);
    // Sets 9, 8, 7 and 6 while the thumb is held; the item has to follow at each position, not at
    // the release.
    for (int pos = 9; pos >= 6; --pos) {
        slider->setSliderPosition(pos);
        EXPECT_EQ(level->FormatValue(), std::to_string(pos));
    }
    slider->setSliderDown(false);
    // One notice for each of the four positions; the release adds none, as the thumb stays at 6.
    EXPECT_EQ(host.changes, std::vector<Property*>(4, level));
}

TEST_F(PropExTest, FolderChooserEndsTheFolderWithOneSeparator) {
    auto* folder = static_cast<CThreadFileProp*>(Item(CThreadFileProp::kId));
    EXPECT_EQ(folder->GetID(), 4u);
    struct Case {
        bool chosen;
        std::string result;
        std::string value;
    };
    // Each case starts from the folder the one before it left. The separator is added only where
    // it is missing, so "/" stays "/". In the last case the chooser writes a path but reports a
    // cancel, and the old folder has to stay.
    const Case cases[] = {{true, "/data/pictures", "/data/pictures/"},
                          {true, "/data/pictures/", "/data/pictures/"},
                          {true, "/", "/"},
                          {true, "//server/share", "//server/share/"},
                          {false, "/elsewhere", "//server/share/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        std::string started;
        CThreadFileProp::SetFolderChooser(
            [&](pv::kit::Window* owner, const std::string& title, std::string& path) {
                EXPECT_EQ(owner, &host.grid);
                EXPECT_EQ(title, apptest::Text(50008));
                EXPECT_TRUE(folder->IsButtonPressed());
                // The path comes in as the current folder and goes out as the choice, so it is
                // copied before it is overwritten.
                started = path;
                path = c.result;
                return c.chosen;
            });
        const std::string before = folder->FormatValue();
        host.grid.ClickButton(folder);
        EXPECT_EQ(started, before);
        EXPECT_EQ(folder->FormatValue(), c.value);
        EXPECT_FALSE(folder->IsButtonPressed());
    }
    EXPECT_TRUE(host.changes.empty());  // a chosen folder sends no change notice

    // With the editor open, the editor shows the chosen folder too.
    ASSERT_TRUE(host.grid.EditItem(folder));
    CThreadFileProp::SetFolderChooser([](pv::kit::Window*, const std::string&, std::string& path) {
        path = "/mnt/usb";
        return true;
    });
    host.grid.ClickButton(folder);
    EXPECT_EQ(host.grid.GetInPlaceText(), "/mnt/usb/");
}

TEST_F(PropExTest, SecondPressWhileBrowsingOpensNothing) {
    auto* folder = static_cast<CThreadFileProp*>(Item(CThreadFileProp::kId));
    int opened = 0;
    CThreadFileProp::SetFolderChooser([&](pv::kit::Window*, const std::string&, std::string&) {
        ++opened;
        // This call is nested in the outer ClickButton. If it opened a chooser, that one would
        // click again and the recursion would not end.
        host.grid.ClickButton(folder);  // pressed again while the chooser is open
        return false;
    });
    host.grid.ClickButton(folder);
    EXPECT_EQ(opened, 1);
    host.grid.ClickButton(folder);  // once it closed, a press opens it again
    EXPECT_EQ(opened, 2);
}

TEST_F(PropExTest, GroupCaptionTakesTheHighlightColour) {
    auto* tree = host.grid.Widget()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    const QColor c = tree->topLevelItem(0)->foreground(0).color();
    EXPECT_EQ(c, QColor(0x3E, 0x7B, 0xBC));
}

}  // namespace
