// A race on the generated default track with the replay services in the
// race session (see tests/race/race_fixture.h), and a reader of demo files
// that parses them on its own: the header, the rider block and the chunk
// chain, walked forwards and backwards.
#pragma once
#include "../race/race_fixture.h"

#include "replay/demo_play.h"
#include "replay/demo_record.h"
#include "replay/replay_services.h"
#include "replay/state_history.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace demo_test {

inline uint32_t get32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

inline void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

struct parsed_chunk {
    size_t start;
    uint32_t length;
    int tic;
    int type;
    std::string payload;
};

struct parsed_demo {
    bool ok = false;
    std::string header;      // the first line, without its line break
    std::string track;
    std::vector<std::vector<std::string>> riders; // identity lines per rider
    size_t data_start = 0;
    std::vector<parsed_chunk> chunks;
    bool forward_ends_at_end = false;
    bool backward_reaches_first = false;
};

// Parses a version-6 demo the way its format reads, with no help from the
// reader under test.
inline parsed_demo parse_demo(const std::string& bytes, int riders)
{
    parsed_demo d;
    size_t at = 0;
    auto line = [&](std::string* out) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            return false;
        *out = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    if (!line(&d.header) || !line(&d.track))
        return d;
    for (int k = 0; k < riders; ++k) {
        std::vector<std::string> lines(4);
        for (std::string& l : lines)
            if (!line(&l))
                return d;
        d.riders.push_back(lines);
    }
    d.data_start = at;
    uint32_t previous = 0;
    while (at + 9 <= bytes.size()) {
        parsed_chunk c;
        c.start = at;
        c.length = get32(bytes, at) ^ previous;
        c.tic = int(get32(bytes, at + 4));
        c.type = uint8_t(bytes[at + 8]);
        if (at + 9 + c.length > bytes.size())
            break;
        c.payload = bytes.substr(at + 9, c.length);
        previous = c.length;
        at += 9 + c.length;
        d.chunks.push_back(c);
    }
    d.forward_ends_at_end = at == bytes.size();
    // Backwards from the end through the XOR chain.
    size_t position = bytes.size();
    uint32_t length = previous;
    size_t walked = 0;
    while (position > d.data_start && walked <= d.chunks.size()) {
        size_t start = position - 9 - length;
        length ^= get32(bytes, start);
        position = start;
        ++walked;
        if (walked <= d.chunks.size() && d.chunks[d.chunks.size() - walked].start != start)
            return d;
    }
    d.backward_reaches_first = position == d.data_start && walked == d.chunks.size();
    d.ok = true;
    return d;
}

class DemoFixture : public race_test::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        install_replay_services();
        demo_backups = 0;
        demo_path = nullptr;
        pending_demo_name[0] = 0;
        reset_state_history();
    }
    void TearDown() override
    {
        finish_demo();
        close_demo_playback();
        demo_path = nullptr;
        reset_state_history();
        RaceFixture::TearDown();
    }
    std::string home_file(const std::string& name) const
    {
        return (home / "Tarnhill" / name).string();
    }
    void run_tics(int n)
    {
        for (int i = 0; i < n; ++i)
            simulate_tick();
    }
};

} // namespace demo_test
