// The module test kit's builders for attachments and placement: a recording object node (node
// class 1) with its Mover and the three operations attachments call, rigid bodies (node class 5),
// models with joints (node class 3), and contexts placed at a position with a world box. Areas that
// use them name game/testkit/instances/*.cpp in GAME.
#pragma once

#include "game/instances/instance_context.h"
#include "game/testkit/instances/instances_kit.h"

struct Mover;

namespace qt {

// An object node as the attachments see it: the words at the agents' offsets, then what it logs.
struct KitObjectNode {
  GameNode base;
  u8 words_18[104];
  u32 property_block;  // +128
  u32 pad_84;
  u32 flags;           // +136
  u32 words_8c[3];
  u32 parent;          // +152
  u8 words_9c[92];
  u32 move_record;     // +248
  u32 pad_fc;
  u32 motion_body;     // +256
  u8 words_104[36];
  Mover* mover;        // +296
  u32 physics;         // +300
  s32 motion_active;   // slot 15's answer
  u32 tag;
  u32 removed;         // slot 11 calls
  u32 releases;        // slot 26 calls
  u32 last_release_speed;  // bits
  Vector4 last_release_vector;
  u32 placement_steps;     // the back-to-placement steps in call order, a hex digit each: 1 for
                           // slot 35, 2 for slot 20, 3 for slot 21 with 1 (9 with another value)
};
static_assert(sizeof(KitObjectNode) >= 304);

// An object node with a fresh Mover (none when `with_mover` is false).
KitObjectNode* NewObjectNode(u32 tag, s32 motion_active = 0, bool with_mover = true);
// A model node (class 3) on the context whose joint table holds `count` joints, each a world matrix
// (identity with translation (i, 0, 0)); answers the joints' array.
u32* AddJointedModel(InstanceContext* context, u32 count);
// Key point `index` (below kKitKeyPoints) of the context's model has its world matrix with Z row
// `direction` and translation `position` (up to date). The model node (class 3) and its animator
// with a table of kKitKeyPoints key points, all empty, are made on first use; a model of
// AddJointedModel keeps its joints and takes the key point only where its table has room.
inline constexpr u32 kKitKeyPoints = 64;
void SetKeyPointPose(InstanceContext* context, u32 index, const Vector4& position,
                     const Vector4& direction);
// A context in `chunk` (or none) standing at (x, y, z), unturned, its place's flags clear, its
// world box the unit cube about the position.
InstanceContext* NewPlacedContext(ChunkData* chunk, f32 x, f32 y, f32 z);
// Sets the context's world box.
void SetWorldBox(InstanceContext* context, const Vector4& min, const Vector4& max);
// Takes every context off the moved-contexts list (their flag cleared).
void ClearMovedContexts();

}  // namespace qt
