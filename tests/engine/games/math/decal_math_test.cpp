// Decal ageing over hand-made view images: the key and weight from the age (keys before the
// table, the wrap at the image's end), the plain and transformed places, the fixed-point corners
// and their saturation, and the sign rules of the plane code.
#include "engine/games/slus_20000_zorbi_velkorn/math/decal_math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title {
namespace {

class View {
 public:
  View() : image_(256 * 4, 0.0f) {}
  void Set(uint32_t q, float x, float y, float z, float w) {
    float* p = &image_[(q & 255) * 4];
    p[0] = x, p[1] = y, p[2] = z, p[3] = w;
  }
  void Lane(uint32_t q, int lane, float v) { image_[(q & 255) * 4 + lane] = v; }
  // A type table at `program`: colour key j = (10 + j, 20 + j, 30 + j, 40 + j) in every lane,
  // then the rate in lane w of program + 5 and size key j = lanes x and z of program + 4 + j.
  void Table(uint32_t program, float rate) {
    for (uint32_t j = 0; j < 8; ++j) {
      const float f = float(j);
      Set(program + j, 10 + f, 20 + f, 30 + f, 40 + f);
    }
    Lane(program + 5, 3, rate);
  }
  const float* data() const { return image_.data(); }

 private:
  std::vector<float> image_;
};

DecalMath::Decal MakeDecal(float life, uint32_t program) {
  DecalMath::Decal d{};
  d.place[0] = 1.0f;
  d.place[1] = 2.0f;
  d.place[2] = 3.0f;
  d.place[3] = life;
  d.axis1[0] = 32768;  // 1.0
  d.axis2[2] = 32768;
  d.program = program;
  return d;
}

TEST(DecalAgeing, TheAgePicksTheKeys) {
  struct Case {
    const char* label;
    float life, rate;
    uint32_t program;
    int32_t red;  // the colour's first lane
  } cases[] = {
      {"life 0: key 3", 0.0f, 1.0f, 16, 13},
      {"life x rate 1: key 0", 0.5f, 2.0f, 16, 10},
      // s = -1.5: key -1 (program - 1 holds 100) blended toward key 0 with f = -0.5.
      {"past the table: keys before it", 1.5f, 1.0f, 16, 145},
      {"program 253: key 3 is quadword 0", 0.0f, 1.0f, 253, 7},
  };
  for (const Case& c : cases) {
    View view;
    view.Table(c.program, c.rate);
    view.Set(c.program - 1, 100, 0, 0, 0);
    if (c.program == 253) view.Set(0, 7, 0, 0, 0), view.Lane(253 + 5, 3, c.rate);
    bool taken = true;
    const DecalMath::AgeResult r = DecalMath::Age(view.data(), DecalMath::kPlainMode,
                                                  MakeDecal(c.life, c.program), true, &taken);
    EXPECT_EQ(r.w1[0], c.red) << c.label;
    EXPECT_FALSE(taken) << c.label;
  }
}

TEST(DecalAgeing, PlainAndTransformedPlaces) {
  View view;
  view.Table(16, 1.0f);
  view.Set(8, 1, 0, 0, 0);
  view.Set(9, 0, 1, 0, 0);
  view.Set(10, 0, 0, 1, 0);
  view.Set(11, 10, 20, 30, 0);
  DecalMath::Decal d = MakeDecal(0.0f, 16);
  d.place[0] = BitsFloat(0x7F800000);  // the plain form copies the place unclamped
  const DecalMath::AgeResult plain = DecalMath::Age(view.data(), DecalMath::kPlainMode, d, false, nullptr);
  EXPECT_EQ(FloatBits(plain.w0[0]), 0x7F800000u);
  EXPECT_EQ(plain.w0[3], 1.0f);
  d.place[0] = 1.0f;
  const DecalMath::AgeResult moved = DecalMath::Age(view.data(), DecalMath::kTransformedMode, d, false, nullptr);
  EXPECT_EQ(moved.w0[0], 11.0f);
  EXPECT_EQ(moved.w0[1], 22.0f);
  EXPECT_EQ(moved.w0[2], 33.0f);
  // Size key 3 (quadword 23): x = 17, z = 37; the radius is |(8.5, 18.5)|.
  EXPECT_NEAR(moved.w0[3], 20.359272f, 1e-4f);
}

TEST(DecalAgeing, CornersInTwelveFractionBits) {
  View view;
  view.Table(16, 1.0f);
  const DecalMath::AgeResult r = DecalMath::Age(view.data(), DecalMath::kPlainMode, MakeDecal(0.0f, 16), false, nullptr);
  // A1 = (17, 0, 0, 0), A2 = (0, 0, 37, 0): corner A = -A1/2 + A2/2, corner B = A1/2 + A2/2.
  EXPECT_EQ(r.w2[0], -8 * 4096 - 2048);
  EXPECT_EQ(r.w2[2], 18 * 4096 + 2048);
  EXPECT_EQ(r.w3[0], 8 * 4096 + 2048);
  EXPECT_EQ(r.w3[2], 18 * 4096 + 2048);
  EXPECT_EQ(r.w3[3], 0);
  EXPECT_EQ(DecalMath::Ftoi(3e9f, 1.0f), INT32_MAX);
  EXPECT_EQ(DecalMath::Ftoi(-1e6f, 4096.0f), INT32_MIN);
  EXPECT_EQ(DecalMath::Ftoi(-2.75f, 1.0f), -2);
}

TEST(DecalAgeing, PlaneCodeSignRules) {
  struct Case {
    const char* label;
    float constant;
    uint32_t code;
  } cases[] = {
      {"value +0 on the plane: no bit", 0.0f, 0x00},
      {"value -0 on the plane: below", -0.0f, 0x80},
      {"value below the radius", -1.0f, 0x80},
      {"value above", 1.0f, 0x00},
  };
  for (const Case& c : cases) {
    View view;
    // Zero sizes (radius +0); plane x of group A: components -0, the constant as given.
    view.Lane(16 + 5, 3, 1.0f);
    for (uint32_t q = 0; q < 3; ++q) view.Lane(q, 0, -0.0f);
    view.Lane(3, 0, c.constant);
    DecalMath::Decal d = MakeDecal(0.0f, 16);
    d.place[0] = d.place[1] = d.place[2] = 0.0f;
    const DecalMath::AgeResult r = DecalMath::Age(view.data(), DecalMath::kPlainMode, d, false, nullptr);
    EXPECT_EQ(uint32_t(r.w2[3]), c.code) << c.label;
  }
}

}  // namespace
}  // namespace title
