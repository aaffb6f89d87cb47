/*
 * Keeps header and data in one heap block, with m_pData pointing just past the header, so the
 * sizes are read by stepping back 12 bytes. Append drives the rest: it creates a missing block,
 * grows it until the data and its zero byte fit, then copies. Growing may move the block, so
 * header and data pointers taken earlier are stale afterwards.
 */
#include "core/util/ByteBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr int kGrowStep = 1024;

// Bytes of data to allocate for a capacity: an empty buffer still holds its zero byte.
size_t DataBytes(int capacity) {
    return capacity == 0 ? 1 : static_cast<size_t>(capacity);
}

}  // namespace

static_assert(sizeof(int) * 3 == kHeaderBytes, "length, capacity and count in front of the data");

CByteBuffer::Header* CByteBuffer::GetHeader() const {
    return m_pData ? reinterpret_cast<Header*>(m_pData - kHeaderBytes) : nullptr;
}

int CByteBuffer::Length() const {
    return m_pData ? GetHeader()->length : 0;
}

int CByteBuffer::Capacity() const {
    return m_pData ? GetHeader()->capacity : 0;
}

bool CByteBuffer::Create(int len) {
    if (len < 0 || len >= std::numeric_limits<int>::max() - kGrowStep)
        return false;
    Release();
    // Create(10) gives capacity 11, the extra byte being for the trailing zero. Create(0) reports
    // capacity 0 although one zero byte is allocated, so the first Append grows it.
    const int capacity = len == 0 ? 0 : len + 1;
    char* block = static_cast<char*>(std::calloc(1, kHeaderBytes + DataBytes(capacity)));
    if (!block)
        return false;
    m_pData = block + kHeaderBytes;
    Header* h = GetHeader();
    h->length = 0;
    h->capacity = capacity;
    h->refs = 1;
    return true;
}

bool CByteBuffer::Grow(int len) {
    Header* h = GetHeader();
    // Appending 100 bytes adds 1024, appending 2000 adds 3024. The test below compares before
    // adding, since the sum itself could overflow an int.
    const int add = len >= kGrowStep ? len + kGrowStep : kGrowStep;
    if (h->capacity > std::numeric_limits<int>::max() - add)
        return false;
    const int capacity = h->capacity + add;
    char* block = static_cast<char*>(std::realloc(h, kHeaderBytes + DataBytes(capacity)));
    // A failed realloc leaves the old block allocated, so m_pData and the contents stay valid.
    if (!block)
        return false;
    m_pData = block + kHeaderBytes;
    GetHeader()->capacity = capacity;
    return true;
}

bool CByteBuffer::Append(const void* bytes, int len) {
    if (len == 0)
        return true;
    if (len < 0 || !bytes)
        return false;
    if (!m_pData && !Create(len))
        return false;
    // Keep one byte past the data for the trailing zero.
    while (static_cast<int64_t>(Length()) + len >= Capacity()) {
        if (!Grow(len))
            return false;
    }
    // Fetched after the loop because Grow may have moved the block. With length 8 and capacity 11,
    // 2 more bytes fit, while 3 make 11 >= 11 and grow it to 1035.
    Header* h = GetHeader();
    std::memcpy(m_pData + h->length, bytes, static_cast<size_t>(len));
    h->length += len;
    m_pData[h->length] = '\0';
    return true;
}

int CByteBuffer::EraseFront(int n) {
    const int length = Length();
    if (n < 0 || n > length)
        return -1;
    if (!m_pData || n == 0)
        return length;
    Header* h = GetHeader();
    // The ranges can overlap, hence memmove. Erasing 2 from "abcdef" leaves "cdef" and returns 4;
    // the capacity stays as it was.
    std::memmove(m_pData, m_pData + n, static_cast<size_t>(length - n));
    h->length = length - n;
    m_pData[h->length] = '\0';
    return h->length;
}

void CByteBuffer::Release() {
    if (!m_pData)
        return;
    Header* h = GetHeader();
    if (--h->refs <= 0)
        std::free(h);
    m_pData = nullptr;
}
