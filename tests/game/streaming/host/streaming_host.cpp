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

// ---- the level on the test disc ----

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hle/stream/stream_imports.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/streaming/host/streaming_imports.h"
#include "tests/game/streaming/level_files.h"

namespace {

std::string Bytes(uint32_t (*build)(uint8_t*, uint32_t)) {
  std::vector<uint8_t> file(streaming_test::kFileRoom);
  const uint32_t size = build(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_LE(size, file.size());
  return std::string(reinterpret_cast<const char*>(file.data()), size);
}

}  // namespace

QR_MODULE_SETUP("LevelStreaming") {
  streaming_test::ResetLinkAheadBoundary();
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
