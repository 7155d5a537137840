// import, inspect and verify run as the built program over mods made by outside tools (Info-ZIP,
// xorriso, xdelta3 and an independent python PPF and BPS writer), and the game's own disc overlay
// reading a mod this tool made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/app/host/disc_overlay.h"
#include "engine/app/host/iso_fs.h"
#include "modtool/formats/json.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/required_tools.h"
#include "tests/modtool/cli/run_modtool.h"

namespace qr::modimport::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::ModDisc;
using fixtures::TempDir;

// The player's disc and a modified copy of it: one small file, one byte of the large one and one
// archive entry differ, and one file is new.
struct Discs {
  TempDir dir;
  ModDisc base, modified;
  std::string iso, mod_iso, mods;
  // The copy has to come before the edits. XOR with a non-zero mask is sure to change a byte
  // whatever it held, and it keeps the file's size.
  Discs() {
    modified = base;
    modified.files["DATA/X.BIN"][7] ^= 0x55;
    // The offset lies well inside the file, so there are unchanged bytes on both sides of the edit
    // and the import can take them from the player's disc.
    modified.files["BIG/STREAM.DAT"][1000000] ^= 0x55;
    modified.archive[0].bytes[100] ^= 0x55;
    modified.files["SOUND/NEW.WAV"] = "a new sound";
    iso = dir / "disc.iso";
    mod_iso = dir / "modified.iso";
    mods = dir / "mods";
    EXPECT_TRUE(base.Write(iso));
    EXPECT_TRUE(modified.Write(mod_iso));
  }
  ToolRun Import(const std::string& mod, bool json = false) {
    // The constructor makes no mods folder, so the first import in a test has to create it.
    std::vector<std::string> args = {"import", mod, "--iso", iso, "--mods", mods, "--quiet"};
    if (json) args.push_back("--json");
    return RunModtool(args);
  }
  // True when no import working folder is left in the mods folder, which must hold after failures
  // as well as successes.
  bool NoTemporaries() const { return !fs::exists(mods + "/.import-tmp"); }
};

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; the text is
// printed when it does not parse.
json::Value ParseJson(const std::string& text) {
  json::Value v;
  EXPECT_TRUE(json::Parse(text, &v)) << text;
  return v;
}

// Every file of the image, read through a reader (the plain image or the overlay).
std::map<std::string, std::string> FilesOf(const orvo::app::IsoFs& fs, const orvo::app::IsoFs::Entry& dir,
                                           const std::string& prefix) {
  std::map<std::string, std::string> out;
  std::vector<orvo::app::IsoFs::Entry> entries;
  EXPECT_TRUE(fs.List(dir, &entries));
  for (const auto& e : entries) {
    // Disc names can carry a version, so X.BIN;1 becomes X.BIN. A name with no semicolon is kept
    // whole, because substr accepts npos as its length.
    const std::string name = e.name.substr(0, e.name.find(';'));
    if (e.directory) {
      // Folders are walked recursively with the path so far as prefix, so the keys are full disc
      // paths such as DATA/X.BIN.
      auto sub = FilesOf(fs, e, prefix + name + "/");
      out.insert(sub.begin(), sub.end());
    } else {
      std::string bytes(e.size, '\0');
      // Turns a sector number into a byte offset, so sector 300 starts at 614400. Widening first
      // keeps the product in 64 bits, and a short read fails the check.
      EXPECT_EQ(fs.ReadBytes(uint64_t{e.sector} * 2048, e.size, bytes.data()), e.size);
      out[prefix + name] = bytes;
    }
  }
  return out;
}

