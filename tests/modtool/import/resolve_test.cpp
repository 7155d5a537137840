/*
 * Checks how a path handed to the game is recognised, named and unpacked. SniffHead judges the
 * first bytes of a file, Resolve applies that to single files, folders and zips, and MakeId and
 * ModIdFor turn names into ids. Resolve reports its verdict in the kind and in a phrase that is
 * shown to the user, so the tests compare the phrases word for word. The zip tests build their
 * input with outside tools or a writer that can declare false sizes, and use FreeSeam to set the
 * free space that unpacking sees.
 */
#include "modtool/import/resolve.h"

#include <gtest/gtest.h>

#include "modtool/formats/files.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/formats/zip_test_writer.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport {
namespace {

using fixtures::TempDir;
using testing::Put;

// Goes by the string's length, so zero bytes inside a test head are kept.
std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(SniffHead, ClassesAndAdvice) {
  // Raw sectors are 2352 bytes, so sector 16, which holds the volume descriptor, starts at 37632.
  // User data begins 16 bytes in for mode 1 and 24 for mode 2, and the mark sits one byte further:
  // 37632 + 16 + 1 = 37649 and 37632 + 24 + 1 = 37657.
  std::string raw(37700, '\0');
  // The explicit length is needed because the sync pattern starts with a zero byte, which would
  // otherwise end the string at once.
  raw.replace(0, 12, std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12));
  std::string raw2 = raw;
  raw.replace(37657, 5, "CD001");   // mode 2
  raw2.replace(37649, 5, "CD001");  // mode 1
  // The mark fills 37649 to 37653, so a head of 37653 bytes ends after "CD00". A partial mark must
  // not count as an image, nor may the check read past the end.
  std::string short_raw = raw2.substr(0, 37653);
  const std::string generic =
      "a file that is not a mod for this game (not a Mod Crate, a disc image, an xdelta, PPF or "
      "BPS patch, or a zip of them)";
  struct Case {
    std::string head;
    int cls;
    std::string reason;
    // True only for the generic answer. Foreign formats that are known by name give advice instead
    // and leave it false, so a caller can tell "unknown" from "known but not taken".
    bool unrecognised;
  } cases[] = {
      {std::string("\xD6\xC3\xC4\x00", 4), kHeadVcdiff, "", false},
      {"PPF30xx", kHeadPpf, "", false},
      {"PPF3 ", kHeadNone, generic, true},
      {"BPS1", kHeadBps, "", false},
      {std::string("PK\x03\x04", 4), kHeadZip, "", false},
      {std::string("PK\x05\x06", 4), kHeadZip, "", false},
      {testing::IsoHead(), kHeadImage, "", false},
      {raw, kHeadImage, "", false},
      {raw2, kHeadImage, "", false},
      {short_raw, kHeadNone, generic, true},
      {"Rar!\x1A\x07", kHeadNone, "a RAR archive: extract it first, then add what it holds", false},
      {"\x37\x7A\xBC\xAF\x27\x1C", kHeadNone,
       "a 7-Zip archive: extract it first, then add what it holds", false},
      {"\x1F\x8B", kHeadNone, "a gzip file: extract it first, then add what it holds", false},
      {"ECM", kHeadNone, "an ECM-packed disc image: unpack it first", false},
      {std::string("ECM\x00", 4), kHeadNone, "an ECM-packed disc image: unpack it first", false},
      {"UPS1", kHeadNone,
       "a UPS patch, which the game does not take: apply it to your disc image with a UPS "
       "patcher, then add the patched image",
       false},
      {"PATCH", kHeadNone, "an IPS patch, which cannot address a disc image of this size", false},
      {"CISO", kHeadNone, "a compressed disc image (CSO / ZSO): convert it to .iso first", false},
      {"ZISO", kHeadNone, "a compressed disc image (CSO / ZSO): convert it to .iso first", false},
      {"MComprHD", kHeadNone, "a CHD disc image: convert it to .iso first", false},
      {"FILE \"x.bin\" BINARY", kHeadNone, "a .cue sheet: add the .bin or .iso it names instead",
       false},
      {"REM x", kHeadNone, "a .cue sheet: add the .bin or .iso it names instead", false},
      {"x", kHeadNone, generic, true},
  };
  for (const Case& c : cases) {
    std::string reason;
    // Starts as true so that a false result shows that SniffHead wrote it.
    bool unrecognised = true;
    EXPECT_EQ(SniffHead(B(c.head), &reason, &unrecognised), c.cls) << c.head.substr(0, 8);
    EXPECT_EQ(reason, c.reason) << c.head.substr(0, 8);
    EXPECT_EQ(unrecognised, c.unrecognised) << c.head.substr(0, 8);
  }
}

