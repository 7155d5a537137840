// Small operations of the object node's class table: stopping its effects and its contact sound,
// and offering a behaviour to one of its runners. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct HeaderScript;
struct InstanceContext;
struct InstanceNodePrototype;
struct InstanceNodeType0;

// Node flags (+136) that keep parts through the effects stop.
inline constexpr u32 kNodeParticleEffects = 0x100u;     // stop the particle set's kind-1 effects
inline constexpr u32 kNodeKeepsTrajectory = 0x200u;
inline constexpr u32 kNodeKeepsPerceptions = 0x400000u;

// With kNodeParticleEffects the particle set's effects of kind 1 stop (when the node has a set),
// without it operation 24 runs; then the trajectory and the perception set are released unless
// their keep flags are set. Also known as `FUN_0023dfb0`.
void StopNodeEffects(InstanceNodeType0* node);
// Stops the continuous contact sound (+344) and forgets it; nothing when none plays (255). Also
// known as `FUN_0023dc68`.
void StopContactSound(InstanceNodeType0* node);
// Offers `behaviour` with `argument` to the runner of `slot` (its low byte, 0 or 1): an existing
// runner answers whether it took it at `priority`; a missing one is made with the behaviour
// pending and the answer is 1 (0 when the heap refuses it or the slot is above 1). Also known as
// `FUN_0023eb88`.
s32 OfferNodeBehaviour(InstanceNodeType0* node, HeaderScript* behaviour, InstanceContext* argument,
                       u32 priority, u32 slot);
// A function-table entry of the motion code: with `x` set and `id` 0xFFFF the motion callback
// word is cleared.
void FUN_00229060(u32 x, u32 id);

struct GameNode;
struct ObjectRigidBody;
// Emitter descriptors, the node's body and its sound proxy (prototype_operations.cpp).
// A particle emitter that follows a joint: descriptor kind 0xFFFF frees a live `handle` (-1 back);
// without an emitter one is made at the instance (looping when byte +6 bit 5, else one shot; a
// failure's negative handle back at once); then it follows the joint's (+34) world matrix turned to
// the emission point. Answers the handle.
s32 FUN_0023f088(const void* descriptor, GameNode* node, s32 handle);
// Turns the node's body about its matrix axis 1 (axis 0 or 1), 2 or 3 by `angle` as angle and rate;
// other axes, or no dynamic body, nothing.
void FUN_00240948_n32(u32 spare, InstanceNodeType0* node, u32 axis, f32 angle);
// Slot 27 of the instance's object node told of the body's owner; 0 without an object node.
s32 FUN_00254730(ObjectRigidBody* body, InstanceContext* instance);
// The linked record's (+132) entry at byte 64 of its class table (at its +64) with (a, b, c): its
// answer, 0 when the node has no linked record.
s32 FUN_0023d490(InstanceNodePrototype* node, u32 a, u32 b, u32 c);
// The instance filter: true when the filter's word +8 is -1 or the node's word +304.
u32 FUN_0023f1a8(const void* filter, const InstanceNodeType0* node);
// The sound proxy id (+124): the low 16 bits of the tagged value's word +4.
void SetSoundObject(GameNode* node, const void* tagged_value);
