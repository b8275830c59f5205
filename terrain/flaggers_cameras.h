// The "flaggers" and "cameras" files of a track folder. Flag men are
// billboards whose frames the game view switches through the start, the laps
// and fallen riders; trackside cameras are where the track-camera view
// stands, and the gate lines say at which timing gate it cuts to which one.
//
// "flaggers" (items separated by any white space):
//   [ start ] [ end ] size aspect walk_time   five frame names
//   [ lap flagger ] size aspect                four frame names
//   then posts: [ point ] size aspect g0 g1 g2 g3   normal and alert names
// "cameras" (lines): "fov f" and "autofovsize f" set the next camera's view,
// "gate n ..." makes each gate cut to it, "addcamera x height z" adds it.
#pragma once

struct file_stream;

// Shows "Loading flaggers", resets the flagger record and reads the file at
// path (a missing file leaves no flaggers). Reads after the timing gates,
// whose count bounds the posts' gate numbers. Entries dropped or held to
// range are counted and said once, with the file's name. Returns the posts
// read, -1 without a file.
int read_flaggers(const char* path);

// Empties the cameras and the gate-camera table, then reads the file at
// path. Returns the cameras added, -1 without a file.
int read_cameras(const char* path);

// The same over an open stream (null: no file); the caller closes it. The
// name is the one the message gives.
int read_flaggers_stream(file_stream* stream, const char* name = "flaggers");
int read_cameras_stream(file_stream* stream);

// Writers for the data generator and the editor: files that read back to
// the same records. 1, or 0 after "Can't open 'flaggers'\n" (or 'cameras').
int write_flaggers(const char* path);
int write_cameras(const char* path);
// The same into an open stream; the caller closes it.
void write_flaggers_stream(file_stream* out);
void write_cameras_stream(file_stream* out);
