// The lenient receiver GetIRImages: every camera generation, 8-bit frames
// of the older ones, the older camera information layout, and the mean
// frame of each current frame.
#include <cstring>
#include <mutex>

#include "camlink/FrameSteps.h"
#include "camlink/Measure.h"
#include "camlink/Messages.h"
#include "camlink/Receive.h"
#include "camlink/Slots.h"
#include "platform/os/debug.h"
#include "platform/os/format.h"

namespace irvex {
namespace {

// Pixels of a frame of the record's generation (one byte each in an 8-bit
// frame); -1 when the sensor or resolution code is not of the generation.
int64_t GenerationPixels(const IRF_IR_CAM_INFO_T& info) {
    if (info.infoVersion >= 0x20) {
        switch (info.sensorCode) {
            case 0x20:
                return IRF_FRAME_WORDS_384;
            case 0x21:
                return IRF_FRAME_WORDS_640;
            default:
                return -1;
        }
    }
    if (info.infoVersion >= 0x11)
        return info.sensorCode == 1 ? IRF_FRAME_WORDS_640 : -1;
    if (info.sensorCode != 0)
        return -1;
    switch (info.resolutionCode) {
        case 0:
            return IRF_FRAME_PIXELS_320;
        case 1:
            return IRF_FRAME_PIXELS_384;
        default:
            return 0;
    }
}

// A payload that the caller's image cannot take: read and dropped, so the
// next receive starts on the next message. -1004, or the read's failure.
int16_t SkipTooLarge(IRF_SOCKET_T sock, uint32_t n, Staging& staging) {
    uint8_t scrap[4096];
    while (n > 0) {
        const uint32_t part = n < sizeof(scrap) ? n : sizeof(scrap);
        const int16_t status = RecvExact(sock, scrap, part, staging);
        if (status != IRF_OK)
            return status;
        n -= part;
    }
    return IRF_ERR_IMAGE_TOO_SMALL;
}

// Block bytes that move from the older layout to the current one.
struct Moved {
    uint8_t to;
    uint8_t from;
    uint8_t width;
};
constexpr Moved kMoved[] = {
    {0, 0, 4},   {4, 4, 1},    {6, 11, 1},  {8, 5, 1},   {9, 6, 1},   {10, 7, 2},
    {12, 9, 2},  {14, 12, 12}, {26, 24, 1}, {27, 25, 1}, {28, 26, 2}, {31, 28, 4},
    {35, 32, 4}, {39, 36, 4},  {43, 40, 4}, {47, 44, 1}, {48, 45, 1}, {49, 46, 2},
    {51, 48, 1}, {52, 49, 1},  {53, 50, 2}, {55, 53, 8}, {71, 65, 1},
};
// Single bytes of the older layout that become u16 fields.
constexpr Moved kWidened[] = {
    {63, 61, 2}, {65, 62, 2}, {67, 63, 2}, {69, 64, 2},
    {72, 66, 2}, {74, 67, 2}, {76, 68, 2}, {78, 69, 2},
};

// Information version 0x10 and below: the block in the current layout,
// built from a copy of it as received. Bytes not moved stay as received.
void ConvertOlderInformation(IRF_IR_CAM_INFO_T* info) {
    uint8_t older[IRF_CAM_INFO_BYTES];
    std::memcpy(older, info, sizeof(older));
    uint8_t* current = reinterpret_cast<uint8_t*>(info);
    for (const Moved& m : kMoved)
        std::memcpy(current + m.to, older + m.from, m.width);
    for (const Moved& m : kWidened)
        PutU16(current + m.to, older[m.from]);
    const bool oldest = older[4] <= 10;
    current[5] = 0;  // these generations have a sensor code of 0
    current[7] = oldest ? 0 : older[52];
    if (oldest)
        PutU16(current + 128, 0x0100);
}

int16_t ReceiveInformation(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data, int64_t payload,
                           Staging& staging) {
    if (payload < 0 || payload > IRF_CAM_INFO_BYTES)
        return IRF_ERR_LENGTH;
    // Bytes beyond a short block keep what the record held.
    IRF_IR_CAM_INFO_T block = data->camInfo;
    const int16_t status = RecvExact(sock, &block, static_cast<uint32_t>(payload), staging);
    if (status != IRF_OK)
        return status;
    data->camInfo = block;
    IRF_IR_CAM_INFO_T& info = data->camInfo;
    if (info.infoVersion <= 0x10)
        ConvertOlderInformation(&info);
    int number = -1;
    {
        std::lock_guard<std::mutex> guard(SlotLock());
        ReleaseSlot(OwnerOfSocket(sock));
        // Older generations measure without a slot.
        if (info.infoVersion >= 0x21)
            number = BindSlot(OwnerOfSocket(sock), info);
    }
    CamDataSlot* slot = SlotByNumber(number);
    if (info.infoVersion >= 0x21)
        data->rangeMask = IRF_InfoU16(&info, IRF_INFO_RANGE_MASK);
    data->slotIndex = number;
    data->slot = slot;
    data->meanFrame = slot != nullptr ? slot->meanFrame : nullptr;
    data->msgKind = IRF_KIND_CAMERA_INFO;
    return IRF_OK;
}

int16_t ReceiveFrame(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data, int64_t payload,
                     Staging& staging) {
    const IRF_IR_CAM_INFO_T& info = data->camInfo;
    const int64_t pixels = GenerationPixels(info);
    if (pixels < 0)
        return IRF_ERR_SENSOR;
    if (payload < 0 || payload > 2 * pixels)
        return IRF_ERR_LENGTH;
    const uint32_t n = static_cast<uint32_t>(payload);
    const bool fits = n <= 2ull * data->imageWords;
    if (data->imageWords < pixels) {
        pv::DebugOutput(pv::StrFormat("Invalid raw data buffer size [%d:%d]\r\n",
                                      static_cast<int>(data->imageWords),
                                      static_cast<int>(pixels)));
    }
    if (info.infoVersion < 0x21) {
        if (!fits)
            return SkipTooLarge(sock, n, staging);
        const int16_t status = RecvExact(sock, data->image, n, staging);
        if (status != IRF_OK)
            return status;
        data->msgKind = IRF_KIND_FRAME;
        return IRF_OK;
    }
    CamDataSlot* slot = data->slot;
    if (slot == nullptr)
        return IRF_ERR_HANDLE;
    const int16_t status = RecvExact(sock, slot->receiveBuffer, n, staging);
    if (status != IRF_OK)
        return status;
    if (!fits)
        return IRF_ERR_IMAGE_TOO_SMALL;
    if (data->offsetShift == 1) {
        if (ShiftRange(data, slot) == nullptr)
            return IRF_ERR_SENSOR;
        // A telemetry row of unknown layout is left as it came.
        ShiftFrameOffset(data, slot);
    }
    std::memcpy(data->image, slot->receiveBuffer, n);
    const SensorSize size = SensorGeometry(info.sensorCode);
    Mean3x3(slot->receiveBuffer, slot->meanFrame, slot->sumBuffer, size.width, size.height);
    data->msgKind = IRF_KIND_FRAME;
    return IRF_OK;
}

int16_t ReceiveFrame8(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data, int64_t payload,
                      Staging& staging) {
    const IRF_IR_CAM_INFO_T& info = data->camInfo;
    if (info.infoVersion >= 0x20)
        return IRF_ERR_UNSUPPORTED;
    const int64_t pixels = GenerationPixels(info);
    if (pixels < 0)
        return IRF_ERR_SENSOR;
    if (payload < 0 || payload > pixels)
        return IRF_ERR_LENGTH;
    const uint32_t n = static_cast<uint32_t>(payload);
    if (n > 2ull * data->imageWords)
        return SkipTooLarge(sock, n, staging);
    const int16_t status = RecvExact(sock, data->image, n, staging);
    if (status != IRF_OK)
        return status;
    data->msgKind = IRF_KIND_FRAME8;
    return IRF_OK;
}

}  // namespace

}  // namespace irvex

using namespace irvex;

extern "C" IRVEX_API int16_t GetIRImages(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                         IRF_IR_CAM_DATA_T* data) {
    MessageHeader header;
    int16_t status = BeginReceive(sock, timer, data, &header);
    if (status != IRF_OK)
        return status;
    Staging staging = StagingOf(data);
    switch (header.type) {
        case IRF_PKT_FRAME:
            return ReceiveFrame(sock, data, header.payload, staging);
        case IRF_PKT_CAMERA_INFO:
            return ReceiveInformation(sock, data, header.payload, staging);
        case IRF_PKT_FRAME8:
            return ReceiveFrame8(sock, data, header.payload, staging);
        default:
            status = ReceiveCommonMessage(sock, data, header, staging);
            if (status == IRF_ERR_UNSUPPORTED)
                pv::DebugOutput(pv::StrFormat("Not support packet type [%04X]\r\n", header.type));
            return status;
    }
}
