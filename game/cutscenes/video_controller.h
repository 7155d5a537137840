// The cutscene player's record (`VideoController`, 5,552 bytes; G_VideoController points to it).
// Other subsystems read its state, flags and camera words directly, so the offsets are fixed.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/matrix.h"
#include "game/cutscenes/cutscene_players.h"
#include "game/platform/module.h"

struct InstanceContext;

inline constexpr u32 kCutsceneAgentsMax = 15;  // registered agents; the 16th entry is never used

struct VideoController {
  u32 given;             // the address given at construction
  u32 flags;             // 0x0002 placed, 0x0080 next loaded, 0x0100 loaded, 0x0200 start waits,
                         // 0x0400 cancelled, 0x0800 started, 0x1000 sound only, 0x2000 accepted
  s32 state;             // 0 idle, 1 queued, 2 loaded, 3 playing, 4 held, 5 ended
  s32 saved_state;
  s32 late;              // frames a start or the next piece has been waited for
  u32 object;            // GameObject of the queuing instance
  u32 director;          // InstanceContext that queued the object video
  u32 unused_1c;
  Matrix4x4 placement;   // the director's matrix at queuing time
  u32 owner;             // context under which model-only instances are made
  u32 clock;             // the driving TimeClock
  GameString skip_caption;
  GameString error_caption;
  s16 agent_ids[16];     // registered agents' OGI ids
  u32 agents[16];        // registered agents' contexts
  u16 agent_count;
  u8 clock_number;       // given to model-only instances
  u8 unused_e3;
  CutsceneCameraState camera;  // its `camera` word is set by the game flow
  CutsceneAgentSlot agent_slots[kCutsceneSlots];
  CutsceneEffectSlot effect_slots[kCutsceneSlots];
  CutsceneSoundSlot sound_slots[kCutsceneSlots];
  s32 playing_number;    // piece number being played
  s32 next_number;       // piece number of the next piece
  u32 piece;             // current CutscenePiece, or 0
  u32 unused_150c;
  u32 next_piece;        // the next CutscenePiece (loading or loaded), or 0
  u32 unused_1514;
  s32 start_time;        // clock time at the start
  s32 last_time;         // clock time at the last frame computation
  u16 piece_index;       // frame / 150
  u16 frame;             // cutscene frame
  u16 piece_frame;       // frame mod 150
  u16 unused_1526;
  f32 fraction;          // towards the next frame
  u8 unused_152c[132];

  // Stops what plays and goes idle. Also known as `StopCutscene`.
  static void Reset(u32 controller);

  // The game-facing operations: one frame; pause and resume; the skip, which plays the end keys of
  // every track and ends the cutscene (only a started one, playing).
  static void Update(u32 controller);
  static void Pause(u32 controller);
  static void Resume(u32 controller);
  static void Skip(u32 controller);
};
static_assert(offsetof(VideoController, state) == 8);
static_assert(offsetof(VideoController, object) == 20);
static_assert(offsetof(VideoController, placement) == 32);
static_assert(offsetof(VideoController, owner) == 96);
static_assert(offsetof(VideoController, skip_caption) == 104);
static_assert(offsetof(VideoController, error_caption) == 116);
static_assert(offsetof(VideoController, agent_ids) == 128);
static_assert(offsetof(VideoController, agents) == 160);
static_assert(offsetof(VideoController, agent_count) == 224);
static_assert(offsetof(VideoController, clock_number) == 226);
static_assert(offsetof(VideoController, camera) == 228);
static_assert(offsetof(VideoController, agent_slots) == 256);
static_assert(offsetof(VideoController, effect_slots) == 2304);
static_assert(offsetof(VideoController, sound_slots) == 3840);
static_assert(offsetof(VideoController, playing_number) == 5376);
static_assert(offsetof(VideoController, piece) == 5384);
static_assert(offsetof(VideoController, next_piece) == 5392);
static_assert(offsetof(VideoController, start_time) == 5400);
static_assert(offsetof(VideoController, piece_index) == 5408);
static_assert(offsetof(VideoController, fraction) == 5416);
static_assert(sizeof(VideoController) == 5552);

