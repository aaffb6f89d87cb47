/*
 * Plays the camera as a TCP server. AcceptLoop creates a Connection per peer, and each has two
 * threads: the reader cuts the byte stream into messages, records them and queues replies, and the
 * writer sends those replies and paces frames out of a prerendered FrameSet. Settings, faults and
 * frames are replaced under the simulator's m_mutex, then Poke wakes the writers. A writer takes
 * m_mutex while holding its connection's mutex, so simulator code must not lock a connection while
 * holding m_mutex. Stop ends the accept thread first, then the connections.
 */
#include "sim/camsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/os/format.h"
#include "sim/services.h"
#include "sim/wire.h"

namespace camsim {

namespace {

using Clock = std::chrono::steady_clock;

// Most messages the record keeps; Record drops the oldest beyond this.
constexpr size_t kRecordLimit = 65536;
constexpr size_t kRecordByteLimit = size_t{64} << 20;  // a peer spewing large messages
// Size of the EEPROM block, starting at kMatchingOffset, that SetSettings rewrites when the
// matching changes.
constexpr size_t kMatchingBytes = 64;
// The largest message the system sends is under 10 KiB; anything claiming far
// more is a broken stream, not a message.
constexpr uint32_t kLargestIncoming = 1u << 20;
// How long a message waits for a partner under coalesced writes before it leaves alone.
constexpr auto kCoalesceHold = std::chrono::milliseconds(100);
// Small receive buffer for connections that read in pieces, so that the slow reading soon holds
// back the peer instead of vanishing in kernel buffers.
constexpr int kSlowReceiveBuffer = 2048;

// Shared source for padding; longer runs of zeros point at it repeatedly instead of allocating.
const uint8_t kZeros[65536] = {};

// One message on its way out. Frames borrow their payload from the frame set
// they keep alive; replies and injected bytes own theirs.
struct OutMessage {
    std::vector<uint8_t> head;  // the header, or injected bytes as they are
    // Owner of the memory body points into; it must live until the message is written.
    std::shared_ptr<const void> keep;
    const uint8_t* body = nullptr;
    size_t bodyBytes = 0;
    size_t zeroBytes = 0;     // zeros after the body (a longer message)
    size_t limit = SIZE_MAX;  // only the first `limit` bytes leave (a cut frame)
    bool frame = false;
    bool nak = false;
    // The camera hangs after this (cut) message: the connection stays open and
    // nothing more leaves on it.
    bool hang = false;
    // A frame's stamp: these four bytes go out in place of the body's bytes
    // at stampAt (SIZE_MAX: none).
    size_t stampAt = SIZE_MAX;
    uint8_t stamp[4] = {};

    size_t Size() const { return std::min(head.size() + bodyBytes + zeroBytes, limit); }
};

// The message faults of `faults` applied to a message of the given scope.
OutMessage MakeMessage(uint16_t type, const uint8_t* payload, size_t payloadBytes,
                       const Faults& faults, unsigned scope) {
    OutMessage m;
    uint32_t magic = kMagic;
    size_t body = payloadBytes;
    if (faults.scope & scope) {
        if (faults.wrongMagic != 0) {
            magic = faults.wrongMagic;
        }
        // A payload of 100 bytes with a delta of -30 sends 70 bytes; with +30 it sends 100 and 30
        // zeros. Shortening stops at an empty body. Widening before the negation keeps even the
        // smallest 32-bit delta from overflowing.
        if (faults.lengthDelta < 0) {
            body -= std::min(body, static_cast<size_t>(-static_cast<int64_t>(faults.lengthDelta)));
        } else {
            m.zeroBytes = static_cast<size_t>(faults.lengthDelta);
        }
    }
    m.head.resize(kHeaderBytes);
    // The header states the changed length, so a peer that follows it still finds the next
    // message. A limit set later does not alter this length.
    wire::PutHeader(m.head.data(), magic, static_cast<uint32_t>(kHeaderBytes + body + m.zeroBytes),
                    type);
    // Borrowed, not copied: the caller has to set keep to whatever owns the payload.
    m.body = payload;
    m.bodyBytes = body;
    return m;
}

OutMessage OwnedMessage(uint16_t type, std::vector<uint8_t> payload, const Faults& faults,
                        unsigned scope) {
    // The vector moves to the heap first, so the body pointer stays valid however often the
    // message itself is moved.
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(payload));
    OutMessage m = MakeMessage(type, owned->data(), owned->size(), faults, scope);
    m.keep = owned;
    return m;
}

}  // namespace

