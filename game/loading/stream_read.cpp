// Stream file reads, waits and polls, and the read-ahead cache. The cache is a BinaryReader over a
// block of its own whose position is the next unread byte; cache_base is the file offset (start
// offset included) of its first byte. Small sequential reads come from the cache, which refills
// with the next stretch of the file when a read runs past it; a read at least as large as the cache
// bypasses it, and a read that overruns the cached bytes by a cache's worth or more takes a
// multiple of 64 bytes from the cache and reads the rest straight into the destination.
#include "game/core/clock.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream_file.h"
#include "game/platform/imports.h"

namespace {

Stream* Cache(const StreamFile* f) { return AsStream(f->cache); }

bool FixedStep() { return game_clock::FixedStepFlag() != 0; }

void HostRead(StreamFile* f, u32 absolute, u32 size, u32 destination) {
  f->flags |= kStreamBusy;
  orve_stream_read(f->channel, static_cast<u32>(f->file_id), absolute, size, destination);
}

// The read in flight has landed: the bytes owed from the cache are copied and the record is idle.
void Complete(StreamFile* f) {
  if (f->pending_destination != 0 && f->cache != nullptr) {
    StreamReadBytes(Cache(f), GuestPointer<void>(f->pending_destination), f->pending_length, 1);
  }
  f->pending_destination = 0;
  f->flags &= ~kStreamBusy;
}

// Moves the cache's position to the absolute offset when the offset lies inside it; otherwise the
// cache goes back to its start and holds nothing.
void PositionCache(StreamFile* f, u32 absolute) {
  Stream* cache = Cache(f);
  const u32 read = StreamGetReadAmount(cache);
  const u32 p = f->cache_base + read;
  if (absolute == p) return;
  const bool inside = absolute < p
                          ? absolute >= f->cache_base
                          : static_cast<s32>(absolute - p) < static_cast<s32>(f->cache_size - read);
  if (inside) {
    StreamMovePositionBy(cache, static_cast<s32>(absolute - p));
  } else {
    StreamReturnToBeg(cache);
    f->flags &= ~kStreamCacheValid;
  }
}

s32 Min(s32 a, s32 b) { return a < b ? a : b; }

// The cache holds the bytes from the position on, but fewer than `size`.
s32 ReadPastTheCache(StreamFile* f, u32 offset, u32 absolute, u32 size, u8* destination,
                     u32 available, s32 wait) {
  Stream* cache = Cache(f);
  const u32 rest = size - available;
  if (rest < StreamGetBlockSize(cache)) {
    StreamReadBytes(cache, destination, available, 1);
    const s32 n = Min(static_cast<s32>(f->file_size - (offset + available)),
                      static_cast<s32>(StreamGetBlockSize(cache)));
    StreamReturnToBeg(cache);
    f->cache_base = absolute + available;
    HostRead(f, absolute + available, static_cast<u32>(n), f->cache->start);
    if (wait != 0) {
      StreamWait(f);
      StreamReadBytes(cache, destination + available, rest, 1);
      return 1;
    }
    f->pending_destination = GuestAddress(destination + available);
    f->pending_length = rest;
    return 0;
  }
  available &= ~63u;
  StreamReadBytes(cache, destination, available, 1);
  HostRead(f, absolute + available, size - available, GuestAddress(destination + available));
  if (wait != 0) StreamWait(f);
  f->flags &= ~kStreamCacheValid;
  return wait;
}

// Nothing cached: a read smaller than the cache fills it from the offset, any other goes straight
// in.
s32 ReadUncached(StreamFile* f, u32 offset, u32 absolute, u32 size, u8* destination, s32 wait) {
  if (f->cache != nullptr && size < StreamGetBlockSize(Cache(f))) {
    Stream* cache = Cache(f);
    StreamReturnToBeg(cache);
    f->cache_base = absolute;
    const s32 n = Min(static_cast<s32>(f->file_size - offset), static_cast<s32>(f->cache_size));
    HostRead(f, absolute, static_cast<u32>(n), f->cache->start);
    f->flags |= kStreamCacheValid;
    if (wait != 0) {
      StreamWait(f);
      StreamReadBytes(cache, destination, size, 1);
      return 1;
    }
    f->pending_destination = GuestAddress(destination);
    f->pending_length = size;
    return 0;
  }
  HostRead(f, absolute, size, GuestAddress(destination));
  if (wait == 0) return 0;
  StreamWait(f);
  return 1;
}

}  // namespace

