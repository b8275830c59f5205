// The client's handling of the server's datagrams, fed directly: the
// handshake's state changes, every type dropped when shorter than its
// fields, range checks on everything a server names, the state update's
// entries and the race clock, and a hostile table of datagrams that must
// leave the client unharmed.
#include "client_fixture.h"

#include "race/collisions.h"
#include "race/running_order.h"
#include "race/track_load.h"
#include "replay/state_history.h"
#include "riders/rider.h"
#include "terrain/track_catalogue.h"

#include <functional>

namespace {

using namespace net_test;

// Arrays rather than literals, because the catalogue's lists are made of char*, to which a C++
// string literal does not convert. The two lists run in parallel, so this one track is index 0 in
// both.
char folder_name[] = "tracks/ridgeback";
char long_name[] = "Ridgeback";
char* folders[] = {folder_name};
char* long_names[] = {long_name};

// What the client last handed to the loading service. calls tells "never loaded" from a load with
// odd values, and index starts at -1 because 0 is a real track. The lineup has one entry more than
// there are slots: the last one carries the drop value of the track information.
struct load_record {
    int calls = 0;
    int index = -1;
    int lineup[kNetSlots + 1] = {};
    int tics = 0, laps = 0;
};
load_record loads;
// The digest the pretended load reports. SetUp fills it with the same 0xab bytes that track_info
// sends, so the tracks match unless a test changes it.
uint8_t loaded_digest[20];

// Takes the place of the real track loading. Besides recording its arguments it writes a digest
// into track_state, as the client compares that with the server's once the track is loaded.
void record_load(int index, const int* lineup, int tics, int laps)
{
    ++loads.calls;
    loads.index = index;
    // The size is that of the whole array member, so the caller's lineup must hold kNetSlots + 1
    // ints.
    memcpy(loads.lineup, lineup, sizeof loads.lineup);
    loads.tics = tics;
    loads.laps = laps;
    memcpy(track_state.track_digest, loaded_digest, 20);
}

// A stand-in for a remote rider's record: the state path only tests the
// slot's pointer, never reads through it.
alignas(16) uint8_t remote_rider_stand_in[64];

// Puts a one-track catalogue and a recording load service under the client, and builds the
// datagrams that several tests share. The catalogue, rider slots, track state and tic are globals,
// so TearDown has to put them back for the next test.
class Datagrams : public ClientFixture {
protected:
    track_catalogue_record saved_catalogue;

    void SetUp() override
    {
        ClientFixture::SetUp();
        saved_catalogue = track_catalogue;
        track_catalogue = {folders, long_names, 1};
        loads = load_record{};
        memset(loaded_digest, 0xab, 20);
        // Only load_race is filled in; the other services stay zero.
        net_services s = {};
        s.load_race = record_load;
        net_set_services(&s);
        reset_state_history();
        race_session_reset();
    }

    void TearDown() override
    {
        for (int k = 0; k < rider_slot_count; ++k) {
            if (rider_slots[k] == reinterpret_cast<rider*>(remote_rider_stand_in))
                rider_slots[k] = nullptr;
            slot_status[k] = slot_from_history;
        }
        track_catalogue = saved_catalogue;
        track_state = track_load_state{};
        reset_state_history();
        race_session_reset();
        current_tic = 0;
        ClientFixture::TearDown();
    }

    // The fixed part is 1 type byte, four ints and 20 digest bytes: 1 + 16 + 20 = 37. The name
    // follows without a terminating NUL, so an empty name gives exactly 37 bytes.
    static bytes track_info(int id, int tics, int laps, int drop, const std::string& name)
    {
        bytes d;
        d.u8(dg_track_info).i32(id).i32(tics).i32(laps).i32(drop);
        for (int i = 0; i < 20; ++i)
            d.u8(0xab);
        return d.text(name);
    }

    // The client in the racing state of race 4 as slot 3.
    void racing()
    {
        accepted(3, 77, client_racing);
        // Set by hand, since no track information was fed. The race datagrams a test feeds
        // afterwards must carry 4 to be taken as this race's.
        race_id = 4;
        reset_slot_tables();
        server_race_state = 0;
    }

