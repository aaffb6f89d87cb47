// Pointer input of the live view, driven by real mouse events: the PIP's
// handles and cursors, its size limits and its place inside the client, move
// and resize gestures, a region dragged under the PIP, the overlay buttons,
// the cursor-rest record and input without a camera link.
#include "tests/view/live_view_support.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
// Mouse events through the window system's path, as the desktop delivers
// them (capture, moves without a button at any point).
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <QWidget>

#include "core/config/Messages.h"
#include "platform/kit/menu.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/support/message_target.h"
#include "view/IsothermBar.h"
#include "view/ResourceIds.h"

namespace pv {
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
}  // namespace pv

namespace liveview_test {
namespace {

constexpr pv::Rect kPip = CDrawEx::kDefaultPip;  // (150, 150, 342, 294)

class InputTest : public LiveViewFixture {
protected:
    void SetUp() override {
        LiveViewFixture::SetUp();
        // A camera link without a camera: connected, with an image-processing
        // object that takes the regions.
        m_link = std::make_unique<OfflinePipeline>(*m_camera, m_record, kImageW, kImageH);
        m_roi->SetWindow(m_view.get());
        m_view->Init(&m_owner, nullptr, &m_record, m_panel.get());
        SetType(DISPLAY_THERMAL_PIP);
        m_view->ShowWindow(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget()));
        // The pointer starts where no test goes: a move to where the last
        // test left it would be no move at all.
        Move(kClientW - 1, kClientH - 1);
    }
    void TearDown() override {
        m_link.reset();
        LiveViewFixture::TearDown();
    }

