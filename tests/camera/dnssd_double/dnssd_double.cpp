// The DNS-SD test double: the few functions of the client library that
// discovery and the camera's announcement call, over scripted services.
#include "tests/camera/dnssd_double/dnssd_double.h"

#include <dns_sd.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One open operation, the object behind the handle the caller holds. Nothing calls back on its
// own: replies wait in pending until DNSServiceProcessResult takes one and runs it. The read end
// of the pipe, fds[0], is what DNSServiceRefSockFD gives out, so a poll on it reports readable
// while replies wait.
struct _DNSServiceRef_t {
    std::string kind;  // "browse", "resolve", "register"
    std::string name;  // resolve: the service; register: the registered name
    int fds[2] = {-1, -1};
    std::deque<std::function<void()>> pending;  // one byte in fds per entry
};

namespace {

// What a resolve reply carries for one service name. A nonzero error is passed to the callback
// together with the other values.
struct Answer {
    int32_t error = 0;
    std::string fullname;
    std::vector<unsigned char> txt;
};

// One scripted change in the list of services. Flags go to the callback unchanged, so
// kDNSServiceFlagsAdd announces a service and 0 withdraws it.
struct BrowseEvent {
    std::string name;
    uint32_t interfaceIndex;
    uint32_t flags;
    int32_t error;
};

struct Browse {
    DNSServiceBrowseReply callback;
    void* context;
};

// Guards all the state below and the contents of every handle. It is not recursive, so the helpers
// in this namespace expect the caller to hold it and never take it themselves.
std::mutex g_lock;
// The handles that are open now. NewRef adds them and DNSServiceRefDeallocate removes and deletes
// them; a pointer not in here must not be dereferenced.
std::vector<DNSServiceRef> g_refs;
std::map<DNSServiceRef, Browse> g_browses;
// Every browse event since the last reset, in order, kept so that a browse started later can be
// told of them too.
std::vector<BrowseEvent> g_events;
// The latest answer for each service name. A resolve with no entry here stays open and silent
// until SetAnswer supplies one.
std::map<std::string, Answer> g_answers;
std::map<DNSServiceRef, std::pair<DNSServiceResolveReply, void*>> g_resolves;
std::map<std::string, int32_t> g_failures;
int g_resolveCalls = 0;

const char kType[] = "_vyr-cam._tcp.";
const char kDomain[] = "local.";

// The error scripted for a function, or 0 when there is none. Scripting 0 therefore switches a
// failure off again.
int32_t FailureOf(const char* function) {
    const auto it = g_failures.find(function);
    return it == g_failures.end() ? 0 : it->second;
}

// Creates a handle with its pipe and lists it as open. Returns null if no pipe can be had, which
// the callers turn into kDNSServiceErr_Unknown.
DNSServiceRef NewRef(const char* kind) {
    auto* ref = new _DNSServiceRef_t;
    ref->kind = kind;
    if (::pipe(ref->fds) != 0) {
        delete ref;
        return nullptr;
    }
    g_refs.push_back(ref);
    return ref;
}

// Adds a reply and writes its one byte. The two must stay paired: a reply without a byte would
// never wake a poll, and a byte without a reply would keep the descriptor readable with nothing to
// deliver.
void Queue(DNSServiceRef ref, std::function<void()> reply) {
    ref->pending.push_back(std::move(reply));
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(ref->fds[1], &byte, 1);
}

bool IsOpen(DNSServiceRef ref) {
    return std::find(g_refs.begin(), g_refs.end(), ref) != g_refs.end();
}

void QueueBrowseEvent(DNSServiceRef ref, const Browse& browse, const BrowseEvent& event) {
    // The event is captured by value, because the reply runs later, outside the lock, when
    // g_events may have grown or been cleared.
    Queue(ref, [ref, browse, event] {
        browse.callback(ref, event.flags, event.interfaceIndex, event.error, event.name.c_str(),
                        kType, kDomain, browse.context);
    });
}

void QueueAnswer(DNSServiceRef ref, DNSServiceResolveReply callback, void* context,
                 const Answer& answer) {
    Queue(ref, [ref, callback, context, answer] {
        // Host, interface and port are the same for every service; a port given to
        // DNSServiceRegister does not show up here. The port is in network byte order, as the
        // resolve callback expects.
        callback(ref, 0, 1, answer.error, answer.fullname.c_str(), "camera.local.", htons(15001),
                 static_cast<uint16_t>(answer.txt.size()), answer.txt.data(), context);
    });
}

// Records the event for later browses and queues it for those already open, so a test may script
// it before or after discovery starts.
void AddBrowseEvent(const BrowseEvent& event) {
    g_events.push_back(event);
    for (const auto& [ref, browse] : g_browses)
        QueueBrowseEvent(ref, browse, event);
}

// Replaces the stored answer and also sends it to the open resolves of that name. A resolve can
// thus get several answers, one for each call.
void SetAnswer(const std::string& name, const Answer& answer) {
    g_answers[name] = answer;
    for (const auto& [ref, reply] : g_resolves) {
        if (ref->name == name)
            QueueAnswer(ref, reply.first, reply.second, answer);
    }
}

// Dots and backslashes of an instance name are escaped in a full name.
std::string FullName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // For example, Cam.One becomes Cam\.One._vyr-cam._tcp.local. with only the dot inside the
        // instance name escaped.
        if (c == '.' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "." + kType + kDomain;
}

}  // namespace