    // Both halves are needed for a slot to accept state entries: a rider pointer that is not null,
    // and the status that says its states come from the history.
    static void remote_at(int slot)
    {
        rider_slots[slot] = reinterpret_cast<rider*>(remote_rider_stand_in);
        slot_status[slot] = slot_from_history;
    }

    // The 17-byte header alone. n is only the number of entries claimed; nothing ties it to the
    // entries appended later, which lets a test send a count that is not true.
    static bytes state_update(int id, int server_tic, int echo, uint32_t n)
    {
        return bytes().u8(dg_state).i32(id).i32(server_tic).i32(echo).i32(n);
    }

    // Appends one entry: 8 bytes of slot, lag and tic, then a frame of state_frame_bytes equal
    // bytes. A different fill shows afterwards which entry's frame the history kept.
    static void entry(bytes& d, int slot, int lag, int tic, uint8_t fill = 0x11)
    {
        d.u16(uint16_t(slot)).u16(uint16_t(lag)).i32(tic);
        for (int i = 0; i < state_frame_bytes; ++i)
            d.u8(fill);
    }
};

TEST_F(Datagrams, TheAcceptTakesSlotAndSessionAndChecksTheVersion)
{
    open_client();
    // The fields are slot, session and version. Version 6 is the one the client agrees to; the 5
    // sent further down makes it leave.
    feed(bytes().u8(dg_accept).i32(7).i32(1234).i32(6));
    EXPECT_EQ(own_slot, 7);
    EXPECT_EQ(session_id, 1234);
    EXPECT_EQ(client_state, client_info);

    net_reset();
    open_client();
    feed(bytes().u8(dg_accept).i32(7).i32(1234).i32(5));
    EXPECT_TRUE(any_message_has("Server version does not match client version\n"));
    EXPECT_EQ(client_state, client_disconnecting);
    // The disconnect goes out once a second until the server answers.
    sent();
    // At 1.5 the first disconnect goes out, at 1.6 only 0.1 s has passed and nothing is sent, at
    // 2.6 the second goes: two datagrams from three steps.
    net_client_step(1.5);
    net_client_step(1.6);
    net_client_step(2.6);
    EXPECT_EQ(sent_of(dg_disconnect).size(), 2u);
    feed(bytes().u8(dg_disconnect));
    // The server's own disconnect is the answer waited for, and only then is the socket closed.
    EXPECT_EQ(server_socket, -1);
    EXPECT_TRUE(any_message_has("Disconnected\n"));
}

TEST_F(Datagrams, AnAcceptNamingASlotOutsideTheTableIsDropped)
{
    // One below the table, the first slot past its end (the last is 159) and one far outside.
    for (int slot : {-1, 160, 1 << 30}) {
        net_reset();
        // A fresh client for each value, so that a slot wrongly taken in one round cannot colour
        // the next.
        open_client();
        feed(bytes().u8(dg_accept).i32(slot).i32(1).i32(6));
        EXPECT_EQ(own_slot, kNoOwnSlot) << slot;
        EXPECT_EQ(client_state, client_contacting) << slot;
    }
}

TEST_F(Datagrams, TrackInformationFindsTheCatalogueFolderOrLeaves)
{
    accepted();
    feed(track_info(9, 0, 3, 1920, "tracks/ridgeback"));
    EXPECT_EQ(client_state, client_track_ack);
    EXPECT_EQ(race_id, 9);
    EXPECT_EQ(net.track_index, 0);

    net_reset();
    accepted();
    // The folder is not in the catalogue, so the client leaves. The message shows the escape
    // character as a space, which keeps a server from sending control sequences to the player's
    // terminal.
    feed(track_info(9, 0, 3, 1920, "tracks/../../etc\x1b[2J"));
    EXPECT_EQ(client_state, client_disconnecting);
    ASSERT_TRUE(any_message_has("Can't find track 'tracks/../../etc [2J'"));
    // A folder named with a NUL inside is not the folder before the NUL.
    net_reset();
    accepted();
    // The explicit length of 18 keeps the NUL and the x after the 16 characters of the real
    // folder. Without it the string would end at the NUL and be the valid name.
    feed(track_info(9, 0, 3, 1920, std::string("tracks/ridgeback\0x", 18)));
    EXPECT_EQ(client_state, client_disconnecting);
}

TEST_F(Datagrams, TrackInformationWithNumbersOutOfRangeIsDropped)
{
    // Each entry breaks one of the three numbers and leaves the others valid. Only the first has
    // to name std::tuple; the braced lists after it convert to the same type.
    for (auto [tics, laps, drop] : {std::tuple{-1, 3, 0}, {0, -1, 0}, {0, 3, -5}, {0, 2000000, 0},
                                    {kMaxRaceLengthTics + 1, 3, 0}, {0, 3, kMaxServerTic + 1}}) {
        net_reset();
        accepted();
        feed(track_info(9, tics, laps, drop, "tracks/ridgeback"));
        // Numbers out of range drop the datagram and the client stays where it was, unlike an
        // unknown folder, which makes it disconnect.
        EXPECT_EQ(client_state, client_info) << tics << " " << laps << " " << drop;
        EXPECT_EQ(race_id, 0);
    }
}

TEST_F(Datagrams, RiderInformationComesInRisingSlotOrder)
{
    accepted(3, 77, client_track_ack);
    race_id = 4;
    reset_slot_tables();
    feed(bytes().u8(dg_rider_info).i32(4).i32(0).text("cr125(2006)|b|k|w|h\n12\nFirst"));
    EXPECT_EQ(client_state, client_bike_ack);
    EXPECT_STREQ(slot_identity[0].bike, "cr125(2006)");
    EXPECT_STREQ(slot_identity[0].number, "12");
    EXPECT_STREQ(session.rider_names[0], "First");
    EXPECT_EQ(net_lineup[0], 5);
    // Slot 9 arrives before slot 7. From then on 9 is the highest slot heard of, so the
    // information for 7 is refused and its lineup entry and identity stay empty.
    feed(bytes().u8(dg_rider_info).i32(4).i32(9).text("yz250(2006)\n9\nNine"));
    feed(bytes().u8(dg_rider_info).i32(4).i32(7).text("kx250(2006)\n7\nSeven"));
    EXPECT_EQ(net_lineup[7], 0);
    EXPECT_EQ(slot_identity[7].bike[0], '\0');
    EXPECT_EQ(net.highest_info_slot, 9);
    // Another race's, or a slot outside the table, changes nothing.
    feed(bytes().u8(dg_rider_info).i32(5).i32(20).text("x\n1\nOther race"));
    feed(bytes().u8(dg_rider_info).i32(4).i32(160).text("x\n1\nOutside"));
    feed(bytes().u8(dg_rider_info).i32(4).i32(-3).text("x\n1\nNegative"));
    EXPECT_EQ(net.highest_info_slot, 9);
    sent();
    net_client_step(5.0);
    auto acks = sent_of(dg_bike_ack);
    ASSERT_EQ(acks.size(), 1u);
    ASSERT_EQ(acks[0].size(), 17u);
    // The acknowledgement is a type byte and four ints, 17 bytes. The last int, at 1 + 3 * 4 = 13,
    // names the highest slot received.
    EXPECT_EQ(le32(acks[0], 13), 9u);
}

TEST_F(Datagrams, IdentityTextsKeepOldFieldsAndCutTheNumber)
{
    // The lines are the identity, the number and the name. The number keeps three characters, so
    // 123456 becomes 123, and a fourth line is ignored.
    char first[] = "bike|body|bikeskin|wheels|head\n123456\nName\nextra";
    parse_rider_info(5, first);
    EXPECT_STREQ(slot_identity[5].number, "123");
    EXPECT_STREQ(session.rider_names[5], "Name");
    // Two identity parts and no name line: bike, body and number are replaced, while the bike
    // skin, head and name of the first text remain.
    char second[] = "other|body2\n7";
    parse_rider_info(5, second);
    EXPECT_STREQ(slot_identity[5].bike, "other");
    EXPECT_STREQ(slot_identity[5].body_skin, "body2");
    EXPECT_STREQ(slot_identity[5].bike_skin, "bikeskin");
    EXPECT_STREQ(slot_identity[5].head_skin, "head");
    EXPECT_STREQ(slot_identity[5].number, "7");
    EXPECT_STREQ(session.rider_names[5], "Name");
    // There are fields for five parts, so e is the last one used; f and g are dropped rather than
    // run into the head skin.
    char sixth[] = "a|b|c|d|e|f|g";
    parse_rider_info(5, sixth);
    EXPECT_STREQ(slot_identity[5].head_skin, "e");
    // Far longer than a field: it is cut to one character less than the room, which leaves space
    // for the terminating NUL.
    std::string huge(2000, 'x');
    parse_rider_info(5, huge.data());
    EXPECT_EQ(strlen(slot_identity[5].bike), size_t(kIdentityFieldRoom - 1));
}

TEST_F(Datagrams, TheRaceStartLoadsTheTrackWithTheLineupAndChecksTheDigest)
{
    accepted(3, 77, client_info);
    // Five minutes at 128 tics a second are 38400 tics. The 1500 is the drop value, expected later
    // in the lineup's last entry.
    feed(track_info(0, 128 * 60 * 5, 0, 1500, "tracks/ridgeback"));
    ASSERT_EQ(client_state, client_track_ack);
    feed(bytes().u8(dg_rider_info).i32(0).i32(1).text("cr125(2006)\n5\nOther"));
    // The race start carries the own rider's identity and no slot; it goes to slot 3, the one
    // given by the accept. The int before the text is the race state.
    feed(bytes().u8(dg_race_start).i32(0).i32(2).text("yz250f(2017)\n44\nMe"));
    ASSERT_EQ(loads.calls, 1);
    EXPECT_EQ(loads.lineup[3], 1);
    EXPECT_EQ(loads.lineup[1], 5);
    EXPECT_EQ(loads.lineup[kNetSlots], 1500);
    EXPECT_EQ(loads.tics, 128 * 60 * 5);
    EXPECT_EQ(loads.laps, 0);
    EXPECT_EQ(server_race_state, 2);
    EXPECT_EQ(client_state, client_start_ack);
    EXPECT_STREQ(session.rider_names[3], "Me");

    // A track whose files differ from the server's.
    net_reset();
    // The server still sends 0xab bytes, so the digest written by the load no longer matches and
    // the client must leave.
    memset(loaded_digest, 0xcd, 20);
    accepted(3, 77, client_info);
    feed(track_info(0, 0, 3, 1500, "tracks/ridgeback"));
    feed(bytes().u8(dg_race_start).i32(0).i32(0).text("yz250f(2017)\n44\nMe"));
    EXPECT_TRUE(any_message_has("Client track modified - does not match server's track (tracks/ridgeback)\n"));
    EXPECT_EQ(client_state, client_disconnecting);
}

TEST_F(Datagrams, ARaceStateOutsideZeroTo160IsDropped)
{
    accepted(3, 77, client_info);
    feed(track_info(0, 0, 3, 1500, "tracks/ridgeback"));
    ASSERT_EQ(client_state, client_track_ack);
    // The values just outside either end, and one far above. They must be refused before the track
    // is loaded, hence the count of 0 below.
    for (int state : {-1, 161, 1 << 30})
        feed(bytes().u8(dg_race_start).i32(0).i32(state).text("x\n1\nMe"));
    EXPECT_EQ(loads.calls, 0);
    EXPECT_EQ(client_state, client_track_ack);
}

// One race length and the words its announcement must contain. name only labels the test case.
struct length_case {
    const char* name;
    int laps, minutes;
    const char* said;
};

class RaceLength : public Datagrams, public ::testing::WithParamInterface<length_case> {};

TEST_P(RaceLength, TheFirstClockAnnouncesTheRaceLength)
{
    const length_case& c = GetParam();
    accepted(3, 77, client_start_ack);
    race_id = 4;
    session.finish_laps = c.laps;
    // Minutes become tics at 128 a second: 10 minutes are 76800.
    session.finish_tics = c.minutes * 60 * 128;
    // The first clock of a race moves the client from start acknowledgement to racing and sets all
    // three tic counters to the server's 100. Once racing, a timing datagram leaves current_tic
    // alone, as the next test shows.
    feed(bytes().u8(dg_race_timing).i32(4).i32(100).i32(0));
    EXPECT_EQ(client_state, client_racing);
    EXPECT_TRUE(any_message_has(c.said)) << c.said;
    EXPECT_EQ(current_tic, 100);
    EXPECT_EQ(latest_server_tic, 100);
    EXPECT_EQ(server_tic_estimate, 100);
}

// The last argument names the cases after their name field instead of their index; GoogleTest
// allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Lengths, RaceLength,
                         ::testing::Values(length_case{"Minutes", 0, 5, "5 minutes"},
                                           length_case{"Laps", 3, 0, "3 laps"},
                                           length_case{"Both", 2, 10, "10 minutes + 2 laps"}),
                         [](const ::testing::TestParamInfo<length_case>& i) { return std::string(i.param.name); });

