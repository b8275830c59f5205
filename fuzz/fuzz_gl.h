// Shared by the fuzz targets whose readers upload to the GL: the recording
// fake GL started once, keeping no call log, and search directories in a
// folder of the run's own so that names read from the input open nothing
// of the user's.
#pragma once

#include "core/fake_gl.h"
#include "core/files.h"
#include "core/gl.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

// The run's data folder (the second search directory), made on first use.
inline const std::filesystem::path& start_fake_gl()
{
    static const std::filesystem::path data = [] {
        std::filesystem::path root = std::filesystem::temp_directory_path() / "tq_fuzz_textures";
        std::filesystem::create_directories(root / "data" / "colors");
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        fake_gl_config config;
        config.record_calls = false;
        config.capture_draws = false;
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        return root / "data";
    }();
    return data;
}

// Writes a small file into the data folder.
inline void put(const std::string& name, const std::string& text)
{
    file_stream* stream = file_open((start_fake_gl() / name).c_str(), "wb");
    if (stream) {
        file_write(stream, text.data(), text.size());
        file_close(stream);
    }
}

} // namespace fuzz_support
