// The region-of-interest manager as the program runs it: stored regions come
// back into their slots while the camera manager connects to the simulated
// camera, and what the pointer edits reaches the camera's image processing
// (its statistics follow the moved region) and the database.
#include <gtest/gtest.h>

#include <mutex>

#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/core/db/db_support.h"
#include "view/ROIManager.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Adds a region manager to the camera fixture and keeps the newest statistics of slot 1. The frame
// callback writes m_stats while the test body polls it, so both go through m_lock.
class RoiCameraTest : public cmtest::CameraFixture {
protected:
    // The base set-up comes first because the region manager is built on its m_manager. The slots
    // are attached before a test connects, so the stored regions have somewhere to go.
    void SetUp() override {
        CameraFixture::SetUp();
        m_roi = std::make_unique<CROIManager>(m_manager.get(), nullptr);
        m_manager->SetRoiSlots(m_roi.get());
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
        m_roi->SetCameraRecord(&m_record);
        m_observer.SetOnFrame([this](const STRUCT_IR_FRAME* frame) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stats = frame->roiStats[1];
        });
    }
    // The callback captures this, so it is removed first. DropManager() runs while m_roi still
    // exists, since the camera manager was given a raw pointer to it.
    void TearDown() override {
        m_observer.SetOnFrame(nullptr);
        DropManager();
        CameraFixture::TearDown();
    }
    STRUCT_ROI_STATS Stats() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stats;
    }
    // Reads the region back from the image-processing object rather than from the slot, which
    // shows what was really sent.
    __thermal_camera_isp_sdk_roi_config_param__ Sent(int slot) {
        __thermal_camera_isp_sdk_roi_config_param__ c{};
        CCameraManagerProbe probe(*m_manager);
        EXPECT_EQ(DIDER_GetROI(probe.IspObject(), &c, slot), ISP_SUCCESS);
        return c;
    }
    // The region's statistics come from inside the rectangle.
    bool StatsInside(const pv::Rect& r) {
        // Polls, because the statistics change only when a later frame has been processed with the
        // new region.
        return pv::test::WaitUntil([&] {
            const STRUCT_ROI_STATS s = Stats();
            return s.bEnable && s.nMaxX >= r.left && s.nMaxX <= r.right && s.nMaxY >= r.top &&
                   s.nMaxY <= r.bottom && s.nMinX >= r.left && s.nMinX <= r.right;
        });
    }

    std::unique_ptr<CROIManager> m_roi;
    std::mutex m_lock;
    STRUCT_ROI_STATS m_stats;
};

TEST_F(RoiCameraTest, StoredRegionsReachTheCameraAndEditsFollowThem) {
    // The program's settings database, in a file of the test's own.
    dbtest::TempFolder dir("roi_camera_test");
    const std::string path = dir.File("Group.db");
    CQueryManager& query = CQueryManager::GetInstance();
    ASSERT_TRUE(query.OpenDatabase(path));
    const std::string id = m_record.GetCameraID();
    // Slot 1 gets a rectangle and slot 4 a triangle. The third row names slot 30, past the last
    // slot, and must not disturb the other two.
    ASSERT_TRUE(
        dbtest::Exec(path,
                     "INSERT INTO ROI_INFO (CAMERA_ID, ROI_INDEX, ROI_TYPE, ROI_COLOR, \"LEFT\", "
                     "\"TOP\", \"RIGHT\", \"BOTTOM\", POINT_CNT, POLYGON_POINT) VALUES ('" +
                         id + "', 1, 2, 65280, 40, 40, 140, 120, 8, ''), ('" + id +
                         "', 4, 4, 255, 0, 0, 0, 0, 3, '300,300:400,300:350,400'), ('" + id +
                         "', 30, 2, 255, 1, 1, 9, 9, 8, '')"));
    // The restorer has to be set before connecting, because the rows are loaded during the
    // camera's set-up.
    query.SetRoiRestorer(m_roi.get());

    StartCamera();
    ASSERT_TRUE(Connect());
    const int w = m_record.viewFever.nImageWidth, h = m_record.viewFever.nImageHeight;
    // The view is as large as the image, so pointer positions below are image pixels.
    m_record.viewFever.rcView = pv::Rect{0, 0, w, h};
    m_record.viewFever.Update();
    m_roi->UpdateScreenCoords();

    // Set-up sent the whole image and the stored regions.
    const auto frame = Sent(0);
    EXPECT_EQ(frame.bEnable, 1);
    EXPECT_EQ(frame.nWidth, w);
    EXPECT_EQ(frame.nHeight, h);
    const auto rect = Sent(1);
    EXPECT_EQ(rect.bEnable, 1);
    EXPECT_EQ(rect.nType, 2);
    // Sizes count both edge pixels: 140 - 40 + 1 = 101 and 120 - 40 + 1 = 81.
    EXPECT_EQ((pv::Rect{rect.nX, rect.nY, rect.nWidth, rect.nHeight}), (pv::Rect{40, 40, 101, 81}));
    const auto poly = Sent(4);
    ASSERT_EQ(poly.nPointCount, 3);
    EXPECT_EQ(poly.points[2].x, 350);
    EXPECT_EQ(poly.points[2].y, 400);
    ASSERT_TRUE(StatsInside({40, 40, 140, 120}));

    // The operator drags the rectangle by (200, 150).
    m_roi->OnMouseMove(90, 80);
    // The press lands in the middle of the rectangle, away from its handles, so it takes the whole
    // region: left 40 + 200 = 240, top 40 + 150 = 190.
    m_roi->OnLButtonDown(90, 80);
    EXPECT_EQ(m_roi->OnMouseMove(290, 230), 1);
    EXPECT_EQ(m_roi->OnLButtonUp(290, 230), 1);
    const auto moved = Sent(1);
    EXPECT_EQ((pv::Rect{moved.nX, moved.nY, moved.nWidth, moved.nHeight}),
              (pv::Rect{240, 190, 101, 81}));
    EXPECT_TRUE(StatsInside({240, 190, 340, 270}));
    EXPECT_EQ(m_manager->m_bAutoBBDetect, 0);
    // Database writes are queued, so the row is read only once the queue is idle.
    ASSERT_TRUE(dbtest::WaitIdle(CDBManager::GetInstance()));
    EXPECT_EQ(dbtest::Rows(path,
                           "SELECT ROI_INDEX, \"LEFT\", \"TOP\", \"RIGHT\", \"BOTTOM\" FROM "
                           "ROI_INFO WHERE ROI_INDEX = 1"),
              (Table{{"1", "240", "190", "340", "270"}}));
    // The query manager is a singleton that outlives this test, so it must not keep the pointer to
    // m_roi.
    query.SetRoiRestorer(nullptr);
}

}  // namespace
