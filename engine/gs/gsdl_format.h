// Small pure functions around the GS draw list: the 64-bit content hashes attached to uploads and
// draw records (so snapshots and diagnostics can tell identical contents apart), the box of a
// vertex run, a 32-bit handler identifier, and the header check and record size of a draw-list
// file. Words are read as 8-byte little-endian values; arithmetic is modulo 2^64.
// No reader or writer of draw-list files exists; the header check and record size belong to the
// format. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gs/draw_ir.h"

namespace orvo::gs {

struct GsdlFileHeader {
  uint32_t magic = 0;        // 0x524C4432: the bytes "2DLR" in file order
  uint32_t version = 0;      // 1 or 2
};

struct GsdlFormat {
  static constexpr uint64_t kBasis = 0x14650FB0739D0383ull;
  static constexpr uint64_t kPrime = 0x100000001B3ull;
  static constexpr uint32_t kMagic = 0x524C4432u;
  // Inputs up to this size are hashed whole by Fnv1aSampled.
  static constexpr size_t kSampledWhole = 16384;
  static constexpr size_t kSampledEdge = 4096;

  // Byte-wise FNV-1a from kBasis.
  static uint64_t Fnv1a(const void* data, size_t length);
  // Word-wise: h = length ^ kBasis, each whole 8-byte word, then each remaining byte.
  static uint64_t Fnv1aFast(const void* data, size_t length);
  // Fnv1aFast up to kSampledWhole bytes; longer inputs hash only their first and last 4 KiB and
  // their length, which bounds the cost for large uploads.
  static uint64_t Fnv1aSampled(const void* data, size_t length);
  // Depends on every hashed vertex field and on their order; four independent lanes. 0 for none.
  static uint64_t VertexHash(const VertexRec* vertices, size_t count);
  // min x, y, z then max x, y, z of the positions; six zeros for an empty run.
  static void Bbox(const VertexRec* vertices, size_t count, float out[6]);
  // 32-bit FNV-1a of the text (null hashes as empty); a result of 0 becomes 1.
  static uint32_t HandlerId(const char* text);
  static bool ValidateHeader(const GsdlFileHeader& header);
  // 188 bytes for version 1 and below, 220 for version 2 and above.
  static uint32_t DrawRecSize(uint32_t version);
};

}  // namespace orvo::gs
