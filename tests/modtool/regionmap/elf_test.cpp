/*
 * Checks how Elf::Parse reads an executable and how SectionBounds, StringAt, WordAt and ReadRange
 * answer from the result. All tests but the last write a small ELF in memory with WriteMipsElf,
 * and some then overwrite header fields at fixed offsets to compare the refusal text or the parsed
 * fields. Bad program headers make Parse fail, whereas an unusable section table only leaves the
 * section list empty. A parsed Elf points at the byte vector it was given, so that vector has to
 * outlive it. The last test checks the same model on a program built by clang and lld.
 */
#include "modtool/regionmap/elf.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/mips_program.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::ElfSpec;
using qr::fixtures::PutU16;
using qr::fixtures::PutU32;

std::vector<uint8_t> Filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// .text, .vutext, .data, .sdata and a .bss, each its own PT_LOAD but the bss.
ElfSpec GoodSpec() {
  ElfSpec layout;
  // Each section with bytes has its own fill value, so a read shows which one it came from. From
  // .vutext on they touch: 0x00200000 + 32 is .data's start, + 48 .sdata's, + 16 .bss's at
  // 0x00200060. Type 8 is SHT_NOBITS, which has a size but no file bytes.
  layout.sections = {{".text", 1, 6, 0x00100000, Filled(64, 0x11)},
                   {".vutext", 1, 6, 0x00200000, Filled(32, 0x22)},
                   {".data", 1, 3, 0x00200020, Filled(48, 0x33)},
                   {".sdata", 1, 3, 0x00200050, Filled(16, 0x44)},
                   {".bss", 8, 3, 0x00200060, {}, 0x100}};
  return layout;
}

// The file offset of the first program header.
constexpr size_t kPh = 52;

TEST(RegionMapElf, ParsesTheModelOfAGoodExecutable) {
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(GoodSpec()).bytes;
  Elf elf;
  std::string error;
  ASSERT_TRUE(elf.Parse(bytes, &error)) << error;
  EXPECT_EQ(elf.bytes, &bytes);
  EXPECT_EQ(elf.entry, 0x00100008u);
  EXPECT_EQ(elf.loads.size(), 4u);
  EXPECT_EQ(elf.load_start, 0x00100000u);
  // The loads end with .sdata, 0x00200050 + 16; the 0x100 bytes of .bss are in no PT_LOAD and do
  // not count.
  EXPECT_EQ(elf.load_end, 0x00200060u);
  EXPECT_EQ(elf.text_start, 0x00100000u);
  EXPECT_EQ(elf.text_end, 0x00100040u);
  EXPECT_EQ(elf.gp, 0x00200050u + 0x7FF0);
  // Data begins at the lower of .vutext and .data: .vutext here, .data in SectionsByNameAndBounds.
  EXPECT_EQ(elf.data_start, 0x00200000u);
  ASSERT_NE(elf.Find(".bss"), nullptr);
  EXPECT_EQ(elf.Find(".bss")->type, kNoBits);
  EXPECT_EQ(elf.Find(".bss")->size, 0x100u);
  EXPECT_EQ(elf.Find(".BSS"), nullptr);
  EXPECT_EQ(elf.Find(".shstrtab"), nullptr);  // not allocated

  EXPECT_EQ(WordAt(elf, 0x00200020), 0x33333333u);
  EXPECT_EQ(WordAt(elf, 0x0020005E), 0x00004444u);  // half in .sdata, half in no file bytes
  // Two bytes are left of .text, which ends at 0x00100040; the rest of the range is filled with
  // zeros, so the result has the requested size.
  EXPECT_EQ(ReadRange(elf, 0x0010003E, 4), (std::vector<uint8_t>{0x11, 0x11, 0, 0}));
}

