/*
 * These tests drive the list, the progress bar and the header through Qt mouse events and painted
 * pixels. For the list, ListFixture creates a parent window and an owner-data list, and
 * RecordingHandler writes the callbacks it receives into one log in the order they arrive. A test
 * then acts on the list and compares either the whole log or the entries with one prefix. The
 * progress bar and the header have no handler, so their tests sample single pixels on either side
 * of each expected edge.
 */
#include "app/ListCtrlEx.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "app/ProgressEx.h"
#include "core/config/AppContext.h"
#include "tests/platform/kit/kit_test_util.h"

namespace {

// Records every call the list makes; answers texts "r,c".
class RecordingHandler : public IListCtrlHandlerEx {
public:
    // One log serves the drawing and the mouse callbacks, so their relative order can be checked
    // as well as their arguments.
    std::vector<std::string> calls;
    void OnDrawItem(pv::kit::Painter& dc, int item, int sub, bool sel, bool,
                    const pv::Rect& r) override {
        calls.push_back("draw " + std::to_string(item) + "," + std::to_string(sub) +
                        (sel ? " sel" : "") + " " + std::to_string(r.left) + ".." +
                        std::to_string(r.right));
        // Colours hold red in the low byte, so 0x00FF00 is green.
        dc.FillRect(r, 0x00FF00);
    }
    void OnDrawSubItem(pv::kit::Painter&, int item, int sub, bool, bool, const pv::Rect&) override {
        calls.push_back("sub " + std::to_string(item) + "," + std::to_string(sub));
    }
    void OnDrawFinished() override { calls.push_back("finished"); }
    void OnClickItem(int item, int sub) override { Add("click", item, sub); }
    void OnItemChanged(int item, int sub) override { Add("changed", item, sub); }
    void OnDblClickItem(int item, int sub) override { Add("dblclk", item, sub); }
    void OnRClickItem(int item, int sub) override { Add("rclick", item, sub); }
    void OnLButtonDown(int, int, int item, int sub) override { Add("down", item, sub); }
    void OnLButtonUp(int, int, int item, int sub) override { Add("up", item, sub); }
    // This answers without logging. The exact comparison in the drawing test depends on that,
    // since the number of text requests would otherwise show up in the log.
    void OnGetDispInfo(pv::kit::ListDispInfo* info, intptr_t*) override {
        info->text = std::to_string(info->item) + "," + std::to_string(info->subItem);
    }
    // Matches only at the start of an entry, because rfind with position 0 looks nowhere else, so
    // "click" does not pick up "dblclk". The order of the log is kept. Callers that use back() on
    // the result need at least one matching entry.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

private:
    void Add(const char* what, int item, int sub) {
        calls.push_back(std::string(what) + " " + std::to_string(item) + "," + std::to_string(sub));
    }
};

class ListFixture : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may rely on the windows
    // being there. The list's flags, row height, handler and empty text are all set before Create.
    void SetUp() override {
        ASSERT_TRUE(parent.Create(nullptr, {0, 0, 400, 300},
                                  pv::kit::kStylePopup | pv::kit::kStyleVisible));
        list.m_bHeader = true;
        list.m_bOwnerData = true;
        list.m_nRowHeight = 20;
        list.m_pHandler = &handler;
        list.m_strEmptyText = "empty";
        ASSERT_TRUE(list.Create(&parent, {0, 0, 300, 200}, 1040));
        // The widths 50, 100 and 150 fill the list's 300 pixels and put the column edges at 0, 50,
        // 150 and 300. The tests choose their x values by these edges: 10 is column 0, 60 is
        // column 1 and 200 is column 2.
        list.AddColumn(50, "No");
        list.AddColumn(100, "Time");
        list.AddColumn(150, "Event");
        // Mouse events and painting are tested on a window that is really shown, so the fixture
        // waits for its exposure first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.Widget()));
    }
    // The point is relative to the list's own widget, like the rectangles from GetItemRect. QTest
    // delivers press and release before it returns, so the log can be read straight afterwards.
    void Click(pv::Point pt) {
        QTest::mouseClick(list.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(pt.x, pt.y));
    }
    pv::kit::Window parent;
    CListCtrlEx list;
    RecordingHandler handler;
};

