/*
 * Publishes the simulated camera over DNS-SD and tracks whether the daemon accepted it. Announce
 * binds the library, builds the TXT record, registers, and starts a thread running Loop, which
 * feeds daemon replies to m_process; that call invokes OnRegistered, which sets the flags
 * WaitRegistered sleeps on. m_ref belongs to the owner thread and doubles as the "announcement
 * active" mark, while m_mutex covers just the result flags and the error text. Withdraw must stop
 * the thread before it releases m_ref, and both Announce and the destructor go through it.
 */
#include "sim/announce.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/os/format.h"

namespace camsim {
namespace {

void AddEntry(std::vector<uint8_t>& txt, const std::string& key, const std::string& value) {
    std::string entry = key + "=" + value;
    // The length goes out as a single byte, so 255 is the most it can express. The cut takes the
    // end of the value, since the key comes first.
    if (entry.size() > 255)
        entry.resize(255);
    txt.push_back(static_cast<uint8_t>(entry.size()));
    txt.insert(txt.end(), entry.begin(), entry.end());
}

void AddEntry(std::vector<uint8_t>& txt, const std::string& key, long value) {
    AddEntry(txt, key, pv::StrFormat("%ld", value));
}

}  // namespace

std::vector<uint8_t> BuildTxtRecord(const Announcement& info) {
    std::vector<uint8_t> txt;
    AddEntry(txt, "model", info.model);
    AddEntry(txt, "name", info.name);
    AddEntry(txt, "oem", info.oem);
    AddEntry(txt, "type", info.type);
    AddEntry(txt, "rtemp", info.rtemp);
    AddEntry(txt, "stemp", info.stemp);
    AddEntry(txt, "ctemp", info.ctemp);
    AddEntry(txt, "dhcp", info.dhcp);
    AddEntry(txt, "ip", info.ip);
    AddEntry(txt, "port", static_cast<long>(info.port));
    AddEntry(txt, "netmask", info.netmask);
    AddEntry(txt, "gw", info.gw);
    AddEntry(txt, "mac", info.mac);
    AddEntry(txt, "fwver", info.fwver);
    AddEntry(txt, "build_date", info.build_date);
    AddEntry(txt, "build_time", info.build_time);
    AddEntry(txt, "fpgaver", info.fpgaver);
    AddEntry(txt, "sn", info.sn);
    return txt;
}

std::string ServiceName(const Announcement& info) {
    // With an empty service and port 15001 this gives "camsim-15001", so simulators on different
    // ports get different names.
    return info.service.empty() ? pv::StrFormat("camsim-%u", static_cast<unsigned>(info.port))
                                : info.service;
}

Announcer::Announcer(std::string libraryPath) : m_libraryPath(std::move(libraryPath)) {}

Announcer::~Announcer() {
    Withdraw();
}

// Resolves the four library functions once; later calls return at the first test. A missing symbol
// leaves the set incomplete, so the next call looks them up again.
bool Announcer::Bind() {
    if (m_register && m_sockFd && m_process && m_deallocate)
        return true;
    // The D-Bus client beneath the library does not survive an unload.
    m_library = &pv::ResidentLibrary(m_libraryPath);
    if (!m_library->IsLoaded()) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_error = "cannot load " + m_libraryPath + ": " + m_library->Error();
        m_failed = true;
        return false;
    }
    m_register = reinterpret_cast<decltype(m_register)>(m_library->Symbol("DNSServiceRegister"));
    m_sockFd = reinterpret_cast<decltype(m_sockFd)>(m_library->Symbol("DNSServiceRefSockFD"));
    m_process = reinterpret_cast<decltype(m_process)>(m_library->Symbol("DNSServiceProcessResult"));
    m_deallocate =
        reinterpret_cast<decltype(m_deallocate)>(m_library->Symbol("DNSServiceRefDeallocate"));
    if (m_register && m_sockFd && m_process && m_deallocate)
        return true;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_error = m_libraryPath + " lacks a DNS-SD function";
    m_failed = true;
    return false;
}

bool Announcer::Announce(const Announcement& info) {
    // The earlier thread has to be joined before m_thread is assigned below: assigning to a
    // joinable std::thread terminates the process.
    Withdraw();
    if (!Bind())
        return false;
    const std::vector<uint8_t> txt = BuildTxtRecord(info);
    const std::string service = ServiceName(info);
    {
        // Cleared before registering, so that a failure left from an earlier attempt cannot end
        // WaitRegistered early.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_registered = false;
        m_error.clear();
        m_failed = false;
    }
    // The port is passed in network byte order, hence htons; the callback gets this object as its
    // context.
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType error =
        m_register(&ref, 0, 0, service.c_str(), kServiceType, nullptr, nullptr, htons(info.port),
                   static_cast<uint16_t>(txt.size()), txt.data(), &Announcer::OnRegistered, this);
    if (error != kDNSServiceErr_NoError) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_error =
            pv::StrFormat("DNSServiceRegister failed (%d)%s", static_cast<int>(error),
                          error == kDNSServiceErr_Unknown ? ": is the mDNS daemon running?" : "");
        m_failed = true;
        return false;
    }
    // Either failure gives the registration back here. m_ref is still null at this point, so a
    // later Withdraw has nothing to undo.
    if (m_sockFd(ref) < 0 || ::pipe(m_stopPipe) != 0) {
        m_deallocate(ref);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_error = "no socket for the registration";
        m_failed = true;
        return false;
    }
    // Set before the thread starts, because Loop reads m_ref without a lock.
    m_ref = ref;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

bool Announcer::WaitRegistered(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A failure also satisfies the condition, so the caller does not sit out the timeout; the flag
    // returned then tells the two outcomes apart.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_registered || m_failed; });
    return m_registered;
}

void Announcer::Withdraw() {
    if (!m_ref)
        return;
    const char byte = 1;
    // The byte makes the stop pipe readable and so wakes the poll in Loop, which has no timeout.
    [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &byte, 1);
    m_thread.join();
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
    // Released after the join, since Loop may be inside m_process with this reference until then.
    m_deallocate(m_ref);
    m_ref = nullptr;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_registered = false;
}

bool Announcer::Failed() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_failed;
}

std::string Announcer::Error() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_error;
}

void DNSSD_API Announcer::OnRegistered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error,
                                       const char* name, const char*, const char*, void* context) {
    auto* self = static_cast<Announcer*>(context);
    // Runs on the loop thread from within m_process. Loop must therefore not hold m_mutex around
    // that call, or this lock would deadlock.
    std::lock_guard<std::mutex> guard(self->m_mutex);
    if (error == kDNSServiceErr_NoError) {
        self->m_registered = true;
    } else {
        self->m_registered = false;
        self->m_error = pv::StrFormat("registration of \"%s\" failed (%d)", name ? name : "",
                                      static_cast<int>(error));
        self->m_failed = true;
    }
    self->m_changed.notify_all();
}

void Announcer::Loop() {
    pollfd fds[2] = {{m_stopPipe[0], POLLIN, 0}, {m_sockFd(m_ref), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is looked at first, so a withdrawal wins over daemon traffic that arrived
        // together with it.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents == 0)
            continue;
        const DNSServiceErrorType error = m_process(m_ref);
        // The thread ends here but m_ref stays set, so Withdraw still joins it and frees the
        // reference.
        if (error != kDNSServiceErr_NoError) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_registered = false;
            m_error =
                pv::StrFormat("the mDNS daemon connection failed (%d)", static_cast<int>(error));
            m_failed = true;
            m_changed.notify_all();
            return;
        }
    }
}

}  // namespace camsim
