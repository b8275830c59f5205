// Interned texts, and the fatal end for lack of memory with its report.
#include "core/fatal.h"
#include "core/intern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Checks that interning gives one stored pointer per distinct text, and that a request for memory
// that cannot be met ends the process with status 1. The intern tests share one table, which the
// second of them empties. The fatal tests run their statements inside EXPECT_EXIT, in a child
// process, so neither the exit nor an installed report reaches the tests that follow.
TEST(InternTest, EqualTextsShareOneCopy)
{
    char buffer[32];
    strcpy(buffer, "yz250f(2017)");
    const char* first = intern_text(buffer);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, buffer); // a copy, not the caller's storage
    strcpy(buffer, "changed");
    EXPECT_STREQ(first, "yz250f(2017)");

    EXPECT_EQ(intern_text("yz250f(2017)"), first); // later, from other storage
    EXPECT_NE(intern_text("YZ250F(2017)"), first); // case counts
    EXPECT_EQ(intern_text(""), intern_text(""));
    EXPECT_EQ(intern_text(nullptr), nullptr);
}

TEST(InternTest, ManyTextsAndAFreshTableAfterFreeing)
{
    const char* stored[100];
    char name[16];
    for (int i = 0; i < 100; ++i) {
        snprintf(name, sizeof name, "skin-%d", i);
        stored[i] = intern_text(name);
    }
    // The names are built again in the same buffer, so equal pointers show that storing 100 texts
    // moved none of those handed out earlier.
    for (int i = 0; i < 100; ++i) {
        snprintf(name, sizeof name, "skin-%d", i);
        EXPECT_EQ(intern_text(name), stored[i]);
    }
    free_interned_texts();
    // The pointers in stored are dead after the free, so only the content of the new copy is
    // compared.
    const char* again = intern_text("skin-5");
    EXPECT_STREQ(again, "skin-5");
    free_interned_texts();
}

// The C standard lets malloc(0) return null, which must not be taken for running out.
TEST(FatalTest, ZeroBytesIsNoFailure)
{
    void* block = alloc_or_die(0);
    EXPECT_NE(block, nullptr);
    free(block);
}

using FatalDeathTest = ::testing::Test;

TEST_F(FatalDeathTest, RunningOutEndsWithStatusOneAndTheMessage)
{
    EXPECT_EXIT(alloc_or_die(SIZE_MAX / 2), ::testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

// Prints its arguments because EXPECT_EXIT matches the child's stderr; anything kept in memory
// would be lost with the child.
void record_report(const char* caption, const char* text)
{
    fprintf(stderr, "closing audio and window; box '%s' says '%s'\n", caption, text);
}

TEST_F(FatalDeathTest, InstalledReportRunsBeforeTheEnd)
{
    EXPECT_EXIT(
        {
            set_fatal_report(record_report);
            alloc_or_die(SIZE_MAX / 2);
        },
        ::testing::ExitedWithCode(1), "closing audio and window; box 'Error' says 'Out of virtual memory'");
}

void report_that_runs_out(const char*, const char*)
{
    fputs("reporting\n", stderr);
    alloc_or_die(SIZE_MAX / 2);
}

// The report fails to allocate while the first failure is still being handled, and the process
// must end with status 1 all the same.
TEST_F(FatalDeathTest, ReportThatRunsOutStillEnds)
{
    EXPECT_EXIT(
        {
            set_fatal_report(report_that_runs_out);
            fatal_out_of_memory();
        },
        ::testing::ExitedWithCode(1), "reporting");
}

} // namespace
