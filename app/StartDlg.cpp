/*
 * Runs the start screen, which asks for the model setup when none is stored and otherwise lists
 * the cameras as tiles. Discovery reports from its own thread through Update, which only posts a
 * message; the UI thread then adds the tiles, so tiles and their counters need no lock. A click on
 * a thermal tile stores that camera and ends the dialog, while a click on a visible tile changes
 * the selection and stays. Painting goes into an off-screen target that OnPaint copies to the
 * window. The lock guards just the window handle shared with Update.
 */
#include "app/StartDlg.h"

#include "app/MessageBox.h"
#include "app/res/StartDlgTemplate.h"
#include "camera/ServiceDNSMan.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/Messages.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "core/thread/Lock.h"
#include "platform/kit/application.h"
#include "platform/kit/monitors.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/LibraryMenu.h"
#include "view/ResourceIds.h"

namespace {

constexpr int32_t kDialogWidth = 1034;
constexpr int32_t kDialogHeight = 554;
constexpr uint32_t kThermalTileBack = 0x464646;
constexpr const char* kFontName = "Microsoft Sans Serif";

// Left and top edges count as inside, right and bottom do not, so two areas sharing an edge never
// both match.
bool Inside(const pv::Rect& r, pv::Point pt) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// Maps bytes to the 0 to 1 range of the drawing library: 53 becomes about 0.208. Always opaque.
pv::gfx::ColorF Rgb(int r, int g, int b) {
    return pv::gfx::ColorF{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

void Log(const std::string& line) {
    CLoggerEx::GetInstance().AddLog(line);
}

std::string Title() {
    return CConfigIni::GetInstance().GetProgramTitle();
}

}  // namespace

// Devices and discovery can be handed in through env. A missing device list is replaced by one
// this dialog owns; missing discovery is resolved later, in Discovery().
CStartDlg::CStartDlg(STRUCT_START_DLG_ENV env) : Dialog(StartDlgTemplate()), m_env(env) {
    if (m_env.pDevices == nullptr) {
        m_ownDevices = std::make_unique<pv::devices::SystemVideoDevices>();
        m_env.pDevices = m_ownDevices.get();
    }
    BindControl(IDC_START_TILES, m_tiles);
    const bool dark = pv::kit::Application::GetTheme().dark;
    // The strip holds one button, the exit button at index 0; OnLButtonUp relies on that index.
    m_btnStrip.m_nCount = 1;
    m_btnStrip.m_aButtons[0].m_nImageId =
        static_cast<int>(dark ? res::kCaptionExitDark : res::kCaptionExitLight);
    m_btnStrip.m_aButtons[0].m_bHasMenu = 0;
    m_btnStrip.m_nImageWidth = m_btnStrip.m_nButtonWidth = 32;
    m_btnStrip.m_nImageHeight = m_btnStrip.m_nButtonHeight = 24;
}

// The order matters: the observer leaves discovery first, and only then are the handle and the
// drawing objects given up, so no callback can reach a half-destroyed dialog.
CStartDlg::~CStartDlg() {
    DebugPrint("[ %s ] Start.", "CStartDlg::~CStartDlg");
    RemoveAllTiles();
    // Once Detach returns no Update runs any more: it holds the subject's lock.
    Discovery().Detach(&m_observer);
    {
        CLockGuard guard(&m_lock);
        m_window = pv::kit::WindowRef();
    }
    DebugPrint("[ %s ] End.", "CStartDlg::~CStartDlg");
    ReleaseD2DResources();
}

CServiceDNSMan& CStartDlg::Discovery() const {
    return m_env.pDiscovery != nullptr ? *m_env.pDiscovery : CServiceDNSMan::GetInstance();
}

// Runs on the discovery thread. The handle is copied under the lock and used after it is released,
// so posting never holds up the UI thread on m_lock. The message carries no camera; the receiver
// compares the discovery list with its tiles instead.
void CStartDlg::Update(CSubject*, int, uintptr_t, intptr_t) {
    // Never touch the tiles here: the UI thread may be stopping discovery and
    // waiting for this very thread. The post is dropped once the window is gone.
    pv::kit::WindowRef window;
    {
        CLockGuard guard(&m_lock);
        window = m_window;
    }
    window.PostMessage(UM_START_CAMERA_FOUND, 0, 0);
}

bool CStartDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    {
        // Stored before LoadInformation starts discovery, so the first camera found already has a
        // window to post to.
        CLockGuard guard(&m_lock);
        m_window = Handle();
    }
    SetWindowText(Title());
    SetIcon(res::kProgramIcon);

    const pv::kit::MonitorInfo monitor = pv::kit::MonitorFromRect(GetWindowRect());
    // Centres the dialog on its monitor. On one spanning 0..1920 by 0..1080, left is 960 - 517 =
    // 443 and top is 540 - 277 = 263.
    const int32_t left = (monitor.rect.left + monitor.rect.right) / 2 - kDialogWidth / 2;
    const int32_t top = (monitor.rect.top + monitor.rect.bottom) / 2 - (kDialogHeight / 2 + 0);
    MoveWindow(pv::Rect{left, top, left + kDialogWidth, top + kDialogHeight});

    CAppContext& context = CAppContext::GetInstance();
    context.CreateFonts();
    SetKitMenuFont(context.m_lfSmall);
    const pv::kit::Theme& theme = pv::kit::Application::GetTheme();
    context.m_bDarkTheme = theme.dark;
    context.m_clrDlgBack = theme.dialogBack;
    context.m_nDpiX = 96;
    context.m_nDpiY = 96;

    InitD2DResources();
    InitMainUI();
    Log("[ InitMainUI ] Initialize Pyrovant.");
    LoadModelType();
    // Type -1 means no model is stored: the question page opens and discovery is not started.
    // InitMainUI has just shown the tiles, so they are hidden again here.
    if (m_nModelType == -1) {
        m_nPage = PAGE_BLACKBODY;
        m_tiles.ShowWindow(false);
    } else {
        m_nPage = PAGE_CAMERA;
        LoadInformation();
    }
    return true;
}

// Can be called again at any time, as OnPaint does after a size change: it starts by releasing
// what the previous call made.
void CStartDlg::InitD2DResources() {
    ReleaseD2DResources();
    const pv::Rect client = GetClientRect();
    UseEnableD2D(this, &client, &m_pFactory, &m_pWindowTarget, &m_pWicFactory, &m_pWriteFactory,
                 &m_pBitmapTarget);
    D2DSetTextFormat(m_pWriteFactory, kFontName, &m_pButtonFormat, 400, pv::gfx::FontStyle::kNormal,
                     15.0f);
    D2DSetTextFormat(m_pWriteFactory, kFontName, &m_pPageFormat, 400, pv::gfx::FontStyle::kNormal,
                     30.0f);
    // Brush and pictures are created from this target, so without it there is nothing more to
    // build, and OnPaint draws nothing.
    if (m_pBitmapTarget == nullptr)
        return;
    m_pBitmapTarget->CreateSolidColorBrush(pv::gfx::ColorF{}, &m_pBrush);
    for (uint32_t id : {res::kStartModelPage, res::kStartCameraPage, res::kStartRefresh,
                        res::kStartModelReset, res::kStartCamera}) {
        // Starts as null, so a picture that yields no bitmap is listed as null and the drawing
        // code leaves it out.
        pv::gfx::Bitmap* bitmap = nullptr;
        D2DGetBitmapFromPNG(m_pWicFactory, m_pBitmapTarget, id, res::kPng, &bitmap);
        m_vecPictures.push_back({id, bitmap});
    }
    m_btnStrip.LoadImages(m_pWicFactory, m_pBitmapTarget);
}

// Bitmaps and brush go before the targets they were made on, and the factories go after those. The
// picture list is cleared too, so Picture cannot return a released bitmap.
void CStartDlg::ReleaseD2DResources() {
    for (STRUCT_PICTURE& p : m_vecPictures)
        pv::gfx::SafeRelease(p.bitmap);
    m_vecPictures.clear();
    for (int i = 0; i < CImageButtonStrip::kMaxButtons; ++i)
        pv::gfx::SafeRelease(m_btnStrip.m_aButtons[i].m_pImage);
    pv::gfx::SafeRelease(m_pBrush);
    pv::gfx::SafeRelease(m_pPageFormat);
    pv::gfx::SafeRelease(m_pButtonFormat);
    pv::gfx::SafeRelease(m_pBitmapTarget);
    pv::gfx::SafeRelease(m_pWriteFactory);
    pv::gfx::SafeRelease(m_pWicFactory);
    pv::gfx::SafeRelease(m_pWindowTarget);
    pv::gfx::SafeRelease(m_pFactory);
}

// The list keeps ownership: callers must not release the result, must not keep it across
// InitD2DResources, and must expect null.
pv::gfx::Bitmap* CStartDlg::Picture(uint32_t id) const {
    for (const STRUCT_PICTURE& p : m_vecPictures) {
        if (p.id == id)
            return p.bitmap;
    }
    return nullptr;
}

// Works out the clickable areas once. The camera page's buttons are measured from the client area,
// the question pages' areas from the tile control's place in the template, which must therefore be
// the template's first control.
void CStartDlg::InitMainUI() {
    const pv::Rect r = GetClientRect();
    const pv::kit::ControlTemplate& tiles = Template().controls.front();
    const pv::Rect t = MapDialogRect(tiles.x, tiles.y, tiles.cx, tiles.cy);
    m_rcTemplateTiles = t;

    m_rcRefresh = pv::Rect{r.right - 200, r.top + 50, r.right - 20, r.top + 85};
    // Refresh is 180 wide, so the shift is 190: the reset button covers right - 390 to right -
    // 210, leaving a gap of 10 before refresh at right - 200.
    const int32_t shift = m_rcRefresh.Width() + 10;
    m_rcModelReset = pv::Rect{m_rcRefresh.left - shift, m_rcRefresh.top, m_rcRefresh.right - shift,
                              m_rcRefresh.bottom};
    PlaceTiles(r);
    m_tiles.ShowWindow(true);
    m_rcPicture = pv::Rect{r.left + 517, r.top + 130, r.right - 20, r.bottom - 150};

    m_rcAnswer[0] = pv::Rect{t.left + 230, t.top + 325, t.left + 350, t.top + 375};
    m_rcAnswer[1] = pv::Rect{t.left + 430, t.top + 325, t.left + 550, t.top + 375};
    m_rcChoice[0] = pv::Rect{t.left + 60, t.top + 120, t.left + 280, t.top + 320};
    m_rcChoice[1] = pv::Rect{t.left + 360, t.top + 120, t.left + 580, t.top + 320};
    m_rcNext = pv::Rect{t.right - 210, t.bottom - 60, t.right - 10, t.bottom - 10};
    m_rcBack = pv::Rect{t.left + 10, t.bottom - 60, t.left + 210, t.bottom - 10};
    m_btnStrip.Layout(r.Width());
}

// The type is kept here for drawing and in the context for the button handlers, so both must
// change together, as they also do on reset and on a new answer.
void CStartDlg::LoadModelType() {
    m_nModelType = CQueryManager::GetInstance().GetModelTypeSeq();
    CAppContext::GetInstance().SetModelType(m_nModelType);
}

// Fills the camera page, at start when a model is stored or later when the question is answered.
void CStartDlg::LoadInformation() {
    InitTiles();
    CServiceDNSMan& discovery = Discovery();
    // Stopped and detached first, so a second call, after a model reset, begins from a quiet
    // discovery and registers the observer once.
    discovery.Stop();
    // Attached before the browse starts, so no camera is missed.
    discovery.Detach(&m_observer);
    discovery.Attach(&m_observer, "CPyrovant");
    m_bAttached = true;
    // Remembered because a refresh starts the browse again with the same context.
    m_pDiscoveryContext = this;
    discovery.CreateServiceDNS(m_pDiscoveryContext);
    // Takes what the list already holds; later cameras arrive through the posted message. A camera
    // reported both ways still gets one tile, since adding resumes at m_nTileCount.
    AddDiscoveredTiles();

    // Loaded before the detection below, which compares the listed devices with it.
    m_nRealCamDeviceId = CQueryManager::GetInstance().GetRealCamDeviceId();
    const CAppContext& context = CAppContext::GetInstance();
    if (context.m_bUseRealCam)
        DetectRealCameras();
    const CConfigIni& ini = CConfigIni::GetInstance();
    Log(pv::StrFormat(
        "[ PVT ] Load Information. UseBlackbody[%d], UseRealCam[%d], RefreshTime[%d], "
        "UpdateFrame[%.3f]",
        context.m_bUseBlackbody ? 1 : 0, context.m_bUseRealCam ? 1 : 0, ini.m_nRefreshTime,
        static_cast<double>(ini.m_fUpdateFrame)));
}

void CStartDlg::InitTiles() {
    const bool dark = CAppContext::GetInstance().m_bDarkTheme;
    m_tiles.SetTitleFont(pv::kit::FontSpec{kFontName, 15, 800});
    m_tiles.SetCaptionFont(pv::kit::FontSpec{kFontName, 17, 500});
    m_tiles.SetGroupCaption(0, CAppContext::GetInstance().LoadText(50016),
                            dark ? 0xE6E6E6 : 0x323232);
    if (CAppContext::GetInstance().m_bUseRealCam)
        m_tiles.SetGroupCaption(1, CAppContext::GetInstance().LoadText(50017),
                                dark ? 0xC8C8C8 : 0x323232);
    m_tiles.SetBackgroundImage(res::kStartTilesBack);
}

// Adds tiles for cameras that have none yet. With 2 tiles and 3 cameras it adds index 2 alone, so
// repeated or late messages do no harm. The count is asked again on each pass, which also catches
// a camera arriving meanwhile.
void CStartDlg::AddDiscoveredTiles() {
    CServiceDNSMan& discovery = Discovery();
    bool added = false;
    for (size_t i = static_cast<size_t>(m_nTileCount); i < discovery.GetCameraCount(); ++i) {
        // An empty entry ends the loop instead of being skipped: skipping would shift the
        // numbering, and a tile's number must equal its camera's index.
        const CCountedPtr<STRUCT_CAMERA_INFO> camera = discovery.GetCamera(i);
        if (!camera)
            break;
        pv::kit::Tile tile;
        tile.group = 0;
        tile.title = camera->ip;
        tile.textColor = 0xFFFFFF;
        tile.backColor = kThermalTileBack;
        tile.pictureId = res::kStartThermalTile;
        tile.userData = static_cast<uintptr_t>(m_nTileCount);
        m_tiles.AddTile(tile);
        ++m_nTileCount;
        added = true;
        Log(pv::StrFormat(
            "- [ F ] Camera Detected. [ %s : %d ] [ Serial : %s ] [ FWVer : %s ] -> Add Tile!",
            camera->ip.c_str(), camera->port, camera->sn.c_str(), camera->fwver.c_str()));
    }
    if (added)
        m_tiles.RecalcLayout();
}

// Safe to call without a tile window, as the destructor may need. Tiles, m_vecRealCams and the
// counter go together because tiles refer to cameras by position, and a counter of 0 makes the
// next AddDiscoveredTiles start from the first camera.
void CStartDlg::RemoveAllTiles() {
    if (m_tiles.IsWindow())
        m_tiles.RemoveAll();
    m_vecRealCams.clear();
    m_nTileCount = 0;
}

// Lists the visible cameras, settles which one is selected and appends their tiles. It does not
// remove older ones, so callers must have emptied the tile list before.
void CStartDlg::DetectRealCameras() {
    Log("* [ R ] Initalize RealCamera Detected Start.");
    const std::vector<pv::devices::VideoDevice> devices = m_env.pDevices->List();
    for (const pv::devices::VideoDevice& d : devices) {
        DebugPrint("[ %d ] DeviceName : %s", d.index, d.name.c_str());
        if (d.name == CConfigIni::GetInstance().GetUsbCamName())
            DebugPrint("[ %d ] Description : %s, DevicePath : %s", d.index, d.name.c_str(),
                       d.path.c_str());
    }
    m_vecRealCams = FindRealCameras(devices, CConfigIni::GetInstance().GetUsbCamName());

    // The one rule for a choice the user did not make: the stored device when
    // it is listed, else the first listed one.
    const int selected = SelectRealCamera(m_vecRealCams, m_nRealCamDeviceId);
    if (selected >= 0) {
        const STRUCT_REAL_CAM_DEVICE& chosen = m_vecRealCams[static_cast<size_t>(selected)];
        // Writes only when the choice differs from the stored one or a single camera is listed.
        // Stored 3 with devices 0 and 2 listed selects and saves 0; stored 2 keeps 2 and writes
        // nothing.
        if (chosen.nDeviceIndex != m_nRealCamDeviceId || m_vecRealCams.size() == 1) {
            m_nRealCamDeviceId = chosen.nDeviceIndex;
            CQueryManager::GetInstance().UpdateRealCam(chosen.nDeviceIndex, chosen.strName);
        }
    }
    CAppContext& context = CAppContext::GetInstance();
    const uint32_t highlight = CConfigIni::GetInstance().m_clrHighlight;
    for (size_t i = 0; i < m_vecRealCams.size(); ++i) {
        const STRUCT_REAL_CAM_DEVICE& camera = m_vecRealCams[i];
        Log(pv::StrFormat("* [ R ] Camera Detected. [ %s ] -> Add Tile!", camera.strName.c_str()));
        const bool isSelected = camera.nDeviceIndex == m_nRealCamDeviceId;
        pv::kit::Tile tile;
        tile.group = 1;
        tile.title = camera.strName;
        tile.textColor = 0xFFFFFF;
        tile.backColor = highlight;
        tile.pictureId = isSelected ? res::kStartVisibleTileSelected : res::kStartVisibleTile;
        // The position in m_vecRealCams, not the device index; OnClickTile looks the camera up by
        // it.
        tile.userData = i;
        m_tiles.AddTile(tile);
        // When no camera is listed this is not reached, and the context keeps its earlier index
        // and name.
        if (isSelected) {
            context.m_nRealCamIndex = camera.nDeviceIndex;
            context.m_strRealCamName = camera.strName;
        }
    }
    m_tiles.RecalcLayout();
    Log("* [ R ] Initalize RealCamera Detected End.");
}

intptr_t CStartDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == UM_START_CAMERA_FOUND) {
        // A message may still be queued when a model reset leaves the camera page; it is dropped
        // here, or it would add tiles behind the question page.
        if (m_nPage == PAGE_CAMERA && m_bAttached)
            AddDiscoveredTiles();
        return 0;
    }
    return Dialog::OnMessage(message, wParam, lParam);
}

