// The generated default engine sounds read back through the real readers:
// every ".braap", "SOUNDTABLE" and sample file of the data set loads with
// no message, each class's voice plays its own table, and rendered engines
// sound like their kind: the pitch follows the rpm, and a two-stroke is
// brighter (more of its sound high up) than a four-stroke. A few seconds
// of each class, revving up and down, go to artifacts/ as WAV files.
#include "sound_fixture.h"

#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using sound_test::messages;
using sound_test::SoundTest;

const char* const kClasses[] = {"50", "125", "250", "250f", "450f"};

class DefaultSounds : public SoundTest {
protected:
    std::unique_ptr<engine_voice> voice(const char* bike_class)
    {
        auto v = std::make_unique<engine_voice>();
        load_engine_sound_for(v.get(), bike_class, nullptr);
        return v;
    }
};

// Samples -1 .. 1 at 44100 a second, made as the frame loop makes them (a
// frame of 1/60 s at a time), rpm and throttle per frame from the ramp.
std::vector<float> render(engine_voice* v, double seconds, float (*rpm_at)(double), float throttle)
{
    std::vector<float> out;
    uint8_t bytes[kMaxEngineSamplesPerUpdate];
    int frames = int(seconds * 60.0);
    for (int f = 0; f < frames; ++f) {
        int n = 735;
        float torque = v->desc.lowtorque + throttle * (v->desc.hightorque - v->desc.lowtorque);
        synthesize_engine_samples(v, rpm_at(f / 60.0), throttle, torque, n, bytes);
        for (int i = 0; i < n; ++i)
            out.push_back((float(bytes[i]) - 127.0f) / 127.0f);
    }
    return out;
}

void write_wav(const std::string& path, const std::vector<float>& s)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    fwrite("RIFF", 1, 4, f);
    u32(uint32_t(36 + 2 * s.size()));
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    fwrite("data", 1, 4, f);
    u32(uint32_t(2 * s.size()));
    for (float v : s) {
        int16_t x = int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f));
        fwrite(&x, 2, 1, f);
    }
    fclose(f);
}

// The share of the signal's energy above 2 kHz (a first difference is the
// cheap high-pass: it weights each frequency by its square).
double brightness(const std::vector<float>& s, size_t from, size_t count)
{
    double all = 0, high = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        double d = s[i] - s[i - 1];
        all += double(s[i]) * s[i];
        high += d * d;
    }
    return all > 0 ? high / all : 0.0;
}

TEST_F(DefaultSounds, EveryGeneratedSoundFileReadsWithoutAMessage)
{
    int descriptions = 0, tables = 0, samples = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TQ_DEFAULT_DATA_DIR)) {
        std::string relative = std::filesystem::relative(item.path(), TQ_DEFAULT_DATA_DIR).generic_string();
        std::string name = "@" + relative;
        std::string extension = item.path().extension().string();
        if (extension == ".braap") {
            file_stream* in = file_open(name.c_str(), "rb");
            ASSERT_NE(in, nullptr) << name;
            engine_sound_desc d = *builtin_engine_sound("250f");
            read_engine_sound_lines(&d, in);
            file_close(in);
            EXPECT_STRNE(d.table->name, "default_four_stroke") << name;
            ++descriptions;
        } else if (extension == ".soundtable") {
            EXPECT_NE(load_sound_table(name.c_str()), nullptr) << name;
            ++tables;
        } else if (extension == ".raw") {
            int count = 0;
            EXPECT_NE(cached_sound_samples(name.c_str(), &count), nullptr) << name;
            EXPECT_GT(count, 100) << name;
            // Track folders carry their scripts' own sounds besides.
            if (relative.rfind("tracks/", 0) != 0)
                ++samples;
        }
    }
    EXPECT_EQ(descriptions, 5);
    EXPECT_EQ(tables, 5);
    EXPECT_EQ(samples, 40);
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(DefaultSounds, EachClassPlaysItsOwnTable)
{
    for (const char* c : kClasses) {
        auto v = voice(c);
        std::string expected = std::string("@sounds/default") + c + ".soundtable";
        EXPECT_EQ(expected, v->desc.table->name) << c;
        EXPECT_EQ(v->desc.table->rows, 4);
        EXPECT_EQ(v->desc.table->columns, 2);
        EXPECT_GT(v->desc.bias_count, 1);
        bool two_stroke = std::string(c).back() != 'f';
        EXPECT_EQ(v->desc.firings_per_rev, two_stroke ? 1.0f : 0.5f) << c;
    }
    EXPECT_TRUE(messages().empty()) << messages().front();
}

