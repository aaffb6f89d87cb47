// The four isotherms of the connected camera and the vertical strip beside
// the thermal image that maps palette levels, temperatures and positions:
// the pointer selects an isotherm there and a right click opens menu 100.
// The strip is never drawn.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/config/Isotherm.h"
#include "platform/os/geometry.h"

struct STRUCT_CAMERA_RECORD;
namespace pv::kit {
class Window;
}

// Hands the record to the camera manager when it is not null.
bool ApplyIsotherm(const STRUCT_ISOTHERM* record);

// Init runs on the thread that reports the connection; everything else on the UI thread.
class CIsothermBar {
public:
    static constexpr int kLevels = 257;  // entries of a level table

    CIsothermBar();
    virtual ~CIsothermBar() = default;

    void Init(STRUCT_CAMERA_RECORD* record, pv::kit::Window* owner);
    // Copies the record into slot m_nIndex (0..3), enables it, lists the
    // index and sends the record to the camera; false for an index outside 0..3.
    bool AddIsotherm(const STRUCT_ISOTHERM& record);
    void DeleteSelected();
    void DeleteAlarmIsotherm();

    // Temperature of palette level 0..255 (0 without a level table).
    float TempFromLevel(float level) const;
    // y on the strip of a temperature (the bottom without a level table).
    int PosFromTemp(float temp) const;
    void HitTest(pv::Point pt);
    void OnMouseMove(pv::Point pt);
    // Hit test, then the isotherm menu over an isotherm; true when it was shown.
    bool OnRButtonDown(pv::Point pt);

    const float* m_pLevelTable = nullptr;  // kLevels entries, ascending; set per painted frame
    pv::kit::Window* m_pOwner = nullptr;   // the live view
    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;
    int m_bMenuOpen = 0;
    int m_nSelected = -1;
    int m_nAddMode = 0;  // 0, or the type 1..3 of an isotherm to add
    pv::Rect m_rcBar{0, 0, 0, 0};
    STRUCT_ISOTHERM m_aIsotherm[4];
    std::list<int> m_lstActive;

protected:
    // The camera and the settings database (tests replace them).
    virtual bool SendToCamera(const STRUCT_ISOTHERM* record);
    virtual void DeleteStoredRow(const std::string& cameraId, int isoIndex);

private:
    float TempAtLevelPos(float g) const;
    pv::Rect MarkerRect(const STRUCT_ISOTHERM& iso) const;
    void Delete(int k, bool clearSelection);
};
