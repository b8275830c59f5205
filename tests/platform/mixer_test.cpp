// The software mixer: volume tables and levels, heard and unheard voices,
// zero-crossing changes, running out, resampling, stream writes, and the
// degenerate sounds (empty, rate 0, very long, very short loops).
#include "platform/mixer.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An output with its own buffers; voices made through it are freed at the end.
struct test_output {
    // The mixer_output holds raw pointers into these vectors, so they must keep their size and the
    // struct must not be copied or moved once built.
    std::vector<int32_t> left, right;
    std::vector<uint8_t> bytes;
    mixer_output out{};
    std::vector<mixer_voice*> voices;

    // A null right accumulator goes with mono; bytes then has one byte per frame instead of two.
    // The limit counts voice sides, so a centred stereo voice uses two of it.
    test_output(int rate, int frames, bool stereo, int limit = 16)
        : left(size_t(frames)), right(size_t(frames)), bytes(size_t(frames) * (stereo ? 2 : 1))
    {
        out.output = bytes.data();
        out.left_accumulator = left.data();
        out.right_accumulator = stereo ? right.data() : nullptr;
        out.voice_limit = limit;
        out.stereo = stereo;
        out.mixer_rate = rate;
        out.frames = frames;
    }
    // The body runs before the members are destroyed, so out and its buffers still exist while the
    // voices are freed. A voice left playing would stay in the shared buckets and be mixed into
    // the next test's output.
    ~test_output()
    {
        for (mixer_voice* v : voices)
            mixer_free_sound(v);
    }
    // With rate 0 the bytes are kept as they are and play at the mixer rate. A null result is
    // handed back but not recorded. A test that frees a voice itself must also take it out of
    // voices, or the destructor frees it twice.
    mixer_voice* sound(const std::vector<uint8_t>& samples, int rate = 0)
    {
        mixer_voice* v = mixer_create_sound(&out, int32_t(samples.size()), samples.data(), rate);
        if (v)
            voices.push_back(v);
        return v;
    }
    mixer_voice* clone(mixer_voice* source)
    {
        mixer_voice* v = mixer_clone_sound(source);
        if (v)
            voices.push_back(v);
        return v;
    }
    const std::vector<uint8_t>& mix()
    {
        mixer_mix_block(&out);
        return bytes;
    }
    // Stereo bytes are interleaved left, right: frame 3 on channel 1 is byte 3 * 2 + 1 = 7.
    uint8_t at(int frame, int channel = 0) const { return bytes[size_t(frame) * (out.stereo ? 2 : 1) + size_t(channel)]; }
};

// The output byte expected when one voice alone plays the sample at this level. Table entries are
// signed around 0 and output is centred on 128, so level 15 with sample 255 gives 59 + 128 = 187.
// Level must be 1 to 31, as there is no table outside that range.
uint8_t scaled(int level, uint8_t sample)
{
    return uint8_t(mixer_volume_table(level)[sample] + 128);
}