TEST_F(Datagrams, TimingSetsTheOwnLagFromTheEchoAndOnlyMovesTheClockForward)
{
    racing();
    current_tic = 500;
    latest_server_tic = 400;
    // The echo is an own tic the server sends back: sent at 470 and seen again at 500, it gives a
    // lag of 30. The server's clock goes from 400 to 450.
    feed(bytes().u8(dg_race_timing).i32(4).i32(450).i32(470));
    EXPECT_EQ(slot_lag[3], 30);
    EXPECT_EQ(latest_server_tic, 450);
    EXPECT_EQ(current_tic, 500);
    // An older datagram arriving late: 420 is behind 450, so the clock stays.
    feed(bytes().u8(dg_race_timing).i32(4).i32(420).i32(0));
    EXPECT_EQ(latest_server_tic, 450);
    // Tics outside 0..a day are not a clock.
    feed(bytes().u8(dg_race_timing).i32(4).i32(-7).i32(0));
    feed(bytes().u8(dg_race_timing).i32(4).i32(kMaxServerTic + 1).i32(0));
    EXPECT_EQ(latest_server_tic, 450);
    // An echo from the future gives no negative lag.
    feed(bytes().u8(dg_race_timing).i32(4).i32(460).i32(900));
    // 500 - 900 would be -400; the lag is held at 0.
    EXPECT_EQ(slot_lag[3], 0);
}

