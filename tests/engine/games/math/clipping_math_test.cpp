// Box clipping: the corner outcodes with their OR and AND, and the processor-state form against a
// guest memory.
#include "engine/games/slus_20000_zorbi_velkorn/math/clipping_math.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/buffer_memory.h"

namespace title {
namespace {

using CL = ClippingMath;
const Vec4 kOnes{1, 1, 1, 1};

Mat4 Identity() { return MathLibrary::EvaluateIdentity(); }

TEST(ClippingMath, OutcodesOfBoxes) {
  struct Case {
    const char* label;
    CL::Box box;
    Vec4 scale;
    uint32_t any, all;
  } cases[] = {
      // Carried with w = 1: the clip volume is |x|, |y|, |z| <= 1.
      {"all corners beyond +x", {{2, 0, 0, 0}, {3, 0.5f, 0.5f, 0}}, kOnes, 0x041, 0x041},
      {"straddling +x", {{0, 0, 0, 0}, {3, 0.5f, 0.5f, 0}}, kOnes, 0x041, 0},
      {"on the +x face", {{1, 0, 0, 0}, {1, 0.5f, 0.5f, 0}}, kOnes, 0, 0},
      {"eight identical inside corners", {{0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}}, kOnes, 0, 0},
      {"scaled past -y only", {{0, -0.9f, 0, 0}, {0, -0.8f, 0, 0}}, {1, 2, 1, 1}, 0x008, 0x008},
      {"an infinite corner is the largest float",
       {{0, 0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0, 0}}, kOnes, 0x041, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CL::Result r = CL::ClipBox(c.box, Identity(), c.scale, std::nullopt, 1.0f);
    EXPECT_EQ(r.any, c.any);
    EXPECT_EQ(r.all, c.all);
    uint32_t any = 0, all = 0xFFF;
    for (uint32_t code : r.codes) {
      any |= code;
      all &= code;
      // With a scale of ones the scaled half repeats the carried half.
      if (c.scale == kOnes) {
        EXPECT_EQ(code & 0x3F, code >> 6);
      }
    }
    EXPECT_EQ(any, r.any);
    EXPECT_EQ(all, r.all);
  }
  const CL::Result inf = CL::ClipBox({{0, 0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0, 0}},
                                     Identity(), kOnes, std::nullopt, 1.0f);
  EXPECT_EQ(inf.carried[1][0], 3.4028235e38f);
}

TEST(ClippingMath, AModelMatrixComesFirst) {
  Mat4 model = Identity();
  model[3] = {5, 0, 0, 1};  // moves the box out past +x
  Mat4 view = Identity();
  view[0][0] = 0.1f;  // and the view shrinks x back inside
  const CL::Box box{{-1, -1, -1, 0}, {1, 1, 1, 0}};
  EXPECT_EQ(CL::ClipBox(box, view, kOnes, model, 1.0f).any, 0u);
  EXPECT_EQ(CL::ClipBox(box, Identity(), kOnes, model, 1.0f).all, 0x041u);
  const CL::Corners corners = CL::BoxCorners({{0, 1, 2, 3}, {10, 11, 12, 13}});
  EXPECT_EQ(corners[5], (Vec4{0, 11, 12, 13}));
  EXPECT_EQ(corners[7], (Vec4{10, 11, 2, 13}));
}

TEST(ClippingMath, TheProcessorStateForm) {
  BufferMemory mem(0x400);
  ClippingMath clipping(mem);
  orvo::ee::EmotionEngineState s;
  // The view record (identity and a scale of ones) at 0x100, the box at 0x200, out at 0x300.
  mem.PutFloats(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1});
  mem.PutFloats(0x200, {2, 0, 0, 0, 3, 0.5f, 0.5f, 0});
  s.SetLow(4, 0x100);
  s.SetLow(5, 0x200);
  s.SetLow(6, 0x300);
  s.clip_flags = 0xABC;
  EXPECT_FALSE(clipping.Invoke(0x201500, s));
  ASSERT_TRUE(clipping.Invoke(0x20157C, s));
  EXPECT_EQ(mem.Read32(0x300), s.Low(9));  // the OR of the flag words, then their AND
  EXPECT_EQ(mem.Read32(0x304), s.Low(10));
  EXPECT_EQ(s.Low(9) & 0xFFF, 0x041u);   // the newest code is the flag's low twelve bits
  EXPECT_EQ(s.clip_flags, s.Low(8));
  EXPECT_EQ(s.vf[9], (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(s.vf[2], (Vec4{3, 0.5f, 0.5f, 1}));  // corner 1 carried, w from VF0
  // The flag keeps the codes of the last corners in twelve-bit steps.
  EXPECT_EQ(s.clip_flags, 0x41041041u);
  // An unreadable box changes nothing.
  const auto before = s;
  s.SetLow(5, 0x3F0);
  EXPECT_FALSE(clipping.Invoke(0x20157C, s));
  s.SetLow(5, 0x200);
  EXPECT_EQ(s.vf, before.vf);
  EXPECT_FALSE(clipping.Range(0x3F0, 0));
  EXPECT_FALSE(clipping.Range(0xFFFFFFF0u, 0x20));
  EXPECT_TRUE(clipping.Range(0x3F8, 8));
  uint8_t bytes[8];
  EXPECT_TRUE((GuestSpan<orvo::ipu::GuestMemory>::Read(mem, 0x1F8, bytes, 8)));
  EXPECT_FALSE((GuestSpan<orvo::ipu::GuestMemory>::Read(mem, 0x3F8, bytes, 16)));
  EXPECT_EQ(CL::Entries()[0].address, 0x2014D8u);
}

}  // namespace
}  // namespace title
