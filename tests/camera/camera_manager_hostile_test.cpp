// Hostile settings through the whole pipeline: a Config.ini and a settings
// database holding junk, NaN, infinities and integer limits. Each bad value
// is named in the log and replaced, and the camera still streams frames whose
// temperatures are finite and whose faces are found and measured.
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "camera/DetectFace.h"
#include "core/config/CameraInfo.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "sim/people_scene.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/support/scenes.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

// Both loops over the temperature planes run to kW * kH, so these must match the simulated
// sensor's image size.
constexpr int kW = 640, kH = 480;

// Holds plain values taken from a frame, with no pointers into it, so the test thread can judge it
// after the callback has returned and the frame's buffers are in use again.
struct Seen {
    bool finite;  // every measured and display temperature of the frame
    float roiMin, roiMax;
    int targets;
    float faceTemp;
};

// The frame callback writes to m_seen through Record while the test thread polls it through
// SeenFrames, and m_seenLock guards both sides.
class HostileSettingsTest : public cmtest::CameraFixture {
protected:
    // The values fail in different ways: "nan" and "inf" are not finite, "12abc" has text after
    // its digits, the 2147483647 and -2147483648 entries are the limits of a 32-bit int, and 1e39
    // is finite as a double but beyond the largest float, about 3.4e38.
    void WriteConfigIni(const std::filesystem::path& path) {
        std::ofstream(path) << "[GENERAL]\n"
                               "FIX_BASE_TEMP=nan\n"
                               "UPDATE_FRAME=inf\n"
                               "MAX_LIST_COUNT=12abc\n"
                               "LIST_KEEP_COUNT=-2147483648\n"
                               "[DETECTION]\n"
                               "RADIUS_OFFSETX=2147483647\n"
                               "RADIUS_OFFSETY=-2147483648\n"
                               "IGNORE_WIDTH_RATIO=1e39\n";
    }
    // The camera's rows in a fresh database, poisoned, read into the record.
    void LoadPoisonedRecord(CDBManager& db, CQueryManager& query) {
        STRUCT_CAMERA_INFO info;
        info.ip = "127.0.0.1";
        info.name = "Gate";
        info.model = "VX-640";
        // The port comes from the running simulator, so StartCamera has to be called before this
        // helper.
        info.port = m_sim->Port();
        m_record.viewFever.strCameraID = query.RegisterCamera(info);
        ASSERT_FALSE(m_record.viewFever.strCameraID.empty());
        // The registration's default rows are written by the statement thread.
        ASSERT_TRUE(pv::test::WaitUntil(
            [&] { return !db.IsWorkPending() && db.GetQueueLength() == 0; }, 20000));
        // The statements have no WHERE clause, so they reach the default rows whatever camera ID
        // was given. The result must be above zero, or an UPDATE that changed nothing would let
        // the test go on with good settings.
        for (const char* sql :
             {"UPDATE ENVIRONMENT_INFO SET PRIVATE_ENABLE = 1, PRIVATE_LEVEL = 2147483647, "
              "THRESHOLD_TIME = -2147483648",
              "UPDATE CONFIG_INFO SET ZERO_OFFSET = 'NaN', EMISSIVITY = 'inf', "
              "ATM_TEMP = '1e39', ATM_TRANS = '-inf', USE_QDX = 1",
              "UPDATE QDX_TC_DATA SET PIXEL_COUNT1 = 2147483647, PIXEL_COUNT2 = -2147483648, "
              "OFFSET1 = '-inf'",
              "UPDATE QDX_TS_DATA SET MAX_TEMP = '-1e39', MIN_TEMP = 'nan'"})
            ASSERT_GT(db.ExecuteQuery(sql, true), 0) << sql;
        query.LoadCameraSettings(&m_record);
    }
    // The image is scanned before the lock is taken, so a polling test thread is held up only for
    // the push_back. One bad pixel turns `finite` false for the rest of the scan.
    void Record(const STRUCT_IR_FRAME* f) {
        Seen s{};
        s.finite = true;
        for (int i = 0; i < kW * kH; ++i)
            s.finite =
                s.finite && std::isfinite(f->pMeasuredTemp[i]) && std::isfinite(f->pDisplayTemp[i]);
        s.roiMin = f->roiStats[0].fMin;
        s.roiMax = f->roiStats[0].fMax;
        s.targets = f->nTargetCount;
        // Without a target, targets[0] is not read. The 0.0 stored instead means nothing, and the
        // test looks at it only when `targets` is above zero.
        s.faceTemp = f->nTargetCount > 0 ? f->targets[0].fTemp : 0.0f;
        std::lock_guard<std::mutex> guard(m_seenLock);
        m_seen.push_back(s);
    }
    // Returns a copy, so callers can loop over it without the lock while frames keep arriving.
    std::vector<Seen> SeenFrames() {
        std::lock_guard<std::mutex> guard(m_seenLock);
        return m_seen;
    }

