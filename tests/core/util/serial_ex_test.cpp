// CSerialEx over a pseudo-terminal pair: received bytes reach the handler,
// Close stops the reader, a hang-up is reported, traces name each step.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/SerialEx.h"
#include "platform/os/debug.h"
#include "platform/os/event.h"
#include "tests/support/trace_capture.h"

namespace {

using pv::test::TraceCapture;

// Shared with the test: the port owns its handler.
struct Received {
    // Guards bytes and statuses, which the handler fills while the test reads them.
    std::mutex lock;
    std::string bytes;
    std::vector<int> statuses;
    // One event serves both bytes and statuses, so a wake-up does not tell which of them changed;
    // waiters check the data again under the lock.
    pv::Event changed{false};
};

// Copies what the port reports into a Received that the test keeps. The port may delete the
// handler, and the record is still there to read afterwards.
class RecordingHandler : public ISerialHandler {
public:
    explicit RecordingHandler(Received* into) : m_into(into) {}
    void OnReceive(const char* data, int length) override {
        {
            std::lock_guard<std::mutex> guard(m_into->lock);
            m_into->bytes.append(data, static_cast<size_t>(length));
        }
        // Signalled after the lock is released, so the woken test does not run straight into a
        // held lock.
        m_into->changed.Set();
    }
    void OnStatus(int code) override {
        {
            std::lock_guard<std::mutex> guard(m_into->lock);
            m_into->statuses.push_back(code);
        }
        m_into->changed.Set();
    }

private:
    // Not owned: the Received must outlive the port that holds this handler, which is why the
    // tests declare it before the CSerialEx.
    Received* m_into;
};

// Plays the device: the test writes to the master end, and the port opens the slave end by its
// name. Descriptors still open are closed on destruction.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        // The name stays empty when openpty fails, and Ok() relies on that.
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_name = name;
    }
    ~PtyPair() {
        CloseMaster();
        if (m_slave >= 0)
            close(m_slave);
    }
    void CloseMaster() {
        if (m_master >= 0)
            close(m_master);
        // Marks the descriptor as closed, so that the destructor does not close the same number
        // again after a test has closed it.
        m_master = -1;
    }
    bool Ok() const { return !m_name.empty(); }

    int m_master = -1, m_slave = -1;
    std::string m_name;
};

// Blocks until at least count bytes have come in, since one write may arrive in several pieces.
// The data is checked before each wait, so bytes that came earlier are not missed. There is no
// time limit: if the bytes never come, the test hangs.
std::string WaitForBytes(Received& r, size_t count) {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(r.lock);
            if (r.bytes.size() >= count)
                return r.bytes;
        }
        r.changed.Wait(pv::kInfinite);
    }
}

TEST(SerialEx, NeverOpenedTracesConstructionAndDestructionOnly) {
    TraceCapture trace;
    {
        CSerialEx serial;
        EXPECT_FALSE(serial.IsOpen());
        // Closing a port that was never opened adds no line to the expected trace.
        serial.Close();
    }
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"[CSerialEx] Constructor", "[CSerialEx] Destructor",
                                        " - CThreadEx Destructor."}));
}

TEST(SerialEx, ReceivesBytesAndClosesInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    Received received;
    // Declared outside the block, so the lines traced by the port's destructor are captured too.
    TraceCapture trace;
    {
        CSerialEx serial;
        ASSERT_TRUE(serial.Open(pty.m_name, 115200,
                                CCountedPtr<ISerialHandler>(new RecordingHandler(&received))));
        EXPECT_TRUE(serial.IsOpen());
        EXPECT_TRUE(serial.IsRunning());
        // A distance frame with bytes a terminal would otherwise translate.
        const std::string frame("YY\x2c\x01\r\n\x03\x00\x7f", 9);
        ASSERT_EQ(write(pty.m_master, frame.data(), frame.size()), 9);
        EXPECT_EQ(WaitForBytes(received, 9), frame);
        serial.Close();
        EXPECT_FALSE(serial.IsOpen());
        EXPECT_FALSE(serial.IsRunning());
        serial.Close();  // closed: nothing
    }
    const std::vector<std::string> lines = trace.Lines();
    // Keeps just the closing steps. Each must appear once, which also shows that neither the
    // second Close nor the destructor stops the reader again.
    std::vector<std::string> steps;
    for (const std::string& l : lines) {
        if (l == "[CSerialEx] Stop" || l == ">> SerialEx : Close OK" ||
            l == "[CSerialEx] Destructor")
            steps.push_back(l);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"[CSerialEx] Stop", ">> SerialEx : Close OK",
                                               "[CSerialEx] Destructor"}));
}

TEST(SerialEx, HangUpIsReportedAndCloseStillWorks) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    Received received;
    CSerialEx serial;
    ASSERT_TRUE(serial.Open(pty.m_name, 9600,
                            CCountedPtr<ISerialHandler>(new RecordingHandler(&received))));
    close(pty.m_slave);  // only the port's own descriptor stays on the slave
    // Keeps the destructor from closing this number a second time, when it might already belong to
    // another file.
    pty.m_slave = -1;
    pty.CloseMaster();
    // Waits until a status of whatever code arrives; the test does not fix its value.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(received.lock);
            if (!received.statuses.empty())
                break;
        }
        received.changed.Wait(pv::kInfinite);
    }
    // The line is already dead here, so Close has to finish without help from the other end.
    serial.Close();
    EXPECT_FALSE(serial.IsOpen());
}

TEST(SerialEx, OpenRefusesWhatIsNoSerialPort) {
    Received received;
    CSerialEx serial;
    CCountedPtr<ISerialHandler> handler(new RecordingHandler(&received));
    EXPECT_FALSE(serial.Open("/nonexistent/tty", 9600, handler));
    // This one can be opened but is not a terminal, so a successful open() is not enough for the
    // port to accept it.
    EXPECT_FALSE(serial.Open("/dev/null", 9600, handler));
    // Declared after serial, so its ends close while the port is still open. The handler can be
    // called at that moment, and received, declared first, is still alive for it.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The port is real but 12345 is not a standard line speed.
    EXPECT_FALSE(serial.Open(pty.m_name, 12345, handler));
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_FALSE(serial.IsRunning());
    // The refusals must leave the object and the shared handler usable, so the same two succeed
    // with a valid name and speed.
    ASSERT_TRUE(serial.Open(pty.m_name, 9600, handler));
    EXPECT_FALSE(serial.Open(pty.m_name, 9600, handler));  // already open
}

}  // namespace