TEST(RegionMapElf, RefusesAndAcceptsCraftedHeaders) {
  const std::vector<uint8_t> good = qr::fixtures::WriteMipsElf(GoodSpec()).bytes;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;  // "" when it parses
  };
  // Offsets below follow the ELF32 layout: program header i starts at kPh + 32 * i, with the type
  // at +0, file offset at +4, file size at +16 and memory size at +20.
  const uint32_t size = uint32_t(good.size());
  const Case cases[] = {
      {"52 bytes, no program headers",
       [](std::vector<uint8_t>& b) {
         b.resize(52);
         // The file now ends with the ELF header, so the program header count has to be 0;
         // otherwise the range check would answer before the search for a PT_LOAD.
         PutU16(b, 44, 0);
         PutU32(b, 32, 0);
       },
       "no PT_LOAD segment"},
      {"51 bytes", [](std::vector<uint8_t>& b) { b.resize(51); }, "not a 32-bit little-endian ELF"},
      {"64-bit", [](std::vector<uint8_t>& b) { b[4] = 2; }, "not a 32-bit little-endian ELF"},
      {"big-endian", [](std::vector<uint8_t>& b) { b[5] = 2; }, "not a 32-bit little-endian ELF"},
      {"bad magic", [](std::vector<uint8_t>& b) { b[1] = 'e'; }, "not a 32-bit little-endian ELF"},
      {"another machine is not checked", [](std::vector<uint8_t>& b) { PutU16(b, 18, 62); }, ""},
      {"program headers past the end", [](std::vector<uint8_t>& b) { PutU32(b, 28, uint32_t(b.size()) - 64); },
       "program headers out of range"},
      {"program header count times size wraps 32 bits",
       [](std::vector<uint8_t>& b) {
         // The end of the table would be 0xFFFFFF00 + 0xFFFF * 32 = 0x1001FFEE0, more than 32 bits
         // hold, and it still has to count as past the file.
         PutU32(b, 28, 0xFFFFFF00u);
         PutU16(b, 44, 0xFFFF);
       },
       "program headers out of range"},
      {"program headers of 31 bytes", [](std::vector<uint8_t>& b) { PutU16(b, 42, 31); },
       "program headers out of range"},
      {"a PT_LOAD ending at the file's end",
       [size](std::vector<uint8_t>& b) {
         // size - 10 + 10 is exactly the file's size and is accepted, as the end is exclusive; the
         // next case, with 11, is the first to be refused.
         PutU32(b, kPh + 4, size - 10);
         PutU32(b, kPh + 16, 10);
       },
       ""},
      {"a PT_LOAD one byte past the end",
       [size](std::vector<uint8_t>& b) {
         PutU32(b, kPh + 4, size - 10);
         PutU32(b, kPh + 16, 11);
       },
       "a PT_LOAD's file range is out of the ELF"},
      {"offset plus size wraps 32 bits",
       [](std::vector<uint8_t>& b) {
         // In 32 bits this sum would be 0x10, which looks like a range inside the file.
         PutU32(b, kPh + 4, 0xFFFFFFF0u);
         PutU32(b, kPh + 16, 0x20);
       },
       "a PT_LOAD's file range is out of the ELF"},
      {"other types are skipped, even out of the file",
       [](std::vector<uint8_t>& b) {
         // The second header stops being a PT_LOAD, so its offset and size are not checked; the
         // other three still load.
         PutU32(b, kPh + 32, 0x70000000);  // PT_MIPS_REGINFO
         PutU32(b, kPh + 32 + 4, 0xFFFFFFF0u);
         PutU32(b, kPh + 32 + 16, 0x1000);
       },
       ""},
      {"no PT_LOAD left",
       [](std::vector<uint8_t>& b) {
         for (size_t i = 0; i < 4; ++i) PutU32(b, kPh + 32 * i, 4);
       },
       "no PT_LOAD segment"},
      {"a load wrapping the address space", [](std::vector<uint8_t>& b) { PutU32(b, kPh + 20, 0xFFFFFFFFu); },
       "a PT_LOAD's memory range passes 0xFFFFFFFF"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    Elf elf;
    std::string error;
    const bool ok = elf.Parse(b, &error);
    EXPECT_EQ(ok, c.error[0] == '\0') << c.what << ": " << error;
    if (!ok) {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
  Elf quiet;
  std::vector<uint8_t> bad = good;
  bad[4] = 2;
  EXPECT_FALSE(quiet.Parse(bad, nullptr));
}

TEST(RegionMapElf, LoadedRangeOfExactly32MiBIsAccepted) {
  std::vector<uint8_t> b = qr::fixtures::WriteMipsElf(GoodSpec()).bytes;
  PutU32(b, kPh + 20, 32u << 20);  // the text load now ends exactly 32 MiB above load_start
  Elf elf;
  std::string error;
  ASSERT_TRUE(elf.Parse(b, &error)) << error;
  EXPECT_EQ(elf.load_end - elf.load_start, 32u << 20);
  // One byte more is refused. The text load starts at load_start and its end, 0x02100000 before
  // this change, lies above the other loads, so its memory size alone sets the span.
  PutU32(b, kPh + 20, (32u << 20) + 1);
  Elf over;
  EXPECT_FALSE(over.Parse(b, &error));
  EXPECT_EQ(error, "the executable's loaded range is larger than 32 MiB");
}

TEST(RegionMapElf, SectionTableIsOptional) {
  const std::vector<uint8_t> good = qr::fixtures::WriteMipsElf(GoodSpec()).bytes;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Offsets in the ELF header: 32 is the table's file offset, 46 the size of an entry (40 in
  // ELF32), 48 the count and 50 the index of the name section. At size - 40 only one entry fits,
  // and an index equal to the count is one past the last.
  const Case cases[] = {
      {"stripped", [](std::vector<uint8_t>& b) { PutU32(b, 32, 0); }},
      {"no section headers", [](std::vector<uint8_t>& b) { PutU16(b, 48, 0); }},
      {"e_shentsize 39", [](std::vector<uint8_t>& b) { PutU16(b, 46, 39); }},
      {"table past the end", [](std::vector<uint8_t>& b) { PutU32(b, 32, uint32_t(b.size()) - 40); }},
      {"table wraps 32 bits", [](std::vector<uint8_t>& b) { PutU32(b, 32, 0xFFFFFFF0u); }},
      {"name table index = count", [](std::vector<uint8_t>& b) { PutU16(b, 50, b[48] | b[49] << 8); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    Elf elf;
    std::string error;
    ASSERT_TRUE(elf.Parse(b, &error)) << c.what << ": " << error;
    EXPECT_TRUE(elf.sections.empty()) << c.what;
    // Without sections the ranges are empty instead of guessed: text starts and ends at
    // load_start, data starts at load_end.
    EXPECT_EQ(elf.text_start, elf.load_start) << c.what;
    EXPECT_EQ(elf.text_end, elf.load_start) << c.what;
    EXPECT_EQ(elf.gp, 0u) << c.what;
    EXPECT_EQ(elf.data_start, elf.load_end) << c.what;
  }
  ElfSpec layout = GoodSpec();
  layout.section_table = false;
  const std::vector<uint8_t> written = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(written, nullptr));
  EXPECT_TRUE(elf.sections.empty());
}

TEST(RegionMapElf, SectionsByNameAndBounds) {
  ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, Filled(16, 0)},
                   {".data", 1, 3, 0x00200000, Filled(64, 0)},
                   {".vutext", 1, 6, 0x00200010, Filled(16, 0)},  // inside .data, tried first
                   {".rodata", 1, 2, 0x00200100, {}},                // 0 bytes
                   {".dup", 1, 2, 0x00300000, Filled(8, 0)},
                   {".dup", 1, 2, 0x00300100, Filled(4, 0)},
                   {".huge", 8, 3, 0x00400000, {}, (32u << 20) + 1},
                   {".notalloc", 1, 0, 0x00500000, Filled(4, 0)},
                   {".zeroaddr", 1, 2, 0, Filled(4, 0)}};
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  std::string error;
  ASSERT_TRUE(elf.Parse(bytes, &error)) << error;
  ASSERT_NE(elf.Find(".dup"), nullptr);
  EXPECT_EQ(elf.Find(".dup")->addr, 0x00300100u);  // the later header wins
  EXPECT_EQ(elf.Find(".huge"), nullptr);            // larger than the console's memory
  EXPECT_EQ(elf.Find(".notalloc"), nullptr);
  EXPECT_EQ(elf.Find(".zeroaddr"), nullptr);
  ASSERT_NE(elf.Find(".rodata"), nullptr);
  EXPECT_EQ(elf.data_start, 0x00200000u);

  struct Case {
    uint32_t address;
    const char* name;  // null: none
    uint32_t start, end;
  };
  // Ends are exclusive. .vutext covers 0x00200010 to 0x00200020 inside .data, so 0x0020001F
  // belongs to .vutext and 0x00200020 to .data again, with .data's full bounds and not only the
  // part behind .vutext.
  const Case cases[] = {
      {0x00200000, ".data", 0x00200000, 0x00200040},
      {0x00200010, ".vutext", 0x00200010, 0x00200020},  // both hold it: .vutext is tried first
      {0x0020001F, ".vutext", 0x00200010, 0x00200020},
      {0x00200020, ".data", 0x00200000, 0x00200040},
      {0x0020003F, ".data", 0x00200000, 0x00200040},
      {0x00200040, nullptr, 0, 0},  // the end is outside
      {0x00200100, nullptr, 0, 0},  // a 0-byte section holds nothing
      {0x00100000, nullptr, 0, 0},  // .text is no data-image section
  };
  for (const Case& c : cases) {
    const Bounds b = SectionBounds(elf, c.address);
    EXPECT_EQ(b.name == nullptr, c.name == nullptr) << std::hex << c.address;
    if (b.name && c.name) {
      EXPECT_STREQ(b.name, c.name) << std::hex << c.address;
    }
    EXPECT_EQ(b.start, c.start) << std::hex << c.address;
    EXPECT_EQ(b.end, c.end) << std::hex << c.address;
  }
}

TEST(RegionMapElf, ReadsAStringOnlyWhereOneStarts) {
  std::vector<uint8_t> data(256, 0);
  // The vector is zero-filled, so a text followed by untouched bytes is already terminated.
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), data.begin() + at); };
  put(0x00, "abcd");
  put(0x10, "\t\r\n\t");
  put(0x20, "ab\x7F");
  put(0x30, "ab\x80");
  // The length limit: 63 characters at 0x40 put the zero at 0x7F, the 64th byte, which is still
  // accepted.
  put(0x40, std::string(63, 'x'));
  put(0x80, std::string(64, 'y'));  // no zero within 64 bytes (0xC0 is 'y' too)
  data[0xC0] = 'y';
  put(0xD0, "abc");                  // as short as a pointer's bytes ("0p." and its zero top byte)
  put(0xF0, std::string(16, 'z'));   // its zero would lie at the end of the loads
  ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, Filled(16, 0)}, {".data", 1, 3, 0x00200000, data}};
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, nullptr));
  std::string text;
  EXPECT_TRUE(StringAt(elf, 0x00200000, &text));
  EXPECT_EQ(text, "abcd");
  EXPECT_TRUE(StringAt(elf, 0x00200010, &text));
  EXPECT_EQ(text, "\t\r\n\t");
  EXPECT_FALSE(StringAt(elf, 0x002000D0, nullptr));
  // The next check depends on this: the 16 characters at 0xF0 fill .data right up to load_end.
  // Memory past it reads as zero, but that zero does not end a string.
  ASSERT_EQ(elf.load_end, 0x00200100u);
  EXPECT_FALSE(StringAt(elf, 0x002000F0, nullptr));
  EXPECT_FALSE(StringAt(elf, 0x00200003, nullptr));  // empty
  EXPECT_FALSE(StringAt(elf, 0x00200020, nullptr));
  EXPECT_FALSE(StringAt(elf, 0x00200030, nullptr));
  EXPECT_TRUE(StringAt(elf, 0x00200040, &text));
  EXPECT_EQ(text.size(), 63u);
  EXPECT_FALSE(StringAt(elf, 0x00200080, nullptr));
  EXPECT_FALSE(StringAt(elf, 0x00300000, nullptr));  // no file bytes: zeros
  // Hex8 pads to eight upper-case digits: 0x2D9D90 has six, so two zeros go in front.
  EXPECT_EQ(Hex8(0x2D9D90), "0x002D9D90");
}

