// The client through whole scenarios against the test race server: the
// handshake with the password proof, rider information, the race start
// that loads the track, timing, states both ways, reliable records in and
// out of order, the server's commands, a redirect to a second server, the
// upload, a warm-up, a restart, fake lag and fake loss, and the disconnect.
#include "client_server_fixture.h"

#include "replay/state_history.h"
#include "riders/race_fields.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using namespace net_test;

// Searches raw bytes, so a text is found at any offset and across zero bytes. An empty text would
// count as found in any datagram that isn't empty.
bool bytes_hold(const std::vector<uint8_t>& b, const std::string& text)
{
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

class Scenario : public ServerFixture {};

TEST_F(Scenario, APasswordedHandshakeLoadsTheTrackAndRacesAgainstTheServersRiders)
{
    server.set_password("hunter2");
    // The client is given slot 2, between the synthetic riders in 0 and 5, so own and remote slots
    // can't be mixed up unnoticed.
    server.set_first_slot(2);
    server.add_synthetic_rider(robot(0, "Zero"));
    server.add_synthetic_rider(robot(5, "Five"));
    server_password = "hunter2";
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    race_server::client_view view;
    ASSERT_TRUE(server.client(2, &view)) << events();
    EXPECT_TRUE(view.password_ok);
    EXPECT_EQ(view.hello_password_flag, 1);
    EXPECT_EQ(view.nonce, net.nonce);
    EXPECT_EQ(own_slot, 2);
    EXPECT_EQ(int(view.session_id), session_id);
    // The identities arrived and the riders were made from them.
    EXPECT_EQ(net_lineup[0], 5);
    EXPECT_EQ(net_lineup[5], 5);
    EXPECT_EQ(net_lineup[2], 1);
    ASSERT_NE(rider_slots[0], nullptr);
    ASSERT_NE(rider_slots[5], nullptr);
    ASSERT_NE(rider_slots[2], nullptr);
    EXPECT_EQ(slot_status[2], slot_local_human);
    EXPECT_EQ(slot_status[5], slot_from_history);
    EXPECT_STREQ(session.rider_names[5], "Five");
    EXPECT_EQ(track_state.loaded, 1);
    EXPECT_STREQ(track_state.folder, "tracks/ridgeback");
    EXPECT_TRUE(any_message_has("3 laps"));

    // States flow both ways: the client sends its own every 4th tic, the
    // server's riders go into the histories and move.
    int states_before = server.received_count(race_server::kState);
    // ODE returns a pointer into the body's live state, so the start coordinates are copied out
    // before the run and the position is asked for again afterwards.
    const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[5]));
    double x0 = p[0], z0 = p[2];
    run(256);
    int states = server.received_count(race_server::kState) - states_before;
    // One state every 4th tic makes 64 in 256 tics; the bounds leave a little room for the phase
    // at either end.
    EXPECT_GE(states, 60);
    EXPECT_LE(states, 66);
    EXPECT_GT(last_state_tic[5], 0u);
    EXPECT_EQ(slot_lag[5], 6);
    EXPECT_GT(history_fill(5) + history_head(5) + 1, 0);
    p = dBodyGetPosition(rider_get_frame_body(rider_slots[5]));
    EXPECT_GT(std::hypot(p[0] - x0, p[2] - z0), 1.0) << "the remote rider moves";
    EXPECT_GE(latest_server_tic, 256);
    // 16 tics are an eighth of a second: the client's clock must follow the server's that closely.
    EXPECT_NEAR(double(current_tic), double(latest_server_tic), 16.0);

    // The password itself never went out, nor into a message.
    for (const race_server::datagram& d : server.received())
        ASSERT_FALSE(bytes_hold(d.bytes, "hunter2"));
    for (const std::string& m : messages())
        ASSERT_EQ(m.find("hunter2"), std::string::npos) << m;
}

TEST_F(Scenario, AWrongPasswordIsRefusedAndTheClientLeaves)
{
    server.set_password("hunter2");
    server_password = "hunter3";
    connect();
    ASSERT_TRUE(run_until([] { return any_message_has("Wrong password"); }, 600)) << events();
    // The refusal is shown while the socket is still open, and the client leaves only some time
    // later; hence two separate waits.
    EXPECT_NE(server_socket, -1);
    EXPECT_TRUE(run_until([] { return server_socket == -1; }, 600)) << events();
    race_server::client_view view;
    // The view is read only if the server still knows the client, so an unfilled view is never
    // looked at.
    EXPECT_FALSE(server.client(0, &view) && view.password_ok);
}

TEST_F(Scenario, AServerOfAnotherVersionIsLeft)
{
    server.set_protocol_version(5);
    connect();
    // After a single tic the client must still be connected, which shows that the socket is closed
    // by the server's answer and not by a failed connect.
    run(1);
    ASSERT_NE(server_socket, -1);
    ASSERT_TRUE(run_until([] { return server_socket == -1; }, 600)) << events();
    EXPECT_TRUE(any_message_has("Server version does not match client version\n"));
    EXPECT_GE(server.received_count(race_server::kDisconnect), 1);
}

