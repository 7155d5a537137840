/*
 * Lays mods and a region layer over a tiny disc image and checks what a reader of the volume gets,
 * which lines opening it prints and what the census row counts. The fixture writes mod folders,
 * scans them and switches them on; a volume is then made from that state and opened over the
 * image. Mods, region files and the clock's hooks are process-wide, so they have to be set before
 * the volume is made, and the fixture resets the region files and services around each test.
 */
#include "hle/mods/disc_volume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/region_files.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/mods/mods_fixture.h"

namespace qr::mods {
namespace {

using fixtures::ModFolder;

// The region layer's file: the index reversed.
RegionFile Reversed() {
  // A region file is a path and a function from the bytes below it to the new bytes. Reversing
  // shows the order of the layers: the disc's "index" becomes "xedni", but a mod's "modded" laid
  // first becomes "deddom".
  return {"ZORBI6/ZORBI.BH",
          [](const std::vector<uint8_t>& below, std::vector<uint8_t>* out, std::string*) {
            out->assign(below.rbegin(), below.rend());
            return true;
          }};
}

class DiscVolume : public ModsTest {
 protected:
  void SetUp() override {
    ModsTest::SetUp();
    Services::ResetForTest();
    SetRegionFiles("", {});
    fixtures::IsoWriter iso;
    iso.AddFile("ZORBI6/ZORBI.BH", "index");
    iso.AddFile("ZORBI6/LEVEL.BIN", "level bytes");
    image_ = dir_ / "disc.iso";
    ASSERT_TRUE(iso.Write(image_));
  }
  void TearDown() override {
    // The volume goes first, because its end still clears the census figures; the base fixture
    // goes last.
    volume_.reset();
    SetRegionFiles("", {});
    Services::ResetForTest();
    ModsTest::TearDown();
  }
  // Writes and scans the disc mods given, and switches them on.
  void Mods(const std::vector<ModFolder>& folders, bool on = true) {
    std::vector<std::string> ids;
    for (const ModFolder& f : folders) {
      ASSERT_TRUE(f.Write(mods_));
      ids.push_back(f.name);
    }
    // The scan's lines are dropped here so that they cannot mix with the text a test captures from
    // opening the volume.
    testing::internal::CaptureStderr();
    ScanFolder(mods_);
    testing::internal::GetCapturedStderr();
    // With on false the mods are known to the registry but none is switched on.
    if (on) Configure(ids);
  }
  // Makes and opens the volume; its lines.
  std::string Open() {
    // The new volume is made before the assignment destroys the old one, whose end clears the
    // census figures. Opening comes after both, so the figures read afterwards are the new
    // volume's.
    volume_ = MakeDiscVolume();
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_TRUE(volume_->Open(image_, &error)) << error;
    return testing::internal::GetCapturedStderr();
  }
  std::string Read(const std::string& path) {
    orvo::app::IsoFs::Entry e;
    // A marker rather than an empty string, so that a missing file cannot pass for an empty one.
    if (!volume_->Find(path, &e)) return "<missing>";
    std::string bytes(e.size, '\0');
    // Sectors hold 2048 bytes. The product is taken in 64 bits because sector 2097152 already
    // starts at 4 GiB, past what 32 bits can hold.
    volume_->ReadBytes(uint64_t{e.sector} * 2048, e.size, bytes.data());
    return bytes;
  }
  // Counts by name, so a hook registered twice shows up as 2.
  size_t CensusHooks() {
    size_t n = 0;
    for (const auto& hook : Services::Get().clock().hooks())
      n += hook.name == "mods census" ? 1 : 0;
    return n;
  }
  // The census hook's line at a boundary.
  std::string Census(uint64_t boundary) {
    testing::internal::CaptureStderr();
    // Calls the hook directly with the boundary wanted, without running the clock; when no such
    // hook is registered the result is empty.
    for (const auto& hook : Services::Get().clock().hooks())
      if (hook.name == "mods census") hook.fn(boundary);
    return testing::internal::GetCapturedStderr();
  }

