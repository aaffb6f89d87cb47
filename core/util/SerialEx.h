// Serial port with a reader thread that hands received bytes to a handler.
// The port is a POSIX terminal device opened raw (8 data bits, no parity,
// one stop bit).
#pragma once

#include <string>

#include "core/thread/CountedPtr.h"
#include "core/thread/Lock.h"
#include "core/thread/ThreadEx.h"
#include "core/thread/UnCopyable.h"
#include "platform/os/event.h"

// Receiver of serial data; called on the reader thread.
class ISerialHandler : public CUnCopyable {
public:
    virtual ~ISerialHandler() = default;
    virtual void OnReceive(const char* data, int length) = 0;
    // The reader stopped on a read error (errno value).
    virtual void OnStatus(int code) = 0;
};

class CSerialEx : public CThreadEx<CSerialEx> {
public:
    CSerialEx();
    ~CSerialEx() override;

    // Opens the device (e.g. "/dev/ttyUSB0") at the baud rate and starts the
    // reader that calls the handler; false (traced) when it cannot.
    bool Open(const std::string& device, int baudRate, CCountedPtr<ISerialHandler> handler);
    // Stops the reader, purges and closes the port; nothing when closed.
    void Close();
    bool IsOpen() const { return m_hPort >= 0; }

private:
    int ReaderThread(void* arg);

    int m_hPort = -1;
    pv::Event m_hStopEvent{true};  // asks the reader to stop
    pv::Event m_hAckEvent{true};   // set by the reader when it has stopped
    bool m_bReading = false;
    CNullLock m_lock;                        // the handler changes only while no reader runs
    CCountedPtr<ISerialHandler> m_pHandler;  // called on the reader thread
};
