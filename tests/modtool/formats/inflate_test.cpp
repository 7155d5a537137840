/*
 * Feeds raw deflate streams to Inflate and checks the result, the error text, the byte counts, the
 * output and how that output is cut into deliveries. Small streams are built bit by bit, so that a
 * stream can stop or break at one chosen place; larger ones come from python3's zlib. Decode joins
 * a byte vector to the reader and sink callbacks and gathers the results into an Outcome, and
 * ExpectSameForAnyReader replays the input in tiny steps and compares. LengthsCode and DynamicCode
 * write the headers of dynamic blocks, deriving the codes from the same lengths they write so that
 * the two agree.
 */
#include "modtool/formats/inflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/deflate_test_util.h"

namespace qr::modimport {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::CanonicalCodes;
using testing::ScratchDir;

struct Outcome {
  bool ok = false;
  std::string error;
  uint64_t consumed = 0;
  uint64_t produced = 0;
  Bytes output;
  std::vector<size_t> chunks;
};

// Decodes `input`, handing it over at most `step` bytes per reader call.
Outcome Decode(const Bytes& input, size_t step = SIZE_MAX) {
  Outcome o;
  size_t at = 0;
  InflateReader read = [&](uint8_t* buffer, size_t capacity) -> size_t {
    EXPECT_EQ(capacity, 65536u);
    // At the end of the input this comes to 0, which tells Inflate that nothing follows.
    const size_t n = std::min({capacity, step, input.size() - at});
    // An empty vector's data() may be null, which memcpy does not accept even for a count of 0.
    if (n != 0) std::memcpy(buffer, input.data() + at, n);
    at += n;
    return n;
  };
  InflateSink write = [&](const uint8_t* bytes, size_t count) {
    o.output.insert(o.output.end(), bytes, bytes + count);
    o.chunks.push_back(count);
    return true;
  };
  // A marker, so that a test can see that success leaves the error text alone.
  o.error = "(untouched)";
  o.ok = Inflate(read, write, &o.error, &o.consumed, &o.produced);
  return o;
}

// The same outcome whatever how many bytes the reader gives per call: the careful and the fast paths must agree.
void ExpectSameForAnyReader(const Bytes& input, const Outcome& whole) {
  // At one byte per call a code and its extra bits often span several refills; seven splits the
  // input at other places. The chunk sizes are not compared.
  for (size_t step : {size_t{1}, size_t{7}}) {
    const Outcome o = Decode(input, step);
    EXPECT_EQ(o.ok, whole.ok) << "step " << step;
    EXPECT_EQ(o.error, whole.error) << "step " << step;
    EXPECT_EQ(o.consumed, whole.consumed) << "step " << step;
    EXPECT_EQ(o.produced, whole.produced) << "step " << step;
    EXPECT_TRUE(o.output == whole.output) << "step " << step;
  }
}

// A dynamic block's header written with a code-length code that gives every one of the symbols
// 0..12 and 16..18 four bits; the literal/length and distance lengths are written one by one.
constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Sixteen symbols of four bits each fill the code exactly, 16/16, so a decoder that demands a
// complete code accepts it. Lengths 13 to 15 have no code, so tables passed to DynamicCode must
// stay at 12 bits or fewer.
struct LengthsCode {
  std::vector<uint8_t> lengths = std::vector<uint8_t>(19, 0);
  std::vector<uint32_t> codes;
  LengthsCode() {
    for (int s = 0; s <= 12; ++s) lengths[s] = 4;
    for (int s = 16; s <= 18; ++s) lengths[s] = 4;
    codes = CanonicalCodes(lengths);
  }
  void WriteLengths(BitWriter& w) const {
    // Lengths go out in kOrder, and zeros at its end may be dropped, down to four entries. Here
    // only the last, symbol 15, is dropped, since symbol 1 before it has a length: n becomes 18
    // and the count field 14.
    int n = 19;
    while (n > 4 && lengths[kOrder[n - 1]] == 0) --n;
    w.Bits(n - 4, 4);
    for (int i = 0; i < n; ++i) w.Bits(lengths[kOrder[i]], 3);
  }
  // Deflate packs Huffman codes from their top bit and other fields from their lowest, so codes go
  // through Code and plain numbers through Bits.
  void Symbol(BitWriter& w, int s) const { w.Code(codes[s], lengths[s]); }
};

// The code lengths of one dynamic block with the codes that follow from them. lit needs at least
// 257 entries and dist at least one, because Header writes the counts less 257 and less 1 in five
// bits each.
struct DynamicCode {
  std::vector<uint8_t> lit, dist;
  std::vector<uint32_t> lit_codes, dist_codes;
  DynamicCode(std::vector<uint8_t> l, std::vector<uint8_t> d) : lit(std::move(l)), dist(std::move(d)) {
    lit_codes = CanonicalCodes(lit);
    dist_codes = CanonicalCodes(dist);
  }
  // Writes the lengths as one sequence, with zero runs (17, 18) and repeats (16) as a
  // compressor would, so a run may cross from the literal/length lengths into the distance ones.
  void Header(BitWriter& w, bool final) const {
    const LengthsCode lc;
    w.Bits(final ? 1 : 0, 1);
    w.Bits(2, 2);
    w.Bits(static_cast<uint32_t>(lit.size() - 257), 5);
    w.Bits(static_cast<uint32_t>(dist.size() - 1), 5);
    lc.WriteLengths(w);
    std::vector<uint8_t> all = lit;
    all.insert(all.end(), dist.begin(), dist.end());
    for (size_t i = 0; i < all.size();) {
      const uint8_t v = all[i];
      // run counts equal lengths from i on; the branches below cap it at what one symbol can
      // express, and the loop comes back for the rest. The 256 zeros before a lone end code go out
      // as 138 and then 118.
      size_t run = 1;
      while (i + run < all.size() && all[i + run] == v) ++run;
      if (v == 0 && run >= 11) {
        run = std::min<size_t>(run, 138);
        lc.Symbol(w, 18);
        w.Bits(static_cast<uint32_t>(run - 11), 7);
      } else if (v == 0 && run >= 3) {
        run = std::min<size_t>(run, 10);
        lc.Symbol(w, 17);
        w.Bits(static_cast<uint32_t>(run - 3), 3);
      } else if (v != 0 && i > 0 && all[i - 1] == v && run >= 3) {
        run = std::min<size_t>(run, 6);
        // Symbol 16 repeats the length before it, so the first of a run is written by itself. Five
        // 4s at the start become one 4 and a repeat of four, with 1 in the two extra bits.
        lc.Symbol(w, 16);
        w.Bits(static_cast<uint32_t>(run - 3), 2);
      } else {
        run = 1;
        lc.Symbol(w, v);
      }
      i += run;
    }
  }
  void Lit(BitWriter& w, int s) const { w.Code(lit_codes[s], lit[s]); }
  void Dist(BitWriter& w, int d) const { w.Code(dist_codes[d], dist[d]); }
};

std::vector<uint8_t> Lengths(size_t n, std::initializer_list<std::pair<int, uint8_t>> set) {
  std::vector<uint8_t> v(n, 0);
  for (auto [s, l] : set) v[static_cast<size_t>(s)] = l;
  return v;
}

// A dynamic block header up to and including the code-length code (HCLEN fields as given).
void RawDynamicHeader(BitWriter& w, int hlit, int hdist) {
  // hlit and hdist are raw field values: 0 and 0 announce 257 literal/length codes and one
  // distance code. Writing stops before the four-bit count of code-length lengths, which the
  // callers add.
  w.Bits(1, 1);
  w.Bits(2, 2);
  w.Bits(static_cast<uint32_t>(hlit), 5);
  w.Bits(static_cast<uint32_t>(hdist), 5);
}

// One stream with its expected outcome; error is compared only on failure, output only on success.
struct Case {
  const char* what;
  Bytes input;
  bool ok;
  std::string error;  // expected message on failure
  std::string output;
  uint64_t consumed;  // checked when not UINT64_MAX
};

Bytes FixedStream(std::initializer_list<std::array<int, 2>> symbols, bool end = true) {
  // Each pair is {literal/length symbol, -1} or {length symbol, distance code}; extra bits are 0.
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (auto [s, d] : symbols) {
    w.FixedLiteral(s);
    if (d >= 0) {
      // Extra bits for length symbols 257 to 285. Symbols 286 and 287 have none, so the range is
      // checked before indexing.
      static const int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
      if (s >= 257 && s <= 285) w.Bits(0, kExtra[s - 257]);
      w.FixedDistance(d);
      // Distance codes 0 to 3 have no extra bits; from 4 on the count grows by one every two
      // codes, 1 for code 4 and 13 for code 29. Codes 30 and 31 are left without any, as they are
      // not valid.
      if (d >= 4 && d < 30) w.Bits(0, (d - 2) / 2);
    }
  }
  if (end) w.FixedLiteral(256);
  return w.Finish();
}

std::vector<Case> HandMadeCases() {
  std::vector<Case> cases;
  cases.push_back({"no input", {}, false, "the compressed data ends inside a block header", "", 0});
  // The first byte holds the final bit, type 0 and padding; the length 0 and its complement 0xFFFF
  // follow, five bytes in all.
  cases.push_back({"final empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, true, "", "", 5});
  // Three header bits and the seven zero bits of the end code make ten, hence two bytes.
  cases.push_back({"final fixed block with only the end code", {0x03, 0x00}, true, "", "", 2});
  cases.push_back({"bytes after the final block are not counted", {0x03, 0x00, 0xDE, 0xAD, 0xBE}, true, "", "", 2});
  cases.push_back({"reserved block type", {0x07}, false, "a block of the reserved type 3", "", UINT64_MAX});
  cases.push_back({"stored header cut short", {0x01, 0x05, 0x00}, false,
                   "the compressed data ends inside a stored block's header", "", UINT64_MAX});
  // The complement of 5 would be 0xFFFA.
  cases.push_back({"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00}, false,
                   "a stored block whose length check fails", "", UINT64_MAX});
  cases.push_back({"stored data cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, false,
                   "the compressed data ends inside a stored block", "", UINT64_MAX});
  cases.push_back({"stored block", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, true, "", "abc", 8});
  {
    // A fixed block that is not final, then a stored block starting mid-byte, then a fixed one.
    BitWriter w;
    w.Bits(0, 1);
    w.Bits(1, 2);
    w.FixedLiteral('x');
    w.FixedLiteral(256);
    // 18 bits are written by now, and this header brings them to 21, so the stored length starts
    // after three bits of padding.
    w.Bits(0, 1);
    w.Bits(0, 2);
    w.AlignToByte();
    w.Bits(2, 16);
    w.Bits(0xFFFD, 16);
    w.Byte('y');
    w.Byte('z');
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.FixedLiteral('!');
    // The copy is longer than its distance, so it must read a byte it has itself just written; it
    // also reaches back into the stored block.
    w.FixedLiteral(258);  // length 4
    w.FixedDistance(2);   // distance 3: "yz!" repeated
    w.FixedLiteral(256);
    const Bytes b = w.Finish();
    cases.push_back({"fixed, stored and fixed blocks", b, true, "", "xyz!yz!y", b.size()});
  }
  cases.push_back({"a literal then distance 1 length 258",
                   FixedStream({{'q', -1}, {285, 0}}), true, "", std::string(259, 'q'), UINT64_MAX});
  cases.push_back({"a back-reference first", FixedStream({{257, 0}}), false,
                   "a distance before the start of the output", "", UINT64_MAX});
  // Distance code 2 means 3 bytes back, with only two written.
  cases.push_back({"a distance past the output", FixedStream({{'a', -1}, {'b', -1}, {257, 2}}), false,
                   "a distance before the start of the output", "", UINT64_MAX});
  // The fixed code has bit patterns for 286 and 287, and for distances 30 and 31, but deflate
  // gives them no meaning.
  cases.push_back({"fixed symbol 286", FixedStream({{'a', -1}, {286, -1}}), false, "a length code past 285", "", UINT64_MAX});
  cases.push_back({"fixed symbol 287", FixedStream({{287, -1}}), false, "a length code past 285", "", UINT64_MAX});
  cases.push_back({"fixed distance 30", FixedStream({{'a', -1}, {257, 30}}), false, "a bad distance code", "", UINT64_MAX});
  cases.push_back({"fixed distance 31", FixedStream({{'a', -1}, {257, 31}}), false, "a bad distance code", "", UINT64_MAX});
  // After the one literal, five bits are left in the second byte, fewer than the seven of the
  // shortest fixed code.
  cases.push_back({"fixed block cut short", FixedStream({{'a', -1}}, false), false,
                   "the compressed data ends inside a block, or holds a bad code", "", UINT64_MAX});
  {
    // 3 + 5 x 9 + 8 bits end on a byte boundary right before the length's extra bits.
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (int i = 0; i < 5; ++i) w.FixedLiteral(200);
    // Symbol 284 needs five extra bits, and a stream ending on a full byte has no padding to pass
    // for them.
    w.FixedLiteral(284);
    cases.push_back({"input ends inside a length", w.Finish(), false,
                     "the compressed data ends inside a length", "", UINT64_MAX});
  }
  {
    // 3 + 3 x 9 + 8 + 5 + 5 bits end right before distance 29's thirteen extra bits.
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (int i = 0; i < 3; ++i) w.FixedLiteral(200);
    w.FixedLiteral(284);
    w.Bits(0, 5);
    w.FixedDistance(29);
    cases.push_back({"input ends inside a distance", w.Finish(), false,
                     "the compressed data ends inside a distance", "", UINT64_MAX});
  }
  {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);
    cases.push_back({"dynamic header cut short", w.Finish(), false,
                     "the compressed data ends inside a block's code lengths", "", UINT64_MAX});
  }
  // At most 286 literal/length and 30 distance codes are allowed, so 29 is the largest value of
  // either field.
  for (auto [hlit, hdist] : {std::pair{30, 0}, std::pair{31, 0}, std::pair{0, 30}, std::pair{0, 31}}) {
    BitWriter w;
    RawDynamicHeader(w, hlit, hdist);
    w.Bits(0, 4);
    cases.push_back({"too many codes", w.Finish(), false, "a block with too many codes", "", UINT64_MAX});
  }
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);
    w.Bits(15, 4);
    w.Bits(4, 3);
    cases.push_back({"code-length lengths cut short", w.Finish(), false,
                     "the compressed data ends inside the code lengths", "", UINT64_MAX});
  }
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);
    w.Bits(0, 4);  // four lengths: 16, 17, 18 and 0
    // Two codes of two bits fill only half the code space; the next case has three of one bit, 3/2
    // of it. The message is the same.
    for (int l : {2, 0, 0, 2}) w.Bits(l, 3);
    cases.push_back({"incomplete code-length code", w.Finish(), false, "an incomplete code-length code", "", UINT64_MAX});
  }
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);
    w.Bits(0, 4);
    for (int l : {1, 1, 1, 0}) w.Bits(l, 3);
    cases.push_back({"over-subscribed code-length code", w.Finish(), false, "an incomplete code-length code", "", UINT64_MAX});
  }
  const LengthsCode lc;
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);
    lc.WriteLengths(w);
    lc.Symbol(w, 16);
    w.Bits(0, 2);
    cases.push_back({"repeat first", w.Finish(), false, "a repeat with no length before it", "", UINT64_MAX});
  }
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);  // 258 lengths
    lc.WriteLengths(w);
    lc.Symbol(w, 18);
    w.Bits(127, 7);  // 138 zeros
    lc.Symbol(w, 18);
    w.Bits(127, 7);  // 138 more: past 258
    cases.push_back({"repeat past the count", w.Finish(), false, "code lengths past the codes' count", "", UINT64_MAX});
  }
  {
    BitWriter w;
    RawDynamicHeader(w, 0, 0);
    lc.WriteLengths(w);
    lc.Symbol(w, 18);
    w.Bits(127, 7);
    cases.push_back({"coded lengths cut short", w.Finish(), false,
                     "the compressed data ends inside the code lengths", "", UINT64_MAX});
  }
  auto dynamic_case = [&](const char* what, std::vector<uint8_t> lit, std::vector<uint8_t> dist, bool ok,
                          const char* error) {
    BitWriter w;
    DynamicCode(lit, dist).Header(w, true);
    // A valid block still needs its end code; a faulty one must be refused on the header alone.
    if (ok) DynamicCode(lit, dist).Lit(w, 256);
    cases.push_back({what, w.Finish(), ok, error, "", UINT64_MAX});
  };
  dynamic_case("no end code", Lengths(257, {{0, 1}, {1, 1}}), Lengths(1, {{0, 1}}), false, "a block without an end code");
  // The sum of 2^-length must be exactly 1 for these literal codes: here it is 3/2, and 3/4 in the
  // next case.
  dynamic_case("over-subscribed literal code", Lengths(257, {{0, 1}, {1, 1}, {256, 1}}), Lengths(1, {{0, 1}}), false,
               "an over-subscribed literal code");
  dynamic_case("incomplete literal code", Lengths(257, {{0, 1}, {256, 2}}), Lengths(1, {{0, 1}}), false,
               "an incomplete literal code");
  dynamic_case("over-subscribed distance code", Lengths(257, {{0, 1}, {256, 1}}), Lengths(3, {{0, 1}, {1, 1}, {2, 1}}),
               false, "an over-subscribed distance code");
  // A lone distance code is accepted with one bit, not with two as here.
  dynamic_case("incomplete distance code", Lengths(257, {{0, 1}, {256, 1}}), Lengths(1, {{0, 2}}), false,
               "an incomplete distance code");
  dynamic_case("lone end code, no distance code", Lengths(257, {{256, 1}}), Lengths(1, {}), true, "");
  {
    // The lone end code's other bit pattern is no symbol.
    BitWriter w;
    DynamicCode(Lengths(257, {{256, 1}}), Lengths(1, {})).Header(w, true);
    // A single one-bit code gets the pattern 0, so 1 matches nothing.
    w.Code(1, 1);
    cases.push_back({"lone end code, other bit", w.Finish(), false,
                     "the compressed data ends inside a block, or holds a bad code", "", UINT64_MAX});
  }
  {
    // One distance code of length 1 is allowed; its other bit pattern is a bad distance.
    const DynamicCode code(Lengths(258, {{'A', 2}, {256, 2}, {257, 1}}), Lengths(1, {{0, 1}}));
    BitWriter w;
    code.Header(w, true);
    code.Lit(w, 'A');
    code.Lit(w, 257);
    code.Dist(w, 0);
    code.Lit(w, 256);
    cases.push_back({"one distance code of length 1", w.Finish(), true, "", "AAAA", UINT64_MAX});
    BitWriter bad;
    code.Header(bad, true);
    code.Lit(bad, 'A');
    code.Lit(bad, 257);
    bad.Code(1, 1);
    cases.push_back({"the single distance code's other bit", bad.Finish(), false, "a bad distance code", "", UINT64_MAX});
  }
  {
    // A complete code with codes of 11 and 12 bits (decoded bit by bit, past the lookup table),
    // and lengths whose zero run crosses from the literal/length lengths into the distance ones.
    std::vector<uint8_t> lit(260, 0);
    lit['a'] = 1;
    lit[256] = 2;
    lit[257] = 3;
    uint8_t l = 4;
    // Lengths 1 to 11 once each and 12 twice add up to exactly 1, so the code is complete. Entries
    // 258 and 259 stay zero and join the zero of distance 0 in one run of three.
    for (int s = 'b'; s <= 'i'; ++s) lit[s] = l++;  // 4 .. 11 bits
    lit['j'] = 12;
    lit['k'] = 12;
    const DynamicCode code(lit, Lengths(3, {{1, 1}, {2, 1}}));
    BitWriter w;
    code.Header(w, true);
    for (int s : {'i', 'j', 'k', 'a'}) code.Lit(w, s);
    code.Lit(w, 257);  // length 3
    code.Dist(w, 1);   // distance 2
    code.Lit(w, 'b');
    code.Lit(w, 256);
    cases.push_back({"long codes and a zero run into the distance lengths", w.Finish(), true, "", "ijkakakb",
                     UINT64_MAX});
  }
  return cases;
}

