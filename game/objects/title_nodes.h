// Routines the title's pickup and projectile nodes share: reading and moving their context's
// placement, their particle sets, their removal, and their command lists. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;
struct InstanceNodePrototype;
struct ObjectPlace;
struct ParticleSet;
struct ReferenceRecord;
struct PlayableCharacterContext;
struct ScriptPack;
struct TimeClock;

// A step whose three components are all at most this in magnitude moves nothing.
inline constexpr f32 kSmallestStep = 5e-5f;
// The guard of the nodes' reciprocal lengths.
inline constexpr f32 kLengthGuard = 2.4999998e-9f;

// The place's position, brought up to date from the matrix when that is newer.
Vector4* PlacePosition(ObjectPlace* place);
// The place's quaternion, brought up to date from the matrix when that is newer.
Vector4* PlaceRotation(ObjectPlace* place);
// Whether every component of (x, y, z) is at most kSmallestStep in magnitude.
bool IsTinyStep(const Vector4* step);
// Moves the context's place by the step (position up to date first, marked newer) and puts the
// context on the moved-contexts list; a tiny step does nothing. Answers whether it moved.
bool MoveContextBy(InstanceContext* context, const Vector4* step);
// Gives the context's place the quaternion when it differs in any component (marked newer, moved
// list).
void TurnContextTo(InstanceContext* context, const Vector4* rotation);
// The node's frame ticks as seconds and a clock time as seconds.
f32 FrameSeconds(const TimeClock* clock);
f32 SecondsSince(const TimeClock* clock, s32 stamp);

// The node's particle set: made on first use (answers the emitter's slot, 255 when full), updated
// for the frame when it exists, destroyed and cleared.
u32 AddNodeEmitter(ParticleSet** set, u32 emitter);
void UpdateNodeEmitters(ParticleSet* set, GameNode* node, TimeClock* clock);
void DestroyNodeEmitters(ParticleSet** set);
// Whether an instance is being taken out of its chunk (node teardown then keeps emitters and body).
bool ChunkTransferUnderway();

// The player's context (the game's player reference), null when none; the playable character's
// object context of a context (through its node of class 12), null when it has none.
InstanceContext* PlayerContext();
PlayableCharacterContext* CharacterOf(InstanceContext* context);

// The removal: activity allowance 0, the node's removal hook, the context deactivated.
void RemoveTitleNode(InstanceNodePrototype* node);
// Runs a command list on the node (nothing for none).
void RunModeList(const ScriptPack* list, GameNode* node);
// Points the holder at the context (a counted reference; null drops it) when it holds another.
void PointHolderAt(ReferenceRecord** holder, InstanceContext* context);
