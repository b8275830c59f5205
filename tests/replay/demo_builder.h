// Demo files made in the tests: a header and rider block, then chunks with
// their XOR-chained length fields, states entries and events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo_test {

inline void put_le(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

struct demo_builder {
    std::string bytes;
    uint32_t previous = 0;

    // A version-6 header of n riders on the default track.
    explicit demo_builder(int riders, int gate_drop = 1800, const char* track = "tracks/ridgeback")
    {
        bytes = "TQ06 " + std::to_string(riders) + " 0 3 " + std::to_string(gate_drop) + "\n" + track + "\n";
        for (int k = 0; k < riders; ++k)
            bytes += "yz250f(2017)||||\n" + std::to_string(k + 1) + "\nRider " + std::to_string(k) + "\n\n";
    }
    demo_builder(const std::string& header_and_block) : bytes(header_and_block) {}

    size_t size() const { return bytes.size(); }

    // A chunk as written: its length XOR the one before.
    demo_builder& chunk(int type, int tic, const std::string& payload)
    {
        uint32_t length = uint32_t(payload.size());
        put_le(bytes, length ^ previous, 4);
        put_le(bytes, uint32_t(tic), 4);
        bytes.push_back(char(type));
        bytes += payload;
        previous = length;
        return *this;
    }
    // A chunk that claims a payload length other than the bytes it holds.
    demo_builder& raw_chunk(uint32_t claimed, int tic, int type, const std::string& payload)
    {
        put_le(bytes, claimed ^ previous, 4);
        put_le(bytes, uint32_t(tic), 4);
        bytes.push_back(char(type));
        bytes += payload;
        previous = claimed;
        return *this;
    }
};

// One 44-byte states entry: index, tic and a frame whose first bytes name
// the tic.
inline std::string state_entry(int index, int tic)
{
    std::string e;
    e.push_back(char(index));
    put_le(e, uint32_t(tic), 4);
    std::string frame(39, '\0');
    frame[0] = char(tic);
    frame[1] = char(tic >> 8);
    return e + frame;
}

// A states chunk at tic with one entry per rider at each of the tics.
inline std::string states_payload(int riders, const std::vector<int>& tics)
{
    std::string p;
    for (int k = 0; k < riders; ++k)
        for (int t : tics)
            p += state_entry(k, t);
    return p;
}

// A race of n riders with a states chunk every 16 tics (entries every 4)
// from tic 0 to last.
inline demo_builder steady_demo(int riders, int last)
{
    demo_builder d(riders);
    for (int tic = 0; tic <= last; tic += 16) {
        std::vector<int> tics;
        for (int t = tic == 0 ? 0 : tic - 12; t <= tic; t += 4)
            tics.push_back(t);
        d.chunk(1, tic, states_payload(riders, tics));
    }
    return d;
}

} // namespace demo_test
