// The test race server against a bare UDP peer: the bytes of the handshake,
// the race clock's datagrams, relaying between two clients, the reliable
// stream in both directions, uploads, restarts and datagrams it must ignore.
#include "race_server.h"
#include "raw_peer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace race_server {
namespace {

constexpr int kWait = 200;   // ms a stepped test waits for an answer on loopback

// An offset equal to the size gives an empty string, and so does one past it. A missing datagram,
// which the peer reports as an empty vector, therefore fails a text comparison instead of reading
// out of range.
std::string text_from(const std::vector<uint8_t>& b, size_t at)
{
    return at <= b.size() ? std::string(b.begin() + long(at), b.end()) : std::string();
}

// The tests of the track information spell these values out again as literals, so a change here
// has to be made there too. Tests that need another race copy this one and alter a field.
race_setup test_race()
{
    race_setup race;
    race.track = "ridgeback";
    // The bytes run from 0xA0 to 0xB3, all different, so a digest that arrives shifted, cut short
    // or with its parts swapped cannot pass.
    for (int i = 0; i < 20; ++i)
        race.digest[size_t(i)] = uint8_t(0xA0 + i);
    race.length_tics = 38400;
    race.laps = 2;
    race.gate_drop_tic = 640;
    return race;
}

// Unless a test starts the server's thread, nothing happens by itself: poll() handles the
// datagrams that have arrived and advance() moves the race clock by that many tics. A test
// therefore sends, polls or advances, and only then receives. gtest builds a new fixture for each
// test, so race ids start again at 1 and the first free slot is 0.
class RaceServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test talks to a port that was
        // never opened. The race has to be in place before a peer asks for it.
        ASSERT_TRUE(server.open()) << server.error();
        server.set_race(test_race());
    }

    // Hello and accept: the peer learns its slot and session id.
    void accept(raw_peer& peer, uint32_t nonce = 77)
    {
        // The pump lets the peer run the server while it waits for an answer, since both share
        // this thread. The ASSERT below returns only from this helper: the test body goes on after
        // a failure.
        peer.pump = [this] { server.poll(); };
        ASSERT_TRUE(peer.accept(nonce));
    }

    // Through to racing: hello, client info, track ack, rider infos, race
    // start, start ack; what else came is dropped.
    void join(raw_peer& peer, const std::string& identity = "bike|a|b|c|d\n7\nRider")
    {
        peer.pump = [this] { server.poll(); };
        ASSERT_TRUE(peer.join(identity));
        // Emptying the socket here lets a test take whatever it receives next as the result of its
        // own steps.
        peer.drain();
    }

    test_race_server server;
};

