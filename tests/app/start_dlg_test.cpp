// The start dialog run modally against a real temporary database, discovery
// over the DNS-SD double (its worker thread reports the cameras) and a
// device list of the test's own.
#include "app/StartDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <atomic>
#include <thread>

#include "camera/ServiceDNSMan.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "sim/announce.h"
#include "tests/app/app_test_support.h"
#include "tests/app/start_test_support.h"
#include "tests/platform/kit/kit_test_util.h"
#include "view/ResourceIds.h"

namespace {

using start_test::Boxes;
using start_test::DnssdDouble;
using start_test::Driver;
using start_test::FakeDevices;

// Reaches the handlers a user's clicks reach.
class StartDlg : public CStartDlg {
public:
    using CStartDlg::CStartDlg;
    using CStartDlg::OnClickTile;
    using CStartDlg::OnMouseMove;
    // Clicks the centre of the rectangle, with a move to the same point before the press as a real
    // mouse would make.
    void Click(const pv::Rect& r) {
        const pv::Point pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        OnMouseMove(0, pt);
        OnLButtonDown(pv::kit::kMkLButton, pt);
        OnLButtonUp(0, pt);
    }
    // Lets a test step close the dialog; the code becomes the result of DoModal.
    void End(int code) { EndDialog(code); }
    // Takes a camera index in the discovery list, not a tile position, and returns false if no
    // thermal tile carries it.
    bool ClickThermal(size_t i) {
        for (const pv::kit::Tile& t : GetTiles().GetTiles()) {
            if (t.group == 0 && t.userData == i) {
                // The loop is left right after the click, so it does not go on over tiles that the
                // click may have changed.
                OnClickTile(t);
                return true;
            }
        }
        return false;
    }
};

std::string Query1(const std::string& sql, const std::string& column) {
    auto q = CDBManager::GetInstance().SelectQuery(sql);
    return q && q->GetRowCount() > 0 ? q->GetText(column) : std::string("<none>");
}

camsim::Announcement Camsim(const std::string& ip, uint16_t port = 15001) {
    camsim::Announcement a;
    a.ip = ip;
    a.port = port;
    a.sn = "SN-" + ip;
    return a;
}

class StartDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& dir = pv::test::AppTestFolder("start_dlg");
        ASSERT_TRUE(CQueryManager::GetInstance().OpenDatabase((dir / "Group.db").string()));
        ASSERT_TRUE(m_double.Ready());
    }
    // A test may leave discovery running after its dialog has closed, so it is stopped here before
    // the members are destroyed.
    void TearDown() override { m_discovery.Stop(); }
    // The stored type decides the first page: -1 opens the question about the blackbody, while 2
    // or 3 leads straight to the cameras.
    void StoreModelType(int type) { CQueryManager::GetInstance().SetModelTypeSeq(type); }
    // Passes addresses of fixture members, so a dialog built from this must not outlive the
    // fixture.
    STRUCT_START_DLG_ENV Env() { return STRUCT_START_DLG_ENV{&m_discovery, &m_devices}; }
    // Tiles of group 0 in order; each must show the listed camera of its
    // index. Cameras listed since the last handled notice may still lack one.
    void ExpectTilesFollowTheList(const StartDlg& dlg, bool settled = true) {
        size_t thermal = 0;
        // GetTiles is not const, and the cast is used here only to read the tiles.
        for (const pv::kit::Tile& t : const_cast<StartDlg&>(dlg).GetTiles().GetTiles()) {
            if (t.group != 0)
                continue;
            const auto camera = m_discovery.GetCamera(t.userData);
            // A failed ASSERT leaves only this helper; the step that called it carries on.
            ASSERT_TRUE(camera) << "tile " << t.userData << " has no camera";
            EXPECT_EQ(camera->ip, t.title);
            ++thermal;
        }
        if (settled)
            EXPECT_EQ(thermal, m_discovery.GetCameraCount());
        else
            EXPECT_LE(thermal, m_discovery.GetCameraCount());
        // The dialog's tile count covers the thermal tiles alone; visible camera tiles, which are
        // in group 1, are not part of it.
        EXPECT_EQ(static_cast<size_t>(dlg.GetTileCount()), thermal);
    }

    DnssdDouble m_double;
    // Built from the double's path and declared after it, so discovery is destroyed first.
    CServiceDNSMan m_discovery{DnssdDouble::Path()};
    // A device's index is its place in this list, which puts "USB 3.0-Cam" at index 1.
    FakeDevices m_devices{{"Integrated Webcam", "USB 3.0-Cam"}};
};

