/*
 * Checks the comparison of a mod's program with the disc's: which changed bytes are counted and in
 * which section, which changed data words go back to the disc's value, and what the notes say.
 * Many tests start from two equal fixture programs, change a few bytes of the mod's, and read the
 * counts, restores, ranges and notes. Where function names or boundaries matter, a small function
 * table is set up before the comparison. The last two tests cover the splitting of a program into
 * regions and the classing of section names.
 */
#include "modtool/formats/exe_diff.h"

#include <gtest/gtest.h>

#include "modtool/formats/function_table.h"
#include "tests/fixtures/elf_writer.h"

namespace qr::modimport {
namespace {

using fixtures::ElfSectionSpec;
using fixtures::ElfSpec;

// Entries are in address order and a function runs up to the next entry's start, so 0x00100014 is
// four bytes into Main. Reports join the second and third fields, as in "Main Game::Main", and use
// the second alone when the third is empty.
const FunctionNameEntry kTable[] = {
    {0x00100000, "FUN_00100000", ""},
    {0x00100010, "Main", "Game::Main"},
    {0x00100020, "FUN_00100020", ""},
    {0x00100030, "Tail", ""},
};

// A small program laid out at the retail addresses: .text, .data, .rodata, .sdata ending at the
// retail .sdata end, a .bss and a section at address 0.
ElfSpec RetailLike() {
  // The order matters, since tests pick sections by their index here: 1 for .data, 3 for .sdata, 5
  // for .comment. .sdata ends at 0x0030A440 + 32 = 0x0030A460.
  ElfSpec spec;
  spec.sections.push_back({".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0)});
  spec.sections.push_back({".data", 1, 3, 0x002E6F00, std::vector<uint8_t>(32, 0)});
  spec.sections.push_back({".rodata", 1, 2, 0x002EC400, std::vector<uint8_t>(32, 0)});
  spec.sections.push_back({".sdata", 1, 3, 0x0030A440, std::vector<uint8_t>(32, 0)});
  spec.sections.push_back({".bss", 8, 3, 0x0030A480, {}, 64});
  spec.sections.push_back({".comment", 1, 0, 0, std::vector<uint8_t>(8, 'c')});
  return spec;
}

struct Pair {
  fixtures::ElfFile disc, mod;
  // mod is copied from the finished disc, which works because disc is declared first. Until a test
  // changes it, the two are equal byte for byte.
  Pair() : disc(fixtures::WriteMipsElf(RetailLike())), mod(disc) {}
  // Offset of `address` within section `index` of the fixture.
  size_t At(size_t index, uint32_t address) const {
    return disc.section_offsets[index] + (address - RetailLike().sections[index].addr);
  }
  void Word(size_t index, uint32_t address, uint32_t value) {
    fixtures::PutU32(mod.bytes, At(index, address), value);
  }
  ExecutableDiff Diff() {
    ExecutableDiff d;
    std::string error;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(DiffExecutables(disc.bytes, mod.bytes, &d, &error)) << error;
    return d;
  }
};

TEST(DiffExecutables, DataPointerIntoTheMiddleOfAFunctionKeepsTheDiscValue) {
  detail::ScopedFunctionTable scoped(kTable);
  Pair p;
  p.Word(1, 0x002E6F04, 0x00100014);
  ExecutableDiff d = p.Diff();
  ASSERT_EQ(d.restores.size(), 1u);
  EXPECT_EQ(d.restores[0].address, 0x002E6F04u);
  EXPECT_EQ(d.restores[0].file_offset, p.At(1, 0x002E6F04));
  EXPECT_EQ(d.restores[0].disc_value, 0u);
  EXPECT_EQ(d.restores[0].target, "Main Game::Main");
  // The word is put back, so its two differing bytes are not counted as a data change.
  EXPECT_EQ(d.data_bytes, 0u);
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0],
            "the data word at 0x002E6F04 now points to 0x00100014 (Main Game::Main), the middle of "
            "a function, which this port cannot run: it keeps the disc's value (0x00000000, "
            "code at 0x00000000), so that part of the mod does not apply");
}

TEST(DiffExecutables, PointerIntoChangedCodeNamesTheModsOwnCode) {
  detail::ScopedFunctionTable scoped(kTable);
  Pair p;
  p.mod.bytes[p.At(0, 0x00100024)] = 0xAA;
  p.Word(2, 0x002EC408, 0x00100024);
  ExecutableDiff d = p.Diff();
  ASSERT_EQ(d.restores.size(), 1u);
  // The pointer's target lies in a function that the mod changed, and the note says so. The one
  // byte counted is the change in .text, not the restored word in .rodata.
  EXPECT_NE(d.notes[0].find(", the mod's own new code,"), std::string::npos) << d.notes[0];
  EXPECT_EQ(d.functions, std::vector<std::string>{"FUN_00100020"});
  EXPECT_EQ(d.text_bytes, 1u);
  EXPECT_EQ(d.rodata_bytes, 0u);
}

TEST(DiffExecutables, OrdinaryDataChangesAreCountedWithoutRestores) {
  detail::ScopedFunctionTable scoped(kTable);
  struct Case {
    const char* what;
    size_t section;
    uint32_t address, value;
    // The counts are of bytes that differ, not of words: against 0, 0x00400000 differs in one byte
    // and 0x00100010 in two.
    uint64_t ExecutableDiff::*count;
    uint64_t expected;
  } cases[] = {
      {"value outside the code range", 1, 0x002E6F08, 0x00400000, &ExecutableDiff::data_bytes, 1},
      {"pointer to an unchanged function's start", 1, 0x002E6F08, 0x00100010,
       &ExecutableDiff::data_bytes, 2},
      {"the last word of .sdata", 3, 0x0030A45C, 0x00AB0000, &ExecutableDiff::sdata_bytes, 1},
  };
  for (const Case& c : cases) {
    Pair p;
    p.Word(c.section, c.address, c.value);
    ExecutableDiff d = p.Diff();
    EXPECT_TRUE(d.restores.empty()) << c.what;
    EXPECT_TRUE(d.notes.empty()) << c.what;
    EXPECT_EQ(d.*c.count, c.expected) << c.what;
  }
  // The last word of .sdata is examined like any other: a middle-of-function pointer is restored.
  Pair p;
  p.Word(3, 0x0030A45C, 0x00100034);
  EXPECT_EQ(p.Diff().restores.size(), 1u);
}

TEST(DiffExecutables, ChangedCodeListsEachFunctionOnceInOrder) {
  detail::ScopedFunctionTable scoped(kTable);
  Pair two;
  two.mod.bytes[two.At(0, 0x00100034)] = 1;  // Tail
  two.mod.bytes[two.At(0, 0x00100004)] = 1;  // FUN_00100000, Main unchanged between
  ExecutableDiff d = two.Diff();
  EXPECT_EQ(d.functions, (std::vector<std::string>{"FUN_00100000", "Tail"}));
  ASSERT_EQ(d.code_ranges.size(), 2u);
  // Ranges are half-open: the single changed byte at 0x00100004 gives an end of 0x00100005.
  EXPECT_EQ(d.code_ranges[0], std::make_pair(0x00100004u, 0x00100005u));

  Pair span;
  // 24 bytes in a row: four in FUN_00100000, all sixteen of Main and four in FUN_00100020. That is
  // one range but three functions.
  for (uint32_t a = 0x0010000C; a < 0x00100024; ++a) span.mod.bytes[span.At(0, a)] = 0xFF;
  d = span.Diff();
  EXPECT_EQ(d.functions,
            (std::vector<std::string>{"FUN_00100000", "Main Game::Main", "FUN_00100020"}));
  ASSERT_EQ(d.code_ranges.size(), 1u);
  EXPECT_EQ(d.text_bytes, 0x18u);
}

TEST(DiffExecutables, ResizedProgramIsComparedSectionBySectionWithoutRestores) {
  detail::ScopedFunctionTable scoped(kTable);
  Pair p;
  p.Word(1, 0x002E6F04, 0x00100014);
  // One extra byte is enough to make the layouts differ. The pointer that is restored in a program
  // of equal size is now only counted, as its two differing bytes.
  p.mod.bytes.push_back(0);
  ExecutableDiff d = p.Diff();
  EXPECT_TRUE(d.restores.empty());
  EXPECT_EQ(d.data_bytes, 2u);
  ASSERT_FALSE(d.notes.empty());
  EXPECT_EQ(d.notes.back(),
            "its layout differs from the disc's program (sections resized or moved): the changes "
            "are counted section by section");
}

TEST(DiffExecutables, MovedAndMissingSections) {
  ElfSpec moved = RetailLike();
  moved.sections[1].addr = 0x002E7000;
  ElfSpec missing = RetailLike();
  missing.sections.erase(missing.sections.begin() + 2);  // no .rodata
  fixtures::ElfFile disc = fixtures::WriteMipsElf(RetailLike());

  ExecutableDiff d;
  ASSERT_TRUE(DiffExecutables(disc.bytes, fixtures::WriteMipsElf(moved).bytes, &d, nullptr));
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_EQ(d.notes[0],
            "its .data section moved from 0x002E6F00 to 0x002E7000: the game reads the data image "
            "at the retail addresses, so this program will not work");

  ASSERT_TRUE(DiffExecutables(disc.bytes, fixtures::WriteMipsElf(missing).bytes, &d, nullptr));
  // A section that the mod lacks counts as changed in full, here all 32 bytes.
  EXPECT_EQ(d.rodata_bytes, 32u);
}

TEST(DiffExecutables, BytesOutsideWhatTheGameLoads) {
  Pair p;
  p.mod.bytes[p.At(5, 0)] = 'X';  // .comment, address 0
  p.mod.bytes[8] = 0x55;          // ELF header padding
  ExecutableDiff d = p.Diff();
  EXPECT_EQ(d.outside_bytes, 2u);
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0],
            "2 changed byte(s) of the program lie outside what the game loads (its headers or the "
            "VU overlay copies): they change nothing");
}

