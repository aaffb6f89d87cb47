// Receiving from the camera: exact reads through the staging buffer and the
// dispatch of one message by type (DIDER_GetIRImages).
#include "camlink/Receive.h"

#include <cerrno>
#include <cstring>

#include "camlink/FrameSteps.h"
#include "camlink/Link.h"
#include "camlink/Messages.h"
#include "camlink/NetLog.h"
#include "camlink/Slots.h"
#include "platform/os/debug.h"
#include "platform/os/socket.h"

namespace irvex {

long RecvChunk(IRF_SOCKET_T sock, uint8_t* buffer, uint32_t capacity) {
    // Bytes already there need no wait; anything else takes the road below.
    if (sock >= 0) {
        const long waiting = pv::ReceiveWaiting(sock, buffer, capacity);
        if (waiting > 0)
            return waiting;
    }
    std::shared_ptr<LinkState> link = FindLink(sock);
    // No socket is a failed wait, as select reports it; poll would wait forever.
    if (sock < 0 || pv::WaitReadable(sock, -1) != pv::WaitResult::kReady) {
        const int error = sock < 0 ? EBADF : pv::LastSocketError();
        pv::DebugOutput("SELECT EVENT else\r\n");
        LogSocketError(error, "select:r");
        return -1;
    }
    const long n = pv::ReceiveSome(sock, buffer, capacity);
    if (n == 0) {
        // Our own disconnect woke us: that is no message from the camera.
        if (link && link->closing)
            return -1;
        WriteNetLog("recv", "The connection was closed by the camera.\r\n");
    }
    return n < 0 ? -1 : n;
}

int16_t RecvExact(IRF_SOCKET_T sock, void* destination, uint32_t n, Staging& staging) {
    if (destination == nullptr || staging.buffer == nullptr)
        return IRF_ERR_BUFFER;
    // Counters that point outside the buffer (a record not cleared) read nothing.
    if (*staging.pending > staging.capacity ||
        *staging.offset > staging.capacity - *staging.pending) {
        return IRF_ERR_BUFFER;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t need = n;
    if (*staging.pending > 0) {
        if (*staging.pending > need) {
            std::memcpy(out, staging.buffer + *staging.offset, need);
            *staging.offset += need;
            *staging.pending -= need;
            return IRF_OK;
        }
        std::memcpy(out, staging.buffer + *staging.offset, *staging.pending);
        out += *staging.pending;
        need -= *staging.pending;
        *staging.pending = 0;
        *staging.offset = 0;
    }
    while (need > 0) {
        // A read as long as what is missing cannot take bytes of the next
        // message, so it goes straight to the destination.
        const bool direct = need >= staging.capacity;
        uint8_t* target = direct ? out : staging.buffer;
        const long r = RecvChunk(sock, target, direct ? need : staging.capacity);
        if (r == 0)
            return IRF_ERR_CAMERA_CLOSED;
        if (r < 0)
            return IRF_ERR_SOCKET;
        const uint32_t got = static_cast<uint32_t>(r);
        if (direct) {
            out += got;
            need -= got;
        } else if (got > need) {
            std::memcpy(out, staging.buffer, need);
            *staging.offset = need;
            *staging.pending = got - need;
            need = 0;
        } else {
            std::memcpy(out, staging.buffer, got);
            out += got;
            need -= got;
        }
    }
    return IRF_OK;
}

int16_t BeginReceive(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_IR_CAM_DATA_T* data,
                     MessageHeader* header) {
    if (data == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    data->msgKind = IRF_KIND_NONE;
    if (data->image == nullptr || data->recvBuffer == nullptr)
        return IRF_ERR_BUFFER;
    Staging staging = StagingOf(data);
    uint8_t bytes[IRF_HEADER_BYTES];
    const int16_t status = RecvExact(sock, bytes, sizeof(bytes), staging);
    if (status != IRF_OK)
        return status;
    if (GetU32(bytes) != IRF_MAGIC) {
        SendCameraMessage(sock, timer, IR_CMD_NAK, 0x23, 1);
        return IRF_ERR_MAGIC;
    }
    header->type = GetU16(bytes + 8);
    header->payload = static_cast<int64_t>(GetU32(bytes + 4)) - IRF_HEADER_BYTES;
    return IRF_OK;
}

namespace {

// Reads a payload of exactly `size` bytes.
int16_t ReadFixed(IRF_SOCKET_T sock, int64_t payload, uint8_t* destination, uint32_t size,
                  Staging& staging) {
    if (payload != size)
        return IRF_ERR_LENGTH;
    return RecvExact(sock, destination, size, staging);
}

}  // namespace

int16_t ReceiveCommonMessage(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data,
                             const MessageHeader& header, Staging& staging) {
    switch (header.type) {
        case IRF_PKT_ACK:
        case IRF_PKT_NAK: {
            uint8_t values[4];
            const int16_t status = ReadFixed(sock, header.payload, values, sizeof(values), staging);
            if (status != IRF_OK)
                return status;
            data->ackValue1 = GetU16(values);
            data->ackValue2 = GetU16(values + 2);
            if (header.type == IRF_PKT_NAK) {
                data->msgKind = IRF_KIND_NAK;
                return IRF_NAK;
            }
            data->msgKind = IRF_KIND_ACK;
            return IRF_OK;
        }
        case IRF_PKT_SYSTEM_DATA: {
            uint8_t system[IRF_SYS_DATA_BYTES];
            const int16_t status = ReadFixed(sock, header.payload, system, sizeof(system), staging);
            if (status != IRF_OK)
                return status;
            data->sysDataValue = GetU32(system + 6);
            data->msgKind = IRF_KIND_SYSTEM_DATA;
            return IRF_OK;
        }
        case IRF_PKT_XA2: {
            uint8_t reply[24];
            const int16_t status = ReadFixed(sock, header.payload, reply, sizeof(reply), staging);
            if (status != IRF_OK)
                return status;
            data->replyValue = GetU32(reply);
            data->replyWord1 = GetU16(reply + 4);
            data->replyWord2 = GetU16(reply + 6);
            data->msgKind = IRF_KIND_REPLY_A2;
            return IRF_OK;
        }
        default:
            return IRF_ERR_UNSUPPORTED;
    }
}

namespace {

uint32_t FrameWords(uint8_t sensorCode) {
    switch (sensorCode) {
        case 0x20:
            return IRF_FRAME_WORDS_384;
        case 0x21:
            return IRF_FRAME_WORDS_640;
        default:
            return 0;
    }
}

int16_t ReceiveFrame(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data, Staging& staging,
                     int64_t payload) {
    const IRF_IR_CAM_INFO_T& info = data->camInfo;
    if (info.infoVersion < 0x20)
        return IRF_ERR_CAMERA_TOO_OLD;
    const uint32_t words = FrameWords(info.sensorCode);
    if (words == 0)
        return IRF_ERR_SENSOR;
    if (payload != 2 * static_cast<int64_t>(words))
        return IRF_ERR_LENGTH;
    CamDataSlot* slot = data->slot;
    if (slot == nullptr)
        return IRF_ERR_HANDLE;
    const bool steps =
        info.infoVersion >= 0x21 &&
        (data->offsetShift == 1 || data->filterMode == IRF_FILTER_MEAN3X3 ||
         data->filterMode == IRF_FILTER_MEDIAN_COLUMNS || data->filterMode == IRF_FILTER_MEDIAN3X3);
    if (!steps && data->imageWords >= words) {
        // No step works on the receive buffer: the frame goes straight to the
        // caller's image, one copy fewer.
        const int16_t status = RecvExact(sock, data->image, 2 * words, staging);
        if (status != IRF_OK)
            return status;
        std::memcpy(slot->lastFrame, data->image, 2 * words);
        data->msgKind = IRF_KIND_FRAME;
        return IRF_OK;
    }
    const int16_t status = RecvExact(sock, slot->receiveBuffer, 2 * words, staging);
    if (status != IRF_OK)
        return status;
    if (data->imageWords < words)
        return IRF_ERR_IMAGE_TOO_SMALL;
    std::memcpy(slot->lastFrame, slot->receiveBuffer, 2 * words);
    std::memcpy(data->image, slot->receiveBuffer, 2 * words);
    if (info.infoVersion >= 0x21) {
        if (data->offsetShift == 1) {
            const int16_t shifted = ShiftFrameOffset(data, slot);
            if (shifted != IRF_OK)
                return shifted;
        }
        int16_t filtered = IRF_OK;
        switch (data->filterMode) {
            case IRF_FILTER_MEAN3X3:
                filtered = FilterMean3x3(data, slot, data->image);
                break;
            case IRF_FILTER_MEDIAN_COLUMNS:
                filtered = FilterMedianColumns(data, slot, data->image);
                break;
            case IRF_FILTER_MEDIAN3X3:
                filtered = FilterMedian3x3(data, slot, data->image);
                break;
            default:
                break;
        }
        if (filtered != IRF_OK)
            return filtered;
    }
    data->msgKind = IRF_KIND_FRAME;
    return IRF_OK;
}

int16_t ReceiveCameraInfo(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data, Staging& staging) {
    uint8_t block[IRF_CAM_INFO_BYTES];
    const int16_t status = RecvExact(sock, block, sizeof(block), staging);
    if (status != IRF_OK)
        return status;
    std::memcpy(&data->camInfo, block, sizeof(block));
    const IRF_IR_CAM_INFO_T& info = data->camInfo;
    if (info.infoVersion < 0x20)
        return IRF_ERR_CAMERA_TOO_OLD;
    int number;
    {
        std::lock_guard<std::mutex> guard(SlotLock());
        ReleaseSlot(OwnerOfSocket(sock));
        number = BindSlot(OwnerOfSocket(sock), info);
    }
    CamDataSlot* slot = SlotByNumber(number);
    data->slotIndex = number;
    data->rangeMask = info.infoVersion >= 0x21 ? IRF_InfoU16(&info, IRF_INFO_RANGE_MASK) : 3u;
    data->slot = slot;
    data->meanFrame = slot != nullptr ? slot->meanFrame : nullptr;
    data->msgKind = IRF_KIND_CAMERA_INFO;
    return IRF_OK;
}

}  // namespace

}  // namespace irvex

using namespace irvex;

extern "C" IRVEX_API int16_t DIDER_GetIRImages(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                               IRF_IR_CAM_DATA_T* data) {
    MessageHeader header;
    const int16_t status = BeginReceive(sock, timer, data, &header);
    if (status != IRF_OK)
        return status;
    Staging staging = StagingOf(data);
    // Refused messages keep their payload in the stream.
    switch (header.type) {
        case IRF_PKT_FRAME:
            return ReceiveFrame(sock, data, staging, header.payload);
        case IRF_PKT_CAMERA_INFO:
            if (header.payload != IRF_CAM_INFO_BYTES)
                return IRF_ERR_LENGTH;
            return ReceiveCameraInfo(sock, data, staging);
        default:
            return ReceiveCommonMessage(sock, data, header, staging);
    }
}