TEST_F(Datagrams, StateEntriesGoIntoTheHistoryOfRemoteSlotsOnly)
{
    racing();
    remote_at(5);
    remote_at(6);
    slot_status[6] = slot_local_human;
    remote_at(3); // the own slot
    // Five entries, of which only the first may be stored. The other four are each refused for a
    // reason of their own, and none of them stops the reading of the rest.
    bytes d = state_update(4, 300, 0, 5);
    entry(d, 5, 12, 296);
    entry(d, 6, 0, 296); // a local rider
    entry(d, 3, 0, 296); // the own slot
    entry(d, 9, 0, 296); // no rider there
    entry(d, 200, 0, 296); // outside the table
    feed(d);
    EXPECT_EQ(last_state_tic[5], 296u);
    EXPECT_EQ(slot_lag[5], 12);
    EXPECT_EQ(history_tic(5, history_head(5)), 296);
    EXPECT_EQ(history_frame(5, history_head(5))[0], 0x11);
    EXPECT_EQ(last_state_tic[6], 0u);
    EXPECT_EQ(last_state_tic[3], 0u);
    // The clock comes from the header's tic, so it moves although most entries were refused.
    EXPECT_EQ(latest_server_tic, 300);
    // Not newer than the last: ignored; a tic of 0 when the last is 0 too.
    bytes again = state_update(4, 304, 0, 2);
    // The same tic as the one stored, but with another fill: had it been taken, the frame at the
    // history's head would read 0x22.
    entry(again, 5, 1, 296, 0x22);
    entry(again, 7, 1, 0, 0x22);
    // Slot 7 gets a rider before the datagram is fed, so only the rule on tics can refuse its
    // entry.
    remote_at(7);
    feed(again);
    EXPECT_EQ(history_frame(5, history_head(5))[0], 0x11);
    EXPECT_EQ(last_state_tic[7], 0u);
    EXPECT_EQ(history_fill(7), 0);
    // A negative tic is no tic.
    bytes negative = state_update(4, 304, 0, 1);
    // Last tics are kept unsigned, where -4 would be 4294967292 and count as newer than any real
    // tic.
    entry(negative, 5, 1, -4, 0x33);
    feed(negative);
    EXPECT_EQ(last_state_tic[5], 296u);
}

