/*
 * Keeps a table of the files packed in an archive and answers lookups in it by name. Opening an
 * archive on a stream makes an empty table and queues two readers, one for the .BH index and one
 * for the .BD data; once the index is in memory, the loader's callback parses its records into the
 * table. The entries stay sorted by upper-cased name, largest first, because lookup and insertion
 * share one binary search. A later pass drops entries that reach past the end of the data file.
 * Slots own their name strings, so code that moves entries must keep clear who frees which buffer.
 */
#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/archive_rules.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {

MemoryFileTable* g_memory_file_table = nullptr;

// The first size of the requested-name list, and its growth step when the table holds a step of 0.
constexpr u32 kNamesGrowth = 10;
constexpr u32 kMostEntries = 0xFFFF;  // the used and capacity counts are 16-bit
constexpr u8 kLowerCaseBit = 2;

// An array block of `count` zeroed elements of `bytes` each behind the 16-byte header whose first
// word holds the count; null when the heap refuses it.
void* NewArray(u32 count, u32 bytes) {
  // Callers get the address 16 bytes into the block, so an array must be released through
  // FreeArray, which steps back by the same 16.
  u8* block = static_cast<u8*>(QR_ALLOCATE2(16 + count * bytes, "NewArray"));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<u32*>(block) = count;
  memset(block + 16, 0, count * bytes);
  return block + 16;
}
// Takes the address of the first element, not of the block, and must not be given 0. It frees no
// strings: callers delete the names in the slots first.
void FreeArray(u32 elements) { MemoryDeallocate_(GuestPointer<u8>(elements) - 16); }

MemoryFileEntry* Entries(const MemoryFileTable* t) {
  return GuestPointer<MemoryFileEntry>(t->entries);
}
GameString* Names(const MemoryFileTable* t) { return GuestPointer<GameString>(t->names); }

// A string without a buffer reads as "", so comparisons and copies never receive a null pointer.
const char* Text(const GameString* s) { return s->text != 0 ? TextOf(s) : ""; }

// Bytes from 128 up pass unchanged and never index the casing table. For a marked letter the
// difference is 32: 'a' (97) becomes 'A' (65).
u8 UpperCase(u8 c) {
  return c < 128 && (qr::guest::CasingTable()[c] & kLowerCaseBit) != 0 ? static_cast<u8>(c - 32)
                                                                       : c;
}

// A copy of `s` made fresh (the entry moves of the table copy names rather than share buffers).
void CopyName(GameString* to, const GameString* from) {
  *to = GameString{};
  CopyToString(to, Text(from));
}

// The search of the sorted (descending) table: the last probe, and whether it holds the key.
struct Probe {
  // When the key is absent, this is an entry beside the place where it belongs; the caller
  // compares once more to learn on which side.
  s32 mid;
  bool found;
};
// Needs at least one entry, because it reads a name before it tests any bound. With the names C,
// B, A and the key "A", the first probe is 1; B is larger, so lo becomes 1, and the next probe, 2,
// matches.
Probe Search(const MemoryFileTable* t, const char* key) {
  const MemoryFileEntry* e = Entries(t);
  s32 lo = 0;
  s32 hi = t->used;
  s32 previous = -1;
  s32 mid = 0;
  for (;;) {
    mid = lo + (hi - lo) / 2;
    const s32 order = strcmp(Text(&e[mid].name), key);
    if (order == 0) return {mid, true};
    // Descending order turns the usual directions round: an entry smaller than the key means the
    // key belongs at a lower index.
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
    // `lo` is set to mid and not mid + 1, so the range need not become empty; a probe that repeats
    // is what shows that it can shrink no further.
    if (mid == previous) break;
    previous = mid;
  }
  return {mid, strcmp(Text(&e[mid].name), key) == 0};
}

