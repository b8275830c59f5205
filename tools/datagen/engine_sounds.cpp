// The default engine sounds: one ".braap" description per bike class
// ("@default50.braap" .. "@default450f.braap"), the "SOUNDTABLE" it names
// and the table's raw sample files (signed 16-bit little-endian, 44100 a
// second), all made from code and fixed seeds.
//
// Each cell of a table holds four engine cycles recorded at the row's engine
// speed and the column's load (closed and open throttle). A cycle is one
// firing: a short pressure pulse when the exhaust opens, which rings the
// pipe's and the engine's damped resonances, with a burst of shaped noise.
// A four-stroke fires every second revolution: a heavy low pulse that dies
// away between firings (the thump). A two-stroke fires every revolution: a
// sharper pulse that rings the expansion chamber higher, with more and
// brighter noise (the crackle), and at a shut throttle it misses now and
// then. The four cycles of a cell differ a little (seeded), so no two
// firings in a row sound the same.
#include "datagen.h"

#include "core/random.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace datagen {

namespace {

constexpr int kRate = 44100;
constexpr int kCyclesPerCell = 4;
constexpr double kPi = 3.14159265358979323846;

struct resonance {
    double hz;       // ringing frequency
    double decay_ms; // time to fall to 1/e
    double amp;
};

struct engine_voice_spec {
    const char* bike_class;
    bool two_stroke;
    double rows[4];        // rpm of the recorded rows
    resonance modes[3];
    double pulse_ms;       // length of the exhaust pulse
    double noise_amp;      // noise burst at open throttle
    double noise_decay_ms;
    double noise_hz;       // centre of the noise's band
    double hash_amp;       // noise through the whole cycle
    double miss_chance;    // at a shut throttle, a cycle that barely fires
    const char* pipe;      // the description's pipe line
    double lowtorque, hightorque;
    uint32_t seed;
};

// Two-strokes ring higher and hiss more; the smaller the engine, the higher.
constexpr engine_voice_spec kSpecs[] = {
    {"50", true, {3000, 7000, 11000, 15000}, {{520, 3.0, 1.0}, {1500, 1.2, 0.45}, {260, 6.0, 0.35}}, 0.5, 0.55,
     1.6, 3600, 0.05, 0.25, "pipe 1.2 0.25 -0.55", -3.5, 1.5, 5001},
    {"125", true, {2500, 6000, 9500, 13000}, {{380, 3.5, 1.0}, {1150, 1.4, 0.45}, {190, 7.0, 0.4}}, 0.6, 0.5,
     1.8, 3000, 0.045, 0.22, "pipe 1.75 0.3 -0.6", -3.5, 3.5, 12501},
    {"250", true, {2000, 5000, 8000, 11000}, {{290, 4.5, 1.0}, {900, 1.6, 0.45}, {145, 9.0, 0.45}}, 0.7, 0.45,
     2.0, 2500, 0.04, 0.2, "pipe 2.2 0.4 -0.6", -3.5, 3.5, 25001},
    {"250f", false, {2000, 5000, 8500, 12000}, {{120, 11.0, 1.0}, {310, 5.0, 0.5}, {820, 2.0, 0.22}}, 1.1, 0.14,
     2.5, 1400, 0.01, 0.0, "pipe 4.5 0.9 -0.55", -2.5, 2.5, 25002},
    {"450f", false, {1800, 4500, 7500, 10500}, {{95, 14.0, 1.0}, {240, 6.0, 0.55}, {640, 2.4, 0.22}}, 1.4, 0.12,
     3.0, 1100, 0.008, 0.0, "pipe 5 0.918 -0.6", -2.5, 2.5, 45002},
};

// Uniform -1 .. 1 from the generator.
double noise(mt19937_state* g)
{
    return double(mt19937_next(g)) / 2147483647.5 - 1.0;
}

// A two-pole band-pass over white noise, centred at hz.
struct band_noise {
    double a1, a2, gain, y1 = 0, y2 = 0;
    band_noise(double hz, double q)
    {
        double r = std::exp(-kPi * hz / (q * kRate));
        a1 = 2.0 * r * std::cos(2.0 * kPi * hz / kRate);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    double next(double x)
    {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One cycle of `length` samples at load 0 or 1, the j-th of its cell.
std::vector<double> make_cycle(const engine_voice_spec& s, int length, double load, mt19937_state* g)
{
    std::vector<double> out((size_t)length, 0.0);
    // Cycle to cycle the firing's strength and the resonances drift a little.
    double strength = (0.55 + 0.45 * load) * (1.0 + 0.12 * noise(g));
    if (load < 0.5 && s.miss_chance > 0.0 && (noise(g) + 1.0) * 0.5 < s.miss_chance)
        strength *= 0.25;
    double detune[3];
    for (double& d : detune)
        d = 1.0 + 0.04 * noise(g);
    double pulse = s.pulse_ms * 0.001 * kRate;
    band_noise burst(s.noise_hz * (1.0 + 0.1 * noise(g)), 1.5);
    band_noise hash(s.noise_hz * 1.6, 0.8);
    // An open throttle brings out the upper resonances and the noise.
    double brightness = 0.5 + 0.5 * load;
    for (int i = 0; i < length; ++i) {
        double t = double(i) / kRate;
        // A raised-cosine pressure pulse with a softer tail.
        double p = i < pulse ? 0.5 - 0.5 * std::cos(2.0 * kPi * i / pulse) : 0.0;
        double v = 0.6 * p;
        double attack = 1.0 - std::exp(-double(i) / (0.25 * pulse + 1.0));
        for (int m = 0; m < 3; ++m) {
            const resonance& r = s.modes[m];
            double amp = r.amp * (m == 0 ? 1.0 : brightness);
            v += amp * attack * std::exp(-t * 1000.0 / r.decay_ms) * std::sin(2.0 * kPi * r.hz * detune[m] * t);
        }
        double n = burst.next(noise(g)) * 6.0;
        v += s.noise_amp * brightness * std::exp(-t * 1000.0 / s.noise_decay_ms) * n;
        v += s.hash_amp * brightness * hash.next(noise(g)) * 6.0;
        out[(size_t)i] = strength * v;
    }
    // The cycle ends in silence, so the next firing joins without a click.
    int fade = length / 8;
    for (int i = 0; i < fade; ++i)
        out[(size_t)(length - 1 - i)] *= 0.5 - 0.5 * std::cos(kPi * i / fade);
    // The pulse pushes one way only; taking its mean out under a window that
    // is zero at both ends keeps the 8-bit range centred.
    double mean = 0, window_sum = 0;
    for (int i = 0; i < length; ++i) {
        mean += out[(size_t)i];
        double w = std::sin(kPi * i / length);
        window_sum += w * w;
    }
    mean /= length;
    for (int i = 0; i < length; ++i) {
        double w = std::sin(kPi * i / length);
        out[(size_t)i] -= mean * length * w * w / window_sum;
    }
    return out;
}

bool write_samples(const std::string& path, const std::vector<double>& samples, double scale)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (double v : samples) {
        long s = std::lround(v * scale * 32767.0);
        s = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
        uint16_t u = uint16_t(int16_t(s));
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    return write_text(path, bytes);
}

bool make_class_sound(const std::string& data, const engine_voice_spec& s)
{
    mt19937_state g;
    mt19937_seed(&g, s.seed);
    double firings_per_rev = s.two_stroke ? 1.0 : 0.5;
    std::string stem = std::string("default") + s.bike_class;
    std::string table = "SOUNDTABLE 4 2\n";
    for (double rpm : s.rows)
        table += std::to_string(int(rpm)) + "\n";
    table += "0 1\n";
    // The cells' cycles are made first so that all of a class share one
    // loudness: the loudest cell peaks at 0.75, leaving a little room for the
    // pipe (its echoes may clip a peak now and then, as a real one does).
    std::vector<std::vector<double>> cells;
    double peak = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            int length = int(std::lround(kRate * 60.0 / (firings_per_rev * s.rows[r])));
            std::vector<double> cell;
            for (int j = 0; j < kCyclesPerCell; ++j) {
                std::vector<double> cycle = make_cycle(s, length, double(c), &g);
                cell.insert(cell.end(), cycle.begin(), cycle.end());
            }
            for (double v : cell)
                peak = std::fmax(peak, std::fabs(v));
            cells.push_back(cell);
        }
    double scale = peak > 0.0 ? 0.75 / peak : 1.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            char name[64];
            snprintf(name, sizeof name, "sounds/%s-%d-%d.raw", stem.c_str(), r, c);
            if (!write_samples(data + "/" + name, cells[(size_t)(r * 2 + c)], scale))
                return false;
            // Cycles play in order at an open throttle; a shut one mixes them.
            table += c == 0 ? "2 0 3 1 -1 " : "-1 ";
            table += std::to_string(kCyclesPerCell) + " @" + name + "\n";
        }
    if (!write_text(data + "/sounds/" + stem + ".soundtable", table))
        return false;
    char desc[512];
    snprintf(desc, sizeof desc,
             "# The default engine sound of the %s class.\n"
             "soundtable @sounds/%s.soundtable\n"
             "%s\n"
             "minrpm %d\n"
             "lowtorque %g\n"
             "hightorque %g\n"
             "# A little unevenness from firing to firing.\n"
             "bias 0 -40 25 -10 35 -25\n",
             s.bike_class, stem.c_str(), s.pipe, int(s.rows[0] * 0.6), s.lowtorque, s.hightorque);
    return write_text(data + "/" + stem + ".braap", desc);
}

} // namespace

bool make_engine_sounds(const std::string& data_folder)
{
    make_folders(data_folder + "/sounds");
    for (const engine_voice_spec& s : kSpecs)
        if (!make_class_sound(data_folder, s))
            return false;
    return true;
}

} // namespace datagen
