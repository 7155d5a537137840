// A position of a chunk's instance section (16 bytes: one Vector4), the key an agent's key path
// names, and its reader. Read from discs and mods: an item shorter than 16 bytes leaves the rest of
// the record as it was. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct Stream;

// Reads the 16 raw bytes of a position item into `record`.
void ReadPositionRecord(Vector4* record, Stream* stream);
// The plain record's deleting destructor: frees it when bit 0 of `flags` is set.
void DestroyPositionRecord(Vector4* record, u32 flags);
