// Patch headers from hand-written bytes, the number encodings, the source checks that need no
// patch body, and the buffered reader and writers the appliers share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modtool/formats/digests.h"
#include "modtool/formats/patch_header.h"
#include "tests/modtool/formats/patch_test_util.h"

namespace {

using namespace patchtest;
using qr::modimport::PatchFormat;
using qr::modimport::PatchHeader;
namespace detail = qr::modimport::detail;

// Puts the bytes in a file, since ReadPatchHeader takes a path, and returns its error text, or an
// empty string on success. Pass a header to look at the fields afterwards, even after a failed
// read.
std::string ReadHeader(PatchFormat format, const Bytes& bytes, PatchHeader* header = nullptr) {
  TempDir dir;
  WriteFile(dir / "p", bytes);
  PatchHeader own;
  std::string error;
  if (!qr::modimport::ReadPatchHeader(format, dir / "p", header ? header : &own, &error))
    return error;
  return "";
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(PatchNumbers, VcdiffAndBpsIntegers) {
  // VCDIFF integers: 7 bits a byte, most significant first, the high bit on all but the last.
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    // Compared just when ok is true; for refused input it is a filler.
    uint64_t value;
  };
  // Two bytes 81 00 give 1 * 128 + 0 = 128. In Max the first byte supplies 1 bit and the nine
  // others 7 each, 64 bits in all, so a first group of 2 no longer fits.
  const Case vcd[] = {
      {"Zero", {0x00}, true, 0},
      {"TwoBytes", {0x81, 0x00}, true, 128},
      {"Max", {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, UINT64_MAX},
      {"Overflow", {0x82, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false, 0},
      {"Unended", Bytes(10, 0x81), false, 0},
      {"Truncated", {0x81}, false, 0},
      {"Empty", {}, false, 0},
  };
  for (const Case& c : vcd) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "n", c.bytes);
    detail::Stream s;
    ASSERT_TRUE(s.Open(dir / "n"));
    uint64_t v = 0;
    EXPECT_EQ(s.Vcd(&v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  // BPS numbers: each byte adds (b & 0x7F) * shift; a byte without the end bit adds the next shift.
  struct BpsCase {
    Bytes bytes;
    bool ok;
    uint64_t value;
  };
  // 7F 80 gives 127, then 128 for going on to a second byte, then 0, so 255. 00 00 80 gives 0 +
  // 128 + 0 + 16384 + 0.
  const BpsCase bps[] = {
      {{0x80}, true, 0},
      {{0xFF}, true, 127},
      {{0x00, 0x80}, true, 128},
      {{0x7F, 0x80}, true, 255},
      {{0x00, 0x00, 0x80}, true, 128 + 16384},
      {Bytes(10, 0x00), false, 0},                                           // no end bit
      {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, false, 0},  // past 64 bits
      {{0x00}, false, 0},                                                    // cut short
  };
  for (size_t i = 0; i < std::size(bps); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    WriteFile(dir / "n", bps[i].bytes);
    detail::Stream s;
    ASSERT_TRUE(s.Open(dir / "n"));
    uint64_t v = 0;
    EXPECT_EQ(s.Bps(&v), bps[i].ok);
    if (bps[i].ok) {
      EXPECT_EQ(v, bps[i].value);
    }
  }
}

TEST(PatchHeaders, Vcdiff) {
  const Bytes magic = {0xD6, 0xC3, 0xC4, 0x00};
  const char* table_text =
      "this xdelta patch carries its own code table, which cannot be read here. Apply it to your "
      "disc image with xdelta3 or Delta Patcher, then add the patched image instead";
  // The length bytes C0 80 00 decode to 0x40 << 14 = 1048576, exactly 1 MiB, and C0 80 01 to one
  // more. The larger header really has all its bytes, so it is refused for its size and not
  // because the file ends early.
  Bytes app_max = Cat({magic, {0x04, 0xC0, 0x80, 0x00}, Bytes(1u << 20, 'a')});
  Bytes app_over = Cat({magic, {0x04, 0xC0, 0x80, 0x01}, Bytes((1u << 20) + 1, 'a')});
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
    std::string compressor;
  };
  // The byte after the magic holds flags: 1 for a compressor, 2 for a code table, 4 for an
  // application header. They show the order of the checks. With 03 02 the compressor is stored
  // before the code table is refused. With 0C the application header is read before the unknown
  // bit 8 is reported, so a cut header gives the other error. An unknown compressor is no error
  // here, just a name.
  const Case cases[] = {
      {"FourBytes", magic, "it is not an xdelta (VCDIFF) patch", ""},
      {"NotMagic", {0xD6, 0xC3, 0xC5, 0x00, 0x00}, "it is not an xdelta (VCDIFF) patch", ""},
      {"Version", {0xD6, 0xC3, 0xC4, 0x53, 0x00},
       "this VCDIFF patch is of a version other than the standard one (its fourth byte is not 0), "
       "which cannot be read here",
       ""},
      {"Plain", Cat({magic, {0x00}}), "", ""},
      {"CodeTableWins", Cat({magic, {0x03, 0x02}}), table_text, "lzma"},
      {"Lzma", Cat({magic, {0x01, 0x02}}), "", "lzma"},
      {"Djw", Cat({magic, {0x01, 0x01}}), "", "djw"},
      {"Fgk", Cat({magic, {0x01, 0x10}}), "", "fgk"},
      {"OtherCompressor", Cat({magic, {0x01, 0x07}}), "", "an unknown compressor"},
      {"CompressorMissing", Cat({magic, {0x01}}), "the patch ends inside its header", ""},
      {"UnknownFlagsAfterAppHeader", Cat({magic, {0x0C, 0x02, 'h', 'i'}}),
       "the patch's header has flags this reader does not know", ""},
      {"UnknownFlagsCutAppHeader", Cat({magic, {0x0C, 0x05, 'h'}}),
       "the patch ends inside its header", ""},
      {"AppHeaderMalformed", Cat({magic, {0x04, 0x80}}), "the patch's header is damaged", ""},
      {"AppHeaderOf1MiB", app_max, "", ""},
      {"AppHeaderOver1MiB", app_over, "the patch's header is damaged", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatchHeader h;
    EXPECT_EQ(ReadHeader(PatchFormat::kXdelta, c.bytes, &h), c.error);
    // Checked for failing cases too, because a refused header may already have its compressor
    // filled in.
    EXPECT_EQ(h.compressor, c.compressor);
    if (c.error.empty()) {
      EXPECT_EQ(h.format_name, "xdelta3 (VCDIFF)");
    }
  }
  PatchHeader h;
  // The description keeps its length, so a NUL in the middle does not cut it short.
  ASSERT_EQ(ReadHeader(PatchFormat::kXdelta, Cat({magic, {0x04, 0x03, 'a', 0, 'b'}}), &h), "");
  EXPECT_EQ(h.description, std::string("a\0b", 3));
}

// Five bytes of magic, one of method and a 50-byte description make 56 bytes; the rest is zero
// filled up to size. A size below 56 cuts the description, as the 55-byte case does.
Bytes PpfHead(const std::string& magic, uint8_t method, const Bytes& description, size_t size) {
  Bytes out = Text(magic);
  out.push_back(method);
  out.insert(out.end(), description.begin(), description.end());
  out.resize(size, 0);
  return out;
}

TEST(PatchHeaders, Ppf) {
  Bytes desc = Text("Hello");
  // Pads with spaces up to 25 bytes and zeros up to 50, so the reader has to strip both kinds to
  // get back "Hello".
  desc.resize(25, ' ');
  desc.resize(50, 0);
  Bytes inner = Text("He");
  // Here a NUL sits inside the text and another among the trailing spaces. The end is stripped
  // back to the "o", but the inner NUL stays, which leaves five bytes.
  inner.push_back(0);
  inner.insert(inner.end(), {'l', 'o', ' ', 0});
  inner.resize(50, ' ');
  Bytes diz_bad = PpfHead("PPF20", 1, desc, 1100);
  // The last four bytes read as 255 in little-endian order, while a file of 1100 bytes has just 16
  // after the 1084-byte header.
  const Bytes tail = {'.', 'D', 'I', 'Z', 0xFF, 0x00, 0x00, 0x00};
  std::copy(tail.begin(), tail.end(), diz_bad.end() - 8);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"TooShort", PpfHead("PPF30", 2, desc, 55), "it is not a PPF patch (too short)"},
      {"NotPpf", PpfHead("PPX30", 2, desc, 60), "it is not a PPF patch"},
      {"Version21", PpfHead("PPF21", 2, desc, 60),
       "this PPF patch is of a version this reader does not know"},
      {"Version40", PpfHead("PPF40", 2, desc, 60),
       "this PPF patch is of a version this reader does not know"},
      {"V2Short", PpfHead("PPF20", 1, desc, 1083),
       "the PPF patch is damaged (shorter than its header)"},
      {"V2Trailer", diz_bad, "the PPF patch is damaged (its description trailer)"},
      {"V3ValidationShort", [&] {
         Bytes b = PpfHead("PPF30", 2, desc, 1000);
         // A nonzero byte 57 asks for a validation block, so 1000 bytes are too few. With that
         // byte zero, the 60-byte PPF30 header further down is enough.
         b[57] = 1;
         return b;
       }(),
       "the PPF patch is damaged (shorter than its header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadHeader(PatchFormat::kPpf, c.bytes), c.error);
  }
  PatchHeader h;
  // 56 bytes are a complete PPF 1.0 header, with neither a source size nor a validation block.
  ASSERT_EQ(ReadHeader(PatchFormat::kPpf, PpfHead("PPF10", 0, desc, 56), &h), "");
  EXPECT_EQ(h.format_name, "PPF 1.0");
  EXPECT_EQ(h.description, "Hello");
  EXPECT_FALSE(h.has_validation);
  // The same header object is read into again, so the new description has to replace "Hello" and
  // not add to it.
  ASSERT_EQ(ReadHeader(PatchFormat::kPpf, PpfHead("PPF30", 2, inner, 60), &h), "");
  EXPECT_EQ(h.description, std::string("He\0lo", 5));
  Bytes v2 = PpfHead("PPF20", 1, desc, 1084);
  // The source size starts at offset 56, right after the description, lowest byte first: 0x10 +
  // 0x27 * 256 = 10000.
  v2[56] = 0x10;
  v2[57] = 0x27;  // 10000
  ASSERT_EQ(ReadHeader(PatchFormat::kPpf, v2, &h), "");
  EXPECT_EQ(h.source_size, 10000u);
  EXPECT_TRUE(h.has_validation);
}

// The body holds what follows the four magic bytes: the header numbers, any metadata and the
// 12-byte footer.
Bytes BpsPatch(Bytes body) {
  Bytes out = Text("BPS1");
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(PatchHeaders, Bps) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // The smallest patch has 4 bytes of magic, three one-byte numbers and a 12-byte footer, 19 in
  // all. In MetadataIntoFooter the length 81 means 1, but just the footer is left. In
  // MetadataOver1MiB, 01 7F BE decodes to 1 + 128 + 127 * 128 + 16384 + 62 * 16384 = 1048577, one
  // more than 1 MiB.
  const Case cases[] = {
      {"Eighteen", BpsPatch(Bytes(14, 0x80)), "it is not a BPS patch"},
      {"Nineteen", BpsPatch(Bytes(15, 0x80)), ""},
      {"Magic", Cat({Text("BPS2"), Bytes(15, 0x80)}), "it is not a BPS patch"},
      {"HeaderNumber", BpsPatch(Bytes(15, 0x00)), "the BPS patch is damaged (its header)"},
      {"MetadataIntoFooter", BpsPatch(Cat({{0x80, 0x80, 0x81}, Bytes(12, 0)})),
       "the BPS patch is damaged (its header)"},
      {"MetadataOver1MiB", BpsPatch(Cat({{0x80, 0x80, 0x01, 0x7F, 0xBE}, Bytes(12, 0)})),
       "the BPS patch is damaged (its header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadHeader(PatchFormat::kBps, c.bytes), c.error);
  }
  // Sizes 1000 and 2000, metadata "m", footer CRCs 0x11223344 and 0x55667788.
  Bytes p = BpsPatch({0x68, 0x86, 0x50, 0x8E, 0x81, 'm'});
  PutLe(p, 0x11223344, 4);
  PutLe(p, 0x55667788, 4);
  // The third footer field is the patch's own CRC. Zero is accepted, since reading the header does
  // not verify it.
  PutLe(p, 0, 4);
  PatchHeader h;
  ASSERT_EQ(ReadHeader(PatchFormat::kBps, p, &h), "");
  EXPECT_EQ(h.format_name, "BPS");
  EXPECT_EQ(h.source_size, 1000u);
  EXPECT_EQ(h.target_size, 2000u);
  EXPECT_EQ(h.description, "m");
  EXPECT_TRUE(h.has_crcs);
  EXPECT_EQ(h.source_crc, 0x11223344u);
  EXPECT_EQ(h.target_crc, 0x55667788u);
}

TEST(PatchSource, ChecksWithoutApplying) {
  TempDir dir;
  WriteFile(dir / "image", Bytes(999, 1));
  PatchHeader h;
  std::string error;
  h.format = PatchFormat::kXdelta;
  // For xdelta the check passes although neither file exists, so this format gets no check of its
  // source at this stage.
  EXPECT_TRUE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "none", &error));
  h.format = PatchFormat::kBps;
  h.source_size = 1000;
  // The patch path does not exist, yet the error is about the image: for BPS the size in the
  // header is compared with the image's length.
  EXPECT_FALSE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "image", &error));
  EXPECT_EQ(error,
            "this BPS patch was made for a disc image of 1000 bytes; yours has 999: it is for a "
            "different disc");
  EXPECT_FALSE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "none", &error));
  EXPECT_EQ(error, "the disc image cannot be read");
  h.source_size = 999;
  // The sizes now agree, and a null error pointer is accepted.
  EXPECT_TRUE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "image", nullptr));
  h.format = PatchFormat::kPpf;
  // PPF needs the patch file itself for this check, so the missing patch is reported even though
  // the image exists.
  EXPECT_FALSE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "image", &error));
  EXPECT_EQ(error, "the patch cannot be read");
  h.format = static_cast<PatchFormat>(3);
  EXPECT_FALSE(qr::modimport::CheckPatchSource(h, dir / "none", dir / "image", &error));
  EXPECT_EQ(error, "an unknown patch format");
}

