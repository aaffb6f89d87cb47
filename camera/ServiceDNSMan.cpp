/*
 * Finds cameras through DNS-SD and lists them by IP address. CreateServiceDNS opens a browse and
 * starts a worker, which polls the sockets and lets the library call back on its own thread.
 * BrowseReply opens a resolve for an added service; ResolveReply parses the TXT record, files the
 * camera through AddResolveCamera and closes the resolve. The open resolves need no lock because
 * Stop touches them only after the worker has ended, while the camera list is read from other
 * threads and has its own lock.
 */
#include "camera/ServiceDNSMan.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/config/AppContext.h"
#include "core/config/Messages.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"

namespace {

constexpr const char* kCreateFn = "CServiceDNSMan::CreateServiceDNS";
constexpr const char* kAddFn = "CServiceDNSMan::AddResolveCamera";
constexpr size_t kFullNameBuffer = 1009;
constexpr size_t kEntryBuffer = 64;  // with its terminating zero
// The stop event is not among the polled sockets, so this slice bounds how long an idle worker
// takes to notice it.
constexpr uint32_t kWaitSliceMs = 10;

enum class FieldKind { Text, Integer };

// One TXT key and the record field it fills. kind says which of the two member pointers is set;
// the other is null and must not be used.
struct TxtKey {
    const char* key;
    FieldKind kind;
    std::string STRUCT_CAMERA_INFO::*text;
    int32_t STRUCT_CAMERA_INFO::*integer;
};

// Tested in this order; the first key that begins an entry decides.
const TxtKey kTxtKeys[] = {
    {"model=", FieldKind::Text, &STRUCT_CAMERA_INFO::model, nullptr},
    {"name=", FieldKind::Text, &STRUCT_CAMERA_INFO::name, nullptr},
    {"oem=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::oem},
    {"type=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::type},
    {"rtemp=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::rtemp},
    {"stemp=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::stemp},
    {"ctemp=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::ctemp},
    {"dhcp=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::dhcp},
    {"ip=", FieldKind::Text, &STRUCT_CAMERA_INFO::ip, nullptr},
    {"port=", FieldKind::Integer, nullptr, &STRUCT_CAMERA_INFO::port},
    {"netmask=", FieldKind::Text, &STRUCT_CAMERA_INFO::netmask, nullptr},
    {"gw=", FieldKind::Text, &STRUCT_CAMERA_INFO::gw, nullptr},
    {"mac=", FieldKind::Text, &STRUCT_CAMERA_INFO::mac, nullptr},
    {"fwver=", FieldKind::Text, &STRUCT_CAMERA_INFO::fwver, nullptr},
    {"build_date=", FieldKind::Text, &STRUCT_CAMERA_INFO::build_date, nullptr},
    {"build_time=", FieldKind::Text, &STRUCT_CAMERA_INFO::build_time, nullptr},
    {"fpgaver=", FieldKind::Text, &STRUCT_CAMERA_INFO::fpgaver, nullptr},
    {"sn=", FieldKind::Text, &STRUCT_CAMERA_INFO::sn, nullptr},
};

// The value after the entry's only "="; empty for none or a second "=".
std::string ValueOf(const std::string& entry) {
    // "name=ONDRA" gives "ONDRA", while "name=a=b" gives an empty string.
    const size_t first = entry.find('=');
    if (first == std::string::npos || entry.find('=', first + 1) != std::string::npos)
        return std::string();
    return entry.substr(first + 1);
}

}  // namespace

CServiceDNSMan& CServiceDNSMan::GetInstance() {
    // Built on first use; the language makes this initialisation thread-safe.
    static CServiceDNSMan instance;
    return instance;
}

CServiceDNSMan::CServiceDNSMan(const std::string& libraryPath) : m_strLibraryPath(libraryPath) {}

CServiceDNSMan::~CServiceDNSMan() {
    // The worker uses the members, so it has to end before they are destroyed.
    Stop();
}

void CServiceDNSMan::CreateServiceDNS(void* context) {
    m_pContext = context;
    // A set browse reference is the mark that discovery is on.
    if (m_sdBrowse)
        return;

    // The library stands where the shared connection stood: without it (or
    // with a function missing) every call below fails as Unknown.
    if (!m_library.IsComplete())
        m_library.Load(m_strLibraryPath);
    // A new event for each start, so the signal of an earlier Stop cannot end the new worker at
    // once. It must exist before the worker runs, which tests it first.
    m_hStopEvent = std::make_unique<pv::Event>(true);
    if (!m_library.IsComplete())
        DebugPrint("[ %s ] [E] DNSServiceCreateConnection Fail. (%d)", kCreateFn,
                   static_cast<int>(kDNSServiceErr_Unknown));
    else
        DebugPrint("[ %s ] DNSServiceCreateConnection Succes. (%d)", kCreateFn, 0);

    DNSServiceRef browse = nullptr;
    const DNSServiceErrorType error =
        m_library.Browse(&browse, 0, 0, kServiceType, nullptr, &CServiceDNSMan::BrowseReply, this);
    if (error != kDNSServiceErr_NoError) {
        DebugPrint("[ %s ] [E] DNSServiceBrowse (%d)\r\n", kCreateFn, static_cast<int>(error));
        browse = nullptr;
    }
    m_socket = m_library.RefSockFD(browse);
    if (m_socket == -1)
        DebugPrint("[ %s ] [E] DNSServiceRefSockFD\r\n", kCreateFn);
    // m_sdBrowse is still null here, so discovery counts as off and a later call can try again.
    if (!browse) {
        m_hStopEvent.reset();
        return;
    }
    // Set before the Stop below, which does nothing while this is null, and before the worker
    // starts reading it.
    m_sdBrowse = browse;
    m_nBrowseAtStart = reinterpret_cast<uintptr_t>(browse);
    // Without a socket the worker could not wait for replies. Stop gives the open browse back; a
    // plain return would leave discovery marked as on.
    if (m_socket == -1) {
        Stop();
        return;
    }
    if (!m_thread.IsRunning())
        m_thread.Run(this, &CServiceDNSMan::ThreadProc);
}

void CServiceDNSMan::Stop() {
    if (!m_sdBrowse)
        return;
    // The order matters: signal, wait for the worker, and only then free the event and references
    // it uses.
    m_hStopEvent->Set();
    m_thread.Stop(pv::kInfinite);
    m_hStopEvent.reset();

    // Ending the browse and every open resolve closes their sockets.
    for (const STRUCT_RESOLVE_OP& op : m_vecResolves)
        m_library.RefDeallocate(op.sdRef);
    m_vecResolves.clear();
    m_library.RefDeallocate(m_sdBrowse);
    m_sdBrowse = nullptr;
    m_socket = -1;

    // The list is swapped out under the lock, and its references are dropped when released goes
    // out of scope, after the lock is free. Records a reader still holds live on.
    std::deque<CCountedPtr<STRUCT_CAMERA_INFO>> released;
    {
        CLockGuard guard(&m_lockCameras);
        released.swap(m_vecCameras);
    }
}

size_t CServiceDNSMan::GetCameraCount() const {
    CLockGuard guard(&m_lockCameras);
    return m_vecCameras.size();
}

CCountedPtr<STRUCT_CAMERA_INFO> CServiceDNSMan::GetCamera(size_t index) const {
    CLockGuard guard(&m_lockCameras);
    // The count may be older than this call, so the index is checked again under the same lock
    // that covers the copy.
    if (index >= m_vecCameras.size())
        return CCountedPtr<STRUCT_CAMERA_INFO>();
    return m_vecCameras[index];
}

// Leaving the loop after an error frees nothing: the references and the camera list stay until
// Stop.
int CServiceDNSMan::ThreadProc(void*) {
    std::vector<pollfd> fds;
    std::vector<DNSServiceRef> refs;
    for (;;) {
        if (m_hStopEvent->IsSet()) {
            DebugPrint("[ ServiceDNSMan ] ThreadProc Stop Signal. Break.");
            break;
        }
        // Rebuilt on each pass because callbacks open and close resolves. fds[i] and refs[i]
        // belong together, and index 0 is the browse.
        fds.assign(1, pollfd{m_socket, POLLIN, 0});
        refs.assign(1, m_sdBrowse);
        for (const STRUCT_RESOLVE_OP& op : m_vecResolves) {
            fds.push_back(pollfd{op.socket, POLLIN, 0});
            refs.push_back(op.sdRef);
        }
        const int ready = ::poll(fds.data(), fds.size(), kWaitSliceMs);
        // A timeout or an interrupting signal is no failure; the loop goes back to test the stop
        // event.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        bool leave = ready < 0;
        if (leave)
            DebugPrint("[ ServiceDNSMan ] Bonjure invalid Socket.");
        // Walks the lists made for this pass, so a resolve opened by a callback in this loop is
        // first polled on the next pass.
        for (size_t i = 0; i < fds.size() && !leave; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A reply handled before may have ended this resolve.
            if (i > 0 && !IsOpenResolve(refs[i]))
                continue;
            // Catches a closed descriptor, or a reference whose socket is no longer the one that
            // was polled.
            if ((fds[i].revents & POLLNVAL) || m_library.RefSockFD(refs[i]) != fds[i].fd) {
                DebugPrint("[ ServiceDNSMan ] Bonjure invalid Socket.");
                leave = true;
                break;
            }
            // Runs BrowseReply or ResolveReply on this thread before it returns. It would block
            // with no reply waiting, hence the skip of sockets without events.
            const DNSServiceErrorType error = m_library.ProcessResult(refs[i]);
            if (error != kDNSServiceErr_NoError) {
                DebugPrint("[ ServiceDNSMan ] ERROR : DNSServiceProcessResult ( %d )",
                           static_cast<int>(error));
                leave = true;
            }
        }
        if (leave)
            break;
    }
    DebugPrint("[ ServiceDNSMan ] ThreadProc Close.");
    return 1;
}

void DNSSD_API CServiceDNSMan::BrowseReply(DNSServiceRef, DNSServiceFlags flags,
                                           uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                           const char* serviceName, const char* regtype,
                                           const char* replyDomain, void* context) {
    // Only an added service is worth a resolve; a failed or removal reply is not.
    if (errorCode != kDNSServiceErr_NoError || !(flags & kDNSServiceFlagsAdd))
        return;
    // The context is the object that CreateServiceDNS passed to Browse; it is handed on to the
    // resolve in the same way.
    auto* self = static_cast<CServiceDNSMan*>(context);
    DNSServiceRef resolve = nullptr;
    const DNSServiceErrorType error =
        self->m_library.Resolve(&resolve, 0, interfaceIndex, serviceName, regtype, replyDomain,
                                &CServiceDNSMan::ResolveReply, self);
    if (error != kDNSServiceErr_NoError) {
        DebugPrint("[ERROR] : DNSServiceResolve (%d)   [ Ori : %08x ], [ Err : %08x ] \r\n",
                   static_cast<int>(error), static_cast<unsigned>(self->m_nBrowseAtStart),
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(self->m_sdBrowse)));
        return;
    }
    // A resolve without a socket could never be polled, so its reply would never be read; it is
    // given back at once.
    const int socket = self->m_library.RefSockFD(resolve);
    if (socket == -1) {
        DebugPrint("[ %s ] [E] DNSServiceRefSockFD\r\n", "CServiceDNSMan::BrowseReply");
        self->m_library.RefDeallocate(resolve);
        return;
    }
    // Safe to append during the worker's event loop, which walks its own copies and not this
    // vector.
    self->m_vecResolves.push_back(STRUCT_RESOLVE_OP{resolve, socket});
}

void DNSSD_API CServiceDNSMan::ResolveReply(DNSServiceRef sdRef, DNSServiceFlags, uint32_t,
                                            DNSServiceErrorType errorCode, const char* fullname,
                                            const char*, uint16_t, uint16_t txtLen,
                                            const unsigned char* txtRecord, void* context) {
    auto* self = static_cast<CServiceDNSMan*>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        self->EndResolve(sdRef);
        return;
    }
    // Address and port come from the TXT record, not from the reply.
    if (!IsValidFullName(fullname))
        return;
    // A fresh record for each reply keeps one camera's values out of the next one's.
    STRUCT_CAMERA_INFO record;
    ParseTxtRecord(txtRecord, txtLen, record);
    self->AddResolveCamera(record);
    // Comes last because it invalidates sdRef. It runs whether the camera was listed or refused.
    self->EndResolve(sdRef);
}

void CServiceDNSMan::EndResolve(DNSServiceRef sdRef) {
    const auto it =
        std::find_if(m_vecResolves.begin(), m_vecResolves.end(),
                     [sdRef](const STRUCT_RESOLVE_OP& op) { return op.sdRef == sdRef; });
    // Taken off the list before it is freed, so the worker's IsOpenResolve test rejects any event
    // still noted for it.
    if (it != m_vecResolves.end())
        m_vecResolves.erase(it);
    m_library.RefDeallocate(sdRef);
}

bool CServiceDNSMan::IsOpenResolve(DNSServiceRef sdRef) const {
    // Compares the reference by value and never follows it, so a reference already freed may be
    // passed.
    return std::any_of(m_vecResolves.begin(), m_vecResolves.end(),
                       [sdRef](const STRUCT_RESOLVE_OP& op) { return op.sdRef == sdRef; });
}

void CServiceDNSMan::AddResolveCamera(const STRUCT_CAMERA_INFO& record) {
    // The filter applies only with the visible camera in use and compares the name field, case
    // included, although the log text speaks of a model.
    if (CAppContext::GetInstance().m_bUseRealCam && record.name != kSupportedName) {
        CLoggerEx::GetInstance().AddLog(
            pv::StrFormat("- [ F ] This is Camera model is not support. [ %s : %d ] [ Model : %s ]",
                          record.ip.c_str(), record.port, record.name.c_str()));
        return;
    }
    // Without an address the camera cannot be connected.
    if (record.ip.empty()) {
        DebugPrint("[ %s ] %s : %s", kAddFn, "No IP address.", record.name.c_str());
        return;
    }
    // Points at the record itself, not at its list entry, so later appends do not move it. It
    // carries the record out of the locked block to the notification, which runs with the lock
    // free.
    STRUCT_CAMERA_INFO* added = nullptr;
    {
        // One lock spans the search and the append, so no address can be listed twice. The first
        // record wins: a camera that answers again, for instance through a second network
        // interface, does not update it.
        CLockGuard guard(&m_lockCameras);
        for (const CCountedPtr<STRUCT_CAMERA_INFO>& camera : m_vecCameras) {
            if (camera->ip == record.ip) {
                DebugPrint("[ %s ] %s : %s", kAddFn, "IP already registered.", record.ip.c_str());
                return;
            }
        }
        m_vecCameras.emplace_back(new STRUCT_CAMERA_INFO(record));
        added = m_vecCameras.back().Get();
    }
    // Stop empties the list only after the worker has ended, so the record
    // outlives the notification.
    Notify(UM_CAMERA_FOUND, reinterpret_cast<uintptr_t>(added), 0);
}

// Each entry is a length byte followed by its text: the byte 8 and then "port=554" sets port to
// 554. Keys that do not occur leave their fields alone, and a repeated key overwrites the earlier
// value.
void CServiceDNSMan::ParseTxtRecord(const unsigned char* txt, uint16_t length,
                                    STRUCT_CAMERA_INFO& record) {
    if (!txt)
        return;
    size_t pos = 0;
    while (pos < length) {
        const size_t entryLength = txt[pos++];
        // A length that runs past the record is cut: if the last entry claims 20 bytes and 6 are
        // left, those 6 are read.
        const size_t end = std::min<size_t>(pos + entryLength, length);
        char buffer[kEntryBuffer] = {};
        size_t used = 0;
        // Backslashes and quotes are dropped and do not count towards the 63 characters kept.
        for (size_t i = pos; i < end && used < kEntryBuffer - 1; ++i) {
            if (txt[i] != '\\' && txt[i] != '"')
                buffer[used++] = static_cast<char>(txt[i]);
        }
        // Moves past the whole entry even when only part of it was kept, or the next length byte
        // would be read from the middle of the text.
        pos = end;
        const std::string entry(buffer);  // a zero byte ends the entry, as in the buffer
        for (const TxtKey& key : kTxtKeys) {
            if (entry.compare(0, std::strlen(key.key), key.key) != 0)
                continue;
            const std::string value = ValueOf(entry);
            if (key.kind == FieldKind::Text) {
                record.*key.text = value;
            } else {
                int32_t number = pv::ParseInt(value);
                // The port is recognised by its member pointer. A parsed 0 or 70000 is replaced by
                // 15001; other numbers are stored as parsed.
                if (key.integer == &STRUCT_CAMERA_INFO::port && (number < 1 || number > 65535))
                    number = kDefaultPort;
                record.*key.integer = number;
            }
            break;
        }
    }
}

bool CServiceDNSMan::IsValidFullName(const char* fullname) {
    if (!fullname)
        return false;
    // In "Cam\.1._vyr-cam._tcp.local." the first dot is escaped and not counted, so the third
    // counted dot is the one after "_tcp".
    int dots = 0;
    for (size_t i = 0; fullname[i] != '\0'; ++i) {
        // Skips the escaped character. A backslash at the very end has none, so the scan stops
        // there and the name is refused.
        if (fullname[i] == '\\') {
            if (fullname[i + 1] == '\0')
                break;
            ++i;
        } else if (fullname[i] == '.' && ++dots == 3) {
            // i is the length of the text before the third dot, so at most 1008 characters pass,
            // leaving room for a terminating zero.
            return i < kFullNameBuffer;
        }
    }
    return false;
}
