/*
 * Runs the making of a region map on tiny executables built in memory, first as a whole and then
 * stage by stage. The whole run goes through MakeRegionMap and is judged by its error, text and
 * report. The stage tests put a MapRun over two parsed executables, fill in by hand what other
 * stages would have left there, call one or two stages and read the results from the same MapRun.
 * Where AlignSections and PlaceObjects are both called, the alignment comes first, because placing
 * draws on the rows and pointer votes it leaves.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "modtool/regionmap/region_map_maker.h"
#include "modtool/regionmap/stages.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

// An executable with a little code and one .data section at `data_address`.
std::vector<uint8_t> Executable(uint32_t data_address, std::vector<uint8_t> data) {
  // The .text is the same 64 zero bytes at 0x00100000 each time, so two executables made here
  // differ only in where .data lies and what it holds. The numbers after a name are ELF's section
  // type and flags: 1 is PROGBITS, 6 is ALLOC with EXECINSTR, 3 is ALLOC with WRITE.
  qr::fixtures::ElfSpec layout;
  layout.sections.push_back({".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)});
  layout.sections.push_back({".data", 1, 3, data_address, std::move(data)});
  return qr::fixtures::WriteMipsElf(layout).bytes;
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> data(n);
  // The step of 7 is odd, so the bytes repeat only after 256 and the 64 words of such a block all
  // differ. Read as little-endian words they have a top byte of at least 2 (the first is
  // 0x160F0801), which puts them above every address these executables use, so none can pass for a
  // pointer.
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + 1);
  return data;
}

TEST(RegionMapMaking, Failures) {
  const std::vector<uint8_t> pal = Executable(kPalStart, Counting(64));
  const std::vector<uint8_t> other = Executable(0x00300000, Counting(64));
  const std::vector<uint8_t> junk = {'n', 'o', 't'};
  std::vector<uint8_t> no_load = pal;
  no_load[44] = no_load[45] = 0;  // e_phnum 0
  qr::fixtures::TempDir dir;
  const std::string missing = dir / "missing.txt";
  static const char kBuiltIn[] = "main = 0x00100000; // type:func\n";
  // The default list is shared by the whole process, so it is put back at the end. The checks in
  // between are EXPECTs, which carry on after a failure; an ASSERT would return early and leave
  // this list in place for later tests.
  const char* before = DefaultPalSymbols();
  SetDefaultPalSymbols(kBuiltIn);

  RegionMapMakeOptions with_missing_file;
  with_missing_file.symbols_path = missing;
  // The two executables are held by reference, so the vectors above must outlive the table. Junk
  // on both sides shows that the PAL is judged first, and the last case that an unreadable symbol
  // path is an error even though a built-in list is there to fall back on.
  const struct {
    const char* label;
    const std::vector<uint8_t>& pal;
    const std::vector<uint8_t>& other;
    RegionMapMakeOptions options;
    std::string error;
  } cases[] = {
      {"PAL first", junk, junk, {}, "the PAL executable: not a 32-bit little-endian ELF"},
      {"other", pal, no_load, {}, "the other executable: no PT_LOAD segment"},
      {"a missing symbol file with a built-in list", pal, other, with_missing_file,
       "cannot read " + missing + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    // The preset values show what a failed run touches: the text keeps its old value, while the
    // report is cleared and its 9 segments become 0.
    std::string text = "kept", error;
    RegionMapMakeReport report;
    report.segments = 9;
    EXPECT_FALSE(MakeRegionMap(c.pal, c.other, c.options, &text, &report, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(text, "kept") << c.label;
    EXPECT_EQ(report.segments, 0u) << c.label;
    // The text, report and error pointers may be null on a failing run as well.
    EXPECT_FALSE(MakeRegionMap(c.pal, c.other, c.options, nullptr, nullptr, nullptr)) << c.label;
  }
  SetDefaultPalSymbols(before);
}

TEST(RegionMapMaking, DocumentOfASmallPair) {
  const std::vector<uint8_t> pal = Executable(kPalStart, Counting(256));
  const std::vector<uint8_t> other = Executable(0x00300000, Counting(256));
  RegionMapMakeOptions options;
  options.executable = "COPY.ELF";  // serial left empty
  // Only the data object counts in report.symbols, which is why one is expected below although two
  // names are listed. Its size, 0x100, is the whole 256-byte .data.
  options.symbols_text = "main = 0x00100000; // type:func\ntable = 0x002D9D90; // size:0x100\n";
  std::string text;
  RegionMapMakeReport report;
  ASSERT_TRUE(MakeRegionMap(pal, other, options, &text, &report, nullptr));
  ASSERT_TRUE(MakeRegionMap(pal, other, options, nullptr, nullptr, nullptr));

  const std::vector<std::string> keys = {
      "schema", "kind", "serial", "executable", "elf", "pal_elf", "image", "made_by", "sections",
      "segments", "bss", "pointers", "code", "data", "fills", "names", "coverage", "differences",
      "code_pointers_to_another_function", "code_without_pal_function", "data_pointers_unmapped"};
  size_t at = 0;
  for (const std::string& key : keys) {
    // The newline and single space match top-level keys only, since nested ones such as a
    // segment's "kind" are indented further. Searching on from the last hit also checks the order
    // of the keys.
    const size_t found = text.find("\n \"" + key + "\": ", at);
    ASSERT_NE(found, std::string::npos) << key << " after offset " << at;
    at = found;
  }
  EXPECT_NE(text.find("\n \"serial\": \"\",\n"), std::string::npos);
  EXPECT_NE(text.find("\n \"bss\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("\n \"fills\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"bss_votes\": {},\n"), std::string::npos);
  // The one table is the same 256 bytes on both sides: one segment, found by its content.
  EXPECT_NE(text.find("\"pal\": \"0x002D9D90\",\n   \"other\": \"0x00300000\",\n   \"bytes\": 256,\n   "
                      "\"kind\": \"content equal\""),
            std::string::npos)
      << text;
  // .vutext is in neither executable.
  EXPECT_NE(text.find("\"section\": \".vutext\",\n   \"pal_bytes\": 0,\n   \"other_bytes\": 0,\n   "
                      "\"aligned_bytes\": 0,\n   \"why\": \"not in both executables\""),
            std::string::npos);
  EXPECT_EQ(report.segments, 1u);
  EXPECT_EQ(report.aligned_bytes, 256u);
  // This is the size of the whole PAL image, not of the 256 bytes that this PAL executable fills.
  EXPECT_EQ(report.image_bytes, kPalImageBytes);
  EXPECT_EQ(report.symbols, 1u);
  EXPECT_EQ(report.symbols_mapped, 1u);
  EXPECT_EQ(report.differing_bytes, 0u);
}

// Objects placed by pointer evidence alone (zero contents, so nothing is found "elsewhere"):
// claims, the lost and the unloaded, and the gap between two neighbours that moved alike.
TEST(RegionMapMaking, ClaimsAndNeighbours) {
  constexpr uint32_t kD = 0x002E6F00, kO = 0x00400000, kUnloaded = 0x00500000;
  const std::vector<uint8_t> pal_bytes = Executable(kD, std::vector<uint8_t>(0x40, 0));
  const std::vector<uint8_t> other_bytes = Executable(kO, std::vector<uint8_t>(0x40, 0));
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
  ASSERT_TRUE(other.Parse(other_bytes, nullptr));
  // The first three starts are 8 bytes apart, so each of those objects claims 8 bytes. In the
  // first case kD, with two votes, takes 0x00400000..0x00400007, and the single vote of kD + 8 for
  // 0x00400004 falls inside that and loses. In the last case kD and kD + 16 moved by the same
  // distance, so kD + 8 goes between them at kO + 8, while kD + 24 has no neighbour after it and
  // stays unplaced.
  const struct {
    const char* label;
    std::vector<std::pair<uint32_t, uint32_t>> evidence;  // PAL start -> other address, one vote
    std::vector<std::pair<uint32_t, std::string>> why;     // PAL start -> why
    std::vector<std::pair<uint32_t, uint32_t>> placed;     // PAL start -> other
  } cases[] = {
      {"overlap and not loaded",
       {{kD, kO}, {kD, kO}, {kD + 8, kO + 4}, {kD + 16, kUnloaded}},
       {{kD, "pointers"}, {kD + 8, "pointers 0x00400004 lost to 0x002E6F00"},
        {kD + 16, "pointers (into 0x00500000: not loaded)"}, {kD + 24, "none"}},
       {{kD, kO}}},
      {"the lower start wins a tie", {{kD, kO + 8}, {kD + 8, kO + 8}},
       {{kD, "pointers"}, {kD + 8, "pointers 0x00400008 lost to 0x002E6F00"}}, {{kD, kO + 8}}},
      {"neighbours, never the last", {{kD, kO}, {kD + 16, kO + 16}},
       {{kD, "pointers"}, {kD + 8, "neighbours"}, {kD + 16, "pointers"}, {kD + 24, "none"}},
       {{kD, kO}, {kD + 8, kO + 8}, {kD + 16, kO + 16}}},
  };
  for (const auto& c : cases) {
    MapRun run(pal, other);
    run.pal_starts = {kD, kD + 8, kD + 16, kD + 24};
    // Each pair adds one vote, so a pair written twice in a case counts two. AlignSections is not
    // called, which makes these the only votes.
    for (const auto& [s, o] : c.evidence) ++run.evidence[s][o];
    PlaceObjects(run);
    for (const auto& [s, why] : c.why) EXPECT_EQ(run.info.at(s).why, why) << c.label << " " << Hex8(s);
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    for (const auto& [s, info] : run.info)
      if (info.placed) placed.emplace_back(s, info.other);
    EXPECT_EQ(placed, c.placed) << c.label;
  }
}

// Pointer evidence comes only from two pointers: a PAL value that lies inside the loaded range
// but in no section (two shorts such as 64, 32) is no pointer, though the 16 zero bytes it would
// point at agree with the other target's.
TEST(RegionMapMaking, OnlyPointersVote) {
  constexpr uint32_t kO = 0x00400000;
  const struct {
    const char* label;
    uint32_t pal_value;
    bool votes;
  } cases[] = {
      {"a pointer into .data", kPalStart + 0x20, true},
      {"two shorts between the sections", 0x00200040, false},
  };
  for (const auto& c : cases) {
    // All bytes but the first word stay zero, so the contents at the targets cannot tell the two
    // cases apart; only whether the PAL value lies in a section can.
    std::vector<uint8_t> pal_data(0x40, 0), other_data(0x40, 0);
    qr::fixtures::PutU32(pal_data, 0, c.pal_value);
    qr::fixtures::PutU32(other_data, 0, kO + 0x20);
    const std::vector<uint8_t> pal_bytes = Executable(kPalStart, pal_data);
    const std::vector<uint8_t> other_bytes = Executable(kO, other_data);
    Elf pal, other;
    ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
    ASSERT_TRUE(other.Parse(other_bytes, nullptr));
    // If the loaded range began above this value, the value could be turned down for lying outside
    // the range, and the case would no longer show that a section is needed.
    ASSERT_LT(pal.load_start, 0x00200040u);
    MapRun run(pal, other);
    AlignSections(run);
    // A vote is filed under the PAL pointer's value and then under the other pointer's value:
    // 0x002D9DB0 gets one vote for 0x00400020.
    const VoteTable expected = c.votes ? VoteTable{{c.pal_value, {{kO + 0x20, 1}}}} : VoteTable{};
    EXPECT_EQ(run.evidence, expected) << c.label;
  }
}

// An object of which only the first words lie in an "equal" section row is placed by "content
// (part)": its segment keeps that word in its kind and does not count as moved.
TEST(RegionMapMaking, ContentInPart) {
  constexpr uint32_t kO = 0x00400000;
  std::vector<uint8_t> pal_data = Counting(0x20), other_data = Counting(0x20);
  // The equal bytes therefore run from 0x00 to 0x13: all of the first object, but only one word of
  // the second.
  other_data[0x14] ^= 0xFF;  // the second object's second word
  const std::vector<uint8_t> pal_bytes = Executable(kPalStart, pal_data);
  const std::vector<uint8_t> other_bytes = Executable(kO, other_data);
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
  ASSERT_TRUE(other.Parse(other_bytes, nullptr));
  MapRun run(pal, other);
  run.pal_starts = {kPalStart, kPalStart + 0x10};
  run.other_starts = {kO, kO + 0x10};
  AlignSections(run);
  PlaceObjects(run);
  EXPECT_EQ(run.info.at(kPalStart).why, "content");
  EXPECT_EQ(run.info.at(kPalStart + 0x10).why, "content (part)");
  std::vector<std::string> kinds;
  for (const Row& r : run.first_segments) kinds.push_back(r.kind);
  // Both objects moved by the same distance and touch on both sides, so their segments join into
  // one, and as their kinds differ the joined segment is "mixed".
  EXPECT_EQ(kinds, (std::vector<std::string>{"mixed"}));
  EXPECT_EQ(run.first_segments[0].size, 0x20u);
  EXPECT_EQ(run.objects_moved, 0u);
  // An object equal only in part counts whole, so the changed word is included: 0x10 + 0x10 bytes.
  EXPECT_EQ(run.content_bytes, 0x20u);
}

// "elsewhere" takes a place only where the object's first words occur once in the other's data.
TEST(RegionMapMaking, ElsewhereNeedsOneMatch) {
  constexpr uint32_t kO = 0x00400000;
  const struct {
    const char* label;
    std::vector<uint32_t> at;  // word offsets of copies in the other's .rodata
    std::string why;
    uint32_t other;
  } cases[] = {
      {"one copy", {2}, "elsewhere", kO + 8},
      {"two equal copies", {2, 8}, "none", kNoAddress},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pal_data(0x10, 0), rodata(0x40, 0);
    // Both marker words lie far above the loaded ranges, so they give no pointer evidence that
    // could place the object in another way.
    qr::fixtures::PutU32(pal_data, 0, 0x11111111);
    qr::fixtures::PutU32(pal_data, 4, 0x22222222);
    // Offsets count words, so the copy at 2 lies at kO + 8. A copy is 16 bytes long with its zero
    // tail, 0x08..0x17 for the first, so the second one at 0x20 does not overlap it. With two
    // candidates the object stays unplaced; the first is not simply taken.
    for (const uint32_t w : c.at) {
      qr::fixtures::PutU32(rodata, 4 * w, 0x11111111);
      qr::fixtures::PutU32(rodata, 4 * w + 4, 0x22222222);
    }
    // One side has only .data and the other only .rodata, so there is no common data section to
    // align and the object can be found only by searching for its words.
    qr::fixtures::ElfSpec pal_layout, other_layout;
    pal_layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)}, {".data", 1, 3, kPalStart, pal_data}};
    other_layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)}, {".rodata", 1, 2, kO, rodata}};
    const std::vector<uint8_t> pal_bytes = qr::fixtures::WriteMipsElf(pal_layout).bytes;
    const std::vector<uint8_t> other_bytes = qr::fixtures::WriteMipsElf(other_layout).bytes;
    Elf pal, other;
    ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
    ASSERT_TRUE(other.Parse(other_bytes, nullptr));
    MapRun run(pal, other);
    run.pal_starts = {kPalStart};
    AlignSections(run);
    PlaceObjects(run);
    EXPECT_EQ(run.info.at(kPalStart).why, c.why) << c.label;
    EXPECT_EQ(run.info.at(kPalStart).other, c.other) << c.label;
  }
}

// The evidence each PAL data symbol is counted under: its object's first word, "placed" for a
// range a pointer placed, and in the bss "bss+code" where the code votes for the bss translation.
TEST(RegionMapMaking, SymbolsByEvidence) {
  constexpr uint32_t kO = 0x00400000, kBss = 0x00310000, kOtherBss = 0x00410000;
  qr::fixtures::ElfSpec layout;
  // Type 8 is ELF's NOBITS: .bss has no bytes in the file, so its size, 0x100, is given apart from
  // the empty contents.
  layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)},
                     {".data", 1, 3, kPalStart, std::vector<uint8_t>(0x40, 0)},
                     {".bss", 8, 3, kBss, {}, 0x100}};
  const std::vector<uint8_t> pal_bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  layout.sections[1].addr = kO;
  layout.sections[2].addr = kOtherBss;
  const std::vector<uint8_t> other_bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
  ASSERT_TRUE(other.Parse(other_bytes, nullptr));
  MapRun run(pal, other);
  run.pal_starts = {kPalStart, kPalStart + 0x10, kPalStart + 0x20, kPalStart + 0x30};
  const std::pair<std::string, uint32_t> whys[] = {{"content (part)", kO},
                                                   {"elsewhere", kO + 0x10},
                                                   {"none", kNoAddress},
                                                   {"code 0x00400030 lost to 0x002D9D90", kNoAddress}};
  // These are the results PlaceObjects would leave. Writing them by hand lets the test pick each
  // kind of evidence without building data that leads to it.
  for (size_t k = 0; k < std::size(whys); ++k) {
    ObInfo info;
    info.why = whys[k].first;
    info.other = whys[k].second;
    run.info[run.pal_starts[k]] = info;
  }
  // The range is 0x30 bytes long, so it covers the third object, whose own evidence is "none", and
  // its symbol is rated "placed". The fourth object, at 0x30, lies just past the end: it is still
  // rated by its first word, "code", but it is not mapped.
  run.final_ranges = Ranges({{".data", kPalStart, kO, 0x30, "mixed"}});
  run.bss_rows = {{".bss", kBss, kOtherBss, 0x100, "section start"}};
  // The bss row takes 0x00310010 to 0x00410010, just where this vote points, which gives
  // "bss+code". For 0x00310020 the row says 0x00410020 but the vote says 0x00410080, so that
  // symbol is rated plain "bss".
  ++run.code.code_votes[kBss + 0x10][kOtherBss + 0x10];  // agrees with the bss row
  ++run.code.code_votes[kBss + 0x20][kOtherBss + 0x80];  // does not
  const std::vector<uint32_t> symbols = {kPalStart,  kPalStart + 0x10, kPalStart + 0x20, kPalStart + 0x30,
                                         kBss + 0x10, kBss + 0x20};
  for (const uint32_t a : symbols) run.symbols.data_names[a] = {"D_" + Hex8(a)};
  RateSymbols(run);
  EXPECT_EQ(run.symbols_by_evidence,
            (Counts{{"bss", 1}, {"bss+code", 1}, {"code", 1}, {"content", 1}, {"elsewhere", 1}, {"placed", 1}}));
  EXPECT_EQ(run.pal_data_symbols, 6u);
  // The symbol at kPalStart + 0x30 is the one left out, as no range covers it.
  EXPECT_EQ(run.pal_data_symbols_mapped, 5u);
}

// One segment of word pairs against the class each falls in and what it leaves: pointer words,
// fills, code and data pairs and the three lists. Both texts hold the same 16 words (two
// functions of 8); the other one has 4 words more that nothing pairs.
TEST(RegionMapMaking, PointerWordClasses) {
  constexpr uint32_t kPalData = 0x002E6F00, kOtherData = 0x00400000;
  const uint32_t no_pal_function = 0x00100044, another_no_pal_function = 0x00100048;
  // A word's place in this table is its slot in .data, at 4 bytes each. Adding or moving an entry
  // shifts the word numbers and slot addresses expected below, and the 0x40-byte sections have
  // room for 16 entries.
  const struct {
    uint32_t pal;    // the PAL word
    uint32_t other;  // the other release's word
  } words[] = {
      {5, 5},                                        // equal: nothing
      {0x00100000, 0x00100008},                      // inside the slot's function: a fill
      {0x00100000, 0x00100024},                      // another function: a pointer, listed
      {0x00100004, no_pal_function},                 // untranslatable, PAL code slot: a fill, listed
      {0x12345678, another_no_pal_function},         // untranslatable: listed
      {kPalData + 0x10, kOtherData + 0x10},          // data
      {kPalData + 0x20, kOtherData + 0x14},          // data, the PAL pointer kept in its slot
      {0, kOtherData + 0x40},                        // the other load_end
      {0x00100004, 0x00300000},                      // no range: unmapped, PAL value listed
      {0x7FFF0000, 0x00300004},                      // unmapped, PAL value outside the image
      {1, 0x00500000},                               // outside the other image: nothing
      {kPalData + 0x14, kOtherData + 0x14},          // the same other value: only its own slot
      {0x00200040, kOtherData + 0x18},               // a PAL value between the sections: data
  };
  std::vector<uint8_t> pal_data(0x40, 0), other_data(0x40, 0);
  for (size_t k = 0; k < std::size(words); ++k) {
    qr::fixtures::PutU32(pal_data, 4 * k, words[k].pal);
    qr::fixtures::PutU32(other_data, 4 * k, words[k].other);
  }
  std::vector<uint8_t> pal_text, other_text;
  for (uint32_t i = 0; i < 20; ++i) {
    // Each instruction word is different, so the 16 shared words pair up in one way and code
    // addresses translate to themselves. The other release's 4 extra words fill
    // 0x00100040..0x0010004F, which is where the two untranslatable code values point.
    const uint32_t w = 0x24000000u | (i < 16 ? i : 0x1000 + i);
    for (int b = 0; b < 4; ++b) {
      if (i < 16) pal_text.push_back(uint8_t(w >> (8 * b)));
      other_text.push_back(uint8_t(w >> (8 * b)));
    }
  }
  auto make = [](std::vector<uint8_t> text, uint32_t data_address, std::vector<uint8_t> data) {
    qr::fixtures::ElfSpec layout;
    layout.sections.push_back({".text", 1, 6, 0x00100000, std::move(text)});
    layout.sections.push_back({".data", 1, 3, data_address, std::move(data)});
    return qr::fixtures::WriteMipsElf(layout).bytes;
  };
  const std::vector<uint8_t> pal_bytes = make(pal_text, kPalData, pal_data);
  const std::vector<uint8_t> other_bytes = make(other_text, kOtherData, other_data);
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
  ASSERT_TRUE(other.Parse(other_bytes, nullptr));
  MapRun run(pal, other);
  // The two starts are 0x20 bytes apart, so 0x00100008 lies in the first function and 0x00100024
  // in the second.
  run.code.Build(pal, other, {0x00100000, 0x00100020});
  run.first_segments = {{".data", kPalData, kOtherData, 0x40, "content equal"}};
  WalkPointerWords(run);

  auto word = [](size_t k) { return kPalData + 4 * uint32_t(k); };
  // A word can count in more than one class, so the counts add up to 13 for 11 classed words: word
  // 6, for one, is both "data" and "data_kept_pal_value". Words 0 and 10 are not counted at all.
  EXPECT_EQ(run.classes, (Counts{{"code", 1},
                                 {"code_no_pal_function", 1},
                                 {"code_no_pal_function_pal_slot", 1},
                                 {"code_other_function", 1},
                                 {"code_same_function", 1},
                                 {"data", 5},
                                 {"data_kept_pal_value", 1},
                                 {"data_unmapped", 2}}));
  // Words 7 and 12 are pointer words although their PAL values are not pointers into a section:
  // the other release's value decides.
  EXPECT_EQ(run.pointer_words,
            (std::vector<uint32_t>{word(2), word(5), word(6), word(7), word(11), word(12)}));
  // A fill puts the PAL value into one slot. Word 6 is a pointer word as well: its other value
  // translates to kPalData + 0x14, but the PAL holds kPalData + 0x20 there. The fill corrects that
  // slot alone, so word 11, with the same other value, still gets kPalData + 0x14.
  EXPECT_EQ(run.fills, (std::map<uint32_t, uint32_t>{
                           {word(1), 0x00100000}, {word(3), 0x00100004}, {word(6), kPalData + 0x20}}));
  // The pairs run from the other release's address to the PAL's.
  EXPECT_EQ(run.code_pairs, (std::map<uint32_t, uint32_t>{{0x00100008, 0x00100008}, {0x00100024, 0x00100024}}));
  // The load_end is one past the last byte, so no segment covers it and it needs a pair of its
  // own, to the end of the PAL segment. The other data values translate through the segment and
  // are left out here.
  EXPECT_EQ(run.data_pairs, (std::map<uint32_t, uint32_t>{{kOtherData + 0x40, kPalData + 0x40}}));
  std::string lists;
  Dump(run.code_to_another_function, 0, &lists);
  Dump(run.code_without_pal_function, 0, &lists);
  Dump(run.data_pointers_unmapped, 0, &lists);
  // Blanks and newlines are removed so that the lists are compared by content and not by how Dump
  // lays them out.
  auto squeeze = [](std::string s) {
    std::string out;
    for (const char c : s)
      if (c != ' ' && c != '\n') out.push_back(c);
    return out;
  };
  // The entries start with the slot and the other release's value. A null marks a PAL value that
  // is no code address, 0x12345678 in word 4, and an empty string a PAL value outside the image,
  // 0x7FFF0000 in word 9.
  EXPECT_EQ(squeeze(lists),
            "[[\"0x002E6F08\",\"0x00100024\",\"0x00100024\",\"0x00100000\"]]"
            "[[\"0x002E6F0C\",\"0x00100044\",\"0x00100004\"],[\"0x002E6F10\",\"0x00100048\",null]]"
            "[[\"0x002E6F20\",\"0x00300000\",\"0x00100004\"],[\"0x002E6F24\",\"0x00300004\",\"\"]]");
  EXPECT_EQ(run.final_segments.size(), 1u);
}

// The difference runs of two images, with one named object and one without a name.
TEST(RegionMapMaking, DifferenceRuns) {
  const std::vector<uint8_t> bytes = Executable(kPalStart, Counting(64));
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(bytes, nullptr));
  ASSERT_TRUE(other.Parse(bytes, nullptr));
  // With objects at offsets 0x100 and 0x200, offset 0x104 reads "table+0x4", and 0x210 is 0x10
  // into the object at 0x002D9F90. Offset 0 comes before both, so it is written as a bare address.
  constexpr uint32_t kNamed = kPalStart + 0x100, kNameless = kPalStart + 0x200;
  // One equal byte between two differing ones is taken into the run, while two end it. Offsets
  // 0x104 and 0x106 thus make one run of 3 bytes, but 0x104 and 0x107 make two runs of 1.
  const struct {
    const char* label;
    std::vector<uint32_t> differing;  // offsets from kPalStart
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // address, bytes
    std::vector<std::string> at;
  } cases[] = {
      {"i and i+2 join", {0x104, 0x106}, {{kPalStart + 0x104, 3}}, {"table+0x4"}},
      {"i and i+3 stay apart", {0x104, 0x107}, {{kPalStart + 0x104, 1}, {kPalStart + 0x107, 1}},
       {"table+0x4", "table+0x7"}},
      {"i, i+3 and i+4", {0x104, 0x107, 0x108}, {{kPalStart + 0x104, 1}, {kPalStart + 0x107, 2}},
       {"table+0x4", "table+0x7"}},
      {"before any object", {0}, {{kPalStart, 1}}, {"0x002D9D90"}},
      {"a nameless object", {0x210}, {{kPalStart + 0x210, 1}}, {"D_002D9F90+0x10"}},
      {"the last image byte", {uint32_t(kPalImageBytes - 1)}, {{kPalBssStart - 1, 1}}, {"D_002D9F90+0x304EF"}},
      {"bss bytes are never compared", {uint32_t(kPalImageBytes), uint32_t(kPalImageBytes + 4)}, {}, {}},
  };
  for (const auto& c : cases) {
    MapRun run(pal, other);
    run.pal_starts = {kNamed, kNameless};
    // The object has two names, and the expected texts show that the first one is used.
    run.symbols.data_names[kNamed] = {"table", "table_alias"};
    std::vector<uint8_t> laid(kPalEnd, 0), native(kPalEnd, 0);
    for (const uint32_t d : c.differing) laid[kPalStart + d] = 0x5A;
    ListDifferences(run, laid, native);
    ASSERT_EQ(run.differences.items.size(), c.runs.size()) << c.label;
    uint64_t total = 0;
    for (size_t k = 0; k < c.runs.size(); ++k) {
      const J& entry = run.differences.items[k];
      ASSERT_EQ(entry.members.size(), 4u) << c.label;
      EXPECT_EQ(entry.members[0].second.string, Hex8(c.runs[k].first)) << c.label;
      EXPECT_EQ(entry.members[1].second.number, c.runs[k].second) << c.label;
      EXPECT_EQ(entry.members[2].second.string, c.at[k]) << c.label;
      // This run has no final_ranges, so no address has a counterpart. The kind follows the ranges
      // and not the byte, which is 0x5A here and not zero.
      EXPECT_EQ(entry.members[3].second.string, "zero (no counterpart)") << c.label;
      total += c.runs[k].second;
    }
    // The total adds up run lengths, so an equal byte inside a run counts too: the first case
    // gives 3 although only two bytes differ.
    EXPECT_EQ(run.differing_bytes, total) << c.label;
  }
}

TEST(RegionMapMaking, DifferenceKindsFollowTheSegments) {
  const std::vector<uint8_t> bytes = Executable(kPalStart, Counting(64));
  Elf pal, other;
  ASSERT_TRUE(pal.Parse(bytes, nullptr));
  ASSERT_TRUE(other.Parse(bytes, nullptr));
  MapRun run(pal, other);
  run.final_ranges = Ranges({{".data", kPalStart + 0x10, 0x00300010, 2, "content equal"},
                             {".data", kPalStart + 0x20, 0x00300020, 1, "content equal"}});
  std::vector<uint8_t> laid(kPalEnd, 0), native(kPalEnd, 0);
  // These offsets make three runs. 0x10..0x11 lies wholly in the first range; in 0x1F..0x20 only
  // the second byte is mapped, which makes the run "mixed"; and 0x30 is in no range.
  for (const uint32_t d : {0x10u, 0x11u, 0x1Fu, 0x20u, 0x30u}) laid[kPalStart + d] = 1;
  ListDifferences(run, laid, native);
  std::vector<std::string> kinds;
  for (const J& e : run.differences.items) kinds.push_back(e.members[3].second.string);
  EXPECT_EQ(kinds, (std::vector<std::string>{"the other executable's bytes", "mixed", "zero (no counterpart)"}));
}

}  // namespace
}  // namespace orvo::app
