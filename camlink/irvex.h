/*
 * Irvex, the camera link library: the whole exported interface.
 *
 * Irvex speaks the thermal camera's TCP protocol, keeps the camera-data slots
 * with their raw-to-temperature tables, and offers the measurement, image,
 * recording, palette, filter and image-processing functions built on them.
 * Every function has C linkage; every record is plain and belongs to the
 * caller; Irvex owns only its 32 internal camera-data slots.
 *
 * Status results are 16-bit: IRF_OK (1) on success, otherwise one of the IRF_STATUS
 * list below. Wire records are described by byte offsets and read byte by
 * byte, little-endian; no record here is a picture of wire or file bytes
 * except the camera information block, which is kept as received, and the
 * recording-file headers, which are written and read as they lie in the file
 * (little-endian, sizes static_asserted).
 */
#ifndef IRVEX_H
#define IRVEX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
/* The image-processing forwarders take the ISP library's records. */
#include "extern/velquin/velquin.h"
#endif

#define IRVEX_API __attribute__((visibility("default")))

/* Enumerations passed as arguments are 32-bit; in C++ every 32-bit value is
 * a valid value of them, so a caller's out-of-range number is refused, not
 * undefined. */
#ifdef __cplusplus
#define IRF_ENUM_INT : int32_t
#else
#define IRF_ENUM_INT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * Status codes (16-bit results)
 * ====================================================================== */
enum IRF_STATUS {
    IRF_OK = 1,                      /* success */
    IRF_ERR_HANDLE = -1,             /* invalid handle, no slot bound, failed connect, or a
                                        camera generation the function does not serve */
    IRF_ERR_FILE_OPEN = -2,          /* file could not be opened or created, or no open file */
    IRF_ERR_FILE_CLOSE = -3,         /* file could not be closed */
    IRF_ERR_FILE_READ = -4,          /* file read failed */
    IRF_ERR_STREAM_BUFFER = -5,      /* stream buffer could not be allocated (not returned here) */
    IRF_ERR_END_OF_STREAM = -6,      /* end of a recording reached */
    IRF_ERR_START_OF_STREAM = -7,    /* start of a recording reached */
    IRF_ERR_FILE_WRITE = -8,         /* file write failed */
    IRF_ERR_SOCKET_LIBRARY = -9,     /* socket library could not start */
    IRF_ERR_CAMERA_CLOSED = -10,     /* the camera closed the connection */
    IRF_ERR_SOCKET = -11,            /* socket error (also: closed locally while waiting) */
    IRF_ERR_MAGIC = -12,             /* wrong magic in a message header */
    IRF_ERR_SEND = -13,              /* message could not be sent (not returned here) */
    IRF_ERR_FRAME_SYNC = -14,        /* wrong frame sync in a recording */
    IRF_ERR_FILTER_WINDOW = -15,     /* filter window or radius out of range */
    IRF_ERR_LIMIT = -16,             /* file or frame limit reached */
    IRF_ERR_PALETTE_FILE = -17,      /* palette file could not be opened (not returned here) */
    IRF_ERR_NOT_TVF = -18,           /* not a TVF file */
    IRF_ERR_FILTER_TYPE = -19,       /* filter type not supported */
    IRF_ERR_UNSUPPORTED = -20,       /* unsupported message type or argument, or missing record */
    IRF_NAK = -100,                  /* negative acknowledgement received: no frame this time */
    IRF_ERR_BUFFER = -1000,          /* missing buffer or short read */
    IRF_ERR_ARGUMENT = -1001,        /* missing or invalid argument (record, timer variable) */
    IRF_ERR_SENSOR = -1002,          /* unsupported sensor code, model or telemetry layout */
    IRF_ERR_CAMERA_TOO_OLD = -1003,  /* camera information older than version 0x20 */
    IRF_ERR_IMAGE_TOO_SMALL = -1004, /* caller's image buffer too small */
    IRF_ERR_LENGTH = -1005           /* message length wrong for its type */
};

/* Temperature results that are no temperature. */
#define IRF_TEMP_NO_RECORD (-1000.0f) /* record or table missing */
#define IRF_TEMP_NOT_SERVED (-1.0f)   /* camera generation the function does not serve */

/* ======================================================================
 * Camera protocol: wire constants and commands
 * ====================================================================== */

/* Every message starts with a 16-byte header: u32 magic, u32 total length
 * (header included), u16 type, 6 zero bytes. Little-endian throughout. */
#define IRF_MAGIC 0x56595202u
#define IRF_HEADER_BYTES 16
#define IRF_DEFAULT_PORT 15001

/* Message types on the wire. */
enum IRF_PACKET_TYPE {
    IRF_PKT_ACK = 0x06,          /* acknowledgement, 20 bytes: u16 value1, u16 value2 */
    IRF_PKT_NAK = 0x15,          /* negative acknowledgement, 20 bytes */
    IRF_PKT_KEEP_ALIVE = 0x20,   /* keep-alive, 16 bytes */
    IRF_PKT_STREAM_START = 0x21, /* start of the frame stream */
    IRF_PKT_X22 = 0x22,
    IRF_PKT_FRAME = 0x23,           /* raw frame: 16 + 2 x N bytes */
    IRF_PKT_CAMERA_INFO_REQ = 0x24, /* camera information request */
    IRF_PKT_CAMERA_INFO = 0x25,     /* camera information, 16 + 512 bytes */
    IRF_PKT_X26 = 0x26,
    IRF_PKT_CAMERA_CONFIG = 0x27, /* camera configuration, 48 bytes */
    IRF_PKT_PALETTE = 0x28,       /* palette block, 16 + 9228 bytes */
    IRF_PKT_X29 = 0x29,
    IRF_PKT_SYSTEM_DATA = 0x30, /* system data, 16 + 64 bytes */
    IRF_PKT_FIRMWARE = 0x31,    /* firmware block, 16 + 1036 bytes */
    IRF_PKT_MAC = 0x32,         /* MAC block, 16 + 32 bytes */
    IRF_PKT_X33 = 0x33,
    IRF_PKT_X34 = 0x34,
    IRF_PKT_FRAME8 = 0x35, /* 8-bit frame of older cameras */
    IRF_PKT_X36 = 0x36,
    IRF_PKT_TEMP_TABLE_1 = 0x37, /* temperature table, first half */
    IRF_PKT_TEMP_TABLE_2 = 0x38, /* temperature table, second half; also the offset table sent */
    IRF_PKT_X50 = 0x50,
    IRF_PKT_UPDATE = 0x81,       /* update block, 16 + 2068 bytes */
    IRF_PKT_UPDATE_REPLY = 0x82, /* update reply */
    IRF_PKT_FPGA_REG = 0x91,     /* FPGA register request and reply */
    IRF_PKT_XA1 = 0xA1,          /* request answered by 0xA2 */
    IRF_PKT_XA2 = 0xA2,          /* reply to 0xA1, 16 + 24 bytes */
    IRF_PKT_SET_EEPROM = 0xC1,   /* EEPROM write, 16 + 8194 bytes */
    IRF_PKT_GET_EEPROM = 0xC2,   /* EEPROM read request */
    IRF_PKT_EEPROM = 0xC3        /* EEPROM image, 16 + 8194 bytes */
};

/* Wire sizes of the blocks the senders carry and the replies hold. */
#define IRF_CAM_INFO_BYTES 512
#define IRF_PALETTE_BLOCK_BYTES 9228
#define IRF_FIRMWARE_BLOCK_BYTES 1036
#define IRF_MAC_BLOCK_BYTES 16
#define IRF_TEMP_OFFSET_TABLE_BYTES 2056
#define IRF_UPDATE_BLOCK_BYTES 2068
#define IRF_EEPROM_BYTES 8194
#define IRF_EEPROM_MATCHING_OFFSET 4098 /* matching points inside the EEPROM image */
#define IRF_STAGING_BYTES 8192          /* size of the caller's receive staging buffer */

/* Pixel counts of a raw frame, telemetry row included. */
#define IRF_FRAME_WORDS_384 110976 /* sensor 0x20: 384 x (288 + 1) */
#define IRF_FRAME_WORDS_640 307840 /* sensor 0x21: 640 x (480 + 1) */

/* Command numbers of SendCameraMessage / SendMessageToCamera. Values 5, 11,
 * 13, 16..18, 20, 21, 23, 24 and above 25 have no wire message. */
typedef enum eIR_COMMAND_TYPE IRF_ENUM_INT {
    IR_CMD_ACK = 0,            /* 0x06, 20 bytes with value1, value2 */
    IR_CMD_NAK = 1,            /* 0x15, 20 bytes with value1, value2 */
    IR_CMD_KEEP_ALIVE = 2,     /* 0x20 */
    IR_CMD_STREAM_START = 3,   /* 0x21 */
    IR_CMD_X22 = 4,            /* 0x22 */
    IR_CMD_X50 = 6,            /* 0x50 */
    IR_CMD_CAMERA_INFO = 7,    /* 0x24, answered by 0x25 */
    IR_CMD_X25 = 8,            /* 0x25 (SendMessageToCamera only) */
    IR_CMD_X26 = 9,            /* 0x26 (SendMessageToCamera only) */
    IR_CMD_CAMERA_CONFIG = 10, /* 0x27, 48 bytes (SendMessageToCamera only) */
    IR_CMD_X29 = 12,           /* 0x29; value2 != 0 puts value3 in place of the magic */
    IR_CMD_X33 = 14,           /* 0x33 (SendCameraMessage only) */
    IR_CMD_X34 = 15,           /* 0x34 (SendCameraMessage only) */
    IR_CMD_X36 = 19,           /* 0x36 */
    IR_CMD_XA1 = 22,           /* 0xA1, answered by 0xA2 (SendCameraMessage only) */
    IR_CMD_GET_EEPROM = 25     /* 0xC2, answered by 0xC3 (SendCameraMessage only) */
} eIR_COMMAND_TYPE;

