/*
 * Pins down the hashes, bounding box and header rules of the GSDL format by recomputing each
 * expected value independently of the code under test. Byte hashes are checked against written-out
 * formulas, and the vertex hash against a plain reference that is run again after each
 * single-field edit. The bounding box, handler ids, header validation and record sizes are
 * compared with literal values. A change in any of these results means that stored data and new
 * code no longer agree.
 */
#include "engine/gs/gsdl_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvo::gs::GsdlFileHeader;
using orvo::gs::GsdlFormat;
using orvo::gs::VertexRec;

constexpr uint64_t B = GsdlFormat::kBasis;
constexpr uint64_t P = GsdlFormat::kPrime;

// Since 131 is odd, the values repeat only after 256 bytes and neighbours differ: 7, 138, 13 and
// so on.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

TEST(GsdlFormat, ByteAndWordHashes) {
  const uint8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t abc[3] = {'a', 'b', 'c'};
  // The fast hash starts from the length XORed with the basis, while the bytewise one starts from
  // the basis alone. For the word 1 the length 8 and the value 1 merge into B ^ 9; for three bytes
  // the start is B ^ 3 and no whole word is taken.
  struct Case {
    const char* label;
    uint64_t got, want;
  } cases[] = {
      {"fast of nothing is the basis", GsdlFormat::Fnv1aFast(nullptr, 0), B},
      {"fast of one word 1", GsdlFormat::Fnv1aFast(one, 8), (B ^ 9) * P},
      {"fast of three bytes", GsdlFormat::Fnv1aFast(abc, 3),
       ((((B ^ 3) ^ 'a') * P ^ 'b') * P ^ 'c') * P},
      {"bytewise of nothing", GsdlFormat::Fnv1a(nullptr, 0), B},
      {"bytewise of one byte", GsdlFormat::Fnv1a(abc, 1), (B ^ 'a') * P},
      {"sampled of nothing", GsdlFormat::Fnv1aSampled(nullptr, 0), B},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

TEST(GsdlFormat, FastHashesWordsThenTailBytes) {
  const std::vector<uint8_t> data = Pattern(13);
  // Thirteen bytes make one 8-byte word and five tail bytes, so both loops of the hash are run;
  // the length goes in before any data.
  uint64_t want = 13 ^ B;
  uint64_t w = 0;
  std::memcpy(&w, data.data(), 8);
  want = (want ^ w) * P;
  for (size_t i = 8; i < 13; ++i) want = (want ^ data[i]) * P;
  EXPECT_EQ(GsdlFormat::Fnv1aFast(data.data(), data.size()), want);
}

TEST(GsdlFormat, SampledReadsOnlyTheEdgesOfLargeInputs) {
  // 16384 bytes is the largest input that is still hashed in full; one byte more switches to
  // sampling.
  const std::vector<uint8_t> at_limit = Pattern(16384);
  EXPECT_EQ(GsdlFormat::Fnv1aSampled(at_limit.data(), at_limit.size()),
            GsdlFormat::Fnv1aFast(at_limit.data(), at_limit.size()));

  std::vector<uint8_t> big = Pattern(16385);
  const uint64_t base = GsdlFormat::Fnv1aSampled(big.data(), big.size());
  EXPECT_NE(base, GsdlFormat::Fnv1aFast(big.data(), big.size()));

  // For 16385 bytes the sampled parts are offsets 0 to 4095 and 12289 to 16384. The pokes sit on
  // both sides of each boundary, and those between the two parts must leave the hash alone.
  struct Poke {
    const char* label;
    size_t at;
    bool changes;
  } pokes[] = {
      {"first byte", 0, true},         {"last of the first 4 KiB", 4095, true},
      {"just past the head", 4096, false}, {"middle", 8192, false},
      {"just before the tail", 16385 - 4097, false}, {"first of the tail", 16385 - 4096, true},
      {"last byte", 16384, true},
  };
  for (const Poke& p : pokes) {
    std::vector<uint8_t> changed = big;
    changed[p.at] ^= 0x5A;
    EXPECT_EQ(GsdlFormat::Fnv1aSampled(changed.data(), changed.size()) != base, p.changes)
        << p.label;
  }
  // The head and tail are made identical to those of the shorter buffer, so only the length can
  // tell the two hashes apart.
  std::vector<uint8_t> longer = Pattern(16386);
  std::memcpy(longer.data(), big.data(), 4096);
  std::memcpy(longer.data() + 16386 - 4096, big.data() + 16385 - 4096, 4096);
  EXPECT_NE(GsdlFormat::Fnv1aSampled(longer.data(), longer.size()), base) << "length counts";

  // The formula itself, over a plain re-computation of the two edge lanes.
  auto lane = [](const uint8_t* p) {
    // Both edges use this same start value, and 512 words of 8 bytes cover exactly 4096 bytes.
    uint64_t h = 0x14650FB0739D1383ull;
    for (int i = 0; i < 512; ++i) {
      uint64_t w;
      std::memcpy(&w, p + 8 * i, 8);
      h = (h ^ w) * P;
    }
    return h;
  };
  const uint64_t a = lane(big.data()), b = lane(big.data() + big.size() - 4096);
  // The length is folded in first, then the head lane, then the tail lane; the tail is only XORed
  // in, with no multiplication after it.
  EXPECT_EQ(base, b ^ (P * (a ^ (P * ((uint64_t(big.size()) * P) ^ B)))));
}

// The four-lane formula written out plainly, reading the record's bytes as a little-endian host.
uint64_t ReferenceVertexHash(const std::vector<VertexRec>& run) {
  // An empty run hashes to 0, not to a mix of the start values.
  if (run.empty()) return 0;
  uint64_t lanes[4] = {uint64_t(run.size()) ^ B, 0xAF63BD4C8601B7DFull, 0xCBF29CE484222325ull, P};
  uint64_t x = 0;
  for (const VertexRec& v : run) {
    uint64_t w[4];
    std::memcpy(w, &v, 32);
    // The flag becomes bit 8 above the 8-bit fog value, so any non-zero kick adds the same 256:
    // fog 255 with kick 1 gives 511.
    const uint64_t f = v.fog + (v.kick ? 256u : 0u);
    // x keeps lane 0 as it was before the multiplication. The closing fold needs that value from
    // the last record and scales it by its own constant, so lanes[0] cannot stand in for it.
    x = w[0] ^ lanes[0];
    lanes[0] = x * P;
    lanes[1] = (w[1] ^ lanes[1]) * P;
    lanes[2] = (w[2] ^ lanes[2]) * P;
    lanes[3] = (w[3] ^ lanes[3] ^ (f * 0x9E3779B97F4A7C15ull)) * P;
  }
  return lanes[3] ^ (P * (lanes[2] ^ (P * (lanes[1] ^ (x * 0x366000002E329ull)))));
}

// x rises while y falls (10, 11, 12 against 20.5, 19.5, 18.5), so the corners of the bounding box
// come from different vertices. The depth 16777215 is 2^24 - 1, which a float holds exactly, so
// subtracting 1 in the edit below really changes it.
std::vector<VertexRec> SampleRun() {
  std::vector<VertexRec> run(3);
  for (int i = 0; i < 3; ++i) {
    VertexRec& v = run[size_t(i)];
    v.x = 10.0f + i, v.y = 20.5f - i, v.z = 16777215.0f;
    v.s = 0.25f * i, v.t = 0.5f, v.q = 1.0f;
    v.u = uint16_t(16 * i), v.v = 32;
    v.rgba[0] = 128, v.rgba[1] = uint8_t(64 + i), v.rgba[2] = 3, v.rgba[3] = 128;
    v.fog = 255, v.kick = 1;
  }
  return run;
}

TEST(GsdlFormat, VertexHashFollowsTheFourLaneFormula) {
  const std::vector<VertexRec> run = SampleRun();
  EXPECT_EQ(GsdlFormat::VertexHash(nullptr, 0), 0u);
  EXPECT_EQ(GsdlFormat::VertexHash(run.data(), 1), ReferenceVertexHash({run[0]}));
  const uint64_t base = GsdlFormat::VertexHash(run.data(), run.size());
  EXPECT_EQ(base, ReferenceVertexHash(run));

  const std::pair<const char*, std::function<void(VertexRec&)>> edits[] = {
      {"x", [](VertexRec& v) { v.x += 1; }},     {"y", [](VertexRec& v) { v.y += 1; }},
      {"z", [](VertexRec& v) { v.z -= 1; }},     {"s", [](VertexRec& v) { v.s += 1; }},
      {"t", [](VertexRec& v) { v.t += 1; }},     {"q", [](VertexRec& v) { v.q += 1; }},
      {"u", [](VertexRec& v) { v.u ^= 1; }},     {"v", [](VertexRec& v) { v.v ^= 1; }},
      {"r", [](VertexRec& v) { v.rgba[0] ^= 1; }}, {"g", [](VertexRec& v) { v.rgba[1] ^= 1; }},
      {"b", [](VertexRec& v) { v.rgba[2] ^= 1; }}, {"a", [](VertexRec& v) { v.rgba[3] ^= 1; }},
      {"fog", [](VertexRec& v) { v.fog ^= 1; }}, {"kick", [](VertexRec& v) { v.kick = 0; }},
  };
  for (const auto& [label, edit] : edits) {
    for (size_t at = 0; at < run.size(); ++at) {
      // Each edit starts from a fresh copy, so a changed hash can be traced to one field of one
      // vertex.
      std::vector<VertexRec> changed = run;
      edit(changed[at]);
      const uint64_t h = GsdlFormat::VertexHash(changed.data(), changed.size());
      EXPECT_NE(h, base) << label << " of vertex " << at;
      EXPECT_EQ(h, ReferenceVertexHash(changed)) << label << " of vertex " << at;
    }
  }
  // The same three records in another order must hash differently, because each lane carries its
  // state from record to record.
  std::vector<VertexRec> swapped = run;
  std::swap(swapped[0], swapped[2]);
  EXPECT_NE(GsdlFormat::VertexHash(swapped.data(), swapped.size()), base) << "order";
  // Any non-zero flag counts the same.
  std::vector<VertexRec> flag7 = run;
  for (VertexRec& v : flag7) v.kick = 7;
  EXPECT_EQ(GsdlFormat::VertexHash(flag7.data(), flag7.size()), base);
}

TEST(GsdlFormat, Bbox) {
  float box[6];
  // Filling the box with 5 first shows that an empty run writes zeros and does not just leave the
  // output untouched.
  std::fill(box, box + 6, 5.0f);
  GsdlFormat::Bbox(nullptr, 0, box);
  for (float f : box) EXPECT_EQ(f, 0.0f) << "empty run";

  VertexRec one;
  // The box holds the three minima followed by the three maxima, so a single vertex appears twice.
  one.x = -3, one.y = 4, one.z = 100;
  GsdlFormat::Bbox(&one, 1, box);
  const float twice[6] = {-3, 4, 100, -3, 4, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], twice[i]) << "one vertex, field " << i;

  const std::vector<VertexRec> run = SampleRun();
  GsdlFormat::Bbox(run.data(), run.size(), box);
  const float want[6] = {10, 18.5f, 16777215.0f, 12, 20.5f, 16777215.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], want[i]) << "three vertices, field " << i;
}

