// The module test kit's builders for the physics: a world at the word PhysicsWorld, the body
// classes' retail entries (the two contact operations, recorded, and the sized-body query), an
// owner instance with an object node of the kit's own, and the game clocks'
// step. Areas that use them name game/testkit/physics/*.cpp in GAME.
#pragma once

#include "game/agents/instance_node_type0.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_table.h"
#include "game/testkit/instances/instances_kit.h"

struct ChunkData;
struct ContactList;

namespace qt {

// A constructed world on the game heap, its address in the word PhysicsWorld.
PhysicsWorld* NewPhysicsWorld();
// The node operations the physics does not define take GameNode's defaults in the hull and sized
// body classes; slots 13 and 12 record "BodyContactFirst" and
// "BodyContactSecond" with the body; slot 15 is the classes' own sized-body query; slot 17
// records "BodyTakesVector" with the body and the bits of the vector's x, y, z and w.
void InstallBodyClassSlots();
// The same with the classes' own contact operations in place of the recorders, as the running
// program has them: slot 13 the world pass, 12 the instance pass (which of the two runs first is
// the image's; here the world pass), 14 the pair operation, 15 the sized-body query, and the hull
// class's slot 11 its buoyancy.
void InstallBodyClassPorts();
// A context on the game heap (no chunk, game clock 0) holding an object node of the kit's own: its
// slot 44 records "ObjectNodeQuiet" with the node, its slot 15 records "ObjectNodeStuck" and
// answers what the test sets (0 by default). The contact events record the node, their first
// argument and x, y, z of their point and vector: slot 28 "ObjectNodeTouched", 29
// "ObjectNodeLanded", 30 "ObjectNodeHardContact", 31 "ObjectNodeScraped" (each answering 1 unless
// set), 32 "ObjectNodeTouchedOther"; the damage notice, slot 27, records "ObjectNodeNotified" with
// the node, the source and the strength's bits.
// `like` an owner made so: the new one's node shares its class table (many owners, one table).
InstanceContext* NewBodyOwner(InstanceContext* like = nullptr);
// The instance's hulls: one box hull per box (in its frame), all of surface `surface`, as its
// model's collision part with no joints; its world box around them under its current matrix.
void GiveModelHulls(InstanceContext* instance, const BoundingBox* boxes, u32 n, u16 surface = 0);
// The object node of an owner made so.
InstanceNodeType0* OwnerNode(InstanceContext* owner);
// An object node of the kit's own (NewBodyOwner's kind) added to an existing context, such as a
// character's, which has none of its own.
InstanceNodeType0* GiveObjectNode(InstanceContext* owner);
// Gives the node a handler (node +132) that tells which water reaction ran: its velocity query
// (entry 88), which both reactions ask, records "WaterVelocityAsked" and answers 0 (the body's or
// the Mover's velocity is taken); its water-effects test (entry 96), which only the in-water
// reaction asks, records "WaterEffectsAsked" and answers 1 (no wake sound or particles).
void WatchWaterReactions(InstanceNodeType0* node);
// Game clock 0: its step in ticks of this frame and whether it runs.
void SetGameClock(s32 step_ticks, bool running = true, s32 time = 0);
TimeClock* GameClock();

// A body register for `chunk` holding one object in its motion list: an owner of NewBodyOwner's
// taking part in the collider pass, with a 2-unit box at the origin, an object rigid body and a
// contact list (world triangles not asked for). The collider pass's motion pass refreshes that list
// for the object's box, so TakeColliderPassMark shows whether a pass ran; the game clock runs (a
// clock controller is made when none is set).
ContactList* GiveChunkMovingObject(ChunkData* chunk);
// Whether a collider pass refreshed the list since it was made or last asked; the list is left
// asking again.
bool TakeColliderPassMark(ContactList* list);

// Leaves 4 KiB of the stack below the caller's frame holding `bits` in every word, so that a
// function called next from the same frame finds them in any local it does not set.
void LeaveWordsOnTheStack(u32 bits);

// A force volume sorted into `chunk`'s grid: an instance of node kinds 128 at `at` whose box spans
// -half..+half, holding a node of class 7 with the force in its own frame (+368) and the flags
// word (+384, bit 0 active) given.
InstanceContext* NewForceVolume(ChunkData* chunk, Vector4 at, Vector4 half, Vector4 force,
                                u16 flags);

}  // namespace qt
