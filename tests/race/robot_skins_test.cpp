// Every skin the robot table names is a generated picture of the default
// data, read through the real image reader, and the kits and liveries are
// pictures of their own, so computer riders look apart.
#include "race/lineup.h"

#include "core/file_index.h"
#include "core/images.h"
#include "core/alloc.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

class RobotSkins : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
    }
    void TearDown() override
    {
        file_index_reset();
        unsetenv("TQ_HOME");
    }
};

TEST_F(RobotSkins, EveryNamedSkinIsAGeneratedPictureOfItsOwn)
{
    std::set<std::string> names;
    for (const robot_rider& row : robot_riders)
        for (const char* skin : {row.body_skin, row.head_skin, row.bike_skin, row.wheel_skin})
            if (skin)
                names.insert(skin);
    // Three kits of body and helmet, two wheel sets and the bikes' liveries.
    EXPECT_GE(names.size(), 3u + 3u + 2u + 4u);
    std::map<std::string, std::string> seen; // pixels -> name
    for (const std::string& name : names) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0, channels = 0;
        char* info = nullptr;
        ASSERT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), 1) << name;
        EXPECT_GT(w, 0);
        std::string bytes(reinterpret_cast<const char*>(pixels), (size_t)w * h * channels);
        auto [at, fresh] = seen.emplace(bytes, name);
        EXPECT_TRUE(fresh) << name << " looks exactly like " << at->second;
        checked_free(pixels);
        checked_free(info);
    }
}

} // namespace
