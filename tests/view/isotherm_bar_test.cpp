/*
 * Checks the isotherm bar's arithmetic between levels, temperatures and pixels, its hit test, its
 * list of active bands and its right-click menu. A subclass replaces the two calls that leave the
 * bar, to the camera and to the stored rows, with recorders, so most cases need neither a device
 * nor a window. Each case starts from the same 256-pixel strip and temperature table. The menu
 * case alone creates real windows and has a scripted chooser pick the item, then waits for the
 * command to reach the parent window.
 */
#include "view/IsothermBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/AppContext.h"
#include "platform/kit/menu.h"
#include "platform/kit/window.h"
#include "tests/platform/kit/kit_test_util.h"

namespace {

// The camera and the database as a test sees them.
class TestBar : public CIsothermBar {
public:
    // Set to false, this plays the camera that can't be reached, which makes a deletion fail.
    bool sendResult = true;
    std::vector<std::pair<int, int>> sent;  // index, enable
    std::vector<int> deletedRows;

protected:
    bool SendToCamera(const STRUCT_ISOTHERM* record) override {
        // Recorded before the result is returned, so refused attempts are listed too.
        sent.push_back({record->m_nIndex, record->m_bEnable});
        return sendResult;
    }
    void DeleteStoredRow(const std::string&, int isoIndex) override {
        deletedRows.push_back(isoIndex);
    }
};

// 257 levels from 20 to 40 degrees in steps of 0.078125 (exact in binary).
std::vector<float> LevelTable() {
    std::vector<float> t(CIsothermBar::kLevels);
    for (int i = 0; i < CIsothermBar::kLevels; ++i)
        t[i] = 20.0f + 0.078125f * static_cast<float>(i);
    return t;
}

STRUCT_ISOTHERM Band(int index, float lo, float hi, int type) {
    STRUCT_ISOTHERM iso;
    // Init comes first so that the values set below are the ones that stay.
    iso.Init(index);
    iso.m_fMinTemp = lo;
    iso.m_fMaxTemp = hi;
    iso.m_nType = type;
    return iso;
}

class IsothermBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = LevelTable();
        // One pixel for each table step: away from the ends, level n lies at y = 100 + (255 - n).
        bar.m_rcBar = pv::Rect{600, 100, 620, 356};  // H = 256
        // The bar reads the fixture's vector through a raw pointer, so the vector must not be
        // resized or replaced while a test runs.
        bar.m_pLevelTable = table.data();
    }
    std::vector<float> table;
    TestBar bar;
};

TEST_F(IsothermBarTest, LevelsAndTemperaturesMapOverTheTableEndsIncluded) {
    EXPECT_FLOAT_EQ(bar.TempFromLevel(0), table[0]);
    EXPECT_FLOAT_EQ(bar.TempFromLevel(255), table[256]);
    // Levels 0..255 are stretched over the table's 256 steps: 127.5 x 256 / 255 = 128, and 20 +
    // 128 x 0.078125 = 30.
    EXPECT_NEAR(bar.TempFromLevel(127.5f), 30.0f, 1e-4);  // g = 128
    EXPECT_FLOAT_EQ(bar.TempFromLevel(400), table[256]) << "held at the top, never past the table";
    EXPECT_FLOAT_EQ(bar.TempFromLevel(-3), table[0]);
    struct Case {
        float temp;
        int y;
    };
    // The ends don't follow the formula: it would put level 0 at 355 and level 256 at 99, but the
    // strip's edges 356 and 100 are expected.
    const Case cases[] = {
        {table[0], 356},           // at T[0]: bottom
        {table[0] - 5.0f, 356},    // below: bottom
        {table[256], 100},         // exactly the top entry: top
        {table[256] + 1.0f, 100},  // above the table: top
        {table[128], 227},         // level 128: top + (255 - 128) x 256 / 256
        {30.0390625f, 226},        // level 128.5: top + trunc(126.5)
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar.PosFromTemp(c.temp), c.y) << c.temp;
    bar.m_pLevelTable = nullptr;
    EXPECT_EQ(bar.TempFromLevel(100), 0.0f);
}

TEST_F(IsothermBarTest, HitTestUsesMarkersWithOnePixelForCollapsedBands) {
    // Both bounds on one y: type 2 takes the pixel above, others the one below.
    const float t = table[128];
    // Bands 1 and 2 both collapse onto y 227; their types move band 1 to 226 and leave band 2 at
    // 227, so each can still be picked. Band 3 runs from y 345 up to 305.
    ASSERT_TRUE(bar.AddIsotherm(Band(1, t, t, 2)));
    ASSERT_TRUE(bar.AddIsotherm(Band(2, t, t, 1)));
    ASSERT_TRUE(bar.AddIsotherm(Band(3, table[10], table[50], 1)));
    const int y = bar.PosFromTemp(t);
    struct Case {
        pv::Point pt;
        int selected;
    };
    const Case cases[] = {
        {{605, y - 1}, 1},  {{605, y}, 2},
        {{605, y + 1}, -1}, {{605, bar.PosFromTemp(table[30])}, 3},
        {{609, y}, 2},      {{610, y}, -1},  // x 600..609 only
    };
    for (const Case& c : cases) {
        bar.HitTest(c.pt);
        EXPECT_EQ(bar.m_nSelected, c.selected) << c.pt.x << "," << c.pt.y;
    }
    // Levels instead of temperatures.
    STRUCT_ISOTHERM byLevel = Band(0, 0, 0, 1);
    // With 0 here the band's bounds are the level fields, not the temperatures, which are both 0.
    // Levels 0 to 255 cover the strip, so y 110, which no other band reaches, selects it.
    byLevel.m_nTrackBy = 0;
    byLevel.m_nMinVal = 0;
    byLevel.m_nMaxVal = 255;
    bar.AddIsotherm(byLevel);
    bar.HitTest({601, 110});
    EXPECT_EQ(bar.m_nSelected, 0);
    // Without a level table mouse moves leave the selection alone.
    bar.m_pLevelTable = nullptr;
    bar.OnMouseMove({605, y});
    EXPECT_EQ(bar.m_nSelected, 0);
}