std::vector<uint8_t> filled(size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

// Builds the tables, which the first creation does.
void build_tables()
{
    test_output o(22050, 1, false);
    o.sound({128});
}

// Samples 127 to 129 give 0 at each level, so near-silence adds nothing to the mix. The ends are
// not symmetric: at level 31 sample 0 gives -123 and sample 255 gives 122.
TEST(MixerTables, SpotValuesAndTheSilentMiddle)
{
    build_tables();
    EXPECT_EQ(mixer_volume_table(31)[0], -123);
    EXPECT_EQ(mixer_volume_table(31)[255], 122);
    EXPECT_EQ(mixer_volume_table(1)[0], -3);
    EXPECT_EQ(mixer_volume_table(1)[255], 3);
    EXPECT_EQ(mixer_volume_table(15)[255], 59);
    for (int level = 1; level <= 31; ++level)
        for (int s : {127, 128, 129})
            EXPECT_EQ(mixer_volume_table(level)[s], 0) << level << " " << s;
    EXPECT_EQ(mixer_volume_table(0), nullptr);
    EXPECT_EQ(mixer_volume_table(32), nullptr);
}

struct level_case {
    bool stereo;
    int32_t volume;
    int32_t pan;
    int32_t left, right;
};

class MixerLevels : public ::testing::TestWithParam<level_case> {};

// The voice is not playing yet, so both setters show in level at once. At centre pan each side
// gets 15, and full pan gives one side 31 and the other 0. The right level of a mono voice is not
// looked at.
TEST_P(MixerLevels, FromVolumeAndPan)
{
    const level_case& c = GetParam();
    test_output o(22050, 4, c.stereo);
    mixer_voice* v = o.sound(filled(8, 200));
    mixer_set_pan(v, c.pan);
    mixer_set_volume(v, c.volume);
    EXPECT_EQ(v->left.level, c.left);
    if (c.stereo) {
        EXPECT_EQ(v->right.level, c.right);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerLevels, ::testing::Values(
    level_case{true, 0x7FFF, 0, 15, 15},
    level_case{true, 0x7FFF, -0x8000, 31, 0},
    level_case{true, 0x7FFF, 0x7FFF, 0, 31},
    level_case{true, 0x7FFF, 0x12345, 0, 31},   // pan above 0x7FFF becomes 0x7FFF
    level_case{true, 0x7FFF, -0x12345, 31, 0},  // pan below -0x8000 becomes -0x8000
    level_case{true, 0x9999, 0, 15, 15},        // volume clamped to 0x7FFF
    level_case{true, -5, 0, 0, 0},              // and to 0
    level_case{false, 0x7FFF, 0, 31, 0},        // a mono voice keeps pan -0x8000
    level_case{false, 0x4000, 0x7FFF, 15, 0}),
    [](const auto& info) {
        const level_case& c = info.param;
        // The name has no index, so each row needs its own combination of these three values.
        return case_name("%s_volume_%d_pan_%d", c.stereo ? "stereo" : "mono", c.volume, c.pan);
    });

// The volume steps through 0, 0x400 and so on up to 0x7C00, 32 blocks of 64 frames, which is why
// the 100-byte sound has to loop.
TEST(Mixer, SilentSampleMixesToSilenceAtEveryLevel)
{
    test_output o(22050, 64, true);
    mixer_voice* v = o.sound(filled(100, 128));
    mixer_set_loop(v, 1);
    mixer_play(v);
    for (int32_t volume = 0; volume <= 0x7FFF; volume += 0x400) {
        mixer_set_volume(v, volume);
        for (uint8_t b : o.mix())
            ASSERT_EQ(b, 128) << volume;
    }
}

TEST(Mixer, CentredStereoVoiceAddsLevel15OnBothSides)
{
    test_output o(22050, 32, true);
    mixer_voice* v = o.sound(filled(100, 255));
    mixer_play(v);
    o.mix();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(o.at(i, 0), 187);
        EXPECT_EQ(o.at(i, 1), 187);
    }
    EXPECT_EQ(mixer_get_position(v), 32);
}

// All three voices start together with room for two sides, and c, played last, takes both. The
// unheard ones still advance the full 16 frames, so they would come in at the right place if room
// appeared.
TEST(Mixer, OnlyTheFirstSidesUpToTheLimitAreHeardAndTheRestMoveOn)
{
    test_output o(22050, 16, true, 2);
    mixer_voice* a = o.sound(filled(100, 255));
    mixer_voice* b = o.sound(filled(100, 255));
    mixer_voice* c = o.sound(filled(100, 255));
    for (mixer_voice* v : {a, b, c})
        mixer_play(v);
    o.mix();
    // New entries go to the head of a list, so c's sides come first.
    EXPECT_EQ(c->left.heard_level, 15);
    EXPECT_EQ(c->right.heard_level, 15);
    for (mixer_voice* v : {a, b}) {
        EXPECT_EQ(v->left.heard_level, 0);
        EXPECT_EQ(v->right.heard_level, 0);
        EXPECT_EQ(mixer_get_position(v), 16);
    }
    EXPECT_EQ(o.at(0, 0), 187); // one voice's worth, not three
    EXPECT_EQ(o.at(15, 1), 187);
}

// The mute voice is played last and so stands ahead of the loud one. If level 0 used up the single
// place, the loud voice would go unheard.
TEST(Mixer, VolumeZeroIsNeverHeardAndTakesNoPlace)
{
    test_output o(22050, 16, false, 1);
    mixer_voice* loud = o.sound(filled(100, 255));
    mixer_voice* mute = o.sound(filled(100, 0));
    mixer_set_volume(mute, 0);
    mixer_play(loud);
    mixer_play(mute);
    o.mix();
    EXPECT_EQ(mute->left.heard_level, 0);
    EXPECT_EQ(loud->left.heard_level, 31);
    EXPECT_EQ(o.at(5), scaled(31, 255));
    EXPECT_EQ(mixer_get_position(mute), 16);
}

// 0..9 high, 10..29 low, 30..39 high: zero crossings at 10 and 30.
std::vector<uint8_t> square_wave()
{
    // 200 and 56 lie 72 above and below the middle value 128, so each edge is a clear sign change.
    // Both ends are high, which means that wrapping from the end to the start is not a crossing.
    std::vector<uint8_t> d(40, 56);
    for (int i = 0; i < 10; ++i)
        d[size_t(i)] = d[size_t(30 + i)] = 200;
    return d;
}

// The new level is stored at once but heard only from the next sign change, which avoids a click
// in the middle of the wave. Frames 0 to 13 carry bytes 16 to 29, and frame 14 carries byte 30,
// the first at level 15.
TEST(Mixer, VolumeChangeWaitsForTheNextZeroCrossing)
{
    test_output o(22050, 16, false);
    mixer_voice* v = o.sound(square_wave());
    mixer_set_loop(v, 1);
    mixer_play(v);
    o.mix();
    ASSERT_EQ(mixer_get_position(v), 16);
    mixer_set_volume(v, 0x4000);
    ASSERT_EQ(v->left.level, 15);
    o.mix();
    // Bytes 16..29 still at the old level, then byte 30 starts the new one.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(o.at(i), scaled(31, 56)) << i;
    EXPECT_EQ(o.at(14), scaled(15, 200));
    EXPECT_EQ(o.at(15), scaled(15, 200));
    // Guards the loop above: if both levels gave the same byte for 56, it would pass even with the
    // change made too early.
    EXPECT_NE(scaled(31, 56), scaled(15, 56));
}

// Stopping does not cut the sound: the voice stays linked and plays on to byte 29, goes silent at
// the crossing, and loses its playing flag and position when the block ends.
TEST(Mixer, StopFadesAtTheZeroCrossingAndUnlinksAtBlockEnd)
{
    test_output o(22050, 24, false);
    mixer_voice* v = o.sound(square_wave());
    mixer_set_loop(v, 1);
    mixer_play(v);
    o.mix();                    // position 24, in the low run 10..29
    mixer_stop(v);
    o.mix();
    for (int i = 0; i < 6; ++i) // bytes 24..29 play out
        EXPECT_EQ(o.at(i), scaled(31, 56)) << i;
    for (int i = 6; i < 24; ++i)
        EXPECT_EQ(o.at(i), 128) << i;
    EXPECT_FALSE(v->flags & mixer_playing);
    EXPECT_EQ(mixer_get_position(v), 0);
    o.mix();
    EXPECT_EQ(o.at(0), 128);
}

// A second play on a sounding voice does not jump at once. The position reads 0 while the old run
// still has 14 frames to go; bytes 0 and 1 then fill the block, leaving the position at 2.
TEST(Mixer, RestartLetsTheOldSoundReachAZeroCrossingThenStartsOver)
{
    test_output o(22050, 16, false);
    mixer_voice* v = o.sound(square_wave());
    mixer_play(v);
    o.mix();                     // at 16, in the low run 10..29
    mixer_play(v);
    EXPECT_EQ(mixer_get_position(v), 0); // restart pending
    o.mix();
    for (int i = 0; i < 14; ++i) // 16..29 at the old level
        EXPECT_EQ(o.at(i), scaled(31, 56)) << i;
    EXPECT_EQ(o.at(14), scaled(31, 200)); // byte 0 of the new start
    EXPECT_EQ(o.at(15), scaled(31, 200));
    EXPECT_EQ(mixer_get_position(v), 2);
}

// Finishing clears the playing and finished flags and rewinds to 0, so a later play starts from
// the first byte. The last byte marks the end and is not voiced, hence nine frames from ten bytes.
TEST(Mixer, NonLoopingVoiceRunningOutMidBlockIsUnlinked)
{
    test_output o(22050, 16, false);
    mixer_voice* v = o.sound(filled(10, 255));
    mixer_play(v);
    o.mix();
    // The run stops at the last byte: nine frames are voiced.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(o.at(i), scaled(31, 255)) << i;
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(o.at(i), 128) << i;
    EXPECT_FALSE(v->flags & (mixer_playing | mixer_finished));
    EXPECT_EQ(mixer_get_position(v), 0);
    mixer_play(v);                // play links it again
    o.mix();
    EXPECT_EQ(o.at(0), scaled(31, 255));
}

// The final byte is not voiced here either, so 11 bytes make a pass of 10 frames. After 25 frames
// there are two full passes and 5 more bytes. The samples all differ, so a pass of the wrong
// length shows up.
TEST(Mixer, LoopingVoiceWrapsAndGoesOn)
{
    test_output o(22050, 25, false);
    std::vector<uint8_t> d(11);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(140 + 10 * i);
    mixer_voice* v = o.sound(d);
    mixer_set_loop(v, 1);
    mixer_play(v);
    o.mix();
    // Each pass plays bytes 0..9, then starts again from 0.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(o.at(i), scaled(31, d[size_t(i % 10)])) << i;
    EXPECT_TRUE(v->flags & mixer_playing);
    EXPECT_EQ(mixer_get_position(v), 5);
}

// The step is the voice's rate over its base rate: 65536 / 32768 = 2 takes every second byte and
// ends at 16, while 16384 / 32768 = 1/2 plays each byte twice and ends at 4.
TEST(Mixer, ResamplingStepsByRateOverBaseRate)
{
    // A power-of-two mixer rate makes the fixed-point fraction exact.
    std::vector<uint8_t> d(64);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(129 + 2 * i);
    {
        test_output o(32768, 8, false);
        mixer_voice* fast = o.sound(d);
        mixer_set_rate(fast, 65536);
        mixer_play(fast);
        o.mix();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(o.at(i), scaled(31, d[size_t(2 * i)])) << i;
        EXPECT_EQ(mixer_get_position(fast), 16);
    }
    // Playing voices of every output share the buckets, so the first is gone
    // before the second mixes.
    test_output o2(32768, 8, false);
    mixer_voice* slow = o2.sound(d);
    mixer_set_rate(slow, 16384);
    mixer_play(slow);
    o2.mix();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(o2.at(i), scaled(31, d[size_t(i / 2)])) << i;
    EXPECT_EQ(mixer_get_position(slow), 4);
}

// Conversion happens once, at creation, and afterwards both rates equal the mixer's. Going from
// 11025 to 22050 doubles 1000 bytes to 2000, with output byte j taken from j / 2; from 44100 the
// length halves and byte 2 * j is taken. Nothing is interpolated.
TEST(Mixer, CreationResamplesByPointSampling)
{
    test_output o(22050, 4, false);
    std::vector<uint8_t> d(1000);
    // Neighbouring bytes differ by 7, so picking the one beside the right sample fails the
    // comparison.
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i * 7);
    mixer_voice* v = o.sound(d, 11025);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->samples->length, 2000);
    for (int j = 0; j < 2000; ++j)
        ASSERT_EQ(v->samples->bytes()[j], d[size_t(j / 2)]) << j;
    EXPECT_EQ(v->base_rate, 22050);
    EXPECT_EQ(v->rate, 22050);

    mixer_voice* down = o.sound(d, 44100);
    ASSERT_EQ(down->samples->length, 500);
    for (int j = 0; j < 500; ++j)
        ASSERT_EQ(down->samples->bytes()[j], d[size_t(2 * j)]) << j;
}

