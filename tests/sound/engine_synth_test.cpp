// Engine sound synthesis on one voice: the state of a new voice, the byte
// conversion, the first cycle's start, the cycles of a table played one per
// engine cycle in their order or remapped, the cycle rate against rpm and
// its limits, and reads that stay inside the cells' data.
#include "sound_fixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using sound_test::messages;
using sound_test::SoundTest;

// A voice on the built-in four-stroke without pipes, or on a table file.
std::unique_ptr<engine_voice> quiet_voice(const char* bike_class = "450f")
{
    auto v = std::make_unique<engine_voice>();
    load_engine_sound_for(v.get(), bike_class, nullptr);
    for (float& g : v->desc.pipe_gain)
        g = 0.0f;
    return v;
}

// Makes `total` samples in updates of at most 8820; the bytes made.
std::vector<uint8_t> run(engine_voice* v, float rpm, float throttle, float torque, int total)
{
    std::vector<uint8_t> out((size_t)total);
    for (int done = 0; done < total;) {
        int n = total - done < kMaxEngineSamplesPerUpdate ? total - done : kMaxEngineSamplesPerUpdate;
        synthesize_engine_samples(v, rpm, throttle, torque, n, out.data() + done);
        done += n;
    }
    return out;
}

TEST(EngineSynth, ANewVoiceStartsAtTenCyclesASecond)
{
    auto v = quiet_voice();
    EXPECT_EQ(v->frequency, 10.0f);
    EXPECT_EQ(v->previous_rpm, 1000.0f);
    EXPECT_EQ(v->write_position, 11025);
    EXPECT_EQ(v->phase, 0);
    EXPECT_EQ(v->cycle_counter, 0);
    EXPECT_EQ(v->loudness, 1.0f);
    for (const engine_cycle_reader& r : v->readers) {
        EXPECT_EQ(r.samples, v->desc.table->cells[0].samples);
        EXPECT_EQ(r.weight, 0.0f);
        EXPECT_EQ(r.position, 0u);
        EXPECT_EQ(r.step, 0);
    }
}

TEST(EngineSynth, SamplesBecomeBytesAroundTheMiddle)
{
    struct byte_case {
        float s;
        int byte;
    };
    const byte_case cases[] = {{0.0f, 127}, {-1.0f, 0}, {1.0f, 254}, {1.01f, 255}, {16.0f, 255}, {-16.0f, 0},
                               {0.5f, 191}, {-0.5f, 64}, {NAN, 0}, {-1.002f, 0}};
    for (const byte_case& c : cases)
        EXPECT_EQ(engine_sample_byte(c.s), c.byte) << c.s;
    // (s + 1) x 127 = 63.5 exactly rounds away from zero.
    EXPECT_EQ(engine_sample_byte(-0.5f + 0.5f / 127.0f), 64);
}

TEST(EngineSynth, TheVoiceIsSilentUntilItsFirstCycleStarts)
{
    auto v = quiet_voice();
    std::vector<uint8_t> bytes = run(v.get(), 3000, 1, 2.5f, 8820);
    // At 10 Hz the phase wraps at the 4411th sample; the readers play from
    // the next one on.
    for (int i = 0; i <= 4410; ++i)
        ASSERT_EQ(bytes[(size_t)i], 127) << i;
    EXPECT_EQ(v->cycle_counter >= 1, true);
    int loud = 0;
    for (size_t i = 4411; i < bytes.size(); ++i)
        loud += bytes[i] != 127;
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(v->write_position, (11025 + 8820) % kEngineRingSize);
    EXPECT_EQ(v->previous_rpm, 3000.0f);
}

class TablePlayback : public SoundTest {
protected:
    std::unique_ptr<engine_voice> voice_on(const char* remap)
    {
        write("engine.raw", marked_cycles(4, 100));
        write("one.soundtable", std::string("SOUNDTABLE 1 1\n0\n0\n") + remap + " 4 @engine.raw\n");
        write("bikes/one.braap", "soundtable @one.soundtable\nminrpm 100\n");
        auto v = std::make_unique<engine_voice>();
        load_engine_sound_for(v.get(), "250", "@bikes/one.png");
        EXPECT_TRUE(messages().empty());
        return v;
    }
    // The values the ring holds cycle after cycle at 6000 rpm (100 cycles a
    // second, 441 or 442 samples each, each playing one 100-sample cycle of
    // the sample stretched), without the partial first and last.
    std::vector<float> plateaus(engine_voice* v, int cycles)
    {
        run(v, 6000, 1, 0, 8820);
        int from = v->write_position;
        int total = 442 * (cycles + 2);
        run(v, 6000, 1, 0, total);
        std::vector<float> values;
        for (int i = 0; i < total; ++i) {
            float s = v->ring[(from + i) & (kEngineRingSize - 1)];
            if (values.empty() || values.back() != s)
                values.push_back(s);
        }
        if (values.size() < 3)
            return values;
        return std::vector<float>(values.begin() + 1, values.end() - 1);
    }
};

