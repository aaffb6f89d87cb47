// The receive path of the camera link: exact reads through a staging buffer.
// Every camlink receiver reads messages with RecvExact, either through the
// record's staging buffer (StagingOf) or through one of its own.
#pragma once

#include <cstdint>

#include "camlink/irvex.h"

namespace irvex {

// A staging buffer and its counters: `pending` bytes wait at `offset`.
struct Staging {
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t* pending;
    uint32_t* offset;
};

// The record's own staging buffer (IRF_STAGING_BYTES).
inline Staging StagingOf(IRF_IR_CAM_DATA_T* data) {
    return Staging{data->recvBuffer, IRF_STAGING_BYTES, &data->recvPending, &data->recvOffset};
}

// One receive of at most `capacity` bytes after waiting without limit for
// data: the count; 0 when the camera closed the connection (logged as
// "recv"); -1 on a socket error (no socket at all included), or when the
// link is being closed here.
long RecvChunk(IRF_SOCKET_T sock, uint8_t* buffer, uint32_t capacity);

// Reads exactly n bytes into destination, first from the bytes waiting in
// the staging buffer; bytes of the stream beyond n stay waiting there.
// 1; -10 camera closed; -11 socket error; -1000 no destination or staging
// buffer, or counters outside it. What was consumed stays consumed on failure.
int16_t RecvExact(IRF_SOCKET_T sock, void* destination, uint32_t n, Staging& staging);

// The header of one message: its type and the bytes after the header
// (negative when the length field is below a header).
struct MessageHeader {
    uint16_t type;
    int64_t payload;
};

// The start of a receive into data: checks the arguments, clears the kind
// and reads the next header through the record's staging buffer. A wrong
// magic is answered with a NAK and returns IRF_ERR_MAGIC.
int16_t BeginReceive(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_IR_CAM_DATA_T* data,
                     MessageHeader* header);

// The messages every generation sends alike: ACK, NAK, system data and the
// 0xA2 reply, each taken only at exactly its size. -20 for any other type.
// Refused messages keep their payload in the stream.
int16_t ReceiveCommonMessage(IRF_SOCKET_T sock, IRF_IR_CAM_DATA_T* data,
                             const MessageHeader& header, Staging& staging);

}  // namespace irvex
