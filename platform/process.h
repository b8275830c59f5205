// Process-wide odds and ends: the broken-pipe signal, and child programs
// started with their output sent to files (the end-to-end tests run the game
// this way and end it with the terminate signal, as a desktop session does).
#pragma once

// Writes to a pipe or socket whose reader has gone then fail with an error
// instead of ending the process. The video stream on standard output relies
// on this to stop recording with a message. Safe to call more than once.
void ignore_broken_pipe();

// One started child program.
struct child_process {
    int pid; // 0 when none is running
};

// Where the child's standard output and standard error go.
struct child_output {
    const char* stdout_path = nullptr; // file created or truncated; null: /dev/null
    const char* stderr_path = nullptr;
    // Standard output is a pipe whose reading end is already closed, so the
    // child's first write to it fails (stdout_path is then not used).
    int stdout_reader_gone = 0;
};

// Starts argv[0] (a path; argv ends with a null) with the current environment
// and standard input from /dev/null. 1 on success, 0 after logging why.
int child_start(child_process* child, const char* const* argv, const child_output& output);

// Sends the terminate signal (SIGTERM). 0 when no child is running.
int child_terminate(child_process* child);

// Waits up to timeout_ms for the child to end. Returns its exit status (0 to
// 255), 128 + the signal number when a signal ended it, or -1 when it is
// still running at the deadline (it is then killed and reaped, so no child
// outlives the call).
int child_wait(child_process* child, int timeout_ms);
