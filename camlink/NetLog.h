// The network log of Irvex: every socket failure of the camera link goes to
// "Log/net_YYYYMMDD.log" beside the program. Any camlink code that meets a
// socket failure logs it here; nothing is written when the Log folder is
// missing (it is never created).
#pragma once

#include <string>

namespace irvex {

// Appends one entry "[YYYY/MM/DD hh:mm:ss]\t<operation>\t<text>" (local time)
// to today's file. No line end is added: callers' texts carry their own.
void WriteNetLog(const std::string& operation, const std::string& text);

// Logs an operation with the system's text for a socket error code
// (followed by CRLF, one entry a line).
void LogSocketError(int error, const std::string& operation);

}  // namespace irvex
