#include "game/loading/reader_storage.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/disk_pool.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/load_failures.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kStorage0Buffer = 0x20000;
constexpr u32 kStorage1Buffer = 0x10000;
constexpr u32 kMovieStateWord = 0;
constexpr u32 kMovieTableWord = 24;
// The movie controller's table word and entry 9 (GameMovieController::kTableWord and
// movie_slot::kReclaimSound, game/sound/movie_controller.h, a layer above the loader).
constexpr ClassSlot<72, void()> kMovieReclaimSound{};

u32* Ring(const ReaderStorage* s) { return GuestPointer<u32>(s->ring); }
u32* InsertList(const ReaderStorage* s) { return GuestPointer<u32>(s->insert_list); }

ReaderStorage* Storage(u32 n) {
  return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[n]);
}

// A full ring grows by its own size, its readers moved to the front of the new ring in queue order.
bool GrowRing(ReaderStorage* s) {
  const u32 capacity = s->capacity;
  if (capacity > 0x10000000u) return false;
  const u32 grown = capacity * 2;
  u32* ring = static_cast<u32*>(QR_ALLOCATE2(grown * 4, "GrowRing"));
  if (ring == nullptr) return false;
  const u32* old = Ring(s);
  for (u32 i = 0; i < s->count; ++i) ring[i] = old[(s->head + i) % capacity];
  MemoryDeallocate_(GuestPointer<void>(s->ring));
  s->ring = GuestAddress(ring);
  s->capacity = grown;
  s->head = 0;
  return true;
}

bool GrowInsertList(ReaderStorage* s) {
  const u32 capacity = s->insert_capacity;
  const u32 grown = capacity * 2 > kInsertMostEntries ? kInsertMostEntries : capacity * 2;
  if (grown <= capacity) return false;
  u32* list = static_cast<u32*>(QR_ALLOCATE2(grown * 4, "GrowInsertList"));
  if (list == nullptr) return false;
  memcpy(list, InsertList(s), s->insert_count * 4u);
  MemoryDeallocate_(GuestPointer<void>(s->insert_list));
  s->insert_list = GuestAddress(list);
  s->insert_capacity = static_cast<u16>(grown);
  return true;
}

bool AtFront(ReaderStorage* s, u32 reader) {
  if (s->count >= s->capacity && !GrowRing(s)) {
    Say("[quillrun] reader storage: no room for a reader; it is dropped\n");
    DestroyReader(GuestPointer<ItemReaderInterface>(reader), 3);
    return false;
  }
  s->head = s->head == 0 ? s->capacity - 1 : s->head - 1;
  Ring(s)[s->head] = reader;
  s->count += 1;
  return true;
}

// Finishing the current reader: its Load with the insert list open, then its destruction.
void Finish(ReaderStorage* s) {
  ItemReaderInterface* reader = s->current;
  s->state |= kStorageLoading;
  LoadReader(reader, InsertList(s));
  DestroyReader(reader, 3);
  s->current = nullptr;
  s->state &= ~kStorageLoading;
}

s32 HasWork(const ReaderStorage* s) {
  return s->current != nullptr || s->count != 0 || s->insert_count != 0 ? 1 : 0;
}

// Adds a reader as AddItemReaderToReaderStorage does; false when it was dropped (and destroyed).
bool AddReader(ReaderStorage* s, ItemReaderInterface* reader, u32 at_front) {
  if (reader == nullptr) return false;
  const u32 address = GuestAddress(reader);
  if (at_front != 0) return AtFront(s, address);
  if ((s->state & kStorageLoading) != 0) {
    if (s->insert_count >= s->insert_capacity && !GrowInsertList(s)) {
      Say("[quillrun] reader storage: more than 65,535 readers queued by one load; one is "
          "dropped\n");
      DestroyReader(reader, 3);
      return false;
    }
    InsertList(s)[s->insert_count] = address;
    s->insert_count += 1;
    return true;
  }
  if (s->count >= s->capacity && !GrowRing(s)) {
    Say("[quillrun] reader storage: no room for a reader; it is dropped\n");
    DestroyReader(reader, 3);
    return false;
  }
  u32 i = s->head + s->count;
  if (i >= s->capacity) i -= s->capacity;
  Ring(s)[i] = address;
  s->count += 1;
  return true;
}