TEST_F(Scenario, AFullServerIsSaid)
{
    // With no room at all, even the first client is refused.
    server.set_capacity(0);
    connect();
    run(200);
    EXPECT_TRUE(any_message_has("Server is full\n"));
}

TEST_F(Scenario, TimingEchoesGiveTheOwnLag)
{
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    run(300);
    EXPECT_GE(slot_lag[own_slot], 0);
    EXPECT_LE(slot_lag[own_slot], 12) << "a loopback lag is a few tics";
    EXPECT_GT(server.sent_count(race_server::kTiming), 0);
}

TEST_F(Scenario, RecordsArriveInOrderWhateverOrderTheyCameIn)
{
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    int slot = own_slot;
    // The hand-numbered records must continue the server's own stream. Numbers below this would be
    // taken as repeats, and higher ones would wait for a gap that nothing fills.
    uint32_t s = server.next_sequence(slot);
    messages().clear();
    server.send_record_raw(slot, s + 2, race_server::kRecordChat, "third");
    server.send_record_raw(slot, s, race_server::kRecordChat, "first");
    server.send_record_raw(slot, s + 1, race_server::kRecordChat, "second");
    // The same sequence with a different text: if a repeat were handled, its text would show up in
    // the list.
    server.send_record_raw(slot, s + 1, race_server::kRecordChat, "second again");
    run(20);
    // Other messages may be captured during the run, so only the four chat texts are picked out
    // and their order compared.
    std::vector<std::string> chat;
    for (const std::string& m : messages())
        if (m == "first" || m == "second" || m == "third" || m == "second again")
            chat.push_back(m);
    EXPECT_EQ(chat, (std::vector<std::string>{"first", "second", "third"}));
    // Records from the client reach the server in order, one at a time.
    net_send_reliable(rec_chat, "a", 1);
    net_send_reliable(rec_chat, "b", 1);
    net_send_reliable(rec_chat, "c", 1);
    run(60);
    std::string got;
    for (const race_server::record& r : server.records_of(race_server::kRecordChat))
        got += r.data;
    // The joined text checks order, loss and repeats at once: "acb", "ab" or "aabc" would each
    // fail.
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(reliable_queued(), 0);
}

TEST_F(Scenario, KnockoutAndErodeCommandsSetTheRace)
{
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    server.send_knockout(own_slot, {100, 200});
    server.send_erode(own_slot, uint32_t(race_id) + 1, 500); // another race: nothing
    run(40);
    EXPECT_EQ(knockout_tics[0], 100);
    // Two values were sent, and the last one fills the remaining entries up to the sixteenth.
    EXPECT_EQ(knockout_tics[15], 200);
    // The erode for the next race number must have left the rate alone; only the one that names
    // this race sets it to 512.
    EXPECT_LE(session.erosion_rate, 0);
    server.send_erode(own_slot, uint32_t(race_id), 512);
    run(40);
    EXPECT_EQ(session.erosion_rate, 512);
    EXPECT_EQ(track_state.force_reload, 1);
}

TEST_F(Scenario, GateTimesOfOtherRidersMoveTheRunningOrder)
{
    server.add_synthetic_rider(robot(4, "Four"));
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    ASSERT_NE(rider_slots[4], nullptr);
    // Each entry is a slot, a gate and a time. Rider 4 passes gates 0 and 1, so its timing
    // position becomes 2. The entry for the client's own slot must change nothing, and the one for
    // slot 200 must do no harm.
    server.send_gate_times(own_slot, uint32_t(race_id), {{4, 0, 700}, {4, 1, 760}, {own_slot, 0, 1}, {200, 0, 5}});
    run(30);
    EXPECT_EQ(rider_get_timing_position(rider_slots[4]), 2);
    EXPECT_EQ(rider_get_gate_time(rider_slots[4], 1), 760);
    ASSERT_GT(running_count, 0);
    EXPECT_EQ(running_order[0].slot, 4);
    EXPECT_EQ(rider_get_timing_position(rider_slots[own_slot]), 0);
}

TEST_F(Scenario, ARedirectCommandMovesTheClientToTheSecondServer)
{
    race_server::test_race_server second;
    ASSERT_TRUE(second.open());
    second.set_race(default_race());
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    server.send_redirect_command(own_slot, second.address());
    run(40);
    EXPECT_TRUE(any_message_has(("Redirecting to '" + second.address() + "' in 10 seconds").c_str()));
    // The fixture doesn't know the second server, so the loop polls and advances it one tic for
    // each client tic. Its client count is part of the condition because the client is still
    // racing on the first server when the loop starts. 1800 tics are about 14 s, enough for the 10
    // s delay and a new handshake.
    for (int i = 0; i < 1800 && !(server_socket != -1 && client_state == client_racing && second.clients().size() == 1);
         ++i) {
        tic();
        second.poll();
        second.advance(1);
    }
    EXPECT_EQ(second.clients().size(), 1u) << second.events().size();
    EXPECT_EQ(client_state, client_racing);
    EXPECT_GE(server.received_count(race_server::kDisconnect), 1);
}

