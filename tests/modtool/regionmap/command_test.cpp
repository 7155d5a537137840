/*
 * Runs the region-map command in-process on small generated executables and pins its exit code,
 * both output streams and the map it writes. Each call goes through Command, which hands
 * RegionMapCommand two temporary streams and returns their text and the code as an Outcome. The
 * fixture puts the executables and a symbol list in a temporary directory and makes that the
 * working directory. Expected codes are 0 for a correct map, 1 for a failed read or write or a
 * wrongly laid out symbol, and 2 for a command line that cannot be run.
 */
#include "modtool/regionmap/region_map_maker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "modtool/regionmap/symbols.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Writing leaves the position at the end, hence the rewind. Drain also closes the stream, so the
// caller must not touch f afterwards. Appending by count keeps zero bytes in the text.
std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  std::fclose(f);
  return text;
}

// Taking args by value gives the command writable strings of its own. The name goes in front as
// argv[0], and the vector must then stay unchanged until the command returns, because argv points
// into its strings.
Outcome Command(std::vector<std::string> args) {
  args.insert(args.begin(), "region-map");
  std::vector<char*> argv;
  // Pointers are collected only after the insert, which moves the strings; short ones can keep
  // their characters inside the object, so earlier pointers would dangle.
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome o;
  o.code = RegionMapCommand(int(argv.size()), argv.data(), out, err);
  o.out = Drain(out);
  o.err = Drain(err);
  return o;
}

std::string BytesText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A small pair: the PAL executable's .data at the start of the PAL data image, the other's at an
// address of its own, both holding the same words.
// `changed` names a byte of the data given another value.
std::vector<uint8_t> Executable(uint32_t data_address, int changed = -1) {
  qr::fixtures::ElfSpec layout;
  layout.sections.push_back({".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)});
  std::vector<uint8_t> data(256);
  // The step 7 is odd, so the 256 bytes take each value from 0x00 to 0xFF once, and a shifted copy
  // would not match. At offset 0x12 the value is 18 * 7 + 1 = 127, 0x7F; the XOR below turns it
  // into 0x80.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
  if (changed >= 0) data[size_t(changed)] ^= 0xFF;
  layout.sections.push_back({".data", 1, 3, data_address, data});
  return qr::fixtures::WriteMipsElf(layout).bytes;
}

// table spans 0x100 bytes, the full size of the generated .data, so a byte changed at data offset
// 0x12 is reported as table+0x12.
constexpr char kSymbols[] = "main = 0x00100000; // type:func\ntable = 0x002D9D90; // size:0x100\n";

class RegionMapCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(qr::fixtures::WriteBytes(pal_, BytesText(Executable(kPalStart))));
    ASSERT_TRUE(qr::fixtures::WriteBytes(other_, BytesText(Executable(0x00300000))));
    ASSERT_TRUE(qr::fixtures::WriteBytes(copy_, BytesText(Executable(0x00300000))));
    ASSERT_TRUE(qr::fixtures::WriteBytes(changed_, BytesText(Executable(0x00300000, 0x12))));
    ASSERT_TRUE(qr::fixtures::WriteBytes(symbols_, kSymbols));
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);  // default map names are relative to it
  }
  // The working directory belongs to the whole process, so it is put back after each test, before
  // dir_ is destroyed with the fixture.
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  // A file that cannot be read yields a fixed text instead of a failure, so a test can also assert
  // that no map exists.
  std::string Read(const std::string& path) {
    std::string text;
    return orvo::file::ReadWhole(path, 1 << 24, &text) ? text : "(unreadable)";
  }

  qr::fixtures::TempDir dir_;
  const std::string pal_ = dir_ / "SLES_500.00";
  const std::string other_ = dir_ / "SLUS_200.00";
  const std::string copy_ = dir_ / "copy.elf";
  const std::string changed_ = dir_ / "changed.elf";  // one byte of "table" differs
  const std::string symbols_ = dir_ / "symbol_addrs.txt";
  char cwd_[4096] = {};
};

constexpr char kUsage[] =
    "usage: quillrun-modtool region-map --pal <the European disc or SLES_500.00> --disc <the other "
    "disc or its executable> [--out region_map_<serial>.json] [--serial S] [--symbols "
    "symbol_addrs.txt] [--json] [--force]\n";
constexpr char kBothNeeded[] = "quillrun-modtool region-map: --pal and --disc are both needed\n";