TEST(PatchApply, UnknownFormatAndUnreadablePatch) {
  TempDir dir;
  // None of the three files exists. The format is judged first, then the patch, and the output is
  // not created in either case.
  EXPECT_EQ(Apply(static_cast<PatchFormat>(3), dir / "p", dir / "i", dir / "o"),
            "an unknown patch format");
  EXPECT_FALSE(Exists(dir / "o"));
  for (PatchFormat f : {PatchFormat::kXdelta, PatchFormat::kPpf, PatchFormat::kBps}) {
    EXPECT_EQ(Apply(f, dir / "p", dir / "i", dir / "o"), "the patch cannot be read");
    PatchHeader h;
    std::string error;
    EXPECT_FALSE(qr::modimport::ReadPatchHeader(f, dir / "p", &h, &error));
    EXPECT_EQ(error, "the patch cannot be read");
  }
  EXPECT_FALSE(Exists(dir / "o"));
}

TEST(PatchIo, TargetReadsBackAcrossTheFileAndPending) {
  TempDir dir;
  // Random data, 5000 bytes longer than the 4 MiB block, so that misplaced bytes would show and a
  // part stays pending.
  const Bytes data = RandomBytes((4u << 20) + 5000, 31);
  detail::Target t;
  ASSERT_TRUE(t.Create(dir / "o"));
  // Puts below a block gather into one; the block goes to the file when full.
  ASSERT_TRUE(t.Put(data.data(), 1000));
  // Starting at 1000 puts the pieces out of step with the block, so the fourth 1 MiB piece crosses
  // its end. The last piece is just 4000 bytes.
  for (uint64_t at = 1000; at < data.size(); at += 1u << 20)
    ASSERT_TRUE(t.Put(data.data() + at, std::min<uint64_t>(1u << 20, data.size() - at)));
  // written counts bytes already in the file, here one full block; Length adds the 5000 still
  // pending.
  EXPECT_EQ(t.written, 4u << 20);
  EXPECT_EQ(t.Length(), data.size());
  Bytes back(10000);
  const uint64_t at = (4u << 20) - 5000;  // half in the file, half pending
  ASSERT_TRUE(t.ReadBack(at, back.data(), back.size()));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + at));
  EXPECT_TRUE(t.ReadBack(data.size() - 1, back.data(), 1));
  EXPECT_FALSE(t.ReadBack(data.size() - 1, back.data(), 2));
  // Offset plus length would wrap round to 1 here, so a bounds check on the plain sum would let
  // this read through.
  EXPECT_FALSE(t.ReadBack(UINT64_MAX, back.data(), 2));
  // A put of a block or more goes to the file after what was pending, and reads back as well.
  const Bytes more = RandomBytes((4u << 20) + 7, 33);
  ASSERT_TRUE(t.Put(more.data(), more.size()));
  // Nothing is pending any more: the 5000 bytes went out first, then the large put, which keeps
  // the file in order.
  EXPECT_EQ(t.written, data.size() + more.size());
  // Reads 10000 bytes across the join, half from the end of the first data and half from the start
  // of the second.
  ASSERT_TRUE(t.ReadBack(data.size() - 5000, back.data(), back.size()));
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 5000, data.end() - 5000));
  EXPECT_TRUE(std::equal(back.begin() + 5000, back.end(), more.begin()));
  ASSERT_TRUE(t.Close());
  Bytes whole = data;
  whole.insert(whole.end(), more.begin(), more.end());
  EXPECT_TRUE(ReadFile(dir / "o") == whole);
}