// Not modified once SetSettings has published it. New settings bring a new set, and messages still
// on their way hold the old one through keep.
struct CameraSimulator::FrameSet {
    uint16_t type = kTypeRawFrame;               // 16-bit or 8-bit frames
    std::vector<std::vector<uint8_t>> payloads;  // one per frame of the scene's cycle
    std::shared_ptr<const Scene> scene;          // picks the payload of each frame slot
    size_t stampAt = SIZE_MAX;                   // payload offset of the frame stamp
};

// One peer's socket with its reader and writer threads. The reading faults are fixed when the peer
// is accepted, whereas the writer fetches the current faults in each round. The simulator must
// outlive it, because both threads call back into it.
class CameraSimulator::Connection {
public:
    Connection(CameraSimulator& sim, int fd, int id, const Faults& faults)
        : m_sim(sim),
          m_fd(fd),
          m_id(id),
          m_readPiece(faults.readPiece),
          m_readGapUs(faults.readGapUs) {}

    int Id() const { return m_id; }

    void Start() {
        m_reader = std::thread([this] { ReadLoop(); });
    }

    // Waiting for the reader covers the writer too, as the reader joins it before finishing. Call
    // it without holding a lock those threads need.
    void Join() {
        if (m_reader.joinable()) {
            m_reader.join();
        }
    }

    bool Finished() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }

    bool Open() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_closing && !m_endSide && !m_sideEnded;
    }

    // Ends the connection for good (the simulator stops).
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        // Shut down rather than closed: this wakes a blocked recv or send while the descriptor
        // number stays reserved until the reader closes it.
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
        m_wake.notify_all();
    }

    // The camera ends its side: nothing more leaves, reads go on.
    void EndSide() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endSide = true;
        m_wake.notify_all();
    }

    // Settings or faults changed: a stalled or waiting writer looks again.
    void Poke() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }

    // Appends a message for the writer; false means that the connection no longer takes any. True
    // promises queuing, not delivery.
    bool Queue(OutMessage message) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing || m_endSide || m_sideEnded || m_hung) {
            return false;
        }
        // Set after the test above, so the hanging message itself gets in and later ones are
        // refused.
        m_hung = message.hang;
        m_outbox.push_back(std::move(message));
        m_wake.notify_all();
        return true;
    }

