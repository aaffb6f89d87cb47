// Camera protocol messages: the send primitive, the keep-alive timer, the
// command table and every exported sender.
#include "camlink/Messages.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "camlink/Link.h"
#include "camlink/NetLog.h"
#include "platform/os/socket.h"
#include "platform/os/timer_queue.h"

namespace irvex {
namespace {

constexpr uint32_t kCameraKeepAliveMs = 7000;
constexpr std::chrono::milliseconds kKeepAliveLockWait{100};
std::atomic<uint32_t> g_keepAlivePeriodMs{kCameraKeepAliveMs};

std::mutex g_linksLock;
std::map<IRF_SOCKET_T, std::shared_ptr<LinkState>> g_links;  // guarded by g_linksLock

pv::TimerHandle ToHandle(IRF_TIMER_T timer) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(timer);
    return v == kNoTimerMark ? 0 : static_cast<pv::TimerHandle>(v);
}

// Wire type of a command number for one of the two command senders.
struct Command {
    eIR_COMMAND_TYPE command;
    uint16_t wireType;
    bool viaCameraMessage;    // SendCameraMessage knows it
    bool viaMessageToCamera;  // SendMessageToCamera knows it
};
constexpr Command kCommands[] = {
    {IR_CMD_ACK, IRF_PKT_ACK, true, true},
    {IR_CMD_NAK, IRF_PKT_NAK, true, true},
    {IR_CMD_KEEP_ALIVE, IRF_PKT_KEEP_ALIVE, true, true},
    {IR_CMD_STREAM_START, IRF_PKT_STREAM_START, true, true},
    {IR_CMD_X22, IRF_PKT_X22, true, true},
    {IR_CMD_X50, IRF_PKT_X50, true, true},
    {IR_CMD_CAMERA_INFO, IRF_PKT_CAMERA_INFO_REQ, true, true},
    {IR_CMD_X25, IRF_PKT_CAMERA_INFO, false, true},
    {IR_CMD_X26, IRF_PKT_X26, false, true},
    {IR_CMD_CAMERA_CONFIG, IRF_PKT_CAMERA_CONFIG, false, true},
    {IR_CMD_X29, IRF_PKT_X29, false, true},
    {IR_CMD_X33, IRF_PKT_X33, true, false},
    {IR_CMD_X34, IRF_PKT_X34, true, false},
    {IR_CMD_X36, IRF_PKT_X36, true, true},
    {IR_CMD_XA1, IRF_PKT_XA1, true, false},
    {IR_CMD_GET_EEPROM, IRF_PKT_GET_EEPROM, true, false},
};

const Command* FindCommand(eIR_COMMAND_TYPE type, bool messageToCamera) {
    for (const Command& c : kCommands) {
        if (c.command != type)
            continue;
        return (messageToCamera ? c.viaMessageToCamera : c.viaCameraMessage) ? &c : nullptr;
    }
    return nullptr;
}

// Every sender: replace the keep-alive timer around one whole send, under the
// socket's lock so a keep-alive never cuts into the message.
int16_t SendReplacingTimer(IRF_SOCKET_T sock, IRF_TIMER_T* timer, const uint8_t* message,
                           size_t length) {
    if (timer == nullptr)
        return IRF_ERR_ARGUMENT;
    if (sock < 0)
        return IRF_ERR_HANDLE;
    std::shared_ptr<LinkState> link = LinkFor(sock);
    std::lock_guard<std::mutex> guard(link->sendLock);
    if (link->closing)
        return IRF_ERR_HANDLE;  // being closed: no new timer on it
    StopKeepAlive(*timer, false);
    *timer = nullptr;
    const long sent = SendPacket(sock, message, length);
    if (sent != static_cast<long>(length))
        return IRF_ERR_SOCKET;  // a broken or closed socket gets no timer that would outlive it
    if (!link->closing)
        StartKeepAlive(sock, timer);
    return IRF_OK;
}

std::vector<uint8_t> NewMessage(uint32_t firstWord, uint32_t length, uint16_t type) {
    std::vector<uint8_t> message(length, 0);
    WriteHeader(message.data(), firstWord, length, type);
    return message;
}

// A header and a block of bytes after it, sent as one message.
int16_t SendBlock(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord, uint16_t type,
                  const uint8_t* block, size_t size) {
    std::vector<uint8_t> m =
        NewMessage(firstWord, static_cast<uint32_t>(IRF_HEADER_BYTES + size), type);
    std::memcpy(&m[IRF_HEADER_BYTES], block, size);
    return SendReplacingTimer(sock, timer, m.data(), m.size());
}

}  // namespace