/* ======================================================================
 * Records
 * ====================================================================== */

/* A connection is two caller variables: the socket handle (-1 none) and the
 * keep-alive timer handle (NULL, or -1 after a failed connect or a
 * disconnect: no timer). */
typedef int IRF_SOCKET_T;
typedef void* IRF_TIMER_T;
#define IRF_NO_SOCKET (-1)

/* Dynamic ranges: the index of a range table of a camera-data slot. */
typedef enum IRF_DYNAMIC_RANGE_T IRF_ENUM_INT {
    IRF_DYNAMIC_RANGE_NORMAL = 0,
    IRF_DYNAMIC_RANGE_HIGH = 1,
    IRF_DYNAMIC_RANGE_MEDICAL = 2,
    IRF_DYNAMIC_RANGE_RESERVED = 3 /* fourth table, no name of its own */
} IRF_DYNAMIC_RANGE_T;
#define IRF_DYNAMIC_RANGE_COUNT 4

/* Camera information block: the 512-byte payload of message 0x25, kept
 * exactly as received (recordings store it whole). The single-byte fields
 * are named; wider fields are read with IRF_InfoU16/IRF_InfoI16 at the
 * offsets below (from the start of the block, little-endian). */
typedef struct IRF_IR_CAM_INFO_T {
    uint8_t head[4];        /* 0: as sent */
    uint8_t infoVersion;    /* 4: below 0x20 older generations; 0x20; 0x21 and above current */
    uint8_t sensorCode;     /* 5: 0x20 = 384 x 288, 0x21 = 640 x 480 */
    uint8_t resolutionCode; /* 6: resolution of older generations */
    uint8_t tempMode;  /* 7: index of the camera's dynamic range (0 Normal, 1 High, 2 Medical) */
    uint8_t body[504]; /* 8..511 */
} IRF_IR_CAM_INFO_T;

#define IRF_INFO_TEMP_OFFSET 118 /* i16, temperature offset in 0.1 degree steps */
#define IRF_INFO_RANGE_MASK 339  /* u16, bit n = dynamic range n present (from 0x21) */
/* Fields of the j-th range present (j counts set mask bits from bit 0). */
#define IRF_INFO_RANGE_LOW_TEMP(j) (347 + 4 * (j))  /* i16, lowest temperature x 10 */
#define IRF_INFO_RANGE_HIGH_TEMP(j) (349 + 4 * (j)) /* i16, highest temperature x 10 */
#define IRF_INFO_RANGE_RAW_MIN(j) (355 + 4 * (j))   /* u16, lowest raw value */
#define IRF_INFO_RANGE_RAW_MAX(j) (357 + 4 * (j))   /* u16, highest raw value */
#define IRF_INFO_RANGE_NAME(j) (363 + 10 * (j))     /* 10 bytes, name */
#define IRF_INFO_RANGE_NAME_BYTES 10

static inline uint16_t IRF_InfoU16(const IRF_IR_CAM_INFO_T* info, size_t offset) {
    const uint8_t* b = (const uint8_t*)info + offset;
    return (uint16_t)(b[0] | (b[1] << 8));
}
static inline int16_t IRF_InfoI16(const IRF_IR_CAM_INFO_T* info, size_t offset) {
    return (int16_t)IRF_InfoU16(info, offset);
}
static inline void IRF_InfoSetU16(IRF_IR_CAM_INFO_T* info, size_t offset, uint16_t value) {
    uint8_t* b = (uint8_t*)info + offset;
    b[0] = (uint8_t)(value & 0xFF);
    b[1] = (uint8_t)(value >> 8);
}

/* Kinds of the last message received (IRF_IR_CAM_DATA_T.msgKind and the
 * reply records of the service receivers). */
enum IRF_MSG_KIND {
    IRF_KIND_NONE = -1,         /* set on entry of every receive */
    IRF_KIND_ACK = 0,           /* acknowledgement */
    IRF_KIND_NAK = 1,           /* negative acknowledgement */
    IRF_KIND_FRAME = 5,         /* raw frame */
    IRF_KIND_CAMERA_INFO = 8,   /* camera information */
    IRF_KIND_SYSTEM_DATA = 13,  /* system data 0x30 */
    IRF_KIND_FRAME8 = 16,       /* 8-bit frame of older cameras */
    IRF_KIND_TEMP_TABLE = 19,   /* temperature table half */
    IRF_KIND_FPGA_REG = 20,     /* FPGA register reply */
    IRF_KIND_UPDATE_REPLY = 21, /* update reply */
    IRF_KIND_REPLY_A2 = 23      /* reply 0xA2 */
};

/* Filter applied to each received frame (IRF_IR_CAM_DATA_T.filterMode). */
enum IRF_FILTER_MODE {
    IRF_FILTER_NONE = 0,
    IRF_FILTER_MEAN3X3 = 1,
    IRF_FILTER_MEDIAN_COLUMNS = 2,
    IRF_FILTER_MEDIAN3X3 = 3
};

struct CamDataSlot; /* internal camera-data slot, opaque to callers */

/* The caller's camera-data record. Clear it completely before first use,
 * then set image, imageWords and recvBuffer; the library fills the rest.
 * The buffers belong to the caller and must outlive the connection. */
typedef struct IRF_IR_CAM_DATA_T {
    uint16_t* image;           /* each frame is copied here */
    uint32_t imageWords;       /* capacity of image in 16-bit words */
    uint8_t* recvBuffer;       /* staging buffer of IRF_STAGING_BYTES bytes */
    uint32_t recvPending;      /* bytes waiting in recvBuffer */
    uint32_t recvOffset;       /* offset of the first waiting byte */
    int32_t msgKind;           /* IRF_MSG_KIND of the last message */
    IRF_IR_CAM_INFO_T camInfo; /* camera information of the connected camera */
    uint32_t sysDataValue;     /* from the last system data message */
    uint32_t replyValue;       /* from the last 0xA2 reply */
    uint16_t replyWord1;       /* from the last 0xA2 reply */
    uint16_t replyWord2;       /* from the last 0xA2 reply */
    uint16_t ackValue1;        /* values of the last acknowledgement or NAK */
    uint16_t ackValue2;
    int32_t slotIndex;        /* bound camera-data slot, -1 none */
    uint32_t rangeMask;       /* bit n = dynamic range n present */
    struct CamDataSlot* slot; /* bound slot, NULL none */
    uint16_t* meanFrame;      /* the bound slot's mean-frame buffer, NULL none */
    int32_t offsetShift;      /* 1 = shift each frame by the camera's temperature offset */
    int32_t filterMode;       /* IRF_FILTER_MODE */
} IRF_IR_CAM_DATA_T;

/* Blocks some senders take by value. */
typedef struct IRF_PALETTE_BLOCK_T {
    uint8_t bytes[IRF_PALETTE_BLOCK_BYTES];
} IRF_PALETTE_BLOCK_T;
typedef struct IRF_FIRMWARE_BLOCK_T {
    uint8_t bytes[IRF_FIRMWARE_BLOCK_BYTES];
} IRF_FIRMWARE_BLOCK_T;
typedef struct IRF_MAC_BLOCK_T {
    uint8_t bytes[IRF_MAC_BLOCK_BYTES];
} IRF_MAC_BLOCK_T;
typedef struct IRF_TEMP_OFFSET_TABLE_T {
    uint8_t bytes[IRF_TEMP_OFFSET_TABLE_BYTES];
} IRF_TEMP_OFFSET_TABLE_T;

#ifdef __cplusplus
static_assert(sizeof(IRF_IR_CAM_INFO_T) == IRF_CAM_INFO_BYTES, "camera information is 512 bytes");
static_assert(offsetof(IRF_IR_CAM_INFO_T, infoVersion) == 4, "infoVersion at byte 4");
static_assert(offsetof(IRF_IR_CAM_INFO_T, tempMode) == 7, "tempMode at byte 7");
static_assert(sizeof(IRF_PALETTE_BLOCK_T) == IRF_PALETTE_BLOCK_BYTES, "palette block size");
static_assert(sizeof(IRF_FIRMWARE_BLOCK_T) == IRF_FIRMWARE_BLOCK_BYTES, "firmware block size");
static_assert(sizeof(IRF_MAC_BLOCK_T) == IRF_MAC_BLOCK_BYTES, "MAC block size");
static_assert(sizeof(IRF_TEMP_OFFSET_TABLE_T) == IRF_TEMP_OFFSET_TABLE_BYTES, "offset table size");
#endif

/* ======================================================================
 * Senders (camera protocol messages and keep-alive)
 *
 * Every sender replaces the connection's keep-alive timer: it stops the
 * timer in *timer, sends its message whole, and starts a new timer that
 * sends a keep-alive at once and then every 7000 ms (after a failed send
 * *timer stays NULL: a broken socket keeps no keep-alive). Sends of one socket
 * (the caller's and the keep-alive's) are serialised; a message always
 * leaves whole. Any thread may send while another receives.
 * Results: IRF_OK sent; IRF_ERR_HANDLE no socket; IRF_ERR_SOCKET socket error (the network log
 * holds the reason); IRF_ERR_ARGUMENT timer variable or data missing; IRF_ERR_UNSUPPORTED command
 * number without a wire message for that sender (nothing sent, timer untouched).
 * ====================================================================== */

