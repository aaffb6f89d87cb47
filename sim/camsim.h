// The simulated thermal camera: a test peer and demo camera that speaks the
// camera protocol from the camera's side on 127.0.0.1. Tests embed it in
// process, steer it through Settings and Faults, and inspect what it received.
//
//   camsim::CameraSimulator sim;
//   sim.Start(0);                       // any free port; sim.Port() tells which
//   ... connect to 127.0.0.1:sim.Port() ...
//   sim.WaitForMessages(camsim::kTypeKeepAlive, 1, 2000);
//
// Every member function may be called from any thread. Settings and faults take
// effect at once: on the next reply, the next frame.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/scene.h"

namespace camsim {

// Message types and sizes of the camera protocol, as the camera sees them
// (the same values as the camera link's public header, checked there).
inline constexpr uint32_t kMagic = 0x56595202;
inline constexpr uint32_t kHeaderBytes = 16;
inline constexpr uint16_t kTypeAck = 0x06;
inline constexpr uint16_t kTypeNak = 0x15;
inline constexpr uint16_t kTypeKeepAlive = 0x20;
inline constexpr uint16_t kTypeStreamStart = 0x21;
inline constexpr uint16_t kTypeRawFrame = 0x23;
inline constexpr uint16_t kTypeInfoRequest = 0x24;
inline constexpr uint16_t kTypeInfo = 0x25;
inline constexpr uint16_t kTypeCameraConfig = 0x27;
inline constexpr uint16_t kTypeEepromWrite = 0xC1;
inline constexpr uint16_t kTypeEepromRequest = 0xC2;
inline constexpr uint16_t kTypeEeprom = 0xC3;
inline constexpr uint32_t kInfoBytes = 512;
inline constexpr uint32_t kEepromBytes = 8194;
inline constexpr uint32_t kMatchingOffset = 4098;  // in the EEPROM image
// 8-bit frames of older cameras (one byte per pixel).
inline constexpr uint16_t kTypeFrame8 = 0x35;
// Service requests and their replies (services.cpp). The protocol names no
// request for system data or the temperature table: this camera answers
// system data to 0x33 and the table, in two halves, to 0x36.
inline constexpr uint16_t kTypeSystemDataRequest = 0x33;
inline constexpr uint16_t kTypeSystemData = 0x30;  // 64 bytes
inline constexpr uint16_t kTypeTempTableRequest = 0x36;
inline constexpr uint16_t kTypeTempTable1 = 0x37;    // first half, 2056 bytes
inline constexpr uint16_t kTypeTempTable2 = 0x38;    // second half, 2056 bytes
inline constexpr uint16_t kTypeUpdate = 0x81;        // 2068-byte block, caller's first word
inline constexpr uint16_t kTypeUpdateReply = 0x82;   // 16 bytes
inline constexpr uint16_t kTypeFpgaRegister = 0x91;  // request (register, value) and reply
inline constexpr uint16_t kTypeRequestA1 = 0xA1;
inline constexpr uint16_t kTypeReplyA2 = 0xA2;  // 24 bytes
inline constexpr uint32_t kSystemDataBytes = 64;
inline constexpr uint32_t kTempTableHalfBytes = 2056;
inline constexpr uint32_t kUpdateBlockBytes = 2068;
inline constexpr uint32_t kUpdateReplyBytes = 16;
inline constexpr uint32_t kFpgaReplyBytes = 8;
inline constexpr uint32_t kReplyA2Bytes = 24;
// First u32 of the telemetry row: layout 2 and layout 3.
inline constexpr uint32_t kTelemetryLayout2 = 0x56595202;
inline constexpr uint32_t kTelemetryLayout3 = 0x56595203;
// Byte of the telemetry row that holds the frame stamp (u32): 16-bit frames
// count the frame slots of their connection from 1, so a frame that went
// missing shows as a gap (a slot filled with a negative acknowledgement too).
inline constexpr size_t kTelemetryStampByte = 292;

// One dynamic range as the information block carries it.
struct Range {
    std::string name;  // at most 10 bytes go on the wire
    float lowest;      // degrees Celsius
    float highest;
    uint16_t rawMin;
    uint16_t rawMax;
};

// The 0xA2 reply's fields (its last 16 bytes are zeros).
struct ReplyA2 {
    uint32_t value = 0x00010203;
    uint16_t word1 = 0x0405;
    uint16_t word2 = 0x0607;
};

// System data: zeros but for the u32 at byte 6, the value a camera link keeps.
std::array<uint8_t, kSystemDataBytes> DefaultSystemData(uint32_t value = 0x20240305);
// The temperature table of both halves (2 x 2056 bytes): a ramp of u16
// words, 2000 + 12 k in the first half and 14336 + 12 k in the second.
std::vector<uint8_t> DefaultTempTable();

// Four matching point pairs: thermal point k shows what visible point k shows.
struct MatchingPoints {
    std::array<std::array<int32_t, 2>, 4> thermal;  // (x, y) in thermal pixels
    std::array<std::array<int32_t, 2>, 4> visible;  // (x, y) in visible pixels