extern "C" {

// Clears the script and the call count, but leaves open handles, their queued replies and their
// registrations as they are.
__attribute__((visibility("default"))) void DnssdDoubleReset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.clear();
    g_answers.clear();
    g_failures.clear();
    g_resolveCalls = 0;
}

__attribute__((visibility("default"))) void DnssdDoubleBrowseEvent(const char* name,
                                                                   uint32_t interfaceIndex,
                                                                   uint32_t flags, int32_t error) {
    std::lock_guard<std::mutex> guard(g_lock);
    AddBrowseEvent(BrowseEvent{name, interfaceIndex, flags, error});
}

__attribute__((visibility("default"))) void DnssdDoubleResolveAnswer(
    const char* name, int32_t error, const char* fullname, const void* txt, uint16_t txtLength) {
    std::lock_guard<std::mutex> guard(g_lock);
    Answer answer;
    answer.error = error;
    answer.fullname = fullname;
    const auto* bytes = static_cast<const unsigned char*>(txt);
    // The bytes are copied, so the caller's buffer need not outlive this call.
    answer.txt.assign(bytes, bytes + txtLength);
    SetAnswer(name, answer);
}

__attribute__((visibility("default"))) void DnssdDoubleFail(const char* function, int32_t error) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_failures[function] = error;
}

// Counts open handles of one kind, or of all kinds when kind is null. A test can use it to see
// whether operations were ended.
__attribute__((visibility("default"))) int DnssdDoubleOpenRefs(const char* kind) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(std::count_if(g_refs.begin(), g_refs.end(), [kind](DNSServiceRef r) {
        return !kind || r->kind == kind;
    }));
}

__attribute__((visibility("default"))) int DnssdDoubleResolveCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_resolveCalls;
}

DNSServiceErrorType DNSSD_API DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                               uint32_t, const char* regtype, const char*,
                                               DNSServiceBrowseReply callBack, void* context) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (const int32_t error = FailureOf("DNSServiceBrowse"))
        return error;
    if (flags != 0)
        return kDNSServiceErr_Unsupported;
    if (!sdRef || !regtype || !callBack)
        return kDNSServiceErr_BadParam;
    DNSServiceRef ref = NewRef("browse");
    if (!ref)
        return kDNSServiceErr_Unknown;
    const Browse browse{callBack, context};
    g_browses[ref] = browse;
    // Replays earlier events in order. A service registered and then withdrawn before this browse
    // arrives as an add followed by a removal.
    for (const BrowseEvent& event : g_events)
        QueueBrowseEvent(ref, browse, event);
    *sdRef = ref;
    return kDNSServiceErr_NoError;
}

