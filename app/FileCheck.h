// The disk-space watch of the snapshot folders: every 10 s it measures the
// alarm and face folders against their size limits, shows the use in the two
// progress bars, and with auto delete on removes the oldest date folder of a
// folder at 95 % or more. The main window's FileCheckThread runs Run; the bars
// and history lines reach the window through IFileCheckView.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/CameraRecord.h"
#include "platform/os/event.h"

constexpr uint32_t kSpaceBarColour = 0xBC7B3E;      // 0x00BBGGRR
constexpr uint32_t kSpaceBarFullColour = 0x0000FF;  // red

// What one progress bar shows (range 0..100).
struct STRUCT_SPACE_BAR {
    int nPos = 0;
    uint32_t clrBar = kSpaceBarColour;
    std::string strText;  // empty: the bar shows "%d %%" of nPos
};

// The window side of the watch; called on the watch's thread.
class IFileCheckView {
public:
    virtual ~IFileCheckView() = default;
    // bar 0 alarm, 1 face: write the bar's members and repaint it.
    virtual void OnSpaceBar(int bar, const STRUCT_SPACE_BAR& state) = 0;
    // A history line (the main window's AddHistoryMessage).
    virtual void AddHistoryMessage(const std::string& text, uint32_t colour) = 0;
};

// GiB of the snapshot files directly inside one date folder.
using FolderSizeFn = std::function<float(const std::string& dateFolder)>;

// The date folder that auto delete removes: the lowest-named "YYYYMMDD" of
// the names other than today's, whatever their order; empty when none.
std::string OldestDateFolder(const std::vector<std::string>& names, const std::string& today);

class CFileCheck {
public:
    enum { kAlarmBar = 0, kFaceBar = 1 };
    static constexpr uint32_t kPeriodMs = 10000;
    static constexpr int kDeletePercent = 95;

    // Without a size function the files are measured on disk
    // (CFileUtil::GetFolderSizeGB).
    explicit CFileCheck(IFileCheckView& view, FolderSizeFn folderSize = {});

    // One pass over both folders of env. A folder whose limit is 0 is skipped.
    void CheckOnce(const STRUCT_ENVIRONMENT_INFO& env);
    // The settings the next passes of Run use. The window calls it whenever
    // the record changes: Run works on its own copy, never on the window's
    // record, which the UI thread rewrites.
    void SetSettings(const STRUCT_ENVIRONMENT_INFO& env);
    // Thread body: a pass with the latest settings, then a wait of kPeriodMs
    // on stop, until stop is set; logs its start and end. Returns 1.
    int Run(pv::Event& stop);

    bool IsAlarmDeleting() const { return m_bAlarmDeleting.load(); }
    bool IsFaceDeleting() const { return m_bFaceDeleting.load(); }
    const STRUCT_SPACE_BAR& GetBar(int bar) const { return m_bars[bar == kFaceBar]; }

private:
    void CheckFolder(int bar, const std::string& folder, uint32_t limitGB, bool autoDelete);

    IFileCheckView& m_view;
    FolderSizeFn m_folderSize;
    STRUCT_SPACE_BAR m_bars[2];  // the watch's thread
    std::mutex m_settingsLock;
    STRUCT_ENVIRONMENT_INFO m_settings;  // guarded by m_settingsLock
    std::atomic<bool> m_bAlarmDeleting{false};
    std::atomic<bool> m_bFaceDeleting{false};
};
