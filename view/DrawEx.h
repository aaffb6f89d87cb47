// The live view: a kit window that shows the thermal and the visible image of
// one camera pair in one of five layouts, with face boxes, temperatures,
// status screens and overlay buttons. Every picture is drawn into the camera
// record's off-screen target and then copied to the window in one draw.
//
// Window, resources and layouts: DrawEx.cpp; painting and status screens:
// DrawExPaint.cpp; faces, the face value and the alarm hand-off:
// DrawExFace.cpp; pointer input, overlay buttons and the picture-in-picture
// rectangle: DrawExInput.cpp; the DEBUG_VIEW overlay: DrawExDebug.cpp.
//
// Threads: everything runs on the UI thread, except the state and tick
// members marked "any thread", which the main window's camera observer and
// the visible-stream thread write.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "camera/FrameBufferPool.h"
#include "camera/FrameRecords.h"
#include "core/config/CameraRecord.h"
#include "core/thread/CountedPtr.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/kit/window.h"
#include "platform/os/geometry.h"
#include "platform/os/message_target.h"
#include "view/AlarmStatus.h"
#include "view/ImageButtonStrip.h"
#include "view/LiveViewEnv.h"
#include "view/ROIManager.h"

class CDrawStaticEx;
class CIsothermBar;

// One face box kept steady from frame to frame (image coordinates).
struct STRUCT_FACE_TRACK {
    pv::Rect rcFace{0, 0, 0, 0};  // the box when the track was made
    int32_t bMatched = 0;         // a face of the current frame overlaps it
};

// States of the two cameras and of the view (m_nFeverState, m_nRealState,
// m_nViewState) as the main window, the visible-stream thread and the live
// view set them.
enum {
    FEVER_STATE_DELIVERING = 2,
    FEVER_STATE_GIVE_UP = 3,
    FEVER_STATE_RETRY = 4,
    FEVER_STATE_CONNECT_FAIL = 5,
    FEVER_STATE_INIT_FAIL = 6,
    FEVER_STATE_NO_FRAME = 8,  // no thermal frame for more than 5000 ms
};
enum {
    REAL_STATE_DELIVERING = 0,
    REAL_STATE_GIVE_UP = 1,
    REAL_STATE_CONNECTING = 2,
    REAL_STATE_FIRST_FAIL = 3,
    REAL_STATE_NO_FRAME = 4,  // no visible frame for more than 5000 ms
    REAL_STATE_GIVE_UP_NAMED = 5,
    REAL_STATE_RECONNECTING = 6,
};
enum {
    VIEW_STATE_WAITING = 0,
    VIEW_STATE_RUNNING = 1,
    VIEW_STATE_NO_MATCHING_INFO = 2,
    VIEW_STATE_NO_CAMERA = 3,
};

class CDrawEx : public pv::kit::Window, public IPointerCapture, private IAlarmOutputs {
public:
    // A camera that sends nothing for this long stops counting as delivering.
    static constexpr uint32_t kNoFrameMs = 5000;
    // Frames older than this end the face and alarm steps as if the faces
    // had left; checked by the frame-watch timer.
    static constexpr uint32_t kStaleFrameMs = 1000;
    static constexpr uint32_t kFrameWatchTimer = 1;
    static constexpr uint32_t kFrameWatchPeriodMs = 100;
    static constexpr pv::Rect kDefaultPip{150, 150, 342, 294};

    CDrawEx();
    explicit CDrawEx(STRUCT_LIVE_VIEW_ENV env);
    ~CDrawEx() override;

    // Stores the owner (receives UM_UPDATE_UI from the full-view button), the
    // isotherm bar, the record and the value panel, resets the PIP to its
    // default, drops the frame it showed and creates the drawing resources and
    // overlay buttons anew. Runs on every connect and every failed connect;
    // the window must exist. UI thread.
    void Init(pv::MessageTarget* owner, CIsothermBar* isothermBar, STRUCT_CAMERA_RECORD* record,
              CDrawStaticEx* valuePanel);
    void InitD2DResources();
    // The rectangle of the thermal (true) or visible image for the display type.
    void GetViewRect(pv::Rect& out, bool thermal) const;
    // The thermal and visible rectangles that the face and debug overlays
    // place themselves by: the PIP stands in for the image that a layout
    // filling the client leaves out. False (both the client) for a type
    // without a layout.
    bool GetOverlayRects(pv::Rect& thermal, pv::Rect& visible) const;
    // Sets both view scales and the isotherm-bar rectangle for the display type.
    void UpdateLayout();
    void ClearFaceTracks();

    // The left and right 16:9 bands of a client rectangle.
    static void GetBands(const pv::Rect& client, pv::Rect& left, pv::Rect& right);