TEST(ImportCommand, XdeltaPatchEndToEnd) {
  QR_REQUIRE_TOOLS("xdelta3");
  Discs d;
  const std::string patch = d.dir / "Bright Lights.xdelta";
  // Import refuses patches with secondary compression, so -S none is needed for this one to be
  // accepted.
  ASSERT_TRUE(Shell("xdelta3 -e -S none -s " + Quote(d.iso) + " " + Quote(d.mod_iso) + " " + Quote(patch)));
  // xdelta3 applies its own patch here, which gives a reference image the mod tool had no part in
  // making.
  const std::string produced = d.dir / "xdelta3-out.iso";
  ASSERT_TRUE(Shell("xdelta3 -d -s " + Quote(d.iso) + " " + Quote(patch) + " " + Quote(produced)));

  // Inspect does not apply an xdelta patch, so it can only say that the files become known at
  // import.
  const ToolRun inspect = RunModtool({"inspect", patch, "--iso", d.iso, "--quiet"});
  EXPECT_EQ(inspect.code, 0) << inspect.err;
  EXPECT_NE(inspect.out.find("  its files are known once it is applied (import needs "), std::string::npos)
      << inspect.out;

  ToolRun r = d.Import(patch);
  ASSERT_EQ(r.code, 0) << r.err;
  // The id comes from the patch's file name: the extension goes, capitals become small letters and
  // the space becomes an underscore.
  const std::string folder = d.mods + "/bright_lights";
  EXPECT_EQ(r.out.rfind("imported Bright Lights as bright_lights (" + folder + "/mod.json)\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("  changed  BIG/STREAM.DAT\n"), std::string::npos);
  EXPECT_NE(r.out.find("  added    SOUND/NEW.WAV\n"), std::string::npos);
  EXPECT_TRUE(d.NoTemporaries());
  // The cache stays beside the mods on purpose; only the working folder has to disappear.
  EXPECT_TRUE(Exists(d.mods + "/.import-cache.json"));

  // The composition text, byte for byte.
  const std::string ranges = Get(folder + "/disc/BIG/STREAM.DAT.ranges");
  const std::string head = "# bright_lights: BIG/STREAM.DAT as your disc's bytes (base) and this "
                           "mod's (file); 1572864 bytes, made over the disc's 1572864\n";
  ASSERT_EQ(ranges.rfind(head, 0), 0u) << ranges;
  const std::string body = ranges.substr(head.size());
  // The file's first change is at byte 1000000, so the composition opens with a long run of the
  // disc's own bytes from offset 0. Comparing 11 characters checks the start of the run's length
  // and leaves its exact end open.
  EXPECT_EQ(body.substr(0, 11), "base 0 1000");
  // The changed bytes are read from a separate data file, starting at that file's offset 0.
  EXPECT_NE(body.find("\nfile data/BIG/STREAM.DAT.bin 0 "), std::string::npos) << body;
  EXPECT_EQ(body.back(), '\n');

  json::Value manifest = ParseJson(Get(folder + "/mod.json"));
  std::vector<std::string> keys;
  // The names are collected in the order they were written, so moving a key in mod.json fails this
  // check as much as dropping one.
  for (const auto& m : manifest.members) keys.push_back(m.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "id", "kind", "name", "author", "version",
                                            "description", "source", "base", "files", "import"}));
  EXPECT_EQ(manifest.Get("source")->String("kind", ""), "xdelta");
  EXPECT_EQ(manifest.Get("source")->String("artefact", ""), "Bright Lights.xdelta");
  // The key must be there with an explicit JSON null; it is not simply left out.
  EXPECT_EQ(manifest.Get("base")->Get("disc")->Get("kessin")->kind, json::ValueKind::Null);
  EXPECT_EQ(manifest.Get("base")->String("region", ""), "PAL");

  // The game's overlay composes exactly the bytes xdelta3 produced.
  std::vector<orvo::app::DiscOverlay::BaseCheck> checks;
  for (const auto& e : manifest.Get("files")->items) {
    // Only files in the "ranges" form borrow bytes from the player's disc, so only they need a
    // check of the base. Files stored whole do not depend on it.
    if (e.String("form", "") != "ranges") continue;
    // The check is filled from what mod.json recorded, with nothing computed here, so a wrong size
    // or digest in the manifest would make the overlay reject the file.
    orvo::app::DiscOverlay::BaseCheck c;
    c.path = e.String("path", "");
    c.bytes = e.Unsigned("base_bytes", 0);
    c.sha256 = e.String("base_sha256", "");
    c.sampled_sha256 = e.String("base_sample_sha256", "");
    c.windows = uint32_t(e.Unsigned("base_sample_windows", 0));
    c.window_bytes = e.Unsigned("base_sample_window_bytes", 0);
    checks.push_back(c);
  }
  orvo::app::DiscOverlay overlay({{"bright_lights", folder, checks, {}}});
  std::string error;
  ASSERT_TRUE(overlay.Open(d.iso, &error)) << error;
  // An overlay can open and still leave files out, so the list of failures is checked as well.
  EXPECT_TRUE(overlay.report().failed.empty());
  orvo::app::IsoFs target;
  ASSERT_TRUE(target.Open(produced, &error)) << error;
  const auto want = FilesOf(target, target.root, "");
  // Goes through xdelta3's image and asks the overlay for each path, which covers the changed
  // files, the new one and those that fall through to the disc.
  for (const auto& [path, bytes] : want) {
    orvo::app::IsoFs::Entry e;
    ASSERT_TRUE(overlay.Find(path, &e)) << path;
    std::string got(e.size, '\0');
    ASSERT_EQ(overlay.ReadBytes(uint64_t{e.sector} * 2048, e.size, got.data()), e.size) << path;
    // Compares inside EXPECT_TRUE so that a mismatch prints the path and not megabytes of file
    // content.
    EXPECT_TRUE(got == bytes) << path;
  }

  // verify passes; a second import replaces.
  ToolRun v = RunModtool({"verify", folder, "--iso", d.iso, "--quiet"});
  EXPECT_EQ(v.code, 0) << v.out << v.err;
  EXPECT_NE(v.out.find("bright_lights verifies: every file composes to what its mod.json records\n"),
            std::string::npos);
  // The same patch gives the same id, so this import has to replace the folder and say so.
  r = d.Import(patch);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(", replacing the mod of that id\n"), std::string::npos) << r.out;
  EXPECT_TRUE(d.NoTemporaries());

  // verify fails a tampered byte and a base that is not the disc's.
  std::string data = Get(folder + "/disc/DATA/X.BIN");
  // Flipping one bit keeps the size, so only a comparison of contents can notice it.
  data[0] ^= 1;
  Put(folder + "/disc/DATA/X.BIN", data);
  v = RunModtool({"verify", folder, "--iso", d.iso, "--quiet"});
  EXPECT_EQ(v.code, 1);
  EXPECT_EQ(v.err, "quillrun-modtool: DATA/X.BIN: composes to other bytes than mod.json records\n");
  EXPECT_NE(v.out.find("  BAD  DATA/X.BIN"), std::string::npos) << v.out;
  ModDisc other = d.base;
  // Byte 5 lies in the part of the file that the mod takes from the disc, so the composed result
  // would be wrong. The base check has to report that the game would leave the file out.
  other.files["BIG/STREAM.DAT"][5] ^= 1;
  ASSERT_TRUE(other.Write(d.dir / "other.iso"));
  v = RunModtool({"verify", folder, "--iso", d.dir / "other.iso", "--json"});
  EXPECT_EQ(v.code, 1);
  json::Value vj = ParseJson(v.out);
  const std::string first = vj.Get("problems")->items[0].text;
  EXPECT_EQ(first.rfind("the game would leave it out: bright_lights: ", 0), 0u) << first;
}

