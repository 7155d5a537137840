/*
 * Carries sounds from section reading to sample loading. The item methods relay section events to
 * a resource table, while a bank reader takes one sound's samples through opening, polling and
 * loading against a StreamFile. QueueSoundBank builds that reader and hands it to a storage; the
 * reader's mode bits then carry the outcome of each step to the next, so the steps depend on their
 * order. The class tables at the end bind these functions to the slots through which they are
 * called.
 */
#include "game/loading/sound_section.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/objects/sound_resources.h"
#include "game/platform/platform.h"
#include "game/platform/say.h"
#include "game/sound/game_sound.h"

namespace {

constexpr u32 kSoundSectionKind = 1;
// The resource table's release-all entry as this item calls it, passing on a result; the tables'
// own method there (`ReleaseAllTableResources`) answers nothing.
constexpr ClassSlot<table_slot::kReleaseAll.kByteOffset, s32()> kTableReleaseAll{};

}  // namespace

// Both values are stored as plain guest words and not looked up here. A resource_table of 0 is
// allowed: the methods that forward to the table test for it first and then do nothing.
CodeSfxItem* InitCodeSfxItem(CodeSfxItem* item, u32 resource_table, u32 id_list) {
  item->base.table = qr::guest::kCodeSfxItemMethods;
  item->resource_table = resource_table;
  item->id_list = id_list;
  return item;
}

void DestroyCodeSfxItem(CodeSfxItem* item, u32 flags) { DestroyItem(&item->base, flags); }

s32 CodeSfxItemAcceptsSectionKind(CodeSfxItem*, u32 kind) {
  return kind == kSoundSectionKind ? 1 : 0;
}

void CodeSfxItemSetItemCount(CodeSfxItem* item, u32 count) {
  if (item->resource_table == 0) return;
  CallClassTableAt(GuestPointer<void>(item->resource_table), GameObjectResourceTable::kTableWord,
                   table_slot::kItemCount, count);
}

void CodeSfxItemEndSection(CodeSfxItem* item, u32 handed_out, u32 count, u32 end_offset) {
  if (item->resource_table == 0) return;
  CallClassTableAt(GuestPointer<void>(item->resource_table), GameObjectResourceTable::kTableWord,
                   table_slot::kSectionEnd, handed_out, count, end_offset);
}

s32 CodeSfxItemAlwaysOne(CodeSfxItem*) { return 1; }

s32 CodeSfxItemReleaseAll(CodeSfxItem* item) {
  if (item->resource_table == 0) return 0;
  return CallClassTableAt(GuestPointer<void>(item->resource_table),
                          GameObjectResourceTable::kTableWord, kTableReleaseAll);
}

void DestroySoundSectionReader(SectionReaderInterface* source, u32 flags) {
  SectionReaderInterface_dtor(source, flags);
}

namespace {
// Only the last file reported is remembered, so a run of bad banks in one file gives one line,
// while bad banks taken in turn from archive files starting at 2048 and 4096 are said again at
// each switch.
void SayBankPastEnd(StreamFile* stream, const SoundBankReader* r) {
  // 1 + the start in the archive's data of the file said last (1: a plain file), 0 none yet.
  static u32 said_for = 0;
  if (said_for == stream->start_offset + 1) return;
  said_for = stream->start_offset + 1;
  SayLine()
      .Text("[quillrun] loading: \"")
      .Escaped(TextOf(&stream->file_name), 160)
      .Text("\": a sound's bank of ")
      .Decimal(r->size)
      .Text(" bytes at ")
      .Decimal(r->offset)
      .Text(" runs past the file's end (")
      .Decimal(stream->file_size)
      .Text(" bytes); the file is cut short or its sound table damaged")
      .Say();
}
}  // namespace

// The table word is set after the base initialiser, so this class's methods are the ones left in
// place. With mode 0 and an empty name, the reader accepts a plain file already open on the
// stream, keeps the range given here and leaves the file open after loading.
SoundBankReader* InitSoundBankReader(SoundBankReader* r, GameSound* sound, u32 offset, u32 size) {
  InitItemReader(&r->base, nullptr);
  r->base.table = qr::guest::kSoundBankReaderMethods;
  r->mode = 0;
  r->sound = sound;
  r->name = GameString{};
  r->offset = offset;
  r->size = size;
  r->stream = nullptr;
  return r;
}

// The name is released before the base destructor runs, because that one takes the flags and the
// reader must not be touched after it.
void DestroySoundBankReader(SoundBankReader* r, u32 flags) {
  r->base.table = qr::guest::kSoundBankReaderMethods;
  StringDelete(&r->name);
  DestroyItemReader(&r->base, flags);
}

