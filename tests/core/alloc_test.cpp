// Checked allocation: the switch, the record, double frees, the survivors
// list and a failed realloc.
#include "core/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Tests switch checking on through the environment, which the whole process shares, so the
// teardown unsets it again and no test inherits another's setting.
class AllocTest : public ::testing::Test {
protected:
    void enable(const char* value)
    {
        if (value)
            setenv("TQ_CHECK_ALLOC", value, 1);
        else
            unsetenv("TQ_CHECK_ALLOC");
        // Comes after the environment change, so that the reset state goes with the new value.
        alloc_check_reset();
    }
    void TearDown() override { enable(nullptr); }
};

TEST_F(AllocTest, OffUnlessAPositiveNumber)
{
    for (const char* value : {(const char*)nullptr, "0", "yes", "-3"}) {
        enable(value);
        void* p = checked_malloc(10);
        // The block is still held here and during the dump, so a count of 0 and empty output show
        // that it was never recorded.
        EXPECT_EQ(allocations_live(), 0) << (value ? value : "unset");
        testing::internal::CaptureStderr();
        dump_allocations();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        checked_free(p);
    }
}

TEST_F(AllocTest, SurvivorsAreListedOldestFirstWithSerials)
{
    enable("1");
    void* a = checked_malloc(8);
    void* b = checked_malloc(8);
    void* c = checked_calloc(2, 4);
    // Serials run 0, 1, 2 across malloc and calloc alike. Freeing the middle block leaves a gap,
    // so c is still listed as 2.
    checked_free(b);
    testing::internal::CaptureStderr();
    dump_allocations();
    char expected[64];
    std::string want;
    snprintf(expected, sizeof expected, "%p:%d\n", a, 0);
    want += expected;
    snprintf(expected, sizeof expected, "%p:%d\n", c, 2);
    want += expected;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    checked_free(a);
    checked_free(c);
    EXPECT_EQ(allocations_live(), 0);
}

TEST_F(AllocTest, DoubleFreeIsReportedOnceAndNotFreed)
{
    enable("1");
    auto* p = static_cast<unsigned char*>(checked_malloc(16));
    checked_free(p);
    testing::internal::CaptureStderr();
    checked_free(p); // not found: reported, left alone (no heap damage)
    std::string err = testing::internal::GetCapturedStderr();
    char want[64];
    snprintf(want, sizeof want, "Allocation not found for %p!\n", static_cast<void*>(p));
    // Comparing the whole text also proves that the message came only once.
    EXPECT_EQ(err, want);
    // Runs after the capture has ended, so this shows only that freeing null does not crash.
    checked_free(nullptr);
}

TEST_F(AllocTest, ReallocMovesTheRecordAndAFailedReallocKeepsTheOldBlock)
{
    enable("1");
    auto* p = static_cast<char*>(checked_malloc(4));
    memcpy(p, "abc", 4);
    p = static_cast<char*>(checked_realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(allocations_live(), 1);

    // No heap can supply half the address range. The result goes into its own variable because p
    // must stay usable after the failure.
    void* failed = checked_realloc(p, SIZE_MAX / 2);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(allocations_live(), 1);
    EXPECT_STREQ(p, "abc"); // still live and still recorded
    testing::internal::CaptureStderr();
    checked_free(p);
    // Silence shows that the record still matched p; a lost record would have printed the
    // not-found message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(allocations_live(), 0);
}

TEST_F(AllocTest, SizesAreNotCutTo32Bits)
{
    enable("1");
    // calloc must refuse an overflowing product instead of registering a
    // small block that the caller believes is huge.
    EXPECT_EQ(checked_calloc(SIZE_MAX / 2, 4), nullptr);
    // A refused request must leave no record behind.
    EXPECT_EQ(allocations_live(), 0);
}

} // namespace
