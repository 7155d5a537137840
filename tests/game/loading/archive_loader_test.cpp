// The archive loader and its memory file table: indexes unpacked from guest memory (sorted,
// duplicates, growth, records that end the unpacking), look-ups in any case, the archive path
// argument; then the real thing over the test disc's archive pair, opened on both storages, with a
// nested package read out of it and the same package as a plain file.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/fixtures/section_writer.h"
#include "tests/game/loading/loading_test.h"
#include "tests/game/loading/packages.h"

namespace {

using qt::LoadEvent;
using qt::LoadLogEntry;

struct IndexFile {
  const char* name;
  u32 offset, size;
};

MemoryFileTable* NewTable() {
  return InitMemoryFileTable(static_cast<MemoryFileTable*>(MemoryAllocate(sizeof(MemoryFileTable))),
                             kArchiveTableGrowth);
}

// Unpacks an index of the files given (then `tail` raw bytes) into a fresh table.
MemoryFileTable* Unpacked(const IndexFile* files, u32 count, const void* tail = nullptr, u32 tail_bytes = 0) {
  static u8 room[0x4000];
  qr::fixtures::SectionWriter w(room, sizeof room);
  w.Word(1);
  for (u32 i = 0; i < count; ++i) {
    const IndexFile& f = files[i];
    const u32 n = strlen(f.name);
    w.Word(n).Bytes(f.name, n);
    w.Word(f.offset).Word(f.size);
  }
  w.Bytes(tail, tail_bytes);
  void* block = MemoryAllocateAligned(GetHeapManager_(), w.size(), 64);
  memcpy(block, room, w.size());
  MemoryFileTable* table = NewTable();
  ArchiveLoader loader;
  InitArchiveLoader(&loader, table, "ZORBI6\\ZORBI");
  UnpackArchiveIntoMemory(&loader, GuestAddress(block), w.size(), nullptr);
  DeleteArchiveLoader(&loader, 0);
  return table;
}
template <u32 N>
MemoryFileTable* Unpacked(const IndexFile (&files)[N], const void* tail = nullptr, u32 tail_bytes = 0) {
  return Unpacked(files, N, tail, tail_bytes);
}

const char* NameAt(const MemoryFileTable* t, u32 i) {
  return TextOf(&GuestPointer<MemoryFileEntry>(t->entries)[i].name);
}

}  // namespace

QT_TEST(Archive, TheTableIsSortedDescendingAndFoundInAnyCase) {
  const IndexFile files[] = {{"b.dat", 10, 1}, {"A.DAT", 20, 2}, {"c.dat", 30, 3}};
  MemoryFileTable* t = Unpacked(files);
  QT_ASSERT_EQ(t->used, 3);
  QT_EXPECT_EQ(strcmp(NameAt(t, 0), "C.DAT"), 0);
  QT_EXPECT_EQ(strcmp(NameAt(t, 1), "B.DAT"), 0);
  QT_EXPECT_EQ(strcmp(NameAt(t, 2), "A.DAT"), 0);
  QT_EXPECT_EQ(strcmp(TextOf(&t->archive_name), "ZORBI6\\ZORBI"), 0);
  struct Case {
    const char* asked;
    u32 offset;  // 0: not found
  };
  const Case cases[] = {{"a.dat", 20},     {"HOST0:B.dat", 10}, {"c.DaT", 30},     {"B.DATHOST0:", 10},
                        {"d.dat", 0},      {"", 0},            {"host0:a.dat", 20}, {"A.DAT.", 0}};
  for (const Case& c : cases) {
    MemoryFileEntry* e = FindMemoryFile(t, c.asked);
    QT_EXPECT_EQ(e != nullptr ? e->offset : 0u, c.offset);
    QT_EXPECT_EQ(t->last_found, GuestAddress(e));
  }
  // Every name asked for was kept as given, in order, past the names list's first capacity.
  QT_EXPECT_EQ(t->names_used, 8u);
  QT_EXPECT_EQ(strcmp(TextOf(&GuestPointer<GameString>(t->names)[1]), "HOST0:B.dat"), 0);
  for (u32 i = 0; i < 5; ++i) FindMemoryFile(t, "x");
  QT_EXPECT_EQ(t->names_used, 13u);
  QT_EXPECT_EQ(t->names_capacity, 20u);
  QT_EXPECT_EQ(strcmp(TextOf(&GuestPointer<GameString>(t->names)[0]), "a.dat"), 0);
  QT_EXPECT_TRUE(FindMemoryFile(nullptr, "A.DAT") == nullptr);
}

