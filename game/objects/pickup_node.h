// InstanceNodeType1: the instance node of the title's pickups (208 bytes, class table
// PickupNodeMethods), the context's node of class 1. A pickup idles where it was placed (spinning
// and bobbing when its slot asks), is drawn toward a character that comes near, flies to it and
// vanishes when collected. A 5-bit mode in its state word drives it; its slot in the pickup table
// (state bits 10-14) gives its parameters and the command list of its collected mode. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct DynamicBody;
struct ObjectInstanceContextBase;
struct ParticleSet;
struct ReferenceRecord;
struct TimeClock;

struct InstanceNodeType1 {
  InstanceNodePrototype prototype;
  u32 state;                  // kNodeMode bits, previous mode, slot, kPickupHold
  ParticleSet* particle_set;  // made by the first AddEmitter
  DynamicBody* body;          // in the body table, while kPrototypeHasBody
  s32 phase_offset;           // in the shared spin-and-bob cycle
  Vector4 velocity;           // units a second
  s32 time_stamp;             // clock ticks; the magnet and the flight wait from it
  u32 words_c4[3];
};
static_assert(offsetof(InstanceNodeType1, state) == 160);
static_assert(offsetof(InstanceNodeType1, particle_set) == 164);
static_assert(offsetof(InstanceNodeType1, body) == 168);
static_assert(offsetof(InstanceNodeType1, phase_offset) == 172);
static_assert(offsetof(InstanceNodeType1, velocity) == 176);
static_assert(offsetof(InstanceNodeType1, time_stamp) == 192);
static_assert(sizeof(InstanceNodeType1) == 208);

// The state word of both title nodes: mode, previous mode, slot.
inline constexpr u32 kNodeModeMask = 0x1Fu;
inline constexpr u32 kNodePreviousShift = 5;
inline constexpr u32 kNodeSlotShift = 10;
inline constexpr u32 kNodeModeBits = 0x3FFu;  // mode and previous mode
inline u32 NodeMode(u32 state) { return state & kNodeModeMask; }
inline u32 NodePreviousMode(u32 state) { return (state >> kNodePreviousShift) & kNodeModeMask; }
inline u32 NodeSlot(u32 state) { return (state >> kNodeSlotShift) & kNodeModeMask; }
// The mode bits = `mode`, the previous mode bits = `previous`, the rest kept.
inline u32 WithModes(u32 state, u32 mode, u32 previous) {
  return (state & ~kNodeModeBits) | (mode & kNodeModeMask) |
         ((previous & kNodeModeMask) << kNodePreviousShift);
}
inline constexpr u32 kPickupHold = 1u << 19;  // the pickup does not fall back to idling
inline constexpr u32 kPickupKind = 17;

enum PickupMode : u32 {
  kPickupGone = 0,
  kPickupEmitting = 2,
  kPickupIdle = 4,
  kPickupMagnet = 6,
  kPickupCollected = 7,
  kPickupFlying = 8,
  kPickupVanish = 9,
};

// Byte offsets of the title nodes' own operations after the GameNode ones.
namespace title_node_slot {
inline constexpr ClassSlot<88, void()> kRemovalHook{};       // 11: ()
// 12: (object context or 0)
inline constexpr ClassSlot<96, void(ObjectInstanceContextBase*)> kSetObjectContext{};
inline constexpr ClassSlot<104, void(InstanceContext*)> kRestartContext{};   // 13: (context)
inline constexpr ClassSlot<128, void()> kStartMotion{};      // 16: ()
inline constexpr ClassSlot<136, s32()> kResetAnswer{};      // 17: () -> answer
inline constexpr ClassSlot<192, void()> kDestroyEmitters{};  // 24: ()
inline constexpr ClassSlot<200, u32()> kGetSlot{};          // 25: () -> slot
// 26: (velocity, strength)
inline constexpr ClassSlot<208, void(const Vector4*, f32)> kSetLaunchVelocity{};
inline constexpr ClassSlot<328, u32()> kGetKind{};          // 41: () -> 17 pickup, 18 projectile
}  // namespace title_node_slot

// Constructs the node in `memory` for a context in `entry`'s chunk: idle (mode 4), the next phase
// offset, velocity the default origin with w 1.0.
InstanceNodeType1* InitInstanceNodeType1(void* memory, ChunkEntry* entry);
// The fields after the prototype part, as the constructor sets them (the slot installs use it on a
// node over the default prototype).
void InitPickupNodeFields(InstanceNodeType1* node);
// Unless an instance is being taken out of its chunk: the emitters destroyed and the body removed.
void ReleasePickupNodeParts(InstanceNodeType1* node);
void DestroyPickupNode(InstanceNodeType1* node, u32 flags);

// The operations of the class.
void PickupHandleMessage(InstanceNodeType1* node, ReferenceRecord** holder);
void PickupAttachToContext(InstanceNodeType1* node, InstanceContext* context);
void PickupRestart(InstanceNodeType1* node, TimeClock* clock);
s32 PickupUpdate(InstanceNodeType1* node, TimeClock* clock);
void PickupOnUnlisted(InstanceNodeType1* node);
void PickupSetObjectContext(InstanceNodeType1* node, ObjectInstanceContextBase* context);
void PickupDestroyEmitters(InstanceNodeType1* node);
u32 PickupGetSlot(InstanceNodeType1* node);
// Stores the velocity; a positive strength gives a node without a body a dynamic body pushed by
// the velocity half a unit above its position.
void PickupSetLaunchVelocity(InstanceNodeType1* node, const Vector4* velocity, f32 strength);
u32 PickupGetKind(InstanceNodeType1* node);
void PickupReleaseBody(InstanceNodeType1* node);
s32 PickupFixCollision(InstanceNodeType1* node);
s32 PickupUnfixCollision(InstanceNodeType1* node);
s32 PickupReset(InstanceNodeType1* node);
// The emitter's slot 0-7, 255 when the set is full.
u32 PickupAddEmitter(InstanceNodeType1* node, u32 emitter);
// Changes the mode by its rules (a request for the current mode does nothing).
void SetPickupMode(InstanceNodeType1* node, TimeClock* clock, u32 mode);