TEST_F(Datagrams, AStateUpdateWithoutEntriesMovesTheClockAndAShortOneSaysSo)
{
    racing();
    feed(state_update(4, 900, 0, 0));
    EXPECT_EQ(latest_server_tic, 900);
    EXPECT_TRUE(messages().empty());
    bytes shortd = state_update(4, 1000, 0, 1);
    // 23 bytes after the 17 of the header: the start of one entry, but not a whole one.
    shortd.zeros(40 - 17);
    ASSERT_EQ(shortd.b.size(), 40u);
    feed(shortd);
    EXPECT_TRUE(any_message_has("State packet too small"));
    EXPECT_EQ(latest_server_tic, 900);
    // A count far past what the datagram holds: the entries that fit count,
    // then the message, and no clock.
    messages().clear();
    remote_at(5);
    // One real entry under a claimed count of 4294967295. Reading must stop at the datagram's end,
    // not at the count.
    bytes lying = state_update(4, 1100, 0, 0xffffffffu);
    entry(lying, 5, 0, 1000);
    feed(lying);
    EXPECT_EQ(last_state_tic[5], 1000u);
    EXPECT_TRUE(any_message_has("State packet too small"));
    // The clock is only taken when all the claimed entries were there, so 1100 is ignored although
    // the entry was stored.
    EXPECT_EQ(latest_server_tic, 900);
}

