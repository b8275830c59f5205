// A fresh home folder for the running test (the "@" writes land there) and
// an empty second search directory, with the settings back at their
// built-in values; both folders go when the fixture ends.
#pragma once

#include "core/file_index.h"
#include "game/config.h"
#include "game/messages.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class home_folder_env {
public:
    home_folder_env()
    {
        root_ = std::filesystem::path(temp_path(test_file_name("_home")));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "data");
        setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root_ / "data").c_str(), 1);
        file_index_reset();
        reset_config_defaults();
        clear_message_log();
        hide_spam = 0;
    }
    ~home_folder_env()
    {
        file_index_reset();
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root_);
        hide_spam = 1;
    }
    home_folder_env(const home_folder_env&) = delete;
    home_folder_env& operator=(const home_folder_env&) = delete;

    // The home folder, created by the first "@" name used.
    std::filesystem::path home() const { return root_ / "xdg" / "Tarnhill"; }

    void write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((home() / name).parent_path());
        FILE* f = fopen((home() / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string read(const std::string& name) const { return read_file((home() / name).string()); }

    // Makes an "@" name unwritable: a folder in its place in the home folder
    // and in the second search directory, so a write that passes over the
    // first finds the second taken too.
    void block(const std::string& name) const
    {
        std::filesystem::create_directories(home() / name / "inside");
        std::filesystem::create_directories(root_ / "data" / name / "inside");
    }

private:
    std::filesystem::path root_;
};
