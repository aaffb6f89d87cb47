// The processed thermal frame and its nested records, as they travel from the
// processing thread through CFrameBufferPool to the live view and the outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/clock.h"
#include "platform/os/geometry.h"

// Every thermal image buffer is sized for the largest sensor; the first
// width x height elements are used.
constexpr int kIrFrameMaxWidth = 640;
constexpr int kIrFrameMaxHeight = 481;
constexpr int kIrFrameElements = kIrFrameMaxWidth * kIrFrameMaxHeight;  // 307840
constexpr int kRoiStatsCount = 20;
constexpr int kMaxTargets = 30;
constexpr int kHistBins = 256;

// Statistics of one region of interest in one frame; slot j holds ROI index j.
struct STRUCT_ROI_STATS {
    int32_t bEnable = 0;
    int32_t nIndex = 0;
    float fMin = 0.0f;             // word 0 of the ISP statistics record
    float fMax = 0.0f;             // word 3
    float fAvg = 0.0f;             // word 6
    float fExtra = 0.0f;           // word 7 when the ROI item asks for it, else 0
    int32_t nMinX = 0, nMinY = 0;  // words 1, 2
    int32_t nMaxX = 0, nMaxY = 0;  // words 4, 5
    int32_t nValue = 0;            // word 8
    uint32_t dwTick = 0;           // GetTickCount() of the statistics step
    pv::LocalTime time{};          // local time of the statistics step
    uint8_t reserved[36] = {};
    uint32_t dwCreateTick = pv::GetTickCount();
    int32_t nCreateFlag = 1;
};
static_assert(sizeof(STRUCT_ROI_STATS) == 108);
static_assert(offsetof(STRUCT_ROI_STATS, dwCreateTick) == 100);

// One detected face.
struct STRUCT_TARGET_INFO {
    int32_t nLead = 1;
    pv::Rect rcFace{};   // thermal-image pixels
    pv::Rect rcBody{};   // the warm region the face was found in
    float fTemp = 0.0f;  // degrees Celsius, after list shift and compensation
    uint8_t reserved[12] = {};
    float fCompensation = 0.0f;  // added by the pixel-count step
    int32_t nPixelCount = 0;
};
static_assert(sizeof(STRUCT_TARGET_INFO) == 60);

// One processed thermal frame. The image buffers are part of the record, so a
// frame is about 7 MB: always allocate it on the heap. Copying a frame copies
// every buffer.
struct STRUCT_IR_FRAME {
    // Zeroes what the pipeline fills anew each frame; the measured image is
    // left alone (the pipeline clears it itself).
    void Clear();

    int32_t nIndex = 0;  // slot 0..4
    int32_t nReserved0 = 0;
    uint32_t dwStamp = 0;  // camera stamp from the telemetry row
    int32_t bIsotherm = 0;
    float pLevelTemp[kHistBins + 1] = {};
    float pDisplayTemp[kIrFrameElements] = {};
    float pMeasuredTemp[kIrFrameElements] = {};
    uint8_t pGrey[kIrFrameElements] = {};
    uint32_t pPaletted[kIrFrameElements] = {};
    uint32_t pIsotherm[kIrFrameElements] = {};  // valid when bIsotherm is set
    uint32_t pSpare[kIrFrameElements] = {};
    int32_t histConfig[3] = {0, 1, kHistBins};  // ROI index (0 = frame), 1, bins
    int32_t pHistCount[kHistBins] = {};
    float pHistTemp[kHistBins + 1] = {};
    int32_t nReserved1[3] = {};
    STRUCT_ROI_STATS roiStats[kRoiStatsCount];
    int32_t nTargetCount = 0;
    STRUCT_TARGET_INFO targets[kMaxTargets];  // ordered by left edge
    int32_t nTrailing[2] = {};
    uint8_t pBackground[kIrFrameElements] = {};  // detector background, 8 bits
    uint8_t pDetect[kIrFrameElements] = {};      // foreground, 255 = warm mover
    uint8_t pMask[kIrFrameElements] = {};        // cleared each frame, no data
};
