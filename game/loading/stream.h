// Stream: the byte source every reader of game data takes. A Stream is a guest object whose first
// word is its class table; the 33 operations below sit at entries 1 to 33 (entry k at byte 8 k).
// BinaryReader (binary_reader.h) and FileStream (file_stream.h) implement it. All values travel
// little-endian with no alignment requirement. Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct Stream {
  u32 table;
};

// Byte offsets of the operations in every stream class's table.
namespace stream_slot {
inline constexpr u32 kDestroy = 8;                // (flags)
inline constexpr u32 kReadBytesIntoMemory = 16;   // (destination, length, fail at end) -> count
inline constexpr u32 kMoveBackwards = 24;         // (source, ignored; length)
inline constexpr u32 kWriteBlock = 32;            // (source, length) -> count
inline constexpr u32 kSyncMemory = 40;
inline constexpr u32 kGetStatus = 48;             // -> 0 usable, else a negative error
inline constexpr u32 kGetBlockSize = 56;
inline constexpr u32 kGetReadAmount = 64;         // the position from the start
inline constexpr u32 kGetEOF = 72;
inline constexpr u32 kReturnToBeg = 80;
inline constexpr u32 kSetEOF = 88;
inline constexpr u32 kMovePositionBy = 96;        // (signed delta)
inline constexpr u32 kSetPosition = 104;          // (offset from the start)
inline constexpr u32 kReadByte = 112;             // typed reads (destination): 14 to 23
inline constexpr u32 kReadShort = 120;
inline constexpr u32 kReadLong = 128;
inline constexpr u32 kReadInt = 136;
inline constexpr u32 kReadChar = 144;
inline constexpr u32 kReadUShort = 152;
inline constexpr u32 kReadULong = 160;
inline constexpr u32 kReadUInt = 168;
inline constexpr u32 kReadOtherByte = 176;
inline constexpr u32 kReadFloat = 184;
inline constexpr u32 kWriteByte = 192;            // typed writes (value): 24 to 33
inline constexpr u32 kWriteShort = 200;
inline constexpr u32 kWriteLong = 208;
inline constexpr u32 kWriteInt = 216;
inline constexpr u32 kWriteChar = 224;
inline constexpr u32 kWriteUShort = 232;
inline constexpr u32 kWriteULong = 240;
inline constexpr u32 kWriteUInt = 248;
inline constexpr u32 kWriteOtherByte = 256;
inline constexpr u32 kWriteFloat = 264;
}  // namespace stream_slot

// The operations through the stream's class table.
inline void StreamDestroy(Stream* s, u32 flags) { CallClassTable<void>(s, stream_slot::kDestroy, flags); }
inline s32 StreamReadBytes(Stream* s, void* destination, u32 length, u32 fail_at_end) {
  return CallClassTable<s32>(s, stream_slot::kReadBytesIntoMemory, destination, length, fail_at_end);
}
inline void StreamMoveBackwards(Stream* s, const void* source, u32 length) {
  CallClassTable<void>(s, stream_slot::kMoveBackwards, source, length);
}
inline s32 StreamWriteBlock(Stream* s, const void* source, u32 length) {
  return CallClassTable<s32>(s, stream_slot::kWriteBlock, source, length);
}
inline void StreamSyncMemory(Stream* s) { CallClassTable<void>(s, stream_slot::kSyncMemory); }
inline s32 StreamGetStatus(Stream* s) { return CallClassTable<s32>(s, stream_slot::kGetStatus); }
inline u32 StreamGetBlockSize(Stream* s) { return CallClassTable<u32>(s, stream_slot::kGetBlockSize); }
inline u32 StreamGetReadAmount(Stream* s) { return CallClassTable<u32>(s, stream_slot::kGetReadAmount); }
inline s32 StreamGetEOF(Stream* s) { return CallClassTable<s32>(s, stream_slot::kGetEOF); }
inline void StreamReturnToBeg(Stream* s) { CallClassTable<void>(s, stream_slot::kReturnToBeg); }
inline void StreamSetEOF(Stream* s) { CallClassTable<void>(s, stream_slot::kSetEOF); }
inline void StreamMovePositionBy(Stream* s, s32 delta) { CallClassTable<void>(s, stream_slot::kMovePositionBy, delta); }
inline void StreamSetPosition(Stream* s, u32 offset) { CallClassTable<void>(s, stream_slot::kSetPosition, offset); }
inline void StreamReadByte(Stream* s, u8* d) { CallClassTable<void>(s, stream_slot::kReadByte, d); }
inline void StreamReadShort(Stream* s, u16* d) { CallClassTable<void>(s, stream_slot::kReadShort, d); }
inline void StreamReadLong(Stream* s, u64* d) { CallClassTable<void>(s, stream_slot::kReadLong, d); }
inline void StreamReadInt(Stream* s, s32* d) { CallClassTable<void>(s, stream_slot::kReadInt, d); }
inline void StreamReadUInt(Stream* s, u32* d) { CallClassTable<void>(s, stream_slot::kReadUInt, d); }
inline void StreamReadFloat(Stream* s, f32* d) { CallClassTable<void>(s, stream_slot::kReadFloat, d); }
inline void StreamReadOtherByte(Stream* s, u8* d) { CallClassTable<void>(s, stream_slot::kReadOtherByte, d); }
inline void StreamWriteInt(Stream* s, u32 v) { CallClassTable<void>(s, stream_slot::kWriteInt, v); }
inline void StreamWriteUInt(Stream* s, u32 v) { CallClassTable<void>(s, stream_slot::kWriteUInt, v); }
inline void StreamWriteOtherByte(Stream* s, u32 v) { CallClassTable<void>(s, stream_slot::kWriteOtherByte, v); }
// Bytes left between the position and the end (0 when the position is at or past it).
inline u32 StreamBytesLeft(Stream* s) {
  const u32 size = StreamGetBlockSize(s);
  const u32 read = StreamGetReadAmount(s);
  return read < size ? size - read : 0;
}