TEST(Inflate, HandMadeStreams) {
  for (const Case& c : HandMadeCases()) {
    SCOPED_TRACE(c.what);
    const Outcome o = Decode(c.input);
    EXPECT_EQ(o.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(o.error, "(untouched)");
      EXPECT_EQ(std::string(o.output.begin(), o.output.end()), c.output);
      EXPECT_EQ(o.produced, c.output.size());
      if (c.output.empty()) {
        // With nothing to deliver, the sink is not called at all.
        EXPECT_TRUE(o.chunks.empty());
      }
    } else {
      EXPECT_EQ(o.error, c.error);
    }
    if (c.consumed != UINT64_MAX) {
      EXPECT_EQ(o.consumed, c.consumed);
    }
    EXPECT_LE(o.consumed, c.input.size());
    ExpectSameForAnyReader(c.input, o);
  }
}

// Streams made by python3's zlib at every level and strategy, and with small windows, decode to
// the very bytes that went in, and the stream's length is what was consumed.
TEST(Inflate, DecodesZlibStreams) {
  ASSERT_TRUE(testing::PythonHasModule("zlib")) << "python3 with zlib is required";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const Bytes data = testing::SampleData(96 * 1024, 7);
  ASSERT_TRUE(testing::WriteFileBytes(dir / "data", data));
  // Negative window bits make zlib write raw deflate, without its own header and checksum.
  const char* program = R"(
import sys, zlib
d = open(sys.argv[1] + '/data', 'rb').read()
strategies = {'default': zlib.Z_DEFAULT_STRATEGY, 'filtered': zlib.Z_FILTERED,
              'huffman': zlib.Z_HUFFMAN_ONLY, 'rle': zlib.Z_RLE, 'fixed': zlib.Z_FIXED}
for level in range(10):
    for name, strategy in strategies.items():
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
        open('%s/l%d-%s' % (sys.argv[1], level, name), 'wb').write(c.compress(d) + c.flush())
for wbits in (9, 12):
    c = zlib.compressobj(9, zlib.DEFLATED, -wbits, 1)
    # A sync flush in the middle leaves an empty stored block inside the stream.
    out = c.compress(d[:5000]) + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(d[5000:]) + c.flush()
    open('%s/w%d-sync' % (sys.argv[1], wbits), 'wb').write(out)
)";
  ASSERT_TRUE(testing::RunPython(dir, program, "'" + dir.path() + "'"));
  std::vector<std::string> names = {"w9-sync", "w12-sync"};
  for (int level = 0; level <= 9; ++level)
    for (const char* s : {"default", "filtered", "huffman", "rle", "fixed"})
      names.push_back("l" + std::to_string(level) + "-" + s);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Bytes stream = testing::ReadFileBytes(dir / name);
    ASSERT_FALSE(stream.empty());
    const size_t length = stream.size();
    // The decoder may read these ahead but must not count them, so length is taken before they are
    // added.
    stream.insert(stream.end(), {0x55, 0xAA, 0x00});  // bytes after the stream are not counted
    const Outcome o = Decode(stream);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.consumed, length);
    EXPECT_EQ(o.produced, data.size());
    EXPECT_TRUE(o.output == data);
  }
  // One byte per reader call gives the same for a dynamic and a fixed stream.
  for (const char* name : {"l6-default", "l9-fixed"}) {
    SCOPED_TRACE(name);
    const Bytes stream = testing::ReadFileBytes(dir / name);
    const Outcome o = Decode(stream, 1);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.consumed, stream.size());
    EXPECT_TRUE(o.output == data);
  }
}

