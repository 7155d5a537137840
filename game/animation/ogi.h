// The OGI skeleton-and-model-set record: joints with bind transforms and matrices, key points,
// bounds, rigid models hung on joints, a skin and a blend skin, collision hulls. Read from disc or
// mods in one of two layouts (loose until the first RM2 package is queued, compact after); every
// count is bounded by the bytes left in the stream before anything is allocated. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct Stream;

struct OgiJoint {
  Vector4 translation;  // bind translation
  Vector4 rotation;     // bind rotation quaternion
  Vector4 second;       // further vectors, kept
  Vector4 fourth;
  Vector4 turn;         // the extra turn (fifth read)
  u8 id;
  u8 track;   // index of its group in a joint-track block
  u8 parent;  // 255 a root; parents precede children
  u8 level;   // high nibble the level, low nibble kept
  u8 unused[12];
};
static_assert(offsetof(OgiJoint, turn) == 64);
static_assert(offsetof(OgiJoint, id) == 80);
static_assert(sizeof(OgiJoint) == 96);

inline u32 JointLevel(const OgiJoint* j) { return j->level >> 4; }

struct OgiKeyPoint {
  Matrix4x4 local;  // relative to its joint
  u8 joint;         // 255 none
  u8 second;
  u8 unused[14];
};
static_assert(sizeof(OgiKeyPoint) == 80);

inline constexpr u8 kNoJoint = 255;

struct Ogi {
  u32 resource;  // resource flags word; bits 0-17 cleared at construction
  s32 id;
  u32 table_words[2];
  u8 loose_block[16];  // loose layout only
  Vector4 minimum;
  Vector4 maximum;
  u8 joint_count;
  u8 key_point_count;
  u8 slot_count;  // caps the animator's slots
  u8 count67;
  u8 count68;
  u8 rigid_count;
  u8 skin_present;
  u8 blend_skin_present;
  u8 hull_count;
  u8 compact_tail[7];
  GameString name;
  u32 rigid_joints;   // u8[rigid_count]
  u32 bind_matrices;  // Matrix4x4[joint_count]
  u32 rigid_ids;      // u32[rigid_count]
  u32 skin_id;
  u32 blend_skin_id;
  u32 joints;      // counted OgiJoint array, 0 none
  u32 key_points;  // counted OgiKeyPoint array, 0 none
  u32 skin;
  u32 blend_skin;
  u32 rigid_models;  // RigidModel*[rigid_count]
  u32 hulls;         // counted CollisionHull array
  u32 hull_joints;   // u8[hull_count], 255 the instance's placement
  u32 reserved;
};
static_assert(offsetof(Ogi, minimum) == 32);
static_assert(offsetof(Ogi, joint_count) == 64);
static_assert(offsetof(Ogi, hull_count) == 72);
static_assert(offsetof(Ogi, name) == 80);
static_assert(offsetof(Ogi, rigid_joints) == 92);
static_assert(offsetof(Ogi, joints) == 112);
static_assert(offsetof(Ogi, hulls) == 132);
static_assert(sizeof(Ogi) == 144);

inline OgiJoint* OgiJoints(const Ogi* ogi) { return GuestPointer<OgiJoint>(ogi->joints); }
inline OgiKeyPoint* OgiKeyPoints(const Ogi* ogi) {
  return GuestPointer<OgiKeyPoint>(ogi->key_points);
}
inline Matrix4x4* OgiBindMatrices(const Ogi* ogi) {
  return GuestPointer<Matrix4x4>(ogi->bind_matrices);
}

// Fills one joint (five words, then five 16-byte vectors).
void ReadJoint(OgiJoint* joint, Stream* s);
// The index of the first joint whose id is the low byte of `id`; 255 when none.
u8 GetJointIndexByID(const Ogi* ogi, u32 id);
// Reads the OGI item of `size` bytes at `data` into the Ogi at the item's word 4.
void ReadOgiItem(u32 item, u32 data, u32 size);