TEST(GsdlFormat, HandlerIdAndFileHeader) {
  EXPECT_EQ(GsdlFormat::HandlerId(""), 0x811C9DC5u);
  // A null name yields the 32-bit FNV offset basis, the state before any byte is mixed in.
  EXPECT_EQ(GsdlFormat::HandlerId(nullptr), 0x811C9DC5u);
  EXPECT_EQ(GsdlFormat::HandlerId("a"), 0xE40C292Cu);  // published 32-bit FNV-1a value

  const char magic[4] = {'2', 'D', 'L', 'R'};
  uint32_t file_magic;
  // The magic is compared in host byte order, as a raw read of the file's first four bytes would
  // give it; on a little-endian host that is 0x524C4432.
  std::memcpy(&file_magic, magic, 4);
  EXPECT_EQ(file_magic, GsdlFormat::kMagic);
  struct Case {
    uint32_t magic, version;
    bool valid;
  } cases[] = {{GsdlFormat::kMagic, 1, true}, {GsdlFormat::kMagic, 2, true},
               {GsdlFormat::kMagic, 0, false}, {GsdlFormat::kMagic, 3, false},
               {0x5244C432u, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(GsdlFormat::ValidateHeader(GsdlFileHeader{c.magic, c.version}), c.valid)
        << std::hex << c.magic << " v" << c.version;
  // Only the record size is answered here, without judging the version: 0 gets the size of version
  // 1, and 9 gets that of version 2, which is 32 bytes longer.
  EXPECT_EQ(GsdlFormat::DrawRecSize(0), 188u);
  EXPECT_EQ(GsdlFormat::DrawRecSize(1), 188u);
  EXPECT_EQ(GsdlFormat::DrawRecSize(2), 220u);
  EXPECT_EQ(GsdlFormat::DrawRecSize(9), 220u);
}

}  // namespace
