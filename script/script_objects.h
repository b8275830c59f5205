// Script statues, pose sequences and billboards: what the natives change in
// the track's object records, and the pose sequences a script stores.
//
// Script indices count from the first object the script made: the absolute
// statue index is the script index + first_script_statue (the statues the
// track's own files made), likewise for billboards.
#pragma once

constexpr int kMaxPoseSequences = 1024;
constexpr int kMaxPoseBones = 32;     // what the skinning programs take
constexpr int kMaxPoseFrames = 4096;  // 32 s at 128 frames a second

struct pose_sequence {
    int frame_count;
    int bone_count;
    float* rest;      // bone_count x 3
    float* centres;   // frame_count x bone_count x 3, frame-major
    float* rotations; // frame_count x bone_count x 9, frame-major
};

extern pose_sequence pose_sequences[kMaxPoseSequences];
extern int pose_sequence_count;

// Frees every sequence's arrays and sets the count to 0.
void free_pose_sequences();

// The first script statue and billboard (the counts the track's files made).
int first_script_statue();
int first_script_billboard();
