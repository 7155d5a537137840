/*
 * Checks how a disc's executable name and the address maps at hand become a Selection, and what
 * the later steps do with it. Select classes the disc as native, mapped or refused, Describe
 * prints that as one line, PrepareDisc hands file renames to the disc overlay, and LoadImage lays
 * the program out in memory. The registered maps and the region files are shared by the whole
 * process, so the fixture clears both around its tests. Small ELF and ISO files written on the
 * spot stand in for real discs, and most expectations compare whole messages. The last tests cover
 * the disc log line and the switch that asks for hashing.
 */
#include "hle/region/selection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/host/disc_overlay.h"
#include "engine/app/host/image_loader.h"
#include "engine/hash/sha256.h"
#include "hle/mods/region_files.h"
#include "hle/region/disc_log.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::region {
namespace {

using orvo::app::DiscIdentity;
using qr::fixtures::TempDir;

// The file part is [0x1000, 0x2000) and the zero part runs on to 0x3000. kLayout takes the end of
// the zero part before the end of the file part, so the constants are not passed in address order.
// MapText writes the same three bounds, and LoadImage accepts a map only when they agree.
constexpr uint32_t kStart = 0x1000, kFileEnd = 0x2000, kZeroEnd = 0x3000;
const ImageLayout kLayout{kStart, kZeroEnd, kFileEnd};

// The single section is 0x100 bytes at 0x800, the range the map text moves. The fill byte changes
// the digest, so each fill value counts as a different program to the maps.
std::vector<uint8_t> Executable(uint8_t fill) {
  qr::fixtures::ElfSpec spec;
  spec.sections.push_back({".data", 1, 3, 0x800, std::vector<uint8_t>(0x100, fill), 0});
  return qr::fixtures::WriteMipsElf(spec).bytes;
}

// A map text of `serial` for `elf`, moving [0x800, 0x900) to PAL 0x1000, with names and a fill.
std::string MapText(const std::string& serial, const std::vector<uint8_t>& elf, const std::string& names,
                    uint32_t pal_end = kZeroEnd) {
  // The digest is computed from `elf` itself, so a map fits only the exact bytes it was made for.
  // In decimal, the segment takes 256 bytes from 2048 (0x800) to 4096 (0x1000). The one pointer
  // word sits at 4096 and the one fill puts 7 at 4100, both inside the moved bytes.
  return "{\"kind\": \"region-map\", \"serial\": \"" + serial + "\", \"executable\": \"X\", \"elf\": {\"sha256\": \"" +
         orvo::app::Sha256OfBytes(elf) + "\", \"entry\": \"0x00100008\"}, \"image\": {\"pal_start\": " +
         std::to_string(kStart) + ", \"pal_bss_start\": " + std::to_string(kFileEnd) +
         ", \"pal_end\": " + std::to_string(pal_end) +
         "}, \"segments\": [{\"pal\": 4096, \"other\": 2048, \"bytes\": 256}], \"bss\": [], \"pointers\": [4096], "
         "\"fills\": [[4100, 7]], \"names\": [" + names + "]}";
}

// The backslashes are escaped twice, once for C++ and once for JSON, so the name read from the map
// is StartUp\Fonts\Zorbi_Euro with single backslashes. Neither name has an extension.
const std::string kFontName =
    "{\"pal\": \"StartUp\\\\Fonts\\\\Zorbi_Euro\", \"other\": \"StartUp\\\\Fonts\\\\Zorbi\"}";

// Fills in just the two fields named here and leaves the rest at their defaults. The serial is
// derived from the file name, so SLUS_200.00 gives SLUS-20000, the form the maps use.
DiscIdentity Disc(const std::string& executable) {
  DiscIdentity id;
  id.executable = executable;
  id.serial = orvo::app::SerialOf(executable);
  return id;
}

// Resets before and after each test, so maps registered by one test cannot change the selection in
// the next, and tests of other fixtures in the same process do not inherit them.
class RegionSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    orvo::app::ClearRegionMaps();
    // An empty id with no files withdraws whatever an earlier PrepareDisc handed over; tests that
    // expect RegionLayer to return false rely on this.
    qr::mods::SetRegionFiles("", {});
  }
  // A map file in the temporary folder.
  std::string WriteMap(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(qr::fixtures::WriteBytes(path, text));
    return path;
  }
  TempDir dir_;
};

