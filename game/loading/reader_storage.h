// The reader storages and the load queue (built with the section loading): what the streams use of
// them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BinaryReader;

// Reads the whole named file on reader storage 1's stream file into a fresh owned block of the
// file's size plus `extra` bytes (a 0 byte after the data when extra bytes were asked for) and
// leaves the reader at its start; 1 when the file was opened, else 0 (the reader keeps no block).
s32 ReadFileIntoBinaryReader(BinaryReader* reader, const char* name, u32 extra);
