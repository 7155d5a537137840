/*
 * Checks the scans that read a MIPS executable's code: CodeWords fetches the text as words,
 * CodeScan finds the data address each word refers to and masks the fields that depend on where
 * things are placed, and CallSites lists the JALs by callee with the argument addresses known
 * there. ScanProgram chains the three, since each needs the result of the one before. Most tests
 * feed it a few hand-assembled words and look at one word or one callee; the last runs it on a
 * program built by clang.
 */
#include "modtool/regionmap/code_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fixtures/mips_program.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/regionmap/mips_words.h"

namespace orvo::app {
namespace {

using namespace mips;

// Results of one program. refs and masked run parallel to words, one entry for each code word,
// with kNoAddress in refs where a word refers to no data.
struct Scan {
  std::vector<uint8_t> bytes;
  Elf elf;
  std::vector<uint32_t> words, refs;
  std::vector<uint64_t> masked;
  CallSiteTable sites;
};

// Parses the program and runs the three scans over its code.
void ScanProgram(std::vector<uint8_t> bytes, Scan* s) {
  s->bytes = std::move(bytes);
  ASSERT_TRUE(s->elf.Parse(s->bytes, nullptr));
  s->words = CodeWords(s->elf);
  CodeScan(s->elf, s->words, &s->refs, &s->masked);
  // CallSites takes its argument addresses from refs, so CodeScan has to have filled them first.
  s->sites = CallSites(s->elf, s->words, s->refs);
}

std::vector<uint32_t> Nops(size_t n) { return std::vector<uint32_t>(n, kNop); }

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(InstructionScan, DataReferences) {
  // ref and imm_masked are separate expectations, because an address inside the code gets its
  // immediate cleared and yet is not reported as a data reference.
  constexpr uint32_t N = kNoAddress;
  struct Case {
    const char* what;
    std::vector<uint32_t> text;
    bool sdata;
    size_t word;      // the word looked at
    uint32_t ref;     // its reference
    bool imm_masked;  // its immediate cleared
  };
  // ADDIU sign-extends its immediate, so the upper half has to be one higher: 0x210000 + (-0x10)
  // gives 0x20FFF0. A scan that merely joined the two halves would be 0x10000 off.
  const uint32_t far = 0x0020FFF0;  // its low half is negative
  // With .sdata, gp works out at 0x217FF0, as the offset 0x8010 is -0x7FF0 and the load is
  // expected at 0x210000; a LUI into gp does not change it. Elsewhere a register is known only
  // from a LUI at most 64 words back, until another write or the end of a call's delay slot clears
  // it. Without .sdata, data ends at 0x210000, and that end address itself still counts.
  const Case cases[] = {
      {"LUI then ADDIU in the JAL's delay slot", {Lui(kA0, Hi(far)), Jal(0x00100100), Addiu(kA0, kA0, Lo(far))},
       false, 2, far, true},
      {"64 words after the LUI", Join({{Lui(kT0, 0x20)}, Nops(63), {Lw(kV0, 0x10, kT0)}}), false, 64, 0x00200010, true},
      {"65 words after the LUI", Join({{Lui(kT0, 0x20)}, Nops(64), {Lw(kV0, 0x10, kT0)}}), false, 65, N, false},
      {"gp of .sdata", {Lw(kV0, 0x8010, kGp)}, true, 0, 0x00210000, true},
      {"gp of .sdata, not the LUI into gp", {Lui(kGp, 0x20), Lw(kV0, 0x20, kGp)}, true, 1, N, false},
      {"no .sdata: gp is tracked like any register", {Lui(kGp, 0x20), Lw(kV0, 0x20, kGp)}, false, 1, 0x00200020,
       true},
      {"ORI through gp", {Lui(kGp, 0x20), Ori(kV0, kGp, 0x10)}, false, 1, N, false},
      {"ORI through register 0", {Ori(kV0, kZero, 0x10)}, false, 0, N, false},
      {"ORI through a LUI value", {Lui(kT0, 0x20), Ori(kT1, kT0, 0x30)}, false, 1, 0x00200030, true},
      {"registers cleared after a JAL's delay slot", {Lui(kT0, 0x20), Jal(0x00100100), kNop, Addiu(kA1, kT0, 0x40)},
       false, 3, N, false},
      {"and after a JALR's", {Lui(kT0, 0x20), Jalr(31, kT1), kNop, Lw(kV0, 0, kT0)}, false, 3, N, false},
      {"the tracker keeps LUI values only", {Lui(kT0, 0x20), Addiu(kT0, kT0, 0x10), Lw(kV0, 0, kT0)}, false, 2, N,
       false},
      {"a register written by a load is cleared", {Lui(kT0, 0x20), Lw(kT0, 0, kT0), Lw(kV0, 4, kT0)}, false, 2, N,
       false},
      {"load_end counts as data", {Lui(kT0, 0x21), Addiu(kV0, kT0, 0)}, false, 1, 0x00210000, true},
      {"past load_end", {Lui(kT0, 0x21), Addiu(kV0, kT0, 4)}, false, 1, N, false},
      {"a function address: masked, not a reference", {Lui(kT0, 0x10), Addiu(kV0, kT0, 0x40)}, false, 1, N, true},
      {"a store", {Lui(kT0, 0x20), Sw(kV0, 0x8, kT0)}, false, 1, 0x00200008, true},
  };
  for (const Case& c : cases) {
    Scan s;
    ASSERT_NO_FATAL_FAILURE(ScanProgram(Program(c.text, c.sdata), &s));
    // The scan must give one entry for each word of the text, otherwise indexing by c.word below
    // would look at the wrong instruction.
    ASSERT_EQ(s.refs.size(), c.text.size()) << c.what;
    EXPECT_EQ(s.refs[c.word], c.ref) << c.what;
    const uint32_t w = c.text[c.word];
    // Only the low 16 bits may go; the opcode and registers stay, so two masked words are equal
    // only if they do the same operation on the same registers.
    EXPECT_EQ(s.masked[c.word], c.imm_masked ? (w & 0xFFFF0000u) : w) << c.what;
  }
}

TEST(InstructionScan, MasksPlaceDependentFields) {
  // Jumps keep only their opcode, and branches lose their offset, among them the opcode 1 form and
  // the opcode 17 form with 8 in the next field. The other opcode 17 word is no branch and stays
  // whole, as does the ADDIU, whose a0 holds no LUI value. A LUI is masked even when nothing uses
  // it.
  const std::vector<uint32_t> text = {Jal(0x00100040), J(0x00100080), Beq(kA0, kA1, 0x12), I(1, kA0, 1, 0x34),
                                      I(17, 8, 0, 0x56), I(17, 0, kV0, 0x1800), Lui(kT0, 0x1234), Addiu(kV0, kA0, 5)};
  Scan s;
  ASSERT_NO_FATAL_FAILURE(ScanProgram(Program(text), &s));
  const std::vector<uint64_t> expected = {3u << 26, 2u << 26, text[2] & 0xFFFF0000u, text[3] & 0xFFFF0000u,
                                          text[4] & 0xFFFF0000u, text[5], text[6] & 0xFFFF0000u, text[7]};
  EXPECT_EQ(s.masked, expected);
  // The entries are 64 bits wide, but what the scan itself produces stays within the low 32.
  for (const uint64_t m : s.masked) EXPECT_LT(m, uint64_t{1} << 32);
}

TEST(InstructionScan, CallSites) {
  // This lies past the end of all the short texts below, so a callee need not be inside the code
  // to have its sites listed.
  const uint32_t f = 0x00100400;
  struct Case {
    const char* what;
    std::vector<uint32_t> text;
    bool sdata;
    // Keyed by register number, so 4 is a0 and 6 is a2. The value is the data reference of the
    // instruction that last wrote the register, which for a load is the address it reads from.
    std::map<uint32_t, uint32_t> args;  // of the first site of f
  };
  // The look back starts at the delay slot, which runs before the callee does, and the first write
  // it meets settles a register even if that write has no data address: ADDIU a1, zero, 1 hides
  // the address built just before it. A JAL as the last word has no delay slot to read, and the
  // scan must not run past the end for one.
  const Case cases[] = {
      {"argument built before the call and in the delay slot",
       {Lui(kA0, 0x20), Addiu(kA1, kZero, 3), Jal(f), Addiu(kA0, kA0, 0x10)}, false, {{4, 0x00200010}}},
      {"a register move in the delay slot hides a0",
       {Lui(kA0, 0x20), Addiu(kA0, kA0, 0x10), Jal(f), Or(kA0, kS0, kZero)}, false, {}},
      {"the nearest write decides", {Lui(kA1, 0x20), Addiu(kA1, kA1, 0x20), Addiu(kA1, kZero, 1), Jal(f), kNop},
       false, {}},
      {"a JR stops the look back", {Lui(kA1, 0x20), Addiu(kA1, kA1, 0x20), Jr(31), kNop, Jal(f), kNop}, false, {}},
      {"an earlier JAL stops it", {Lw(kA2, 0x8010, kGp), Jal(0x00100800), kNop, Jal(f), kNop}, true, {}},
      {"32 words back count", Join({{Lw(kA2, 0x8010, kGp)}, Nops(31), {Jal(f)}}), true, {{6, 0x00210000}}},
      {"33 do not", Join({{Lw(kA2, 0x8010, kGp)}, Nops(32), {Jal(f)}}), true, {}},
      {"a JAL first and last: no candidates", {Jal(f)}, false, {}},
  };
  for (const Case& c : cases) {
    Scan s;
    ASSERT_NO_FATAL_FAILURE(ScanProgram(Program(c.text, c.sdata), &s));
    ASSERT_EQ(s.sites.count(f), 1u) << c.what;
    const std::vector<CallSite>& sites = s.sites.at(f);
    ASSERT_EQ(sites.size(), 1u) << c.what;
    EXPECT_EQ(sites[0].args, c.args) << c.what;
    // Each text calls f once, so the first match is the site; the site's address is that of the
    // JAL, not of its delay slot.
    const size_t at = std::find(c.text.begin(), c.text.end(), Jal(f)) - c.text.begin();
    EXPECT_EQ(sites[0].site, 0x00100000u + 4 * at) << c.what;
  }
}

TEST(InstructionScan, CalleeTakesTheSitesUpperBitsAndSitesStayInOrder) {
  qr::fixtures::ElfSpec layout;
  // The JAL field 0x00040000 shifted left by two is 0x00100000, and the top four bits come from
  // the site at 0x10001000, which makes the callee 0x10100000. A base with zero top bits would not
  // show whether they are taken over.
  layout.sections = {{".text", 1, 6, 0x10001000, Bytes({3u << 26 | 0x00040000, kNop, 3u << 26 | 0x00040000})}};
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, nullptr));
  std::vector<uint32_t> refs;
  std::vector<uint64_t> masked;
  const std::vector<uint32_t> words = CodeWords(elf);
  CodeScan(elf, words, &refs, &masked);
  const CallSiteTable sites = CallSites(elf, words, refs);
  ASSERT_EQ(sites.size(), 1u);
  ASSERT_EQ(sites.count(0x10100000), 1u);
  ASSERT_EQ(sites.at(0x10100000).size(), 2u);
  EXPECT_EQ(sites.at(0x10100000)[0].site, 0x10001000u);
  EXPECT_EQ(sites.at(0x10100000)[1].site, 0x10001008u);