// A package or section its owner waits for that cannot be queued (the heap has no room for its
// readers) ends all the same: one line naming the file, then the owner's EndSection with nothing
// handed out, and the failure kept for the owner's waiter, as for a file that cannot be read.
void FailQueuing(ItemInterface* owner, const char* file, u32 section_start) {
  ReportLoadFailure(owner, file, "no room in the game heap to queue it; it is not read",
                    LoadFailure::kEnded);
  EndSectionWithNothing(owner, section_start);
}

}  // namespace

ReaderStorage* InitReadersStorage(u32 n) {
  const u32 index = n == 1 ? 1 : 0;
  if (qr::guest::GameReadersStorages()[index] != 0) return Storage(index);
  void* const blocks[] = {QR_NEW(ReaderStorage, "InitReadersStorage"),
                          QR_ALLOCATE2(kRingCapacity * 4, "InitReadersStorage"),
                          QR_ALLOCATE2(kInsertCapacity * 4u, "InitReadersStorage")};
  if (!KeepAllOrFree(blocks, 3)) return nullptr;
  auto* s = static_cast<ReaderStorage*>(blocks[0]);
  s->state = n & kStorageNumberMask;
  s->head = 0;
  s->count = 0;
  s->current = nullptr;
  s->insert_count = 0;
  s->capacity = kRingCapacity;
  s->insert_capacity = kInsertCapacity;
  s->ring = GuestAddress(blocks[1]);
  s->insert_list = GuestAddress(blocks[2]);
  const u32 buffer = n == 1 ? kStorage1Buffer : kStorage0Buffer;
  s->stream = OpenStreamFile(TheGameStreamService(), buffer, 0, 0);
  if (s->stream == nullptr) {
    MemoryDeallocate_(blocks[2]);
    MemoryDeallocate_(blocks[1]);
    MemoryDeallocate2_(s);
    return nullptr;
  }
  CreateStreamCache(s->stream, buffer);
  qr::guest::GameReadersStorages()[index] = GuestAddress(s);
  qr::guest::LoadingMode() = kLoadingNormal;
  return s;
}

void AddItemReaderToReaderStorage(ReaderStorage* s, ItemReaderInterface* reader, u32 at_front) {
  static_cast<void>(AddReader(s, reader, at_front));
}
QR_RETAIL_PORT(0x002B7188, AddItemReaderToReaderStorage);

ItemReaderInterface* AddSectionToLoadQueue(ItemInterface* owner, u32 section_start) {
  ForgetLoadFailure(owner);
  void* const blocks[] = {QR_NEW(PackageSecReader, "AddSectionToLoadQueue"),
                          QR_NEW(SubSectionsReader, "AddSectionToLoadQueue")};
  if (!KeepAllOrFree(blocks, 2)) {
    FailQueuing(owner, FileBeingRead(0), section_start);
    return nullptr;
  }
  auto* source =
      InitPackageSecReader(static_cast<PackageSecReader*>(blocks[0]), owner, section_start, 0);
  auto* reader = InitSubSectionsReaderMode(static_cast<SubSectionsReader*>(blocks[1]), nullptr,
                                           &source->base, kReaderDiskNode | kReaderTemporary,
                                           section_start, kSectionHeaderBytes);
  ReaderStorage* storage = Storage(0);
  if (storage == nullptr) {
    DestroyReader(&reader->base, 3);
    return nullptr;
  }
  if (!AddReader(storage, &reader->base, 0)) {
    FailQueuing(owner, FileBeingRead(0), section_start);
    return nullptr;
  }
  return &reader->base;
}