TEST(Mixer, CreatingALongSoundDoesNotOverflowTheLength)
{
    // 150000 * 22050 passes 2^31.
    test_output o(22050, 4, false);
    std::vector<uint8_t> d(150000);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i);
    mixer_voice* v = o.sound(d, 11025);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->samples->length, 300000);
    // Output byte 299999 comes from source byte 299999 / 2 = 149999, the last one, so the source
    // index has to be as wide as the length.
    EXPECT_EQ(v->samples->bytes()[299999], d[149999]);
}

TEST(Mixer, LongSoundKeepsItsZeroCrossingWherePositionTimesRatePasses32Bits)
{
    // After 16 frames, (length - 1 - position) * base rate is 2^32 exactly: a
    // 32-bit product would give the old-level tail no frames and switch the
    // level at once, mid-waveform.
    test_output o(65536, 16, false);
    // The length is 65553, so after 16 frames 65553 - 1 - 16 = 65536 bytes remain, times the base
    // rate 65536. The sound is a constant 56 and has no crossing, so the old level must hold for
    // the whole second block.
    mixer_voice* v = o.sound(filled(65537 + 16, 56));
    mixer_play(v);
    o.mix();
    mixer_set_volume(v, 0x4000);
    o.mix();
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(o.at(i), scaled(31, 56)) << i;
    EXPECT_EQ(mixer_get_position(v), 32);
}

