// The streaming tests' own import: the host's link-ahead walks between steps of the level on the
// test disc. Linked into every program of the test module's group.
#include "tests/game/streaming/host/streaming_imports.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "game/loading/chunk_layout.h"
#include "hle/disc/link_ahead.h"
#include "hle/module/guest_memory.h"

namespace {
uint64_t g_boundary = 0;
}  // namespace

void streaming_test::ResetLinkAheadBoundary() { g_boundary = 0; }

// The host's two boundary walks over the streaming records (the link-ahead and the chunk-loader
// log); answers the names of the focus loader's links as the host reads them, joined by ";".
extern "C" uint32_t Z_envZ_kit_link_ahead_names(struct Z_env_instance_t*, uint32_t out, uint32_t room) {
  g_boundary += 1;
  qr::link_ahead::Step(g_boundary);
  qr::link_ahead::ChunkLogStep(g_boundary);
  const auto word = [](uint32_t address) {
    const uint8_t* p = qr::GuestRange(address, 4);
    return p != nullptr ? orvo::bytes::Load32(p) : 0u;
  };
  std::string names;
  const uint32_t manager = word(qr::guest::kChunkLoadingManager);
  const uint32_t focus = manager != 0 ? word(manager + chunk_layout::kManagerFocusLoader) : 0;
  uint32_t link = focus != 0 ? word(focus + chunk_layout::kLoaderLinks) : 0;
  for (int i = 0; i < qr::link_ahead::kMaxLinks && link != 0; ++i) {
    names += qr::link_ahead::RdString(link + chunk_layout::kLinkNameText) + ";";
    link = word(link + chunk_layout::kLinkNext);
  }
  uint8_t* dst = qr::GuestRange(out, room);
  if (dst == nullptr || room == 0) return 0;
  const uint32_t n = uint32_t(names.size()) < room - 1 ? uint32_t(names.size()) : room - 1;
  std::memcpy(dst, names.data(), n);
  dst[n] = 0;
  return n;
}