void AddResourcePackageToLoadQueue(ItemInterface* owner, const char* name, u32 in_memory_table) {
  ForgetLoadFailure(owner);
  ReaderStorage* storage = Storage(0);
  if (storage == nullptr) return;
  void* const blocks[] = {
      QR_NEW(PackageSecReader, "AddResourcePackageToLoadQueue"),
      QR_NEW(SubSectionsReader, "AddResourcePackageToLoadQueue"),
      in_memory_table == 0 ? QR_NEW(CloseFileReader, "AddResourcePackageToLoadQueue") : nullptr};
  if (!KeepAllOrFree(blocks, in_memory_table == 0 ? 3 : 2)) {
    FailQueuing(owner, name, 0);
    return;
  }
  auto* source =
      InitPackageSecReader(static_cast<PackageSecReader*>(blocks[0]), owner, 0, in_memory_table);
  const u32 mode = kReaderDiskNode | kReaderTemporary | kReaderClamp |
                   (in_memory_table != 0 ? kReaderInTable : 0);
  auto* reader = InitSubSectionsReaderMode(static_cast<SubSectionsReader*>(blocks[1]), name,
                                           &source->base, mode, 0, kSectionHeaderBytes);
  if (!AddReader(storage, &reader->base, 0)) {
    if (in_memory_table == 0) MemoryDeallocate2_(blocks[2]);
    FailQueuing(owner, name, 0);
    return;
  }
  if (in_memory_table == 0) {
    auto* close = InitCloseFileReader(static_cast<CloseFileReader*>(blocks[2]), nullptr);
    AddItemReaderToReaderStorage(storage, &close->base, 0);
  }
}
QR_RETAIL_PORT(0x002B68E8, AddResourcePackageToLoadQueue);

void AddRm2ToLoadQueue(ItemInterface* rm2, u32 load_now, u32 queue_it) {
  if (queue_it != 0) {
    qr::guest::Rm2Queued() = 1;
    const GameString* chunk_name = GuestPointer<GameString>(GuestAddress(rm2) + 8);
    GameString name{};
    CopyToString(&name, chunk_name->text != 0 ? TextOf(chunk_name) : "");
    const u32 extension = qr::guest::ResourceFileExtension();
    if (extension != 0) ConcatenateString(&name, GuestPointer<const char>(extension));
    AddResourcePackageToLoadQueue(rm2, TextOf(&name), 0);
    StringDelete(&name);
  }
  if (load_now != 0) LoadQueuedSectionsIntoMemory_();
}

s32 SetNextArchiveReader_(ReaderStorage* s) {
  if (qr::guest::LoadingMode() != kLoadingNormal) return 0;
  while (s->insert_count != 0) {
    s->insert_count -= 1;
    AtFront(s, InsertList(s)[s->insert_count]);
  }
  if (s->count == 0) {
    s->current = nullptr;
    return 0;
  }
  s->current = GuestPointer<ItemReaderInterface>(Ring(s)[s->head]);
  s->count -= 1;
  s->head += 1;
  if (s->head >= s->capacity) s->head = 0;
  StartReading(s->current, s->stream);
  return 1;
}

s32 ReadSections_(ReaderStorage* s, u8* started) {
  const u32 mode = qr::guest::LoadingMode();
  if (mode == kLoadingNormal) {
    while (game_clock::FixedStepFlag() != 0) {
      if (s->current == nullptr) break;
      if (ReaderIsDone(s->current) != 0) {
        Finish(s);
        break;
      }
      StreamWait(s->stream);
    }
    if (s->current != nullptr) {
      if (ReaderIsDone(s->current) == 0) {
        *started = 0;
        return HasWork(s);
      }
      Finish(s);
    }
    *started = static_cast<u8>(SetNextArchiveReader_(s));
  } else if (mode == kLoadingMovie) {
    while (s->current != nullptr) {
      if (ReaderIsDone(s->current) != 0) {
        Finish(s);
        break;
      }
      StreamWait(s->stream);
    }
  } else if (mode == kLoadingMovieEnded) {
    if (s->current != nullptr) {
      InvalidateStreamCache(s->stream);
      ResetReader(s->current);
      StartReading(s->current, s->stream);
    }
  }
  return HasWork(s);
}

