// InstanceNodeType8: the instance node of the title's projectiles (240 bytes, class table
// ProjectileNodeMethods), the context's node of class 1. A projectile is shot by a character or a
// script, flies with a speed of its own, may home in on a target and fall under gravity, bounces
// off some objects, tells what it hits and disappears after a hit or 2.2 s of flight. A 5-bit mode
// in its state word drives it; its slot in the projectile table gives its parameters and one
// command list per mode. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/instance_node.h"
#include "game/objects/pickup_node.h"
#include "game/platform/module.h"

struct ObjectInstanceContextBase;
struct ParticleSet;
struct ReferenceRecord;
struct TimeClock;

struct InstanceNodeType8 {
  InstanceNodePrototype prototype;
  Vector4 velocity;            // units a second
  u32 words_b0[4];
  u32 state;                   // mode, previous mode, slot, kProjectile* bits
  s16 hit_message;             // sent to every instance hit, -1 none
  u16 unused_c6;
  ReferenceRecord* target;     // counted reference of the homing target
  ReferenceRecord* owner;      // counted reference of the shooter
  s32 time_stamp;              // clock ticks: the launch in flight, the start of dying
  ParticleSet* particle_set;   // made by the first AddEmitter
  f32 speed;                   // units a second
  f32 last_deflection;         // clock seconds of the last deflection
  u32 reserved;                // 0 when made, not read
  f32 aim_height;              // added to a homing target's height
  u32 words_e8[2];
};
static_assert(offsetof(InstanceNodeType8, velocity) == 160);
static_assert(offsetof(InstanceNodeType8, state) == 192);
static_assert(offsetof(InstanceNodeType8, hit_message) == 196);
static_assert(offsetof(InstanceNodeType8, target) == 200);
static_assert(offsetof(InstanceNodeType8, owner) == 204);
static_assert(offsetof(InstanceNodeType8, time_stamp) == 208);
static_assert(offsetof(InstanceNodeType8, particle_set) == 212);
static_assert(offsetof(InstanceNodeType8, speed) == 216);
static_assert(offsetof(InstanceNodeType8, last_deflection) == 220);
static_assert(offsetof(InstanceNodeType8, aim_height) == 228);
static_assert(sizeof(InstanceNodeType8) == 240);

inline constexpr u32 kProjectileVelocityGiven = 1u << 19;  // the launch keeps the velocity
inline constexpr u32 kProjectileHomingOn = 1u << 20;
inline constexpr u32 kProjectileNoDeflect = 1u << 21;
inline constexpr u32 kProjectileKind = 18;

enum ProjectileMode : u32 {
  kProjectileGone = 0,
  kProjectileLaunch = 2,
  kProjectileFlight = 3,
  kProjectileHitClass13 = 4,
  kProjectileHitClass15 = 5,
  kProjectileHitClass16 = 6,
  kProjectileHitCharacter = 7,
  kProjectileSpent = 8,
  kProjectileDying = 11,
  kProjectileDeflect = 12,
};

// Constructs the node in `memory` over the default prototype: mode 0, velocity (0, 0, 0, 1), aim
// height 0.6, no target or owner, no hit message.
InstanceNodeType8* InitInstanceNodeType8(void* memory);
// The fields after the prototype part, as the constructor sets them.
void InitProjectileNodeFields(InstanceNodeType8* node);
// The class table again; unless an instance is being taken out of its chunk the emitters
// destroyed; the owner, then the target reference dropped.
void ReleaseProjectileNodeParts(InstanceNodeType8* node);
void DestroyProjectileNode(InstanceNodeType8* node, u32 flags);

// The operations of the class.
void ProjectileHandleMessage(InstanceNodeType8* node, ReferenceRecord** holder);
void ProjectileAttachToContext(InstanceNodeType8* node, InstanceContext* context);
void ProjectileRestart(InstanceNodeType8* node, TimeClock* clock);
s32 ProjectileUpdate(InstanceNodeType8* node, TimeClock* clock);
void ProjectileOnUnlisted(InstanceNodeType8* node);
void ProjectileSetObjectContext(InstanceNodeType8* node, ObjectInstanceContextBase* context);
void ProjectileDestroyEmitters(InstanceNodeType8* node);
u32 ProjectileGetSlot(InstanceNodeType8* node);
// Velocity = v, kProjectileVelocityGiven set, speed = |v| (strength ignored).
void ProjectileSetLaunchVelocity(InstanceNodeType8* node, const Vector4* velocity, f32 strength);
u32 ProjectileGetKind(InstanceNodeType8* node);
u32 ProjectileAddEmitter(InstanceNodeType8* node, u32 emitter);
// Transforms the velocity in place, as a point, by the object's placement; answers 1.
s32 ProjectileTransformVelocity(InstanceNodeType8* node, InstanceContext* object);
void ProjectileDeflectTowardFocus(InstanceNodeType8* node, TimeClock* clock);
// Changes the mode and runs the command list of the mode it ends in (none for mode 0); a request
// for the current mode runs its list again.
void SetProjectileMode(InstanceNodeType8* node, TimeClock* clock, u32 mode);
