// CByteBuffer: growth, trailing zero, erasing from the front.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/util/ByteBuffer.h"

namespace {

TEST(ByteBuffer, AppendGrowsAndKeepsATrailingZero) {
    CByteBuffer buffer;
    EXPECT_EQ(buffer.Length(), 0);
    ASSERT_TRUE(buffer.Append("12345", 5));
    const std::string big(2000, 'z');
    ASSERT_TRUE(buffer.Append(big.data(), 2000));
    ASSERT_EQ(buffer.Length(), 2005);
    // The capacity must exceed 2005, because the trailing zero checked below needs one byte beyond
    // the content.
    EXPECT_GT(buffer.Capacity(), 2005);
    EXPECT_EQ(std::memcmp(buffer.Data(), "12345", 5), 0);
    EXPECT_EQ(buffer.Data()[2004], 'z');
    EXPECT_EQ(buffer.Data()[2005], '\0');
    // A null source is accepted when the length is 0 and leaves the 2005 bytes as they are.
    EXPECT_TRUE(buffer.Append(nullptr, 0));
    EXPECT_EQ(buffer.Length(), 2005);
}

TEST(ByteBuffer, CreateSizesTheBufferAndAnEmptyOneHoldsItsZero) {
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.Create(10));
    EXPECT_EQ(buffer.Length(), 0);
    // Ten bytes asked for plus one for the trailing zero; the length stays 0 because nothing has
    // been appended.
    EXPECT_EQ(buffer.Capacity(), 11);
    ASSERT_TRUE(buffer.Create(0));
    EXPECT_EQ(buffer.Capacity(), 0);
    // Data() must still be readable at capacity 0, so callers can treat an empty buffer as a C
    // string.
    EXPECT_EQ(buffer.Data()[0], '\0');
    ASSERT_TRUE(buffer.Append("YY", 2));
    EXPECT_STREQ(buffer.Data(), "YY");
    EXPECT_FALSE(buffer.Create(-1));
}

TEST(ByteBuffer, EraseFront) {
    CByteBuffer buffer;
    buffer.Append("ab", 2);
    // Asking for more than is held returns -1 and removes nothing, not even the two bytes that are
    // there.
    EXPECT_EQ(buffer.EraseFront(3), -1);
    EXPECT_EQ(buffer.Length(), 2);
    EXPECT_STREQ(buffer.Data(), "ab");
    buffer.Append("cdef", 4);
    // The result is the number of bytes left: 6 held minus 2 erased gives 4.
    EXPECT_EQ(buffer.EraseFront(2), 4);
    EXPECT_STREQ(buffer.Data(), "cdef");
    EXPECT_EQ(buffer.EraseFront(0), 4);
    EXPECT_EQ(buffer.EraseFront(4), 0);
    EXPECT_STREQ(buffer.Data(), "");
    EXPECT_EQ(buffer.EraseFront(-1), -1);
    CByteBuffer empty;
    EXPECT_EQ(empty.EraseFront(0), 0);
    EXPECT_EQ(empty.EraseFront(1), -1);
}

TEST(ByteBuffer, ReleaseFreesAndAllowsReuse) {
    CByteBuffer buffer;
    buffer.Append("abc", 3);
    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0);
    // Data() is null after Release, so this append has to allocate afresh.
    buffer.Append("d", 1);
    EXPECT_STREQ(buffer.Data(), "d");
}

}  // namespace
