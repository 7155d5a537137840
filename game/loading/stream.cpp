/*
 * Builds the typed reads and writes of a stream on two block operations, so a derived class that
 * supplies block reading and writing can use them unchanged. Each body passes through one of two
 * templates, which take the width from the value's type and call back through the stream's own
 * class table. The table at the end joins these bodies to placeholder entries for the operations a
 * derived class has to supply.
 */
#include "game/loading/stream.h"

#include "game/core/class_table.h"
#include "game/core/containers.h"
#include "game/guest_map.h"
#include "game/platform/vt_thunks.h"

namespace {

// A u16 destination asks for 2 bytes and a u64 for 8. The bytes are stored unswapped, and the
// caller is not told of a short read.
template <typename T>
void ReadTyped(Stream* s, T* d) {
  StreamReadBytes(s, d, sizeof(T), 1);
}

// T comes from the argument, so callers must cast to the stored width first; an uncast u32 writes
// 4 bytes.
template <typename T>
void WriteTyped(Stream* s, T v) {
  T temporary = v;
  // The source is a local, so a WriteBlock implementation must take the bytes before it returns.
  StreamWriteBlock(s, &temporary, sizeof(T));
}

}  // namespace

void StreamReadByteBody(Stream* s, u8* d) { ReadTyped(s, d); }
void StreamReadShortBody(Stream* s, u16* d) { ReadTyped(s, d); }
void StreamReadLongBody(Stream* s, u64* d) { ReadTyped(s, d); }
void StreamReadIntBody(Stream* s, s32* d) { ReadTyped(s, d); }
void StreamReadCharBody(Stream* s, s8* d) { ReadTyped(s, d); }
void StreamReadUShortBody(Stream* s, u16* d) { ReadTyped(s, d); }
void StreamReadULongBody(Stream* s, u64* d) { ReadTyped(s, d); }
void StreamReadUIntBody(Stream* s, u32* d) { ReadTyped(s, d); }
void StreamReadOtherByteBody(Stream* s, u8* d) { ReadTyped(s, d); }
void StreamReadFloatBody(Stream* s, f32* d) { ReadTyped(s, d); }

// Narrow values arrive widened to u32 and the cast keeps the low bits: 0x1234 is written as the
// byte 0x34, and -2 passed as 0xFFFFFFFE becomes 0xFE.
void StreamWriteByteBody(Stream* s, u32 v) { WriteTyped(s, static_cast<u8>(v)); }
void StreamWriteShortBody(Stream* s, u32 v) { WriteTyped(s, static_cast<u16>(v)); }
void StreamWriteLongBody(Stream* s, u64 v) { WriteTyped(s, v); }
void StreamWriteIntBody(Stream* s, u32 v) { WriteTyped(s, v); }
void StreamWriteCharBody(Stream* s, u32 v) { WriteTyped(s, static_cast<u8>(v)); }
void StreamWriteUShortBody(Stream* s, u32 v) { WriteTyped(s, static_cast<u16>(v)); }
void StreamWriteULongBody(Stream* s, u64 v) { WriteTyped(s, v); }
void StreamWriteUIntBody(Stream* s, u32 v) { WriteTyped(s, v); }
void StreamWriteOtherByteBody(Stream* s, u32 v) { WriteTyped(s, static_cast<u8>(v)); }
void StreamWriteFloatBody(Stream* s, f32 v) { WriteTyped(s, v); }

// Operations 2 to 13 are the derived classes'.
namespace {
const ClassTableSlot kStreamSlots[] = {
    QR_SLOT_METHOD(stream_slot::kDestroy, 0, &FUN_002b5ae0),
    {stream_slot::kReadBytesIntoMemory, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kMoveBackwards, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kWriteBlock, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kSyncMemory, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kGetStatus, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kGetBlockSize, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kGetReadAmount, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kGetEOF, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kReturnToBeg, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kSetEOF, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kMovePositionBy, 0, ClassMethod(&AbstractMethodCallException)},
    {stream_slot::kSetPosition, 0, ClassMethod(&AbstractMethodCallException)},
    QR_STREAM_TYPED_READ_SLOTS,
    QR_STREAM_TYPED_WRITE_SLOTS,
};
}  // namespace
QR_CLASS_TABLE(Stream, qr::guest::kStreamMethods, kStreamSlots);