TEST_F(ListFixture, ClickBelowTheLastRowReportsMinusOneTwice) {
    list.SetItemCount(2);
    const pv::Rect row1 = list.GetItemRect(1);
    Click({60, row1.top + 5});
    EXPECT_EQ(list.m_nSelItem, 1);
    EXPECT_EQ(handler.Only("click"), (std::vector<std::string>{"click 1,1"}));
    // The selection change reports column 0 although the click landed in column 1; only the click
    // and button callbacks carry the column that was hit.
    EXPECT_EQ(handler.Only("changed"), (std::vector<std::string>{"changed 1,0"}));
    EXPECT_EQ(handler.Only("down"), (std::vector<std::string>{"down 1,1"}));
    // Row 1 is the last of two, so 30 pixels below it is blank. The click there clears the
    // selection, and both the click and the button release still reach the handler, with -1 for
    // row and column.
    Click({60, row1.bottom + 30});
    EXPECT_EQ(list.m_nSelItem, -1);
    EXPECT_EQ(handler.Only("click").back(), "click -1,-1");
    EXPECT_EQ(handler.Only("up").back(), "up -1,-1");
}

TEST_F(ListFixture, DoubleAndRightClicksNeedASelectedRow) {
    list.SetItemCount(3);
    const pv::Rect row0 = list.GetItemRect(0);
    // With rows of 20 pixels, rows 1 and 2 take 40 of the 100 pixels below row 0, so the point is
    // 60 below the last row. A click on blank space leaves nothing selected, and then neither
    // callback may come.
    QTest::mouseDClick(list.Widget(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(10, row0.bottom + 100));
    QTest::mouseClick(list.Widget(), Qt::RightButton, Qt::NoModifier,
                      QPoint(10, row0.bottom + 100));
    EXPECT_TRUE(handler.Only("dblclk").empty());
    EXPECT_TRUE(handler.Only("rclick").empty());
    list.SetSelectedItem(2);
    // x 200 lies in the third column, 150..300, hence "dblclk 2,2". The presses that belong to the
    // double click hit the selected row again and must leave it selected.
    QTest::mouseDClick(list.Widget(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(200, list.GetItemRect(2).top + 3));
    EXPECT_EQ(handler.Only("dblclk"), (std::vector<std::string>{"dblclk 2,2"}));
    EXPECT_EQ(list.m_nSelItem, 2);
}

TEST_F(ListFixture, DeletingAllRowsResetsTheSelectionWithoutTheHandler) {
    // Unlike the fixture's list, this one does not set m_bOwnerData, so its rows are inserted with
    // their own texts. It shares the fixture's handler and therefore its log.
    CListCtrlEx plain;
    plain.m_pHandler = &handler;
    ASSERT_TRUE(plain.Create(&parent, {0, 0, 300, 100}, 1041));
    plain.AddColumn(50, "No");
    plain.InsertItem(0, "a");
    plain.InsertItem(1, "b");
    plain.SetSelectedItem(1);
    EXPECT_EQ(plain.m_nSelItem, 1);
    plain.InsertItem(0, "c");  // the selected row moves down
    EXPECT_EQ(plain.m_nSelItem, 2);
    // Taken after the inserts and the selection, so that the comparison below sees nothing but
    // what DeleteAllItems adds.
    const size_t before = handler.calls.size();
    plain.DeleteAllItems();
    EXPECT_EQ(plain.m_nSelItem, -1);
    EXPECT_EQ(handler.calls.size(), before);
}

TEST_F(ListFixture, RowsAreDrawnCellByCellWithOwnerDataTexts) {
    list.SetItemCount(1);
    list.SetSelectedItem(0);
    // Drops what the setup logged. No event loop runs between UpdateWindow and the comparison, so
    // the painting has to happen inside that call.
    handler.calls.clear();
    list.UpdateWindow();
    // Column 0 is handed the whole row, 0..300, while the later columns get just their own cells,
    // 50..150 and 150..300. Each "draw" is followed by the "sub" of the same cell, and "finished"
    // comes once at the end.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{
                                 "draw 0,0 sel 0..300", "sub 0,0", "draw 0,1 sel 50..150",
                                 "sub 0,1", "draw 0,2 sel 150..300", "sub 0,2", "finished"}));
    // The text is the handler's answer for row 0, column 2. AddColumn was given no format, so the
    // centring checked next is what a column gets by default.
    EXPECT_EQ(list.GetItemText(0, 2), "0,2");
    EXPECT_EQ(list.GetColumnFormat(1), pv::kit::kLvcfmtCenter);
}

