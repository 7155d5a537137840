// The animation and OGI model records a resource set's animation and OGI tables hold, as the
// resource code makes, reads and destroys them; the animation code builds them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BinaryReader;

// An empty 36-byte animation record (id -1, the low 18 bits of the resource word cleared).
void InitAnimation(void* record);
void ReadAnimation(void* record, BinaryReader* reader);
// The animation record's deleting destructor (bit 0 of `flags` frees it).
void DestroyAnimationBlock(void* record, u32 flags);

// An empty 144-byte OGI model record (id -1, the low 18 bits of the resource word cleared).
void InitOGI(void* record);
void ReadOgi(void* record, BinaryReader* reader);
// The OGI record's deleting destructor (bit 0 of `flags` frees it).
void DestroyOgiRecord(void* record, u32 flags);