TEST_F(StartDlgTest, FreshDatabaseAsksForTheBlackbodyAndEachAnswerStoresItsModelType) {
    const struct {
        int answer;
        // The first answer stores type 3 and the second type 2, so the answer's index is not the
        // stored value.
        int type;
    } cases[] = {{0, 3}, {1, 2}};
    for (const auto& c : cases) {
        // The previous pass stored a type, which would skip the question page, so the database
        // goes back to unanswered.
        StoreModelType(-1);
        StartDlg dlg(Env());
        Driver driver;
        // Ends the modal loop if the steps get stuck. No test here expects -2, so it cannot pass
        // for a normal OK or Cancel.
        driver.onTimeout = [&] { dlg.End(-2); };
        driver.steps = {[&] {
                            EXPECT_EQ(dlg.GetPage(), CStartDlg::PAGE_BLACKBODY);
                            EXPECT_FALSE(dlg.GetTiles().IsWindowVisible());
                            // Refresh, Model reset and Next without an answer do nothing here.
                            dlg.Click(dlg.GetRefreshRect());
                            dlg.Click(dlg.GetModelResetRect());
                            dlg.Click(dlg.GetNextRect());
                            EXPECT_EQ(dlg.GetPage(), CStartDlg::PAGE_BLACKBODY);
                            EXPECT_EQ(CQueryManager::GetInstance().GetModelTypeSeq(), -1);
                            dlg.Click(dlg.GetAnswerRect(c.answer));
                            // The same button that did nothing above now leaves the page, because
                            // an answer has been chosen.
                            dlg.Click(dlg.GetNextRect());
                            return true;
                        },
                        [&] {
                            EXPECT_EQ(dlg.GetPage(), CStartDlg::PAGE_CAMERA);
                            EXPECT_TRUE(dlg.GetTiles().IsWindowVisible());
                            EXPECT_TRUE(m_discovery.IsRunning());
                            dlg.End(pv::kit::kIdCancel);
                            return true;
                        }};
        dlg.DoModal();
        EXPECT_EQ(CQueryManager::GetInstance().GetModelTypeSeq(), c.type) << "answer " << c.answer;
        EXPECT_EQ(CAppContext::GetInstance().m_nModelType, c.type);
        // Closing the dialog does not stop discovery, so it is stopped by hand and the next pass
        // can show that the camera page starts it.
        m_discovery.Stop();
    }
}