TEST(ImportCommand, ZipFolderCrateAndModFolder) {
  QR_REQUIRE_TOOLS("zip");
  Discs d;
  // The names are in small letters on purpose: the import must match them to the disc's
  // DATA/X.BIN, as the path read back below shows.
  Put(d.dir / "loose/data/x.bin", "loose x");
  Put(d.dir / "loose/readme.txt", "hello");
  ASSERT_TRUE(Shell("cd " + Quote(d.dir / "loose") + " && zip -q -r ../Loose.zip ."));
  ToolRun r = d.Import(d.dir / "Loose.zip", true);
  ASSERT_EQ(r.code, 0) << r.err;
  json::Value j = ParseJson(r.out);
  EXPECT_EQ(j.String("id", ""), "loose");
  EXPECT_EQ(Get(d.mods + "/loose/disc/DATA/X.BIN"), "loose x");
  EXPECT_TRUE(d.NoTemporaries());

  // A plain folder of the same files.
  r = d.Import(d.dir / "loose");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("replacing"), std::string::npos);

  // A crate in a zip, with an archive entry.
  Put(d.dir / "crate/Bright/ModCrateInfo.txt", "Name = Bright\r\nAuthor = Ann\r\n");
  // The file names an entry inside the disc's archive and not a file of the disc. The import
  // therefore has to rebuild ZORBI.BD around it, which is why a .ranges file for that archive is
  // expected below.
  Put(d.dir / "crate/Bright/layer1/STARTUP/LOGO.BIN", fixtures::Noise(6000, 42));
  ASSERT_TRUE(Shell("cd " + Quote(d.dir / "crate") + " && zip -q -r ../crate.zip ."));
  r = d.Import(d.dir / "crate.zip");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Exists(d.mods + "/bright/disc/ZORBI6/ZORBI.BD.ranges"));
  json::Value m = ParseJson(Get(d.mods + "/bright/mod.json"));
  EXPECT_EQ(m.String("author", ""), "Ann");
  // Archive entries are named with backslashes, unlike the forward slashes of disc paths.
  EXPECT_EQ(m.Get("import")->Get("archive")->Get("entries_changed")->items[0].text, "STARTUP\\LOGO.BIN");
  EXPECT_EQ(RunModtool({"verify", d.mods + "/bright", "--iso", d.iso}).code, 0);

  // An existing mod folder elsewhere is copied in; one already in place is reported as it is.
  fs::copy(d.mods + "/bright", d.dir / "elsewhere", fs::copy_options::recursive);
  // The installed copy is removed so that the next import really has to copy the folder in.
  fs::remove_all(d.mods + "/bright");
  // The source folder is called elsewhere, but the mod lands in bright again: for an existing mod
  // folder the id comes from its mod.json.
  r = d.Import(d.dir / "elsewhere");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  changed  ZORBI6/ZORBI.BD\n"), std::string::npos) << r.out;
  r = d.Import(d.mods + "/bright");
  ASSERT_EQ(r.code, 0) << r.err;
  // Source and destination are the same folder here, so nothing may be replaced.
  EXPECT_EQ(r.out.find("replacing"), std::string::npos);

  // A mod folder whose composition points outside itself is refused.
  Put(d.dir / "evil/mod.json", R"({"schema": 2, "kind": "disc", "id": "evil"})");
  // The path climbs out of the mod's folder. Copying such a mod would let its composition read
  // files that are not part of it, so the whole import is refused.
  Put(d.dir / "evil/disc/DATA/X.BIN.ranges", "file ../../secret 0 4\n");
  r = d.Import(d.dir / "evil");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "quillrun-modtool: The mod folder cannot be copied (disc/DATA/X.BIN.ranges names a file "
            "outside the mod folder).\n");
  EXPECT_FALSE(Exists(d.mods + "/evil"));
}