TEST_F(RegionMapCommandTest, UsageErrors) {
  // The last case relies on this: with a built-in list the command would not stop for want of
  // --symbols.
  ASSERT_EQ(DefaultPalSymbols(), nullptr);  // this build has no list built in
  // An option takes the next word as its value whatever it looks like: in --pal --disc FILE the
  // value is "--disc" and FILE is left as an unknown word, hence the usage text. An empty value
  // counts as not given, hence the shorter message.
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"nothing", {}, kBothNeeded},
      {"--json alone", {"--json"}, kBothNeeded},
      {"no --disc", {"--pal", pal_}, kBothNeeded},
      {"empty --pal", {"--pal", "", "--disc", other_}, kBothNeeded},
      {"--pal ends the line", {"--disc", other_, "--pal"}, kUsage},
      {"--disc taken as the --pal value", {"--pal", "--disc", other_}, kUsage},
      {"--help", {"--help"}, kUsage},
      {"other letter case", {"--PAL", pal_, "--disc", other_}, kUsage},
      {"joined by =", {"--pal=" + pal_, "--disc", other_}, kUsage},
      {"unknown word", {"--pal", pal_, "--disc", other_, "--quiet"}, kUsage},
      {"no symbol list", {"--pal", pal_, "--disc", other_},
       "quillrun-modtool region-map: no symbol list (--symbols game/symbol_addrs.txt; this build has "
       "none built in)\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = Command(c.args);
    EXPECT_EQ(o.code, 2) << c.label;
    EXPECT_EQ(o.out, "") << c.label;
    EXPECT_EQ(o.err, c.err) << c.label;
  }
}

TEST_F(RegionMapCommandTest, ReadAndWriteFailures) {
  const std::string missing = dir_ / "missing.iso";
  // The symbol list passed as --pal can be opened but is no ELF; the expected message shows that
  // such a file is then read as a disc image.
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"missing --pal", {"--pal", missing, "--disc", other_, "--symbols", symbols_},
       "quillrun-modtool region-map: cannot read " + missing + ": No such file or directory\n"},
      {"missing --disc", {"--pal", pal_, "--disc", missing, "--symbols", symbols_},
       "quillrun-modtool region-map: cannot read " + missing + ": No such file or directory\n"},
      {"missing --symbols", {"--pal", pal_, "--disc", other_, "--symbols", missing},
       "quillrun-modtool region-map: cannot read " + missing + ": No such file or directory\n"},
      {"--pal not an executable", {"--pal", symbols_, "--disc", other_, "--symbols", symbols_},
       "quillrun-modtool region-map: " + symbols_ + ": no ISO9660 primary volume descriptor at sector 16\n"},
      {"the map's folder does not exist",
       {"--pal", pal_, "--disc", other_, "--symbols", symbols_, "--out", dir_ / "no/such/map.json"},
       "quillrun-modtool region-map: cannot write " + (dir_ / "no/such/map.json") + "\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = Command(c.args);
    EXPECT_EQ(o.code, 1) << c.label;
    EXPECT_EQ(o.out, "") << c.label;
    EXPECT_EQ(o.err, c.err) << c.label;
  }
}

TEST_F(RegionMapCommandTest, WritesTheMapAndItsSummary) {
  // The second --pal wins; empty --serial and --out count as not given.
  const Outcome o = Command({"--pal", dir_ / "missing", "--pal", pal_, "--disc", other_, "--symbols",
                             symbols_, "--serial", "", "--out", ""});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");  // the region table holds no retail digest yet: no note
  // rfind with position 0 can match only at the start, so the result 0 means the text begins with
  // this. The serial comes from the file name: in SLUS_200.00 the underscore becomes a hyphen and
  // the dot goes, giving SLUS-20000.
  EXPECT_EQ(o.out.rfind("SLUS_200.00 (SLUS-20000) -> PAL: ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find(" of 198384 data-image bytes), "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" -- written region_map_SLUS-20000.json\n"), std::string::npos) << o.out;
  const std::string map = Read(dir_ / "region_map_SLUS-20000.json");
  EXPECT_EQ(map.rfind("{\n \"schema\": 2,\n \"kind\": \"region-map\",\n \"serial\": \"SLUS-20000\",\n", 0), 0u);
  EXPECT_EQ(map.back(), '\n');

  // --serial names the map and its serial.
  const Outcome named = Command({"--pal", pal_, "--disc", other_, "--symbols", symbols_, "--serial", "SLUS-20000X"});
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_NE(Read(dir_ / "region_map_SLUS-20000X.json").find("\"serial\": \"SLUS-20000X\""), std::string::npos);
}

TEST_F(RegionMapCommandTest, ANameWithoutASerialWritesTheUnknownMap) {
  // copy.elf has no serial in its name: it is shown as COPY.ELF with an empty serial, while the
  // map's name uses "unknown" in the serial's place.
  const Outcome summary = Command({"--pal", pal_, "--disc", copy_, "--symbols", symbols_});
  ASSERT_EQ(summary.code, 0) << summary.err;
  EXPECT_EQ(summary.out.rfind("COPY.ELF () -> PAL: ", 0), 0u) << summary.out;
  EXPECT_NE(Read(dir_ / "region_map_unknown.json").find("\"executable\": \"COPY.ELF\""), std::string::npos);

  // An existing map is no obstacle: the run above left this file, and the second one succeeds
  // without --force.
  const Outcome json = Command({"--json", "--pal", pal_, "--disc", copy_, "--symbols", symbols_});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"ok\": true, \"map\": \"region_map_unknown.json\", \"serial\": \"\", \"segments\": ", 0),
            0u)
      << json.out;
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1);
}

