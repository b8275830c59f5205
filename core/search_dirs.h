// Search directories and paths: where "@" names are looked for (the home
// folder first, then TQ_HOME or the program's data folder), the path helpers
// the file layer uses, opening the home folder in the desktop's file browser,
// and the process tuning done at each track load.
#pragma once

#include <cstdint>
#include <cstdio>

// Search directory i ("/"-separated, ending with "/", no repeated "/"), or
// null past the end. The list is built on the first call: entry 0 is the home
// folder $XDG_DATA_HOME/Tarnhill/ (default ~/.local/share/Tarnhill/), created
// then; the next is TQ_HOME, or when it is unset or empty the "data/" folder
// next to the program. Entry 0 receives the "@" writes.
const char* get_search_dir(int index);

// The per-user data folder ($XDG_DATA_HOME, else $HOME/.local/share), heap
// text freed with checked_free; null when neither is known.
char* get_special_folder();
// The running program's folder without a final "/", heap text; null when
// unknown.
char* get_exe_dir();

// a followed by b, every backslash turned into "/" and every run of "/"
// collapsed; heap text (checked_malloc). Null when a is null or memory runs out.
char* path_concat(const char* a, const char* b);

// Creates every directory named by a prefix of the path that ends just before
// a "/", stepping over runs of "/"; the last component is not created. Errors
// are ignored: a folder that cannot be made shows up as a failed open.
void make_parent_dirs(const char* path);

// Opens path + suffix; null when the joined text would take 1023 characters
// or more, or the open fails.
FILE* fopen_variant(const char* path, const char* mode, const char* suffix);
// fopen, except that a mode beginning with "~" first copies an existing file
// to the first free "path.~N~" (N from 1 to 9999) and then opens it with the
// rest of the mode. Null when the backup cannot be made.
FILE* fopen_with_backup(const char* path, const char* mode);
// Copies the rest of source to target in 64 KiB blocks. 1 when the source's
// end was reached and every block was written whole.
int copy_file_contents(FILE* target, FILE* source);

// Creates the home folder and opens it with xdg-open (spawned without a shell,
// its input and output on /dev/null). Without a desktop (no DISPLAY or
// WAYLAND_DISPLAY) or without xdg-open it only logs. Returns the opener's
// process id, 0 when none was started.
int open_home_folder();
// Collects openers that have ended; with wait 1 waits for all of them.
void reap_home_folder_openers(int wait);

// Working-set range for a machine with total_bytes of memory: 0 below 64 MiB,
// else 1 with max = min(total, 2 GiB) - 32 MiB and min = min(max, 1 GiB).
int working_set_range(uint64_t total_bytes, uint32_t* min_bytes, uint32_t* max_bytes);
// At each track load: logs the working-set range and raises the process
// priority. Linux leaves the working set to the kernel; a refused priority is
// logged, never fatal.
void tune_process_memory();
