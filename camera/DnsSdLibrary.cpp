#include "camera/DnsSdLibrary.h"

#include <map>
#include <mutex>

namespace {

// The D-Bus and mDNS client libraries beneath keep process-wide state and
// threads that do not survive an unload, so each path is loaded once and
// never closed (deliberately not destroyed at exit either).
pv::DynamicLibrary& ResidentLibrary(const std::string& path) {
    static std::mutex lock;
    static auto& libraries = *new std::map<std::string, pv::DynamicLibrary>;
    std::lock_guard<std::mutex> guard(lock);
    pv::DynamicLibrary& library = libraries[path];
    if (!library.IsLoaded())
        library.Load(path);
    return library;
}

template <typename Fn>
Fn Bind(const pv::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

bool CDnsSdLibrary::Load(const std::string& path) {
    m_pLibrary = &ResidentLibrary(path);
    m_pfnBrowse = Bind<BrowseFn>(*m_pLibrary, "DNSServiceBrowse");
    m_pfnResolve = Bind<ResolveFn>(*m_pLibrary, "DNSServiceResolve");
    m_pfnRefSockFD = Bind<RefSockFDFn>(*m_pLibrary, "DNSServiceRefSockFD");
    m_pfnProcessResult = Bind<ProcessResultFn>(*m_pLibrary, "DNSServiceProcessResult");
    m_pfnRefDeallocate = Bind<RefDeallocateFn>(*m_pLibrary, "DNSServiceRefDeallocate");
    m_bComplete =
        m_pfnBrowse && m_pfnResolve && m_pfnRefSockFD && m_pfnProcessResult && m_pfnRefDeallocate;
    return m_bComplete;
}

DNSServiceErrorType CDnsSdLibrary::Browse(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                          uint32_t interfaceIndex, const char* regtype,
                                          const char* domain, DNSServiceBrowseReply callBack,
                                          void* context) const {
    if (!m_pfnBrowse)
        return kDNSServiceErr_Unknown;
    return m_pfnBrowse(sdRef, flags, interfaceIndex, regtype, domain, callBack, context);
}

DNSServiceErrorType CDnsSdLibrary::Resolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                           uint32_t interfaceIndex, const char* name,
                                           const char* regtype, const char* domain,
                                           DNSServiceResolveReply callBack, void* context) const {
    if (!m_pfnResolve)
        return kDNSServiceErr_Unknown;
    return m_pfnResolve(sdRef, flags, interfaceIndex, name, regtype, domain, callBack, context);
}

int CDnsSdLibrary::RefSockFD(DNSServiceRef sdRef) const {
    if (!m_pfnRefSockFD || !sdRef)
        return -1;
    return m_pfnRefSockFD(sdRef);
}

DNSServiceErrorType CDnsSdLibrary::ProcessResult(DNSServiceRef sdRef) const {
    if (!m_pfnProcessResult || !sdRef)
        return kDNSServiceErr_Unknown;
    return m_pfnProcessResult(sdRef);
}

void CDnsSdLibrary::RefDeallocate(DNSServiceRef sdRef) const {
    if (m_pfnRefDeallocate && sdRef)
        m_pfnRefDeallocate(sdRef);
}