    QWidget* Widget() const { return m_view->Widget(); }
    void SetType(int type) {
        m_record.nDisplayType = type;
        m_view->UpdateLayout();
    }
    void Move(int x, int y) { QTest::mouseMove(Widget(), QPoint(x, y)); }
    void Press(int x, int y) {
        QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    void Release(int x, int y) {
        QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // Pointer to a, press, through the path, release at its end.
    void Drag(pv::Point a, std::initializer_list<pv::Point> path) {
        Move(a.x, a.y);
        Press(a.x, a.y);
        pv::Point last = a;
        for (const pv::Point& p : path) {
            Move(p.x, p.y);
            last = p;
        }
        Release(last.x, last.y);
    }
    void Click(int x, int y) {
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    // The cursor the window shows after the pointer came to (x, y): the
    // cursor follows the hit code of the move before, as on the desktop.
    Qt::CursorShape CursorAt(int x, int y) {
        Move(x, y);
        Move(x, y + 1);
        Move(x, y);
        return Widget()->cursor().shape();
    }
    // A rectangle region in slot 3 (image coordinates).
    void AddRegion(const pv::Rect& image) {
        STRUCT_ROI_ROW row;
        row.nIndex = 3;
        row.nType = 2;
        row.clrColor = 0x00FF00;
        row.rcCorners = image;
        m_roi->RestoreRoi(row);
        CLockGuard guard(m_roi->GetLock());
        ASSERT_TRUE(m_roi->FindSlot(3)->m_bUsed);
    }
    pv::Rect Region() {
        CLockGuard guard(m_roi->GetLock());
        return m_roi->FindSlot(3)->m_rcCorners;
    }
    // Where the ROI manager puts image point (0, 0) on the screen in display type 5.
    pv::Point RegionOrigin() {
        CLockGuard guard(m_roi->GetLock());
        const STRUCT_ROI_ITEM* item = m_roi->FindSlot(3);
        const pv::gfx::PointF lt{item->m_rcScreen.left, item->m_rcScreen.top};
        const STRUCT_VIEW_SCALE& s = m_record.viewFever;
        return {static_cast<int>(lt.x - item->m_rcCorners.left * s.fScaleX + 0.5f),
                static_cast<int>(lt.y - item->m_rcCorners.top * s.fScaleY + 0.5f)};
    }
    pv::Point ButtonCentre(int index) const {
        const pv::Rect& r = m_probe->Strip().m_aButtons[index].m_rcButton;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    std::unique_ptr<OfflinePipeline> m_link;
    pv::test::RecordingMessageTarget m_owner;
};

TEST_F(InputTest, HitCodesAtEachEdgeCornerAndInside) {
    // Around (150, 150, 342, 294): the grip band runs 3 either side of each
    // edge; corner squares reach 2 further and win over the edges.
    struct Case {
        int x, y, code;
    } cases[] = {
        {145, 145, 1},  {154, 154, 1},  {154, 149, 1},  {155, 149, 2},  {144, 150, 12},
        {246, 147, 2},  {246, 152, 2},  {246, 146, 12}, {246, 153, 12}, {346, 145, 3},
        {337, 154, 3},  {336, 149, 2},  {339, 222, 4},  {344, 222, 4},  {345, 222, 12},
        {338, 222, 12}, {346, 298, 5},  {337, 289, 5},  {246, 291, 6},  {246, 296, 6},
        {246, 297, 12}, {145, 298, 7},  {154, 289, 7},  {147, 222, 8},  {152, 222, 8},
        {146, 222, 12}, {246, 222, 12}, {700, 600, 12},
    };
    for (int type : {DISPLAY_THERMAL_PIP, DISPLAY_REAL_PIP}) {
        SetType(type);
        for (const Case& c : cases) {
            EXPECT_EQ(m_view->HitTestPipRect(c.x, c.y), c.code)
                << type << ": " << c.x << "," << c.y;
            EXPECT_EQ(m_context->m_nPipHitCode, c.code);
        }
    }
    // Layouts without a PIP have no handles.
    for (int type : {DISPLAY_SIDE_BY_SIDE, DISPLAY_THERMAL_ONLY, DISPLAY_REAL_ONLY}) {
        SetType(type);
        EXPECT_EQ(m_view->HitTestPipRect(145, 145), 12) << type;
        EXPECT_EQ(m_view->HitTestPipRect(343, 222), 12) << type;
    }
}

TEST_F(InputTest, CursorOfEachHitCode) {
    struct Case {
        int code;
        Qt::CursorShape shape;
    } cases[] = {
        {0, Qt::ArrowCursor},     {1, Qt::SizeFDiagCursor}, {2, Qt::SizeVerCursor},
        {3, Qt::SizeBDiagCursor}, {4, Qt::SizeHorCursor},   {5, Qt::SizeFDiagCursor},
        {6, Qt::SizeVerCursor},   {7, Qt::SizeBDiagCursor}, {8, Qt::SizeHorCursor},
        {12, Qt::BitmapCursor},
    };
    int x = 700;
    for (const Case& c : cases) {
        m_context->m_nPipHitCode = c.code;
        Move(++x, 600);  // the cursor is chosen before the move tests the point again
        EXPECT_EQ(Widget()->cursor().shape(), c.shape) << c.code;
    }
    // The program's own cursor 234, with its hot spot in the middle.
    m_context->m_nPipHitCode = 12;
    Move(++x, 600);
    const QCursor cursor = Widget()->cursor();
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(res::kLiveCursorHotX, res::kLiveCursorHotY));

    // Over the live view in side by side: cursor 234; over a PIP corner in
    // type 4 a diagonal arrow.
    SetType(DISPLAY_SIDE_BY_SIDE);
    EXPECT_EQ(CursorAt(150, 150), Qt::BitmapCursor);
    SetType(DISPLAY_THERMAL_PIP);
    EXPECT_EQ(CursorAt(150, 150), Qt::SizeFDiagCursor);
    EXPECT_EQ(CursorAt(341, 293), Qt::SizeFDiagCursor);
    EXPECT_EQ(CursorAt(341, 150), Qt::SizeBDiagCursor);
    EXPECT_EQ(CursorAt(246, 222), Qt::BitmapCursor);
}

TEST_F(InputTest, ResizeKeepsTheLimitsFromEveryHandle) {
    // From a 192 x 144 PIP, each handle dragged far out grows it to at most
    // 384 x 288 and dragged across it shrinks it to no less than 192 x 144,
    // the opposite edges staying put.
    const pv::Rect start{400, 300, 592, 444};
    struct Case {
        pv::Point handle, to;
        pv::Rect pip;
    } cases[] = {
        {{400, 300}, {0, 0}, {208, 156, 592, 444}},
        {{400, 300}, {560, 420}, start},
        {{496, 300}, {496, 0}, {400, 156, 592, 444}},
        {{496, 300}, {496, 420}, start},
        {{591, 300}, {1500, 0}, {400, 156, 784, 444}},
        {{591, 300}, {420, 420}, start},
        {{591, 372}, {1500, 372}, {400, 300, 784, 444}},
        {{591, 372}, {420, 372}, start},
        {{591, 443}, {1500, 890}, {400, 300, 784, 588}},
        {{591, 443}, {420, 320}, start},
        {{496, 443}, {496, 890}, {400, 300, 592, 588}},
        {{496, 443}, {496, 320}, start},
        {{400, 443}, {0, 890}, {208, 300, 592, 588}},
        {{400, 443}, {560, 320}, start},
        {{400, 372}, {0, 372}, {208, 300, 592, 444}},
        {{400, 372}, {560, 372}, start},
        // Within the limits the handle follows the pointer.
        {{591, 443}, {700, 500}, {400, 300, 700, 500}},
        {{400, 300}, {350, 250}, {350, 250, 592, 444}},
    };
    for (int type : {DISPLAY_THERMAL_PIP, DISPLAY_REAL_PIP}) {
        SetType(type);
        for (const Case& c : cases) {
            m_probe->SetPip(start);
            ASSERT_NE(m_view->HitTestPipRect(c.handle.x, c.handle.y), 12);
            m_view->ResizePipRect(c.to.x, c.to.y);
            EXPECT_EQ(m_probe->Pip(), c.pip) << type << ": " << c.handle.x << "," << c.handle.y
                                             << " to " << c.to.x << "," << c.to.y;
            EXPECT_EQ(m_context->m_rcLivePip, c.pip);
            // The image inside the PIP is scaled to it.
            const STRUCT_VIEW_SCALE& inside =
                type == DISPLAY_REAL_PIP ? m_record.viewFever : m_record.viewReal;
            EXPECT_EQ(pv::Rect(inside.rcView), c.pip);
        }
    }
    // The right edge of a 192 x 144 PIP: dragged left it stays 192 wide,
    // dragged 300 to the right it stops at 384.
    m_probe->SetPip(kPip);
    m_view->HitTestPipRect(342, 222);
    m_view->ResizePipRect(200, 222);
    EXPECT_EQ(m_probe->Pip(), kPip);
    m_view->ResizePipRect(642, 222);
    EXPECT_EQ(m_probe->Pip(), (pv::Rect{150, 150, 534, 294}));
}

TEST_F(InputTest, ThePipStaysInsideTheClientAtItsSize) {
    // Grabbed in its middle (96, 72 from its corner) and dragged past each side.
    struct Case {
        pv::Point to;
        pv::Rect pip;
    } cases[] = {
        {{10, 400}, {0, 328, 192, 472}},       {{800, 5}, {704, 0, 896, 144}},
        {{1590, 400}, {1408, 328, 1600, 472}}, {{800, 895}, {704, 756, 896, 900}},
        {{-300, -300}, {0, 0, 192, 144}},      {{2500, 2000}, {1408, 756, 1600, 900}},
    };
    for (const Case& c : cases) {
        m_probe->SetPip(kPip);
        Drag({246, 222}, {{c.to.x, c.to.y}});
        EXPECT_EQ(m_probe->Pip(), c.pip) << c.to.x << "," << c.to.y;
        EXPECT_EQ(m_context->m_rcLivePip, c.pip);
    }
    // A handle pulled past the edge: the limit first, then moved back inside.
    m_probe->SetPip({1300, 300, 1492, 444});
    m_view->HitTestPipRect(1491, 372);
    m_view->ResizePipRect(1800, 372);
    EXPECT_EQ(m_probe->Pip(), (pv::Rect{1216, 300, 1600, 444}));
}

TEST_F(InputTest, MoveFollowsThePointerUntilTheRelease) {
    SetType(DISPLAY_REAL_PIP);
    AddRegion({20, 20, 40, 40});
    Move(246, 222);
    Press(246, 222);
    EXPECT_TRUE(m_probe->PipMoving());
    EXPECT_EQ(pv::kit::GetCapture(), m_view.get());
    Move(500, 400);
    const pv::Rect moved{404, 328, 596, 472};
    EXPECT_EQ(m_probe->Pip(), moved);
    // The thermal PIP carries its view scale and the regions along.
    EXPECT_EQ(pv::Rect(m_record.viewFever.rcView), moved);
    EXPECT_EQ(RegionOrigin(), (pv::Point{404, 328}));
    Release(600, 450);
    const pv::Rect dropped{504, 378, 696, 522};
    EXPECT_EQ(m_probe->Pip(), dropped);
    EXPECT_FALSE(m_probe->PipMoving());
    EXPECT_EQ(pv::kit::GetCapture(), nullptr);
    Move(900, 700);
    EXPECT_EQ(m_probe->Pip(), dropped);
    EXPECT_EQ(RegionOrigin(), (pv::Point{504, 378}));
}

TEST_F(InputTest, ResizeFollowsTheHandleUntilTheRelease) {
    Move(343, 222);
    Press(343, 222);
    EXPECT_TRUE(m_probe->PipResizing());
    EXPECT_FALSE(m_probe->PipMoving());  // the press inside the band started no move
    Move(450, 300);
    EXPECT_EQ(m_probe->Pip(), (pv::Rect{150, 150, 450, 294}));
    EXPECT_EQ(pv::Rect(m_record.viewReal.rcView), (pv::Rect{150, 150, 450, 294}));
    Release(480, 300);
    EXPECT_EQ(m_probe->Pip(), (pv::Rect{150, 150, 480, 294}));
    EXPECT_FALSE(m_probe->PipResizing());
    EXPECT_EQ(m_context->m_nPipHitCode, 0);
    EXPECT_EQ(pv::kit::GetCapture(), nullptr);
    Move(800, 600);
    EXPECT_EQ(m_probe->Pip(), (pv::Rect{150, 150, 480, 294}));
}

TEST_F(InputTest, ARegionDraggedUnderThePipEndsThePipMoveToo) {
    // Scale 10 x 7.5: image (18, 22)..(30, 35) lies on screen under the PIP.
    AddRegion({18, 22, 30, 35});
    Move(240, 210);
    Press(240, 210);
    EXPECT_TRUE(m_probe->PipMoving());
    EXPECT_FALSE(m_roi->IsIdle());
    Move(400, 400);
    Release(400, 400);
    // Both gestures are over: the region moved by 16 x 25 pixels and stays,
    // the PIP moved by the same and stays, nothing holds the pointer.
    EXPECT_TRUE(m_roi->IsIdle());
    EXPECT_FALSE(m_probe->PipMoving());
    EXPECT_EQ(pv::kit::GetCapture(), nullptr);
    const pv::Rect region = Region();
    const pv::Rect pip = m_probe->Pip();
    EXPECT_EQ(pip, (pv::Rect{310, 340, 502, 484}));
    Move(700, 700);
    Move(900, 800);
    EXPECT_EQ(m_probe->Pip(), pip);
    EXPECT_EQ(Region(), region);
}

TEST_F(InputTest, EachOverlayButtonSetsItsLayout) {
    m_context->m_bFullView = true;
    SetType(DISPLAY_SIDE_BY_SIDE);
    ASSERT_EQ(m_probe->Strip().m_nCount, 6);
    struct Case {
        int button;
        uint32_t text;
        int type;
    } cases[] = {
        {0, 50163, DISPLAY_SIDE_BY_SIDE}, {1, 50165, DISPLAY_THERMAL_PIP},
        {2, 50164, DISPLAY_REAL_PIP},     {3, 50167, DISPLAY_REAL_ONLY},
        {4, 50166, DISPLAY_THERMAL_ONLY}, {0, 50163, DISPLAY_SIDE_BY_SIDE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_probe->Strip().m_aButtons[c.button].m_strText, m_context->LoadText(c.text));
        const pv::Point p = ButtonCentre(c.button);
        Click(p.x, p.y);
        EXPECT_EQ(static_cast<int>(m_record.nDisplayType), c.type) << c.button;
        // The view is laid out anew for it.
        pv::Rect thermal;
        m_view->GetViewRect(thermal, true);
        if (c.type != DISPLAY_REAL_ONLY) {
            EXPECT_EQ(pv::Rect(m_record.viewFever.rcView), thermal) << c.button;
        }
    }
    EXPECT_TRUE(m_owner.Messages().empty());
    EXPECT_EQ(pv::kit::GetCapture(), nullptr);

    // The sixth toggles full view through the main window.
    const pv::Point full = ButtonCentre(5);
    Click(full.x, full.y);
    ASSERT_EQ(m_owner.Messages().size(), 1u);
    EXPECT_EQ(m_owner.Messages()[0].message, UM_UPDATE_UI);
    EXPECT_EQ(m_owner.Messages()[0].wParam, UI_UPDATE_FULL_VIEW);
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_SIDE_BY_SIDE);

    // Pressed, left and let go outside: the button it began on still acts.
    const pv::Point b1 = ButtonCentre(1);
    Drag(b1, {{b1.x, 300}});
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_THERMAL_PIP);
    // A drag that merely ends over a button is no click.
    SetType(DISPLAY_SIDE_BY_SIDE);
    const pv::Point b4 = ButtonCentre(4);
    Drag({600, 500}, {{b4.x, b4.y}});
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_SIDE_BY_SIDE);
    // Outside full view the buttons take no clicks.
    m_context->m_bFullView = false;
    Click(b1.x, b1.y);
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_SIDE_BY_SIDE);
}

