// The retail executable: reading it from a disc image, loading its data image with the zero fill,
// reading retail code words, and the code-pointer patch over a fake module's retail function list.
#include "hle/retail/retail_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "engine/base/bytes.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using qr::fixtures::ElfLoadSpec;
using qr::fixtures::ElfSectionSpec;
using qr::fixtures::ElfSpec;

// Makes a ramp that wraps at 256, so the byte at offset i is (first + i) mod 256 and a test can
// work out any expected byte from its address. From 0x10, offset 4 holds 0x14.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
  return b;
}

// A retail-like executable: a code section at 0x100000 and a data section at `data_at`.
std::vector<uint8_t> RetailElf(uint32_t data_at, size_t data_bytes) {
  // The code section goes in first, so the data section has the second program header; a test
  // below edits that header by position.
  ElfSpec spec;
  spec.sections.push_back({".text", 1, 6, 0x100000, Bytes(64, 0x10)});
  spec.sections.push_back({".data", 1, 3, data_at, Bytes(data_bytes, 0x40)});
  return qr::fixtures::WriteMipsElf(spec).bytes;
}

// Guest memory bound to a fresh environment. The environment works on the memory held beside it,
// so both must live and die together. Put and u32 handle whole words at guest addresses, and both
// ask Pointer for four bytes.
struct Guest {
  MainMemory memory;
  GameModuleEnv env;
  Guest() { qr::BindMainMemory(env, memory); }
  uint8_t* at(uint32_t a) { return memory.Pointer(a, 1); }
  uint32_t u32(uint32_t a) { return orvo::bytes::Load32(memory.Pointer(a, 4)); }
  void Put(uint32_t a, uint32_t v) { std::memcpy(memory.Pointer(a, 4), &v, 4); }
};

