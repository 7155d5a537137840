/*
 * Reduces byte ranges, vertex runs and text to hashes, and works out vertex boxes and file header
 * facts. The word-wise hashes repeat one step, xor with a word and multiply by kPrime, and differ
 * in their seeds and in how they fold lanes together. No state is kept, and changing a constant or
 * the order of steps changes the results.
 */
#include "engine/gs/gsdl_format.h"

#include <cstring>

#include "engine/hash/fnv1a.h"

namespace orvo::gs {
namespace {

constexpr uint64_t kP = GsdlFormat::kPrime;
constexpr uint64_t kSampledLaneBasis = 0x14650FB0739D1383ull;

uint64_t Word(const uint8_t* p) {
  uint64_t w = 0;
  // Starting at p[7] leaves p[0] in the low byte whatever the host's byte order, and p needs no
  // alignment.
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

uint64_t Words(const uint8_t* p, size_t words, uint64_t h) {
  for (size_t i = 0; i < words; ++i) h = (h ^ Word(p + 8 * i)) * kP;
  return h;
}

}  // namespace

uint64_t GsdlFormat::Fnv1a(const void* data, size_t length) {
  return hash::Fnv1a64(data, length, kBasis);
}

uint64_t GsdlFormat::Fnv1aFast(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const size_t whole = length / 8;
  // Length 20 gives two words here, then bytes 16 to 19 one at a time.
  uint64_t h = Words(p, whole, uint64_t(length) ^ kBasis);
  return hash::Fnv1a64(p + whole * 8, length - whole * 8, h);
}

uint64_t GsdlFormat::Fnv1aSampled(const void* data, size_t length) {
  if (length <= kSampledWhole) return Fnv1aFast(data, length);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Above 16384 bytes the two 4096-byte edges cannot overlap; bytes between them do not affect the
  // result.
  const uint64_t a = Words(p, kSampledEdge / 8, kSampledLaneBasis);
  const uint64_t b = Words(p + length - kSampledEdge, kSampledEdge / 8, kSampledLaneBasis);
  return b ^ (kP * (a ^ (kP * ((uint64_t(length) * kP) ^ kBasis))));
}

uint64_t GsdlFormat::VertexHash(const VertexRec* vertices, size_t count) {
  if (count == 0 || vertices == nullptr) return 0;
  uint64_t a = uint64_t(count) ^ kBasis;
  uint64_t bl = 0xAF63BD4C8601B7DFull;
  uint64_t c = 0xCBF29CE484222325ull;
  uint64_t d = kP;
  uint64_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t bytes[32];
    std::memcpy(bytes, &vertices[i], sizeof bytes);
    // Fog fills bits 0 to 7 and a non-zero kick sets bit 8: fog 255 with kick 3 gives 511.
    const uint64_t f = uint64_t(vertices[i].fog) + 256u * (vertices[i].kick != 0);
    // x outlives the loop because the final fold uses this value from before the multiply.
    x = Word(bytes) ^ a;
    a = x * kP;
    bl = (Word(bytes + 8) ^ bl) * kP;
    c = (Word(bytes + 16) ^ c) * kP;
    d = (Word(bytes + 24) ^ d ^ (f * 0x9E3779B97F4A7C15ull)) * kP;
  }
  return d ^ (kP * (c ^ (kP * (bl ^ (x * 0x366000002E329ull)))));
}

void GsdlFormat::Bbox(const VertexRec* vertices, size_t count, float out[6]) {
  if (count == 0 || vertices == nullptr) {
    for (int i = 0; i < 6; ++i) out[i] = 0;
    return;
  }
  float lo[3] = {1e30f, 1e30f, 1e30f};
  float hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < count; ++i) {
    const float p[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      // A NaN coordinate fails both comparisons and leaves the box unchanged.
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  for (int k = 0; k < 3; ++k) out[k] = lo[k], out[3 + k] = hi[k];
}

uint32_t GsdlFormat::HandlerId(const char* text) {
  const uint32_t h = text ? hash::Fnv1a32(text, std::strlen(text), hash::kFnv1a32Basis)
                          : hash::kFnv1a32Basis;
  return h == 0 ? 1 : h;
}

bool GsdlFormat::ValidateHeader(const GsdlFileHeader& header) {
  return header.magic == kMagic && (header.version == 1 || header.version == 2);
}

// Version 3 answers 220 here although ValidateHeader refuses it.
uint32_t GsdlFormat::DrawRecSize(uint32_t version) { return version <= 1 ? 188 : 220; }

}  // namespace orvo::gs