intptr_t CStartDlg::OnNotify(uint32_t id, uint32_t code, void* info) {
    if (id == IDC_START_TILES && code == pv::kit::kTileClicked && info != nullptr)
        return OnClickTile(*static_cast<const pv::kit::Tile*>(info));
    return Dialog::OnNotify(id, code, info);
}

intptr_t CStartDlg::OnClickTile(const pv::kit::Tile& tile) {
    CAppContext& context = CAppContext::GetInstance();
    CQueryManager& query = CQueryManager::GetInstance();
    // Group 0 holds the thermal cameras, and choosing one completes the dialog after a
    // confirmation.
    if (tile.group == 0) {
        const int index = static_cast<int>(tile.userData);
        if (ShowMessageBox(
                this, pv::StrFormat("%s %s", tile.title.c_str(), context.LoadText(50006).c_str()),
                Title(), MB_YESNO) != IDYES)
            return 0;
        // When a visible camera is in use, one must be listed before a thermal camera can be
        // accepted; otherwise the dialog stays open so the user can refresh.
        if (context.m_bUseRealCam && m_vecRealCams.empty()) {
            ShowMessageBox(this, context.LoadText(50190), Title(), MB_OK | MB_ICONEXCLAMATION);
            return 1;
        }
        // The tile's index is its camera's index in the list (both are
        // changed only on this thread); a camera gone meanwhile is no choice.
        const CCountedPtr<STRUCT_CAMERA_INFO> camera =
            Discovery().GetCamera(static_cast<size_t>(index));
        if (!camera || camera->ip != tile.title)
            return 0;
        Log(pv::StrFormat("[ PVT ] FeverCam [ %d ][ %s ] Select.", index, tile.title.c_str()));
        std::string id;
        // The address decides whether the camera is known: a known one has its record updated, an
        // unknown one gets a new record. Both ways give the database id.
        if (query.ExistCameraByIp(tile.title)) {
            id = query.UpdateCameraInfo(*camera);
            Log(pv::StrFormat("[ PVT ] Exist FeverCam [ %d ][ %s ] -> LoadDB CameraID[ %s ]", index,
                              tile.title.c_str(), id.c_str()));
        } else {
            id = query.RegisterCamera(*camera);
            Log(pv::StrFormat("[ PVT ] New FeverCam [ %d ][ %s ] -> InsertDB CameraID[ %s ]", index,
                              tile.title.c_str(), id.c_str()));
        }
        // Id and index are in place before EndDialog, so the code that continues after the dialog
        // can use them.
        camera->id = id;
        context.m_nFeverCamIndex = index;
        EndDialog(pv::kit::kIdOk);
        return 0;
    }
    if (tile.group == 1 && context.m_bUseRealCam) {
        const size_t position = static_cast<size_t>(tile.userData);
        if (position >= m_vecRealCams.size())
            return 0;
        // A copy, so the choice stays valid while the tiles are rebuilt below.
        const STRUCT_REAL_CAM_DEVICE chosen = m_vecRealCams[position];
        // A new picture is shown by taking the tiles out, changing them and adding them back in
        // the same order. The control's own RemoveAll is used because RemoveAllTiles would also
        // clear m_vecRealCams and the counter, which still fit the unchanged set.
        std::vector<pv::kit::Tile> tiles = m_tiles.GetTiles();
        for (pv::kit::Tile& t : tiles) {
            // Thermal tiles pass through unchanged; their numbers count a different list.
            if (t.group != 1 || t.userData >= m_vecRealCams.size())
                continue;
            const int device = m_vecRealCams[t.userData].nDeviceIndex;
            t.pictureId = device == chosen.nDeviceIndex ? res::kStartVisibleTileSelected
                                                        : res::kStartVisibleTile;
        }
        m_tiles.RemoveAll();
        for (const pv::kit::Tile& t : tiles)
            m_tiles.AddTile(t);
        m_tiles.RecalcLayout();
        // The choice goes to three places: this member for the next refresh, the context for the
        // running program and the database for the next start.
        m_nRealCamDeviceId = chosen.nDeviceIndex;
        context.m_nRealCamIndex = chosen.nDeviceIndex;
        context.m_strRealCamName = chosen.strName;
        query.UpdateRealCam(chosen.nDeviceIndex, chosen.strName);
        Log(pv::StrFormat("[ PVT ] RealCam [ %d ][ %s ] Select.", chosen.nDeviceIndex,
                          chosen.strName.c_str()));
    }
    return 0;
}