// Puts a record at `index`, which must keep the descending order. On true the entry has taken over
// the buffer of `name`, and the caller must not delete it; on false the table is unchanged and the
// caller still owns the name.
bool InsertMemoryFile(MemoryFileTable* t, s32 index, const u32* record, GameString* name) {
  MemoryFileEntry* e = Entries(t);
  const s32 used = t->used;
  if (used < t->capacity) {
    // Runs from the end downwards, so an entry is copied up before its own slot is overwritten.
    for (s32 i = used; i > index; --i) {
      e[i].offset = e[i - 1].offset;
      e[i].size = e[i - 1].size;
      // CopyName resets its destination without freeing it, so the old buffer has to be released
      // first.
      StringDelete(&e[i].name);
      CopyName(&e[i].name, &e[i - 1].name);
    }
    e[index].offset = record[0];
    e[index].size = record[1];
    // The shift copied this name rather than moving it, so the slot still owns a buffer of its
    // own.
    StringDelete(&e[index].name);
    // A plain struct assignment: the text buffer changes owner here and is not duplicated.
    e[index].name = *name;
    t->used += 1;
    return true;
  }
  // The sum is made in 32 bits so that it can be tested before it is narrowed. A capacity of
  // 65,500 with a growth of 100 gives 65,600, which 16 bits cannot hold, so the step is refused.
  const u32 grown = static_cast<u32>(t->capacity) + t->growth;
  if (t->growth == 0 || grown > kMostEntries) {
    Say("[quillrun] archive: more than 65,535 files; the rest are left out\n");
    return false;
  }
  auto* fresh = static_cast<MemoryFileEntry*>(NewArray(grown, sizeof(MemoryFileEntry)));
  if (fresh == nullptr) return false;
  // The new array is filled completely before the old one is touched: entries below `index` keep
  // their place, the new record goes in, and the others land one higher.
  for (s32 i = 0; i < index; ++i) {
    fresh[i].offset = e[i].offset;
    fresh[i].size = e[i].size;
    CopyName(&fresh[i].name, &e[i].name);
  }
  fresh[index].offset = record[0];
  fresh[index].size = record[1];
  fresh[index].name = *name;
  for (s32 i = index; i < used; ++i) {
    fresh[i + 1].offset = e[i].offset;
    fresh[i + 1].size = e[i].size;
    CopyName(&fresh[i + 1].name, &e[i].name);
  }
  // The new array holds copies, so the old names are deleted over the whole capacity before their
  // block is freed.
  for (s32 i = t->capacity; i-- > 0;) StringDelete(&e[i].name);
  FreeArray(t->entries);
  t->entries = GuestAddress(fresh);
  t->capacity = static_cast<u16>(grown);
  t->used += 1;
  return true;
}

// Appends a name exactly as it was asked for, with no check for duplicates. If the list cannot
// grow, it stays as it was and the next request tries again.
void AddRequestedName(MemoryFileTable* t, const char* name) {
  if (t->names_used >= t->names_capacity) {
    const u32 growth = t->names_growth != 0 ? t->names_growth : kNamesGrowth;
    const u32 grown = t->names_capacity + growth;
    auto* fresh = static_cast<GameString*>(NewArray(grown, sizeof(GameString)));
    if (fresh == nullptr) return;  // the name is not recorded
    GameString* old = Names(t);
    for (u32 i = 0; i < t->names_used; ++i) CopyName(&fresh[i], &old[i]);
    // There is no old list when the allocation in InitMemoryFileTable failed; the capacity is then
    // 0 and this growth makes the first one.
    if (t->names != 0) {
      for (u32 i = t->names_capacity; i-- > 0;) StringDelete(&old[i]);
      FreeArray(t->names);
    }
    t->names = GuestAddress(fresh);
    t->names_capacity = grown;
  }
  GameString* slot = &Names(t)[t->names_used];
  StringDelete(slot);
  CopyToString(slot, name);
  t->names_used += 1;
}

// Removes the first "HOST0:" of an upper-cased name, in place.
void DropHostPrefix(char* text) {
  static const char kPrefix[] = "HOST0:";
  const u32 n = sizeof(kPrefix) - 1;
  for (char* p = text; *p != 0; ++p) {
    if (strncmp(p, kPrefix, n) == 0) {
      // The ranges overlap, hence memmove; the + 1 carries the terminator along. "HOST0:A.B"
      // becomes "A.B". The length field of a string that owns this text is not updated, so only
      // the text may be used afterwards.
      memmove(p, p + n, strlen(p + n) + 1);
      return;
    }
  }
}

