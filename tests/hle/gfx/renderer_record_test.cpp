// The renderer record and the routines the model draws share: the eye in a model's frame, the
// world matrix recovered from a screen matrix, the upright test, the draw ordinals, the rigid
// tag and the picture's camera.
#include "hle/gfx/renderer_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/guest_map.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/gfx.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using M = std::array<float, 16>;

// The diagonal of a 4x4 matrix stored row after row is every fifth element: 0, 5, 10 and 15.
M Identity() {
  M m{};
  for (int i = 0; i < 4; ++i) m[5 * i] = 1;
  return m;
}

// The offset sits in the last row, elements 12 to 14. Points are therefore rows multiplied from
// the left, and a chain reads world, view, camera to screen.
M Translation(float x, float y, float z) {
  M m = Identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// Scale s, then a turn of `degrees` about axis 0 (x), 1 (y) or 2 (z).
M Turn(int axis, float degrees, float s = 1) {
  const double a = degrees * M_PI / 180.0;
  const float c = float(std::cos(a)) * s, n = float(std::sin(a)) * s;
  M m = Identity();
  // The two axes that turn, in cyclic order: axis 1 gives i = 2 and j = 0, so the cosine lands in
  // elements 10 and 0 and the sine in 8 and, negated, in 2.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  // This comes before the cosines, which overwrite two of the three elements; the turning axis
  // itself keeps the plain scale.
  for (int k = 0; k < 3; ++k) m[5 * k] = s;
  m[4 * i + i] = c;
  m[4 * i + j] = n;
  m[4 * j + i] = -n;
  m[4 * j + j] = c;
  return m;
}

// Puts a renderer record at a fixed guest address and lets each test choose whether the current
// render view points at it. The rows and ordinals belong to the process, so they are emptied
// before and after every test.
class RendererRecords : public FrameFixture {
 protected:
  static constexpr uint32_t kRecord = 0x100000;
  void SetUp() override {
    FrameFixture::SetUp();
    ResetDrawOrdinals();
    State().rows.Clear();
  }
  // The draw tag stays in force until cleared, so it must go here or it would mark the draws of a
  // later test.
  void TearDown() override {
    State().rows.ClearDrawTag();
    State().rows.Clear();
    ResetDrawOrdinals();
    FrameFixture::TearDown();
  }
  // Stores a guest address, not a host pointer; 0 stands for no record.
  void Point(uint32_t record) { std::memcpy(At(guest::kCurrentRenderView), &record, 4); }
  void PutMatrix(uint32_t offset, const M& m) { std::memcpy(At(kRecord + offset), m.data(), 64); }
  void Camera(const M& view, const M& c2s, uint32_t link = 0x4440) {
    Point(kRecord);
    PutMatrix(kRendererView, view);
    PutMatrix(kRendererCameraToScreen, c2s);
    std::memcpy(At(kRecord + kRendererCameraLink), &link, 4);
  }
};

// The eye is the point that the view takes to the origin, carried back through the world matrix.
// For the moved and scaled model: ((1 - 1) / 2, 2 / 2, 3 / 2) = (0, 1, 1.5).
TEST_F(RendererRecords, EyeInTheModelFrame) {
  struct Case {
    const char* label;
    M world, view;
    bool valid;
    float x, y, z;
  } cases[] = {
      {"camera at (1, 2, 3), model at the origin", Identity(), Translation(-1, -2, -3), true, 1, 2,
       3},
      {"model moved by (1, 0, 0), scaled 2", [] {
         M w = Turn(0, 0, 2);
         w[12] = 1;
         return w;
       }(),
       Translation(-1, -2, -3), true, 0, 1, 1.5f},
      {"camera turned a quarter about y", Identity(), [] {
         M v = Turn(1, 90);
         v[12] = 0;
         // The first row of this turn is (0, 0, -1), so a world x of -4 becomes a camera z of 4,
         // which this offset brings to 0.
         v[14] = -4;  // the eye sits 4 along the camera's own -z axis, turned back to world
         return v;
       }(),
       true, -4, 0, 0},
      {"a zero world row", [] {
         M w = Identity();
         // A row of zeros flattens the model along one axis, so there is no way back from world to
         // model.
         w[4] = w[5] = w[6] = 0;
         return w;
       }(),
       Translation(-1, -2, -3), false, 0, 0, 0},
      {"a singular view", Identity(), M{}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Eye eye = EyeIn(c.world.data(), c.view.data());
    EXPECT_EQ(eye.valid, c.valid) << c.label;
    // An invalid eye has no position to compare.
    if (!c.valid) continue;
    EXPECT_NEAR(eye.position[0], c.x, 1e-5) << c.label;
    EXPECT_NEAR(eye.position[1], c.y, 1e-5) << c.label;
    EXPECT_NEAR(eye.position[2], c.z, 1e-5) << c.label;
    EXPECT_EQ(eye.position[3], 1.0f) << c.label;
  }
}

// Any uniform scale passes, but the up axis must keep its direction and its sign. The zero matrix
// has rows of equal length too and must still be refused, as must a NaN, for which ordinary
// comparisons come out false.
TEST(Upright, UniformScalesAndTurnsAboutUp) {
  M tilted = Identity();
  // Element 4 is the x part of the up row: a lean of one hundredth is already too much.
  tilted[4] = 1e-2f;  // up axis leaning a little
  M squashed = Identity();
  // One percent of extra scale on a single axis is already not uniform.
  squashed[10] = 1.01f;
  struct Case {
    const char* label;
    M m;
    bool upright;
  } cases[] = {
      {"identity", Identity(), true},
      {"scaled 2, turned 30 degrees about up", Turn(1, 30, 2), true},
      {"turned 90 degrees about x", Turn(0, 90), false},
      {"turned 90 degrees about z", Turn(2, 90), false},
      {"upside down", Turn(0, 180), false},
      {"scale (1, 1, 1.01)", squashed, false},
      {"up axis leaning", tilted, false},
      {"all zero", M{}, false},
      {"NaN", [] {
         M m = Identity();
         m[0] = std::numeric_limits<float>::quiet_NaN();
         return m;
       }(),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Upright(c.m.data()), c.upright) << c.label;
}

// The bad value goes into the last element, so a loop that ended early would miss it.
TEST(Finite, EveryElement) {
  M m = Identity();
  EXPECT_TRUE(Finite(m.data()));
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    m[15] = bad;
    EXPECT_FALSE(Finite(m.data()));
  }
}

TEST_F(RendererRecords, OrdinalsCountPerBaseAndPicture) {
  // The widening comes before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t r = uint64_t(0x123450) << 32, other = uint64_t(0x9990) << 32;
  EXPECT_EQ(OrdinalId(r), r);
  EXPECT_EQ(OrdinalId(other), other);
  // The call for the other base in between must not advance this one's count: this is repeat 1,
  // not 2.
  EXPECT_EQ(OrdinalId(r), r ^ 0xD6E8FEB86659FD93ull);
  // Doubling the constant overflows 64 bits; unsigned arithmetic wraps, so the value is still well
  // defined.
  EXPECT_EQ(OrdinalId(r), r ^ (2 * 0xD6E8FEB86659FD93ull));
  ResetDrawOrdinals();
  EXPECT_EQ(OrdinalId(r), r) << "the next picture starts again";
  EXPECT_NE(RigidSubKey(0x123450), 0u);
  EXPECT_EQ(RigidSubKey(0), 1u) << "a zero product gives 1";
}

TEST_F(RendererRecords, TheCameraNeedsARecordAndFiniteMatrices) {
  orvo::orve::InterpCamera camera;
  // A marker value: it must survive all three refused calls below.
  uint32_t word = 77;
  Point(0);
  EXPECT_FALSE(CurrentCamera(&camera, &word));
  EXPECT_EQ(RendererRecord(), nullptr);
  // The address itself lies inside memory, but the 100 bytes left cannot hold two matrices of 64
  // bytes each, so checking the start alone is not enough.
  Point(uint32_t(MainMemory::kSize - 100));
  EXPECT_FALSE(CurrentCamera(&camera, &word)) << "a record past the end of memory";
  M nan = Identity();
  nan[3] = std::numeric_limits<float>::quiet_NaN();
  Camera(nan, Identity());
  EXPECT_FALSE(CurrentCamera(&camera, &word));
  EXPECT_FALSE(camera.valid);
  EXPECT_EQ(word, 77u) << "nothing written";
  // The two matrices differ, so a view and a projection stored the wrong way round would show.
  Camera(Translation(1, 2, 3), Turn(2, 10));
  ASSERT_TRUE(CurrentCamera(&camera, &word));
  EXPECT_TRUE(camera.valid);
  EXPECT_EQ(camera.view[13], 2.0f);
  EXPECT_EQ(camera.projection[1], Turn(2, 10)[1]);
  EXPECT_EQ(word, 0x4440u);
}

// The screen matrix is world times view times camera to screen, so the world comes back by
// multiplying with the inverse of the last two, taken from the record.
TEST_F(RendererRecords, WorldRecoveredFromTheScreenMatrix) {
  M c2s = Identity();
  c2s[0] = 320;
  c2s[5] = -224;
  // With element 15 at 0 this makes w the camera's z, as in a perspective projection.
  c2s[11] = 1;
  c2s[15] = 0;
  c2s[12] = 2048;
  // Keeps the matrix invertible: without it the last row would be (2048, 0, 0, 0), a multiple of
  // the first.
  c2s[14] = 1;
  const M view = Translation(0, -5, -50);
  M world = Turn(1, 30, 2);
  world[12] = 7;
  M vc{}, screen{};
  MultiplyMatrices(view.data(), c2s.data(), vc.data());
  MultiplyMatrices(world.data(), vc.data(), screen.data());
  float back[16];
  Point(0);
  EXPECT_FALSE(WorldOfScreen(screen.data(), back)) << "no record";
  Camera(view, c2s);
  ASSERT_TRUE(WorldOfScreen(screen.data(), back));
  // The tolerance is loose because single precision loses digits among terms as large as 2048.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], world[i], 1e-3) << i;
  Camera(view, M{});
  EXPECT_FALSE(WorldOfScreen(screen.data(), back)) << "a singular product";
}

TEST_F(RendererRecords, TheRigidTagMarksTheDrawsUntilCleared) {
  // The two matrices differ in element 12, 0 against 1, so the check on the draw's screen matrix
  // shows which of them went there.
  const M g = Identity(), s = Translation(1, 2, 3);
  TagRigid(0xABCD00000000ull, g.data(), s.data(), 99, true);
  orve_draw_state state{};
  const orve_draw_vertex v[3] = {};
  Draw& d = State().rows.OpenDraw(3, state, false);
  d.vertices.assign(v, v + 3);
  EXPECT_EQ(d.tag.id, 0xABCD00000000ull);
  EXPECT_EQ(d.tag.family_or_part, 99u);
  EXPECT_EQ(d.tag.kind, 1);
  EXPECT_EQ(d.tag.carry, 1);
  EXPECT_EQ(d.matrices, 1);
  EXPECT_EQ(d.screen[12], 1.0f);
  State().rows.CloseDraw(3);
  // Clearing affects draws made from here on, so the next one carries kind 0.
  State().rows.ClearDrawTag();
  Draw& e = State().rows.NewDraw(4, state);
  EXPECT_EQ(e.tag.kind, 0);
}

}  // namespace
}  // namespace qr::gfx
