/*
 * Checks how symbol list text becomes entries, function addresses and named data addresses, and
 * which text is chosen when several sources offer one. The parsing tests feed literal text to
 * ParseSymbols, first one line at a time and then as a list whose lines affect one another. The
 * choice test changes the process-wide default list, so it holds a guard that puts the earlier
 * pointer back. The last test ties the layout constants to the matching region table row.
 */
#include "modtool/regionmap/symbols.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/app/host/region_map.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

// Restores the installed list when a test replaced it.
struct ScopedDefaultSymbols {
  // The member initialiser runs before the body, so the old pointer is saved before the new one
  // replaces it. Only the pointer is kept, so the earlier text must outlive this object.
  explicit ScopedDefaultSymbols(const char* text) : before(DefaultPalSymbols()) { SetDefaultPalSymbols(text); }
  ~ScopedDefaultSymbols() { SetDefaultPalSymbols(before); }
  const char* before;
};

TEST(PalSymbols, AcceptsAndSkipsLineForms) {
  struct Case {
    const char* line;
    bool taken;
    uint32_t address;
    bool function;
  };
  // An address keeps its low 32 bits: nine digits, 0x123456789, give 0x23456789. The type counts
  // only after "//", and the semicolon must directly follow the digits.
  const Case cases[] = {
      {"func_a = 0x00100000; // type:func", true, 0x00100000, true},
      {"nospace=0x00100010;", true, 0x00100010, false},
      {"tabs\t=\t0x00100020;\t// size:0x10", true, 0x00100020, false},
      {"lower = 0x002d9dA0;", true, 0x002D9DA0, false},
      {"words = 0x00100030; // static type:func inline", true, 0x00100030, true},
      {"nocomment = 0x00100040; type:func", true, 0x00100040, false},  // no "//"
      {"single = 0x00100050; / type:func", true, 0x00100050, false},
      {"nine = 0x123456789;", true, 0x23456789, false},
      {"cr = 0x00100060;\r", true, 0x00100060, false},
      {"capital = 0X00100070;", false, 0, false},
      {"decimal = 1048576;", false, 0, false},
      {"bare = 0x;", false, 0, false},
      {"nosemi = 0x00100080", false, 0, false},
      {"gap = 0x00100080 ;", false, 0, false},
      {"=0x00100090;", false, 0, false},
      {" lead = 0x00100090;", false, 0, false},
      {"a-b = 0x00100090;", false, 0, false},
      {"", false, 0, false},
  };
  for (const Case& c : cases) {
    const SymbolList list = ParseSymbols(c.line);
    // ASSERT rather than EXPECT, since the checks below index entries[0] and would read past an
    // empty list.
    ASSERT_EQ(list.entries.size(), c.taken ? 1u : 0u) << c.line;
    if (!c.taken) continue;
    EXPECT_EQ(list.entries[0].address, c.address) << c.line;
    EXPECT_EQ(list.entries[0].is_function, c.function) << c.line;
  }
  EXPECT_EQ(ParseSymbols("x = 0x1;").entries[0].name, "x");
}

