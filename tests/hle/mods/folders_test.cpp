/*
 * Scans folders written on the spot and checks which become mods, which line explains each one
 * skipped, how mod.json is read into an Info, and which files can be read through a mod's id. The
 * scan takes the mods folder's entries in name order, puts disc mods in the registry after the
 * built-ins and keeps language packs in a list of their own. ReadModFile works only on what the
 * last scan took, so tests write first, scan next and look things up last. Links and special files
 * are laid beside real ones to show that neither the scan nor the reader follows them.
 */
#include "hle/mods/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hle/mods/order.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/mods/mods_fixture.h"

namespace qr::mods {
namespace {

using fixtures::ModFolder;
using fixtures::ModJson;

class Folders : public ModsTest {
 protected:
  void Write(const std::string& name, const std::string& json,
             const std::map<std::string, std::string>& files = {}) {
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments. An empty json text leaves mod.json out altogether.
    ASSERT_TRUE((ModFolder{name, json, files}.Write(mods_)));
  }
  // The scan's lines.
  std::string Scan(uint32_t* count = nullptr) {
    testing::internal::CaptureStderr();
    const uint32_t n = ScanFolder(mods_);
    if (count) *count = n;
    return testing::internal::GetCapturedStderr();
  }
  std::string Skipped(const std::string& name, const std::string& reason) {
    return "[quillrun] mods: " + mods_ + "/" + name + " skipped: " + reason + "\n";
  }
};

TEST_F(Folders, EachCheckSkipsTheFolderWithItsReason) {
  // Reading goes from the folder's name to the text, the schema, the id and the kind. A schema
  // that is a fraction, a string or negative falls back to 1 and the mod is taken. 4294967297 is
  // 2^32 + 1: cut to 32 bits it would pass as 1, so it must be refused and printed whole.
  struct Case {
    const char* name;
    std::string json;
    std::string reason;  // "" : taken
  } cases[] = {
      {"MyMod", ModJson("MyMod", "disc"), "a mod's folder is named by its id: lower-case letters, digits and _ only"},
      {"no_json", "", "no mod.json (or one over 1 MB)"},
      {"bad_json", "{\"schema\" 2}", "mod.json: line 1 col 11: ':' expected"},
      {"array", "[]", "mod.json is not a JSON object"},
      {"schema3", ModJson("schema3", "disc", "", 3), "mod.json schema 3: this game reads schemas 1 and 2"},
      {"wrong_id", ModJson("other", "disc"), "mod.json names id 'other': it must be the folder's name, 'wrong_id'"},
      {"escaped", "{\"id\": \"e\\u001b[2J\", \"kind\": \"disc\"}",
       "mod.json names id 'e\\x1b[2J': it must be the folder's name, 'escaped'"},
      {"no_kind", ModJson("no_kind", ""), "mod.json kind '': disc, language or builtin"},
      {"odd_kind", ModJson("odd_kind", "Disc"), "mod.json kind 'Disc': disc, language or builtin"},
      {"speedrun", ModJson("speedrun", "disc"), "the id speedrun is a built-in mod's"},
      {"level_select", ModJson("level_select", "", "", 1),
       "the built-in level_select's manifest: the built-in is compiled into the game"},
      {"plain_v1", ModJson("plain_v1", "", "", 1), "kind builtin: this game has no built-in mod 'plain_v1'"},
      {"schema_frac", "{\"schema\": 2.5, \"id\": \"schema_frac\", \"kind\": \"disc\"}", ""},
      {"schema_text", "{\"schema\": \"2\", \"id\": \"schema_text\", \"kind\": \"disc\"}", ""},
      {"schema_neg", "{\"schema\": -1, \"id\": \"schema_neg\", \"kind\": \"disc\"}", ""},
      {"schema_wide", "{\"schema\": 4294967297, \"id\": \"schema_wide\", \"kind\": \"disc\"}",
       "mod.json schema 4294967297: this game reads schemas 1 and 2"},
  };
  std::string expected;
  std::vector<std::string> sorted;
  for (const Case& c : cases) {
    Write(c.name, c.json);
    sorted.push_back(c.name);
  }
  // The scan reports in byte order of the names, whatever order the folders were made in, so
  // "MyMod" with its capital comes first. The expected text is joined in that same order.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& name : sorted)
    for (const Case& c : cases)
      if (name == c.name && !c.reason.empty()) expected += Skipped(c.name, c.reason);
  uint32_t count = 0;
  EXPECT_EQ(Scan(&count), expected);
  // The three cases with an empty reason.
  EXPECT_EQ(count, 3u);
  for (const char* id : {"schema_frac", "schema_text", "schema_neg"}) {
    Info info;
    ASSERT_TRUE(FindInfo(id, &info)) << id;
    EXPECT_EQ(info.schema, 1u) << id;
    EXPECT_EQ(info.kind, Kind::kDisc);
  }
}

TEST_F(Folders, HiddenAndSystemNamesAndPlainFilesPassSilently) {
  // Each gets a well-formed mod.json, so only its name can keep it out. An ordinary badly named
  // folder such as "MyMod" earns a line; these must not.
  for (const char* name : {".git", "Thumbs.db", "DESKTOP.INI"}) Write(name, ModJson(name, "disc"));
  ASSERT_TRUE(fixtures::WriteBytes(mods_ + "/readme.txt", "not a mod"));
  // Starts at 1 so that the 0 expected below has to come from the scan.
  uint32_t count = 1;
  EXPECT_EQ(Scan(&count), "");
  EXPECT_EQ(count, 0u);
  // A mods folder that does not exist, or an empty path: no mods, no line.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ScanFolder(dir_ / "absent"), 0u);
  EXPECT_EQ(ScanFolder(""), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Folders, ModJsonIsReadUpToOneMebibyte) {
  const auto padded = [](const std::string& id, size_t size) {
    std::string head = "{\"schema\": 2, \"id\": \"" + id + "\", \"kind\": \"disc\", \"pad\": \"";
    // The 2 stands for the closing quote and brace, which makes the whole text exactly size bytes
    // long.
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  // 1048576 is 1024 * 1024 and is still read; one byte more is refused with the same line as a
  // missing file.
  Write("at_limit", padded("at_limit", 1048576));
  Write("over_limit", padded("over_limit", 1048577));
  uint32_t count = 0;
  EXPECT_EQ(Scan(&count), Skipped("over_limit", "no mod.json (or one over 1 MB)"));
  EXPECT_EQ(count, 1u);
  EXPECT_NE(Find("at_limit"), nullptr);
}

TEST_F(Folders, DescriptionsFollowTheReadingRules) {
  // The repeated "author" spoils the whole file: neither value wins and the folder is skipped.
  Write("full", ModJson("full", "disc", R"(, "author": "A", "description": "D", "author": "B")"));
  // Well-formed JSON with values of the wrong type. Such values are dropped or replaced by
  // defaults one at a time, and the mod itself is still taken.
  Write("rules", R"({"schema": 2, "id": "rules", "kind": "disc", "name": 5, "version": "2.0",
    "source": {"kind": "repo", "artefact": "x.tsv", "sha256": "ab"},
    "base": {"region": "PAL", "executable": "SLES_500.00"},
    "files": [{"path": "ZORBI6/ZORBI.BD", "form": "ranges", "bytes": 10, "base_bytes": 4096,
               "base_sha256": "aa", "base_sample_sha256": "bb", "base_sample_windows": 4294967299,
               "base_sample_window_bytes": 512}, "not a row", {"path": "X", "bytes": -1}],
    "language": "not an object",
    "executable": {"data_changes": {"lives": -5, "speed": 3.9, "name": "x", "big": 1e30},
                   "code_changes": ["FUN_001", 7, "FUN_002"]}}
  )", {{"disc/ZORBI6/X.BIN", "x"}});
  EXPECT_EQ(Scan(), Skipped("full", "mod.json: line 1 col 128: a member named twice"));
  Info info;
  ASSERT_TRUE(FindInfo("rules", &info));
  EXPECT_EQ(info.name, "");  // not a string: the default
  EXPECT_EQ(info.version, "2.0");
  EXPECT_EQ(info.source.artefact, "x.tsv");
  EXPECT_EQ(info.base.region, "PAL");
  // The string among the rows is dropped, while the row with bytes of -1 is kept and reads as 0.
  ASSERT_EQ(info.files.size(), 2u);
  EXPECT_EQ(info.files[0].form, "ranges");
  EXPECT_EQ(info.files[0].base_bytes, 4096u);
  // 4294967299 is 2^32 + 3, so 3 remains.
  EXPECT_EQ(info.files[0].base_sample_windows, 3u);  // the low 32 bits
  EXPECT_EQ(info.files[0].base_sample_window_bytes, 512u);
  EXPECT_EQ(info.files[1].bytes, 0u);
  EXPECT_EQ(info.language.id, "");
  // Here numbers are clamped instead of cut: -5 gives 0, 3.9 loses its fraction and 1e30 stops at
  // the largest 64-bit value. The text value is left out, and the pairs keep the file's order.
  EXPECT_EQ(info.data_changes, (std::vector<std::pair<std::string, uint64_t>>{
                                   {"lives", 0}, {"speed", 3}, {"big", UINT64_MAX}}));
  EXPECT_EQ(info.code_changes, (std::vector<std::string>{"FUN_001", "FUN_002"}));
  EXPECT_TRUE(info.has_disc);
  EXPECT_EQ(info.folder, mods_ + "/rules");
  EXPECT_NE(info.manifest.find("\"code_changes\""), std::string::npos);
  // Without a place to put the result the answer is false, even for an id that exists.
  EXPECT_FALSE(FindInfo("rules", nullptr));
  EXPECT_FALSE(FindInfo("absent", &info));
}

TEST_F(Folders, DiscModsRegisterByIdAndPacksStayApart) {
  // Written before a_mod on purpose: the registry must order folder mods by id, not by creation.
  Write("b_mod", ModJson("b_mod", "disc"));
  Write("a_mod", ModJson("a_mod", "disc"), {{"disc/SYSTEM.CNF", "x"}});
  Write("arabic", ModJson("arabic", "language", R"(, "language": {"id": "arabic", "direction": "rtl"})"));
  uint32_t count = 0;
  EXPECT_EQ(Scan(&count), "");
  // The language pack is not counted.
  EXPECT_EQ(count, 2u);
  std::vector<std::string> registry, listed;
  for (uint32_t i = 0; i < Count(); ++i) registry.push_back(At(i)->id);
  for (const Info& info : List()) listed.push_back(info.id);
  EXPECT_EQ(registry, (std::vector<std::string>{"level_select", "speedrun", "infinite_lives", "a_mod", "b_mod"}));
  EXPECT_EQ(listed, registry);
  EXPECT_EQ(Find("a_mod")->name, "a_mod mod");
  // Indices 0 to 2 are the built-ins, so 3 is a_mod, the first folder mod.
  EXPECT_TRUE(At(3)->has_switch);
  EXPECT_FALSE(AppliesLive(3));
  ASSERT_EQ(LanguagePacks().size(), 1u);
  EXPECT_EQ(LanguagePacks()[0].language.direction, "rtl");
  EXPECT_EQ(Find("arabic"), nullptr);
  EXPECT_EQ(Folder(), mods_);

  const std::vector<Info> list = List();
  EXPECT_EQ(list[0].name, "level select");
  EXPECT_FALSE(list[0].has_switch);
  EXPECT_NE(list[1].manifest.find("\"slots\": 8"), std::string::npos);
  EXPECT_TRUE(list[3].has_disc);
  // b_mod was written without files under disc/, so it is registered but has nothing to lay.
  EXPECT_FALSE(list[4].has_disc);
  EXPECT_EQ(list[3].layer, -1);
  // The position in the list of names becomes the mod's layer: a_mod is second, hence 1. Before
  // that the layer was -1, meaning not laid.
  NoteOverlay({"b_mod", "a_mod"}, 2, nullptr);
  EXPECT_EQ(List()[3].layer, 1);

  // A rescan replaces the folder mods and keeps the built-ins with their states.
  Configure({"speedrun", "a_mod"});
  // The mod.json inside still names a_mod, so the rescan refuses c_mod for its id and a_mod
  // disappears without a successor.
  ASSERT_EQ(::rename((mods_ + "/a_mod").c_str(), (mods_ + "/c_mod").c_str()), 0);
  Scan();
  EXPECT_TRUE(Enabled("speedrun"));
  EXPECT_EQ(Find("a_mod"), nullptr);
  // Index 3 is now b_mod, which the overlay had noted as layer 0, so -1 shows that its figure was
  // dropped.
  EXPECT_EQ(List()[3].layer, -1);  // the scan forgot the overlay's figures
}

TEST_F(Folders, ReadModFileStaysInsideTheFolder) {
  Write("a_mod", ModJson("a_mod", "disc"), {{"data/x.bin", "inside"}});
  Write("pack", ModJson("pack", "language"), {{"bank.txt", "texts"}});
  Scan();
  // Backslashes count as separators, and "." parts and doubled slashes fall away. Paths that
  // climb, start at a root, name a drive or come out empty are refused before any reading; a
  // directory or an absent file fails at the read. A built-in has no folder, so it gets the same
  // answer as an unknown id.
  struct Case {
    const char* id;
    const char* path;
    const char* bytes;  // null: refused
    std::string error;
  } cases[] = {
      {"a_mod", "./data//x.bin", "inside", ""},
      {"a_mod", "data\\x.bin", "inside", ""},
      {"pack", "bank.txt", "texts", ""},
      {"a_mod", "data/../x", nullptr, "'data/../x' is not a path inside the mod's folder"},
      {"a_mod", "/x", nullptr, "'/x' is not a path inside the mod's folder"},
      {"a_mod", "\\x", nullptr, "'\\x' is not a path inside the mod's folder"},
      {"a_mod", "C:x", nullptr, "'C:x' is not a path inside the mod's folder"},
      {"a_mod", "", nullptr, "'' is not a path inside the mod's folder"},
      {"a_mod", "./", nullptr, "'./' is not a path inside the mod's folder"},
      {"a_mod", "data/absent", nullptr, "cannot read " + mods_ + "/a_mod/data/absent"},
      {"a_mod", "data", nullptr, "cannot read " + mods_ + "/a_mod/data"},
      {"speedrun", "x", nullptr, "no folder mod or language pack 'speedrun'"},
      {"absent", "x", nullptr, "no folder mod or language pack 'absent'"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a refusal has to empty it; a caller never finds old bytes after a
    // failure.
    std::vector<uint8_t> out = {1, 2, 3};
    std::string error;
    const bool ok = ReadModFile(c.id, c.path, &out, &error);
    EXPECT_EQ(ok, c.bytes != nullptr) << c.id << " " << c.path;
    if (c.bytes) EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.path;
    else EXPECT_EQ(error, c.error) << c.path;
    if (!ok) {
      EXPECT_TRUE(out.empty()) << c.path;
    }
  }
  std::vector<uint8_t> out;
  // The error text is optional: null must be accepted on a refusal too.
  EXPECT_FALSE(ReadModFile("a_mod", "/x", &out, nullptr));
}

TEST_F(Folders, LinksAndSpecialFilesAreNeverRead) {
  const std::string outside = dir_ / "outside.json";
  // A valid manifest with the right id, so nothing but the link itself can be the cause of the
  // skip.
  ASSERT_TRUE(fixtures::WriteBytes(outside, ModJson("link_json", "disc")));
  // The empty text creates the folder without a mod.json, which leaves the name free for the link
  // made next.
  Write("link_json", "");
  ASSERT_EQ(::symlink(outside.c_str(), (mods_ + "/link_json/mod.json").c_str()), 0);
  Write("fifo_json", "");
  // Opening a pipe for reading normally waits for a writer, so a scan that opened this one plainly
  // would hang the test.
  ASSERT_EQ(::mkfifo((mods_ + "/fifo_json/mod.json").c_str(), 0644), 0);
  Write("real", ModJson("real", "disc"));
  ASSERT_EQ(::symlink(outside.c_str(), (mods_ + "/real/data.bin").c_str()), 0);
  // Links a directory, so that up/outside.json is a plain file reached through a link in the
  // middle of the path.
  ASSERT_EQ(::symlink(dir_.path().c_str(), (mods_ + "/real/up").c_str()), 0);
  // A linked mod folder, pointing at a good mod elsewhere.
  const std::string elsewhere = dir_ / "elsewhere";
  ASSERT_TRUE((ModFolder{"linked", ModJson("linked", "disc"), {{"disc/A", "a"}}}.Write(elsewhere)));
  ASSERT_EQ(::symlink((elsewhere + "/linked").c_str(), (mods_ + "/linked").c_str()), 0);

  uint32_t count = 0;
  // The linked folder adds no line of its own: it is passed over silently, unlike a real folder
  // whose mod.json cannot be used.
  EXPECT_EQ(Scan(&count), Skipped("fifo_json", "no mod.json (or one over 1 MB)") +
                              Skipped("link_json", "no mod.json (or one over 1 MB)"));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Find("linked"), nullptr);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(ReadModFile("real", "data.bin", &out, &error));
  EXPECT_EQ(error, "cannot read " + mods_ + "/real/data.bin");
  EXPECT_FALSE(ReadModFile("real", "up/outside.json", &out, &error));
  EXPECT_EQ(error, "cannot read " + mods_ + "/real/up/outside.json");
}

}  // namespace
}  // namespace qr::mods
