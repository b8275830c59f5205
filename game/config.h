// "@config": the player's settings between runs, one "key=value" line each,
// read once at start-up after the built-in defaults (so the command line wins
// over it) and rewritten whole at shutdown. Main thread only.
#pragma once

// Reads "@config" when it opens; does nothing otherwise. Unknown keys are
// ignored, values that do not parse leave their setting, and a key given
// twice takes its last value.
void read_config();
struct file_stream;
// The lines of an open configuration text, applied in order.
void read_config_stream(file_stream* stream);
// Rewrites "@config" through the file layer's replace-on-close, so a failed
// or interrupted write keeps the old file. 0 when it could not be written.
int write_config();

// Start-up's built-in values of everything "@config" holds: the widgets,
// the bike set-up with stability 100 and graphics preset 0, the bindings and
// the console settings (tests use it to start clean).
void reset_config_defaults();
