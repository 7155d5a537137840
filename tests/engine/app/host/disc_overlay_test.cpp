/*
 * Checks a disc image with mod folders layered over it, read as if it were one changed disc.
 * Fixture writes a small image and the mods' files, opens a DiscOverlay over both, and the tests
 * look up and read files through it. Layers are composed in the order given, each over the result
 * of those before it; one that fails is left out whole and noted in the report, while Open itself
 * succeeds. Later tests cover checks of the file below, files computed by a function, and layers
 * of thousands of files, for which PayloadFiles keeps the number of open descriptors bounded.
 */
#include "engine/app/host/disc_overlay.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/hash/sha256.h"
#include "tests/fixtures/fifo_guard.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::IsoWriter;
using qr::fixtures::TempDir;
using Layer = DiscOverlay::Layer;

// Makes a pattern in which neighbouring bytes differ, so a read from a slightly wrong offset is
// noticed. The values step by 7 modulo 256 and repeat after 256 bytes: offsets 0 and 256 hold the
// same byte, so a shift by a multiple of 256 would not show.
std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// Creates the parent folders first, because the stream does not. The stream is a temporary and
// closes at the end of its statement, so the bytes are written out before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A disc with ZORBI6/ZORBI.BH (2,500 bytes), ZORBI6/ZORBI.BD (4,096 bytes) and README.TXT.
struct Fixture {
  // Declared before the other members and so destroyed after them; the image and the mods' folders
  // all lie inside it.
  TempDir dir;
  std::string image;
  std::string bh = Bytes(2500, 'h'), bd = Bytes(4096, 'd');

  Fixture() {
    IsoWriter iso;
    iso.AddFile("ZORBI6/ZORBI.BH", bh);
    iso.AddFile("ZORBI6/ZORBI.BD", bd);
    iso.AddFile("README.TXT", "hello");
    image = dir / "disc.iso";
    EXPECT_TRUE(iso.Write(image));
  }
  // Each layer's folder is mods/<id> in the temporary folder. Asking for the path does not create
  // it.
  std::string Mod(const std::string& id) const { return dir / ("mods/" + id); }
  // `rel` counts from the mod's folder, not from the disc: a file meant for the disc needs the
  // "disc/" prefix, while payloads for .ranges files may lie beside it.
  void Put(const std::string& id, const std::string& rel, const std::string& bytes) const {
    WriteFile(Mod(id) + "/" + rel, bytes);
  }
  // A layer with files only; the two empty lists are its checks of the file below and its computed
  // files.
  Layer L(const std::string& id) const { return Layer{id, Mod(id), {}, {}}; }
  // Expects Open to succeed even when a layer is bad, since such a layer is reported in
  // report().failed. Only an image that does not open makes Open return false.
  std::unique_ptr<DiscOverlay> Open(std::vector<Layer> layers) const {
    auto o = std::make_unique<DiscOverlay>(std::move(layers));
    std::string error;
    EXPECT_TRUE(o->Open(image, &error)) << error;
    return o;
  }
};

// Reads a file the way a disc reader would, by looking up its sector and reading bytes at sector *
// 2048, so directory entry and content are tested together. The sector is widened to 64 bits
// before the product, which could otherwise overflow. A short read shortens the result and so
// fails the caller's comparison.
std::string ReadFileOf(const DiscOverlay& o, const std::string& path) {
  IsoFs::Entry e;
  if (!o.Find(path, &e)) return "<missing>";
  std::string out(e.size, '\0');
  const uint64_t got = o.ReadBytes(static_cast<uint64_t>(e.sector) * 2048, e.size, out.data());
  out.resize(got);
  return out;
}

TEST(DiscOverlayPaths, NormalizeAndSafeRelative) {
  // The device name cdrom0: is removed in either case, but another prefix such as "x:" stays.
  // Separators are unified and doubled ones merged, letters become upper case and the version
  // after ';' is cut. A "." in the middle is kept here, unlike in SafeRelative.
  struct N {
    const char* in;
    const char* out;
  } norm[] = {{"cdrom0:\\ZORBI6\\ZORBI.BH;1", "ZORBI6/ZORBI.BH"},
              {"CDROM0:zorbi6/zorbi.bh", "ZORBI6/ZORBI.BH"},
              {"//ZORBI6//ZORBI.BH;5", "ZORBI6/ZORBI.BH"},
              {";1", ""},
              {"a/./b", "A/./B"},
              {"x:y/z", "X:Y/Z"}};
  for (const N& n : norm) EXPECT_EQ(DiscOverlay::NormalizePath(n.in), n.out) << n.in;
  // Paths that a mod names in its own folder: "." parts and doubled separators are dropped, while
  // "..", a leading slash, a drive letter and a path with nothing left are refused.
  struct S {
    const char* in;
    const char* out;  // null: refused
  } safe[] = {{"data\\x.bin", "data/x.bin"}, {"./data//x.bin", "data/x.bin"}, {"../x", nullptr},
              {"/x", nullptr},             {"C:x", nullptr},               {"", nullptr},
              {".", nullptr},              {"a/../b", nullptr}};
  for (const S& s : safe) {
    std::string out;
    EXPECT_EQ(DiscOverlay::SafeRelative(s.in, &out), s.out != nullptr) << s.in;
    if (s.out != nullptr) {
      EXPECT_EQ(out, s.out);
    }
  }
}

