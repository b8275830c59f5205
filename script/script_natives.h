// The native interface of track scripts: the 61 functions on `tq`, in
// their fixed order, and the services the natives reach that live in
// modules still to come (the network client's reliable records).
//
// Every native reads its arguments by position and never throws: invalid
// slots, indices and ids give 0, -1 or an empty text. Numbers that are not
// finite read as 0; integers are truncated toward zero, and one outside the
// int range is an invalid index. Names of files pass the one outside-name
// check and must open as regular files of at most 16 MiB.
#pragma once

#include <duktape.h>

constexpr int kScriptNativeCount = 61;

// Parallel tables of kScriptNativeCount entries and a terminating null
// name, null function and count 0.
extern const char* const script_native_names[kScriptNativeCount + 1];
extern const duk_c_function script_native_functions[kScriptNativeCount + 1];
extern const int script_native_arg_counts[kScriptNativeCount + 1];

struct script_hooks {
    // Sends a reliable record of the given type to the race server; the
    // network client installs it (default: nothing is sent).
    void (*send_reliable)(int type, const void* bytes, int length);
    // The race id the server gave this race (default 0).
    int (*race_id)();
};

// Installs the entries that are not null; null puts back the defaults.
void script_set_hooks(const script_hooks* hooks);

// The record type of script messages between clients.
constexpr int kScriptMessageRecord = 32;

// tq.message lines: at most this many in any one second of wall-clock time;
// the rest are dropped and counted in the next line shown.
constexpr int kScriptMessagesPerSecond = 8;
// Clears the message rate limit and the file names checked so far: each
// script starts afresh (its folder's files may have changed since).
void script_natives_reset();