// The fixed address matters to the redirect commands and to the peers, which are given only the
// port.
TEST_F(RaceServer, BindsLoopbackAtAPortTheSystemPicks)
{
    EXPECT_NE(server.port(), 0);
    EXPECT_EQ(server.address(), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(RaceServer, AcceptsAHelloWithSlotSessionAndProtocolSix)
{
    raw_peer peer(server.port());
    peer.hello(0x12345678);
    server.poll();
    // The 13 bytes are the type and three little-endian words: the slot at 1, the session id at 5
    // and the protocol version at 9.
    std::vector<uint8_t> a = peer.receive(kWait);
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(a[0], kAccept);
    EXPECT_EQ(read32(a, 1), 0u);
    // The peer copies this number into the header of its later datagrams, and the password proof
    // is computed over it.
    EXPECT_NE(read32(a, 5), 0u);
    EXPECT_EQ(read32(a, 9), 6u);
    client_view v;
    ASSERT_TRUE(server.client(0, &v));
    EXPECT_EQ(v.nonce, 0x12345678u);
    EXPECT_EQ(v.port, peer.port());
}

TEST_F(RaceServer, RepeatedHellosKeepTheSlotAndSession)
{
    raw_peer peer(server.port());
    accept(peer);
    int slot = peer.slot;
    uint32_t session = peer.session;
    // This sends the same nonce again, 77 by default, as a client does whose accept got lost. It
    // must not use up a second slot or make the first session id stale.
    accept(peer);
    EXPECT_EQ(peer.slot, slot);
    EXPECT_EQ(peer.session, session);
    EXPECT_EQ(server.clients().size(), 1u);
}

TEST_F(RaceServer, SendsTheProtocolVersionItIsToldTo)
{
    server.set_protocol_version(5);
    raw_peer peer(server.port());
    peer.hello(1);
    server.poll();
    EXPECT_EQ(read32(peer.next_of(kAccept), 9), 5u);
}

struct bad_hello {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The parameter comes in through WithParamInterface because RaceServer already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class RaceServerBadHello : public RaceServer, public ::testing::WithParamInterface<bad_hello> {};

TEST_P(RaceServerBadHello, GetsNoAnswerAndNoSlot)
{
    raw_peer peer(server.port());
    peer.send(GetParam().bytes);
    server.poll();
    // Proving silence takes the whole wait each time, so checks that expect nothing use 50 ms
    // rather than kWait.
    EXPECT_TRUE(peer.receive(50).empty());
    EXPECT_TRUE(server.clients().empty());
}

// The number that must be 43 lies at bytes 9 to 12. "short" has it right but ends there, at 13
// bytes; "not_43" has the full 21 bytes and fails on that number alone.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RaceServerBadHello,
    ::testing::Values(bad_hello{"type_only", {0}},
                      bad_hello{"short", {0, 0, 0, 0, 0, 0, 0, 0, 0, 43, 0, 0, 0}},
                      bad_hello{"not_43", {0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<bad_hello>& info) { return std::string(info.param.name); });

TEST_F(RaceServer, AClientBeyondTheCapacityHearsTheServerIsFull)
{
    server.set_capacity(1);
    raw_peer first(server.port()), second(server.port());
    accept(first);
    second.hello(5);
    server.poll();
    // The refusal is the bare type byte: the refused peer has neither slot nor session that could
    // be told.
    EXPECT_EQ(second.receive(kWait), std::vector<uint8_t>{kServerFull});
    EXPECT_EQ(server.clients().size(), 1u);
}

TEST_F(RaceServer, SlotsSkipTheMadeUpRiders)
{
    // Slot 0 is what the first client would otherwise get, so taking it forces the server to look
    // further.
    synthetic_rider s;
    s.slot = 0;
    server.add_synthetic_rider(s);
    raw_peer peer(server.port());
    accept(peer);
    EXPECT_EQ(peer.slot, 1);
}

TEST_F(RaceServer, RedirectsAHelloWithItsNonce)
{
    server.set_redirect_on_hello("127.0.0.1:19801");
    raw_peer peer(server.port());
    peer.hello(0xCAFEF00D);
    server.poll();
    std::vector<uint8_t> r = peer.receive(kWait);
    ASSERT_GE(r.size(), 5u);
    // The nonce at byte 1 ties the redirect to the hello that caused it; the new address follows
    // as plain text up to the end of the datagram.
    EXPECT_EQ(r[0], kRedirect);
    EXPECT_EQ(read32(r, 1), 0xCAFEF00Du);
    EXPECT_EQ(text_from(r, 5), "127.0.0.1:19801");
    // A redirected client is not kept, so it holds no slot here.
    EXPECT_TRUE(server.clients().empty());

    // With true as second argument the server spoils the nonce: 0xCAFEF00D comes back as
    // 0xCAFEF00C. This gives client tests a redirect that does not belong to their hello.
    server.set_redirect_on_hello("elsewhere", true);
    peer.hello(0xCAFEF00D);
    server.poll();
    r = peer.receive(kWait);
    EXPECT_EQ(read32(r, 1), 0xCAFEF00Cu);
}

TEST_F(RaceServer, TrackInformationCarriesTheRaceAndTheDigestInTwoParts)
{
    raw_peer peer(server.port());
    accept(peer);
    peer.client_info(0, 77, "bike|a|b|c|d\n7\nRider");
    server.poll();
    std::vector<uint8_t> t = peer.next_of(kTrackInfo);
    // The fixed part is 1 type byte, four words of 4 bytes and 20 digest bytes, 37 in all. The 9
    // letters of "ridgeback" follow without a terminating zero.
    ASSERT_EQ(t.size(), 37u + 9);
    EXPECT_EQ(read32(t, 1), 1u);       // race id
    EXPECT_EQ(read32(t, 5), 38400u);   // length in tics
    EXPECT_EQ(read32(t, 9), 2u);       // laps
    EXPECT_EQ(read32(t, 13), 640u);    // gate drop
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(t[size_t(17 + i)], 0xA0 + i) << i;
    EXPECT_EQ(text_from(t, 37), "ridgeback");
    client_view v;
    ASSERT_TRUE(server.client(peer.slot, &v));
    EXPECT_EQ(v.identity, "bike|a|b|c|d\n7\nRider");
}

struct proof_case {
    const char* name;
    std::string expected;   // the server's password
    std::string given;      // what the client proves
    bool accepted;
};

// Each case runs the handshake up to the client information, where the server either sends the
// track or complains.
class RaceServerPassword : public RaceServer, public ::testing::WithParamInterface<proof_case> {};

TEST_P(RaceServerPassword, ChecksTheProofAgainstTheSessionId)
{
    // The password has to be set before the client information arrives, because the proof is
    // judged when that datagram is handled.
    server.set_password(GetParam().expected);
    raw_peer peer(server.port());
    accept(peer);
    peer.client_info(password_proof(GetParam().given, peer.session), 77, "id");
    server.poll();
    // Taking the very next datagram, not the next of some type, shows that a refused client is not
    // sent the track first.
    std::vector<uint8_t> b = peer.receive(kWait);
    ASSERT_FALSE(b.empty());
    if (GetParam().accepted) {
        EXPECT_EQ(b[0], kTrackInfo);
    } else {
        EXPECT_EQ(b[0], kServerText);
        EXPECT_EQ(text_from(b, 1), "Wrong password\n");
    }
    // A client with a wrong proof keeps its slot; only password_ok tells the two apart.
    client_view v;
    ASSERT_TRUE(server.client(peer.slot, &v));
    EXPECT_EQ(v.password_ok, GetParam().accepted);
}

// In "missing" the client proves an empty password, for which password_proof returns 0. In
// "none_needed" the server has no password and takes a proof it could not have matched.
INSTANTIATE_TEST_SUITE_P(
    Proofs, RaceServerPassword,
    ::testing::Values(proof_case{"right", "hunter2", "hunter2", true},
                      proof_case{"wrong", "hunter2", "hunter3", false},
                      proof_case{"missing", "hunter2", "", false},
                      proof_case{"none_needed", "", "anything", true}),
    [](const ::testing::TestParamInfo<proof_case>& info) { return std::string(info.param.name); });

TEST_F(RaceServer, AProofForAnotherSessionIsRefused)
{
    server.set_password("pw");
    raw_peer peer(server.port());
    accept(peer);
    // The password is right but the proof is made for the next session id, so a proof seen in one
    // session is of no use in another.
    peer.client_info(password_proof("pw", peer.session + 1), 77, "id");
    server.poll();
    // 16 bytes are the type and the 15 characters of "Wrong password\n".
    EXPECT_EQ(peer.next_of(kServerText).size(), 16u);
}

TEST_F(RaceServer, TellsTheOtherRidersInSlotOrderThenStartsTheRace)
{
    // Slot 9 is added before slot 5, so the order asserted below can only come from sorting by
    // slot, not from the order of adding.
    for (int slot : {9, 5}) {
        synthetic_rider s;
        s.slot = slot;
        s.identity = "made|up|rider|at|" + std::to_string(slot) + "\n" + std::to_string(slot) + "\nBot";
        server.add_synthetic_rider(s);
    }
    raw_peer peer(server.port());
    accept(peer);
    peer.client_info(0, 77, "own|identity|x|y|z\n1\nMe");
    server.poll();
    uint32_t race = read32(peer.next_of(kTrackInfo), 1);
    peer.ack_of(kTrackAck, race);
    server.poll();
    // Declarators in one declaration are initialised from left to right, so r5 really takes the
    // first rider datagram and r9 the second.
    std::vector<uint8_t> r5 = peer.next_of(kRiderInfo), r9 = peer.next_of(kRiderInfo);
    EXPECT_EQ(read32(r5, 1), race);
    EXPECT_EQ(read32(r5, 5), 5u);
    EXPECT_EQ(text_from(r5, 9), "made|up|rider|at|5\n5\nBot");
    EXPECT_EQ(read32(r9, 5), 9u);

    // A bike ack short of the highest slot gets the rest again.
    peer.bike_ack(race, 5);
    server.poll();
    // The acknowledgement of 5 confirms that rider, so only slot 9 is sent again and then nothing
    // more.
    std::vector<uint8_t> again = peer.receive(kWait);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0], kRiderInfo);
    EXPECT_EQ(read32(again, 5), 9u);
    EXPECT_TRUE(peer.receive(50).empty());

    // Slot 9 is the highest there is, so this acknowledgement completes the list and lets the
    // server go on to the race start.
    peer.bike_ack(race, 9);
    server.poll();
    std::vector<uint8_t> start = peer.next_of(kRaceStart);
    EXPECT_EQ(read32(start, 1), race);
    EXPECT_EQ(read32(start, 5), 0u);
    // The race start hands the client its own identity, which the rider datagrams left out.
    EXPECT_EQ(text_from(start, 9), "own|identity|x|y|z\n1\nMe");
}

TEST_F(RaceServer, StartsAtOnceWhenNoOtherRiderIsThereAndAnnouncesAWarmUp)
{
    race_setup warm = test_race();
    warm.race_state = kWarmUp;
    server.set_race(warm);
    raw_peer peer(server.port());
    accept(peer);
    peer.client_info(0, 77, "id");
    server.poll();
    peer.ack_of(kTrackAck, read32(peer.next_of(kTrackInfo), 1));
    server.poll();
    // Taking the next datagram whatever its type proves that no rider information was sent and no
    // bike acknowledgement was needed.
    std::vector<uint8_t> start = peer.receive(kWait);
    ASSERT_GE(start.size(), 9u);
    EXPECT_EQ(start[0], kRaceStart);
    // In the test above, where race_state was left alone, this word is 0.
    EXPECT_EQ(read32(start, 5), 160u);
}

TEST_F(RaceServer, ARacingClientGetsTimingAndStatesEveryFourthTic)
{
    synthetic_rider s;
    s.slot = 3;
    s.lag = 6;
    // Each byte depends on both the tic and its place, so a frame made for another tic or copied
    // with an offset shows up in the checks below.
    s.frame = [](uint32_t tic, uint8_t frame[kFrameBytes]) {
        for (int i = 0; i < kFrameBytes; ++i)
            frame[i] = uint8_t(tic + i);
    };
    server.add_synthetic_rider(s);
    raw_peer peer(server.port());
    join(peer);
    // The start acknowledgement got a timing datagram at once (drained);
    // now the clock runs.
    server.advance(32);
    std::vector<std::vector<uint8_t>> got = peer.drain();
    int states = 0, timings = 0;
    for (const std::vector<uint8_t>& b : got) {
        if (b[0] == kState) {
            ++states;
            // The header is 17 bytes. An entry holds the slot in 2 bytes, the lag in 2 and the tic
            // in 4, so the frame of the first entry starts at 17 + 8 = 25.
            ASSERT_EQ(b.size(), 17u + kEntryBytes);
            uint32_t server_tic = read32(b, 5);
            EXPECT_EQ(server_tic % 4, 0u);
            EXPECT_EQ(read32(b, 13), 1u);                        // one entry
            // The shift binds tighter than the bitwise or, so this is low byte | (high byte << 8).
            EXPECT_EQ(b[17] | b[18] << 8, 3);                    // slot
            EXPECT_EQ(b[19] | b[20] << 8, 6);                    // lag
            EXPECT_EQ(read32(b, 21), server_tic);                // its tic
            // Both sides are cut to 8 bits, so the comparison also holds once the tic has passed
            // 255.
            EXPECT_EQ(b[25], uint8_t(server_tic));               // frame byte 0
            EXPECT_EQ(b[25 + 38], uint8_t(server_tic + 38));     // frame byte 38
        } else if (b[0] == kTiming) {
            ++timings;
            EXPECT_EQ(b.size(), 13u);
        }
    }
    // 32 tics hold 32 / 4 = 8 multiples of 4 and one multiple of 32, wherever the clock stood
    // after joining.
    EXPECT_EQ(states, 8);
    EXPECT_EQ(timings, 1);
}

TEST_F(RaceServer, TimingEchoesTheClientsLastTic)
{
    raw_peer peer(server.port());
    join(peer);
    // The arguments after the race id are the last server tic the client saw, the client's own
    // tic, and the byte its frame is filled with.
    peer.state(server.race_id(), 10, 4321, 0x55);
    // The state has to be taken in before the clock runs, or the timing datagram would still echo
    // the older tic.
    server.poll();
    server.advance(32);
    std::vector<uint8_t> t = peer.next_of(kTiming);
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(read32(t, 1), server.race_id());
    EXPECT_EQ(read32(t, 5) % 32, 0u);   // on the timing interval of the race clock
    EXPECT_LE(read32(t, 5), server.tic());
    EXPECT_EQ(read32(t, 9), 4321u);
}

TEST_F(RaceServer, WithoutOtherRidersAStateUpdateOfNoEntriesMovesTheClock)
{
    raw_peer peer(server.port());
    join(peer);
    server.advance(4);
    std::vector<uint8_t> b = peer.next_of(kState);
    // The update is the bare 17-byte header with an entry count of 0. It still carries the
    // server's tic, which is what the client needs from it.
    ASSERT_EQ(b.size(), 17u);
    EXPECT_EQ(read32(b, 13), 0u);
}

TEST_F(RaceServer, ManyRidersSpreadOverDatagramsAClientReadsWhole)
{
    // These are the 50 slots from 10 to 59, too many for one datagram of the size a client reads.
    for (int slot = 10; slot < 60; ++slot) {
        synthetic_rider s;
        s.slot = slot;
        server.add_synthetic_rider(s);
    }
    raw_peer peer(server.port());
    join(peer);
    server.advance(4);
    std::set<int> slots;
    for (const std::vector<uint8_t>& b : peer.drain()) {
        if (b[0] != kState)
            continue;
        EXPECT_LE(b.size(), size_t(kClientReceiveBytes));
        uint32_t n = read32(b, 13);
        // The length must match the count exactly: an entry cut in two at the end of a datagram
        // fails here, before the loop below reads it.
        ASSERT_EQ(b.size(), 17u + n * kEntryBytes);
        for (uint32_t i = 0; i < n; ++i)
            slots.insert(b[17 + i * kEntryBytes] | b[18 + i * kEntryBytes] << 8);
    }
    // Fifty different slots with 10 as the lowest and 59 as the highest can only be the whole
    // range, so no rider was lost in the split.
    EXPECT_EQ(slots.size(), 50u);
    EXPECT_EQ(*slots.begin(), 10);
    EXPECT_EQ(*slots.rbegin(), 59);
}

TEST_F(RaceServer, TheMadeUpRiderMovesOnItsCircle)
{
    synthetic_rider s;
    s.slot = 4;
    server.add_synthetic_rider(s);
    raw_peer peer(server.port());
    join(peer);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 2; ++i) {
        // Of the many updates in these 256 tics only the last is kept, so the two frames compared
        // lie 256 tics apart.
        server.advance(256);
        std::vector<uint8_t> last;
        for (const std::vector<uint8_t>& b : peer.drain())
            if (b[0] == kState)
                last = b;
        ASSERT_EQ(last.size(), 17u + kEntryBytes);
        frames.emplace_back(last.begin() + 25, last.end());
    }
    // Only the first 9 bytes are compared, so the rest of the frame may stay the same while the
    // rider moves.
    EXPECT_NE(std::vector<uint8_t>(frames[0].begin(), frames[0].begin() + 9),
              std::vector<uint8_t>(frames[1].begin(), frames[1].begin() + 9));
    EXPECT_EQ(frames[0][36], 1);   // status: first gear
}

TEST_F(RaceServer, HoldsTheTrackUntilEnoughClientsJoinedThenRelaysTheirStates)
{
    // This has to be set before a sends its client information, or the server would send a the
    // track at once.
    server.set_wait_for_clients(2);
    raw_peer a(server.port()), b(server.port());
    accept(a);
    a.client_info(0, 77, "A|||\n1\nAnn");
    server.poll();
    // The client was accepted and its information taken in; only the answer is held back.
    EXPECT_TRUE(a.next_of(kTrackInfo).empty());
    join(b, "B|||\n2\nBob");
    // Joining b released a's track information too.
    std::vector<uint8_t> info = a.next_of(kTrackInfo);
    ASSERT_FALSE(info.empty());
    uint32_t race = read32(info, 1);
    a.ack_of(kTrackAck, race);
    server.poll();
    std::vector<uint8_t> rider = a.next_of(kRiderInfo);
    EXPECT_EQ(read32(rider, 5), uint32_t(b.slot));
    EXPECT_EQ(text_from(rider, 9), "B|||\n2\nBob");
    a.bike_ack(race, b.slot);
    server.poll();
    EXPECT_EQ(text_from(a.next_of(kRaceStart), 9), "A|||\n1\nAnn");
    // The server relays to a client only once it is racing, so a has to finish the handshake that
    // join() did for b.
    a.ack_of(kStartAck, race);
    server.poll();
    a.drain();
    b.drain();

    a.state(race, 5, 900, 0x3C);
    server.poll();
    // The update goes out on the next multiple of 4 after the state was polled in; advancing first
    // would send b an update without a's entry.
    server.advance(4);
    std::vector<uint8_t> to_b = b.next_of(kState);
    ASSERT_EQ(to_b.size(), 17u + kEntryBytes);
    EXPECT_EQ(to_b[17] | to_b[18] << 8, a.slot);
    // The entry carries the sender's own tic, 900, not the server's.
    EXPECT_EQ(read32(to_b, 21), 900u);
    for (int i = 0; i < kFrameBytes; ++i)
        EXPECT_EQ(to_b[size_t(25 + i)], 0x3C) << i;
    // a hears no echo of itself: b has sent no state yet.
    std::vector<uint8_t> to_a = a.next_of(kState);
    EXPECT_EQ(read32(to_a, 13), 0u);
    client_view v;
    ASSERT_TRUE(server.client(a.slot, &v));
    EXPECT_EQ(v.states, 1);
    EXPECT_EQ(v.last_state_tic, 900u);
    EXPECT_EQ(v.last_server_tic_seen, 5u);
}

TEST_F(RaceServer, WithRelayOffAClientsStateStaysWithTheServer)
{
    server.set_relay(false);
    raw_peer a(server.port()), b(server.port());
    // Both clients are racing, so only the relay setting can keep a's entry out of b's update.
    join(a);
    join(b);
    a.state(server.race_id(), 5, 900, 1);
    server.poll();
    server.advance(4);
    EXPECT_EQ(read32(b.next_of(kState), 13), 0u);
}

TEST_F(RaceServer, AcknowledgesRecordsAtOnceAndHandsThemOnInOrder)
{
    raw_peer peer(server.port());
    join(peer);
    // Record 1 comes before record 0, and 0 comes twice. The server has to hold 1 back until 0 is
    // there and keep the first text it got for 0.
    peer.reliable(1, kRecordChat, "second\n");
    peer.reliable(0, kRecordChat, "first\n");
    peer.reliable(0, kRecordChat, "first again\n");
    peer.reliable(2, kRecordChat, "third\n");
    server.poll();
    std::vector<uint32_t> acks;
    for (const std::vector<uint8_t>& b : peer.drain()) {
        ASSERT_EQ(b[0], kAck);
        ASSERT_EQ(b.size(), 5u);
        acks.push_back(read32(b, 1));
    }
    // Acknowledgements follow arrival, not sequence. The repeated 0 is acknowledged again because
    // the sender may have missed the first answer and would otherwise go on resending.
    EXPECT_EQ(acks, (std::vector<uint32_t>{1, 0, 0, 2}));
    std::vector<record> got = server.records_of(kRecordChat);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data, "first\n");
    EXPECT_EQ(got[1].data, "second\n");
    EXPECT_EQ(got[2].data, "third\n");
    EXPECT_EQ(got[2].sequence, 2u);
    EXPECT_EQ(got[0].slot, peer.slot);
}