    // Painting (DrawExPaint.cpp).
    void DrawFrame();
    void DrawFeverCamStatus(const pv::Rect& view);
    void DrawRealCamStatus(const pv::Rect& view);
    void DrawDateTime();
    void UpdateDebugBitmaps();

    // Faces and alarm (DrawExFace.cpp).
    void DrawFaceInfo();
    // One alarm step with the faces of a newly taken frame (none: 0).
    void CheckAlarmStatus(const STRUCT_TARGET_INFO* faces, int count);

    // Pointer input, overlay buttons and the PIP (DrawExInput.cpp).
    // The overlay buttons for the client width: six with a visible camera
    // (five layouts and full view), else the full-view button only.
    void InitMenuButtons();
    void DrawMenuButtons();
    // 1 when the release completed a click of an overlay button.
    int OnMenuButtonUp(int x, int y);
    // The PIP handle under the point (1..8 clockwise from the top-left
    // corner, 12 none), also stored as the context's hit code.
    int HitTestPipRect(int x, int y);
    // Moves the handle of the context's hit code to the point, within the
    // PIP's size limits and the client rectangle.
    void ResizePipRect(int x, int y);
    // The DEBUG_VIEW overlay (DrawExDebug.cpp): margin, panels, graphs and
    // the debug pixel's marker.
    void DrawDebugInfo();

    // IPointerCapture (the ROI editor keeps the pointer while it drags).
    void SetCapture() override { Window::SetCapture(); }
    void ReleaseCapture() override { Window::ReleaseCapture(); }

    const pv::Rect& GetIsothermBarRect() const { return m_rcIsothermBar; }

    // Any thread: set by the main window's camera observer (thermal state and
    // frame tick) and the visible-stream thread (visible state and tick).
    SharedInt m_nFeverState{-1};
    SharedInt m_nRealState{-1};
    SharedInt m_nViewState{-1};
    SharedUInt m_dwFeverFrameTick{0};
    SharedUInt m_dwRealFrameTick{0};

protected:
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnTimer(uint32_t id) override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    // Pointer input (DrawExInput.cpp).
    bool OnSetCursor() override;
    void OnMouseMove(uint32_t flags, pv::Point pt) override;
    void OnLButtonDown(uint32_t flags, pv::Point pt) override;
    void OnLButtonUp(uint32_t flags, pv::Point pt) override;
    void OnRButtonDown(uint32_t flags, pv::Point pt) override;
    void OnRButtonUp(uint32_t flags, pv::Point pt) override;
    void OnMouseLeave() override;
    void OnMouseHover(uint32_t flags, pv::Point pt) override;
    // With DEBUG_VIEW: chooses the thermal pixel of the debug graph (DrawExDebug.cpp).
    void OnLButtonDblClk(uint32_t flags, pv::Point pt) override;

private:
    friend class CDrawExProbe;  // tests and the benchmark

    void ReleaseD2DResources();
    // The drawing parts of a paint (DrawExPaint.cpp).
    void DrawStatusScreen(uint32_t textId, bool spinner);
    void DrawImages(const pv::Rect& thermal, const pv::Rect& visible);
    void DrawPipFrame();
    void DrawSpinner(const pv::Rect& view);
    void DrawStatusText(const pv::Rect& view, const std::string& text);
    void DrawCursorTemp(const pv::Rect& thermal);
    void DrawValueBox(const pv::Rect& client);
    void FillRect(const pv::Rect& rect, const pv::gfx::ColorF& colour, float opacity);
    // Takes the next ready thermal frame, publishes it; true when one was taken.
    bool TakeFrame();
    void CopyImages();
    // Face step of one newly taken frame (or of none, once frames stopped):
    // alarm timing, tracking, the face value and the face job (DrawExFace.cpp).
    void StepFaces(STRUCT_TARGET_INFO* faces, int count);
    void DrawFaceBoxes(const pv::Rect& r1, const pv::Rect& r2);
    void DrawFaceLabel(int index, const pv::Rect& box, const pv::Rect& image,
                       const STRUCT_TARGET_INFO& face, uint32_t colour, bool thermal);
    uint32_t FaceColour(float celsius) const;
    void StartFaceJob();
    void StopFaceJob();
    // The frame-watch timer's step: ends the face and alarm steps once frames
    // stopped, and repaints a thermal stream that fell silent.
    void WatchFrames();
    // IAlarmOutputs: through the output manager.
    void StartAlarm(float temp, int count) override;
    void EndAlarm() override;
    bool IsFullView() const;
    bool DebugView() const;
    // Pointer steps (DrawExInput.cpp).
    bool IsCameraConnected() const;
    bool IsMarkerInHand() const;
    void SetMenuFontFromContext();
    void MovePip(int x, int y);
    // The PIP changed: the context, the view scale of the image it shows and the regions follow.
    void ApplyPipRect();
    // A release ends any PIP move or resize.
    void EndPipGesture(int x, int y);
    // The DEBUG_VIEW overlay of a paint: the panels and graphs, then the
    // detector images (DrawExDebug.cpp).
    void DrawDebugOverlay();
    void DrawDebugImages();
    void DrawDebugGraph(const pv::Rect& box, const std::vector<float>& history, float mn, float mx,
                        const char* labelFormat, const pv::gfx::ColorF& lineColour, bool values);
    void DrawDebugText(const std::string& text, pv::gfx::TextFormat* format, const pv::Rect& box,
                       const pv::gfx::ColorF& colour);

