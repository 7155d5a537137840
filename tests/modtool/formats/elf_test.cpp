/*
 * Checks ParseElf on a small MIPS program that a fixture writes in memory, and on one built by
 * clang and lld. The damage tests take a fresh copy of the sample, overwrite a few bytes at fixed
 * ELF32 offsets, and compare the result. Together they draw a line between a bad identity or bad
 * program headers, which refuse the file, and a damaged section table, which costs only sections
 * or names.
 */
#include "modtool/formats/elf.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/fixtures/elf_writer.h"

namespace qr::modimport {
namespace {

using fixtures::PutU16;
using fixtures::PutU32;

// .bss is type 8 and holds no file bytes, so its 256 is a size in memory only. Tests below rely on
// the order: the null section comes first, which makes .text number 1 and .shstrtab number 4.
std::vector<uint8_t> Sample() {
  fixtures::ElfSpec spec;
  spec.sections.push_back({".text", 1, 6, 0x00100000, std::vector<uint8_t>(64, 0x11)});
  spec.sections.push_back({".data", 1, 3, 0x002E6F00, std::vector<uint8_t>(32, 0x22)});
  spec.sections.push_back({".bss", 8, 3, 0x002E7000, {}, 256});
  return fixtures::WriteMipsElf(spec).bytes;
}

TEST(ParseElf, ReadsEntryLoadsAndNamedSections) {
  ElfImage image;
  std::string error;
  ASSERT_TRUE(ParseElf(Sample(), &image, &error)) << error;
  EXPECT_EQ(image.entry, 0x00100008u);
  ASSERT_EQ(image.loads.size(), 2u);
  EXPECT_EQ(image.loads[0].vaddr, 0x00100000u);
  EXPECT_EQ(image.loads[0].filesz, 64u);
  ASSERT_EQ(image.sections.size(), 5u);  // null, three, .shstrtab
  EXPECT_EQ(image.sections[0].name, "");
  EXPECT_EQ(image.sections[1].name, ".text");
  EXPECT_EQ(image.sections[3].name, ".bss");
  EXPECT_EQ(image.sections[3].type, 8u);
  EXPECT_EQ(image.sections[3].size, 256u);
  EXPECT_EQ(image.sections[4].name, ".shstrtab");
}

// 51 bytes is one short of the 52-byte ELF32 header. In the segment case, 52 + 4 is the first
// program header's file offset field; the segment holds 64 bytes, so a start at size - 63 ends one
// byte past the file. An entry size of 0 is refused even with a count of 0, though a count of 0
// alone is accepted in the next test.
TEST(ParseElf, RefusesWhatIsNotAUsableProgram) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;
  } cases[] = {
      {"51 bytes with the magic", [](auto& b) { b.resize(51); }, "it is not an ELF executable"},
      {"no magic", [](auto& b) { b[1] = 'X'; }, "it is not an ELF executable"},
      {"big-endian", [](auto& b) { b[5] = 2; }, "it is not a 32-bit little-endian ELF executable"},
      {"64-bit", [](auto& b) { b[4] = 2; }, "it is not a 32-bit little-endian ELF executable"},
      {"another machine", [](auto& b) { PutU16(b, 18, 3); }, "it is not a MIPS executable"},
      {"phentsize 0 with no headers",
       [](auto& b) { PutU16(b, 44, 0), PutU16(b, 42, 0); },
       "its program headers are outside the file"},
      {"program headers past the end", [](auto& b) { PutU32(b, 28, static_cast<uint32_t>(b.size())); },
       "its program headers are outside the file"},
      {"segment one byte past the end",
       [](auto& b) { PutU32(b, 52 + 4, static_cast<uint32_t>(b.size()) - 63); },
       "a loaded segment is outside the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Sample();
    c.damage(b);
    ElfImage image;
    std::string error;
    EXPECT_FALSE(ParseElf(b, &image, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // A null error pointer is allowed and must not change the verdict.
    EXPECT_FALSE(ParseElf(b, &image, nullptr)) << c.what;
  }
}

TEST(ParseElf, AcceptsEdgesOfTheProgramHeaders) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    size_t loads;
  } cases[] = {
      {"no program headers", [](auto& b) { PutU16(b, 44, 0); }, 0},
      {"segment ending exactly at the end",
       [](auto& b) { PutU32(b, 52 + 4, static_cast<uint32_t>(b.size()) - 64); }, 2},
      {"empty segment at the end", [](auto& b) {
         // A start equal to the file's size is in bounds only because the length, at 52 + 16,
         // becomes 0.
         PutU32(b, 52 + 4, static_cast<uint32_t>(b.size()));
         PutU32(b, 52 + 16, 0);
       }, 2},
      {"a note header far outside is never checked", [](auto& b) {
         // Type 4 is a note. The wild offset passes because the header is no longer a load, which
         // also leaves one load of the two.
         PutU32(b, 52, 4);
         PutU32(b, 52 + 4, 0xFFFFFF00u);
       }, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Sample();
    c.change(b);
    ElfImage image;
    std::string error;
    ASSERT_TRUE(ParseElf(b, &image, &error)) << c.what << ": " << error;
    EXPECT_EQ(image.loads.size(), c.loads) << c.what;
  }
}

TEST(ParseElf, DamagedSectionTablesNeverFail) {
  const std::vector<uint8_t> good = Sample();
  const uint32_t shoff = good[32] | good[33] << 8 | good[34] << 16 | good[35] << 24;
  // Section headers are 40 bytes each and .shstrtab is number 4; its size field lies 20 bytes in.
  const size_t names_header = shoff + 4 * 40;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    size_t sections;
    bool names;
  } cases[] = {
      {"no sections", [](auto& b) { PutU16(b, 48, 0); }, 0, false},
      {"shstrndx equal to shnum", [](auto& b) { PutU16(b, 50, 5); }, 0, false},
      {"name table past the end",
       [&](auto& b) { PutU32(b, names_header + 20, 0x100000); }, 5, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.change(b);
    ElfImage image;
    ASSERT_TRUE(ParseElf(b, &image, nullptr)) << c.what;
    ASSERT_EQ(image.sections.size(), c.sections) << c.what;
    if (c.sections > 0) {
      EXPECT_EQ(image.sections[1].name.empty(), !c.names) << c.what;
      EXPECT_EQ(image.sections[1].addr, 0x00100000u) << c.what;
    }
  }
  // A name cut at the end of the name table: shrink the table into ".text".
  std::vector<uint8_t> b = good;
  // Four bytes hold the leading zero and .te, so the name stops where the table ends and not at a
  // zero byte.
  PutU32(b, names_header + 20, 4);
  ElfImage image;
  ASSERT_TRUE(ParseElf(b, &image, nullptr));
  EXPECT_EQ(image.sections[1].name, ".te");
  EXPECT_EQ(image.sections[2].name, "");  // its sh_name lies beyond the table
}

TEST(ParseElf, ReadsAProgramMadeByTheSystemLinker) {
  const char* dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string base = std::string(dir) + "/qr_elf_XXXXXX";
  std::vector<char> tmpl(base.begin(), base.end());
  // mkdtemp rewrites its argument in place, so it needs a writable copy that ends in a zero.
  tmpl.push_back('\0');
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string folder = tmpl.data();
  const std::string src = folder + "/start.c", obj = folder + "/start.o", exe = folder + "/prog";
  FILE* f = std::fopen(src.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("int counter = 5;\nvoid __start(void) { for (;;) counter++; }\n", f);
  std::fclose(f);
  const std::string cmd = "clang-14 --target=mipsel-unknown-none-elf -c -O1 " +
                          src + " -o " + obj + " 2>/dev/null && ld.lld-14 -e __start -Ttext=0x100000 " +
                          obj + " -o " + exe + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    // FAIL returns from the test, so the folder has to go first.
    std::system(("rm -rf " + folder).c_str());
    FAIL() << "clang-14 and ld.lld-14 for MIPS are required (tools/setup.sh installs them)";
  }
  FILE* in = std::fopen(exe.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<uint8_t> bytes;
  // fgetc returns an int so that a byte of 0xFF stays distinct from EOF; with a narrower c the
  // loop could end early.
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(in);
  std::system(("rm -rf " + folder).c_str());

  ElfImage image;
  std::string error;
  ASSERT_TRUE(ParseElf(bytes, &image, &error)) << error;
  EXPECT_FALSE(image.loads.empty());
  bool text = false;
  for (const ElfSection& s : image.sections) {
    // text stays false when .text is absent, as well as when it lies elsewhere than -Ttext put it.
    if (s.name == ".text") text = s.addr == 0x100000;
  }
  EXPECT_TRUE(text);
  EXPECT_GE(image.entry, 0x100000u);
}

}  // namespace
}  // namespace qr::modimport
