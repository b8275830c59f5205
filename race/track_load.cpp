// Track loading in its fixed order of steps, freeing the track, the folder
// check for names from outside, and the own rider's restart.
#include "race/track_load.h"

#include "race/collisions.h"
#include "race/lineup.h"
#include "race/racing_line_files.h"
#include "race/race_tic.h"
#include "race/running_order.h"
#include "race/session.h"
#include "riders/lap_timing.h"
#include "riders/line_analysis.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/ground_contacts.h"
#include "terrain/erosion.h"
#include "terrain/flaggers_cameras.h"
#include "terrain/lighting.h"
#include "terrain/loading_status.h"
#include "terrain/objects.h"
#include "terrain/terrain_files.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"
#include "terrain/track_catalogue.h"
#include "terrain/terrain_hooks.h"

#include "core/digest.h"
#include "core/file_index.h"
#include "core/files.h"
#include "core/models.h"
#include "core/random.h"
#include "core/search_dirs.h"
#include "core/settings.h"
#include "core/texture_upload.h"
#include "core/textures.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// Drives the change from one race to the next. load_track ends the old race, sets the clock and
// picks a folder, then either reads that folder from scratch or keeps the loaded one and undoes
// only erosion and script objects. Racing lines, riders, script and gates follow, with later steps
// reading what earlier ones left in track, track_state and session. A failed load leaves
// track_state.loaded at 0 and no riders; load_track returns nothing, so callers learn of it there.
// restart_rider puts the rider of slot 0 back on the track.
track_load_state track_state;

