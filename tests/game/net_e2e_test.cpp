// Two game processes race through the test race server on this machine
// (the server offers the default track with the digest of its own load):
// each joins with --connect, loads the server's track, gets the other's
// states and shows the other's rider; each player in turn opens the
// throttle after the gate drop while the other watches. Both end with
// status 0 on SIGTERM. Screenshots are kept as artifacts.
#include "tests/game/x_driver.h"


#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace x_keys;

constexpr unsigned long kLetterX = 0x78;

class NetEndToEnd : public game_under_x {
protected:
    child_process server{}, second{};
    std::filesystem::path home_b;

    void TearDown() override
    {
        if (second.pid)
            child_terminate(&second), child_wait(&second, 30000);
        if (server.pid)
            child_terminate(&server), child_wait(&server, 10000);
        game_under_x::TearDown();
    }

    std::string log_b() const { return read_file(home_b / "lastlog.txt"); }

    bool wait_for(const std::function<bool()>& done, int timeout_ms)
    {
        int64_t deadline = clock_ms() + timeout_ms;
        while (clock_ms() < deadline) {
            if (done())
                return true;
            sleep_time(0, 100000);
        }
        return done();
    }

    // Starts the server program with these arguments after the common ones
    // (the default track with its digest, at most two minutes, ending once
    // its clients have left); the address to connect to, empty on failure.
    std::string start_server(std::vector<std::string> args)
    {
        std::vector<std::string> all = {TQ_RACE_SERVER_PATH, "--track", "tracks/ridgeback", "--data",
                                        TQ_DEFAULT_DATA_DIR, "--seconds", "120", "--exit-when-empty"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const std::string& a : all)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        port_file = (root / "server_port.txt").string();
        server_err = (root / "server_err.txt").string();
        child_output out;
        out.stdout_path = port_file.c_str();
        out.stderr_path = server_err.c_str();
        if (child_start(&server, argv.data(), out) != 1)
            return "";
        if (!wait_for([&] { return read_file(port_file).find('\n') != std::string::npos; }, 10000))
            return "";
        return "127.0.0.1:" + std::to_string(atoi(read_file(port_file).c_str()));
    }

    // The server's exit status once its clients have gone.
    int server_exit()
    {
        int status = child_wait(&server, 15000);
        server.pid = 0;
        return status;
    }

    std::string port_file, server_err;

    int screen_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size())
            return -1;
        int differing = 0;
        for (size_t i = 0; i + 2 < a.size(); i += 3)
            differing += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                             std::abs(int(a[i + 2]) - int(b[i + 2])) > 24;
        return differing;
    }
};

TEST_F(NetEndToEnd, TwoPlayersRaceThroughTheServerAndEachSeesTheOtherMove)
{
    std::string address = start_server({"--clients", "2", "--laps", "1", "--gate-drop", "768"});
    ASSERT_FALSE(address.empty()) << read_file(server_err);

    // Player A, then player B in a home of its own.
    ASSERT_TRUE(start({"--connect", address, "--nosound", "--width", "480", "--height", "360"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    unsigned long window_a = x.game_window;
    home_b = root / "xdg_b" / "Tarnhill";
    std::filesystem::create_directories(home_b);
    set_child_program_environment((root / "xdg_b").string());
    const char* argv_b[] = {TQ_TARNHILL_PATH, "--connect", address.c_str(), "--nosound", "--width", "480",
                            "--height", "360", nullptr};
    child_output out_b;
    std::string err_b = (root / "stderr_b.txt").string();
    out_b.stderr_path = err_b.c_str();
    ASSERT_EQ(child_start(&second, argv_b, out_b), 1);
    set_child_program_environment((root / "xdg").string());
    ASSERT_TRUE(wait_for([&] { return x.find_other_game_window("Tarnhill", window_a); }, 30000)) << log_b();
    unsigned long window_b = x.game_window;

    // Both race: each gets the other's states.
    ASSERT_TRUE(wait_for_log("Gate drop at tic", 60000)) << log_text();
    ASSERT_TRUE(wait_for([&] { return log_b().find("Gate drop at tic") != std::string::npos; }, 30000)) << log_b();
    std::smatch m;
    std::string la = log_text(), lb = log_b();
    EXPECT_TRUE(std::regex_search(la, m, std::regex("First state of rider [01] "))) << la;
    EXPECT_TRUE(std::regex_search(lb, m, std::regex("First state of rider [01] "))) << lb;

    // A rides while B watches, then the other way round.
    int w = 0, h = 0;
    for (int turn = 0; turn < 2; ++turn) {
        unsigned long rider_window = turn == 0 ? window_a : window_b;
        unsigned long watcher_window = turn == 0 ? window_b : window_a;
        x.game_window = watcher_window;
        std::vector<uint8_t> before = keep(turn == 0 ? "net_e2e_b_before.png" : "net_e2e_a_before.png", &w, &h);
        x.game_window = rider_window;
        x.key(kUp);
        x.hold_key(kLetterX, 2500);
        x.game_window = watcher_window;
        std::vector<uint8_t> after = keep(turn == 0 ? "net_e2e_b_sees_a.png" : "net_e2e_a_sees_b.png", &w, &h);
        EXPECT_GT(screen_difference(before, after), 200) << "the watcher's screen shows the other rider moving";
    }

    // Both leave in order.
    x.game_window = window_a;
    EXPECT_EQ(stop(), 0) << log_text();
    EXPECT_EQ(child_terminate(&second), 1);
    EXPECT_EQ(child_wait(&second, 30000), 0) << log_b();
    second.pid = 0;
    EXPECT_NE(log_text().find("Contacting server"), std::string::npos);
    EXPECT_EQ(server_exit(), 0) << read_file(server_err);
}

TEST_F(NetEndToEnd, TheMultiplayerScreenConnectsListsTheRidersAndDisconnects)
{
    std::string address = start_server({"--riders", "2"});
    ASSERT_FALSE(address.empty()) << read_file(server_err);
    // The Server field as a player left it last time.
    {
        FILE* f = fopen((home / "config").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "server_name=%s\n", address.c_str());
        fclose(f);
    }
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.keys(kDown, 4);
    x.key(kReturn);
    keep("net_multiplayer_screen.png");
    x.key(kDown);
    x.key(kReturn); // Connect
    ASSERT_TRUE(wait_for_log("Contacting server", 10000)) << log_text();
    ASSERT_TRUE(wait_for_log("First state of rider", 60000)) << log_text();
    sleep_time(1, 0);
    keep("net_multiplayer_race.png");
    x.key(kEscape);
    x.keys(kDown, 4);
    x.key(kReturn);
    keep("net_multiplayer_riders.png");
    x.key(kDown);
    x.key(kReturn); // Disconnect
    EXPECT_TRUE(wait_for_log("Disconnected", 10000)) << log_text();
    EXPECT_EQ(stop(), 0) << log_text();
    EXPECT_EQ(server_exit(), 0) << read_file(server_err);
}

} // namespace
