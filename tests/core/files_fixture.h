// Shared set-up of the file-layer tests: a fresh folder per test holding the
// home folder (XDG_DATA_HOME) and the second search directory (TQ_HOME), the
// log pointed into it, and helpers that build fixtures (plain files, gzip
// files, .pka archives) on the fly through the layer itself.
#pragma once

#include "core/files.h"
#include "core/hooks.h"

#include "platform/log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace files_test {

namespace fs = std::filesystem;

// Writes bytes to a plain path (written in place: no "@"), making folders.
inline void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    file_stream* stream = file_open(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr) << path;
    ASSERT_EQ(file_write(stream, bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(file_close(stream), 0);
}

// Everything left in the stream, read with file_read.
inline std::string read_rest(file_stream* stream)
{
    std::string text;
    char buffer[777]; // odd size: reads straddle the gzip window
    size_t n;
    while ((n = file_read(stream, buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    return text;
}

// The whole file by name (plain path or "@" name), or "<none>".
inline std::string slurp(const std::string& name)
{
    file_stream* stream = file_open(name.c_str(), "rb");
    if (!stream)
        return "<none>";
    std::string text = read_rest(stream);
    file_close(stream);
    return text;
}

// Raw deflate data of the bytes (no header or trailer).
inline std::string deflate_raw(const std::string& bytes)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(bytes.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct gzip_options {
    int flags = 0; // FHCRC 2, FEXTRA 4, FNAME 8, FCOMMENT 16, reserved 0xE0
    std::string extra = "xtra";
    std::string name = "original.txt";
    std::string comment = "a comment";
};

// A gzip file of the bytes with the header fields the flags ask for.
inline std::string gzip(const std::string& bytes, const gzip_options& options = {})
{
    std::string out = {'\x1f', '\x8b', '\x08', char(options.flags), 0, 0, 0, 0, 0, 3};
    if (options.flags & 4) {
        out += char(options.extra.size() & 0xff);
        out += char(options.extra.size() >> 8);
        out += options.extra;
    }
    if (options.flags & 8)
        out += options.name + '\0';
    if (options.flags & 16)
        out += options.comment + '\0';
    if (options.flags & 2)
        out += "\x12\x34";
    out += deflate_raw(bytes);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    for (int i = 0; i < 4; ++i)
        out += char((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        out += char((bytes.size() >> (8 * i)) & 0xff);
    return out;
}

// A .pka archive: the index lines, "-", then the members' bytes.
inline std::string pka(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string index, data;
    for (const auto& [name, bytes] : members) {
        index += std::to_string(bytes.size()) + " " + name + "\n";
        data += bytes;
    }
    return index + "-\n" + data;
}

// Bytes that deflate poorly, so gzip data spans many input blocks.
inline std::string noise(size_t n, unsigned seed = 1)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = char('a' + (seed >> 16) % 26);
    }
    return text;
}

inline int g_busy_calls = 0;
inline void count_busy() { ++g_busy_calls; }

class FilesTest : public ::testing::Test {
protected:
    fs::path root, xdg, home, data;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string("tq_files_") + info->test_suite_name() + "_" + info->name();
        for (char& c : leaf)
            if (c == '/')
                c = '_'; // parameterised tests have "/" in their names
        root = fs::path(::testing::TempDir()) / leaf;
        fs::remove_all(root);
        fs::create_directories(root);
        xdg = root / "xdg";
        home = xdg / "Tarnhill";
        data = root / "data";
        fs::create_directories(data);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        setenv("TQ_HOME", data.c_str(), 1);
        log_reset();
        setenv("VEMB_LOGFILE", (root / "log.txt").c_str(), 1);
        file_index_reset();
        g_busy_calls = 0;
        core_hooks hooks{};
        hooks.busy_indicator = count_busy;
        core_install_hooks(hooks);
    }

    void TearDown() override
    {
        file_index_reset();
        core_reset_hooks();
        log_reset();
        unsetenv("VEMB_LOGFILE");
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }

    std::string log_text() const { return slurp((root / "log.txt").native()); }
};

} // namespace files_test
