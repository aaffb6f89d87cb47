// Finds the blackbody (the reference radiator in the thermal camera's view)
// in each raw frame, tracks it, and shifts every raw value so that it reads
// the raw level its known temperature should give. Its apparent size stands
// for its distance and corrects the expected temperature.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/geometry.h"

struct STRUCT_ROI_ITEM;

// State of the blackbody step, shown by the main window (m_nBBADStatus).
enum BBAD_STATUS {
    BBAD_DETECTING = 0,     // automatic detection running, nothing found yet
    BBAD_DETECTED = 1,      // automatic detection found the blackbody
    BBAD_DEFAULT_AREA = 2,  // nothing found by the 50th frame: the default area is used
    BBAD_MANUAL = 3,        // the area comes from the ROI manager's blackbody slot
};

// Raw levels the correction maps the active temperature range onto.
constexpr int kBBRawLow = 2000;
constexpr int kBBRawHigh = 14000;
// Frames after which a blackbody that was not found gives way to the default area.
constexpr uint32_t kBBDefaultAreaFrame = 50;
// The default area, image pixels.
constexpr pv::Rect kBBDefaultArea{20, 170, 40, 190};
// Slot of the ROI manager that holds the blackbody area, its name and colour.
constexpr int kBBRoiSlot = 2;
constexpr uint32_t kBBRoiNameText = 50138;
constexpr uint32_t kBBRoiColor = 0x00FFFF;

class CBlackBodyDetector {
public:
    static constexpr int kHistoryLength = 60;

    CBlackBodyDetector();
    CBlackBodyDetector(const CBlackBodyDetector&) = delete;
    CBlackBodyDetector& operator=(const CBlackBodyDetector&) = delete;

    // Distance calibration: the blackbody's size in pixels at four distances
    // (bb1 nearest, decreasing) and the face temperature read there (t1..t4).
    void SetDistanceCorrection(int bb1, int bb2, int bb3, int bb4, float t1, float t2, float t3,
                               float t4);
    // Temperature correction for a blackbody of size s pixels.
    float GetDistanceCorrection(int s) const;

    // Locates the blackbody (automatically in the whole image, or inside area
    // when manual) and corrects raw (width x height values) in place by the
    // filtered offset, which is returned in *offset. *rect is the blackbody
    // area when found (area itself in manual mode). True when found; manual
    // mode always finds. minTemp..maxTemp is the active range, refTemp the
    // blackbody's temperature.
    bool Detect(uint16_t* raw, int width, int height, float minTemp, float maxTemp, float refTemp,
                pv::Rect* rect, int* offset, bool manual, const pv::Rect& area);

    // Shifts raw toward the level target should read, measured over measure
    // (clipped to the image); returns the offset applied. Without a usable
    // range (maxTemp not above minTemp) nothing is changed and 0 returned.
    int ApplyOffset(uint16_t* raw, int width, int height, const pv::Rect& measure, float minTemp,
                    float maxTemp, float target, bool found);
    // Enters one measured difference into the history and returns the new
    // smoothed offset.
    int FilterOffset(int d, bool found);

    // Read by tests and the debug overlay.
    bool IsTracking() const { return m_bTracking != 0; }
    int GetConfirmCount() const { return m_nConfirmCount; }
    int GetSmoothedOffset() const { return m_nSmoothedOffset; }
    pv::Point GetCenter() const { return {m_nCenterX, m_nCenterY}; }
    int GetSize() const { return m_nSizeX; }
    const pv::Rect& GetMeasureRect() const { return m_rcMeasure; }

private:
    struct Candidate {
        int x;
        int y;
    };
    struct Match {
        bool found = false;
        int x = 0;
        int y = 0;
        int sx = 0;
        int sy = 0;
    };

    Match Search(const uint16_t* raw, int width, int height, const pv::Rect& area);
    void AddCandidate(const uint16_t* raw, int width, int height, int x, int y, int c,
                      std::vector<Candidate>& list) const;
    Match Verify(const uint16_t* raw, int width, int height,
                 const std::vector<Candidate>& list) const;
    void BuildPattern(const uint16_t* raw, int width, int height, int x, int y, int size);
    Match LocalMatch(const uint16_t* raw, int width, int height, int window) const;
    pv::Point FindManual(const uint16_t* raw, int width, int height, const pv::Rect& area) const;