private:
    // What the writer decided while holding the lock; it is carried out after the lock is
    // released.
    enum class Action { kExit, kEndSide, kSend, kFlush, kFrame };

    // Collects received bytes until a whole message is there, whatever pieces TCP delivers them
    // in. Its end, whether by the peer, an error or Close, also ends the writer and closes the
    // socket.
    void ReadLoop() {
        m_writer = std::thread([this] { WriteLoop(); });
        std::vector<uint8_t> pending;
        std::vector<uint8_t> chunk(m_readPiece ? m_readPiece : 65536);
        bool broken = false;
        while (!broken) {
            const ssize_t n = ::recv(m_fd, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
            size_t used = 0;
            while (pending.size() - used >= kHeaderBytes) {
                const uint8_t* p = pending.data() + used;
                // The length includes the header. If it says 40 and 25 bytes have arrived, the
                // loop below leaves them in pending for the next recv.
                const uint32_t length = wire::GetU32(p + 4);
                if (length < kHeaderBytes || length > kLargestIncoming) {
                    // No way to find the next message: keep the header, stop reading.
                    Received(p, kHeaderBytes);
                    // Ends the outer loop as well, and with it the whole connection.
                    broken = true;
                    break;
                }
                if (pending.size() - used < length) {
                    break;
                }
                Received(p, length);
                used += length;
            }
            // Removed once after the parsing loop, because erasing moves the bytes that p points
            // at.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
            if (m_readGapUs) {
                std::this_thread::sleep_for(std::chrono::microseconds(m_readGapUs));
            }
        }
        {
            // The lock is released before the join below, since the writer needs it to see
            // m_closing.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            m_wake.notify_all();
        }
        m_writer.join();
        // Closing and resetting m_fd under the lock keeps Close from shutting down a number the
        // system has meanwhile given to another file.
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(m_fd);
        m_fd = -1;
        m_finished = true;
    }

    // Records one whole message and does what the camera does with it.
    void Received(const uint8_t* bytes, uint32_t length) {
        ReceivedMessage message;
        message.connection = m_id;
        message.magic = wire::GetU32(bytes);
        // The length as claimed by the peer. For a broken length it differs from the size of
        // bytes, which then holds just the header.
        message.length = wire::GetU32(bytes + 4);
        message.type = wire::GetU16(bytes + 8);
        message.bytes.assign(bytes, bytes + length);
        // Read out now because the message is moved into the record below.
        const uint16_t type = message.type;
        const bool wellFormed = wire::WellFormedRequest(message.magic, length, type);
        // A stored write is in place once the write shows in the record; a
        // reply leaves only after its request shows there.
        if (type == kTypeEepromWrite && wellFormed) {
            m_sim.SetEeprom(std::vector<uint8_t>(bytes + kHeaderBytes, bytes + length));
        }
        m_sim.Record(std::move(message));
        if (!wellFormed) {
            return;  // recorded, otherwise ignored
        }

        // Dispatch by type: some of the system's messages carry a value of the
        // caller in place of the magic, which is checked only where it is fixed.
        switch (type) {
            case kTypeInfoRequest: {
                const Settings settings = m_sim.GetSettings();
                const std::shared_ptr<const Faults> faults = m_sim.FaultsNow();
                OutMessage m =
                    OwnedMessage(kTypeInfo, BuildInfoBlock(settings), *faults, Faults::kInfoReply);
                // Sends the header and half of the block while the header still announces the
                // whole: a block of 200 bytes stops after 100, and the peer waits for the rest on
                // an open connection.
                if (faults->halfInfo) {
                    m.limit = kHeaderBytes + m.bodyBytes / 2;
                    m.hang = true;
                }
                Queue(std::move(m));
                break;
            }
            case kTypeEepromRequest: {
                const std::shared_ptr<const Faults> faults = m_sim.FaultsNow();
                // The request is recorded above either way, so a test can see that it came in
                // although no answer leaves.
                if (!faults->silentEeprom) {
                    Queue(OwnedMessage(kTypeEeprom, m_sim.GetEeprom(), *faults,
                                       Faults::kEepromReply));
                }
                break;
            }
            case kTypeStreamStart: {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A repeated start changes nothing; the frame pace and slot count run on. The
                // first start makes a frame due at once.
                if (!m_streaming) {
                    m_streaming = true;
                    m_nextFrame = Clock::now();
                    m_wake.notify_all();
                }
                break;
            }
            default: {
                // Service requests; keep-alives, configuration and the rest go
                // unanswered.
                std::vector<wire::Reply> replies =
                    wire::ServiceReplies(m_sim.GetSettings(), bytes, length);
                if (replies.empty()) {
                    break;
                }
                // Taken once, so the replies to one request share the same faults even if
                // SetFaults runs in between.
                const std::shared_ptr<const Faults> faults = m_sim.FaultsNow();
                for (wire::Reply& reply : replies) {
                    Queue(OwnedMessage(reply.type, std::move(reply.payload), *faults,
                                       Faults::kServiceReplies));
                }
                break;
            }
        }
    }

    static bool Stalled(const Faults& faults, int64_t slot) {
        // A negative stallAt turns this off. While stalled no frame is taken, so the slot stands
        // still and the stall lasts until the faults change.
        return faults.stallAt >= 0 && slot >= faults.stallAt;
    }

    // Each round picks one action under the lock and performs it outside, so a send blocked by a
    // slow peer does not hold up Queue or Close. The order of choice is closing, ending the side,
    // queued messages, a due frame, then a held message whose time is up.
    void WriteLoop() {
        std::optional<OutMessage> held;  // coalesced writes: waiting for a partner
        Clock::time_point heldUntil;
        for (;;) {
            OutMessage message;
            Action action = Action::kExit;
            std::shared_ptr<const Faults> faults;
            std::shared_ptr<const FrameSet> frames;
            double frameRate = 0.0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                for (;;) {
                    if (m_closing) {
                        return;
                    }
                    // With the camera's side shut, the writer just waits for the connection to
                    // close while the reader carries on.
                    if (m_sideEnded) {
                        m_wake.wait(lock);
                        continue;
                    }
                    if (m_endSide) {
                        action = Action::kEndSide;
                        break;
                    }
                    // Fetched again after each wake-up, which is how a Poke brings new settings or
                    // faults into effect. This nests m_mutex inside the connection's mutex; the
                    // opposite nesting elsewhere would deadlock.
                    m_sim.Snapshot(&faults, &frames, &frameRate);
                    const bool stalled = Stalled(*faults, m_frameSlot);
                    if (!m_outbox.empty()) {
                        message = std::move(m_outbox.front());
                        m_outbox.pop_front();
                        if (stalled) {
                            continue;  // a stalled camera answers nothing
                        }
                        action = Action::kSend;
                        break;
                    }
                    const Clock::time_point now = Clock::now();
                    // A stalled camera has no frame deadline, so the wait below does not spin on
                    // one that has passed.
                    const bool frameDue = m_streaming && !stalled;
                    if (frameDue && now >= m_nextFrame) {
                        action = Action::kFrame;  // before a flush: a late frame still pairs
                        break;
                    }
                    if (held && now >= heldUntil) {
                        action = Action::kFlush;
                        break;
                    }
                    // Sleeps until the nearer of the held message's deadline and the next frame;
                    // the maximum stands for no deadline, where a notification alone ends the
                    // wait.
                    Clock::time_point until = Clock::time_point::max();
                    if (held) {
                        until = heldUntil;
                    }
                    if (frameDue) {
                        until = std::min(until, m_nextFrame);
                    }
                    if (until == Clock::time_point::max()) {
                        m_wake.wait(lock);
                    } else {
                        m_wake.wait_until(lock, until);
                    }
                }
                if (action == Action::kFrame) {
                    // Slots answered by a NAK, cut or dropped use up a number too, so the slot
                    // numbers in the faults count them as well.
                    const int64_t slot = m_frameSlot++;
                    const Clock::time_point now = Clock::now();
                    // At 25 frames per second the period is 40 ms. A frame due at 1000 and taken
                    // at 1010 sets the next to 1040, so small delays do not add up. Taken at 1100,
                    // 1040 + 40 lies in the past and the schedule restarts from 1100. A rate of
                    // zero or less sends as fast as the socket accepts.
                    if (frameRate > 0.0) {
                        const auto period = std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(1.0 / frameRate));
                        m_nextFrame += period;
                        if (m_nextFrame + period < now) {
                            m_nextFrame = now;  // fell behind: no burst to catch up
                        }
                    } else {
                        m_nextFrame = now;
                    }
                    if (faults->dropAt == slot) {
                        action = Action::kEndSide;
                    } else {
                        int sceneFrame = 0;
                        message = FrameMessage(*faults, frames, slot, &sceneFrame);
                        // NAKs and cut frames have this flag off, so the last scene frame stays
                        // that of a fully built frame message.
                        if (message.frame) {
                            m_sim.m_lastSceneFrame.store(sceneFrame);
                        }
                    }
                }
            }

            switch (action) {
                case Action::kExit:
                    return;
                case Action::kEndSide:
                    // A held message was due before the end, so it leaves first.
                    if (held) {
                        Write(&*held, nullptr, *faults);
                        held.reset();
                    }
                    EndOurSide();
                    break;
                case Action::kFlush:
                    Write(&*held, nullptr, *faults);
                    held.reset();
                    break;
                case Action::kSend:
                case Action::kFrame: {
                    // A cut message goes out on its own: it is followed by a hang or the end of
                    // the side, and a partner behind it would land inside the unfinished message.
                    const bool cut = message.limit != SIZE_MAX;
                    if (faults->coalescedWrites && !cut) {
                        // The second message completes the pair, and both go into one gathered
                        // write; a first one is parked with its deadline.
                        if (held) {
                            Write(&*held, &message, *faults);
                            held.reset();
                        } else {
                            held = std::move(message);
                            heldUntil = Clock::now() + kCoalesceHold;
                        }
                    } else {
                        // Something may still be held when coalescing is switched off or a cut
                        // message comes; it goes first to keep the order.
                        if (held) {
                            Write(&*held, nullptr, *faults);
                            held.reset();
                        }
                        Write(&message, nullptr, *faults);
                    }
                    // Ending the side here makes the peer see the stream stop in the middle of a
                    // message.
                    if (cut && !message.hang) {
                        EndOurSide();
                    }
                    break;
                }
            }
        }
    }

    OutMessage FrameMessage(const Faults& faults, const std::shared_ptr<const FrameSet>& frames,
                            int64_t slot, int* sceneFrame) {
        // With nakEvery at 5, slots 4, 9 and 14 send a NAK instead of a frame. It is built with
        // default faults and scope 0, so the message faults leave it intact.
        if (faults.nakEvery > 0 && (slot + 1) % faults.nakEvery == 0) {
            std::vector<uint8_t> values(4);
            wire::PutU16(&values[0], kTypeRawFrame);
            wire::PutU16(&values[2], 1);
            OutMessage nak = OwnedMessage(kTypeNak, std::move(values), Faults{}, 0);
            nak.nak = true;
            return nak;
        }
        const int cycle = frames->scene ? frames->scene->FrameForSlot(slot) : 0;
        // The visible picture follows the frame sent, which a timed scene
        // picks by time rather than by slot.
        *sceneFrame = static_cast<int>(static_cast<size_t>(cycle) % frames->payloads.size());
        const std::vector<uint8_t>& payload =
            frames->payloads[static_cast<size_t>(cycle) % frames->payloads.size()];
        OutMessage m =
            MakeMessage(frames->type, payload.data(), payload.size(), faults, Faults::kFrames);
        m.keep = frames;
        m.frame = true;
        // The stamp counts from 1 and travels beside the payload, because connections share the
        // payload bytes and each has its own slot count. A NAK uses up a number, which leaves a
        // gap in the stamps.
        if (frames->stampAt != SIZE_MAX) {
            m.stampAt = frames->stampAt;
            wire::PutU32(m.stamp, static_cast<uint32_t>(slot + 1));
        }
        // Stops halfway through the body although the header announces all of it; clearing frame
        // keeps it out of the frame count.
        if (faults.endMidFrameAt == slot) {
            m.limit = kHeaderBytes + m.bodyBytes / 2;
            m.frame = false;
        }
        return m;
    }

    void EndOurSide() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Closes just the sending direction: the peer reads an end of stream after the bytes
        // already sent, and what it sends is still received.
        if (m_fd >= 0 && !m_sideEnded) {
            ::shutdown(m_fd, SHUT_WR);
        }
        m_sideEnded = true;
        m_outbox.clear();
    }

    // Writes one or two messages (two only when coalescing): in one send, or
    // in the pieces the faults ask for. False when the peer is gone.
    bool Write(const OutMessage* first, const OutMessage* second, const Faults& faults) {
        // The list points into the messages and their payloads without copying, so both must stay
        // alive until this returns.
        std::vector<iovec> all;
        auto add = [&all](const OutMessage& m) {
            // Counts down over head, body and zeros together, which is how a limit cuts at the
            // right byte wherever it falls.
            size_t left = m.Size();
            auto take = [&](const void* data, size_t bytes) {
                const size_t n = std::min(bytes, left);
                if (n > 0) {
                    all.push_back({const_cast<void*>(data), n});
                    left -= n;
                }
            };
            take(m.head.data(), m.head.size());
            // Splits the body around the stamp: for stampAt 100 in 1000 bytes the parts are 100, 4
            // and 896. A body shortened so far that the stamp no longer fits goes out without it.
            if (m.stampAt != SIZE_MAX && m.stampAt + sizeof m.stamp <= m.bodyBytes) {
                take(m.body, m.stampAt);
                take(m.stamp, sizeof m.stamp);
                const size_t after = m.stampAt + sizeof m.stamp;
                take(m.body + after, m.bodyBytes - after);
            } else {
                take(m.body, m.bodyBytes);
            }
            for (size_t zeros = m.zeroBytes; zeros > 0 && left > 0;) {
                const size_t n = std::min(zeros, sizeof(kZeros));
                take(kZeros, n);
                zeros -= n;
            }
        };
        add(*first);
        if (second) {
            add(*second);
        }

        // The last size repeats: {3, 5} writes 3 bytes, then 5, then 5 again until the end.
        std::vector<size_t> pieces = faults.writePieces;
        if (faults.oneByteWrites) {
            pieces = {1};
        }
        Stats sent;
        size_t iovAt = 0;
        size_t iovOffset = 0;
        size_t pieceIndex = 0;
        bool ok = true;
        while (ok && iovAt < all.size()) {
            // Stands for "no piece limit", so everything goes out in as few calls as the socket
            // allows.
            size_t piece = SIZE_MAX;
            if (!pieces.empty()) {
                // At least one byte, because a piece of zero would make no progress and loop
                // forever.
                piece = std::max<size_t>(1, pieces[std::min(pieceIndex, pieces.size() - 1)]);
                ++pieceIndex;
                // Pauses between pieces, not before the first.
                if (pieceIndex > 1 && faults.pieceGapUs) {
                    std::this_thread::sleep_for(std::chrono::microseconds(faults.pieceGapUs));
                }
            }
            // One piece: loop on short counts until all of it is out.
            while (piece > 0 && iovAt < all.size()) {
                std::vector<iovec> part;
                size_t want = 0;
                // Gathers the unsent ranges up to the piece size. sendmsg refuses more than
                // IOV_MAX entries, so a longer list takes several calls.
                for (size_t i = iovAt; i < all.size() && want < piece && part.size() < IOV_MAX;
                     ++i) {
                    const size_t skip = i == iovAt ? iovOffset : 0;
                    const size_t n = std::min(all[i].iov_len - skip, piece - want);
                    part.push_back({static_cast<uint8_t*>(all[i].iov_base) + skip, n});
                    want += n;
                }
                msghdr header{};
                header.msg_iov = part.data();
                header.msg_iovlen = part.size();
                // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would
                // by default end the process.
                const ssize_t n = ::sendmsg(m_fd, &header, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    ok = false;
                    break;
                }
                ++sent.sendCalls;
                sent.bytesSent += static_cast<uint64_t>(n);
                piece = piece == SIZE_MAX ? piece : piece - static_cast<size_t>(n);
                // Moves the position past what was accepted. With entries of 12 and 100 bytes, a
                // count of 50 finishes the first and leaves an offset of 38 in the second. Entries
                // are not empty, as take skips zero sizes.
                for (size_t done = static_cast<size_t>(n); done > 0;) {
                    const size_t rest = all[iovAt].iov_len - iovOffset;
                    if (done >= rest) {
                        done -= rest;
                        ++iovAt;
                        iovOffset = 0;
                    } else {
                        iovOffset += done;
                        done = 0;
                    }
                }
            }
        }
        // Messages count once fully written, while calls and bytes count even when the peer goes
        // away halfway.
        if (ok) {
            for (const OutMessage* m : {first, second}) {
                if (m) {
                    ++sent.messagesSent;
                    sent.framesSent += m->frame ? 1 : 0;
                    sent.naksSent += m->nak ? 1 : 0;
                }
            }
        }
        m_sim.AddStats(sent);
        return ok;
    }

    // Outlives the connection, since Stop joins its threads before the simulator is destroyed.
    CameraSimulator& m_sim;
    mutable std::mutex m_mutex;  // guards the fields below but the threads
    std::condition_variable m_wake;
    int m_fd;  // closed by the reader once the writer has ended
    const int m_id;
    const size_t m_readPiece;
    const uint32_t m_readGapUs;
    std::deque<OutMessage> m_outbox;  // replies and injected bytes, in order
    bool m_streaming = false;
    // Next slot to send, counted from 0 for each connection.
    int64_t m_frameSlot = 0;
    Clock::time_point m_nextFrame;
    bool m_closing = false;    // the connection ends; both threads leave
    bool m_endSide = false;    // asked to end the camera's side
    bool m_sideEnded = false;  // the camera's side is shut: nothing more leaves
    bool m_hung = false;       // a hanging message was queued: nothing more is queued
    bool m_finished = false;

    std::thread m_reader;  // runs and owns m_writer
    std::thread m_writer;
};