void CStartDlg::OnExitButton() {
    // Leaving needs a confirmation and ends the dialog with the cancel result, which tells the
    // caller that no camera was chosen.
    if (ShowMessageBox(this, CAppContext::GetInstance().LoadText(50005), Title(), MB_YESNO) ==
        IDYES)
        EndDialog(pv::kit::kIdCancel);
}

// Rebuilds both groups from nothing. The observer stays attached from LoadInformation, so only the
// browse is restarted, and the visible camera selected so far is preferred again if it is still
// listed.
void CStartDlg::OnRefreshButton() {
    Log("[ PVT ] Refresh Button Click.");
    if (CAppContext::GetInstance().m_nModelType == -1) {
        Log("[ PVT ] Refresh Button Click. ModelType is NONE. return.");
        return;
    }
    Log("[ PVT ] All Content Delete. => ReLoad");
    // Discovery stops (and empties its list) before the tiles go, so no
    // camera can be listed in between and be left without its tile.
    CServiceDNSMan& discovery = Discovery();
    discovery.Stop();
    RemoveAllTiles();
    InitTiles();
    discovery.CreateServiceDNS(m_pDiscoveryContext);
    AddDiscoveredTiles();
    if (CAppContext::GetInstance().m_bUseRealCam)
        DetectRealCameras();
    m_tiles.RecalcLayout();
}

