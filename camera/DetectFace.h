// Finds the faces of people in the thermal image: learns the scene's
// background, marks the pixels that differ from it, checks each warm region
// for a head shape, fits a face rectangle at its top and measures the hottest
// part of the face.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "camera/BlobEx.h"
#include "camera/FrameRecords.h"
#include "camera/Kcv.h"
#include "core/thread/Section.h"
#include "platform/os/geometry.h"

class CConfigIni;
struct STRUCT_CAMERA_RECORD;

// One candidate: a warm region and the face found at its top.
struct STRUCT_IR_OBJECT {
    int32_t nBlob;    // index into the first labeller's collected regions
    pv::Rect rcFace;  // region bounds until the head fit replaces them
    pv::Rect rcBody;
    float fTemp;
};
static_assert(sizeof(STRUCT_IR_OBJECT) == 40);

// Learning history of one pixel: up to ten levels it keeps coming back to.
constexpr int kMaxModes = 10;
struct STRUCT_PIXEL_HISTORY {
    int32_t nModes;
    int32_t nLevel[kMaxModes];
    int32_t nHits[kMaxModes];
    int32_t nSum[kMaxModes];
    int32_t bStable;  // no unmatched level for more than 3 s
    uint32_t dwTick;  // tick of the last unmatched level
    int32_t nLast;
};
static_assert(sizeof(STRUCT_PIXEL_HISTORY) == 136);

// The Config.ini values the detector runs with.
struct STRUCT_DETECT_CONFIG {
    float fUpdateFrame = 0.001f;  // background learning rate
    int nRadiusOffsetX = 30;      // detection ellipse beyond the image edges
    int nRadiusOffsetY = 20;
    float fIgnoreWidthRatio = 0.30f;  // faces this share of the image or larger are dropped
    float fIgnoreHeightRatio = 0.45f;
    int nNoAddBakc = 0;  // 1: the background stays as learned

    static STRUCT_DETECT_CONFIG FromConfig(const CConfigIni& ini);
    // From the program's Config.ini.
    static STRUCT_DETECT_CONFIG FromConfigIni();
};

// Detector states (m_nState).
constexpr int kDetectConstructed = 0;
constexpr int kDetectLearning = 1;
constexpr int kDetectReady = 3;

// Temperatures as bytes: one level is 0.2 degrees.
inline uint8_t TempLevel(float temp) {
    float v = temp * 5.0f;
    v = v >= 0.0f ? v : 0.0f;  // negative or not a number
    v = v < 255.0f ? v : 255.0f;
    return static_cast<uint8_t>(static_cast<int>(v));
}

// Threads: Detect runs on the processing thread, SetImageSize on the thread
// that handles the connect notification. m_lock guards everything but the
// atomics below; whoever fills the level image, calls Detect and copies the
// results holds GetLock() across that whole sequence, so a rebuild by
// SetImageSize waits for the frame to finish and never frees its buffers.
class CDetectFace {
public:
    // Reads its settings from Config.ini.
    CDetectFace();
    explicit CDetectFace(const STRUCT_DETECT_CONFIG& config,
                         std::function<uint32_t()> tickSource = nullptr);
    ~CDetectFace();
    CDetectFace(const CDetectFace&) = delete;
    CDetectFace& operator=(const CDetectFace&) = delete;

    // Sizes the detector for the thermal image (width x height) and rebuilds
    // it; the next Detect learns the background anew. False for an image
    // smaller than 20 x 20 or when the labellers cannot be set up (the
    // detector is then released and finds nothing).
    bool SetImageSize(int width, int height, int realWidth, int realHeight,
                      STRUCT_CAMERA_RECORD* record);
    bool Init();
    void Release();

    // Level bytes of a whole width x height image.
    void TempToLevel(const float* temp, uint8_t* level) const;
    // Finds the targets of one frame from its temperatures and the level image
    // (GetLevel(), filled by the caller); returns their number.
    int Detect(const float* temp, const pv::Rect& area);

