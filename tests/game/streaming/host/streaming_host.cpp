// Host side of the streaming tests: the start-up values they read (tick factors, the casing
// table, the scenery and resource files' extensions).
#include "game/guest_map.h"
#include "hle/app/settings.h"
#include "hle/load/load_accounting.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/module_test.h"

// The sub-loader steps ask the host whether the loader's reads are in: its loading hook at the
// device's disc speed answers from the game's state (the test steers it) and the stream service.
QR_MODULE_SETUP("SubLoaderStep.Transitions") {
  qr::Settings settings = qr::GetSettings();
  settings.disc_speed_device = true;
  qr::PublishSettings(settings);
  qr::loading::Install();
}
QR_MODULE_CHECK("SubLoaderStep.Transitions") { qr::loading::testing::Reset(); }

QR_MODULE_SETUP("*") {
  qr::testkit::WriteGameData(run.image);
  qr::testkit::WriteCasingTable(run.image);
  run.image.String(0x002E0400u, ".SM2").U32(qr::guest::kSm2FileExtension, 0x002E0400u);
  run.image.String(0x002E0410u, ".RM2").U32(qr::guest::kResourceFileExtension, 0x002E0410u);
}

// ---- the level on the test disc, and the host's link-ahead between steps ----

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/loading/chunk_layout.h"
#include "hle/disc/link_ahead.h"
#include "hle/module/guest_memory.h"
#include "hle/stream/stream_imports.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/streaming/level_files.h"

namespace {

std::string Bytes(uint32_t (*build)(uint8_t*, uint32_t)) {
  std::vector<uint8_t> file(streaming_test::kFileRoom);
  const uint32_t size = build(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_LE(size, file.size());
  return std::string(reinterpret_cast<const char*>(file.data()), size);
}

uint64_t g_boundary = 0;

}  // namespace

// The host's two boundary walks over the streaming records (the link-ahead and the chunk-loader
// log); answers the names of the focus loader's links as the host reads them, joined by ";".
extern "C" uint32_t Z_envZ_kit_link_ahead_names(struct Z_env_instance_t*, uint32_t out, uint32_t room) {
  g_boundary += 1;
  qr::link_ahead::Step(g_boundary);
  qr::link_ahead::ChunkLogStep(g_boundary);
  const auto word = [](uint32_t address) {
    const uint8_t* p = qr::GuestRange(address, 4);
    return p != nullptr ? qr::rd32(p) : 0u;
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

QR_MODULE_SETUP("LevelStreaming") {
  g_boundary = 0;
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"LEVEL/A.SM2", Bytes(streaming_test::BuildSm2A)},
                                    {"LEVEL/A.RM2", Bytes(streaming_test::BuildRm2A)},
                                    {"LEVEL/B.SM2", Bytes(streaming_test::BuildSm2B)},
                                    {"LEVEL/B.RM2", Bytes(streaming_test::BuildRm2B)}},
                                   qr::testkit::StreamLanding::kDriveModel, qr::testkit::ImageMaker::kXorriso,
                                   &error))
      << error;
}

QR_MODULE_CHECK("LevelStreaming.ALevelOfTwoChunksStreamsInAndOut") {
  EXPECT_EQ(qr::StreamImportRefusals(), 0u);
}