/* Commands 0..4, 6, 7, 14, 15, 19, 22, 25; 20 bytes for 0 and 1, else 16. */
IRVEX_API int16_t SendCameraMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type,
                                    uint16_t value1, uint16_t value2);
/* Commands 0..4, 6..10, 12, 19; 20 bytes for 0 and 1, 48 for 10 (value1 and
 * value2 as u16, value3..value5 as u32, 16 zero bytes), else 16. */
IRVEX_API int16_t SendMessageToCamera(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type,
                                      uint16_t value1, uint16_t value2, uint32_t value3,
                                      uint32_t value4, uint32_t value5);
/* SendCameraMessage with both values 0. */
IRVEX_API int16_t DIDER_SendCommand(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type);
/* Camera configuration 0x27 (SendMessageToCamera with command 10). */
IRVEX_API int16_t DIDER_SendCameraConfig(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint16_t item,
                                         uint16_t index, uint32_t value1, uint32_t value2,
                                         uint32_t value3);
/* Palette block 0x28. */
IRVEX_API int16_t SendPaletteMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                     IRF_PALETTE_BLOCK_T block);
/* Firmware block 0x31; firstWord goes in place of the magic. */
IRVEX_API int16_t SendFirmwareMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                      IRF_FIRMWARE_BLOCK_T block);
/* MAC block 0x32: two 16-byte blocks; firstWord in place of the magic. */
IRVEX_API int16_t SendMacMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                 IRF_MAC_BLOCK_T first, IRF_MAC_BLOCK_T second);
/* Temperature offset table 0x38. */
IRVEX_API int16_t SendTempOffsetTableMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                             IRF_TEMP_OFFSET_TABLE_T table);
/* Update block 0x81 of IRF_UPDATE_BLOCK_BYTES bytes; firstWord in place of the magic. */
IRVEX_API int16_t SendUpdateMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                    const uint8_t* block);
/* FPGA register request 0x91 with two u32 values; firstWord in place of the magic. */
IRVEX_API int16_t SendFpgaRegMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                     const uint32_t* values);
/* EEPROM write 0xC1 of IRF_EEPROM_BYTES bytes. */
IRVEX_API int16_t SendSetEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T* timer, const uint8_t* image);
/* EEPROM read request 0xC2 (answered by 0xC3, read with RecvEEPROM). */
IRVEX_API int16_t SendGetEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T* timer);

/* ======================================================================
 * Connection and receive
 *
 * Calling order: DIDER_Connect2, then receives (one thread) and sends (any
 * threads), then DIDER_Disconnect (which also wakes a blocked receive: it
 * returns IRF_ERR_SOCKET). Socket failures are written to the network log
 * "Log/net_YYYYMMDD.log" beside the program when its Log folder exists.
 * ====================================================================== */

/* Address families and socket types of OpenConnect. */
#define IRF_AF_INET 2
#define IRF_SOCK_STREAM 1
#define IRF_SOCK_DGRAM 2

/* Connects to host:port (dotted quad or host name, within 2 s), asks for the
 * camera information and reads the reply into data (binding a slot).
 * IRF_OK connected; IRF_ERR_HANDLE connect failed; a receive status; IRF_ERR_SENSOR unsupported
 * sensor; IRF_ERR_CAMERA_TOO_OLD information older than 0x20. On failure the connection is
 * closed and both variables are IRF_ERR_HANDLE. */
IRVEX_API int16_t DIDER_Connect2(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                                 uint16_t port, IRF_IR_CAM_DATA_T* data);
/* DIDER_Connect2 with port 15001. */
IRVEX_API int16_t DIDER_Connect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                                IRF_IR_CAM_DATA_T* data);
/* Stops the keep-alive (waiting for a running one), releases the socket's
 * slot and closes the socket. IRF_OK; both variables -1 afterwards. */
IRVEX_API int16_t DIDER_Disconnect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer);
/* Reads exactly one message into data and dispatches it: IRF_OK for an
 * acknowledgement, frame (copied to image), camera information, system data
 * or 0xA2 reply (see msgKind); IRF_NAK NAK; IRF_ERR_CAMERA_CLOSED/IRF_ERR_SOCKET connection lost;
 * IRF_ERR_MAGIC wrong magic (a NAK 0x23/1 is sent back); IRF_ERR_UNSUPPORTED other type;
 * IRF_ERR_LENGTH wrong length (payload left unread); IRF_ERR_HANDLE no slot;
 * IRF_ERR_SENSOR/IRF_ERR_CAMERA_TOO_OLD camera not served; IRF_ERR_IMAGE_TOO_SMALL image too small
 * (frame consumed); IRF_ERR_BUFFER image or staging buffer missing; IRF_ERR_ARGUMENT data or timer
 * missing. Blocks until the camera sends. */
IRVEX_API int16_t DIDER_GetIRImages(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_IR_CAM_DATA_T* data);
/* Opens a connection (IRF_SOCK_STREAM, with its keep-alive timer) or a
 * listener (other types) on the port text. IRF_OK, IRF_ERR_HANDLE or IRF_ERR_SOCKET_LIBRARY. */
IRVEX_API int16_t OpenConnect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                              const char* port, int family, int type);
/* Stops the timer (waiting for a running keep-alive), releases the socket's
 * slot and closes the socket; the socket variable becomes -1. IRF_OK. */
IRVEX_API int16_t CloseConnect(IRF_SOCKET_T* sock, IRF_TIMER_T timer);

/* ======================================================================
 * Ranges, slots and unit conversions
 *
 * Irvex holds 32 camera-data slots, each with up to four range tables of
 * 65536 temperatures (degrees Celsius). A connection's slot is bound by its
 * camera information; CreateIRCamDataCG binds one to any record. Binding and
 * releasing are thread-safe; a slot must not be released while another
 * thread still reads it.
 * ====================================================================== */

/* Limits of range table n of the record's slot; IRF_ERR_ARGUMENT (outputs untouched)
 * when n is not 0..3, the record is missing or no slot is bound. */
IRVEX_API int16_t DIDER_GetTempRangeValue(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T n,
                                          float* lowest, float* highest, uint16_t* rawMin,
                                          uint16_t* rawMax);
/* Temperature span of range n as whole degrees: 0x20 cameras the fixed spans,
 * 0x21 and above the slot's table; IRF_OK or IRF_ERR_ARGUMENT (also for a range the camera's
 * mask does not name). */
IRVEX_API int16_t GetTempRangeValueCG(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T n, short* lowest,
                                      short* highest);
/* Fixed spans: 0 gives -20..130, 1 gives 0..650; other n IRF_ERR_HANDLE. */
IRVEX_API int16_t GetTempRangeValue(IRF_DYNAMIC_RANGE_T n, short* lowest, short* highest);
/* Spans by camera type: type 0: n 0 IRF_ERR_UNSUPPORTED..120, n 1 0..120; type 1: n 0/1
 * 0..650; other n IRF_ERR_ARGUMENT; type 2: IRF_ERR_HANDLE; other types 1, outputs untouched. */
IRVEX_API int16_t GetCameraTempRangeValue(int cameraType, IRF_DYNAMIC_RANGE_T n, short* lowest,
                                          short* highest);
/* Binds a slot owned by the record (from its camInfo, version 0x21 and
 * above), releasing one it already holds. IRF_OK (older cameras: IRF_OK, nothing
 * bound); IRF_ERR_HANDLE when all slots are held (slot fields cleared); IRF_ERR_UNSUPPORTED without
 * record. */
IRVEX_API int16_t CreateIRCamDataCG(IRF_IR_CAM_DATA_T* data);
/* Releases the slot owned by the record and clears its slot fields. IRF_OK, or
 * IRF_ERR_UNSUPPORTED without record. */
IRVEX_API int16_t CloseIRCamDataCG(IRF_IR_CAM_DATA_T* data);

IRVEX_API float ConvertCelsToFah(float celsius);
IRVEX_API float ConvertFahToCels(float fahrenheit);
IRVEX_API float ConvertKelvToCels(float kelvin);
IRVEX_API float ConvertCelToKel(float celsius);
IRVEX_API float ConvertKelvToFah(float kelvin);
IRVEX_API float ConvertFahToKel(float fahrenheit);

/* ======================================================================
 * Post-processing and lenient/aux receivers
 *
 * Post-processing: a frame that DIDER_GetIRImages receives from a camera of
 * information version 0x21 and above is copied unchanged into image, then,
 * as the record asks: offsetShift 1 shifts the slot's copy by the camera's
 * temperature offset (tempOffset x 0.1 degree in counts of range tempMode,
 * added in 32 bits and clamped into the range's raw limits, the telemetry
 * row's values and sums too); filterMode 1..3 filters the slot's copy into
 * the image rows of image (the telemetry row of image stays unshifted). With
 * filterMode 0, image keeps the unshifted frame. Statuses after the frame
 * was read: IRF_ERR_HANDLE unknown sensor; IRF_ERR_SENSOR a tempMode above 3 or whose mask bit is
 * clear, or a telemetry row of unknown layout (image pixels shifted, no
 * filter).
 *
 * Further receivers, each reading one message from the camera; one
 * receiving thread per socket. GetIRImages reads through the record's
 * staging buffer like DIDER_GetIRImages. The service receivers read exactly
 * their own message and never past it, so any receiver can follow them on
 * the socket; they do not see bytes waiting in a record's staging buffer.
 * A message refused for its length (IRF_ERR_LENGTH) or type (IRF_ERR_UNSUPPORTED) keeps its payload
 * in the stream. Read errors (IRF_ERR_CAMERA_CLOSED, IRF_ERR_SOCKET) leave the record as it was.
 * ====================================================================== */