  std::string image_;
  std::unique_ptr<orvo::app::IsoFs> volume_;
};

TEST_F(DiscVolume, NothingToLayIsAPlainVolumeThatSaysNothing) {
  Mods({ModFolder::Disc("off_mod", {{"ZORBI6/LEVEL.BIN", "x"}})}, false);
  volume_ = MakeDiscVolume();
  // A mod that is scanned but switched off must not bring in the overlay type at all.
  EXPECT_EQ(dynamic_cast<ModsVolume*>(volume_.get()), nullptr);
  testing::internal::CaptureStderr();
  std::string error;
  ASSERT_TRUE(volume_->Open(image_, &error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Read("ZORBI6/LEVEL.BIN"), "level bytes");
}

TEST_F(DiscVolume, OneCleanModIsOneLayerNamedByItsId) {
  SetDiscRegion("PAL");
  Mods({ModFolder::Disc("bright", {{"ZORBI6/LEVEL.BIN", "brighter level"}})});
  const std::string log = Open();
  ASSERT_NE(dynamic_cast<ModsVolume*>(volume_.get()), nullptr);
  EXPECT_NE(log.find("[quillrun] mods: disc ZORBI6/LEVEL.BIN: "), std::string::npos) << log;
  EXPECT_NE(log.find("[quillrun] mods: disc overlay over " + image_ +
                     ": layers bright, 1 files replaced or added ("),
            std::string::npos)
      << log;
  EXPECT_EQ(Read("ZORBI6/LEVEL.BIN"), "brighter level");
  EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"bright"}));
  // The row reads mods laid, files they changed, then reads. Only the first two are compared here,
  // as the third grows with each read.
  EXPECT_EQ(CensusRow().rfind("mods=1:1:", 0), 0u) << CensusRow();
  Read("ZORBI6/LEVEL.BIN");
  EXPECT_NE(CensusRow(), "mods=1:1:0");  // reads are counted live
  volume_.reset();
  EXPECT_EQ(CensusRow(), "mods=0:0:0");  // the volume's end clears the figures
}

TEST_F(DiscVolume, RegionLayerAloneAndAfterTheMods) {
  SetDiscRegion("NTSC-U");
  SetRegionFiles("region:NTSC-U", {Reversed()});
  std::string log = Open();
  EXPECT_NE(log.find("layers region:NTSC-U, 1 files"), std::string::npos) << log;
  EXPECT_EQ(Read("ZORBI6/ZORBI.BH"), "xedni");
  // The region layer has changed the index, yet it counts neither as a mod nor as a changed file.
  EXPECT_EQ(CensusRow(), "mods=0:0:0");

  // The mod's index comes first, the region layer turns it round: changed by the mod. The level
  // is the mod's alone; the region layer's own file would not count.
  Mods({ModFolder::Disc("both", {{"ZORBI6/ZORBI.BH", "modded"}, {"ZORBI6/LEVEL.BIN", "new"}})});
  log = Open();
  EXPECT_NE(log.find("layers both,region:NTSC-U, 2 files"), std::string::npos) << log;
  EXPECT_EQ(Read("ZORBI6/ZORBI.BH"), "deddom");
  EXPECT_EQ(CensusRow().rfind("mods=1:2:", 0), 0u) << CensusRow();
}

TEST_F(DiscVolume, RegionOnlyFilesDoNotCountAsModChanges) {
  SetDiscRegion("NTSC-U");
  SetRegionFiles("region:NTSC-U", {Reversed()});
  Mods({ModFolder::Disc("level_only", {{"ZORBI6/LEVEL.BIN", "new"}})});
  const std::string log = Open();
  EXPECT_NE(log.find("layers level_only,region:NTSC-U, 2 files"), std::string::npos) << log;
  // The log counts both replaced files, while the census counts only the level: the index was
  // changed by the region layer alone.
  EXPECT_EQ(CensusRow().rfind("mods=1:1:", 0), 0u) << CensusRow();
}