TEST_F(IsothermBarTest, AddingTwiceListsTwiceAndDeletingRemovesOne) {
    STRUCT_ISOTHERM alarm = Band(0, 36.0f, 38.0f, 1);
    EXPECT_TRUE(bar.AddIsotherm(alarm));
    EXPECT_TRUE(bar.AddIsotherm(alarm));
    // The list holds slot indices and allows duplicates, while both entries share the one record
    // in slot 0.
    EXPECT_EQ(bar.m_lstActive, (std::list<int>{0, 0}));
    EXPECT_TRUE(bar.m_aIsotherm[0].m_bEnable);
    EXPECT_FALSE(bar.AddIsotherm(Band(4, 1, 2, 1))) << "no slot 4";
    bar.DeleteAlarmIsotherm();
    EXPECT_EQ(bar.m_lstActive, (std::list<int>{0}));
    EXPECT_EQ(bar.deletedRows, (std::vector<int>{0}));
    EXPECT_EQ(bar.sent.back(), (std::pair<int, int>{0, 0})) << "sent disabled";
    EXPECT_EQ(bar.m_aIsotherm[0].m_clrColor, STRUCT_ISOTHERM::kSlotColors[0]);

    // Without a camera object the list and the selection stay.
    bar.m_nSelected = 0;
    // The failed send must leave the entry in place, so that the same deletion can be repeated
    // once sending works again.
    bar.sendResult = false;
    bar.DeleteSelected();
    EXPECT_EQ(bar.m_lstActive, (std::list<int>{0}));
    EXPECT_EQ(bar.m_nSelected, 0);
    bar.sendResult = true;
    bar.DeleteSelected();
    EXPECT_TRUE(bar.m_lstActive.empty());
    EXPECT_EQ(bar.m_nSelected, -1);
    const size_t rows = bar.deletedRows.size();
    bar.DeleteSelected();  // nothing selected: nothing happens
    EXPECT_EQ(bar.deletedRows.size(), rows);
}

// The main window: receives the menu's command.
class MainWindow : public pv::kit::Window {
public:
    std::vector<uint32_t> commands;

protected:
    void OnCommand(uint32_t id, uint32_t) override { commands.push_back(id); }
};

// The order matters: the refused clicks come first, so that the single menu recorded at the end
// can only stem from the last click.
TEST_F(IsothermBarTest, RightClickShowsMenu100OverAnIsothermUnlessAddingIsArmed) {
    ASSERT_TRUE(CAppContext::GetInstance().LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                                               CTextLibrary::kFileName));
    MainWindow main;
    pv::kit::Window view;
    ASSERT_TRUE(main.Create(nullptr, {0, 0, 800, 600}, pv::kit::kStylePopup));
    ASSERT_TRUE(view.Create(&main, {0, 0, 700, 500}, pv::kit::kStyleChild));
    // The bar gets the child window, yet the command is expected in its parent.
    bar.Init(nullptr, &view);
    bar.AddIsotherm(Band(1, table[100], table[200], 1));
    const pv::Point over{605, bar.PosFromTemp(table[150])};
    std::vector<std::vector<pv::kit::MenuItem>> shown;
    // Stands in for the user: keeps the items offered and answers with the second command, 40002.
    pv::kit::SetMenuChooser([&](const std::vector<pv::kit::MenuItem>& items, pv::Point) {
        shown.push_back(items);
        return 40002u;
    });
    // The click lies on a band, so only the armed mode can keep the menu from showing; the same
    // point opens it further down.
    bar.m_nAddMode = 2;
    EXPECT_FALSE(bar.OnRButtonDown(over)) << "an armed add mode is only disarmed";
    EXPECT_EQ(bar.m_nAddMode, 0);
    EXPECT_FALSE(bar.OnRButtonDown({605, 90})) << "above the strip: no isotherm";
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(bar.OnRButtonDown(over));
    // The chooser refers to the local list of shown menus, so it is removed before that list goes
    // out of scope.
    pv::kit::SetMenuChooser(nullptr);
    EXPECT_EQ(bar.m_nSelected, 1);
    EXPECT_EQ(bar.m_bMenuOpen, 1);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].size(), 5u);
    EXPECT_EQ(shown[0][0].id, 40001u);
    EXPECT_EQ(shown[0][4].id, 40018u);
    // The command may arrive after the click has returned, so the test waits for it before
    // comparing.
    ASSERT_TRUE(pv::kit::test::WaitFor([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands, (std::vector<uint32_t>{40002}));
}

}  // namespace
