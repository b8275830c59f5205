// tq_race_server: the test race server as a program of its own, for tests
// that race game processes through it. It prints the port it listens on
// (one decimal line on standard output) as soon as it is bound, runs on its
// own clock and ends with status 0 on SIGTERM or SIGINT, after --seconds, or
// (with --exit-when-empty) once every client that came has left.
//
//   tq_race_server [--port N] [--password TEXT] [--track FOLDER]
//                  [--digest 40-HEX-DIGITS | --data DIR] [--laps N] [--length-tics N]
//                  [--gate-drop TIC] [--warmup] [--riders N] [--clients N]
//                  [--protocol V] [--restart-on-request] [--seconds S]
//                  [--exit-when-empty] [--verbose]
//
// The digest offered is --digest, or with --data that of the track as the
// game loads it from that data folder (the generated default data), or
// else all zeros, which no client's load matches.
// --riders adds N made-up riders (slots 100 up) circling the ground's middle;
// --clients holds the track information until N clients have joined, so
// that each learns of the others before its race starts.
#include "race_server.h"
#include "track_digest.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
    stop_requested = 1;
}

bool parse_hex_digest(const char* text, std::array<uint8_t, 20>& out)
{
    if (strlen(text) != 40)
        return false;
    for (int i = 0; i < 20; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[2 * i + k];
            int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (nibble < 0)
                return false;
            v = v * 16 + unsigned(nibble);
        }
        out[size_t(i)] = uint8_t(v);
    }
    return true;
}

bool parse_int(const char* text, long lo, long hi, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

int usage(const char* why)
{
    fprintf(stderr, "tq_race_server: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    race_server::race_setup race;
    long port = 0, riders = 0, clients = 1, protocol = race_server::kProtocolVersion, seconds = 0;
    bool exit_when_empty = false, verbose = false, restart_on_request = false;
    std::string password, data_dir;
    bool digest_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long v = 0;
        auto number = [&](long lo, long hi) {
            if (!value || !parse_int(value, lo, hi, &v))
                return false;
            ++i;
            return true;
        };
        if (a == "--port") {
            if (!number(0, 65535))
                return usage("--port needs 0..65535");
            port = v;
        } else if (a == "--password" && value) {
            password = argv[++i];
        } else if (a == "--track" && value) {
            race.track = argv[++i];
        } else if (a == "--digest") {
            if (!value || !parse_hex_digest(value, race.digest))
                return usage("--digest needs 40 hex digits");
            digest_given = true;
            ++i;
        } else if (a == "--data" && value) {
            data_dir = argv[++i];
        } else if (a == "--laps") {
            if (!number(0, 1000000))
                return usage("--laps needs a count");
            race.laps = int32_t(v);
        } else if (a == "--length-tics") {
            if (!number(0, 0x7fffffff))
                return usage("--length-tics needs a count");
            race.length_tics = uint32_t(v);
        } else if (a == "--gate-drop") {
            if (!number(0, 0x7fffffff))
                return usage("--gate-drop needs a tic");
            race.gate_drop_tic = uint32_t(v);
        } else if (a == "--warmup") {
            race.race_state = race_server::kWarmUp;
        } else if (a == "--riders") {
            if (!number(0, 60))
                return usage("--riders needs 0..60");
            riders = v;
        } else if (a == "--clients") {
            if (!number(1, 100))
                return usage("--clients needs 1..100");
            clients = v;
        } else if (a == "--protocol") {
            if (!number(0, 0x7fffffff))
                return usage("--protocol needs a version");
            protocol = v;
        } else if (a == "--seconds") {
            if (!number(1, 86400))
                return usage("--seconds needs 1..86400");
            seconds = v;
        } else if (a == "--restart-on-request") {
            restart_on_request = true;
        } else if (a == "--exit-when-empty") {
            exit_when_empty = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            return usage(("unknown or incomplete option " + a).c_str());
        }
    }

    if (!digest_given && !data_dir.empty()) {
        std::string why;
        if (!race_server::track_digest_of(data_dir, race.track, race.digest.data(), &why)) {
            fprintf(stderr, "tq_race_server: no digest of '%s': %s", race.track.c_str(), why.c_str());
            return 1;
        }
    }
    race_server::test_race_server server;
    if (!server.open(uint16_t(port))) {
        fprintf(stderr, "tq_race_server: %s\n", server.error().c_str());
        return 1;
    }
    server.set_password(password);
    server.set_protocol_version(int(protocol));
    server.set_race(race);
    server.set_wait_for_clients(int(clients));
    server.set_restart_on_request(restart_on_request);
    for (long r = 0; r < riders; ++r) {
        race_server::synthetic_rider s;
        s.slot = 100 + int(r);
        s.identity = "||||\n" + std::to_string(100 + r) + "\nMade-up rider " + std::to_string(r + 1);
        server.add_synthetic_rider(s);
    }
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    printf("%u\n", server.port());
    fflush(stdout);

    server.start();
    auto begin = std::chrono::steady_clock::now();
    while (!stop_requested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (exit_when_empty && server.clients_accepted() > 0 && server.clients().empty())
            break;
        if (seconds && std::chrono::steady_clock::now() - begin >= std::chrono::seconds(seconds))
            break;
    }
    server.stop();
    if (verbose)
        for (const std::string& e : server.events())
            fprintf(stderr, "%s\n", e.c_str());
    return 0;
}
