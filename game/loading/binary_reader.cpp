/*
 * Implements a stream over one block of memory, with reads, writes and seeks that all work from a
 * single position. The seeking functions store whatever position they are given, unchecked; reads
 * and writes compare it with the block before they copy. Typed reads go through the same byte
 * copy, and writes may replace the block with a larger one when the reader is growable. Ownership
 * of the block is a flag, set at construction or when the block grows, and it decides whether
 * destruction frees the memory. The functions are also entered in a class table, so code that
 * knows only the stream type can reach them.
 */
#include "game/loading/binary_reader.h"

#include "game/core/class_table.h"
#include "game/core/containers.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/platform/ports.h"

namespace {

// Bytes between the position and the end; 0 when the position lies outside the block.
u32 BytesLeft(const BinaryReader* r) {
  // Unsigned on purpose: a position 4 bytes before the start gives 0xFFFFFFFC, which exceeds the
  // size and so counts as outside.
  const u32 used = r->position - r->start;
  return used <= r->size ? r->size - used : 0;
}

// Copies raw bytes in the machine's own byte order. If fewer than sizeof(T) are left, only the
// leading bytes of the destination change and the caller is not told, so preset the value where
// that matters.
template <typename T>
void ReadTyped(BinaryReader* r, T* d) {
  BinaryReaderReadBytes(r, d, sizeof(T), 1);
}

// Moves the bytes before the position into a larger block: the size doubles (a block of 0 bytes
// takes the needed length) until `needed` bytes fit. False, with nothing changed, when the heap has
// no room or the block would pass what the game's memory can hold.
bool Grow(BinaryReader* r, u32 used, u64 needed) {
  if (needed > 0x7FFFFFFFu) return false;
  // Doubling in 64 bits cannot wrap, and with the limit above the result still fits 32 bits. A
  // size of 64 with 200 needed goes to 128, then 256.
  u64 size = r->size != 0 ? r->size : needed;
  while (size < needed) size *= 2;
  void* block = QR_ALLOCATE_ALIGNED(static_cast<u32>(size), r->alignment, "Grow");
  if (block == nullptr) return false;
  // Only the bytes before the position are kept. The pending write runs past the old end, so it
  // overwrites all that followed the position.
  if (used != 0) memcpy(block, GuestPointer<void>(r->start), used);
  // The old block is freed only after the copy, and only if the reader owned it; a borrowed one
  // stays with its owner.
  if ((r->flags & kReaderOwnsBlock) != 0)
    FreeMemory(GetHeapManager_(), GuestPointer<void>(r->start));
  r->flags |= kReaderOwnsBlock;  // the new block is the reader's own
  r->start = GuestAddress(block);
  // Positions are absolute addresses, so the offset has to be applied to the new start.
  r->position = r->start + used;
  r->size = static_cast<u32>(size);
  return true;
}

}  // namespace

BinaryReader* CreateBinReader(BinaryReader* r, void* block, u32 size, u32 owns, u32 alignment) {
  r->table = qr::guest::kBinaryReaderMethods;
  r->alignment = static_cast<u16>(alignment);
  // The mask drops all bits but ownership, so a reader over a given block is never growable.
  r->flags = static_cast<u16>(owns & kReaderOwnsBlock);
  r->start = GuestAddress(block);
  r->position = r->start;
  r->size = size;
  return r;
}

BinaryReader* MemoryStream_ConstructFromFile(BinaryReader* r, const char* name, u32 extra) {
  r->table = qr::guest::kBinaryReaderMethods;
  r->alignment = 64;
  r->flags = kReaderOwnsBlock;
  // The reader is a valid empty one before the file is read into it.
  r->start = 0;
  r->position = 0;
  r->size = 0;
  ReadFileIntoBinaryReader(r, name, extra);
  return r;
}

