/*
 * Checks the CRC-32 and SHA-1 code against known digests and against itself. Faster forms must
 * agree with the plain ones, and data fed in pieces must give the result of a single call.
 * ScopedChoice forces the baseline form for a scope, which lets one test run both forms on the
 * same bytes. The random data comes from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/app/host/crc32.h"
#include "engine/app/host/sha1.h"
#include "engine/base/processor_forms.h"

namespace orvo::app {
namespace {

// One input with both of its digests; the CRC and the SHA-1 tests walk the same table.
struct Vector {
  std::string input;
  uint32_t crc;
  const char* sha1;
};

const Vector kVectors[] = {
    {"", 0x00000000u, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", 0xe8b7be43u, "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
    {"abc", 0x352441c2u, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"123456789", 0xcbf43926u, "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
    {"The quick brown fox jumps over the lazy dog", 0x414fa339u,
     "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0x171a3f5fu,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

TEST(Crc32Test, StandardVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(Crc32::Of(v.input.data(), v.input.size()), v.crc) << v.input;
  }
  EXPECT_EQ(Crc32::Hex(0xcbf43926u), "cbf43926");
  // Small values keep their leading zeros: the text has eight digits.
  EXPECT_EQ(Crc32::Hex(0x0000000au), "0000000a");
}

TEST(Crc32Test, SlicedEqualsBytewiseAtEveryLengthAndSplit) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t length = 0; length <= data.size(); ++length) {
    // The raw register is compared here, started at all ones and without the final inversion that
    // Of applies.
    Crc32 sliced(0xFFFFFFFFu);
    sliced.Update(data.data(), length);
    EXPECT_EQ(sliced.value, Crc32::UpdateBytewise(0xFFFFFFFFu, data.data(), length)) << length;
  }
  // Fed in uneven pieces, the register continues exactly.
  const uint32_t whole = Crc32::Of(data.data(), data.size());
  // The splits lie below, at and above eight bytes, and 299 leaves a single byte for the second
  // call.
  for (size_t split : {size_t(1), size_t(7), size_t(8), size_t(13), size_t(299)}) {
    Crc32 crc;
    crc.Update(data.data(), split);
    crc.Update(data.data() + split, data.size() - split);
    // `value` is the register before the final inversion, so it is complemented to compare with
    // Of.
    EXPECT_EQ(~crc.value, whole) << split;
  }
}

// The folded form (carry-less multiplication) against the sliced baseline: every length across
// the first fold steps and the 16-byte tail, at odd start offsets and carrying a register in.
TEST(Crc32Test, ProcessorFormsAgree) {
  std::mt19937 rng(11);
  // The three extra bytes let the longest run start at offset 3 and still cover 70,000 bytes, up
  // to the very end.
  std::vector<uint8_t> data(70003);
  for (auto& b : data) b = uint8_t(rng());
  const auto both = [&](size_t at, size_t length, uint32_t start) {
    Crc32 wide(start), base(start);
    // Runs under the processor's own choice, before the baseline is forced. Where no faster form
    // exists both runs take the same path, and the bytewise check below still holds them to the
    // right value.
    wide.Update(data.data() + at, length);
    {
      orvo::forms::ScopedChoice baseline(orvo::forms::Choice::kBaseline);
      base.Update(data.data() + at, length);
    }
    EXPECT_EQ(wide.value, base.value) << "at " << at << " length " << length;
    EXPECT_EQ(base.value, Crc32::UpdateBytewise(start, data.data() + at, length));
  };
  // The start offset cycles through 0 to 4, so aligned and unaligned starts both occur.
  for (size_t length = 0; length <= 300; ++length) both(length % 5, length, 0xFFFFFFFFu);
  for (size_t length : {size_t{4096}, size_t{65536 + 48}, data.size() - 3}) both(3, length, 0x1234);
}

TEST(Crc32Test, CombineGivesTheCrcOfTheJoinedBytes) {
  std::vector<uint8_t> data(70000);
  // The product alone would repeat every 256 bytes; the added shift makes neighbouring stretches
  // differ, so that parts joined wrongly do not match by chance.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 7));
  const uint32_t whole = Crc32::Of(data.data(), data.size());
  for (size_t split : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, size_t{65537}, data.size()}) {
    const uint32_t a = Crc32::Of(data.data(), split);
    const uint32_t b = Crc32::Of(data.data() + split, data.size() - split);
    // Combine takes the length of the second part, not of the first. The splits at 0 and at the
    // full size make one part empty.
    EXPECT_EQ(Crc32::Combine(a, b, data.size() - split), whole) << split;
  }
  // "123456789" from "1234" and "56789".
  EXPECT_EQ(Crc32::Combine(Crc32::Of("1234", 4), Crc32::Of("56789", 5), 5), 0xcbf43926u);
}

TEST(Sha1Test, StandardVectors) {
  for (const auto& v : kVectors) EXPECT_EQ(Sha1::HexOf(v.input.data(), v.input.size()), v.sha1);
}

TEST(Sha1Test, MillionAsAndPiecewiseFeeding) {
  const std::string million(1000000, 'a');
  EXPECT_EQ(Sha1::HexOf(million.data(), million.size()),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // Lengths around the padding boundary (55, 56, 63, 64, 65), fed in odd pieces.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    // The 0x80 byte and the 8-byte length must fit behind the text: 55 + 1 + 8 = 64 fills one
    // block, while 56 needs a second. 119 and 120 are the same edge one block later.
    const std::string text(length, 'q');
    Sha1 sha;
    // Pieces of three do not divide 64, so at the longer lengths some straddle a block's end. The
    // last piece is cut to what remains: 2 bytes at length 200.
    for (size_t at = 0; at < length; at += 3) sha.Update(text.data() + at, std::min<size_t>(3, length - at));
    uint8_t digest[20];
    sha.Finish(digest);
    EXPECT_EQ(Sha1::Hex(digest), Sha1::HexOf(text.data(), text.size())) << length;
  }
  // Reset starts over.
  Sha1 sha;
  // Four bytes are too few for a block, so Reset has to drop waiting input as well as restore the
  // state.
  sha.Update("junk", 4);
  sha.Reset();
  sha.Update("abc", 3);
  uint8_t digest[20];
  sha.Finish(digest);
  EXPECT_EQ(Sha1::Hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The one-block padded message "abc" through the portable block function alone (Update may
// choose the SHA instructions).
TEST(Sha1Test, PortableBlockFunctionGivesTheStandardDigest) {
  // The remaining bytes are zero, as the padding requires. The length field is big-endian, so 3
  // bytes * 8 = 24 bits fits in its last byte.
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;  // the length in bits
  // The standard's initial state, given by hand because the block function works on whatever state
  // it receives.
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  Sha1::BlocksPortable(h, block, 1);
  const uint32_t want[5] = {0xa9993e36u, 0x4706816au, 0xba3e2571u, 0x7850c26cu, 0x9cd0d89du};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h[i], want[i]) << i;
}

TEST(Sha1Test, ShaInstructionsAgreeWithThePortableForm) {
  const Sha1::BlockFunction instructions = Sha1::BlocksWithShaInstructions();
  if (instructions == nullptr) GTEST_SKIP() << "this processor has no SHA instructions";
  // With no choice forced, the instructions must be what Update gets when the processor has them;
  // the scope below must bring back the portable form.
  EXPECT_EQ(Sha1::ChosenBlocks(), instructions);
  {
    orvo::forms::ScopedChoice baseline(orvo::forms::Choice::kBaseline);
    EXPECT_EQ(Sha1::ChosenBlocks(), &Sha1::BlocksPortable);
  }
  std::mt19937 random(31);
  std::vector<uint8_t> data(64 * 37);
  for (uint8_t& b : data) b = uint8_t(random());
  // One block checks the rounds alone; two and 37 also check that the state carries from block to
  // block, and 37 uses up the data.
  for (size_t count : {size_t(1), size_t(2), size_t(37)}) {
    uint32_t a[5], b[5];
    // Both forms start from the same random state, which reaches values that the standard initial
    // state would not.
    for (int i = 0; i < 5; ++i) a[i] = b[i] = uint32_t(random());
    Sha1::BlocksPortable(a, data.data(), count);
    instructions(b, data.data(), count);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], b[i]) << count << " blocks, word " << i;
  }
}

}  // namespace
}  // namespace orvo::app