/* Pixel counts of the frames of older generations (no telemetry row). */
#define IRF_FRAME_PIXELS_320 76800  /* 320 x 240: information 0x10 and below, resolution 0 */
#define IRF_FRAME_PIXELS_384 110592 /* 384 x 288: information 0x10 and below, resolution 1 */

/* Payload sizes kept by the service receivers. */
#define IRF_SYS_DATA_BYTES 64          /* system data 0x30 */
#define IRF_TEMP_TABLE_HALF_BYTES 2056 /* each temperature table half 0x37, 0x38 */
#define IRF_UPDATE_REPLY_BYTES 16      /* update reply 0x82 */
#define IRF_FPGA_REPLY_BYTES 8         /* FPGA register reply 0x91 */

/* Record of GetCamSysData. */
typedef struct IRF_CAM_SYS_DATA_T {
    uint8_t data[IRF_SYS_DATA_BYTES]; /* payload of the system data reply */
    int32_t kind;                     /* -1 on entry, IRF_KIND_SYSTEM_DATA after the reply */
    uint16_t value1;                  /* of an acknowledgement or NAK (cleared on entry) */
    uint16_t value2;
} IRF_CAM_SYS_DATA_T;

/* Record of GetCamTempTable. */
typedef struct IRF_CAM_TEMP_TABLE_T {
    int32_t kind;                                  /* -1 on entry, IRF_KIND_TEMP_TABLE after */
    uint8_t firstHalf[IRF_TEMP_TABLE_HALF_BYTES];  /* from 0x37 */
    uint8_t secondHalf[IRF_TEMP_TABLE_HALF_BYTES]; /* from 0x38 */
    uint16_t value1; /* of an acknowledgement or NAK (cleared before each message) */
    uint16_t value2;
} IRF_CAM_TEMP_TABLE_T;

/* Record of GetUpdateData. */
typedef struct IRF_UPDATE_DATA_T {
    uint8_t data[IRF_UPDATE_REPLY_BYTES]; /* payload of the update reply */
    int32_t kind;    /* -1 on entry; IRF_KIND_ACK, IRF_KIND_NAK or IRF_KIND_UPDATE_REPLY */
    uint16_t value1; /* of an acknowledgement or NAK (cleared on entry) */
    uint16_t value2;
} IRF_UPDATE_DATA_T;

/* Record of GetFpgaRegData. */
typedef struct IRF_FPGA_REG_DATA_T {
    uint8_t data[IRF_FPGA_REPLY_BYTES]; /* payload of the register reply */
    int32_t kind;                       /* -1 on entry, IRF_KIND_FPGA_REG after the reply */
    uint16_t value1;                    /* of an acknowledgement or NAK (cleared on entry) */
    uint16_t value2;
} IRF_FPGA_REG_DATA_T;

#ifdef __cplusplus
static_assert(sizeof(IRF_CAM_SYS_DATA_T) == 72, "system data record size");
static_assert(sizeof(IRF_CAM_TEMP_TABLE_T) == 4120, "temperature table record size");
static_assert(sizeof(IRF_UPDATE_DATA_T) == 24, "update record size");
static_assert(sizeof(IRF_FPGA_REG_DATA_T) == 16, "register record size");
#endif

/* The lenient receiver: one message of any camera generation into data.
 * Frames 0x23: 0x20 and above by sensorCode (0x20 110976, 0x21 307840
 * pixels), 0x11..0x1F sensorCode 1 (307840), 0x10 and below sensorCode 0 by
 * resolution code 0 or 1 (IRF_FRAME_PIXELS_320 / _384, any other code no
 * pixels); a payload of up to twice that many bytes is copied to image.
 * From 0x21 the frame goes through the slot (shifted when offsetShift is 1,
 * an unknown telemetry layout being no error) and its 3x3 mean is kept in
 * the slot's mean frame; filterMode is not used. 8-bit frames 0x35 (below
 * 0x20 only): up to one byte per pixel, packed into image. Camera
 * information: up to 512 bytes into camInfo; the older layout (0x10 and
 * below) is converted to the current one; from 0x21 the socket's slot is
 * rebound, older ones hold none. Acknowledgements,
 * system data and 0xA2 replies as DIDER_GetIRImages.
 * IRF_OK; IRF_NAK NAK; IRF_ERR_CAMERA_CLOSED/IRF_ERR_SOCKET connection lost; IRF_ERR_MAGIC wrong
 * magic (a NAK 0x23/1 is sent back); IRF_ERR_UNSUPPORTED other type, or an 8-bit frame from 0x20
 * and above; IRF_ERR_LENGTH wrong length (payload left unread); IRF_ERR_HANDLE no slot (0x21 and
 * above); IRF_ERR_SENSOR a sensor code not of the generation, or a tempMode that names no range for
 * the shift; IRF_ERR_IMAGE_TOO_SMALL payload larger than image (the message is skipped);
 * IRF_ERR_BUFFER image or staging buffer missing; IRF_ERR_ARGUMENT data or timer missing. Writes
 * "Invalid raw data buffer size [capacity:pixels]" to the debugger output when imageWords is below
 * a frame's pixel count. */
IRVEX_API int16_t GetIRImages(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_IR_CAM_DATA_T* data);

/* Service receivers: each reads one message (GetCamTempTable a further one
 * after a 0x37 half); a message of another type is not skipped but refused.
 * Common results: IRF_NAK NAK (its values stored); IRF_ERR_MAGIC wrong magic (a NAK
 * 0x23/1 is sent back); 1 an acknowledgement (its values stored, kind tells
 * it from the reply); 1 the awaited reply, its payload (up to the record's
 * size, a shorter one filling the start) copied and kind set; IRF_ERR_UNSUPPORTED any other
 * type; IRF_ERR_LENGTH a payload longer than the record takes;
 * IRF_ERR_CAMERA_CLOSED/IRF_ERR_SOCKET; IRF_ERR_ARGUMENT record or timer variable missing. */
/* Waits for system data 0x30. */
IRVEX_API int16_t GetCamSysData(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_CAM_SYS_DATA_T* record);
/* Waits for the temperature table: a 0x37 half is kept and the next message
 * read; a 0x38 half ends the call (alone it fills the second half only). */
IRVEX_API int16_t GetCamTempTable(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                  IRF_CAM_TEMP_TABLE_T* record);
/* Waits for the update reply 0x82. */
IRVEX_API int16_t GetUpdateData(IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_UPDATE_DATA_T* record);
/* Waits for the FPGA register reply 0x91. */
IRVEX_API int16_t GetFpgaRegData(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                 IRF_FPGA_REG_DATA_T* record);
/* Reads the EEPROM image 0xC3 (after SendGetEEPROM) into image,
 * IRF_EEPROM_BYTES bytes, written only by a whole image. IRF_OK; IRF_NAK NAK; IRF_ERR_MAGIC
 * wrong magic (nothing sent back; timer is not used); IRF_ERR_UNSUPPORTED an acknowledgement
 * (read) or any other type; IRF_ERR_LENGTH an image of another size (left unread);
 * IRF_ERR_CAMERA_CLOSED/IRF_ERR_SOCKET; IRF_ERR_BUFFER no buffer. */
IRVEX_API int16_t RecvEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint8_t* image);
/* Kept for callers of the interface: no text is written. 1 when a buffer is
 * given (left unchanged), IRF_ERR_BUFFER when not. */
IRVEX_API int16_t GetError(int32_t code, char* text);

/* ======================================================================
 * Measurement
 *
 * Raw camera values to temperatures (degrees Celsius) for one pixel, a 3x3
 * neighbourhood, a rectangle, a whole image or one value, by the record's
 * generation (camInfo.infoVersion):
 *   0x10 and below  the caller's table of 65536 temperatures, with the
 *                   correction folded into the index;
 *   0x11 to 0x1F    a linear rule (0.1 or 0.01 degrees per count by tempMode);
 *   0x20            the built-in NORMAL/HIGH tables, then the emissivity
 *                   correction (GetPointTemp, GetNeighborPointTemp and
 *                   GetRawToTemp apply it even for a neutral block);
 *   0x21 and above  the bound slot's range table tempMode, read on the slot's
 *                   mean frame (kept by LoadIRCamDataCG or the playback
 *                   readers), corrected unless the block is neutral.
 * Functions ending in CG refuse generations below 0x20 (IRF_ERR_HANDLE, -1.0 or 0).
 * Pixel (x, y) is word y x width + x; a pixel beyond the measured buffer
 * (imageWords of image, or the slot's mean frame) is not read: IRF_TEMP_NO_RECORD, or
 * IRF_ERR_IMAGE_TOO_SMALL for rectangles and whole images that do not fit it. No lock; the
 * record and its slot must stay bound while a call runs.
 * ====================================================================== */

