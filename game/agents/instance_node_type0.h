// Construction of the object node the factory gives most object instances: InstanceNodeType0 (384
// bytes, class table 0x300EE8, node class 1) over its InstanceNodePrototype part, with the
// prototype's object-context store (operation 12). The agents' code gives the node its behaviour
// (its other operations and its motion parts). Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct ObjectInstanceContextBase;

// operation 12: (object context or 0)
inline constexpr ClassSlot<96, void(ObjectInstanceContextBase*)> kPrototypeSetObjectContextSlot{};
inline constexpr u32 kInstanceNodeType0Bytes = 384;

// The prototype part named after the entry's chunk: the GameNode part and the prototype's table,
// the target placement with flags 0 and the chunk's name (empty when the entry's chunk is not
// loaded), no separate placement, the target placement in force, resource id 0xFFFF, the linked
// object context cleared; the rest as the node starts: user message -1, byte +140 255, other words
// 0.
InstanceNodePrototype* InitInstanceNodePrototypeInChunk(InstanceNodePrototype* node,
                                                        ChunkEntry* entry);
// Operation 12: links the object instance context (its game object and property holder with it);
// null clears the three.
void PrototypeSetObjectContext(InstanceNodePrototype* node, ObjectInstanceContextBase* context);
// The prototype part in the entry's chunk, then the type-0 table, then the node's motion parts (its
// mover always, its second motion record with `motion_flag`; the agents' code makes them).
InstanceNodeType0* InitInstanceNodeType0(InstanceNodeType0* node, ChunkEntry* entry,
                                         u32 motion_flag);
// The motion parts every object node has from its set-up: a Mover and, with `with_route` (instance
// types 0, 3, 4 and 5), a route record (KeyPath); the other part slots empty, radius 2.0, surface
// and water -1, the contact voice and the attached sound's voice 255. A heap that refuses a part
// leaves its slot empty.
void CreateMotionParts(InstanceNodeType0* node, u32 with_route);
// The object node's destructor: frees its Mover, route record and saved place, puts it back
// (operation 35, not while an instance changes chunk), releases its node controller, then the base
// destructors (the runners, the placement records and names); bit 0 of `flags` frees the node.
void DestroyObjectNode(InstanceNodeType0* node, u32 flags);
// The object node base's destructor: both runners deleted, then the prototype's.
void DestroyObjectNodeBase(InstanceNodeType0* node, u32 flags);