TEST_F(RaceServer, SendsOneRecordAtATimeAndResendsItEveryHalfSecond)
{
    raw_peer peer(server.port());
    join(peer);
    server.send_chat(peer.slot, "one");
    server.send_command(peer.slot, "no_arcade");
    server.send_keepalive_request(peer.slot);
    std::vector<std::vector<uint8_t>> first = peer.drain();
    // All three records are queued, but the second waits until the first is acknowledged.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0], kReliable);
    EXPECT_EQ(read32(first[0], 1), 0u);
    EXPECT_EQ(first[0][5], kRecordChat);
    EXPECT_EQ(text_from(first[0], 6), "one");

    // The resend is due after 64 tics: nothing at 63, and one tic more brings the same bytes with
    // the same sequence number.
    server.advance(63);
    for (const std::vector<uint8_t>& b : peer.drain())
        EXPECT_NE(b[0], kReliable);
    server.advance(1);
    std::vector<uint8_t> resent = peer.next_of(kReliable);
    EXPECT_EQ(resent, first[0]);

    peer.ack_of(kAck, 0);
    server.poll();
    std::vector<uint8_t> second = peer.next_of(kReliable);
    EXPECT_EQ(read32(second, 1), 1u);
    EXPECT_EQ(second[5], kRecordCommand);
    EXPECT_EQ(text_from(second, 6), "no_arcade");
    // An acknowledgement of anything but the first record is ignored.
    peer.ack_of(kAck, 2);
    server.poll();
    EXPECT_TRUE(peer.next_of(kReliable).empty());
    peer.ack_of(kAck, 1);
    server.poll();
    std::vector<uint8_t> third = peer.next_of(kReliable);
    // A record starts with the type, a 4-byte sequence number and its kind, 6 bytes; this one
    // carries no data after them.
    ASSERT_EQ(third.size(), 6u);
    EXPECT_EQ(third[5], kRecordKeepAlive);
    EXPECT_EQ(server.next_sequence(peer.slot), 3u);
}

