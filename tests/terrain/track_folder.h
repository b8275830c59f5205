// A track folder made on the fly for the terrain file tests: a fresh folder
// per test with files written through the file layer, and the pieces of
// terrain files built in memory.
#pragma once
#include "core/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Gives a test a private folder on disk and fills it with terrain files. The constructor names the
// folder after the running test, so it must be built inside a test; it clears leftovers, and the
// destructor deletes everything. File names passed in are relative to that folder. small_track
// builds its samples and tilemap in memory, where a test can alter them before its write() sends
// three files through the folder.
class track_folder {
public:
    track_folder()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string("terrain_") + info->test_suite_name() + "_" + info->name();
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::path(::testing::TempDir()) / leaf;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~track_folder() { std::filesystem::remove_all(path_); }
    track_folder(const track_folder&) = delete;
    track_folder& operator=(const track_folder&) = delete;

    const char* path() const { return path_.c_str(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        // A failed ASSERT records the failure and leaves only this function, so the calling test
        // runs on.
        file_stream* s = file_open((path_ / name).c_str(), "wb");
        ASSERT_NE(s, nullptr) << name;
        ASSERT_EQ(file_write(s, bytes.data(), bytes.size()), bytes.size());
        ASSERT_EQ(file_close(s), 0);
    }
    std::string read(const std::string& name) const
    {
        std::string bytes;
        file_stream* s = file_open((path_ / name).c_str(), "rb");
        // A file that cannot be opened reads as empty, just like an empty file; exists() tells
        // them apart.
        if (!s)
            return bytes;
        char buffer[4096];
        size_t n;
        while ((n = file_read(s, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        file_close(s);
        return bytes;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    void remove(const std::string& name) const { std::filesystem::remove(path_ / name); }

private:
    std::filesystem::path path_;
};

// Little-endian 16-bit samples as bytes.
inline std::string raw_samples(const std::vector<uint16_t>& v)
{
    std::string bytes;
    for (uint16_t s : v) {
        // Low byte first on any host: 0x1234 becomes 34 12.
        bytes.push_back((char)(s & 0xff));
        bytes.push_back((char)(s >> 8));
    }
    return bytes;
}

// A complete small track: order 6, raw heights v(i, j), one tile per name.
struct small_track {
    // order, size and the first number of header must be changed together: 129 is 2^(6+1) + 1.
    int order = 6;
    int size = 129;
    std::string header = "6 2.0 -10.0 30.0\n";
    std::vector<uint16_t> samples;
    std::string tileinfo = "name grass\ntexture @grass.png\naddtile\nname dirt\ntexture @dirt.png\naddtile\n";
    std::string tilemap;

    small_track()
    {
        samples.resize((size_t)size * size);
        // Row j starts at j * size. Sums pass 65535 and wrap by the mask; (1, 1) gives 397 + 1021
        // + 7 = 1425.
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                samples[(size_t)i + (size_t)j * size] = (uint16_t)((i * 397 + j * 1021 + i * j * 7) & 0xffff);
        // 4^6 = 4096 cells, one byte each, holding tile 1 at every third cell and 0 elsewhere.
        tilemap.assign((size_t)1 << (2 * order), '\0');
        for (size_t c = 0; c < tilemap.size(); ++c)
            tilemap[c] = (char)(c % 3 == 0);
    }
    void write(const track_folder& f) const
    {
        f.write("terrain.hf", header + ":" + raw_samples(samples));
        f.write("tileinfo", tileinfo);
        f.write("tilemap", tilemap);
    }
};
