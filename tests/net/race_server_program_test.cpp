// The tq_race_server program: it prints its port, serves a client from
// another process's point of view, relays between two, and ends with status
// 0 on SIGTERM or when the last client has left.
#include "raw_peer.h"
#include "track_digest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace race_server {
namespace {

constexpr int kWait = 2000;   // ms an answer may take: the program runs on its own clock

// The program started with the arguments; its port read from its first
// line of output.
class server_process {
public:
    explicit server_process(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(TQ_RACE_SERVER_PATH)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[32] = {};
        if (f && fgets(line, sizeof line, f))
            port_ = atoi(line);
        if (f)
            fclose(f);
    }
    ~server_process()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    // The exit status after SIGTERM (or the program's own end), -1 when it
    // did not end normally or within 10 s (it is then killed).
    int end(bool terminate)
    {
        if (terminate)
            kill(pid_, SIGTERM);
        int status = 0;
        for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited == 1000) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                reaped_ = true;
                return -1;
            }
            usleep(10000);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool reaped_ = false;
};

TEST(RaceServerProgram, PrintsItsPortAndEndsWithStatusZeroOnSigterm)
{
    server_process p({"--port", "0", "--track", "ridgeback", "--password", "pw", "--laps", "4"});
    ASSERT_GT(p.port(), 0);
    raw_peer peer(uint16_t(p.port()));
    peer.wait_ms = kWait;
    ASSERT_TRUE(peer.accept(1, true));
    peer.client_info(password_proof("pw", peer.session), 1, "id");
    std::vector<uint8_t> t = peer.next_of(kTrackInfo);
    ASSERT_GE(t.size(), 37u);
    EXPECT_EQ(read32(t, 9), 4u);
    EXPECT_EQ(std::string(t.begin() + 37, t.end()), "ridgeback");
    EXPECT_EQ(p.end(true), 0);
}

TEST(RaceServerProgram, RelaysBetweenTwoClientsWithMadeUpRidersBeside)
{
    server_process p({"--clients", "2", "--riders", "2", "--gate-drop", "128"});
    ASSERT_GT(p.port(), 0);
    raw_peer a(uint16_t(p.port())), b(uint16_t(p.port()));
    a.wait_ms = b.wait_ms = kWait;
    // a is accepted first, and held at the client information until b comes.
    ASSERT_TRUE(a.accept(3));
    a.client_info(0, a.nonce, "A|||\n1\nAnn");
    ASSERT_TRUE(b.join("B|||\n2\nBob"));
    ASSERT_TRUE(a.take_race());
    uint32_t race = a.race;
    EXPECT_EQ(b.race, race);
    // The first batch tells every rider in slot order; each bike ack short
    // of the highest slot brings the rest again.
    ASSERT_GE(a.riders_told.size(), 3u);
    EXPECT_EQ(std::vector<int>(a.riders_told.begin(), a.riders_told.begin() + 3),
              (std::vector<int>{b.slot, 100, 101}));

    // b sends states; a sees b's slot among the made-up riders.
    bool saw_b = false, saw_made_up = false;
    for (int i = 0; i < 200 && !(saw_b && saw_made_up); ++i) {
        b.state(race, 0, uint32_t(4 * (i + 1)), uint8_t(i));
        std::vector<uint8_t> g = a.receive(20);
        if (g.empty() || g[0] != kState)
            continue;
        uint32_t n = read32(g, 13);
        for (uint32_t k = 0; k < n && 17 + (k + 1) * kEntryBytes <= g.size(); ++k) {
            int slot = g[17 + k * kEntryBytes] | g[18 + k * kEntryBytes] << 8;
            saw_b = saw_b || slot == b.slot;
            saw_made_up = saw_made_up || slot == 100;
        }
    }
    EXPECT_TRUE(saw_b);
    EXPECT_TRUE(saw_made_up);
    EXPECT_EQ(p.end(true), 0);
}

TEST(RaceServerProgram, EndsByItselfOnceTheLastClientHasLeft)
{
    server_process p({"--exit-when-empty"});
    ASSERT_GT(p.port(), 0);
    raw_peer peer(uint16_t(p.port()));
    peer.wait_ms = kWait;
    ASSERT_TRUE(peer.join("id"));
    peer.send(peer.header(kDisconnect));
    EXPECT_EQ(peer.next_of(kDisconnect).size(), 1u);
    EXPECT_EQ(p.end(false), 0);
}

TEST(RaceServerProgram, OffersTheDigestOfTheTrackAsTheGameLoadsIt)
{
    uint8_t expected[20];
    std::string why;
    ASSERT_TRUE(track_digest_of(TQ_DEFAULT_DATA_DIR, "tracks/ridgeback", expected, &why)) << why;
    EXPECT_NE(std::vector<uint8_t>(expected, expected + 20), std::vector<uint8_t>(20, 0));

    server_process p({"--data", TQ_DEFAULT_DATA_DIR, "--track", "tracks/ridgeback"});
    ASSERT_GT(p.port(), 0);
    raw_peer peer(uint16_t(p.port()));
    peer.wait_ms = kWait;
    ASSERT_TRUE(peer.accept(1));
    peer.client_info(0, 1, "id");
    std::vector<uint8_t> t = peer.next_of(kTrackInfo);
    ASSERT_GE(t.size(), 37u);
    EXPECT_EQ(std::vector<uint8_t>(t.begin() + 17, t.begin() + 37), std::vector<uint8_t>(expected, expected + 20));
    EXPECT_EQ(p.end(true), 0);
}

TEST(RaceServerProgram, RefusesATrackOutsideTheCatalogue)
{
    uint8_t digest[20];
    std::string why;
    EXPECT_FALSE(track_digest_of(TQ_DEFAULT_DATA_DIR, "tracks/nowhere", digest, &why));
    EXPECT_NE(why.find("tracks/nowhere"), std::string::npos) << why;
    server_process p({"--data", TQ_DEFAULT_DATA_DIR, "--track", "../etc"});
    EXPECT_EQ(p.port(), 0);
    EXPECT_EQ(p.end(false), 1);
}

TEST(RaceServerProgram, RefusesABadOption)
{
    server_process p({"--digest", "12ab"});
    EXPECT_EQ(p.port(), 0);
    EXPECT_EQ(p.end(false), 2);
}

} // namespace
} // namespace race_server
