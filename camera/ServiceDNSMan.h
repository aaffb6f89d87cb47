// Discovery of the thermal cameras on the local network: browses the DNS-SD
// service type "_vyr-cam._tcp", resolves every added service, reads the
// camera's TXT description into a STRUCT_CAMERA_INFO and keeps the cameras in
// order of discovery. Observers hear UM_CAMERA_FOUND (wParam: the list's
// record, lParam 0) on the discovery worker thread.
//
// The library has no shared connection, so the browse and every resolve have
// their own service reference; the worker waits on all their sockets.
// CreateServiceDNS and Stop belong to one thread (the UI thread); never call
// them from an observer, which runs on the worker that Stop waits for.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "camera/DnsSdLibrary.h"
#include "core/config/CameraInfo.h"
#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"
#include "core/thread/Subject.h"
#include "core/thread/ThreadEx.h"
#include "platform/os/event.h"

class CServiceDNSMan : public CSubject {
public:
    static constexpr const char* kServiceType = "_vyr-cam._tcp";
    // Port of a camera whose "port=" is not a usable TCP port.
    static constexpr int32_t kDefaultPort = 15001;
    // The only camera name accepted while the visible camera is in use.
    static constexpr const char* kSupportedName = "ONDRA";

    static CServiceDNSMan& GetInstance();

    // Binds the library at path on the first CreateServiceDNS (tests pass a
    // double of their own).
    explicit CServiceDNSMan(const std::string& libraryPath = CDnsSdLibrary::kDefaultPath);
    // Stops discovery.
    ~CServiceDNSMan() override;

    // Starts discovery: the browse and the worker. Only remembers the context
    // while discovery runs. A failure is traced and leaves discovery off.
    void CreateServiceDNS(void* context);
    // Ends discovery (waits for the worker) and empties the camera list; does
    // nothing while discovery is off.
    void Stop();
    // Discovery on (owner thread).
    bool IsRunning() const { return m_sdBrowse != nullptr; }

    // The camera list, read by index on the owner thread while the worker
    // appends; a null pointer for an index past the end. The record stays
    // valid while the pointer is held (release it on the owner thread too).
    size_t GetCameraCount() const;
    CCountedPtr<STRUCT_CAMERA_INFO> GetCamera(size_t index) const;

    // Files a resolved camera: refused by the model filter (logged), without
    // an address or with a known address (traced); otherwise appended and
    // announced to the observers.
    void AddResolveCamera(const STRUCT_CAMERA_INFO& record);

    // Reads a TXT record (length-prefixed entries) into record; never reads
    // past length bytes and keeps at most 63 bytes of an entry.
    static void ParseTxtRecord(const unsigned char* txt, uint16_t length,
                               STRUCT_CAMERA_INFO& record);
    // A full service name with at least three unescaped dots whose part
    // before the third fits the 1009-byte work buffer.
    static bool IsValidFullName(const char* fullname);

private:
    struct STRUCT_RESOLVE_OP {
        DNSServiceRef sdRef;
        int socket;
    };

    static void DNSSD_API BrowseReply(DNSServiceRef sdRef, DNSServiceFlags flags,
                                      uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                      const char* serviceName, const char* regtype,
                                      const char* replyDomain, void* context);
    static void DNSSD_API ResolveReply(DNSServiceRef sdRef, DNSServiceFlags flags,
                                       uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                       const char* fullname, const char* hosttarget, uint16_t port,
                                       uint16_t txtLen, const unsigned char* txtRecord,
                                       void* context);
    int ThreadProc(void* arg);
    // Ends one open resolve (worker thread).
    void EndResolve(DNSServiceRef sdRef);
    bool IsOpenResolve(DNSServiceRef sdRef) const;

    const std::string m_strLibraryPath;
    CDnsSdLibrary m_library;  // bound by CreateServiceDNS on the owner thread

    // Written by CreateServiceDNS and Stop while no worker runs; read by the worker.
    DNSServiceRef m_sdBrowse = nullptr;
    uintptr_t m_nBrowseAtStart = 0;  // the browse reference as created, for the resolve trace
    void* m_pContext = nullptr;      // the caller's context, remembered only
    int m_socket = -1;               // socket of the browse
    std::unique_ptr<pv::Event> m_hStopEvent;  // manual reset; stops the worker

    // Open resolves: the worker's while it runs, Stop's after it ended.
    std::vector<STRUCT_RESOLVE_OP> m_vecResolves;

    mutable CSection m_lockCameras;
    // Guarded by m_lockCameras. A deque: an append never copies the entries
    // already listed, whose copies readers release outside the lock.
    std::deque<CCountedPtr<STRUCT_CAMERA_INFO>> m_vecCameras;

    CThreadEx<CServiceDNSMan> m_thread;
};
