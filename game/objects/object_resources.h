// Use-counted acquire and release of the resources a game object names (its ResourceReferences
// lists by kind, then the object itself), in the game's resource set. Sounds and voices share one
// id space: an id the sound table does not hold is a voice of the current speech language. A
// record whose count falls to 0 (and that no later section asked for again) goes to its table's
// deletion ring, or is destroyed at once when the ring is full. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameResourcesPrototype;
struct ObjectIdList;
struct ResourceReferences;

// Acquires every listed resource (an id not loaded yet gets an empty record of its kind, registered
// under the id), then the object's own id. References of 0 acquire only the own id.
void LoadObjectResources(ResourceReferences* references, const u16* own_id,
                         GameResourcesPrototype* set);
// Releases what LoadObjectResources acquired, kinds in reverse order, then the own id.
void UnloadObjectResources(ResourceReferences* references, const u16* own_id,
                           GameResourcesPrototype* set);
// The same for each id of a chunk's object list, in list order (the object's references are its
// word 36; an id of 0xFFFF, or one the objects table does not hold, names none).
void LoadObjectResourcesOfList(u32 resources, ObjectIdList* list);
void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list);
