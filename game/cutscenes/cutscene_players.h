// Cutscene track playback: the slots the cutscene player keeps inside its record (agents, effects,
// sounds and the camera) and the four players that point a slot's key cursor at a frame of its
// track and apply the channels (agents' places, joint animation and switch bit, effect emitters,
// sound positions and levels, the cutscene camera with its cuts and shots). Track data comes from
// disc or mods: a shot index past the shot array stays on its last shot and blocks without keys
// are never read. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/animation_data.h"
#include "game/core/math/vector.h"
#include "game/cutscenes/cutscene_data.h"
#include "game/platform/module.h"

inline constexpr u32 kAgentSlotRegistered = 1u;   // the agent is registered, not a created model
inline constexpr u32 kAgentSwitchBit = 0x400u;    // instance flags bit the switch channel drives

struct CutsceneAgentSlot {
  u32 instance;   // InstanceContext, or 0
  u32 track;      // the CutsceneAgentTrack the cursor belongs to
  u32 cursor;     // AnimationData on the heap, or 0
  u32 animation;  // Animation made from the track's joint animation, or 0
  u32 flags;      // kAgentSlotRegistered
  u32 unused[3];
  Vector4 rotation;
  Vector4 position;
};
static_assert(offsetof(CutsceneAgentSlot, rotation) == 32);
static_assert(offsetof(CutsceneAgentSlot, position) == 48);
static_assert(sizeof(CutsceneAgentSlot) == 64);

struct CutsceneEffectSlot {
  s32 emitter;  // particle emitter handle, -1 none
  u32 track;
  u32 cursor;
  s32 angle[3];  // about x, y and z, 16-bit units
  u32 unused[2];
  Vector4 position;
};
static_assert(offsetof(CutsceneEffectSlot, angle) == 12);
static_assert(offsetof(CutsceneEffectSlot, position) == 32);
static_assert(sizeof(CutsceneEffectSlot) == 48);

struct CutsceneSoundSlot {
  s32 unused_00;  // -1
  u32 track;
  u32 cursor;
  u32 unused_0c;
  Vector4 position;
  f32 level;
  u32 unused_24[3];
};
static_assert(offsetof(CutsceneSoundSlot, position) == 16);
static_assert(offsetof(CutsceneSoundSlot, level) == 32);
static_assert(sizeof(CutsceneSoundSlot) == 48);

struct CutsceneCameraState {
  u32 unused_00;
  u32 track;   // CutsceneCameraTrack
  u32 shot;    // shot cursor
  u32 cut;     // cut cursor (16-bit values)
  u32 unused_10;
  u32 camera;  // the cutscene camera record the track writes (set by the game flow)
  u8 shot_index;
  u8 cut_flag;  // the cut channel was positive at the last frame
  u8 unused_1a[2];
};
static_assert(offsetof(CutsceneCameraState, camera) == 20);
static_assert(offsetof(CutsceneCameraState, shot_index) == 24);
static_assert(sizeof(CutsceneCameraState) == 28);

// The cutscene camera record's words the camera track writes.
inline constexpr u32 kCameraRecordAngle = 68;     // s32, 16-bit angle units
inline constexpr u32 kCameraRecordRotation = 80;  // quaternion
inline constexpr u32 kCameraRecordPosition = 96;  // x, y, z, w

void InitCutsceneAgentSlot(CutsceneAgentSlot* slot);
void InitCutsceneEffectSlot(CutsceneEffectSlot* slot);
void InitCutsceneSoundSlot(CutsceneSoundSlot* slot);
// Clears the bound track, the cursors (not freed), the shot index and the cut flag.
void InitCutsceneCameraState(CutsceneCameraState* state);
void SetCutsceneAgentSlot(CutsceneAgentSlot* slot, u32 instance, u32 registered);

// The players, for frame f of the piece (kCutsceneFinish: the end blocks), the placement matrix or
// none and the fraction towards frame f + 1.
void PlayAgentTrack(CutsceneAgentSlot* slot, const CutsceneAgentTrack* track, u32 f,
                    const Matrix4x4* placement, f32 fraction);
void PlayEffectTrack(CutsceneEffectSlot* slot, const CutsceneEffectTrack* track, u32 f,
                     const Matrix4x4* placement, f32 fraction);
void PlaySoundTrack(CutsceneSoundSlot* slot, const CutsceneSoundTrack* track, u32 f,
                    const Matrix4x4* placement, f32 fraction);
void PlayCameraTrack(CutsceneCameraState* state, const CutsceneCameraTrack* camera, u32 f,
                     const Matrix4x4* placement, f32 fraction);
// The tracks of a kind that are played: the count, at most the array made and the 32 slots.
u32 CutsceneTracksPlayed(u32 count, const void* array);
// Every track of the kind of the piece with its slot (at most 32).
void PlayAgentTracks(CutsceneAgentSlot* slots, const CutscenePiece* piece, u32 f,
                     const Matrix4x4* placement, f32 fraction);
void PlayEffectTracks(CutsceneEffectSlot* slots, const CutscenePiece* piece, u32 f,
                      const Matrix4x4* placement, f32 fraction);
void PlaySoundTracks(CutsceneSoundSlot* slots, const CutscenePiece* piece, u32 f,
                     const Matrix4x4* placement, f32 fraction);
// The piece's camera track; the cut channel is not read at the finish.
void PlayCameraTracks(CutsceneCameraState* state, const CutscenePiece* piece, u32 f,
                      const Matrix4x4* placement, f32 fraction);

// Starts the track's joint animation (150 frames at 25 a second, not looping) on the agent's
// animator base slot, in place of the slot's previous one.
void StartAgentTrackAnimation(CutsceneAgentSlot* slot, const CutsceneAgentTrack* track);
// Destroys the slot's animation, removes a created (not registered) instance through its class
// table's slot 4 and constructs the slot again; its cursor is freed.
void ResetCutsceneAgentSlot(CutsceneAgentSlot* slot);
// Frees the slot's emitter when it has one.
void ReleaseCutsceneEffectSlot(CutsceneEffectSlot* slot);
// Frees the shot cursor and moves to the next shot.
void NextCameraShot(CutsceneCameraState* state);
// Frees the camera state's two cursors and clears it.
void StopCutsceneCamera(CutsceneCameraState* state);
// The animator of the instance's animation node, 0 none.
u32 InstanceAnimator(u32 instance);