CameraSimulator::CameraSimulator() : CameraSimulator(Settings{}) {}

CameraSimulator::CameraSimulator(Settings settings) {
    // Faults and EEPROM image come first: SetSettings may patch the image in place and needs it at
    // full size.
    m_faults = std::make_shared<const Faults>();
    m_eeprom = BuildEepromImage(settings.matching);
    SetSettings(std::move(settings));
}

CameraSimulator::~CameraSimulator() {
    // Joins the threads that use the members before those are destroyed.
    Stop();
}

// Opens the listener and the stop pipe, then starts accepting. A failure leaves the camera stopped
// with the reason in m_error and no descriptor open.
bool CameraSimulator::Start(uint16_t port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) {
        m_error = "the camera runs already";
        return false;
    }
    uint16_t bound = 0;
    const int fd = wire::ListenLoopback(port, &bound, &m_error);
    if (fd < 0) {
        return false;
    }
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        m_error = pv::StrFormat("pipe: %s", std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_port = bound;
    // Statistics and record start afresh, so those of an earlier run stay readable until now.
    // Settings, faults and EEPROM carry over, and connection ids begin at 0 again.
    m_stats = Stats{};
    m_received.clear();
    m_receivedBytes = 0;
    m_running = true;
    m_error.clear();
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// A call while stopped returns at once. The joins happen without m_mutex, because the threads
// being joined take it themselves.
void CameraSimulator::Stop() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            return;
        }
        m_running = false;
        const char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(m_stopPipe[1], &byte, 1);
    }
    // After this no new connection can be added, so the list taken below is complete.
    m_acceptThread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(m_listener);
        ::close(m_stopPipe[0]);
        ::close(m_stopPipe[1]);
        m_listener = m_stopPipe[0] = m_stopPipe[1] = -1;
        m_port = 0;
        // Taken out of the member so that Close and Join can run unlocked; the connection threads
        // may still be in Record or AddStats.
        connections.swap(m_connections);
    }
    // Closing the whole list before joining lets the connections wind down side by side.
    for (auto& c : connections) {
        c->Close();
    }
    for (auto& c : connections) {
        c->Join();
    }
    m_changed.notify_all();
}

