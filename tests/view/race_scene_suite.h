// A test suite drawing one opened race scene: the scene is opened once for
// the suite (only with a display) and closed after it; every test is skipped
// without a display and fails when the scene did not open. A suite names
// what it opens in its own SetUpTestSuite, through open_scene.
#pragma once
#include "tests/view/race_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace race_scene {

template <class Base = ::testing::Test>
class suite : public Base {
protected:
    static bool display() { return getenv("DISPLAY") != nullptr; }

    // race_scene::open with the same arguments, when there is a display.
    static void open_scene(const char* data_dir, int width, int height, int riders, bool player = false,
                           const char* folder = "tracks/ridgeback")
    {
        if (display())
            ready = open(data_dir, width, height, riders, player, folder);
    }
    static void TearDownTestSuite()
    {
        if (display())
            close();
    }
    void SetUp() override
    {
        if (!display())
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_TRUE(ready) << "the race scene did not open";
    }
    // For a suite's own SetUp after this one's: false when the test is
    // skipped or has already failed.
    bool scene_ready() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

    static inline bool ready = false;
};

} // namespace race_scene
