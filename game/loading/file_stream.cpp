/*
 * Implements the Stream operations for one host file by passing each to an orve_files_* call on
 * the stored handle. The host keeps the file position; nothing is buffered or cached here, so size
 * and end-of-file questions are answered by seeking. A FileStream is initialised, opened, used and
 * then closed or destroyed, and a negative handle marks it as not open throughout. Callers holding
 * a plain Stream reach these functions through the class table at the end.
 */
#include "game/loading/file_stream.h"

#include "game/core/class_table.h"
#include "game/core/containers.h"
#include "game/core/game_string.h"
#include "game/guest_map.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"

namespace {

constexpr u32 kOpenFlags[4] = {0x602, 0x001, 0x402, 0x003};
u32 g_file_stream_prefix = 0;

u32 Seek(FileStream* f, s32 offset, Platform::Files::Whence whence) {
  return orve_files_seek(static_cast<u32>(f->handle), static_cast<u32>(offset),
                         static_cast<u32>(whence));
}

}  // namespace

u32& FileStreamPrefix() { return g_file_stream_prefix; }

FileStream* InitFileStream(FileStream* f) {
  f->table = qr::guest::kFileStreamMethods;
  f->handle = -1;
  return f;
}

s32 FileStreamOpen(FileStream* f, const char* name, u32 mode) {
  // The bound check keeps a mode of 4 or more from indexing past the table.
  const u32 flags = mode < 4 ? kOpenFlags[mode] : 0;
  GameString path = {};
  CopyToString(&path, GuestPointer<const char>(g_file_stream_prefix));
  ConcatenateString(&path, name);
  f->handle = static_cast<s32>(orve_files_open(path.text, flags));
  // The joined path is only needed during the open call, so it is freed whether or not that
  // succeeded.
  StringDelete(&path);
  return f->handle;
}

void DestroyFileStream(FileStream* f, u32 flags) {
  f->table = qr::guest::kFileStreamMethods;
  // Handle 0 counts as open. Negative values, either -1 or a stored open error, must not reach the
  // host's close.
  if (f->handle >= 0) orve_files_close(static_cast<u32>(f->handle));
  f->handle = -1;
  FUN_002b5ae0(f, flags);
}

s32 FileStreamReadBytes(FileStream* f, void* destination, u32 length, u32 fail_at_end) {
  const s32 n = static_cast<s32>(
      orve_files_read(static_cast<u32>(f->handle), GuestAddress(destination), length));
  // Only a zero count for a non-zero request is treated as the end. A short count is passed on
  // unchanged, so callers that need the full length must compare it themselves.
  if (n == 0 && length != 0) return fail_at_end != 0 ? -1 : 0;
  return n;
}

void FileStreamMoveBackwards(FileStream*, const void*, u32) {}

s32 FileStreamWriteBlock(FileStream* f, const void* source, u32 length) {
  return static_cast<s32>(
      orve_files_write(static_cast<u32>(f->handle), GuestAddress(source), length));
}

void FileStreamSyncMemory(FileStream*) {}
s32 FileStreamGetStatus(FileStream* f) { return f->handle < 0 ? f->handle : 0; }

// Measures the file by seeking to its end, whose offset is the size. The position must be fetched
// before that seek and restored after it, or the next read would start at the end.
u32 FileStreamGetBlockSize(FileStream* f) {
  const u32 position = StreamGetReadAmount(AsStream(f));
  const u32 size = Seek(f, 0, Platform::Files::kEnd);
  Seek(f, static_cast<s32>(position), Platform::Files::kSet);
  return size;
}

u32 FileStreamGetReadAmount(FileStream* f) { return Seek(f, 0, Platform::Files::kCurrent); }
s32 FileStreamGetEOF(FileStream* f) {
  // A position beyond the end also counts as the end, and an empty file is at its end from the
  // start.
  return StreamGetReadAmount(AsStream(f)) >= StreamGetBlockSize(AsStream(f)) ? 1 : 0;
}
void FileStreamReturnToBeg(FileStream* f) { Seek(f, 0, Platform::Files::kSet); }
// The end state is just the file position, with no separate flag, so a later seek back makes the
// file readable again.
void FileStreamSetEOF(FileStream* f) { Seek(f, 0, Platform::Files::kEnd); }
void FileStreamMovePositionBy(FileStream* f, s32 delta) {
  Seek(f, delta, Platform::Files::kCurrent);
}
void FileStreamSetPosition(FileStream* f, u32 offset) {
  Seek(f, static_cast<s32>(offset), Platform::Files::kSet);
}

// Unlike FileStreamReadBytes, this ignores its last argument and answers 0 at the end of the file.
s32 FileStreamReadRaw(FileStream* f, void* destination, u32 length, u32) {
  return static_cast<s32>(
      orve_files_read(static_cast<u32>(f->handle), GuestAddress(destination), length));
}

void FileStreamClose(FileStream* f) {
  if (f->handle >= 0) orve_files_close(static_cast<u32>(f->handle));
  // Resetting the handle makes a second close, or a later destroy, skip the host call.
  f->handle = -1;
}

namespace {
const ClassTableSlot kFileStreamSlots[] = {
    QR_SLOT_METHOD(stream_slot::kDestroy, 0, &DestroyFileStream),
    QR_SLOT_METHOD(stream_slot::kReadBytesIntoMemory, 0, &FileStreamReadBytes),
    QR_SLOT_METHOD(stream_slot::kMoveBackwards, 0, &FileStreamMoveBackwards),
    QR_SLOT_METHOD(stream_slot::kWriteBlock, 0, &FileStreamWriteBlock),
    QR_SLOT_METHOD(stream_slot::kSyncMemory, 0, &FileStreamSyncMemory),
    QR_SLOT_METHOD(stream_slot::kGetStatus, 0, &FileStreamGetStatus),
    QR_SLOT_METHOD(stream_slot::kGetBlockSize, 0, &FileStreamGetBlockSize),
    QR_SLOT_METHOD(stream_slot::kGetReadAmount, 0, &FileStreamGetReadAmount),
    QR_SLOT_METHOD(stream_slot::kGetEOF, 0, &FileStreamGetEOF),
    QR_SLOT_METHOD(stream_slot::kReturnToBeg, 0, &FileStreamReturnToBeg),
    QR_SLOT_METHOD(stream_slot::kSetEOF, 0, &FileStreamSetEOF),
    QR_SLOT_METHOD(stream_slot::kMovePositionBy, 0, &FileStreamMovePositionBy),
    QR_SLOT_METHOD(stream_slot::kSetPosition, 0, &FileStreamSetPosition),
    QR_STREAM_TYPED_READ_SLOTS,
    QR_STREAM_TYPED_WRITE_SLOTS,
    QR_SLOT_METHOD(file_stream_slot::kReadRaw, 0, &FileStreamReadRaw),
    QR_SLOT_METHOD(file_stream_slot::kClose, 0, &FileStreamClose),
};
}  // namespace
QR_CLASS_TABLE(FileStream, qr::guest::kFileStreamMethods, kFileStreamSlots);