TEST(DiscOverlay, WithNothingComposedItBehavesAsTheDisc) {
  Fixture f;
  // No file was put for this layer, so its folder does not even exist. That is not an error: the
  // layer counts as applied and changes nothing.
  auto o = f.Open({f.L("empty")});
  IsoFs plain;
  ASSERT_TRUE(plain.Open(f.image, nullptr));
  EXPECT_EQ(o->ImageBytes(), plain.ImageBytes());
  EXPECT_TRUE(o->report().notes.empty());
  EXPECT_EQ(ReadFileOf(*o, "ZORBI6/ZORBI.BD"), f.bd);
  EXPECT_EQ(o->report().applied, std::vector<std::string>{"empty"});
}

TEST(DiscOverlay, ReplacementInPlaceKeepsTheDiscIdentifierAndDate) {
  Fixture f;
  const std::string mine = Bytes(3000, 'm');
  // Written in lower case on purpose. The name has to find the disc's upper-case entry and replace
  // it, not add a second file.
  f.Put("a", "disc/zorbi6/zorbi.bd", mine);
  auto o = f.Open({f.L("a")});
  IsoFs plain;
  ASSERT_TRUE(plain.Open(f.image, nullptr));
  IsoFs::Entry disc;
  ASSERT_TRUE(plain.Find("ZORBI6/ZORBI.BD", &disc));

  IsoFs::Entry e;
  ASSERT_TRUE(o->Find("cdrom0:\\zorbi6\\zorbi.bd;1", &e));
  EXPECT_EQ(e.sector, disc.sector);  // 3,000 bytes still fit the disc file's two sectors
  EXPECT_EQ(e.size, 3000u);
  EXPECT_EQ(ReadFileOf(*o, "ZORBI6/ZORBI.BD"), mine);
  ASSERT_EQ(o->report().notes.size(), 1u);
  EXPECT_EQ(o->report().notes[0], "ZORBI6/ZORBI.BD: replace, 1 segment(s), 3000 bytes (was 4096), in place at lba " +
                                       std::to_string(disc.sector) + ", by a");

  IsoFs::Entry zorbi6;
  ASSERT_TRUE(o->Find("ZORBI6", &zorbi6));
  std::vector<IsoFs::Entry> list;
  ASSERT_TRUE(o->List(zorbi6, &list));
  bool found = false;
  for (const auto& l : list) {
    // The entry keeps the identifier of the disc, with its version, though the mod's file is
    // called zorbi.bd. Only the size changes.
    if (l.name == "ZORBI.BD;1") {
      found = true;
      EXPECT_EQ(l.size, 3000u);
      // The recording date of an ISO 9660 directory record is 7 bytes long.
      EXPECT_EQ(std::memcmp(l.recorded, disc.recorded, 7), 0);
    }
  }
  EXPECT_TRUE(found);

  // Across the end of the file's last sector: its bytes, zeros to the sector's end, then the disc
  // (ZORBI.BH follows ZORBI.BD on the fixture's disc).
  std::string span(2 * 2048 + 10, '\0');
  ASSERT_EQ(o->ReadBytes(uint64_t{disc.sector} * 2048, span.size(), span.data()), span.size());
  EXPECT_EQ(span.substr(0, 3000), mine);
  EXPECT_EQ(span.substr(3000, 4096 - 3000), std::string(1096, '\0'));
  std::string after(10, '\0');
  plain.ReadBytes(uint64_t{disc.sector + 2} * 2048, 10, after.data());
  EXPECT_EQ(span.substr(4096), after);
  // Shows that the reads went through composed content and were not passed straight to the image.
  EXPECT_GT(o->composed_reads(), 0u);
}

