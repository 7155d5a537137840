// The skinned lit strip program over images laid out by hand: the batch header, the scale phase's
// carry word, bone addressing and counts, what each skin routine stores, the clip mark over a
// strip, the lit body's reciprocal, light, colour and texture words, and the whole-program run;
// the displacement routines and the loaded-programs table.
#include "engine/games/slus_20000_zorbi_velkorn/vu1/skinned_lit_strip.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/base/processor_forms.h"

#include "engine/games/slus_20000_zorbi_velkorn/vu1/displace_prefix.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/loaded_programs.h"

namespace title {
namespace {

using namespace vu1lib;
using orvo::vu::VuChopRoundGuard;

uint32_t Bits(float f) { return FloatBits(f); }
// A negative lane becomes its two's complement word, so -6 is stored as 0xFFFFFFFA, the integer
// form the raw vertex data uses.
uint32_t Int(int32_t i) { return uint32_t(i); }

// These are quadword indices, not byte offsets. Vertices start at 103 and take four quadwords
// each, so the largest batch here, 60 vertices, ends at 342, below the constants. A strip of 60
// written at 700 ends at 880. kEntry directly follows kConst because CallList puts its first call
// entry at kConst itself.
constexpr uint32_t kBatch = 100, kConst = 400, kOut = 700, kEntry = 401;

// A data-memory image with the batch at kBatch, the constants at kConst and the output at kOut.
class Strip {
 public:
  // Memory starts zeroed except for two pointers: qw 1 x gives the output base and qw 3 x the
  // constants, which is also where the call list begins.
  Strip() : mem_(kVu1DataBytes, 0) {
    Word(1, 0, kOut);
    Word(3, 0, kConst);
  }
  uint8_t* mem() { return mem_.data(); }
  const std::vector<uint8_t>& bytes() const { return mem_; }
  void Word(uint32_t q, int lane, uint32_t v) { StoreWord(mem_.data(), q, lane, v); }
  uint32_t At(uint32_t q, int lane) { return LoadWord(mem_.data(), q, lane); }
  float F(uint32_t q, int lane) { return BitsFloat(At(q, lane)); }
  void Qw(uint32_t q, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    Word(q, 0, x);
    Word(q, 1, y);
    Word(q, 2, z);
    Word(q, 3, w);
  }
  void Floats(uint32_t q, float x, float y, float z, float w) {
    Qw(q, Bits(x), Bits(y), Bits(z), Bits(w));
  }
  // The word counts input words, four to a vertex, so 12 means three vertices. sp scales a
  // vertex's first quadword and st lanes of its second.
  void Header(uint32_t word, float sp = 1.0f, float st = 1.0f) {
    Word(kBatch + 1, 0, word);
    Floats(kBatch + 2, sp, st, 0, 0);
  }
  static uint32_t P(uint32_t i) { return kBatch + 3 + 4 * i; }
  // Bone k: rows R0..R2 and translation T, x, y, z.
  void Bone(uint32_t k, const float (&rows)[4][3]) {
    // k is a quadword offset rather than a running number, so neighbouring bones are 4 apart: bone
    // 0 fills qw 13 to 16 and bone 4 fills 17 to 20.
    for (uint32_t r = 0; r < 4; ++r) Floats(k + 13 + r, rows[r][0], rows[r][1], rows[r][2], 0);
  }

