// The script tests' world: the default track loaded headless through the
// real track loading (tests/race/race_fixture.h), with track scripts and
// sample files written into the home folder's copy of the track folder,
// the script host installed in the race services, the readback audio
// driver open for script sounds, and helpers that evaluate script text in
// the loaded context and read numbers back from it.
#pragma once
#include "../race/race_fixture.h"

#include "core/file_index.h"
#include "race/race_rules.h"
#include "platform/audio.h"
#include "script/script_engine.h"
#include "script/script_objects.h"
#include "script/script_sounds.h"
#include "script/track_script.h"

#include <fstream>
#include <string>

namespace script_test {

class ScriptFixture : public race_test::RaceFixture {
protected:
    std::filesystem::path track_dir;

    void SetUp() override
    {
        RaceFixture::SetUp();
        track_dir = home / "Tarnhill" / "tracks" / "ridgeback";
        std::filesystem::create_directories(track_dir);
        install_track_script_host();
        // The running order and the rest of the race rules, as the game has them.
        install_race_rules();
        script_sound_device = audio_open_readback(nullptr, 22050, 172);
        ASSERT_NE(script_sound_device, nullptr);
    }

    void TearDown() override
    {
        unload_track_script();
        free_script_sounds();
        if (script_sound_device)
            audio_close(script_sound_device);
        script_sound_device = nullptr;
        RaceFixture::TearDown();
    }

    // A file of the track folder in the home folder (found before the
    // generated one); the file index is built again to hold it, as the
    // program builds it at start-up (track loading asks it whether a
    // "nofrills.js" exists).
    void write_track_file(const std::string& leaf, const std::string& bytes)
    {
        std::ofstream(track_dir / leaf, std::ios::binary) << bytes;
        file_index_reset();
        get_file_list();
    }

    void remove_track_file(const std::string& leaf)
    {
        std::filesystem::remove(track_dir / leaf);
        file_index_reset();
        get_file_list();
    }

    // The track with n computer riders.
    void load_with_robots(int n)
    {
        std::vector<int> lineup = robots(n);
        load_track(lineup.data(), 0, 0, 0, 3, 1);
        ASSERT_EQ(track_state.loaded, 1);
    }

    // Evaluates text in the loaded script's context.
    bool run(const std::string& text)
    {
        return track_script && script_eval(track_script, text.c_str()) == 1;
    }

    // A script expression as a number (the expression must give one).
    double value(const std::string& expression)
    {
        if (!track_script)
            return NAN;
        std::string text = "(" + expression + ")";
        if (duk_peval_string(track_script->engine, text.c_str()) != 0) {
            duk_pop(track_script->engine);
            return NAN;
        }
        double v = duk_get_number_default(track_script->engine, -1, NAN);
        duk_pop(track_script->engine);
        return v;
    }

    std::string text(const std::string& expression)
    {
        if (!track_script)
            return "<no script>";
        std::string source = "String(" + expression + ")";
        if (duk_peval_string(track_script->engine, source.c_str()) != 0) {
            duk_pop(track_script->engine);
            return "<error>";
        }
        std::string v = duk_get_string_default(track_script->engine, -1, "");
        duk_pop(track_script->engine);
        return v;
    }
};

// n samples of a 16-bit little-endian mono file: each high byte given.
inline std::string raw_samples(int n, int high = 0x40)
{
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        bytes += char(0x11);
        bytes += char(high);
    }
    return bytes;
}

} // namespace script_test