// Output reaches the sink in the first chunk of 1,081,344 bytes, then 1 MiB at a time, then the
// rest, with back-references reaching across each delivery, for stored and compressed data.
TEST(Inflate, DeliversInChunks) {
  ASSERT_TRUE(testing::PythonHasModule("zlib")) << "python3 with zlib is required";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const Bytes data = testing::SampleData(3000000, 11);
  ASSERT_TRUE(testing::WriteFileBytes(dir / "data", data));
  const char* program = R"(
import sys, zlib
d = open(sys.argv[1] + '/data', 'rb').read()
for level in (0, 1):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    open('%s/l%d' % (sys.argv[1], level), 'wb').write(c.compress(d) + c.flush())
)";
  ASSERT_TRUE(testing::RunPython(dir, program, "'" + dir.path() + "'"));
  for (const char* name : {"l0", "l1"}) {
    SCOPED_TRACE(name);
    const Bytes stream = testing::ReadFileBytes(dir / name);
    const Outcome o = Decode(stream);
    ASSERT_TRUE(o.ok) << o.error;
    // 1,081,344 is 1 MiB plus 32 KiB, the farthest a deflate distance reaches; the three sizes add
    // up to 3,000,000.
    EXPECT_EQ(o.chunks, (std::vector<size_t>{1081344, 1048576, 870080}));
    EXPECT_TRUE(o.output == data);
  }
}