// Forgets the stored model and returns to the question page without closing the dialog.
void CStartDlg::OnModelResetButton() {
    Log("[ PVT ] Model Reset Button Click.");
    CAppContext& context = CAppContext::GetInstance();
    if (context.m_nModelType == -1) {
        Log("[ PVT ] Model Reset Button Click. ModelType is NONE. return.");
        return;
    }
    if (ShowMessageBox(this, "Do you want to reset the Blackbody model settings?", Title(),
                       MB_YESNO) != IDYES)
        return;
    Log("[ PVT ] Model Reset Start.");
    // Saved at once, so the question also comes up at the next start if the user leaves without
    // answering.
    CQueryManager::GetInstance().SetModelTypeSeq(-1);
    context.m_nModelType = -1;
    context.m_bUseBlackbody = false;
    context.m_bUseRealCam = false;
    m_nModelType = -1;
    m_nPage = PAGE_BLACKBODY;
    // Discovery ends before the tiles go, and clearing m_bAttached makes OnMessage ignore reports
    // already queued.
    Discovery().Stop();
    Discovery().Detach(&m_observer);
    m_bAttached = false;
    RemoveAllTiles();
    m_tiles.ShowWindow(false);
    // Cleared so that the question page opens with no answer marked and Next inactive.
    for (int i = 0; i < 2; ++i) {
        m_bAnswerChosen[i] = m_bAnswerHover[i] = false;
        m_bChoiceChosen[i] = m_bChoiceHover[i] = false;
    }
    m_bNextHover = m_bNextPressed = false;
    Invalidate();
}

