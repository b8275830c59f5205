// Growable arrays: the first room, doubling, growth from no room after a
// shrink or a free, self-appends, insertion anywhere, refused growth, and
// detaching.
#include "core/dyn_array.h"

#include "core/alloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// On platforms where float and int both take four bytes, this struct has no padding, so a memcmp
// of two points compares their values and nothing else. The tag is the identity that the tests
// read back.
struct point {
    float x, y, z;
    int tag;
};

// The cast holds only for arrays set up with sizeof(point), and the pointer is dereferenced
// unchecked, so i must name an existing element.
int tag_at(const dyn_array& a, int i)
{
    return static_cast<point*>(dyn_array_at(&a, i))->tag;
}

TEST(DynArrayTest, StartsWithRoomFor16AndDoubles)
{
    dyn_array a;
    ASSERT_EQ(dyn_array_init(&a, sizeof(point)), 1);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 0);
    for (int i = 0; i < 40; ++i) {
        point p{float(i), 0, 0, i};
        ASSERT_EQ(dyn_array_append(&a, &p), 1);
        // The append with i = 16 finds the 16 places full and doubles them to 32, and the one with
        // i = 32 doubles them to 64, so 40 appends cross two growths.
        EXPECT_EQ(a.capacity, i < 16 ? 16 : i < 32 ? 32 : 64);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(tag_at(a, i), i);
    dyn_array_free(&a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
}

TEST(DynArrayTest, NullElementIsZeroFilled)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    point p{1, 2, 3, 4};
    dyn_array_append(&a, &p);
    ASSERT_EQ(dyn_array_append(&a, nullptr), 1);
    point zero{};
    EXPECT_EQ(memcmp(dyn_array_at(&a, 1), &zero, sizeof zero), 0);
    dyn_array_free(&a);
}

TEST(DynArrayTest, ShrinkDetachesTheElementsAndLeavesNoRoom)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(int));
    for (int i = 0; i < 20; ++i)
        dyn_array_append(&a, &i);
    // The caller owns the detached block from here on and releases it with checked_free. Twenty
    // ints have outgrown the first 16 places, so this block has already been through a growth.
    auto* block = static_cast<int*>(dyn_array_shrink(&a));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(block[i], i);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
    // The element size outlives the shrink, which lets the same array take appends again without a
    // new init.
    EXPECT_EQ(a.element_size, int(sizeof(int)));
    checked_free(block);

    // An empty array detaches nothing.
    dyn_array empty;
    dyn_array_init(&empty, 8);
    EXPECT_EQ(dyn_array_shrink(&empty), nullptr);
}

TEST(DynArrayTest, GrowsAgainFromNoRoom)
{
    // After a shrink (or a free, or a failed first allocation) the room is 0;
    // doubling 0 would write past an empty block.
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    checked_free(dyn_array_shrink(&a));
    for (int i = 0; i < 17; ++i) {
        point p{0, 0, 0, i};
        ASSERT_EQ(dyn_array_append(&a, &p), 1);
    }
    // From no room the array goes to 16 and, at the 17th append, to 32, the same steps as after a
    // fresh init.
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(tag_at(a, 16), 16);
    dyn_array_free(&a);

    dyn_array b{nullptr, 0, 0, int(sizeof(point))}; // never initialised
    ASSERT_EQ(dyn_array_append(&b, nullptr), 1);
    EXPECT_EQ(b.capacity, 16);
    dyn_array_free(&b);
}

TEST(DynArrayTest, ElementFromTheSameArrayWhileItGrows)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    for (int i = 0; i < 16; ++i) {
        point p{float(i), 0, 0, i};
        dyn_array_append(&a, &p);
    }
    // Full: this append moves the block before it copies the element.
    ASSERT_EQ(dyn_array_append(&a, dyn_array_at(&a, 3)), 1);
    // The element pointer is computed before the call and points into the old block, so the append
    // must still deliver the element with tag 3 after that block has moved.
    EXPECT_EQ(tag_at(a, 16), 3);
    dyn_array_free(&a);
}

// The loop runs to a.count, so comparing the result with an expected vector checks the order and
// the number of elements together.
std::vector<int> tags(const dyn_array& a)
{
    std::vector<int> out;
    for (int i = 0; i < a.count; ++i)
        out.push_back(tag_at(a, i));
    return out;
}