TEST_F(RaceServer, SendsARecordWithTheSequenceNumberGiven)
{
    raw_peer peer(server.port());
    join(peer);
    server.send_record_raw(peer.slot, 7, kRecordChat, "late");
    std::vector<uint8_t> b = peer.next_of(kReliable);
    EXPECT_EQ(read32(b, 1), 7u);
    EXPECT_EQ(text_from(b, 6), "late");
    // The given number bypasses the server's own count, so the next ordinary record still gets 0.
    // A test can thus leave a gap in the sequence on purpose.
    EXPECT_EQ(server.next_sequence(peer.slot), 0u);
}

// The cases are built when the tests are registered, before any fixture exists, so the call is
// stored as a function that is later given the server and the slot.
struct command_case {
    const char* name;
    std::function<void(test_race_server&, int)> send;
    std::string text;
};

class RaceServerCommands : public RaceServer, public ::testing::WithParamInterface<command_case> {};

TEST_P(RaceServerCommands, GoOutAsTextRecords)
{
    raw_peer peer(server.port());
    join(peer);
    GetParam().send(server, peer.slot);
    std::vector<uint8_t> b = peer.next_of(kReliable);
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(b[5], kRecordCommand);
    EXPECT_EQ(text_from(b, 6), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RaceServerCommands,
    ::testing::Values(
        command_case{"knockout", [](test_race_server& s, int slot) { s.send_knockout(slot, {100, 200}); },
                     "knockout 100 200"},
        command_case{"erode", [](test_race_server& s, int slot) { s.send_erode(slot, 12, 3); }, "erode 12 3"},
        command_case{"redirect",
                     [](test_race_server& s, int slot) { s.send_redirect_command(slot, "127.0.0.1:4000"); },
                     "redirect 127.0.0.1:4000"},
        command_case{"sendready", [](test_race_server& s, int slot) { s.send_ready(slot); }, "sendready"},
        command_case{"senddenied", [](test_race_server& s, int slot) { s.send_denied(slot); }, "senddenied"}),
    [](const ::testing::TestParamInfo<command_case>& info) { return std::string(info.param.name); });

TEST_F(RaceServer, GateTimesAndErosionCarryTheRaceIdFirst)
{
    raw_peer peer(server.port());
    join(peer);
    server.send_gate_times(peer.slot, 4, {{2, 10, 500}, {3, 11, 600}});
    std::vector<uint8_t> g = peer.next_of(kReliable);
    // After the 6 bytes of the record come the race id and the count, 8 bytes, then 12 for each of
    // the two times. The second time starts at 14 + 12 = 26, so its last word lies at 34.
    ASSERT_EQ(g.size(), 6u + 8 + 24);
    EXPECT_EQ(g[5], kRecordGateTimes);
    EXPECT_EQ(read32(g, 6), 4u);
    EXPECT_EQ(read32(g, 10), 2u);
    EXPECT_EQ(read32(g, 14), 2u);
    EXPECT_EQ(read32(g, 18), 10u);
    EXPECT_EQ(read32(g, 22), 500u);
    EXPECT_EQ(read32(g, 34), 600u);
    // Without this acknowledgement the erosion record would stay queued behind the gate times.
    peer.ack_of(kAck, 0);
    server.poll();
    server.send_erosion(peer.slot, 4, "ERODE");
    std::vector<uint8_t> e = peer.next_of(kReliable);
    EXPECT_EQ(e[5], kRecordErosion);
    EXPECT_EQ(read32(e, 6), 4u);
    EXPECT_EQ(text_from(e, 10), "ERODE");
}

TEST_F(RaceServer, RelaysChatGateTimesErosionAndScriptMessagesToTheOthers)
{
    raw_peer a(server.port()), b(server.port());
    join(a);
    join(b);
    uint32_t race = server.race_id();
    // A client sends only race id, gate and time, 12 bytes. The server adds a count of 1 and the
    // sender's slot before passing it on, which makes the 20 bytes expected below.
    std::vector<uint8_t> gate;
    le32(gate, race);
    le32(gate, 5);
    le32(gate, 2048);
    a.reliable(0, kRecordGateTimes, std::string(gate.begin(), gate.end()));
    server.poll();
    std::vector<uint8_t> r = b.next_of(kReliable);
    ASSERT_EQ(r.size(), 6u + 20);
    EXPECT_EQ(r[5], kRecordGateTimes);
    EXPECT_EQ(read32(r, 6), race);
    EXPECT_EQ(read32(r, 10), 1u);
    EXPECT_EQ(read32(r, 14), uint32_t(a.slot));
    EXPECT_EQ(read32(r, 18), 5u);
    EXPECT_EQ(read32(r, 22), 2048u);
    // The sender itself gets no copy.
    EXPECT_TRUE(a.next_of(kReliable).empty());

    // Each relayed record has to be acknowledged by b, or the server would hold the next one back.
    b.ack_of(kAck, read32(r, 1));
    a.reliable(1, kRecordChat, "hi all\n");
    server.poll();
    r = b.next_of(kReliable);
    EXPECT_EQ(r[5], kRecordChat);
    EXPECT_EQ(text_from(r, 6), "hi all\n");

    b.ack_of(kAck, read32(r, 1));
    a.reliable(2, kRecordScript, std::to_string(race) + " lap done");
    server.poll();
    r = b.next_of(kReliable);
    EXPECT_EQ(r[5], kRecordScript);
    EXPECT_EQ(text_from(r, 6), std::to_string(race) + " lap done");
}

TEST_F(RaceServer, AnswersAKeepAliveByAskingBack)
{
    raw_peer peer(server.port());
    join(peer);
    peer.reliable(0, kRecordKeepAlive, "Hello server, I'm still here!");
    server.poll();
    EXPECT_EQ(read32(peer.next_of(kAck), 1), 0u);
    // The request back carries no text; the client's reply to it comes as a record of another
    // kind, checked below.
    std::vector<uint8_t> ask = peer.next_of(kReliable);
    ASSERT_EQ(ask.size(), 6u);
    EXPECT_EQ(ask[5], kRecordKeepAlive);
    peer.reliable(1, kRecordAlive, "Roger that!  Still alive!");
    server.poll();
    ASSERT_EQ(server.records_of(kRecordAlive).size(), 1u);
    EXPECT_EQ(server.records_of(kRecordAlive)[0].data, "Roger that!  Still alive!");
}

TEST_F(RaceServer, TakesAnUploadAfterSayingItIsReady)
{
    raw_peer peer(server.port());
    join(peer);
    peer.reliable(0, kRecordCommand, "sendfile");
    server.poll();
    std::vector<uint8_t> ready = peer.next_of(kReliable);
    EXPECT_EQ(text_from(ready, 6), "sendready");
    // The bytes are i * 13 modulo 256, with a zero at 0 and again at 256, the first byte of the
    // second part. A server that treated the data as a zero-terminated string would lose it.
    std::string blob(300, '\0');
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 13);
    // The 300 bytes go as 256 and 44. The parts carry no offset, so the order of the sequence
    // numbers is what puts them together.
    peer.reliable(1, kRecordCommand, "sendpart -" + blob.substr(0, 256));
    peer.reliable(2, kRecordCommand, "sendpart -" + blob.substr(256));
    // The name comes last and marks the upload as finished.
    peer.reliable(3, kRecordCommand, "namefile lap.tqdemo");
    server.poll();
    std::vector<upload> ups = server.uploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_TRUE(ups[0].finished);
    EXPECT_EQ(ups[0].name, "lap.tqdemo");
    EXPECT_EQ(ups[0].bytes, blob);
    EXPECT_EQ(ups[0].parts, 2);
    EXPECT_EQ(ups[0].slot, peer.slot);
}

