/*
 * Follows a region map from JSON text to the registry that the rest of the program asks.
 * ParseRegionMap turns a text into a RegionMap, LoadRegionMap does so from a file, and
 * AddRegionMap stores the result under its serial and digest. AddRegionMapText stores a text
 * unparsed after a quick look for its serial, and a later lookup parses it. RegisterDiscTable
 * leads to the same registry, but needs InstallRegionMapReader to have run first. The registry and
 * the reader are global, so the fixture resets them between tests.
 */
#include "engine/app/host/region_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/discs/builtin_tables.h"

namespace orvo::app {
namespace {

using qr::fixtures::TempDir;

// Stands for the hash of the executable, both inside the map text and as the key in lookups. It
// has 64 hex digits, and the lower case matters because lookups do not fold it.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A region-map text: the default members, with some replaced (raw JSON) or left out ("").
std::string MapText(const std::map<std::string, std::string>& change = {}) {
  // A vector and not a map, so the members are written in this order. That keeps "serial" near the
  // start of the text, where the quick serial scan can reach it.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"schema", "2"},
      {"kind", "\"region-map\""},
      {"serial", "\"SLUS-20000\""},
      {"executable", "\"slus_200.00\""},
      {"elf", "{\"sha256\": \"" + kDigest + "\", \"bytes\": 4000, \"entry\": \"0x00100008\", \"load\": [1, 2]}"},
      {"pal_elf", "{\"sha256\": \"" + std::string(64, 'f') + "\"}"},
      {"image", "{\"pal_start\": \"0x00001000\", \"pal_bss_start\": \"0x00002000\", \"pal_end\": \"0x00003000\"}"},
      {"made_by", "\"tests\""},
      {"segments", "[{\"section\": \".data\", \"pal\": \"0x00001000\", \"other\": \"0x00000F00\", \"bytes\": 256, \"kind\": \"mixed\"}]"},
      {"bss", "[{\"pal\": \"0x00002000\", \"other\": \"0x00001F00\", \"bytes\": 4096}]"},
      {"pointers", "[\"0x00001000\", 4100]"},
      {"code", "[[\"0x00200000\", \"0x00200010\"], [16, 32], [16, 8]]"},
      {"data", "[[1, 2]]"},
      {"fills", "[[\"0x00001008\", 7]]"},
      {"names", "[{\"pal\": \"StartUp\\\\Fonts\\\\Zorbi_Euro\", \"other\": \"StartUp\\\\Fonts\\\\Zorbi\", \"at\": \"0x2E0000\"}]"},
      {"coverage", "{\"words\": 3}"},
  };
  std::string text = "{";
  bool first = true;
  auto add = [&](const std::string& key, const std::string& value) {
    // Returning before the first flag is touched keeps the commas right even when the very first
    // member is left out.
    if (value.empty()) return;
    text += (first ? "\n  \"" : ",\n  \"") + key + "\": " + value;
    first = false;
  };
  for (const auto& [key, value] : members) {
    const auto it = change.find(key);
    add(key, it == change.end() ? value : it->second);
  }
  // Names in the change that are not among the defaults go at the end, so a test can also add
  // members.
  for (const auto& [key, value] : change) {
    bool known = false;
    for (const auto& m : members) known = known || m.first == key;
    if (!known) add(key, value);
  }
  return text + "\n}";
}

// Registered maps live outside the test object, so a map left by one test would answer lookups in
// the next. They are cleared on both sides, which also protects tests that do not use this
// fixture.
class RegionMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegionMaps(); }
  void TearDown() override {
    ClearRegionMaps();
    // The reader is a separate global that clearing the maps does not reset, and one test here
    // installs a real one.
    SetRegionMapReader(RegionMapReader{});
  }
};