/* Correction block, passed by value; neutral: 0.95, 20.0, 1.0. */
typedef struct IRF_CORRECTION_T {
    float emissivity;   /* of the object */
    float reflected;    /* reflected (ambient) temperature */
    float transmission; /* of the atmosphere */
    float reserved;     /* not used */
} IRF_CORRECTION_T;

/* Rectangle of a measurement: columns x0..x1-1, rows y0..y1-1. */
typedef struct IRF_RECT_T {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
} IRF_RECT_T;

/* Rectangle statistics, degrees Celsius. */
typedef struct IRF_TEMP_STATS_T {
    float minimum;
    float maximum;
    float mean;
    float stdDev;
} IRF_TEMP_STATS_T;

/* Table files of GetTempMapTable, beside the host program: 65536
 * little-endian f32 temperatures, one per raw value. */
enum IRF_TEMP_MAP {
    IRF_TEMP_MAP_L = 0, /* "TempMapTable_L.bin" */
    IRF_TEMP_MAP_M = 1  /* "TempMapTable_M.bin" */
};

/* Temperature of pixel (x, y); -1000.0 without record or table. */
IRVEX_API float GetPointTemp(IRF_IR_CAM_DATA_T* data, uint16_t y, const float* table,
                             IRF_CORRECTION_T c, uint16_t x, uint16_t width);
IRVEX_API float GetPointTempCG(IRF_IR_CAM_DATA_T* data, uint16_t y, IRF_CORRECTION_T c, uint16_t x,
                               uint16_t width);
/* Temperature of the 3x3 mean around (x, y), pixels outside the image
 * counting as the centre (0x21 and above: the mean frame's pixel). */
IRVEX_API float GetNeighborPointTemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                                     const float* table, IRF_CORRECTION_T c, uint16_t x,
                                     uint16_t y);
IRVEX_API float GetNeighborPointTempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                                       IRF_CORRECTION_T c, uint16_t x, uint16_t y);
/* Minimum, maximum, mean and standard deviation of a rectangle (cut to the
 * image; 0x21 and above also turn a reversed one round), with the
 * positions (x, y) of the minimum and the maximum. IRF_OK; IRF_ERR_BUFFER without record
 * or table (GetROITemp); IRF_ERR_HANDLE below 0x20 (GetROITempCG); IRF_ERR_ARGUMENT for an empty
 * rectangle, a missing output or no slot bound (0x21 and above); IRF_ERR_IMAGE_TOO_SMALL when
 * width x height exceeds the measured buffer (0x21 and above). */
IRVEX_API int16_t GetROITemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                             const float* table, IRF_CORRECTION_T c, IRF_RECT_T rect,
                             IRF_TEMP_STATS_T* stats, int32_t* minPos, int32_t* maxPos);
IRVEX_API int16_t GetROITempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                               IRF_CORRECTION_T c, IRF_RECT_T rect, IRF_TEMP_STATS_T* stats,
                               int32_t* minPos, int32_t* maxPos);
/* Temperature image of width x height values into out. IRF_OK; IRF_ERR_BUFFER record,
 * table (GetRawToTemp) or out missing; IRF_ERR_HANDLE below 0x20 (CG); IRF_ERR_ARGUMENT no slot;
 * IRF_ERR_IMAGE_TOO_SMALL more pixels than the measured buffer holds. */
IRVEX_API int16_t GetRawToTemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                               const float* table, IRF_CORRECTION_T c, float* out);
IRVEX_API int16_t GetRawToTempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                                 IRF_CORRECTION_T c, float* out);
/* Temperature of one raw value; -1000.0 without record or slot; 0.0 below 0x20. */
IRVEX_API float ConvertRawToTempCG(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_T c, uint16_t raw);
/* Raw value 0..65535 of an object temperature (limited to the range's raw
 * limits from 0x21); IRF_ERR_BUFFER without record, IRF_ERR_ARGUMENT without slot, 0 below 0x20. */
IRVEX_API int32_t ConvertTempToRawCG(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_T c,
                                     float temperature);
/* table[((t e - 1) TableTempToRaw(table, Tr) + raw) / (t e)], the index
 * limited to 0..65535; -1000.0 without table. */
IRVEX_API float GetCorrectedTemp(const float* table, IRF_CORRECTION_T c, uint16_t raw);
IRVEX_API float GetIRdataToTemp(uint16_t raw, const float* table, float emissivity, float reflected,
                                float transmission, float unused);
/* Reads table file IRF_TEMP_MAP kind into table (65536 floats). IRF_OK; IRF_ERR_BUFFER no
 * buffer or a file of fewer values (table untouched); IRF_ERR_FILE_OPEN unknown kind or
 * file not opened. */
IRVEX_API int16_t GetTempMapTable(float* table, int32_t kind);
/* Copies range table n: 0x20 the built-in NORMAL (0) or HIGH (1) table; 0x21
 * and above the slot's table 0..2 (1 without copying when its mask bit is
 * clear). IRF_OK; IRF_ERR_ARGUMENT no record, no slot or unknown n; IRF_ERR_BUFFER no buffer;
 * IRF_ERR_SENSOR below 0x20. */
IRVEX_API int16_t GetTempMapTableCG(IRF_IR_CAM_DATA_T* data, float* table, int32_t n);
/* Computes the 3x3 mean of frame (384 x 288 or 640 x 480 words by
 * sensorCode, borders replicated) into the slot's mean frame; below 0x21
 * nothing to do. IRF_OK; IRF_ERR_UNSUPPORTED no record; IRF_ERR_HANDLE no slot or unknown sensor;
 * IRF_ERR_BUFFER no frame. */
IRVEX_API int16_t LoadIRCamDataCG(IRF_IR_CAM_DATA_T* data, const uint16_t* frame, int32_t unused);

/* ======================================================================
 * Grey images
 *
 * 8-bit grey images of raw frames. Each call settles a window of raw values
 * (manual: from the caller's centre and span in degrees Celsius; automatic:
 * from the frame's histogram), keeps it inside the generation's raw limits
 * and maps it onto 0..255, optionally through a histogram equalisation.
 * Generations 0x21 and above take the histogram from the slot's mean frame
 * and map the image; the CG forms refuse generations below 0x20 (IRF_ERR_HANDLE).
 * Automatic calls rewrite *centre and *span from the final window; every
 * call raises a span below 6 to 6. The only state kept between calls is
 * settings->state (mappings 3 and 4): one settings record per image stream,
 * state 0 before its first frame. No lock; callers serialise calls that
 * share a settings record.
 * Results: IRF_OK; IRF_ERR_BUFFER out, record, image (or the table of 0x10 and below)
 * missing; IRF_ERR_ARGUMENT centre, span or settings missing, or n below 0; IRF_ERR_IMAGE_TOO_SMALL
 * n above imageWords (or the mean frame); IRF_ERR_HANDLE no slot bound (0x21 and above);
 * IRF_ERR_SENSOR a tempMode that names no range table.
 * ====================================================================== */

/* Gain-control settings, 41 packed bytes. */
typedef struct __attribute__((packed)) GainControlSettings {
    uint32_t manual;    /* 0: non-zero = window from the caller's centre and span */
    uint32_t method;    /* 4: automatic: 0 tails of 0.1 %, 1 tails of tailFraction,
                           2 mean +- sigmaFactor deviations, 3 centred on the mean
                           with the caller's span, 4 (corrected forms) 2 % tails
                           with a three-segment curve for mapping 0 */
    uint32_t mapping;   /* 8: 0 linear from floor, 1 and 5+ power curve, 2 linear
                           then clip-limit equalisation, 3 then plateau
                           equalisation, 4 then valley-plateau equalisation */
    float tailFraction; /* 12: method 1, a fraction 0..1 of the pixels */
    float sigmaFactor;  /* 16: method 2 */
    uint8_t floor;      /* 20: lowest grey of mapping 0 and of a window of no width */
    float exponent;     /* 21: mapping 1 */
    uint32_t clipLimit; /* 25: mapping 2, pixels per grey level */
    float slope;        /* 29: mapping 3 */
    float blend;        /* 33: mappings 3 and 4, weight of the new plateau */
    float state;        /* 37: mappings 3 and 4, carried plateau, 0 before the first call */
} GainControlSettings;

#ifdef __cplusplus
static_assert(sizeof(GainControlSettings) == 41, "gain-control settings are 41 bytes");
static_assert(offsetof(GainControlSettings, state) == 37, "state at byte 37");
#endif

/* Grey image of n pixels of data->image into out (n bytes); table: 65536
 * temperatures, needed for generations 0x10 and below. */
IRVEX_API int16_t GetImage(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, const float* table,
                           float* centre, float* span, GainControlSettings* settings);
IRVEX_API int16_t GetImageCG(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, float* centre,
                             float* span, GainControlSettings* settings);
/* As GetImage on emissivity-corrected values: below 0x20 each pixel becomes
 * the raw value of its corrected temperature; 0x21 and above correct the
 * centre instead; 0x20 stays uncorrected. */
IRVEX_API int16_t GetCorrectedImage(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n,
                                    const float* table, IRF_CORRECTION_T c, float* centre,
                                    float* span, GainControlSettings* settings);
IRVEX_API int16_t GetCorrectedImageCG(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n,
                                      IRF_CORRECTION_T c, float* centre, float* span,
                                      GainControlSettings* settings);