std::shared_ptr<LinkState> LinkFor(IRF_SOCKET_T sock, bool fresh) {
    std::lock_guard<std::mutex> guard(g_linksLock);
    std::shared_ptr<LinkState>& link = g_links[sock];
    if (!link || fresh)
        link = std::make_shared<LinkState>();
    return link;
}

std::shared_ptr<LinkState> FindLink(IRF_SOCKET_T sock) {
    std::lock_guard<std::mutex> guard(g_linksLock);
    auto it = g_links.find(sock);
    return it != g_links.end() ? it->second : nullptr;
}

void ForgetLink(IRF_SOCKET_T sock) {
    std::lock_guard<std::mutex> guard(g_linksLock);
    g_links.erase(sock);
}

void WriteHeader(uint8_t* message, uint32_t firstWord, uint32_t length, uint16_t type) {
    PutU32(message, firstWord);
    PutU32(message + 4, length);
    PutU16(message + 8, type);
    std::memset(message + 10, 0, 6);
}

long SendPacket(IRF_SOCKET_T sock, const uint8_t* data, size_t length) {
    if (sock < 0 || data == nullptr)
        return 0;
    const char* failedStep = nullptr;
    if (!pv::SendAll(sock, data, length, &failedStep)) {
        const int error = pv::LastSocketError();
        LogSocketError(error, std::strcmp(failedStep, "wait") == 0 ? "select:w" : "send");
        return -1;
    }
    return static_cast<long>(length);
}

void KeepAliveProc(void* param) {
    const IRF_SOCKET_T sock = static_cast<IRF_SOCKET_T>(reinterpret_cast<intptr_t>(param));
    std::shared_ptr<LinkState> link = FindLink(sock);
    if (!link)
        return;  // closed meanwhile
    uint8_t message[IRF_HEADER_BYTES];
    WriteHeader(message, IRF_MAGIC, sizeof(message), IRF_PKT_KEEP_ALIVE);
    // The timer thread serves every link: wait for a message going out only
    // briefly. A long one replaces this timer and is followed by a keep-alive.
    // Polled rather than try_lock_for: ThreadSanitizer does not follow the
    // clock-based lock behind it and reports every later access as a race.
    std::unique_lock<std::mutex> guard(link->sendLock, std::try_to_lock);
    const auto deadline = std::chrono::steady_clock::now() + kKeepAliveLockWait;
    while (!guard.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guard.try_lock();
    }
    if (!guard.owns_lock() || link->closing)
        return;
    SendPacket(sock, message, sizeof(message));
}

void StartKeepAlive(IRF_SOCKET_T sock, IRF_TIMER_T* timer) {
    const pv::TimerHandle handle =
        pv::CreateQueueTimer(&KeepAliveProc, reinterpret_cast<void*>(static_cast<intptr_t>(sock)),
                             0, g_keepAlivePeriodMs.load());
    if (handle == 0) {
        std::printf("CreateTimerQueueTimer Error : %lu\n", static_cast<unsigned long>(errno));
        std::fflush(stdout);
    }
    *timer = reinterpret_cast<IRF_TIMER_T>(static_cast<uintptr_t>(handle));
}

void StopKeepAlive(IRF_TIMER_T timer, bool wait) {
    const pv::TimerHandle handle = ToHandle(timer);
    if (handle != 0)
        pv::DeleteQueueTimer(handle, wait);
}

}  // namespace irvex

using namespace irvex;

extern "C" {

IRVEX_API void IrvexSetKeepAlivePeriod(uint32_t periodMs) {
    g_keepAlivePeriodMs = periodMs != 0 ? periodMs : kCameraKeepAliveMs;
}

IRVEX_API int16_t SendCameraMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type,
                                    uint16_t value1, uint16_t value2) {
    const Command* command = FindCommand(type, false);
    if (command == nullptr)
        return IRF_ERR_UNSUPPORTED;
    const bool withValues = type == IR_CMD_ACK || type == IR_CMD_NAK;
    std::vector<uint8_t> m = NewMessage(IRF_MAGIC, withValues ? 20 : 16, command->wireType);
    if (withValues) {
        PutU16(&m[16], value1);
        PutU16(&m[18], value2);
    }
    return SendReplacingTimer(sock, timer, m.data(), m.size());
}