TEST_F(StartDlgTest, ConfirmedCamsimTileRegistersTheCameraAndASecondStartKeepsItsId) {
    StoreModelType(3);
    const camsim::Announcement sim = Camsim("127.0.0.1");
    m_double.Announce("camsim-15001", camsim::BuildTxtRecord(sim));
    // The first pass registers the camera and the second meets it again, with the database and the
    // announcement still in place.
    for (int start = 0; start < 2; ++start) {
        Boxes boxes;
        StartDlg dlg(Env());
        Driver driver;
        driver.onTimeout = [&] { dlg.End(-2); };
        // Cameras are reported from the worker thread, so this step is repeated until the tile is
        // there.
        driver.steps = {[&] { return dlg.GetTileCount() == 1; },
                        [&] {
                            ExpectTilesFollowTheList(dlg);
                            // Confirming the box closes the dialog with OK, so no step has to end
                            // it.
                            EXPECT_TRUE(dlg.ClickThermal(0));
                            return true;
                        }};
        EXPECT_EQ(dlg.DoModal(), pv::kit::kIdOk);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "127.0.0.1 " + CAppContext::GetInstance().LoadText(50006));
        EXPECT_EQ(CAppContext::GetInstance().m_nFeverCamIndex, 0);
        // The database id is written back into the discovery list. A second start that took the
        // camera for a new one would not give the same id.
        EXPECT_EQ(m_discovery.GetCamera(0)->id, "CA0000000001") << "start " << start;
        // Database writes go through a queue, so the row may appear some time after the dialog has
        // closed.
        ASSERT_TRUE(pv::test::WaitUntil(
            [] { return Query1("SELECT * FROM CAMERA_INFO", "CAMERA_SERIAL") != "<none>"; }));
        m_discovery.Stop();
    }
    // Rows are counted only once the queue is empty; otherwise a second insert still waiting there
    // would go unnoticed.
    ASSERT_TRUE(
        pv::test::WaitUntil([] { return CDBManager::GetInstance().GetQueueLength() == 0; }));
    auto rows = CDBManager::GetInstance().SelectQuery("SELECT * FROM CAMERA_INFO");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetRowCount(), 1);
    EXPECT_EQ(rows->GetText("CAMERA_ID"), "CA0000000001");
    EXPECT_EQ(rows->GetText("CAMERA_IP"), sim.ip);
    EXPECT_EQ(rows->GetText("CAMERA_PORT"), std::to_string(sim.port));
    EXPECT_EQ(rows->GetText("CAMERA_NAME"), sim.name);
    EXPECT_EQ(rows->GetText("CAMERA_MODEL"), sim.model);
    EXPECT_EQ(rows->GetText("CAMERA_SERIAL"), sim.sn);
    EXPECT_EQ(rows->GetText("CAMERA_MAC"), sim.mac);
    EXPECT_EQ(rows->GetText("CAMERA_SWVER"), sim.fwver);
    EXPECT_EQ(rows->GetText("CAMERA_TYPE"), std::to_string(sim.type));
    // The sequence stands at 1 after two starts, so only one camera id was handed out.
    EXPECT_EQ(CQueryManager::GetInstance().GetCameraSeq(), 1);
    EXPECT_EQ(Query1("SELECT * FROM CONFIG_INFO", "CAMERA_ID"), "CA0000000001");
    EXPECT_EQ(Query1("SELECT * FROM ENVIRONMENT_INFO", "CAMERA_ID"), "CA0000000001");
    // The one matching visible device was chosen without a click.
    EXPECT_EQ(CQueryManager::GetInstance().GetRealCamDeviceId(), 1);
    EXPECT_EQ(Query1("SELECT * FROM REAL_CAM_INFO", "DEVICE_NAME"), "USB 3.0-Cam");
    EXPECT_EQ(CAppContext::GetInstance().m_nRealCamIndex, 1);
}

TEST_F(StartDlgTest, AnsweringNoChangesNothingAndAMissingVisibleCameraWarns) {
    StoreModelType(3);
    // No device here is called "USB 3.0-Cam", so the thermal camera can be confirmed but no
    // visible one can be paired with it.
    FakeDevices none({"Integrated Webcam"});
    m_double.Announce("camsim-15001", camsim::BuildTxtRecord(Camsim("127.0.0.1")));
    Boxes boxes;
    // Answers are used in order: the first click is refused and the second confirmed.
    boxes.answers = {IDNO, IDYES};
    StartDlg dlg(STRUCT_START_DLG_ENV{&m_discovery, &none});
    Driver driver;
    driver.onTimeout = [&] { dlg.End(-2); };
    intptr_t warned = -1;
    driver.steps = {[&] { return dlg.GetTileCount() == 1; },
                    [&] {
                        dlg.ClickThermal(0);                                          // No
                        // Without a matching visible device there are only thermal tiles, so the
                        // front tile is the camera's.
                        warned = dlg.OnClickTile(dlg.GetTiles().GetTiles().front());  // Yes
                        return true;
                    },
                    [&] {
                        // Checked in a step of its own, after the click has been fully handled:
                        // the warning must leave the dialog open for another try.
                        EXPECT_TRUE(dlg.IsWindow());
                        dlg.End(pv::kit::kIdCancel);
                        return true;
                    }};
    EXPECT_EQ(dlg.DoModal(), pv::kit::kIdCancel);
    EXPECT_EQ(warned, 1);
    // Two questions and then the warning, which is why the warning is looked up at index 2.
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[2], CAppContext::GetInstance().LoadText(50190));
    EXPECT_EQ(boxes.styles[2], static_cast<uint32_t>(MB_OK | MB_ICONEXCLAMATION));
    // The missing visible camera is found before anything is stored: no sequence number is used
    // and the camera gets no id.
    EXPECT_EQ(CQueryManager::GetInstance().GetCameraSeq(), 0);
    EXPECT_TRUE(m_discovery.GetCamera(0)->id.empty());
}

