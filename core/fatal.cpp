// The fatal end for lack of memory and its replaceable report.
#include "core/fatal.h"

#include "core/alloc.h"
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>

namespace {

void report_to_stderr(const char* caption, const char* text)
{
    fprintf(stderr, "%s: %s\n", caption, text);
}

fatal_report_fn g_report = report_to_stderr;
bool g_ending = false;

} // namespace

void set_fatal_report(fatal_report_fn report)
{
    g_report = report ? report : report_to_stderr;
}

void fatal_out_of_memory()
{
    // A report that itself runs out of memory comes back here: end at once
    // instead of reporting forever.
    if (g_ending)
        _Exit(1);
    g_ending = true;
    log_printf("Out of virtual memory\n");
    g_report("Error", "Out of virtual memory");
    exit(1);
}

void* alloc_or_die(size_t size)
{
    void* block = checked_malloc(size ? size : 1);
    if (!block)
        fatal_out_of_memory();
    return block;
}
