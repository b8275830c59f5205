// The reliable stream and the server's commands against a bare peer: one
// record in flight with resends, records handled in sequence order with a
// bounded window, and each command's effect, the upload included.
#include "client_fixture.h"

#include "core/file_index.h"
#include "race/running_order.h"
#include "race/track_load.h"
#include "riders/race_fields.h"

#include "../test_support.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace net_test;

// Plain globals, because the service callbacks installed in SetUp are lambdas that capture nothing
// and so can't reach the fixture's members. SetUp clears both for each test.
std::vector<std::string> script_texts;
int arcade_calls = 0;

class Reliable : public ClientFixture {
protected:
    void SetUp() override
    {
        // The base runs first: it resets the client and opens the peer, whose port accepted()
        // needs further down.
        ClientFixture::SetUp();
        script_texts.clear();
        arcade_calls = 0;
        net_services s = {};
        s.script_message = [](const char* t) { script_texts.push_back(t); };
        s.set_arcade_forbidden = [](int f) { arcade_calls += f; };
        net_set_services(&s);
        race_session_reset();
        // Slot 3 and session 77 are what the tests later read back at offsets 1 and 5 of each
        // outgoing record.
        accepted(3, 77, client_racing);
        // The erode and script tests count on this number: texts that name 11 are for this race,
        // those that name 12 are for another.
        race_id = 11;
    }

    void TearDown() override
    {
        // The commands under test write these arrays and the track and session state, so they are
        // put back here and don't leak into the next test.
        memset(knockout_tics, 0, sizeof knockout_tics);
        track_state = track_load_state{};
        race_session_reset();
        ClientFixture::TearDown();
    }

    // Builds a record as the server sends it: type byte, four bytes of sequence, record type, then
    // text from offset 6. The client's own records are longer in front: slot at 1, session at 5,
    // sequence at 9, record type at 13, text from 14.
    static bytes record(uint32_t sequence, uint8_t type, const std::string& data)
    {
        return bytes().u8(dg_reliable).i32(sequence).u8(type).text(data);
    }

    // Hands a command straight to the record handler, past the sequence check in feed(), so a test
    // can issue many commands although each carries sequence 0. The text is copied without a
    // length check and must fit in the 1094 bytes after the header. No terminating zero is counted
    // in the length.
    void command(const std::string& text)
    {
        uint8_t d[1100];
        d[0] = dg_reliable;
        put_le32(d + 1, 0);
        d[5] = rec_command;
        memcpy(d + 6, text.data(), text.size());
        handle_reliable_record(d, int(6 + text.size()));
    }

    // Returns the acknowledged sequences in the order they were sent. Reading drains the peer's
    // socket, so datagrams of other types waiting there are lost to later checks.
    std::vector<uint32_t> acks()
    {
        std::vector<uint32_t> out;
        for (auto& d : sent_of(dg_ack))
            out.push_back(le32(d, 9));
        return out;
    }
};

