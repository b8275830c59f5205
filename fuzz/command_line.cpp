// The command-line parser over any words: each line of the input is one
// argument (a "tarnhill:" link or a shortcut can hand the program anything).
#include "core/settings.h"
#include "game/game.h"
#include "game/options.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    settings = settings_record{};
    run_options = run_options_record{};
    startup_options = startup_options_record{};
    game = game_record{};

    std::vector<std::string> words{"tarnhill"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        char c = char(data[i]);
        if (c == '\n') {
            words.push_back(word);
            word.clear();
        } else if (c != '\0') {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    only_open_home(int(argv.size()), argv.data());
    process_command_line(int(argv.size()), argv.data());
    // The texts now point into words; drop them before words goes.
    game = game_record{};
    startup_options = startup_options_record{};
    return 0;
}