// 10000000 * 690 is 6.9 billion. Divided by 22050 that is 312925 bytes travelled, and modulo the
// 1000-byte sound the voice ends at 925. Volume 0 keeps it on the unheard path, which only moves
// the position.
TEST(Mixer, UnheardVoiceAtAHighRateAdvancesIn64Bits)
{
    test_output o(22050, 690, false);
    mixer_voice* v = o.sound(filled(1000, 200));
    mixer_set_loop(v, 1);
    mixer_set_volume(v, 0);
    mixer_set_rate(v, 10000000); // rate * frames passes 2^32
    mixer_play(v);
    o.mix();
    EXPECT_EQ(mixer_get_position(v), int32_t((uint64_t(10000000) * 690 / 22050) % 1000));
}

// Both voices loop, so without an end for empty sounds the mixer would wrap forever without
// moving. Writing to them still reports 1, although there is no ring to take the offset modulo of.
TEST(Mixer, EmptySoundIsSilentAndEndsAtOnce)
{
    test_output o(22050, 16, true);
    // The data pointer of an empty vector may be null, so creation has to accept null together
    // with length 0.
    mixer_voice* empty = o.sound({});
    ASSERT_NE(empty, nullptr);
    mixer_voice* rounded_away = o.sound({1}, 44100); // 1 * 22050 / 44100 = 0 bytes
    ASSERT_NE(rounded_away, nullptr);
    EXPECT_EQ(rounded_away->samples->length, 0);
    for (mixer_voice* v : {empty, rounded_away}) {
        mixer_set_loop(v, 1);
        mixer_play(v);
        EXPECT_EQ(mixer_stream_write(v, 3, reinterpret_cast<const uint8_t*>("abc"), 1), 1);
    }
    for (uint8_t b : o.mix())
        EXPECT_EQ(b, 128);
    EXPECT_FALSE(empty->flags & mixer_playing);
    EXPECT_FALSE(rounded_away->flags & mixer_playing);
}

