// GS packets lowered to triangles: the tag checks, strips with their parity and the ADC bit,
// degenerate triangles, texture coordinates; the particle filter's threshold and whole triangles;
// the additive particle state.
#include "hle/gfx/packet_lowering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/fixtures/env_scope.h"

namespace qr::gfx {
namespace {

// A PACKED packet under construction: registers per loop as descriptors.
class Packet {
 public:
  // The calls that follow must give the registers in this order for each loop; nothing here checks
  // it.
  explicit Packet(std::vector<uint8_t> regs) : regs_(std::move(regs)) {}
  // In PACKED form each register takes one quadword, whatever its real width, so each helper ends
  // here with four words.
  Packet& Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    for (uint32_t w : {a, b, c, d}) Put(w);
    return *this;
  }
  Packet& Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Quad(r, g, b, a); }
  // Positions are in sixteenths of a pixel, so 10 becomes 160. They must not be negative, as they
  // are converted to unsigned. The ADC flag is bit 15 of the last word.
  Packet& Xyz(float x, float y, uint32_t z, bool adc = false) {
    return Quad(uint32_t(x * 16.0f), uint32_t(y * 16.0f), z, adc ? 0x8000u : 0u);
  }
  Packet& St(float s, float t, float q) {
    uint32_t w[3];
    // The bits of the floats are copied; a conversion would turn 0.5 into 0.
    std::memcpy(&w[0], &s, 4);
    std::memcpy(&w[1], &t, 4);
    std::memcpy(&w[2], &q, 4);
    return Quad(w[0], w[1], w[2], 0);
  }
  // The tag declaring `loops` loops (FLG 0 unless given), then the data.
  std::vector<uint8_t> Bytes(uint32_t loops, uint32_t flg = 0) const {
    std::vector<uint8_t> out(16);
    // The loop count has 15 bits; bit 15, the end-of-packet flag, stays clear.
    const uint32_t low = loops & 0x7FFF;
    // The format sits in bits 26 and 27 of the second word and the register count in the top four:
    // two registers give 0x20000000.
    const uint32_t high = (flg & 3) << 26 | uint32_t(regs_.size() & 0xF) << 28;
    uint64_t list = 0;
    // Four bits a descriptor, the first one lowest: {1, 5} becomes 0x51.
    for (size_t i = 0; i < regs_.size(); ++i) list |= uint64_t(regs_[i]) << (4 * i);
    std::memcpy(&out[0], &low, 4);
    std::memcpy(&out[4], &high, 4);
    std::memcpy(&out[8], &list, 8);
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
  }

 private:
  void Put(uint32_t w) {
    for (int i = 0; i < 4; ++i) data_.push_back(uint8_t(w >> (8 * i)));
  }
  std::vector<uint8_t> regs_;
  std::vector<uint8_t> data_;
};

// A strip of vertices at the given GS positions (origin 0), one RGBA and XYZ2 per loop.
std::vector<uint8_t> Strip(const std::vector<std::pair<float, float>>& points,
                           const std::vector<bool>& adc = {}, uint8_t alpha = 128) {
  Packet p({1, 5});
  for (size_t i = 0; i < points.size(); ++i) {
    // Red is 10 plus the vertex's index, so a test can tell from the red bytes which vertices were
    // emitted and in what order. An adc list shorter than the points leaves the rest unflagged.
    p.Rgba(uint8_t(10 + i), 0, 0, alpha).Xyz(points[i].first, points[i].second, 100,
                                             i < adc.size() && adc[i]);
  }
  return p.Bytes(uint32_t(points.size()));
}