/* ======================================================================
 * Recording files
 *
 * Raw frames recorded to ".tvf" files and played back, in two formats:
 * - stream files: a 21-byte file header, for file versions above 16 a
 *   1001-byte data header holding the camera information block, then frame
 *   records that begin with the sync word 0x499602D2;
 * - container files: a 1028-byte "TVF" header, then frames of a 260-byte
 *   frame header and the pixels.
 * A handle is a buffered stdio stream (NULL none), owned by the caller from
 * open to CloseIRStream / DIDER_CloseTVF. One thread per handle. The header
 * records below are pictures of the file's bytes (little-endian); bytes
 * marked "caller's" are written and read back unchanged.
 * Statuses: IRF_ERR_FILE_OPEN open or create failed, or no open file; IRF_ERR_FILE_CLOSE close
 * failed; IRF_ERR_FILE_READ read failed or frame refused; IRF_ERR_END_OF_STREAM end of stream;
 * IRF_ERR_START_OF_STREAM start of stream; IRF_ERR_FILE_WRITE write failed; IRF_ERR_FRAME_SYNC
 * wrong sync word; IRF_ERR_LIMIT size or frame limit; IRF_ERR_NOT_TVF not a container file;
 * IRF_ERR_BUFFER short read or missing buffer; IRF_ERR_ARGUMENT missing argument.
 * ====================================================================== */

#define IRF_TVF_SYNC_WORD 0x499602D2u      /* 1234567890, first word of a stream record */
#define IRF_TVF_STREAM_LIMIT 629145600     /* a stream stops growing beyond 600 MiB */
#define IRF_TVF_VERSION1_FRAME_LIMIT 9601  /* SetIRImageToStream stops at this counter */
#define IRF_TVF_CONTAINER_FRAME_LIMIT 9600 /* AppendNewFrame refuses frame numbers above it */

/* Stream file header. */
typedef struct IRF_IR_FILE_HEADER_T {
    uint8_t version;    /* 0: file version; above 16 a data header follows */
    uint8_t caller[20]; /* 1..20: caller's */
} IRF_IR_FILE_HEADER_T;

/* Stream data header (file versions above 16). */
typedef struct IRF_IR_DATA_HEADER_T {
    uint8_t head[29];          /* 0..28: caller's */
    IRF_IR_CAM_INFO_T camInfo; /* 29..540: camera information of the recorded camera */
    uint8_t tail[460];         /* 541..1000: caller's */
} IRF_IR_DATA_HEADER_T;

/* Container file header. */
typedef struct __attribute__((packed)) IRF_TVF_HEADER_T {
    char magic[3];         /* 0: "TVF" */
    uint16_t headerSize;   /* 3: 1024 */
    uint8_t caller0;       /* 5: caller's */
    uint8_t formatVersion; /* 6: 20 */
    uint16_t width;        /* 7: image width */
    uint16_t height;       /* 9: image height */
    uint8_t caller1[17];   /* 11..27: caller's */
    int32_t year;          /* 28: local creation time */
    int32_t month;         /* 32 */
    int32_t day;           /* 36 */
    int32_t hour;          /* 40 */
    int32_t minute;        /* 44 */
    int32_t second;        /* 48 */
    uint32_t frameCount;   /* 52: frames written so far */
    int32_t frameRate;     /* 56: 30 when created with 0 or less */
    uint8_t caller2[968];  /* 60..1027: caller's */
} IRF_TVF_HEADER_T;

/* Container frame header; in memory a frame record is this header directly
 * followed by its pixelCount u16 pixels. */
typedef struct __attribute__((packed)) IRF_TVF_FRAME_HEADER_T {
    char mark;            /* 0: 'X' */
    uint8_t caller1;      /* 1: caller's */
    uint8_t zero;         /* 2: 0 */
    uint8_t caller2;      /* 3: caller's */
    uint32_t frameNumber; /* 4: 1 for the first frame */
    int64_t time;         /* 8: seconds since 1970 when written */
    uint32_t pixelCount;  /* 16: width x height */
    uint8_t caller3[240]; /* 20..259: caller's */
} IRF_TVF_FRAME_HEADER_T;

/* Modes of QueryFrame; any other value reads the last frame. */
enum IRF_TVF_QUERY { IRF_TVF_NEXT = 3, IRF_TVF_PREVIOUS = 4, IRF_TVF_FIRST = 5, IRF_TVF_LAST = 6 };

#ifdef __cplusplus
static_assert(sizeof(IRF_IR_FILE_HEADER_T) == 21, "stream file header is 21 bytes");
static_assert(sizeof(IRF_IR_DATA_HEADER_T) == 1001, "stream data header is 1001 bytes");
static_assert(offsetof(IRF_IR_DATA_HEADER_T, camInfo) == 29, "camera information at byte 29");
static_assert(sizeof(IRF_TVF_HEADER_T) == 1028, "container header is 1028 bytes");
static_assert(offsetof(IRF_TVF_HEADER_T, frameCount) == 52, "frame count at byte 52");
static_assert(sizeof(IRF_TVF_FRAME_HEADER_T) == 260, "frame header is 260 bytes");
static_assert(offsetof(IRF_TVF_FRAME_HEADER_T, pixelCount) == 16, "pixel count at byte 16");
#endif

/* Stream frame records, by the file version v given to the writer/reader,
 * N = pixel count, W = image width (640 for N 307200, 320 for N 76800..77039,
 * else 384):
 *   v below 20:  u32 sync, u32 frame value, N pixels           8 + 2N bytes
 *   v 20..31:    a header row of 2W bytes (sync, frame value,
 *                i64 seconds since 1970, zeros), N pixels      2 (N + W)
 *   v 32 and up: header row, N pixels, the W-word telemetry
 *                row (the caller's buffer holds N + W words)   2 (N + 2W)
 * The first record starts at 21 (v 16 and below) or 1022. */

/* Creates (truncates) a stream file and writes the file header. IRF_OK, IRF_ERR_FILE_OPEN,
 * IRF_ERR_FILE_WRITE, IRF_ERR_ARGUMENT. */
IRVEX_API int16_t SaveIRImage(FILE** handle, const char* fileName,
                              const IRF_IR_FILE_HEADER_T* fileHeader);
/* Creates a stream file and writes both headers; *handle NULL on failure.
 * IRF_OK, IRF_ERR_FILE_OPEN, IRF_ERR_FILE_WRITE, IRF_ERR_ARGUMENT. */
IRVEX_API int16_t SaveIRHeader(FILE** handle, const char* fileName,
                               const IRF_IR_FILE_HEADER_T* fileHeader,
                               const IRF_IR_DATA_HEADER_T* dataHeader);
IRVEX_API int16_t DIDER_CreateTVF(FILE** handle, const char* fileName,
                                  const IRF_IR_FILE_HEADER_T* fileHeader,
                                  const IRF_IR_DATA_HEADER_T* dataHeader);
/* Opens a ".tvf" file (extension in any case) for reading; *size = its
 * length. IRF_OK, IRF_ERR_FILE_OPEN, IRF_ERR_ARGUMENT. */
IRVEX_API int16_t LoadIRImage(FILE** handle, const char* fileName, int64_t* size);
/* Reads the 21-byte file header; *offset = 21. IRF_OK, IRF_ERR_BUFFER, IRF_ERR_ARGUMENT. */
IRVEX_API int16_t GetIRHeader(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader, int64_t* offset);
/* Reads the file header and, above version 16, the data header (recognising
 * the old 17-byte file header); *firstFrame = offset after the headers.
 * Without a data header its byte 0 is set to 0. IRF_OK, IRF_ERR_BUFFER, IRF_ERR_ARGUMENT. */
IRVEX_API int16_t GetIRHeaders(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader,
                               IRF_IR_DATA_HEADER_T* dataHeader, int64_t* firstFrame);
IRVEX_API int16_t DIDER_GetIRHeaders(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader,
                                     IRF_IR_DATA_HEADER_T* dataHeader, int64_t* firstFrame);

/* Appends a version-1 record (frame value 0 or less written as 33) and
 * counts it in *counter: IRF_ERR_BUFFER no pixels; IRF_ERR_LIMIT counter at 9601 or file above
 * 600 MiB; IRF_ERR_FILE_OPEN no handle; IRF_ERR_FILE_WRITE short write. */
IRVEX_API int16_t SetIRImageToStream(FILE* handle, const uint16_t* pixels, int32_t count,
                                     int32_t frameValue, int16_t* counter);
/* Appends a record of the given version (frame value 0 or less written as
 * 33); *counter is incremented first. IRF_ERR_BUFFER, IRF_ERR_FILE_OPEN, IRF_ERR_LIMIT,
 * IRF_ERR_FILE_WRITE. */
IRVEX_API int16_t SetIRImageToStream_v2(FILE* handle, const uint16_t* pixels, int32_t count,
                                        int32_t frameValue, int16_t* counter, int32_t version);
/* As SetIRImageToStream_v2 (frame value 0 written as 33); handle, pixels and
 * counter must be given (IRF_ERR_ARGUMENT); *counter counts written records only. */
IRVEX_API int16_t DIDER_Write(FILE* handle, const uint16_t* pixels, int32_t count,
                              int32_t frameValue, int16_t* counter, int32_t version);