QT_TEST(Archive, ALaterDuplicateWinsAndAHeaderAloneIsEmpty) {
  const IndexFile twice[] = {{"X.BIN", 1, 2}, {"Y.BIN", 3, 4}, {"x.bin", 5, 6}};
  MemoryFileTable* t = Unpacked(twice);
  QT_EXPECT_EQ(t->used, 2);
  const MemoryFileEntry* x = FindMemoryFile(t, "X.BIN");
  QT_ASSERT_TRUE(x != nullptr);
  QT_EXPECT_EQ(x->offset, 5u);
  QT_EXPECT_EQ(x->size, 6u);
  const u32 record[2] = {7, 8};
  GameString name{};
  CopyToString(&name, "Y.BIN");
  QT_EXPECT_EQ(LoadFileIntoMemory(t, record, &name), 1);
  MemoryFileTable* empty = Unpacked(nullptr, 0);  // the header word alone
  QT_EXPECT_EQ(empty->used, 0);
  QT_EXPECT_TRUE(FindMemoryFile(empty, "X.BIN") == nullptr);
  QT_EXPECT_EQ(empty->last_found, 0u);
}

QT_TEST(Archive, The65thFileGrowsTheTable) {
  static char names[65][8];
  IndexFile files[65];
  for (u32 i = 0; i < 65; ++i) {
    // Names in an order that is neither sorted nor reversed.
    const u32 k = (i * 37) % 65;
    names[i][0] = 'F';
    names[i][1] = static_cast<char>('0' + k / 10);
    names[i][2] = static_cast<char>('0' + k % 10);
    names[i][3] = 0;
    files[i] = {names[i], k * 100, k};
  }
  MemoryFileTable* t = Unpacked(files);
  QT_EXPECT_EQ(t->used, 65);
  QT_EXPECT_EQ(t->capacity, 128);
  QT_EXPECT_EQ(GuestPointer<u32>(t->entries - 16)[0], 128u);  // the array's count word
  bool sorted = true;
  for (u32 i = 1; i < 65; ++i) sorted = sorted && strcmp(NameAt(t, i - 1), NameAt(t, i)) > 0;
  QT_EXPECT_TRUE(sorted);
  bool found = true;
  for (u32 k = 0; k < 65; ++k) {
    const MemoryFileEntry* e = FindMemoryFile(t, names[(k * 58) % 65]);  // 58 inverts 37 mod 65
    found = found && e != nullptr && e->offset == k * 100 && e->size == k;
  }
  QT_EXPECT_TRUE(found);
}

QT_TEST(Archive, ABadRecordEndsTheUnpacking) {
  const IndexFile kept[] = {{"KEPT.BIN", 1, 2}};
  struct Case {
    u32 words[3];
    u32 bytes;
    const char* why;  // the line's reason, after the index's name (the record is at byte 24)
  };
  const Case cases[] = {
      {{0, 0, 0}, 12, "a name of 0 bytes at byte 24 (1 to 1024 allowed)"},
      {{1025, 0, 0}, 12, "a name of 1025 bytes at byte 24 (1 to 1024 allowed)"},
      {{40, 0, 0}, 12, "the record at byte 24 runs past the end (36 bytes)"},
      {{2, 0x4142, 0}, 10, "the record at byte 24 runs past the end (34 bytes)"},  // the name fits, the rest not
      {{0x1, 0, 0}, 2, "the record at byte 24 runs past the end (26 bytes)"},      // half a length word
  };
  for (const Case& c : cases) {
    const u32 lines = qt::Calls("orve_system_kputs");
    MemoryFileTable* t = Unpacked(kept, c.words, c.bytes);
    QT_EXPECT_EQ(t->used, 1);
    QT_EXPECT_TRUE(FindMemoryFile(t, "KEPT.BIN") != nullptr);
    QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
    const char* said = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0)));
    const char head[] = "[quillrun] archive: \"ZORBI6\\x5CZORBI.BH\": ";
    const char tail[] = "; the files before it are kept\n";
    const u32 n = strlen(head), m = strlen(c.why);
    QT_EXPECT_EQ(strncmp(said, head, n), 0);
    QT_EXPECT_EQ(strncmp(said + n, c.why, m), 0);
    QT_EXPECT_EQ(strcmp(said + n + m, tail), 0);
  }
  // The longest name there may be is fine.
  static char longest[1025];
  memset(longest, 'n', 1024);
  longest[1024] = 0;
  const IndexFile big[] = {{longest, 9, 9}, {"NEXT", 1, 1}};
  MemoryFileTable* t = Unpacked(big);
  QT_EXPECT_EQ(t->used, 2);
}

