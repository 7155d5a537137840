// Placing live instances and the small operations other subsystems use on an instance's object
// node: the placement rule (exact comparison, copy, mark newer, onto the moved-contexts list once),
// placing at a matrix, the ground snap and box shadow of title objects, clearing the persistent
// flag an instance stands for, the player's reference point, the property walk of object nodes, the
// object node's motion body, and the two frame steps the cutscene skip uses. Game fiber only.
#pragma once

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct ChunkTable;
struct GameNode;
struct InstanceContext;
struct InstancePropsHolderBase;
struct ObjectInstanceContextBase;
struct PacketFlightRecord;
struct TimeClock;


// What game flow keeps of an instance to respawn: a word, the chunk's name, the persistent flag id.
struct RespawnRecord {
  u32 word;
  GameString chunk_name;
  u16 flag_id;  // 0xFFFF none
  u16 spare;
};
static_assert(sizeof(RespawnRecord) == 20);

// The placement rule: 1 when the place changed (and the context went on the moved-contexts list).
s32 MoveInstanceTo(InstanceContext* context, const Vector4* position);
s32 TurnInstanceTo(InstanceContext* context, const Vector4* rotation);
// The place set from the matrix (position and quaternion older than it), onto the moved list.
void PlaceAt(InstanceContext* context, const Matrix4x4* matrix);
// Moves to the matrix's translation, then turns to its rotation, by the placement rule.
void PlaceInstance(InstanceContext* context, const Matrix4x4* matrix);

// Puts the object on the ground up to 7 units below a point one unit above it; 0 over nothing.
s32 SnapInstanceToGround(ObjectInstanceContextBase* object);
// A rectangle shadow of the kind the size of the context's world box, in a new ShadowNode.
void AddBoxShadow(InstanceContext* context, u32 kind);
// Clears the persistent flag the record's instance stands for (with a table), then empties it.
void ClearInstancePersistentFlag(RespawnRecord* record, ChunkTable* table);
// The character's place position with y raised by its height offset (the character context's f32
// at +632).
void GetPlayerPosition(ObjectInstanceContextBase* character, Vector4* out);
inline constexpr u32 kCharacterHeightOffset = 632;

// The property holder of the root of the node's parent chain.
InstancePropsHolderBase* PacketProperties(GameNode* object_node);
InstancePropsHolderBase* GetPropsHolderFromInstanceNode(GameNode* node);
// The node's motion body (made on first use); its mover link refreshed on every call.
PacketFlightRecord* MakePhysics(GameNode* object_node);
// One motion frame of the runner's packet, catching up skipped frames under a cutscene skip.
s32 PassPacketFrame(BehaviourRunner* runner, TimeClock* clock);
// The frames (in steps of `step`) after which the runner's interpolation ends; 0 for a step of 0
// or less; step * 36,000 when it never ends within 35,999 steps.
s32 InterpolationEndFrame(GameNode* object_node, BehaviourRunner* runner, s32 step);