TEST_F(RaceServer, DeniesAnUploadWhenToldTo)
{
    server.set_accept_uploads(false);
    raw_peer peer(server.port());
    join(peer);
    peer.reliable(0, kRecordCommand, "sendfile");
    server.poll();
    EXPECT_EQ(text_from(peer.next_of(kReliable), 6), "senddenied");
    // A client that sends a part despite the refusal must not start an upload by it.
    peer.reliable(1, kRecordCommand, "sendpart -data");
    server.poll();
    EXPECT_TRUE(server.uploads().empty());
}

TEST_F(RaceServer, RestartsTheRaceWithANewIdAndNewTrackInformation)
{
    raw_peer peer(server.port());
    join(peer);
    uint32_t old = server.race_id();
    race_setup next = test_race();
    next.track = "other";
    server.restart_race(next);
    // Setting the new race sends nothing that this test relies on; the clock has to move for the
    // restart to be due.
    server.advance(1);
    std::vector<uint8_t> r = peer.next_of(kRestart);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(read32(r, 1), old + 1);
    // Until acknowledged the restart goes again every second.
    server.advance(kTicsPerSecond);
    EXPECT_FALSE(peer.next_of(kRestart).empty());
    // The client answers with the same datagram type and the new race id, which takes it back to
    // the track information step of the handshake.
    peer.ack_of(kRestart, old + 1);
    server.poll();
    std::vector<uint8_t> t = peer.next_of(kTrackInfo);
    EXPECT_EQ(read32(t, 1), old + 1);
    EXPECT_EQ(text_from(t, 37), "other");
    // A full resend interval without another restart shows that the acknowledgement ended the
    // repeats.
    server.advance(kTicsPerSecond);
    EXPECT_TRUE(peer.next_of(kRestart).empty());
}