// The partial double leaves this function out, as a library that lacks it.
#ifndef DNSSD_DOUBLE_WITHOUT_RESOLVE
DNSServiceErrorType DNSSD_API DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                uint32_t, const char* name, const char* regtype,
                                                const char* domain, DNSServiceResolveReply callBack,
                                                void* context) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Counted before the checks, so calls that fail are included.
    ++g_resolveCalls;
    if (const int32_t error = FailureOf("DNSServiceResolve"))
        return error;
    if (flags != 0)
        return kDNSServiceErr_Unsupported;
    if (!sdRef || !name || !regtype || !domain || !callBack)
        return kDNSServiceErr_BadParam;
    DNSServiceRef ref = NewRef("resolve");
    if (!ref)
        return kDNSServiceErr_Unknown;
    ref->name = name;
    g_resolves[ref] = {callBack, context};
    // An answer scripted beforehand is queued at once; otherwise the handle waits in g_resolves
    // for SetAnswer.
    const auto it = g_answers.find(name);
    if (it != g_answers.end())
        QueueAnswer(ref, callBack, context, it->second);
    *sdRef = ref;
    return kDNSServiceErr_NoError;
}
#endif

DNSServiceErrorType DNSSD_API DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                 uint32_t, const char* name, const char* regtype,
                                                 const char*, const char*, uint16_t,
                                                 uint16_t txtLen, const void* txtRecord,
                                                 DNSServiceRegisterReply callBack, void* context) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (const int32_t error = FailureOf("DNSServiceRegister"))
        return error;
    if (flags != 0)
        return kDNSServiceErr_Unsupported;
    if (!sdRef || !name || !regtype)
        return kDNSServiceErr_BadParam;
    DNSServiceRef ref = NewRef("register");
    if (!ref)
        return kDNSServiceErr_Unknown;
    ref->name = name;
    Answer answer;
    answer.fullname = FullName(name);
    const auto* bytes = static_cast<const unsigned char*>(txtRecord);
    answer.txt.assign(bytes, bytes + txtLen);
    SetAnswer(name, answer);
    // Registering plays both sides: open and later browses see the name appear, and the answer
    // stored above lets them resolve it.
    AddBrowseEvent(BrowseEvent{name, 1, kDNSServiceFlagsAdd, 0});
    if (callBack) {
        // The name is copied because the reply may run after the caller's string is gone.
        const std::string registered = name;
        Queue(ref, [ref, callBack, context, registered] {
            callBack(ref, 0, kDNSServiceErr_NoError, registered.c_str(), kType, kDomain, context);
        });
    }
    *sdRef = ref;
    return kDNSServiceErr_NoError;
}

int DNSSD_API DNSServiceRefSockFD(DNSServiceRef sdRef) {
    std::lock_guard<std::mutex> guard(g_lock);
    return sdRef && IsOpen(sdRef) ? sdRef->fds[0] : -1;
}

// Delivers at most one reply per call, so three queued replies need three calls. With a scripted
// failure the reply and its byte stay queued, and the descriptor remains readable.
DNSServiceErrorType DNSSD_API DNSServiceProcessResult(DNSServiceRef sdRef) {
    std::function<void()> reply;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!sdRef || !IsOpen(sdRef))
            return kDNSServiceErr_BadReference;
        if (const int32_t error = FailureOf("DNSServiceProcessResult"))
            return error;
        // Returning here avoids the read below, which would block on an empty pipe while holding
        // the lock.
        if (sdRef->pending.empty())
            return kDNSServiceErr_NoError;
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(sdRef->fds[0], &byte, 1);
        // Moved out of the handle first, since the callback may deallocate the handle and with it
        // the queue.
        reply = std::move(sdRef->pending.front());
        sdRef->pending.pop_front();
    }
    // Outside the lock: the callback may start operations or end this one.
    reply();
    return kDNSServiceErr_NoError;
}

// Ends an operation and drops its undelivered replies. A pointer that is not listed as open, null
// included, is ignored without being read.
void DNSSD_API DNSServiceRefDeallocate(DNSServiceRef sdRef) {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = std::find(g_refs.begin(), g_refs.end(), sdRef);
    if (it == g_refs.end())
        return;
    g_refs.erase(it);
    // Both entries go before the removal event is sent, so nothing is queued on the handle being
    // deleted.
    g_browses.erase(sdRef);
    g_resolves.erase(sdRef);
    if (sdRef->kind == "register") {
        g_answers.erase(sdRef->name);
        // Flags without kDNSServiceFlagsAdd tell the open browses that the service has gone. The
        // name is still needed here, so the handle is deleted last.
        AddBrowseEvent(BrowseEvent{sdRef->name, 1, 0, 0});
    }
    ::close(sdRef->fds[0]);
    ::close(sdRef->fds[1]);
    delete sdRef;
}

}  // extern "C"