namespace {

// A negative value means that the clock seeds each race.
int64_t load_seed = -1;

constexpr int kHistoryDelayWarmup = 127;
constexpr double kGateDropBaseSeconds = 13.0;

void path_in_folder(char* out, size_t room, const char* folder, const char* leaf)
{
    snprintf(out, room, "@%s%s", folder, leaf);
}

// Every byte from the stream's position to its end.
void digest_stream(ripemd160_context* digest, file_stream* s)
{
    uint8_t block[1024];
    for (;;) {
        size_t n = file_read(s, block, sizeof block);
        if (n == 0)
            break;
        ripemd160_update(digest, block, int(n));
    }
}

// A file that does not open adds nothing, so a folder without an optional file still gets its
// digest.
void digest_file(ripemd160_context* digest, const char* path)
{
    file_stream* s = file_open(path, "rb");
    if (!s)
        return;
    digest_stream(digest, s);
    file_close(s);
}

// The statues file goes into the digest and is read from one opening (a
// stream that cannot seek back, a gzip one, is opened again for reading).
void digest_and_read_statues(ripemd160_context* digest, const char* path)
{
    file_stream* s = file_open(path, "rb");
    if (!s)
        return;
    digest_stream(digest, s);
    if (!file_seek(s, 0)) {
        file_close(s);
        s = file_open(path, "rb");
    }
    read_statues_stream(s);
    if (s)
        file_close(s);
}

// Every distinct collision-shape name of the statues, in statue order.
void digest_statue_shapes(ripemd160_context* digest)
{
    for (int i = 0; i < track.statues.count; ++i) {
        const char* name = track_statue(i)->shape_name;
        if (!name)
            continue;
        bool seen = false;
        // Only the first statue with a given shape adds its file: shapes A, B, A put A and B in
        // once each. Looking back through the earlier statues keeps statue order, on which the
        // digest depends.
        for (int j = 0; j < i && !seen; ++j) {
            const char* earlier = track_statue(j)->shape_name;
            seen = earlier && strcmp(earlier, name) == 0;
        }
        if (!seen)
            digest_file(digest, name);
    }
}

// The statues and billboards back to what the files put there: script-made
// ones from the last race go, so a restart does not pile them up.
void drop_script_objects()
{
    // load_folder noted these counts before the script ran, so whatever lies past them was added
    // later. The extra statues are freed before the count drops, since they cannot be reached
    // through the list afterwards.
    int statues = track_state.file_statue_count;
    for (int i = statues; i < track.statues.count; ++i)
        free_statue(track_statue(i));
    if (track.statues.count > statues)
        track.statues.count = statues;
    int billboards = track_state.file_billboard_count;
    if (track.billboards.count > billboards)
        track.billboards.count = billboards;
    // The list holds two indices for each billboard, so 2100 kept billboards leave 4200 entries;
    // any beyond that could name billboards that are gone.
    if (track.billboard_sort_indices.count > 2 * billboards)
        track.billboard_sort_indices.count = 2 * billboards;
    // Rebuilt after all the counts have shrunk, because the old bins may still name dropped
    // objects.
    build_object_bins();
}

// The order matters: standings are updated while the old riders and the running order still exist,
// and the racing lines are written before they are freed and while track_state still describes the
// old track. This also runs before the first race, when loaded is 0 and the steps for lines and
// playback are skipped.
void end_previous_race()
{
    race_services.update_series_standings();
    set_loading_status("Resetting...");
    log_printf("Resetting\n");
    loading_status_clear_slowest();
    // Seeding comes before make_robot_order and before start_session draws the gate drop, so with
    // a fixed seed both start from the same generator state in each race.
    seed_random(load_seed >= 0 ? uint32_t(load_seed) : uint32_t(time(nullptr)));
    make_robot_order();

    loading_status_reset("Remembering lines");
    if (track_state.loaded) {
        write_current_ai_lines();
        free_ai_lines();
        race_services.close_demo_playback();
    }
    loading_done("Remembering lines");
    race_services.finish_demo();

    loading_status_reset("Cleaning up");
    free_race_riders();
    loading_done("Cleaning up");
}

// Step 5: the race's clock and length, and the folder to load.
const char* start_session(const int* lineup, int play_demo, int time_limit_tics, int laps)
{
    // Session fields not set in this function, such as watched_slot, carry over from the last
    // race.
    current_tic = 0;
    session.finish_tics = time_limit_tics;
    session.finish_laps = laps;
    session.flagger_start_tic = kStartBoardTic;
    session.results_final = 0;
    session.false_start_hold_tics = 0;
    session.false_start_marked = 0;
    const char* folder = nullptr;
    if (race_online()) {
        // The network client's line-up carries the gate drop after its 160
        // codes.
        gate_drop_tic = lineup ? lineup[kLineupSlots] : 0;
        session.erosion_rate = -1;
        session.history_delay_tics = race_warmup() ? kHistoryDelayWarmup : 0;
        session.practice_ride = 0;
    } else {
        // The masked number runs from 0 to 2^31 - 1 and is divided by 2^30, so r lies from 0 to
        // just under 2. The gate therefore drops between 13 and 15 s, which at 128 tics a second
        // is tic 1664 to 1919.
        double r = double(random_u32() & 0x7fffffffu) * (1.0 / 1073741824.0);
        gate_drop_tic = int((kGateDropBaseSeconds + r) / seconds_per_tic);
        session.erosion_rate = track_state.configured_erosion_rate;
        session.history_delay_tics = 0;
        session.practice_ride = lineup == nullptr;
        race_services.reset_slot_tables();
    }
    session.time_trial = session.practice_ride;
    // The demo's folder name has to pass the catalogue like any name from outside. If it fails,
    // playback is closed and the selected track is used. A name that passes comes back as the
    // catalogue's own string, so it depends neither on the demo staying open nor on
    // track_state.folder, which load_folder overwrites.
    if (play_demo && race_services.open_demo_playback()) {
        folder = catalogue_folder(race_services.demo_track_folder());
        if (!folder)
            race_services.close_demo_playback();
    }
    // A selection outside the catalogue leaves the folder null, which load_track treats as a
    // failed load.
    if (!folder && track_state.selected_track >= 0 && track_state.selected_track < track_catalogue.count)
        folder = track_catalogue.folders[track_state.selected_track];
    return folder;
}

// Steps 8 to 15: every file of the folder. False when the terrain does not
// load.
bool load_folder(const char* folder)
{
    snprintf(track_state.folder, sizeof track_state.folder, "%s", folder);
    snprintf(track.folder, sizeof track.folder, "%s", folder);
    // Stays 0 until the last file has been read, so a load that stops half way never counts as a
    // track to reuse.
    track_state.loaded = 0;
    ++texture_generation;
    ++model_generation;
    texture_memory_total = 0;
    int entry = find_track_folder(folder);
    track_state.long_name = entry >= 0 ? track_catalogue.long_names[entry] : track_state.folder;

    ripemd160_context digest;
    ripemd160_init(&digest);
    track_objects_create();
    object_bins_create();

    char path[600];
    loading_status_reset("Scanning");
    // The digest depends on this order and on what is added later: the timing gates, the statues
    // file and the statues' shape files. Reordering them would change the digest of an unchanged
    // track. Lighting, flaggers, billboards, the map and cameras are read without being added.
    static const char* const kDigested[] = {"/terrain.hf", "/terrain.png", "/texturelist",
                                            "/tilemap",    "/tileinfo",    "/nofrills.js"};
    for (const char* leaf : kDigested) {
        loading_progress_dots("Scanning");
        path_in_folder(path, sizeof path, folder, leaf);
        digest_file(&digest, path);
    }
    loading_done("Scanning");

    if (settings.debug_level)
        log_printf("Loading '@%s'\n", folder);
    path_in_folder(path, sizeof path, folder, "/lighting");
    if (race_headless) {
        // Without GL there are no programs to take the fog.
        file_stream* lighting = file_open(path, "rb");
        read_lighting_stream(lighting, path);
        if (lighting)
            file_close(lighting);
    } else {
        read_lighting(path);
    }

    path_in_folder(path, sizeof path, folder, "");
    int ok = race_headless ? load_terrain_files(&race_terrain, path) : load_terrain(&race_terrain, path);
    if (!ok) {
        // Clearing the name and both ground pointers keeps the track and the riders from referring
        // to a terrain that did not load.
        track_state.folder[0] = 0;
        track.folder[0] = 0;
        track_state.long_name = nullptr;
        track.ground = nullptr;
        rider_ground = nullptr;
        return false;
    }
    track.ground = &race_terrain;
    rider_ground = &race_terrain;
    if (settings.debug_level)
        log_printf("%lu bytes texture memory used after hf creation\n", (unsigned long)texture_memory_total);
    path_in_folder(path, sizeof path, folder, "/timing_gates");
    digest_file(&digest, path);
    read_timing_gates(path);

    // These billboards are created in one run, so the first index is enough to find them all. They
    // lie below file_billboard_count, so a restart on the same track keeps them.
    track_state.roost_billboard_first = track.billboards.count;
    for (int i = 0; i < kRoostBillboards; ++i)
        create_billboard(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);
    race_services.attach_roost_billboards(track_state.roost_billboard_first);

    path_in_folder(path, sizeof path, folder, "/flaggers");
    read_flaggers(path);
    if (settings.debug_level)
        log_printf("%lu bytes texture memory used after flagger creation\n", (unsigned long)texture_memory_total);
    // The roost billboards and the flaggers are already in, so these indices mark where the
    // objects of the next two files begin.
    track.first_file_statue = track.statues.count;
    track.first_file_billboard = track.billboards.count;
    path_in_folder(path, sizeof path, folder, "/billboards");
    read_billboards(path);
    if (settings.debug_level)
        log_printf("%lu bytes texture memory used after billboard creation\n", (unsigned long)texture_memory_total);
    path_in_folder(path, sizeof path, folder, "/statues");
    digest_and_read_statues(&digest, path);
    loading_status_reset("Loading map");
    if (settings.debug_level)
        log_printf("%lu bytes texture memory used after statue creation\n", (unsigned long)texture_memory_total);
    path_in_folder(path, sizeof path, folder, "/map.png");
    track_state.track_map_texture = race_headless ? 0 : terrain_get_hooks()->read_texture(path);
    loading_done("Loading map");
    // Has to wait for the statues file, since it compares each gate's statue number with the
    // statue count.
    check_gate_statues();
    build_object_bins();
    if (settings.editor_mode)
        race_services.editor_init();
    digest_statue_shapes(&digest);
    ripemd160_final(&digest);
    memcpy(track_state.track_digest, digest.digest, sizeof track_state.track_digest);
    path_in_folder(path, sizeof path, folder, "/cameras");
    read_cameras(path);
    erosion_reset();
    if (race_online())
        race_terrain.edit_lock = 1;
    // Taken after the last file and the editor's start but before the script loads: this is the
    // line between what drop_script_objects keeps and what it removes.
    track_state.file_statue_count = track.statues.count;
    track_state.file_billboard_count = track.billboards.count;
    track_state.loaded = 1;
    // Counts full loads only; a restart that keeps the folder leaves it alone.
    ++track_state.loads;
    return true;
}

// Pruning comes before the analysis, so that only the lines that remain are analysed.
void read_lines_of_skill(int skill)
{
    read_ai_lines(skill);
    loading_status_reset("Analyzing lines");
    prune_ai_lines();
    autopilot_analyze_lines();
    loading_done("Analyzing lines");
}

// Picks are stamped with race tics, and the clock starts again with each race. A stamp of 20000
// left from the last race would lie far ahead of a new race at tic 0.
void forget_line_picks()
{
    if (!track.racing_line_table)
        return;
    int lines = (track.first_lap_sections + track.normal_lap_sections) * lines_per_section;
    for (int i = 0; i < lines; ++i)
        track.racing_line_table[i].last_picked_tic = 0;
}

void load_script()
{
    loading_status_reset("Loading track script");
    char name[600];
    // The existence test takes the plain name, without the "@" that path_in_folder puts in front.
    // nofrills.js wins when it is there; otherwise frills.js is passed on without a test.
    snprintf(name, sizeof name, "%s/nofrills.js", track_state.folder);
    char path[600];
    path_in_folder(path, sizeof path, track_state.folder, file_exists(name) ? "/nofrills.js" : "/frills.js");
    race_services.load_track_script(path);
    loading_done("Loading track script");
}

// The race's length and lap marks, and every starting gate up.
void set_length_and_raise_gates(int time_limit_tics, int laps)
{
    set_race_length(time_limit_tics, laps);
    for (int g = 0; g < track.starting_gate_count; ++g) {
        track.gate_raise[g] = 1.0f;
        track.gate_fall_speed[g] = 0.0f;
        track.gate_leaned_on[g] = 0;
    }
}

int count_riders(int status)
{
    int n = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        n += rider_slots[k] && slot_status[k] == status;
    return n;
}

} // namespace