TEST_F(StartDlgTest, RefreshRebuildsTheTilesSoEachShowsTheCameraOfItsIndex) {
    StoreModelType(2);
    StartDlg dlg(Env());
    Driver driver;
    driver.onTimeout = [&] { dlg.End(-2); };
    std::atomic<bool> stop{false};
    std::thread announcer;
    int refreshes = 0;
    driver.steps = {[&] {
                        m_double.Announce("cam-a", camsim::BuildTxtRecord(Camsim("10.0.0.1")));
                        return true;
                    },
                    [&] { return dlg.GetTileCount() == 1; },
                    [&] {
                        // Cameras keep arriving on the worker while Refresh runs.
                        announcer = std::thread([&] {
                            for (int i = 2; i < 40 && !stop; ++i) {
                                m_double.Announce(
                                    "cam-" + std::to_string(i),
                                    camsim::BuildTxtRecord(Camsim("10.0.0." + std::to_string(i))));
                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            }
                        });
                        return true;
                    },
                    [&] {
                        dlg.Click(dlg.GetRefreshRect());
                        // Checked right after the click, while the worker may already have listed
                        // cameras whose notice the dialog has not handled. Fewer tiles than
                        // cameras is therefore allowed, but a tile showing the wrong camera is
                        // not.
                        ExpectTilesFollowTheList(dlg, false);
                        // Returns false until the eighth refresh, so this step is run again and
                        // the rebuild meets the arriving cameras at several moments.
                        return ++refreshes == 8;
                    },
                    [&] {
                        stop = true;
                        announcer.join();
                        return true;
                    },
                    [&] {
                        // Every camera announced so far is listed again after the last restart.
                        return dlg.GetTileCount() == 39 &&
                               static_cast<size_t>(dlg.GetTileCount()) ==
                                   m_discovery.GetCameraCount();
                    },
                    [&] {
                        ExpectTilesFollowTheList(dlg);
                        dlg.End(pv::kit::kIdCancel);
                        return true;
                    }};
    dlg.DoModal();
    // A timeout can end the dialog before the joining step has run. Destroying a thread that is
    // still joinable would terminate the whole test program.
    if (announcer.joinable()) {
        stop = true;
        announcer.join();
    }
}

TEST_F(StartDlgTest, CamerasFoundAfterTheWindowIsGoneNeverReachIt) {
    StoreModelType(2);
    // Held by pointer so that the dialog can be destroyed in the middle of the test while
    // discovery keeps running.
    auto dlg = std::make_unique<StartDlg>(Env());
    Driver driver;
    driver.onTimeout = [&] { dlg->End(-2); };
    driver.steps = {[&] {
        dlg->End(pv::kit::kIdCancel);
        return true;
    }};
    dlg->DoModal();
    ASSERT_FALSE(dlg->IsWindow());
    // Discovery keeps running and reporting while the object lives on...
    m_double.Announce("late", camsim::BuildTxtRecord(Camsim("10.0.0.9")));
    ASSERT_TRUE(pv::test::WaitUntil([&] { return m_discovery.GetCameraCount() == 1; }));
    // Delivers notices queued for this thread; one that still reached the closed dialog would add
    // a tile.
    pv::kit::Application::ProcessEvents();
    EXPECT_EQ(dlg->GetTileCount(), 0);
    // ...and after it is gone.
    dlg.reset();
    m_double.Announce("later", camsim::BuildTxtRecord(Camsim("10.0.0.10")));
    EXPECT_TRUE(pv::test::WaitUntil([&] { return m_discovery.GetCameraCount() == 2; }));
    // There is nothing left to compare here: the test passes if handling the queued notices does
    // not touch the destroyed dialog.
    pv::kit::Application::ProcessEvents();
}