// Handles the mouse for both question pages, which work alike: the pointers pick the flags and
// areas of the page shown, and each page has two options of which at most one is chosen.
void CStartDlg::OnModelPageMouse(uint32_t message, pv::Point pt) {
    bool* const chosen = m_nPage == PAGE_BLACKBODY ? m_bAnswerChosen : m_bChoiceChosen;
    bool* const hover = m_nPage == PAGE_BLACKBODY ? m_bAnswerHover : m_bChoiceHover;
    const pv::Rect* const areas = m_nPage == PAGE_BLACKBODY ? m_rcAnswer : m_rcChoice;
    const bool any = chosen[0] || chosen[1];
    const bool overNext = Inside(m_rcNext, pt);
    switch (message) {
        case pv::kit::kWmMouseMove:
            for (int i = 0; i < 2; ++i)
                hover[i] = Inside(areas[i], pt);
            m_bNextHover = any && overNext;
            break;
        case pv::kit::kWmLButtonDown:
            for (int i = 0; i < 2; ++i) {
                if (Inside(areas[i], pt)) {
                    // Choosing one option clears the other: for i = 0, index 1 - i is 1.
                    chosen[i] = true;
                    chosen[1 - i] = false;
                }
            }
            m_bNextPressed = any && overNext;
            break;
        case pv::kit::kWmLButtonUp: {
            // Next acts only when the button was pressed and released on it with an option chosen;
            // sliding off before the release cancels.
            const bool release = m_bNextPressed && overNext && any;
            m_bNextPressed = false;
            if (release && m_nPage == PAGE_BLACKBODY) {
                // The first answer gives type 3, the second type 2. Database, context and member
                // are set before LoadInformation, which reads its settings from the context.
                const int type = m_bAnswerChosen[0] ? 3 : 2;
                CQueryManager::GetInstance().SetModelTypeSeq(type);
                CAppContext::GetInstance().SetModelType(type);
                m_nModelType = type;
                m_nPage = PAGE_CAMERA;
                m_bNextHover = false;
                m_tiles.ShowWindow(true);
                LoadInformation();
            } else if (release && m_nPage == PAGE_MODEL) {
                // Next on this page leads back to the question; its choice is not stored here.
                m_nPage = PAGE_BLACKBODY;
                m_bNextHover = false;
            } else if (m_nPage == PAGE_BLACKBODY && Inside(m_rcBack, pt) && !overNext) {
                // The Back area reaches under the Next button: a release
                // there stays Next's, which does nothing without an answer.
                m_nPage = PAGE_MODEL;
            }
            break;
        }
        default:
            break;
    }
}