s32 StreamRead(StreamFile* f, u32 offset, u32 size, void* destination, s32 wait, u32* out_length) {
  if (out_length != nullptr) *out_length = size;
  if (offset >= f->file_size) return 1;  // nothing of the file is there: the host is not asked
  // A read over the end takes the bytes up to it: the cache's bytes past the end are not the
  // file's.
  if (size > f->file_size - offset) size = f->file_size - offset;
  const u32 absolute = offset + f->start_offset;
  u32 available = 0;
  if (f->cache != nullptr) {
    PositionCache(f, absolute);
    available = f->cache_size - StreamGetReadAmount(Cache(f));
  }
  u8* to = static_cast<u8*>(destination);
  s32 result;
  if ((f->flags & kStreamCacheValid) != 0) {
    if (available >= size) {
      StreamReadBytes(Cache(f), to, size, 1);
      result = 1;
    } else {
      result = ReadPastTheCache(f, offset, absolute, size, to, available, wait);
    }
  } else {
    result = ReadUncached(f, offset, absolute, size, to, wait);
  }
  if (f->cache != nullptr && StreamGetReadAmount(Cache(f)) == f->cache_size)
    f->flags &= ~kStreamCacheValid;
  return result;
}

void StreamWait(StreamFile* f) {
  while ((f->flags & kStreamBusy) != 0) {
    if (FixedStep()) orve_stream_wait(f->channel);
    if (orve_stream_is_reading(f->channel) == 0) {
      Complete(f);
      return;
    }
    orve_stream_wait(f->channel);
  }
}

s32 StreamPoll(StreamFile* f) {
  if ((f->flags & kStreamBusy) == 0) return 0;
  if (FixedStep()) orve_stream_wait(f->channel);
  if (orve_stream_is_reading(f->channel) != 0) return 1;
  Complete(f);
  return 0;
}

s32 StreamIsReading(StreamFile* f) {
  if (FixedStep()) orve_stream_wait(f->channel);
  return orve_stream_is_reading(f->channel) != 0 ? 1 : 0;
}

void StreamWaitChannel(StreamFile* f) { orve_stream_wait(f->channel); }

void StreamReadDirect(StreamFile* f, u32 offset, u32 size, void* destination) {
  orve_stream_read(f->channel, static_cast<u32>(f->file_id), offset, size,
                   GuestAddress(destination));
}

s32 StreamReadSoundBank(StreamFile* f, u32 bank, u32 offset, u32 size, s32 wait) {
  f->flags |= kStreamBusy;
  orve_stream_read_sound_bank(f->channel, bank, static_cast<u32>(f->file_id),
                              offset + f->start_offset, size);
  if (wait != 0) StreamWait(f);
  return 1;
}

void StreamReadSoundBankDirect(StreamFile* f, u32 bank, u32 offset, u32 size) {
  orve_stream_read_sound_bank(f->channel, bank, static_cast<u32>(f->file_id), offset, size);
}

void CreateStreamCache(StreamFile* f, u32 size) {
  DeleteStreamCache(f);
  void* block = QR_ALLOCATE_ALIGNED(size, 64, "CreateStreamCache");
  auto* cache = block != nullptr ? QR_NEW(BinaryReader, "CreateStreamCache") : nullptr;
  if (cache == nullptr) {
    // Without the cache every read goes straight to the file.
    if (block != nullptr) FreeMemory(GetHeapManager_(), block);
    f->cache_size = 0;
    return;
  }
  f->cache_size = size;
  CreateBinReader(cache, block, f->cache_size, 1, 64);
  f->cache = cache;
  StreamReturnToBeg(Cache(f));
  f->flags &= ~kStreamCacheValid;
}

void InvalidateStreamCache(StreamFile* f) {
  if (f->cache == nullptr) return;
  StreamSetEOF(Cache(f));
  f->flags &= ~kStreamCacheValid;
}
