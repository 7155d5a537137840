/*
 * Checks SHA-1, CRC-32, Adler-32 and hex output against fixed values, against themselves when the
 * same bytes arrive in different pieces, and, for the three digests, against python3. Three
 * helpers feed a buffer to a digest piece by piece, carrying the running state from call to call,
 * so a piece as long as the data gives the whole result in one call. The larger inputs come from a
 * fixed generator or a constant fill, so a failure repeats exactly.
 */
#include "modtool/formats/digests.h"

#include "engine/base/processor_forms.h"
#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/command_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qr::modimport {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The start value is fixed, so a shorter pattern is the beginning of a longer one. Bits 16 to 23
  // are used because the low bits of such a generator repeat after few steps.
  uint32_t x = 0x12345678u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = uint8_t(x >> 16);
  }
  return v;
}

std::string Sha1Hex(const std::vector<uint8_t>& data, size_t piece) {
  Sha1 s;
  s.Reset();
  // piece must not be 0 for data that is not empty, or the loop would never move on. The last
  // piece is cut to what is left.
  for (size_t at = 0; at < data.size(); at += piece)
    s.Update(data.data() + at, std::min(piece, data.size() - at));
  return s.HexDigest();
}

uint32_t CrcOf(const std::vector<uint8_t>& data, size_t piece) {
  uint32_t c = 0;
  for (size_t at = 0; at < data.size(); at += piece)
    c = Crc32Update(c, data.data() + at, std::min(piece, data.size() - at));
  return c;
}

uint32_t AdlerOf(const std::vector<uint8_t>& data, size_t piece) {
  uint32_t a = 1;
  for (size_t at = 0; at < data.size(); at += piece)
    a = Adler32Update(a, data.data() + at, std::min(piece, data.size() - at));
  return a;
}