TEST_F(InputTest, WithoutAVisibleCameraTheOnlyButtonTogglesFullView) {
    m_context->m_bUseRealCam = false;
    m_view->Init(&m_owner, nullptr, &m_record, m_panel.get());
    m_context->m_bFullView = true;
    SetType(DISPLAY_THERMAL_ONLY);
    ASSERT_EQ(m_probe->Strip().m_nCount, 1);
    EXPECT_EQ(m_probe->Strip().m_aButtons[0].m_strText, m_context->LoadText(50162));
    EXPECT_EQ(m_probe->Strip().m_aButtons[0].m_rcButton, (pv::Rect{1465, 5, 1595, 65}));
    Click(1530, 35);
    ASSERT_EQ(m_owner.Messages().size(), 1u);
    EXPECT_EQ(m_owner.Messages()[0].message, UM_UPDATE_UI);
    EXPECT_EQ(m_owner.Messages()[0].wParam, UI_UPDATE_FULL_VIEW);
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_THERMAL_ONLY);
}

TEST_F(InputTest, ButtonsAreDrawnByTheirStateInFullView) {
    m_context->m_bFullView = true;
    SetType(DISPLAY_THERMAL_ONLY);
    QueueFrame({}, 0xFF202020u);
    // Button 4 (thermal only) keeps the layout when it is clicked.
    const pv::Point hover = ButtonCentre(1), pressed = ButtonCentre(4);
    const uint32_t c = m_config->m_clrHighlight;  // 0x00BBGGRR
    const uint32_t highlight = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    // Sampled beside the picture, inside the button.
    Move(hover.x, hover.y);
    Paint();
    EXPECT_EQ(m_view->Pixel(hover.x - 60, hover.y), highlight);
    EXPECT_EQ(m_view->Pixel(pressed.x - 60, pressed.y), 0xFF202020u);
    Move(pressed.x, pressed.y);
    Press(pressed.x, pressed.y);
    Paint();
    Save("overlay_buttons_pressed");
    EXPECT_EQ(m_view->Pixel(pressed.x - 60, pressed.y), 0xFF969696u);
    EXPECT_EQ(m_view->Pixel(hover.x - 60, hover.y), 0xFF202020u);
    Release(pressed.x, pressed.y);
    ASSERT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_THERMAL_ONLY);
    // Outside full view no button is drawn.
    m_context->m_bFullView = false;
    Move(hover.x, hover.y);
    Paint();
    EXPECT_EQ(m_view->Pixel(hover.x - 60, hover.y), 0xFF202020u);
}