void NothingOnFailure(ArchiveLoader*, u32, u32, u32*) {
  Say("[quillrun] archive: its index could not be read; the archive holds no file\n");
}

}  // namespace

MemoryFileTable* TheMemoryFileTable() { return g_memory_file_table; }

// The entry array is left unallocated until the first file arrives, when `growth` sets its size; a
// growth of 0 therefore gives a table that takes no files.
MemoryFileTable* InitMemoryFileTable(MemoryFileTable* t, u16 growth) {
  memset(t, 0, sizeof *t);
  t->growth = growth;
  t->names = GuestAddress(NewArray(kNamesGrowth, sizeof(GameString)));
  // A capacity of 0 after a failed allocation makes the first AddRequestedName try again instead
  // of writing to a missing array.
  t->names_capacity = t->names != 0 ? kNamesGrowth : 0;
  t->names_growth = kNamesGrowth;
  return t;
}

// Normalises a copy of the name the way the stored names were (upper case, and here without the
// host prefix), then searches. The result points into the entry array, so it must not be kept
// across an insertion, a removal or a clearing. A miss gives null, but the request is recorded all
// the same.
MemoryFileEntry* FindMemoryFile(MemoryFileTable* t, const char* name) {
  if (t == nullptr) return nullptr;
  if (name == nullptr) name = "";
  GameString key{};
  CopyToString(&key, name);
  char* text = key.text != 0 ? TextOf(&key) : nullptr;
  MemoryFileEntry* found = nullptr;
  if (text != nullptr) {
    for (char* p = text; *p != 0; ++p) *p = static_cast<char>(UpperCase(static_cast<u8>(*p)));
    DropHostPrefix(text);
  }
  // Search must not run on an empty table, which may have no array at all.
  if (t->used != 0) {
    const Probe probe = Search(t, text != nullptr ? text : "");
    if (probe.found) found = &Entries(t)[probe.mid];
  }
  t->last_found = GuestAddress(found);
  StringDelete(&key);
  AddRequestedName(t, name);
  return found;
}

// Adds a file, or updates the one of the same name. It takes over `name` on every path, so the
// caller never deletes it, and the name must already be in upper case for the order to hold.
// Answers 1 only when an existing entry was updated; 0 covers both an added file and one that
// could not be added.
s32 LoadFileIntoMemory(MemoryFileTable* t, const u32* record, GameString* name) {
  if (t->used == 0) {
    // An empty table may still have its array, for example after KeepEntriesInsideData has removed
    // every entry; the array is then used again.
    if (t->entries == 0) {
      if (t->growth == 0) {
        StringDelete(name);
        return 0;
      }
      t->entries = GuestAddress(NewArray(t->growth, sizeof(MemoryFileEntry)));
      if (t->entries == 0) {
        StringDelete(name);
        return 0;
      }
      t->capacity = t->growth;
    }
    MemoryFileEntry* e = Entries(t);
    e[0].offset = record[0];
    e[0].size = record[1];
    StringDelete(&e[0].name);
    e[0].name = *name;
    t->used = 1;
    return 0;
  }
  const Probe probe = Search(t, Text(name));
  MemoryFileEntry* e = Entries(t);
  // For a name that occurs twice the later record wins; the entry keeps its own string and the new
  // one is freed.
  if (probe.found) {
    e[probe.mid].offset = record[0];
    e[probe.mid].size = record[1];
    StringDelete(name);
    return 1;
  }
  // The probe is only a neighbour. In the table C, A the key "B" ends at probe 0; C is larger, so
  // the index is 1. The key "D" also ends at 0, but C is smaller, so D goes in at 0.
  const s32 index = strcmp(Text(&e[probe.mid].name), Text(name)) < 0 ? probe.mid : probe.mid + 1;
  if (!InsertMemoryFile(t, index, record, name)) StringDelete(name);
  return 0;
}

