// The default-data generator's entry: make_default_data DATA_FOLDER
// FONT_FOLDER writes every part of the default data set into DATA_FOLDER.
// The build runs it, so the folder next to the game program always holds
// data the code can read.
#include "tools/default_data.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: make_default_data DATA_FOLDER FONT_FOLDER\n", stderr);
        return 2;
    }
    default_data::generator_paths paths{argv[1], argv[2]};
    for (std::string* folder : {&paths.data, &paths.fonts})
        if (folder->empty() || folder->back() != '/')
            *folder += '/';
    using writer = int (*)(const default_data::generator_paths&);
    const writer writers[] = {
        default_data::write_colours,
        default_data::write_fonts,
        default_data::write_title,
    };
    for (writer w : writers)
        if (!w(paths))
            return 1;
    return 0;
}