TEST_F(InputTest, TheIsothermBarGetsThePointerOnlyWithDebugView) {
    CIsothermBar bar;
    std::vector<float> levels(CIsothermBar::kLevels);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 20.0f + 0.1f * static_cast<float>(i);
    bar.m_pLevelTable = levels.data();
    // Isotherm 1 over the whole strip, by palette level.
    bar.m_aIsotherm[1].Init(1);
    bar.m_aIsotherm[1].m_nTrackBy = 0;
    bar.m_aIsotherm[1].m_nMaxVal = 255;
    bar.m_lstActive = {1};
    m_view->Init(&m_owner, &bar, &m_record, m_panel.get());
    SetType(DISPLAY_THERMAL_PIP);  // strip (1510, 30, 1530, 870)
    ASSERT_EQ(bar.m_rcBar, (pv::Rect{1510, 30, 1530, 870}));
    for (int debug : {0, 1}) {
        m_config->m_nDebugView = debug;
        bar.m_nSelected = -1;
        Move(1515, 400);
        EXPECT_EQ(bar.m_nSelected, debug ? 1 : -1) << debug;
        bar.m_nSelected = -1;
        Move(1000, 400);
        QTest::mouseClick(Widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          QPoint(1515, 401));
        EXPECT_EQ(bar.m_nSelected, debug ? 1 : -1) << debug;
    }
    m_view->Init(&m_owner, nullptr, &m_record, m_panel.get());  // the bar goes first
}

