// CCountedPtr: the object is deleted exactly once, by the last reference.
#include <gtest/gtest.h>

#include "core/thread/CountedPtr.h"

namespace {

// Reports its own deletion through a counter that belongs to the test, so the count can be read
// after the object is gone. The counter must outlive every pointer to the object.
struct Tracked {
    explicit Tracked(int* deletions) : m_deletions(deletions) {}
    ~Tracked() { ++*m_deletions; }
    int* m_deletions;
    int value = 42;
};

TEST(CountedPtr, LastOfThreeCopiesDeletesOnce) {
    int deletions = 0;
    {
        CCountedPtr<Tracked> a(new Tracked(&deletions));
        CCountedPtr<Tracked> b(a);
        CCountedPtr<Tracked> c;
        c = b;
        EXPECT_EQ(a.UseCount(), 3);
        EXPECT_EQ(c->value, 42);
        EXPECT_EQ((*b).value, 42);
        a.Release();
        b.Release();
        // Two of the three references are gone, yet c still keeps the object until the scope ends.
        EXPECT_EQ(deletions, 0);
        EXPECT_TRUE(a.IsNull());
        EXPECT_EQ(c.UseCount(), 1);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CountedPtr, ReleaseThenDestructorDropsOneReferenceOnly) {
    int deletions = 0;
    CCountedPtr<Tracked> keep(new Tracked(&deletions));
    {
        CCountedPtr<Tracked> copy(keep);
        copy.Release();
        // The first Release took the count from 2 to 1 and emptied copy. This one and the
        // destructor must find nothing to drop, or keep would lose its object.
        copy.Release();
    }
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(keep.UseCount(), 1);
}

TEST(CountedPtr, NullNeverAllocatesACount) {
    CCountedPtr<Tracked> null(nullptr);
    CCountedPtr<Tracked> copy(null);
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(static_cast<bool>(copy));
    EXPECT_EQ(copy.UseCount(), 0);
}

TEST(CountedPtr, AssignmentToItselfAndOverAnotherObject) {
    int deletionsA = 0, deletionsB = 0;
    CCountedPtr<Tracked> a(new Tracked(&deletionsA));
    CCountedPtr<Tracked>& alias = a;
    // Dropping the old reference before taking the new one would delete the object here, as its
    // count is 1.
    a = alias;
    EXPECT_EQ(a.UseCount(), 1);
    CCountedPtr<Tracked> b(new Tracked(&deletionsB));
    a = b;
    EXPECT_EQ(deletionsA, 1);
    EXPECT_EQ(b.UseCount(), 2);
    // Assigning an empty pointer gives up the share: the count falls from 2 to 1 and b keeps its
    // object.
    a = CCountedPtr<Tracked>();
    EXPECT_EQ(b.UseCount(), 1);
    EXPECT_EQ(deletionsB, 0);
}

}  // namespace
