// The co-op link between two playable characters (CoopLink, 544 bytes, one on each character at
// its +176): its record, linking and unlinking, the chunk change of a link, and the per-frame
// update that swings and throws the follower and places an object held between the two.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/reference.h"
#include "game/platform/module.h"

struct InstanceCreationHelperPlayableCharacter;
struct LinkView;
struct PlayableCharacterContext;
struct TimeClock;

struct CoopLink {
  u32 table;                        // class table (operation 1 its deleting destructor)
  u32 flags;                        // bits 0-3 state (1 linked, 2 swinging), 4-7 pending, 8-11 sub-state, 0x1000 leader
  PlayableCharacterContext* owner;  // +8
  ReferenceRecord* follower;        // +12 the leader's link: the follower's context
  ReferenceRecord* leader;          // +16 the follower's link: the leader's context
  u32 words_20[11];
  f32 blend;                        // +64
  u32 words_68[3];
  f32 distance_80;                  // +80
  u32 words_84[11];
  Vector4 link_point;               // +128
  u32 words_144[24];
  Vector4 vector_240;
  Vector4 vector_256;
  u32 word_272;
  u32 words_276[35];
  u32 swing_stamp;                  // +416 tick of the swing's start
  f32 swing_seconds;                // +420
  f32 swing_cooldown;               // +424 seconds
  u32 word_428;
  Matrix4x4 matrix;                 // +432 carried into a new chunk's frame (leader)
  Vector4 target;                   // +496 follow target point (follower)
  Vector4 carried;                  // +512 direction turned on a chunk change (follower); (0, 0, 0, 1) at link time
  f32 distance;                     // +528 read for the blend weight
  f32 ramp;                         // +532
  u32 words_536[2];
};
static_assert(offsetof(CoopLink, blend) == 64);
static_assert(offsetof(CoopLink, distance_80) == 80);
static_assert(offsetof(CoopLink, link_point) == 128);
static_assert(offsetof(CoopLink, vector_240) == 240);
static_assert(offsetof(CoopLink, word_272) == 272);
static_assert(offsetof(CoopLink, swing_stamp) == 416);
static_assert(offsetof(CoopLink, matrix) == 432);
static_assert(offsetof(CoopLink, target) == 496);
static_assert(offsetof(CoopLink, carried) == 512);
static_assert(offsetof(CoopLink, ramp) == 532);
static_assert(sizeof(CoopLink) == 544);

inline constexpr u32 kLinkLeaderSide = 0x1000;
inline constexpr u32 kPoseLeader = 0x200000;
inline constexpr u32 kPoseFollower = 0x400000;

// The CharacterPart (the body record at +16) of a character.
InstanceCreationHelperPlayableCharacter* CharacterBody(PlayableCharacterContext* character);

struct WalkController;
// The low byte of the body's word +16 (the motion mode), read and written.
u32 ModeOf(PlayableCharacterContext* character);
void SetModeOf(PlayableCharacterContext* character, u32 mode);
// The walk controller reset (state 1, vectors at the origin), and its state 34 with the owner's
// motion mode 3.
void FUN_00160570(WalkController* walk);
void FUN_001603e0(WalkController* walk);

// The record of one side (`leader_side` 1 or 0) of a link of `owner` with `partner`.
CoopLink* FUN_0014d7f8(CoopLink* link, PlayableCharacterContext* owner, PlayableCharacterContext* partner,
                       u32 leader_side);
// Links `leader` and `follower` (any link the leader had is broken first); 1. A side whose record
// the heap refuses stays unlinked. Also known as `CharacterAgent::Link` (`LinkCharacters`).
s32 FUN_00132ca8(PlayableCharacterContext* leader, PlayableCharacterContext* follower);
// Breaks the character's link (and its follower's); written for a leader (see the body). Also known as
// `CharacterAgent::Unlink`.
void FUN_00132dc0(PlayableCharacterContext* character);
// A link's chunk change across `link_view` (0 unless the view's byte +2 has bit 0x4): a follower's
// target point and direction are carried into the far chunk's frame (1); a leader's matrix is, and
// its follower is offered to the far chunk (1 when it moved there).
s32 FUN_0015fd10(CoopLink* link, u32 unused, LinkView* link_view);

// The leader's and the follower's link points (1) when the pair holds an object between them.
s32 FUN_0013fbc0(PlayableCharacterContext* character, Vector4* leader_point, Vector4* follower_point);
// The link's bookkeeping and swing for a frame with the action value `action`.
void FUN_0014de38_n32(CoopLink* link, TimeClock* clock, f32 action);
// Starts a swing (1) unless the owner's motion mode is 6 or 10.
s32 FUN_0014dd18(CoopLink* link, const u32* now);
// The per-frame update of one character's link.
void FUN_0012e9e8(PlayableCharacterContext* character, TimeClock* clock, InstanceCreationHelperPlayableCharacter* body);
