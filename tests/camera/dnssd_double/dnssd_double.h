// Control side of the DNS-SD test double: a stand-in for libdns_sd.so.1 that
// replays scripted browse and resolve replies. Tests load it with dlopen (the
// same path the code under test binds) and reach these functions with dlsym.
//
// Like the real library it has no shared connection (flags other than 0
// answer kDNSServiceErr_Unsupported) and gives every reference its own socket;
// a reply makes that socket readable and DNSServiceProcessResult delivers it.
#pragma once

#include <cstdint>

extern "C" {

// Forgets services, failures and counters; the references still open stay.
using DnssdDoubleResetFn = void (*)();
// A browse reply, delivered to every open browse and to every browse started
// later (in the order the events were scripted).
using DnssdDoubleBrowseEventFn = void (*)(const char* name, uint32_t interfaceIndex, uint32_t flags,
                                          int32_t error);
// The answer to a resolve of name, for open resolves of it and later ones.
// txt may hold any bytes (txtLength of them).
using DnssdDoubleResolveAnswerFn = void (*)(const char* name, int32_t error, const char* fullname,
                                            const void* txt, uint16_t txtLength);
// From now on the named function ("DNSServiceBrowse", "DNSServiceResolve",
// "DNSServiceProcessResult", "DNSServiceRegister") answers error (0 clears).
using DnssdDoubleFailFn = void (*)(const char* function, int32_t error);
// References now open: kind "browse", "resolve", "register", or null for all.
using DnssdDoubleOpenRefsFn = int (*)(const char* kind);
// Resolves started since the last reset.
using DnssdDoubleResolveCallsFn = int (*)();
}
