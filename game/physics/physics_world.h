// The physics world: the single table of the game's simulated bodies (200 slots with a stack of
// free slot numbers) and the per-frame step that moves them, each body by its owner's clock in its
// own number of substeps. Made once at start-up; its address is the word PhysicsWorld (0x309AD4).
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct DynamicBody;

inline constexpr s32 kWorldSlots = 200;

struct PhysicsWorld {
  DynamicBody** table;  // 200 body addresses, 0 a free slot
  s32 slots;            // 200
  s16* free_slots;      // entries live..199 the free slot numbers, next at entry `live`
  s32 stack_entries;    // 200
  s32 live;             // bodies in the table
};
static_assert(offsetof(PhysicsWorld, free_slots) == 8);
static_assert(offsetof(PhysicsWorld, live) == 16);
static_assert(sizeof(PhysicsWorld) == 20);

// Constructs the world in place: an empty table, stack entry i = i. A refused allocation leaves a
// world of no slots (every add answers 0, the step finds nothing).
PhysicsWorld* ConstructPhysicsWorld(PhysicsWorld* world);
// Takes the body out of its slot when the table holds it there: a body whose owner stands in a
// chunk is detached from it and queued for destruction; the slot goes back on the stack. Also known
// as `RemoveBodyFromTable`.
void RemoveBodyFromTable(PhysicsWorld* world, DynamicBody* body);
// One frame: every body whose owner is not being removed, whose clock runs and that is not frozen
// is integrated in its substeps with its two contact operations, settled, refreshed and its owner
// placed; its quiet-frame count decides when its object node hears slot 44.
void StepPhysicsWorld(PhysicsWorld* world);
// The step's finish of one body after the settle and refresh (owner placed, quiet frames).
void FUN_0028d490(DynamicBody* body);
// A function-table entry of the physics' statics: stores 0 into the word at guest 0x30AA68, which
// the physics never reads.
void FUN_00293320();
// Contact drag, then damping (buoyant bodies only while a buoyancy force was added).
void FUN_0028da10_n32(DynamicBody* body, f32 dt);
// The world at PhysicsWorld, null before start-up made it.
PhysicsWorld* GamePhysicsWorld();
// The slot the next body would take, or -1 when the table is full (or has no slots).
s32 NextFreeSlot(const PhysicsWorld* world);