TEST(ImportCommand, ModifiedXorrisoImage) {
  QR_REQUIRE_TOOLS("xorriso");
  TempDir dir;
  ModDisc disc;
  // Writes a disc's contents as a plain folder tree for xorriso. The archive is kept as entries
  // and not as files, so its index and data have to be built and written separately.
  auto tree = [&](const std::string& root, const ModDisc& m) {
    for (const auto& [path, bytes] : m.files) Put(root + "/" + path, bytes);
    std::string index, data;
    fixtures::BuildArchive(m.archive, &index, &data);
    Put(root + "/ZORBI6/ZORBI.BH", index);
    Put(root + "/ZORBI6/ZORBI.BD", data);
  };
  tree(dir / "a", disc);
  ModDisc changed = disc;
  // The two trees differ in one byte of one file, so exactly that file should be reported as
  // changed.
  changed.files["SOUND/MUSIC.WAV"][3] ^= 1;
  tree(dir / "b", changed);
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(Shell("xorriso -as mkisofs -quiet -o " + Quote(dir / (std::string(name) + ".iso")) +
                      " " + Quote(dir / name)));
  const ToolRun r = RunModtool({"import", dir / "b.iso", "--iso", dir / "a.iso", "--mods",
                                dir / "mods", "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  changed  SOUND/MUSIC.WAV\n"), std::string::npos) << r.out;
  // xorriso lays out both images itself, and files with equal bytes must not be listed as changed.
  EXPECT_EQ(r.out.find("  changed  BIG"), std::string::npos) << r.out;
  EXPECT_EQ(RunModtool({"verify", dir / "mods/b", "--iso", dir / "a.iso"}).code, 0);
}