// A negative rate behaves like 0: the voice gives silence, keeps its place and stays linked.
// Setting a real rate later resumes at 16 instead of starting over.
TEST(Mixer, RateZeroHoldsTheVoiceSilentInPlace)
{
    test_output o(22050, 16, false);
    mixer_voice* v = o.sound(filled(100, 255));
    mixer_set_loop(v, 1);
    mixer_play(v);
    o.mix();
    ASSERT_EQ(mixer_get_position(v), 16);
    for (int32_t rate : {0, -22050}) {
        mixer_set_rate(v, rate);
        for (uint8_t b : o.mix())
            EXPECT_EQ(b, 128) << rate;
        EXPECT_EQ(mixer_get_position(v), 16);
        EXPECT_TRUE(v->flags & mixer_playing);
    }
    mixer_set_rate(v, 22050);
    o.mix();
    EXPECT_EQ(o.at(0), scaled(31, 255));
    EXPECT_EQ(mixer_get_position(v), 32);
}

// The mixer rate is a divisor in stepping, so a rate of 0 has to be handled before any division.
// Creating and playing the voice still work.
TEST(Mixer, OutputWithoutARateMixesSilence)
{
    test_output o(0, 16, false);
    mixer_voice* v = o.sound(filled(10, 255));
    ASSERT_NE(v, nullptr);
    mixer_play(v);
    for (uint8_t b : o.mix())
        EXPECT_EQ(b, 128);
}