TEST(Inflate, SinkThatStops) {
  // Stored blocks of 65,535 bytes, enough for a first delivery.
  BitWriter w;
  // 20 x 65,535 is 1,310,700 bytes: past the first delivery of 1,081,344 but short of a second
  // full one.
  const size_t blocks = 20;
  for (size_t i = 0; i < blocks; ++i) {
    w.Bits(i + 1 == blocks ? 1 : 0, 1);
    w.Bits(0, 2);
    w.AlignToByte();
    w.Bits(0xFFFF, 16);
    w.Bits(0, 16);
    for (int k = 0; k < 0xFFFF; ++k) w.Byte(static_cast<uint8_t>(k));
  }
  const Bytes stream = w.Finish();
  int calls = 0;
  std::string error;
  uint64_t consumed = 0, produced = 0;
  InflateSink refuse = [&](const uint8_t*, size_t) {
    ++calls;
    return false;
  };
  size_t at = 0;
  InflateReader read = [&](uint8_t* buffer, size_t capacity) {
    const size_t n = std::min(capacity, stream.size() - at);
    std::memcpy(buffer, stream.data() + at, n);
    at += n;
    return n;
  };
  EXPECT_FALSE(Inflate(read, refuse, &error, &consumed, &produced));
  EXPECT_EQ(error, "stopped");
  // After a refusal the sink is not called again, not even for the rest; the refused bytes still
  // count as produced.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(produced, 1081344u);

  // An empty sink drops the output but counts it; an empty reader has no input.
  at = 0;
  // The reader holds at by reference, so setting it to 0 replays the stream. The error pointer may
  // be null.
  EXPECT_TRUE(Inflate(read, nullptr, nullptr, &consumed, &produced));
  EXPECT_EQ(produced, blocks * 0xFFFF);
  EXPECT_EQ(consumed, stream.size());
  error.clear();
  EXPECT_FALSE(Inflate(nullptr, nullptr, &error, &consumed, &produced));
  EXPECT_EQ(error, "the compressed data ends inside a block header");
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(produced, 0u);
}

