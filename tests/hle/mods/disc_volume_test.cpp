#include "hle/mods/disc_volume.h"

#include <gtest/gtest.h>

#include "hle/mods/region_files.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::mods {
namespace {

TEST(DiscVolume, PlainWithoutLayersOverlayWithRegionFiles) {
  fixtures::TempDir dir;
  fixtures::IsoWriter iso;
  iso.AddFile("ZORBI6/ZORBI.BH", "index");
  const std::string image = dir / "disc.iso";
  ASSERT_TRUE(iso.Write(image));

  SetRegionFiles("", {});
  auto plain = MakeDiscVolume();
  EXPECT_EQ(dynamic_cast<orvo::app::DiscOverlay*>(plain.get()), nullptr);

  SetRegionFiles("region:SLUS-20000",
                 {{"ZORBI6/ZORBI.BH", [](const std::vector<uint8_t>& below, std::vector<uint8_t>* out, std::string*) {
                     out->assign(below.rbegin(), below.rend());
                     return true;
                   }}});
  auto volume = MakeDiscVolume();
  auto* overlay = dynamic_cast<orvo::app::DiscOverlay*>(volume.get());
  ASSERT_NE(overlay, nullptr);
  testing::internal::CaptureStderr();
  std::string error;
  ASSERT_TRUE(volume->Open(image, &error)) << error;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[quillrun] mods: disc ZORBI6/ZORBI.BH: computed"), std::string::npos) << log;
  EXPECT_NE(log.find("disc overlay region:SLUS-20000: 1 file(s)"), std::string::npos) << log;
  orvo::app::IsoFs::Entry e;
  ASSERT_TRUE(volume->Find("ZORBI6/ZORBI.BH", &e));
  std::string bytes(e.size, '\0');
  volume->ReadBytes(uint64_t{e.sector} * 2048, e.size, bytes.data());
  EXPECT_EQ(bytes, "xedni");
  SetRegionFiles("", {});
}

}  // namespace
}  // namespace qr::mods
