/*
 * Checks the names, folders and date texts that the output manager builds for a snapshot job,
 * without starting a job thread. The fixture hands the manager the camera record, and each test
 * fills a job slot by hand from that record and a fixed time. The slot then goes to MakeFileName
 * or the date formatters. A name handed out stays reserved in the manager until its job has been
 * processed, so the order of those calls decides which name comes next.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "tests/view/output_test_util.h"

namespace {

using namespace output_test;

class OutputFileNameTest : public OutputFixture {
protected:
    void SetUp() override {
        OutputFixture::SetUp();
        m_manager->SetViews(&m_record, nullptr, nullptr);
    }
    // Copies the folders out of the record at the moment of the call, so a test has to change the
    // record's paths before it asks for a slot.
    STRUCT_OUTPUT_JOB* Slot(int kind) {
        STRUCT_OUTPUT_JOB* job = m_manager->GetFreeSlot();
        job->m_nKind = kind;
        job->m_strOutputPath = m_record.env.OUTPUT_PATH;
        job->m_strFacePath = m_record.env.strFacePath;
        job->m_strAlarmPath = m_record.env.strAlarmPath;
        job->m_stTime = FixedTime();
        return job;
    }
};

TEST_F(OutputFileNameTest, NamesForEveryKindOrderAndUnit) {
    // Unit 1 turns the alarm bounds into Fahrenheit: 38.0 * 1.8 + 32 = 100.4 and 37.5 * 1.8 + 32 =
    // 99.5. The date order changes the stamp in the name, while the date folder stays 20260305.
    const struct {
        int kind;
        int dateFormat;
        int unit;
        std::string name;  // below the output folder
    } cases[] = {
        {OUTPUT_EXPORT_JPEG, 0, 0, "PVT_Export_20260305_090702.jpg"},
        {OUTPUT_EXPORT_JPEG, 1, 0, "PVT_Export_03052026_090702.jpg"},
        {OUTPUT_EXPORT_JPEG, 2, 0, "PVT_Export_05032026_090702.jpg"},
        {OUTPUT_FACE_DETECTION_JPEG, 1, 0, "FaceDetection/20260305/PVT_FACE_03052026_090702.jpg"},
        {OUTPUT_ALARM_JPEG, 0, 0, "Alarm/20260305/PVT_ALARM_38.0-37.5_20260305_090702.jpg"},
        {OUTPUT_ALARM_JPEG, 2, 1, "Alarm/20260305/PVT_ALARM_100.4-99.5_05032026_090702.jpg"},
        // An order outside 0..2 is read as the first, never an empty stamp.
        {OUTPUT_FACE_DETECTION_JPEG, 3, 0, "FaceDetection/20260305/PVT_FACE_20260305_090702.jpg"},
        {OUTPUT_EXPORT_JPEG, -1, 1, "PVT_Export_20260305_090702.jpg"},
    };
    for (const auto& c : cases) {
        m_record.env.DATETIME_FORMAT = c.dateFormat;
        m_record.env.TEMPERATURE_FORMAT = c.unit;
        STRUCT_OUTPUT_JOB* job = Slot(c.kind);
        const std::string path = m_manager->MakeFileName(job);
        EXPECT_EQ(path, m_output + c.name) << c.kind << " " << c.dateFormat;
        // Reserved until written: forget it so the next case gets the plain name.
        job->m_strPath = path;
        // The first and last cases expect the same plain name, so a reservation or file left by
        // the first would give the last a _1 suffix.
        m_manager->ProcessJob(job);
    }
}

TEST_F(OutputFileNameTest, DateFoldersAreMadeForFacesAndAlarmsOnly) {
    m_record.env.OUTPUT_PATH = m_dir.string() + "/Root";  // no trailing slash
    m_manager->MakeFileName(Slot(OUTPUT_ALARM_JPEG));
    m_manager->MakeFileName(Slot(OUTPUT_FACE_DETECTION_JPEG));
    EXPECT_TRUE(fs::is_directory(m_output + "Alarm/20260305"));
    EXPECT_TRUE(fs::is_directory(m_output + "FaceDetection/20260305"));
    STRUCT_OUTPUT_JOB* job = Slot(OUTPUT_EXPORT_JPEG);
    EXPECT_EQ(m_manager->MakeFileName(job),
              m_dir.string() + "/Root/PVT_Export_20260305_090702.jpg");
    // Building an export name puts in the missing slash but creates no folder.
    EXPECT_FALSE(fs::exists(m_dir / "Root"));
}

TEST_F(OutputFileNameTest, SnapshotsOfOneSecondNeverShareAName) {
    STRUCT_OUTPUT_JOB* job = Slot(OUTPUT_FACE_DETECTION_JPEG);
    const std::string stem = m_output + "FaceDetection/20260305/PVT_FACE_20260305_090702";
    // Handed out but not yet written.
    EXPECT_EQ(m_manager->MakeFileName(job), stem + ".jpg");
    EXPECT_EQ(m_manager->MakeFileName(job), stem + "_1.jpg");
    // Written by an earlier run of the program.
    std::ofstream(stem + "_2.jpg") << "x";
    EXPECT_EQ(m_manager->MakeFileName(job), stem + "_3.jpg");
}

TEST_F(OutputFileNameTest, OverlayTextCarriesTheWeekday) {
    STRUCT_OUTPUT_JOB* job = Slot(OUTPUT_EXPORT_JPEG);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026. The -1 below lets
    // mktime work out daylight saving itself.
    tm.tm_year = 126, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 9, tm.tm_min = 7, tm.tm_sec = 2;
    tm.tm_isdst = -1;
    job->m_tTime = std::mktime(&tm);
    EXPECT_EQ(m_manager->FormatDateTime(job, 0), "2026-03-05 09:07:02 Thursday");
    EXPECT_EQ(m_manager->FormatDateTime(job, 1), "03-05-2026 09:07:02 Thursday");
    EXPECT_EQ(m_manager->FormatDateTime(job, 2), "05-03-2026 09:07:02 Thursday");
    EXPECT_EQ(m_manager->FormatDateTime(job, 7), "2026-03-05 09:07:02 Thursday");
    EXPECT_EQ(m_manager->FormatDateFolder(job), "20260305");
    // The digits come from m_stTime and the weekday from m_tTime, so the date survives here and
    // the separating space remains.
    job->m_tTime = -1;  // a time that cannot be converted: no weekday
    EXPECT_EQ(m_manager->FormatDateTime(job, 0), "2026-03-05 09:07:02 ");
}

}  // namespace
