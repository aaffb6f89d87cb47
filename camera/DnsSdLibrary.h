// The DNS-SD client library (libdns_sd.so.1), bound at run time. Every call
// answers kDNSServiceErr_Unknown, and RefSockFD -1, while the library or that
// one function is missing, so callers need no second error path. A loaded
// library stays loaded until the process ends.
#pragma once

#include <dns_sd.h>

#include <string>

#include "platform/os/module.h"

class CDnsSdLibrary {
public:
    static constexpr const char* kDefaultPath = "libdns_sd.so.1";

    CDnsSdLibrary() = default;
    CDnsSdLibrary(const CDnsSdLibrary&) = delete;
    CDnsSdLibrary& operator=(const CDnsSdLibrary&) = delete;

    // Loads the library and looks up its functions; true when every one is
    // there. A missing function stays unbound (its calls fail as above).
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_pLibrary && m_pLibrary->IsLoaded(); }
    // Loaded with every function bound.
    bool IsComplete() const { return m_bComplete; }
    // Loader text of the last failed Load.
    std::string Error() const { return m_pLibrary ? m_pLibrary->Error() : std::string(); }

    DNSServiceErrorType Browse(DNSServiceRef* sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                               const char* regtype, const char* domain,
                               DNSServiceBrowseReply callBack, void* context) const;
    DNSServiceErrorType Resolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                uint32_t interfaceIndex, const char* name, const char* regtype,
                                const char* domain, DNSServiceResolveReply callBack,
                                void* context) const;
    int RefSockFD(DNSServiceRef sdRef) const;
    DNSServiceErrorType ProcessResult(DNSServiceRef sdRef) const;
    void RefDeallocate(DNSServiceRef sdRef) const;

private:
    using BrowseFn = decltype(&DNSServiceBrowse);
    using ResolveFn = decltype(&DNSServiceResolve);
    using RefSockFDFn = decltype(&DNSServiceRefSockFD);
    using ProcessResultFn = decltype(&DNSServiceProcessResult);
    using RefDeallocateFn = decltype(&DNSServiceRefDeallocate);

    pv::DynamicLibrary* m_pLibrary = nullptr;  // resident, shared by every binding of its path
    bool m_bComplete = false;
    BrowseFn m_pfnBrowse = nullptr;
    ResolveFn m_pfnResolve = nullptr;
    RefSockFDFn m_pfnRefSockFD = nullptr;
    ProcessResultFn m_pfnProcessResult = nullptr;
    RefDeallocateFn m_pfnRefDeallocate = nullptr;
};