// In these loops a single step covers the whole sound, so the frames left before the wrap come out
// as zero: (3 - 1) * 22050 = 44100 is less than 88200. The mixer must still produce at least one
// frame per pass, or it would never leave the block. Each pass restarts at byte 0, so the first
// sample is expected at both ends of the block.
TEST(Mixer, ShortLoopsFillTheBlockInsteadOfSpinning)
{
    struct loop_case {
        std::vector<uint8_t> samples;
        int32_t rate;
    };
    const loop_case cases[] = {
        {{255}, 22050},              // one byte
        {{255, 255, 255}, 88200},    // (3 - 1) * base below the rate
        {{255, 0}, 1000000},
    };
    for (const loop_case& c : cases) {
        test_output o(22050, 64, false);
        mixer_voice* v = o.sound(c.samples);
        mixer_set_loop(v, 1);
        mixer_set_rate(v, c.rate);
        mixer_play(v);
        o.mix();
        EXPECT_EQ(o.at(0), scaled(31, c.samples[0])) << c.rate;
        EXPECT_EQ(o.at(63), scaled(31, c.samples[0])) << c.rate;
        EXPECT_TRUE(v->flags & mixer_playing);
        // A position at or past the end would make the next block read outside the samples.
        EXPECT_LT(v->left.read_position, uint32_t(c.samples.size()));
        mixer_set_volume(v, 0); // the unheard path wraps as well
        o.mix();
        EXPECT_LT(v->left.read_position, uint32_t(c.samples.size()));
    }
}

// Full left pan puts the right side at level 0, so the two sides advance through different code.
// They must wrap alike, or the channels would be out of step once the pan came back.
TEST(Mixer, StereoSidesStayInStepWhenOneIsUnheard)
{
    test_output o(22050, 20, true);
    mixer_voice* v = o.sound(filled(50, 255));
    mixer_set_loop(v, 1);
    mixer_set_pan(v, -0x8000);
    mixer_play(v);
    for (int block = 0; block < 4; ++block) {
        o.mix();
        EXPECT_EQ(o.at(3, 0), scaled(31, 255));
        EXPECT_EQ(o.at(3, 1), 128);
        EXPECT_EQ(v->right.read_position, v->left.read_position);
    }
    // Four blocks of 20 frames are 80, and a 50-byte loop has passes of 49, which leaves 31.
    EXPECT_EQ(v->left.read_position, uint32_t(80 % 49));
}

// The clone takes the volume, levels, loop flag and read position, but is neither playing nor
// heard. mixer_get_position therefore reports 0 although read_position is 10.
TEST(Mixer, CloneSharesSamplesAndPlaceButNotPlaying)
{
    test_output o(22050, 10, false);
    mixer_voice* v = o.sound(filled(100, 200));
    mixer_set_loop(v, 1);
    mixer_set_volume(v, 0x2000);
    mixer_play(v);
    o.mix();
    mixer_voice* c = o.clone(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->samples, v->samples);
    EXPECT_EQ(c->samples->references, 2);
    EXPECT_EQ(c->left.read_position, 10u);
    EXPECT_EQ(c->volume, 0x2000);
    EXPECT_EQ(c->left.level, v->left.level);
    EXPECT_EQ(c->flags, mixer_loop);
    EXPECT_EQ(c->left.heard_level, 0);
    EXPECT_EQ(mixer_get_position(c), 0);

    const uint8_t bytes[3] = {1, 2, 3};
    mixer_stream_write(v, 3, bytes, 5);
    // The write through v puts 1, 2, 3 at bytes 5 to 7, and the clone sees the 2 at byte 6 because
    // both hold the same buffer.
    EXPECT_EQ(c->samples->bytes()[6], 2);

    // Freeing the first keeps the samples for the clone.
    mixer_free_sound(v);
    o.voices.erase(o.voices.begin());
    EXPECT_EQ(c->samples->references, 1);
    mixer_play(c);
    o.mix();
    // Volume 0x2000 on a mono voice is level 7.
    EXPECT_EQ(o.at(0), scaled(7, 200));
}

