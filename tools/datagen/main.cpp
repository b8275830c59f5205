// The default-data generator: writes the game's default data set into the
// data folder named on the command line, from code and fixed seeds alone.
#include "datagen.h"
#include "bike_art.h"
#include "objects_art.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s data-folder\n", argv[0]);
        return 2;
    }
    std::string data = argv[1];
    datagen::make_folders(data);
    bool ok = datagen::make_colour_textures(data) && datagen::make_fonts(data) && datagen::make_title_picture(data) && datagen::make_hud_pictures(data) &&
              datagen::make_roost_texture(data) && datagen::make_stock_files(data) && datagen::make_bike_files(data) &&
              datagen::make_robot_skins(data) && datagen::make_engine_sounds(data) &&
              datagen::make_default_track(data) && datagen::make_default_series(data);
    return ok ? 0 : 1;
}
