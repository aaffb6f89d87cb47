// The program-wide state that belongs to no single window: the texts and
// menus, screen and theme values, the dialog fonts, the thermal-to-visible
// homography, the face detector, the chosen cameras, a few live-view values,
// the output folder, the history event list, the monitors and the model type.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config/TextLibrary.h"
#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"
#include "core/util/PlaneHomography.h"
#include "platform/os/clock.h"
#include "platform/os/geometry.h"
#include "platform/os/message_target.h"

class CDetectFace;

// One history entry.
struct STRUCT_EVENT_INFO {
    int nSeq = 0;   // 1-based: entries before it plus one
    int nKind = 0;  // 0 text message, 1 face or export picture, 2 alarm picture
    pv::LocalTime time{};
    std::string strText;
    std::string strImagePath;       // picture of kinds 1 and 2, empty for kind 0
    uint32_t clrText = 0xFFFFFFFF;  // 0x00BBGGRR; 0xFFFFFFFF (-1) when none was given
};

// One display monitor.
struct STRUCT_MONITOR_INFO {
    uintptr_t hMonitor = 0;  // the window kit's handle of the monitor
    bool bPrimary = false;
    std::string strName;  // "%s %d" of text 50211 and the 1-based position
    pv::Rect rcMonitor{0, 0, 0, 0};
};

// The monitors as the window kit enumerates them (a fake in tests).
class IMonitorSource {
public:
    virtual ~IMonitorSource() = default;
    // One entry per monitor, in the system's order: handle, primary flag and
    // rectangle (the name is left to the context).
    virtual std::vector<STRUCT_MONITOR_INFO> EnumMonitors() const = 0;
};

// A font as the dialogs create it; the window kit builds the real font from
// it. Sizes are pixels at 96 DPI.
struct STRUCT_FONT_DESC {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;  // 400 normal, 700 bold
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    uint8_t lfCharSet = 0;         // 1 default character set
    uint8_t lfOutPrecision = 0;    // 0 default
    uint8_t lfClipPrecision = 0;   // 0 default
    uint8_t lfQuality = 0;         // 5 ClearType
    uint8_t lfPitchAndFamily = 0;  // 0x20 Swiss family, default pitch
    std::string lfFaceName;        // empty: no font created yet
};

// Virtual-key numbers of the keys that numeric edits accept (the window kit
// translates its key codes into these).
namespace VirtualKey {
constexpr uint32_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B;
constexpr uint32_t kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr uint32_t kInsert = 0x2D, kDelete = 0x2E, k0 = 0x30, k9 = 0x39;
constexpr uint32_t kNumpad0 = 0x60, kNumpad9 = 0x69, kSubtract = 0x6D, kDecimal = 0x6E;
constexpr uint32_t kOemMinus = 0xBD, kOemPeriod = 0xBE;
}  // namespace VirtualKey

// Threads: most members are written on the UI thread during start-up, before
// the worker threads that read them run, and are not changed afterwards;
// m_bFullView, m_rcLivePip and m_nPipHitCode belong to the UI thread. The
// event list is guarded by its own lock; the homography by its own (it is
// solved on the connect thread while the UI thread maps points).
class CAppContext {
public:
    static CAppContext& GetInstance();

    // Creates the output folder "Output/" beside the program.
    CAppContext();
    // Frees the text library, then the face detector, the events and monitors.
    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Binds the text-and-menu library; false (and no texts) when it cannot.
    bool LoadResourceLibrary(const std::string& path);
    // The library beside the program.
    static std::string DefaultResourceLibraryPath();
    // Text id of the library; the empty string without library or text.
    std::string LoadText(uint32_t id) const { return m_resourceLibrary.LoadText(id); }
    // Menu id of the library (submenu 0 is out[0].vecPopup); false without it.
    bool LoadMenu(uint32_t id, std::vector<STRUCT_MENU_ITEM>& out) const {
        return m_resourceLibrary.LoadMenu(id, out);
    }

    // The two dialog fonts: large 35 and small 17 pixels high, normal weight,
    // ClearType, Swiss family, "Microsoft Sans Serif".
    void CreateFonts();

    // Solves the thermal-to-visible homography from the camera's matching
    // points (logged): the visible points are its source, the thermal points
    // its destination, so mapping through its inverse carries thermal points
    // into the visible image. False when the points admit no homography; the
    // previous one then stays.
    bool SetMatchingPoints(const EEPROM_MATCHING_INFO& info);
    // A thermal-image point as a point of the visible image in pixels.
    // False without a usable homography or for a point with no image.
    bool MapFeverToRealImage(int x, int y, cv::Point2f& out) const;
    // The same in live-view coordinates: scaled by the record's visible view
    // scale (viewReal.ToViewF) and truncated toward zero. False where
    // MapFeverToRealImage fails or the result leaves the int range.
    template <class Record>
    bool MapFeverToReal(int x, int y, const Record* record, pv::Point& out) const;