TEST(DiffExecutables, EntryPointNoteAndRefusals) {
  ElfSpec other = RetailLike();
  other.entry = 0x00100100;
  fixtures::ElfFile disc = fixtures::WriteMipsElf(RetailLike());
  ExecutableDiff d;
  ASSERT_TRUE(DiffExecutables(disc.bytes, fixtures::WriteMipsElf(other).bytes, &d, nullptr));
  EXPECT_EQ(d.mod_entry, 0x00100100u);
  EXPECT_EQ(d.disc_entry, 0x00100008u);
  ASSERT_FALSE(d.notes.empty());
  EXPECT_EQ(d.notes[0],
            "its program starts at 0x00100100, not 0x00100008: the game will not start with it "
            "(the game reads only the retail PAL program's layout)");

  std::string error;
  const std::vector<uint8_t> junk(10, 0);
  // Both inputs are bad and the message names the mod, so the mod's fault is reported first. The
  // call must also clear the notes left in d by the comparison above, even though it fails.
  EXPECT_FALSE(DiffExecutables(junk, junk, &d, &error));
  EXPECT_EQ(error, "the mod's SLES_500.00 is not the game's kind of program: it is not an ELF executable");
  EXPECT_TRUE(d.notes.empty());
  EXPECT_FALSE(DiffExecutables(junk, disc.bytes, &d, &error));
  EXPECT_EQ(error, "the disc's SLES_500.00 does not read as a program: it is not an ELF executable");
}