TEST_F(RaceServer, ARestartRequestRestartsOnlyWhenSetTo)
{
    raw_peer peer(server.port());
    join(peer);
    peer.ack_of(kRestartRequest, 1);
    server.poll();
    EXPECT_EQ(server.race_id(), 1u);
    server.set_restart_on_request(true);
    peer.ack_of(kRestartRequest, 1);
    server.poll();
    EXPECT_EQ(server.race_id(), 2u);
    client_view v;
    ASSERT_TRUE(server.client(peer.slot, &v));
    // The request that was not acted on is counted as well.
    EXPECT_EQ(v.restart_requests, 2);
}

TEST_F(RaceServer, ADisconnectIsAnsweredAndForgetsTheClient)
{
    raw_peer peer(server.port());
    join(peer);
    peer.send(peer.header(kDisconnect));
    server.poll();
    EXPECT_EQ(peer.next_of(kDisconnect), std::vector<uint8_t>{kDisconnect});
    EXPECT_TRUE(server.clients().empty());
}

TEST_F(RaceServer, IgnoresDatagramsWithAnotherSessionOrFromStrangers)
{
    raw_peer peer(server.port()), stranger(server.port());
    join(peer);
    // The stranger copies slot and session correctly but sends from its own port, so only the
    // sender's address can give it away.
    stranger.slot = peer.slot;
    stranger.session = peer.session;
    stranger.send(stranger.header(kDisconnect));
    uint32_t session = peer.session;
    // Here the address is right and the session is wrong, the opposite case.
    peer.session = session + 1;
    peer.send(peer.header(kDisconnect));
    server.poll();
    EXPECT_TRUE(peer.receive(50).empty());
    EXPECT_TRUE(stranger.receive(50).empty());
    // Had either disconnect been accepted, the client would be gone.
    EXPECT_EQ(server.clients().size(), 1u);
}

