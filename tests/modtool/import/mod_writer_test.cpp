/*
 * Builds change sets by hand and checks what WriteModFolder puts on disk: whole files under disc,
 * recipes as .ranges text with their payload under data, and a mod.json that records each file.
 * The Writer fixture opens and identifies a small disc, and its change set owns the byte sources
 * that the out files point to. The tests pin exact text, key order and digests, because the folder
 * is read back by other code. They also check that a failure or a stop leaves the caller's report
 * alone and writes no mod.json.
 */
#include "modtool/import/mod_writer.h"

#include <gtest/gtest.h>

#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::detail {
namespace {

using fixtures::TempDir;

// Claims ten bytes but fails each read, so the size looks fine and the error only appears once the
// writer copies the content.
class FailingSource : public ByteSource {
 public:
  uint64_t Size() const override { return 10; }
  bool Read(uint64_t, void*, uint64_t) const override { return false; }
};

// A plain struct and not a gtest fixture, so one test can build two independent sets. The folder
// is declared first and so destroyed last, after the disc opened from it.
struct Writer {
  TempDir dir;
  fixtures::ModDisc m;
  Disc disc;
  DiscRecord record;
  ChangeSet changes;
  SourceRecord source{"folder", "Thing", std::string(64, 'a')};
  Writer() {
    EXPECT_TRUE(m.Write(dir / "disc.iso"));
    std::string error;
    EXPECT_TRUE(disc.Open(dir / "disc.iso", &error));
    EXPECT_TRUE(record.Identify(disc, "", nullptr, &error));
  }
  // Copies the text into a source that the change set owns. The returned pointer is good only as
  // long as changes lives, which covers the out files stored in it.
  const ByteSource* Mem(const std::string& s) {
    return changes.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(s.begin(), s.end())));
  }
  void Add(const std::string& path, int form, const ByteSource* src) {
    OutFile f;
    f.path = path;
    f.form = form;
    f.source = src;
    // Replace and Ranges need the disc's file as their base, so the path must exist on the disc;
    // an added file has none, and looking one up would give nothing to dereference.
    if (form != OutFile::Add) f.base = *disc.Find(path);
    changes.files.push_back(std::move(f));
  }
};

