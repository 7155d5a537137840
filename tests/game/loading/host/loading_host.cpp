// Host side of the loading tests: the test disc, bound to the product's disc service, file calls
// and stream service, in the landing each suite names.
#include <gtest/gtest.h>

#include <cstring>

#include "game/guest_map.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/loading/packages.h"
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

// The section containers, an archive pair holding the nested package (and a file of mixed-case
// name), and a few plain files of the load queue's tests.
namespace {

std::string Package(loading_test::Package p) {
  std::string bytes(loading_test::kPackageRoom, '\0');
  bytes.resize(loading_test::BuildPackage(p, reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size())));
  return bytes;
}

std::vector<DiscFile> SectionFiles() {
  using loading_test::Package;
  std::vector<DiscFile> files = TestFiles();
  files.push_back({"PACK/EXAMPLE.BIN", ::Package(Package::kExample)});
  files.push_back({"PACK/NESTED.BIN", ::Package(Package::kNested)});
  files.push_back({"PACK/WIDE.BIN", ::Package(Package::kWideKind)});
  files.push_back({"PACK/BIG.BIN", ::Package(Package::kBigKind)});
  files.push_back({"PACK/CUT.BIN", ::Package(Package::kCut)});
  files.push_back({"PACK/HUGE.BIN", ::Package(Package::kHugeTable)});
  files.push_back({"PACK/SOUND2.BIN", ::Package(Package::kSound2)});
  files.push_back({"PACK/SOUND1.BIN", ::Package(Package::kSound1)});
  files.push_back({"PACK/SHORT.BIN", ::Package(Package::kShortHeader)});
  files.push_back({"DATA/CLAMP.BIN", qr::testkit::PatternBytes(500, 4)});
  files.push_back({"SOUND/BANK.BIN", qr::testkit::PatternBytes(0x1000, 8)});
  std::string index;
  std::string data;
  qr::fixtures::BuildArchive({{"OTHER.BIN", qr::testkit::PatternBytes(300, 2)},
                              {"PACK\\NESTED.BIN", ::Package(Package::kNested)},
                              {"Mixed\\Case.bin", qr::testkit::PatternBytes(40, 6)}},
                             &index, &data);
  files.push_back({"ZORBI6/ZORBI.BH", index});
  files.push_back({"ZORBI6/ZORBI.BD", data});
  files.push_back({"ZORBI6/HALF.BH", index});     // an index without its data file
  files.push_back({"ZORBI6/NOINDEX.BD", data});  // a data file without its index
  // An index whose records run past its 1,000-byte data file: one by 1 byte, one of 2^31 bytes,
  // one whose end wraps round 2^32 to 6; the records between them fit.
  std::string past = Words({1});
  const auto record = [&past](const char* name, uint32_t offset, uint32_t size) {
    past += Words({uint32_t(std::strlen(name))}) + name + Words({offset, size});
  };
  record("FIRST.BIN", 0, 10);
  record("BYONE.BIN", 991, 10);
  record("MIDDLE.BIN", 10, 990);
  record("HALF4G.BIN", 0, 0x80000000u);
  record("WRAPS.BIN", 16, 0xFFFFFFF6u);
  record("LAST.BIN", 1000, 0);
  files.push_back({"ZORBI6/PAST.BH", past});
  files.push_back({"ZORBI6/PAST.BD", qr::testkit::PatternBytes(1000, 3)});
  return files;
}

void UseSections(StreamLanding landing, ImageMaker maker = ImageMaker::kIsoWriter) {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(SectionFiles(), landing, maker, &error)) << error;
}

// What the archive code reads of the game's data: the casing table (bit 1 upper case, bit 2 lower
// case) and the resource files' extension.
void WriteLoadingData(qr::testkit::GuestImage& image) {
  qr::testkit::WriteCasingTable(image);
  image.String(0x002E0400u, ".rm2").U32(qr::guest::kResourceFileExtension, 0x002E0400u);
}

}  // namespace

QR_MODULE_SETUP("Sections") {
  UseSections(StreamLanding::kDriveModel);
  WriteLoadingData(run.image);
}
QR_MODULE_SETUP("SectionsInstant") {
  UseSections(StreamLanding::kInstant);
  WriteLoadingData(run.image);
}
QR_MODULE_SETUP("LoadQueue") {
  UseSections(StreamLanding::kDriveModel);
  WriteLoadingData(run.image);
}
QR_MODULE_SETUP("Archive") { WriteLoadingData(run.image); }
QR_MODULE_SETUP("ArchiveDisc") {
  UseSections(StreamLanding::kDriveModel, ImageMaker::kXorriso);
  WriteLoadingData(run.image);
}
QR_MODULE_SETUP("SoundSections") {
  UseSections(StreamLanding::kDriveModel);
  WriteLoadingData(run.image);
}