// Flags word.
inline constexpr u32 kVideoPlaced = 0x0002;
// The next piece could not be read: the current one plays its frames and the cutscene ends there.
inline constexpr u32 kVideoNextRefused = 0x0004;
inline constexpr u32 kVideoNextLoaded = 0x0080;
inline constexpr u32 kVideoLoaded = 0x0100;
inline constexpr u32 kVideoStartWaits = 0x0200;
inline constexpr u32 kVideoCancelled = 0x0400;
inline constexpr u32 kVideoStarted = 0x0800;
inline constexpr u32 kVideoSoundOnly = 0x1000;
inline constexpr u32 kVideoAccepted = 0x2000;
// States.
inline constexpr s32 kVideoIdle = 0, kVideoQueued = 1, kVideoReady = 2, kVideoPlaying = 3,
                     kVideoHeld = 4, kVideoEnded = 5;
inline constexpr s32 kVideoLateCaption = 13;  // late frames from which "DISC ERROR" shows
inline constexpr u32 kCutsceneChannel = 1;    // the music slot of the cutscene sound stream

struct CutscenePiece;
struct GameObject;
struct TimeClock;

// Constructs the record: `given` kept, placed, idle, every slot constructed, the clock number.
VideoController* ConstructVideoController(VideoController* v, u32 given, u8 clock_number);

// The script-facing operations. A sound-only video is a stream on the cutscene channel; an object
// video is streamed track pieces played against the starting clock with that stream.
// Queues the object video `id` placed at the director's matrix; its first piece is requested. 1.
// Also known as `QueueObjectCutscene`.
u32 QueueObjectVideo(u32 controller, GameObject* object, InstanceContext* director, u32 id);
// Requests stream `id` for a sound-only video; 1 when the request was accepted (then queued).
// Also known as `QueueCutscene`.
u32 QueueVideo(u32 controller, s32 id, TimeClock* clock, u32 flag);
// Starts a loaded object video when its stream is ready: 1; else a start waits and 0. Also known
// as `UpdateCutsceneController`.
u32 TryStartCutscene(u32 controller, TimeClock* clock);
// Starts an accepted sound-only video when its stream is ready: 1; else 0. Also known as
// `StartQueuedCutscene`.
u32 StartQueuedVideo(u32 controller, TimeClock* clock);
// Cancels the queued video (a loaded one is dropped at once, a loading piece when it arrives).
// Also known as `StopCutsceneTracks`.
void CancelQueuedVideo(u32 controller);
// Whether a sound-only video's stream is ready. Also known as `CutsceneStreamReady`.
bool IsVideoReady(u32 controller);

// Ends the tracks: effects' emitters freed, agent slots reset, the camera cleared, both pieces
// destroyed, the stream faded out.
void StopCutscenePlayback(u32 controller);
void StopCutsceneSound();
// A requested piece has been read (from the piece loader).
void OnCutscenePieceLoaded(u32 controller, CutscenePiece* piece);
// A requested piece never comes (its file is missing or damaged): the piece is destroyed and the
// video ends as cancelled (a started one in state 5, its agents given back; one whose start was
// asked for in state 5 too, so that its director's wait for the end ends; else idle).
void OnCutscenePieceRefused(u32 controller, CutscenePiece* piece);
// The frame computation of a playing cutscene with `clock` (with the piece switch), without
// playing tracks: true while the frame is below the end frame.
bool UpdateCutsceneFrame(u32 controller, TimeClock* clock);
// The held state's clock check alone.
void CheckVideoClock(u32 controller);
// Whether the director's persistent flag says the cutscene was seen.
bool WasCutsceneSeen(u32 controller);
// Gives a registered agent back from cutscene control.
void ReleaseCutsceneAgent(u32 controller, InstanceContext* instance);

