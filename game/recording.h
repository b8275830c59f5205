// The two recordings a run can make for filming: --record-video copies each
// drawn frame of a race (not while paused or on the title screen, without
// the menus and notices) to standard output as a binary PPM, and
// --record-audio writes the mixed sound of each tic to a file, 690 frames of
// 8-bit stereo at 88320 Hz (1380 bytes a tic).
#pragma once
#include <cstdio>

struct audio_state;
struct file_stream;

// The readback driver's output for --record-audio.
constexpr int kRecordAudioRate = 88320;
constexpr int kRecordAudioFramesPerTic = 690; // int(88320 * seconds_per_tic)
constexpr int kRecordAudioBytesPerTic = 2 * kRecordAudioFramesPerTic;

// Where the video goes: standard output unless a test sets another stream.
void video_record_set_output(FILE* out);

// Reads the drawing area (width x height) and writes "P6\n%d %d\n255\n" and
// the pixel rows from the top row down. When the output refuses the bytes
// (standard output closed, disk full), shows why and turns the recording
// off. 1 when the frame was written.
int video_record_frame(int width, int height);

// Frees the read-back buffer (shutdown).
void video_record_free();

// Takes the readback driver's next mixed block and appends it to the file.
// 1 when a block was written; 0 without a readback block or on a failed
// write (which closes nothing: the next tic tries again).
int audio_record_tic(audio_state* audio, file_stream* file);