TEST_F(TablePlayback, CyclesPlayInOrderOnePerEngineCycle)
{
    auto v = voice_on("-1");
    std::vector<float> values = plateaus(v.get(), 8);
    ASSERT_GE(values.size(), 8u);
    std::vector<int> cycles;
    for (float s : values)
        cycles.push_back(int(std::lround(s * 32768.0f / 1000.0f)));
    // Consecutive cycles of the sample, 1 to 4 and round again.
    for (size_t i = 1; i < cycles.size(); ++i)
        EXPECT_EQ(cycles[i], cycles[i - 1] % 4 + 1) << i;
}

TEST_F(TablePlayback, ARemapOfSevenInFourCyclesPlaysTheLast)
{
    auto v = voice_on("7 -1");
    std::vector<float> values = plateaus(v.get(), 6);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 4000.0f / 32768.0f);
}

struct rate_case {
    const char* name;
    const char* bike_class;
    float rpm;
    float minrpm;
    float cycles_per_second;
};

class CycleRate : public ::testing::TestWithParam<rate_case> {};

TEST_P(CycleRate, FollowsTheRpmWithinItsLimits)
{
    const rate_case& c = GetParam();
    auto v = quiet_voice(c.bike_class);
    v->desc.minrpm = c.minrpm;
    run(v.get(), c.rpm, 1, 0, 2 * 8820);
    int before = v->cycle_counter;
    run(v.get(), c.rpm, 1, 0, 44100);
    EXPECT_NEAR(v->cycle_counter - before, c.cycles_per_second, 1.0 + c.cycles_per_second * 0.001);
    for (float s : v->ring)
        ASSERT_TRUE(std::isfinite(s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleRate,
    ::testing::Values(rate_case{"FourStroke", "450f", 6000, 1000, 50},
                      rate_case{"TwoStroke", "125", 6000, 1000, 100},
                      rate_case{"BelowMinrpm", "450f", 0, 1000, 8.333f},
                      rate_case{"StalledIsMinrpm", "250", -500, 1500, 25},
                      rate_case{"NeverBelowFive", "450f", 100, 100, 5},
                      rate_case{"NotANumber", "125", NAN, 1200, 20},
                      rate_case{"AtMostHalfTheSampleRate", "125", 1e9f, 1000, 22050}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineSynth, EqualTorquesAndStrangeLoadsGiveDefinedSound)
{
    auto v = quiet_voice("125");
    v->desc.lowtorque = v->desc.hightorque = 1.0f;
    for (float torque : {0.0f, 1.0f, 2.0f, NAN, INFINITY, -INFINITY}) {
        run(v.get(), 8000, 0.5f, torque, 4000);
        for (const engine_cycle_reader& r : v->readers)
            ASSERT_TRUE(std::isfinite(r.weight)) << torque;
    }
    for (float s : v->ring)
        ASSERT_TRUE(std::isfinite(s));
}

TEST_F(SoundTest, ReadersStayInsideTheirCellsData)
{
    // 7 samples in 3 cycles: 2.33 samples a cycle, so rounding carries a
    // reader towards the end of the data; the sanitizer sees any overread.
    write("short.raw", raw({100, 200, 300, 400, 500, 600, 700}));
    write("s.soundtable", "SOUNDTABLE 2 2\n1000 9000\n0 1\n-1 3 @short.raw\n2 -1 3 @short.raw\n"
                          "-1 3 @short.raw\n1 2 -1 3 @short.raw\n");
    write("bikes/s.braap", "soundtable @s.soundtable\npipe 0.01 0 -0.9\n");
    auto v = std::make_unique<engine_voice>();
    load_engine_sound_for(v.get(), "125", "@bikes/s.png");
    ASSERT_TRUE(messages().empty()) << messages().front();
    for (float rpm : {500.0f, 3000.0f, 7000.0f, 20000.0f, 1e6f})
        run(v.get(), rpm, 1, 1.0f, 8820);
    for (float s : v->ring)
        ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 16.0f);
}

TEST(EngineSynth, PipeEchoesFollowTheirDelays)
{
    // One band of delay 231 samples and gain 0.5: each sample is what the
    // readers play plus half the output 231 samples before.
    auto plain = quiet_voice("450f");
    auto piped = quiet_voice("450f");
    set_pipe_bands(&piped->desc, 3, 1, 0.5f, 4, 2);
    run(plain.get(), 4000, 1, 2.5f, 8820);
    run(piped.get(), 4000, 1, 2.5f, 8820);
    int echoes = 0;
    for (int i = 0; i < 8820; ++i) {
        int at = (11025 + i) & (kEngineRingSize - 1);
        float before = piped->ring[(at - 231) & (kEngineRingSize - 1)];
        ASSERT_NEAR(piped->ring[at] - plain->ring[at], 0.5f * before, 1e-5f) << i;
        echoes += before != 0.0f;
    }
    EXPECT_GT(echoes, 4000);
}

} // namespace
