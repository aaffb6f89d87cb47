// The program's own resources (PNG pictures, later SVG): bytes compiled into
// the program, found by numeric id and type name, as the program's resource
// table lists them. Tables register themselves when the program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/result.h"

namespace pv::gfx {

struct ResourceEntry {
    uint32_t id;
    const char* type;  // "PNG", "SVG"
    const uint8_t* data;
    size_t size;
};

// Adds a table (static storage, never freed); returns true so a generated
// table can register itself from a static initialiser.
bool RegisterResources(const ResourceEntry* entries, size_t count);

// kOk with the bytes, kResourceTypeNotFound when no resource has that type,
// kResourceNotFound when the type has no such id. The bytes need no freeing.
Result FindResource(uint32_t id, const std::string& type, const uint8_t** data, size_t* size);

}  // namespace pv::gfx