// Empties the entries only; the requested names and the archive's name stay. With no array and a
// capacity of 0, the next LoadFileIntoMemory allocates afresh.
void ClearMemoryFileTable() {
  MemoryFileTable* t = g_memory_file_table;
  if (t == nullptr) return;
  if (t->entries != 0) {
    MemoryFileEntry* e = Entries(t);
    for (s32 i = t->capacity; i-- > 0;) StringDelete(&e[i].name);
    FreeArray(t->entries);
  }
  t->entries = 0;
  t->used = 0;
  t->capacity = 0;
}

ArchiveLoader* InitArchiveLoader(ArchiveLoader* loader, MemoryFileTable* table,
                                 const char* archive_name);

// Acts only on a stream in the plain state, so a second call changes nothing. When the table
// cannot be allocated the state stays plain, and a later call may try again.
void FileStreamOpenArchive(StreamFile* stream, const char* archive_name, u32 load_now,
                           ReaderStorage* storage) {
  if (stream->archive_state != kArchivePlain) return;
  auto* memory = QR_NEW(MemoryFileTable, "OpenArchive");
  if (memory == nullptr) return;  // the stream stays without an archive
  stream->archive_state = kArchiveAsked;
  CreateStringFromChar(&stream->archive_name, archive_name);
  auto* table = InitMemoryFileTable(memory, kArchiveTableGrowth);
  // Attached before the queueing, because with `load_now` set the loading runs inside
  // QueueArchive.
  stream->archive_table = table;
  QueueArchive(table, archive_name, load_now, storage);
}

void QueueArchive(MemoryFileTable* table, const char* archive_name, u32 load_now,
                  ReaderStorage* storage) {
  // All three blocks are obtained before anything is queued, so a shortage cannot leave an index
  // reader without its data reader.
  void* const blocks[] = {QR_NEW(ArchiveLoader, "QueueArchive"),
                          QR_NEW(SubSectionsReader, "QueueArchive"),
                          QR_NEW(ArchiveDataReader, "QueueArchive")};
  if (!KeepAllOrFree(blocks, 3)) return;  // nothing queued: the table stays empty
  GameString index{};
  GameString data{};
  CopyToString(&index, archive_name);
  ConcatenateString(&index, ".BH");
  CopyToString(&data, archive_name);
  ConcatenateString(&data, ".BD");
  auto* loader = InitArchiveLoader(static_cast<ArchiveLoader*>(blocks[0]), table, archive_name);
  // The loader is handed to the index reader as its receiver, so the loaded .BH block reaches
  // UnpackArchiveIntoMemory. The index is queued ahead of the data, whose open checks the entries
  // unpacked from it.
  auto* index_reader = InitNamedSubSectionsReader(static_cast<SubSectionsReader*>(blocks[1]),
                                                  TextOf(&index), &loader->base, 5);
  AddItemReaderToReaderStorage(storage, &index_reader->base, 0);
  auto* data_reader =
      InitBDReader(static_cast<ArchiveDataReader*>(blocks[2]), TextOf(&data), nullptr, 0, 1);
  AddItemReaderToReaderStorage(storage, &data_reader->base, 0);
  StringDelete(&index);
  StringDelete(&data);
  // Without `load_now` both readers are merely queued on return, and the table may still be empty.
  if (load_now != 0) LoadQueuedSectionsIntoMemory_();
}

namespace {

// The loader's own method table: it routes "loaded" to the unpacking and "failed" to a message
// alone. Loaders store its address, so it must outlive them.
const OwnClassEntry kArchiveLoaderTable[4] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(source_slot::kDestroy, &DeleteArchiveLoader),
    QR_OWN_SLOT_METHOD(source_slot::kDataLoaded, &UnpackArchiveIntoMemory),
    QR_OWN_SLOT_METHOD(source_slot::kDataFailed, &NothingOnFailure),
};

}  // namespace