TEST(DiscOverlay, GrownAndAddedFilesLiveBeyondTheDisc) {
  Fixture f;
  // One byte more than the 4,096 that the file's two sectors hold. In place it would run into the
  // next file on the disc, so it has to move.
  f.Put("a", "disc/ZORBI6/ZORBI.BD", Bytes(4097, 'g'));
  f.Put("a", "disc/EXTRA/NEW.BIN", Bytes(5000, 'n'));
  f.Put("a", "disc/B/C.BIN", "c");
  auto o = f.Open({f.L("a")});
  IsoFs plain;
  ASSERT_TRUE(plain.Open(f.image, nullptr));
  // The first sector free for new content: the larger of the volume's stated size and the image's
  // real size, rounded up to a whole sector. Either may be the larger one, and nothing new may
  // overlap the disc.
  const uint64_t first_free = (std::max<uint64_t>(uint64_t{plain.VolumeSectors()} * 2048, plain.ImageBytes()) + 2047) / 2048;

  // Directories B and EXTRA take F and F + 1; files in path order: B/C.BIN, EXTRA/NEW.BIN, ZORBI.BD.
  IsoFs::Entry e;
  ASSERT_TRUE(o->Find("B", &e));
  EXPECT_TRUE(e.directory);
  EXPECT_EQ(e.sector, first_free);
  ASSERT_TRUE(o->Find("EXTRA/NEW.BIN", &e));
  EXPECT_EQ(e.name, "NEW.BIN;1");
  // With F as the first free sector, B and EXTRA take F and F + 1 and B/C.BIN takes F + 2, so
  // NEW.BIN starts at F + 3. Its 5,000 bytes fill three sectors, which puts ZORBI.BD at F + 6.
  EXPECT_EQ(e.sector, first_free + 3);
  EXPECT_EQ(ReadFileOf(*o, "EXTRA/NEW.BIN"), Bytes(5000, 'n'));
  EXPECT_EQ(ReadFileOf(*o, "ZORBI6/ZORBI.BD"), Bytes(4097, 'g'));
  // The grown file counts along with the two added ones, since its content no longer lies where
  // the disc had it.
  EXPECT_EQ(o->report().virtual_files, 3u);
  // Two directory sectors, one for C.BIN and three each for NEW.BIN and ZORBI.BD (4,097 bytes need
  // a third sector): the overlay ends at F + 9.
  EXPECT_EQ(o->ImageBytes(), (first_free + 2 + 1 + 3 + 3) * 2048);
  bool moved = false;
  for (const auto& n : o->report().notes) {
    if (n.find("ZORBI6/ZORBI.BD: replace") == 0) moved = n.find("grown: moved to lba " + std::to_string(first_free + 6) + " (virtual)") != std::string::npos;
  }
  EXPECT_TRUE(moved);

  IsoFs::Entry root = o->root;
  std::vector<IsoFs::Entry> list;
  ASSERT_TRUE(o->List(root, &list));
  bool extra = false;
  // A new folder must appear in the root's listing as well, not only be found by path. Its
  // directory takes one sector, hence the size of 2,048.
  for (const auto& l : list) extra |= l.name == "EXTRA" && l.directory && l.size == 2048;
  EXPECT_TRUE(extra);
  ASSERT_TRUE(o->Find("EXTRA", &e));
  ASSERT_TRUE(o->List(e, &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "NEW.BIN;1");

  // Past the disc where nothing was placed: zeros up to the overlay's end, then nothing.
  std::string tail(4096, 'x');
  // The read asks for 4,096 bytes beginning 100 before the end and gets 100: a read across the end
  // is cut short, not refused.
  EXPECT_EQ(o->ReadBytes(o->ImageBytes() - 100, tail.size(), tail.data()), 100u);
}

TEST(DiscOverlay, RangesComposeFromTheDiscZerosAndModFiles) {
  Fixture f;
  f.Put("a", "data/patch.bin", Bytes(32, 'p'));
  f.Put("a", "my patch.bin", "WXYZ");
  // One text holds the freedoms of the format: a byte order mark, a comment line, a keyword in
  // capitals, hexadecimal and decimal numbers, a tab before a trailing comment, and a file name
  // with a space, which works because offset and length are the last two words.
  f.Put("a", "disc/ZORBI6/ZORBI.BD.ranges",
        "\xEF\xBB\xBF# made by a test\nBASE 0 0x800\nzero 16\t# a comment\nfile data/patch.bin 0x10 4\n"
        "file my patch.bin 0 4");
  auto o = f.Open({f.L("a")});
  ASSERT_TRUE(o->report().failed.empty()) << o->report().failed[0];
  const std::string got = ReadFileOf(*o, "ZORBI6/ZORBI.BD");
  // The parts follow one another without gaps: 2,048 bytes from the disc, 16 zeros up to 2,064, 4
  // bytes of patch.bin from offset 16, then 4 of "my patch.bin", 2,072 in all.
  ASSERT_EQ(got.size(), 2048u + 16 + 4 + 4);
  EXPECT_EQ(got.substr(0, 2048), f.bd.substr(0, 2048));
  EXPECT_EQ(got.substr(2048, 16), std::string(16, '\0'));
  EXPECT_EQ(got.substr(2064, 4), Bytes(32, 'p').substr(16, 4));
  EXPECT_EQ(got.substr(2068), "WXYZ");
  EXPECT_EQ(o->files()[0].form, "ranges");
}

TEST(DiscOverlay, BadLayersAreLeftOutWithOneLine) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes
    // The text after "bad: ". Some cases sit right at a limit: 4,097 bytes (0x1001) from a file of
    // 4,096, or one more zero after 0xFFFFFFFF, which brings the size to 2^32. In "a#b" the '#'
    // stands inside a word and does not start a comment.
    std::string message;
    uint64_t grown = 0;  // when not 0, the last file is grown to this size (sparse)
  } cases[] = {
      {"base usage", {{"disc/ZORBI6/ZORBI.BD.ranges", "base 0 16 extra\n"}},
       "disc/ZORBI6/ZORBI.BD.ranges line 1: base <offset> <length>"},
      {"negative", {{"disc/ZORBI6/ZORBI.BD.ranges", "base -1 16\n"}},
       "disc/ZORBI6/ZORBI.BD.ranges line 1: base <offset> <length>"},
      {"bare 0x", {{"disc/ZORBI6/ZORBI.BD.ranges", "base 0x 16\n"}},
       "disc/ZORBI6/ZORBI.BD.ranges line 1: base <offset> <length>"},
      {"past the end", {{"disc/ZORBI6/ZORBI.BD.ranges", "\nbase 0 4097\n"}},
       "disc/ZORBI6/ZORBI.BD.ranges line 2: base 0x0+0x1001 is past the end of the file below (4096 bytes)"},
      {"nothing below", {{"disc/NEW.BIN.ranges", "base 0 1\n"}},
       "disc/NEW.BIN.ranges line 1: base, but NEW.BIN is not on the volume below"},
      {"outside the folder", {{"disc/A.BIN.ranges", "file ../x 0 1\n"}},
       "disc/A.BIN.ranges line 1: '../x' is not a path inside the mod's folder"},
      {"unknown kind", {{"disc/A.BIN.ranges", "a#b 1\n"}},
       "disc/A.BIN.ranges line 1: 'a#b' is not base / file / zero"},
      {"past a payload's end", {{"p.bin", "12"}, {"disc/A.BIN.ranges", "file p.bin 1 2\n"}},
       "disc/A.BIN.ranges line 1: file p.bin 0x1+0x2 is past its end (2 bytes)"},
      {"over 4 GB", {{"disc/A.BIN.ranges", "zero 0xFFFFFFFF\nzero 1\n"}},
       "disc/A.BIN.ranges line 2: the file is over 4 GB"},
      {"a file and its ranges", {{"disc/A.BIN", "x"}, {"disc/A.BIN.ranges", "zero 1\n"}},
       "disc/A.BIN and disc/A.BIN.ranges both name A.BIN"},
      {"two spellings", {{"disc/zorbi6/zorbi.bh", "x"}, {"disc/ZORBI6/ZORBI.BH;1", "y"}},
       "disc/ZORBI6/zorbi.bh and disc/ZORBI6/ZORBI.BH;1 both name ZORBI6/ZORBI.BH"},
      {"file and folder", {{"disc/X", "x"}, {"disc/x/Y", "y"}},
       "disc/X is a file and a folder of this layer at once"},
      {"directory on the disc", {{"disc/ZORBI6.ranges", "zero 1\n"}},
       "disc/ZORBI6.ranges: ZORBI6 is a directory on the disc"},
      {"parent is a disc file", {{"disc/README.TXT/X", "x"}},
       "disc/README.TXT/X: README.TXT is a file on the disc, not a directory"},
      {"ranges over 64 MiB", {{"disc/A.BIN.ranges", "zero 1\n"}},
       "disc/A.BIN.ranges: does not read (larger than 64 MiB)", 67108865},
  };
  for (const Case& c : cases) {
    Fixture f;
    for (const auto& [rel, bytes] : c.files) f.Put("bad", rel, bytes);
    // 67,108,865 is 64 MiB plus one byte. Growing the file leaves a hole, so the case writes
    // almost nothing to the disk.
    if (c.grown != 0) std::filesystem::resize_file(f.Mod("bad") + "/" + c.files.back().first, c.grown);
    // The good layers stand on both sides of the bad one and name the same file. This shows that a
    // failure disturbs neither what was composed before it nor the layer that comes after.
    f.Put("good1", "disc/ONE.BIN", "1");
    f.Put("good2", "disc/ONE.BIN", "2");
    auto o = f.Open({f.L("good1"), f.L("bad"), f.L("good2")});
    ASSERT_EQ(o->report().failed.size(), 1u) << c.what;
    EXPECT_EQ(o->report().failed[0], "bad: " + c.message) << c.what;
    EXPECT_EQ(o->report().applied, (std::vector<std::string>{"good1", "good2"})) << c.what;
    // The later layer wins, while `by` below still names both in order.
    EXPECT_EQ(ReadFileOf(*o, "ONE.BIN"), "2") << c.what;
    EXPECT_EQ(o->files().size(), 1u) << c.what;  // nothing of the bad layer stays
    EXPECT_EQ(o->files()[0].by, (std::vector<std::string>{"good1", "good2"})) << c.what;
  }
}