 private:
  std::vector<uint8_t> mem_;
};

constexpr float kIdentity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

class SkinnedLitStripTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each TEST_F, so the guard is in force for the whole body,
  // including the float arithmetic in the expected values.
  VuChopRoundGuard guard_;
};

// A refused header must leave memory untouched, byte for byte. In the accepted case bit 16 is
// ignored and the count is 4, one vertex: with a scale of 2 its integer 1 becomes 2.0, while the
// next vertex keeps the raw integer 5.
TEST_F(SkinnedLitStripTest, EveryPhaseChecksTheBatchHeader) {
  struct Case {
    const char* label;
    uint32_t header;
    bool valid;
  } cases[] = {
      {"count 4 with upper bits", 0x00010004, true},
      {"not a multiple of 4", 0x0000000A, false},
      {"count 0", 0x00000000, false},
  };
  for (const Case& c : cases) {
    for (int phase = 0; phase < 4; ++phase) {
      Strip s;
      s.Header(c.header, 2.0f, 2.0f);
      s.Qw(Strip::P(0), 1, 2, 3, 4);
      s.Qw(Strip::P(1), 5, 6, 7, 8);  // a second vertex the count does not reach
      const std::vector<uint8_t> before = s.bytes();
      bool ok = false;
      switch (phase) {
        case 0: ok = SkinnedLitStrip::RunScalePhase(s.mem(), kBatch, nullptr); break;
        case 1: ok = SkinnedLitStrip::RunSkinCb0(s.mem(), kBatch); break;
        case 2: ok = SkinnedLitStrip::RunSkin1040(s.mem(), kBatch, 0); break;
        case 3: ok = SkinnedLitStrip::RunClipMark0B30(s.mem(), kBatch); break;
      }
      EXPECT_EQ(ok, c.valid) << c.label << " phase " << phase;
      if (!c.valid) {
        EXPECT_EQ(s.bytes(), before) << c.label << " phase " << phase;
      }
      if (c.valid && phase == 0) {
        EXPECT_EQ(s.F(Strip::P(0), 0), 2.0f) << c.label;
        EXPECT_EQ(s.At(Strip::P(1), 0), 5u) << c.label << ": only one vertex";
      }
    }
  }
}

// The carry is the w lane of a quadword past the last vertex: qw 116 for one or two vertices, qw
// 132 for five. With two vertices it comes back converted to float but not scaled, 7.0 rather than
// 7 * 0.25; with one or five it is still the raw integer 7.
TEST_F(SkinnedLitStripTest, ScalePhaseLeavesTheCarryWord) {
  struct Case {
    uint32_t count, carry_qw;
    bool converted;
  } cases[] = {{4, kBatch + 16, false}, {8, kBatch + 16, true}, {20, kBatch + 32, false}};
  for (const Case& c : cases) {
    Strip s;
    s.Header(c.count, 0.5f, 0.25f);
    s.Word(c.carry_qw, 3, 7);
    s.Qw(Strip::P(0), Int(-6), 2, 4, 8);
    s.Qw(Strip::P(0) + 1, 4, 8, 16, Int(-32));
    uint32_t carry = 0;
    ASSERT_TRUE(SkinnedLitStrip::RunScalePhase(s.mem(), kBatch, &carry)) << c.count;
    EXPECT_EQ(carry, c.converted ? Bits(7.0f) : 7u) << c.count;
    // The first quadword uses sp: -6 * 0.5 = -3 and 8 * 0.5 = 4. The second uses st: -32 * 0.25 =
    // -8.
    EXPECT_EQ(s.F(Strip::P(0), 0), -3.0f);
    EXPECT_EQ(s.F(Strip::P(0), 3), 4.0f);
    EXPECT_EQ(s.F(Strip::P(0) + 1, 3), -8.0f);
    EXPECT_EQ(s.At(Strip::P(0) + 2, 0), 0u) << "W is left alone";
  }
}

// One vertex at the origin with weights (bits) and flags; bones 0, 4 and 8 translate by one
// unit along x, y and z.
Strip ThreeBones(uint32_t flags) {
  Strip s;
  s.Header(4);
  // The low bits of each weight word are also the bone's offset, so 0x3F800004 is both a weight
  // just above 1.0 and a reference to bone 4. Zero rotation rows and unit translations make each
  // position lane equal one weight bit for bit.
  s.Qw(Strip::P(0) + 2, 0x3F800000, 0x3F800004, 0x3F800008, flags);
  const float b0[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  const float b1[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  const float b2[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  s.Bone(0, b0);
  s.Bone(4, b1);
  s.Bone(8, b2);
  return s;
}

// Flags 1 and 2 use that many bones; 0 and 3 both use all three.
TEST_F(SkinnedLitStripTest, FlagsPickTheNumberOfBones) {
  struct Case {
    uint32_t flags;
    uint32_t x, y, z;  // the skinned position: each used bone's weight on its axis
  } cases[] = {
      {1, 0x3F800000, 0, 0},
      {2, 0x3F800000, 0x3F800004, 0},
      {0, 0x3F800000, 0x3F800004, 0x3F800008},
      {3, 0x3F800000, 0x3F800004, 0x3F800008},
  };
  for (const Case& c : cases) {
    for (bool cb0 : {true, false}) {
      Strip s = ThreeBones(c.flags);
      if (cb0) {
        ASSERT_TRUE(SkinnedLitStrip::RunSkinCb0(s.mem(), kBatch));
      } else {
        // RunSkin1040 takes vertices already converted to float, so the scale phase has to run
        // first. RunSkinCb0 converts and scales the raw integers itself.
        ASSERT_TRUE(SkinnedLitStrip::RunScalePhase(s.mem(), kBatch, nullptr));
        ASSERT_TRUE(SkinnedLitStrip::RunSkin1040(s.mem(), kBatch, 0x1234));
      }
      const char* label = cb0 ? "0x0cb0" : "0x1040";
      EXPECT_EQ(s.At(Strip::P(0), 0), c.x) << label << " flags " << c.flags;
      EXPECT_EQ(s.At(Strip::P(0), 1), c.y) << label << " flags " << c.flags;
      EXPECT_EQ(s.At(Strip::P(0), 2), c.z) << label << " flags " << c.flags;
      EXPECT_EQ(s.At(Strip::P(0) + 1, 2), Bits(1.0f)) << label;
      if (!cb0) {
        EXPECT_EQ(s.At(Strip::P(0), 3), 0x1234u) << "P.w is the argument";
      }
    }
  }
}

TEST_F(SkinnedLitStripTest, WeightIndex511ReachesTheLastBoneRows) {
  Strip s;
  s.Header(4);
  // The low nine bits are 0x1FF, so the bone starts at 511 + 13 = 524. The whole word, index bits
  // included, is still the weight, which is why the expected values multiply by w and not by 1.
  const uint32_t weight = 0x3F8001FF;
  s.Qw(Strip::P(0) + 2, weight, 0, 0, 1);
  s.Floats(524 + 3, 8, 16, 32, 0);  // bone 511's translation at qw 527
  ASSERT_TRUE(SkinnedLitStrip::RunSkinCb0(s.mem(), kBatch));
  const float w = BitsFloat(weight);
  EXPECT_EQ(s.F(Strip::P(0), 0), w * 8);
  EXPECT_EQ(s.F(Strip::P(0), 1), w * 16);
  EXPECT_EQ(s.F(Strip::P(0), 2), w * 32);
}

// Both routines end with the normal in the third quadword, where the weights were. They differ in
// its w lane: RunSkinCb0 sign-extends the 16-bit flags, 0x8001 to 0xFFFF8001, and RunSkin1040
// keeps them as they are.
TEST_F(SkinnedLitStripTest, SkinRoutinesDifferInNormalSignAndFlags) {
  for (bool cb0 : {true, false}) {
    Strip s;
    s.Header(4, -1.0f, 1.0f);
    s.Qw(Strip::P(0), 0, 0, 0, 0);                  // normal x: 0 scaled by -1 is -0
    s.Qw(Strip::P(0) + 1, 0, 0, Int(-3), Int(-7));  // normal y, z
    s.Qw(Strip::P(0) + 2, 0x3F800000, 0, 0, 0x00008001);
    s.Bone(0, kIdentity);
    if (cb0) {
      ASSERT_TRUE(SkinnedLitStrip::RunSkinCb0(s.mem(), kBatch));
    } else {
      ASSERT_TRUE(SkinnedLitStrip::RunScalePhase(s.mem(), kBatch, nullptr));
      ASSERT_TRUE(SkinnedLitStrip::RunSkin1040(s.mem(), kBatch, 0));
    }
    const char* label = cb0 ? "0x0cb0" : "0x1040";
    // Compared as words, because a float comparison treats 0 and -0 as equal and would hide the
    // difference.
    EXPECT_EQ(s.At(Strip::P(0) + 2, 0), cb0 ? 0u : 0x80000000u) << label;
    EXPECT_EQ(s.F(Strip::P(0) + 2, 1), -3.0f) << label;
    EXPECT_EQ(s.F(Strip::P(0) + 2, 2), -7.0f) << label;
    EXPECT_EQ(s.At(Strip::P(0) + 2, 3), cb0 ? 0xFFFF8001u : 0x00008001u) << label;
  }
}

// Vertex i closes the triangle of vertices i-2, i-1 and i. Only vertex 0, at x = 5, lies outside,
// so vertices 0, 1 and 2 are marked; vertex 3 closes a triangle of inside vertices and gets
// 0x7FFF, with bit 15 clear.
TEST_F(SkinnedLitStripTest, ClipMarkFlagsTrianglesTouchingAnOutsideVertex) {
  Strip s;
  s.Header(16);
  s.Floats(kConst + 89, 1, 0, 0, 0);
  s.Floats(kConst + 90, 0, 1, 0, 0);
  s.Floats(kConst + 91, 0, 0, 1, 0);
  s.Floats(kConst + 92, 0, 0, 0, 1);
  s.Floats(kConst + 93, 1, 1, 1, 1);
  const float xs[4] = {5.0f, 0.5f, 0.5f, -0.5f};
  for (uint32_t i = 0; i < 4; ++i) s.Floats(Strip::P(i), xs[i], 0, 0, 0);
  ASSERT_TRUE(SkinnedLitStrip::RunClipMark0B30(s.mem(), kBatch));
  const uint32_t expected[4] = {0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0x7FFF};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s.At(Strip::P(i) + 2, 3), expected[i]) << i;
}

// Three lit vertices: screen (16x + 100, 16y + 200, z + 300, w), light 0 along z with red 100,
// ambient (10, 1.75, 300), texture offset (0.25, 0.5).
Strip LitStrip(float w, float sign) {
  Strip s;
  s.Header(12);
  s.Qw(kBatch, 0x8003, 0x30024000, 0x512, 0);
  s.Floats(kConst + 78, 16, 0, 0, 0);
  s.Floats(kConst + 79, 0, 16, 0, 0);
  s.Floats(kConst + 80, 0, 0, 1, 0);
  // This row is added in full although the vertices' own w lane is 0, so the projected w is
  // exactly the w argument.
  s.Floats(kConst + 81, 100, 200, 300, w);
  s.Floats(kConst + 82, 0, 0, 0, 0);
  s.Floats(kConst + 83, 0, 0, 0, 0);
  s.Floats(kConst + 84, 1, 0, 0, 0);
  s.Floats(kConst + 85, 100, 0, 0, 0);
  s.Floats(kConst + 88, 10, 1.75f, 300, 0);
  // The texture offset belongs to the call entry, two quadwords after its start, not to the
  // constants block.
  s.Floats(kEntry + 2, 0.25f, 0.5f, 0, 0);
  const float normal_z[3] = {0.5f, -1.0f, 0.0f};
  const int32_t colour[3][4] = {{1, -2, 1, 128}, {1, 1, 1, 64}, {2, 2, 2, 300}};
  for (uint32_t i = 0; i < 3; ++i) {
    const float k = sign * float(i + 1);
    s.Floats(Strip::P(i), k, 2 * k, 3 * k, 0);
    s.Floats(Strip::P(i) + 1, 1.0f, 0.5f, 1.0f, 0);
    s.Floats(Strip::P(i) + 2, 0, 0, normal_z[i], 0);
    // The first two vertices carry the 0x8000 mark, which the lit body passes on to the w lane of
    // the output position.
    s.Word(Strip::P(i) + 2, 3, 0x8000 * (i < 2));
    s.Qw(Strip::P(i) + 3, Int(colour[i][0]), Int(colour[i][1]), Int(colour[i][2]),
         Int(colour[i][3]));
  }
  return s;
}

TEST_F(SkinnedLitStripTest, LitBodyWritesTheStripPacket) {
  // With w = 2, q is 0.5. Vertex 0 is at (1, 2, 3), so x = (16 + 100) * 0.5 = 58, y = (32 + 200) *
  // 0.5 = 116 and z = (3 + 300) * 0.5 = 151.5, stored as 151.
  Strip s = LitStrip(2.0f, 1.0f);
  ASSERT_TRUE(SkinnedLitStrip::RunSkinnedLitBody(s.mem(), kEntry, kBatch).first);
  EXPECT_EQ(s.At(kOut, 0), 0x8003u) << "the tag copied";
  struct Expect {
    uint32_t rgba[4];
    uint32_t xyz[3];
  } expected[3] = {
      {{60, Int(-3), 255, 128}, {58, 116, 151}},   // lit red 10 + 50; -3.5 truncated; 300 -> 255
      {{10, 1, 255, 64}, {66, 132, 153}},          // a light from behind adds nothing
      {{20, 3, 255, 255}, {74, 148, 154}},         // alpha 300 -> 255
  };
  for (uint32_t k = 0; k < 3; ++k) {
    // One tag quadword comes first, then three per vertex: texture, colour, position.
    const uint32_t o = kOut + 1 + 3 * k;
    // The offset is added before the multiply by q: (1.0 + 0.25) * 0.5 = 0.625 and (0.5 + 0.5) *
    // 0.5 = 0.5.
    EXPECT_EQ(s.F(o, 0), 0.625f) << k;
    EXPECT_EQ(s.F(o, 1), 0.5f) << k;
    EXPECT_EQ(s.F(o, 2), 0.5f) << k;
    // Light plus ambient is multiplied by the vertex colour, then capped at 255 with no lower cap:
    // green 1.75 * -2 = -3.5 is stored as the signed word -3.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(s.At(o + 1, j), expected[k].rgba[j]) << k << " " << j;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(s.At(o + 2, j), expected[k].xyz[j]) << k << " " << j;
    EXPECT_EQ(s.At(o + 2, 3), k < 2 ? 0x8000u : 0u) << k;
  }
}

TEST_F(SkinnedLitStripTest, LitBodyWithZeroWSaturates) {
  // The positions are negative so that their products with the zero w lanes are -0. Positive ones
  // would give +0, and +0 plus -0 is +0, which would lose the sign under test.
  Strip s = LitStrip(-0.0f, -1.0f);
  ASSERT_TRUE(SkinnedLitStrip::RunSkinnedLitBody(s.mem(), kEntry, kBatch).first);
  EXPECT_EQ(s.F(kOut + 1, 2), -3.4028235e38f) << "q is the largest float of w's sign";
  EXPECT_EQ(s.At(kOut + 3, 0), 0x80000000u) << "X saturates";
}

TEST_F(SkinnedLitStripTest, LitBodyRefusesShortStrips) {
  for (uint32_t count : {4u, 8u, 10u}) {
    Strip s = LitStrip(2.0f, 1.0f);
    s.Word(kBatch + 1, 0, count);
    // Counts 4 and 8 give fewer than the three vertices a triangle needs, and 10 is not a multiple
    // of 4. The pattern at the output base makes even a rewritten tag show up in the comparison.
    s.Qw(kOut, 0xAA, 0xBB, 0xCC, 0xDD);
    const std::vector<uint8_t> before = s.bytes();
    EXPECT_FALSE(SkinnedLitStrip::RunSkinnedLitBody(s.mem(), kEntry, kBatch).first) << count;
    EXPECT_EQ(s.bytes(), before) << count;
  }
}

// Each phase's x86-64-v3 form against its baseline form (orvo::forms): the same answer and the
// same memory, byte for byte, over random images whose words mix ordinary floats with the values
// where the console's float rule bites (zeros, denormals, the largest values, infinities, NaNs).
TEST_F(SkinnedLitStripTest, BothProcessorFormsGiveTheSameBits) {
  // The seed is fixed, so a failing round can be run again.
  std::mt19937 rng(112);
  const uint32_t edges[] = {0, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0xFF7FFFFF,
                            0x7F800000, 0xFF800000, 0x7FC00000, 0x3F800000, 0x3F800004};
  for (int round = 0; round < 40; ++round) {
    Strip image;
    // Filling starts at the batch, which keeps the pointers in qw 1 and qw 3 intact.
    for (uint32_t q = kBatch; q < kVu1DataBytes / 16; ++q) {
      for (int lane = 0; lane < 4; ++lane) {
        // Exponents 100 to 155 around the bias of 127 give magnitudes from 2^-27 to just under
        // 2^29; about one word in six is an edge value instead.
        const uint32_t sign = (rng() & 1) << 31, exponent = 100 + rng() % 56;
        image.Word(q, lane, rng() % 6 == 0 ? edges[rng() % std::size(edges)]
                                           : sign | exponent << 23 | (rng() & 0x7FFFFF));
      }
    }
    // Written after the random fill, since a random count would mostly be refused. It yields 1 to
    // 60 vertices; below three, the lit body must refuse in both forms.
    image.Header(4 * (1 + rng() % 60), 0.5f + float(rng() % 4), 1.0f / float(1 + rng() % 8));
    image.Qw(kBatch, 0x8003, 0x30024000, 0x512, 0);
    const uint32_t pw = rng() % 2;
    for (int phase = 0; phase < 5; ++phase) {
      std::vector<uint8_t> after[2];
      bool ok[2];
      uint32_t carry[2] = {};
      for (int form = 0; form < 2; ++form) {
        orvo::forms::ScopedChoice choice(form == 0 ? orvo::forms::Choice::kBaseline
                                                   : orvo::forms::Choice::kWidest);
        // Each form and each phase starts from a fresh copy of the same image, so phases are
        // compared singly and not as a chain.
        Strip s = image;
        switch (phase) {
          case 0: ok[form] = SkinnedLitStrip::RunScalePhase(s.mem(), kBatch, &carry[form]); break;
          case 1: ok[form] = SkinnedLitStrip::RunSkinCb0(s.mem(), kBatch); break;
          case 2: ok[form] = SkinnedLitStrip::RunSkin1040(s.mem(), kBatch, pw); break;
          case 3: ok[form] = SkinnedLitStrip::RunClipMark0B30(s.mem(), kBatch); break;
          case 4: ok[form] = SkinnedLitStrip::RunSkinnedLitBody(s.mem(), kEntry, kBatch).first;
        }
        after[form] = s.bytes();
      }
      EXPECT_EQ(ok[1], ok[0]) << "round " << round << " phase " << phase;
      EXPECT_EQ(carry[1], carry[0]) << "round " << round << " phase " << phase;
      // Wrapped in EXPECT_TRUE so that a mismatch prints the round and phase, not the contents of
      // both images.
      EXPECT_TRUE(after[1] == after[0]) << "round " << round << " phase " << phase;
    }
  }
}

// The whole program from entry 0: skin, lit call, end.
Strip CallList(uint32_t second_routine) {
  Strip s = LitStrip(2.0f, 1.0f);
  // Turns the lit vertices back into raw skinning input: integer zeros, with weight 1.0 on bone 0
  // and none on the others. The flags in lane 3 and the colours stay.
  for (uint32_t i = 0; i < 3; ++i) {
    s.Qw(Strip::P(i), 0, 0, 0, 0);
    s.Qw(Strip::P(i) + 1, 0, 0, 0, 0);
    s.Word(Strip::P(i) + 2, 0, 0x3F800000);
    s.Word(Strip::P(i) + 2, 1, 0);
    s.Word(Strip::P(i) + 2, 2, 0);
  }
  s.Bone(0, kIdentity);
  // In a call entry x is the routine's address and z the quadword of the next entry. The chain
  // here is 400, 401, 405; the lit entry's own data fills the quadwords between 401 and 405.
  s.Qw(kConst, SkinnedLitStrip::kSkinCb0, 0, kEntry, 0);
  s.Qw(kEntry, second_routine, 0, kEntry + 4, 0);
  s.Qw(kEntry + 3, 0x8000, 0x10000000, 14, 0);  // the packet kicked before the strip
  s.Qw(kEntry + 4, SkinnedLitStrip::kEnd, 0, 0, 0);
  return s;
}

Vu1HleInput InputOf(Strip& s, uint32_t pc, const VUregs* regs) {
  Vu1HleInput in;
  // Points into s without copying, so s must outlive the input.
  in.dataMemory = s.mem();
  in.startPc = pc;
  in.itop = kBatch;
  in.initialRegs = regs;
  return in;
}

TEST_F(SkinnedLitStripTest, RunWalksTheCallList) {
  Strip s = CallList(SkinnedLitStrip::kLitBody);
  Vu1HleOutput out;
  ASSERT_TRUE(SkinnedLitStrip::Run(InputOf(s, 0, nullptr), out));
  ASSERT_EQ(out.kicks.size(), 2u);
  EXPECT_EQ(out.kicks[0].size(), 16u);
  // One tag quadword plus three vertices of three quadwords, 160 bytes.
  EXPECT_EQ(out.kicks[1].size(), 16u + 3 * 3 * 16) << "the strip at the old output base";
  std::vector<uint8_t> image = s.bytes();
  // Run reports its memory changes in out instead of writing them, unlike the single phases, so
  // they are applied to a copy before checking.
  ApplyDataWrites(out, image.data());
  EXPECT_EQ(LoadWord(image.data(), 9, 0), 1u);
  EXPECT_EQ(LoadWord(image.data(), 1, 3), kOut) << "qw 1 rotated";
  EXPECT_EQ(s.At(9, 0), 0u) << "the caller's image is not written";
}

// Entry 0x90 needs the caller's registers, while 0 and 0x12A0 run without them. A list can also be
// refused for a routine that is unknown or whose program is not loaded.
TEST_F(SkinnedLitStripTest, RunDeclinesWhatItCannotRun) {
  VUregs regs{};
  struct Case {
    const char* label;
    uint32_t pc, routine;
    const VUregs* regs;
    bool ok;
  } cases[] = {
      {"unknown routine", 0, 0x155, nullptr, false},
      {"environment body not loaded", 0, SkinnedLitStrip::kEnvBody, nullptr, false},
      {"idle entry without registers", 0x90, SkinnedLitStrip::kLitBody, nullptr, false},
      {"idle entry", 0x90, SkinnedLitStrip::kLitBody, &regs, true},
      {"scale entry", 0x12A0, SkinnedLitStrip::kLitBody, nullptr, true},
      {"unknown entry", 0x1234, SkinnedLitStrip::kLitBody, &regs, false},
  };
  for (const Case& c : cases) {
    Strip s = CallList(c.routine);
    Vu1HleOutput out;
    EXPECT_EQ(SkinnedLitStrip::Run(InputOf(s, c.pc, c.regs), out), c.ok) << c.label;
    if (c.pc == 0x90 && c.ok) {
      EXPECT_EQ(out.regs.tpc, 0xA0u);
    }
  }
  Strip self = CallList(SkinnedLitStrip::kLitBody);
  // Followed literally, this link would never reach the end entry, so Run has to detect it and
  // return false.
  self.Word(kEntry, 2, kEntry);
  Vu1HleOutput out;
  EXPECT_FALSE(SkinnedLitStrip::Run(InputOf(self, 0, nullptr), out)) << "an entry naming itself";
}

TEST_F(SkinnedLitStripTest, EnvironmentBodyRunsWhenItsProgramIsLoaded) {
  Strip s = CallList(SkinnedLitStrip::kEnvBody);
  // Each pair is a load address and a program kind. This one entry is what separates this run from
  // the environment case that RunDeclinesWhatItCannotRun expects to fail.
  Vu1LoadedPrograms::Map map{{{0x1AA0, 8}}};
  Vu1HleInput in = InputOf(s, 0, nullptr);
  in.loadedPrograms = &map;
  Vu1HleOutput out;
  ASSERT_TRUE(SkinnedLitStrip::Run(in, out));
  ASSERT_EQ(out.kicks.size(), 2u);
  EXPECT_EQ(out.kicks[1].size(), 16u + 3 * 3 * 16);
  std::vector<uint8_t> image = s.bytes();
  ApplyDataWrites(out, image.data());
  for (uint32_t k = 0; k < 3; ++k) {
    const float sq = BitsFloat(LoadWord(image.data(), kOut + 1 + 3 * k, 0));
    EXPECT_GE(sq, 0.0f) << k;
    EXPECT_EQ(LoadWord(image.data(), kOut + 1 + 3 * k, 2), Bits(0.5f)) << k;
  }
}

// ---- displacement ---------------------------------------------------------------------------

constexpr uint32_t kScale = 300;

Strip Displacement(uint32_t count) {
  Strip s;
  // qw 7 is a ring whose x lane names the displacement data in use: a scale quadword, then one
  // integer displacement per vertex.
  s.Qw(7, kScale, 11, 22, 33);
  s.Floats(kScale, 1, 2, 4, 0.5f);
  s.Qw(kScale + 1, 2, 3, 4, 9);
  s.Qw(kBatch + 1, count, 0, 0, 0);
  s.Floats(kBatch + 2, 0.5f, 2.0f, 0, 0);
  s.Qw(Strip::P(0), 10, 20, 30, 40);
  s.Qw(Strip::P(0) + 1, 1, 2, 3, 4);
  s.Qw(Strip::P(1), 50, 60, 70, 80);
  return s;
}

TEST_F(SkinnedLitStripTest, DisplacementMovesOneVertexPerFourWords) {
  Strip s = Displacement(4);
  VUregs regs{};
  Vu1HleOutput out;
  ASSERT_TRUE(DisplacePrefix::RunDisplaceInt(InputOf(s, DisplacePrefix::kIntEntry, &regs), out));
  std::vector<uint8_t> image = s.bytes();
  ApplyDataWrites(out, image.data());
  const auto f = [&](uint32_t q, int lane) { return BitsFloat(LoadWord(image.data(), q, lane)); };
  // The position is scaled by 0.5 and the displacement added as integer * scale lane * 0.5: x = 5
  // + 1, y = 10 + 3, z = 15 + 8. The w lane is scaled but not displaced, 40 * 0.5 = 20.
  EXPECT_EQ(f(Strip::P(0), 0), 6.0f);
  EXPECT_EQ(f(Strip::P(0), 1), 13.0f);
  EXPECT_EQ(f(Strip::P(0), 2), 23.0f);
  EXPECT_EQ(f(Strip::P(0), 3), 20.0f);
  EXPECT_EQ(f(Strip::P(0) + 1, 3), 8.0f);
  EXPECT_EQ(LoadWord(image.data(), Strip::P(1), 0), 50u) << "the next vertex is not reached";
  EXPECT_EQ(LoadWord(image.data(), 7, 0), 11u) << "the ring turns";
  EXPECT_EQ(LoadWord(image.data(), 7, 3), kScale);
  EXPECT_EQ(out.regs.tpc, DisplacePrefix::kIntStop);
  // Both registers end one past the data used: the vertex after the last, and the quadword after
  // the single displacement.
  EXPECT_EQ(out.regs.VI[9], Strip::P(1));
  EXPECT_EQ(out.regs.VI[12], kScale + 2);
}

TEST_F(SkinnedLitStripTest, FloatDisplacementAddsToFloatPositions) {
  Strip s = Displacement(4);
  s.Floats(Strip::P(0), 1.5f, 2.5f, 3.5f, 7.0f);
  VUregs regs{};
  regs.VI[13] = kBatch;
  Vu1HleOutput out;
  ASSERT_TRUE(DisplacePrefix::RunDisplaceFloat(InputOf(s, DisplacePrefix::kFloatEntry, &regs), out));
  std::vector<uint8_t> image = s.bytes();
  ApplyDataWrites(out, image.data());
  const auto f = [&](uint32_t q, int lane) { return BitsFloat(LoadWord(image.data(), q, lane)); };
  // The same displacements 1, 3 and 8 are added, but a float position is not scaled first: 1.5 + 1
  // = 2.5. The w lane passes through.
  EXPECT_EQ(f(Strip::P(0), 0), 2.5f);
  EXPECT_EQ(f(Strip::P(0), 1), 5.5f);
  EXPECT_EQ(f(Strip::P(0), 2), 11.5f);
  EXPECT_EQ(f(Strip::P(0), 3), 7.0f);
  EXPECT_EQ(out.regs.tpc, DisplacePrefix::kFloatStop);
}

TEST_F(SkinnedLitStripTest, DisplacementRefusesBadCounts) {
  // 0x10000 is refused like 0, as its low 16 bits are zero, and 6 is not a multiple of 4.
  for (uint32_t count : {0x10000u, 0u, 6u}) {
    Strip s = Displacement(count);
    VUregs regs{};
    Vu1HleOutput out;
    EXPECT_FALSE(DisplacePrefix::RunDisplaceInt(InputOf(s, DisplacePrefix::kIntEntry, &regs), out))
        << count;
  }
  Strip s = Displacement(4);
  Vu1HleOutput out;
  EXPECT_FALSE(DisplacePrefix::RunDisplaceInt(InputOf(s, DisplacePrefix::kIntEntry, nullptr), out))
      << "no registers";
}

// ---- loaded programs ------------------------------------------------------------------------

TEST(Vu1LoadedProgramsTest, LooksUpTheFirstValidEntry) {
  Vu1LoadedPrograms::Map map{{{0x1AA0, 23}, {0x1AA0, 8}, {0x1AA0, 3}, {0x0200, 1}}};
  Vu1HleInput in;
  EXPECT_EQ(Vu1LoadedPrograms::At(in, 0x1AA0), Vu1LoadedPrograms::kNone) << "no map";
  in.loadedPrograms = &map;
  EXPECT_EQ(Vu1LoadedPrograms::At(in, 0x1AA0), 8) << "kind 23 skipped, the first valid wins";
  EXPECT_EQ(Vu1LoadedPrograms::At(in, 0x0200), 1);
  EXPECT_EQ(Vu1LoadedPrograms::At(in, 0x0300), Vu1LoadedPrograms::kNone);
  // Kind 22 is the last one with a size; 23 has none, which is why the lookup above passes over
  // it.
  EXPECT_EQ(Vu1LoadedPrograms::SizeBytes(22), 800u);
  EXPECT_EQ(Vu1LoadedPrograms::SizeBytes(23), 0u);
  EXPECT_STREQ(Vu1LoadedPrograms::Table()[8].name, "shader_type_0f");
}

}  // namespace
}  // namespace title