TEST_F(RegionSelectionTest, NorthAmericanDiscWithTheBuiltInMap) {
  // The text is static so that it outlives the test: it is registered through a bare character
  // pointer, and the registry lasts longer than a local string would.
  static const std::string built_in = MapText("SLUS-20000", Executable(1), kFontName);
  ASSERT_TRUE(orvo::app::AddRegionMapText(built_in.c_str()));
  // The temporary folder is empty, so the search beside the game finds nothing and the registered
  // text is the only map.
  const Selection s = Select(Disc("SLUS_200.00"), true, "", dir_.path());
  ASSERT_NE(s.entry, nullptr);
  EXPECT_EQ(s.entry->serial, "SLUS-20000");
  EXPECT_FALSE(s.native);
  EXPECT_FALSE(s.refused);
  EXPECT_EQ(s.map_files, std::vector<std::string>{"built in"});
  EXPECT_EQ(s.hz, 60u);
  EXPECT_FALSE(s.offers_50hz);
  EXPECT_EQ(Describe(s), "region: NTSC-U SLUS-20000, through an address map (built in), 60 Hz (50 not offered)");
}

TEST_F(RegionSelectionTest, MapFilesBesideTheGameAndGivenOnTheCommandLine) {
  static const std::string built_in = MapText("SLUS-20000", Executable(1), kFontName);
  ASSERT_TRUE(orvo::app::AddRegionMapText(built_in.c_str()));
  // The file name carries the serial, which is how it is found without being named on the command
  // line. Its program has another fill and so another digest, which lets both maps of one serial
  // stand side by side.
  const std::string beside = WriteMap("region_map_SLUS-20000.json", MapText("SLUS-20000", Executable(2), ""));

  // Found beside the game.
  Selection s = Select(Disc("SLUS_200.00"), true, "", dir_.path());
  // The file beside the game is listed ahead of the built-in map, and Describe keeps that order.
  EXPECT_EQ(s.map_files, (std::vector<std::string>{beside, "built in"}));
  EXPECT_EQ(Describe(s), "region: NTSC-U SLUS-20000, through an address map (" + beside +
                             ", built in), 60 Hz (50 not offered)");

  // The same file named with --region-map: registered and listed once.
  orvo::app::ClearRegionMaps();
  // The /./ makes this path differ as text from the one the folder search builds, so a plain
  // string comparison would register the file twice. The list keeps the spelling given on the
  // command line.
  s = Select(Disc("SLUS_200.00"), true, dir_.path() + "/./region_map_SLUS-20000.json", dir_.path());
  EXPECT_EQ(s.map_files, (std::vector<std::string>{dir_.path() + "/./region_map_SLUS-20000.json"}));
  EXPECT_EQ(orvo::app::RegionMaps().size(), 1u);
}

TEST_F(RegionSelectionTest, JapaneseDiscWithoutAMapIsRefused) {
  const Selection s = Select(Disc("SLPM_600.00"), true, "", dir_.path());
  EXPECT_TRUE(s.refused);
  EXPECT_FALSE(s.native);
  // A refused disc still has its table entry, which the refusal text is made from; entry is null
  // only for discs that the table does not cover.
  EXPECT_EQ(s.refusal, orvo::app::RegionRefusal(*s.entry));
  EXPECT_EQ(Describe(s),
            "region: NTSC-J SLPM-60000, needs an address map (region_map_SLPM-60000.json): none, 60 Hz (50 not offered)");
  // PrepareDisc does nothing for a refused disc: it returns an empty line and leaves no layer for
  // the overlay to pick up.
  EXPECT_EQ(PrepareDisc(s), "");
  orvo::app::DiscOverlay::Layer layer;
  EXPECT_FALSE(qr::mods::RegionLayer(&layer));
}

TEST_F(RegionSelectionTest, NativeAndUnknownDiscs) {
  // A map named on the command line may have any file name. On a European disc it is registered
  // and counted in the line, but the selection stays native.
  const std::string map = WriteMap("m.json", MapText("SLES-50000", Executable(3), ""));
  Selection s = Select(Disc("SLES_500.00"), true, map, "");
  EXPECT_TRUE(s.native);
  EXPECT_EQ(s.map_files, std::vector<std::string>{map});
  EXPECT_EQ(Describe(s), "region: PAL SLES-50000, the decompilation's own layout (address maps registered: 1), 60 Hz (50 offered)");
  EXPECT_EQ(PrepareDisc(s), "");

  // Nothing is cleared between the two calls, yet this line counts no map: the count belongs to
  // the selection being described.
  s = Select(Disc("SLES_500.00"), true, "", "");
  EXPECT_EQ(Describe(s), "region: PAL SLES-50000, the decompilation's own layout, 60 Hz (50 offered)");

  // With the identified argument false, the executable name is not looked up, even though
  // SLUS_200.00 is a known release. The result is the native layout with 50 Hz on offer.
  s = Select(Disc("SLUS_200.00"), false, "", "");
  EXPECT_EQ(s.entry, nullptr);
  EXPECT_TRUE(s.native);
  EXPECT_EQ(s.hz, 60u);
  EXPECT_TRUE(s.offers_50hz);
  EXPECT_EQ(Describe(s), "region: no disc identified -- loaded as the PAL layout");
  // The fallback wording tells three cases apart: no disc identified, a program name the table
  // lacks, and an empty program name. All three load as the PAL layout.
  EXPECT_EQ(Describe(Select(Disc("GAME.ELF"), true, "", "")), "region: GAME.ELF is no release the table knows -- loaded as the PAL layout");
  EXPECT_EQ(Describe(Select(Disc(""), true, "", "")), "region: no disc program named -- loaded as the PAL layout");
}