TEST_F(Reliable, QueuedRecordsGoOutOneAtATimeAndAreResentUntilAcknowledged)
{
    ASSERT_EQ(net_send_reliable(rec_chat, "one", 3), 1);
    net_send_reliable(rec_chat, "two", 3);
    net_send_reliable(rec_chat, "three", 5);
    // The three steps bracket the resend interval: sent at 10.0, silent at 10.4, sent again at
    // 10.6. An interval of 0.4 s or less, or one above 0.6 s, fails here.
    net.clock = 10.0;
    reliable_stream_step();
    auto first = sent_of(dg_reliable);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(le32(first[0], 1), 3u);
    EXPECT_EQ(le32(first[0], 5), 77u);
    EXPECT_EQ(le32(first[0], 9), 0u);
    EXPECT_EQ(first[0][13], rec_chat);
    EXPECT_EQ(std::string(first[0].begin() + 14, first[0].end()), "one");
    net.clock = 10.4;
    reliable_stream_step();
    EXPECT_TRUE(sent_of(dg_reliable).empty());
    net.clock = 10.6;
    reliable_stream_step();
    auto resent = sent_of(dg_reliable);
    ASSERT_EQ(resent.size(), 1u);
    // The resend keeps sequence 0; a new number would make the server take it for another record.
    EXPECT_EQ(le32(resent[0], 9), 0u);
    // Another sequence's acknowledgement changes nothing.
    feed(bytes().u8(dg_ack).i32(1));
    // The count includes the record in flight, so it stays 3 until sequence 0 itself is
    // acknowledged.
    EXPECT_EQ(reliable_queued(), 3);
    feed(bytes().u8(dg_ack).i32(0));
    EXPECT_EQ(reliable_queued(), 2);
    // The clock still stands at 10.6: once the first record is acknowledged the next one leaves
    // without waiting for the resend interval.
    reliable_stream_step();
    auto second = sent_of(dg_reliable);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(le32(second[0], 9), 1u);
    feed(bytes().u8(dg_ack).i32(1));
    reliable_stream_step();
    auto third = sent_of(dg_reliable);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(std::string(third[0].begin() + 14, third[0].end()), "three");
}

TEST_F(Reliable, DataPastTheRecordRoomIsCutAndOfflineNothingIsQueued)
{
    std::string big(600, 'z');
    net_send_reliable(rec_chat, big.data(), int(big.size()));
    net.clock = 1.0;
    reliable_stream_step();
    auto d = sent_of(dg_reliable);
    ASSERT_EQ(d.size(), 1u);
    // kReliableBytes is the size of the whole datagram, so the room for text is that less the 14
    // bytes of header.
    EXPECT_EQ(d[0].size(), size_t(kReliableBytes));
    net_reset();
    EXPECT_EQ(net_send_reliable(rec_chat, "x", 1), 0);
    EXPECT_TRUE(any_message_has("Not connected to server"));
    EXPECT_EQ(reliable_queued(), 0);
}

TEST_F(Reliable, RecordsAreHandledInSequenceOrderAndRepeatsOnlyAcknowledged)
{
    // Sequences 0 to 4 move the next expected number to 5. Their messages and acknowledgements are
    // then thrown away, so the checks below see only what follows.
    for (uint32_t s = 0; s < 5; ++s)
        feed(record(s, rec_chat, "early " + std::to_string(s)));
    messages().clear();
    sent();
    feed(record(5, rec_chat, "five"));
    // 7 is held because 6 is missing. When 6 arrives both are handled, and the next expected
    // number becomes 8.
    feed(record(7, rec_chat, "seven"));
    EXPECT_EQ(reliable_held(), 1);
    feed(record(6, rec_chat, "six"));
    // This repeat is now below the expected number: its text is dropped but it is acknowledged
    // again, since the sender may have lost the first answer. Hence 7 appears twice in the list of
    // acknowledgements.
    feed(record(7, rec_chat, "seven again"));
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0], "five");
    EXPECT_EQ(messages()[1], "six");
    EXPECT_EQ(messages()[2], "seven");
    EXPECT_EQ(acks(), (std::vector<uint32_t>{5, 7, 6, 7}));
    EXPECT_EQ(reliable_held(), 0);
    EXPECT_EQ(reliable_next_incoming(), 8);
}