TEST_F(RaceServer, ShortAndOddDatagramsOfEveryTypeAreDroppedQuietly)
{
    raw_peer peer(server.port());
    join(peer);
    // Every type byte with each length up to the longest fixed datagram,
    // the slot and session right where they fit: nothing may break, and the
    // client stays.
    for (int type = 0; type < 32; ++type) {
        // A disconnect with a right header would remove the client, as it should, and spoil the
        // check at the end.
        if (type == kDisconnect || type == kHello || type == kRestartRequest)
            continue;
        for (size_t n = 1; n < 64; ++n) {
            std::vector<uint8_t> b = peer.header(uint8_t(type));
            // Below 9 bytes this cuts into the type, slot and session; above that it adds 0xFF, so
            // counts and sequence numbers read as their largest value.
            b.resize(n, 0xFF);
            peer.send(b);
        }
        server.poll();   // a type at a time, within the socket's buffer
        peer.drain();
    }
    EXPECT_EQ(server.clients().size(), 1u);
    // Sequence 0xFFFFFFFF is taken for a repeat: no record was handed on.
    EXPECT_TRUE(server.records().empty());
    // 32 types less the 3 left out, at 63 lengths each, make 1827 datagrams. The log keeps dropped
    // ones too, and those of the handshake come on top.
    EXPECT_GE(server.received().size(), 29u * 63u);
}

TEST_F(RaceServer, RunsOnItsOwnThreadAtTheWallClock)
{
    raw_peer peer(server.port());
    // From here the server's thread does the polling, so the peer gets no pump and simply waits
    // longer for its answers.
    server.start();
    peer.wait_ms = 2000;
    ASSERT_TRUE(peer.join("id"));
    // A quarter of a second of race gives about 8 state updates.
    int states = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < end)
        for (const std::vector<uint8_t>& b : peer.drain())
            states += b[0] == kState;
    EXPECT_TRUE(server.wait_until([](test_race_server& s) { return s.tic() >= 32; }, 5));
    server.stop();
    // The bounds are wide because a busy machine may run the thread late or deliver updates in
    // bursts; they only rule out a clock that stands still or races.
    EXPECT_GE(states, 3);
    EXPECT_LE(states, 40);
}

} // namespace
} // namespace race_server