bool CameraSimulator::Running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

uint16_t CameraSimulator::Port() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_port;
}

// Accepts peers until the stop pipe becomes readable. It reads the descriptors without the lock,
// which holds because Stop closes them after joining this thread.
void CameraSimulator::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents) {
            return;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending peer stays queued: wait a little (or for Stop)
                // instead of spinning on it.
                ::poll(&fds[1], 1, 50);
            }
            continue;
        }
        // Switches off the delay that would merge small writes, so pieces leave the way Write cut
        // them.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Called before locking: it takes m_mutex itself, and the mutex is not recursive.
        ReapFinished();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_faults->readPiece) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSlowReceiveBuffer, sizeof kSlowReceiveBuffer);
        }
        // The id is the number of peers accepted before this one: 0, 1, 2 and so on. It is not
        // reused during a run, so recorded messages stay attributable after the connection has
        // gone.
        auto connection = std::make_shared<Connection>(
            *this, fd, static_cast<int>(m_stats.connections), *m_faults);
        ++m_stats.connections;
        m_connections.push_back(connection);
        connection->Start();
        m_changed.notify_all();
    }
}

// Drops ended connections from the list and collects their threads. The finished ones are found on
// a copy, because Finished locks the connection and that must not happen under m_mutex. The joins
// are short, since m_finished is the last thing a reader sets.
void CameraSimulator::ReapFinished() {
    std::vector<std::shared_ptr<Connection>> done;
    for (auto& c : ConnectionsNow()) {
        if (c->Finished()) {
            done.push_back(c);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_connections, [&](const std::shared_ptr<Connection>& c) {
            return std::find(done.begin(), done.end(), c) != done.end();
        });
    }
    for (auto& c : done) {
        c->Join();
    }
}