TEST(PacketLowering, RefusedPacketsLowerNothing) {
  const std::vector<uint8_t> good = Strip({{0, 0}, {10, 0}, {0, 10}});
  std::vector<uint8_t> short_data = good;
  // One byte less than the tag asks for: 16 + 3 * 2 * 16 = 112 bytes become 111.
  short_data.resize(good.size() - 1);
  // Data for three loops, used with other formats and with a tag that claims four loops, which
  // would need 144 bytes where there are 112.
  Packet three({1, 5});
  for (int i = 0; i < 3; ++i) three.Rgba(1, 2, 3, 4).Xyz(float(i), float(i * 2), 0);
  const struct {
    const char* label;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than a tag", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"REGLIST", three.Bytes(3, 1)},
      {"IMAGE", three.Bytes(3, 2)},
      {"more loops than data", three.Bytes(4)},
      {"data cut short", short_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The vertex already in the list shows that a refusal neither appends nor clears.
    std::vector<orve_draw_vertex> out(1);
    EXPECT_FALSE(LowerPackedPacket(c.bytes.data(), c.bytes.size(), 0, 0, 1, 1, false, &out));
    EXPECT_EQ(out.size(), 1u);
  }
}

TEST(PacketLowering, StripsAlternateTheirWindingAndSkipDegenerateTriangles) {
  struct Case {
    const char* label;
    std::vector<std::pair<float, float>> points;
    std::vector<bool> adc;
    std::vector<uint8_t> reds;  // red byte of each emitted vertex, in order
  };
  // The second triangle of a strip has its first two vertices swapped: 11, 12, 13 comes out as 12,
  // 11, 13. A degenerate triangle is dropped but still counts for this, so the one after it is
  // swapped. After a flagged vertex the order starts afresh, and 12, 13, 14 comes out unswapped.
  const Case cases[] = {
      {"four vertices", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {}, {10, 11, 12, 12, 11, 13}},
      {"a degenerate first triangle still turns the parity",
       {{0, 0}, {0, 0}, {0, 10}, {10, 10}}, {}, {12, 11, 13}},
      {"ADC moves the strip without drawing and resets the parity",
       {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {20, 10}}, {false, false, false, true, false},
       {10, 11, 12, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> bytes = Strip(c.points, c.adc);
    std::vector<orve_draw_vertex> out;
    ASSERT_TRUE(LowerPackedPacket(bytes.data(), bytes.size(), 0, 0, 1, 1, false, &out));
    ASSERT_EQ(out.size(), c.reds.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].colour & 0xFF, c.reds[i]) << i;
  }
}

TEST(PacketLowering, VerticesCarryTheOriginColourDepthAndTextureCoordinates) {
  // Texture coordinates, colour, position: the order of the calls below.
  Packet p({2, 1, 5});
  p.St(0.5f, 0.25f, 1.0f).Rgba(1, 2, 3, 4).Xyz(1800, 1900, 777);
  // Q is 0 here, and dividing by it would give infinity; the vertex gets 0, 0 instead.
  p.St(1.0f, 1.0f, 0.0f).Rgba(5, 6, 7, 8).Xyz(1810, 1900, 777);
  // T is divided by Q: 0.5 / 2 = 0.25.
  p.St(0.0f, 0.5f, 2.0f).Rgba(9, 10, 11, 12).Xyz(1800, 1910, 777);
  const std::vector<uint8_t> bytes = p.Bytes(3);
  std::vector<orve_draw_vertex> out;
  // The origin is taken off the position: 1800 - 1792 = 8 and 1900 - 1824 = 76. The texture size
  // of 64 by 32 does not scale S and T, which are normalised already.
  ASSERT_TRUE(LowerPackedPacket(bytes.data(), bytes.size(), 1792, 1824, 64, 32, true, &out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[0].x, 8.0f);
  EXPECT_FLOAT_EQ(out[0].y, 76.0f);
  EXPECT_FLOAT_EQ(out[0].z, 777.0f);
  EXPECT_FLOAT_EQ(out[0].s, 0.5f);
  EXPECT_FLOAT_EQ(out[0].t, 0.25f);
  EXPECT_EQ(out[0].colour, 0x04030201u);
  // The packet's Q was 1; since S and T are divided here, the vertex's own q stays 0.
  EXPECT_FLOAT_EQ(out[0].q, 0.0f);
  EXPECT_FLOAT_EQ(out[1].s, 0.0f) << "Q = 0 gives coordinates 0, 0";
  EXPECT_FLOAT_EQ(out[1].t, 0.0f);
  EXPECT_FLOAT_EQ(out[2].t, 0.25f);

  std::vector<orve_draw_vertex> untextured;
  // The same bytes without texturing: the S of 0.5 is ignored.
  ASSERT_TRUE(LowerPackedPacket(bytes.data(), bytes.size(), 1792, 1824, 64, 32, false,
                                &untextured));
  EXPECT_FLOAT_EQ(untextured[0].s, 0.0f);
}

TEST(PacketLowering, UvIsTakenInSixteenthsOfTexels) {
  Packet p({3, 5});
  // U is 32 * 16 = 512 sixteenths, which is 32 texels, and V is 256, which is 16. The extra bit 16
  // would shift U by 4096 texels if it were not masked off.
  p.Quad(0x10000 | 32 * 16, 16 * 16, 0, 0).Xyz(0, 0, 0);
  // These two only complete a triangle, since a lone vertex emits nothing.
  p.Quad(0, 0, 0, 0).Xyz(4, 0, 0);
  p.Quad(0, 0, 0, 0).Xyz(0, 4, 0);
  const std::vector<uint8_t> bytes = p.Bytes(3);
  std::vector<orve_draw_vertex> out;
  ASSERT_TRUE(LowerPackedPacket(bytes.data(), bytes.size(), 0, 0, 64, 64, true, &out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[0].s, 32.0f / 64.0f) << "bits above 13 of U are not part of it";
  EXPECT_FLOAT_EQ(out[0].t, 16.0f / 64.0f);
}

// Alpha is the top byte of the colour; position and everything else are zero.
orve_draw_vertex WithAlpha(uint8_t a) {
  orve_draw_vertex v{};
  v.colour = uint32_t(a) << 24;
  return v;
}

TEST(ParticleFilter, TheThresholdDropsTrianglesThatDrawNothing) {
  testing::ResetParticleCensus();
  // Two whole triangles and one vertex over. The second triangle has a single corner above the
  // threshold of 63.
  std::vector<orve_draw_vertex> v = {WithAlpha(63), WithAlpha(63), WithAlpha(63),
                                     WithAlpha(63), WithAlpha(63), WithAlpha(64),
                                     WithAlpha(0)};
  // A triangle goes only when none of its corners is above the threshold, so the one corner with
  // 64 saves the second triangle.
  FilterBlock(&v, 63, false, 512, 448);
  ASSERT_EQ(v.size(), 3u) << "the first triangle and the trailing vertex go";
  EXPECT_EQ(v[2].colour >> 24, 64u);

  std::vector<orve_draw_vertex> kept = {WithAlpha(1), WithAlpha(1), WithAlpha(1), WithAlpha(1)};
  // With -1 for no threshold even the vertex that completes no triangle is left in place.
  FilterBlock(&kept, -1, false, 512, 448);
  EXPECT_EQ(kept.size(), 4u) << "no threshold and no census: the block stays as it is";
}

TEST(ParticleFilter, TheCensusCountsAreasClippedToTheScreen) {
  // Set before the reset, so that the census is on for the blocks below.
  fixtures::EnvScope census("QR_GFX_PARTICLE_CENSUS", "1");
  testing::ResetParticleCensus();
  auto at = [](float x, float y, uint8_t a) {
    orve_draw_vertex v = WithAlpha(a);
    v.x = x;
    v.y = y;
    return v;
  };
  // Most of this triangle lies left of the 10 x 10 screen: the 25 pixels right of x = 0 count.
  std::vector<orve_draw_vertex> v = {at(-10, 0, 100), at(10, 0, 100), at(-10, 10, 100)};
  // Its area is 4 * 4 / 2 = 8 pixels, 0.08 of the 100 on the screen, and its alpha of 1 is under
  // the threshold.
  std::vector<orve_draw_vertex> gone = {at(0, 0, 1), at(4, 0, 1), at(0, 4, 1)};
  // The only additive block, so the additive share equals the whole drawn area, 25 / 100 = 0.25.
  FilterBlock(&v, 63, true, 10, 10);
  FilterBlock(&gone, 63, false, 10, 10);
  const std::string line = ParticleFillLine(10, 10, 1, 1);
  EXPECT_NE(line.find("blocks 2.0, triangles drawn 1.0 covering 0.25 frames"), std::string::npos)
      << line;
  EXPECT_NE(line.find("additive 0.25 frames"), std::string::npos) << line;
  EXPECT_NE(line.find("left out that draw nothing 1.0 triangles covering 0.08 frames"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("1.0 blocks with none left"), std::string::npos) << line;
  EXPECT_EQ(ParticleFillLine(10, 10, 1, 2), "") << "nothing new since the last line";
  testing::ResetParticleCensus();
}

TEST(ParticleFilter, AdditiveStates) {
  // The GS blends (A - B) * C + D; with source, zero, source alpha and destination this is source
  // * alpha + destination.
  orve_draw_state add{};
  add.blend = 1;
  add.blend_a = 0;
  add.blend_b = 2;
  add.blend_c = 0;
  add.blend_d = 1;
  EXPECT_TRUE(AdditiveParticleState(add));
  // C may also be the fixed factor, since that too only scales what is added.
  add.blend_c = 2;
  EXPECT_TRUE(AdditiveParticleState(add));
  // Each row spoils the accepted state in one field.
  const struct {
    const char* label;
    void (*change)(orve_draw_state&);
  } not_additive[] = {
      {"blend off", [](orve_draw_state& s) { s.blend = 0; }},
      {"C destination alpha", [](orve_draw_state& s) { s.blend_c = 1; }},
      {"D zero", [](orve_draw_state& s) { s.blend_d = 2; }},
      {"depth write", [](orve_draw_state& s) { s.depth_write = 1; }},
      {"stencil role", [](orve_draw_state& s) { s.stencil_role = 3; }},
      {"no colour", [](orve_draw_state& s) { s.no_colour = 1; }},
      {"frame copy", [](orve_draw_state& s) { s.texture = -16; }},
  };
  for (const auto& c : not_additive) {
    // A fresh copy, so that one row's change cannot explain the next row's refusal.
    orve_draw_state s = add;
    c.change(s);
    EXPECT_FALSE(AdditiveParticleState(s)) << c.label;
  }
}

}  // namespace
}  // namespace qr::gfx