TEST(Kinds, WordsAndLabels) {
  EXPECT_STREQ(SourceKindName(Kind::modcrate), "modcrate");
  EXPECT_STREQ(KindLabel(Kind::iso), "a modified disc image");
  // A value outside the enum gets a fallback text instead of reading past a table.
  EXPECT_STREQ(SourceKindName(Kind(9)), "");
  EXPECT_STREQ(KindLabel(Kind(9)), "not a mod");
}

// Gives no folder to unpack into, so the path is only looked at. Resolve is expected to return
// true even for things that are not mods: the verdict is in the result and not in the return
// value.
Resolved Classify(const std::string& path) {
  Resolved r;
  EXPECT_TRUE(Resolve(path, "", &r));
  return r;
}

// Any unrecognised single file with content is taken as a folder mod of one file, to be matched by
// name later. Known foreign formats, empty files and paths that do not exist give Kind::none.
TEST(Resolve, SingleFiles) {
  TempDir dir;
  struct Case {
    std::string name, bytes;
    Kind kind;
    std::string detected;
  } cases[] = {
      {"a.iso", testing::IsoHead(), Kind::iso, "a disc image"},
      {"p.ppf", "PPF30rest", Kind::ppf, "a PPF patch"},
      {"one", "x", Kind::folder,
       "a single file (one), which replaces your disc's file or its archive's entry of that name"},
      {"empty", "", Kind::none, "an empty file"},
      {"e.ecm", "ECM", Kind::none, "an ECM-packed disc image: unpack it first"},
  };
  for (const Case& c : cases) {
    Put(dir / c.name, c.bytes);
    const Resolved r = Classify(dir / c.name);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.detected, c.detected) << c.name;
  }
  EXPECT_EQ(Classify(dir / "missing").detected, "there is no such file or folder");
}

TEST(Resolve, Folders) {
  TempDir dir;
  Put(dir / "one/p.xdelta", std::string("\xD6\xC3\xC4\x00rest", 8));
  // The readme does not count against the patch: one patch beside a text file is still resolved to
  // the patch, and the path then points at the file inside.
  Put(dir / "one/readme.txt", "hello");
  Resolved r = Classify(dir / "one");
  EXPECT_EQ(r.kind, Kind::xdelta);
  EXPECT_EQ(r.path, dir / "one/p.xdelta");
  EXPECT_EQ(r.detected, "a folder holding an xdelta patch (p.xdelta)");
  // With two patches there is no telling which one is meant, so the folder is treated as loose
  // files and all three are counted.
  Put(dir / "one/q.bps", "BPS1rest");
  r = Classify(dir / "one");
  EXPECT_EQ(r.kind, Kind::folder);
  EXPECT_EQ(r.detected, "a folder of 3 file(s)");

  Put(dir / "notes/a.txt", "x");
  EXPECT_EQ(Classify(dir / "notes").kind, Kind::folder);
  // Files that desktop systems leave behind are ignored, so a folder with nothing else in it is
  // empty.
  Put(dir / "clutter/.DS_Store", "x");
  Put(dir / "clutter/Thumbs.db", "x");
  EXPECT_EQ(Classify(dir / "clutter").detected, "an empty folder");
  EXPECT_EQ(Classify(dir / "clutter").kind, Kind::none);
  // A zip inside a folder is not opened; it counts as an ordinary file.
  Put(dir / "zipped/inner.zip", std::string("PK\x03\x04rest", 8));
  EXPECT_EQ(Classify(dir / "zipped").detected, "a folder of 1 file(s)");
}

