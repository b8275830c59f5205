// Headless track loading for the digest a race server offers, with the
// race tests' headless set-up and tear-down.
#include "track_digest.h"

#include "../race/headless_track.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace race_server {
namespace {

// Set only while track_digest_of runs. The headless set-up takes a plain function with no context
// argument, so the target string has to be reached through this global, and two calls must not
// overlap.
std::string* messages = nullptr;

void keep_message(const char* text)
{
    if (messages)
        *messages += text;
}

} // namespace

bool track_digest_of(const std::string& data_dir, const std::string& folder, uint8_t digest[20],
                     std::string* error)
{
    char home[] = "/tmp/tq_track_digest.XXXXXX";
    if (!mkdtemp(home)) {
        *error = "no scratch home folder";
        return false;
    }
    std::string said;
    messages = &said;
    headless_track_begin(home, data_dir.c_str(), keep_message, 1);
    bool ok = false;
    if (physics_create() == 1 && scan_tracks() == 1) {
        track_state.selected_track = find_track_folder(folder.c_str());
        if (track_state.selected_track >= 0) {
            // Starts as all zeros, so apart from the one entry set below every slot keeps 0.
            std::vector<int> lineup(kLineupSlots + 1, 0);
            lineup[0] = 2;   // one computer rider: the loader needs a line-up
            load_track(lineup.data(), 0, 0, 0, 1, 0);
            ok = track_state.loaded == 1;
            if (ok)
                memcpy(digest, track_state.track_digest, 20);
        } else {
            said += "'" + folder + "' is not a track of the catalogue\n";
        }
    } else {
        said += "no physics world or no track catalogue\n";
    }
    // Reached on success and on every failure after the set-up, so the global race state is torn
    // down either way. The pointer is cleared afterwards, before said goes out of scope.
    headless_track_end(home);
    messages = nullptr;
    // Messages gathered during a load that worked are dropped, and error is left as the caller had
    // it.
    if (!ok)
        *error = said.empty() ? "the track did not load" : said;
    return ok;
}

} // namespace race_server