TEST(WriteModFolder, RangesTextManifestAndOrder) {
  Writer w;
  const ByteSource* mod = w.Mem("0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP");
  OutFile big;
  big.path = "BIG/STREAM.DAT";
  big.form = OutFile::Ranges;
  big.base = *w.disc.Find(big.path);
  // The pieces run in output order and need not follow the disc's: 100 + 10 + 7 + 3 + 1000 gives
  // the 1120 bytes named in the recipe's first line.
  big.recipe.Base(0, 100);
  big.recipe.Data(mod, 5, 10);
  big.recipe.Zero(7);
  big.recipe.Data(mod, 50, 3);
  big.recipe.Base(120, 1000);
  w.changes.files.push_back(std::move(big));
  w.Add("SOUND/NEW.WAV", OutFile::Add, w.Mem("new"));
  // An empty replacement is still a change: the file has to be written with no bytes and not be
  // skipped.
  w.Add("DATA/X.BIN", OutFile::Replace, w.Mem(""));
  // With no name set, the id "thing" is used in the report, the manifest and the recipe's first
  // line.
  w.changes.name = "";
  Report report;
  std::string error;
  const std::string folder = w.dir / "staging/mod";
  ASSERT_TRUE(WriteModFolder(w.changes, w.disc, w.record, folder, "thing", w.source, nullptr, &report,
                             &error))
      << error;
  EXPECT_EQ(testing::Get(folder + "/disc/BIG/STREAM.DAT.ranges"),
            "# thing: BIG/STREAM.DAT as your disc's bytes (base) and this mod's (file); 1120 bytes, "
            "made over the disc's 1572864\n"
            "base 0 100\n"
            "file data/BIG/STREAM.DAT.bin 0 10\n"
            "zero 7\n"
            "file data/BIG/STREAM.DAT.bin 10 3\n"
            "base 120 1000\n");
  // Only the bytes the recipe uses are stored, packed one after another: ten from offset 5 and
  // three from offset 50. That is why the second file line reads from 10 and not from 50.
  EXPECT_EQ(testing::Get(folder + "/data/BIG/STREAM.DAT.bin"), "56789abcdeEFG");
  EXPECT_EQ(testing::Get(folder + "/disc/SOUND/NEW.WAV"), "new");
  EXPECT_TRUE(testing::Exists(folder + "/disc/DATA/X.BIN"));
  EXPECT_EQ(report.files_changed, (std::vector<std::string>{"BIG/STREAM.DAT", "DATA/X.BIN"}));
  EXPECT_EQ(report.files_added, std::vector<std::string>{"SOUND/NEW.WAV"});
  EXPECT_EQ(report.name, "thing");
  const std::string text = testing::Get(folder + "/mod.json");
  json::Value doc;
  ASSERT_TRUE(json::Parse(text, &doc));
  const json::Value& files = *doc.Get("files");
  ASSERT_EQ(files.items.size(), 3u);
  EXPECT_EQ(files.items[0].String("path", ""), "BIG/STREAM.DAT");
  std::vector<std::string> keys;
  // The parser keeps members in the order of the text, so this checks the order in which the keys
  // were written.
  for (const auto& kv : files.items[0].members) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "form", "bytes", "sha256", "base_bytes",
                                            "base_sha256", "base_sample_sha256",
                                            "base_sample_windows", "base_sample_window_bytes",
                                            "payload_bytes"}));
  // The digest is that of the composed bytes.
  const std::string& disc_bytes = w.m.files["BIG/STREAM.DAT"];
  const std::string composed = disc_bytes.substr(0, 100) + "56789abcde" + std::string(7, '\0') +
                               "EFG" + disc_bytes.substr(120, 1000);
  EXPECT_EQ(files.items[0].String("sha256", ""),
            orvo::hash::Sha256::HexOf(composed.data(), composed.size()));
  EXPECT_EQ(files.items[0].Unsigned("payload_bytes", 0), 13u);
  // Entries are sorted by path: DATA/X.BIN comes second although it was added after SOUND/NEW.WAV.
  // Its digest is that of zero bytes.
  EXPECT_EQ(files.items[1].String("sha256", ""), orvo::hash::Sha256::HexOf("", 0));
  // The default of 9 tells a written zero from a missing key.
  EXPECT_EQ(files.items[1].Unsigned("bytes", 9), 0u);
  EXPECT_EQ(doc.String("name", ""), "thing");
  // A value that is not known for this disc is written as null, so the key is there either way.
  EXPECT_EQ(doc.Get("base")->Get("disc")->Get("kessin")->kind, json::ValueKind::Null);
  // The total counts everything put on disk: 3 bytes of the new file, 13 of payload, none for the
  // empty file, then the recipe text and mod.json itself.
  EXPECT_EQ(report.bytes_written, 3u + 13u + testing::Get(folder + "/disc/BIG/STREAM.DAT.ranges").size() +
                                      text.size());
}