    bool operator==(const MatchingPoints&) const = default;
};

struct Settings {
    // Sensor code: 0x21 640 x 480, 0x20 384 x 288. Any other code is advertised
    // as given (an unsupported sensor); its frames are then 640 x 480.
    uint8_t sensor = 0x21;
    // Information version: 0x21 current; 0x20 and below are older generations.
    // From 0x11 the block keeps the current layout, with the sensor code as
    // given (0x11..0x1F cameras carry sensor code 1: 640 x 480 with the
    // telemetry row, raw value v meaning v x 0.01 - 30 degrees, v x 0.1 - 30
    // in tempMode 1). 0x10 and below send the older layout (resolution code
    // at byte 11, tempMode at byte 52 from version 11) and frames of
    // resolutionCode's size without a telemetry row (generations.cpp).
    uint8_t infoVersion = 0x21;
    uint8_t resolutionCode = 0;  // 0x10 and below: 0 = 320 x 240, 1 = 384 x 288
    // Frames as 8-bit messages 0x35 (one grey level per pixel over the active
    // range, the telemetry row's bytes 0), as cameras below 0x20 send them.
    bool eightBitFrames = false;
    uint8_t tempMode = 0;    // index of the active dynamic range (0 Normal, 1 High)
    int16_t tempOffset = 0;  // steps of 0.1 degree, advertised, never applied to frames
    // Dynamic-range mask; the j-th set bit (from bit 0) is described by ranges[j].
    // The block has room for two ranges, so at most two bits should be set.
    uint16_t rangeMask = 0x0003;
    std::array<Range, 2> ranges = {
        {{"NORMAL", -20.0f, 120.0f, 2000, 14000}, {"HIGH", 0.0f, 650.0f, 2000, 14000}}};
    // Written into the EEPROM image at byte 4098 whenever they change. The
    // defaults: the 640 x 480 thermal view fills the visible picture's
    // height, centred (x 2.25, 240 pixels in from the left).
    MatchingPoints matching = {{{{{64, 48}}, {{576, 48}}, {{64, 432}}, {{576, 432}}}},
                               {{{{384, 108}}, {{1536, 108}}, {{384, 972}}, {{1536, 972}}}}};
    // Frames per second after stream start; 0 sends as fast as the peer reads.
    double frameRate = 30.0;
    // First u32 of each frame's telemetry row (layout 2 or 3, or anything else
    // for a row of unknown layout).
    uint32_t telemetryMagic = kTelemetryLayout2;
    // What the camera looks at; empty = MakeWarmRoom(). People and a blackbody:
    // sim/people_scene.h, sim/blackbody_scene.h (MakeDemoScene, the program's default).
    std::shared_ptr<const Scene> scene;