    std::string GetRealCameraName() const { return m_strRealCamName; }
    std::string GetOutputPath() const { return m_strOutputPath; }

    // Appends a history entry with the next sequence number; with post set
    // and a main window, posts UM_UPDATE_UI (wParam 2, lParam 0) to it.
    // Any thread.
    void AddEvent(const std::string& text, uint32_t colour, int kind, const std::string& imagePath,
                  bool post);
    // Number of entries, and a copy of entry index; any thread.
    size_t GetEventCount() const;
    bool GetEvent(size_t index, STRUCT_EVENT_INFO& out) const;
    // The window that receives UM_UPDATE_UI; null before it exists and after
    // it is gone (it clears itself before it is destroyed).
    void SetMainWindow(pv::MessageTarget* window) { m_hMainWnd.store(window); }

    // Appends one entry per monitor of the source, named "%s %d" of text
    // 50211 and its position from 1. The list is never cleared.
    void EnumMonitors(const IMonitorSource& source);
    size_t GetMonitorCount() const { return m_vecMonitors.size(); }
    // Index of the first primary monitor; -1 when there is none.
    int GetPrimaryMonitorIndex() const;
    // Rectangle of monitor index; (0, 0, 0, 0) when there is no such entry.
    pv::Rect GetMonitorRect(unsigned index) const;
    const std::vector<CCountedPtr<STRUCT_MONITOR_INFO>>& GetMonitors() const {
        return m_vecMonitors;
    }
    // The monitor that shows the main window; also stored as MONITOR_SEQ (queued).
    void SetMonitorSeq(int index);

    // Stores the model type and sets m_bUseBlackbody and m_bUseRealCam:
    // 0 neither, 1 blackbody, 2 visible camera, 3 both, any other neither.
    void SetModelType(int type);

    // Whether a key may reach a numeric edit (VirtualKey numbers).
    static bool IsNumericEditKey(uint32_t virtualKey);

    // The face detector lives above this layer: whoever builds it hands it
    // over (the camera manager, before its first connection), and the context
    // keeps it until the end. Null until then.
    CDetectFace* GetDetectFace() const { return m_pDetectFace.get(); }
    void SetDetectFace(std::shared_ptr<CDetectFace> detector) {
        m_pDetectFace = std::move(detector);
    }

    int m_nDpiX = 96;
    int m_nDpiY = 96;
    bool m_bDarkTheme = true;
    uint32_t m_clrDlgBack = 0;  // 0x00BBGGRR
    STRUCT_FONT_DESC m_lfSmall;
    STRUCT_FONT_DESC m_lfLarge;
    int m_nFeverCamIndex = -1;  // index in the discovery list
    int m_nRealCamIndex = -1;   // video-input device index
    std::string m_strRealCamName;
    bool m_bFullView = false;
    pv::Rect m_rcLivePip{0, 0, 0, 0};
    int m_nPipHitCode = 0;  // 0, 1 to 8 handles, 12 none
    int m_nMonitorSeq = -1;
    bool m_bUseBlackbody = true;
    bool m_bUseRealCam = true;
    int m_nModelType = -1;

private:
    CTextLibrary m_resourceLibrary;
    CPlaneHomography m_homFeverToReal;
    std::shared_ptr<CDetectFace> m_pDetectFace;
    std::string m_strOutputPath;  // program folder + "Output/"
    mutable CSection m_lockEvents;
    std::vector<CCountedPtr<STRUCT_EVENT_INFO>> m_vecEvents;  // guarded by m_lockEvents
    std::atomic<pv::MessageTarget*> m_hMainWnd{nullptr};
    std::vector<CCountedPtr<STRUCT_MONITOR_INFO>> m_vecMonitors;  // UI thread
};

template <class Record>
bool CAppContext::MapFeverToReal(int x, int y, const Record* record, pv::Point& out) const {
    cv::Point2f p;
    if (!record || !MapFeverToRealImage(x, y, p))
        return false;
    const auto v = record->viewReal.ToViewF(p.x, p.y);
    const double vx = std::trunc(static_cast<double>(v.x));
    const double vy = std::trunc(static_cast<double>(v.y));
    if (!(vx >= INT32_MIN && vx <= INT32_MAX && vy >= INT32_MIN && vy <= INT32_MAX))
        return false;
    out = pv::Point{static_cast<int32_t>(vx), static_cast<int32_t>(vy)};
    return true;
}
