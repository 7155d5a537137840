// The level of the streaming test disc, built alike on the host (files of the disc) and in module
// code: chunks A and B, each a scenery file and a resource file; A's scenery links to B through
// one hull (the box from (10, 0, 0) to (20, 4, 4)) along a keeping link, B's links back to A
// without hulls.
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

// A scenery file whose only sub-section is its links (one link to `to`, with the hull when asked).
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
  f.EmptySubSection(0, qr::fixtures::kSm2Scenery);
  f.SubSection(1, qr::fixtures::kSm2Links, links.data(), links.size());
  return f.size();
}

inline uint32_t BuildSm2A(uint8_t* b, uint32_t n) { return BuildSm2(b, n, kChunkB, true); }
inline uint32_t BuildSm2B(uint8_t* b, uint32_t n) { return BuildSm2(b, n, kChunkA, false); }
inline uint32_t BuildRm2A(uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kRoomObject); }
inline uint32_t BuildRm2B(uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kDefaultObject); }

}  // namespace streaming_test
