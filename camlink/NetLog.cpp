#include "camlink/NetLog.h"

#include <cstdio>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/format.h"
#include "platform/os/module.h"
#include "platform/os/socket.h"

namespace irvex {
namespace {

std::mutex g_logLock;  // one entry at a time, from any thread

}  // namespace

void WriteNetLog(const std::string& operation, const std::string& text) {
    const pv::LocalTime now = pv::GetLocalTime();
    const std::string path = pv::ProgramFolder() +
                             pv::StrFormat("Log/net_%04d%02d%02d", now.year, now.month, now.day) +
                             ".log";
    const std::string entry =
        pv::StrFormat("[%04d/%02d/%02d %02d:%02d:%02d]\t%s\t%s", now.year, now.month, now.day,
                      now.hour, now.minute, now.second, operation.c_str(), text.c_str());
    std::lock_guard<std::mutex> guard(g_logLock);
    FILE* file = std::fopen(path.c_str(), "a+");
    if (file == nullptr)
        return;
    std::fwrite(entry.data(), 1, entry.size(), file);
    std::fflush(file);
    std::fclose(file);
}

void LogSocketError(int error, const std::string& operation) {
    WriteNetLog(operation, pv::SocketErrorText(error) + "\r\n");
}

}  // namespace irvex