// A mod.json is accepted with schema 2 or none, kind disc or language, and a lower-case id that is
// not too long (65 characters are refused). A folder whose mod.json fails these rules is not
// refused: it falls back to a plain folder of files.
TEST(Resolve, ModFolderAcceptance) {
  TempDir dir;
  struct Case {
    std::string json;
    bool accepted;
  } cases[] = {
      {R"({"schema": 2, "kind": "disc", "id": "my_mod", "name": "My Mod"})", true},
      {R"({"kind": "language", "id": "my_mod"})", true},
      {R"({"schema": 3, "kind": "disc", "id": "my_mod"})", false},
      {R"({"kind": "builtin", "id": "my_mod"})", false},
      {R"({"kind": "disc", "id": "My_mod"})", false},
      {R"({"kind": "disc", "id": ")" + std::string(65, 'a') + R"("})", false},
      {R"(["kind"])", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir / ("m" + std::to_string(n++));
    Put(folder + "/mod.json", c.json);
    Put(folder + "/disc/DATA/X.BIN", "x");
    const Resolved r = Classify(folder);
    EXPECT_EQ(r.is_mod_folder, c.accepted) << c.json;
    EXPECT_EQ(r.kind, Kind::folder) << c.json;
  }
  Resolved r = Classify(dir / "m0");
  EXPECT_EQ(r.id, "my_mod");
  EXPECT_EQ(r.name, "My Mod");
  EXPECT_EQ(r.detected, "a mod folder (mod.json, id my_mod): it is added as it is");
  // Without a name in mod.json the id serves as the name.
  EXPECT_EQ(Classify(dir / "m1").name, "my_mod");
  std::string name;
  // For a mod folder the id comes from mod.json and not from the folder, which is called m1 here.
  EXPECT_EQ(ModIdFor(dir / "m1", &name), "my_mod");
  EXPECT_EQ(name, "my_mod");

  // The ids of the game's own mods are refused for existing mod folders too.
  Put(dir / "b/mod.json", R"({"kind": "disc", "id": "speedrun"})");
  r = Classify(dir / "b");
  EXPECT_EQ(r.kind, Kind::none);
  EXPECT_FALSE(r.is_mod_folder);
  EXPECT_NE(r.detected.find("speedrun"), std::string::npos);
}

// Letters are lowered, each run of other characters becomes one underscore, and none is kept at
// either end; when nothing remains the id is "mod". Ids of the game's own mods get "_mod", but
// only on a full match, so "Speedrun Plus" needs no suffix. New characters stop at 40, yet an
// underscore goes in together with the letter after it, so 39 letters and " bcd" give 41.
TEST(ModIds, MakeIdAndNames) {
  struct Case {
    std::string name, id;
  } cases[] = {
      {"!!! ... ???", "mod"},
      {"\xC3\xA9\xC3\xA8", "mod"},
      {"Speedrun", "speedrun_mod"},
      {"Level Select", "level_select_mod"},
      {"Speedrun Plus", "speedrun_plus"},
      {"My Cool Mod 2.0", "my_cool_mod_2_0"},
      {"Cool.Mod", "cool_mod"},
      {".hidden", "hidden"},
      {std::string(60, 'a'), std::string(40, 'a')},
      {std::string(39, 'a') + " bcd", std::string(39, 'a') + "_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeId(c.name), c.id) << c.name;

  TempDir dir;
  Put(dir / "My Cool Mod 2.0.xdelta", std::string("\xD6\xC3\xC4\x00", 4));
  std::string name;
  // A file's name loses its last extension only, so the dot in 2.0 stays. A folder keeps its full
  // name, as does a file like .hidden whose only dot comes first.
  EXPECT_EQ(ModIdFor(dir / "My Cool Mod 2.0.xdelta", &name), "my_cool_mod_2_0");
  EXPECT_EQ(name, "My Cool Mod 2.0");
  Put(dir / "Cool.Mod/a.bin", "x");
  EXPECT_EQ(ModIdFor(dir / "Cool.Mod", &name), "cool_mod");
  EXPECT_EQ(name, "Cool.Mod");
  Put(dir / ".hidden", "x");
  EXPECT_EQ(ModIdFor(dir / ".hidden", &name), "hidden");
  EXPECT_EQ(name, ".hidden");
  // A path that does not exist has no id, unlike an unusable name, which gives "mod".
  EXPECT_EQ(ModIdFor(dir / "nothing", &name), "");
}

// Zips made by Info-ZIP, so the classifier reads files it did not write.
class ZipResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    QR_REQUIRE_TOOLS("zip");
  }
  std::string Zip(const std::string& name, const std::string& folder, const std::string& args) {
    const std::string zip = dir / name;
    // Zips from inside the folder so that entry names are relative to it. The args go to the shell
    // unquoted, which lets a test pass both options and names.
    EXPECT_TRUE(testing::Shell("cd '" + (dir / folder) + "' && zip -q -r '" + zip + "' " + args));
    return zip;
  }
  TempDir dir;
};

TEST_F(ZipResolve, ImageCrateAndMacosx) {
  Put(dir / "a/mod.iso", testing::IsoHead());
  Put(dir / "a/info.nfo", "notes");
  Resolved r = Classify(Zip("image.zip", "a", "."));
  EXPECT_EQ(r.kind, Kind::iso);
  EXPECT_TRUE(r.zipped);
  EXPECT_EQ(r.detected, "a zip holding a modified disc image (mod.iso)");

  // The crate sits one folder down, and its info file has a capital key, spaces around the equals
  // sign and a Windows line end; the name must still come out clean.
  Put(dir / "c/MyMod/ModCrateInfo.txt", "Name = Bright Lights\r\n");
  Put(dir / "c/MyMod/layer0/DATA/X.BIN", "y");
  r = Classify(Zip("crate.zip", "c", "."));
  EXPECT_EQ(r.kind, Kind::modcrate);
  EXPECT_EQ(r.name, "Bright Lights");
  EXPECT_EQ(r.detected, "a Mod Crate (zip) named Bright Lights");

  // A layer0 folder is enough to make a crate, even below another folder and without an info file.
  Put(dir / "n/top/layer0/a.bin", "y");
  EXPECT_EQ(Classify(Zip("nested.zip", "n", ".")).kind, Kind::modcrate);
  // Neither name qualifies: layerA has no number, and layer1 is a file and not a folder.
  Put(dir / "l/layerA/a.bin", "y");
  Put(dir / "l/layer1", "a root file named like a layer");
  EXPECT_EQ(Classify(Zip("nolayer.zip", "l", ".")).detected, "a zip of 2 file(s)");

  Put(dir / "m/__MACOSX/._mod.iso", "junk");
  r = Classify(Zip("mac.zip", "m", "."));
  EXPECT_EQ(r.kind, Kind::none);
  EXPECT_EQ(r.detected, "a zip with no files of a mod in it");

  // The inner file is a complete empty zip, a 22-byte end record, and still is not looked into.
  Put(dir / "z/inner.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(Classify(Zip("zipzip.zip", "z", ".")).detected, "a zip of 1 file(s)");

  // The first four bytes say zip but no directory follows, so the file is reported as damaged and
  // not as unknown.
  Put(dir / "bad.zip", std::string("PK\x03\x04", 4) + std::string(40, 'x'));
  r = Classify(dir / "bad.zip");
  EXPECT_EQ(r.kind, Kind::none);
  EXPECT_EQ(r.detected.rfind("a damaged zip file (", 0), 0u) << r.detected;
}

// One encrypted entry is enough to refuse the whole zip, even though b.bin, added in a second run,
// is not encrypted.
TEST_F(ZipResolve, PasswordProtectedIsRefused) {
  Put(dir / "p/a.bin", "secret");
  Put(dir / "p/b.bin", "plain");
  const std::string zip = dir / "p.zip";
  ASSERT_TRUE(testing::Shell("cd '" + (dir / "p") + "' && zip -q -P pw '" + zip + "' a.bin && zip -q '" +
                           zip + "' b.bin"));
  const Resolved r = Classify(zip);
  EXPECT_EQ(r.kind, Kind::none);
  EXPECT_EQ(r.detected,
            "a password-protected zip: extract it with its password first, then add what it holds");
}

using testing::FreeSeam;

TEST_F(ZipResolve, UnpackingChecksFreeSpaceAndStaysInside) {
  Put(dir / "f/sub/a.bin", std::string(1000, 'a'));
  Put(dir / "f/b.bin", std::string(24, 'b'));
  const std::string zip = Zip("files.zip", "f", ".");
  // The files hold 1000 + 24 bytes and the check adds 64 MB of slack, 67109888 in all. Exactly
  // that much passes and one byte less fails; zero also passes, since it is not taken as a full
  // disk.
  const uint64_t need = 1024 + 64 * 1048576ull;
  for (uint64_t free : {uint64_t{0}, need, need - 1}) {
    FreeSeam seam(free);
    const std::string out = dir / ("out" + std::to_string(free));
    Resolved r;
    std::string error;
    const bool ok = Resolve(zip, out, &r, nullptr, &error);
    EXPECT_EQ(ok, free != need - 1) << free << " " << error;
    if (ok) {
      EXPECT_EQ(r.path, out);
      EXPECT_EQ(testing::Get(out + "/sub/a.bin"), std::string(1000, 'a'));
    } else {
      EXPECT_EQ(error.rfind("unpacking it needs ", 0), 0u) << error;
      EXPECT_NE(error.find(" of free space beside the mods folder; "), std::string::npos);
    }
  }
}

TEST_F(ZipResolve, UnpackingThatCannotCreateAFileSaysWhich) {
  Put(dir / "u/a.bin", "a");
  const std::string zip = Zip("u.zip", "u", ".");
  std::filesystem::create_directories(dir / "out/a.bin");  // a folder where the file should go
  // With zero reported the space check cannot refuse, so the folder in the way is what makes the
  // unpacking fail.
  FreeSeam seam(0);
  Resolved r;
  std::string error;
  EXPECT_FALSE(Resolve(zip, dir / "out", &r, nullptr, &error));
  EXPECT_EQ(error, "cannot unpack a.bin");
}

TEST_F(ZipResolve, UnpackingCanBeStopped) {
  Put(dir / "s/a.bin", fixtures::Noise(300000, 9));
  const std::string zip = Zip("stop.zip", "s", ".");
  Progress progress;
  progress.cancel = [] { return true; };
  detail::Plan plan(progress, {{"Unpacking", 1.0}});
  Resolved r;
  std::string error;
  EXPECT_FALSE(Resolve(zip, dir / "out", &r, &plan, &error));
  EXPECT_EQ(error, "stopped");
}

// A link entry (zip -y) would unpack as a file holding the link's text, and a name that leads
// outside the unpack folder cannot be unpacked at all: both are left out, and named.
TEST_F(ZipResolve, LinksAndUnsafeNamesAreLeftOutAndNamed) {
  QR_REQUIRE_TOOLS("python3");
  Put(dir / "k/DATA/X.BIN", "real");
  std::filesystem::create_directories(dir / "k/SOUND");
  std::filesystem::create_symlink("/etc/passwd", dir / "k/SOUND/MUSIC.WAV");
  const std::string zip = Zip("links.zip", "k", "-y .");
  // Python appends two names that the zip tool would not produce from a folder. The doubled
  // backslash reaches Python as an escape, which turns it into the control character.
  ASSERT_TRUE(testing::Shell("python3 -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1], 'a'); "
                             "z.writestr('../evil.bin', 'x'); z.writestr('ctl\\x01.bin', 'x'); z.close()\" '" +
                             zip + "'"));
  FreeSeam seam(0);
  Resolved r;
  std::string error;
  ASSERT_TRUE(Resolve(zip, dir / "out", &r, nullptr, &error)) << error;
  EXPECT_EQ(r.kind, Kind::folder);
  // Only DATA/X.BIN is counted: entries that are left out do not count as files of the mod, nor do
  // they stop the rest from being unpacked.
  EXPECT_EQ(r.detected, "a zip of 1 file(s)");
  EXPECT_EQ(testing::Get(dir / "out/DATA/X.BIN"), "real");
  EXPECT_FALSE(testing::Exists(dir / "out/SOUND/MUSIC.WAV"));
  // This is where ../evil.bin would land if it were joined to the unpack folder.
  EXPECT_FALSE(testing::Exists(dir / "evil.bin"));
  EXPECT_EQ(LeftOutNote(r),
            "left out of the zip: SOUND/MUSIC.WAV (a symbolic link), ../evil.bin (a name that "
            "leads outside its folder), ctl\x01.bin (a name with a control character in it)");
  EXPECT_EQ(LeftOutNote(Resolved()), "");
}

// A zip's declared sizes are its word. Each file of a folder or crate becomes a disc file, so a
// size past a disc file's 32-bit one is refused by name before anything is unpacked (two ZIP64
// entries of 2^63 bytes would also wrap a 64-bit sum to nothing); the sizes a disc file can have
// are summed against the free space.
TEST(ZipSums, DeclaredSizesAreBoundedAndSummed) {
  struct Case {
    uint64_t size;
    const char* error;
  } cases[] = {
      {uint64_t{1} << 63, "the zip's a.bin would be 9223372036854775808 bytes, more than a disc "
                          "file holds (4294967295)"},
      {uint64_t{1} << 32, "the zip's a.bin would be 4294967296 bytes, more than a disc file holds "
                          "(4294967295)"},
      {0xFFFFFFFFu, "unpacking it needs 8.0 GB of free space beside the mods folder; 5.0 GB are "
                    "free"},
      {3ull << 30, "unpacking it needs 6.0 GB of free space beside the mods folder; 5.0 GB are "
                   "free"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::ZipWriter writer;
    for (const char* name : {"a.bin", "b.bin"}) {
      auto& item = writer.AddStored(name, "x");
      // Only the declared size is changed; the stored content stays one byte, so the refusal has
      // to rest on what the zip claims.
      item.size = c.size;
      // The size goes in the ZIP64 field because 2^63 and 2^32 do not fit the ordinary 32-bit one,
      // where 0xFFFFFFFF is itself the mark that says to look in the ZIP64 field.
      item.zip64_size = true;
    }
    const std::vector<uint8_t> bytes = writer.Build();
    Put(dir / "huge.zip", std::string(bytes.begin(), bytes.end()));
    // Either of the two smaller sizes would fit in 5 GB once, but not twice: two files of 3 GB
    // need 6 GB. A check of each file on its own would let them through.
    FreeSeam seam(5ull << 30);
    Resolved r;
    std::string error;
    EXPECT_FALSE(Resolve(dir / "huge.zip", dir / "out", &r, nullptr, &error)) << c.size;
    EXPECT_EQ(error, c.error) << c.size;
    EXPECT_FALSE(testing::Exists(dir / "out/a.bin")) << c.size;
  }
}

// A path that does not exist gives Kind::none and a phrase saying so, where an uncaught file
// system error would end the test.
TEST(Detect, NeverThrowsAndSaysWhy) {
  TempDir dir;
  std::string detected;
  EXPECT_EQ(Detect(dir / "none", &detected), Kind::none);
  EXPECT_EQ(detected, "there is no such file or folder");
}

}  // namespace
}  // namespace qr::modimport
