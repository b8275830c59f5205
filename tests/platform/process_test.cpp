// Child programs and the broken-pipe signal.
#include "platform/process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// The read end is closed before the write, so the pipe has no reader left. SIGPIPE's default
// action ends the process, so without the call to ignore it this test would take the whole test
// program down rather than fail.
TEST(Process, WritesToAPipeWithoutReaderFailInsteadOfEndingTheProcess)
{
    ignore_broken_pipe();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    // Cleared first, so that EPIPE below can only come from this write.
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

// The status is what child_wait should return: the exit code of a child that ended by itself, or
// 128 plus the signal number of one that a signal ended.
struct exit_case {
    const char* script;
    int status;
};

class ChildExit : public ::testing::TestWithParam<exit_case> {};

TEST_P(ChildExit, StatusOfTheChild)
{
    const char* argv[] = {"/bin/sh", "-c", GetParam().script, nullptr};
    child_process child;
    ASSERT_EQ(child_start(&child, argv, child_output{}), 1);
    EXPECT_EQ(child_wait(&child, 10000), GetParam().status);
    // Waiting also clears the pid, so the struct no longer names a process that is gone.
    EXPECT_EQ(child.pid, 0);
}

// The shell replaces $$ with its own pid, so the third script ends itself by SIGTERM, signal 15:
// 128 + 15 = 143.
INSTANTIATE_TEST_SUITE_P(Cases, ChildExit,
                         ::testing::Values(exit_case{"exit 0", 0}, exit_case{"exit 3", 3},
                                           exit_case{"kill -TERM $$", 128 + 15}),
                         [](const auto& info) { return case_name("%s", info.param.script); });

TEST(Process, OutputGoesToTheNamedFiles)
{
    std::string out = temp_path("out"), err = temp_path("err");
    const char* argv[] = {"/bin/sh", "-c", "echo to-out; echo to-err >&2", nullptr};
    child_output output;
    // Only pointers are stored here, so both strings must outlive the start of the child.
    output.stdout_path = out.c_str();
    output.stderr_path = err.c_str();
    child_process child;
    ASSERT_EQ(child_start(&child, argv, output), 1);
    EXPECT_EQ(child_wait(&child, 10000), 0);
    EXPECT_EQ(read_file(out), "to-out\n");
    EXPECT_EQ(read_file(err), "to-err\n");
    remove(out.c_str());
    remove(err.c_str());
}

TEST(Process, TerminateEndsAWaitingChild)
{
    const char* argv[] = {"/bin/sleep", "30", nullptr};
    child_process child;
    ASSERT_EQ(child_start(&child, argv, child_output{}), 1);
    EXPECT_EQ(child_terminate(&child), 1);
    EXPECT_EQ(child_wait(&child, 10000), 128 + 15);
    // The wait has already collected the child, so there is nothing left to signal and the answer
    // is 0.
    EXPECT_EQ(child_terminate(&child), 0);
}

TEST(Process, AChildStillRunningAtTheDeadlineIsKilled)
{
    const char* argv[] = {"/bin/sleep", "30", nullptr};
    child_process child;
    ASSERT_EQ(child_start(&child, argv, child_output{}), 1);
    // 50 ms run out long before the 30 s sleep does. -1 lies outside the exit statuses, and the
    // cleared pid shows that no second wait is needed.
    EXPECT_EQ(child_wait(&child, 50), -1);
    EXPECT_EQ(child.pid, 0);
}

TEST(Process, AChildWritingToAGoneReaderSeesTheError)
{
    // The shell's echo fails on the pipe without a reader; with the signal
    // at its default the shell would die of it instead.
    const char* argv[] = {"/bin/sh", "-c", "trap '' PIPE; echo x || exit 7", nullptr};
    child_output output;
    output.stdout_reader_gone = 1;
    child_process child;
    ASSERT_EQ(child_start(&child, argv, output), 1);
    // 7 proves that echo returned a failure and the shell lived on to reach the exit. A successful
    // echo would give 0, death by SIGPIPE 128 + 13 = 141.
    EXPECT_EQ(child_wait(&child, 10000), 7);
}

TEST(Process, AMissingProgramDoesNotStart)
{
    const char* argv[] = {"/nonexistent/program", nullptr};
    child_process child;
    // The failure is reported by the start itself, not later as an exit status, and the pid stays
    // 0, so there is no child to wait for.
    EXPECT_EQ(child_start(&child, argv, child_output{}), 0);
    EXPECT_EQ(child.pid, 0);
}

} // namespace
