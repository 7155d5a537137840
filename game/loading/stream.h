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
inline constexpr ClassSlot<8, void(u32)> kDestroy{};                // (flags)
// (destination, length, fail at end) -> count
inline constexpr ClassSlot<16, s32(void*, u32, u32)> kReadBytesIntoMemory{};
// (source, ignored; length)
inline constexpr ClassSlot<24, void(const void*, u32)> kMoveBackwards{};
// (source, length) -> count
inline constexpr ClassSlot<32, s32(const void*, u32)> kWriteBlock{};
inline constexpr ClassSlot<40, void()> kSyncMemory{};
// -> 0 usable, else a negative error
inline constexpr ClassSlot<48, s32()> kGetStatus{};
inline constexpr ClassSlot<56, u32()> kGetBlockSize{};
inline constexpr ClassSlot<64, u32()> kGetReadAmount{};         // the position from the start
inline constexpr ClassSlot<72, s32()> kGetEOF{};
inline constexpr ClassSlot<80, void()> kReturnToBeg{};
inline constexpr ClassSlot<88, void()> kSetEOF{};
inline constexpr ClassSlot<96, void(s32)> kMovePositionBy{};        // (signed delta)
inline constexpr ClassSlot<104, void(u32)> kSetPosition{};          // (offset from the start)
// typed reads (destination): 14 to 23
inline constexpr ClassSlot<112, void(u8*)> kReadByte{};
inline constexpr ClassSlot<120, void(u16*)> kReadShort{};
inline constexpr ClassSlot<128, void(u64*)> kReadLong{};
inline constexpr ClassSlot<136, void(s32*)> kReadInt{};
inline constexpr ClassSlot<144, void(s8*)> kReadChar{};
inline constexpr ClassSlot<152, void(u16*)> kReadUShort{};
inline constexpr ClassSlot<160, void(u64*)> kReadULong{};
inline constexpr ClassSlot<168, void(u32*)> kReadUInt{};
inline constexpr ClassSlot<176, void(u8*)> kReadOtherByte{};
inline constexpr ClassSlot<184, void(f32*)> kReadFloat{};
// typed writes (value): 24 to 33
inline constexpr ClassSlot<192, void(u32)> kWriteByte{};
inline constexpr ClassSlot<200, void(u32)> kWriteShort{};
inline constexpr ClassSlot<208, void(u64)> kWriteLong{};
inline constexpr ClassSlot<216, void(u32)> kWriteInt{};
inline constexpr ClassSlot<224, void(u32)> kWriteChar{};
inline constexpr ClassSlot<232, void(u32)> kWriteUShort{};
inline constexpr ClassSlot<240, void(u64)> kWriteULong{};
inline constexpr ClassSlot<248, void(u32)> kWriteUInt{};
inline constexpr ClassSlot<256, void(u32)> kWriteOtherByte{};
inline constexpr ClassSlot<264, void(f32)> kWriteFloat{};
}  // namespace stream_slot