TEST_F(Reliable, TheOutOfOrderWindowIsBounded)
{
    // Sequence 0 is left out, so nothing can be handled and each record has to be held or dropped.
    // Only 1 to kOutOfOrderWindow - 1 fit.
    for (uint32_t s = 1; s < 2000; ++s)
        feed(record(s, rec_chat, std::string(900, 'q')));
    EXPECT_EQ(reliable_held(), kOutOfOrderWindow - 1);
    auto a = acks();
    ASSERT_FALSE(a.empty());
    // Records beyond the window get no acknowledgement. Acknowledging a dropped record would tell
    // the sender it had arrived, and the stream would stall at the gap.
    EXPECT_EQ(a.back(), uint32_t(kOutOfOrderWindow - 1));
    // A far sequence number, and one that wrapped below, are no threat.
    feed(record(0x80000000u, rec_chat, "far"));
    feed(record(0xffffffffu, rec_chat, "wrapped"));
    EXPECT_EQ(reliable_held(), kOutOfOrderWindow - 1);
    // The missing record releases the whole held run at once, so the next expected number jumps
    // from 0 to kOutOfOrderWindow.
    feed(record(0, rec_chat, "zero"));
    EXPECT_EQ(reliable_held(), 0);
    EXPECT_EQ(reliable_next_incoming(), kOutOfOrderWindow);
}

TEST_F(Reliable, AKeepAliveIsAnsweredWithStillAlive)
{
    // The answer is itself a reliable record: it waits in the queue and only goes out with the
    // next stream step.
    feed(record(0, rec_keep_alive, ""));
    net.clock = 3.0;
    reliable_stream_step();
    auto d = sent_of(dg_reliable);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0][13], rec_still_alive);
    EXPECT_EQ(std::string(d[0].begin() + 14, d[0].end()), "Roger that!  Still alive!");
}

// The expected tics: first is for entry 0, second for entry 1, and rest for entries 2 to 15.
struct knockout_case {
    const char* name;
    const char* text;
    int first, second, rest;
};

class Knockout : public Reliable, public ::testing::WithParamInterface<knockout_case> {};

TEST_P(Knockout, SixteenValuesRepeatTheLastAndAreClampedToAnHour)
{
    const knockout_case& c = GetParam();
    command(c.text);
    EXPECT_EQ(knockout_tics[0], c.first);
    EXPECT_EQ(knockout_tics[1], c.second);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(knockout_tics[i], c.rest) << i;
}

// 460800 is 3600 s at 128 tics a second. "-5 7" gives 0 and then 7 for the other fifteen entries,
// the 23-digit number clamps to the hour rather than wrapping, and no numbers at all give zeros.
INSTANTIATE_TEST_SUITE_P(
    Texts, Knockout,
    ::testing::Values(knockout_case{"TwoNumbers", "knockout 100 200", 100, 200, 200},
                      knockout_case{"OneHuge", "knockout 999999", 460800, 460800, 460800},
                      knockout_case{"Negative", "  knockout -5 7", 0, 7, 7},
                      knockout_case{"BeyondLongLong", "knockout 99999999999999999999999 3", 460800, 3, 3},
                      knockout_case{"NoNumbers", "knockout", 0, 0, 0}),
    [](const ::testing::TestParamInfo<knockout_case>& i) { return std::string(i.param.name); });

TEST_F(Reliable, ErodeActsOnlyForThisRaceAndIsClamped)
{
    // A rate that no command can set, since negative rates clamp to 0, so an ignored command
    // leaves a visible mark.
    session.erosion_rate = -1;
    command("erode 12 300");
    EXPECT_EQ(session.erosion_rate, -1);
    command("erode 11 0");
    EXPECT_EQ(session.erosion_rate, 0);
    // With the rate missing the text is reported as malformed, although 5 isn't this race either.
    command("erode 5");
    EXPECT_TRUE(any_message_has("Malformed erode command received"));
    command("erode 11 999999999");
    EXPECT_EQ(session.erosion_rate, kMaxErosionRate);
    EXPECT_EQ(track_state.force_reload, 1);
    command("erode 11 -40");
    EXPECT_EQ(session.erosion_rate, 0);
}

