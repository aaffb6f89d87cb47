// The region-of-interest manager over a real camera manager (its image-
// processing object receives every region) and a real settings database:
// geometry, display offsets, stored rows and their faults, pointer editing,
// the camera thread writing the blackbody slot meanwhile, and the drawing.
#include "view/ROIManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "camera/BlackBodyDetector.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "platform/os/format.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/core/db/db_support.h"
#include "tests/support/gfx_canvas.h"

namespace {

using Table = std::vector<std::vector<std::string>>;
using pv::gfx::test::B;
using pv::gfx::test::G;
using pv::gfx::test::R;

// Some expected texts below spell out 639 and 479, so they hold only for an image of 640 x 480.
constexpr int kW = cmtest::kStepWidth, kH = cmtest::kStepHeight;

// Turns a sent position and size back into inclusive corners: x 40 with width 101 ends at 40 + 101
// - 1 = 140.
pv::Rect SentRect(const __thermal_camera_isp_sdk_roi_config_param__& c) {
    return {c.nX, c.nY, c.nX + c.nWidth - 1, c.nY + c.nHeight - 1};
}

// Stands in for the window and counts the calls, so a test can check that captures and releases
// balance.
class CaptureCounter : public IPointerCapture {
public:
    void SetCapture() override { ++captured; }
    void ReleaseCapture() override { ++released; }
    int captured = 0, released = 0;
};

// Builds a region manager on the step fixture's camera manager, with database objects of its own
// instead of the singletons, so that a test can close and reopen the file. The helpers look at a
// region from three sides: Item() reads the slot, Sent() the image-processing object and RoiRows()
// the stored rows.
class RoiTest : public cmtest::StepFixture {
protected:
    // The database comes before the region manager, which receives the query manager's pointer.
    // The view is set at one screen pixel per image pixel before any region exists, so tests that
    // leave it alone can use image coordinates for the pointer. Slot 0 then takes the whole image,
    // as in the running program.
    void SetUp() override {
        StepFixture::SetUp();
        m_path = m_dir.File("Group.db");
        OpenDb();
        m_roi = std::make_unique<CROIManager>(m_manager.get(), m_query.get());
        m_manager->SetRoiSlots(m_roi.get());
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
        SetView({0, 0, kW, kH});
        m_roi->SetCameraRecord(&m_record);
        m_roi->SetWindow(&m_capture);
        ASSERT_EQ(m_roi->AddRoi(kRoiKindFrame, "Image", 0, 0, 0, 0, kW - 1, kH - 1), 0);
    }
    void TearDown() override {
        // Detaches the region manager before the base class tears the camera manager down.
        m_manager->SetRoiSlots(nullptr);
        StepFixture::TearDown();
    }

    void OpenDb() {
        // The query manager is built on a reference to m_db, so m_db is made first here and
        // destroyed last in CloseDb().
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        ASSERT_TRUE(m_query->OpenDatabase(m_path));
    }
    // A restart of the program's storage: every queued write done, file closed.
    void CloseDb() {
        m_query.reset();
        m_db.reset();
    }
    // Must succeed before RoiRows() is read, because edits only queue their writes.
    bool Flush() { return dbtest::WaitIdle(*m_db); }

