// BinaryReader: the Stream over a block of guest memory (20 bytes, class table
// BinaryReader_Methods). Files and sections are read whole into memory and parsed through one.
// The block's bytes come from discs and mods: no read copies from past start + size (a read over
// the end copies what is left, leaves the rest of its destination as it was and stops at the end),
// and no write lands outside the block. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/stream.h"

inline constexpr u16 kReaderOwnsBlock = 1;  // the reader frees its block
inline constexpr u16 kReaderGrowable = 2;   // writes may grow the block

struct BinaryReader {
  u32 table;
  u16 alignment;  // of the blocks the reader allocates itself (64, or 1)
  u16 flags;      // kReaderOwnsBlock, kReaderGrowable
  u32 start;      // guest address of the block
  u32 position;   // guest address of the next byte
  u32 size;       // bytes in the block
};
static_assert(offsetof(BinaryReader, alignment) == 4);
static_assert(offsetof(BinaryReader, flags) == 6);
static_assert(offsetof(BinaryReader, start) == 8);
static_assert(offsetof(BinaryReader, position) == 12);
static_assert(offsetof(BinaryReader, size) == 16);
static_assert(sizeof(BinaryReader) == 20);

inline Stream* AsStream(BinaryReader* r) { return reinterpret_cast<Stream*>(r); }

// A reader over `size` bytes at `block`, at its start; it owns the block when bit 0 of `owns` is
// set.
BinaryReader* CreateBinReader(BinaryReader* r, void* block, u32 size, u32 owns, u32 alignment);
// An owning reader over the whole named file (read through reader storage 1's stream file) with
// `extra` more bytes, a 0 byte after the data when extra bytes were asked for.
BinaryReader* MemoryStream_ConstructFromFile(BinaryReader* r, const char* name, u32 extra);
// A reader over a fresh block of `size` bytes with the alignment (size 0 when the heap has no
// room); growable on writes when `growable` is non-zero.
BinaryReader* MemoryStream_ConstructAllocated(BinaryReader* r, u32 size, u32 growable,
                                              u32 alignment);
// Frees an owned block (start, position and size 0), then the Stream destructor; bit 0 of `flags`
// frees the reader too.
void DeleteBinaryReader(BinaryReader* r, u32 flags);

// The operations (table entries 2 to 23).
s32 BinaryReaderReadBytes(BinaryReader* r, void* destination, u32 length, u32 fail_at_end);
void BinaryReaderMoveBackwards(BinaryReader* r, const void* source, u32 length);
// Writes at the position and advances. A block without the growable bit takes what fits; a
// growable one doubles (a block of 0 bytes first takes the length needed) until the write fits,
// keeping the bytes before the position. A position outside the block writes nothing. Answers the
// count written.
s32 BinaryReaderWriteBlock(BinaryReader* r, const void* source, u32 length);
void BinaryReaderSyncMemory(BinaryReader* r);
s32 BinaryReaderGetStatus(BinaryReader* r);
u32 BinaryReaderGetBlockSize(BinaryReader* r);
u32 BinaryReaderGetReadAmount(BinaryReader* r);
s32 BinaryReaderGetEOF(BinaryReader* r);
void BinaryReaderReturnToBeg(BinaryReader* r);
void BinaryReaderSetEOF(BinaryReader* r);
void BinaryReaderMovePositionBy(BinaryReader* r, s32 delta);
void BinaryReaderSetPosition(BinaryReader* r, u32 offset);
void BinaryReaderReadByte(BinaryReader* r, u8* d);
void BinaryReaderReadShort(BinaryReader* r, u16* d);
void BinaryReaderReadLong(BinaryReader* r, u64* d);
void BinaryReaderReadInt(BinaryReader* r, s32* d);
void BinaryReaderReadChar(BinaryReader* r, s8* d);
void BinaryReaderReadUShort(BinaryReader* r, u16* d);
void BinaryReaderReadULong(BinaryReader* r, u64* d);
void BinaryReaderReadUInt(BinaryReader* r, u32* d);
void BinaryReaderReadOtherByte(BinaryReader* r, u8* d);
void BinaryReaderReadFloat(BinaryReader* r, f32* d);