void CStartDlg::OnMouseMove(uint32_t, pv::Point pt) {
    if (m_nPage != PAGE_CAMERA) {
        OnModelPageMouse(pv::kit::kWmMouseMove, pt);
    } else {
        m_bRefreshHover = Inside(m_rcRefresh, pt);
        m_bResetHover = Inside(m_rcModelReset, pt);
        m_btnStrip.OnMouseMove(pt);
    }
    Invalidate();
}

// On the camera page the mouse is captured while a button is held, so the release arrives here
// even outside the window. The question pages take no capture.
void CStartDlg::OnLButtonDown(uint32_t, pv::Point pt) {
    if (m_nPage != PAGE_CAMERA) {
        OnModelPageMouse(pv::kit::kWmLButtonDown, pt);
    } else if (Inside(m_rcRefresh, pt)) {
        m_bRefreshPressed = true;
        SetCapture();
    } else if (Inside(m_rcModelReset, pt)) {
        m_bResetPressed = true;
        SetCapture();
    } else if (m_btnStrip.OnLButtonDown(pt)) {
        SetCapture();
    }
    Invalidate();
}

void CStartDlg::OnLButtonUp(uint32_t, pv::Point pt) {
    // Given back before any handler runs, since those may open a message box that needs the mouse.
    if (HasCapture())
        ReleaseCapture();
    if (m_nPage != PAGE_CAMERA) {
        OnModelPageMouse(pv::kit::kWmLButtonUp, pt);
        Invalidate();
        return;
    }
    // Copied and cleared before the handlers run, so a button is not left drawn as pressed behind
    // a message box.
    const bool refresh = m_bRefreshPressed;
    const bool reset = m_bResetPressed;
    m_bRefreshPressed = m_bResetPressed = false;
    // Read before OnLButtonUp, which ends the press. Exit needs the press to have begun on button
    // 0 and the release to fall inside its area.
    const bool exitHeld = m_btnStrip.m_nPressed == 0;
    const bool strip = m_btnStrip.OnLButtonUp(pt);
    Invalidate();
    if (refresh)
        OnRefreshButton();
    else if (reset)
        OnModelResetButton();
    else if (strip && exitHeld && Inside(GetExitRect(), pt))
        OnExitButton();
}

