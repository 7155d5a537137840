// Music banks: the sound system's two-word record of a music header (the bank name + ".mh": an
// entry count, a word, then 20-byte entries whose fields are the sound system's) and the open music
// data file (the bank name + ".mb"). Header files come from discs and mods: the count is cut to the
// entries the file holds, so no entry is ever answered outside the header block. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct MusicBank {
  u32 header;     // guest address of the header block, 0 when none
  s32 data_file;  // host stream file id of the music data, -1 when none
};
static_assert(sizeof(MusicBank) == 8);

inline constexpr u32 kMusicHeaderBytes = 8;
inline constexpr u32 kMusicEntryBytes = 20;
inline constexpr u32 kMusicNameBytes = 256;  // the data name with ".mb" and its terminator

// Reads the bank's header (the old one freed) on a stream file of its own, then opens the music
// data (an old data file closed) and answers its file id: -1 when the name with ".mb" does not fit
// 256 bytes or there is no stream service.
s32 LoadMusicBank(MusicBank* bank, const char* name);
// Entry min(index, count - 1) of the header; 0 without a header or entries.
u32 GetMusicBankEntry(const MusicBank* bank, u32 index);