// PPF 3.0 and BPS patches from an independent writer (one python run for both).
TEST(ImportCommand, GeneratedPpfAndBpsPatches) {
  QR_REQUIRE_TOOLS("python3");
  Discs d;
  ModDisc same_size = d.base;
  // Starts from the base disc and leaves out the new sound file, because the script asserts that
  // both images have the same length.
  same_size.files["DATA/X.BIN"][7] ^= 0x55;
  same_size.files["BIG/STREAM.DAT"][1000000] ^= 0x55;
  // Replaces the modified image that the constructor wrote, and must happen before the script
  // reads it.
  ASSERT_TRUE(same_size.Write(d.mod_iso));
  // The script cuts the images into runs of equal or differing bytes, at most 200 long so that a
  // PPF record's length fits in one byte. BPS stores a run as (length - 1) * 4, plus 1 when its
  // bytes are in the patch. A differing run of 200 gives 797, which num writes as 0x1D 0x85: the
  // low seven bits, 29, then 6 less 1 with the end bit set. The last checksum covers all of the
  // patch before it, so it has to be added last.
  Put(d.dir / "w.py", R"(import sys, zlib
src = open(sys.argv[1], "rb").read(); tgt = open(sys.argv[2], "rb").read()
assert len(src) == len(tgt)
runs = []; i = 0
while i < len(src):
    j = i; same = src[i] == tgt[i]
    while j < len(src) and (src[j] == tgt[j]) == same and j - i < 200: j += 1
    runs.append((same, i, j)); i = j
ppf = bytearray(b"PPF30\x02" + b"generated".ljust(50, b" ") + bytes([0, 0, 0, 0]))
for same, a, b in runs:
    if not same: ppf += a.to_bytes(8, "little") + bytes([b - a]) + tgt[a:b]
open(sys.argv[3], "wb").write(ppf)
def num(n):
    out = bytearray()
    while True:
        x = n & 0x7F; n >>= 7
        if n == 0: out.append(0x80 | x); return bytes(out)
        out.append(x); n -= 1
bps = bytearray(b"BPS1") + num(len(src)) + num(len(tgt)) + num(0)
for same, a, b in runs:
    bps += num(((b - a - 1) << 2) | (0 if same else 1))
    if not same: bps += tgt[a:b]
bps += zlib.crc32(src).to_bytes(4, "little") + zlib.crc32(tgt).to_bytes(4, "little")
bps += zlib.crc32(bps).to_bytes(4, "little")
open(sys.argv[4], "wb").write(bps)
)");
  ASSERT_TRUE(Shell("python3 " + Quote(d.dir / "w.py") + " " + Quote(d.iso) + " " + Quote(d.mod_iso) +
                    " " + Quote(d.dir / "Fix.ppf") + " " + Quote(d.dir / "Fix2.bps")));
  // The two names give the separate ids fix and fix2, so neither import replaces the other.
  for (const char* name : {"Fix.ppf", "Fix2.bps"}) {
    const ToolRun r = d.Import(d.dir / name);
    ASSERT_EQ(r.code, 0) << name << r.err;
    EXPECT_NE(r.out.find("  changed  DATA/X.BIN\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  changed  BIG/STREAM.DAT\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(RunModtool({"verify", d.mods + "/fix2", "--iso", d.iso}).code, 0);
  EXPECT_TRUE(d.NoTemporaries());
}

TEST(ImportCommand, FailuresLeaveNothingBehind) {
  Discs d;
  // A modified image equal to the disc changes nothing.
  ToolRun r = d.Import(d.iso, true);
  EXPECT_EQ(r.code, 1);
  json::Value j = ParseJson(r.out);
  EXPECT_EQ(j.String("error", ""), "It changes nothing on your disc: there is nothing to add.");
  // The fallback values "?" and 9 differ from the expected ones, so a missing key fails here and
  // cannot pass as empty or zero.
  EXPECT_EQ(j.String("id", "?"), "");
  EXPECT_EQ(j.Unsigned("bytes_written", 9), 0u);
  EXPECT_FALSE(j.Get("ok")->boolean);
  // The id would have been disc, from disc.iso, so this is where a leftover would lie.
  EXPECT_FALSE(Exists(d.mods + "/disc"));
  EXPECT_TRUE(d.NoTemporaries());
  // A folder of the id that is not a mod stops the import.
  fs::create_directories(d.mods + "/modified");
  r = d.Import(d.mod_iso);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "quillrun-modtool: The mods folder has a folder named modified that is not a mod: move it "
            "away, then add the mod again.\n");
  Put(d.dir / "a.7z", "\x37\x7A\xBC\xAF\x27\x1C");
  r = d.Import(d.dir / "a.7z");
  EXPECT_EQ(r.err,
            "quillrun-modtool: This is not a mod the game can take: it is a 7-Zip archive: extract "
            "it first, then add what it holds.\n");
  EXPECT_TRUE(d.NoTemporaries());
  // verify of folders that are not mods, or list nothing.
  r = RunModtool({"verify", d.dir / "none", "--iso", d.iso});
  EXPECT_EQ(r.err, "quillrun-modtool: There is no mod.json in " + (d.dir / "none") + ".\n");
  // This is valid JSON, but an array where an object is needed, so it is turned down like an
  // unreadable file.
  Put(d.dir / "arr/mod.json", "[1]");
  r = RunModtool({"verify", d.dir / "arr", "--iso", d.iso});
  EXPECT_EQ(r.err, "quillrun-modtool: Its mod.json does not read ().\n");
  // With neither files nor an id there are two problems. Stdout lists both, while stderr carries
  // only the first.
  Put(d.dir / "empty/mod.json", R"({"files": []})");
  r = RunModtool({"verify", d.dir / "empty", "--iso", d.iso, "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quillrun-modtool: its mod.json lists no files\n");
  EXPECT_EQ(r.out,
            "  problem: its mod.json lists no files\n  problem: the game skips it: mod.json names id '': "
            "it must be the folder's name, 'empty'\nempty does NOT verify\n");
}

// verify says what the game's own scan does with the folder, and fails where the game will not
// load it: a folder reached through a symbolic link, or one whose mod.json names another id.
TEST(VerifyCommand, SaysWhatTheGameDoesWithTheFolder) {
  Discs d;
  ASSERT_EQ(d.Import(d.mod_iso).code, 0);
  const std::string folder = d.mods + "/modified";
  // The trailing slash must not turn the folder's name into an empty one, as that name is compared
  // with the id.
  ToolRun v = RunModtool({"verify", folder + "/", "--iso", d.iso, "--quiet"});
  EXPECT_EQ(v.code, 0) << v.out << v.err;
  EXPECT_NE(v.out.find("  the game loads it as a disc mod\nmodified verifies"), std::string::npos) << v.out;

  fs::create_directory_symlink(folder, d.mods + "/linked");
  // The copy keeps the id modified in its mod.json while its folder is called renamed, and this
  // mismatch is what makes the game skip it.
  fs::copy(folder, d.mods + "/renamed", fs::copy_options::recursive);
  const struct {
    const char* label;
    std::string folder;
    std::string problem;
  } cases[] = {
      {"a symbolic link", d.mods + "/linked",
       "the game skips it: it is a symbolic link, and the game takes only real folders"},
      {"another id", d.mods + "/renamed",
       "the game skips it: mod.json names id 'modified': it must be the folder's name, 'renamed'"},
  };
  for (const auto& c : cases) {
    v = RunModtool({"verify", c.folder, "--iso", d.iso, "--json"});
    EXPECT_EQ(v.code, 1) << c.label;
    const json::Value j = ParseJson(v.out);
    // The "game" field holds the same sentence without its first two words, so it begins with
    // "skips it".
    EXPECT_EQ(j.String("game", ""), c.problem.substr(std::string("the game ").size())) << c.label;
    ASSERT_FALSE(j.Get("problems")->items.empty()) << c.label;
    // The game's verdict is the last problem in the list, after any that concern single files.
    EXPECT_EQ(j.Get("problems")->items.back().text, c.problem) << c.label;
  }
}

// xdelta3 compresses a patch's sections on its own unless told -S none; import cannot decode
// such windows, and inspect, judging by the same checks, says so too instead of "it can be
// imported".
TEST(InspectCommand, AgreesWithImportOnSecondaryCompression) {
  QR_REQUIRE_TOOLS("xdelta3");
  Discs d;
  std::string bases(300000, 'a');
  uint32_t seed = 7;
  // The top two bits of a 32-bit generator choose one of four letters. From seed 7 the first step
  // wraps to 3429651764, whose top bits are 3, so the text starts with t. The sequence has few
  // long repeats for the delta itself to use, yet four letters leave much for a compressor to
  // save.
  for (char& c : bases) c = "acgt"[(seed = seed * 1103515245 + 12345) >> 30];
  d.modified.files["SOUND/BASES.DAT"] = bases;  // new and compressible: the compressor is used
  ASSERT_TRUE(d.modified.Write(d.mod_iso));
  struct Case {
    // Pairs the flags given to xdelta3 with the compressor the refusal must name. The row without
    // flags relies on xdelta3 choosing lzma by itself.
    std::string flags, compressor;
  } cases[] = {{"", "lzma"}, {"-S djw", "djw"}, {"-S lzma", "lzma"}, {"-S fgk", "fgk"}};
  for (const Case& c : cases) {
    // Every pass writes the same file, which is why xdelta3 is given -f to overwrite it.
    const std::string patch = d.dir / "packed.xdelta";
    ASSERT_TRUE(Shell("xdelta3 -e -f " + c.flags + " -s " + Quote(d.iso) + " " + Quote(d.mod_iso) +
                      " " + Quote(patch)));
    const std::string refusal =
        "This xdelta patch was made with xdelta3's secondary compression (" + c.compressor +
        "), which cannot be read here. Apply it to your disc image with xdelta3 or Delta "
        "Patcher, then add the patched image instead.";
    const ToolRun imported = d.Import(patch);
    EXPECT_EQ(imported.code, 1) << c.flags;
    EXPECT_EQ(imported.err, "quillrun-modtool: " + refusal + "\n") << c.flags;
    const ToolRun inspected = RunModtool({"inspect", patch, "--iso", d.iso, "--quiet"});
    EXPECT_EQ(inspected.code, 1) << c.flags;
    // Both commands must give the very same failure line, so the two wordings cannot drift apart.
    EXPECT_EQ(inspected.err, imported.err) << c.flags;
    EXPECT_NE(inspected.out.find("  it cannot be imported: " + refusal + "\n"), std::string::npos)
        << inspected.out;
    // An estimate of the space needed would suggest that the import could go ahead, so it must be
    // missing once the patch is refused.
    EXPECT_EQ(inspected.out.find("temporary space"), std::string::npos) << inspected.out;
  }
  EXPECT_TRUE(d.NoTemporaries());
}

// A link stored in a zip is not taken as a file holding the link's text, nor is a folder's link
// to a file outside it followed; the import and the inspection name each in one note.
TEST(ImportCommand, LinksAreLeftOutAndNamed) {
  QR_REQUIRE_TOOLS("zip");
  Discs d;
  Put(d.dir / "linked/data/x.bin", "own bytes");
  // The link points at a file that exists on the host, so following it would succeed and copy
  // outside content into the mod.
  fs::create_symlink("/etc/passwd", d.dir / "linked/data/big.bin");
  // The -y option stores the link as a link; without it zip would store the content of its target,
  // and there would be no link to leave out.
  ASSERT_TRUE(Shell("cd " + Quote(d.dir / "linked") + " && zip -q -y -r ../Linked.zip ."));
  // The zip and the folder share the id linked, so the later imports replace the earlier ones and
  // the same output paths serve for both.
  struct Case {
    std::string mod, note;
  } cases[] = {{d.dir / "Linked.zip", "left out of the zip: data/big.bin (a symbolic link)"},
               {d.dir / "linked", "left out of the folder: data/big.bin (a symbolic link)"}};
  for (const Case& c : cases) {
    ToolRun r = d.Import(c.mod);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  note: " + c.note + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(Get(d.mods + "/linked/disc/DATA/X.BIN"), "own bytes");
    EXPECT_FALSE(Exists(d.mods + "/linked/disc/DATA/BIG.BIN"));
    r = d.Import(c.mod, true);
    json::Value j = ParseJson(r.out);
    // Exactly one warning is allowed: the link must be named, but not once for every pass over the
    // files.
    ASSERT_EQ(j.Get("warnings")->items.size(), 1u) << r.out;
    EXPECT_EQ(j.Get("warnings")->items[0].text, c.note);
    r = RunModtool({"inspect", c.mod, "--iso", d.iso, "--json"});
    EXPECT_EQ(ParseJson(r.out).Get("warnings")->items[0].text, c.note) << r.out;
  }
}

// The mods folder on a small volume of its own (a 1 MiB tmpfs, mounted in a user and mount
// namespace the test starts): the free space the host reports refuses a mod that does not fit,
// with one line, and the earlier import of the same mod stays whole.
TEST(ImportCommand, AModThatDoesNotFitTheModsFolderIsRefused) {
  QR_REQUIRE_TOOLS("unshare");
  Discs d;
  // Both source folders are named tiny so that they share an id, which makes the large import an
  // attempt to replace the small one.
  Put(d.dir / "small/tiny/data/x.bin", "earlier bytes");
  Put(d.dir / "large/tiny/data/x.bin", fixtures::Noise(3000000, 5));
  // The results go to a folder outside the volume, because the mount and all it holds vanish when
  // the namespace ends.
  const std::string volume = d.dir / "volume", mods = volume + "/mods", out = d.dir / "out";
  fs::create_directories(volume);
  fs::create_directories(out);
  // A trial mount in a namespace of its own. Hosts that forbid it skip the test, and the mount is
  // gone again before the real script starts.
  if (!Shell("unshare -rm sh -c " + Quote("mount -t tmpfs -o size=1m qr " + Quote(volume))))
    GTEST_SKIP() << "no user namespace here may mount a tmpfs";
  // Builds a shell command that saves stdout, stderr and the exit status in files, since the test
  // can look at them only after the namespace has ended.
  const auto import = [&](const std::string& mod, const std::string& name) {
    return Quote(QR_MODTOOL_BIN) + " import " + Quote(mod) + " --iso " + Quote(d.iso) +
           " --mods " + Quote(mods) + " --quiet >" + Quote(out + "/" + name + ".out") + " 2>" +
           Quote(out + "/" + name + ".err") + "; echo $? >" + Quote(out + "/" + name + ".code");
  };
  // Mounts the volume again and runs everything in one namespace. The steps after the first import
  // are joined with semicolons so that they still run when the large import fails as intended. The
  // kept file and the listing must be copied out here, while the volume is still mounted.
  const std::string script =
      "mount -t tmpfs -o size=1m qr " + Quote(volume) + " && " +
      import(d.dir / "small/tiny", "small") + "; " + import(d.dir / "large/tiny", "large") +
      "; cat " + Quote(mods + "/tiny/disc/DATA/X.BIN") + " >" + Quote(out + "/kept") +
      "; ls -A " + Quote(mods) + " >" + Quote(out + "/listing");
  ASSERT_TRUE(Shell("unshare -rm sh -c " + Quote(script)));
  EXPECT_EQ(Get(out + "/small.code"), "0\n") << Get(out + "/small.err");
  EXPECT_EQ(Get(out + "/large.code"), "1\n");
  const std::string err = Get(out + "/large.err");
  // The 3000000 bytes of the large file are what the message rounds to 3 MB. The amount that is
  // free depends on the host, so only the words after that number are checked.
  const std::string head = "quillrun-modtool: Writing the mod needs 3 MB of free space in the mods "
                           "folder (" + mods + "); ";
  EXPECT_EQ(err.rfind(head, 0), 0u) << err;
  EXPECT_NE(err.find(" MB are free.\n", head.size()), std::string::npos) << err;
  // One newline means one line: no second error may follow the refusal.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The earlier mod must still have its own bytes, so the space has to be checked before anything
  // of it is replaced.
  EXPECT_EQ(Get(out + "/kept"), "earlier bytes");
  // ls -A lists names that start with a dot too, so a leftover working folder would show here.
  EXPECT_EQ(Get(out + "/listing").find(".import-tmp"), std::string::npos) << Get(out + "/listing");
}

// verify sees every file the game lays over the disc, and says when the disc is not the one the
// mod was made over.
TEST(VerifyCommand, UnlistedFilesAndAnotherBase) {
  QR_REQUIRE_TOOLS("xdelta3");
  Discs d;
  const std::string patch = d.dir / "Glow.xdelta";
  ASSERT_TRUE(Shell("xdelta3 -e -S none -s " + Quote(d.iso) + " " + Quote(d.mod_iso) + " " +
                    Quote(patch)));
  ASSERT_EQ(d.Import(patch).code, 0);
  // The modified image itself too: its files' digests come from the one read of the image.
  ASSERT_EQ(d.Import(d.mod_iso).code, 0);
  const ToolRun image_mod = RunModtool({"verify", d.mods + "/modified", "--iso", d.iso, "--quiet"});
  EXPECT_EQ(image_mod.code, 0) << image_mod.out << image_mod.err;
  EXPECT_NE(image_mod.out.find("  ok   ZORBI6/ZORBI.BD "), std::string::npos) << image_mod.out;
  const std::string folder = d.mods + "/glow";
  ToolRun v = RunModtool({"verify", folder, "--iso", d.iso, "--quiet"});
  EXPECT_EQ(v.code, 0) << v.out << v.err;
  // With the right disc and no extra files there is nothing to remark on, so a note here would be
  // a false alarm.
  EXPECT_EQ(v.out.find("  note: "), std::string::npos) << v.out;

  // A file under disc/ that mod.json does not list fails the check, by its disc path.
  Put(folder + "/disc/DATA/Extra.bin", "laid over unchecked");
  // A composition file stands for the file it builds, so the problem names NEW2.WAV without the
  // .ranges ending.
  Put(folder + "/disc/SOUND/NEW2.WAV.ranges", "zero 4\n");
  v = RunModtool({"verify", folder, "--iso", d.iso, "--json"});
  EXPECT_EQ(v.code, 1);
  json::Value j = ParseJson(v.out);
  std::vector<std::string> problems;
  for (const auto& p : j.Get("problems")->items) problems.push_back(p.text);
  EXPECT_EQ(problems,
            (std::vector<std::string>{
                "DATA/EXTRA.BIN: the game lays it over the disc, but its mod.json does not list it",
                "SOUND/NEW2.WAV: the game lays it over the disc, but its mod.json does not list "
                "it"}));
  // Both extras are removed again, or the checks below would fail because of them and not because
  // of the disc.
  fs::remove(folder + "/disc/DATA/Extra.bin");
  fs::remove(folder + "/disc/SOUND/NEW2.WAV.ranges");

  // Another image of the same size whose bytes the mod does not touch: every row still composes,
  // and one note says the disc is not the mod's base.
  ModDisc other = d.base;
  // The change keeps the image's size and is in a file the mod takes nothing from, so only the
  // digest of the whole image can show that the disc is another one.
  other.files["SOUND/MUSIC.WAV"][0] ^= 1;
  ASSERT_TRUE(other.Write(d.dir / "other.iso"));
  ASSERT_EQ(fs::file_size(d.dir / "other.iso"), fs::file_size(d.iso));
  v = RunModtool({"verify", folder, "--iso", d.dir / "other.iso", "--quiet"});
  EXPECT_EQ(v.code, 0) << v.out << v.err;
  const json::Value manifest = ParseJson(Get(folder + "/mod.json"));
  const std::string recorded = manifest.Get("base")->Get("disc")->String("sha1", "");
  const size_t at = v.out.find("  note: your disc image is not the one this mod was made over: "
                               "its SHA-1 is ");
  ASSERT_NE(at, std::string::npos) << v.out;
  // The search goes on from the start of the note, so the recorded digest has to appear in it or
  // after it.
  EXPECT_NE(v.out.find(", mod.json records " + recorded + "\n", at), std::string::npos) << v.out;
  // One extra sector of 2048 zero bytes changes the size, and the note then compares lengths and
  // not SHA-1 digests.
  Put(d.dir / "longer.iso", Get(d.iso) + std::string(2048, '\0'));
  v = RunModtool({"verify", folder, "--iso", d.dir / "longer.iso", "--json"});
  j = ParseJson(v.out);
  ASSERT_EQ(j.Get("notes")->items.size(), 1u) << v.out;
  EXPECT_EQ(j.Get("notes")->items[0].text,
            "your disc image is not the one this mod was made over: it has " +
                std::to_string(fs::file_size(d.dir / "longer.iso")) + " bytes, mod.json records " +
                std::to_string(fs::file_size(d.iso)));
}

// A crate's own texts reach the terminal with their control bytes written out, on the inspection
// lines and on the failure line alike.
TEST(InspectCommand, CrateTextsAreShownEscaped) {
  Discs d;
  // The name and the author hold terminal control sequences. Printed raw, they could retitle or
  // clear the user's terminal.
  Put(d.dir / "crate/ModCrateInfo.txt", "name=Glow\x1b]0;owned\x07\nauthor=Ann\x1b[2J\n");
  Put(d.dir / "crate/layer0/DATA/X.BIN", "x");
  ToolRun r = RunModtool({"inspect", d.dir / "crate", "--iso", d.iso, "--quiet"});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  // The escape byte is printed as the four visible characters \x1b, and the rest of the text stays
  // as it was.
  EXPECT_NE(r.out.find("  name     Glow\\x1b]0;owned\\x07\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  author   Ann\\x1b[2J\n"), std::string::npos) << r.out;
  // Naming another game makes the import fail, which brings the crate's name into the error
  // message and so tests the escaping on stderr.
  Put(d.dir / "other/ModCrateInfo.txt", "name=Evil\x1b[2J\ngame=ct3\n");
  Put(d.dir / "other/layer0/A.BIN", "x");
  r = d.Import(d.dir / "other");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Evil\\x1b[2J is a Mod Crate for another game"), std::string::npos) << r.err;
}

// A modified image's boot name (from its SYSTEM.CNF) and a second mod named on the command line
// are outside texts as well.
TEST(ImportCommand, BootNamesAndArgumentsAreShownEscaped) {
  Discs d;
  ModDisc other = d.modified;
  // The control sequence sits inside the boot file's name, before the version. The note must drop
  // the ;1 and show the sequence written out.
  other.files["SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SLUS_200.00\x1b[2J;1\r\n";
  const std::string image = d.dir / "other.iso";
  ASSERT_TRUE(other.Write(image));
  ToolRun r = d.Import(image);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  note: the modified image starts SLUS_200.00\\x1b[2J, your disc"),
            std::string::npos)
      << r.out;
  // A second mod is a mistake in the command line, so the status is 2 and the message repeats the
  // argument in escaped form.
  r = RunModtool({"inspect", d.mod_iso, "two\x1b[2J", "--iso", d.iso});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("quillrun-modtool: one mod at a time (two\\x1b[2J)\n", 0), 0u) << r.err;
}

TEST(InspectCommand, ZipAndModFolder) {
  QR_REQUIRE_TOOLS("zip");
  Discs d;
  ASSERT_TRUE(Shell("cd " + Quote(d.dir.path()) + " && zip -q mod.zip modified.iso"));
  // A temporary folder used by this run alone makes it possible to check afterwards that nothing
  // was left in it.
  const std::string tmp = d.dir / "tmp";
  fs::create_directories(tmp);
  // Runs the program through the shell directly so that TMPDIR can be set for this one command.
  const std::string command = "TMPDIR=" + Quote(tmp) + " " + Quote(QR_MODTOOL_BIN) + " inspect " +
                              Quote(d.dir / "mod.zip") + " --iso " + Quote(d.iso) + " --quiet > " +
                              Quote(d.dir / "out.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = Get(d.dir / "out.txt");
  EXPECT_EQ(out.rfind("a modified disc image: a zip holding a modified disc image (modified.iso)\n", 0), 0u)
      << out;
  EXPECT_NE(out.find("  changes  DATA/X.BIN\n"), std::string::npos);
  EXPECT_NE(out.find("  adds     SOUND/NEW.WAV\n"), std::string::npos);
  // The changed byte lies in an archive entry, and the inspection must name that entry and not
  // only the archive file around it.
  EXPECT_NE(out.find("  archive  changes STARTUP\\LOGO.BIN\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  it can be imported\n"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp));  // the private temporary folder is gone
  // Inspecting the player's own disc must fail with the reason on both streams, so that a script
  // reading only the status or stderr learns of it too.
  const ToolRun none = RunModtool({"inspect", d.iso, "--iso", d.iso, "--quiet"});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("  it cannot be imported: It changes nothing on your disc.\n"), std::string::npos);
  EXPECT_EQ(none.err, "quillrun-modtool: It changes nothing on your disc.\n");
}

}  // namespace
}  // namespace qr::modimport::testing