ArchiveLoader* InitArchiveLoader(ArchiveLoader* loader, MemoryFileTable* table,
                                 const char* archive_name) {
  loader->base.table = GuestAddress(kArchiveLoaderTable);
  loader->table = table;
  // Set empty first, so that the copy starts from a known string whatever the block held before.
  loader->archive_name = GameString{};
  CopyToString(&loader->archive_name, archive_name);
  return loader;
}

// The name is released before the base destructor runs, since the loader must still exist for
// that. The table is not touched: the loader only refers to it.
void DeleteArchiveLoader(ArchiveLoader* loader, u32 flags) {
  StringDelete(&loader->archive_name);
  SectionReaderInterface_dtor(&loader->base, flags);
}

// Parses the index: 4 bytes that are read and ignored, then records up to the end. An accepted
// record advances by at least 13 bytes (4 + 1 + 8), so the loop must end.
void UnpackArchiveIntoMemory(ArchiveLoader* loader, u32 block, u32 size, u32*) {
  BinaryReader reader;
  // The 1 makes the reader own the block, so DeleteBinaryReader at the end also frees the index.
  CreateBinReader(&reader, GuestPointer<void>(block), size, 1, 64);
  s32 header = 0;
  BinaryReaderReadInt(&reader, &header);
  // Static, so it is shared by all calls and this function must not be entered again while it
  // runs.
  static char name_buffer[kArchiveNameBytes];
  while (BinaryReaderGetReadAmount(&reader) < size) {
    const u32 at = BinaryReaderGetReadAmount(&reader);
    const u32 left = size - at;
    u32 length = 0;
    // Peeks at the length without moving the position, so that a faulty record is reported at its
    // first byte. For a 6-byte name the record needs 6 + 12 = 18 bytes; with 17 left it runs past
    // the index.
    if (left >= 4) memcpy(&length, GuestPointer<void>(reader.position), 4);
    // A record that does not fit the format ends the unpacking; the files before it stay. Fewer
    // than 4 bytes left are a record cut inside its name length.
    using archive_rules::RecordFault;
    const u32 longest = kArchiveNameBytes;
    const RecordFault fault =
        left < 4 ? RecordFault::kPastIndex : archive_rules::RecordFaultOf(left, length, longest);
    if (fault != RecordFault::kNone) {
      SayLine line;
      line.Text("[quillrun] archive: \"").Escaped(Text(&loader->archive_name), 160).Text(".BH\": ");
      if (fault == RecordFault::kNameLength) {
        line.Text(archive_rules::kNameLengthWords).Decimal(length);
        line.Text(" bytes at byte ").Decimal(at);
        line.Text(" (1 to 1024 allowed)");
      } else {
        line.Text("the record at byte ").Decimal(at).Text(archive_rules::kPastIndexWords);
        line.Text(" (").Decimal(size).Text(" bytes)");
      }
      line.Text("; the files before it are kept").Say();
      break;
    }
    BinaryReaderMovePositionBy(&reader, 4);
    // The copy relies on the check above: the length fits both the buffer and the rest of the
    // index. No terminator is added, so the length is passed along with the bytes.
    memcpy(name_buffer, GuestPointer<void>(reader.position), length);
    BinaryReaderMovePositionBy(&reader, static_cast<s32>(length));
    GameString name{};
    FUN_00204918(&name, name_buffer, static_cast<s32>(length));
    char* text = name.text != 0 ? TextOf(&name) : nullptr;
    // FindMemoryFile searches with upper-cased keys, so names stored in any other case would be
    // missed and would upset the sort order.
    for (s32 i = 0; text != nullptr && i < name.length; ++i)
      text[i] = static_cast<char>(UpperCase(static_cast<u8>(text[i])));
    u32 record[2] = {0, 0};
    BinaryReaderReadUInt(&reader, &record[0]);
    BinaryReaderReadUInt(&reader, &record[1]);
    LoadFileIntoMemory(loader->table, record, &name);
  }
  // Done even when a faulty record ended the loop; KeepEntriesInsideData names the archive from
  // it.
  StringDelete(&loader->table->archive_name);
  CopyToString(&loader->table->archive_name, Text(&loader->archive_name));
  DeleteBinaryReader(&reader, 0);
}