TEST_F(StartDlgTest, VisibleTilesShowTheStoredOrFirstMatchingDeviceAndAClickChangesIt) {
    StoreModelType(2);
    FakeDevices devices({"Integrated Webcam", "USB 3.0-Cam", "Capture", "USB 3.0-Cam"});
    const struct {
        int stored;
        int selected;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {2, 1}};
    for (const auto& c : cases) {
        CQueryManager::GetInstance().UpdateRealCam(c.stored, "stored");
        // The update is written in the background, so the dialog is built only once the stored
        // value can be read back.
        ASSERT_TRUE(pv::test::WaitUntil(
            [&] { return CQueryManager::GetInstance().GetRealCamDeviceId() == c.stored; }));
        StartDlg dlg(STRUCT_START_DLG_ENV{&m_discovery, &devices});
        Driver driver;
        driver.onTimeout = [&] { dlg.End(-2); };
        driver.steps = {[&] {
            EXPECT_EQ(dlg.GetRealCamDeviceId(), c.selected) << "stored " << c.stored;
            std::vector<uint32_t> pictures;
            const pv::kit::Tile* other = nullptr;
            for (const pv::kit::Tile& t : dlg.GetTiles().GetTiles()) {
                if (t.group != 1)
                    continue;
                pictures.push_back(t.pictureId);
                // A visible tile's userData is a position in the matching cameras, not a device
                // index: position 1 stands for device 3 here.
                if (dlg.GetRealCameras()[t.userData].nDeviceIndex != c.selected)
                    other = &t;
            }
            const uint32_t on = res::kStartVisibleTileSelected, off = res::kStartVisibleTile;
            // Tiles follow the order of the matches, 1 then 3, so the highlighted picture comes
            // first only when device 1 is selected.
            EXPECT_EQ(pictures, (c.selected == 1 ? std::vector<uint32_t>{on, off}
                                                 : std::vector<uint32_t>{off, on}));
            EXPECT_EQ(CAppContext::GetInstance().m_nRealCamIndex, c.selected);
            EXPECT_NE(other, nullptr);
            // The click gets a copy of the tile, because it may rebuild the list that the pointer
            // refers to.
            if (other != nullptr)
                dlg.OnClickTile(pv::kit::Tile(*other));
            EXPECT_NE(dlg.GetRealCamDeviceId(), c.selected);
            // Choosing a visible camera keeps the dialog open, unlike confirming a thermal one.
            EXPECT_TRUE(dlg.IsWindow());
            dlg.End(pv::kit::kIdCancel);
            return true;
        }};
        dlg.DoModal();
        // With two matches, the tile that was clicked is the one not selected at the start: 3 for
        // 1, and 1 for 3.
        const int clicked = c.selected == 1 ? 3 : 1;
        EXPECT_TRUE(pv::test::WaitUntil(
            [&] { return CQueryManager::GetInstance().GetRealCamDeviceId() == clicked; }));
        EXPECT_EQ(CAppContext::GetInstance().m_nRealCamIndex, clicked);
        m_discovery.Stop();
    }
}

TEST_F(StartDlgTest, ExitEndsTheDialogOnlyWhenConfirmed) {
    StoreModelType(2);
    Boxes boxes;
    boxes.answers = {IDNO, IDYES};
    StartDlg dlg(Env());
    Driver driver;
    driver.onTimeout = [&] { dlg.End(-2); };
    driver.steps = {[&] {
                        dlg.Click(dlg.GetExitRect());
                        // The first answer is No, so the window must survive the first click on
                        // Exit.
                        EXPECT_TRUE(dlg.IsWindow());
                        return true;
                    },
                    [&] {
                        dlg.Click(dlg.GetExitRect());
                        return true;
                    }};
    EXPECT_EQ(dlg.DoModal(), pv::kit::kIdCancel);
    // Both clicks asked the same question, so refusing once does not skip it the next time.
    EXPECT_EQ(boxes.texts, std::vector<std::string>(2, CAppContext::GetInstance().LoadText(50005)));
}

