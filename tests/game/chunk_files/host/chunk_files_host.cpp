// Host side of the chunk-file tests: the test disc with a chunk's scenery and resource files and a
// level's default resource file, bound to the product's disc service, file calls and stream service.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/chunk_files/chunk_files.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

std::string Bytes(uint32_t (*build)(uint8_t*, uint32_t)) {
  std::vector<uint8_t> file(chunk_files_test::kFileRoom);
  const uint32_t size = build(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_LE(size, file.size());
  return std::string(reinterpret_cast<const char*>(file.data()), size);
}

void UseChunkDisc() {
  const std::string room = Bytes([](uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kRoomObject); });
  const std::string defaults =
      Bytes([](uint8_t* b, uint32_t n) { return chunk_files_test::BuildRm2(b, n, chunk_files_test::kDefaultObject); });
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"LEVEL/ROOM.SM2", Bytes(chunk_files_test::BuildSm2)},
                                    {"LEVEL/ROOM.RM2", room},
                                    {"LEVEL/DEFAULT.RM2", defaults}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kXorriso, &error))
      << error;
}

}  // namespace

QR_MODULE_SETUP("ChunkFileLoading") { UseChunkDisc(); }
QR_MODULE_SETUP("DefaultResourceSet") { UseChunkDisc(); }
