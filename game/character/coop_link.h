// The co-op link between two playable characters (CoopLink, 544 bytes, one on each character at
// its +176): its record, linking and unlinking, the chunk change of a link, and the per-frame
// update that swings and throws the follower and places an object held between the two.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/reference.h"
#include "game/platform/module.h"

struct InstanceCreationHelperPlayableCharacter;
struct LinkView;
struct PlayableCharacterContext;
struct TimeClock;

struct JointChainController;

struct CoopLink {
  u32 table;                        // class table (operation 1 its deleting destructor)
  u32 flags;  // bits 0-3 state (1 linked, 2 swinging), 4-7 pending, 8-11 pose mode, 0x1000 leader
  PlayableCharacterContext* owner;  // +8
  ReferenceRecord* follower;        // +12 the leader's link: the follower's context
  ReferenceRecord* leader;          // +16 the follower's link: the leader's context
  u32 words_20[3];
  Vector4 upper_arm;                // +32 direction of the first arm joint's frame
  Vector4 forearm;                  // +48 direction of the second and third arm joints' frames
  f32 blend;                        // +64 twist angle (radians)
  u32 words_68[3];
  Vector4 remembered;               // +80 the arm's base point of the reach; x = 1e10: none yet
  Vector4 shoulder;                 // +96 the first arm joint's translation this frame
  Vector4 reach;                    // +112 how far that joint moved from the remembered point
  Vector4 link_point;               // +128 the hand in the world
  Vector4
      solution[5];  // +144 the arm chain's solved points (elbow, hand, partner's hand, elbow, end)
  f32 reach_distance;               // +224 between the two remembered points
  u32 words_228[3];
  Vector4 hold[2];                  // +240 elbow and hand, in the character's frame
  JointChainController* chain;      // +272 the arm's chain, made on first use
  u32 words_276[35];
  u32 swing_stamp;                  // +416 tick of the swing's start
  f32 swing_seconds;                // +420 the timed state's phase
  f32 swing_cooldown;               // +424 seconds
  u32 reserved;
  Matrix4x4 matrix;  // +432 carried into a new chunk's frame (leader); the follower's placement
  Vector4 target;                   // +496 follow target point (follower)
  Vector4 carried;  // +512 direction turned on a chunk change (follower); (0, 0, 0, 1) at link time
  f32 distance;                     // +528 read for the blend weight
  f32 ramp;                         // +532 weight of the posed arm joints (below 1: partial)
  u32 words_536[2];
};
static_assert(offsetof(CoopLink, upper_arm) == 32);
static_assert(offsetof(CoopLink, blend) == 64);
static_assert(offsetof(CoopLink, remembered) == 80);
static_assert(offsetof(CoopLink, reach) == 112);
static_assert(offsetof(CoopLink, link_point) == 128);
static_assert(offsetof(CoopLink, solution) == 144);
static_assert(offsetof(CoopLink, reach_distance) == 224);
static_assert(offsetof(CoopLink, hold) == 240);
static_assert(offsetof(CoopLink, chain) == 272);
static_assert(offsetof(CoopLink, swing_stamp) == 416);
static_assert(offsetof(CoopLink, matrix) == 432);
static_assert(offsetof(CoopLink, target) == 496);
static_assert(offsetof(CoopLink, carried) == 512);
static_assert(offsetof(CoopLink, ramp) == 532);
static_assert(sizeof(CoopLink) == 544);
// The link's entries after the destructor (kDestructorSlot): joining and leaving the animation as a
// listener of its joints, given the animator.
namespace coop_link_slot {
inline constexpr ClassSlot<16, void(u32)> kListen{};
inline constexpr ClassSlot<24, void(u32)> kStopListening{};
}  // namespace coop_link_slot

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
CoopLink* FUN_0014d7f8(CoopLink* link, PlayableCharacterContext* owner,
                       PlayableCharacterContext* partner, u32 leader_side);
// The link's destructor (its class's operation 1; also known as `DestroyLink`): it leaves the
// owner's animation, hands a leader's saved mark back to its follower's context, destroys the arm
// chain, releases both references and frees the record on bit 0 of `flags`.
void FUN_0014dc18(CoopLink* link, u32 flags);
// Links `leader` and `follower` (any link the leader had is broken first); 1. A side whose record
// the heap refuses stays unlinked. Also known as `LinkCharacters`.
s32 CharacterAgent_Link(PlayableCharacterContext* leader, PlayableCharacterContext* follower);
// Breaks the character's link (and its follower's); written for a leader (see the body).
void CharacterAgent_Unlink(PlayableCharacterContext* character);
// A link's chunk change across `link_view` (0 unless the view's byte +2 has bit 0x4): a follower's
// target point and direction are carried into the far chunk's frame (1); a leader's matrix is, and
// its follower is offered to the far chunk (1 when it moved there).
s32 FUN_0015fd10(CoopLink* link, u32 unused, LinkView* link_view);

// The leader's and the follower's link points (1) when the pair holds an object between them.
s32 FUN_0013fbc0(PlayableCharacterContext* character, Vector4* leader_point,
                 Vector4* follower_point);
// The link's bookkeeping and swing for a frame with the action value `action`.
void FUN_0014de38_n32(CoopLink* link, TimeClock* clock, f32 action);
// Starts a swing (1) unless the owner's motion mode is 6 or 10.
s32 FUN_0014dd18(CoopLink* link, const u32* now);
// The per-frame update of one character's link.
void FUN_0012e9e8(PlayableCharacterContext* character, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body);
