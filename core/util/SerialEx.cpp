/*
 * Opens a serial port raw and lets a reader thread pass incoming bytes to a handler until a stop
 * or a read error. Open sets the port up, stores the handler and starts the thread last, so the
 * reader finds both ready. Close goes the other way: it sets the stop event, waits for the
 * reader's acknowledgement and the thread's end, and then gives up the descriptor. A read error
 * ends the reader but leaves the port open, so Close is still needed before the next Open.
 */
#include "core/util/SerialEx.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include "platform/os/clock.h"
#include "platform/os/debug.h"
#include "platform/os/format.h"

namespace {

// Slice of the reader's wait, so a stop is seen within it.
constexpr int kPollSliceMs = 50;

// Rates must match exactly: 9600 gives B9600, while 14400 gives false and leaves speed as it was.
bool BaudToSpeed(int baud, speed_t& speed) {
    static const struct {
        int baud;
        speed_t speed;
    } kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                  {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                  {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& r : kRates) {
        if (r.baud == baud) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

CSerialEx::CSerialEx() : CThreadEx<CSerialEx>(std::string()) {
    pv::DebugOutput("[CSerialEx] Constructor");
}

CSerialEx::~CSerialEx() {
    pv::DebugOutput("[CSerialEx] Destructor");
    // Close comes before the release because the reader may call the handler until its thread has
    // ended.
    Close();
    m_pHandler.Release();
}

bool CSerialEx::Open(const std::string& device, int baudRate, CCountedPtr<ISerialHandler> handler) {
    if (IsOpen()) {
        pv::DebugOutput(
            pv::StrFormat(">> SerialEx : Open Fail. [ %s ] already open", device.c_str()));
        return false;
    }
    speed_t speed = B0;
    if (!BaudToSpeed(baudRate, speed)) {
        pv::DebugOutput(pv::StrFormat(">> SerialEx : Open Fail. [ %s ] baud rate %d",
                                      device.c_str(), baudRate));
        return false;
    }
    // O_NONBLOCK keeps open from waiting for a carrier and read from blocking; O_NOCTTY keeps the
    // port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        pv::DebugOutput(
            pv::StrFormat(">> SerialEx : Open Fail. [ %s ] errno %d", device.c_str(), errno));
        return false;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        pv::DebugOutput(
            pv::StrFormat(">> SerialEx : Open Fail. [ %s ] not a serial port", device.c_str()));
        ::close(fd);
        return false;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        pv::DebugOutput(pv::StrFormat(">> SerialEx : Open Fail. [ %s ] settings", device.c_str()));
        ::close(fd);
        return false;
    }
    tcflush(fd, TCIOFLUSH);
    m_hPort = fd;
    {
        CLockGuard guard(&m_lock);
        m_pHandler = handler;
    }
    // A stop event left set would end the new reader at its first check.
    m_hStopEvent.Reset();
    m_hAckEvent.Reset();
    m_bReading = true;
    if (Run(this, &CSerialEx::ReaderThread) == 0) {
        // Cleared before Close, which would otherwise wait forever for an acknowledgement from a
        // thread that never started.
        m_bReading = false;
        Close();
        return false;
    }
    pv::DebugOutput(pv::StrFormat(">> SerialEx : Open OK [ %s ]", device.c_str()));
    return true;
}

void CSerialEx::Close() {
    if (m_hPort < 0)
        return;
    if (m_bReading) {
        m_hStopEvent.Set();
        // The reader acknowledges after a read error too, so this wait also ends when it quit
        // before the stop.
        m_hAckEvent.Wait(pv::kInfinite);
        m_hStopEvent.Reset();
        m_hAckEvent.Reset();
        Stop(pv::kInfinite);  // the reader has acknowledged; let its thread end
        pv::DebugOutput("[CSerialEx] Stop");
    }
    m_bReading = false;
    pv::SleepMs(100);
    tcflush(m_hPort, TCIOFLUSH);
    ::close(m_hPort);
    m_hPort = -1;
    pv::DebugOutput(">> SerialEx : Close OK");
}

int CSerialEx::ReaderThread(void*) {
    char buffer[1024];
    for (;;) {
        if (m_hStopEvent.IsSet())
            break;
        pollfd pfd{m_hPort, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kPollSliceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        int error = 0;
        if (ready < 0) {
            // POLLIN is tested before the hang-up case, so bytes that arrived before a hang-up are
            // still delivered.
            error = errno;
        } else if (pfd.revents & POLLIN) {
            const ssize_t n = ::read(m_hPort, buffer, sizeof buffer);
            if (n > 0) {
                CLockGuard guard(&m_lock);
                if (m_pHandler)
                    m_pHandler->OnReceive(buffer, static_cast<int>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // A read of 0 bytes after POLLIN sets no errno, so it is reported as EIO.
            error = n == 0 ? EIO : errno;
        } else {
            error = EIO;  // hang-up or error on the line
        }
        pv::DebugOutput(pv::StrFormat(">> SerialEx : Read Fail. errno %d", error));
        CLockGuard guard(&m_lock);
        if (m_pHandler)
            m_pHandler->OnStatus(error);
        break;
    }
    m_hAckEvent.Set();
    return 0;
}