  // Both outputs hold old entries here, refs three ones and masked the previous scan, so this
  // shows that CodeScan replaces their contents even when there are no words.
  refs.assign(3, 1);
  CodeScan(elf, {}, &refs, &masked);
  EXPECT_TRUE(refs.empty());
  EXPECT_TRUE(masked.empty());
  EXPECT_TRUE(CallSites(elf, {}, {}).empty());
}

TEST(InstructionScan, CodeWordsReadTheTextThroughTheLoads) {
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, Bytes({0x11111111, 0x22222222}) }};
  layout.sections[0].bytes.push_back(0x33);  // a trailing byte is dropped
  std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, nullptr));
  EXPECT_EQ(CodeWords(elf), (std::vector<uint32_t>{0x11111111, 0x22222222}));
  // The text still spans two words, so the result keeps its length and only the value without file
  // bytes becomes zero.
  elf.loads[0].filesz = 4;  // the second word has no file bytes: it reads as zero
  EXPECT_EQ(CodeWords(elf), (std::vector<uint32_t>{0x11111111, 0}));
  elf.text_end = elf.text_start;
  EXPECT_TRUE(CodeWords(elf).empty());
}

TEST(InstructionScan, ReadsCodeBuiltByClang) {
  // Real compiler output guards against the hand-made words sharing a wrong idea of how addresses
  // are built. The test needs these tools installed.
  QR_REQUIRE_TOOLS("clang-14", "ld.lld-14");
  qr::fixtures::TempDir dir;
  qr::fixtures::MipsProgram program;
  // -G0 keeps the table out of the small data section, so that it lands in .data and is not
  // reached through gp.
  program.compile_flags = "-O1 -G0";
  // use is defined in a source of its own, so the compiler cannot inline it into __start and the
  // call remains in the code.
  program.sources = {{"main.c",
                      "int table[4] = {1, 2, 3, 4};\n"
                      "void use(int *p);\n"
                      "void __start(void) { use(table); }\n"
                      "int second(void) { return table[2]; }\n"},
                     {"use.c", "void use(int *p) { *p = 0; }\n"}};
  // Fixed section addresses let the checks name the table outright: it is the first thing in
  // .data, at 0x200000.
  program.linker_script =
      "SECTIONS {\n"
      "  .text 0x100000 : { *(.text*) }\n"
      "  .data 0x200000 : { *(.data*) }\n"
      "  .bss : { *(.bss*) *(COMMON) }\n"
      "}\n";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(qr::fixtures::BuildMipsProgram(dir.path(), program, &bytes, &error)) << error;
  Scan s;
  ASSERT_NO_FATAL_FAILURE(ScanProgram(bytes, &s));
  EXPECT_NE(std::find(s.refs.begin(), s.refs.end(), 0x00200000u), s.refs.end());
  bool found = false;
  for (const auto& [callee, sites] : s.sites) {
    EXPECT_GE(callee, s.elf.text_start);
    EXPECT_LT(callee, s.elf.text_end);
    // The comparison is with the whole map, so a site that also reported another argument register
    // would not count as found.
    for (const CallSite& site : sites) found |= site.args == std::map<uint32_t, uint32_t>{{4, 0x00200000}};
  }
  EXPECT_TRUE(found) << "use(table) passes 0x00200000 in a0";
}

}  // namespace
}  // namespace orvo::app