BinaryReader* MemoryStream_ConstructAllocated(BinaryReader* r, u32 size, u32 growable,
                                              u32 alignment) {
  r->table = qr::guest::kBinaryReaderMethods;
  r->alignment = static_cast<u16>(alignment);
  r->flags = growable != 0 ? kReaderOwnsBlock | kReaderGrowable : kReaderOwnsBlock;
  void* block = QR_ALLOCATE_ALIGNED(size, alignment, "CreateGrowableBinReader");
  r->start = GuestAddress(block);
  r->position = r->start;
  // Without a block the size must be 0, so that reads and writes copy nothing. Otherwise the size
  // is that of the whole block from the outset, not the count of bytes written.
  r->size = block != nullptr ? size : 0;
  return r;
}

void DeleteBinaryReader(BinaryReader* r, u32 flags) {
  r->table = qr::guest::kBinaryReaderMethods;
  if ((r->flags & kReaderOwnsBlock) != 0) {
    FreeMemory(GetHeapManager_(), GuestPointer<void>(r->start));
    // Cleared so that no address of the freed block stays behind; a borrowed block leaves these
    // fields as they are.
    r->start = 0;
    r->position = 0;
    r->size = 0;
  }
  FUN_002b5ae0(r, flags);
}

// Answers the count copied, which may be short: 4 bytes asked for with 3 left gives 3. A position
// outside the block gives 0 and does not move. The last argument is ignored.
s32 BinaryReaderReadBytes(BinaryReader* r, void* destination, u32 length, u32) {
  const u32 left = BytesLeft(r);
  const u32 n = length < left ? length : left;
  if (n != 0) memcpy(destination, GuestPointer<void>(r->position), n);
  r->position += n;
  return static_cast<s32>(n);
}

void BinaryReaderMoveBackwards(BinaryReader* r, const void*, u32 length) { r->position -= length; }

s32 BinaryReaderWriteBlock(BinaryReader* r, const void* source, u32 length) {
  const u32 used = r->position - r->start;
  if (used > r->size) return 0;
  const u32 room = r->size - used;
  if (room < length) {
    // If growth is not allowed or fails, the write is cut to the room left. With a size of 16 and
    // the position at 10, a write of 10 stores 6; a growable reader needs 20, doubles to 32 and
    // stores all 10.
    const bool grown = (r->flags & kReaderGrowable) != 0 && Grow(r, used, u64{used} + length);
    if (!grown) length = room;
  }
  if (length != 0) memcpy(GuestPointer<void>(r->position), source, length);
  r->position += length;
  if (r->size < used + length) r->size = used + length;
  return static_cast<s32>(length);
}

void BinaryReaderSyncMemory(BinaryReader*) { Platform::Memory::Synchronise(); }
s32 BinaryReaderGetStatus(BinaryReader*) { return 0; }
u32 BinaryReaderGetBlockSize(BinaryReader* r) { return r->size; }
u32 BinaryReaderGetReadAmount(BinaryReader* r) { return r->position - r->start; }
s32 BinaryReaderGetEOF(BinaryReader* r) {
  // The comparison is >=, so a position moved beyond the end also counts as the end.
  return StreamGetReadAmount(AsStream(r)) >= r->size ? 1 : 0;
}
void BinaryReaderReturnToBeg(BinaryReader* r) { r->position = r->start; }
void BinaryReaderSetEOF(BinaryReader* r) { r->position = r->start + r->size; }
void BinaryReaderMovePositionBy(BinaryReader* r, s32 delta) {
  // A negative delta works through unsigned wrap-around: -4 is added as 0xFFFFFFFC, which moves
  // back 4.
  r->position += static_cast<u32>(delta);
}
void BinaryReaderSetPosition(BinaryReader* r, u32 offset) { r->position = r->start + offset; }

