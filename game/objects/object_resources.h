// The object resources of a chunk's objects, as the resource set keeps them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ObjectIdList;

// Releases what each listed object's resources took, in list order (an id of 0xFFFF names none;
// the objects table is indexed by id & 0x7FFF).
void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list);