QT_TEST(Archive, TheArchivePathArgument) {
  struct Case {
    const char* argument;
    s32 result;
    const char* path;
  };
  const Case cases[] = {
      {"-archive=zorbi6\\zorbi", 1, "ZORBI6\\ZORBI"},
      {"-archive=", 1, ""},
      {"-archive:zorbi", 0, nullptr},
      {"-archiv", 0, nullptr},
      {"-archivex=a", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    GameString result{};
    QT_EXPECT_EQ(GetArchivePath(c.argument, "-archive", &result), c.result);
    if (c.path != nullptr) QT_EXPECT_EQ(strcmp(result.text != 0 ? TextOf(&result) : "", c.path), 0);
    StringDelete(&result);
  }
}

QT_TEST(Archive, OpenArchiveOnlyOnAPlainStream) {
  InitStreamSystem(9);
  ReaderStorage* s0 = InitReadersStorage(0);
  s0->stream->archive_state = kArchiveOpen;
  FileStreamOpenArchive(s0->stream, "cdrom0:\\ZORBI6\\ZORBI", 0, s0);
  QT_EXPECT_EQ(s0->count, 0u);
  QT_EXPECT_TRUE(s0->stream->archive_table == nullptr);
}

namespace {

u32 g_hashes[2];

void OpenBoth() {
  InitStreamSystem(9);
  ReaderStorage* s0 = InitReadersStorage(0);
  ReaderStorage* s1 = InitReadersStorage(1);
  FileStreamOpenArchive(s0->stream, "cdrom0:\\ZORBI6\\ZORBI", 1, s0);
  FileStreamOpenArchive(s1->stream, "cdrom0:\\ZORBI6\\ZORBI", 1, s1);
}

void ExpectNestedPackageRead(u32 offset_base) {
  LoadLogEntry e[16];
  QT_ASSERT_EQ(qt::LoadLogOf(LoadEvent::kEndSection, e, 16), 2u);
  QT_EXPECT_EQ(e[0].c, offset_base + 0x1048);
  QT_EXPECT_EQ(e[1].a, 1u);
  QT_ASSERT_EQ(qt::LoadLogOf(LoadEvent::kItemLoaded, e, 16), 3u);
  QT_EXPECT_EQ(e[1].b, 0x10u);
  QT_EXPECT_EQ(e[2].b, 0x08u);
  g_hashes[0] = e[1].c;
  g_hashes[1] = e[2].c;
  u8 bytes[0x10];
  for (u32 i = 0; i < 0x10; ++i) bytes[i] = loading_test::PatternByte(i, 7);
  QT_EXPECT_EQ(e[1].c, qt::Fnv1a(bytes, 0x10));
  for (u32 i = 0; i < 8; ++i) bytes[i] = loading_test::PatternByte(i, 9);
  QT_EXPECT_EQ(e[2].c, qt::Fnv1a(bytes, 8));
}

}  // namespace

QT_TEST(ArchiveDisc, BothStoragesOpenTheArchive) {
  OpenBoth();
  for (u32 n = 0; n < 2; ++n) {
    StreamFile* f = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[n])->stream;
    QT_EXPECT_EQ(f->archive_state, kArchiveOpen);
    QT_EXPECT_NE(f->archive_file_id, -1);
    MemoryFileTable* t = f->archive_table;
    QT_ASSERT_TRUE(t != nullptr);
    QT_EXPECT_EQ(t->used, 3);
    QT_EXPECT_EQ(strcmp(NameAt(t, 0), "PACK\\NESTED.BIN"), 0);
    QT_EXPECT_EQ(strcmp(NameAt(t, 1), "OTHER.BIN"), 0);
    QT_EXPECT_EQ(strcmp(NameAt(t, 2), "MIXED\\CASE.BIN"), 0);
  }
  // A member read whole through storage 1: the bytes of the data file at the member's offset.
  BinaryReader r;
  MemoryStream_ConstructFromFile(&r, "mixed\\case.bin", 0);
  QT_EXPECT_EQ(r.size, 40u);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(GuestPointer<void>(r.start), 0, 40, 6));
  DeleteBinaryReader(&r, 0);
}

