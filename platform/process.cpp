// The broken-pipe signal and child programs, over POSIX signals and
// posix_spawn.
#include "platform/process.h"

#include "platform/clock.h"
#include "platform/log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Starts a child program, asks it to end and collects its exit status. The pid in child_process
// ties the calls together: child_start sets it, child_terminate signals it, and child_wait clears
// it once the child is reaped, so a later call cannot signal a process that has since been given
// the same number. A started child needs a child_wait even after child_terminate, or it stays
// behind as a zombie.
extern char** environ;

namespace {

// Follows the shell's convention: a child ended by SIGTERM (15) gives 143.
int status_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return -1;
}

} // namespace

void ignore_broken_pipe()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

int child_start(child_process* child, const char* const* argv, const child_output& output)
{
    child->pid = 0;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        log_printf("Can't start %s: %s\n", argv[0], strerror(errno));
        return 0;
    }
    // -1 marks an end that is not open, which the cleanup after the spawn tests.
    int pipe_ends[2] = {-1, -1};
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output.stdout_reader_gone) {
        if (pipe(pipe_ends) != 0) {
            log_printf("Can't make a pipe for %s: %s\n", argv[0], strerror(errno));
            posix_spawn_file_actions_destroy(&actions);
            return 0;
        }
        // The reading end goes before the child starts, so its first write
        // already finds no reader.
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        // The child runs these actions in the order they were added, so the pipe is copied to
        // descriptor 1 before its original number is closed.
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, output.stdout_path ? output.stdout_path : "/dev/null",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, output.stderr_path ? output.stderr_path : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int result = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0)
        close(pipe_ends[1]); // the child has its own copy
    // posix_spawn returns the error number itself, so the message uses result and not errno.
    if (result != 0) {
        log_printf("Can't start %s: %s\n", argv[0], strerror(result));
        return 0;
    }
    child->pid = int(pid);
    return 1;
}

int child_terminate(child_process* child)
{
    if (child->pid <= 0)
        return 0;
    return kill(pid_t(child->pid), SIGTERM) == 0;
}

int child_wait(child_process* child, int timeout_ms)
{
    if (child->pid <= 0)
        return -1;
    int64_t deadline = clock_ms() + timeout_ms;
    for (;;) {
        int wait_status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, which lets the loop watch the
        // deadline.
        pid_t done = waitpid(pid_t(child->pid), &wait_status, WNOHANG);
        if (done == pid_t(child->pid)) {
            child->pid = 0;
            return status_of(wait_status);
        }
        // An interrupted call is tried again; any other error means there is no such child to wait
        // for, so the record is cleared.
        if (done < 0 && errno != EINTR) {
            child->pid = 0;
            return -1;
        }
        // Tested after the poll, so a timeout of 0 still collects a child that has already ended.
        if (clock_ms() >= deadline)
            break;
        sleep_time(0, 10000);
    }
    kill(pid_t(child->pid), SIGKILL);
    int wait_status = 0;
    // SIGKILL cannot be caught, so this wait may block. Its status is dropped: the result is -1
    // even if the child ended by itself just before the kill.
    while (waitpid(pid_t(child->pid), &wait_status, 0) < 0 && errno == EINTR) {
    }
    child->pid = 0;
    return -1;
}
