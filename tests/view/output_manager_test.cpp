/*
 * Drives the output manager through exports, repeating face snapshots and alarms, and checks the
 * files, event history, trace lines and rendered pixels that result. Tests of job control call
 * StartJob or StartAlarmOutputs, whose jobs run on their own threads, and poll until the slots are
 * free or the files exist. Tests of the drawing process a job directly and read its m_pOutMat,
 * where colours are still exact. A job needs SetViews first and a frame on show to succeed, and
 * m_trace collects the log lines of all steps until it is cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "tests/view/output_test_util.h"
#include "view/ROIManager.h"

namespace {

using namespace output_test;
using pv::test::WaitUntil;

// The file name is appended directly, so the folder macro has to end in a slash.
const std::string kWav = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.wav";

// BGRA pixel of a rendered matrix as 0xRRGGBB.
uint32_t Rgb(const cv::Mat& m, int x, int y) {
    // at() takes the row first, hence y before x, and the matrix must hold four 8-bit channels.
    // Alpha is dropped: the bytes FF 00 00 FF give 0x0000FF, blue.
    const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool Near(const cv::Vec3b& bgr, int r, int g, int b, int tolerance) {
    return std::abs(bgr[2] - r) <= tolerance && std::abs(bgr[1] - g) <= tolerance &&
           std::abs(bgr[0] - b) <= tolerance;
}

class OutputManagerTest : public OutputFixture {
protected:
    // True when no job of the three kinds is found. Jobs give up their slots on their own threads,
    // so after StartJob or StopJob this has to be polled.
    bool AllFree() {
        for (int kind : {0, 1, 2})
            if (m_manager->FindJob(kind, nullptr))
                return false;
        return true;
    }
    size_t EventCount() { return m_context->GetEventCount(); }
    // Needs at least one event in the history, because the index is the count minus one.
    STRUCT_EVENT_INFO LastEvent() {
        STRUCT_EVENT_INFO e;
        m_context->GetEvent(m_context->GetEventCount() - 1, e);
        return e;
    }
};

TEST_F(OutputManagerTest, KindNamesAndTheMissingAlarmJob) {
    EXPECT_EQ(COutputManager::GetKindName(0), "Export JPEG");
    EXPECT_EQ(COutputManager::GetKindName(1), "FaceDetection JPEG");
    EXPECT_EQ(COutputManager::GetKindName(2), "Alarm JPEG");
    EXPECT_EQ(COutputManager::GetKindName(3), "");
    int index = -1;
    EXPECT_FALSE(m_manager->FindAlarmJob(&index));
    // A failed search still writes the index: 5, one past the last of the slots 0 to 4.
    EXPECT_EQ(index, 5);
}

TEST_F(OutputManagerTest, NoJobBeforeSetViewsAndNoSixthJob) {
    EXPECT_EQ(m_manager->StartJob(OUTPUT_FACE_DETECTION_JPEG, 1000, false), -1);
    EXPECT_TRUE(m_trace.Has(">> [E] OutputManager was not Initialized."));

    ShowFrame({});
    m_manager->SetViews(&m_record, nullptr, nullptr);
    // The long interval keeps every repeating job in its slot for the whole test, so the table is
    // full when the sixth is asked for.
    for (int i = 0; i < kOutputJobCount; ++i)
        EXPECT_EQ(m_manager->StartJob(OUTPUT_FACE_DETECTION_JPEG, 60000, false), i);
    EXPECT_EQ(m_manager->StartJob(OUTPUT_EXPORT_JPEG, 1000, true), -1);
    EXPECT_TRUE(m_trace.Has(">> [ E ] Maxinum OutputData Size."));
    EXPECT_EQ(m_manager->StopAll(), 1);
    // No polling here: StopAll returns after the jobs have closed, unlike StopJob, which leaves
    // the caller to wait.
    EXPECT_TRUE(AllFree());
    EXPECT_EQ(m_trace.Count("***** [ S ] OutputThread - FaceDetection JPEG Close."), 5);
}

TEST_F(OutputManagerTest, ExportWritesOneFileAnnouncesItAndFreesItsSlot) {
    ShowFrame({Face({100, 100, 160, 170}, 36.5f)});
    m_manager->SetViews(&m_record, nullptr, nullptr);
    std::string path;
    ASSERT_EQ(m_manager->StartJob(OUTPUT_EXPORT_JPEG, 1000, true, &path), 0);
    // The slot is freed last, so once it is free the file, the event and the log line can be
    // checked without further waiting.
    ASSERT_TRUE(WaitUntil([&] { return AllFree(); }));
    EXPECT_EQ(Files(m_output), std::vector<std::string>{path});
    const cv::Mat jpeg = cv::imread(path);
    EXPECT_EQ(jpeg.cols, 640);
    EXPECT_EQ(jpeg.rows, 480);
    ASSERT_EQ(EventCount(), 1u);
    EXPECT_EQ(LastEvent().strText, "Picture saved.");
    EXPECT_EQ(LastEvent().strImagePath, path);
    EXPECT_EQ(LastEvent().nKind, 1);
    EXPECT_TRUE(m_trace.Has("[ PVT ] ExportJPEG! Path : " + path));
}

TEST_F(OutputManagerTest, FaceJobRepeatsUntilStopped) {
    ShowFrame({Face({100, 100, 160, 170}, 36.5f)});
    m_manager->SetViews(&m_record, nullptr, nullptr);
    const int slot = m_manager->StartJob(OUTPUT_FACE_DETECTION_JPEG, 50, false);
    ASSERT_GE(slot, 0);
    const std::string folder = m_output + "FaceDetection/20260305/";
    // The fixed clock puts every snapshot into one second: each gets its own file.
    ASSERT_TRUE(WaitUntil([&] { return Files(folder).size() >= 3; }));
    // This signals the job and does not wait for it, so the files are counted after the slot is
    // free.
    m_manager->StopJob(slot);
    ASSERT_TRUE(WaitUntil([&] { return AllFree(); }));
    const size_t written = Files(folder).size();
    // Four intervals of 50 ms: a job that was still running would add files in this time.
    pv::SleepMs(200);
    EXPECT_EQ(Files(folder).size(), written);
    EXPECT_TRUE(m_trace.Has("***** [ S ] OutputThread - FaceDetection JPEG Stop Singal. Break."));
}

TEST_F(OutputManagerTest, FoldersStayThoseOfTheJobStart) {
    ShowFrame({});
    m_manager->SetViews(&m_record, nullptr, nullptr);
    ASSERT_GE(m_manager->StartJob(OUTPUT_FACE_DETECTION_JPEG, 20, false), 0);
    // Changed after the start, so the job must go on with the folder it copied. Waiting for three
    // files makes sure that some are written after the change.
    m_record.env.strFacePath = m_dir.string() + "/Elsewhere/";
    const std::string folder = m_output + "FaceDetection/20260305/";
    ASSERT_TRUE(WaitUntil([&] { return Files(folder).size() >= 3; }));
    m_manager->StopAll();
    EXPECT_FALSE(fs::exists(m_dir / "Elsewhere"));
}

// Face 0 inside the band is drawn in the above colour (red), face 1 exactly at
// the upper bound in blue, face 2 exactly at the lower bound in red again.
TEST_F(OutputManagerTest, SnapshotSizesAndBoxColours) {
    for (bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual" : "single");
        m_context->m_bUseRealCam = dual;
        MakeManager();
        // With the alarm band from 37.5 to 38.0, the lower bound counts as inside and the upper
        // one as outside.
        ShowFrame({Face({40, 200, 120, 300}, 37.8f), Face({260, 200, 340, 300}, 38.0f),
                   Face({480, 200, 560, 300}, 37.5f)});
        m_manager->SetViews(&m_record, nullptr, nullptr);
        bool saved = false;
        STRUCT_OUTPUT_JOB* job = Snapshot(OUTPUT_EXPORT_JPEG, &saved);
        ASSERT_TRUE(saved);
        const cv::Mat& out = job->m_pOutMat;
        ASSERT_EQ(out.cols, dual ? 960 : 640);
        ASSERT_EQ(out.rows, dual ? 270 : 480);
        // Face boxes are given in a 640 x 480 image. The dual picture gives each camera a 480 x
        // 270 half, so x scales by 480 / 640 = 0.75 and y by 270 / 480 = 0.5625. The left edges
        // 40, 260 and 480 land on 30, 195 and 360, and row 250 lands on 140, halfway down the
        // boxes.
        const float sx = dual ? 0.75f : 1.0f, sy = dual ? 270.0f / 480.0f : 1.0f;
        const int y = static_cast<int>(250 * sy);
        const int lefts[] = {40, 260, 480};
        const uint32_t colours[] = {0xFF0000, 0x0000FF, 0xFF0000};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Rgb(out, static_cast<int>(lefts[i] * sx), y), colours[i]) << "face " << i;
        }
        EXPECT_EQ(Rgb(out, 10, 10), 0x404040u);
        if (dual) {
            // The visible half starts at column 480, so column 700 lies well inside it.
            EXPECT_EQ(Rgb(out, 700, 60), 0x00C000u);  // the visible half
        }

        const std::vector<std::string> files = Files(m_output);
        ASSERT_EQ(files.size(), 1u);
        const cv::Mat jpeg = cv::imread(files[0]);
        ASSERT_EQ(jpeg.cols, out.cols);
        ASSERT_EQ(jpeg.rows, out.rows);
        // JPEG compression shifts the grey slightly, so the file is compared with a tolerance
        // where the matrix was compared exactly.
        EXPECT_TRUE(Near(jpeg.at<cv::Vec3b>(10, 10), 0x40, 0x40, 0x40, 6));
        // A one-pixel line loses colour in the JPEG; which channel leads stays.
        const cv::Vec3b red = jpeg.at<cv::Vec3b>(y, static_cast<int>(40 * sx));
        const cv::Vec3b blue = jpeg.at<cv::Vec3b>(y, static_cast<int>(260 * sx));
        EXPECT_GT(red[2], red[0] + 40);
        EXPECT_GT(blue[0], blue[2] + 40);
        // The next pass expects exactly one file in the folder.
        fs::remove(files[0]);
    }
}

// The blackbody area (slot 2 of the program's region manager, none set by
// hand) is outlined in yellow, scaled like the faces, with its label above.
TEST_F(OutputManagerTest, SnapshotsOutlineTheBlackBodyArea) {
    m_context->m_bUseBlackbody = true;
    // The region manager is shared by the whole process, so the area set here would show up in
    // later tests if it were not reset at the end.
    CROIManager& roi = CROIManager::GetInstance();
    roi.SetRoiRect(2, 400, 300, 480, 360);
    for (bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual" : "single");
        m_context->m_bUseRealCam = dual;
        MakeManager();
        ShowFrame({});
        m_manager->SetViews(&m_record, nullptr, nullptr);
        bool saved = false;
        STRUCT_OUTPUT_JOB* job = Snapshot(OUTPUT_EXPORT_JPEG, &saved);
        ASSERT_TRUE(saved);
        const float sx = dual ? 0.75f : 1.0f, sy = dual ? 270.0f / 480.0f : 1.0f;
        const cv::Mat& out = job->m_pOutMat;
        // One point on the left edge, one on the bottom edge and one inside. The last must keep
        // the thermal grey, which shows that the area is outlined and not filled.
        EXPECT_EQ(Rgb(out, static_cast<int>(400 * sx), static_cast<int>(330 * sy)), 0xFFFF00u);
        EXPECT_EQ(Rgb(out, static_cast<int>(440 * sx), static_cast<int>(360 * sy)), 0xFFFF00u);
        EXPECT_EQ(Rgb(out, static_cast<int>(470 * sx), static_cast<int>(345 * sy)), 0x404040u);
        // The label, centred on the area and moved up by 15: drawn pixels
        // there, the outline's own not counted.
        const int l = static_cast<int>(400 * sx), t = static_cast<int>(300 * sy);
        const int r = static_cast<int>(480 * sx), b = static_cast<int>(360 * sy);
        const int cx = (l + r) / 2, cy = (t + b) / 2 - 15;
        int label = 0;
        // The window is 100 x 20 pixels. For the single picture it covers columns 390 to 489 and
        // rows 305 to 324 and so crosses the side edges at 400 and 480. In the dual picture rows
        // 160 to 179 also cross the top edge at 168. Pixels within one of these edges are left
        // out, and the bottom edge lies below the window in both.
        for (int y = cy - 10; y < cy + 10; ++y)
            for (int x = cx - 50; x < cx + 50; ++x)
                if (std::abs(x - l) > 1 && std::abs(x - r) > 1 && std::abs(y - t) > 1)
                    label += Rgb(out, x, y) != 0x404040u;
        EXPECT_GT(label, 20);
        fs::remove_all(m_output);
        // Building an export name makes no folder, so the emptied one has to be put back for the
        // next pass.
        fs::create_directories(m_output);
    }
    roi.ResetROI(2);
}

TEST_F(OutputManagerTest, DualSnapshotWithoutVisibleFrameShowsTheMessage) {
    m_context->m_bUseRealCam = true;
    MakeManager();
    ShowFrame({});
    m_pool->Allocate(true);  // the visible frame is gone again
    STRUCT_IR_FRAME* f = m_pool->GetFeverWriteBuffer();
    std::fill(f->pPaletted, f->pPaletted + kIrFrameElements, kThermalGrey);
    m_pool->SetCurrentFever(f);
    m_manager->SetViews(&m_record, nullptr, nullptr);
    bool saved = false;
    STRUCT_OUTPUT_JOB* job = Snapshot(OUTPUT_EXPORT_JPEG, &saved);
    ASSERT_TRUE(saved);
    // Rows 100 to 169 of the right half, around the middle row 135, where the message is expected.
    // The cut shares its pixels with the job's matrix.
    const cv::Mat right = job->m_pOutMat(cv::Rect(480, 100, 480, 70));
    int white = 0;
    for (int yy = 0; yy < right.rows; ++yy)
        for (int xx = 0; xx < right.cols; ++xx)
            white += Rgb(right, xx, yy) == 0xFFFFFF;
    EXPECT_GT(white, 100);  // "No visible camera is available."
}

// Each job keeps the faces of the frame it took: a second job taking a later
// frame must not move the first job's boxes.
TEST_F(OutputManagerTest, TwoJobsEachDrawTheirOwnBoxes) {
    m_manager->SetViews(&m_record, nullptr, nullptr);
    ShowFrame({Face({40, 200, 120, 300}, 36.5f)});
    STRUCT_OUTPUT_JOB* first = m_manager->GetJob(0);
    // Both jobs take their frames before either is drawn, so boxes shared between jobs would show
    // the second frame's face in both pictures. At 36.5 the faces lie below the alarm band and are
    // drawn in blue.
    m_manager->TakeFrames(first);
    ShowFrame({Face({480, 200, 560, 300}, 36.5f)});
    STRUCT_OUTPUT_JOB* second = m_manager->GetJob(1);
    m_manager->TakeFrames(second);
    for (STRUCT_OUTPUT_JOB* job : {first, second}) {
        // StartJob is bypassed, so the kind, the time and the path that it would set are filled in
        // by hand.
        job->m_nKind = OUTPUT_EXPORT_JPEG;
        job->m_stTime = FixedTime();
        job->m_strPath = m_output + "job" + std::to_string(job->m_nIndex) + ".jpg";
        ASSERT_TRUE(m_manager->ProcessJob(job));
    }
    EXPECT_EQ(Rgb(first->m_pOutMat, 40, 250), 0x0000FFu);
    EXPECT_EQ(Rgb(first->m_pOutMat, 480, 250), 0x404040u);
    EXPECT_EQ(Rgb(second->m_pOutMat, 40, 250), 0x404040u);
    EXPECT_EQ(Rgb(second->m_pOutMat, 480, 250), 0x0000FFu);
}

TEST_F(OutputManagerTest, FailedSnapshotsAreLoggedAndNeverAnnounced) {
    m_manager->SetViews(&m_record, nullptr, nullptr);
    // No frame on show yet.
    std::string path;
    ASSERT_GE(m_manager->StartJob(OUTPUT_EXPORT_JPEG, 1000, true, &path), 0);
    ASSERT_TRUE(WaitUntil([&] { return AllFree(); }));
    EXPECT_TRUE(m_trace.Has("[ PVT ] Export JPEG Save Fail. No Frame. Path[ " + path + " ]"));
    // A folder that cannot be written: its parent is a file.
    ShowFrame({});
    std::ofstream(m_dir / "plain_file") << "x";
    // A path that runs through a regular file cannot be opened by any user, whereas missing write
    // permission would not stop root.
    m_record.env.OUTPUT_PATH = (m_dir / "plain_file").string() + "/";
    ASSERT_GE(m_manager->StartJob(OUTPUT_EXPORT_JPEG, 1000, true, &path), 0);
    ASSERT_TRUE(WaitUntil([&] { return AllFree(); }));
    EXPECT_TRUE(
        m_trace.Has("[ PVT ] Export JPEG Save Fail. JPEG Write Error. Path[ " + path + " ]"));
    EXPECT_EQ(EventCount(), 0u);
    EXPECT_FALSE(m_trace.Contains("ExportJPEG!"));
}

TEST_F(OutputManagerTest, StopAllSwitchesOffOnlyTheOutputsThatAreOn) {
    m_manager->SetViews(&m_record, nullptr, nullptr);
    m_record.env.bDigital1On = 1;
    m_record.env.bDigital2On = 0;
    // No job is running, yet StopAll still reports 1 and still looks at the digital outputs.
    EXPECT_EQ(m_manager->StopAll(), 1);
    EXPECT_EQ(m_record.env.bDigital1On, 0);
    EXPECT_TRUE(m_trace.Has("[ PVT ] Alarm Finish! Digital1 OFF. "));
    EXPECT_FALSE(m_trace.Contains("Digital2 OFF"));
    // The camera is not linked: no command went out.
    EXPECT_FALSE(m_trace.Contains("[ S ] Alarm Digital Port"));
}

// Neither a manager that is not set up nor a full job table silences an
// alarm: the history entry, the sound and the outputs come regardless.
TEST_F(OutputManagerTest, AlarmOutputsComeWithoutASnapshotJob) {
    m_record.env.SOUND_ENABLE = 1;
    m_record.env.SOUND_FILEPATH = kWav;
    // The first pass runs before SetViews, the second with all slots taken. The order matters,
    // since SetViews stays in effect for the rest of the test.
    for (bool fullTable : {false, true}) {
        SCOPED_TRACE(fullTable ? "full table" : "not set up");
        if (fullTable) {
            ShowFrame({});
            m_manager->SetViews(&m_record, nullptr, nullptr);
            for (int i = 0; i < kOutputJobCount; ++i)
                ASSERT_GE(m_manager->StartJob(OUTPUT_FACE_DETECTION_JPEG, 60000, false), 0);
        }
        // Events pile up over both passes, so the test compares with the count before the alarm.
        const size_t events = EventCount();
        m_manager->StartAlarmOutputs(&m_record, 38.2f, 2);
        ASSERT_EQ(EventCount(), events + 1);
        EXPECT_EQ(LastEvent().strText, "Alarm: 38.2 °C, 2 face(s) in the alarm range.");
        EXPECT_EQ(LastEvent().nKind, 2);
        EXPECT_EQ(LastEvent().strImagePath, "");
        EXPECT_TRUE(m_trace.Has(
            "[ PVT ] Alarm Occurence! JPEG Save Fail. OccurTemp[ 38.2 ], OccurCount[ 2 ]"));
        EXPECT_NE(m_manager->GetAlarmSoundId(), 0u);
        EXPECT_EQ(m_record.env.bDigital1On, 1);
        EXPECT_EQ(m_record.env.bDigital2On, 1);
        EXPECT_TRUE(m_trace.Has("[ PVT ] Alarm Occurence! Digital1 ON. "));

        // The sound is switched off during the alarm: its device still closes.
        m_record.env.SOUND_ENABLE = 0;
        // Closing must depend on the sound that was started and not on the setting, which is
        // already 0 here.
        m_manager->StopAlarmOutputs(&m_record);
        EXPECT_EQ(m_manager->GetAlarmSoundId(), 0u);
        EXPECT_EQ(m_record.env.bDigital1On, 0);
        EXPECT_EQ(m_record.env.bDigital2On, 0);
        m_record.env.SOUND_ENABLE = 1;
        m_manager->StopAll();
        // Otherwise the lines of the first pass would satisfy the checks of the second.
        m_trace.Clear();
    }
}

TEST_F(OutputManagerTest, AlarmStartsOneJobAndEndsIt) {
    ShowFrame({Face({40, 200, 120, 300}, 38.2f)});
    m_manager->SetViews(&m_record, nullptr, nullptr);
    m_record.env.SOUND_ENABLE = 1;
    m_record.env.SOUND_FILEPATH = kWav;
    m_manager->StartAlarmOutputs(&m_record, 38.2f, 1);
    int index = -1;
    ASSERT_TRUE(m_manager->FindAlarmJob(&index));
    // Kept as a copy, since a later alarm adds an event of its own and LastEvent would then return
    // that one.
    const STRUCT_EVENT_INFO event = LastEvent();
    EXPECT_NE(event.strImagePath.find("/Alarm/20260305/PVT_ALARM_38.0-37.5_20260305_090702"),
              std::string::npos);
    EXPECT_TRUE(m_trace.Contains("[ PVT ] Alarm Occurence! SoundEffect Start. OutputSeq[ 0 ]"));
    EXPECT_TRUE(m_trace.Contains("Alias[ output0 ]"));
    // A second start while the job runs adds nothing.
    m_manager->StartAlarmOutputs(&m_record, 38.4f, 1);
    EXPECT_EQ(EventCount(), 1u);
    // The picture is written on the job's thread, so the alarm is held until the file exists.
    // Stopping earlier could end the job before its first snapshot.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(event.strImagePath); }));
    m_manager->StopAlarmOutputs(&m_record);
    ASSERT_TRUE(WaitUntil([&] { return AllFree(); }));
    EXPECT_EQ(m_manager->GetAlarmSoundId(), 0u);
    // The alias is free again for the next alarm.
    m_manager->StartAlarmOutputs(&m_record, 38.2f, 1);
    EXPECT_NE(m_manager->GetAlarmSoundId(), 0u);
    // This time the alarm is not ended first: StopAll alone has to close its sound as well as its
    // job.
    m_manager->StopAll();
    EXPECT_EQ(m_manager->GetAlarmSoundId(), 0u);
}

}  // namespace
