/*
 * Keeps a list of resource tables behind one mutex. Registration appends a table; lookup scans
 * them in that order and hands out pointers into them, so the first match wins if two hold the
 * same type and id.
 */
#include "platform/gfx/resource.h"

#include <mutex>
#include <vector>

namespace pv::gfx {
namespace {

struct Table {
    const ResourceEntry* entries;
    size_t count;
};

// Built on first use, so a table registering from another source file's static initialiser finds
// the lock ready.
std::mutex& TablesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Table>& Tables() {
    static std::vector<Table> tables;
    return tables;
}

}  // namespace

bool RegisterResources(const ResourceEntry* entries, size_t count) {
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables().push_back({entries, count});
    return true;
}

Result FindResource(uint32_t id, const std::string& type, const uint8_t** data, size_t* size) {
    if (data == nullptr || size == nullptr)
        return kPointer;
    std::lock_guard<std::mutex> guard(TablesLock());
    bool typeSeen = false;
    for (const Table& t : Tables()) {
        for (size_t i = 0; i < t.count; ++i) {
            const ResourceEntry& e = t.entries[i];
            if (type != e.type)
                continue;
            typeSeen = true;
            if (e.id == id) {
                *data = e.data;
                *size = e.size;
                return kOk;
            }
        }
    }
    return typeSeen ? kResourceNotFound : kResourceTypeNotFound;
}

}  // namespace pv::gfx