void CStartDlg::OnSize(uint32_t type, int32_t cx, int32_t cy) {
    Dialog::OnSize(type, cx, cy);
    // Sizing can come before the targets exist. Only the window target is resized here; the bitmap
    // target keeps its old size, and the next OnPaint sees the difference and rebuilds.
    if (m_pWindowTarget != nullptr)
        m_pWindowTarget->Resize(
            pv::gfx::SizeU{static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)});
    m_btnStrip.Layout(cx);
    // The window system sizes the dialog after its initialisation too; the
    // tiles keep the place the camera page's picture has for them.
    if (m_tiles.IsWindow())
        PlaceTiles(GetClientRect());
}

// Leaves a margin of 20 on the right and at the bottom: in a client area 1034 wide, the tiles
// start at 517 and are 497 wide, ending at 1014.
void CStartDlg::PlaceTiles(const pv::Rect& r) {
    m_tiles.MoveWindow(pv::Rect{r.left + 517, r.top + 130, r.left + 517 + r.Width() - 537,
                                r.top + 130 + r.Height() - 150});
}

void CStartDlg::OnClose() {
    DebugPrint("[ %s ] Start.", "CStartDlg::OnClose");
    Dialog::OnClose();
    DebugPrint("[ %s ] End.", "CStartDlg::OnClose");
}

// Reports Enter and Escape as handled, so that neither key triggers the usual dialog buttons and
// closes the screen without its confirmation.
bool CStartDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    return msg.message == pv::kit::kWmKeyDown &&
           (msg.wParam == VirtualKey::kReturn || msg.wParam == VirtualKey::kEscape);
}

void CStartDlg::OnDestroy() {
    DebugPrint("[ %s ] Start.", "CStartDlg::OnDestroy");
    {
        // The observer may still be attached now, until the destructor detaches it. With the
        // handle emptied, Update has no window left to post to.
        CLockGuard guard(&m_lock);
        m_window = pv::kit::WindowRef();
    }
    DebugPrint("[ %s ] End.", "CStartDlg::OnDestroy");
}

// Draws the page off screen first and then copies it in one step, which avoids flicker.
void CStartDlg::OnPaint() {
    if (m_pWindowTarget == nullptr || m_pBitmapTarget == nullptr)
        return;
    const pv::gfx::SizeU window = m_pWindowTarget->GetPixelSize();
    const pv::gfx::SizeU bitmap = m_pBitmapTarget->GetPixelSize();
    if (window.width != bitmap.width || window.height != bitmap.height) {
        // The pictures belong to the old target: build them again on the new one.
        InitD2DResources();
        if (m_pBitmapTarget == nullptr)
            return;
    }
    DrawContents();
    // GetBitmap hands out a reference of its own, so the picture is released at the end, as is the
    // frame brush.
    pv::gfx::Bitmap* picture = nullptr;
    if (!pv::gfx::Succeeded(m_pBitmapTarget->GetBitmap(&picture)))
        return;
    const pv::Rect client = GetClientRect();
    pv::gfx::SolidColorBrush* frame = nullptr;
    const uint32_t frameColor =
        CAppContext::GetInstance().m_bDarkTheme ? 0x828282 : pv::kit::Application::GetTheme().frame;
    m_pWindowTarget->BeginDraw();
    m_pWindowTarget->DrawBitmap(picture);
    // The half-pixel inset puts the one-pixel line on pixel centres, so it stays sharp and inside
    // the window.
    if (pv::gfx::Succeeded(m_pWindowTarget->CreateSolidColorBrush(ColorOf(frameColor), &frame)))
        m_pWindowTarget->DrawRectangle(
            pv::gfx::RectF{0.5f, 0.5f, client.right - 0.5f, client.bottom - 0.5f}, frame);
    m_pWindowTarget->EndDraw();
    pv::gfx::SafeRelease(frame);
    pv::gfx::SafeRelease(picture);
}