TEST_F(StartDlgTest, CameraPageDrawsItsButtonsStatesAndTheThermalTile) {
    StoreModelType(2);
    m_double.Announce("camsim-15001", camsim::BuildTxtRecord(Camsim("127.0.0.1")));
    StartDlg dlg(Env());
    Driver driver;
    driver.onTimeout = [&] { dlg.End(-2); };
    QImage normal, hovered;
    // The tile rectangle starts empty, so the later check fails if no thermal tile was found.
    pv::Rect tile{0, 0, 0, 0}, tiles{0, 0, 0, 0};
    driver.steps = {[&] { return dlg.GetTileCount() == 1; },
                    [&] {
                        const auto& all = dlg.GetTiles().GetTiles();
                        for (size_t i = 0; i < all.size(); ++i) {
                            if (all[i].group == 0)
                                tile = dlg.GetTiles().GetTileRect(i);
                        }
                        const pv::Rect window = dlg.GetTiles().GetWindowRect();
                        const pv::Point origin = dlg.ClientToScreen({0, 0});
                        // The window rectangle is in screen coordinates; taking away the screen
                        // position of the dialog's client corner gives coordinates inside the
                        // dialog, wherever it was placed.
                        tiles = pv::Rect{window.left - origin.x, window.top - origin.y,
                                         window.right - origin.x, window.bottom - origin.y};
                        // Pictures are taken while the dialog is open and examined after DoModal
                        // has returned.
                        normal = dlg.Widget()->grab().toImage();
                        const pv::Rect r = dlg.GetRefreshRect();
                        dlg.OnMouseMove(0, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                        // Repaints at once, so the second picture already shows the hovered
                        // button.
                        dlg.UpdateWindow();
                        hovered = dlg.Widget()->grab().toImage();
                        dlg.End(pv::kit::kIdCancel);
                        return true;
                    }};
    dlg.DoModal();
    ASSERT_EQ(normal.width(), 1034);
    ASSERT_EQ(normal.height(), 554);
    const pv::Rect refresh = dlg.GetRefreshRect();
    const pv::Rect reset = dlg.GetModelResetRect();
    // Face colours away from icon and caption: normal, then hovered with the highlight frame.
    EXPECT_EQ(normal.pixelColor(refresh.right - 4, refresh.top + 4), QColor(40, 40, 40));
    EXPECT_EQ(normal.pixelColor(reset.right - 4, reset.top + 4), QColor(40, 40, 40));
    EXPECT_EQ(hovered.pixelColor(refresh.right - 4, refresh.top + 4), QColor(53, 53, 58));
    const uint32_t h = CConfigIni::GetInstance().m_clrHighlight;
    // The left edge belongs to the highlight frame. The configured colour has red in its low byte,
    // so 0x0000FF would be expected as (255, 0, 0).
    EXPECT_EQ(hovered.pixelColor(refresh.left, refresh.top + 10),
              QColor(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF));
    // The pointer is over Refresh only, so Model reset must keep its normal colour in the same
    // picture.
    EXPECT_EQ(hovered.pixelColor(reset.right - 4, reset.top + 4), QColor(40, 40, 40));
    // The tiles stand where the camera page's picture keeps room for them.
    EXPECT_EQ(tiles, (pv::Rect{517, 130, 1014, 534}));
    ASSERT_FALSE(tile.IsEmpty());
    // The tile's rectangle is relative to the tiles window at (517, 130), so that corner is added,
    // and 3 more pixels step past the tile's edge.
    EXPECT_EQ(normal.pixelColor(517 + tile.left + 3, 130 + tile.top + 3), QColor(70, 70, 70));
}

}  // namespace