s32 LoadQueuedSectionsIntoMemory_() {
  ReaderStorage* storage0 = Storage(0);
  ReaderStorage* storage1 = Storage(1);
  u8 started = 0;
  const u32 mode = qr::guest::LoadingMode();
  if (mode == kLoadingMovie) {
    s32 result = 0;
    if (storage0 != nullptr) result = ReadSections_(storage0, &started);
    if (storage1 != nullptr) result = ReadSections_(storage1, &started);
    return result;
  }
  if (mode == kLoadingMovieEnded) {
    const u32 controller = qr::guest::GameMovieController();
    if (controller != 0 && (*GuestPointer<u8>(controller + kMovieStateWord) & 0x80u) != 0) {
      CallClassTableAt(GuestPointer<void>(controller), kMovieTableWord, kMovieReclaimSound);
    }
    qr::guest::LoadingMode() = kLoadingNormal;
  } else if (mode != kLoadingNormal) {
    return 0;
  }
  s32 more = 1;
  while (more != 0) {
    more = storage1 != nullptr ? ReadSections_(storage1, &started) : 0;
    if (more == 0) more = storage0 != nullptr ? ReadSections_(storage0, &started) : 0;
    if (qr::guest::LoadPoolUpkeep() != 0) FUN_00203de0(GetDiskManager_());
    if (storage0 != nullptr && storage0->stream != nullptr) StreamWait(storage0->stream);
    if (storage1 != nullptr && storage1->stream != nullptr) StreamWait(storage1->stream);
  }
  return more;
}
QR_RETAIL_PORT(0x002B5310, LoadQueuedSectionsIntoMemory_);

s32 ReadQueuedSectionsStep(u8* started) {
  *started = 0;
  u32 mode = qr::guest::LoadingMode();
  if (mode > kLoadingMovieEnded) return 0;
  if (mode == kLoadingMovieEnded) {
    const u32 controller = qr::guest::GameMovieController();
    if (controller != 0 && (*GuestPointer<u8>(controller + kMovieStateWord) & 0x80u) != 0) {
      CallClassTableAt(GuestPointer<void>(controller), kMovieTableWord, kMovieReclaimSound);
    }
    mode = kLoadingNormal;
  }
  s32 result = 0;
  for (u32 n = 0; n < 2; ++n) {
    ReaderStorage* storage = Storage(n);
    if (storage == nullptr) continue;
    u8 flag = 0;
    result |= ReadSections_(storage, &flag);
    *started |= flag;
  }
  qr::guest::LoadingMode() = mode;
  return result;
}

s32 ReadFileIntoBinaryReader(BinaryReader* reader, const char* name, u32 extra) {
  ReaderStorage* storage = Storage(1);
  if (storage == nullptr || storage->stream == nullptr) return 0;
  StreamFile* stream = storage->stream;
  // A failed open of this read's own is closed, so the next file opens (StreamHoldsNoFile). A file
  // already open stays open.
  const bool opens_own = StreamHoldsNoFile(stream);
  if (StreamOpenFile(stream, name) == 0) {
    if (opens_own) StreamCloseFile(stream);
    return 0;
  }
  const u32 length = stream->file_size;
  u32 room = reader->size;
  if ((reader->flags & kReaderOwnsBlock) != 0) {
    FreeMemory(GetHeapManager_(), GuestPointer<void>(reader->start));
    reader->start = 0;
    reader->position = 0;
    reader->size = 0;
    void* block =
        length <= 0xFFFFFFFFu - extra
            ? QR_ALLOCATE_ALIGNED(length + extra, reader->alignment, "ReadFileIntoBinaryReader")
            : nullptr;
    if (block == nullptr) {
      // No room for the file: the reader stays empty.
      StreamCloseFile(stream);
      return 0;
    }
    reader->start = GuestAddress(block);
    reader->position = reader->start;
    reader->size = length + extra;
    reader->flags |= kReaderOwnsBlock;
    room = reader->size;
  }
  // A block of the caller's own takes what fits of the file (it is meant to hold it all).
  const u32 bytes = length < room ? length : room;
  if (reader->start != 0 && bytes != 0)
    StreamRead(stream, 0, bytes, GuestPointer<void>(reader->start), 1, nullptr);
  StreamCloseFile(stream);
  if (extra != 0 && reader->start != 0 && bytes < room)
    *GuestPointer<u8>(reader->start + bytes) = 0;
  StreamReturnToBeg(AsStream(reader));
  return 1;
}