// A copy that callers can walk without m_mutex, as the lock order demands. Its shared pointers
// keep connections alive even if they are reaped meanwhile.
std::vector<std::shared_ptr<CameraSimulator::Connection>> CameraSimulator::ConnectionsNow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

Settings CameraSimulator::GetSettings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void CameraSimulator::SetSettings(Settings settings) {
    if (!settings.scene) {
        settings.scene = MakeWarmRoom();
    }
    // The whole cycle is rendered before the lock is taken, so running connections keep sending
    // the old frames in the meantime.
    auto frames = std::make_shared<FrameSet>();
    const FrameFormat format = FrameFormatOf(settings);
    frames->type = format.type;
    // The telemetry row follows the image, so a 640x480 picture with 2 bytes per pixel places the
    // stamp at 614400 + kTelemetryStampByte.
    if (format.type == kTypeRawFrame && format.telemetryRow) {
        frames->stampAt =
            static_cast<size_t>(format.image.width) * format.image.height * format.bytesPerPixel +
            kTelemetryStampByte;
    }
    frames->scene = settings.scene;
    // At least one payload, because FrameMessage divides by their number.
    const int count = std::max(1, settings.scene->CycleFrames());
    for (int i = 0; i < count; ++i) {
        frames->payloads.push_back(wire::BuildFramePayload(settings, *settings.scene, i));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Replaces just the matching block, so what a peer wrote elsewhere in the EEPROM survives.
        // With an unchanged matching even a written block stays as it is.
        if (settings.matching != m_settings.matching) {
            const std::vector<uint8_t> image = BuildEepromImage(settings.matching);
            std::copy_n(image.begin() + kMatchingOffset, kMatchingBytes,
                        m_eeprom.begin() + kMatchingOffset);
        }
        m_settings = std::move(settings);
        m_frames = std::move(frames);
    }
    // Writers may be asleep on a deadline from the old settings; this makes them look again.
    for (auto& c : ConnectionsNow()) {
        c->Poke();
    }
}

