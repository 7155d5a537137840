// Host side of the loading tests: the test disc, bound to the product's disc service, file calls
// and stream service, in the landing each suite names.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

using qr::testkit::DiscFile;
using qr::testkit::ImageMaker;
using qr::testkit::StreamLanding;

constexpr uint32_t kStreamBytes = 0x28000;  // tests/game/loading/loading_test.h
constexpr uint32_t kShortBytes = 10;

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// A music header: count, a word, then `entries` 20-byte entries whose first word is 0xE0 + index.
std::string MusicHeader(uint32_t count, uint32_t entries) {
  std::string out = Words({count, 0x12345678u});
  for (uint32_t i = 0; i < entries; ++i) out += Words({0xE0 + i, 0, 0, 0, 0});
  return out;
}

std::vector<DiscFile> TestFiles() {
  return {
      {"DATA/STREAM.BIN", qr::testkit::PatternBytes(kStreamBytes, 1)},
      {"DATA/SHORT.BIN", qr::testkit::PatternBytes(kShortBytes, 3)},
      {"MUSIC/SONG.MH", MusicHeader(3, 3)},
      {"MUSIC/SONG.MB", qr::testkit::PatternBytes(4096, 5)},
      {"MUSIC/BRAG.MH", MusicHeader(1000, 2)},
      {"MUSIC/BRAG.MB", qr::testkit::PatternBytes(100, 6)},
      {"MUSIC/EMPTY.MH", MusicHeader(0, 0)},
  };
}

void Use(StreamLanding landing, ImageMaker maker = ImageMaker::kIsoWriter, const qr::testkit::DiscOptions& options = {}) {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(TestFiles(), landing, maker, &error, options)) << error;
}

}  // namespace

QR_MODULE_SETUP("FileStream") { Use(StreamLanding::kDriveModel); }
QR_MODULE_SETUP("FileStreamCutImage") { Use(StreamLanding::kDriveModel, ImageMaker::kIsoWriter, {"DATA/STREAM.BIN"}); }
QR_MODULE_SETUP("StreamService") { Use(StreamLanding::kDriveModel); }
QR_MODULE_SETUP("CacheDrive") { Use(StreamLanding::kDriveModel); }
QR_MODULE_SETUP("CacheFixedStep") { Use(StreamLanding::kDriveModel); }
QR_MODULE_SETUP("CacheInstant") { Use(StreamLanding::kInstant); }
QR_MODULE_SETUP("CacheXorriso") { Use(StreamLanding::kDriveModel, ImageMaker::kXorriso); }
QR_MODULE_SETUP("MusicBank") { Use(StreamLanding::kDriveModel); }
