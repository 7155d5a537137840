// The detect command, run as the built program over inputs made by outside tools.
#include <gtest/gtest.h>

#include "modtool/formats/json.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/required_tools.h"
#include "tests/modtool/cli/run_modtool.h"

namespace qr::modimport::testing {
namespace {

using fixtures::TempDir;

// Builds one input of each sort, collects the expected answers in a table, then runs every target
// twice, once for the plain line and once for the JSON object.
TEST(DetectCommand, ClassifiesImagesPatchesAndZips) {
  QR_REQUIRE_TOOLS("xorriso", "xdelta3", "zip");
  TempDir dir;
  fixtures::ModDisc disc;
  ASSERT_TRUE(disc.Write(dir / "disc.iso"));
  // The same disc in raw sectors must be recognised just like the plain image.
  ASSERT_TRUE(disc.Write(dir / "raw.bin", fixtures::IsoSectors::kRawMode2));
  struct Case {
    std::string target;
    int code;
    std::string line;
    std::string kind;
  };
  std::vector<Case> cases = {
      {dir / "disc.iso", 0, "a modified disc image: a disc image\n", "iso"},
      {dir / "raw.bin", 0, "a modified disc image: a disc image\n", "iso"},
  };
  // A folder with nothing but a boot file is enough for xorriso to make an image that counts as a
  // disc.
  Put(dir / "x/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.00;1\n");
  ASSERT_TRUE(Shell("xorriso -as mkisofs -quiet -o " + Quote(dir / "xorriso.iso") + " " +
                  Quote(dir / "x")));
  cases.push_back({dir / "xorriso.iso", 0, "a modified disc image: a disc image\n", "iso"});
  // Wraps the xorriso image in raw sectors of both modes, as detection must not depend on which
  // one is used.
  for (int mode : {1, 2}) {
    const std::string raw = dir / ("xorriso-raw" + std::to_string(mode) + ".bin");
    ASSERT_TRUE(fixtures::WriteBytes(raw, fixtures::RawFromCooked(Get(dir / "xorriso.iso"), mode)));
    cases.push_back({raw, 0, "a modified disc image: a disc image\n", "iso"});
  }
  // The added tail gives xdelta3 a target that differs from its source.
  Put(dir / "new.iso", disc.Image() + "tail");
  ASSERT_TRUE(Shell("xdelta3 -e -S none -s " + Quote(dir / "disc.iso") + " " + Quote(dir / "new.iso") +
                  " " + Quote(dir / "p.xdelta")));
  cases.push_back({dir / "p.xdelta", 0, "an xdelta patch: an xdelta patch\n", "xdelta"});
  // Changing into the folder first stores the entry as plain disc.iso, the name the expected line
  // repeats.
  ASSERT_TRUE(Shell("cd " + Quote(dir.path()) + " && zip -q img.zip disc.iso"));
  cases.push_back({dir / "img.zip", 0,
                   "a modified disc image: a zip holding a modified disc image (disc.iso)\n", "iso"});
  // A zip holding only macOS side files counts as having no files of a mod.
  Put(dir / "mac/__MACOSX/._x", "junk");
  ASSERT_TRUE(Shell("cd " + Quote(dir / "mac") + " && zip -q -r ../mac.zip ."));
  cases.push_back({dir / "mac.zip", 1, "not a mod: a zip with no files of a mod in it\n", ""});
  // The info line ends in CR LF, and the CR must not show up in the printed name.
  Put(dir / "crate/Bright/ModCrateInfo.txt", "Name = Bright\r\n");
  Put(dir / "crate/Bright/layer0/DATA/X.BIN", "x");
  ASSERT_TRUE(Shell("cd " + Quote(dir / "crate") + " && zip -q -r ../crate.zip ."));
  cases.push_back({dir / "crate.zip", 0, "a Mod Crate: a Mod Crate (zip) named Bright\n", "modcrate"});
  Put(dir / "loose/DATA/X.BIN", "x");
  // One file lies in a folder and one at the top, and both are counted.
  Put(dir / "loose/Y.BIN", "y");
  ASSERT_TRUE(Shell("cd " + Quote(dir / "loose") + " && zip -q -r ../loose.zip ."));
  cases.push_back({dir / "loose.zip", 0, "a zip of 2 file(s)\n", "folder"});
  // The leading bytes alone decide this case; no archive follows them.
  Put(dir / "a.rar", "Rar!\x1A\x07\x01");
  cases.push_back({dir / "a.rar", 1,
                   "not a mod: a RAR archive: extract it first, then add what it holds\n", ""});
  for (const Case& c : cases) {
    const ToolRun r = RunModtool({"detect", c.target});
    EXPECT_EQ(r.code, c.code) << c.target;
    EXPECT_EQ(r.out, c.line) << c.target;
    if (c.code != 0) {
      // Cuts off "not a mod: " and keeps the rest with its newline, so stderr must give the same
      // reason as stdout.
      const std::string detected = c.line.substr(std::string("not a mod: ").size());
      EXPECT_EQ(r.err, "quillrun-modtool: " + detected) << c.target;
    }
    const ToolRun j = RunModtool({"detect", c.target, "--json"});
    EXPECT_EQ(j.code, c.code);
    json::Value v;
    ASSERT_TRUE(json::Parse(j.out, &v)) << j.out;
    // The fallback "?" tells a missing key from a kind that is present but empty, as it is for
    // targets that are not mods.
    EXPECT_EQ(v.String("kind", "?"), c.kind) << c.target;
    EXPECT_EQ(v.String("command", ""), "detect");
    ASSERT_NE(v.Get("ok"), nullptr);
    EXPECT_EQ(v.Get("ok")->boolean, c.code == 0);
    // The "error" key appears only on failure; a success must not carry an empty one.
    EXPECT_EQ(v.Get("error") != nullptr, c.code != 0);
  }
}

TEST(DetectCommand, GeneratedPpfAndBpsPatches) {
  QR_REQUIRE_TOOLS("python3");
  TempDir dir;
  // PPF 3.0 and BPS headers written by python (one run for both), not by this tool.
  ASSERT_TRUE(Shell("python3 -c \"import sys; open(sys.argv[1],'wb').write(b'PPF30' + bytes([2]) + "
                    "b'd'*50 + bytes([0,0,0,0])); open(sys.argv[2],'wb').write(b'BPS1' + "
                    "bytes([0x81,0x81,0x80]))\" " +
                    Quote(dir / "m.ppf") + " " + Quote(dir / "m.bps")));
  // Both files hold little more than a header, and no disc is given: detect classifies a patch
  // without applying it.
  EXPECT_EQ(RunModtool({"detect", dir / "m.ppf"}).out, "a PPF patch: a PPF patch\n");
  EXPECT_EQ(RunModtool({"detect", dir / "m.bps"}).out, "a BPS patch: a BPS patch\n");
}

}  // namespace
}  // namespace qr::modimport::testing
