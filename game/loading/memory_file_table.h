// The archive's memory file table and the archive loader. The game's data is an archive pair: an
// index (the archive name + ".BH") and a data file (+ ".BD"). When a stream file goes into archive
// mode the index is read once and unpacked into a MemoryFileTable, one entry per file (offset in
// the data file, size, upper-case name), sorted by name in descending byte order; the data file
// stays open, and every file opened on that stream file is looked up here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/section_reader.h"

struct ReaderStorage;
struct StreamFile;

// One file of the archive: where it lies in the data file.
struct MemoryFileEntry {
  u32 offset;       // in the archive's data file
  u32 size;         // bytes
  GameString name;  // upper case
};
static_assert(offsetof(MemoryFileEntry, name) == 8);
static_assert(sizeof(MemoryFileEntry) == 20);

struct MemoryFileTable {
  u32 entries;  // entry array (an array block: the count word 16 bytes before holds the capacity)
  u16 used;
  u16 capacity;
  u16 growth;         // the first capacity and the step of each growth (64 for archives)
  u16 pad;
  u32 last_found;     // entry of the latest look-up, 0 when it failed
  u32 names;          // every name looked up, in order: a GameString array block
  u32 names_used;
  u32 names_capacity;
  u32 names_growth;
  GameString archive_name;  // without extension, set when the index has been unpacked
};
static_assert(offsetof(MemoryFileTable, last_found) == 12);
static_assert(offsetof(MemoryFileTable, names) == 16);
static_assert(offsetof(MemoryFileTable, archive_name) == 32);
static_assert(sizeof(MemoryFileTable) == 44);

inline constexpr u16 kArchiveTableGrowth = 64;
inline constexpr u32 kArchiveNameBytes = 1024;  // longest name of an index record

// Unpacks a read index into the table (its DataLoaded); module-own class table.
struct ArchiveLoader {
  SectionReaderInterface base;
  MemoryFileTable* table;
  GameString archive_name;
};
static_assert(sizeof(ArchiveLoader) == 20);

// The table readers with the global-table flag consult (G_MemoryFileTable): nothing in the game
// names one, so it stays null and they find nothing.
MemoryFileTable* TheMemoryFileTable();

// An empty table with the growth given, its requested names made with capacity 10, growth 10.
MemoryFileTable* InitMemoryFileTable(MemoryFileTable* table, u16 growth);
// The entry of that name (any case, "HOST0:" anywhere in it dropped), or null (also for a null
// table); the name as given joins the requested names.
MemoryFileEntry* FindMemoryFile(MemoryFileTable* table, const char* name);
// Whether the archive on reader storage 0's stream lists both files of chunk `chunk` (its name with
// the scenery and the resource file extensions); true when that stream reads no archive (nothing
// to look in: the load's own failure then tells), false for an empty name.
bool ChunkFilesInArchive(const char* chunk);
// Enters a file (offset and size from `record`, words 0 and 1); 1 when an entry of that name was
// overwritten, else 0. The name is consumed.
s32 LoadFileIntoMemory(MemoryFileTable* table, const u32* record, GameString* name);
// Drops every entry that lies past the end of the archive's data file (`data_size` bytes, named
// `data_name`), the rest kept in order: one line names the index, the first dropped, the data file
// and how many more were dropped.
void KeepEntriesInsideData(MemoryFileTable* table, u32 data_size, const char* data_name);
// Every entry name destroyed, the array freed, entries, used and capacity 0 (G_MemoryFileTable's).
void ClearMemoryFileTable();

// Puts a stream file into archive mode (state 0 only) and queues its index and data readers on the
// storage; with load now, runs the loading pass so the archive is open when it returns.
// Also known as `OpenArchive`.
void FileStreamOpenArchive(StreamFile* stream, const char* archive_name, u32 load_now,
                           ReaderStorage* storage);
void QueueArchive(MemoryFileTable* table, const char* archive_name, u32 load_now,
                  ReaderStorage* storage);
ArchiveLoader* InitArchiveLoader(ArchiveLoader* loader, MemoryFileTable* table,
                                 const char* archive_name);
void DeleteArchiveLoader(ArchiveLoader* loader, u32 flags);
// The loader's DataLoaded: unpacks the index at `block` (the block is the reader's).
void UnpackArchiveIntoMemory(ArchiveLoader* loader, u32 block, u32 size, u32* insert_list);

// 1 when `argument` is `key` followed by "=": `result` gets the rest upper-cased; else 0.
s32 GetArchivePath(const char* argument, const char* key, GameString* result);
