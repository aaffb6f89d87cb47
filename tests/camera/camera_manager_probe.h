// Test and benchmark access to the camera manager: stand-in region-of-interest
// slots, and a probe that drives single pipeline steps on a frame of its own
// without a camera.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/RoiItem.h"
#include "core/thread/Section.h"

// The twenty slots as the region-of-interest manager keeps them, without
// screen geometry: enough for the camera manager's set-up and pipeline.
class FakeRoiSlots : public IRoiSlots {
public:
    explicit FakeRoiSlots(CCameraManager* manager = nullptr) : m_pManager(manager) {
        for (int i = 0; i < kRoiSlotCount; ++i)
            m_items[i].m_nIndex = i;
    }
    void SetManager(CCameraManager* manager) { m_pManager = manager; }

    ILock* GetLock() override { return &m_lock; }
    int AddRoi(int kind, const std::string& name, uint32_t colour, int slot, int left, int top,
               int right, int bottom) override {
        if (kind != kRoiKindFrame)
            return -1;
        (void)slot;
        STRUCT_ROI_ITEM& item = m_items[kFrameRoiSlot];
        item.m_bUsed = 1;
        item.m_nType = 2;
        item.m_strName = name;
        item.m_clrColor = colour;
        item.m_nPointCount = 8;
        SetRoiRect(kFrameRoiSlot, left, top, right, bottom);
        ++m_nAdds;
        if (!m_pManager || !m_pManager->SetConfigROI(&item)) {
            ResetROI(kFrameRoiSlot);
            return -1;
        }
        return kFrameRoiSlot;
    }
    STRUCT_ROI_ITEM* FindSlot(int slot) override {
        return slot >= 0 && slot < kRoiSlotCount ? &m_items[slot] : nullptr;
    }
    void SetRoiRect(int slot, int left, int top, int right, int bottom) override {
        STRUCT_ROI_ITEM* item = FindSlot(slot);
        if (!item)
            return;
        item->m_rcCorners = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)};
        item->m_rcImage = item->m_rcCorners;
    }
    void ResetROI(int slot) override {
        STRUCT_ROI_ITEM* item = FindSlot(slot);
        if (!item)
            return;
        const int index = item->m_nIndex;
        *item = STRUCT_ROI_ITEM{};
        item->m_nIndex = index;
    }

    int m_nAdds = 0;

private:
    CCameraManager* m_pManager;
    CSection m_lock;
    STRUCT_ROI_ITEM m_items[kRoiSlotCount];
};

// Reaches the manager's pipeline state and private steps.
class CCameraManagerProbe {
public:
    explicit CCameraManagerProbe(CCameraManager& manager) : m(manager) {}

    // Makes a manager without a camera ready for single steps: a record of
    // the image size, an image-processing object, the NORMAL and HIGH ranges,
    // raw and smoothing buffers, and `frame` as the frame being written.
    void SetUpOffline(STRUCT_CAMERA_RECORD& record, int width, int height, STRUCT_IR_FRAME* frame) {
        record.viewFever.nImageWidth = width;
        record.viewFever.nImageHeight = height;
        record.imageConfig.nCameraTempMode = 0;
        m.m_pCameraRecord = &record;
        m.m_bConnected = 1;
        __thermal_camera_isp_initial_configuration__ config{};
        config.nImageWidth = width;
        config.nImageHeight = height;
        IspResult result = ISP_NONE;
        m.m_pIspObject = DIDER_CreateObject(&config, &result);
        __thermal_camera_isp_sdk_palette_config_param__ palette{1, 0, 32};
        DIDER_SetPalette(m.m_pIspObject, &palette);
        m.m_ranges[0] = {-20.0f, 120.0f, 2000, 14000};
        m.m_ranges[1] = {0.0f, 650.0f, 2000, 14000};
        m.m_nRangeMask = 3;
        for (int i = 0; i < kRawBufferCount; ++i) {
            m.m_pRawBuffers[i] = std::make_unique<STRUCT_RAW_BUFFER>(i);
            m.m_queueFreeRaw.Push(m.m_pRawBuffers[i].get());
        }
        m.m_pBlurWeights = std::make_unique<float[]>(kIrFrameElements);
        m.m_pBlurIntegral =
            std::make_unique<double[]>((kIrFrameMaxWidth + 1) * (kIrFrameMaxHeight + 1));
        m.m_pWriteFrame = frame;
    }
    // Undoes SetUpOffline's object and link flag.
    void TearDownOffline() {
        m.m_pWriteFrame = nullptr;
        if (void* object = m.m_pIspObject.exchange(nullptr))
            DIDER_DeleteObject(object);
        m.m_bConnected = 0;
    }

    void* IspObject() { return m.m_pIspObject; }
    void SetRange(int mode, STRUCT_TEMP_RANGE range) { m.m_ranges[mode] = range; }
    void SetWriteFrame(STRUCT_IR_FRAME* frame) { m.m_pWriteFrame = frame; }

    // The raw queues and one whole pass of the processing thread.
    STRUCT_RAW_BUFFER* TakeFreeRaw() { return m.PopFreeRawBuffer(); }
    void QueueFilled(STRUCT_RAW_BUFFER* raw) { m.m_queueFilledRaw.Push(raw); }
    void ReturnRaw(STRUCT_RAW_BUFFER* raw) { m.m_queueFreeRaw.Push(raw); }
    void ProcessFrame() { m.ProcessFrame(); }
    size_t FreeRawCount() const { return m.m_queueFreeRaw.Size(); }
    size_t FilledRawCount() const { return m.m_queueFilledRaw.Size(); }

    // Private steps and state.
    void Smooth() { m.Smooth(); }
    void CountFrameRate() { m.CountFrameRate(); }
    void CopyBlackBodyRect() { m.CopyBlackBodyRect(); }
    STRUCT_TARGET_INFO* Targets() { return m.m_targets; }
    int& TargetCount() { return m.m_nTargetCount; }
    void SetFrameCount(uint32_t n) { m.m_nFrameCount = n; }
    int BlurLevel() const { return m.m_nBlurLevel; }
    bool BlurActive() const { return m.m_bBlurActive != 0; }
    std::vector<CCountedPtr<STRUCT_TEMP_ITEM>>& TempList() { return m.m_vTempList; }
    int IsothermCount() const { return m.m_nIsothermCount; }

private:
    CCameraManager& m;
};

// A manager's pipeline without a camera for the lifetime of the object, on a
// frame of its own.
class OfflinePipeline {
public:
    OfflinePipeline(CCameraManager& manager, STRUCT_CAMERA_RECORD& record, int width = 640,
                    int height = 480)
        : probe(manager), m_frame(std::make_unique<STRUCT_IR_FRAME>()) {
        probe.SetUpOffline(record, width, height, m_frame.get());
    }
    ~OfflinePipeline() { probe.TearDownOffline(); }

    STRUCT_IR_FRAME& Frame() { return *m_frame; }

    CCameraManagerProbe probe;

private:
    std::unique_ptr<STRUCT_IR_FRAME> m_frame;
};
