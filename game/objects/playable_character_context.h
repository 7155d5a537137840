// The playable character's object instance context (instance type 0, 784 bytes): the agent the
// character code works on. It holds the character's parts (made for the character type, the
// instance's int property 0, by the part builder and freed by the teardown), its ride, its co-op
// link, its contact report and its contact set. The words marked as the character code's are
// neither set nor read here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/reference.h"
#include "game/objects/object_contexts.h"
#include "game/physics/contact_list.h"
#include "game/sound/character_input.h"

struct CollisionSurface;

struct PlayableCharacterContext {
  ObjectInstanceContext common;
  Vector4 velocity;               // +96 the velocity (units a second, w 1), answered by GetPoint
  u32 state;  // +112 bits 0-3 state, 4-7 damage state, 8-11 ground kind, 14-15 cleared by a build
  u32 state_stamp;                // +116 tick of the current state code's start
  s32 hurt_blink_ticks;           // +120 hurt-blink countdown in ticks, set by a pick-up or a hit
  u32 build_word;                 // +124 tick of the co-op link; 0 after every build
  Vector4 fall_point;             // +128 (0, -100000, 0, 1) = none
  u32 reserved_144;               // +144 0 after a build, not read
  f32 root_vertical_speed;        // +148
  void* crouch_part;              // +152 crouch part, types 0, 1, 2
  void* sub_state_part;           // +156 sub-state part, type 3
  void* jump_part;                // +160 JumpController, types 0, 1, 2, 3, 5
  void* gun;                      // +164 types 1, 5
  void* spin_part;                // +168 spin part, types 0, 2, 3, 5
  void* walk_part;                // +172 WalkController, types 0, 1, 2, 3, 5
  void* coop_link;                // +176 the link to a partner (CoopLink), 0 = not linked; owned
  void* joint_motion_part;        // +180 joint-motion part: all types but 4, full builds only
  u32 vehicle;                    // +184 the ride (its class table at +212); owned
  void* look_part;                // +188 LookController: as the joint-motion part
  void* collision_profile;        // +192 CharacterCollisionProfile, every type
  u32 hit_boxes[2];               // +196 handles in the shared hit-box set
  s32 squeeze;                    // +204 lowered by 1 a frame while above 0
  Vector4 probe_point;            // +208 ground probe point
  Vector4 move;                   // +224 wanted motion of the frame, 1.0 = full walking speed
  CharacterInput input;           // +240 0 when made
  ReferenceSet contact_report;    // +272 the instances touched
  f32 kick_cooldown;              // +404 seconds
  f32 shove_cooldown;             // +408 seconds
  u32 reserved_412;
  Vector4 forced_move;            // +416 a co-op leader's forced move
  CollisionSurface* surface;      // +432 current ground surface, 0 = none
  u32 words_436[3];
  u8 ground_triangle[52];         // +448 three vertices, surface index +496, +498
  u32 words_500[3];
  ReferenceRecord* first_holder;  // +512 the instance stood on (ground kinds 0x200, 0x300)
  s32 stood_hull;                 // +516 hull index stood on, -1 none
  u32 ground_stamp;               // +520 stamp of the stood-on instance, 0 none
  u32 reserved_524;
  Vector4 contact_point;          // +528 in the moving hull's frame
  Matrix4x4 hull_inverse;         // +544 inverse of the moving hull's matrix at contact
  Vector4 ground_normal;          // +608
  s32 foot_mode;                  // +624
  f32 foot_mode_seconds;          // +628
  f32 height_offset;              // +632 placement y = feet y minus this offset
  f32 remembered_height_offset;   // +636
  Vector4 frame_start;            // +640 position at the start of the frame
  ReferenceRecord* second_holder; // +656 the held (or carried) instance
  f32 hold_distance;              // +660 how far the held body is kept
  ReferenceRecord* third_holder;  // +664 the instance last pushed by the limb probes
  u32 reserved_668;
  Vector4 limb_push;              // +672
  ContactList contacts;           // +688 made for the owner with user word 16
  f32 platform_yaw;               // +768 yaw change of a carrying platform this frame (radians)
  u32 words_772[3];
};
static_assert(offsetof(PlayableCharacterContext, velocity) == 96);
static_assert(offsetof(PlayableCharacterContext, state) == 112);
static_assert(offsetof(PlayableCharacterContext, hurt_blink_ticks) == 120);
static_assert(offsetof(PlayableCharacterContext, build_word) == 124);
static_assert(offsetof(PlayableCharacterContext, crouch_part) == 152);
static_assert(offsetof(PlayableCharacterContext, gun) == 164);
static_assert(offsetof(PlayableCharacterContext, coop_link) == 176);
static_assert(offsetof(PlayableCharacterContext, vehicle) == 184);
static_assert(offsetof(PlayableCharacterContext, collision_profile) == 192);
static_assert(offsetof(PlayableCharacterContext, input) == kCharacterInputOffset);
static_assert(offsetof(PlayableCharacterContext, contact_report) == 272);
static_assert(offsetof(PlayableCharacterContext, first_holder) == 512);
static_assert(offsetof(PlayableCharacterContext, second_holder) == 656);
static_assert(offsetof(PlayableCharacterContext, third_holder) == 664);
static_assert(offsetof(PlayableCharacterContext, contacts) == 688);
static_assert(offsetof(PlayableCharacterContext, fall_point) == 128);
static_assert(offsetof(PlayableCharacterContext, hit_boxes) == 196);
static_assert(offsetof(PlayableCharacterContext, move) == 224);
static_assert(offsetof(PlayableCharacterContext, kick_cooldown) == 404);
static_assert(offsetof(PlayableCharacterContext, forced_move) == 416);
static_assert(offsetof(PlayableCharacterContext, surface) == 432);
static_assert(offsetof(PlayableCharacterContext, ground_triangle) == 448);
static_assert(offsetof(PlayableCharacterContext, stood_hull) == 516);
static_assert(offsetof(PlayableCharacterContext, contact_point) == 528);
static_assert(offsetof(PlayableCharacterContext, hull_inverse) == 544);
static_assert(offsetof(PlayableCharacterContext, height_offset) == 632);
static_assert(offsetof(PlayableCharacterContext, limb_push) == 672);
static_assert(offsetof(PlayableCharacterContext, platform_yaw) == 768);
static_assert(sizeof(PlayableCharacterContext) == 784);

