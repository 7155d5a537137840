/*
 * Plays the owner, source and reader sides of section loading and logs the calls it receives,
 * polls aside. An owner answers a request for an item with a new recording source, which logs the
 * item's bytes on arrival and may queue a nested section for the same owner. Readers count down
 * their polls before they report being done. All of them share one global log, which keeps growing
 * until ClearLoadLog, and their class tables are built once, by whichever constructor runs first.
 */
#include "game/testkit/loading/loading_kit.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/loading/reader_storage.h"
#include "game/testkit/builders.h"

namespace qt {

namespace {

constexpr u32 kLogSize = 4096;
LoadLogEntry g_log[kLogSize];
u32 g_log_count = 0;

// Entries past 4096 are dropped but still counted, so g_log_count can exceed the array;
// LoadLogCount caps it for anyone walking the log.
void Log(LoadEvent event, u32 tag, u32 a = 0, u32 b = 0, u32 c = 0, u32 d = 0) {
  if (g_log_count < kLogSize) g_log[g_log_count] = LoadLogEntry{event, tag, a, b, c, d};
  g_log_count += 1;
}

s32 OwnerAccepts(RecordingOwner* o, u32 kind) {
  Log(LoadEvent::kAccepts, o->tag, kind);
  return o->accepts;
}

SectionReaderInterface* OwnerGetItemReader(RecordingOwner* o, u32 index, ItemRecord* record,
                                           u32* size) {
  Log(LoadEvent::kGetItemReader, o->tag, index, record->offset, record->size, record->word);
  const u32 ask = o->asks++;
  // Skipped calls count too: a skip_mask of 5 refuses the first and third calls. From the 33rd
  // call on nothing is skipped, as a shift by 32 or more is undefined.
  if (ask < 32 && (o->skip_mask & (1u << ask)) != 0) return nullptr;
  if (o->size_override != 0) *size = o->size_override;
  const u32 nested = o->nested_word != 0 && record->word == o->nested_word ? 1 : 0;
  // Set after size_override, so for a nested item the section header's size wins.
  if (nested != 0) *size = kSectionHeaderBytes;
  return &NewRecordingSource(o, index, record->offset, nested)->base;
}

void OwnerSetItemCount(RecordingOwner* o, u32 count) {
  Log(LoadEvent::kSetItemCount, o->tag, count);
}

void OwnerEndSection(RecordingOwner* o, u32 handed_out, u32 count, u32 end_offset) {
  Log(LoadEvent::kEndSection, o->tag, handed_out, count, end_offset);
}

void SourceLoaded(RecordingSource* s, u32 data, u32 size, u32*) {
  u32 first = 0;
  // Items shorter than 4 bytes leave the first word 0. Copying bytes needs no alignment of the
  // data.
  if (data != 0 && size >= 4) memcpy(&first, GuestPointer<void>(data), 4);
  Log(LoadEvent::kItemLoaded, s->owner->tag, s->index, size,
      data != 0 ? Fnv1a(GuestPointer<void>(data), size) : 0, first);
  if (s->nested != 0) AddSectionToLoadQueue(&s->owner->base, s->offset);
}

void SourceFailed(RecordingSource* s, u32, u32, u32*) {
  Log(LoadEvent::kItemFailed, s->owner->tag, s->index);
}

void SourceDestroy(RecordingSource* s, u32 flags) {
  // Logged before the base destructor runs, while the fields can still be read. The tag comes from
  // the owner, which must outlive its sources.
  Log(LoadEvent::kSourceDestroyed, s->owner->tag, s->index);
  SectionReaderInterface_dtor(&s->base, flags);
}

void ReaderStart(RecordingReader* r, StreamFile* stream) {
  r->stream = stream;
  Log(LoadEvent::kReaderStarted, r->tag);
}
s32 ReaderDone(RecordingReader* r) {
  // With polls_left at 2 the answers are 0, 0 and then 1 from there on.
  if (r->polls_left == 0) return 1;
  r->polls_left -= 1;
  return 0;
}
void ReaderLoad(RecordingReader* r, u32* list) {
  Log(LoadEvent::kReaderLoaded, r->tag);
  if (r->on_load != nullptr) r->on_load(r, list);
}
void ReaderReset(RecordingReader* r) { Log(LoadEvent::kReaderReset, r->tag); }
void ReaderDestroy(RecordingReader* r, u32 flags) {
  Log(LoadEvent::kReaderDestroyed, r->tag);
  DestroyItemReader(&r->base, flags);
}

u32 g_owner_table = 0;
u32 g_source_table = 0;
u32 g_reader_table = 0;

void MakeTables() {
  // The owner table's address stands for all three, which are made together.
  if (g_owner_table != 0) return;
  g_owner_table = ClassTable::New(9)
                      .Entry(owner_slot::kAcceptsSectionKind, &OwnerAccepts)
                      .Entry(owner_slot::kGetItemReader, &OwnerGetItemReader)
                      .Entry(owner_slot::kSetItemCount, &OwnerSetItemCount)
                      .Entry(owner_slot::kEndSection, &OwnerEndSection)
                      .address();
  g_source_table = ClassTable::New(4)
                       .Entry(source_slot::kDestroy, &SourceDestroy)
                       .Entry(source_slot::kDataLoaded, &SourceLoaded)
                       .Entry(source_slot::kDataFailed, &SourceFailed)
                       .address();
  g_reader_table = ClassTable::New(6)
                       .Entry(reader_slot::kDestroy, &ReaderDestroy)
                       .Entry(reader_slot::kStartReading, &ReaderStart)
                       .Entry(reader_slot::kIsDone, &ReaderDone)
                       .Entry(reader_slot::kLoad, &ReaderLoad)
                       .Entry(reader_slot::kReset, &ReaderReset)
                       .address();
}

}  // namespace

const LoadLogEntry* LoadLog() { return g_log; }
u32 LoadLogCount() { return g_log_count < kLogSize ? g_log_count : kLogSize; }
void ClearLoadLog() { g_log_count = 0; }

u32 LoadLogOf(LoadEvent event, LoadLogEntry* out, u32 max) {
  u32 n = 0;
  for (u32 i = 0; i < LoadLogCount(); ++i) {
    if (g_log[i].event != event) continue;
    // n keeps counting past max: three matches with max 2 fill two entries and answer 3.
    if (n < max) out[n] = g_log[i];
    n += 1;
  }
  return n;
}

u32 Fnv1a(const void* bytes, u32 n) {
  u32 h = 2166136261u;
  const u8* p = static_cast<const u8*>(bytes);
  // No bytes at all give 2166136261, which tells an empty item from absent data, logged as 0.
  for (u32 i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

RecordingOwner* NewRecordingOwner(u32 tag) {
  MakeTables();
  auto* o = NewRecord<RecordingOwner>();
  o->base.table = g_owner_table;
  o->tag = tag;
  // The record starts zeroed, and a 0 here would refuse the section kinds asked about.
  o->accepts = 1;
  return o;
}

RecordingSource* NewRecordingSource(RecordingOwner* owner, u32 index, u32 offset, u32 nested) {
  MakeTables();
  auto* s = NewRecord<RecordingSource>();
  s->base.table = g_source_table;
  s->owner = owner;
  s->index = index;
  s->offset = offset;
  s->nested = nested;
  return s;
}

RecordingReader* NewRecordingReader(u32 tag, u32 polls) {
  MakeTables();
  auto* r = NewRecord<RecordingReader>();
  r->base.table = g_reader_table;
  r->tag = tag;
  r->polls_left = polls;
  return r;
}

BinaryReader* ReaderOver(const void* bytes, u32 size) {
  // Empty input still gets a block of its own, of one byte.
  void* copy = MemoryAllocate(size != 0 ? size : 1);
  memcpy(copy, bytes, size);
  auto* reader = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  return CreateBinReader(reader, copy, size, 1, 1);
}

}  // namespace qt
