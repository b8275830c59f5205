// The digest a client computes for a track of the catalogue, found by
// loading the track headless through the game's own track loading, for the
// test race server to offer (a client refuses a race whose digest differs
// from the one its own load computes).
#pragma once

#include <cstdint>
#include <string>

namespace race_server {

// Loads folder (a catalogue folder such as "tracks/ridgeback") from the
// data folder data_dir, with a scratch home folder, and gives its 20-byte
// digest. false with a reason in error when the track does not load. Uses
// and leaves empty the game's global race state: not for a process that
// races itself.
bool track_digest_of(const std::string& data_dir, const std::string& folder, uint8_t digest[20],
                     std::string* error);

} // namespace race_server
