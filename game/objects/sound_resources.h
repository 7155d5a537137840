// What the sound sections use of the resource tables (the objects and resources code builds them):
// the source that parses one sound item into its table, and the sound loader behind it. Game fiber
// only.
#pragma once

#include "game/loading/section_reader.h"

struct CodeSfxItem;

// The source of one sound item; the resources code lays out what follows its class table.
struct SoundSectionReader {
  SectionReaderInterface base;
};

// CodeSfxItem's GetItemReader: a SoundSectionReader for item `index`, or null when the sound's id
// is already in the table.
SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem* owner, u32 index, ItemRecord* record, u32* size);
// SoundSectionReader's DataLoaded: makes the sound item from the bytes and enters it in the table.
void LoadSound(SoundSectionReader* source, u32 data, u32 size, u32* insert_list);