TEST_F(Datagrams, ARestartMustNameALaterRace)
{
    racing();
    // The current race and an earlier one, as a repeated or late datagram would name; only 5,
    // after the current 4, restarts.
    feed(bytes().u8(dg_restart).i32(4));
    feed(bytes().u8(dg_restart).i32(3));
    EXPECT_EQ(client_state, client_racing);
    feed(bytes().u8(dg_restart).i32(5));
    EXPECT_EQ(client_state, client_restart_ack);
    EXPECT_EQ(race_id, 5);
}

TEST_F(Datagrams, ARedirectNeedsTheNonceAndTheContactingState)
{
    open_client();
    net.nonce = 0x12345678;
    // The nonce is off by one, so the client keeps its socket and gets no new target.
    feed(bytes().u8(dg_redirect).i32(0x12345679).text("127.0.0.1:4000"));
    EXPECT_NE(server_socket, -1);
    EXPECT_EQ(connect_target, nullptr);
    feed(bytes().u8(dg_redirect).i32(0x12345678).text("127.0.0.1:4000"));
    EXPECT_EQ(server_socket, -1);
    ASSERT_NE(connect_target, nullptr);
    EXPECT_STREQ(connect_target, "127.0.0.1:4000");

    net_reset();
    // Here the nonce is right, but the client is already past contacting, so the redirect is
    // ignored.
    accepted(3, 77, client_info);
    net.nonce = 5;
    feed(bytes().u8(dg_redirect).i32(5).text("elsewhere"));
    EXPECT_NE(server_socket, -1);
    EXPECT_EQ(connect_target, nullptr);
}

TEST_F(Datagrams, AServerTextIsShownWithoutControlCharactersAndLeaves)
{
    accepted();
    // The 14 letters are followed by a bell and a newline, each shown as a space, which makes the
    // 16 characters compared. The 600 y's run the text past the length that may be shown.
    feed(bytes().u8(dg_server_text).text("Wrong password\x07\n").text(std::string(600, 'y')));
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().substr(0, 16), "Wrong password  ");
    EXPECT_LE(messages().back().size(), size_t(kServerTextShown));
    EXPECT_EQ(client_state, client_disconnecting);
}