// Bounding box of the pixels that differ from the background.
pv::Rect Ink(const QImage& image, QColor back) {
    // The box starts inside out, so the first differing pixel sets all four sides, and an image
    // without any leaves it empty. Right and bottom are exclusive: a single pixel at (5, 7) gives
    // 5..6 by 7..8.
    pv::Rect box{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != back) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST_F(ListFixture, EmptyTextStaysCentredWhenResized) {
    list.m_wndHeader.ShowWindow(false);  // only the rows' area
    const uint32_t back = CAppContext::GetInstance().m_clrDlgBack;
    // Unpacks red from the low byte and blue from the third, so 0x0000FF would become pure red.
    const QColor backColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF);
    // No rows are set, so the empty text shows. Shrinking the list moves the expected centre from
    // (150, 100) to (90, 45), which a text placed only once would miss.
    for (const pv::Rect& size : {pv::Rect{0, 0, 300, 200}, pv::Rect{0, 0, 180, 90}}) {
        list.MoveWindow(size);
        list.UpdateWindow();
        const QImage shot = list.Widget()->grab().toImage();
        const pv::Rect ink = Ink(shot, backColor);
        // Needed before the centring checks: without any ink the box would be (300, 200, 0, 0),
        // whose middle is exactly (150, 100), and both would pass.
        ASSERT_FALSE(ink.IsEmpty());
        // The box surrounds the glyphs, not the text line, so a few pixels of tolerance are
        // allowed, more of them vertically.
        EXPECT_NEAR((ink.left + ink.right) / 2.0, size.Width() / 2.0, 2.0);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, size.Height() / 2.0, 3.0);
    }
}

TEST(ProgressEx, HalfAtFiftyAndTheTextOrItsReplacement) {
    CProgressEx bar;
    bar.m_nMin = 0;
    bar.m_nMax = 100;
    bar.m_nPos = 50;
    pv::kit::Painter percent(102, 20);
    bar.Draw(percent);
    // Inner width 100: the bar ends at x 51 (exclusive), the border stays.
    EXPECT_EQ(percent.PixelAt(0, 10), bar.m_clrBorder);
    EXPECT_EQ(percent.PixelAt(1, 2), bar.m_clrBar);
    EXPECT_EQ(percent.PixelAt(50, 2), bar.m_clrBar);
    EXPECT_EQ(percent.PixelAt(51, 2), bar.m_clrBack);
    EXPECT_EQ(percent.PixelAt(101, 10), bar.m_clrBorder);
    bar.m_strText = "Alarm 3.1 GB";
    pv::kit::Painter custom(102, 20);
    bar.Draw(custom);
    // Size, range and position are the same in both pictures, so the differing pixels come from
    // the text alone.
    int differ = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 102; ++x)
            differ += percent.PixelAt(x, y) != custom.PixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differ, 20) << "the custom text replaces \"50 %\"";
    // Before the owner sets a range, and past the range, it still draws inside its frame.
    bar.m_nMax = 0;
    pv::kit::Painter noRange(102, 20);
    bar.Draw(noRange);
    EXPECT_EQ(noRange.PixelAt(1, 2), bar.m_clrBack);
    bar.m_nMax = 100;
    // Unlimited, 250 of 100 would fill 250 pixels. The fill must stop at x 100, the last inner
    // column, and leave the border at 101.
    bar.m_nPos = 250;
    pv::kit::Painter past(102, 20);
    bar.Draw(past);
    EXPECT_EQ(past.PixelAt(100, 2), bar.m_clrBar);
    EXPECT_EQ(past.PixelAt(101, 2), bar.m_clrBorder);
}

TEST(HeaderCtrlEx, TheLastItemIsDrawnThreePixelsNarrower) {
    pv::kit::Window parent;
    ASSERT_TRUE(
        parent.Create(nullptr, {0, 0, 200, 40}, pv::kit::kStylePopup | pv::kit::kStyleVisible));
    CHeaderCtrlEx header;
    ASSERT_TRUE(
        header.Create(&parent, {0, 0, 150, 20}, pv::kit::kStyleChild | pv::kit::kStyleVisible));
    // Three items of 50 fill the header's 150 pixels exactly, so the last one ends at the right
    // edge.
    for (int i = 0; i < 3; ++i)
        header.InsertItem(i, pv::kit::HeaderItem{"", 50, pv::kit::kLvcfmtCenter});
    // The face is red and the background green, as the QColor values below show.
    header.m_clrFace = 0x0000FF;
    header.m_clrBack = 0x00FF00;
    header.UpdateWindow();
    const QImage shot = header.Widget()->grab().toImage();
    // Items inset by 2: the first face ends at x 47, the last at 150 - 3 - 2 - 1 = 144.
    EXPECT_EQ(shot.pixelColor(47, 10), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(48, 10), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(144, 10), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(145, 10), QColor(0, 255, 0));
    // y 1 lies within the inset of 2 above the faces, so the background shows there too.
    EXPECT_EQ(shot.pixelColor(100, 1), QColor(0, 255, 0));
}

}  // namespace