TEST(RegionMapElf, ReadsAProgramLinkedByLld) {
  QR_REQUIRE_TOOLS("clang-14", "ld.lld-14");
  qr::fixtures::TempDir dir;
  qr::fixtures::MipsProgram program;
  // counter has a start value and is small enough for .sdata; table has none and goes to .bss. The
  // loop uses all three globals and never ends, as __start has no caller to return to.
  program.sources = {{"start.c",
                      "int counter = 5;\n"
                      "const char banner[] = \"hello\";\n"
                      "int table[64];\n"
                      "void __start(void) { for (;;) counter += banner[counter & 3] + table[1]; }\n"}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(qr::fixtures::BuildMipsProgram(dir.path(), program, &bytes, &error)) << error;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, &error)) << error;
  EXPECT_EQ(elf.text_start, 0x00100000u);
  EXPECT_GT(elf.text_end, elf.text_start);
  EXPECT_FALSE(elf.loads.empty());
  ASSERT_NE(elf.Find(".sdata"), nullptr);  // small globals go to the small-data section
  EXPECT_EQ(elf.gp, elf.Find(".sdata")->addr + 0x7FF0);
  // Only the order is checked here, since sizes and exact addresses depend on the compiler and
  // linker.
  EXPECT_LE(elf.data_start, elf.Find(".sdata")->addr);
  EXPECT_GE(elf.load_end, elf.Find(".sdata")->addr);
  EXPECT_NE(elf.Find(".bss"), nullptr);
}

}  // namespace
}  // namespace orvo::app