TEST_F(Datagrams, ARemoteRiderUnheardForASecondIsPassedThrough)
{
    install_net_race_hooks();
    racing();
    remote_at(3); // the own rider
    slot_status[3] = slot_local_human;
    remote_at(5);
    bytes d = state_update(4, 1000, 0, 1);
    entry(d, 5, 0, 1000);
    feed(d);
    // 127 tics after the last state is one short of a second, so contact still counts; at 128 it
    // stops.
    current_tic = 1000 + 127;
    EXPECT_EQ(rider_contact_enabled(5), 1);
    current_tic = 1000 + 128;
    EXPECT_EQ(rider_contact_enabled(5), 0);
    // The own slot is never judged by what it hears of itself.
    EXPECT_EQ(rider_contact_enabled(3), 1);
    // TearDown does not remove the hooks, so they are taken out here before the next test.
    running_order_set_hooks(nullptr);
}

// Each type of the server, cut one byte short of its fields, in a state
// where the whole datagram would act: nothing happens.
struct short_case {
    const char* name;
    uint8_t type;
    // The size in bytes of the smallest whole datagram of this type.
    int fields;
};

class ShortDatagram : public Datagrams, public ::testing::WithParamInterface<short_case> {
protected:
    // The smallest datagram of a type that still has an effect in the state prepare sets up. Call
    // it after prepare: the redirect copies the nonce set there.
    bytes whole(uint8_t type)
    {
        switch (type) {
        case dg_accept:
            return bytes().u8(type).i32(2).i32(5).i32(6);
        case dg_track_info:
            // The empty name matches no catalogue folder, so the effect seen is the client
            // leaving.
            return track_info(0, 0, 3, 100, "");
        case dg_rider_info:
        case dg_race_start:
            return bytes().u8(type).i32(4).i32(8);
        case dg_race_timing:
            return bytes().u8(type).i32(4).i32(900).i32(0);
        case dg_state:
            return state_update(4, 900, 0, 0);
        case dg_restart:
            return bytes().u8(type).i32(9);
        case dg_redirect:
            return bytes().u8(type).i32(int32_t(net.nonce));
        case dg_ack:
            return bytes().u8(type).i32(0);
        default:
            return bytes().u8(type).i32(0).u8(rec_keep_alive);
        }
    }

    void prepare(uint8_t type)
    {
        switch (type) {
        case dg_accept:
        case dg_redirect:
            open_client();
            net.nonce = 99;
            break;
        case dg_track_info:
            accepted(3, 77, client_info);
            break;
        case dg_rider_info:
        case dg_race_start:
            accepted(3, 77, client_track_ack);
            race_id = 4;
            net.track_index = 0;
            break;
        case dg_ack:
            accepted(3, 77, client_racing);
            // Queues one record for the acknowledgement to remove; with an empty queue the whole
            // datagram would change nothing either.
            net_send_reliable(rec_chat, "hi", 2);
            break;
        default:
            racing();
            break;
        }
    }

    // A summary of everything the datagram could change.
    std::string observe()
    {
        char s[256];
        snprintf(s, sizeof s, "%d %d %d %d %d %d %d %d %d %d", client_state, own_slot, race_id, latest_server_tic,
                 server_socket != -1, loads.calls, net.highest_info_slot, reliable_queued(), reliable_next_incoming(),
                 connect_target != nullptr);
        return s;
    }
};

TEST_P(ShortDatagram, IsDroppedBeforeAnyFieldIsRead)
{
    const short_case& c = GetParam();
    prepare(c.type);
    std::string before = observe();
    bytes d = whole(c.type);
    // Guards the table: if the datagram were longer than its fields, cutting one byte would not
    // make it too short.
    ASSERT_EQ(int(d.b.size()), c.fields);
    bytes cut;
    cut.b.assign(d.b.begin(), d.b.end() - 1);
    feed(cut);
    EXPECT_EQ(observe(), before);
    // The counterpart: fed whole in the same state, the datagram does act, so the missing byte was
    // the reason for the drop above.
    feed(d);
    EXPECT_NE(observe(), before) << "the whole datagram acts";
}

