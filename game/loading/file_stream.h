// FileStream: the Stream over one disc file reached through the host's file calls (orve_files_*:
// synchronous, read-only, 32 handles). A loader opens one by path and parses straight from it.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/loading/stream.h"

struct FileStream {
  u32 table;   // FileStream's class table
  s32 handle;  // host file handle; -1 when none, a negative host error when the open failed
};
static_assert(offsetof(FileStream, handle) == 4);
static_assert(sizeof(FileStream) == 8);

inline Stream* AsStream(FileStream* f) { return reinterpret_cast<Stream*>(f); }

// FileStream's own entries after the 33 Stream operations.
namespace file_stream_slot {
// (destination, length, flag) -> the host's count unchanged
inline constexpr ClassSlot<272, s32(void*, u32, u32)> kReadRaw{};
inline constexpr ClassSlot<280, void()> kClose{};
}  // namespace file_stream_slot

// Open modes 0 to 3 (0x602, 0x001, 0x402, 0x003); others open with no flags. Only mode 1 (read)
// is served: the host refuses every write flag.
inline constexpr u32 kFileStreamRead = 1;

FileStream* InitFileStream(FileStream* f);
// Opens the prefix text (G_FileStreamPrefix, none from start-up) followed by the name; stores and
// answers the host's handle (negative: the host's error, which GetStatus reports).
s32 FileStreamOpen(FileStream* f, const char* name, u32 mode);
// The address of the text put before every opened name (0: none).
u32& FileStreamPrefix();

// The operations (table entries 1 to 13; 14 to 33 are Stream's), then Close and ReadRaw.
void DestroyFileStream(FileStream* f, u32 flags);
// The host's count; 0 from the host for a length that is not 0 (the end of the file) answers -1
// with `fail_at_end`, else 0.
s32 FileStreamReadBytes(FileStream* f, void* destination, u32 length, u32 fail_at_end);
void FileStreamMoveBackwards(FileStream* f, const void* source, u32 length);
s32 FileStreamWriteBlock(FileStream* f, const void* source, u32 length);
void FileStreamSyncMemory(FileStream* f);
s32 FileStreamGetStatus(FileStream* f);
u32 FileStreamGetBlockSize(FileStream* f);
u32 FileStreamGetReadAmount(FileStream* f);
s32 FileStreamGetEOF(FileStream* f);
void FileStreamReturnToBeg(FileStream* f);
void FileStreamSetEOF(FileStream* f);
void FileStreamMovePositionBy(FileStream* f, s32 delta);
void FileStreamSetPosition(FileStream* f, u32 offset);
s32 FileStreamReadRaw(FileStream* f, void* destination, u32 length, u32 flag);
void FileStreamClose(FileStream* f);