TEST_F(InputTest, TheRestingPointIsRecordedForTheCursorTemperature) {
    Move(400, 400);
    EXPECT_EQ(m_probe->Cursor(), (pv::Point{400, 400}));
    const uint32_t rested = m_probe->CursorRestTick();
    EXPECT_EQ(rested, m_now);
    m_now += 700;
    Move(400, 400);
    EXPECT_EQ(m_probe->CursorRestTick(), rested);
    Move(401, 400);
    EXPECT_EQ(m_probe->CursorRestTick(), m_now);
}

TEST_F(InputTest, LeavingTheWindowClearsTheHitCode) {
    Move(150, 150);
    ASSERT_EQ(m_context->m_nPipHitCode, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Widget(), &leave);
    EXPECT_EQ(m_context->m_nPipHitCode, 0);
    EXPECT_EQ(m_trace.Count("Leave"), 1);
}

TEST_F(InputTest, ButtonHandlersSetTheMenuFontFromTheSmallFont) {
    m_context->CreateFonts();
    Click(700, 600);
    EXPECT_EQ(pv::kit::GetMenuFont().face, m_context->m_lfSmall.lfFaceName);
    EXPECT_EQ(pv::kit::GetMenuFont().height, 17);
}

TEST_F(InputTest, WithoutACameraLinkInputIsIgnored) {
    m_camera->m_bConnected = 0;
    m_context->m_bFullView = true;
    Drag({246, 222}, {{600, 500}});
    EXPECT_EQ(m_probe->Pip(), kPip);
    Drag({343, 222}, {{500, 222}});
    EXPECT_EQ(m_probe->Pip(), kPip);
    const pv::Point b = ButtonCentre(0);
    Click(b.x, b.y);
    EXPECT_EQ(static_cast<int>(m_record.nDisplayType), DISPLAY_THERMAL_PIP);
    EXPECT_EQ(m_probe->Cursor(), (pv::Point{kClientW - 1, kClientH - 1}));  // from before
}

TEST_F(InputTest, ANewConnectionPutsThePipBackForTheRegionsToo) {
    SetType(DISPLAY_REAL_PIP);
    AddRegion({20, 20, 40, 40});
    Drag({246, 222}, {{700, 500}});
    ASSERT_EQ(RegionOrigin(), (pv::Point{604, 428}));
    m_view->Init(&m_owner, nullptr, &m_record, m_panel.get());
    m_view->UpdateLayout();
    EXPECT_EQ(m_probe->Pip(), kPip);
    EXPECT_EQ(RegionOrigin(), (pv::Point{150, 150}));
}

}  // namespace
}  // namespace liveview_test