// The character's class derives from type 3's (game/objects/object_contexts.h): its velocity is
// type 3's vector and its body's state word type 3's helper state (bit 0 snaps to the ground, 0x4
// on the ground, 0x20 a fall tracked, bits 6-13 the health), so type 3's start and update serve it
// as its set-up's first step and its landing check.
static_assert(offsetof(PlayableCharacterContext, velocity) ==
              offsetof(ObjectInstanceContextType3, vector));
inline ObjectInstanceContextType3* CharacterAsType3(PlayableCharacterContext* x) {
  return reinterpret_cast<ObjectInstanceContextType3*>(x);
}

// The common construction, the fields, then a full part build (and the co-op link cleared again).
// Also known as `CharacterAgent`.
PlayableCharacterContext* InitPlayableCharacterContext(PlayableCharacterContext* x,
                                                       const InstanceConstructor* c,
                                                       InstancePropsHolderBase* holder,
                                                       InstanceCreationHelperBase* helper);
// The parts of the character type (playable_character_parts.cpp); `full` also makes the
// joint-motion part and the look part (a step off the ride keeps them).
void BuildParts(PlayableCharacterContext* x, u32 full);
// Frees every part, the co-op link and the ride; `full` also the joint-motion and look parts.
void TearDownParts(PlayableCharacterContext* x, u32 full);
// The sub-state part (its hull and its three counted references released) and the collision
// profile (its two hulls) freed; nothing for null. (playable_character_parts.cpp)
void FreeSubStatePart(void* part);
void FreeCollisionProfile(void* part);
void DestroyPlayableCharacterContext(PlayableCharacterContext* x, u32 flags);
// A health pick-up of `kind` (0: 2 seconds, 1: 8 seconds of countdown): nothing while the helper's
// event bit 10 is set; else that bit set and the state field 1.
void PickUp(PlayableCharacterContext* x, u32 kind);