// Settles which file to use, records the result in mode, then starts the read. The end check adds
// in 64 bits: offset 4294967040 with size 512 would wrap to 256 in 32 bits and look as if it
// fitted.
void SoundBankReaderStartReading(SoundBankReader* r, StreamFile* stream) {
  r->stream = stream;
  const char* name = r->name.text != 0 && r->name.length != 0 ? TextOf(&r->name) : "";
  // A failed open of this reader's own is closed, as nothing after a bank closes it, so the next
  // file opens (StreamHoldsNoFile). A file already open on the record stays open.
  const bool opens_own = StreamHoldsNoFile(stream);
  // A named bank always opens its own file. Otherwise the name is opened only if no plain file is
  // open; one that is open will do if the reader has no name or the names match.
  bool there;
  if ((r->mode & kBankNamed) != 0) {
    there = StreamOpenFile(stream, name) != 0;
    // The whole file is the bank, so the range given at creation is replaced. After a failed open
    // these values go unused, as the method returns before reading.
    r->offset = 0;
    r->size = stream->file_size;
  } else if (!PlainFileOpen(stream)) {
    there = StreamOpenFile(stream, name) != 0;
  } else {
    there = name[0] == 0 || StringsNotEqual(&stream->file_name, name) == 0;
  }
  // The bit is written both ways, so a reader started again does not keep an earlier answer.
  r->mode = there ? (r->mode | kReaderThere) : (r->mode & ~kReaderThere);
  if (!there) {
    if (opens_own) StreamCloseFile(stream);
    return;
  }
  // A bank past the file's end reads what the file holds (the rest of it stays silent): the file
  // is cut short or its sound table damaged, said once a file.
  if (u64{r->offset} + r->size > stream->file_size) SayBankPastEnd(stream, r);
  StreamReadSoundBank(stream, SoundBankId(r->sound), r->offset, r->size, 0);
}

// A missing file counts as done, so waiting on this reader ends even though no read was started.
// Once complete, the stream is not polled again; until then a nonzero poll means the read is still
// running.
s32 SoundBankReaderIsDone(SoundBankReader* r) {
  if ((r->mode & kReaderThere) == 0 || (r->mode & kReaderComplete) != 0) return 1;
  if (StreamPoll(r->stream) != 0) {
    r->mode &= ~kReaderComplete;
    return 0;
  }
  r->mode |= kReaderComplete;
  return 1;
}

void SoundBankReaderLoad(SoundBankReader* r, u32*) {
  // Reported whether or not the file was there: the audio service notices a bank whose bytes never
  // arrived.
  Platform::Audio::SoundBankLoaded(SoundBankId(r->sound));
  // Set on the same terms, so the flag tells that the load step ran, not that samples arrived.
  r->sound->flags |= kSoundSamplesLoaded;
  if ((r->mode & kBankCloseAfter) != 0) StreamCloseFile(r->stream);
}

// A result of 0 covers a null sound, an empty bank, no storage and a failed allocation alike. With
// base 4096 and a bank offset of 512, the reader starts at byte 4608.
s32 QueueSoundBank(GameSound* sound, u32 base) {
  if (sound == nullptr || sound->bank_size == 0) return 0;
  ReaderStorage* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  if (storage == nullptr) return 0;
  auto* memory = QR_NEW(SoundBankReader, "QueueSoundBank");
  if (memory == nullptr) return 0;
  // The reader keeps the sound's pointer and uses it again when starting and loading, so the sound
  // must outlive the queued reader.
  auto* reader = InitSoundBankReader(memory, sound, base + sound->bank_offset, sound->bank_size);
  AddItemReaderToReaderStorage(storage, &reader->base, 0);
  return 1;
}

namespace {

// Fills the reset slot: a reset leaves the reader's mode, range and stream as they are.
void Nothing(SoundBankReader*) {}

const ClassTableSlot kCodeSfxItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyCodeSfxItem),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &CodeSfxItemAcceptsSectionKind),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetSoundItemSectionReader),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &CodeSfxItemSetItemCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &CodeSfxItemEndSection),
};
QR_CLASS_TABLE(CodeSfxItem, qr::guest::kCodeSfxItemMethods, kCodeSfxItemSlots);

const ClassTableSlot kSoundSectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroySoundSectionReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadSound),
};
QR_CLASS_TABLE(SoundSectionReader, qr::guest::kSoundSectionReaderMethods, kSoundSectionReaderSlots);

const ClassTableSlot kSoundBankReaderSlots[] = {
    QR_SLOT_METHOD(reader_slot::kDestroy, 0, &DestroySoundBankReader),
    QR_SLOT_METHOD(reader_slot::kStartReading, 0, &SoundBankReaderStartReading),
    QR_SLOT_METHOD(reader_slot::kIsDone, 0, &SoundBankReaderIsDone),
    QR_SLOT_METHOD(reader_slot::kLoad, 0, &SoundBankReaderLoad),
    QR_SLOT_METHOD(reader_slot::kReset, 0, &Nothing),
};
QR_CLASS_TABLE(SoundBankReader, qr::guest::kSoundBankReaderMethods, kSoundBankReaderSlots);

}  // namespace
