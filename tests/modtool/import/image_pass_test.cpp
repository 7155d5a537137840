// The one read of an image: its whole digest and each file's SHA-256 equal those of the bytes read
// on their own, for plain and raw sectors; extents past the image or overlapping an earlier one
// get no digest.
#include "modtool/import/image_pass.h"

#include <gtest/gtest.h>

#include "engine/hash/sha256.h"
#include "modtool/formats/digests.h"
#include "modtool/import/disc_view.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::detail {
namespace {

using fixtures::IsoSectors;
using fixtures::TempDir;

// The pass gets the image's sector layout from the already opened disc, and its digests are
// checked against a second, separate read: the whole file from the file system, each disc file
// through the disc view.
TEST(ImagePass, DigestsOfTheWholeAndOfEveryFile) {
  struct Case {
    const char* label;
    IsoSectors sectors;
    ImagePassRequest::Whole whole;
  } cases[] = {{"2048, SHA-1", IsoSectors::k2048, ImagePassRequest::kSha1},
               {"mode 1, SHA-256", IsoSectors::kRawMode1, ImagePassRequest::kSha256},
               {"mode 2, no whole", IsoSectors::kRawMode2, ImagePassRequest::kNone}};
  for (const Case& c : cases) {
    TempDir dir;
    fixtures::ModDisc m;
    m.files["BIG/LARGE.DAT"] = fixtures::Noise(9u << 20, 5);  // spans pieces
    // An empty file must still get the digest of zero bytes, because an empty string in the result
    // marks an extent that was not hashed.
    m.files["EMPTY.BIN"] = "";
    ASSERT_TRUE(m.Write(dir / "disc.iso", c.sectors));
    Disc disc;
    std::string error;
    ASSERT_TRUE(disc.Open(dir / "disc.iso", &error)) << error;
    ImagePassRequest request;
    request.whole = c.whole;
    request.sector_bytes = disc.reader().SectorSize();
    request.data_offset = disc.reader().DataOffset();
    // Extents count user data at 2048 bytes a sector, even when the image stores raw sectors: a
    // file at sector 300 starts at 614400 in all three cases.
    for (const DiscFile& f : disc.files()) request.extents.push_back({uint64_t{f.sector} * 2048, f.size});
    const size_t files = request.extents.size();
    request.extents.push_back({request.extents[0].start + 1, 10});     // inside an earlier one
    // The first byte after the volume's last sector, so even a one-byte extent does not fit.
    request.extents.push_back({uint64_t{disc.reader().VolumeSectors()} * 2048, 1});  // past the end
    ImagePassResult result;
    ASSERT_TRUE(ImagePass(dir / "disc.iso", request, nullptr, &result, &error)) << c.label;
    const std::string image = testing::Get(dir / "disc.iso");
    // The count covers the image file as stored, raw sector framing included, and does not shrink
    // when no whole digest is asked for.
    EXPECT_EQ(result.bytes_read, image.size()) << c.label;
    if (c.whole == ImagePassRequest::kSha1) {
      Sha1 sha;
      sha.Reset();
      sha.Update(image.data(), image.size());
      EXPECT_EQ(result.whole, sha.HexDigest()) << c.label;
    } else if (c.whole == ImagePassRequest::kSha256) {
      EXPECT_EQ(result.whole, orvo::hash::Sha256::HexOf(image.data(), image.size())) << c.label;
    } else {
      EXPECT_EQ(result.whole, "") << c.label;
    }
    // Skipped extents keep their place in the result, which is what lets index i stand for the
    // same file on both sides.
    ASSERT_EQ(result.extents.size(), files + 2);
    for (size_t i = 0; i < files; ++i) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(disc.ReadFile(disc.files()[i], &bytes));
      EXPECT_EQ(result.extents[i], orvo::hash::Sha256::HexOf(bytes.data(), bytes.size()))
          << c.label << " " << disc.files()[i].path;
    }
    EXPECT_EQ(result.extents[files], "") << c.label;
    EXPECT_EQ(result.extents[files + 1], "") << c.label;
  }
}

TEST(ImagePass, StopsAndFailsInWords) {
  TempDir dir;
  testing::Put(dir / "f.bin", fixtures::Noise(5u << 20, 1));
  Progress progress;
  // Cancel answers yes from the first call, so the pass has to give up with the plain word that
  // callers later turn into a sentence.
  progress.cancel = [] { return true; };
  Plan plan(progress, {{"", 1.0}});
  ImagePassRequest request;
  request.whole = ImagePassRequest::kSha256;
  ImagePassResult result;
  std::string error;
  EXPECT_FALSE(ImagePass(dir / "f.bin", request, &plan, &result, &error));
  EXPECT_EQ(error, "stopped");
  EXPECT_FALSE(ImagePass(dir / "none.bin", request, nullptr, &result, &error));
  EXPECT_EQ(error, "does not read");
}

}  // namespace
}  // namespace qr::modimport::detail
