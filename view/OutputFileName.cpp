// Names of the snapshot files and their date folders, and the date text
// drawn on the snapshots.
#include <ctime>
#include <filesystem>

#include "camlink/irvex.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/util/FileUtil.h"
#include "core/util/Util.h"
#include "platform/os/format.h"
#include "view/OutputManager.h"

namespace {

constexpr uint32_t kTextSunday = 50021;

// The three date orders; anything else is read as the first.
int DateOrder(int dateFormat) {
    // Both 3 and -1 come out as 0, so callers need no range check of their own.
    return dateFormat >= 0 && dateFormat <= 2 ? dateFormat : 0;
}

std::string WithSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

bool FileExists(const std::string& path) {
    // With the error code overload, a path that cannot be queried counts as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

// Month 3 and day 5 print as 0305 in order 1 and as 0503 in order 2. Order 0 puts the year first,
// so its names also sort by time.
std::string COutputManager::FormatFileStamp(const STRUCT_OUTPUT_JOB* job, int dateFormat) const {
    const pv::LocalTime& t = job->m_stTime;
    switch (DateOrder(dateFormat)) {
        case 1:
            return pv::StrFormat("%.2d%.2d%.4d_%.2d%.2d%.2d", t.month, t.day, t.year, t.hour,
                                 t.minute, t.second);
        case 2:
            return pv::StrFormat("%.2d%.2d%.4d_%.2d%.2d%.2d", t.day, t.month, t.year, t.hour,
                                 t.minute, t.second);
        default:
            return pv::StrFormat("%.4d%.2d%.2d_%.2d%.2d%.2d", t.year, t.month, t.day, t.hour,
                                 t.minute, t.second);
    }
}

std::string COutputManager::FormatDateFolder(const STRUCT_OUTPUT_JOB* job) const {
    return FormatDateText(job->m_stTime);
}

std::string COutputManager::FormatDateTime(const STRUCT_OUTPUT_JOB* job, int dateFormat) const {
    std::string weekday;
    const std::time_t time = static_cast<std::time_t>(job->m_tTime);
    std::tm tm{};
    // StampTime leaves -1 when the time could not be converted, and the weekday then stays empty.
    // tm_wday is 0 for Sunday, so the text ids run from 50021 up to 50027 for Saturday.
    if (job->m_tTime != -1 && localtime_r(&time, &tm) != nullptr)
        weekday = Context().LoadText(kTextSunday + static_cast<uint32_t>(tm.tm_wday));
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    return pv::StrFormat("%s %s", ::FormatDateTime(DateOrder(dateFormat), job->m_stTime).c_str(),
                         weekday.c_str());
}

// Builds the name from the slot's m_stTime, so StampTime has to run first. The name is also
// reserved in m_setPendingNames until ProcessJob or ReleaseSlot takes it out; a null record or an
// unknown kind gives an empty string and reserves nothing.
std::string COutputManager::MakeFileName(STRUCT_OUTPUT_JOB* job) {
    const STRUCT_CAMERA_RECORD* record = m_pCameraRecord.load();
    if (record == nullptr)
        return std::string();
    const STRUCT_ENVIRONMENT_INFO& env = record->env;
    const std::string base = WithSlash(job->m_strOutputPath);
    const std::string date = FormatDateFolder(job);
    const std::string alarmFolder =
        pv::StrFormat("%s%s/", job->m_strAlarmPath.c_str(), date.c_str());
    const std::string faceFolder = pv::StrFormat("%s%s/", job->m_strFacePath.c_str(), date.c_str());
    std::error_code ec;
    if (job->m_nKind == OUTPUT_ALARM_JPEG && !std::filesystem::is_directory(alarmFolder, ec))
        CFileUtil::GetInstance().CreateFolderPath(alarmFolder);
    else if (job->m_nKind == OUTPUT_FACE_DETECTION_JPEG &&
             !std::filesystem::is_directory(faceFolder, ec))
        CFileUtil::GetInstance().CreateFolderPath(faceFolder);

    const std::string stamp = FormatFileStamp(job, env.DATETIME_FORMAT);
    std::string stem;
    switch (job->m_nKind) {
        case OUTPUT_EXPORT_JPEG:
            stem = pv::StrFormat("%sPVT_Export_%s", base.c_str(), stamp.c_str());
            break;
        case OUTPUT_FACE_DETECTION_JPEG:
            stem = pv::StrFormat("%sPVT_FACE_%s", faceFolder.c_str(), stamp.c_str());
            break;
        case OUTPUT_ALARM_JPEG: {
            // ALARM_TEMP1 comes first in the name: 38 and 36.5 in Celsius give 38.0-36.5. The
            // conversion works on local copies, so the record keeps its values.
            float upper = env.ALARM_TEMP1, lower = env.ALARM_TEMP2;
            if (env.TEMPERATURE_FORMAT == 1) {
                upper = ConvertCelsToFah(upper);
                lower = ConvertCelsToFah(lower);
            }
            const std::string bounds = pv::StrFormat("%.1f-%.1f", upper, lower);
            stem = pv::StrFormat("%sPVT_ALARM_%s_%s", alarmFolder.c_str(), bounds.c_str(),
                                 stamp.c_str());
            break;
        }
        default:
            return std::string();
    }
    // A second snapshot within the same second gets a counter instead of
    // overwriting the first, whether that one is written already or not.
    CLockGuard guard(&m_lock);
    // The test and the insert share one lock, so two jobs cannot settle on the same name. With
    // stem.jpg and stem_1.jpg taken, the loop ends at stem_2.jpg.
    std::string path = stem + ".jpg";
    for (int n = 1; FileExists(path) || m_setPendingNames.count(path) != 0; ++n)
        path = pv::StrFormat("%s_%d.jpg", stem.c_str(), n);
    m_setPendingNames.insert(path);
    return path;
}
