// The archive's memory file table (built with the archive loader): what the stream files use of it.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"

struct MemoryFileTable;

// One file of the archive: where it lies in the data file.
struct MemoryFileEntry {
  u32 offset;       // in the archive's data file
  u32 size;         // bytes
  GameString name;  // upper case
};
static_assert(offsetof(MemoryFileEntry, name) == 8);
static_assert(sizeof(MemoryFileEntry) == 20);

// The entry of that name (any case, "HOST0:" anywhere in it dropped), or null.
MemoryFileEntry* FindMemoryFile(MemoryFileTable* table, const char* name);
