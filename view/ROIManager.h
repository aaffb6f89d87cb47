// The twenty region-of-interest slots of the connected camera: fills them,
// keeps each one's image and screen geometry, hands every change to the
// camera manager, restores stored regions and writes edited ones to ROI_INFO.
// Drawing and pointer editing on the live view live in ROIDisplayEditing.cpp.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "camera/RoiSlots.h"
#include "core/config/RoiItem.h"
#include "core/db/QueryManager.h"
#include "core/thread/Section.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/os/geometry.h"

class CCameraManager;
struct STRUCT_CAMERA_RECORD;

// The live view as the editor needs it: the pointer stays with the view while
// a region or a handle is dragged.
class IPointerCapture {
public:
    virtual ~IPointerCapture() = default;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
};

// Threads: the camera manager's connect sequence and processing thread write
// slots 0 and 2 while the UI thread draws and edits them. Every public call
// takes the slots' lock (recursive); a caller that keeps a slot pointer from
// FindSlot holds GetLock() for as long as it uses it. Lock order: the slots'
// lock before the camera manager's image-processing lock.
class CROIManager : public IRoiSlots, public IRoiRestorer {
public:
    // The program's manager, over the program's camera and query managers.
    static CROIManager& GetInstance();

    // Empty pointers mean the program's singletons, looked up when first used.
    explicit CROIManager(CCameraManager* camera = nullptr, CQueryManager* query = nullptr);
    ~CROIManager() override;
    CROIManager(const CROIManager&) = delete;
    CROIManager& operator=(const CROIManager&) = delete;

    // Set by the main window: the record (image size, thermal view scale,
    // display type, render block, camera id) before the first connect, since
    // restoring regions needs the image size; the live view once it exists.
    void SetCameraRecord(STRUCT_CAMERA_RECORD* record);
    void SetWindow(IPointerCapture* window);
    // The label format ("Arial" 18, centred); nothing without a factory.
    void CreateTextFormats(pv::gfx::WriteFactory* factory);

    // IRoiSlots.
    ILock* GetLock() override { return &m_lock; }
    int AddRoi(int kind, const std::string& name, uint32_t colour, int slot, int left, int top,
               int right, int bottom) override;
    // Slot 0..19; -1: the first unused of slots 3..19; null otherwise.
    STRUCT_ROI_ITEM* FindSlot(int slot) override;
    void SetRoiRect(int slot, int left, int top, int right, int bottom) override;
    void ResetROI(int slot) override;

    // Makes the slot (-1: the first unused of 3..19) a polygon of one point
    // and sends it; the slot number, or -1 when there is no slot or the send
    // failed (the slot is then reset).
    int AddPolygonRoi(pv::Point first, uint32_t colour, int slot);
    // Point n (0..19) of a polygon, clamped to the image.
    void SetPolygonPoint(int slot, pv::Point point, int n);
    // Hands a used slot to the camera manager; false when unused or refused.
    bool SendRoi(int slot);
    // Recomputes the screen geometry of every used region after a layout change.
    void UpdateScreenCoords();
    // The live view's picture-in-picture rectangle moved or was resized: it
    // becomes the application context's copy and the regions follow it.
    void SetLivePipRect(const pv::Rect& pip);
    // A polygon's image points as "x,y:x,y:..."; empty for a rectangle.
    std::string GetPolygonText(int slot);

    // IRoiRestorer: one stored ROI_INFO row back into its slot, sent to the
    // camera. Only slots 1 and 3..19 (2 for the blackbody rectangle) with
    // 1..20 points are taken; any other row is skipped with a log line.
    void RestoreRoi(const STRUCT_ROI_ROW& row) override;

    // Pointer input of the live view in its coordinates (display types 3, 4
    // and 6); the results say whether the view must repaint.
    int OnMouseMove(int x, int y);
    int OnLButtonDown(int x, int y);
    int OnLButtonUp(int x, int y);
    // Idle: no region or handle dragged. The live view clears the selection
    // after a press that left the manager idle.
    bool IsIdle();
    void ClearSelection();
    // Draws every used slot above 0 on the target (the render block's
    // off-screen target) with the record's brush and text factory.
    void DrawAll(pv::gfx::Factory* factory, pv::gfx::RenderTarget* target);

private:
    CCameraManager& Camera();
    CQueryManager& Query();
    int ImageWidth() const;
    int ImageHeight() const;
    // Where image point (0, 0) lies in the live view for the display type.
    pv::gfx::PointF ScreenOffset() const;
    pv::gfx::PointF ToScreen(int x, int y) const;
    pv::Point ToImage(int x, int y) const;
    void RebuildRectOutline(STRUCT_ROI_ITEM& item);
    void RemapPolygon(STRUCT_ROI_ITEM& item);
    void MarkRect(STRUCT_ROI_ITEM& item, uint32_t colour, const std::string& name);
    void SwitchOffAutoBlackBody();
    void WriteRoi(int slot);

    // Editing steps (ROIDisplayEditing.cpp).
    bool HitTest(const STRUCT_ROI_ITEM& item, int x, int y) const;
    void UpdateHover(int x, int y);
    void UpdateHandleHover(int x, int y);
    bool DragGroup(pv::Point image);
    bool MoveHandle(pv::Point image);
    void ResizeRect(STRUCT_ROI_ITEM& item, int handle, pv::Point image);
    bool IsSelected(int slot) const;
    void DrawRect(const STRUCT_ROI_ITEM& item, bool selected, pv::gfx::RenderTarget* target,
                  pv::gfx::SolidColorBrush* brush);
    void DrawPolygon(const STRUCT_ROI_ITEM& item, bool selected, bool listed,
                     pv::gfx::Factory* factory, pv::gfx::RenderTarget* target,
                     pv::gfx::SolidColorBrush* brush);
    void DrawLabel(const std::string& name, const pv::gfx::RectF& layout,
                   const pv::gfx::ColorF& fill, pv::gfx::Factory* factory,
                   pv::gfx::RenderTarget* target);

    CCameraManager* m_pCamera;
    CQueryManager* m_pQuery;
    CSection m_lock;  // guards everything below

    int m_bDrag = 0;
    int m_nHover = -1;
    std::list<int> m_lstSelected;
    int m_bOverHandle = 0;
    int m_bHandleDrag = 0;
    int m_nHandleSlot = -1;
    int m_nHandle = -1;
    IPointerCapture* m_hWnd = nullptr;
    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;
    pv::Rect m_rcGroup{0, 0, 0, 0};
    pv::Rect m_rcGroupOffset{0, 0, 0, 0};
    pv::Rect m_rcPip{0, 0, 0, 0};  // the live view's picture-in-picture rectangle
    STRUCT_ROI_ITEM m_aRoi[kRoiSlotCount];
    pv::gfx::TextFormat* m_pLabelFormat = nullptr;
};
