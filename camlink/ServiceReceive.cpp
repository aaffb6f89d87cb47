// The service receivers: system data, temperature table, update, FPGA
// register and EEPROM replies, each read straight from the socket.
#include <array>
#include <cstring>
#include <initializer_list>

#include "camlink/Messages.h"
#include "camlink/Receive.h"

namespace irvex {
namespace {

// Reads exactly what is asked for and never more: with no staging capacity
// RecvExact reads straight into each destination, so bytes of the next
// message stay in the socket for whichever receiver comes next.
class ExactReader {
public:
    int16_t Read(IRF_SOCKET_T sock, void* destination, uint32_t n) {
        return RecvExact(sock, destination, n, m_staging);
    }

private:
    uint8_t m_none = 0;
    uint32_t m_pending = 0;
    uint32_t m_offset = 0;
    Staging m_staging{&m_none, 0, &m_pending, &m_offset};
};

// Where the payload of an awaited reply type goes.
struct Target {
    uint16_t type;
    uint8_t* data;
    uint32_t size;
};

// What one message turned out to be.
enum class Got { kNothing, kAck, kNak, kReply, kOther };

struct Outcome {
    int16_t status = IRF_OK;
    Got got = Got::kNothing;
    uint16_t type = 0;  // of the message read
    uint16_t value1 = 0;
    uint16_t value2 = 0;
};

// Reads a payload of up to `size` bytes through a local buffer, so a read
// that fails part-way leaves the destination as it was.
int16_t ReadPayload(IRF_SOCKET_T sock, ExactReader& reader, int64_t payload, uint8_t* destination,
                    uint32_t size) {
    if (payload < 0 || payload > size)
        return IRF_ERR_LENGTH;
    std::array<uint8_t, IRF_EEPROM_BYTES> local;
    const uint32_t n = static_cast<uint32_t>(payload);
    const int16_t status = reader.Read(sock, local.data(), n);
    if (status == IRF_OK)
        std::memcpy(destination, local.data(), n);
    return status;
}

// One message of a service exchange. A NAK is recognised before the magic
// is checked. A wrong magic is answered with a NAK unless `timer` is NULL.
// `whole` takes a reply only at exactly its target's size.
Outcome ReadServiceMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, ExactReader& reader,
                           std::initializer_list<Target> targets, bool whole) {
    Outcome out;
    uint8_t header[IRF_HEADER_BYTES];
    out.status = reader.Read(sock, header, sizeof(header));
    if (out.status != IRF_OK)
        return out;
    out.type = GetU16(header + 8);
    const int64_t payload = static_cast<int64_t>(GetU32(header + 4)) - IRF_HEADER_BYTES;
    const bool nak = out.type == IRF_PKT_NAK;
    if (!nak && GetU32(header) != IRF_MAGIC) {
        if (timer != nullptr)
            SendCameraMessage(sock, timer, IR_CMD_NAK, 0x23, 1);
        out.status = IRF_ERR_MAGIC;
        return out;
    }
    if (nak || out.type == IRF_PKT_ACK) {
        uint8_t values[4] = {};
        out.status = ReadPayload(sock, reader, payload, values, sizeof(values));
        if (out.status != IRF_OK)
            return out;
        out.value1 = GetU16(values);
        out.value2 = GetU16(values + 2);
        out.got = nak ? Got::kNak : Got::kAck;
        out.status = nak ? IRF_NAK : IRF_OK;
        return out;
    }
    for (const Target& t : targets) {
        if (t.type != out.type)
            continue;
        if (whole && payload != t.size) {
            out.status = IRF_ERR_LENGTH;
            return out;
        }
        out.status = ReadPayload(sock, reader, payload, t.data, t.size);
        if (out.status == IRF_OK)
            out.got = Got::kReply;
        return out;
    }
    // Not ours: the payload stays in the stream, as with every refusal.
    out.got = Got::kOther;
    out.status = IRF_ERR_UNSUPPORTED;
    return out;
}

// A reply of one type into record->data, whose kind it sets; an
// acknowledgement or NAK only leaves its values.
template <typename Record>
int16_t ReadSingleReply(IRF_SOCKET_T sock, IRF_TIMER_T* timer, Record* record, uint16_t type,
                        int32_t kind) {
    if (record == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    // A kind left from an earlier reply would pass an acknowledgement off as one.
    record->kind = IRF_KIND_NONE;
    record->value1 = 0;
    record->value2 = 0;
    ExactReader reader;
    const Outcome o = ReadServiceMessage(sock, timer, reader,
                                         {{type, record->data, sizeof(record->data)}}, false);
    if (o.got == Got::kAck || o.got == Got::kNak) {
        record->value1 = o.value1;
        record->value2 = o.value2;
    } else if (o.got == Got::kReply) {
        record->kind = kind;
    }
    return o.status;
}

}  // namespace

}  // namespace irvex

