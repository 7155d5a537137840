// The reader storages: the game's two load queues. Whoever needs packaged data makes readers
// (section_reader.h) and adds them to a storage; each storage has one reader in progress at a
// time on its own StreamFile. Readers added to the back while a finished reader hands its bytes
// on (bit 3 of the state) wait in the insert list and then go to the front, in the order they were
// added, so nested sections are read depth-first. A loading pass blocks until both storages are
// empty, storage 1 first; the chunk streaming steps them once a frame with ReadSections_. A movie's
// start finishes the readers in progress and freezes both queues until it has ended (the loading
// mode). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct BinaryReader;
struct ItemInterface;
struct ItemReaderInterface;
struct StreamFile;

inline constexpr u32 kStorageNumberMask = 7;
inline constexpr u32 kStorageLoading = 8;  // a finished reader's Load runs
inline constexpr u32 kRingCapacity = 1500;
inline constexpr u16 kInsertCapacity = 2048;
inline constexpr u32 kInsertMostEntries =
    65535;  // the u16 count's limit: past it a reader is refused

struct ReaderStorage {
  u32 state;           // bits 0-2 the storage number, kStorageLoading
  StreamFile* stream;
  u32 ring;            // address of the ring of reader addresses
  u32 capacity;
  u32 head;            // ring index of the oldest queued reader
  u32 count;
  ItemReaderInterface* current;
  u32 insert_list;     // address of the insert list's reader addresses
  u16 insert_capacity;
  u16 insert_count;
};
static_assert(offsetof(ReaderStorage, stream) == 4);
static_assert(offsetof(ReaderStorage, current) == 24);
static_assert(offsetof(ReaderStorage, insert_list) == 28);
static_assert(offsetof(ReaderStorage, insert_count) == 34);
static_assert(sizeof(ReaderStorage) == 36);

// Loading modes.
inline constexpr u32 kLoadingNormal = 0;
inline constexpr u32 kLoadingMovie = 1;
inline constexpr u32 kLoadingMovieEnded = 2;

// Storage n (0 or 1), made on first use with its stream file (buffer and cache of 128 KiB for
// storage 0, 64 KiB for 1); making one sets the loading mode to 0.
ReaderStorage* InitReadersStorage(u32 n);
// Adds a reader (null is ignored) at the front or the back. A full ring or insert list grows,
// keeping the order; past 65,535 readers in the insert list the reader is refused and destroyed.
void AddItemReaderToReaderStorage(ReaderStorage* storage, ItemReaderInterface* reader,
                                  u32 at_front);
// Queues on storage 0 the section at `section_start` of the file open on its stream, for `owner`.
ItemReaderInterface* AddSectionToLoadQueue(ItemInterface* owner, u32 section_start);
// Queues a whole package on storage 0 (then a reader that closes its file, unless it is to be
// found in the global memory file table).
void AddResourcePackageToLoadQueue(ItemInterface* owner, const char* name, u32 in_memory_table);
// Queues the RM2 package of an RM2 record (an owner whose name GameString is at +8), named with the
// resource files' extension; loads at once when asked.
void AddRm2ToLoadQueue(ItemInterface* rm2, u32 load_now, u32 queue_it);
// Starts the next reader; 1 when one was started.
s32 SetNextArchiveReader_(ReaderStorage* storage);
// One step of the storage; 1 while it has work. `started` gets 1 when a reader was started.
s32 ReadSections_(ReaderStorage* storage, u8* started);
// The loading pass: blocks until both storages are empty (storage 1 first).
s32 LoadQueuedSectionsIntoMemory_();
// The chunk streaming's one non-blocking step of both storages (storage 0 first): nothing in a
// movie, the movie's end settled first; `started` gets 1 when a reader was started. Nonzero while
// there is more to read.
s32 ReadQueuedSectionsStep(u8* started);

// Reads the whole named file on reader storage 1's stream file into a fresh owned block of the
// file's size plus `extra` bytes (a 0 byte after the data when extra bytes were asked for) and
// leaves the reader at its start; 1 when the file was opened, else 0 (the reader keeps no block).
s32 ReadFileIntoBinaryReader(BinaryReader* reader, const char* name, u32 extra);