TEST(DiscOverlay, HiddenAndHostClutterAreNeverRead) {
  // Names that begin with a dot and the files that desktop systems leave in folders are passed
  // over, the latter in any case. They do not make the layer fail; it applies with no files.
  Fixture f;
  f.Put("a", "disc/.hidden/X.BIN", "x");
  f.Put("a", "disc/Thumbs.db", "x");
  f.Put("a", "disc/.DS_Store", "x");
  f.Put("a", "disc/DESKTOP.INI", "x");
  auto o = f.Open({f.L("a")});
  EXPECT_TRUE(o->files().empty());
  EXPECT_EQ(o->report().applied, std::vector<std::string>{"a"});
}

TEST(DiscOverlay, SymbolicLinksNeverLeadOutOfTheModFolder) {
  Fixture f;
  // Lies beside the mods' folders, outside the one of layer "a", so a link is the only way to
  // reach it from there.
  WriteFile(f.dir / "secret.txt", "secret bytes");
  f.Put("a", "disc/KEEP.BIN", "k");
  std::filesystem::create_directories(f.Mod("a") + "/disc/LINKED");
  ASSERT_EQ(::symlink((f.dir / "secret.txt").c_str(), (f.Mod("a") + "/disc/SECRET.BIN").c_str()), 0);
  // Following this link would walk the mod's folder again without end. Both links are skipped
  // quietly, and the layer still applies with KEEP.BIN.
  ASSERT_EQ(::symlink(f.Mod("a").c_str(), (f.Mod("a") + "/disc/LOOP").c_str()), 0);  // a cycle
  auto o = f.Open({f.L("a")});
  ASSERT_EQ(o->files().size(), 1u);
  EXPECT_EQ(o->files()[0].path, "KEEP.BIN");

  // Here the link is named by a range, so it cannot be passed over: the file would lack 6 bytes.
  // The layer fails with the message that a "../" path gets.
  f.Put("b", "disc/A.BIN.ranges", "file out.bin 0 6\n");
  ASSERT_EQ(::symlink((f.dir / "secret.txt").c_str(), (f.Mod("b") + "/out.bin").c_str()), 0);
  auto o2 = f.Open({f.L("b")});
  ASSERT_EQ(o2->report().failed.size(), 1u);
  EXPECT_EQ(o2->report().failed[0],
            "b: disc/A.BIN.ranges line 1: 'out.bin' is not a path inside the mod's folder");
}