// A recipe of only disc bytes and zeros has no payload, so no .bin file is made, although its
// folder is. Both calls also pass no report, which the writer accepts.
TEST(WriteModFolder, BaseOnlyRangesAndEmptySets) {
  Writer w;
  OutFile f;
  f.path = "BIG/STREAM.DAT";
  f.form = OutFile::Ranges;
  f.base = *w.disc.Find(f.path);
  f.recipe.Base(0, 10);
  f.recipe.Zero(5);
  w.changes.files.push_back(std::move(f));
  std::string error;
  const std::string folder = w.dir / "m";
  ASSERT_TRUE(WriteModFolder(w.changes, w.disc, w.record, folder, "z", w.source, nullptr, nullptr, &error));
  EXPECT_FALSE(testing::Exists(folder + "/data/BIG/STREAM.DAT.bin"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/data/BIG"));
  EXPECT_EQ(testing::Get(folder + "/disc/BIG/STREAM.DAT.ranges").find("file "), std::string::npos);

  ChangeSet none;
  const std::string empty = w.dir / "empty";
  ASSERT_TRUE(WriteModFolder(none, w.disc, w.record, empty, "z", w.source, nullptr, nullptr, &error));
  // The raw text is searched, since the exact spelling of an empty list is part of what is
  // checked.
  EXPECT_NE(testing::Get(empty + "/mod.json").find("\"files\": [],"), std::string::npos);
}

TEST(WriteModFolder, FailuresKeepTheReportAndWriteNoManifest) {
  Writer w;
  w.Add("DATA/X.BIN", OutFile::Replace, w.changes.Own(std::make_unique<FailingSource>()));
  Report report;
  // A marker that must survive both failures: the report is filled only when the whole folder has
  // been written.
  report.id = "untouched";
  std::string error;
  EXPECT_FALSE(WriteModFolder(w.changes, w.disc, w.record, w.dir / "a", "x", w.source, nullptr,
                              &report, &error));
  EXPECT_EQ(error, "the mod's DATA/X.BIN does not read");
  EXPECT_EQ(report.id, "untouched");
  EXPECT_FALSE(testing::Exists(w.dir / "a/mod.json"));

  // A second, independent set whose source does read, so the only reason left to fail is the
  // cancelled progress.
  Writer c;
  c.Add("DATA/X.BIN", OutFile::Replace, c.Mem("abc"));
  Progress progress;
  progress.cancel = [] { return true; };
  Plan plan(progress, {{"Writing the mod", 1.0}});
  EXPECT_FALSE(WriteModFolder(c.changes, c.disc, c.record, c.dir / "b", "x", c.source, &plan,
                              &report, &error));
  EXPECT_EQ(error, "stopped");
  EXPECT_FALSE(testing::Exists(c.dir / "b/mod.json"));
  EXPECT_EQ(report.id, "untouched");
}

TEST(Manifest, ExecutableAndWarnings) {
  Writer w;
  w.Add("DATA/X.BIN", OutFile::Replace, w.Mem("abc"));
  w.changes.executable_changed = true;
  w.changes.executable.data_bytes = 4;
  w.changes.executable.functions = {"Main"};
  w.changes.executable.notes = {"the entry point moved"};
  // The first number is the address, the fourth the mod's value there, and the text what that
  // value points to. The manifest prints both numbers as 0x and eight upper-case digits, so
  // 0x2E6F04 gains two leading zeros.
  w.changes.executable.restores.push_back({0x002E6F04, 16, 0, 0x00100014, "Main"});
  w.changes.warnings = {"first"};
  w.changes.notes = {"a note"};
  w.changes.removed = {"DATA/OLD.BIN"};
  w.changes.game_code_settings = {"Widescreen"};
  Report report;
  std::string error;
  ASSERT_TRUE(WriteModFolder(w.changes, w.disc, w.record, w.dir / "m", "x", w.source, nullptr, &report,
                             &error));
  json::Value doc;
  ASSERT_TRUE(json::Parse(testing::Get(w.dir / "m/mod.json"), &doc));
  std::vector<std::string> keys;
  for (const auto& kv : doc.members) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "id", "kind", "name", "author", "version",
                                            "description", "notes", "source", "base", "files",
                                            "removed", "executable", "import"}));
  const json::Value& exe = *doc.Get("executable");
  EXPECT_EQ(exe.Get("data_changes")->Unsigned(".data", 0), 4u);
  const json::Value& kept = exe.Get("data_kept_from_disc")->items[0];
  EXPECT_EQ(kept.String("address", ""), "0x002E6F04");
  EXPECT_EQ(kept.String("mod", ""), "0x00100014");
  EXPECT_EQ(kept.String("points_to", ""), "Main");
  // The order is fixed: the change set's own warnings, then the one made from the count of changed
  // functions, then the program's notes, each led by the program's file name. The same three end
  // up in the manifest's import section.
  const std::vector<std::string> warnings = {
      "first",
      "code changes not supported: 1 function(s) of the program differ, and this port runs its own "
      "code for them (the mod's data changes still apply)",
      "SLES_500.00: the entry point moved"};
  EXPECT_EQ(report.warnings, warnings);
  EXPECT_EQ(report.code_changes, std::vector<std::string>{"Main"});
  EXPECT_TRUE(report.code_changes_unsupported);
  EXPECT_EQ(doc.Get("import")->Get("game_code_settings")->items[0].text, "Widescreen");
  EXPECT_EQ(doc.Get("import")->Get("warnings")->items.size(), 3u);
}

}  // namespace
}  // namespace qr::modimport::detail