    // Changes the view alone. Shapes that already exist need UpdateScreenCoords() or
    // SetLivePipRect() afterwards to follow it.
    void SetView(const pv::Rect& rc) {
        m_record.viewFever.rcView = rc;
        m_record.viewFever.Update();
    }
    // Goes through RestoreRoi(), the way stored rows come in, so corners may be given in any order
    // and no point count is set. Red is the low byte of the colour: 0x0000FF is red, 0x00FF00
    // green.
    void Rect(int slot, const pv::Rect& rc, uint32_t colour = 0x00FF00, const char* name = "") {
        STRUCT_ROI_ROW row;
        row.nIndex = slot;
        row.nType = 2;
        row.clrColor = colour;
        row.rcCorners = rc;
        row.strName = name;
        m_roi->RestoreRoi(row);
    }
    void Polygon(int slot, std::vector<pv::Point> points, uint32_t colour = 0x0000FF) {
        STRUCT_ROI_ROW row;
        row.nIndex = slot;
        row.nType = 4;
        row.clrColor = colour;
        row.vecPoints = std::move(points);
        m_roi->RestoreRoi(row);
    }
    // Copies the slot under the lock, so the result stays consistent after the guard is gone. The
    // slot number must be valid, because FindSlot() returns null for others and the result is
    // dereferenced.
    STRUCT_ROI_ITEM Item(int slot) {
        CLockGuard guard(m_roi->GetLock());
        return *m_roi->FindSlot(slot);
    }
    // Returns what the image-processing object holds, which can be compared with the slot to see
    // that an edit was sent.
    __thermal_camera_isp_sdk_roi_config_param__ Sent(int slot) {
        __thermal_camera_isp_sdk_roi_config_param__ c{};
        EXPECT_EQ(DIDER_GetROI(Probe().IspObject(), &c, slot), ISP_SUCCESS);
        return c;
    }
    // A row for the slot, so the editor's updates have something to change.
    void SeedRow(int slot, int type, const std::string& text = "") {
        // The corners 1,1,2,2 match no region used in the tests, so a row that was never updated
        // is easy to recognise.
        STRUCT_ROI_ITEM seed;
        seed.m_nIndex = slot;
        seed.m_nType = type;
        seed.m_rcCorners = {1, 1, 2, 2};
        m_query->InsertRoi(m_record.GetCameraID(), text, seed);
        ASSERT_TRUE(Flush());
    }
    Table RoiRows() {
        return dbtest::Rows(
            m_path,
            "SELECT ROI_INDEX, \"LEFT\", \"TOP\", \"RIGHT\", \"BOTTOM\", POINT_CNT, "
            "POLYGON_POINT FROM ROI_INFO ORDER BY SEQ");
    }
    // Press at a, move to each point, release at the last.
    void Drag(pv::Point a, std::initializer_list<pv::Point> path) {
        // The first move marks the region under the pointer, which the press then takes hold of.
        // With an empty path this is a plain click, released where it was pressed. Each move of
        // the path must return 1, the sign that a drag is under way.
        m_roi->OnMouseMove(a.x, a.y);
        m_roi->OnLButtonDown(a.x, a.y);
        pv::Point last = a;
        for (const pv::Point& p : path) {
            EXPECT_EQ(m_roi->OnMouseMove(p.x, p.y), 1) << p.x << "," << p.y;
            last = p;
        }
        m_roi->OnLButtonUp(last.x, last.y);
    }

