#include "camera/DnsSdLibrary.h"

namespace {

template <typename Fn>
Fn Bind(const pv::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

bool CDnsSdLibrary::Load(const std::string& path) {
    m_library.Load(path);
    m_pfnBrowse = Bind<BrowseFn>(m_library, "DNSServiceBrowse");
    m_pfnResolve = Bind<ResolveFn>(m_library, "DNSServiceResolve");
    m_pfnRefSockFD = Bind<RefSockFDFn>(m_library, "DNSServiceRefSockFD");
    m_pfnProcessResult = Bind<ProcessResultFn>(m_library, "DNSServiceProcessResult");
    m_pfnRefDeallocate = Bind<RefDeallocateFn>(m_library, "DNSServiceRefDeallocate");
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
