// What the sound sections use of the resource tables: the source that parses one sound item into
// its table, and the sound loader behind it. Game fiber only.
#pragma once

#include "game/objects/code_section.h"

struct CodeSfxItem;

using SoundSectionReader = ResourceSectionReader;

// CodeSfxItem's GetItemReader: a SoundSectionReader for item `index`, or null when the sound's id
// is already in the table (the record is marked asked for again) or names no slot of it.
SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem* owner, u32 index, ItemRecord* record,
                                                  u32* size);
// SoundSectionReader's DataLoaded: makes the sound item from the bytes and enters it in the table.
void LoadSound(SoundSectionReader* source, u32 data, u32 size, u32* insert_list);
