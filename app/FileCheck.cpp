/*
 * Measures the alarm and face snapshot folders against their limits, updates a bar for each and,
 * when allowed, deletes one old date folder. Run copies the settings under a lock and hands them
 * to CheckOnce, which calls CheckFolder for the two folders in turn. CheckFolder sums the
 * sub-folders, works out the percentage and either reports the bar or goes on to delete. Deletion
 * runs on the calling thread, so a long one delays the next pass.
 */
#include "app/FileCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/TextFormat.h"
#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "core/util/FileUtil.h"
#include "core/util/Util.h"
#include "platform/os/debug.h"

namespace {

constexpr uint32_t kDeletingText = 50179;
constexpr uint32_t kAlarmDeleteText = 50188;
constexpr uint32_t kFaceDeleteText = 50189;
constexpr uint32_t kWhite = 0xFFFFFF;

// Eight digits give names of equal length, which is what lets plain text comparison put them in
// date order. The lambda takes unsigned char because isdigit is undefined for negative char
// values.
bool IsDateName(const std::string& name) {
    return name.size() == 8 && std::all_of(name.begin(), name.end(),
                                           [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The date folders of a snapshot folder: its sub-folders, links left out so
// that neither measuring nor deleting leaves the output folder.
std::vector<std::string> ListDateFolders(const std::string& folder) {
    CFileUtil& files = CFileUtil::GetInstance();
    std::vector<std::string> names;
    files.ListEntries(names, folder, CFileUtil::kFolders);
    std::vector<std::string> out;
    for (const std::string& name : names) {
        std::error_code ec;
        // The error_code form reports a failure without throwing, so an entry that disappears
        // after the listing does not end the thread.
        if (!std::filesystem::is_symlink(files.JoinPath(folder, name), ec))
            out.push_back(name);
    }
    return out;
}

}  // namespace

std::string OldestDateFolder(const std::vector<std::string>& names, const std::string& today) {
    std::string oldest;
    for (const std::string& name : names) {
        if (IsDateName(name) && name != today && (oldest.empty() || name < oldest))
            oldest = name;
    }
    return oldest;
}

CFileCheck::CFileCheck(IFileCheckView& view, FolderSizeFn folderSize)
    : m_view(view), m_folderSize(std::move(folderSize)) {
    if (!m_folderSize) {
        m_folderSize = [](const std::string& dateFolder) {
            CFileUtil& files = CFileUtil::GetInstance();
            return files.GetFolderSizeGB(files.JoinPath(dateFolder, "*.*"));
        };
    }
}

void CFileCheck::CheckOnce(const STRUCT_ENVIRONMENT_INFO& env) {
    const bool autoDelete = env.AUTO_DELETE != 0;
    // The flag keeps a pass from measuring a folder while another thread is still deleting in it.
    if (!m_bAlarmDeleting.load())
        CheckFolder(kAlarmBar, env.strAlarmPath, env.SAVE_SPACE_ALARM_LIMIT, autoDelete);
    if (!m_bFaceDeleting.load())
        CheckFolder(kFaceBar, env.strFacePath, env.SAVE_SPACE_FACE_LIMIT, autoDelete);
}

void CFileCheck::CheckFolder(int bar, const std::string& folder, uint32_t limitGB,
                             bool autoDelete) {
    // No limit, no percentage: the bar keeps what it shows.
    if (limitGB == 0)
        return;
    CFileUtil& files = CFileUtil::GetInstance();
    const std::vector<std::string> dates = ListDateFolders(folder);
    // Each listed sub-folder counts towards the size, whatever its name, but OldestDateFolder
    // offers only eight-digit names for deletion. Files lying directly in the snapshot folder are
    // not counted.
    double sizeGB = 0.0;
    for (const std::string& name : dates)
        sizeGB += m_folderSize(files.JoinPath(folder, name));
    // Rounded down: with a limit of 20, a size of 18.9 gives 94 and 19.1 gives 95, which reaches
    // the delete threshold. The clamp comes before the cast because converting a double beyond the
    // range of int is undefined.
    const double percent = std::floor(sizeGB * 100.0 / limitGB);
    const int nPercent = static_cast<int>(std::clamp(percent, 0.0, 1.0e6));

    const bool alarm = bar == kAlarmBar;
    std::atomic<bool>& deleting = alarm ? m_bAlarmDeleting : m_bFaceDeleting;
    STRUCT_SPACE_BAR& state = m_bars[alarm ? 0 : 1];
    // The bar stops at 100, while the history line and the log use the uncapped figure, for
    // example 130.
    state.nPos = std::min(nPercent, 100);

    if (!autoDelete) {
        // For whole numbers, above 94 is the same threshold as the 95 or more used below.
        if (nPercent > kDeletePercent - 1) {
            state.clrBar = kSpaceBarFullColour;
            state.strText.clear();
        }
        m_view.OnSpaceBar(bar, state);
        return;
    }
    const std::string oldest =
        nPercent >= kDeletePercent ? OldestDateFolder(dates, GetTodayText()) : std::string();
    if (nPercent < kDeletePercent || deleting.load() || oldest.empty()) {
        // Full with only today's folder left: red, nothing to delete.
        state.clrBar = nPercent < kDeletePercent ? kSpaceBarColour : kSpaceBarFullColour;
        state.strText.clear();
        m_view.OnSpaceBar(bar, state);
        return;
    }

    CAppContext& context = CAppContext::GetInstance();
    // Raised before the slow work, so IsAlarmDeleting or IsFaceDeleting tells other threads that a
    // deletion is running.
    deleting = true;
    state.clrBar = kSpaceBarFullColour;
    state.strText = context.LoadText(kDeletingText);
    // Reported before the deletion, which blocks this thread; otherwise the bar would not show the
    // deleting text while it runs.
    m_view.OnSpaceBar(bar, state);

    const std::string path = files.JoinPath(folder, oldest);
    m_view.AddHistoryMessage(
        FormatLoadedText(context.LoadText(alarm ? kAlarmDeleteText : kFaceDeleteText),
                         {std::to_string(nPercent), oldest}),
        kWhite);
    CLoggerEx::GetInstance().Log(
        alarm ? "***** [ FileCheckThread ] AlarmFreeSpace : %d, Auto Delete Start.  Path[ %s ], "
                "FullPath[ %s ]"
              : "***** [ FileCheckThread ] FaceDetectionFreeSpace : %d, Auto Delete Start.  "
                "Path[ %s ], FullPath[ %s ]",
        nPercent, oldest.c_str(), path.c_str());
    // One folder goes per pass and nothing is measured again here. If the next pass still finds 95
    // % or more, it takes the next oldest.
    files.DeleteFolderTree(path);
    if (alarm)
        pv::DebugOutput("\r\nRemoveDir Ok\r\n");
    deleting = false;
}

void CFileCheck::SetSettings(const STRUCT_ENVIRONMENT_INFO& env) {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings = env;
}

int CFileCheck::Run(pv::Event& stop) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ PVT ] FileCheckThread Start.");
    for (;;) {
        STRUCT_ENVIRONMENT_INFO env;
        {
            // The lock covers just the copy, so SetSettings never has to wait for measuring or
            // deleting.
            std::lock_guard<std::mutex> guard(m_settingsLock);
            env = m_settings;
        }
        CheckOnce(env);
        // The wait follows the pass, so one pass runs even if stop is already set, and a stop
        // raised during a pass takes effect when that pass ends.
        if (stop.Wait(kPeriodMs))
            break;
    }
    log.Log("----- [ PVT ] FileCheckThread Stop Signal. Break.");
    log.Log("- [ PVT ] FileCheckThread Close.");
    return 1;
}