    std::mutex m_seenLock;
    std::vector<Seen> m_seen;
};

TEST_F(HostileSettingsTest, ThePipelineMeasuresFacesWithFiniteTemperatures) {
    const std::filesystem::path ini = Folder() / "Hostile.ini";
    WriteConfigIni(ini);
    // Echo stays on from before the ini file is read until the database settings are loaded, which
    // covers both sources of the lines counted below.
    CLoggerEx::GetInstance().SetEcho(true);
    m_config = std::make_unique<CConfigIni>(ini.string());
    // The detector takes its settings from the parsed ini, so whatever replaced the bad RADIUS and
    // IGNORE_WIDTH_RATIO values is what detection runs with.
    CDetectFace detector(STRUCT_DETECT_CONFIG::FromConfig(*m_config));
    MakeManager(&detector);
    m_observer.SetOnFrame([this](const STRUCT_IR_FRAME* f) { Record(f); });

    camsim::PeopleFrame room;
    camsim::Settings settings;
    settings.scene = camsim::MakePeopleScene({room});
    StartCamera(settings);
    CDBManager db;
    CQueryManager query(db);
    ASSERT_TRUE(query.OpenDatabase((Folder() / "Hostile.db").string()));
    LoadPoisonedRecord(db, query);
    CLoggerEx::GetInstance().SetEcho(false);
    // The log must quote the rejected text as it was written, in brackets: 'NaN' keeps its
    // capitals and 1e39 is not turned into "inf".
    for (const char* line :
         {"Config.ini FIX_BASE_TEMP = [nan]", "Config.ini RADIUS_OFFSETX = [2147483647]",
          "Config.ini IGNORE_WIDTH_RATIO = [1e39]", "ENVIRONMENT_INFO PRIVATE_LEVEL = [2147483647]",
          "CONFIG_INFO ZERO_OFFSET = [NaN]", "CONFIG_INFO EMISSIVITY = [inf]",
          "QDX_TC_DATA PIXEL_COUNT1 = [2147483647]", "QDX_TS_DATA MAX_TEMP = [-1e39]"})
        EXPECT_GE(m_lines.CountContaining(line), 1) << line;

    ASSERT_TRUE(Connect()) << m_lines.All();
    ASSERT_TRUE(detector.SetImageSize(kW, kH, 1920, 1080, &m_record));
    // The empty room until the detector has learnt it, then three people.
    ASSERT_TRUE(pv::test::WaitUntil([&] { return detector.m_nState == kDetectReady; }, 20000));
    camsim::PeopleFrame people;
    people.people = pv::test::PeopleSideBySide(3);
    settings.scene = camsim::MakePeopleScene({people});
    m_sim->SetSettings(settings);
    ASSERT_TRUE(pv::test::WaitUntil(
        [&] {
            // One frame with any target ends the wait. The number of faces is not checked here.
            for (const Seen& s : SeenFrames())
                if (s.targets > 0)
                    return true;
            return false;
        },
        20000));
    m_manager->Disconnect();

    int withFaces = 0;
    for (const Seen& s : SeenFrames()) {
        // Covers the empty-room frames too, since recording began before Connect. A non-finite
        // frame ends the test at once, while the range checks below report and carry on.
        ASSERT_TRUE(s.finite);
        ASSERT_TRUE(std::isfinite(s.roiMin) && std::isfinite(s.roiMax));
        EXPECT_LE(s.roiMin, s.roiMax);
        if (s.targets > 0) {
            ++withFaces;
            EXPECT_TRUE(std::isfinite(s.faceTemp));
            EXPECT_GT(s.faceTemp, 25.0f);
            EXPECT_LT(s.faceTemp, 45.0f);
        }
    }
    // Without this the face checks could pass by never running.
    EXPECT_GT(withFaces, 0);
}

}  // namespace