TEST_F(RegionSelectionTest, AMapFileThatDoesNotReadIsReportedAndLeftOut) {
  // This is well-formed JSON of the wrong kind, so the refusal comes from the check of the kind
  // and not from the parser.
  const std::string bad = WriteMap("bad.json", "{\"kind\": \"files\"}");
  testing::internal::CaptureStderr();
  const Selection s = Select(Disc("SLPM_600.00"), true, bad, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] region: the map " + bad + " does not read: not a region map (kind is not region-map)\n");
  // A bad map does not stop Select. It is left out of the list, and the Japanese disc ends up
  // refused just as it would be with no map given.
  EXPECT_TRUE(s.map_files.empty());
  EXPECT_TRUE(s.refused);
}

// The renamed index reaches the game through the overlay's computed file.
TEST_F(RegionSelectionTest, PrepareDiscRenamesTheArchiveIndexThroughTheOverlay) {
  static const std::string built_in = MapText("SLUS-20000", Executable(1), kFontName);
  ASSERT_TRUE(orvo::app::AddRegionMapText(built_in.c_str()));
  // A second map of the serial (another digest) repeats the name and adds one.
  const std::string other = WriteMap("other.json", MapText("SLUS-20000", Executable(2),
                                                           kFontName + ", {\"pal\": \"A\\\\B\", \"other\": \"A\\\\C\"}"));
  // Both maps are for the disc's serial. PrepareDisc gets only the selection, not the program's
  // bytes, so it cannot choose by digest and joins the names of both maps, listing the repeated
  // one once.
  const Selection s = Select(Disc("SLUS_200.00"), true, other, "");
  EXPECT_EQ(PrepareDisc(s),
            "region: the European program's file names over this disc's archive index: StartUp\\Fonts\\Zorbi -> "
            "StartUp\\Fonts\\Zorbi_Euro, A\\C -> A\\B");

  orvo::app::DiscOverlay::Layer layer;
  ASSERT_TRUE(qr::mods::RegionLayer(&layer));
  EXPECT_EQ(layer.id, "region:SLUS-20000");
  // The folder is empty because the layer's one file is computed from the disc's own index when
  // the overlay opens, not read from a directory.
  EXPECT_TRUE(layer.folder.empty());
  ASSERT_EQ(layer.computed.size(), 1u);
  EXPECT_EQ(layer.computed[0].path, "ZORBI6/ZORBI.BH");

  // Builds an index with one entry: a four-byte head, the name's length in 32 bits, the name, and
  // eight bytes after it. The 0x01 and 0x02 bytes are recognisable filler that a rename has to
  // carry over unchanged.
  auto index = [](const std::string& name) {
    std::string out(4, '\x01');
    const uint32_t n = uint32_t(name.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    out += name;
    out.append(8, '\x02');
    return out;
  };
  qr::fixtures::IsoWriter iso;
  // The disc spells the name in capitals and with an extension, unlike the map. The rename
  // therefore has to match without regard to case and keep .FNT on the new name.
  iso.AddFile("ZORBI6/ZORBI.BH", index("STARTUP\\FONTS\\ZORBI.FNT"));
  iso.AddFile("ZORBI6/ZORBI.BD", "data");
  const std::string image = dir_ / "disc.iso";
  ASSERT_TRUE(iso.Write(image));
  orvo::app::DiscOverlay overlay({layer});
  std::string error;
  // The rename runs inside Open, so the capture has to start before it.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(overlay.Open(image, &error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] region: the archive entry STARTUP\\FONTS\\ZORBI.FNT -> StartUp\\Fonts\\Zorbi_Euro.FNT (the "
            "name the European program asks for)\n");
  orvo::app::IsoFs::Entry entry;
  ASSERT_TRUE(overlay.Find("ZORBI6/ZORBI.BH", &entry));
  // The size comes from the overlay's entry, not the disc's. The name grows from 23 to 28
  // characters, so the index grows from 39 to 44 bytes, and the length field must change with it.
  std::string read(entry.size, '\0');
  // The sector is widened to 64 bits before the multiplication, since the byte offset on a large
  // disc can exceed 32 bits.
  ASSERT_EQ(overlay.ReadBytes(uint64_t(entry.sector) * 2048, entry.size, read.data()), entry.size);
  EXPECT_EQ(read, index("StartUp\\Fonts\\Zorbi_Euro.FNT"));

  // An index with nothing to rename says so; a damaged one fails the layer.
  std::vector<uint8_t> out;
  testing::internal::CaptureStderr();
  // Four zero bytes are a complete header without a matching entry, which is a success with a
  // notice. Three bytes cannot hold the header, which is an error.
  EXPECT_TRUE(layer.computed[0].make(std::vector<uint8_t>(4, 0), &out, &error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[quillrun] region: no archive entry to rename (region:SLUS-20000)\n");
  EXPECT_FALSE(layer.computed[0].make(std::vector<uint8_t>(3, 0), &out, &error));
  EXPECT_EQ(error, "the archive index is shorter than its header");
}

TEST_F(RegionSelectionTest, PrepareDiscWithoutNamesHandsNothingOver) {
  static const std::string built_in = MapText("SLUS-20000", Executable(1), "");
  ASSERT_TRUE(orvo::app::AddRegionMapText(built_in.c_str()));
  // The map makes the disc playable, but with no names in it there is nothing to rename, so
  // neither a line nor a layer results.
  EXPECT_EQ(PrepareDisc(Select(Disc("SLUS_200.00"), true, "", "")), "");
  orvo::app::DiscOverlay::Layer layer;
  EXPECT_FALSE(qr::mods::RegionLayer(&layer));
}

TEST_F(RegionSelectionTest, LoadImageNativelyOrThroughTheMap) {
  const std::vector<uint8_t> us = Executable(0x42);
  // 0xEE marks memory that no loader has written, and the 0x4000 bytes leave room beyond the
  // image's end at 0x3000.
  std::vector<uint8_t> memory(0x4000, 0xEE);
  int native_calls = 0;
  // Counts its calls and writes no memory, so native_calls shows whether LoadImage delegated or
  // used a map.
  const NativeLoad native = [&](const std::vector<uint8_t>&, std::string*) {
    ++native_calls;
    return true;
  };
  std::string error;

  // A European disc without maps: the native loader, no region line.
  Selection pal = Select(Disc("SLES_500.00"), true, "", "");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadImage(memory.data(), memory.size(), Executable(9), pal, kLayout, native, &error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(native_calls, 1);

  // The North American disc through the built-in map.
  static const std::string built_in = MapText("SLUS-20000", us, "");
  ASSERT_TRUE(orvo::app::AddRegionMapText(built_in.c_str()));
  const Selection s = Select(Disc("SLUS_200.00"), true, "", "");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadImage(memory.data(), memory.size(), us, s, kLayout, native, &error)) << error;
  // The pointer word at 0x1000 holds 0x42424242 after the copy, an address in no segment of the
  // map, so it is counted as unmapped. The single fill is the one PAL word kept.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] region: SLUS_200.00 laid out at the PAL addresses through the built-in map: 1 segments, 256 "
            "bytes, 1 pointer words (0 code, 0 data, 0 by range, 1 unmapped), 1 PAL words kept\n");
  EXPECT_EQ(native_calls, 1);
  // Offset 8 lies past the pointer word at 0 and the fill word at 4, so it shows a plainly copied
  // byte.
  EXPECT_EQ(memory[kStart + 8], 0x42);
  EXPECT_EQ(memory[kStart + 4], 7);  // the fill

  // Another North American program: no map of its digest.
  const std::vector<uint8_t> changed = Executable(0x43);
  // The selection is the same as before; the digest is checked here against the program's bytes,
  // so a selection with a usable map can still fail to load.
  EXPECT_FALSE(LoadImage(memory.data(), memory.size(), changed, s, kLayout, native, &error));
  EXPECT_EQ(error, "This disc's program (SLUS_200.00, sha256 " + orvo::app::Sha256OfBytes(changed).substr(0, 16) +
                       "...) is not the one the port's address map for the North American disc was made from: another "
                       "version or a modified program needs its own map (quillrun-modtool region-map --pal <the "
                       "European disc> --disc <this disc>, put beside the game).");

  // A map of another PAL image.
  EXPECT_FALSE(LoadImage(memory.data(), memory.size(), us, s, ImageLayout{kStart, kZeroEnd + 4, kFileEnd}, native, &error));
  EXPECT_EQ(error, "the address map lays out another PAL image than this build's");

  // A map made for a changed European program is used on the European disc too, and names its file.
  const std::vector<uint8_t> pal_changed = Executable(0x44);
  const std::string file = WriteMap("pal.json", MapText("SLES-50000", pal_changed, ""));
  pal = Select(Disc("SLES_500.00"), true, file, "");
  testing::internal::CaptureStderr();
  // The digest match takes precedence over the native loader, so the count of native calls stays
  // at 1 although the selection is for a European disc.
  ASSERT_TRUE(LoadImage(memory.data(), memory.size(), pal_changed, pal, kLayout, native, &error)) << error;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SLES_500.00 laid out at the PAL addresses through " + file + ": "),
            std::string::npos);
  EXPECT_EQ(native_calls, 1);

  // A loader failure passes through unchanged.
  std::vector<uint8_t> tiny(kZeroEnd - 1);
  EXPECT_FALSE(LoadImage(tiny.data(), tiny.size(), us, s, kLayout, native, &error));
  EXPECT_EQ(error, "the region map's image does not fit the memory");

  // An unidentified disc with no map: native.
  EXPECT_TRUE(LoadImage(memory.data(), memory.size(), changed, Select(DiscIdentity{}, false, "", ""), kLayout, native, &error));
  EXPECT_EQ(native_calls, 2);
}