// Removes the entries that do not lie wholly inside the data file and reports them in a single
// line. With 1000 bytes of data, offset 900 and size 100 stays, while size 101 is left out.
void KeepEntriesInsideData(MemoryFileTable* t, u32 data_size, const char* data_name) {
  if (t == nullptr || t->entries == 0) return;
  MemoryFileEntry* e = Entries(t);
  u32 left_out = 0;
  GameString first{};  // the first entry left out, said once the walk has counted the others
  u32 first_offset = 0, first_size = 0;
  for (s32 i = 0; i < t->used;) {
    if (archive_rules::EntryInsideData(e[i].offset, e[i].size, data_size)) {
      ++i;
      continue;
    }
    // "First" is in table order, which is descending by name, not the order of the index.
    if (left_out++ == 0) {
      CopyName(&first, &e[i].name);
      first_offset = e[i].offset;
      first_size = e[i].size;
    }
    // The entries after it move down one, in order.
    for (s32 k = i; k + 1 < t->used; ++k) {
      e[k].offset = e[k + 1].offset;
      e[k].size = e[k + 1].size;
      StringDelete(&e[k].name);
      CopyName(&e[k].name, &e[k + 1].name);
    }
    // After the shift the last slot still holds a duplicate name, which is freed here. `i` does
    // not advance, because the next entry now sits at the same index.
    t->used -= 1;
    StringDelete(&e[t->used].name);
  }
  if (left_out == 0) return;
  SayLine line;
  line.Text("[quillrun] archive: \"").Escaped(Text(&t->archive_name), 60);
  line.Text(".BH\": the record of \"").Escaped(Text(&first), 40);
  line.Text("\" (offset ").Decimal(first_offset).Text(", size ").Decimal(first_size);
  line.Text(")").Text(archive_rules::kPastDataWords).Text("\"").Escaped(data_name, 60).Text("\" (");
  line.Decimal(data_size).Text(" bytes); it is left out");
  if (left_out > 1) line.Text(", with ").Decimal(left_out - 1).Text(" more past its end");
  line.Say();
  StringDelete(&first);
}

// Answers whether both files of a chunk are in the archive. With no open archive to consult the
// answer is true; false is kept for an empty chunk name or a file that is missing.
bool ChunkFilesInArchive(const char* chunk) {
  if (chunk == nullptr || chunk[0] == 0) return false;
  const ReaderStorage* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  const StreamFile* stream = storage != nullptr ? storage->stream : nullptr;
  if (stream == nullptr || stream->archive_state != kArchiveOpen ||
      stream->archive_table == nullptr) {
    return true;
  }
  bool all = true;
  const u32 extensions[2] = {qr::guest::Sm2FileExtension(), qr::guest::ResourceFileExtension()};
  for (const u32 extension : extensions) {
    if (extension == 0) continue;
    GameString name{};
    CopyToString(&name, chunk);
    ConcatenateString(&name, GuestPointer<const char>(extension));
    // Once one file is missing, `all &&` skips the next lookup, so that name is not added to the
    // requested names either.
    all = all && FindMemoryFile(stream->archive_table, TextOf(&name)) != nullptr;
    StringDelete(&name);
  }
  return all;
}

// Parses an argument of the form key=value and answers 1 with the value in upper case. For the key
// "arc", "arc=x/y" gives "X/Y", while "arcs=x" gives 0 and leaves `result` alone. Reading
// argument[n] is within the text, since n equal characters come before it.
s32 GetArchivePath(const char* argument, const char* key, GameString* result) {
  const u32 n = strlen(key);
  if (strncmp(argument, key, n) != 0 || argument[n] != '=') return 0;
  CreateStringFromChar(result, argument + n + 1);
  if (result->text != 0) {
    for (char* p = TextOf(result); *p != 0; ++p) {
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    }
  }
  return 1;
}

QR_RETAIL_PORT(0x002ADC10, FileStreamOpenArchive);
