// Filling a contact set: the chunk's static triangles around a box or a swept hull, the hulls of
// placed instances and the spheres of moving bodies found in the chunk's placement grid, and the
// triangle-to-volume step with its ring of reusable triangle volumes. The gatherers only append; a
// pass runs them after BeginContacts, triangles first. A list never takes a 33rd volume. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_data.h"

struct ChunkData;
struct CollisionHull;
struct ContactSet;
struct InstanceContext;

// The triangles around the box (surface mask 0x10) into the set once; true when 32 were found.
bool FUN_002847f0(ContactSet* set, ChunkData* chunk, const BoundingBox* box,
                  const CollisionHull* hull);
// The triangles around the hull placed at `point`, the sweep cut to 80 %, 60 %, ... while 32 are
// found (five passes at most); `sweep` ends as the scale last used with w 1. Also
// GatherTriangleContacts. Answers 0.
s32 GatherTriangleContacts(ContactSet* set, ChunkData* chunk, const Vector4* point,
                           Vector4* sweep, const CollisionHull* hull);
// The hulls of the placed instances (flags 0x18, not 0x01, kinds sharing a bit of *category) and
// the spheres of moving bodies around the hull placed at `point`, minus the `excluded_count`
// instances at `excluded`; answers how many instances the grid found. Also GatherInstanceContacts.
s32 GatherInstanceContacts(ContactSet* set, ChunkData* chunk, const Vector4* point,
                           const Vector4* sweep, const u32* category, const u32* excluded,
                           s32 excluded_count, const CollisionHull* hull);
// One volume per hull of the instance whose world box meets the box, to list A (`list_a`) or B.
void FUN_00284c40(ContactSet* set, const BoundingBox* box, InstanceContext* instance,
                  const CollisionHull* hull, u32 list_a);
// Appends the triangle's volume for the hull to list A (`list_a`) or B, from the ring when it holds
// the pair, else built and stored in the ring; nothing for a full list or a refused pair or array.
// Also AddTriangleContact.
void AddTriangleContact(ContactSet* set, const CollisionTriangle* triangle,
                        const CollisionHull* hull, u32 list_a);