TEST(LoadRetailImage, RefusesBadExecutablesWithTheirTexts) {
  const std::vector<uint8_t> good = RetailElf(0x2D9D90, 256);
  // Each case damages one field of a valid file. The offsets are those of the ELF32 header: 4
  // class, 5 byte order, 18 machine, 24 entry, 28 program header offset, 42 header size, 44 header
  // count. The header is 52 bytes, so 51 is one too few. In the wrapping case, 0xFFFFFFF0 plus two
  // 32-byte headers is 0x30 in 32 bits and would look in range. A count of zero is a valid table
  // that just covers nothing.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;
  } cases[] = {
      {"51 bytes", [](auto& e) { e.resize(51); }, "not an ELF file"},
      {"no magic", [](auto& e) { e[1] = 'X'; }, "not an ELF file"},
      {"64-bit", [](auto& e) { e[4] = 2; }, "not a 32-bit little-endian ELF"},
      {"big-endian", [](auto& e) { e[5] = 2; }, "not a 32-bit little-endian ELF"},
      {"not MIPS", [](auto& e) { qr::fixtures::PutU16(e, 18, 3); }, "not a MIPS ELF"},
      {"other entry", [](auto& e) { qr::fixtures::PutU32(e, 24, 0x00100010); },
       "ELF entry is not 0x00100008 (expected the retail PAL executable)"},
      {"table past the end", [](auto& e) { qr::fixtures::PutU32(e, 28, uint32_t(e.size()) - 8); },
       "program headers out of range"},
      {"table offset wraps 32 bits", [](auto& e) { qr::fixtures::PutU32(e, 28, 0xFFFFFFF0u); },
       "program headers out of range"},
      {"entries too small", [](auto& e) { qr::fixtures::PutU16(e, 42, 8); }, "program headers out of range"},
      {"too many entries", [](auto& e) { qr::fixtures::PutU16(e, 44, 0xFFFF); }, "program headers out of range"},
      {"no entries", [](auto& e) { qr::fixtures::PutU16(e, 44, 0); },
       "no PT_LOAD segment covers the retail data image 0x2D9D90..0x30A480"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy of the good file and fresh memory, so one damage cannot
    // hide another.
    std::vector<uint8_t> elf = good;
    c.damage(elf);
    Guest g;
    std::string error;
    EXPECT_FALSE(qr::LoadRetailImage(g.env, elf, qr::RetailImage{}, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(LoadRetailImage, SegmentsOutsideTheDataImageLoadNothing) {
  // The first segment ends well below the data image, the second starts exactly at its exclusive
  // end 0x30A480, and the third lies beyond it. The code segment at 0x100000 is in each file too
  // and does not count as cover either.
  for (uint32_t at : {0x200000u, 0x30A480u, 0x310000u}) {
    Guest g;
    std::string error;
    EXPECT_FALSE(qr::LoadRetailImage(g.env, RetailElf(at, 64), qr::RetailImage{}, &error));
    EXPECT_EQ(error, "no PT_LOAD segment covers the retail data image 0x2D9D90..0x30A480");
  }
}

TEST(LoadRetailImage, AFileRangePastTheEndIsRefused) {
  std::vector<uint8_t> elf = RetailElf(0x2D9D90, 256);
  // The data segment's file size (second program header) claims more bytes than the file holds;
  // with an offset near 2^32 the sum would wrap in 32 bits.
  const uint32_t ph = orvo::bytes::Load32(elf.data() + 28) + 32;
  // Offset 4 in a program header is the segment's file offset. Adding the 256 bytes of data to
  // 0xFFFFFF00 gives exactly 2^32, which is 0 in 32 bits and would pass a narrow range check.
  qr::fixtures::PutU32(elf, ph + 4, 0xFFFFFF00u);
  Guest g;
  std::string error;
  EXPECT_FALSE(qr::LoadRetailImage(g.env, elf, qr::RetailImage{}, &error));
  EXPECT_EQ(error, "PT_LOAD file range out of the ELF");
}

TEST(LoadRetailImage, CopiesOnlyTheDataImageAndZeroFillsAfterIt) {
  // A segment from 0x2D0000 running past 0x30A480 contributes exactly 0x2D9D90..0x30A47F.
  const uint32_t size = 0x30A480 - 0x2D0000 + 0x100;
  std::vector<uint8_t> elf = RetailElf(0x2D0000, size);
  Guest g;
  // These 16 bytes are inside the segment but before the image, so a copy that is not clipped at
  // the start would overwrite them.
  std::memset(g.at(0x2D9D80), 0xEE, 16);
  std::memset(g.at(0x30A480), 0xAB, 0x3DB200 - 0x30A480);  // stale data where the zero fill goes
  // This is the first address after the zero fill, and it catches a fill that runs one byte too
  // far.
  g.at(0x3DB200)[0] = 0xCD;
  std::string error;
  ASSERT_TRUE(qr::LoadRetailImage(g.env, elf, qr::RetailImage{}, &error)) << error;
  EXPECT_EQ(g.at(0x2D9D8F)[0], 0xEE);                                  // before the image: untouched
  // The offset is 0x9D90, so the ramp gives 0x40 + 0x90 = 0xD0. The last byte, at offset 0x3A47F,
  // is 0x40 + 0x7F = 0xBF.
  EXPECT_EQ(g.at(0x2D9D90)[0], uint8_t(0x40 + (0x2D9D90 - 0x2D0000)));  // the first byte
  EXPECT_EQ(g.at(0x30A47F)[0], uint8_t(0x40 + (0x30A47F - 0x2D0000)));  // the last byte
  // ASSERT stops at the first wrong byte; EXPECT could print a failure for each of the 855424
  // addresses.
  for (uint32_t a = 0x30A480; a < 0x3DB200; ++a) ASSERT_EQ(g.at(a)[0], 0) << std::hex << a;
  EXPECT_EQ(g.at(0x3DB200)[0], 0xCD);  // the heap is not touched
}

TEST(LoadRetailImage, LaterSegmentsOverwriteEarlierOnes) {
  ElfSpec spec;
  spec.sections.push_back({".data", 1, 3, 0x2E0000, Bytes(32, 0x10)});
  // Overlaps the second half of the first segment, 0x2E0010 to 0x2E001F. Header order decides:
  // 0x2E0010 would hold 0x20 from the first ramp if the second segment did not overwrite it, while
  // 0x2E000F keeps 0x1F.
  spec.sections.push_back({".data2", 1, 3, 0x2E0010, Bytes(32, 0x80)});
  Guest g;
  std::string error;
  ASSERT_TRUE(qr::LoadRetailImage(g.env, qr::fixtures::WriteMipsElf(spec).bytes, qr::RetailImage{}, &error));
  EXPECT_EQ(g.at(0x2E000F)[0], 0x1F);
  EXPECT_EQ(g.at(0x2E0010)[0], 0x80);
}

TEST(ReadRetailWords, ReadsWordsOfTheCoveringSegment) {
  const std::vector<uint8_t> elf = RetailElf(0x2D9D90, 64);
  // The old content shows that the result replaces the vector and is not appended to it.
  std::vector<uint32_t> words{7};
  ASSERT_TRUE(qr::ReadRetailWords(elf, 0x100004, 2, words));
  // The bytes at offset 4 are 14 15 16 17, which read as a little-endian word give 0x17161514.
  EXPECT_EQ(words, (std::vector<uint32_t>{0x17161514u, 0x1B1A1918u}));
  // Asking for no words inside a segment succeeds and empties the vector.
  EXPECT_TRUE(qr::ReadRetailWords(elf, 0x100010, 0, words));
  EXPECT_TRUE(words.empty());
  // The segment ends at 0x100040, so 0x10003C is its last word and a second one would lie outside.
  // The next check starts one word before the segment.
  EXPECT_FALSE(qr::ReadRetailWords(elf, 0x10003C, 2, words));  // runs past the segment
  EXPECT_FALSE(qr::ReadRetailWords(elf, 0x0FFFFC, 1, words));
  EXPECT_FALSE(qr::ReadRetailWords(std::vector<uint8_t>(elf.begin(), elf.begin() + 51), 0x100000, 1, words));
}

// A module stand-in whose exports name a retail function list in guest memory.
struct FakeModule {
  uint32_t globals[2] = {};  // qr_retail_functions, qr_retail_function_count (guest addresses)
  // The second field is a byte offset into `globals`, which serves as the module's instance data.
  // The value found there is a guest address, not the list or the count itself.
  QrModuleGlobal table[2] = {{"qr_retail_functions", 0, 1}, {"qr_retail_function_count", 4, 1}};
  QrModuleDesc desc{};
  GameModule module;
  // Writes each pair as an 8-byte row, retail address first and then index, with the count in the
  // word just before the rows. The environment and the descriptors end up pointing into this
  // object, so it must stay in place, uncopied, for as long as the environment is used.
  FakeModule(Guest& g, const std::vector<std::pair<uint32_t, uint32_t>>& list) {
    globals[0] = 0x50000;
    globals[1] = 0x4FFFC;
    g.Put(0x4FFFC, uint32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      g.Put(0x50000 + 8 * uint32_t(i), list[i].first);
      g.Put(0x50004 + 8 * uint32_t(i), list[i].second);
    }
    desc.globals = table;
    desc.global_count = 2;
    module.desc = &desc;
    module.instance = globals;
    g.env.instance = &module;
  }
};

TEST(PatchRetailCodePointers, PatchesPortedAddressesAndCountsTheRest) {
  Guest g;
  FakeModule m(g, {{0x100008, 1}, {0x120000, 5}, {0x120000, 9}});
  g.Put(0x2E6F00, 0x100008);   // ported: becomes index 1
  g.Put(0x2E6F04, 0x120000);   // listed twice: the first index wins
  g.Put(0x2E6F08, 0x100000);   // a function start without a port
  g.Put(0x2E6F0C, 0x100004);   // inside the code range, not a start
  g.Put(0x2E6F10, 0x2D9D90);   // just past the code range
  g.Put(0x2E6F14, 0x0FFFFF);   // just before it
  g.Put(0x30A45C, 0x100008);   // the last word scanned
  g.Put(0x30A460, 0x100008);   // not scanned
  g.Put(0x2E6EFC, 0x100008);   // not scanned
  // The function starts are passed out of order, so callers need not sort them. 0x120000 is not
  // among them and is patched all the same: an entry in the module's list is enough.
  const qr::CodePointerReport r = qr::PatchRetailCodePointers(g.env, {0x200000, 0x100000, 0x100008});
  // The scan covers 0x2E6F00 up to but not including 0x30A460, which is 0x23560 bytes or 36184
  // words.
  EXPECT_EQ(r.words_scanned, 36184u);
  // The three are the words at 0x2E6F00, 0x2E6F04 and 0x30A45C. Words with values outside the code
  // range add to none of the three counters.
  EXPECT_EQ(r.patched, 3u);
  EXPECT_EQ(r.unported_bodies, 1u);
  EXPECT_EQ(r.stray_in_code_range, 1u);
  EXPECT_EQ(g.u32(0x2E6F00), 1u);
  EXPECT_EQ(g.u32(0x2E6F04), 5u);
  // Words without a port are reported but keep their retail address, as do the stray ones.
  EXPECT_EQ(g.u32(0x2E6F08), 0x100000u);
  EXPECT_EQ(g.u32(0x2E6F0C), 0x100004u);
  EXPECT_EQ(g.u32(0x2E6F10), 0x2D9D90u);
  EXPECT_EQ(g.u32(0x30A45C), 1u);
  EXPECT_EQ(g.u32(0x30A460), 0x100008u);
  EXPECT_EQ(g.u32(0x2E6EFC), 0x100008u);
  ASSERT_EQ(r.unported.size(), 1u);
  EXPECT_EQ(r.unported[0], std::make_pair(0x2E6F08u, 0x100000u));
  EXPECT_EQ(qr::RetailImageLine(1234, r),
            "[quillrun] retail image loaded (1234-byte ELF); code pointers: 36184 words scanned, 3 "
            "patched, 1 unported bodies, 1 stray in code range\n");
  EXPECT_EQ(qr::UnportedLines(r), "  unported: word 0x002E6F08 -> retail function 0x00100000\n");
}

TEST(PatchRetailCodePointers, TheUnportedListKeepsTheFirst4096) {
  Guest g;
  // With an empty list nothing is ported, so every word that holds the known start 0x100000 is
  // counted as unported.
  FakeModule m(g, {});
  for (uint32_t i = 0; i < 5000; ++i) g.Put(0x2E6F00 + 4 * i, 0x100000);
  const qr::CodePointerReport r = qr::PatchRetailCodePointers(g.env, {0x100000});
  // The counter goes on to the full 5000 while the list stops growing, so the two differ once the
  // limit is passed.
  EXPECT_EQ(r.unported_bodies, 5000u);
  ASSERT_EQ(r.unported.size(), 4096u);
  EXPECT_EQ(r.unported.back().first, 0x2E6F00u + 4 * 4095);
}

TEST(ReadElfFromDisc, ReadsTheFileAndRefusesWhatIsMissing) {
  qr::fixtures::TempDir dir;
  const std::vector<uint8_t> elf = RetailElf(0x2D9D90, 3000);
  qr::fixtures::IsoWriter iso;
  iso.AddFile("SLES_123.45", std::string(elf.begin(), elf.end()));
  iso.AddDirectory("DIR");
  const std::string path = dir.path() + "/disc.iso";
  std::string error;
  ASSERT_TRUE(iso.Write(path, qr::fixtures::IsoSectors::k2048, &error)) << error;

  orvo::app::IsoFs volume;
  std::vector<uint8_t> out;
  // A volume that was never opened gives the same message as a missing file, not a separate error.
  EXPECT_FALSE(qr::ReadElfFromDisc(volume, "SLES_123.45", out, &error));  // not open
  EXPECT_EQ(error, "SLES_123.45 not found on the disc");
  ASSERT_TRUE(volume.Open(path, &error)) << error;
  // The console's own path form, with device prefix and version suffix, finds the same file as the
  // bare name.
  ASSERT_TRUE(qr::ReadElfFromDisc(volume, "cdrom0:\\SLES_123.45;1", out, &error)) << error;
  EXPECT_EQ(out, elf);
  // A directory of that name exists, but it is treated as missing because it is not a file.
  EXPECT_FALSE(qr::ReadElfFromDisc(volume, "DIR", out, &error));
  EXPECT_EQ(error, "DIR not found on the disc");
  EXPECT_FALSE(qr::ReadElfFromDisc(volume, "SLUS_200.00", out, &error));
  EXPECT_EQ(error, "SLUS_200.00 not found on the disc");

  // This variant opens the image itself, and its error names the image path where the other says
  // "the disc".
  ASSERT_TRUE(qr::ReadElfFromIso(path, "SLES_123.45", out, &error)) << error;
  EXPECT_EQ(out, elf);
  EXPECT_FALSE(qr::ReadElfFromIso(path, "NONE", out, &error));
  EXPECT_EQ(error, "NONE not found in " + path);

  // A truncated image: the file's extent runs past the end.
  std::vector<char> whole;
  {
    // The whole image has to be in memory before the next block truncates the same path.
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  {
    // The block closes the stream, so the shortened image is written out before the volume opens
    // it again.
    std::ofstream cut(path, std::ios::binary | std::ios::trunc);
    cut.write(whole.data(), std::streamsize(whole.size() - 1000));
  }
  // Opening still succeeds, because the cut takes only the end of the image and leaves the
  // directory intact. The loss shows only when the file's data is read.
  ASSERT_TRUE(volume.Open(path, &error)) << error;
  EXPECT_FALSE(qr::ReadElfFromDisc(volume, "SLES_123.45", out, &error));
  EXPECT_EQ(error, "short read of SLES_123.45");
}

}  // namespace
