// The default track's "frills.js": a short track script that shows scripts
// at work where a player sees them, with the pictures and sound it names.
#pragma once
#include <string>

namespace datagen {

// Where the script's objects stand, worked out from the track's own gates
// and centre line by the track writer.
struct frills_places {
    float flag_x, flag_z;     // the chequered flag hung over the holeshot gate
    float board_x, board_z;   // the board that turns toward the leader
    float board_reach;        // feet within which the leader turns it
};

// Writes "frills.js", "flag.seq" with its four frames "flag1.png" ..
// "flag4.png" and "horn.raw" into dir, the track folder "folder". false
// after a message.
bool write_frills(const std::string& dir, const std::string& folder, const frills_places& places);

} // namespace datagen