IRVEX_API int16_t SendMessageToCamera(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type,
                                      uint16_t value1, uint16_t value2, uint32_t value3,
                                      uint32_t value4, uint32_t value5) {
    const Command* command = FindCommand(type, true);
    if (command == nullptr)
        return IRF_ERR_UNSUPPORTED;
    std::vector<uint8_t> m;
    if (type == IR_CMD_ACK || type == IR_CMD_NAK) {
        m = NewMessage(IRF_MAGIC, 20, command->wireType);
        PutU16(&m[16], value1);
        PutU16(&m[18], value2);
    } else if (type == IR_CMD_CAMERA_CONFIG) {
        m = NewMessage(IRF_MAGIC, 48, command->wireType);
        PutU16(&m[16], value1);
        PutU16(&m[18], value2);
        PutU32(&m[20], value3);
        PutU32(&m[24], value4);
        PutU32(&m[28], value5);
    } else if (type == IR_CMD_X29 && value2 != 0) {
        m = NewMessage(value3, 16, command->wireType);
    } else {
        m = NewMessage(IRF_MAGIC, 16, command->wireType);
    }
    return SendReplacingTimer(sock, timer, m.data(), m.size());
}

IRVEX_API int16_t DIDER_SendCommand(IRF_SOCKET_T sock, IRF_TIMER_T* timer, eIR_COMMAND_TYPE type) {
    return SendCameraMessage(sock, timer, type, 0, 0);
}

IRVEX_API int16_t DIDER_SendCameraConfig(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint16_t item,
                                         uint16_t index, uint32_t value1, uint32_t value2,
                                         uint32_t value3) {
    return SendMessageToCamera(sock, timer, IR_CMD_CAMERA_CONFIG, item, index, value1, value2,
                               value3);
}

IRVEX_API int16_t SendPaletteMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                     IRF_PALETTE_BLOCK_T block) {
    return SendBlock(sock, timer, IRF_MAGIC, IRF_PKT_PALETTE, block.bytes, sizeof(block.bytes));
}

IRVEX_API int16_t SendFirmwareMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                      IRF_FIRMWARE_BLOCK_T block) {
    return SendBlock(sock, timer, firstWord, IRF_PKT_FIRMWARE, block.bytes, sizeof(block.bytes));
}

IRVEX_API int16_t SendMacMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                 IRF_MAC_BLOCK_T first, IRF_MAC_BLOCK_T second) {
    std::vector<uint8_t> m = NewMessage(firstWord, 48, IRF_PKT_MAC);
    std::memcpy(&m[16], first.bytes, sizeof(first.bytes));
    std::memcpy(&m[32], second.bytes, sizeof(second.bytes));
    return SendReplacingTimer(sock, timer, m.data(), m.size());
}

IRVEX_API int16_t SendTempOffsetTableMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer,
                                             IRF_TEMP_OFFSET_TABLE_T table) {
    return SendBlock(sock, timer, IRF_MAGIC, IRF_PKT_TEMP_TABLE_2, table.bytes,
                     sizeof(table.bytes));
}

IRVEX_API int16_t SendUpdateMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                    const uint8_t* block) {
    if (block == nullptr)
        return IRF_ERR_ARGUMENT;
    return SendBlock(sock, timer, firstWord, IRF_PKT_UPDATE, block, IRF_UPDATE_BLOCK_BYTES);
}

IRVEX_API int16_t SendFpgaRegMessage(IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint32_t firstWord,
                                     const uint32_t* values) {
    if (values == nullptr)
        return IRF_ERR_ARGUMENT;
    std::vector<uint8_t> m = NewMessage(firstWord, 24, IRF_PKT_FPGA_REG);
    PutU32(&m[16], values[0]);
    PutU32(&m[20], values[1]);
    return SendReplacingTimer(sock, timer, m.data(), m.size());
}

IRVEX_API int16_t SendSetEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T* timer, const uint8_t* image) {
    if (image == nullptr)
        return IRF_ERR_ARGUMENT;
    return SendBlock(sock, timer, IRF_MAGIC, IRF_PKT_SET_EEPROM, image, IRF_EEPROM_BYTES);
}

IRVEX_API int16_t SendGetEEPROM(IRF_SOCKET_T sock, IRF_TIMER_T* timer) {
    return SendCameraMessage(sock, timer, IR_CMD_GET_EEPROM, 0, 0);
}

}  // extern "C"
