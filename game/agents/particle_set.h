// An instance's particle set (108 bytes): up to eight effect definitions, each with the emitter it
// keeps live, that follow the instance's key points. Object nodes hold theirs at +260 and run it
// through the per-frame effects; the title's pickup and projectile nodes make one on their first
// emitter and run it through `UpdateParticleSet`. Entries 0..count-1 are in use and packed:
// removing one moves the last into its place. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameNode;
struct InstanceNodeType0;
struct TimeClock;

inline constexpr u32 kParticleSetBytes = 108;
inline constexpr u32 kParticleSetFull = 255;
inline constexpr u32 kParticleSetSlots = 8;
inline constexpr u32 kParticleSetCountMask = 0x1F;  // bits 0-4 of the flags word
inline constexpr u32 kParticleSetHoldsKind5 = 0x20;  // a definition of trigger kind 5 was added

struct ParticleSet {
  u32 definitions[kParticleSetSlots];  // +0 effect definitions (0 none)
  s32 handles[kParticleSetSlots];      // +32 live emitters, -1 none
  u32 states[kParticleSetSlots];       // +64 each entry's state word (the effects' timer or flag)
  u32 flags;                           // +96 bits 0-4 the count, kParticleSetHoldsKind5
  f32 scale;                           // +100 1.0 at construction
  u32 current_state;                   // +104 the state word of the entry being run
};
static_assert(offsetof(ParticleSet, handles) == 32);
static_assert(offsetof(ParticleSet, states) == 64);
static_assert(offsetof(ParticleSet, flags) == 96);
static_assert(offsetof(ParticleSet, scale) == 100);
static_assert(sizeof(ParticleSet) == kParticleSetBytes);

// What the set reads of an effect definition (the script's or the title's data).
namespace particle_definition {
inline constexpr u32 kFlags = 0;  // u64: bit 18 and bits 19-22 the emission point's mode, bit 37
                                  // the offset applies, bits 50-52 the effect kind
inline constexpr u32 kAttachByte = 6;   // bit 5: a looping emitter attached to the instance
inline constexpr u32 kEffectId = 12;    // s16, -1 none
inline constexpr u32 kKeyPoint = 34;    // u8, 63 the instance's origin
inline constexpr u32 kOffset = 96;      // Vector4
}  // namespace particle_definition

inline u32 ParticleSetCount(const ParticleSet* set) { return set->flags & kParticleSetCountMask; }

// Constructor of a block its user allocated: no entries, every handle -1, scale 1.0.
ParticleSet* InitParticleSet(void* memory);
// Back to empty, keeping the scale and kParticleSetHoldsKind5.
void ResetParticleSet(ParticleSet* set);
// Adds a definition in a new entry (state 0; its handle stays as it was, -1 after construction):
// the new count 1-8, kParticleSetFull when every entry is in use.
u32 AddParticleEmitter(ParticleSet* set, u32 definition);
// Removes entry `slot` (its live emitter released; the last entry moves into its place): 1, or 0
// when the slot is not below the count.
s32 RemoveParticleEmitter(ParticleSet* set, u32 slot);
// Releases every live emitter of the entries in use; frees the set when bit 0 of flags is set.
void DestroyParticleSet(ParticleSet* set, u32 flags);

// One frame of the set's emitters for a pickup or projectile node (the node's owner is its
// instance): an entry whose definition has no effect releases its emitter, one without an
// emitter makes it (a failed one tries again next frame), and every live emitter follows its key
// point. Answers `value`.
TimeClock* UpdateParticleSet(ParticleSet* set, GameNode* node, TimeClock* value);
// An emitter of effect `effect` for a definition at the node's instance's position: looping and
// attached when the definition says so, else a one-shot effect. The handle, negative when none.
s32 CreateParticleSetEmitter(u32 definition, s32 effect, u32 unused, GameNode* node);
// Releases an emitter; a negative handle gives -1 without a call.
s32 ReleaseParticleSetEmitter(u32 unused, s32 handle);
// Stops and removes every entry of effect kind `kind` (bits 50-52 of the definition's flags), and
// every entry without a definition.
void StopParticleSetKind(ParticleSet* set, u32 kind);
// Hands every live emitter to the chunk a chunk-change message names (its word +4).
void HandOverParticleSet(ParticleSet* set, u32 unused, const u8* message);
// The object node's chunk-change handler: with bit 2 of the message's byte +2, moves the node's
// rigid body into the new chunk's body lists it was in and hands its emitters over; 1 when
// handled, 0 otherwise.
s32 ObjectNodeChangeChunk(InstanceNodeType0* node, u32 unused, const u8* message);
// The object node's per-frame effects: every entry in use evaluated against its trigger, its
// emitter kept, made or released, its sounds, shakes, decals and messages fired (nothing with no
// entries).
void FUN_002403d8(ParticleSet* set, TimeClock* clock, InstanceNodeType0* node);
