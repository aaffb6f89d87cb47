// Growable byte buffer, always ending in a zero byte after the last used byte
// (received serial data is traced as text). One owner; not shared by threads.
#pragma once

#include <cstddef>

class CByteBuffer {
public:
    CByteBuffer() = default;
    ~CByteBuffer() { Release(); }
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // A new empty buffer with room for len bytes; drops the previous one.
    bool Create(int len);
    // Appends len bytes, creating or growing the buffer as needed.
    bool Append(const void* bytes, int len);
    // Drops the first n bytes and returns the new length; -1 (nothing
    // changed) when n is negative or exceeds the length.
    int EraseFront(int n);
    // Frees the buffer.
    void Release();

    const char* Data() const { return m_pData; }
    int Length() const;
    int Capacity() const;

private:
    // Header in front of the data, as one block.
    struct Header {
        int length;
        int capacity;
        int refs;
    };
    Header* GetHeader() const;
    bool Grow(int len);

    char* m_pData = nullptr;
};