// The operations through the stream's class table.
inline void StreamDestroy(Stream* s, u32 flags) { CallClassTable(s, stream_slot::kDestroy, flags); }
inline s32 StreamReadBytes(Stream* s, void* destination, u32 length, u32 fail_at_end) {
  return CallClassTable(s, stream_slot::kReadBytesIntoMemory, destination, length, fail_at_end);
}
inline void StreamMoveBackwards(Stream* s, const void* source, u32 length) {
  CallClassTable(s, stream_slot::kMoveBackwards, source, length);
}
inline s32 StreamWriteBlock(Stream* s, const void* source, u32 length) {
  return CallClassTable(s, stream_slot::kWriteBlock, source, length);
}
inline void StreamSyncMemory(Stream* s) { CallClassTable(s, stream_slot::kSyncMemory); }
inline s32 StreamGetStatus(Stream* s) { return CallClassTable(s, stream_slot::kGetStatus); }
inline u32 StreamGetBlockSize(Stream* s) { return CallClassTable(s, stream_slot::kGetBlockSize); }
inline u32 StreamGetReadAmount(Stream* s) { return CallClassTable(s, stream_slot::kGetReadAmount); }
inline s32 StreamGetEOF(Stream* s) { return CallClassTable(s, stream_slot::kGetEOF); }
inline void StreamReturnToBeg(Stream* s) { CallClassTable(s, stream_slot::kReturnToBeg); }
inline void StreamSetEOF(Stream* s) { CallClassTable(s, stream_slot::kSetEOF); }
inline void StreamMovePositionBy(Stream* s, s32 delta) {
  CallClassTable(s, stream_slot::kMovePositionBy, delta);
}
inline void StreamSetPosition(Stream* s, u32 offset) {
  CallClassTable(s, stream_slot::kSetPosition, offset);
}
inline void StreamReadByte(Stream* s, u8* d) { CallClassTable(s, stream_slot::kReadByte, d); }
inline void StreamReadShort(Stream* s, u16* d) { CallClassTable(s, stream_slot::kReadShort, d); }
inline void StreamReadLong(Stream* s, u64* d) { CallClassTable(s, stream_slot::kReadLong, d); }
inline void StreamReadInt(Stream* s, s32* d) { CallClassTable(s, stream_slot::kReadInt, d); }
inline void StreamReadUInt(Stream* s, u32* d) { CallClassTable(s, stream_slot::kReadUInt, d); }
inline void StreamReadFloat(Stream* s, f32* d) { CallClassTable(s, stream_slot::kReadFloat, d); }
inline void StreamReadOtherByte(Stream* s, u8* d) {
  CallClassTable(s, stream_slot::kReadOtherByte, d);
}
inline void StreamWriteInt(Stream* s, u32 v) { CallClassTable(s, stream_slot::kWriteInt, v); }
inline void StreamWriteUInt(Stream* s, u32 v) { CallClassTable(s, stream_slot::kWriteUInt, v); }
inline void StreamWriteOtherByte(Stream* s, u32 v) {
  CallClassTable(s, stream_slot::kWriteOtherByte, v);
}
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
  QR_SLOT_METHOD(stream_slot::kReadByte, 0, &StreamReadByteBody),                \
      QR_SLOT_METHOD(stream_slot::kReadShort, 0, &StreamReadShortBody),          \
      QR_SLOT_METHOD(stream_slot::kReadLong, 0, &StreamReadLongBody),            \
      QR_SLOT_METHOD(stream_slot::kReadInt, 0, &StreamReadIntBody),              \
      QR_SLOT_METHOD(stream_slot::kReadChar, 0, &StreamReadCharBody),            \
      QR_SLOT_METHOD(stream_slot::kReadUShort, 0, &StreamReadUShortBody),        \
      QR_SLOT_METHOD(stream_slot::kReadULong, 0, &StreamReadULongBody),          \
      QR_SLOT_METHOD(stream_slot::kReadUInt, 0, &StreamReadUIntBody),            \
      QR_SLOT_METHOD(stream_slot::kReadOtherByte, 0, &StreamReadOtherByteBody),  \
      QR_SLOT_METHOD(stream_slot::kReadFloat, 0, &StreamReadFloatBody)
#define QR_STREAM_TYPED_WRITE_SLOTS                                             \
  QR_SLOT_METHOD(stream_slot::kWriteByte, 0, &StreamWriteByteBody),              \
      QR_SLOT_METHOD(stream_slot::kWriteShort, 0, &StreamWriteShortBody),        \
      QR_SLOT_METHOD(stream_slot::kWriteLong, 0, &StreamWriteLongBody),          \
      QR_SLOT_METHOD(stream_slot::kWriteInt, 0, &StreamWriteIntBody),            \
      QR_SLOT_METHOD(stream_slot::kWriteChar, 0, &StreamWriteCharBody),          \
      QR_SLOT_METHOD(stream_slot::kWriteUShort, 0, &StreamWriteUShortBody),      \
      QR_SLOT_METHOD(stream_slot::kWriteULong, 0, &StreamWriteULongBody),        \
      QR_SLOT_METHOD(stream_slot::kWriteUInt, 0, &StreamWriteUIntBody),          \
      QR_SLOT_METHOD(stream_slot::kWriteOtherByte, 0, &StreamWriteOtherByteBody), \
      QR_SLOT_METHOD(stream_slot::kWriteFloat, 0, &StreamWriteFloatBody)
