// Shared by the fuzz targets that read a file from the input's bytes: the
// core's messages dropped while an input runs, a home folder of the
// target's own in its scratch folder, and the input and what a writer
// writes as streams in memory, closed at the end of their scope.
#pragma once
#include "terrain_fuzz_folder.h"

#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace file_fuzz {

// Messages of the core (a refused count, a bad entry) go nowhere: a reader
// says them for every odd input. core_reset_hooks undoes it.
inline void quiet_core()
{
    static const core_hooks quiet = [] {
        core_hooks h = {};
        h.show_message = [](const char*) {};
        return h;
    }();
    set_core_hooks(&quiet);
}

// Made once a process: the home folder "xdg/Tarnhill/" of the scratch
// folder, with home_folder inside it (none for null), and the data folder
// data_folder of the scratch folder ("" for the scratch folder itself),
// named to the file layer by the environment. The scratch folder's path.
inline const std::string& home(const char* home_folder, const char* data_folder = "")
{
    static const std::string root = [&] {
        std::string r = terrain_fuzz::folder();
        std::filesystem::create_directories(r + "/xdg/Tarnhill/" + (home_folder ? home_folder : ""));
        std::string data = data_folder[0] ? r + "/" + data_folder : r;
        std::filesystem::create_directories(data);
        setenv("XDG_DATA_HOME", (r + "/xdg").c_str(), 1);
        setenv("TQ_HOME", data.c_str(), 1);
        file_index_reset();
        return r;
    }();
    return root;
}

// The input as a stream over its bytes (null when it cannot be made): the
// readers take it from memory, so no file is written per input.
struct input_stream {
    file_stream* stream;
    input_stream(const void* data, size_t size, int gzip = 0) : stream(file_open_bytes(data, size, gzip)) {}
    ~input_stream()
    {
        if (stream)
            file_close(stream);
    }
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;
};

// What a writer writes, kept in memory: no file is written per input.
struct output_stream {
    char* data = nullptr;
    size_t size = 0;
    file_stream* stream;
    output_stream() : stream(file_open_memory_output(&data, &size)) {}
    // Ends the writing; data and size are then final. 0 on success.
    int close()
    {
        int result = stream ? file_close(stream) : EOF;
        stream = nullptr;
        return result;
    }
    // Writes through write and ends the writing; traps when the stream
    // cannot be made or the writing fails.
    template <class Write>
    void write_or_trap(Write write)
    {
        if (!stream)
            __builtin_trap();
        write(stream);
        if (close() != 0)
            __builtin_trap();
    }
    ~output_stream()
    {
        close();
        free(data);
    }
    output_stream(const output_stream&) = delete;
    output_stream& operator=(const output_stream&) = delete;
};

} // namespace file_fuzz