// These typed reads differ only in the width they copy and advance by.
void BinaryReaderReadByte(BinaryReader* r, u8* d) { ReadTyped(r, d); }
void BinaryReaderReadShort(BinaryReader* r, u16* d) { ReadTyped(r, d); }
void BinaryReaderReadLong(BinaryReader* r, u64* d) { ReadTyped(r, d); }
void BinaryReaderReadInt(BinaryReader* r, s32* d) { ReadTyped(r, d); }
void BinaryReaderReadChar(BinaryReader* r, s8* d) { ReadTyped(r, d); }
void BinaryReaderReadUShort(BinaryReader* r, u16* d) { ReadTyped(r, d); }
void BinaryReaderReadULong(BinaryReader* r, u64* d) { ReadTyped(r, d); }
void BinaryReaderReadUInt(BinaryReader* r, u32* d) { ReadTyped(r, d); }
void BinaryReaderReadOtherByte(BinaryReader* r, u8* d) { ReadTyped(r, d); }
void BinaryReaderReadFloat(BinaryReader* r, f32* d) { ReadTyped(r, d); }

namespace {
const ClassTableSlot kBinaryReaderSlots[] = {
    QR_SLOT_METHOD(stream_slot::kDestroy, 0, &DeleteBinaryReader),
    QR_SLOT_METHOD(stream_slot::kReadBytesIntoMemory, 0, &BinaryReaderReadBytes),
    QR_SLOT_METHOD(stream_slot::kMoveBackwards, 0, &BinaryReaderMoveBackwards),
    QR_SLOT_METHOD(stream_slot::kWriteBlock, 0, &BinaryReaderWriteBlock),
    QR_SLOT_METHOD(stream_slot::kSyncMemory, 0, &BinaryReaderSyncMemory),
    QR_SLOT_METHOD(stream_slot::kGetStatus, 0, &BinaryReaderGetStatus),
    QR_SLOT_METHOD(stream_slot::kGetBlockSize, 0, &BinaryReaderGetBlockSize),
    QR_SLOT_METHOD(stream_slot::kGetReadAmount, 0, &BinaryReaderGetReadAmount),
    QR_SLOT_METHOD(stream_slot::kGetEOF, 0, &BinaryReaderGetEOF),
    QR_SLOT_METHOD(stream_slot::kReturnToBeg, 0, &BinaryReaderReturnToBeg),
    QR_SLOT_METHOD(stream_slot::kSetEOF, 0, &BinaryReaderSetEOF),
    QR_SLOT_METHOD(stream_slot::kMovePositionBy, 0, &BinaryReaderMovePositionBy),
    QR_SLOT_METHOD(stream_slot::kSetPosition, 0, &BinaryReaderSetPosition),
    QR_SLOT_METHOD(stream_slot::kReadByte, 0, &BinaryReaderReadByte),
    QR_SLOT_METHOD(stream_slot::kReadShort, 0, &BinaryReaderReadShort),
    QR_SLOT_METHOD(stream_slot::kReadLong, 0, &BinaryReaderReadLong),
    QR_SLOT_METHOD(stream_slot::kReadInt, 0, &BinaryReaderReadInt),
    QR_SLOT_METHOD(stream_slot::kReadChar, 0, &BinaryReaderReadChar),
    QR_SLOT_METHOD(stream_slot::kReadUShort, 0, &BinaryReaderReadUShort),
    QR_SLOT_METHOD(stream_slot::kReadULong, 0, &BinaryReaderReadULong),
    QR_SLOT_METHOD(stream_slot::kReadUInt, 0, &BinaryReaderReadUInt),
    QR_SLOT_METHOD(stream_slot::kReadOtherByte, 0, &BinaryReaderReadOtherByte),
    QR_SLOT_METHOD(stream_slot::kReadFloat, 0, &BinaryReaderReadFloat),
    QR_STREAM_TYPED_WRITE_SLOTS,
};
}  // namespace
// The address given here is the one that the constructors and the destructor store in `table`, so
// they must change together.
QR_CLASS_TABLE(BinaryReader, qr::guest::kBinaryReaderMethods, kBinaryReaderSlots);

QR_RETAIL_PORT(0x002B63D8, MemoryStream_ConstructFromFile);
QR_RETAIL_PORT(0x002B6468, MemoryStream_ConstructAllocated);