TEST_F(Scenario, ARedirectDatagramOnHelloIsFollowedOnlyWithTheNonce)
{
    race_server::test_race_server second;
    ASSERT_TRUE(second.open());
    second.set_race(default_race());
    server.set_redirect_on_hello(second.address(), true);
    connect();
    run(300);
    EXPECT_TRUE(second.clients().empty());
    // The same connect goes on: nothing calls connect() again, so the client must still be trying
    // when the server starts to send the redirect it accepts.
    server.set_redirect_on_hello(second.address(), false);
    for (int i = 0; i < 1500 && client_state != client_racing; ++i) {
        tic();
        second.poll();
        second.advance(1);
    }
    EXPECT_EQ(second.clients().size(), 1u);
    EXPECT_EQ(client_state, client_racing);
}

class UploadScenario : public Scenario {
protected:
    void write(const std::string& name, const std::string& data)
    {
        std::filesystem::create_directories(home / "Tarnhill" / "outgoing");
        std::ofstream(home / "Tarnhill" / "outgoing" / name, std::ios::binary) << data;
        // The index is reset after the file is written, so that the upload can find it.
        file_index_reset();
    }
};

TEST_F(UploadScenario, SendreadyCarriesTheFileAndSenddeniedStopsIt)
{
    std::string data(700, 'x');
    // Steps of 7 run through all 256 byte values in any 256 bytes, zeros and line ends included,
    // so a transfer that treats the data as text would not compare equal.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    write("times.txt", data);
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    net_start_upload("times.txt");
    run(800);
    auto ups = server.uploads();
    ASSERT_EQ(ups.size(), 1u) << events();
    EXPECT_TRUE(ups[0].finished);
    EXPECT_EQ(ups[0].name, "times.txt");
    EXPECT_EQ(ups[0].bytes, data);
    EXPECT_EQ(ups[0].parts, 3);

    // The first upload is finished by now, so the refusal meets a new request for the same file
    // and must leave no upload open.
    server.set_accept_uploads(false);
    net_start_upload("times.txt");
    run(200);
    EXPECT_TRUE(any_message_has("Send file denied"));
    EXPECT_EQ(upload_open(), 0);
}

TEST_F(Scenario, AWarmUpSendsKeepAlivesAndNoStates)
{
    race_server::race_setup race = default_race();
    race.race_state = race_server::kWarmUp;
    server.set_race(race);
    server.add_synthetic_rider(robot(1, "One"));
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    EXPECT_TRUE(race_warmup());
    EXPECT_EQ(session.history_delay_tics, 127);
    // Twelve seconds at 128 tics a second, long enough for at least one keep-alive to fall due.
    run(128 * 12);
    EXPECT_EQ(server.received_count(race_server::kState), 0);
    auto alive = server.records_of(race_server::kRecordKeepAlive);
    ASSERT_GE(alive.size(), 1u);
    EXPECT_EQ(alive[0].data, "Hello server, I'm still here!");
    EXPECT_GE(server.records_of(race_server::kRecordAlive).size(), 1u);
}

TEST_F(Scenario, ARestartBringsTheNextRaceWithItsTrackInformation)
{
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    int first = race_id;
    race_server::race_setup race = default_race();
    race.laps = 5;
    server.restart_race(race);
    // The wait needs both conditions: the race number can change before the client is racing
    // again, and the old race would satisfy the state alone.
    ASSERT_TRUE(run_until([&] { return race_id != first && client_state == client_racing; }, 2000)) << events();
    EXPECT_EQ(session.finish_laps, 5);
    EXPECT_TRUE(any_message_has("Sending restart\n"));
}

TEST_F(Scenario, FakeLagDelaysEveryDatagramAndFakeLossDropsThem)
{
    fake_lag_seconds = 0.2;
    connect();
    ASSERT_TRUE(racing_within(3000)) << events();
    run(400);
    // The echo of the client's state comes back 0.2 s late: 26 tics or more.
    EXPECT_GE(slot_lag[own_slot], 25);
    EXPECT_LE(slot_lag[own_slot], 45);
    net_client_reset_all();
    // The race hooks are installed again after the full reset, so the second connect starts with
    // them in place.
    install_net_race_hooks();

    fake_loss_percent = 100;
    // A fixed seed makes draws from rand() repeat from run to run.
    srand(7);
    connect();
    run(600);
    EXPECT_NE(client_state, client_racing);
    EXPECT_EQ(own_slot, kNoOwnSlot) << "at 100 % nearly every datagram is lost";
}

TEST_F(Scenario, LeavingSendsTheDisconnect)
{
    connect();
    ASSERT_TRUE(racing_within(1500)) << events();
    // The disconnect has to go out before net_reset(), which closes the socket. The server is then
    // polled by hand, since no further tics run to make it read the datagram.
    send_disconnect();
    net_reset();
    server.poll();
    EXPECT_GE(server.received_count(race_server::kDisconnect), 1);
    EXPECT_TRUE(server.clients().empty());
    EXPECT_EQ(server_socket, -1);
    EXPECT_EQ(own_slot, kNoOwnSlot);
}

} // namespace
