// The default points series, "tarnhill_cup.series": ten computer riders of
// the robot table over four events on both default tracks, two rounds of
// two motos each.
#include "datagen.h"

#include <string>

namespace datagen {

namespace {

// Points for places 1 to 40, motocross style: 25, 22, 20, 18, 16, then one
// less a place down to 1 at 20th, 0 after.
std::string points(int scale_percent)
{
    const int top[] = {25, 22, 20, 18, 16};
    std::string line;
    for (int place = 0; place < 40; ++place) {
        int p = place < 5 ? top[place] : (place < 20 ? 20 - place : 0);
        line += std::to_string(p * scale_percent / 100) + (place + 1 < 40 ? " " : "\n");
    }
    return line;
}

std::string no_round()
{
    std::string line;
    for (int place = 0; place < 40; ++place)
        line += place + 1 < 40 ? "0 " : "0\n";
    return line;
}

} // namespace

bool make_default_series(const std::string& data_folder)
{
    std::string text = "\"Tarnhill Cup\"\n"
                       "10 Amateur\n"
                       "20 25 31 40 45 52 60 66 80 91\n"
                       "4\n";
    // Minutes 0: a race by laps; the third event runs 5 minutes and a lap.
    text += "\"Ridgeback Moto 1\" tracks/ridgeback 0 3\n" + points(100) + no_round();
    text += "\"Foundry Moto 1\" tracks/foundry 0 4\n" + points(100) + points(200);
    text += "\"Foundry Moto 2\" tracks/foundry 5 1\n" + points(100) + no_round();
    text += "\"Ridgeback Final\" tracks/ridgeback 0 4\n" + points(100) + points(200);
    return write_text(data_folder + "/tarnhill_cup.series", text);
}

} // namespace datagen