Faults CameraSimulator::GetFaults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return *m_faults;
}

// Puts a new object in place instead of changing the old one, so threads holding the previous
// faults read on undisturbed. The piece size and gap for reading reach connections accepted
// afterwards.
void CameraSimulator::SetFaults(Faults faults) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults = std::make_shared<const Faults>(std::move(faults));
    }
    for (auto& c : ConnectionsNow()) {
        c->Poke();
    }
}

std::shared_ptr<const Faults> CameraSimulator::FaultsNow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

void CameraSimulator::Snapshot(std::shared_ptr<const Faults>* faults,
                               std::shared_ptr<const FrameSet>* frames, double* frameRate) const {
    // The three are copied under one lock, so a writer does not mix the frames of one setting with
    // the rate of another.
    std::lock_guard<std::mutex> lock(m_mutex);
    *faults = m_faults;
    *frames = m_frames;
    *frameRate = m_settings.frameRate;
}

// Adds what one Write did. The connection count is left out because AcceptLoop keeps it.
void CameraSimulator::AddStats(const Stats& sent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.sendCalls += sent.sendCalls;
    m_stats.messagesSent += sent.messagesSent;
    m_stats.framesSent += sent.framesSent;
    m_stats.naksSent += sent.naksSent;
    m_stats.bytesSent += sent.bytesSent;
}