TEST(DiscLogTest, VerifyRequestedReadsTheSwitchAtEachCall) {
  // Only an empty value and exactly "0" count as off. "00" and "no" switch it on, so the value is
  // not read as a number or a word.
  const std::pair<const char*, bool> values[] = {{"", false}, {"0", false}, {"1", true}, {"00", true}, {"no", true}};
  for (const auto& [value, on] : values) {
    setenv("QR_DISC_VERIFY", value, 1);
    EXPECT_EQ(qr::disc::VerifyRequested(false), on) << value;
    // A true argument wins over the variable, even when the variable says off.
    EXPECT_TRUE(qr::disc::VerifyRequested(true));
  }
  // Removes the variable for later tests and covers the case where it is not set at all.
  unsetenv("QR_DISC_VERIFY");
  EXPECT_FALSE(qr::disc::VerifyRequested(false));
}

TEST(DiscLogTest, TheDiscLine) {
  // With no manifests or known dumps registered, the image cannot be recognised as retail, which
  // the expected wording depends on.
  orvo::app::ClearRetailManifests();
  orvo::app::ClearKnownDumps();
  TempDir dir;
  qr::fixtures::IsoWriter iso;
  iso.SetVolumeId("ZORBI");
  iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\n");
  const auto elf = Executable(1);
  iso.AddFile("SLUS_200.00", std::string(elf.begin(), elf.end()));
  const std::string image = dir / "disc.iso";
  ASSERT_TRUE(iso.Write(image));

  DiscIdentity id;
  testing::internal::CaptureStderr();
  // An unknown but plausible disc is still accepted: the call returns true, and the doubt shows
  // only in the line.
  EXPECT_TRUE(qr::disc::LogIdentity(image, &id, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] disc: unknown but plausible NTSC-U image SLUS-20000 (no retail dump of this program is known; "
            "volume ZORBI) -- This version of the game (SLUS-20000, NTSC-U) is not one the launcher knows: it may not "
            "play as expected.\n");
  EXPECT_EQ(id.serial, "SLUS-20000");

  testing::internal::CaptureStderr();
  // The identity pointer may be null when just the line is wanted. Asking for the hash adds a part
  // that holds a checksum and a duration, so only the fixed pieces around them are compared.
  EXPECT_TRUE(qr::disc::LogIdentity(image, nullptr, true));
  const std::string hashed = testing::internal::GetCapturedStderr();
  EXPECT_NE(hashed.find("volume ZORBI); image crc32 "), std::string::npos) << hashed;
  EXPECT_NE(hashed.find(" (0.00 GB hashed in "), std::string::npos) << hashed;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(qr::disc::LogIdentity(dir / "absent.iso", &id, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] disc: refused disc (volume unnamed) -- It cannot be opened (No such file or directory).\n");
  // A failed call still fills in the identity, replacing the verdict that the first call left in
  // it.
  EXPECT_EQ(id.verdict, DiscIdentity::Verdict::Refused);
}

}  // namespace
}  // namespace qr::region