// A negative seed goes back to the clock. Only the low 32 bits reach the generator, so 4294967301
// seeds it with 5.
void set_track_load_seed(int64_t seed)
{
    load_seed = seed;
}

// Returns the catalogue's own string, or null after a message. Two dots anywhere refuse the name,
// even inside a word such as "a..b".
const char* catalogue_folder(const char* named)
{
    if (!named || !named[0]) {
        terrain_message("No track folder given\n");
        return nullptr;
    }
    // Only the catalogue's own names pass, so ".." segments and absolute
    // paths never reach a reader or a writer.
    int entry = named[0] == '/' || strstr(named, "..") ? -1 : find_track_folder(named);
    if (entry < 0) {
        terrain_message("Track '%.200s' is not in the track list\n", named);
        return nullptr;
    }
    return track_catalogue.folders[entry];
}

// A gate with -1 has no statue and is left alone. With 40 statues, number 39 stands, while 40 or
// -2 is reported and becomes -1. After this, any number other than -1 is a valid index, and it
// stays one on a restart because drop_script_objects never cuts below the file's own statues.
int check_gate_statues()
{
    int cleared = 0;
    for (int g = 0; g < track.starting_gate_count; ++g) {
        int s = track.gate_statue[g];
        if (s == -1 || (s >= 0 && s < track.statues.count))
            continue;
        terrain_message("Starting gate %d names statue %d of %d: it stands without one\n", g, s, track.statues.count);
        track.gate_statue[g] = -1;
        ++cleared;
    }
    return cleared;
}