// Entries past the end of the data file (by one byte, of 2^31 bytes, one whose end wraps round
// 2^32) are left out once the data file opens, with one line naming the index, the first of them,
// the data file and how many more; the entries that fit stay and read.
QT_TEST(ArchiveDisc, EntriesPastTheDataFileAreLeftOut) {
  InitStreamSystem(9);
  ReaderStorage* s0 = InitReadersStorage(0);
  const u32 lines = qt::Calls("orve_system_kputs");
  FileStreamOpenArchive(s0->stream, "cdrom0:\\ZORBI6\\PAST", 1, s0);
  StreamFile* f = s0->stream;
  QT_ASSERT_EQ(f->archive_state, kArchiveOpen);
  MemoryFileTable* t = f->archive_table;
  QT_ASSERT_EQ(t->used, 3);
  QT_EXPECT_EQ(strcmp(NameAt(t, 0), "MIDDLE.BIN"), 0);
  QT_EXPECT_EQ(strcmp(NameAt(t, 1), "LAST.BIN"), 0);
  QT_EXPECT_EQ(strcmp(NameAt(t, 2), "FIRST.BIN"), 0);
  const char* gone[] = {"byone.bin", "half4g.bin", "wraps.bin"};
  for (const char* name : gone) QT_EXPECT_TRUE(FindMemoryFile(t, name) == nullptr);
  QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0))),
                      "[quillrun] archive: \"cdrom0:\\x5CZORBI6\\x5CPAST.BH\": the record of \"WRAPS.BIN\" (offset "
                      "16, size 4294967286) lies past the end of \"cdrom0:\\x5CZORBI6\\x5CPAST.BD\" (1000 bytes); "
                      "it is left out, with 2 more past its end\n"),
               0);
  // What stays reads from the data file (through storage 1).
  ReaderStorage* s1 = InitReadersStorage(1);
  FileStreamOpenArchive(s1->stream, "cdrom0:\\ZORBI6\\PAST", 1, s1);
  BinaryReader r;
  MemoryStream_ConstructFromFile(&r, "middle.bin", 0);
  QT_EXPECT_EQ(r.size, 990u);
  DeleteBinaryReader(&r, 0);
}

QT_TEST(ArchiveDisc, ANestedPackageFromTheArchiveAndAsAPlainFile) {
  OpenBoth();
  auto* owner = qt::NewRecordingOwner(1);
  owner->nested_word = 0xB0;
  qt::ClearLoadLog();
  AddResourcePackageToLoadQueue(&owner->base, "pack\\nested.bin", 0);
  LoadQueuedSectionsIntoMemory_();
  ExpectNestedPackageRead(0);
  // The archive's data file stays open after the package's close.
  QT_EXPECT_NE(GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0])->stream->archive_file_id, -1);
}

QT_TEST(SectionsInstant, ANestedPackageAsAPlainFileReadsTheSame) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  auto* owner = qt::NewRecordingOwner(1);
  owner->nested_word = 0xB0;
  AddResourcePackageToLoadQueue(&owner->base, loading_test::kNestedName, 0);
  LoadQueuedSectionsIntoMemory_();
  ExpectNestedPackageRead(0);
}
