// Names and id arrays read from a stream: capacities, old contents freed, lengths and counts that
// need more bytes than remain (they come from discs and mods), and the release callbacks.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_strings.h"
#include "game/objects/code_model.h"
#include "game/sound/sound_item.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

// An empty growable reader to write a record into; Rewind() then reads it back.
struct Record {
  BinaryReader* r;
  // At size 0 the first write sets the block's size and later ones double it, so the block can end
  // up longer than the record: four bytes and then five make 4, 8, 16.
  Record() {
    r = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
    MemoryStream_ConstructAllocated(r, 0, 1, 1);
  }
  // Returning the record lets calls be chained, and the fields land in the stream in the order of
  // the calls.
  Record& Int(u32 v) {
    CallClassTable(AsStream(r), stream_slot::kWriteInt, v);
    return *this;
  }
  Record& Short(u32 v) {
    CallClassTable(AsStream(r), stream_slot::kWriteShort, v);
    return *this;
  }
  // Only the n raw bytes are written, with neither length nor terminator, so a test puts the
  // length in front with Int.
  Record& Text(const char* t, u32 n) {
    StreamWriteBlock(AsStream(r), t, n);
    return *this;
  }
  // Writing and reading share one position, so this comes after the last write; a write after it
  // would overwrite the record from its start.
  Stream* Rewind() {
    StreamReturnToBeg(AsStream(r));
    return AsStream(r);
  }
};

}  // namespace