// Damaged streams (bytes changed, cut short) never read or write outside their buffers, and the
// careful and fast paths agree on every one of them.
TEST(Inflate, DamagedStreamsAgreeAcrossReaders) {
  ASSERT_TRUE(testing::PythonHasModule("zlib")) << "python3 with zlib is required";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(testing::WriteFileBytes(dir / "data", testing::SampleData(6000, 3)));
  ASSERT_TRUE(testing::RunPython(dir, R"(
import sys, zlib
d = open(sys.argv[1] + '/data', 'rb').read()
for level in (1, 9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    open('%s/l%d' % (sys.argv[1], level), 'wb').write(c.compress(d) + c.flush())
)", "'" + dir.path() + "'"));
  // A fixed seed gives the same damage on every run; the shift drops the low bits, which repeat
  // soonest in such a generator.
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  int failures = 0;
  for (const char* name : {"l1", "l9"}) {
    const Bytes good = testing::ReadFileBytes(dir / name);
    ASSERT_GT(good.size(), 16u);
    for (int round = 0; round < 150; ++round) {
      Bytes bad = good;
      // Every fifth round cuts the stream, possibly to nothing; the others flip one to three bits.
      if (round % 5 == 4) {
        bad.resize(next() % bad.size());
      } else {
        for (int k = 0; k <= round % 3; ++k) bad[next() % bad.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
      }
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      const Outcome o = Decode(bad);
      failures += o.ok ? 0 : 1;
      // Damage may still leave a stream that decodes, so no result is prescribed, only agreement
      // between the readers.
      ExpectSameForAnyReader(bad, o);
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace qr::modimport
