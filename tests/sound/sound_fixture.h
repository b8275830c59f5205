// Engine sound tests: a home folder of their own (where "@" names are read
// first) with the generated default data behind it, captured messages, and
// the loaded tables and samples freed after each test.
#pragma once
#include "sound/engine_sound.h"

#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"
#include "game/program.h"
#include "../test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sound_test {

inline std::vector<std::string>& messages()
{
    static std::vector<std::string> m;
    return m;
}

class SoundTest : public ::testing::Test {
protected:
    std::filesystem::path home;
    std::filesystem::path folder; // where "@x" is written: home/Tarnhill/x

    void SetUp() override
    {
        home = std::filesystem::path(temp_path(test_file_name("")));
        folder = home / "Tarnhill";
        std::filesystem::create_directories(folder);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        messages().clear();
        core_hooks c = {};
        c.show_message = [](const char* text) { messages().push_back(text); };
        set_core_hooks(&c);
        program.audio = nullptr;
    }

    void TearDown() override
    {
        free_sound_tables();
        set_core_hooks(nullptr);
        file_index_reset();
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(home);
    }

    // Writes the data file "@name".
    void write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::path p = folder / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

public:
    // Raw 16-bit little-endian samples.
    static std::string raw(const std::vector<int16_t>& samples)
    {
        std::string bytes;
        for (int16_t s : samples) {
            bytes.push_back(char(uint16_t(s) & 0xFF));
            bytes.push_back(char(uint16_t(s) >> 8));
        }
        return bytes;
    }

    // `cycles` cycles of `length` samples, cycle j holding the value 1000 (j + 1).
    static std::string marked_cycles(int cycles, int length)
    {
        std::vector<int16_t> s;
        for (int j = 0; j < cycles; ++j)
            for (int i = 0; i < length; ++i)
                s.push_back(int16_t(1000 * (j + 1)));
        return raw(s);
    }
};

// The mixed output of a readback block as signed values, left plus right.
inline void append_mix(const uint8_t* block, int frames, std::vector<float>* out)
{
    for (int i = 0; i < frames; ++i)
        out->push_back(float(block[2 * i] - 128) + float(block[2 * i + 1] - 128));
}

// The period of x[from .. from+count) in samples: the lag in lo .. hi whose
// normalised autocorrelation is highest; *strength gets that correlation.
inline double measured_period(const std::vector<float>& x, size_t from, size_t count, int lo, int hi,
                              double* strength)
{
    double best = -2.0;
    int best_lag = lo;
    for (int lag = lo; lag <= hi; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + count; ++i) {
            double a = x[i], b = x[i + size_t(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (r > best) {
            best = r;
            best_lag = lag;
        }
    }
    *strength = best;
    return best_lag;
}

} // namespace sound_test