TEST_F(Reliable, OffCourseValuesMustBeFiniteNumbers)
{
    command("off_course_bias 12.5");
    EXPECT_FLOAT_EQ(off_course_bias, 12.5f);
    // None of these three may touch the value: the 12.5 set above must survive them.
    command("off_course_bias nan");
    command("off_course_bias inf");
    command("off_course_bias");
    EXPECT_FLOAT_EQ(off_course_bias, 12.5f);
    command("off_course_scale 2");
    EXPECT_FLOAT_EQ(off_course_scale, 2.0f);
    // Leaving the server brings back the defaults, so one server's values don't carry over to the
    // next.
    net_reset();
    EXPECT_FLOAT_EQ(off_course_bias, 10.0f);
    EXPECT_FLOAT_EQ(off_course_scale, 1.5f);
}

TEST_F(Reliable, NoArcadeForbidsArcadePhysicsAndOtherTextsDoNothing)
{
    command("no_arcade");
    EXPECT_EQ(arcade_calls, 1);
    // The command must match in full: trailing words make it unknown, and unknown texts are
    // dropped without a message.
    command("no_arcade please");
    command("rm -rf /");
    command("exec /bin/sh");
    EXPECT_EQ(arcade_calls, 1);
    EXPECT_TRUE(messages().empty());
}

struct script_case {
    const char* name;
    const char* text;
    const char* delivered; // null: dropped
};

class ScriptRecord : public Reliable, public ::testing::WithParamInterface<script_case> {};

TEST_P(ScriptRecord, NeedsThisRaceAndASpaceAfterTheNumber)
{
    const script_case& c = GetParam();
    feed(record(0, rec_script, c.text));
    if (c.delivered) {
        ASSERT_EQ(script_texts.size(), 1u);
        EXPECT_EQ(script_texts[0], c.delivered);
    } else {
        EXPECT_TRUE(script_texts.empty());
    }
}

// The leading number must be this race, and delivery starts after a space. "11abc def" skips the
// run-on letters and delivers "def", while a tab after the number drops the text even though a
// space comes later.
INSTANTIATE_TEST_SUITE_P(Texts, ScriptRecord,
                         ::testing::Values(script_case{"Plain", "11 lap done", "lap done"},
                                           script_case{"Tab", "11\tlap done", nullptr},
                                           script_case{"RunOn", "11abc def", "def"},
                                           script_case{"NoSpace", "11abc", nullptr},
                                           script_case{"OtherRace", "12 lap", nullptr},
                                           script_case{"NoNumber", "lap 11", nullptr}),
                         [](const ::testing::TestParamInfo<script_case>& i) { return std::string(i.param.name); });

TEST_F(Reliable, ARedirectIsAnnouncedFollowedTenSecondsLaterAndBecomesTheTarget)
{
    net.clock = 20.0;
    // The blanks on both sides of the address must be gone in the message and in the target.
    command("redirect   127.0.0.1:4444  \t");
    EXPECT_TRUE(any_message_has("Redirecting to '127.0.0.1:4444' in 10 seconds"));
    // Announced at 20.0, the redirect is due at 30.0: 29.0 is too early and 30.5 is past it.
    net_client_step(29.0);
    EXPECT_EQ(client_state, client_racing);
    net_client_step(30.5);
    EXPECT_TRUE(any_message_has("Redirecting to '127.0.0.1:4444'"));
    EXPECT_EQ(client_state, client_disconnecting);
    // The client first takes leave of the old server. Only that server's answering disconnect
    // closes the socket here and leaves the new address as the target.
    feed(bytes().u8(dg_disconnect));
    EXPECT_EQ(server_socket, -1);
    ASSERT_NE(connect_target, nullptr);
    EXPECT_STREQ(connect_target, "127.0.0.1:4444");
}

TEST_F(Reliable, ARedirectHostIsCutTo127Characters)
{
    command("redirect " + std::string(300, 'a'));
    EXPECT_EQ(strlen(net.pending_redirect), 127u);
}

class Upload : public Reliable {
protected:
    std::filesystem::path home;

    void SetUp() override
    {
        // The variable is set once the directories exist, and the file index is reset last, so
        // nothing indexed before the change is used.
        Reliable::SetUp();
        home = std::filesystem::path(temp_path(test_file_name("")));
        std::filesystem::create_directories(home / "Tarnhill" / "outgoing");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        file_index_reset();
    }