    dbtest::TempFolder m_dir{"roi_manager_test"};
    std::string m_path;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
    CaptureCounter m_capture;
    std::unique_ptr<CROIManager> m_roi;
};

TEST_F(RoiTest, RectanglesAreNormalisedGrownAndSentAsTheyAre) {
    // Corners are inclusive, so {10, 20, 10, 20} is a single pixel. Growth applies only when both
    // sides are one pixel long, which is why the vertical line keeps its shape. At the
    // bottom-right corner there is no room outwards, so 639,479 becomes 638,478 to 639,479.
    struct Case {
        pv::Rect in, stored;
    } cases[] = {
        {{100, 50, 200, 150}, {100, 50, 200, 150}},
        {{200, 50, 100, 150}, {100, 50, 200, 150}},  // right to left
        {{100, 150, 200, 50}, {100, 50, 200, 150}},  // bottom to top
        {{10, 20, 10, 20}, {10, 20, 11, 21}},        // one pixel grows to 2 x 2
        {{kW - 1, kH - 1, kW - 1, kH - 1}, {kW - 2, kH - 2, kW - 1, kH - 1}},  // inwards
        {{30, 40, 30, 90}, {30, 40, 30, 90}},  // a line stays a line
    };
    // Every case reuses slot 3, so each one also checks that restoring replaces the region held
    // before.
    for (const Case& k : cases) {
        Rect(3, k.in);
        const STRUCT_ROI_ITEM item = Item(3);
        EXPECT_EQ(item.m_rcCorners, k.stored) << k.in.left << "," << k.in.top;
        EXPECT_EQ(item.m_rcImage, k.stored);
        // A rectangle has eight outline points, although the restored row did not set a count.
        EXPECT_EQ(item.m_nPointCount, 8);
        const auto sent = Sent(3);
        EXPECT_EQ(sent.bEnable, 1);
        EXPECT_EQ(SentRect(sent), k.stored);
    }

    // Whole image: x 0, y 0, width W, height H.
    const auto frame = Sent(0);
    EXPECT_EQ(frame.nX, 0);
    EXPECT_EQ(frame.nY, 0);
    EXPECT_EQ(frame.nWidth, kW);
    EXPECT_EQ(frame.nHeight, kH);

    // Screen geometry at 1.5 x 1.125: outline points and handle squares.
    SetView({0, 0, 960, 540});
    // The scale is 960 / 640 = 1.5 across and 540 / 480 = 1.125 down, so left is 10 * 1.5 = 15 and
    // bottom is 100 * 1.125 = 112.5.
    Rect(4, {10, 20, 110, 100});
    const STRUCT_ROI_ITEM item = Item(4);
    EXPECT_FLOAT_EQ(item.m_rcScreen.left, 15.0f);
    EXPECT_FLOAT_EQ(item.m_rcScreen.top, 22.5f);
    EXPECT_FLOAT_EQ(item.m_rcScreen.right, 165.0f);
    EXPECT_FLOAT_EQ(item.m_rcScreen.bottom, 112.5f);
    // Points run clockwise from the middle of the top edge, so odd numbers are corners: 1 top
    // right, 3 bottom right, 5 bottom left, 7 top left. The middles are (15 + 165) / 2 = 90 and
    // (22.5 + 112.5) / 2 = 67.5.
    const struct {
        int k;
        float x, y;
    } points[] = {{0, 90.0f, 22.5f},  {1, 165.0f, 22.5f}, {2, 165.0f, 67.5f}, {3, 165.0f, 112.5f},
                  {4, 90.0f, 112.5f}, {5, 15.0f, 112.5f}, {6, 15.0f, 67.5f},  {7, 15.0f, 22.5f}};
    for (const auto& p : points) {
        EXPECT_FLOAT_EQ(item.m_pScreenPoints[p.k].x, p.x) << p.k;
        EXPECT_FLOAT_EQ(item.m_pScreenPoints[p.k].y, p.y) << p.k;
        // Handles reach 4 screen pixels each way from their point, whatever the view's scale.
        EXPECT_FLOAT_EQ(item.m_pHandles[p.k].rcBox.left, p.x - 4.0f);
        EXPECT_FLOAT_EQ(item.m_pHandles[p.k].rcBox.bottom, p.y + 4.0f);
    }
}

TEST_F(RoiTest, AFailedFirstSendResetsTheSlot) {
    Probe().TearDownOffline();  // no image-processing object: every send fails
    EXPECT_EQ(m_roi->AddRoi(kRoiKindFrame, "Image", 0, 0, 0, 0, kW - 1, kH - 1), -1);
    EXPECT_EQ(m_roi->AddPolygonRoi({5, 5}, 0xFF, 7), -1);
    Rect(3, {10, 10, 20, 20});
    // Slot 0 has been in use since SetUp(), so the failed send empties a used slot as well as free
    // ones. The index survives the reset, because it is the slot's own number.
    for (int slot : {0, 3, 7}) {
        const STRUCT_ROI_ITEM item = Item(slot);
        EXPECT_EQ(item.m_bUsed, 0) << slot;
        EXPECT_EQ(item.m_nIndex, slot);
        EXPECT_EQ(item.m_nPointCount, 0);
    }
    EXPECT_EQ(m_roi->AddRoi(1, "Other", 0, 5, 0, 0, 1, 1), -1);  // only the whole image
}

TEST_F(RoiTest, FindSlotGivesTheFirstFreeStoredSlot) {
    // -1 asks for a free slot. Slots 1 and 2 are free here as well, but the search begins at 3, so
    // they are filled only when named directly. Other numbers out of range give null.
    EXPECT_EQ(m_roi->FindSlot(-1)->m_nIndex, 3);
    EXPECT_EQ(m_roi->FindSlot(kRoiSlotCount), nullptr);
    EXPECT_EQ(m_roi->FindSlot(-2), nullptr);
    for (int s = 3; s < kRoiSlotCount; ++s)
        Rect(s, {s, s, s + 10, s + 10});
    EXPECT_EQ(m_roi->FindSlot(-1), nullptr);
    EXPECT_EQ(m_roi->AddPolygonRoi({1, 1}, 0, -1), -1);  // no slot, nothing touched
}

TEST_F(RoiTest, PolygonPointsAreClampedAndListedInOrder) {
    Polygon(4, {{10, 20}, {30, 40}, {50, 60}, {-5, kH + 3}});
    const STRUCT_ROI_ITEM item = Item(4);
    EXPECT_EQ(item.m_nType, 4);
    EXPECT_EQ(item.m_nPointCount, 4);
    // The point (-5, 482) is pulled to (0, 479), and the bounding box is taken after that: x from
    // 0 to 50, y from 20 to 479.
    EXPECT_EQ(item.m_pImagePoints[3], (pv::Point{0, kH - 1}));
    EXPECT_EQ(item.m_rcImage, (pv::Rect{0, 20, 50, kH - 1}));
    // This text has the same form as the POLYGON_POINT column, so what is written can be read
    // back.
    EXPECT_EQ(m_roi->GetPolygonText(4), "10,20:30,40:50,60:0,479");
    EXPECT_EQ(m_roi->GetPolygonText(0), "");  // a rectangle
    const auto sent = Sent(4);
    ASSERT_EQ(sent.nPointCount, 4);
    EXPECT_EQ(sent.points[1].x, 30);
    EXPECT_EQ(sent.points[3].y, kH - 1);

    // Restored again into the same slot (a reconnect): the points start at 0.
    Polygon(4, {{1, 2}, {3, 4}});
    // The slot held four points before; the shorter list must replace them rather than be added or
    // leave the last two behind.
    EXPECT_EQ(m_roi->GetPolygonText(4), "1,2:3,4");
    EXPECT_EQ(Sent(4).nPointCount, 2);
}

TEST_F(RoiTest, ShapesFollowTheDisplayLayoutAndThePictureInPicture) {
    // Side by side: the thermal band's top; 800 x 450 band over 640 x 480.
    m_record.nDisplayType = DISPLAY_SIDE_BY_SIDE;
    SetView({0, 225, 800, 675});
    Rect(3, {100, 100, 200, 200});
    Polygon(4, {{100, 100}, {200, 100}, {150, 200}});
    // The band is 450 high for 480 image rows, so row 100 lies 93.75 below the band's top, at
    // 318.75.
    EXPECT_FLOAT_EQ(Item(3).m_rcScreen.top, 225.0f + 100.0f * 450.0f / 480.0f);
    EXPECT_FLOAT_EQ(Item(4).m_pScreenPoints[0].y, 225.0f + 100.0f * 450.0f / 480.0f);

    // Visible image with the thermal picture-in-picture: both shapes sit on
    // the PIP's left and top, also after a resize of the PIP.
    m_record.nDisplayType = DISPLAY_REAL_PIP;
    for (const pv::Rect& pip : {pv::Rect{150, 150, 342, 294}, pv::Rect{100, 120, 484, 408}}) {
        SetView(pip);
        // No UpdateScreenCoords() follows, so this call itself has to move the shapes that already
        // exist. It also publishes the rectangle in the application context.
        m_roi->SetLivePipRect(pip);
        EXPECT_EQ(CAppContext::GetInstance().m_rcLivePip, pip);
        // The first picture is 192 x 144, a scale of 0.3, which puts image column 100 at 150 + 30
        // = 180. The second is 384 x 288, a scale of 0.6, which puts it at 100 + 60 = 160.
        const float sx = static_cast<float>(pip.Width()) / kW;
        const float sy = static_cast<float>(pip.Height()) / kH;
        const STRUCT_ROI_ITEM rect = Item(3), poly = Item(4);
        EXPECT_FLOAT_EQ(rect.m_rcScreen.left, pip.left + 100 * sx);
        EXPECT_FLOAT_EQ(rect.m_rcScreen.top, pip.top + 100 * sy);
        EXPECT_FLOAT_EQ(poly.m_pScreenPoints[2].x, pip.left + 150 * sx);
        EXPECT_FLOAT_EQ(poly.m_pScreenPoints[2].y, pip.top + 200 * sy);
        EXPECT_FLOAT_EQ(poly.m_pHandles[2].rcBox.top, pip.top + 200 * sy - 4.0f);
    }

    // The full-size layouts add nothing; the pointer maps back the same way.
    m_record.nDisplayType = DISPLAY_THERMAL_PIP;
    SetView({0, 0, 1280, 960});
    m_roi->UpdateScreenCoords();
    // The scale is 2, so 100 becomes 200 and 200 becomes 400; an offset left over from the
    // picture-in-picture would show up here.
    EXPECT_FLOAT_EQ(Item(3).m_rcScreen.left, 200.0f);
    EXPECT_FLOAT_EQ(Item(3).m_rcScreen.bottom, 400.0f);
}

TEST_F(RoiTest, MalformedStoredRowsAreSkippedWithALogLine) {
    m_query->SetRoiRestorer(m_roi.get());
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += pv::StrFormat("%s%d,%d", i ? ":" : "", i, i);
    const std::string id = m_record.GetCameraID();
    const std::string insert =
        "INSERT INTO ROI_INFO (CAMERA_ID, ROI_INDEX, ROI_TYPE, ROI_COLOR, \"LEFT\", \"TOP\", "
        "\"RIGHT\", \"BOTTOM\", POINT_CNT, POLYGON_POINT) VALUES ";
    // Each row takes the camera id, and the row for slot 5 also takes the forty points. The
    // formatting call passes both, and the other rows ignore the second argument.
    const char* const rows[] = {
        "('%s', 0, 2, 255, 5, 5, 50, 50, 8, '')",       // the whole image's slot
        "('%s', 25, 2, 255, 5, 5, 50, 50, 8, '')",      // past the slots
        "('%s', -1, 2, 255, 5, 5, 50, 50, 8, '')",      // no slot
        "('%s', 5, 4, 255, 0, 0, 0, 0, 40, '%s')",      // 40 points: cut to 20
        "('%s', 6, 4, 255, 0, 0, 0, 0, 2, 'a,b:c,d')",  // text in place of numbers
        "('%s', 7, 2, 255, 'abc', 5, 50, 50, 8, '')",   "('%s', 'x', 2, 255, 5, 5, 50, 50, 8, '')",
        "('%s', 8, 4, 255, 0, 0, 0, 0, 2, '10,20:30')",  // half a point
        "('%s', 9, 4, 255, 0, 0, 0, 0, 0, '')",          // no point
        "('%s', 2, 4, 255, 0, 0, 0, 0, 2, '1,1:9,9')",   // the blackbody is a rectangle
        "('%s', 10, 3, 255, 5, 5, 50, 50, 8, '')",       // no such shape
        "('%s', 11, 2, 255, 5, 6, 50, 60, 0, '')",       // good: the count becomes 8
        "('%s', 2, 2, 255, 20, 170, 40, 190, 8, '')",    // good: the blackbody area
    };
    for (const char* row : rows)
        ASSERT_TRUE(dbtest::Exec(m_path, insert + pv::StrFormat(row, id.c_str(), forty.c_str())));

    m_query->LoadCameraSettings(&m_record);

    // Three of the thirteen rows are kept: slot 5 with its points cut, slot 11, and the rectangle
    // in slot 2. The index is checked for unused slots too, since a skipped row must not change
    // it.
    for (int s = 1; s < kRoiSlotCount; ++s) {
        EXPECT_EQ(Item(s).m_bUsed, s == 2 || s == 5 || s == 11 ? 1 : 0) << s;
        EXPECT_EQ(Item(s).m_nIndex, s);
    }
    EXPECT_EQ(Item(0).m_rcCorners, (pv::Rect{0, 0, kW - 1, kH - 1}));  // untouched
    EXPECT_EQ(Item(11).m_rcCorners, (pv::Rect{5, 6, 50, 60}));
    EXPECT_EQ(Item(11).m_nPointCount, 8);
    EXPECT_EQ(Item(5).m_nPointCount, 20);
    // The cut keeps the beginning of the list, so the last point is number 19 of 0 to 39.
    EXPECT_EQ(Item(5).m_pImagePoints[19], (pv::Point{19, 19}));
    // The row gave colour 255, but the blackbody slot keeps its own colour.
    EXPECT_EQ(Item(2).m_clrColor, kBBRoiColor);
    EXPECT_EQ(Item(2).m_rcImage, kBBDefaultArea);
    EXPECT_EQ(SentRect(Sent(11)), (pv::Rect{5, 6, 50, 60}));
    // Ten rows are refused, each with one line. The count is polled because log lines may arrive
    // after the load returns, and a cut polygon must not be counted as skipped.
    ASSERT_TRUE(pv::test::WaitUntil([&] {
        int skipped = 0;
        for (const std::string& line : m_lines.Lines())
            skipped += line.find(">>> [E] ROI_INFO Row Skipped.") != std::string::npos;
        return skipped == 10;
    }));
    EXPECT_TRUE(m_lines.Contains("POLYGON_POINT has more than 20 points. Cut."));
}

TEST_F(RoiTest, StoredRegionsAreInTheirSlotsAfterARestart) {
    const std::string id = m_record.GetCameraID();
    ASSERT_TRUE(
        dbtest::Exec(m_path,
                     "INSERT INTO ROI_INFO (CAMERA_ID, ROI_INDEX, ROI_TYPE, ROI_COLOR, \"LEFT\", "
                     "\"TOP\", \"RIGHT\", \"BOTTOM\", POINT_CNT, POLYGON_POINT) VALUES ('" +
                         id + "', 3, 2, 65280, 200, 200, 300, 260, 8, ''), ('" + id +
                         "', 5, 4, 255, 0, 0, 0, 0, 99, '10,20:30,40:50,60')"));
    m_query->SetRoiRestorer(m_roi.get());
    m_query->LoadCameraSettings(&m_record);
    EXPECT_EQ(Item(5).m_nPointCount, 3);  // what was parsed, not POINT_CNT

    Drag({250, 230}, {{270, 240}});  // the rectangle moves by (20, 10)
    // The click changes no point but rewrites the row, which corrects the stored count from 99 to
    // the 3 points parsed.
    Drag({30, 40}, {});              // a plain click on the polygon's middle point
    ASSERT_TRUE(Flush());
    EXPECT_EQ(RoiRows(), (Table{{"3", "220", "210", "320", "270", "8", ""},
                                {"5", "0", "0", "0", "0", "3", "10,20:30,40:50,60"}}));

    CloseDb();
    OpenDb();
    // A second region manager on the reopened file starts with empty slots, so whatever it holds
    // afterwards came from the stored rows.
    CROIManager restarted(m_manager.get(), m_query.get());
    m_manager->SetRoiSlots(&restarted);
    restarted.SetCameraRecord(&m_record);
    m_query->SetRoiRestorer(&restarted);
    for (int pass = 0; pass < 2; ++pass) {  // a reconnect restores the same again
        m_query->LoadCameraSettings(&m_record);
        // FindSlot() returns a pointer into the live slots, so the lock stays held for as long as
        // rect is used.
        CLockGuard guard(restarted.GetLock());
        const STRUCT_ROI_ITEM& rect = *restarted.FindSlot(3);
        EXPECT_EQ(rect.m_bUsed, 1);
        EXPECT_EQ(rect.m_rcCorners, (pv::Rect{220, 210, 320, 270}));
        EXPECT_EQ(rect.m_clrColor, 0x00FF00u);
        EXPECT_EQ(restarted.FindSlot(5)->m_nPointCount, 3);
        EXPECT_EQ(restarted.GetPolygonText(5), "10,20:30,40:50,60");
        EXPECT_EQ(restarted.FindSlot(4)->m_bUsed, 0);
    }
    EXPECT_EQ(SentRect(Sent(3)), (pv::Rect{220, 210, 320, 270}));
    // The local region manager ends with this test, so the camera manager gets the fixture's one
    // back and the restorer is cleared.
    m_manager->SetRoiSlots(m_roi.get());
    m_query->SetRoiRestorer(nullptr);
}

TEST_F(RoiTest, GroupDragStopsAtTheImageEdgeAndWritesOnRelease) {
    SeedRow(2, 2);
    Rect(2, {100, 100, 200, 150});  // the blackbody area
    m_manager->m_bAutoBBDetect = 1;
    // The region keeps its size of 100 by 50 when it meets an edge: with the right side at 639 the
    // left side is 539, which is kW - 101. In the last case the grab point keeps its distance from
    // the corner: 300 - 50 = 250 and 200 - 20 = 180.
    const struct {
        pv::Point to;
        pv::Rect corners;
    } cases[] = {
        {{5000, 5000}, {kW - 101, kH - 51, kW - 1, kH - 1}},
        {{-500, -500}, {0, 0, 100, 50}},
        {{300, 200}, {250, 180, 350, 230}},
    };
    pv::Point at{150, 120};
    for (const auto& k : cases) {
        const pv::Rect before = Item(2).m_rcCorners;
        // Each drag starts 50 right and 20 down of the current corner, which is inside the region
        // and clear of the 4-pixel handles.
        at = {before.left + 50, before.top + 20};
        Drag(at, {{k.to.x, k.to.y}});
        EXPECT_EQ(Item(2).m_rcCorners, k.corners) << k.to.x;
        EXPECT_EQ(SentRect(Sent(2)), k.corners);
    }
    // The flag was set to 1 above, so moving the blackbody area by hand is what switched automatic
    // detection off.
    EXPECT_EQ(m_manager->m_bAutoBBDetect, 0);
    EXPECT_EQ(m_capture.captured, 3);
    EXPECT_EQ(m_capture.released, 3);
    ASSERT_TRUE(Flush());
    // A single row with the final position: the drags update the seeded row and do not add new
    // ones.
    EXPECT_EQ(RoiRows(), (Table{{"2", "250", "180", "350", "230", "8", ""}}));
    EXPECT_TRUE(m_roi->IsIdle());
}

TEST_F(RoiTest, Handle3DraggedAboveTheTopBecomesHandle1) {
    SeedRow(3, 2);
    Rect(3, {100, 100, 200, 150});
    m_roi->OnMouseMove(180, 140);  // hover the region, then its bottom-right handle
    m_roi->OnMouseMove(201, 151);
    // The pointer is one pixel outside the region, yet within 4 pixels of the corner (200, 150).
    EXPECT_EQ(Item(3).m_pHandles[3].bHot, 1);
    EXPECT_EQ(m_roi->OnLButtonDown(201, 151), 0);
    EXPECT_FALSE(m_roi->IsIdle());
    EXPECT_EQ(m_roi->OnMouseMove(220, 60), 1);  // past the top: now the top-right handle
    // The upper left corner (100, 100) stays fixed. The dragged bottom goes from 150 to 60 and
    // passes it, so the corners are put in order again: the old top is now the bottom, and the
    // corner being held is the top right one.
    EXPECT_EQ(Item(3).m_rcCorners, (pv::Rect{100, 60, 220, 100}));
    EXPECT_EQ(Item(3).m_pHandles[1].bHot, 1);
    EXPECT_EQ(Item(3).m_pHandles[3].bHot, 0);
    m_roi->OnMouseMove(230, 40);  // and it keeps following the pointer
    EXPECT_EQ(Item(3).m_rcCorners, (pv::Rect{100, 40, 230, 100}));
    m_roi->OnMouseMove(900, 30);  // clamped to the image
    EXPECT_EQ(Item(3).m_rcCorners, (pv::Rect{100, 30, kW - 1, 100}));
    EXPECT_EQ(SentRect(Sent(3)), (pv::Rect{100, 30, kW - 1, 100}));
    m_roi->OnLButtonUp(900, 30);
    ASSERT_TRUE(Flush());
    // The row holds the clamped edge 639 and not the pointer's 900.
    EXPECT_EQ(RoiRows(), (Table{{"3", "100", "30", "639", "100", "8", ""}}));
    EXPECT_EQ(m_manager->m_bAutoBBDetect, 0);
}

TEST_F(RoiTest, APlainClickWritesItsRowAndAMissWritesNothing) {
    SeedRow(3, 2);
    SeedRow(4, 2);
    Rect(3, {100, 100, 200, 150});
    Rect(4, {300, 300, 400, 350});
    m_roi->OnMouseMove(10, 10);
    // Nothing lies under the pointer, so the press takes hold of nothing and the release below has
    // nothing to write.
    EXPECT_EQ(m_roi->OnLButtonDown(10, 10), 0);
    EXPECT_TRUE(m_roi->IsIdle());  // the live view clears the selection now
    m_roi->ClearSelection();
    EXPECT_EQ(m_roi->OnLButtonUp(10, 10), 0);
    Drag({150, 120}, {});
    ASSERT_TRUE(Flush());
    // Row 3 changed from its seed to the region's real corners although the region never moved;
    // row 4 still shows the seed, so the click on one region leaves the other's row alone.
    EXPECT_EQ(RoiRows(), (Table{{"3", "100", "100", "200", "150", "8", ""},
                                {"4", "1", "1", "2", "2", "0", ""}}));
}

TEST_F(RoiTest, HoverStaysWithTheFirstOfOverlappingRegions) {
    Rect(3, {100, 100, 200, 200});
    Rect(4, {150, 150, 250, 250});
    // The point (175, 175) lies in both regions. It goes to slot 3 at first, stays with slot 4
    // when the pointer comes from there, and returns to slot 3 once the pointer has been outside
    // both. The hover therefore depends on the path as well as the position.
    const struct {
        pv::Point at;
        int hovered;  // slot with the hover mark, 0 for none
    } steps[] = {{{120, 120}, 3}, {{175, 175}, 3}, {{230, 230}, 4},
                 {{175, 175}, 4}, {{400, 400}, 0}, {{175, 175}, 3}};
    for (const auto& s : steps) {
        m_roi->OnMouseMove(s.at.x, s.at.y);
        EXPECT_EQ(Item(3).m_bHover, s.hovered == 3 ? 1 : 0) << s.at.x;
        EXPECT_EQ(Item(4).m_bHover, s.hovered == 4 ? 1 : 0) << s.at.x;
    }
}

TEST_F(RoiTest, PolygonsAreHitWithinSevenPixelsAndTheirPointsMove) {
    SeedRow(5, 4);
    Polygon(5, {{100, 100}, {100, 300}, {300, 200}});
    m_roi->OnMouseMove(93, 200);  // 7 pixels left of the left edge
    EXPECT_EQ(Item(5).m_bHover, 1);
    // Nine pixels from the same edge, which is beyond the reach.
    m_roi->OnMouseMove(91, 250);
    EXPECT_EQ(Item(5).m_bHover, 0);

    // Point 3 by its handle, clamped to the image.
    m_roi->OnMouseMove(290, 200);
    // The move before this one hovers the polygon from inside, and this one then reaches the
    // handle of its right point.
    m_roi->OnMouseMove(300, 200);
    EXPECT_EQ(Item(5).m_pHandles[2].bHot, 1);
    m_roi->OnLButtonDown(300, 200);
    EXPECT_EQ(m_roi->OnMouseMove(700, 250), 1);
    // Only the held point moves, and 700 is clamped to 639; the bounding box widens with it.
    EXPECT_EQ(Item(5).m_pImagePoints[2], (pv::Point{kW - 1, 250}));
    EXPECT_EQ(Item(5).m_rcImage, (pv::Rect{100, 100, kW - 1, 300}));
    EXPECT_EQ(Sent(5).points[2].x, kW - 1);
    m_roi->OnLButtonUp(700, 250);

    // The whole polygon by a drag of its inside, kept in the image.
    Drag({150, 200}, {{150, 500}});
    // The drag asks for 300 down, but the lowest point may only go from 300 to 479. All points
    // therefore move by 179, giving 279, 479 and 429, and the shape is kept.
    EXPECT_EQ(m_roi->GetPolygonText(5), "100,279:100,479:639,429");
    ASSERT_TRUE(Flush());
    // A polygon's row has zeros in the corner columns, replacing the seed's 1,1,2,2; the shape is
    // in the text alone.
    EXPECT_EQ(RoiRows(), (Table{{"5", "0", "0", "0", "0", "3", "100,279:100,479:639,429"}}));
}

// The processing thread moves the blackbody area the way the camera manager
// does while the UI thread edits and reads the slots: every rectangle seen or
// sent is one of the two whole ones.
TEST_F(RoiTest, TheCameraThreadNeverTearsARegionTheUiUses) {
    // Neither rectangle touches slot 3 or the pointer's path, so the drags below always take hold
    // of slot 3.
    const pv::Rect a{20, 170, 40, 190}, b{300, 10, 420, 90};
    Rect(2, a);
    Rect(3, {100, 100, 200, 150});
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        for (int i = 0; !stop; ++i) {
            // The slot is changed and sent under one guard, so the UI thread never sees the slot
            // between the two steps.
            CLockGuard guard(m_roi->GetLock());
            const pv::Rect& r = i % 2 ? a : b;
            m_roi->SetRoiRect(kBBRoiSlot, r.left, r.top, r.right, r.bottom);
            m_manager->SetConfigROI(m_roi->FindSlot(kBBRoiSlot));
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Moves by 0 to 6 pixels and back, so slot 3 is in its old place for the next round.
        Drag({150, 120}, {{150 + i % 7, 120}, {150, 120}});
        {
            CLockGuard guard(m_roi->GetLock());
            const STRUCT_ROI_ITEM& bb = *m_roi->FindSlot(kBBRoiSlot);
            ASSERT_TRUE(bb.m_rcCorners == a || bb.m_rcCorners == b);
            // At a scale of 1 the screen edges equal the corners, so a difference would mean that
            // they were updated in separate steps.
            EXPECT_FLOAT_EQ(bb.m_rcScreen.left, static_cast<float>(bb.m_rcCorners.left));
            EXPECT_FLOAT_EQ(bb.m_rcScreen.bottom, static_cast<float>(bb.m_rcCorners.bottom));
        }
        // Read without the region lock, so this checks that the image-processing object itself
        // hands out whole regions.
        const pv::Rect sent = SentRect(Sent(kBBRoiSlot));
        ASSERT_TRUE(sent == a || sent == b);
    }
    stop = true;
    // The thread uses m_roi and m_manager, so it has to end before the fixture is torn down.
    camera.join();
}

TEST_F(RoiTest, DrawAllOutlinesHandlesAndLabels) {
    pv::gfx::test::Canvas canvas(kW, kH);
    pv::gfx::WriteFactory* write = nullptr;
    ASSERT_EQ(pv::gfx::CreateWriteFactory(&write), pv::gfx::kOk);
    // The record only borrows the factory: the pointer is cleared again before the test releases
    // it.
    m_record.d2d.m_pDWriteFactory = write;
    m_roi->CreateTextFormats(write);
    Rect(3, {100, 100, 300, 200}, 0x00FF00, "Gate");   // green
    Rect(2, {400, 300, 460, 360}, kBBRoiColor, "BB");  // yellow
    Polygon(5, {{100, 300}, {100, 420}, {300, 360}}, 0x0000FF);
    m_roi->OnMouseMove(200, 150);  // the green one shows its handles

    canvas.Clear({0, 0, 0, 1});
    canvas.target()->BeginDraw();
    // Without smoothing, the edges are not blended with the background, so the colour checks below
    // can be strict.
    canvas.target()->SetAntialiasMode(pv::gfx::AntialiasMode::kAliased);  // as the live view's
    m_roi->DrawAll(canvas.factory(), canvas.target());
    EXPECT_EQ(canvas.target()->EndDraw(), pv::gfx::kOk);
    m_record.d2d.m_pDWriteFactory = nullptr;
    write->Release();

    const auto px = canvas.Pixels();
    const auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kW + x]; };
    const auto isGreen = [](uint32_t p) { return G(p) > 200 && R(p) < 60 && B(p) < 60; };
    EXPECT_TRUE(isGreen(at(100, 130)));  // left edge
    EXPECT_TRUE(isGreen(at(200, 96)));   // handle 0's square above the top
    // A pixel on the left edge of the blackbody region, which is drawn without being hovered.
    const uint32_t yellow = at(400, 330);
    EXPECT_GT(R(yellow), 200);
    EXPECT_GT(G(yellow), 200);
    EXPECT_LT(B(yellow), 60);
    EXPECT_GT(R(at(100, 360)), 200);  // the polygon's left edge
    // The labels: green text above the green rectangle's bottom, cyan inside
    // the polygon's top.
    int green = 0, cyan = 0;
    // These rows end above the bottom edge at 200 and its handles, which begin at 196, so the
    // green found here is text.
    for (int y = 170; y < 192; ++y)
        for (int x = 150; x < 250; ++x)
            green += isGreen(at(x, y));
    // The polygon's upper edge crosses this window, but it is red and does not count as cyan.
    for (int y = 320; y < 342; ++y)
        for (int x = 150; x < 250; ++x)
            cyan += G(at(x, y)) > 200 && B(at(x, y)) > 200 && R(at(x, y)) < 60;
    // A low limit proves that text was drawn without depending on the exact shape of the font.
    EXPECT_GT(green, 20);
    EXPECT_GT(cyan, 20);
    EXPECT_EQ(at(5, 5), 0xFF000000u);  // slot 0, the whole image, is never drawn
}

}  // namespace