TEST(PalSymbols, DerivesFunctionsAndDataSymbols) {
  const std::string text =
      "f2 = 0x00100100; // type:func\n"
      "f1 = 0x00100000; // type:func\n"
      "first = 0x002D9D90; // size:0x10\n"
      "below = 0x002D9D8C;\n"
      "inside = 0x002E0000;\n"
      "alias = 0x002E0000; // type:asciz\n"
      "last = 0x003DB1FC;\n"
      "end = 0x003DB200;\n"
      "moved = 0x00200000; // type:func\n"
      "f3 = 0x00100100; // type:func\n"
      "moved = 0x002F0000;\n"
      "jt = 0x002F1000; // type:jtbl size:0x20";  // no final line feed
  const SymbolList list = ParseSymbols(text);
  // Twelve lines give eleven entries because the name "moved" occurs twice.
  ASSERT_EQ(list.entries.size(), 11u);
  // "moved" keeps its first place with the later line's address and kind.
  EXPECT_EQ(list.entries[8].name, "moved");
  EXPECT_EQ(list.entries[8].address, 0x002F0000u);
  EXPECT_FALSE(list.entries[8].is_function);
  EXPECT_EQ(list.entries[10].name, "jt");
  // Sorted and without duplicates: f2 and f3 share 0x00100100, and "moved" has dropped out because
  // its later line is not a function.
  EXPECT_EQ(list.functions, (std::vector<uint32_t>{0x00100000, 0x00100100}));
  // The range is half open: its first address 0x002D9D90 is in and 0x002D9D8C is not, while
  // 0x003DB1FC is in and the end 0x003DB200 is not.
  EXPECT_EQ(list.data_addresses,
            (std::vector<uint32_t>{0x002D9D90, 0x002E0000, 0x002F0000, 0x002F1000, 0x003DB1FC}));
  ASSERT_EQ(list.data_names.count(0x002E0000), 1u);
  // Names sharing an address are all kept, in the order of their lines, although the address is
  // listed once.
  EXPECT_EQ(list.data_names.at(0x002E0000), (std::vector<std::string>{"inside", "alias"}));
  EXPECT_EQ(list.data_names.count(0x003DB200), 0u);
  EXPECT_EQ(list.data_names.count(0x002D9D8C), 0u);
  EXPECT_TRUE(ParseSymbols("").entries.empty());
}

TEST(PalSymbols, ChoosesTheListText) {
  qr::fixtures::TempDir dir;
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "list.txt", "a = 0x1;\n"));
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "empty.txt", ""));
  const std::string missing = dir / "missing.txt";
  ScopedDefaultSymbols none(nullptr);
  EXPECT_EQ(DefaultPalSymbols(), nullptr);
  static const char kBuiltIn[] = "builtin = 0x00100000; // type:func\n";
  // Both sides are char pointers, so this compares addresses, not characters: the installed
  // pointer itself comes back.
  EXPECT_EQ(SetDefaultPalSymbols(kBuiltIn), kBuiltIn);
  EXPECT_EQ(DefaultPalSymbols(), kBuiltIn);

  struct Case {
    const char* what;
    RegionMapMakeOptions options;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"the options' text first", {"", "", dir / "list.txt", "t = 0x2;"}, true, "t = 0x2;"},
      {"the file before the built-in list", {"", "", dir / "list.txt", ""}, true, "a = 0x1;\n"},
      {"an empty file falls back", {"", "", dir / "empty.txt", ""}, true, kBuiltIn},
      {"nothing given", {}, true, kBuiltIn},
      {"a missing file fails even with a built-in list", {"", "", missing, ""}, false, ""},
  };
  for (const Case& c : cases) {
    // The stale content shows that a successful call overwrites the output, even with an empty
    // list.
    std::string text = "stale", error;
    EXPECT_EQ(ChooseSymbolText(c.options, &text, &error), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(text, c.text) << c.what;
    } else {
      EXPECT_EQ(error, "cannot read " + missing + ": " + std::strerror(ENOENT)) << c.what;
    }
  }
  // With no source left the choice still succeeds and yields empty text, and a null error pointer
  // is accepted.
  SetDefaultPalSymbols(nullptr);
  std::string text = "stale";
  EXPECT_TRUE(ChooseSymbolText(RegionMapMakeOptions{}, &text, nullptr));
  EXPECT_EQ(text, "");
}

TEST(PalSymbols, LayoutMatchesTheEuropeanRegionRow) {
  const RegionEntry* pal = RegionEntryFor("SLES-50000");
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->data_start, kPalStart);
  EXPECT_EQ(pal->bss_start, kPalBssStart);
  EXPECT_EQ(pal->data_end, kPalEnd);
  EXPECT_EQ(kPalImageBytes, 198384u);
}

}  // namespace
}  // namespace orvo::app