std::vector<uint8_t> CameraSimulator::GetEeprom() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eeprom;
}

void CameraSimulator::SetEeprom(std::vector<uint8_t> image) {
    // Brings the image to its fixed size: a short one is filled with 0xFF, a long one cut.
    // SetSettings relies on this when it patches the matching block.
    image.resize(kEepromBytes, 0xFF);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eeprom = std::move(image);
}

bool CameraSimulator::Inject(int connection, std::vector<uint8_t> bytes) {
    std::shared_ptr<Connection> target;
    for (auto& c : ConnectionsNow()) {
        if (c->Id() == connection) {
            target = c;
        }
    }
    if (!target) {
        return false;
    }
    // The bytes travel as a head without a body, so they get no header and no message faults. They
    // wait in line behind replies already queued.
    OutMessage m;
    m.head = std::move(bytes);
    return target->Queue(std::move(m));
}

// Ends the camera's sending side; a connection finishes once its peer closes too or Stop runs.
void CameraSimulator::DropConnections() {
    for (auto& c : ConnectionsNow()) {
        c->EndSide();
    }
}

void CameraSimulator::Record(ReceivedMessage message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receivedBytes += message.bytes.size();
    m_received.push_back(std::move(message));
    // Drops the oldest until both limits hold. The newest stays even if it alone exceeds the byte
    // limit, so a waiting caller can still find it.
    while (m_received.size() > kRecordLimit ||
           (m_receivedBytes > kRecordByteLimit && m_received.size() > 1)) {
        m_receivedBytes -= m_received.front().bytes.size();
        m_received.pop_front();
    }
    m_changed.notify_all();
}

std::vector<ReceivedMessage> CameraSimulator::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_received.begin(), m_received.end()};
}

std::vector<ReceivedMessage> CameraSimulator::Messages(uint16_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ReceivedMessage> out;
    for (const auto& m : m_received) {
        if (m.type == type) {
            out.push_back(m);
        }
    }
    return out;
}

void CameraSimulator::ClearMessages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_receivedBytes = 0;
}

bool CameraSimulator::WaitForMessages(uint16_t type, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Messages already in the record count too, so one arriving before the call is not missed.
    // Those cleared or dropped by the limits do not.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<size_t>(std::count_if(
                   m_received.begin(), m_received.end(),
                   [&](const ReceivedMessage& m) { return m.type == type; })) >= count;
    });
}

std::optional<ReceivedMessage> CameraSimulator::WaitForMessage(
    const std::function<bool(const ReceivedMessage&)>& match, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<ReceivedMessage> found;
    // The oldest match wins and is copied out. match runs with m_mutex held, so it must not call
    // back into the simulator.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& m : m_received) {
            if (match(m)) {
                found = m;
                return true;
            }
        }
        return false;
    });
    return found;
}

int CameraSimulator::OpenConnections() const {
    // Works on a copy because Open takes each connection's own lock.
    const auto connections = ConnectionsNow();
    return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                          [](const auto& c) { return c->Open(); }));
}

bool CameraSimulator::WaitForConnections(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts peers accepted since Start, including those that have left again.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_stats.connections >= static_cast<uint64_t>(count); });
}

Stats CameraSimulator::GetStats() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

}  // namespace camsim
