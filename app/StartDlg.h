// The start dialog (template 130): asks once whether a blackbody is used,
// then shows the thermal cameras that discovery finds and the visible
// cameras named as Config.ini's USB_CAM_NAME as tiles. A confirmed thermal
// tile finds or registers the camera's database row and ends the dialog with
// IDOK; a confirmed Exit ends it with IDCANCEL.
//
// Threads: the dialog and its tiles belong to the UI thread. Discovery calls
// Update on its worker thread; Update only posts a notice to the dialog's
// window handle, which drops it once the window is gone, and the destructor
// detaches the dialog before anything of it goes. The UI thread then adds a
// tile for every camera of the discovery list that has none yet, so a tile's
// index always is its camera's index in the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/RealCamSelect.h"
#include "core/thread/Section.h"
#include "core/thread/Subject.h"
#include "platform/devices/video_devices.h"
#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/kit/controls.h"
#include "platform/kit/dialog.h"
#include "view/ImageButtonStrip.h"

class CServiceDNSMan;

// What the start dialog runs with; null entries are the program's own.
struct STRUCT_START_DLG_ENV {
    CServiceDNSMan* pDiscovery = nullptr;                  // CServiceDNSMan::GetInstance()
    const pv::devices::IVideoDevices* pDevices = nullptr;  // the machine's devices
};

class CStartDlg : public pv::kit::Dialog {
public:
    // Posted to the dialog by Update: the discovery list has grown.
    static constexpr uint32_t UM_START_CAMERA_FOUND = pv::kUserMessage + 1;

    enum PAGE { PAGE_CAMERA = 0, PAGE_MODEL = 1, PAGE_BLACKBODY = 2 };

    explicit CStartDlg(STRUCT_START_DLG_ENV env = {});
    // Removes the tiles and detaches from discovery, which keeps running.
    ~CStartDlg() override;

    // Discovery's notice, on its worker thread (through m_observer).
    void Update(CSubject* subject, int code, uintptr_t wParam, intptr_t lParam);

    // The tiles, their rectangles and the state of the pages (tests and the run script).
    int GetPage() const { return m_nPage; }
    int GetModelType() const { return m_nModelType; }
    int GetTileCount() const { return m_nTileCount; }
    int GetRealCamDeviceId() const { return m_nRealCamDeviceId; }
    const std::vector<STRUCT_REAL_CAM_DEVICE>& GetRealCameras() const { return m_vecRealCams; }
    pv::kit::Tiles& GetTiles() { return m_tiles; }
    pv::Rect GetRefreshRect() const { return m_rcRefresh; }
    pv::Rect GetModelResetRect() const { return m_rcModelReset; }
    pv::Rect GetNextRect() const { return m_rcNext; }
    pv::Rect GetBackRect() const { return m_rcBack; }
    pv::Rect GetAnswerRect(int answer) const { return m_rcAnswer[answer & 1]; }
    pv::Rect GetChoiceRect(int choice) const { return m_rcChoice[choice & 1]; }
    pv::Rect GetExitRect() const { return m_btnStrip.m_aButtons[0].m_rcButton; }

protected:
    bool OnInitDialog() override;
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnMouseMove(uint32_t flags, pv::Point pt) override;
    void OnLButtonDown(uint32_t flags, pv::Point pt) override;
    void OnLButtonUp(uint32_t flags, pv::Point pt) override;
    void OnClose() override;
    void OnDestroy() override;
    // Enter and Escape are swallowed.
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    intptr_t OnNotify(uint32_t id, uint32_t code, void* info) override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // 1 when a warning was shown, else 0.
    intptr_t OnClickTile(const pv::kit::Tile& tile);
    void OnExitButton();
    void OnRefreshButton();
    void OnModelResetButton();

private:
    CServiceDNSMan& Discovery() const;
    void InitD2DResources();
    void ReleaseD2DResources();
    void InitMainUI();
    void PlaceTiles(const pv::Rect& client);
    void LoadModelType();
    void LoadInformation();
    void InitTiles();
    void DetectRealCameras();
    // Adds a tile for every listed camera that has none (UI thread).
    void AddDiscoveredTiles();
    void RemoveAllTiles();
    void DrawContents();
    void DrawButton(const pv::Rect& rect, uint32_t iconId, const std::string& caption, bool hover,
                    bool pressed);
    pv::gfx::Bitmap* Picture(uint32_t id) const;
    void OnModelPageMouse(uint32_t message, pv::Point pt);

    STRUCT_START_DLG_ENV m_env;
    std::unique_ptr<pv::devices::IVideoDevices> m_ownDevices;

    int m_nModelType = -1;
    CImageButtonStrip m_btnStrip;
    int m_nTileCount = 0;                               // UI thread
    std::vector<STRUCT_REAL_CAM_DEVICE> m_vecRealCams;  // UI thread
    int m_nRealCamDeviceId = 0;
    int m_nPage = PAGE_CAMERA;
    void* m_pDiscoveryContext = nullptr;  // handed to discovery, remembered only
    bool m_bAttached = false;

    pv::Rect m_rcRefresh{0, 0, 0, 0};
    pv::Rect m_rcModelReset{0, 0, 0, 0};
    pv::Rect m_rcPicture{0, 0, 0, 0};
    pv::Rect m_rcAnswer[2]{};
    pv::Rect m_rcChoice[2]{};
    pv::Rect m_rcNext{0, 0, 0, 0};
    pv::Rect m_rcBack{0, 0, 0, 0};
    pv::Rect m_rcTemplateTiles{0, 0, 0, 0};  // the tiles as the template lays them out
    bool m_bRefreshHover = false, m_bRefreshPressed = false;
    bool m_bResetHover = false, m_bResetPressed = false;
    bool m_bNextHover = false, m_bNextPressed = false;
    bool m_bAnswerHover[2]{}, m_bAnswerChosen[2]{};
    bool m_bChoiceHover[2]{}, m_bChoiceChosen[2]{};

    pv::kit::Tiles m_tiles;  // control 1154

    pv::gfx::Factory* m_pFactory = nullptr;
    pv::gfx::WindowTarget* m_pWindowTarget = nullptr;
    pv::gfx::BitmapTarget* m_pBitmapTarget = nullptr;
    pv::gfx::ImagingFactory* m_pWicFactory = nullptr;
    pv::gfx::WriteFactory* m_pWriteFactory = nullptr;
    pv::gfx::TextFormat* m_pButtonFormat = nullptr;  // 15 px
    pv::gfx::TextFormat* m_pPageFormat = nullptr;    // 30 px
    pv::gfx::SolidColorBrush* m_pBrush = nullptr;
    struct STRUCT_PICTURE {
        uint32_t id;
        pv::gfx::Bitmap* bitmap;
    };
    std::vector<STRUCT_PICTURE> m_vecPictures;  // on m_pBitmapTarget

    // Guards m_window: Update reads it on the worker, the UI thread sets and clears it.
    CSection m_lock;
    pv::kit::WindowRef m_window;

    // What discovery calls: a member rather than a base, so a worker's call can
    // never meet the dialog's own destruction (the destructor detaches it first).
    class CDiscoveryObserver : public IObserver {
    public:
        explicit CDiscoveryObserver(CStartDlg& owner) : m_owner(owner) {}
        void Update(CSubject* subject, int code, uintptr_t wParam, intptr_t lParam) override {
            m_owner.Update(subject, code, wParam, lParam);
        }

    private:
        CStartDlg& m_owner;
    };
    CDiscoveryObserver m_observer{*this};
};