TEST(PatchIo, CachedReadsAcrossWindows) {
  TempDir dir;
  const Bytes data = RandomBytes((4u << 20) + 100, 32);
  WriteFile(dir / "i", data);
  qr::modimport::io::File f;
  ASSERT_TRUE(f.OpenRead(dir / "i"));
  detail::Cached c(&f);
  Bytes got(300);
  // Starts 150 bytes before the 4 MiB mark and ends 100 after it, exactly at the end of the file,
  // so one read needs data from both sides.
  ASSERT_TRUE(c.Read((4u << 20) - 150, got.data(), 250));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 250, data.begin() + (4u << 20) - 150));
  ASSERT_TRUE(c.Read(10, got.data(), 5));  // back to an earlier offset
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5, data.begin() + 10));
  // Ten bytes are left from this offset; asking for 11 fails instead of giving a short read.
  EXPECT_FALSE(c.Read(data.size() - 10, got.data(), 11));
  EXPECT_FALSE(c.Read(data.size(), got.data(), 1));
  // A read of a block or more goes straight to the caller, bounded by the file all the same.
  Bytes block(4u << 20);
  detail::Cached direct(&f);
  ASSERT_TRUE(direct.Read(50, block.data(), block.size()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin() + 50));
  // The read at 50 ends inside the file. From 101 it would end at 4 MiB + 101, one byte too far,
  // and the last offset would wrap round when the length is added.
  EXPECT_FALSE(direct.Read(101, block.data(), block.size()));
  EXPECT_FALSE(direct.Read(UINT64_MAX - 10, block.data(), block.size()));
}