/* Forward readers: read the record at *offset and move *offset past it; 1.
 * At the end (no whole record left, or the last one just read) *offset goes
 * to the last record and IRF_ERR_END_OF_STREAM is returned, or with wrap set *offset goes to
 * the first record and 1 is returned. A file without one whole record gives
 * IRF_ERR_END_OF_STREAM. IRF_ERR_BUFFER no pixels, IRF_ERR_FILE_OPEN no handle, IRF_ERR_ARGUMENT no
 * offset, IRF_ERR_FILE_READ short read, IRF_ERR_FRAME_SYNC wrong sync. frameValue and time may be
 * NULL. */
IRVEX_API int16_t GetIRImageFromStream(FILE* handle, uint16_t* pixels, int32_t count,
                                       int64_t fileSize, int64_t* offset, int32_t* frameValue,
                                       int32_t wrap);
/* Version-1 records; the first record at 1022 when hasDataHeader is set. */
IRVEX_API int16_t GetIRImageFromStream_n(FILE* handle, uint16_t* pixels, int32_t count,
                                         int64_t fileSize, int64_t* offset, int32_t* frameValue,
                                         int32_t wrap, int32_t hasDataHeader);
IRVEX_API int16_t GetIRImageFromStream_v2(FILE* handle, uint16_t* pixels, int32_t count,
                                          int64_t fileSize, int64_t* offset, int32_t* frameValue,
                                          int64_t* time, int32_t wrap, int32_t version);
/* Backward readers: read the record at *offset, then step *offset one
 * record back and return 1 while that lies after the first record; else
 * *offset = the first record and IRF_ERR_START_OF_STREAM. */
IRVEX_API int16_t GetRevIRImageFromStream(FILE* handle, uint16_t* pixels, int32_t count,
                                          int64_t* offset, int32_t* frameValue);
IRVEX_API int16_t GetRevIRImageFromStream_n(FILE* handle, uint16_t* pixels, int32_t count,
                                            int64_t* offset, int32_t* frameValue,
                                            int32_t hasDataHeader);
IRVEX_API int16_t GetRevIRImageFromStream_v2(FILE* handle, uint16_t* pixels, int32_t count,
                                             int64_t* offset, int32_t* frameValue, int64_t* time,
                                             int32_t version);

/* Playback: DIDER_OpenTVF opens a recording, reads its headers into
 * fileHeader, copies the recorded camera information into data->camInfo and
 * binds a slot to data (IRF_ERR_CAMERA_TOO_OLD for information older than 0x20; on any
 * failure the file is closed and *handle NULL). The readers then refresh
 * the slot's mean frame from each record read, so the measurement and grey
 * functions work on it; for 0x21 and above count must be the recorded
 * sensor's pixel count (IRF_ERR_FILE_READ otherwise). DIDER_CloseTVF releases the slot and
 * closes the file (*handle NULL). */
IRVEX_API int16_t DIDER_OpenTVF(FILE** handle, const char* fileName,
                                IRF_IR_FILE_HEADER_T* fileHeader, IRF_IR_CAM_DATA_T* data,
                                int64_t* size, int64_t* firstFrame);
IRVEX_API int16_t DIDER_ReadForward(FILE* handle, uint16_t* pixels, int32_t count, int64_t fileSize,
                                    int64_t* offset, int32_t* frameValue, int64_t* time,
                                    int32_t wrap, int32_t version, IRF_IR_CAM_DATA_T* data);
IRVEX_API int16_t DIDER_ReadBackword(FILE* handle, uint16_t* pixels, int32_t count, int64_t* offset,
                                     int32_t* frameValue, int64_t* time, int32_t version,
                                     IRF_IR_CAM_DATA_T* data);
IRVEX_API int16_t DIDER_CloseTVF(FILE** handle, IRF_IR_CAM_DATA_T* data);
/* Closes a stream handle. IRF_OK, IRF_ERR_FILE_OPEN no handle, IRF_ERR_FILE_CLOSE close failed. */
IRVEX_API int16_t CloseIRStream(FILE* handle);

/* Container files. mode 1 creates the file and completes the caller's header
 * ("TVF", 1024, 20, creation time, frame rate 30 for 0 or less) before
 * writing it; any other mode opens a ".tvf" file and reads the header into
 * the caller's. IRF_OK, IRF_ERR_FILE_OPEN, IRF_ERR_FILE_WRITE, IRF_ERR_BUFFER short header or no
 * header, IRF_ERR_NOT_TVF not "TVF" (or a header whose image is larger than any sensor, or than
 * the file holds when it claims frames), IRF_ERR_ARGUMENT no handle variable. */
IRVEX_API int16_t TVFFileOpen(FILE** handle, const char* fileName, int32_t mode,
                              IRF_TVF_HEADER_T* header);
/* Appends the frame record (header and the pixelCount pixels after it):
 * stamps 'X', the next frame number and the time, and stores that number as
 * the file's frame count. IRF_ERR_BUFFER when valid is 0 or no record, IRF_ERR_LIMIT frame
 * number above 9600, IRF_ERR_FILE_OPEN no handle, IRF_ERR_FILE_WRITE write failed. */
IRVEX_API int16_t AppendNewFrame(FILE* handle, IRF_TVF_FRAME_HEADER_T* frame, uint16_t valid);
/* Reads a frame into the caller's record by IRF_TVF_QUERY mode, relative to
 * the record's frameNumber, within header.frameCount: next (IRF_ERR_END_OF_STREAM at the end
 * without wrap), previous (IRF_ERR_START_OF_STREAM before frame 2), first, last. A frame whose
 * stored pixel count is not width x height is refused. IRF_ERR_BUFFER no record,
 * short read or refused frame; IRF_ERR_FILE_OPEN no handle. */
IRVEX_API int16_t QueryFrame(FILE* handle, IRF_TVF_HEADER_T header, IRF_TVF_FRAME_HEADER_T* frame,
                             int32_t mode, int32_t wrap);

/* ======================================================================
 * Palettes and drawing (the two drawing functions C++ only)
 *
 * The palettes live in "colormap.bin" beside the host program: palette n is
 * the 1536 bytes from n x 1536, its normal table and then its alternate
 * (inverted) table, each 256 triplets (red, green, blue) for grey levels 0
 * to 255. Nothing here keeps state: any thread, one output at a time.
 * ====================================================================== */

/* Palette numbers of colormap.bin. */
typedef enum IRF_PALETTE_TYPE_T IRF_ENUM_INT {
    IRF_PALETTE_WHITE_HOT = 0,
    IRF_PALETTE_IRON = 1,
    IRF_PALETTE_RAINBOW = 2,
    IRF_PALETTE_BLACK_HOT = 3, /* inverted grey */
    IRF_PALETTE_HOT_METAL = 4,
    IRF_PALETTE_ARCTIC = 5,
    IRF_PALETTE_LAVA = 6,
    IRF_PALETTE_RAINBOW_HC = 7, /* two hue cycles */
    IRF_PALETTE_FUSION = 8,
    IRF_PALETTE_AMBER = 9,
    IRF_PALETTE_SEPIA = 10,
    IRF_PALETTE_GREEN = 11,
    IRF_PALETTE_COOL_WARM = 12
} IRF_PALETTE_TYPE_T;
#define IRF_PALETTE_COUNT 13
#define IRF_PALETTE_TABLE_BYTES 768

/* Units of the colour bar's labels. */
enum IRF_TEMP_UNIT { IRF_UNIT_CELSIUS = 0, IRF_UNIT_FAHRENHEIT = 1, IRF_UNIT_KELVIN = 2 };

/* Reads table n of colormap.bin (alternate non-zero: the alternate table)
 * into lut, 768 bytes. IRF_OK; IRF_ERR_FILE_OPEN the file cannot be opened; IRF_ERR_BUFFER no
 * buffer, or fewer than 768 bytes read (a short file or a palette number outside it). */
IRVEX_API int16_t GetImageLUT(uint8_t* lut, int32_t palette, int32_t alternate);
IRVEX_API int16_t DIDER_GetImageLUT(IRF_PALETTE_TYPE_T palette, int32_t alternate, uint8_t* lut);

/* Colours width x height grey pixels through a 256-triplet table:
 *   32 bits: u32 0x00RRGGBB of entry v;
 *   16 bits: u16 RGB 5-6-5 of entry v (red >> 3, green >> 2, blue >> 3);
 *   24 bits: the three bytes of entry 255 - v in table order.
 * mirror reverses each row, flip the order of the rows, both turn the image
 * by half a turn. IRF_OK; IRF_ERR_BUFFER grey image, output or table missing; any other
 * bits per pixel: IRF_OK with nothing written. */
IRVEX_API int16_t GetGrayToPaletteImage(const uint8_t* grey, void* colour, uint16_t width,
                                        uint16_t height, const uint8_t* table, int32_t bitsPerPixel,
                                        int32_t mirror, int32_t flip);

#ifdef __cplusplus
/* C++ only: the drawings go through the platform's device-context interface
 * (platform/dc/dc.h); callers include it to make one. */
namespace pv {
namespace dc {
class Window;
class DeviceContext;
}  // namespace dc
}  // namespace pv

/* Draws the vertical colour bar 130 pixels from the right edge of the
 * window's client area: the table's colours from the hottest at the top (or
 * no colours with hidePalette set), the top and bottom temperatures of
 * centre +- span / 2 in the unit (IRF_TEMP_UNIT; another unit draws no
 * labels), and a scale of ticks with whole-degree labels. Nothing is drawn
 * without a window or device context, nor without a table unless the
 * palette is hidden; no scale for a span of 0 or one too wide to draw. */
IRVEX_API void DrawColorBar(const pv::dc::Window* window, pv::dc::DeviceContext* dc,
                            const uint8_t* table, float centre, float span, int32_t unit,
                            int32_t hidePalette);