    ILock* GetLock() { return &m_lock; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // width x height bytes each; null before SetImageSize.
    uint8_t* GetLevel() { return m_pLevel.get(); }
    const uint8_t* GetForeground() const { return m_pForeground.get(); }
    // The background model (sum / count as 8 bits) into dst, width x height.
    void GetBackground(uint8_t* dst);
    int GetTargetCount() const { return m_nTargetCount; }
    // All kMaxTargets entries; the first GetTargetCount() are this frame's.
    const STRUCT_TARGET_INFO* GetTargets() const { return m_targets; }
    // The last Detect's candidates: one per accepted region, after the size
    // check and split, and the final list (before the temperature threshold).
    const std::vector<STRUCT_IR_OBJECT>& GetBlobObjects() const { return m_objectsBlob; }
    const std::vector<STRUCT_IR_OBJECT>& GetSizedObjects() const { return m_objectsSized; }
    const std::vector<STRUCT_IR_OBJECT>& GetObjects() const { return m_objects; }

    // Set by the UI thread to relearn the background; cleared by Detect.
    std::atomic<int> m_bReset{0};
    // kDetectConstructed, kDetectLearning or kDetectReady; read by other threads.
    std::atomic<int> m_nState{kDetectConstructed};
    // Shown by the live view's debug display.
    std::atomic<int> m_nBgPeak{0};
    std::atomic<int> m_nCurPeak{0};
    std::atomic<int> m_nFgThreshold{0};
    std::atomic<float> m_fHeatLow{0.0f};
    std::atomic<float> m_fHeatHigh{0.0f};

private:
    uint32_t Now() const;
    void ClearHistories(uint32_t now);
    // One learning step; returns true when learning has ended.
    bool Learn(uint32_t now);
    void FindForeground(const pv::Rect& area);
    void CollectBlobs(const pv::Rect& area);
    void BlobMask(int blob);

    static bool IsCoveredBy(const pv::Rect& r, const pv::Rect& b);
    int HeatCheck(const pv::Rect& rect, const uint8_t* mask, const uint8_t* levels, float low,
                  float high) const;
    float HotMean(const pv::Rect& rect, const uint8_t* levels, const uint8_t* mask) const;
    bool FitHead(const uint8_t* foreground, const uint8_t* blobMask, pv::Rect& rect);
    bool HeadContourCheck(const uint8_t* image, const pv::Rect& rect);
    void SplitObject(int index, const pv::Rect& rect, const uint8_t* blobMask);
    bool HeadSearch(const uint8_t* levels, const uint8_t* blobMask, pv::Rect& out,
                    float temperature, const pv::Rect& face, const pv::Rect& body);
    bool IsInsideDetectionArea(const pv::Rect& rect) const;

    STRUCT_DETECT_CONFIG m_config;
    std::function<uint32_t()> m_tickSource;
    CSection m_lock;

    int m_nRealWidth = 0;
    int m_nRealHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFrames = 0;
    std::vector<STRUCT_IR_OBJECT> m_objects;
    std::vector<STRUCT_IR_OBJECT> m_objectsSized;
    std::vector<STRUCT_IR_OBJECT> m_objectsBlob;
    std::vector<STRUCT_IR_OBJECT> m_objectsExtra;  // second heads, appended after the head step
    CBlobEx m_blob;                                // whole regions
    CBlobEx m_blobHead;                            // head-level work
    CKcv m_kcv;
    std::unique_ptr<float[]> m_pTemp;
    std::unique_ptr<uint8_t[]> m_pForeground;
    std::unique_ptr<uint8_t[]> m_pLevel;
    std::unique_ptr<uint8_t[]> m_pBlobMask;
    int m_nMaskBlob = -1;                    // region m_pBlobMask holds, -1 none
    pv::Rect m_rcMaskTouched{};              // the only part of m_pBlobMask not 0
    std::unique_ptr<uint8_t[]> m_pHeadMask;  // bodies of this frame's targets
    std::unique_ptr<uint8_t[]> m_pSearch;
    pv::Rect m_rcSearchTouched{};  // the only part of m_pSearch not 0 (right, bottom exclusive)
    std::unique_ptr<uint8_t[]> m_pBackground;
    std::unique_ptr<STRUCT_PIXEL_HISTORY[]> m_pHistory;
    uint32_t m_dwLearnStart = 0;
    int m_nTargetCount = 0;
    STRUCT_TARGET_INFO m_targets[kMaxTargets];
    float m_fAxisX = 0.0f;
    float m_fAxisY = 0.0f;
    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;
};