// b is freed while it stands at the head of the list. If it stayed linked, the next mix would read
// freed memory; with it gone, only a is heard.
TEST(Mixer, FreeingAPlayingVoiceUnlinksIt)
{
    test_output o(22050, 8, false);
    mixer_voice* a = o.sound(filled(100, 255));
    mixer_voice* b = o.sound(filled(100, 0));
    mixer_play(a);
    mixer_play(b);
    mixer_free_sound(b);
    o.voices.pop_back();
    o.mix();
    EXPECT_EQ(o.at(0), scaled(31, 255));
}

struct stream_case {
    int32_t length;
    int32_t offset;
};

class MixerStreamWrite : public ::testing::TestWithParam<stream_case> {};

// Checks against the plain definition: byte j of the data lands at
// (offset + j) mod n, later bytes over earlier ones.
TEST_P(MixerStreamWrite, MatchesTheRingDefinition)
{
    const stream_case& c = GetParam();
    const int32_t n = 16;
    test_output o(22050, 4, false);
    mixer_voice* v = o.sound(filled(size_t(n), 128));
    // At least one byte is allocated, so data() points at real storage even when the length is
    // zero or negative.
    std::vector<uint8_t> data(size_t(c.length > 0 ? c.length : 1));
    // Values run from 1 to at most 40 and never equal the fill of 128, so a byte missed or put in
    // the wrong place is visible.
    for (size_t j = 0; j < data.size(); ++j)
        data[j] = uint8_t(j + 1);
    std::vector<uint8_t> expected(size_t(n), 128);
    for (int64_t j = 0; j < c.length; ++j) {
        // The sum is made in 64 bits, since INT32_MAX + 1 does not fit in 32. C++ keeps the sign
        // of the left operand in %, so offset -3 gives -3 and the next line turns it into 13.
        int64_t at = (int64_t(c.offset) + j) % n;
        expected[size_t(at < 0 ? at + n : at)] = data[size_t(j)];
    }
    EXPECT_EQ(mixer_stream_write(v, c.length, data.data(), c.offset), 1);
    std::vector<uint8_t> got(v->samples->bytes(), v->samples->bytes() + n);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerStreamWrite, ::testing::Values(
    stream_case{10, 12},          // 4 at the end, 6 at the start
    stream_case{5, 3},
    stream_case{16, 7},
    stream_case{40, 5},           // longer than the ring: the last 16 land
    stream_case{3, 35},           // offset past the end
    stream_case{6, -3},           // negative offsets count back from the end
    stream_case{4, -16},
    stream_case{20, -1},
    stream_case{5, INT32_MIN},
    stream_case{5, INT32_MAX},
    stream_case{0, 4},
    stream_case{-7, 4}),
    [](const auto& info) {
        return case_name("length_%d_offset_%d", info.param.length, info.param.offset);
    });

// With no frames there is no crossing to wait for and nothing is written, yet the work at the end
// of the block still has to run and unlink the voice.
TEST(Mixer, ZeroFrameBlockStillFinishesStoppedVoices)
{
    test_output o(22050, 0, false);
    mixer_voice* v = o.sound(filled(10, 255));
    mixer_play(v);
    mixer_stop(v);
    o.mix();
    EXPECT_FALSE(v->flags & mixer_playing);
}

// Calls mixer_create_sound directly, since a vector cannot have a negative size. In the second
// call the negative rate makes the converted length negative: 10 * 22050 / -22050 = -10. Only one
// byte stands behind the pointer, so the refusal has to come before any sample is read.
TEST(Mixer, NegativeLengthIsRefused)
{
    test_output o(22050, 4, false);
    uint8_t byte = 0;
    EXPECT_EQ(mixer_create_sound(&o.out, -1, &byte, 0), nullptr);
    EXPECT_EQ(mixer_create_sound(&o.out, 10, &byte, -22050), nullptr);
}

} // namespace