// The editor closes first, while the objects and the terrain still exist. race_terrain itself is a
// global and only its contents go, so both pointers to it are cleared as well. Riders are not
// freed here; load_track has done that earlier through end_previous_race.
void free_track()
{
    log_printf("Deallocating track\n");
    if (settings.editor_mode)
        race_services.editor_free();
    object_bins_free();
    track_objects_free();
    free_terrain(&race_terrain);
    track.ground = nullptr;
    rider_ground = nullptr;
    track_state.loaded = 0;
    log_printf("Finished deallocating track\n");
}

void load_track(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps, int skill)
{
    end_previous_race();
    const char* folder = start_session(lineup, play_demo, time_limit_tics, laps);
    race_services.unload_track_script();
    race_services.free_script_sounds();
    rider_slots_clear();
    for (int k = 0; k < rider_slot_count; ++k)
        slot_status[k] = slot_from_history;

    // The loaded folder is kept only offline, without a forced reload and for the same name. The
    // comparison stands last because folder may be null.
    bool full = !track_state.loaded || race_online() || track_state.force_reload || !folder ||
                strcmp(folder, track_state.folder) != 0;
    if (full) {
        track_state.force_reload = 0;
        // Heights can be present without the loaded flag, and they have to go before new ones are
        // read.
        if (track_state.loaded || race_terrain.heights)
            free_track();
        // By now the old riders, the script and its sounds are gone and each slot is marked as
        // history, so a failure leaves an empty race and not the previous one.
        if (!folder || !load_folder(folder)) {
            track_state.loaded = 0;
            return;
        }
    } else {
        erosion_reset();
        drop_script_objects();
    }

    int codes[kLineupSlots];
    int watched = prepare_lineup(lineup, codes, play_demo);
    // A practice ride skips the wait: tic 38400 is far beyond 1919, the latest gate drop that
    // start_session can draw. It is set after prepare_lineup, which is called with the clock at 0.
    if (!lineup)
        current_tic = kPracticeStartTic;
    // A negative result keeps the slot watched in the last race, which may be empty now; the check
    // after the running order deals with that.
    if (watched >= 0)
        session.watched_slot = watched;
    read_lines_of_skill(skill);
    place_lineup(codes);

    race_services.reset_state_history();
    if (record_demo)
        race_services.start_demo_recording();
    race_services.reset_roost_particles();
    forget_line_picks();
    // Runs once the riders are placed and the file counts are noted, so objects made by the script
    // lie past those counts and the next restart can drop them.
    load_script();
    if (!race_headless)
        terrain_message("%d MB texture memory used\n", int(texture_memory_total >> 20));
    if (!race_headless) {
        delete_textures(0);
        delete_models(0);
    }
    set_length_and_raise_gates(time_limit_tics, laps);
    if (session.practice_ride) {
        session.restart_gates_back = 2;
        restart_rider();
        session.restart_gates_back += 1;
    }
    log_printf("Max loading delay was %f (%s)\n", loading_status.slowest_seconds, loading_status.slowest_text);
    race_services.record_demo_states(1);
    race_services.read_demo_chunks();
    session.results_final = 0;
    race_services.update_running_order();
    for (int k = 0; k < rider_slot_count; ++k)
        session.laps_seen[k] = 0;
    // free_race_riders set running_count to 0, so a positive count here belongs to this race. The
    // view then moves to the first entry of the order.
    if (!rider_slots[session.watched_slot] && running_count > 0)
        session.watched_slot = running_order[0].slot;
    physics_empty_contacts();
    rider* watched_rider = rider_slots[session.watched_slot];
    // The watched slot can still be empty if the running order was, and a computer or remote rider
    // must not receive the player's set-up.
    if (watched_rider && slot_status[session.watched_slot] == slot_local_human)
        race_services.apply_bike_setup(watched_rider);
    race_services.mark_setup_reported();
    tune_process_memory();
    log_printf("Race on '%s': %d computer riders, %d human, gate drop at tic %d, %d laps\n",
               track_state.long_name ? track_state.long_name : track_state.folder, count_riders(slot_autopilot),
               count_riders(slot_local_human), gate_drop_tic, race_laps);
}