TEST(RegionsOf, SegmentsCutByTheRetailSectionsWhenThereIsNoSectionTable) {
  ElfSpec spec;
  spec.section_table = false;
  spec.auto_loads = false;
  spec.loads.push_back({1, 0x1000, 0x00100000, 0x0030A480 - 0x00100000, 0x0030A480 - 0x00100000});
  spec.sections.push_back({".all", 1, 2, 0, std::vector<uint8_t>(0x0030A480 - 0x00100000 + 0x1000, 0)});
  fixtures::ElfFile f = fixtures::WriteMipsElf(spec);
  ElfImage image;
  ASSERT_TRUE(ParseElf(f.bytes, &image, nullptr));
  std::vector<Region> regions = RegionsOf(image, f.bytes.size());
  ASSERT_EQ(regions.size(), 6u);
  EXPECT_EQ(regions[0].name, ".text");
  EXPECT_EQ(regions[0].file_start, 0x1000u);
  EXPECT_EQ(regions[5].name, ".sdata");
  EXPECT_EQ(regions[5].section_class, kSdata);
  // The segment runs on to 0x0030A480, but the last region must end with the retail .sdata, 32
  // bytes earlier. File positions follow from the segment: 0x1000 + (address - 0x00100000).
  EXPECT_EQ(regions[5].file_end, 0x1000u + (0x0030A460 - 0x00100000));
}

TEST(ClassOf, ExactNames) {
  EXPECT_EQ(ClassOf(".text"), kText);
  EXPECT_EQ(ClassOf(".vudata"), kVu);
  // Case counts, and a name that matches no class, the empty one included, is kOther and not an
  // error.
  EXPECT_EQ(ClassOf(".TEXT"), kOther);
  EXPECT_EQ(ClassOf(""), kOther);
}

}  // namespace
}  // namespace qr::modimport
