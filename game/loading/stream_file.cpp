/*
 * Starts the host's streaming, hands out a pool channel to each stream file record, and opens and
 * closes the file a record stands for. InitStreamSystem comes first, because OpenStreamFile takes
 * its channel from the service made there. StreamOpenFile and StreamCloseFile then move a record
 * from file to file, with archive_state deciding whether an open asks the host or only the
 * archive's table. ReleaseStreamFile gives up the host resources and the cache but keeps the
 * record and its channel.
 */
#include "game/loading/stream_file.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/memory_file_table.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kServiceBlockBytes = 32768;

void Attach(StreamFile* f, u32 size, u32 a, u32 b) {
  orve_stream_attach_buffer(f->channel, size, a, b);
  f->flags |= kStreamBufferAttached;
}

void CloseHostFile(StreamFile* f) {
  if (f->file_id == -1) return;
  orve_stream_close_file(static_cast<u32>(f->file_id));
  f->file_id = -1;
}

bool NameIsEmpty(const char* name) { return name == nullptr || name[0] == 0; }

// The record's current file is `name` (a plain record asked again for the file it has open).
bool IsCurrentFile(const StreamFile* f, const char* name) {
  return name != nullptr && StringsNotEqual(&f->file_name, name) == 0;
}

}  // namespace

GameStreamService* TheGameStreamService() {
  return GuestPointer<GameStreamService>(qr::guest::StreamService());
}

s32 InitStreamSystem(s32 channels) {
  auto* service = QR_NEW(GameStreamService, "StartStreamService");
  void* block = service != nullptr
                    ? QR_ALLOCATE_ALIGNED(kServiceBlockBytes, 64, "StartStreamService")
                    : nullptr;
  if (block == nullptr) {
    if (service != nullptr) MemoryDeallocate2_(service);
    return -1;  // as without a disc: no service
  }
  InitHandlePool(&service->pool, channels);
  service->host_state = 0;
  service->reserved = 0;
  const s32 result =
      static_cast<s32>(orve_stream_initialise(static_cast<u32>(channels), GuestAddress(block)));
  service->host_state = static_cast<s32>(orve_stream_get_state());
  // Published whatever the host answered, so the service can exist although the result is -1.
  qr::guest::StreamService() = GuestAddress(service);
  return result;
}

s32 UpdateStreamSystem(GameStreamService* service) {
  const s32 result = static_cast<s32>(orve_stream_update());
  service->host_state = static_cast<s32>(orve_stream_get_state());
  return result;
}

s32 GetStreamBufferMemory() { return static_cast<s32>(orve_stream_free_buffer_memory()); }

StreamFile* OpenStreamFile(GameStreamService* service, u32 buffer_size, u32 a, u32 b) {
  if (service == nullptr) return nullptr;
  auto* f = QR_NEW(StreamFile, "OpenStreamFile");
  if (f == nullptr) return nullptr;
  // Zeroing gives a plain record without flags, cache or pending copy; the two ids are set apart
  // because their "none" is -1, not 0.
  memset(f, 0, sizeof(StreamFile));
  f->file_id = -1;
  f->archive_file_id = -1;
  CopyToString(&f->file_name, "Initialising");
  CopyToString(&f->archive_name, "Initialising");
  f->service = service;
  const u32 record = GuestAddress(f);
  const s16 channel = HandlePoolAllocateWith(&service->pool, &record);
  // A pool that cannot grow, or a channel a byte cannot hold, gets channel 255, which the host
  // refuses (it serves at most the channels it was started with): never another record's channel.
  f->channel = channel >= 0 && channel < 255 ? static_cast<u8>(channel) : 255;
  if (buffer_size != 0) Attach(f, buffer_size, a, b);
  return f;
}

void AttachStreamBuffer(StreamFile* f, u32 size, u32 a, u32 b) {
  // Detaching first keeps a channel to one buffer, and a size of 0 leaves it with none.
  DetachStreamBuffer(f);
  if (size != 0) Attach(f, size, a, b);
}

void DetachStreamBuffer(StreamFile* f) {
  if ((f->flags & kStreamBufferAttached) == 0) return;
  orve_stream_detach_buffer(f->channel);
  f->flags &= ~kStreamBufferAttached;
}

void DeleteStreamCache(StreamFile* f) {
  if (f->cache != nullptr) StreamDestroy(AsStream(f->cache), 3);
  f->cache = nullptr;
}

void ReleaseStreamFile(StreamFile* f) {
  DetachStreamBuffer(f);
  CloseHostFile(f);
  DeleteStreamCache(f);
}

void DestroyStreamFile(GameStreamService* service, StreamFile* f) {
  // The buffer is detached while the channel is still this record's: after HandlePoolFree the pool
  // may give the number to another record.
  DetachStreamBuffer(f);
  HandlePoolFree(&service->pool, f->channel);
  CloseHostFile(f);
  DeleteStreamCache(f);
  StringDelete(&f->file_name);
  StringDelete(&f->archive_name);
  MemoryDeallocate2_(f);
}

s32 StreamOpenFile(StreamFile* f, const char* name) {
  // An archive entry needs no host open: its offset and size replace the current ones. With an
  // entry at 4096, a StreamRead at 100 reads the host file at 4196. A missing name answers 0 and
  // leaves the current file as it was.
  if (f->archive_state == kArchiveOpen) {
    if (NameIsEmpty(name)) return 1;
    const MemoryFileEntry* entry = FindMemoryFile(f->archive_table, name);
    if (entry == nullptr) return 0;
    CreateStringFromChar(&f->file_name, name);
    f->start_offset = entry->offset;
    f->file_size = entry->size;
    return 1;
  }
  if (f->file_id == -1) {
    f->file_id = static_cast<s32>(orve_stream_open_file(GuestAddress(name != nullptr ? name : "")));
    if (f->file_id != -1) {
      f->flags |= kStreamBusy;
      CreateStringFromChar(&f->file_name, name);
    }
    f->start_offset = 0;
    f->file_size = orve_stream_file_size();
    // Size 0, not the id, marks a failed open. The id stays held, so later opens end in the next
    // branch and fail until StreamCloseFile drops it.
    if (f->file_size == 0) {
      CreateStringFromChar(&f->file_name, "Nothing");
      return 0;
    }
  } else if (f->file_size == 0) {
    CreateStringFromChar(&f->file_name, "Nothing");
    return 0;
  } else if (f->archive_state == kArchivePlain && !IsCurrentFile(f, name)) {
    return 0;  // another file is open: it is not reported as this one
  }
  // The state changes before the close because StreamCloseFile spares the host file only in
  // kArchiveOpen; the other way round file_id would be lost and table entries would have no file
  // to be read from.
  if (f->archive_state == kArchiveIndexOpen) {
    f->archive_state = kArchiveOpen;
    f->archive_file_id = f->file_id;
    StreamCloseFile(f);
  } else if (f->archive_state == kArchiveAsked) {
    f->archive_state = kArchiveIndexOpen;
  }
  return 1;
}

void StreamCloseFile(StreamFile* f) {
  if (f->archive_state != kArchiveOpen) CloseHostFile(f);
  f->flags &= ~kStreamBusy;
  CreateStringFromChar(&f->file_name, "Nothing");
  // Without this, reads of the next file could be served bytes of the last one.
  if (f->cache != nullptr) {
    StreamReturnToBeg(AsStream(f->cache));
    f->cache_base = 0;
    f->flags &= ~kStreamCacheValid;
  }
}

QR_RETAIL_PORT(0x002ABB48, UpdateStreamSystem);
QR_RETAIL_PORT(0x002ADDE0, InitStreamSystem);
