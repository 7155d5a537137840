// Sound sections and sound banks. A sound section (kind 1, in the front-end package or a level's
// code section) is read with a CodeSfxItem as its owner: each item becomes a sound item of a
// resource table. Each sound's samples, its bank, are then read straight into the host's audio
// service by a SoundBankReader on reader storage 0, which marks the sound loaded. Game fiber only.
#pragma once

#include "game/loading/section_reader.h"

struct GameSound;

struct CodeSfxItem {
  ItemInterface base;
  u32 resource_table;  // the GameObjectResourceTable receiving the sounds, or 0
  u32 id_list;         // collects the ids of the sounds loaded, or 0
};
static_assert(sizeof(CodeSfxItem) == 12);

CodeSfxItem* InitCodeSfxItem(CodeSfxItem* item, u32 resource_table, u32 id_list);
void DestroyCodeSfxItem(CodeSfxItem* item, u32 flags);
s32 CodeSfxItemAcceptsSectionKind(CodeSfxItem* item, u32 kind);
void CodeSfxItemSetItemCount(CodeSfxItem* item, u32 count);
void CodeSfxItemEndSection(CodeSfxItem* item, u32 handed_out, u32 count, u32 end_offset);
// The two operations the framework does not call.
s32 CodeSfxItemAlwaysOne(CodeSfxItem* item);
s32 CodeSfxItemReleaseAll(CodeSfxItem* item);

void DestroySoundSectionReader(SectionReaderInterface* source, u32 flags);

void SoundBankReaderStartReading(SoundBankReader* r, StreamFile* stream);
s32 SoundBankReaderIsDone(SoundBankReader* r);
void SoundBankReaderLoad(SoundBankReader* r, u32* insert_list);
// Queues the bank of one sound (at `base` + its bank offset) at the back of reader storage 0 when
// it has one; 1 when a reader was queued.
s32 QueueSoundBank(GameSound* sound, u32 base);