    // Service replies (services.cpp).
    std::array<uint8_t, kSystemDataBytes> systemData = DefaultSystemData();
    std::vector<uint8_t> tempTable = DefaultTempTable();  // resized to 2 x 2056 when sent
    // FPGA registers: a request for register r is answered with (r, value);
    // a register not listed reads 0. The request's second value is not used.
    std::map<uint32_t, uint32_t> fpgaRegisters = {{0x0000, 0x00000021}, {0x0004, 0x00640030}};
    ReplyA2 replyA2;
};

// Misbehaviour on purpose. "Frame n" counts the frame slots of a connection
// from 0 at its stream start (a slot filled with a negative acknowledgement
// counts too); -1 switches a frame-numbered fault off.
struct Faults {
    // Which of the camera's messages the two message faults below touch.
    enum Scope : unsigned {
        kInfoReply = 1,
        kEepromReply = 2,
        kFrames = 4,
        kServiceReplies = 8,  // system data, table halves, update, FPGA and 0xA2 replies
        kAll = 15
    };
    unsigned scope = kAll;
    uint32_t wrongMagic = 0;  // non-zero: sent in place of the magic
    // Payload bytes added (zeros) or, when negative, left off the end; the
    // header's length follows, so the stream stays parseable.
    int32_t lengthDelta = 0;

    // n > 0: every n-th frame slot carries a negative acknowledgement 0x15
    // (value1 0x23, value2 1) instead of a frame; 1 = every slot.
    uint32_t nakEvery = 0;
    // Frame n goes out only halfway (header and half its payload), then the
    // camera ends its side of the connection.
    int64_t endMidFrameAt = -1;
    // A stall: from frame n on the camera sends nothing (frames and replies
    // are dropped) while the connection stays open and reads go on; 0 stalls
    // from the start, so even the information request goes unanswered.
    // Clearing it resumes the stream.
    int64_t stallAt = -1;
    // A dropped connection: instead of frame n the camera ends its side.
    int64_t dropAt = -1;
    // The EEPROM request goes unanswered (the connection stays open).
    bool silentEeprom = false;
    // The information reply stops halfway through its block, and the camera
    // hangs: the connection stays open and nothing more leaves on it.
    bool halfInfo = false;

    // Writing: every message leaves one byte per send.
    bool oneByteWrites = false;
    // Writing: each message leaves in pieces of these sizes, in order, the last
    // size repeating (e.g. {20, 1, ..., 1, 1 << 30}); empty = one send.
    std::vector<size_t> writePieces;
    uint32_t pieceGapUs = 0;  // pause between pieces, so they arrive apart
    // Writing: two messages leave in one send; a message with no follower
    // within 100 ms leaves alone.
    bool coalescedWrites = false;

