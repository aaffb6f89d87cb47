/*
 * Answers the camera's service requests with blocks of bytes, and supplies starting contents for
 * the system data and the temperature table. WellFormedRequest judges a message by its header
 * values, and ServiceReplies turns an accepted one into type and payload pairs in sending order.
 * ServiceReplies does not repeat those length checks, so it relies on the other having passed
 * first. What a reply says comes from the settings or the message itself, and no state is kept
 * between calls.
 */
#include "sim/services.h"

#include <algorithm>
#include <numeric>

#include "camlink/irvex.h"
#include "sim/wire.h"

namespace camsim {

namespace {

// Ties the simulator's numbers to those of camlink/irvex.h, so a change on one side alone stops
// the build.
static_assert(kTypeFrame8 == IRF_PKT_FRAME8 && kTypeSystemData == IRF_PKT_SYSTEM_DATA &&
              kTypeSystemDataRequest == IRF_PKT_X33 && kTypeTempTableRequest == IRF_PKT_X36 &&
              kTypeTempTable1 == IRF_PKT_TEMP_TABLE_1 && kTypeTempTable2 == IRF_PKT_TEMP_TABLE_2 &&
              kTypeUpdate == IRF_PKT_UPDATE && kTypeUpdateReply == IRF_PKT_UPDATE_REPLY &&
              kTypeFpgaRegister == IRF_PKT_FPGA_REG && kTypeRequestA1 == IRF_PKT_XA1 &&
              kTypeReplyA2 == IRF_PKT_XA2);
static_assert(kSystemDataBytes == IRF_SYS_DATA_BYTES &&
              kTempTableHalfBytes == IRF_TEMP_TABLE_HALF_BYTES &&
              kUpdateBlockBytes == IRF_UPDATE_BLOCK_BYTES &&
              kUpdateReplyBytes == IRF_UPDATE_REPLY_BYTES &&
              kFpgaReplyBytes == IRF_FPGA_REPLY_BYTES);

// The value takes bytes 6 to 9 of the block, an offset that is not a multiple of four.
constexpr size_t kSystemDataValueAt = 6;

}  // namespace

std::array<uint8_t, kSystemDataBytes> DefaultSystemData(uint32_t value) {
    std::array<uint8_t, kSystemDataBytes> data{};
    wire::PutU32(&data[kSystemDataValueAt], value);
    return data;
}

// Both halves are ramps of 16-bit words in steps of 12, the first from 2000 and the second from
// 14336: word 10 is 2120 in one and 14456 in the other.
std::vector<uint8_t> DefaultTempTable() {
    std::vector<uint8_t> table(2 * kTempTableHalfBytes);
    const size_t words = kTempTableHalfBytes / 2;
    for (size_t k = 0; k < words; ++k) {
        wire::PutU16(&table[2 * k], static_cast<uint16_t>(2000 + 12 * k));
        wire::PutU16(&table[kTempTableHalfBytes + 2 * k], static_cast<uint16_t>(14336 + 12 * k));
    }
    return table;
}

namespace wire {

// length counts the header too, so a request without payload has exactly kHeaderBytes.
bool WellFormedRequest(uint32_t magic, uint32_t length, uint16_t type) {
    switch (type) {
        case kTypeInfoRequest:
        case kTypeEepromRequest:
        case kTypeStreamStart:
        case kTypeSystemDataRequest:
        case kTypeTempTableRequest:
        case kTypeRequestA1:
            return magic == kMagic && length == kHeaderBytes;
        case kTypeEepromWrite:
            return magic == kMagic && length == kHeaderBytes + kEepromBytes;
        // These two carry the caller's first word in place of the magic.
        case kTypeUpdate:
            return length == kHeaderBytes + kUpdateBlockBytes;
        case kTypeFpgaRegister:
            return length == kHeaderBytes + 8;
        default:
            return true;
    }
}

// length must be at least kHeaderBytes: below that, the subtraction for payloadBytes would wrap to
// a huge size.
std::vector<Reply> ServiceReplies(const Settings& settings, const uint8_t* message,
                                  uint32_t length) {
    const uint16_t type = GetU16(message + 8);
    const uint8_t* payload = message + kHeaderBytes;
    const size_t payloadBytes = length - kHeaderBytes;
    switch (type) {
        case kTypeSystemDataRequest:
            return {{kTypeSystemData, {settings.systemData.begin(), settings.systemData.end()}}};
        case kTypeTempTableRequest: {
            std::vector<uint8_t> table = settings.tempTable;
            // The settings' table may have another size; cutting it or padding it with zeros keeps
            // middle in range and both replies at full length.
            table.resize(2 * kTempTableHalfBytes, 0);
            const auto middle = table.begin() + kTempTableHalfBytes;
            return {{kTypeTempTable1, {table.begin(), middle}},
                    {kTypeTempTable2, {middle, table.end()}}};
        }
        case kTypeUpdate: {
            // The reply echoes the caller's first word and accounts for the block:
            // its byte sum, its length and status 0 (taken).
            std::vector<uint8_t> reply(kUpdateReplyBytes, 0);
            const uint32_t sum = std::accumulate(payload, payload + payloadBytes, 0u);
            // Words not written here keep the 0 of the fill, which is where the status comes from.
            PutU32(&reply[0], GetU32(message));
            PutU32(&reply[4], sum);
            PutU32(&reply[8], static_cast<uint32_t>(payloadBytes));
            return {{kTypeUpdateReply, std::move(reply)}};
        }
        case kTypeFpgaRegister: {
            const uint32_t reg = GetU32(payload);
            const auto it = settings.fpgaRegisters.find(reg);
            std::vector<uint8_t> reply(kFpgaReplyBytes, 0);
            PutU32(&reply[0], reg);
            // A register the settings do not list is answered with 0 instead of silence.
            PutU32(&reply[4], it != settings.fpgaRegisters.end() ? it->second : 0u);
            return {{kTypeFpgaRegister, std::move(reply)}};
        }
        case kTypeRequestA1: {
            std::vector<uint8_t> reply(kReplyA2Bytes, 0);
            PutU32(&reply[0], settings.replyA2.value);
            PutU16(&reply[4], settings.replyA2.word1);
            PutU16(&reply[6], settings.replyA2.word2);
            return {{kTypeReplyA2, std::move(reply)}};
        }
        default:
            return {};
    }
}

}  // namespace wire

}  // namespace camsim