/* Draws the minimum marker (a blue triangle pointing down at (x1, y1)) and
 * the maximum marker (a red triangle pointing up at (x2, y2)), each blending
 * to yellow at its tip; size is half the base. */
IRVEX_API void DrawMinMaxPos(pv::dc::DeviceContext* dc, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2, int32_t size);
#endif

/* ======================================================================
 * 8-bit filters
 *
 * Filters of the caller's 8-bit grey image (one colour variant), in place,
 * width x height pixels row by row. No state; any thread, one image at a
 * time. IRF_ERR_BUFFER image (or kernel) missing; IRF_ERR_FILTER_WINDOW radius out of range;
 * IRF_ERR_FILTER_TYPE filter type (or colour pixel depth) not supported.
 * ====================================================================== */

/* Filter types of ApplyImageFilter and ApplyColorImageFilter (3x3 kernels). */
enum IRF_IMAGE_FILTER {
    IRF_IMAGE_FILTER_SMOOTH = 2,       /* 1 1 1 / 1 5 1 / 1 1 1, divided by 13 */
    IRF_IMAGE_FILTER_SMOOTH_LIGHT = 3, /* 1 1 1 / 1 10 1 / 1 1 1, divided by 18 */
    IRF_IMAGE_FILTER_SHARPEN = 4,      /* 0 IRF_ERR_HANDLE 0 / IRF_ERR_HANDLE 8 IRF_ERR_HANDLE / 0
                                          IRF_ERR_HANDLE 0, divided by 4 */
    IRF_IMAGE_FILTER_SHARPEN_MORE = 5  /* 0 IRF_ERR_HANDLE 0 / IRF_ERR_HANDLE 6 IRF_ERR_HANDLE / 0
                                          IRF_ERR_HANDLE 0, divided by 2 */
};

/* Box blur of radius r >= 0 over a summed-area table; the divisor stays
 * (2r + 1)^2 at the borders, so they darken. r 0 leaves the image as it is. */
IRVEX_API int16_t BoxBlur(uint8_t* image, int32_t width, int32_t height, int32_t radius);
/* Stack blur (triangle weights, borders repeated), radius 1..254. */
IRVEX_API int16_t FastStackBlur(uint8_t* image, int32_t width, int32_t height, int32_t radius);
/* Fills kernel (2a + 1 values, the end taps 0) and its multiplication table
 * ((2a + 1) x 256 values: kernel[l] x v) for radius a clamped into 1..248.
 * Returns 255 x a x a, or IRF_ERR_BUFFER when an output is missing. */
IRVEX_API int32_t GetGaussianKernel(int32_t* kernel, int32_t* table, int32_t radius);
/* Separable blur with a kernel and table from GetGaussianKernel of the same
 * radius (1..248); taps outside the image drop out of sum and weight. */
IRVEX_API int16_t FastGaussianBlur(uint8_t* image, int32_t width, int32_t height,
                                   const int32_t* kernel, const int32_t* table, int32_t radius);
/* Edge-keeping blur: spatial and range Gaussian weights across each row, then
 * range weights only down each column. Does nothing without an image or for
 * a negative radius. */
IRVEX_API void BilateralFilter(uint8_t* image, uint16_t width, uint16_t height, float spatialSigma,
                               float rangeSigma, int32_t radius);
/* 3x3 kernel of IRF_IMAGE_FILTER type; neighbours outside the image count as
 * the centre pixel; results clamped into 0..255. */
IRVEX_API int16_t ApplyImageFilter(uint8_t* image, uint16_t width, uint16_t height, int32_t type);
/* ApplyImageFilter on each of three channels: bitsPerPixel 32 (bytes 0..2,
 * byte 3 written as 0), 24 (bytes 0..2) or 16 (red 5, green 6, blue 5 bits,
 * written back in the same packing). */
IRVEX_API int16_t ApplyColorImageFilter(void* image, uint16_t width, uint16_t height, int32_t type,
                                        int32_t bitsPerPixel);
/* Adds 1 to histogram[v] (65536 counts, not cleared first) for each of count
 * values. IRF_OK, or IRF_ERR_BUFFER when a pointer is missing. */
IRVEX_API int16_t GetIRHistogram(int32_t* histogram, const uint16_t* values, int32_t count);

/* ======================================================================
 * Image-processing forwarders (C++ only)
 *
 * Each DIDER_ function passes its arguments unchanged to the ISP library's
 * DORIZUD_ function of the same name and returns its result (2 success, see
 * __thermal_camera_isp_sdk_error_code__). The records, the results and the
 * thread rules are the ISP library's: extern/velquin/velquin.h. obj is the
 * object DIDER_CreateObject returned; DIDER_DeleteObject frees it.
 * ====================================================================== */

#ifdef __cplusplus

IRVEX_API void* DIDER_CreateObject(const __thermal_camera_isp_initial_configuration__* config,
                                   IspResult* error);
IRVEX_API IspResult DIDER_DeleteObject(void* obj);
IRVEX_API IspResult DIDER_GetInitCfg(void* obj,
                                     __thermal_camera_isp_initial_configuration__* config);
IRVEX_API IspResult DIDER_GetCLDeviceCounts(int32_t* count);
IRVEX_API IspResult DIDER_GetCLDeviceInfoList(__thermal_camera_isp_cl_device_information__* list,
                                              int32_t* count);
IRVEX_API IspResult
DIDER_InitOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config);
IRVEX_API IspResult
DIDER_DestroyOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config);
IRVEX_API IspResult DIDER_SetROI(void* obj,
                                 const __thermal_camera_isp_sdk_roi_config_param__* config,
                                 int32_t roi);
IRVEX_API IspResult DIDER_GetROI(void* obj, __thermal_camera_isp_sdk_roi_config_param__* config,
                                 int32_t roi);
IRVEX_API IspResult DIDER_SetIsotherm(
    void* obj, const __thermal_camera_isp_sdk_isotherm_config_param__* config, int32_t isotherm);
IRVEX_API IspResult DIDER_GetIsotherm(void* obj,
                                      __thermal_camera_isp_sdk_isotherm_config_param__* config,
                                      int32_t isotherm);
IRVEX_API IspResult DIDER_SetPalette(void* obj,
                                     const __thermal_camera_isp_sdk_palette_config_param__* config);
IRVEX_API IspResult DIDER_GetPalette(void* obj,
                                     __thermal_camera_isp_sdk_palette_config_param__* config);
IRVEX_API IspResult DIDER_GetPaletteBuf(void* obj, uint8_t* buffer);
IRVEX_API IspResult DIDER_GetVersion(int32_t* major, int32_t* minor, int32_t* patch);
IRVEX_API IspResult DIDER_MirrorFlip(void* obj, uint16_t* raw, int32_t mirror, int32_t flip);
IRVEX_API IspResult DIDER_Raw2Temp(void* obj, float* temperatures, const uint16_t* raw,
                                   IRF_DYNAMIC_RANGE_T mode);
IRVEX_API IspResult DIDER_Raw2TempSingle(
    void* obj, float* temperature, uint16_t raw,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
/* The temperature goes on as a float, fractions kept. */
IRVEX_API IspResult DIDER_Temp2RawSingle(
    void* obj, uint16_t* raw, float temperature,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
IRVEX_API IspResult DIDER_TempCorr(
    void* obj, float* image,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
/* Copies width x height temperatures from source to destination and corrects
 * the copy with DORIZUD_TempCorr; returns 0 (and does nothing) when the
 * object's configuration cannot be read. */
IRVEX_API IspResult DIDER_TempCorr2(
    void* obj, const float* source, float* destination,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
IRVEX_API IspResult DIDER_BoxBlur(void* obj, float* image, int32_t radius);
IRVEX_API IspResult DIDER_SharpeningFilter(void* obj, float* image);
IRVEX_API IspResult DIDER_GetGreyImage(void* obj, uint8_t* grey, float* levels,
                                       const float* temperatures,
                                       const __thermal_camera_isp_sdk_agc_config_param__* agc);
IRVEX_API IspResult DIDER_GetPalettedImage(void* obj, void* colour, const uint8_t* grey);
IRVEX_API IspResult DIDER_GetIsoImage(void* obj, void* colourOut, const void* colourIn,
                                      const float* temperatures, const uint8_t* grey);
IRVEX_API IspResult DIDER_GetROIStats(void* obj, __thermal_camera_isp_sdk_roi_statistics__* stats,
                                      const float* temperatures, int32_t roi);
IRVEX_API IspResult DIDER_GetROIMask(void* obj, uint32_t* mask);
IRVEX_API IspResult DIDER_GetHistogram(void* obj, int32_t* counts, float* edges,
                                       const float* temperatures,
                                       const __thermal_camera_isp_sdk_histogram_config__* config);
IRVEX_API IspResult
DIDER_GetProfilePlot(void* obj, float* values, int32_t* count, const float* temperatures,
                     const __thermal_camera_isp_sdk_profile_plot_config__* config);
#endif

/* ======================================================================
 * Test hooks: for the library's tests only; the program never calls them.
 * ====================================================================== */

/* Keep-alive period in ms for timers created from now on (0 restores the
 * camera's 7000 ms). */
IRVEX_API void IrvexSetKeepAlivePeriod(uint32_t periodMs);

#ifdef __cplusplus
}
#endif

#endif /* IRVEX_H */