TEST(Digests, KnownValues) {
  Sha1 s;
  s.Reset();
  EXPECT_EQ(s.HexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Finish resets, so a second digest right away is again the empty message's.
  EXPECT_EQ(s.HexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  s.Update("abc", 3);
  EXPECT_EQ(s.HexDigest(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  s.Update("abc", 0);
  EXPECT_EQ(s.HexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // These 56 bytes need a 0x80 byte and an 8-byte length after them, 65 in all, so the padding
  // spills into a second 64-byte block.
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  s.Update(two_blocks.data(), two_blocks.size());
  EXPECT_EQ(s.HexDigest(), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  EXPECT_EQ(Crc32Update(0xDEADBEEFu, "", 0), 0xDEADBEEFu);
  EXPECT_EQ(Adler32Update(1, "Wikipedia", 9), 0x11E60398u);
  EXPECT_EQ(Adler32Update(1, "", 0), 1u);

  EXPECT_EQ(HexBytes("", 0), "");
  const uint8_t three[] = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(HexBytes(three, 3), "00abff");
}

TEST(Digests, SplitsGiveTheWholeResult) {
  // Three full runs of 5552 bytes and a short rest. The pieces fall on and to either side of the
  // 64-byte SHA-1 block and just beside the run length, so partly filled blocks and cut runs are
  // both met.
  const std::vector<uint8_t> data = Pattern(3 * 5552 + 77);
  const std::string sha = Sha1Hex(data, data.size());
  const uint32_t crc = CrcOf(data, data.size());
  const uint32_t adler = AdlerOf(data, data.size());
  for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(5551),
                       size_t(5553)}) {
    EXPECT_EQ(Sha1Hex(data, piece), sha) << piece;
    EXPECT_EQ(CrcOf(data, piece), crc) << piece;
    EXPECT_EQ(AdlerOf(data, piece), adler) << piece;
  }
  // All 0xFF pushes the Adler-32 sums to their largest before each reduction.
  const std::vector<uint8_t> ones(5552 * 2 + 1, 0xFF);
  EXPECT_EQ(AdlerOf(ones, ones.size()), AdlerOf(ones, 1));
  EXPECT_EQ(AdlerOf(ones, ones.size()), AdlerOf(ones, 5552));
}

// The SSSE3 form of Adler-32 against the portable one: the same sums at every length across a
// run and a 32-byte step, from any start value (the largest sums included), whole and in pieces.
TEST(Digests, AdlerProcessorFormsAgree) {
  const std::vector<uint8_t> data = Pattern(2 * 5552 + 100);
  // 5616 bytes is exactly the longest length tried below, so a longer one needs a larger buffer
  // here.
  const std::vector<uint8_t> ones(5552 + 64, 0xFF);
  for (const std::vector<uint8_t>* bytes : {&data, &ones}) {
    // Each half of 0xFFF0FFF0 is 65520, one below the Adler-32 modulus 65521.
    for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u}) {
      for (size_t length : {size_t(0), size_t(31), size_t(32), size_t(33), size_t(5551),
                            size_t(5552), size_t(5553), size_t(5552 + 64)}) {
        uint32_t sums[2];
        for (int form = 0; form < 2; ++form) {
          orvo::forms::ScopedChoice choice(form == 0 ? orvo::forms::Choice::kBaseline
                                                     : orvo::forms::Choice::kWidest);
          sums[form] = Adler32Update(start, bytes->data(), length);
        }
        EXPECT_EQ(sums[1], sums[0]) << "start " << start << " length " << length;
      }
    }
  }
}

// python3's hashlib and zlib are the independent reference, at the block boundaries of SHA-1, the
// four-byte steps of CRC-32 and the 5,552-byte runs of Adler-32.
TEST(Digests, AgreeWithPython) {
  QR_REQUIRE_TOOLS("python3");
  // The last length must stay the largest, since it sizes the data that the others are cut from.
  // 55 bytes plus 9 of padding fill one SHA-1 block and 56 need a second; 119 and 120 do the same
  // one block later.
  const std::vector<size_t> lengths = {0,  1,  2,  3,  4,   5,   55,  56,   57,   63,   64,
                                       65, 119, 120, 127, 128, 129, 5551, 5552, 5553, 20000};
  char dir_template[] = "/tmp/qr-digests-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::vector<uint8_t> data = Pattern(lengths.back());
  {
    FILE* f = std::fopen((dir + "/data").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    // Closing flushes the buffered bytes, which has to happen before python3 opens the file.
    std::fclose(f);
  }
  std::string lens;
  for (size_t n : lengths) lens += std::to_string(n) + ",";
  const std::string cmd =
      "python3 -c 'import hashlib,zlib,sys\n"
      "d=open(sys.argv[1],\"rb\").read()\n"
      "for n in [" + lens + "]:\n"
      "  p=d[:n]; print(hashlib.sha1(p).hexdigest(), zlib.crc32(p), zlib.adler32(p))' " +
      dir + "/data";
  std::string out;
  ASSERT_TRUE(testing::CommandOutput(cmd, &out));
  std::filesystem::remove_all(dir);

  std::istringstream lines(out);
  // python3 prints one line per length in list order, so this loop must walk the same list.
  for (size_t n : lengths) {
    std::string sha;
    uint64_t crc = 0, adler = 0;
    ASSERT_TRUE(lines >> sha >> crc >> adler) << "python gave too few lines";
    const std::vector<uint8_t> part(data.begin(), data.begin() + long(n));
    EXPECT_EQ(Sha1Hex(part, part.size() ? part.size() : 1), sha) << n;
    // Pieces of 7, and of 5 and 1000 below, do not line up with the 64-byte, 4-byte and 5552-byte
    // steps, so the state is handed over in mid-step.
    EXPECT_EQ(Sha1Hex(part, 7), sha) << n;
    EXPECT_EQ(CrcOf(part, part.size() ? part.size() : 1), uint32_t(crc)) << n;
    EXPECT_EQ(CrcOf(part, 5), uint32_t(crc)) << n;
    EXPECT_EQ(AdlerOf(part, part.size() ? part.size() : 1), uint32_t(adler)) << n;
    EXPECT_EQ(AdlerOf(part, 1000), uint32_t(adler)) << n;
  }
}

}  // namespace
}  // namespace qr::modimport
