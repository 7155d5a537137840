/*
 * Pins the FNV-1a and XXH64 hashes to fixed expected values, and XXH64 also to what the xxhsum
 * program prints. The FNV functions take the running hash as their last argument, so the tests can
 * chain calls and compare the result with a single one. Pattern() makes the input for both the
 * length table and the xxhsum run, so a change to its formula invalidates all but the empty entry
 * of the table.
 */
#include "engine/hash/fnv1a.h"
#include "engine/hash/xxh64.h"
#include "tests/fixtures/required_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orvo::hash::Fnv1a64;
using orvo::hash::kFnv1a64Basis;
using orvo::hash::Xxh64;

uint64_t Fnv(const std::string& s) { return Fnv1a64(s.data(), s.size(), kFnv1a64Basis); }

TEST(Fnv1a64, PublishedVectors) {
  // Reference values of the FNV-1a 64-bit test suite.
  EXPECT_EQ(Fnv(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv("foobar"), 0x85944171f73967e8ull);
  // The explicit length keeps the NUL byte; built from the literal alone the string would be empty
  // and hash to the basis.
  EXPECT_EQ(Fnv(std::string("\0", 1)), 0xaf63bd4c8601b7dfull);
}

TEST(Fnv1a32, PublishedVectors) {
  using orvo::hash::Fnv1a32;
  using orvo::hash::kFnv1a32Basis;
  EXPECT_EQ(Fnv1a32("", 0, kFnv1a32Basis), 0x811c9dc5u);
  EXPECT_EQ(Fnv1a32("a", 1, kFnv1a32Basis), 0xe40c292cu);
  EXPECT_EQ(Fnv1a32("foobar", 6, kFnv1a32Basis), 0xbf9cf968u);
  EXPECT_EQ(Fnv1a32("bar", 3, Fnv1a32("foo", 3, kFnv1a32Basis)), 0xbf9cf968u);
}

TEST(Fnv1a64, RunningHashComposesAcrossPieces) {
  // Zero bytes leave the running hash as it was.
  EXPECT_EQ(Fnv1a64("x", 0, 12345), 12345u);
  EXPECT_EQ(Fnv("ab"), Fnv1a64("b", 1, Fnv1a64("a", 1, kFnv1a64Basis)));
  std::string data(200, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13);
  for (size_t piece : {1, 63, 64, 65}) {
    uint64_t h = kFnv1a64Basis;
    // For pieces of 63 the 200 bytes go in as 63, 63, 63 and 11; min() cuts the last one.
    for (size_t at = 0; at < data.size(); at += piece)
      h = Fnv1a64(data.data() + at, std::min(piece, data.size() - at), h);
    EXPECT_EQ(h, Fnv(data)) << "pieces of " << piece;
  }
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // Bytes 0, 1 and 9 are 7, 38 and 30 (286 & 255). As 31 is odd, the values repeat only after 256
  // bytes.
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + 7) & 255);
  return s;
}

// Lengths across every path of the algorithm: the short path below 32 bytes, the 32-byte stripes,
// and the 8-, 4- and 1-byte tails.
const std::vector<std::pair<size_t, uint64_t>>& PatternVectors() {
  static const std::vector<std::pair<size_t, uint64_t>> v = {
      {0, 0xef46db3751d8e999ull},  {1, 0xa96c7f0ce858bbb7ull},  {3, 0x56e6957632a487f9ull},
      {4, 0xc60d15b1e3ff8f04ull},  {7, 0xafbefc3d6c6f9a8eull},  {8, 0x3da5c7aa269683e0ull},
      {31, 0x4a74f3a1a39ad4a1ull}, {32, 0x8d57d6a4671cc43dull}, {33, 0x62c9fd21ed857664ull},
      {63, 0x5c320a0d2707057full}, {64, 0x7bbabbc45729d17eull}, {65, 0xf3980c34bae65dc1ull},
      {100, 0xefa0ad2d3e70c151ull}, {257, 0x6ff15897658784e0ull},
  };
  return v;
}

TEST(Xxh64, ReferenceValues) {
  EXPECT_EQ(Xxh64("", 0, 0), 0xef46db3751d8e999ull);
  EXPECT_EQ(Xxh64("abc", 3, 0), 0x44bc2cf5ad770999ull);
  EXPECT_EQ(Xxh64("xxhash", 6, 0), 0x32dd38952c4bc720ull);
  EXPECT_EQ(Xxh64("xxhash", 6, 20141025), 0xb559b98d844e0635ull);
  for (const auto& [n, want] : PatternVectors()) {
    std::string s = Pattern(n);
    EXPECT_EQ(Xxh64(s.data(), s.size(), 0), want) << "length " << n;
  }
}

// Checks against the xxhsum program on inputs it reads itself.
TEST(Xxh64, AgreesWithXxhsum) {
  QR_REQUIRE_TOOLS("xxhsum");
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/qr_xxh_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (size_t n : {5, 40, 129, 1000}) {
    std::string path = std::string(dir) + "/in";
    std::string data = Pattern(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    // Closing flushes the buffered bytes, which xxhsum must find in the file when it opens it.
    std::fclose(f);
    std::string cmd = "xxhsum -H64 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    // The printed line begins with the hash in hex; strtoull stops at the blank before the file
    // name.
    EXPECT_EQ(std::strtoull(line, nullptr, 16), Xxh64(data.data(), data.size(), 0)) << "length " << n;
    std::remove(path.c_str());
  }
  rmdir(dir);
}

}  // namespace