// Opening a FIFO for reading normally blocks until something writes to it, so a mod holding one
// could hang the launch. Each case puts an odd kind of file where a mod's file is expected and
// checks that Open returns with the right outcome.
TEST(DiscOverlay, FifosLinksAndFoldersInAModAreNeverWaitedOn) {
  using qr::fixtures::FifoGuard;
  using qr::fixtures::OddKind;
  struct Case {
    const char* what;
    const char* odd;    // the mod's relative path made odd
    OddKind kind;
    const char* ranges;  // the text of disc/A.BIN.ranges, or null
    std::string failed;  // the layer's line, or "" when it applies
  } cases[] = {
      {"a FIFO as the .ranges", "disc/A.BIN.ranges", OddKind::kFifo, nullptr,
       "a: disc/A.BIN.ranges: does not read (not a regular file)"},
      {"a link to a FIFO as the .ranges", "disc/A.BIN.ranges", OddKind::kLinkToFifo, nullptr, ""},
      {"a folder named .ranges", "disc/A.BIN.ranges", OddKind::kFolder, nullptr, ""},
      {"a FIFO as a payload", "p.bin", OddKind::kFifo, "file p.bin 0 1\n",
       "a: disc/A.BIN.ranges line 1: cannot open <mod>/p.bin"},
      {"a FIFO as a disc file", "disc/B.BIN", OddKind::kFifo, nullptr,
       "a: cannot open <mod>/disc/B.BIN"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::string odd = f.Mod("a") + "/" + c.odd;
    std::filesystem::create_directories(f.Mod("a") + "/disc");
    const std::string outside = f.dir / "outside.fifo";
    ASSERT_TRUE(qr::fixtures::MakeOdd(odd, c.kind, outside)) << c.what;
    if (c.ranges) f.Put("a", "disc/A.BIN.ranges", c.ranges);
    // Watches the FIFO itself, which for a link is the target outside the mod. It has to be in
    // place before Open, so that a wait shows up as a failed check.
    FifoGuard guard(c.kind == OddKind::kLinkToFifo ? outside : odd);
    auto o = f.Open({f.L("a")});
    EXPECT_FALSE(guard.Stop()) << c.what << " was waited on";
    // Links and folders are passed over while the disc folder is walked, so these layers apply
    // with no files. A FIFO found there, or named as a payload, fails its layer.
    if (c.failed.empty()) {
      EXPECT_TRUE(o->report().failed.empty()) << c.what;
      EXPECT_TRUE(o->files().empty()) << c.what;
    } else {
      std::string line = c.failed;
      // The temporary folder differs on each run, so the expected line carries a mark that is
      // replaced by the real path here.
      const size_t at = line.find("<mod>");
      if (at != std::string::npos) line.replace(at, 5, f.Mod("a"));
      ASSERT_EQ(o->report().failed.size(), 1u) << c.what;
      EXPECT_EQ(o->report().failed[0], line) << c.what;
    }
  }
}

// A disc name is cut at its first ';' (an ISO version): a mod file whose name holds one more is
// named whole in its note, so a printed line shows every byte of it (escaped by the printer).
TEST(DiscOverlay, ANoteNamesTheModFileWhenItsNameWasCut) {
  const struct {
    const char* what;
    std::string file;  // below the mod's folder
    std::string note;  // how the note begins
  } cases[] = {
      {"a plain name", "disc/new.bin", "NEW.BIN: add"},
      {"ranges", "disc/NEW.BIN.ranges", "NEW.BIN: ranges"},
      {"a version", "disc/NEW.BIN;1", "NEW.BIN (from disc/NEW.BIN;1): add"},
      {"a control sequence", "disc/NEW\x1b]0;pwned\a.BIN",
       "NEW\x1b]0 (from disc/NEW\x1b]0;pwned\a.BIN): add"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // A .ranges file needs a valid line to compose; for the other names any content will do.
    f.Put("a", c.file, c.file.find(".ranges") == std::string::npos ? "x" : "zero 1\n");
    auto o = f.Open({f.L("a")});
    ASSERT_EQ(o->report().notes.size(), 1u) << c.what;
    // Only the start is compared, because the rest of the note holds sizes and sector numbers that
    // this test is not about.
    EXPECT_EQ(o->report().notes[0].substr(0, c.note.size()), c.note) << c.what << ": " << o->report().notes[0];
  }
}

std::string Sha(const std::string& bytes) { return hash::Sha256::HexOf(bytes.data(), bytes.size()); }

TEST(DiscOverlayBaseChecks, WholeSampledAndSizeChecks) {
  Fixture f;
  const std::string bd = f.bd;
  // Computes the sampled hash over the bytes in memory. The reader copies without a bounds check,
  // so the windows asked for must lie inside the file.
  auto sampled = [&](uint32_t n, uint64_t w) {
    std::string hex;
    DiscOverlay::Reader read = [&](uint64_t at, uint64_t len, void* buf) {
      std::memcpy(buf, bd.data() + at, len);
      return true;
    };
    EXPECT_TRUE(DiscOverlay::SampledSha256(read, bd.size(), n, w, &hex));
    return hex;
  };
  std::string upper = Sha(bd);
  // A check may give its hash in capitals. The cast to unsigned char is needed because toupper is
  // undefined for negative values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string windows;
  // The four windows are spread evenly from the start to the end: (4096 - 100) * i / 3 gives 0,
  // 1332, 2664 and 3996, and the last one ends exactly at byte 4,096.
  for (uint64_t i = 0; i < 4; ++i) windows += bd.substr((bd.size() - 100) * i / 3, 100);
  EXPECT_EQ(sampled(4, 100), Sha(windows));
  // Three windows of 2,000 bytes would cover 6,000, more than the file has, so the result equals
  // the plain hash of the file.
  EXPECT_EQ(sampled(3, 2000), Sha(bd));  // n * w >= size: the whole file

  struct Case {
    const char* what;
    // Path, size, whole hash, sampled hash, number of windows and their length. Empty hashes leave
    // only the size to check, and a sampled hash is used in place of the whole one. One window of
    // 16,777,217 bytes (16 MiB plus one) is refused although it would cover this small file.
    DiscOverlay::BaseCheck check;
    std::string message;  // empty: passes
  } cases[] = {
      {"size only", {"zorbi6/zorbi.bd", 4096, "", "", 0, 0}, ""},
      {"whole, upper case", {"ZORBI6/ZORBI.BD", 4096, upper, "", 0, 0}, ""},
      {"sampled wins over a wrong whole", {"ZORBI6/ZORBI.BD", 4096, Sha("x"), Sha(windows), 4, 100}, ""},
      {"other size", {"ZORBI6/ZORBI.BD", 4000, "", "", 0, 0},
       "made for another ZORBI6/ZORBI.BD (of 4000 bytes; the one below has 4096): the disc or a "
       "mod before it is not the one this mod was made over"},
      {"other bytes", {"ZORBI6/ZORBI.BD", 4096, Sha("x"), "", 0, 0},
       "made for another ZORBI6/ZORBI.BD (the same size, other bytes: sha256 " + Sha(bd).substr(0, 16) +
           ", made over " + Sha("x").substr(0, 16) +
           "): the disc or a mod before it is not the one this mod was made over"},
      {"no windows", {"ZORBI6/ZORBI.BD", 4096, "", Sha("x"), 0, 100},
       "its check of ZORBI6/ZORBI.BD does not compute (0 windows of 100 bytes)"},
      {"windows too large", {"ZORBI6/ZORBI.BD", 4096, "", Sha("x"), 1, 16777217},
       "its check of ZORBI6/ZORBI.BD does not compute (1 windows of 16777217 bytes)"},
  };
  for (Case& c : cases) {
    // The mod takes over the complete file below, so it depends on that file being the right one;
    // the check is made before its ranges are used.
    f.Put("m", "disc/ZORBI6/ZORBI.BD.ranges", "base 0 4096\n");
    Layer layer = f.L("m");
    layer.base_checks.push_back(c.check);
    auto o = f.Open({layer});
    // The check is counted whether it passes or not.
    EXPECT_EQ(o->report().base_checks, 1u) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(o->report().failed.empty()) << c.what << ": " << o->report().failed[0];
    } else {
      ASSERT_EQ(o->report().failed.size(), 1u) << c.what;
      EXPECT_EQ(o->report().failed[0], "m: disc/ZORBI6/ZORBI.BD.ranges: " + c.message) << c.what;
    }
  }
}

TEST(DiscOverlay, LaterLayersComposeOverEarlierOnes) {
  Fixture f;
  f.Put("a", "disc/ZORBI6/ZORBI.BH", "first layer bytes");
  // The range takes 5 bytes from offset 6 of the file below, which is now "first layer bytes" and
  // no longer the disc's file: the result is "layer" and two zeros.
  f.Put("b", "disc/ZORBI6/ZORBI.BH.ranges", "base 6 5\nzero 2\n");
  Layer b = f.L("b");
  // The check looks at the same state, the 17 bytes that layer "a" left. Against the disc's 2,500
  // bytes it would fail.
  b.base_checks.push_back({"ZORBI6/ZORBI.BH", 17, Sha("first layer bytes"), "", 0, 0});
  auto o = f.Open({f.L("a"), b});
  ASSERT_TRUE(o->report().failed.empty()) << o->report().failed[0];
  // The length is given because the text ends in zero bytes, at which a plain C string would stop.
  EXPECT_EQ(ReadFileOf(*o, "ZORBI6/ZORBI.BH"), std::string("layer\0\0", 7));
  EXPECT_EQ(o->files()[0].by, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(o->report().notes[0].find(", by a+b"), std::string::npos);
}

TEST(DiscOverlay, ComputedFilesReplaceTheLayersOwnAndMakeNewOnes) {
  Fixture f;
  f.Put("r", "disc/ZORBI6/ZORBI.BH", "pending");
  Layer layer = f.L("r");
  // The function receives the file as the layer's own disc folder left it, "pending", and not the
  // disc's bytes. The lower-case path is matched like any other.
  layer.computed.push_back({"zorbi6/zorbi.bh", [](const std::vector<uint8_t>& below, std::vector<uint8_t>* out, std::string*) {
                              out->assign(below.begin(), below.end());
                              out->push_back('!');
                              return true;
                            }});
  layer.computed.push_back({"NEWDIR/MADE.BIN", [](const std::vector<uint8_t>& below, std::vector<uint8_t>* out, std::string*) {
                              *out = {'m', static_cast<uint8_t>('0' + below.size())};
                              return true;
                            }});
  auto o = f.Open({layer});
  ASSERT_TRUE(o->report().failed.empty()) << o->report().failed[0];
  EXPECT_EQ(ReadFileOf(*o, "ZORBI6/ZORBI.BH"), "pending!");
  EXPECT_EQ(ReadFileOf(*o, "NEWDIR/MADE.BIN"), "m0");
  for (const auto& file : o->files()) {
    if (file.path == "ZORBI6/ZORBI.BH") {
      // The layer is named twice, once for its own file and once for the computed one that
      // replaced it.
      EXPECT_EQ(file.by, (std::vector<std::string>{"r", "r"}));
    }
  }

  // A layer can consist of computed files alone, without a folder. When the function returns
  // false, its error text follows the layer's id and the path in the report.
  Layer failing{"c", "", {}, {{"X.BIN", [](const std::vector<uint8_t>&, std::vector<uint8_t>*, std::string* e) {
                                  *e = "no luck";
                                  return false;
                                }}}};
  auto o2 = f.Open({failing});
  ASSERT_EQ(o2->report().failed.size(), 1u);
  EXPECT_EQ(o2->report().failed[0], "c: X.BIN: no luck");
}

// Repeats a simple composition over an image from another program, so the overlay is not tested
// only against the layout that IsoWriter produces. The 3,000 bytes on the disc become 100 from the
// disc and 3 from the mod.
TEST(DiscOverlay, ComposesOverAnImageMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  TempDir dir;
  WriteFile(dir / "tree/ZORBI6/ZORBI.BH", Bytes(3000, 'x'));
  ASSERT_EQ(std::system(("xorriso -as mkisofs -quiet -o " + dir.path() + "/x.iso " + dir.path() +
                         "/tree >/dev/null 2>&1").c_str()), 0);
  WriteFile(dir / "mod/disc/ZORBI6/ZORBI.BH.ranges", "base 0 100\nfile add.bin 0 3\n");
  WriteFile(dir / "mod/add.bin", "abc");
  DiscOverlay o({Layer{"m", dir / "mod", {}, {}}});
  std::string error;
  ASSERT_TRUE(o.Open(dir / "x.iso", &error)) << error;
  ASSERT_TRUE(o.report().failed.empty()) << o.report().failed[0];
  EXPECT_EQ(ReadFileOf(o, "ZORBI6/ZORBI.BH"), Bytes(3000, 'x').substr(0, 100) + "abc");
}

TEST(DiscOverlay, ImageThatCannotBeOpenedFails) {
  DiscOverlay o({});
  std::string error;
  EXPECT_FALSE(o.Open("/nonexistent/disc.iso", &error));
  EXPECT_EQ(error, "cannot open /nonexistent/disc.iso");
}

// A layer of more files than the process may hold open at once (the soft limit lowered to 256
// for the test) composes and reads every file: descriptors are kept in a bounded cache.
TEST(DiscOverlayLayers, ALayerOfThousandsOfFilesOpensAndReads) {
  Fixture f;
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i)
    f.Put("big", "disc/MANY/F" + std::to_string(i) + ".BIN", "file " + std::to_string(i));
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Leaves 320 descriptors for 2,000 files, so holding one open per file would fail. Only the soft
  // limit is lowered, which lets the process raise it again afterwards.
  low.rlim_cur = 256 + 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  auto o = f.Open({f.L("big")});
  // Reads from the last file back to the first in steps of 7, so files whose descriptors were
  // closed in the meantime have to be opened again.
  for (int i = kFiles - 1; i >= 0; i -= 7)
    EXPECT_EQ(ReadFileOf(*o, "MANY/F" + std::to_string(i) + ".BIN"), "file " + std::to_string(i));
  // The limit belongs to the whole process and must be restored for the tests that follow. That is
  // why nothing between the two calls is an ASSERT in this function, which would return early.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(o->report().applied, std::vector<std::string>{"big"});
  EXPECT_TRUE(o->report().failed.empty()) << o->report().failed.front();
}

TEST(DiscOverlayLayers, ALayerOfThousandsOfOneFileFoldersListsEachOnce) {
  Fixture f;
  constexpr int kFolders = 2000;  // the sizes that show the cost: tools/bench/disc_overlay_bench
  for (int i = 0; i < kFolders; ++i)
    f.Put("wide", "disc/D" + std::to_string(i) + "/F.BIN", std::to_string(i));
  f.Put("wide", "disc/README.TXT", "replaced");
  auto o = f.Open({f.L("wide")});
  ASSERT_TRUE(o->report().failed.empty()) << o->report().failed.front();
  // Counts the new folders only; ZORBI6 is on the disc already.
  EXPECT_EQ(o->dirs().size(), size_t(kFolders));
  std::vector<IsoFs::Entry> entries;
  ASSERT_TRUE(o->List(o->root, &entries));
  // The disc's ZORBI6 and README.TXT (replaced in place, listed once), and every new folder.
  EXPECT_EQ(entries.size(), size_t(kFolders) + 2);
  size_t readmes = 0;
  // rfind with position 0 tests whether the name begins with README.TXT, so a version behind it
  // does not matter.
  for (const IsoFs::Entry& e : entries) readmes += e.name.rfind("README.TXT", 0) == 0 ? 1 : 0;
  EXPECT_EQ(readmes, 1u);
  EXPECT_EQ(ReadFileOf(*o, "README.TXT"), "replaced");
  // The first, one in between and the last folder stand for the rest. Each must list its single
  // file, not those of its neighbours.
  for (int i : {0, 777, kFolders - 1}) {
    IsoFs::Entry folder;
    ASSERT_TRUE(o->Find("D" + std::to_string(i), &folder)) << i;
    ASSERT_TRUE(o->List(folder, &entries)) << i;
    ASSERT_EQ(entries.size(), 1u) << i;
    EXPECT_EQ(ReadFileOf(*o, "D" + std::to_string(i) + "/F.BIN"), std::to_string(i));
  }
}

TEST(PayloadFilesTest, ReopensWhatItClosedAndKeepsItsBound) {
  TempDir dir;
  // At most four descriptors may be open at a time, while ten files are registered and stay
  // readable.
  PayloadFiles files(4);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 10; ++i) {
    // File i holds i + 1 copies of its own letter: f3 is "dddd". Size, letter and last valid
    // offset thus all tell which file was really read.
    WriteFile(dir / ("f" + std::to_string(i)), std::string(size_t(i + 1), char('a' + i)));
    int64_t size = -1;
    numbers.push_back(files.Open(dir / ("f" + std::to_string(i)), &size));
    EXPECT_EQ(size, i + 1);
    EXPECT_LE(files.open_count(), 4u);
  }
  // A number stands for the path and not for an open descriptor, so it stays the same when the
  // file was closed to keep the bound.
  EXPECT_EQ(files.Open(dir / "f3", nullptr), numbers[3]);  // the same path, the same number
  for (int i = 0; i < 10; ++i) {
    char c = 0;
    // With ten files and four descriptors at least six are closed when this loop starts, so some
    // of the reads must reopen their file. Offset i is the last byte of file i.
    EXPECT_EQ(files.Pread(numbers[size_t(i)], &c, 1, uint64_t(i)), 1) << i;
    EXPECT_EQ(c, char('a' + i)) << i;
    EXPECT_LE(files.open_count(), 4u);
  }
  EXPECT_EQ(files.Open(dir / "absent", nullptr), -1);
  EXPECT_EQ(files.Open(dir.path(), nullptr), -1);  // a folder is not a payload
  char c;
  // A number that Open never gave out makes the read fail with -1 instead of reaching past the
  // table.
  EXPECT_EQ(files.Pread(99, &c, 1, 0), -1);
}

}  // namespace
}  // namespace orvo::app