    // Grows the region of raw values near the centre's; false when its window
    // or the resulting square does not lie inside the image.
    bool GrowRegion(const uint16_t* raw, int width, int height, int x, int y, int nx, int ny,
                    int refX, int refY, Match& out) const;
    // Stores a grown region, builds its pattern and reference mean; false
    // (nothing stored) when its square does not fit the image.
    bool Lock(const uint16_t* raw, int width, int height, const Match& grown);
    // Codes of the pattern square around (x, y) with the stored size.
    void PatternCodes(const uint16_t* raw, int width, int height, int x, int y, int size,
                      std::vector<int>& codes) const;

    int m_nOffsetHistory[kHistoryLength] = {};  // oldest first
    int m_nSmoothedOffset = 0;
    int m_nDelayIn = 0;
    int m_nDelayOut = 0;
    int m_bPrevFound = 0;
    int m_nCenterX = 0;
    int m_nCenterY = 0;
    int m_nSizeX = 0;
    int m_nSizeY = 0;
    int m_nRefMean = 0;  // 2 x 2 raw mean up-left of the centre when last confirmed
    int m_bTracking = 0;
    int m_nConfirmCount = 0;  // 0..6
    int m_bReacquire = 0;
    int m_nMissCount = 0;
    std::unique_ptr<int[]> m_pPattern;
    int m_nPatternCount = 0;
    std::vector<uint16_t> m_box;  // the full search's box image, kept for the next one
    pv::Rect m_rcMeasure{0, 0, 0, 0};
    int m_nSizeHigh = 17;
    int m_nSizeLow = 11;
    float m_fSlope1 = 0.038125f;
    float m_fIntercept1 = -1.508125f;
    float m_fSlope2 = 0.1066667f;
    float m_fIntercept2 = -2.67333f;
    float m_fSlope3 = 0.26667f;
    float m_fIntercept3 = -4.43333f;
    int m_bRangeMissing = 0;  // the skipped correction has been logged
};

// Bilinear resize of a 16-bit image; results are cut to 0..0x3FFF.
void ResizeBilinear(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst, int dstWidth,
                    int dstHeight);

// The blackbody slot (slot 2) of the ROI manager as the blackbody step uses
// it; the camera manager implements it over CROIManager and SetConfigROI. The
// step also writes the slot's fields through GetSlot(), so the caller keeps
// the slot consistent with the UI thread (holds its lock) for the whole step.
class IBlackBodySlot {
public:
    virtual ~IBlackBodySlot() = default;
    virtual STRUCT_ROI_ITEM& GetSlot() = 0;
    // CROIManager::SetRoiRect of the slot with these image corners.
    virtual void SetRoiRect(const pv::Rect& corners) = 0;
    // CCameraManager::SetConfigROI of the slot.
    virtual bool SendSlot() = 0;
    // CROIManager::ResetROI of the slot.
    virtual void ResetSlot() = 0;
};

// What the camera manager hands its blackbody step each frame.
struct STRUCT_BB_STEP_INPUT {
    int nWidth = 0;  // thermal image
    int nHeight = 0;
    float fMinTemp = 0.0f;  // active range (m_ranges[tempMode])
    float fMaxTemp = 0.0f;
    float fRefTemp = 0.0f;  // BLACKBODY_TEMP + BB_OFFSET_VALUE
    bool bAuto = true;      // m_bAutoBBDetect
    uint32_t nFrameCount = 0;
    int nStatus = BBAD_DETECTING;  // m_nBBADStatus before the step
    int bAreaSet = 0;              // m_bBBAreaSet before the step
};

struct STRUCT_BB_STEP_RESULT {
    int nStatus = BBAD_DETECTING;  // new m_nBBADStatus
    int bAreaSet = 0;              // new m_bBBAreaSet
    bool bOffsetValid = false;     // write nOffset into the record's nBBRawOffset
    int nOffset = 0;
};

// The body of CCameraManager::ProcessBlackBody (models with a blackbody):
// detection, the status and its log lines, the default area after 50 frames,
// and keeping the slot on the blackbody. Processing thread only.
STRUCT_BB_STEP_RESULT RunBlackBodyStep(CBlackBodyDetector& detector, uint16_t* raw,
                                       const STRUCT_BB_STEP_INPUT& in, IBlackBodySlot& slot);