TEST_F(RegionMapCommandTest, JsonLineEscapesPathAndSerial) {
  const std::string out = dir_ / "a\"b\\c.json";
  const Outcome o =
      Command({"--pal", pal_, "--disc", other_, "--symbols", symbols_, "--serial", "S\"1\\", "--out", out, "--json"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::string escaped_out;
  for (const char c : out) {
    if (c == '"' || c == '\\') escaped_out.push_back('\\');
    escaped_out.push_back(c);
  }
  EXPECT_EQ(o.out.rfind("{\"ok\": true, \"map\": \"" + escaped_out + "\", \"serial\": \"S\\\"1\\\\\", ", 0), 0u)
      << o.out;
  const std::vector<std::string> keys = {"segments", "aligned_bytes", "pointer_words", "code_pairs",
                                         "code_without_pal_function", "data_unmapped", "fills", "names",
                                         "symbols", "symbols_mapped", "differing_bytes"};
  size_t at = 0;
  for (const std::string& key : keys) {
    // The closing quote and colon belong to the pattern, so "symbols" is not found inside
    // "symbols_mapped". Starting at the previous hit checks the order, not just the presence.
    const size_t found = o.out.find("\"" + key + "\": ", at);
    ASSERT_NE(found, std::string::npos) << key << " in order in " << o.out;
    at = found;
  }
  EXPECT_EQ(o.out.substr(o.out.size() - 2), "}\n");
  EXPECT_EQ(Read(out).rfind("{\n", 0), 0u);
}

// A map that lays a mapped PAL data symbol out other than the PAL image is no success: the
// symbol is named, and the map is written only with --force.
TEST_F(RegionMapCommandTest, AWrongImageIsNoSuccess) {
  // The runs share this path and their order matters: the first must leave no file, and the forced
  // one then creates it.
  const std::string map = dir_ / "wrong.json";
  const std::string named = "quillrun-modtool region-map: table+0x12: 1 byte differs\n";
  const Outcome refused = Command({"--pal", pal_, "--disc", changed_, "--symbols", symbols_, "--out", map});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, named + "quillrun-modtool region-map: the map lays 1 mapped PAL data symbol out other "
                                 "than the PAL image; " + map + " is not written (--force writes it)\n");
  EXPECT_EQ(Read(map), "(unreadable)");

  const Outcome forced = Command({"--pal", pal_, "--disc", changed_, "--symbols", symbols_, "--out", map, "--force"});
  // --force decides whether the map is written; the exit code stays 1.
  EXPECT_EQ(forced.code, 1);
  EXPECT_EQ(forced.err, named + "quillrun-modtool region-map: the map lays 1 mapped PAL data symbol out other "
                                "than the PAL image; written all the same (--force)\n");
  // A wrongly laid out symbol still counts as mapped, so the line reads 1 of 1 with the error
  // count beside it.
  EXPECT_NE(forced.out.find("PAL data symbols mapped 1 of 1 (1 laid out wrong), 1 bytes differ"), std::string::npos)
      << forced.out;
  EXPECT_NE(Read(map).find("\"pal_data_symbols_laid_out_wrong\": 1,"), std::string::npos);

  const Outcome json = Command({"--pal", pal_, "--disc", changed_, "--symbols", symbols_, "--out", map, "--force",
                                "--json"});
  EXPECT_EQ(json.code, 1);
  EXPECT_EQ(json.out.rfind("{\"ok\": false, ", 0), 0u) << json.out;
  EXPECT_NE(json.out.find(", \"symbols_laid_out_wrong\": [\"table+0x12: 1 byte differs\"]}\n"), std::string::npos)
      << json.out;

  // The same pair without the change is right: 0, and the summary carries no count of wrong ones.
  const Outcome right = Command({"--pal", pal_, "--disc", other_, "--symbols", symbols_, "--out", map, "--json"});
  EXPECT_EQ(right.code, 0) << right.err;
  // The list is present even when empty, so readers of the JSON line find the key in both
  // outcomes.
  EXPECT_NE(right.out.find(", \"symbols_laid_out_wrong\": []}\n"), std::string::npos) << right.out;
}

}  // namespace
}  // namespace orvo::app
