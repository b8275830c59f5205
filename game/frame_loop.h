// The frame loop: each pass draws one frame of the current view, feeds the
// sound, measures how much wall-clock time the frame covers and runs the
// fixed 1/128 s tics that are due, handing each tic the input events stamped
// before it, then does the once-a-frame upkeep. The wall clock only decides
// how many tics a frame runs, so the world advances at a fixed rate whatever
// the frame rate. Main thread only.
#pragma once
#include "riders/physics.h" // seconds_per_tic

// Views (view_state). 1 is not used.
enum view_kind : int {
    view_first_person = 0,
    view_editor = 2,
    view_chase = 3,
    view_track_cameras = 4,
    view_title = 5, // no track loaded: the title screen
};

// A frame covers at most this much simulated time (16 tics); time lost
// beyond it is not made up.
constexpr double kMaxFrameStep = 0.125;
// Tics a frame runs under --warp, without waiting.
constexpr int kWarpTicsPerFrame = 100;
constexpr int kFrameTimeLogCapacity = 1048576;
constexpr int kFrameTimeBins = 8;

struct frame_loop_state {
    int view_state = view_first_person;
    int watched_slot = 0;
    int watched_is_local = 0;
    int paused = 0;
    double frame_target = 0.0;    // simulated seconds the tics are to reach
    double tics_done = 0.0;       // simulated seconds of the last tic run
    double prev_frame_time = 0.0; // wall clock of the previous frame's measurement
    double now = 0.0;             // wall clock of this frame's measurement
};

// The loop's state while it runs (the dispatcher and the set-up reader read
// the view and the watched rider).
extern frame_loop_state loop_state;

// The set-up change report runs every this many seconds of game clock.
constexpr double kSetupReportSeconds = 5.0;

// Frame counts by measured length: below T, 2T, 4T, ... 64T, and 64T or
// more (T = seconds_per_tic). The console shows and clears them.
extern int frame_time_histogram[kFrameTimeBins];
// Smallest and largest frame steps since the in-race overlay last reset them
// to 1 and 0.
extern double min_step;
extern double max_step;
// The measured wall-clock length of every frame, for "saveframetimes".
extern float frame_time_log[kFrameTimeLogCapacity];
extern int frame_time_log_count;

// Wall-clock seconds the frame passes spent in each stretch of the pass:
// drawing the frame and handing it to the GL (a software GL shades the
// vertices here), the sound, the due tics (while the GL rasterises), the
// upkeep, and the buffer swap, which waits for the rasteriser to finish.
// Summed over `frames` passes since the last reset (frame_loop_reset, or a
// reader that zeroes it); benchmarks print them per frame.
struct frame_phase_record {
    int frames;
    double draw, sound, tics, upkeep, swap;
};
extern frame_phase_record frame_phases;

// The engine sounds' master factor for the frame: 0 while paused, in the
// editor or under a menu over the own rider; 0.25 under a menu over another
// rider; else 1.
float engine_sound_master(const frame_loop_state& s);

// The wall clock in seconds (the platform's millisecond clock).
double wall_clock_seconds();

// The histogram bin of a measured frame length.
int frame_time_bin(double elapsed);

// Measures the frame: sleeps so that no frame is shorter than one tic (or,
// with --lock-fps, than one frame of that rate), and returns the simulated
// time the frame covers: exactly 1/lock_fps with --lock-fps, 100 tics with
// --warp, otherwise the elapsed time capped at kMaxFrameStep. Records the
// histogram, the step extremes and the frame-time log, and leaves the wall
// clock of the measurement in state->now.
double measure_frame_step(frame_loop_state* state);

// Online, the factor on a frame's step that follows the server's clock
// (single precision): from 0.5 at 1 s or more ahead of the server up to 4
// at 1 s behind before the gate drop, up to 1.125 at 1/8 s behind after it.
// Online --lock-fps and --warp have no effect.
float online_step_factor(int server_tic_estimate, int current_tic, int gate_drop_tic);

// The frame's own pointer read (the menu hover and drag of the frame): the
// "cursor-x" and "cursor-y" axes into the program record, 0 for an absent
// axis. The tics read it again after each input event they take.
void read_cursor();

// Runs the tics due after a step: while frame_target is ahead of tics_done,
// one tic, each reading the input events stamped no later than its wall-clock
// deadline. Returns the number of tics run.
int run_due_tics(frame_loop_state* state);

// Runs frames until the quit request or a failed buffer swap.
void run_frame_loop();

// The loop's start (state, camera controls) and one frame pass: the view
// choice, the frame drawn and handed to the GL, the sound, the step, the
// due tics and the upkeep while the GL rasterises, then the buffer swap.
// A pass returns 0 when the loop is to end: the quit request, or a failed
// swap. run_frame_loop is these two; benchmarks run passes themselves.
void frame_loop_begin(frame_loop_state* state);
int run_frame_pass(frame_loop_state* state);

// Start values of the loop's state and the static frame records. Tests and
// start-up.
void frame_loop_reset(frame_loop_state* state);