void CStartDlg::DrawButton(const pv::Rect& rect, uint32_t iconId, const std::string& caption,
                           bool hover, bool pressed) {
    const uint32_t highlight = CConfigIni::GetInstance().m_clrHighlight;
    pv::gfx::RenderTarget* t = m_pBitmapTarget;
    // Pressed wins over hover, which wins over the resting colour; the outline below appears for
    // hover alone.
    m_pBrush->SetColor(pressed ? ColorOf(highlight) : hover ? Rgb(53, 53, 58) : Rgb(40, 40, 40));
    t->FillRectangle(ToRectF(rect), m_pBrush);
    if (hover && !pressed) {
        m_pBrush->SetColor(ColorOf(highlight));
        t->DrawRectangle(pv::gfx::RectF{rect.left + 0.5f, rect.top + 0.5f, rect.right - 0.5f,
                                        rect.bottom - 0.5f},
                         m_pBrush);
    }
    // A square icon scaled to the button: a height of 35 gives 24, placed 10 from the left and 5.5
    // from the top. The caption area begins at its right edge.
    const int32_t iconSize = rect.Height() - 11;
    const pv::gfx::RectF icon{rect.left + 10.0f, rect.top + 5.5f, rect.left + 10.0f + iconSize,
                              rect.top + 5.5f + iconSize};
    if (pv::gfx::Bitmap* b = Picture(iconId))
        t->DrawBitmap(b, &icon);
    m_pBrush->SetColor(hover || pressed ? Rgb(210, 210, 210) : Rgb(150, 150, 150));
    if (m_pButtonFormat != nullptr)
        t->DrawText(caption.c_str(), static_cast<uint32_t>(caption.size()), m_pButtonFormat,
                    pv::gfx::RectF{icon.right, static_cast<float>(rect.top),
                                   static_cast<float>(rect.right), static_cast<float>(rect.bottom)},
                    m_pBrush);
}

void CStartDlg::DrawContents() {
    CAppContext& context = CAppContext::GetInstance();
    const uint32_t highlight = CConfigIni::GetInstance().m_clrHighlight;
    const pv::Rect client = GetClientRect();
    pv::gfx::RenderTarget* t = m_pBitmapTarget;
    t->BeginDraw();
    t->Clear(context.m_bDarkTheme ? ColorOf(context.m_clrDlgBack) : ColorOf(0xE6E6E6));
    if (m_pBrush == nullptr) {
        // BeginDraw must be matched by EndDraw on this early way out too; the page is then just
        // the background.
        t->EndDraw();
        return;
    }
    const pv::gfx::RectF all = ToRectF(client);
    // The stored type, not the page number, decides between the question pages and the camera
    // page, so the two must change together.
    if (m_nModelType == -1) {
        if (pv::gfx::Bitmap* b = Picture(res::kStartModelPage))
            t->DrawBitmap(b, &all);
        const std::string next = context.LoadText(m_nPage == PAGE_MODEL ? 50221 : 50223);
        if (m_bNextPressed) {
            m_pBrush->SetColor(ColorOf(highlight));
            t->FillRectangle(ToRectF(m_rcNext), m_pBrush);
        }
        m_pBrush->SetColor(m_bNextPressed || m_bNextHover ? Rgb(0, 0, 0) : Rgb(80, 80, 80));
        if (m_pPageFormat != nullptr)
            t->DrawText(next.c_str(), static_cast<uint32_t>(next.size()), m_pPageFormat,
                        ToRectF(m_rcNext), m_pBrush);
        if (m_nPage == PAGE_BLACKBODY) {
            for (int i = 0; i < 2; ++i) {
                const std::string text = context.LoadText(i == 0 ? 50215 : 50216);
                if (m_bAnswerChosen[i]) {
                    m_pBrush->SetColor(ColorOf(highlight));
                    t->FillRectangle(ToRectF(m_rcAnswer[i]), m_pBrush);
                }
                m_pBrush->SetColor(m_bAnswerChosen[i] || m_bAnswerHover[i] ? Rgb(0, 0, 0)
                                                                           : Rgb(80, 80, 80));
                if (m_pPageFormat != nullptr)
                    t->DrawText(text.c_str(), static_cast<uint32_t>(text.size()), m_pPageFormat,
                                ToRectF(m_rcAnswer[i]), m_pBrush);
            }
        }
    } else {
        if (pv::gfx::Bitmap* b = Picture(res::kStartCameraPage))
            t->DrawBitmap(b, &all);
        DrawButton(m_rcRefresh, res::kStartRefresh, context.LoadText(50007), m_bRefreshHover,
                   m_bRefreshPressed);
        DrawButton(m_rcModelReset, res::kStartModelReset, context.LoadText(50225), m_bResetHover,
                   m_bResetPressed);
        for (int i = 0; i < m_btnStrip.m_nCount; ++i) {
            const STRUCT_STRIP_BUTTON& b = m_btnStrip.m_aButtons[i];
            // A highlight is drawn just for a button in use, and before its image, which would
            // otherwise be covered.
            if (b.m_bHover || b.m_bPressed) {
                m_pBrush->SetColor(b.m_bPressed ? ColorOf(highlight) : Rgb(53, 53, 58));
                t->FillRectangle(ToRectF(b.m_rcButton), m_pBrush);
            }
            if (b.m_pImage != nullptr) {
                const pv::gfx::RectF image = ToRectF(b.m_rcImage);
                t->DrawBitmap(b.m_pImage, &image);
            }
        }
        if (pv::gfx::Bitmap* b = Picture(res::kStartCamera)) {
            // A picture area of 100 by 80: with m_rcPicture starting at 517, 130, it covers 532 to
            // 632 across and 180 to 260 down.
            const pv::gfx::RectF camera{m_rcPicture.left + 15.0f, m_rcPicture.top + 50.0f,
                                        m_rcPicture.left + 115.0f, m_rcPicture.top + 130.0f};
            t->DrawBitmap(b, &camera);
        }
    }
    t->EndDraw();
}