    STRUCT_LIVE_VIEW_ENV m_env;

    pv::MessageTarget* m_hOwner = nullptr;
    STRUCT_CAMERA_RECORD* m_pRecord = nullptr;  // not owned
    CDrawStaticEx* m_pValuePanel = nullptr;     // not owned
    int32_t m_bShowButtons = 1;
    CImageButtonStrip m_btnStrip;  // the overlay buttons
    float m_fSpinnerAngle = 0.0f;
    int32_t m_bTracksStarted = 0;
    uint32_t m_dwNoFaceTick = 0;
    int32_t m_bFaceShown = 0;
    std::list<CCountedPtr<STRUCT_FACE_TRACK>> m_faceTracks;
    pv::Rect m_rcIsothermBar{0, 0, 0, 0};
    CIsothermBar* m_pIsothermBar = nullptr;  // not owned
    uint32_t m_dwFpsTick = 0;
    int m_nDrawCount = 0;
    int m_nDrawFps = 0;
    pv::gfx::TextFormat* m_pFormat15 = nullptr;
    pv::gfx::TextFormat* m_pFormat20 = nullptr;
    pv::gfx::TextFormat* m_pFormat30 = nullptr;
    pv::gfx::Bitmap* m_pFeverBitmap = nullptr;
    pv::gfx::Bitmap* m_pRealBitmap = nullptr;
    pv::gfx::Bitmap* m_pLogoBitmap = nullptr;
    // The frame on show: published in the pool (which takes it back when its
    // successor is published), so it is never refilled while shown.
    STRUCT_IR_FRAME* m_pCurFrame = nullptr;
    // The visible frame last copied into m_pRealBitmap (the pool's), and
    // m_dwRealFrameTick then; a copy is made only when either changes.
    const STRUCT_REAL_BUFFER* m_pCurRealFrame = nullptr;
    uint32_t m_dwRealCopiedTick = 0;
    bool m_bRealShown = false;
    bool m_bFeverShown = false;  // m_pFeverBitmap holds an image
    bool m_bNewFrame = false;    // this paint took m_pCurFrame
    bool m_bFrameTaken = false;  // a frame was taken since construction
    // When the faces of a taken frame were last stepped: a status screen
    // takes frames without stepping them, and must not hold an alarm on.
    uint32_t m_dwFrameTakenTick = 0;
    uint32_t m_dwRealStaleTick = 0;  // m_dwRealFrameTick when state 4 began
    pv::Point m_ptPipGrab{0, 0};
    pv::Rect m_rcPip = kDefaultPip;
    int32_t m_bPipHover = 0;
    int32_t m_bPipMoving = 0;
    int32_t m_bPipResizing = 0;
    CAlarmStatus m_alarm;
    float m_fMaxFaceTemp = 0.0f;
    uint32_t m_dwCursorRestTick = 0;
    pv::Point m_ptCursor{-1, -1};
    // Debug overlay.
    float m_fBlackbodyMin = 0.0f;
    float m_fBlackbodyMax = 0.0f;
    std::vector<float> m_vBlackbodyHistory;
    std::vector<float> m_vMeanHistory;
    float m_fMeanMin = 0.0f;
    float m_fMeanMax = 0.0f;
    pv::Point m_ptDebugPixel{-1, -1};
    std::vector<float> m_vPixelHistory;
    float m_fPixelMin = 0.0f;
    float m_fPixelMax = 0.0f;
    int32_t m_bNewDebugPixel = 0;
    pv::gfx::Bitmap* m_pDebugBitmap1 = nullptr;
    pv::gfx::Bitmap* m_pDebugBitmap2 = nullptr;
    pv::gfx::Bitmap* m_pDebugBitmap3 = nullptr;
    std::vector<uint32_t> m_vGreyScratch;  // one detector image as BGRA
};