TEST_F(DiscVolume, AModMadeForTheOtherReleaseIsLeftOutWithBothDiscsNamed) {
  SetDiscRegion("NTSC-U");
  // The level on the disc is 11 bytes, not 99, so the "ranges" row does not match. The "whole" row
  // gives the index's true size of 5 and yields no check.
  const std::string rows =
      ", \"base\": {\"region\": \"PAL\"}, \"files\": [{\"path\": \"ZORBI6/LEVEL.BIN\", \"form\": "
      "\"ranges\", "
      "\"base_bytes\": 99}, {\"path\": \"ZORBI6/ZORBI.BH\", \"form\": \"whole\", \"base_bytes\": "
      "5}]";
  // Base checks guard files composed from ranges of the file below.
  Mods({ModFolder::Disc("euro", {{"ZORBI6/LEVEL.BIN.ranges", "base 0 4\n"}}, rows),
        ModFolder::Disc("plain", {{"ZORBI6/ZORBI.BH.ranges", "base 0 1\n"}},
                        ", \"files\": [{\"path\": \"ZORBI6/ZORBI.BH\", \"form\": "
                        "\"ranges\", \"base_bytes\": 1}]")});
  // The layers are listed before their checks are run, so both mods are still present here
  // although opening leaves both out.
  const std::vector<orvo::app::DiscOverlay::Layer> layers = EnabledDiscLayers();
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(layers[0].base_checks.size(), 1u);  // only the "ranges" row carries a check
  EXPECT_EQ(layers[0].base_checks[0].bytes, 99u);
  const std::string log = Open();
  EXPECT_NE(log.find("[quillrun] mods: the disc overlay left out euro: it was made for the "
                     "European disc, and this "
                     "is the North American disc (disc/ZORBI6/LEVEL.BIN.ranges: made for another "
                     "ZORBI6/LEVEL.BIN (of 99 "
                     "bytes; the one below has 11)"),
            std::string::npos)
      << log;
  // A mod without another release named gets the plain line.
  EXPECT_NE(log.find("[quillrun] mods: the disc overlay left out plain: "
                     "disc/ZORBI6/ZORBI.BH.ranges: made for another"),
            std::string::npos)
      << log;
  // Refusing all the mods does not fail the opening: the volume still opens and names its layers
  // as none.
  EXPECT_NE(log.find("layers none, 0 files"), std::string::npos) << log;
  EXPECT_EQ(CensusRow(), "mods=0:0:0");
}

TEST_F(DiscVolume, AHostileFileNameIsPrintedEscaped) {
  // A name with a terminal sequence in it is refused by the overlay, whose line names the file.
  Mods({ModFolder::Disc("colour", {{"E\x1b[31mSC.TXT.ranges", "base 0 1\n"}})});
  const std::string log = Open();
  // The single escape byte must come out as the four characters backslash, x, 1 and b, so that
  // printing the name cannot drive a terminal.
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_NE(log.find("[quillrun] mods: the disc overlay left out colour: "
                     "disc/E\\x1b[31mSC.TXT.ranges"),
            std::string::npos)
      << log;
}

TEST_F(DiscVolume, CensusHookOnceAtItsInterval) {
  Mods({ModFolder::Disc("bright", {{"ZORBI6/LEVEL.BIN", "b"}})});
  {
    fixtures::EnvScope env("QR_GFX_SUMMARY_EVERY", nullptr);
    EXPECT_EQ(CensusInterval(), 600u);
    // The first opening registers the census hook; the second one below must find it there and not
    // add another.
    Open();
    std::string error;
    ASSERT_TRUE(volume_->Open(image_, &error)) << error;  // the same volume opened again
    EXPECT_EQ(CensusHooks(), 1u);
  }
  // Drops the hook registered above, so the count of 1 further down comes from the new opening.
  // The mods stay switched on, as they are not part of the services.
  Services::ResetForTest();
  // Negative numbers and plain words give 0, which means off. A leading space and plus sign are
  // accepted and text after the digits is ignored, so " +30 fields" gives 30.
  const struct {
    const char* value;
    uint64_t every;
  } cases[] = {{"0", 0}, {"-3", 0}, {"soon", 0}, {" +30 fields", 30}, {"30", 30}};
  for (const auto& c : cases) {
    fixtures::EnvScope env("QR_GFX_SUMMARY_EVERY", c.value);
    EXPECT_EQ(CensusInterval(), c.every) << c.value;
  }
  fixtures::EnvScope env("QR_GFX_SUMMARY_EVERY", "30");
  Open();
  ASSERT_EQ(CensusHooks(), 1u);
  // Boundary 0 prints nothing although it is a multiple of 30, 45 is not a multiple, and 60 is.
  EXPECT_EQ(Census(0), "");
  EXPECT_EQ(Census(45), "");
  EXPECT_EQ(Census(60).rfind("[qr.mods] mods=1:1:", 0), 0u);
  EXPECT_NE(Census(60).find(" (boundary 60)\n"), std::string::npos);
}

TEST_F(DiscVolume, NoCensusHookWhenOff) {
  Mods({ModFolder::Disc("bright", {{"ZORBI6/LEVEL.BIN", "b"}})});
  fixtures::EnvScope env("QR_GFX_SUMMARY_EVERY", "0");
  Open();
  // An interval of 0 registers no hook, rather than one that stays silent.
  EXPECT_EQ(CensusHooks(), 0u);
}

}  // namespace
}  // namespace qr::mods