TEST(DynArrayTest, InsertsAtTheFrontTheMiddleAndTheEnd)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    for (int i = 0; i < 3; ++i) {
        point p{0, 0, 0, i};
        dyn_array_append(&a, &p);
    }
    point p{0, 0, 0, 7};
    ASSERT_EQ(dyn_array_insert(&a, &p, 0), 1);
    p.tag = 8;
    ASSERT_EQ(dyn_array_insert(&a, &p, 2), 1);
    p.tag = 9;
    ASSERT_EQ(dyn_array_insert(&a, &p, a.count), 1);
    // The tags go from 0 1 2 to 7 0 1 2, then 7 0 8 1 2, and the insertion at index count puts 9
    // last.
    EXPECT_EQ(tags(a), std::vector<int>({7, 0, 8, 1, 2, 9}));
    ASSERT_EQ(dyn_array_insert(&a, nullptr, 1), 1);
    EXPECT_EQ(tag_at(a, 1), 0);
    EXPECT_EQ(static_cast<point*>(dyn_array_at(&a, 1))->x, 0.0f);
    EXPECT_EQ(a.count, 7);
    dyn_array_free(&a);
}

TEST(DynArrayTest, InsertOutOfRangeIsRefused)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    point p{0, 0, 0, 1};
    dyn_array_append(&a, &p);
    // With one element the valid positions are 0 and 1, so -1 and 2 are the nearest refused ones
    // on either side.
    EXPECT_EQ(dyn_array_insert(&a, &p, -1), 0);
    EXPECT_EQ(dyn_array_insert(&a, &p, 2), 0);
    EXPECT_EQ(a.count, 1);
    dyn_array_free(&a);
}

TEST(DynArrayTest, InsertsAnElementOfTheSameArrayWhileItGrows)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(point));
    for (int i = 0; i < 16; ++i) {
        point p{float(i), 0, 0, i};
        dyn_array_append(&a, &p);
    }
    // Full: the block moves before the element is copied in.
    ASSERT_EQ(dyn_array_insert(&a, dyn_array_at(&a, 5), 2), 1);
    EXPECT_EQ(a.count, 17);
    // The old elements 2 to 15 move up by one, the source at 5 among them, yet position 2 must
    // receive tag 5 and not a neighbour shifted into its place.
    EXPECT_EQ(tag_at(a, 2), 5);
    EXPECT_EQ(tag_at(a, 3), 2);
    EXPECT_EQ(tag_at(a, 16), 15);
    dyn_array_free(&a);
}

TEST(DynArrayTest, RefusedGrowthLeavesTheArrayAsItWas)
{
    dyn_array a;
    dyn_array_init(&a, sizeof(int));
    void* data = a.data;

    // Room that would no longer fit the int fields.
    a.capacity = a.count = INT_MAX / 2 + 1;
    // The count is 2^30, and doubling it gives 2^31, one more than INT_MAX.
    EXPECT_EQ(dyn_array_append(&a, nullptr), 0);
    EXPECT_EQ(a.data, data);
    EXPECT_EQ(a.count, INT_MAX / 2 + 1);

    // Room no allocator can give (2^50 bytes): realloc fails, the block stays.
    a.capacity = a.count = 1 << 29;
    a.element_size = 1 << 20;
    EXPECT_EQ(dyn_array_append(&a, nullptr), 0);
    EXPECT_EQ(a.data, data);
    EXPECT_EQ(a.capacity, 1 << 29);

    // The count, room and element size were set by hand and did not describe the real block, so
    // they are put back before the free.
    a.capacity = 16;
    a.count = 0;
    a.element_size = sizeof(int);
    dyn_array_free(&a);
}

TEST(DynArrayTest, ElementSizeMustBePositive)
{
    dyn_array a;
    EXPECT_EQ(dyn_array_init(&a, 0), 0);
    // The struct was not initialised by its declaration, so this check and the append below rely
    // on init setting the fields even when it refuses the size.
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(dyn_array_append(&a, nullptr), 0);
    EXPECT_EQ(a.count, 0);
}

} // namespace
