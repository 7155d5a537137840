// The per-chunk body register (ChunkBodyRegister, 2,048 bytes at ChunkData +356): the chunk's
// object rigid bodies in two dense lists of at most 255 members, the first the contact list and the
// second the motion list. Each member keeps its owner register and its index in each list; removal
// swaps the last member in. The chunk, physics and perception code list bodies through these
// operations only. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ObjectRigidBody;

inline constexpr u32 kBodyRegisterRoom = 255;
inline constexpr u16 kBodyNotInFirst = 0xFFFF;
inline constexpr u8 kBodyNotInSecond = 255;

struct ChunkBodyRegister {
  u16 second_count;
  u16 first_count;
  ObjectRigidBody* first[256];
  ObjectRigidBody* second[255];
};
static_assert(offsetof(ChunkBodyRegister, first) == 4);
static_assert(offsetof(ChunkBodyRegister, second) == 1028);
static_assert(sizeof(ChunkBodyRegister) == 2048);

// Both lists empty.
void BodyRegisterInit(ChunkBodyRegister* r);
// Appends the member (its owner becomes `r` when it has none): 1, or 0 when the list already
// holds 255 members (nothing changed). The member is not checked for being listed already.
s32 BodyRegisterAddFirst(ChunkBodyRegister* r, ObjectRigidBody* body);
s32 BodyRegisterAddSecond(ChunkBodyRegister* r, ObjectRigidBody* body);
// Takes the member out (the last member takes its place and index): 1, or 0 when it is not listed.
// Leaving the first list clears its contact-list flag; a member in neither list loses its owner.
s32 BodyRegisterRemoveFirst(ChunkBodyRegister* r, ObjectRigidBody* body);
s32 BodyRegisterRemoveSecond(ChunkBodyRegister* r, ObjectRigidBody* body);
// Unlists every member (members of the second list only also lose their owner); both counts 0.
void BodyRegisterClear(ChunkBodyRegister* r);
// The destructor: unlists every member, owners untouched; frees the register when bit 0 of
// `flags` is set.
void DestroyChunkRigidBodies(ChunkBodyRegister* r, u32 flags);