TEST(RegionTableTest, RowsSerialKeysAndRefusals) {
  // Case and punctuation are evened out only when the text has the shape of a serial, four letters
  // and five digits. "SLUS_200.0" is one digit short and "SLUSX_200.00" one letter over, so both
  // come back unchanged.
  const std::pair<const char*, const char*> keys[] = {
      {"SLUS_200.00", "SLUS-20000"}, {"slus-20000", "SLUS-20000"}, {"SLUS20000", "SLUS-20000"},
      {"SLUS_200.0", "SLUS_200.0"},  {"SLUSX_200.00", "SLUSX_200.00"}, {"", ""}};
  for (const auto& [text, key] : keys) EXPECT_EQ(SerialKey(text), key) << text;

  const auto& table = RegionTable();
  ASSERT_EQ(table.size(), 3u);
  // Compares addresses, not contents: the lookup returns a pointer to the row in the table itself,
  // or null for a serial it does not hold.
  EXPECT_EQ(RegionEntryFor("SLES_500.00"), &table[0]);
  EXPECT_EQ(RegionEntryFor("slus-20000"), &table[1]);
  EXPECT_EQ(RegionEntryFor("SLPM_600.00"), &table[2]);
  EXPECT_EQ(RegionEntryFor("SCUS-99999"), nullptr);
  EXPECT_TRUE(table[0].native);
  EXPECT_TRUE(table[0].offers_50hz);
  EXPECT_EQ(table[0].native_hz, 50u);
  EXPECT_EQ(table[0].data_start, 0x002D9D90u);
  EXPECT_EQ(table[0].bss_start, 0x0030A480u);
  EXPECT_EQ(table[0].data_end, 0x003DB200u);
  EXPECT_EQ(table[1].map_file, "region_map_SLUS-20000.json");
  EXPECT_EQ(table[1].data_end, 0x003DAE80u);
  EXPECT_EQ(table[2].region, DiscRegion::NtscJ);

  EXPECT_EQ(RegionRefusal(table[1]),
            "This is the North American disc (SLUS-20000). The port runs the European game's code and needs this "
            "disc's address map, which has not been made yet: run quillrun-modtool region-map --pal <the "
            "European disc> --disc <this disc> once, and put the map it writes (region_map_SLUS-20000.json) "
            "beside the game.");
  // The well-known SHA-256 test value for the three bytes "abc", in the lower-case form that the
  // digests of the maps use.
  EXPECT_EQ(Sha256OfBytes({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(RegionMapTest, ParsesEveryMember) {
  RegionMap map;
  std::string error;
  ASSERT_TRUE(ParseRegionMap(MapText(), &map, &error)) << error;
  EXPECT_EQ(map.serial, "SLUS-20000");
  // The text spells this name in lower case, so the parser must have raised it to upper case.
  EXPECT_EQ(map.executable, "SLUS_200.00");
  EXPECT_EQ(map.elf_sha256, kDigest);
  EXPECT_EQ(map.elf_bytes, 4000u);
  EXPECT_EQ(map.elf_entry, 0x00100008u);
  EXPECT_EQ(map.pal_elf_sha256, std::string(64, 'f'));
  EXPECT_EQ(map.pal_start, 0x1000u);
  EXPECT_EQ(map.pal_bss_start, 0x2000u);
  EXPECT_EQ(map.pal_end, 0x3000u);
  ASSERT_EQ(map.segments.size(), 1u);
  EXPECT_EQ(map.segments[0].other, 0xF00u);
  EXPECT_EQ(map.segments[0].bytes, 256u);
  ASSERT_EQ(map.bss.size(), 1u);
  // Addresses may be hex strings or plain numbers, even mixed in one list; 4100 is 0x1004.
  EXPECT_EQ(map.pointers, (std::vector<uint32_t>{0x1000, 4100}));
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // The text lists these pairs in the reverse order. Sorting goes by the first number and then the
  // second, so (16, 8) comes before (16, 32). A pair whose second number is the smaller is kept as
  // it is.
  EXPECT_EQ(map.code, (Pairs{{16, 8}, {16, 32}, {0x200000, 0x200010}}));  // sorted
  EXPECT_EQ(map.data, (Pairs{{1, 2}}));
  EXPECT_EQ(map.fills, (Pairs{{0x1008, 7}}));
  ASSERT_EQ(map.names.size(), 1u);
  EXPECT_EQ(map.names[0].pal, "StartUp\\Fonts\\Zorbi_Euro");
  EXPECT_EQ(map.names[0].other, "StartUp\\Fonts\\Zorbi");
  EXPECT_EQ(map.names[0].at, 0x2E0000u);
  EXPECT_EQ(map.schema, 2u);
  EXPECT_EQ(map.source, "");

  // The optional members absent.
  ASSERT_TRUE(ParseRegionMap(MapText({{"code", ""}, {"data", ""}, {"fills", ""}, {"names", ""}, {"schema", ""},
                                      {"pal_elf", ""}}),
                             &map, &error))
      << error;
  // The same map object held filled lists a moment ago, so this also shows that a successful parse
  // replaces old contents and does not add to them.
  EXPECT_TRUE(map.code.empty() && map.data.empty() && map.fills.empty() && map.names.empty());
  // A map without a schema member counts as schema 1.
  EXPECT_EQ(map.schema, 1u);
  EXPECT_EQ(map.pal_elf_sha256, "");
  // A file-backed part that ends where the zero fill ends, and a name without "at".
  ASSERT_TRUE(ParseRegionMap(
      MapText({{"image", "{\"pal_start\": 4096, \"pal_bss_start\": 8192, \"pal_end\": 8192}"},
               {"names", "[{\"pal\": \"A\", \"other\": \"B\"}]"}}),
      &map, &error))
      << error;
  // Zero stands for "no address given" when a name has no "at".
  EXPECT_EQ(map.names[0].at, 0u);
}

// Each case changes a single member of a text that otherwise reads, so the message can be tied to
// that member. The image cases mark the limits: the start must not be 0 and must lie below the bss
// start, and the end must not lie below the bss start, so 8191 fails against 8192 while 8192
// itself reads. 4294967296 is 2 to the power 32, one more than a 32-bit field can hold.
TEST_F(RegionMapTest, EveryFailureMessage) {
  const std::string range = "the region map's executable hash or PAL image range is missing";
  const std::string segments = "the region map's segments do not read";
  const std::string pairs = "the region map's address pairs do not read";
  const struct {
    std::map<std::string, std::string> change;
    std::string message;
  } cases[] = {
      {{{"kind", ""}}, "not a region map (kind is not region-map)"},
      {{{"kind", "\"files\""}}, "not a region map (kind is not region-map)"},
      {{{"elf", ""}}, "the region map has no elf or image block"},
      {{{"image", ""}}, "the region map has no elf or image block"},
      {{{"elf", "{\"sha256\": \"abc\"}"}}, range},
      {{{"image", "{\"pal_start\": 0, \"pal_bss_start\": 8192, \"pal_end\": 9000}"}}, range},
      {{{"image", "{\"pal_start\": 8192, \"pal_bss_start\": 8192, \"pal_end\": 9000}"}}, range},
      {{{"image", "{\"pal_start\": 4096, \"pal_bss_start\": 8192, \"pal_end\": 8191}"}}, range},
      {{{"segments", ""}}, segments},
      {{{"bss", ""}}, segments},
      {{{"segments", "{}"}}, segments},
      {{{"segments", "[{\"pal\": 1, \"other\": 2}]"}}, segments},
      {{{"bss", "[{\"pal\": 1, \"other\": 2, \"bytes\": 4294967296}]"}}, segments},
      {{{"segments", "[{\"pal\": -1, \"other\": 2, \"bytes\": 3}]"}}, segments},
      {{{"pointers", ""}}, "the region map has no pointers list"},
      {{{"pointers", "{}"}}, "the region map has no pointers list"},
      {{{"pointers", "[4294967296]"}}, "a pointer address of the region map does not read"},
      {{{"pointers", "[\"0x1G\"]"}}, "a pointer address of the region map does not read"},
      {{{"code", "[[1, 2, 3]]"}}, pairs},
      {{{"data", "[[1]]"}}, pairs},
      {{{"fills", "{}"}}, pairs},
      {{{"fills", "[[1, \"x\"]]"}}, pairs},
      {{{"names", "{}"}}, "the region map's names do not read"},
      {{{"names", "[{\"pal\": \"A\", \"other\": \"\"}]"}}, "a name of the region map has no pal or other spelling"},
      {{{"names", "[{\"other\": \"B\"}]"}}, "a name of the region map has no pal or other spelling"},
  };
  for (const auto& c : cases) {
    RegionMap map;
    // A marker that would be lost if the parser wrote into the caller's map before it had accepted
    // the whole text.
    map.serial = "kept";
    std::string error;
    EXPECT_FALSE(ParseRegionMap(MapText(c.change), &map, &error)) << c.message;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(map.serial, "kept");  // untouched on failure
  }
  RegionMap map;
  std::string error;
  EXPECT_FALSE(ParseRegionMap("{\"kind\": ", &map, &error));
  // rfind with position 0 is a "starts with" test. Just the prefix is compared, because the JSON
  // reader's own reason follows it.
  EXPECT_EQ(error.rfind("the region map does not read: ", 0), 0u) << error;
}

TEST_F(RegionMapTest, LoadSetsTheSourceAndReportsUnreadableFiles) {
  TempDir dir;
  const std::string path = dir / "region_map_SLUS-20000.json";
  ASSERT_TRUE(qr::fixtures::WriteBytes(path, MapText()));
  RegionMap map;
  std::string error;
  ASSERT_TRUE(LoadRegionMap(path, &map, &error)) << error;
  // The path is recorded by loading; a map parsed straight from text has an empty source.
  EXPECT_EQ(map.source, path);
  EXPECT_FALSE(LoadRegionMap(dir / "absent.json", &map, &error));
  EXPECT_EQ(error, "cannot read " + (dir / "absent.json") + ": No such file or directory");
}

// Two maps are the same entry when both serial and digest agree. Adding such a map again replaces
// the old one, while a different digest under the same serial makes a second entry, as for two
// pressings of one release.
TEST_F(RegionMapTest, RegistryReplacesBySerialAndDigest) {
  RegionMap a;
  ASSERT_TRUE(ParseRegionMap(MapText(), &a, nullptr));
  // The source plays no part in the key, so it can serve as a label that tells which copy was
  // kept.
  a.source = "first";
  AddRegionMap(a);
  a.source = "second";
  AddRegionMap(a);
  ASSERT_EQ(RegionMaps().size(), 1u);
  EXPECT_EQ(RegionMaps()[0].source, "second");

  RegionMap b = a;
  b.elf_sha256 = std::string(64, 'b');
  b.source = "other digest";
  AddRegionMap(b);
  ASSERT_EQ(RegionMaps().size(), 2u);
  EXPECT_EQ(FindRegionMap("SLUS_200.00", kDigest)->source, "second");
  EXPECT_EQ(FindRegionMap("SLUS-20000", std::string(64, 'b'))->source, "other digest");
  EXPECT_EQ(FindRegionMap("", std::string(64, 'b'))->source, "other digest");  // any serial
  // The digest is registered, but under another serial. A serial that is given must match too; an
  // empty one leaves the choice to the digest.
  EXPECT_EQ(FindRegionMap("SLES-50000", kDigest), nullptr);
  EXPECT_TRUE(HasRegionMap("slus_200.00"));
  EXPECT_FALSE(HasRegionMap("SLPM-60000"));

  // A digest written in upper case reads, but is never found by the lower-case digest.
  std::string upper = kDigest;
  // toupper is undefined for negative values other than EOF, and plain char may be signed, hence
  // the cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ClearRegionMaps();
  // This elf block has nothing but the hash, so its size, entry and load members are optional.
  ASSERT_TRUE(ParseRegionMap(MapText({{"elf", "{\"sha256\": \"" + upper + "\"}"}}), &a, nullptr));
  AddRegionMap(a);
  EXPECT_EQ(FindRegionMap("SLUS-20000", kDigest), nullptr);
}

TEST_F(RegionMapTest, PendingTextsAreParsedOnlyWhenTheirSerialIsWanted) {
  // Static because the pointer overload keeps the text in place. A plain local would be destroyed
  // before TearDown clears the registry that still points to it.
  static const std::string built_in = MapText();
  ASSERT_TRUE(AddRegionMapText(built_in.c_str()));
  // Accepted in spite of its wrong kind, since adding a text looks for a serial and checks nothing
  // else. The fault comes out when the text is parsed.
  ASSERT_TRUE(AddRegionMapText(MapText({{"serial", "\"SLPM-60000\""}, {"kind", "\"broken\""}})));
  // RegionMaps lists parsed maps, so it stays empty while HasRegionMap already answers yes for
  // both texts.
  EXPECT_TRUE(RegionMaps().empty());
  EXPECT_TRUE(HasRegionMap("SLUS-20000"));
  EXPECT_TRUE(HasRegionMap("SLPM-60000"));
  EXPECT_EQ(RegionNotPlayable("SLPM-60000"), "");  // pending counts
  EXPECT_EQ(RegionNotPlayable("SLES-50000"), "");  // native

  // A lookup of one serial parses that serial's text only.
  const RegionMap* found = FindRegionMap("SLUS-20000", kDigest);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->source, "");
  // Still one: had the lookup parsed the second text as well, that text would have been dropped
  // and the next check would fail.
  EXPECT_EQ(RegionMaps().size(), 1u);
  EXPECT_TRUE(HasRegionMap("SLPM-60000"));

  // The Japanese text does not read: reported and dropped, so the release is refused again.
  testing::internal::CaptureStderr();
  // The serial is given in the disc's spelling, while the text has it with a dash; both lead to
  // the same key.
  ParsePendingRegionMaps("SLPM_600.00");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] region: a region map does not read: not a region map (kind is not region-map)\n");
  EXPECT_FALSE(HasRegionMap("SLPM-60000"));
  EXPECT_EQ(RegionNotPlayable("SLPM-60000"), RegionRefusal(RegionTable()[2]));
}

TEST_F(RegionMapTest, QuickSerialScan) {
  // Valid JSON with a serial, but over 1100 bytes in. The quick scan looks at the beginning of a
  // text and gives up before that point, so a map must name its serial early.
  const std::string far = "{\"kind\": \"region-map\", \"pad\": \"" + std::string(1100, ' ') + "\", \"serial\": \"SLUS-20000\"}";
  EXPECT_FALSE(AddRegionMapText(far));
  EXPECT_FALSE(AddRegionMapText(std::string("{\"kind\": \"region-map\"}")));
  // The cast picks the pointer overload; a bare nullptr could also convert to std::string.
  EXPECT_FALSE(AddRegionMapText(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(RegionMaps().empty());
  EXPECT_FALSE(HasRegionMap("SLUS-20000"));
  // The 26 bytes end at the closing quote of the serial, without the brace. Space and a newline
  // around the colon are allowed, and the serial comes back as spelled, not as a key.
  EXPECT_EQ(SerialOfMapText("{\"serial\" :\n \"slus_200.00\"}", 26), "slus_200.00");
  // The NUL is added as a single char so that it becomes part of the string. The scan stops there
  // even though the size passed covers the serial behind it.
  const std::string with_nul = std::string("{\"x\": 1}") + '\0' + "\"serial\": \"SLUS-20000\"";
  EXPECT_EQ(SerialOfMapText(with_nul.data(), with_nul.size()), "");
  EXPECT_EQ(SerialOfMapText("\"serial\": \"SLUS", 16), "");
}

TEST_F(RegionMapTest, DiscTablesReachTheReaderOnceInstalled) {
  // SetUp does not touch the reader, so the state with none installed is set here explicitly.
  SetRegionMapReader(RegionMapReader{});
  std::string error;
  EXPECT_FALSE(RegisterDiscTable(MapText(), &error));
  EXPECT_EQ(error, "a region map, but this program reads no region maps");

  InstallRegionMapReader();
  InstallRegionMapReader();  // harmless twice
  EXPECT_TRUE(RegisterDiscTable(MapText(), &error)) << error;
  EXPECT_TRUE(HasRegionMap("SLUS-20000"));
  // Registration fails at once for a text without a serial, because a pending text could never be
  // matched to a disc.
  EXPECT_FALSE(RegisterDiscTable("{\"kind\": \"region-map\", \"elf\": {}}", &error));
  EXPECT_EQ(error, "a region map with no serial");

  // Built-in texts are kept in place; one without a serial is reported.
  static const std::string built_in = MapText({{"serial", "\"SLPM-60000\""}});
  static const char no_serial[] = "{\"kind\": \"region-map\"}";
  // The list has no count; the null pointer at the end marks where it stops.
  const char* const texts[] = {built_in.c_str(), no_serial, nullptr};
  testing::internal::CaptureStderr();
  // This call has no error argument, so the bad text is reported on stderr, and the good one
  // before it must still be registered.
  qr::disc::RegisterTableTexts(texts);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[quillrun] disc: a built-in region map has no serial\n");
  EXPECT_TRUE(HasRegionMap("SLPM-60000"));
}

}  // namespace
}  // namespace orvo::app
