/*
 * Holds the program-wide state behind one shared instance and does the small calculations that
 * depend on it. Camera matching points are turned into a homography once and then used to map
 * single points between the two images. History entries are built outside the event lock, then
 * numbered, stored and announced to the main window inside it. The monitor list has no lock, so
 * its calls belong on one thread. SetMatchingPoints must have succeeded before point mapping can
 * give a result.
 */
#include "core/config/AppContext.h"

#include <cfloat>

#include "core/config/Messages.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "core/util/FileUtil.h"
#include "platform/os/format.h"

CAppContext& CAppContext::GetInstance() {
    static CAppContext instance;
    return instance;
}

CAppContext::CAppContext() {
    CFileUtil& files = CFileUtil::GetInstance();
    // The folder name is appended with no separator between, so GetModuleDir has to end in one.
    m_strOutputPath = pv::StrFormat("%sOutput/", files.GetModuleDir().c_str());
    files.CreateFolderPath(m_strOutputPath);
}

CAppContext::~CAppContext() {
    m_resourceLibrary.Unload();
    m_pDetectFace.reset();
    // The guard is a local, so it unlocks at the end of this body, before the member lock itself
    // is destroyed.
    CLockGuard guard(&m_lockEvents);
    m_vecEvents.clear();
    m_vecMonitors.clear();
}

bool CAppContext::LoadResourceLibrary(const std::string& path) {
    return m_resourceLibrary.Load(path);
}

std::string CAppContext::DefaultResourceLibraryPath() {
    return CFileUtil::GetInstance().GetModuleDir() + CTextLibrary::kFileName;
}

void CAppContext::CreateFonts() {
    STRUCT_FONT_DESC font;
    font.lfWeight = 400;
    font.lfCharSet = 1;
    font.lfQuality = 5;
    font.lfPitchAndFamily = 0x20;
    font.lfFaceName = "Microsoft Sans Serif";
    m_lfLarge = font;
    m_lfLarge.lfHeight = 35;
    m_lfSmall = font;
    m_lfSmall.lfHeight = 17;
}

bool CAppContext::SetMatchingPoints(const EEPROM_MATCHING_INFO& info) {
    cv::Point2d fever[4], real[4];
    for (int k = 0; k < 4; ++k) {
        CLoggerEx::GetInstance().AddLog(pv::StrFormat(
            "Matching Info < Fever%d > %d, %d    < Real%d > %d, %d", k, info.ptFever[k].x,
            info.ptFever[k].y, k, info.ptReal[k].x, info.ptReal[k].y));
        fever[k] = cv::Point2d(info.ptFever[k].x, info.ptFever[k].y);
        real[k] = cv::Point2d(info.ptReal[k].x, info.ptReal[k].y);
    }
    return m_homFeverToReal.Compute(real, fever);
}

bool CAppContext::MapFeverToRealImage(int x, int y, cv::Point2f& out) const {
    cv::Point2d p;
    if (!m_homFeverToReal.Map(x, y, p))
        return false;
    // The mapping works in double, and near the homography's horizon a coordinate can grow past
    // what a float holds. Such a point is refused and out keeps its old value.
    if (std::fabs(p.x) > FLT_MAX || std::fabs(p.y) > FLT_MAX)
        return false;
    out = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
    return true;
}

void CAppContext::AddEvent(const std::string& text, uint32_t colour, int kind,
                           const std::string& imagePath, bool post) {
    CCountedPtr<STRUCT_EVENT_INFO> event(new STRUCT_EVENT_INFO);
    event->nKind = kind;
    event->time = pv::GetLocalTime();
    event->strText = text;
    event->strImagePath = imagePath;
    event->clrText = colour;
    CLockGuard guard(&m_lockEvents);
    // Number and append share one lock, so nSeq stays index plus one: with 4 entries stored, the
    // new one gets 5 and lands at index 4.
    event->nSeq = static_cast<int>(m_vecEvents.size()) + 1;
    m_vecEvents.push_back(event);
    // The count is a plain int that other adders change under this lock
    // (the vector copies its entries when it grows): drop ours inside it too.
    event.Release();
    // One load serves both the test and the call, so a SetMainWindow(nullptr) in between cannot
    // turn the pointer null after the test.
    pv::MessageTarget* window = m_hMainWnd.load();
    if (window && post)
        window->PostMessage(UM_UPDATE_UI, UI_UPDATE_HISTORY, 0);
}

size_t CAppContext::GetEventCount() const {
    CLockGuard guard(&m_lockEvents);
    return m_vecEvents.size();
}

bool CAppContext::GetEvent(size_t index, STRUCT_EVENT_INFO& out) const {
    CLockGuard guard(&m_lockEvents);
    if (index >= m_vecEvents.size())
        return false;
    out = *m_vecEvents[index];
    return true;
}

void CAppContext::EnumMonitors(const IMonitorSource& source) {
    const std::string word = LoadText(50211);
    for (const STRUCT_MONITOR_INFO& m : source.EnumMonitors()) {
        CCountedPtr<STRUCT_MONITOR_INFO> entry(new STRUCT_MONITOR_INFO(m));
        // The size is read before the append, so a second call continues the numbering: after 2
        // entries the next name ends in 3.
        entry->strName =
            pv::StrFormat("%s %d", word.c_str(), static_cast<int>(m_vecMonitors.size()) + 1);
        m_vecMonitors.push_back(entry);
    }
}

int CAppContext::GetPrimaryMonitorIndex() const {
    for (size_t i = 0; i < m_vecMonitors.size(); ++i)
        if (m_vecMonitors[i]->bPrimary)
            return static_cast<int>(i);
    return -1;
}

pv::Rect CAppContext::GetMonitorRect(unsigned index) const {
    // The index is unsigned, so a -1 from GetPrimaryMonitorIndex becomes a huge value and yields
    // the empty rectangle.
    if (index >= m_vecMonitors.size())
        return pv::Rect{0, 0, 0, 0};
    return m_vecMonitors[index]->rcMonitor;
}

void CAppContext::SetMonitorSeq(int index) {
    m_nMonitorSeq = index;
    CQueryManager::GetInstance().SetMonitorSeq(index);
}

void CAppContext::SetModelType(int type) {
    m_nModelType = type;
    // The range test comes first because the bit tests alone would accept other values: -1 has
    // both bits set, and 5 has bit 0 set. Within range, type 2 gives no blackbody but a visible
    // camera.
    const bool known = type >= 0 && type <= 3;
    m_bUseBlackbody = known && (type & 1);
    m_bUseRealCam = known && (type & 2);
}

bool CAppContext::IsNumericEditKey(uint32_t key) {
    using namespace VirtualKey;
    switch (key) {
        case kBack:
        case kTab:
        case kReturn:
        case kEscape:
        case kEnd:
        case kHome:
        case kLeft:
        case kUp:
        case kRight:
        case kDown:
        case kInsert:
        case kDelete:
        case kSubtract:
        case kDecimal:
        case kOemMinus:
        case kOemPeriod:
            return true;
        default:
            return (key >= k0 && key <= k9) || (key >= kNumpad0 && key <= kNumpad9);
    }
}