// Stream's own bodies (operations 1 and 14 to 33), which FileStream keeps and BinaryReader shares
// for the writes: a typed read of width w is ReadBytesIntoMemory(destination, w, 1) through the
// table with its count dropped (so a read at the end leaves the destination as it was); a typed
// write places the value in a temporary and calls WriteBlock(temporary, w) through the table.
// The destructor is the core's (FUN_002b5ae0: the Stream table again, freed on bit 0).
void StreamReadByteBody(Stream* s, u8* d);
void StreamReadShortBody(Stream* s, u16* d);
void StreamReadLongBody(Stream* s, u64* d);
void StreamReadIntBody(Stream* s, s32* d);
void StreamReadCharBody(Stream* s, s8* d);
void StreamReadUShortBody(Stream* s, u16* d);
void StreamReadULongBody(Stream* s, u64* d);
void StreamReadUIntBody(Stream* s, u32* d);
void StreamReadOtherByteBody(Stream* s, u8* d);
void StreamReadFloatBody(Stream* s, f32* d);
void StreamWriteByteBody(Stream* s, u32 v);
void StreamWriteShortBody(Stream* s, u32 v);
void StreamWriteLongBody(Stream* s, u64 v);
void StreamWriteIntBody(Stream* s, u32 v);
void StreamWriteCharBody(Stream* s, u32 v);
void StreamWriteUShortBody(Stream* s, u32 v);
void StreamWriteULongBody(Stream* s, u64 v);
void StreamWriteUIntBody(Stream* s, u32 v);
void StreamWriteOtherByteBody(Stream* s, u32 v);
void StreamWriteFloatBody(Stream* s, f32 v);

// The class-table entries of the Stream bodies, for the declarations of the stream classes
// (game/core/class_table.h).
#define QR_STREAM_TYPED_READ_SLOTS                                              \
  {stream_slot::kReadByte, 0, ClassMethod(&StreamReadByteBody)},                \
      {stream_slot::kReadShort, 0, ClassMethod(&StreamReadShortBody)},          \
      {stream_slot::kReadLong, 0, ClassMethod(&StreamReadLongBody)},            \
      {stream_slot::kReadInt, 0, ClassMethod(&StreamReadIntBody)},              \
      {stream_slot::kReadChar, 0, ClassMethod(&StreamReadCharBody)},            \
      {stream_slot::kReadUShort, 0, ClassMethod(&StreamReadUShortBody)},        \
      {stream_slot::kReadULong, 0, ClassMethod(&StreamReadULongBody)},          \
      {stream_slot::kReadUInt, 0, ClassMethod(&StreamReadUIntBody)},            \
      {stream_slot::kReadOtherByte, 0, ClassMethod(&StreamReadOtherByteBody)},  \
      {stream_slot::kReadFloat, 0, ClassMethod(&StreamReadFloatBody)}
#define QR_STREAM_TYPED_WRITE_SLOTS                                             \
  {stream_slot::kWriteByte, 0, ClassMethod(&StreamWriteByteBody)},              \
      {stream_slot::kWriteShort, 0, ClassMethod(&StreamWriteShortBody)},        \
      {stream_slot::kWriteLong, 0, ClassMethod(&StreamWriteLongBody)},          \
      {stream_slot::kWriteInt, 0, ClassMethod(&StreamWriteIntBody)},            \
      {stream_slot::kWriteChar, 0, ClassMethod(&StreamWriteCharBody)},          \
      {stream_slot::kWriteUShort, 0, ClassMethod(&StreamWriteUShortBody)},      \
      {stream_slot::kWriteULong, 0, ClassMethod(&StreamWriteULongBody)},        \
      {stream_slot::kWriteUInt, 0, ClassMethod(&StreamWriteUIntBody)},          \
      {stream_slot::kWriteOtherByte, 0, ClassMethod(&StreamWriteOtherByteBody)}, \
      {stream_slot::kWriteFloat, 0, ClassMethod(&StreamWriteFloatBody)}
