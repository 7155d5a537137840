// The module test kit's builders for the section framework and the load queue: a recording owner
// (an ItemInterface that logs every call the framework makes and hands out recording sources),
// recording sources, and recording readers with a chosen number of polls before they are done. All
// of them log into one sequence per test. Areas that use them name game/testkit/loading/*.cpp in
// GAME.
#pragma once

#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/section_reader.h"

namespace qt {

enum class LoadEvent : u8 {
  kAccepts,        // a = kind
  kGetItemReader,  // a = index, b = record offset, c = record size, d = item word
  kSetItemCount,   // a = count
  kEndSection,     // a = handed out, b = count, c = end offset
  kItemLoaded,     // a = item index, b = size, c = FNV-1a of the bytes, d = the first word (0 if
                   // shorter)
  kItemFailed,     // a = item index
  kReaderStarted,  // a = reader tag
  kReaderLoaded,   // a = reader tag
  kReaderReset,    // a = reader tag
  kReaderDestroyed,
  kSourceDestroyed,  // a = item index
};
struct LoadLogEntry {
  LoadEvent event;
  u32 tag;  // of the owner or reader
  u32 a, b, c, d;
};
const LoadLogEntry* LoadLog();
u32 LoadLogCount();
void ClearLoadLog();
// The entries of one event, in order, into `out` (at most `max`); answers how many there were.
u32 LoadLogOf(LoadEvent event, LoadLogEntry* out, u32 max);

// FNV-1a (32-bit) of `n` bytes: what kItemLoaded records of an item's bytes.
u32 Fnv1a(const void* bytes, u32 n);

struct RecordingOwner {
  ItemInterface base;
  u32 tag;
  s32 accepts;        // AcceptsSectionKind's answer (1 at construction)
  u32 skip_mask;      // bit i: the i-th GetItemReader call answers 0
  u32 nested_word;    // not 0: items of this item word are nested sections, queued again when they
                      // load
  u32 size_override;  // when not 0, the size word GetItemReader leaves
  u32 asks;           // GetItemReader calls so far
};
RecordingOwner* NewRecordingOwner(u32 tag = 0);

// The source a recording owner hands out for item `index` (nested: queues the section at
// `offset` for the owner when its bytes arrive).
struct RecordingSource {
  SectionReaderInterface base;
  RecordingOwner* owner;
  u32 index;
  u32 offset;
  u32 nested;
};
RecordingSource* NewRecordingSource(RecordingOwner* owner, u32 index, u32 offset, u32 nested);

struct RecordingReader {
  ItemReaderInterface base;
  u32 tag;
  u32 polls_left;   // IsDone answers 0 this many more times
  StreamFile* stream;
  void (*on_load)(RecordingReader* reader, u32* insert_list);  // run inside Load
};
RecordingReader* NewRecordingReader(u32 tag, u32 polls = 0);

// A reader over a copy of `size` bytes (the copy is the reader's).
BinaryReader* ReaderOver(const void* bytes, u32 size);

// Item bytes as a file holds them, appended in order (little-endian), read back by ReaderOf; room
// for kRoom bytes (ItemBytes: 4,096).
template <u32 kRoom>
struct ItemBytesOf {
  u8 bytes[kRoom];
  u32 size = 0;

  void Raw(const void* p, u32 n) {
    memcpy(bytes + size, p, n);
    size += n;
  }
  void U32(u32 v) { Raw(&v, 4); }
  void U16(u16 v) { Raw(&v, 2); }
  void Byte(u8 v) { Raw(&v, 1); }
  void F32(f32 v) { Raw(&v, 4); }
  void Vec(f32 x, f32 y, f32 z, f32 w) {
    F32(x);
    F32(y);
    F32(z);
    F32(w);
  }
};
using ItemBytes = ItemBytesOf<4096>;
template <u32 kRoom>
BinaryReader* ReaderOf(const ItemBytesOf<kRoom>& b) {
  return ReaderOver(b.bytes, b.size);
}
// The same over the words of a record, as a Stream.
template <u32 N>
Stream* StreamOverWords(const u32 (&words)[N]) {
  return AsStream(ReaderOver(words, N * 4));
}

}  // namespace qt