using namespace irvex;

extern "C" {

IRVEX_API int16_t GetCamSysData(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_CAM_SYS_DATA_T* record) {
    return ReadSingleReply(sock, timer, record, IRF_PKT_SYSTEM_DATA, IRF_KIND_SYSTEM_DATA);
}

IRVEX_API int16_t GetCamTempTable(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                  IRF_CAM_TEMP_TABLE_T* record) {
    if (record == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    record->kind = IRF_KIND_NONE;
    ExactReader reader;
    for (;;) {
        record->value1 = 0;
        record->value2 = 0;
        const Outcome o = ReadServiceMessage(
            sock, timer, reader,
            {{IRF_PKT_TEMP_TABLE_1, record->firstHalf, IRF_TEMP_TABLE_HALF_BYTES},
             {IRF_PKT_TEMP_TABLE_2, record->secondHalf, IRF_TEMP_TABLE_HALF_BYTES}},
            false);
        if (o.got == Got::kAck || o.got == Got::kNak) {
            record->value1 = o.value1;
            record->value2 = o.value2;
        } else if (o.got == Got::kReply) {
            record->kind = IRF_KIND_TEMP_TABLE;
            if (o.type == IRF_PKT_TEMP_TABLE_1)
                continue;  // the second half follows
        }
        return o.status;
    }
}

IRVEX_API int16_t GetUpdateData(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_UPDATE_DATA_T* record) {
    if (record == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    record->kind = IRF_KIND_NONE;
    record->value1 = 0;
    record->value2 = 0;
    ExactReader reader;
    const Outcome o = ReadServiceMessage(
        sock, timer, reader, {{IRF_PKT_UPDATE_REPLY, record->data, IRF_UPDATE_REPLY_BYTES}}, false);
    if (o.got == Got::kAck || o.got == Got::kNak) {
        record->value1 = o.value1;
        record->value2 = o.value2;
        record->kind = o.got == Got::kAck ? IRF_KIND_ACK : IRF_KIND_NAK;
    } else if (o.got == Got::kReply) {
        record->kind = IRF_KIND_UPDATE_REPLY;
    }
    return o.status;
}

IRVEX_API int16_t GetFpgaRegData(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                 IRF_FPGA_REG_DATA_T* record) {
    return ReadSingleReply(sock, timer, record, IRF_PKT_FPGA_REG, IRF_KIND_FPGA_REG);
}

IRVEX_API int16_t RecvEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T*, uint8_t* image) {
    if (image == nullptr)
        return IRF_ERR_BUFFER;
    ExactReader reader;
    const Outcome o = ReadServiceMessage(sock, nullptr, reader,
                                         {{IRF_PKT_EEPROM, image, IRF_EEPROM_BYTES}}, true);
    // The caller reads matching points from the image: an acknowledgement
    // brings none.
    if (o.got == Got::kAck)
        return IRF_ERR_UNSUPPORTED;
    return o.status;
}

IRVEX_API int16_t GetError(int32_t, char* text) {
    return text != nullptr ? IRF_OK : IRF_ERR_BUFFER;
}

}  // extern "C"