TEST(PatchIo, FileCrcReportsPerChunkAndStops) {
  TempDir dir;
  // Two chunks of 4 MiB and one single byte, which is why three reports are expected.
  const Bytes data = RandomBytes((8u << 20) + 1, 33);
  WriteFile(dir / "i", data);
  qr::modimport::io::File f;
  ASSERT_TRUE(f.OpenRead(dir / "i"));
  std::vector<double> reports;
  // Starts at 1 so that the result shows FileCrc beginning from zero and not continuing from the
  // caller's value.
  uint32_t crc = 1;
  ASSERT_TRUE(detail::FileCrc(f, data.size(), &crc,
                              [&](double x) {
                                reports.push_back(x);
                                return true;
                              },
                              0.5));
  EXPECT_EQ(crc, qr::modimport::Crc32Update(0, data.data(), data.size()));
  ASSERT_EQ(reports.size(), 3u);
  // The last argument scales the reports: a finished run ends at 0.5 here, which leaves the other
  // half of a progress range free.
  EXPECT_DOUBLE_EQ(reports.back(), 0.5);
  // A callback that returns false stops the run, and the call then fails.
  EXPECT_FALSE(detail::FileCrc(f, data.size(), &crc, [](double) { return false; }, 1.0));
  reports.clear();
  // No bytes means success with a CRC of 0 and no report, so a caller cannot rely on getting a
  // final one.
  ASSERT_TRUE(detail::FileCrc(f, 0, &crc, [&](double x) {
    reports.push_back(x);
    return true;
  }, 1.0));
  EXPECT_EQ(crc, 0u);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
