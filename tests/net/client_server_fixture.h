// The client against the test race server on 127.0.0.1, both stepped in
// one thread: each tic the client steps (receiving, sending, resending),
// the race tic runs once the server's clock has arrived, and the server
// handles what came in and moves its race clock. The default track is
// loaded headless through the real track loading, as the race tests do.
#pragma once
#include "client_fixture.h"
#include "race_server.h"

#include "race/race_rules.h"
#include "replay/replay_services.h"
#include "riders/lap_timing.h"

namespace net_test {

// The default track's digest as track loading computes it, taken once.
inline const uint8_t* default_track_digest()
{
    static uint8_t digest[20];
    static bool known = false;
    if (!known) {
        load_track(nullptr, 0, 0, 0, 1, 0);
        memcpy(digest, track_state.track_digest, 20);
        known = true;
    }
    return digest;
}

class ServerFixture : public race_test::RaceFixture {
protected:
    race_server::test_race_server server;
    double clock = 1.0;

    void SetUp() override
    {
        race_test::RaceFixture::SetUp();
        net_client_reset_all();
        // Messages of the client and of the track loading alike.
        core_hooks c = {};
        c.show_message = race_test::capture;
        set_core_hooks(&c);
        install_replay_services();
        install_race_rules();
        install_net_race_hooks();
        ASSERT_TRUE(server.open()) << server.error();
        race_server::race_setup race = default_race();
        server.set_race(race);
    }

    void TearDown() override
    {
        net_client_reset_all();
        race_test::RaceFixture::TearDown();
    }

    race_server::race_setup default_race()
    {
        race_server::race_setup race;
        race.track = "tracks/ridgeback";
        memcpy(race.digest.data(), default_track_digest(), 20);
        race.laps = 3;
        race.gate_drop_tic = 640;
        return race;
    }

    static race_server::synthetic_rider robot(int slot, const char* name)
    {
        race_server::synthetic_rider r;
        r.slot = slot;
        r.identity = std::string("cr125(2006)||||\n") + std::to_string(slot + 10) + "\n" + name;
        r.lag = 6;
        return r;
    }

    void connect()
    {
        static std::string target;
        target = server.address();
        connect_target = target.c_str();
    }

    // One tic of client, race and server.
    void tic()
    {
        net_client_step(clock);
        if (track_state.loaded && (!race_online() || server_tic_estimate > 0))
            simulate_tick();
        server.poll();
        server.advance(1);
        clock += seconds_per_tic;
    }

    // Runs tics until the condition holds or the tics run out.
    bool run_until(const std::function<bool()>& done, int most_tics)
    {
        for (int i = 0; i < most_tics; ++i) {
            if (done())
                return true;
            tic();
        }
        return done();
    }

    void run(int tics)
    {
        for (int i = 0; i < tics; ++i)
            tic();
    }

    bool racing_within(int tics)
    {
        return run_until([] { return client_state == client_racing; }, tics);
    }

    std::string events()
    {
        std::string all;
        for (const std::string& e : server.events())
            all += e + "\n";
        return all;
    }
};

} // namespace net_test