// Each pointer is cleared as its rider goes, so no later step finds a freed one. The running order
// is emptied too, because its entries name slots that no longer hold riders.
void free_race_riders()
{
    log_printf("Deallocating bikes\n");
    for (int k = 0; k < rider_slot_count; ++k) {
        race_services.free_engine_sound(k);
        if (rider_slots[k])
            rider_free(rider_slots[k]);
        rider_slots[k] = nullptr;
    }
    running_count = 0;
    log_printf("Finished deallocating bikes\n");
}

// Leaves slot 0 riding alone. Playback, recording and the riders of the other slots go before the
// checks on slot 0 and the gates, so an early return still leaves those slots empty.
void restart_rider()
{
    race_services.close_demo_playback();
    race_services.stop_demo();
    for (int k = 1; k < rider_slot_count; ++k) {
        if (rider_slots[k]) {
            race_services.free_engine_sound(k);
            rider_free(rider_slots[k]);
            rider_slots[k] = nullptr;
        }
        slot_status[k] = slot_from_history;
    }
    rider* r = rider_slots[0];
    if (!r || track.timing_gate_count == 0)
        return;
    const int first = track.first_lap_length, normal = track.normal_lap_length;
    // With a first lap of 10 entries and a normal lap of 8, going back 2 gives 10 + 8 - 2 = 16.
    // Going back 9 gives 9, which is held at 10, the start of the normal lap, so repeated back-ups
    // stop there. The remainder below only matters when restart_gates_back is 0 or less: 18 wraps
    // to 10.
    int index = first + normal - session.restart_gates_back;
    if (index < first)
        index = first;
    if (normal == 0 || index < 0)
        index = 0;
    else
        index = first + (index - first) % normal;
    // The remainder strips any multiple of flagged_gate from the list entry and leaves the plain
    // gate index, which is checked before use.
    int gate = track.lap_gate_list[index] % flagged_gate;
    if (gate < 0 || gate >= track.timing_gate_count)
        return;
    const timing_gate& g = track.timing_gates[gate];
    // The gate's direction is the way riders pass it; a bike at heading 0
    // faces -z, so this turns it to ride through the gate.
    float heading = std::atan2(-g.direction[0], -g.direction[2]);
    // A gate passed towards -z gives atan2(0, 1) = 0, and one passed towards +x gives atan2(-1,
    // 0), a quarter turn in the negative direction.
    place_rider_on_ground(r, g.position[0], g.position[2], heading);
    // The bike has jumped to a new place, so contacts found at the old one no longer hold.
    physics_empty_contacts();
    // Timing resumes at the last entry of the first lap, whichever gate the bike stands at: index
    // 9 for a first lap of 10, and 0 when there is no first lap.
    int start = track.first_lap_length - 1;
    rider_reset_timing(r, start < 0 ? 0 : start);
    time_trial_last_tics = 0;
    // Once the results are written, the order they show is left as it stands.
    if (!session.results_final)
        refresh_running_order();
}
