// The default track's track script and its files: a chequered flag that
// waves on a billboard (the script pastes the frames of an animation into
// its script-drawn frame), a board that turns to face the leader as the
// leader passes, an air horn at the holeshot and a message on the last lap.
#include "frills.h"

#include "datagen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace datagen {

namespace {

constexpr int kFlagSide = 64;
constexpr int kFlagFrames = 4;
constexpr int kHornRate = 22050;
constexpr double kTwoPi = 6.283185307179586;

// One frame of the flag: a pole down the left edge and a chequered cloth
// whose wave travels away from the pole, a quarter period a frame.
std::vector<uint8_t> flag_frame(int frame)
{
    std::vector<uint8_t> rgba(size_t(kFlagSide) * kFlagSide * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= kFlagSide || y >= kFlagSide)
            return;
        uint8_t* p = &rgba[(size_t(y) * kFlagSide + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < kFlagSide; ++y)
        for (int x = 0; x < 3; ++x)
            put(x, y, 90, 90, 96);
    const int top = 6, cloth_height = 30, cloth_width = kFlagSide - 4;
    double phase = kTwoPi * frame / kFlagFrames;
    for (int x = 0; x < cloth_width; ++x) {
        double along = double(x) / cloth_width;
        int lift = int(std::lround(5.0 * along * std::sin(kTwoPi * 1.2 * along - phase)));
        // Shade the folds: cloth turning away from the light is darker.
        double slope = std::cos(kTwoPi * 1.2 * along - phase);
        double light = 0.8 + 0.2 * slope * along;
        for (int y = 0; y < cloth_height; ++y) {
            bool dark = ((x / 8) + (y / 8)) % 2 == 1;
            uint8_t v = uint8_t(std::lround((dark ? 20.0 : 245.0) * light));
            put(3 + x, top + y + lift, v, v, v);
        }
    }
    return rgba;
}

// An air horn: two detuned tones a major third apart with a quick attack
// and a fade, 16-bit little-endian mono.
std::string horn_samples()
{
    const int n = kHornRate * 9 / 10;
    std::string bytes;
    bytes.reserve(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / kHornRate;
        double envelope = std::fmin(1.0, t / 0.02) * std::fmin(1.0, (0.9 - t) / 0.25);
        double s = 0.0;
        for (double f : {415.0, 523.0, 830.0}) {
            double cycle = std::fmod(t * f, 1.0);
            s += (cycle < 0.5 ? 1.0 : -1.0) * (f > 800.0 ? 0.3 : 0.5);
        }
        int v = int(std::lround(envelope * s * 12000.0));
        bytes += char(v & 0xff);
        bytes += char((v >> 8) & 0xff);
    }
    return bytes;
}

std::string number(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f", double(v));
    return text;
}

} // namespace

bool write_frills(const std::string& dir, const std::string& folder, const frills_places& places)
{
    std::string seq = "ANIM1 1 " + std::to_string(kFlagFrames) + " 128 0\n0\n";
    for (int k = 0; k < kFlagFrames; ++k) {
        std::string leaf = "flag" + std::to_string(k + 1) + ".png";
        std::vector<uint8_t> frame = flag_frame(k);
        if (!write_rgba_picture(dir + "/" + leaf, frame.data(), kFlagSide, kFlagSide))
            return false;
        seq += "PNG @" + folder + "/" + leaf + "\n";
    }
    const std::string at = "'@" + folder + "/";
    std::string script =
        "// Ridgeback's frills: a flag waving over the holeshot, a board that turns\n"
        "// to the leader, the horn for the holeshot and word of the last lap.\n"
        "var flag_name = " + at + "flag.seq';\n"
        "var flag_x = " + number(places.flag_x) + ", flag_z = " + number(places.flag_z) + ";\n"
        "var board_x = " + number(places.board_x) + ", board_z = " + number(places.board_z) + ";\n"
        "var reach = " + number(places.board_reach) + ";\n"
        "var flag = tq.add_billboard(flag_x, 12, flag_z, 9, 1, flag_name);\n"
        "var flag_texture = tq.read_texture(flag_name);\n"
        "var board = tq.add_statue(board_x, 3, board_z, 0, " + at + "board.vm', " + at + "board.png', '');\n"
        "var horn = tq.add_sound(" + at + "horn.raw');\n"
        "tq.set_sound_pos(horn, flag_x, tq.get_elevation(flag_x, flag_z) + 16, flag_z);\n"
        "tq.set_sound_freq(horn, 22050);\n"
        "tq.set_sound_vol(horn, 4);\n"
        "var holeshot = false, last_lap = false, shown_frame = -1;\n"
        "tq.message('Welcome to Ridgeback Motocross Park');\n"
        "\n"
        "tq.frame_handler = function (seconds) {\n"
        "  var f = Math.floor(seconds * 6) % 4;\n"
        "  if (f == shown_frame || !tq.begin_custom_frame(flag_texture)) return;\n"
        "  tq.paste_custom_frame(flag_texture, f, 0, 0, 0, 0, 1, 1);\n"
        "  tq.end_custom_frame(flag_texture);\n"
        "  shown_frame = f;\n"
        "};\n"
        "\n"
        "tq.tic_handler = function (seconds) {\n"
        "  if (tq.get_running_count() < 1) return;\n"
        "  var leader = tq.get_running_order_slot(0), passed = tq.get_running_order_position(0);\n"
        "  var p = tq.get_position(leader);\n"
        "  if (p) {\n"
        "    var dx = p[0] - board_x, dz = p[2] - board_z;\n"
        "    if (dx * dx + dz * dz < reach * reach) tq.move_statue(board, board_x, 3, board_z, Math.atan2(dx, dz));\n"
        "  }\n"
        "  if (!holeshot && passed >= 1) {\n"
        "    holeshot = true;\n"
        "    tq.start_sound(horn);\n"
        "    tq.message('Holeshot: ' + tq.get_rider_name(leader) + ' ' + tq.get_rider_number(leader));\n"
        "  }\n"
        "  var laps = tq.get_finish_laps();\n"
        "  if (!last_lap && laps > 1 && passed > 0 && tq.index_to_lap(passed) == laps - 1) {\n"
        "    last_lap = true;\n"
        "    tq.message('Last lap!');\n"
        "  }\n"
        "};\n";
    return write_text(dir + "/flag.seq", seq) && write_text(dir + "/horn.raw", horn_samples()) &&
           write_text(dir + "/frills.js", script);
}

} // namespace datagen
