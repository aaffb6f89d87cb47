/*
 * Binds five DNS-SD client functions by name at run time and forwards calls to them through typed
 * pointers. Load fills the pointers from a library object that outlives this one, and each wrapper
 * checks its own pointer before calling, so a partly bound library still serves the functions it
 * has. Browse and Resolve hand back a reference that the caller passes to RefSockFD and
 * ProcessResult, and finally to RefDeallocate.
 */
#include "camera/DnsSdLibrary.h"

namespace {

template <typename Fn>
Fn Bind(const pv::DynamicLibrary& library, const char* name) {
    // The cast is unchecked: Fn comes from the dns_sd.h declaration, so it and name must denote
    // the same function.
    return reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

bool CDnsSdLibrary::Load(const std::string& path) {
    // The D-Bus and mDNS client libraries beneath do not survive an unload.
    m_pLibrary = &pv::ResidentLibrary(path);
    m_pfnBrowse = Bind<BrowseFn>(*m_pLibrary, "DNSServiceBrowse");
    m_pfnResolve = Bind<ResolveFn>(*m_pLibrary, "DNSServiceResolve");
    m_pfnRefSockFD = Bind<RefSockFDFn>(*m_pLibrary, "DNSServiceRefSockFD");
    m_pfnProcessResult = Bind<ProcessResultFn>(*m_pLibrary, "DNSServiceProcessResult");
    m_pfnRefDeallocate = Bind<RefDeallocateFn>(*m_pLibrary, "DNSServiceRefDeallocate");
    // One missing function makes this false, yet the pointers that were found stay usable.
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
    // A null reference gets the same -1 as an unbound function, so test the result before polling
    // it.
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
