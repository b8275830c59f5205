// A home folder of its own for the race-rules tests, the round track of the
// timing tests with its gates, and numbered riders moved round it by
// position: no physics step, so every gate time is exact.
#pragma once
#include "../riders/circle_track.h"

#include "race/points_series.h"
#include "race/race_rules.h"
#include "race/running_order.h"
#include "race/session.h"

#include "riders/bike_table.h"
#include "riders/lap_timing.h"
#include "riders/line_learning.h"
#include "riders/rider_hooks.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Gives each test an empty directory tree and a reset set of process-wide state: environment
// variables, tic counters, session, timing and hook tables. SetUp builds these up, tests then add
// riders, stamp or move them and read back written files and captured messages, and TearDown puts
// the globals back. Because that state is global, only one instance can be in use at a time.
class race_rules_test : public ::testing::Test {
protected:
    std::filesystem::path root;
    circle_track circle;
    std::vector<std::string> messages;
    // The message hooks are captureless lambdas and cannot carry this, so they reach the running
    // test through here; it must be set before a hook can fire.
    static race_rules_test* current;

    void SetUp() override
    {
        namespace fs = std::filesystem;
        current = this;
        root = fs::path(temp_path(test_file_name("")));
        // Leftovers of a run that ended before TearDown would otherwise be read as this test's
        // results.
        fs::remove_all(root);
        fs::create_directories(root / "xdg");
        fs::create_directories(root / "data");
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        file_index_reset();
        snprintf(track.folder, sizeof track.folder, "tracks/round");
        current_tic = 0;
        gate_drop_tic = 0;
        race_session_reset();
        install_race_rules();
        // Copied after the race rules are installed, so the rider hooks in force by then stay and
        // just show_message is replaced.
        rider_hooks h = *rider_get_hooks();
        h.show_message = [](const char* text) { current->messages.push_back(text); };
        rider_set_hooks(&h);
        core_hooks c = {};
        c.show_message = [](const char* text) { current->messages.push_back(text); };
        set_core_hooks(&c);
        running_order_set_hooks(nullptr);
        reset_race_timing(0, 2);
    }
    void TearDown() override
    {
        riders.clear();
        for (int& s : slot_status)
            s = slot_from_history;
        race_state_set_hooks(nullptr);
        rider_set_hooks(nullptr);
        reset_race_hooks();
        race_session_reset();
        core_reset_hooks();
        running_order_set_hooks(nullptr);
        free_series_list();
        reset_race_timing(0, 0);
        track.folder[0] = 0;
        current_tic = gate_drop_tic = 0;
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(root);
    }

    std::vector<std::unique_ptr<moved_rider>> riders;

    // A numbered rider of a stock bike in the slot, of the given kind.
    rider* add_rider(int slot, const char* number, const char* bike, int kind = slot_local_human)
    {
        // The vector owns the rider until TearDown; the returned pointer is borrowed.
        riders.push_back(std::make_unique<moved_rider>(slot));
        rider* r = riders.back()->r;
        snprintf(r->number, sizeof r->number, "%s", number);
        r->bike_index = bike_model_index(bike_model_find(bike));
        slot_status[slot] = kind;
        return r;
    }
    // k counts in order of adding, not by slot: after a first add_rider(5, ...) that rider is
    // mover(0). It must be below the number added.
    moved_rider& mover(int k) { return *riders[k]; }

    // Stamps indices 0 .. n - 1 at from, from + step, ... (no gate crossed).
    static void stamp(rider* r, int n, int from, int step)
    {
        // With n = 3, from = 100 and step = 50, indices 0, 1 and 2 get tics 100, 150 and 200, and
        // gates_passed becomes 3.
        for (int i = 0; i < n; ++i)
            rider_set_gate_time(r, i, from + step * i);
        r->gates_passed = n;
    }

    std::string home_file(const std::string& name) const
    {
        return read_file((root / "xdg" / "Tarnhill" / name).string());
    }
};

// Inline, so several test sources can include this header and still share one definition.
inline race_rules_test* race_rules_test::current = nullptr;