    void TearDown() override
    {
        // The client is reset before the directory is removed, so that no upload still has a file
        // open in it.
        Reliable::TearDown();
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(home);
    }

    void write_outgoing(const std::string& name, const std::string& data)
    {
        std::ofstream(home / "Tarnhill" / "outgoing" / name, std::ios::binary) << data;
    }

    // Steps the client (acknowledging each record at once) and returns the
    // records it sent.
    std::vector<std::string> run(double from, double to)
    {
        std::vector<std::string> out;
        for (double t = from; t < to; t += 1.0 / 128.0) {
            net.clock = t;
            upload_step();
            reliable_stream_step();
            for (auto& d : sent_of(dg_reliable)) {
                out.emplace_back(d.begin() + 14, d.end());
                // The acknowledgement echoes the record's sequence, which frees the queue for the
                // next one. Without it a run would return the same record again at each resend.
                feed(bytes().u8(dg_ack).i32(le32(d, 9)));
            }
        }
        return out;
    }
};

TEST_F(Upload, TheFileGoesOutInPartsAfterSendreadyAndEndsWithItsName)
{
    std::string data;
    for (int i = 0; i < 600; ++i)
        data += char('a' + i % 26);
    write_outgoing("lap.txt", data);
    net_start_upload("lap.txt");
    EXPECT_TRUE(any_message_has("Sending file"));
    auto asked = run(1.0, 2.0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "sendfile");
    // The request was acknowledged, so even its resends have stopped.
    EXPECT_TRUE(run(2.0, 3.0).empty()) << "nothing before sendready";
    command("sendready");
    // 0.3 s has room for two parts, at 3.0 and 3.25. The later run collects the third part and the
    // closing name.
    auto parts = run(3.0, 3.3);
    ASSERT_EQ(parts.size(), 2u) << "one part every 0.25 s";
    auto rest = run(3.3, 5.0);
    parts.insert(parts.end(), rest.begin(), rest.end());
    ASSERT_EQ(parts.size(), 4u);
    std::string joined;
    // Each part is the ten characters "sendpart -" followed by raw file bytes; joined in order
    // they must give back all 600.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(parts[i].substr(0, 10), "sendpart -");
        EXPECT_LE(parts[i].size(), size_t(10 + kUploadPartBytes));
        joined += parts[i].substr(10);
    }
    EXPECT_EQ(joined, data);
    EXPECT_EQ(parts[3], "namefile lap.txt");
    EXPECT_EQ(upload_open(), 0);
}

TEST_F(Upload, SenddeniedStopsTheUploadAndAMissingFileIsSaid)
{
    write_outgoing("big.bin", std::string(5000, 'b'));
    net_start_upload("big.bin");
    command("sendready");
    // 0.1 s is too short for 5000 bytes, so the denial comes in the middle of the transfer.
    run(1.0, 1.1);
    command("senddenied");
    EXPECT_TRUE(any_message_has("Send file denied"));
    EXPECT_EQ(upload_open(), 0);
    EXPECT_TRUE(run(1.1, 3.0).empty());
    net_start_upload("nothing_here.txt");
    EXPECT_TRUE(any_message_has("Can't open file"));
}

TEST_F(Upload, TheUploadWaitsForTheQueueInsteadOfFillingIt)
{
    write_outgoing("big.bin", std::string(256 * 40, 'b'));
    net_start_upload("big.bin");
    command("sendready");
    // Nobody acknowledges: the queue never holds more than a couple.
    for (double t = 1.0; t < 20.0; t += 1.0 / 128.0) {
        net.clock = t;
        upload_step();
        reliable_stream_step();
    }
    // The 19 simulated seconds would allow 76 parts at one every 0.25 s, so a small queue shows
    // that the upload holds back while a record is unacknowledged.
    EXPECT_LE(reliable_queued(), 2);
}

} // namespace