struct pitch_case {
    const char* bike_class;
    float rpm;
};

class DefaultPitch : public DefaultSounds, public ::testing::WithParamInterface<pitch_case> {};

TEST_P(DefaultPitch, FollowsTheRpm)
{
    const pitch_case& c = GetParam();
    auto v = voice(c.bike_class);
    static float rpm;
    rpm = c.rpm;
    std::vector<float> s = render(v.get(), 1.0, [](double) { return rpm; }, 1.0f);
    double expected = 44100.0 / (v->desc.firings_per_rev * c.rpm / 60.0);
    double strength;
    double period = sound_test::measured_period(s, 22050, 8000, int(expected * 0.7), int(expected * 1.45), &strength);
    EXPECT_NEAR(period / expected, 1.0, 0.03) << c.bike_class << " at " << c.rpm;
    EXPECT_GT(strength, 0.6);
    // Loud, using most of the 8-bit range, and clipped seldom if ever.
    float loudest = 0;
    int clipped = 0;
    for (size_t i = 22050; i < s.size(); ++i) {
        loudest = std::fmax(loudest, std::fabs(s[i]));
        clipped += s[i] <= -1.0f || s[i] >= 128.0f / 127.0f;
    }
    EXPECT_GT(loudest, 0.4f) << c.bike_class;
    EXPECT_LT(clipped, 22050 / 200) << c.bike_class;
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultPitch,
                         ::testing::Values(pitch_case{"50", 9000}, pitch_case{"125", 4000}, pitch_case{"125", 11000},
                                           pitch_case{"250", 7000}, pitch_case{"250f", 3000},
                                           pitch_case{"250f", 10000}, pitch_case{"450f", 2500},
                                           pitch_case{"450f", 8000}),
                         [](const auto& info) {
                             return std::string("Class") + info.param.bike_class + "At" +
                                    std::to_string(int(info.param.rpm));
                         });

TEST_F(DefaultSounds, TwoStrokesCrackleAboveFourStrokes)
{
    // The same engine speed, open throttle.
    auto two = voice("125");
    auto four = voice("450f");
    std::vector<float> a = render(two.get(), 1.0, [](double) { return 7000.0f; }, 1.0f);
    std::vector<float> b = render(four.get(), 1.0, [](double) { return 7000.0f; }, 1.0f);
    EXPECT_GT(brightness(a, 22050, 20000), 1.5 * brightness(b, 22050, 20000));
}

TEST_F(DefaultSounds, RevvingEnginesGoToWavFiles)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    for (const char* c : kClasses) {
        auto v = voice(c);
        // Idle, a rev to near the top and back, held high, then shut.
        auto ramp = [](double t) -> float {
            if (t < 1.0)
                return 1800.0f;
            if (t < 2.5)
                return float(1800.0 + (t - 1.0) / 1.5 * 9200.0);
            if (t < 3.5)
                return 11000.0f;
            return float(11000.0 - (t - 3.5) * 6000.0);
        };
        std::vector<float> open = render(v.get(), 3.5, ramp, 1.0f);
        std::vector<float> shut;
        uint8_t bytes[kMaxEngineSamplesPerUpdate];
        for (int f = 0; f < 90; ++f) {
            synthesize_engine_samples(v.get(), ramp(3.5 + f / 60.0), 0.0f, v->desc.lowtorque, 735, bytes);
            for (int i = 0; i < 735; ++i)
                shut.push_back((float(bytes[i]) - 127.0f) / 127.0f);
        }
        open.insert(open.end(), shut.begin(), shut.end());
        std::string path = std::string(TQ_ARTIFACT_DIR) + "/engine_" + c + ".wav";
        write_wav(path, open);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(open.size(), size_t(44100 * 5));
    }
}

} // namespace
