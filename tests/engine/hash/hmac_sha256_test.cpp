/*
 * Runs HmacSha256 over known triples of key, message and code, and checks the separate
 * constant-time comparison. Each case is computed twice, by one Update() and by several of growing
 * size, with a fresh object each time since the key goes in through the constructor. Hex() turns
 * the raw code into text for comparison with the table.
 */
#include "engine/hash/hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvo::hash::HmacSha256;

std::vector<uint8_t> Repeat(uint8_t byte, size_t n) { return std::vector<uint8_t>(n, byte); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The high nibble goes first, so 0xb0 becomes "b0", in lower case like the table.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::vector<uint8_t> Sequence(uint8_t first, uint8_t last) {
  std::vector<uint8_t> out;
  // An int counter, because a uint8_t could never exceed a `last` of 255 and the loop would not
  // end. 0x01 to 0x19 gives 25 bytes.
  for (int b = first; b <= last; ++b) out.push_back(uint8_t(b));
  return out;
}

// RFC 4231's HMAC-SHA-256 test cases (case 5, a truncated code, is left out).
TEST(HmacSha256, MatchesTheRfc4231Cases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"1: 20-byte key", Repeat(0x0b, 20), Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2: short key", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3: 50 bytes of 0xdd", Repeat(0xaa, 20), Repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4: 25-byte key", Sequence(0x01, 0x19), Repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6: key longer than a block", Repeat(0xaa, 131),
       Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7: long key and long data", Repeat(0xaa, 131),
       Bytes("This is a test using a larger than block-size key and a larger than block-size data. "
             "The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t code[HmacSha256::kCodeSize];
    HmacSha256 whole(c.key.data(), c.key.size());
    whole.Update(c.data.data(), c.data.size());
    whole.Finish(code);
    EXPECT_EQ(Hex(code, sizeof code), c.code);
    // Fed in pieces of every size, the code is the same.
    HmacSha256 pieces(c.key.data(), c.key.size());
    // Pieces grow by one byte and start at 0, 1, 3, 6 and so on. The 8 bytes of "Hi There" go in
    // as 1, 2, 3 and 2.
    for (size_t at = 0, step = 1; at < c.data.size(); at += step, ++step)
      pieces.Update(c.data.data() + at, std::min(step, c.data.size() - at));
    pieces.Finish(code);
    EXPECT_EQ(Hex(code, sizeof code), c.code);
  }
}

TEST(HmacSha256, ConstantTimeCompareFindsADifferenceAnywhere) {
  const std::vector<uint8_t> a = Repeat(7, 32);
  for (size_t at : {size_t(0), size_t(15), size_t(31)}) {
    std::vector<uint8_t> b = a;
    // One flipped bit, 0x07 to 0x87, in the first, a middle or the last byte: a comparison that
    // skipped either end would miss it.
    b[at] ^= 0x80;
    EXPECT_FALSE(orvo::hash::EqualInConstantTime(a.data(), b.data(), 32)) << at;
  }
  EXPECT_TRUE(orvo::hash::EqualInConstantTime(a.data(), a.data(), 32));
}

}  // namespace