QT_TEST(ChunkStrings, NameCapacities) {
  static const char k64[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    const char* label;
    s32 length;
    s32 capacity;  // 0: no text at all
  };
  // The capacity has to hold the terminator too: 31 + 1 fits in 32, but 32 + 1 needs the next
  // step, 64. A negative length counts as an empty name.
  static const Case cases[] = {
      {"length 31", 31, 32}, {"length 32", 32, 64}, {"length 1", 1, 32},
      {"length 0", 0, 0},    {"length -5", -5, 0},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.Int(static_cast<u32>(c.length));
    if (c.length > 0) rec.Text(k64, static_cast<u32>(c.length));
    rec.Int(0xC0FFEEu);  // what follows the name
    GameString s = {};
    GetGameResourceName_(&s, rec.Rewind());
    const bool text_ok = c.capacity == 0 ? s.text == 0 && s.length == 0
                                         : s.length == c.length && strlen(TextOf(&s)) == static_cast<u32>(c.length) &&
                                               memcmp(TextOf(&s), k64, static_cast<u32>(c.length)) == 0;
    // Reading the marker back shows that the name took its length word and its text and not a byte
    // more, also for lengths 0 and -5, where no text was written.
    s32 next = 0;
    StreamReadInt(AsStream(rec.r), &next);
    if (!text_ok || s.capacity != c.capacity || next != 0xC0FFEE) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkStrings, OldTextIsFreedEvenForAnEmptyName) {
  GameString s = {};
  CopyToString(&s, "a name read before");
  Record rec;
  Stream* stream = rec.Int(0).Rewind();
  // The count is taken after the record is built, because the record allocates too. The old text
  // is then the only item that can go.
  const u32 items = qt::HeapItemsInUse();
  GetGameResourceName_(&s, stream);
  QT_EXPECT_EQ(s.text, 0u);
  QT_EXPECT_EQ(s.capacity, 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the old text went back to the heap
}

QT_TEST(ChunkStrings, ANameLongerThanTheStreamReadsNothing) {
  Record rec;
  // The length claims 1000 bytes and the stream holds only a few. The read gives an empty name and
  // leaves the stream at its end, so the next name does not start in the middle of this one.
  Stream* s = rec.Int(1000).Text("short", 5).Rewind();
  GameString name = {};
  GetGameResourceName_(&name, s);
  QT_EXPECT_EQ(name.text, 0u);
  QT_EXPECT_EQ(name.length, 0);
  QT_EXPECT_EQ(StreamGetEOF(s), 1);
  GameString none = {};
  GetGameResourceName_(&none, s);  // no length left at all
  QT_EXPECT_EQ(none.text, 0u);
  QT_EXPECT_EQ(none.length, 0);
}

QT_TEST(ChunkStrings, IdArrays) {
  struct Case {
    const char* label;
    s32 count, capacity, step;
    u32 ids_written;
    s32 want_count, want_capacity;  // want_count 0: null ids
    bool at_end;
  };
  // Room is the larger of count and capacity, so count 4 with capacity 2 gets 4. A negative count,
  // or one needing more bytes than remain, gives no ids and runs the stream to its end.
  static const Case cases[] = {
      {"three of room five", 3, 5, 10, 3, 3, 5, false},
      {"count above capacity gets room for the count", 4, 2, 1, 4, 4, 4, false},
      {"count 0", 0, 10, 10, 0, 0, 10, false},
      {"count beyond the stream", 50, 50, 10, 3, 0, 0, true},
      {"negative count", -1, 0, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.Int(static_cast<u32>(c.count)).Int(static_cast<u32>(c.capacity)).Int(static_cast<u32>(c.step));
    for (u32 i = 0; i < c.ids_written; ++i) rec.Short(0x100 + i);
    if (!c.at_end) rec.Short(0xBEEF);  // what follows the array
    IdArray a = {};
    // An old block is put in place so that the read has something to free. The rows without ids
    // then also show that the old pointer does not survive.
    a.ids = GuestAddress(MemoryAllocate2(8));  // old ids, freed by the read
    Stream* s = rec.Rewind();
    ReadIds(&a, s);
    // The ids must be null exactly when the wanted count is 0, so an empty list holding a block
    // fails as well.
    bool ok = a.count == c.want_count && (c.want_count == 0) == (a.ids == 0);
    if (c.want_count != 0) {
      ok = ok && a.capacity == c.want_capacity;
      const u16* ids = GuestPointer<u16>(a.ids);
      for (s32 i = 0; i < c.want_count; ++i) ok = ok && ids[i] == 0x100 + i;
    }
    if (c.at_end) {
      ok = ok && StreamGetEOF(s) == 1;
    } else {
      u16 next = 0;
      StreamReadShort(s, &next);
      ok = ok && next == 0xBEEF;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkStrings, ObjectArrays) {
  struct Case {
    const char* label;
    u32 count, ids_written, want_count;
  };
  // At two bytes an id, 0x40000000 ids come to 0x80000000 bytes, which is negative as a signed
  // 32-bit number. The count must still be refused against the four ids present.
  static const Case cases[] = {
      {"two ids", 2, 2, 2},
      {"count 0", 0, 0, 0},
      {"count beyond the stream", 0x40000000u, 4, 0},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.Int(c.count);
    for (u32 i = 0; i < c.ids_written; ++i) rec.Short(0x200 + i);
    ObjectArray<u16> a = {};
    ReadIds(&a, rec.Rewind());
    bool ok = a.count == c.want_count && (c.want_count == 0) == (a.items == 0);
    if (c.want_count != 0) {
      // The items pointer leads past a header to the first id, and the word at the header's start
      // holds the element count.
      ok = ok && *GuestPointer<u32>(a.items - kObjectArrayHeader) == c.count;
      const u16* ids = GuestPointer<u16>(a.items);
      for (u32 i = 0; i < c.want_count; ++i) ok = ok && ids[i] == 0x200 + i;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

// An instance template's ids: room for the capacity behind the header, every spare entry 0xFFFF,
// up to 64 spare ids; a list claiming more (a damaged file's 64K spare ids a template would fill
// the game heap) gets room for its count and one line.
QT_TEST(ChunkStrings, TemplateIdsKeepAtMost64SpareIds) {
  struct Case {
    const char* label;
    s32 count, capacity;
    u32 want_room;
    bool said;
  };
  // Spare ids are capacity minus count: 66 - 2 = 64 is still kept, while 67 - 2 = 65 cuts the room
  // down to the count, 2.
  static const Case cases[] = {
      {"two of room ten", 2, 10, 10, false},
      {"count above capacity", 3, 1, 3, false},
      {"64 spare ids", 2, 66, 66, false},
      {"65 spare ids", 2, 67, 2, true},
      {"64K spare ids", 1, 0x10001, 1, true},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.Int(static_cast<u32>(c.count)).Int(static_cast<u32>(c.capacity)).Int(10);
    for (s32 i = 0; i < c.count; ++i) rec.Short(0x300 + static_cast<u32>(i));
    IdArray a = {};
    // The number of lines printed so far is also the index of the next one, which is how the
    // message is found further down.
    const u32 lines = qt::Calls("orve_system_kputs");
    ReadTemplateIds(&a, rec.Rewind());
    bool ok = a.count == c.count && a.ids != 0 && static_cast<u32>(a.capacity) == c.want_room;
    ok = ok && *GuestPointer<u32>(a.ids - kObjectArrayHeader) == c.want_room;
    const u16* ids = GuestPointer<u16>(a.ids);
    // Testing ok first keeps the loop from reading ids through a null pointer, or past a block
    // whose room is not the wanted one.
    for (u32 i = 0; ok && i < c.want_room; ++i) {
      ok = ids[i] == (i < static_cast<u32>(c.count) ? 0x300 + i : 0xFFFFu);
    }
    ok = ok && qt::Calls("orve_system_kputs") == lines + (c.said ? 1 : 0);
    if (ok && c.said) {
      const char* line = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0)));
      // Only the fixed first 45 characters are compared; the rest of the line is left open.
      ok = strncmp(line, "[quillrun] instance templates: an id list of ", 45) == 0;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkStrings, ReadingAgainFreesTheOldBlock) {
  Record first;
  ObjectArray<u16> a = {};
  ReadIds(&a, first.Int(3).Short(1).Short(2).Short(3).Rewind());
  Record second;
  Stream* stream = second.Int(0).Rewind();
  // Both records and the array's three ids are already allocated here, so the drop by one is the
  // old id block.
  const u32 items = qt::HeapItemsInUse();
  ReadIds(&a, stream);
  QT_EXPECT_EQ(a.items, 0u);
  QT_EXPECT_EQ(a.count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

QT_TEST(ChunkStrings, ReleaseCallbacksUseTheDeletingDestructors) {
  auto* model = static_cast<CodeModel*>(MemoryAllocate(sizeof(CodeModel)));
  InitDefaultCodeModel(model);
  auto* sound = static_cast<GameSound*>(MemoryAllocate(sizeof(GameSound)));
  *sound = GameSound{};
  // A recognisable id shows that the release call gets this sound's own number.
  sound->sound_id = 0x2345;
  const u32 items = qt::HeapItemsInUse();
  ReleaseCodeModel(model);
  ReleaseSound(sound);
  // Null must neither free anything nor reach the audio release, or the counts checked below would
  // be off.
  ReleaseCodeModel(nullptr);
  ReleaseSound(nullptr);
  QT_ASSERT_EQ(qt::Calls("orve_audio_release_sound"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_sound", 0, 0), 0x2345u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // both freed: bit 0 of the flags
}
