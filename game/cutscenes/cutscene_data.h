// Cutscene pieces: one disc file of up to 150 frames of a cutscene's keyed tracks (agents, sounds,
// effects and the camera), read into a CutscenePiece on the game heap with its key blocks in the
// disk-data pool. Piece files come from disc or mods: every read is bounded by the file's bytes,
// and a piece that ends short is refused whole. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/animation_data.h"
#include "game/platform/module.h"

struct Stream;

inline constexpr u32 kCutscenePieceFrames = 150;  // a frame count of this or more: a piece follows
inline constexpr u32 kCutsceneSlots = 32;         // tracks of a kind the controller plays

struct CutsceneCameraTrack {
  u8 shots;                          // shot count
  u8 unused[3];
  AnimationDataInformation* shot;    // counted array of `shots` float blocks, or 0
  AnimationDataInformation end;      // float block: the end shot
  AnimationDataInformation cut;      // 16-bit block: the cut channel
};
static_assert(offsetof(CutsceneCameraTrack, shot) == 4);
static_assert(offsetof(CutsceneCameraTrack, end) == 8);
static_assert(offsetof(CutsceneCameraTrack, cut) == 20);
static_assert(sizeof(CutsceneCameraTrack) == 32);

struct CutsceneAgentTrack {
  u16 model;    // OGI id (top bit cleared), 0xFFFF none
  u8 second;    // not 0: the second joint animation pair is present
  u8 unused;
  AnimationDataInformation place;          // float: 7 channels a frame
  AnimationDataInformation joints;         // 16-bit: the piece's joint animation
  AnimationDataInformation second_joints;  // 16-bit, with `second`
  AnimationDataInformation end_place;      // float: the finish
  AnimationDataInformation kept;           // 16-bit, read and kept
  AnimationDataInformation second_kept;    // 16-bit, with `second`, read and kept
};
static_assert(offsetof(CutsceneAgentTrack, place) == 4);
static_assert(offsetof(CutsceneAgentTrack, joints) == 16);
static_assert(offsetof(CutsceneAgentTrack, second_joints) == 28);
static_assert(offsetof(CutsceneAgentTrack, end_place) == 40);
static_assert(offsetof(CutsceneAgentTrack, kept) == 52);
static_assert(offsetof(CutsceneAgentTrack, second_kept) == 64);
static_assert(sizeof(CutsceneAgentTrack) == 76);

// A sound track (id from the queuing object's sound slots, flag 1) or an effect track (id and
// flag as stored).
struct CutsceneKeyTrack {
  u16 id;  // 0xFFFF none
  u8 flag;
  u8 unused;
  AnimationDataInformation keys;  // float: keys a frame
  AnimationDataInformation end;   // float: the finish
};
static_assert(offsetof(CutsceneKeyTrack, keys) == 4);
static_assert(offsetof(CutsceneKeyTrack, end) == 16);
static_assert(sizeof(CutsceneKeyTrack) == 28);
using CutsceneSoundTrack = CutsceneKeyTrack;
using CutsceneEffectTrack = CutsceneKeyTrack;

struct CutscenePiece {
  u16 end_frame;  // the cutscene's frame at which it ends
  u16 frames;     // of this piece; 150 or more: another piece follows
  u16 cutscene;   // id, 0xFFFF none
  u16 number;     // piece number, 0xFFFF none
  u16 kept_08;
  u8 agents, sounds, effects;
  u8 unused_0d[3];
  u32 kept_10[4];
  CutsceneCameraTrack camera;
  u8 loading;  // requested and not read yet: the piece loader still holds it
  u8 dropped;  // its owner let go while it was loading: the loader destroys it
  u8 unused_42[26];
  CutsceneAgentTrack* agent_tracks;    // counted array, or 0
  CutsceneSoundTrack* sound_tracks;    // counted array, or 0
  CutsceneEffectTrack* effect_tracks;  // counted array, or 0
};
static_assert(offsetof(CutscenePiece, kept_08) == 8);
static_assert(offsetof(CutscenePiece, agents) == 10);
static_assert(offsetof(CutscenePiece, kept_10) == 16);
static_assert(offsetof(CutscenePiece, camera) == 32);
static_assert(offsetof(CutscenePiece, agent_tracks) == 92);
static_assert(offsetof(CutscenePiece, sound_tracks) == 96);
static_assert(offsetof(CutscenePiece, effect_tracks) == 100);
static_assert(sizeof(CutscenePiece) == 104);

// Constructs the piece: end frame 0, 150 frames, no id or number, no tracks.
CutscenePiece* InitCutscenePiece(CutscenePiece* piece);
// Allocates the track arrays of the non-zero counts (each record constructed) and stores the
// counts; on a full heap the kind gets no array and a count of 0. Whether every array was made.
bool AllocateCutsceneTracks(CutscenePiece* piece, u32 agents, u32 sounds, u32 effects);
// Reads a piece file into a constructed piece; the agent models and sound ids are resolved
// through the cutscene controller's current object. False when the file ends before the piece
// does or the heap has no room for its arrays: the piece then holds no tracks.
[[nodiscard]] bool ReadCutscene(CutscenePiece* piece, Stream* s);
void ReadCutsceneAgentTrack(CutsceneAgentTrack* track, Stream* s);
void ReadCutsceneSoundTrack(CutsceneSoundTrack* track, Stream* s);
void ReadCutsceneEffectTrack(CutsceneEffectTrack* track, Stream* s);
// False when the heap has no room for the shot array (no shots then).
bool ReadCutsceneCameraTrack(CutsceneCameraTrack* camera, Stream* s);
// Releases every track's key blocks and arrays (agents, sounds and effects last to first); bit 0
// of `flags` frees the piece.
void DestroyCutscenePiece(CutscenePiece* piece, u32 flags);
void DestroyCutsceneAgentTrack(CutsceneAgentTrack* track, u32 flags);
void DestroyCutsceneCameraTrack(CutsceneCameraTrack* camera, u32 flags);
// The count of a counted array (the word 16 bytes before it), 0 for none.
u32 CutsceneArrayCount(const void* array);