    // Reading: a slow reader with a small receive buffer, `readPiece` bytes
    // per read and `readGapUs` between reads (0 = read normally). Applies to
    // connections accepted after it is set.
    size_t readPiece = 0;
    uint32_t readGapUs = 0;
};

// One message the camera received.
struct ReceivedMessage {
    int connection;  // 0, 1, ... in accept order
    uint32_t magic;
    uint32_t length;  // as its header says
    uint16_t type;
    std::vector<uint8_t> bytes;  // the whole message, header included
};

struct Stats {
    uint64_t connections = 0;  // accepted since Start
    uint64_t sendCalls = 0;    // socket writes that carried bytes
    uint64_t messagesSent = 0;
    uint64_t framesSent = 0;  // whole raw frames
    uint64_t naksSent = 0;
    uint64_t bytesSent = 0;
};

// Image size of a sensor code, without the telemetry row that follows it:
// 0x20 384 x 288, anything else 640 x 480.
struct Geometry {
    int width;
    int height;
};
Geometry SensorSize(uint8_t sensor);

// One frame on the wire for these settings (generations.cpp).
struct FrameFormat {
    uint16_t type;      // kTypeRawFrame, or kTypeFrame8 for 8-bit frames
    Geometry image;     // image rows
    bool telemetryRow;  // one further row follows the image rows
    size_t bytesPerPixel;
    size_t PayloadBytes() const {
        return static_cast<size_t>(image.width) * (image.height + (telemetryRow ? 1 : 0)) *
               bytesPerPixel;
    }
};
FrameFormat FrameFormatOf(const Settings& settings);

// The camera's default EEPROM image: erased (0xFF) but for the matching points.
std::vector<uint8_t> BuildEepromImage(const MatchingPoints& points);
// The 512-byte information block the camera advertises for these settings
// (the older layout for information version 0x10 and below).
std::vector<uint8_t> BuildInfoBlock(const Settings& settings);
// A whole message: header (magic, length, type, six zero bytes) and payload.
std::vector<uint8_t> BuildMessage(uint16_t type, const std::vector<uint8_t>& payload,
                                  uint32_t magic = kMagic);
// Raw count of a temperature in a range: the linear rawMin..rawMax mapping.
uint16_t RawFromCelsius(const Range& range, float celsius);

class CameraSimulator {
public:
    CameraSimulator();
    explicit CameraSimulator(Settings settings);
    ~CameraSimulator();  // stops
    CameraSimulator(const CameraSimulator&) = delete;
    CameraSimulator& operator=(const CameraSimulator&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when the port
    // cannot be bound or the camera already runs; `error` then says why.
    bool Start(uint16_t port = 0);
    // Closes every connection and the listener and waits for their threads.
    void Stop();
    bool Running() const;
    uint16_t Port() const;  // the bound port, 0 before Start
    const std::string& Error() const { return m_error; }

    Settings GetSettings() const;
    void SetSettings(Settings settings);
    Faults GetFaults() const;
    void SetFaults(Faults faults);
    // The EEPROM image the camera answers with; an EEPROM write replaces it,
    // new matching points in SetSettings patch it.
    std::vector<uint8_t> GetEeprom() const;
    void SetEeprom(std::vector<uint8_t> image);  // resized to 8194 bytes

    // Sends these bytes as they are on connection `connection`, after any
    // reply already queued; the write faults apply, a stall drops them. False
    // when that connection is not open.
    bool Inject(int connection, std::vector<uint8_t> bytes);
    // Every open connection ends its side now, as a camera that drops out.
    void DropConnections();

    // Everything received since Start or the last ClearMessages, oldest first
    // (the oldest are dropped beyond 65536 messages or 64 MiB).
    std::vector<ReceivedMessage> Messages() const;
    std::vector<ReceivedMessage> Messages(uint16_t type) const;
    void ClearMessages();
    // Waits until `count` messages of `type` have been received; false on timeout.
    bool WaitForMessages(uint16_t type, size_t count, int timeoutMs) const;
    // Waits for the first received message that `match` accepts (those already
    // received included); empty on timeout.
    std::optional<ReceivedMessage> WaitForMessage(
        const std::function<bool(const ReceivedMessage&)>& match, int timeoutMs) const;

    int OpenConnections() const;
    // Waits until `count` connections have been accepted since Start.
    bool WaitForConnections(int count, int timeoutMs) const;
    Stats GetStats() const;
    // The scene frame (0 .. cycle - 1) of the last frame sent on any
    // connection; -1 before the first. The visible picture follows it.
    int64_t LastSceneFrame() const { return m_lastSceneFrame.load(); }

private:
    class Connection;  // one accepted peer
    struct FrameSet;   // precomputed frames of the current settings

    void AcceptLoop();
    void ReapFinished();
    std::vector<std::shared_ptr<Connection>> ConnectionsNow() const;
    void Record(ReceivedMessage message);
    void AddStats(const Stats& sent);
    std::shared_ptr<const Faults> FaultsNow() const;
    void Snapshot(std::shared_ptr<const Faults>* faults, std::shared_ptr<const FrameSet>* frames,
                  double* frameRate) const;

    // Lock order: a connection's lock may be held while taking m_mutex, never
    // the other way round.

    mutable std::mutex m_mutex;  // guards everything below but the thread handles
    mutable std::condition_variable m_changed;
    Settings m_settings;
    std::shared_ptr<const Faults> m_faults;
    std::shared_ptr<const FrameSet> m_frames;
    std::vector<uint8_t> m_eeprom;
    std::deque<ReceivedMessage> m_received;
    size_t m_receivedBytes = 0;  // of the messages in m_received
    std::vector<std::shared_ptr<Connection>> m_connections;
    Stats m_stats;
    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};  // a byte here ends the accept loop
    uint16_t m_port = 0;
    bool m_running = false;
    std::string m_error;

    std::atomic<int64_t> m_lastSceneFrame{-1};

    std::thread m_acceptThread;
};

}  // namespace camsim
