// The level of the streaming test disc, built alike on the host (files of the disc) and in module
// code: chunks A and B, each a scenery file (a scenery tree of one cell and the links) and a
// resource file; A's scenery links to B through one hull (the box from (10, 0, 0) to (20, 4, 4))
// along a keeping link, B's links back to A without hulls.
#pragma once

#include <stdint.h>

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/link_bytes.h"
#include "tests/game/chunk_files/chunk_files.h"

namespace streaming_test {

inline constexpr const char* kChunkA = "cdrom0:\\level\\a";
inline constexpr const char* kChunkB = "cdrom0:\\LEVEL\\B";  // as A's link names it
inline constexpr float kHullLo[3] = {10.0f, 0.0f, 0.0f};
inline constexpr float kHullHi[3] = {20.0f, 4.0f, 4.0f};
inline constexpr uint32_t kFileRoom = 0x4000;

inline constexpr float kSceneryLo = -8.0f, kSceneryHi = 32.0f;
inline constexpr uint32_t kSceneryDepthLimit = 4;
inline constexpr uint32_t kSceneryBytes = 137;

// A scenery section of one root cell: the header (flags 0, no name, word 1, the root's record
// type, byte 0), then the root record (its depth limit; a cell without meshes whose box runs from
// kSceneryLo to kSceneryHi on every axis, light mask 0; no children). kSceneryBytes bytes.
inline uint32_t BuildRootScenery(uint8_t* out) {
  uint32_t n = 0;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out[n++] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto vec = [&](float v, float w) {
    for (int i = 0; i < 3; ++i) word(__builtin_bit_cast(uint32_t, v));
    word(__builtin_bit_cast(uint32_t, w));
  };
  word(0);       // flags
  word(0);       // name bytes
  word(1);
  word(0x160A);  // the root's record type
  out[n++] = 0;
  word(kSceneryDepthLimit);
  word(3);  // no meshes
  vec(0.0f, 0.0f);  // the box block: sphere, minimum, maximum, half extents
  vec(kSceneryLo, 1.0f);
  vec(kSceneryHi, 1.0f);
  vec(0.0f, 0.0f);
  for (int i = 0; i < 4; ++i) word(0);  // light mask
  for (int i = 0; i < 8; ++i) word(0);  // child types: none
  return n;
}

// A scenery file of its scenery (one root cell) and its links (one link to `to`, with the hull when
// asked).
inline uint32_t BuildSm2(uint8_t* buffer, uint32_t capacity, const char* to, bool hull) {
  qr::fixtures::ChunkLinksWriter links;
  const auto view = qr::fixtures::LinkViewBytes(qr::fixtures::kLinkViewKeeping);
  links.Count(1).Link(hull ? qr::fixtures::kLinkHasHulls : 0, to, view.data(), view.size());
  if (hull) {
    const auto box = qr::fixtures::BoxHullBytes(kHullLo, kHullHi);
    links.Hull(0, box.data(), box.size());
  }
  qr::fixtures::ChunkFileWriter f(buffer, capacity);
  f.Begin(2);
  uint8_t scenery[kSceneryBytes];
  f.SubSection(0, qr::fixtures::kSm2Scenery, scenery, BuildRootScenery(scenery));
  f.SubSection(1, qr::fixtures::kSm2Links, links.data(), links.size());
  return f.size();
}

inline uint32_t BuildSm2A(uint8_t* b, uint32_t n) { return BuildSm2(b, n, kChunkB, true); }
inline uint32_t BuildSm2B(uint8_t* b, uint32_t n) { return BuildSm2(b, n, kChunkA, false); }
inline uint32_t BuildRm2A(uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kRoomObject); }
inline uint32_t BuildRm2B(uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kDefaultObject); }

}  // namespace streaming_test
