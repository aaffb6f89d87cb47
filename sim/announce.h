// DNS-SD announcement of the simulated camera: registers "_vyr-cam._tcp" with
// the camera's description in its TXT record, through the system's DNS-SD
// client library (libdns_sd.so.1, bound at run time and kept loaded until the
// process ends). Needs a running mDNS daemon; without one Announce fails at
// once and says so.
//
//   camsim::Announcement info;            // every TXT value has a default
//   info.port = sim.Port();
//   camsim::Announcer announcer;
//   if (announcer.Announce(info)) announcer.WaitRegistered(5000);
#pragma once

#include <dns_sd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/module.h"

namespace camsim {

inline constexpr char kServiceType[] = "_vyr-cam._tcp";
inline constexpr char kDnsSdLibrary[] = "libdns_sd.so.1";

// What the camera tells about itself. The TXT record carries every field
// but `service` as "key=value", in this order.
struct Announcement {
    std::string service;  // DNS-SD instance name; empty = "camsim-<port>"
    std::string model = "ONDRA-640";
    std::string name = "ONDRA";
    int32_t oem = 1;
    int32_t type = 0x21;  // sensor code
    int32_t rtemp = 0x3;  // mask of the dynamic ranges the camera holds (NORMAL, HIGH)
    int32_t stemp = 0x3;  // mask of the ranges it is calibrated for
    int32_t ctemp = 0;    // temperature mode: index of the active range
    int32_t dhcp = 0;
    std::string ip = "127.0.0.1";  // where the camera listens
    uint16_t port = 15001;
    std::string netmask = "255.0.0.0";
    std::string gw = "127.0.0.1";
    std::string mac = "02:00:5e:10:00:01";
    std::string fwver = "2.4.1";
    std::string build_date = "Mar 12 2024";
    std::string build_time = "14:05:09";
    std::string fpgaver = "1.7";
    std::string sn = "SIM0001";
};

// The TXT record of an announcement: one length byte and "key=value" per
// entry; an entry is cut at 255 bytes.
std::vector<uint8_t> BuildTxtRecord(const Announcement& info);
// The instance name used for info.
std::string ServiceName(const Announcement& info);

class Announcer {
public:
    explicit Announcer(std::string libraryPath = kDnsSdLibrary);
    ~Announcer();  // withdraws
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Registers the service; false when the library is missing or refuses
    // (no daemon, bad name), Error() then says why. Replaces an earlier one.
    bool Announce(const Announcement& info);
    // Waits for the daemon's confirmation; false on timeout or when it
    // reported a failure (a name conflict, the daemon gone: see Error()).
    bool WaitRegistered(int timeoutMs);
    // True after a failure of Announce or of the registration, until the next Announce.
    bool Failed() const;
    // Ends the announcement; the service disappears from the network.
    void Withdraw();
    std::string Error() const;

private:
    bool Bind();
    static void DNSSD_API OnRegistered(DNSServiceRef sdRef, DNSServiceFlags flags,
                                       DNSServiceErrorType error, const char* name,
                                       const char* regtype, const char* domain, void* context);
    void Loop();

    const std::string m_libraryPath;
    pv::DynamicLibrary* m_library = nullptr;  // resident once loaded
    // The library's functions; null while it is not bound.
    decltype(&DNSServiceRegister) m_register = nullptr;
    decltype(&DNSServiceRefSockFD) m_sockFd = nullptr;
    decltype(&DNSServiceProcessResult) m_process = nullptr;
    decltype(&DNSServiceRefDeallocate) m_deallocate = nullptr;
    DNSServiceRef m_ref = nullptr;  // owner thread; the loop uses it while it runs
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;

    mutable std::mutex m_mutex;  // guards m_registered, m_error and m_failed
    std::condition_variable m_changed;
    bool m_registered = false;
    std::string m_error;  // why Announce or the registration failed
    bool m_failed = false;
};

}  // namespace camsim