INSTANTIATE_TEST_SUITE_P(Types, ShortDatagram,
                         ::testing::Values(short_case{"Accept", dg_accept, 13}, short_case{"TrackInfo", dg_track_info, 37},
                                           short_case{"RiderInfo", dg_rider_info, 9},
                                           short_case{"RaceStart", dg_race_start, 9},
                                           short_case{"Timing", dg_race_timing, 13},
                                           short_case{"StateUpdate", dg_state, 17},
                                           short_case{"Restart", dg_restart, 5}, short_case{"Ack", dg_ack, 5},
                                           short_case{"Redirect", dg_redirect, 5},
                                           short_case{"Reliable", dg_reliable, 6}),
                         [](const ::testing::TestParamInfo<short_case>& i) { return std::string(i.param.name); });

// Hostile datagrams in every state: the client stays within its tables,
// under the sanitizers, and its memory stays bounded.
TEST_F(Datagrams, HostileDatagramsInEveryStateLeaveTheClientWhole)
{
    // Extreme numbers, false counts, overlong texts, cut records and an empty datagram. Many name
    // race 0, the race set in the loop below, so that they are not turned away for naming another
    // race.
    const std::vector<bytes> hostile = {
        bytes(),
        bytes().u8(dg_accept).i32(INT32_MIN).i32(-1).i32(6),
        bytes().u8(dg_accept).i32(159).i32(-1).i32(INT32_MAX),
        track_info(-1, INT32_MAX, INT32_MAX, INT32_MAX, std::string(1000, '/')),
        track_info(0, 0, 0, 0, "tracks/ridgeback"),
        bytes().u8(dg_rider_info).i32(0).i32(159).text(std::string(1014, '|')),
        bytes().u8(dg_rider_info).i32(0).i32(INT32_MAX).text("a"),
        bytes().u8(dg_race_start).i32(0).i32(160).text(std::string(1014, '\n')),
        bytes().u8(dg_race_timing).i32(0).i32(INT32_MAX).i32(INT32_MIN),
        state_update(0, 5, INT32_MIN, 21),
        state_update(0, 5, 1, 0x7fffffff),
        bytes().u8(dg_restart).i32(-1),
        bytes().u8(dg_server_text),
        bytes().u8(dg_reliable).i32(-1).u8(rec_command).text("knockout 99999999999999999999"),
        bytes().u8(dg_reliable).i32(0).u8(rec_gate_times).i32(0).i32(-1),
        bytes().u8(dg_reliable).i32(0).u8(rec_erosion).i32(0),
        bytes().u8(dg_reliable).i32(0).u8(rec_script).text("0"),
        bytes().u8(dg_reliable).i32(1 << 30).u8(rec_chat).text("far ahead"),
        bytes().u8(dg_ack).i32(-1),
        bytes().u8(dg_redirect).i32(0).text(std::string(1018, 'h')),
        bytes().u8(12).zeros(1022),
        bytes().u8(255).zeros(1022),
    };
    for (int state : {client_contacting, client_info, client_track_ack, client_bike_ack, client_start_ack,
                      client_racing, client_restart_ack, client_disconnecting}) {
        for (const bytes& d : hostile) {
            // Each pair of state and datagram starts from a reset client, so a failure belongs to
            // that pair alone.
            net_reset();
            accepted(0, 0, state);
            race_id = 0;
            for (int k = 0; k < 8; ++k)
                remote_at(k);
            feed(d);
            // An accept for slot 159 may rightly be taken, so the check is for no slot or one
            // inside the table, not for an unchanged one.
            EXPECT_TRUE(own_slot == kNoOwnSlot || (own_slot >= 0 && own_slot < kNetSlots));
            EXPECT_GE(server_race_state, 0);
            EXPECT_LE(server_race_state, kWarmupRaceState);
            // Records numbered far ahead, such as 1 << 30, must not make the client hold more than
            // its window.
            EXPECT_LE(reliable_held(), kOutOfOrderWindow);
            EXPECT_GE(latest_server_tic, 0);
            EXPECT_LE(latest_server_tic, kMaxServerTic);
            // The tics are unsigned, so a negative one that slipped in would show up here as a
            // huge value.
            for (int k = 0; k < kNetSlots; ++k)
                ASSERT_LE(last_state_tic[k], uint32_t(kMaxServerTic));
        }
    }
}

} // namespace
