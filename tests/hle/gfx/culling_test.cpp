// The culling and clipping imports over guest records in a test memory: the state they keep
// between calls, the lazy matrices of the fast path against the reference path, and the records
// outside guest memory.
#include "hle/gfx/culling.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <random>

#include "engine/games/slus_20000_zorbi_velkorn/math/culling_math.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr {
namespace {

using title::CullingMath;
using title::Mat4;
using title::Vec4;

// Addresses are spaced so that the records do not overlap: a matrix takes 0x40 bytes, a box is two
// vectors and takes 0x20, and a portal's six planes take 0x60.
constexpr uint32_t kView = 0x10000, kProjection = 0x10040, kEye = 0x10080;
constexpr uint32_t kChunk = 0x10100, kLinkA = 0x10140, kLinkB = 0x10180, kModel = 0x101C0;
constexpr uint32_t kBox = 0x10200, kBoxMatrix = 0x10220, kOut = 0x10300;
constexpr uint32_t kClipOut = 0x10400, kScreenOut = 0x10440, kPortal = 0x10500;
// Eight bytes are left here, so a uint64_t can still be read, while the 12-byte result, a 16-byte
// eye and a 64-byte matrix all run past the end.
constexpr uint32_t kPastEnd = guest::kMemorySize - 8;  // no record fits

Mat4 Identity() {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
  return m;
}

// Row 3 holds the offset and the last column stays (0, 0, 0, 1), so a point is a row vector
// multiplied from the left.
Mat4 Translation(float x, float y, float z) {
  Mat4 m = Identity();
  m[3] = {x, y, z, 1};
  return m;
}

class CullingTest : public testing::Test {
 protected:
  void SetUp() override {
    mem_ = std::make_unique<fixtures::BoundMemory>();
    gfx::ResetSceneForTesting();
    // Set A: near z >= 1, sides |x|, |y| <= z, far z <= 100; set B: sides |x|, |y| <= z / 2.
    PutPlanes(guest::kViewPlanes, 1.0f);
    PutPlanes(guest::kFarViewPlanes, 0.5f);
  }
  // The scene outlives a test, so it is reset on both sides of each one, here while the guest
  // memory is still bound.
  void TearDown() override {
    gfx::ResetSceneForTesting();
    mem_.reset();
  }
  // A plane is (nx, ny, nz, d) and keeps the points where n . p + d >= 0. The order is near, two x
  // sides, two y sides, far. Only the sides use the slope: at z = 50 a slope of 0.5 keeps x up to
  // 25, since 0.5 * 50 - 25 = 0.
  void PutPlanes(uint32_t at, float slope) {
    const float planes[24] = {0, 0, 1, -1, -1, 0, slope, 0, 1, 0, slope, 0,
                              0, -1, slope, 0, 0, 1, slope, 0, 0, 0, -1, 100};
    std::memcpy(mem_->begin() + at, planes, sizeof planes);
  }
  // Copies raw bytes with no bounds check, so T must be trivially copyable and the whole value
  // must lie inside guest memory.
  template <typename T>
  void Put(uint32_t at, const T& value) {
    std::memcpy(mem_->begin() + at, &value, sizeof value);
  }
  template <typename T>
  T Get(uint32_t at) const {
    T value;
    std::memcpy(&value, mem_->begin() + at, sizeof value);
    return value;
  }
  // Takes the low corner, then the high one. The tests share the one record at kBox, so a second
  // call replaces the first box.
  void PutBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    Put(kBox, CullingMath::Box{{x0, y0, z0, 0}, {x1, y1, z1, 0}});
  }
  // A view at the origin looking along +z; the chunk at the origin.
  void LoadViewAndChunk() {
    Put(kView, Identity());
    Put(kProjection, Identity());
    Put(kEye, Vec4{0, 0, 0, 1});
    Put(kChunk, Identity());
    orve_graphics_load_culling_view(kView, kProjection, kEye);
    orve_graphics_load_chunk_planes(kChunk);
  }
  // The outcome spans two 32-bit words. A low word of 0 means visible, and some tests compare that
  // word alone.
  struct Result {
    uint64_t outcome;
    uint32_t distance;
  };
  Result CullResult() {
    // The fill makes a word that the import leaves alone read as 0xEEEEEEEE and not as the
    // previous call's result.
    Put(kOut, std::array<uint32_t, 3>{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE});
    orve_graphics_cull_result(kOut);
    return {Get<uint64_t>(kOut), Get<uint32_t>(kOut + 8)};
  }
  std::unique_ptr<fixtures::BoundMemory> mem_;
};

TEST_F(CullingTest, ResultsFollowTheViewThePlanesAndTheModel) {
  Result r = CullResult();
  EXPECT_EQ(r.outcome, 1u);  // nothing loaded: outside
  EXPECT_EQ(r.distance, 0u);
  LoadViewAndChunk();
  r = CullResult();
  EXPECT_EQ(r.outcome, 0u);
  Put(kModel, Translation(0, 3, 4));
  orve_graphics_cull_load_model(kModel);
  r = CullResult();
  EXPECT_EQ(r.outcome, 0u);
  // The distance is squared: the eye is at the origin and the model at (0, 3, 4), so 9 + 16 = 25.
  EXPECT_EQ(r.distance, 25u);
  Put(kScreenOut, Mat4{});
  orve_graphics_cull_matrices(0, kScreenOut);
  EXPECT_EQ(Get<Mat4>(kScreenOut), Translation(0, 3, 4));  // the model's matrix under the view
  // Three results have been read by now, so reading a result does not add to this count.
  EXPECT_EQ(gfx::TheScene().culls, 1u);
  EXPECT_EQ(gfx::CullingCounts().model_loads, 1u);
  // A cell test's outcome stands until a box-at test or a new model replaces it.
  PutBox(-1, -1, -5, 1, 1, -4);
  // The box ends at z = -4, and at z = 0 even if moved by the model's offset, so it falls short of
  // the near plane at z = 1 in either case. The distance below is still the model's.
  orve_graphics_cull_test_box(kBox);
  r = CullResult();
  EXPECT_EQ(uint32_t(r.outcome) & 0x80u, 0x80u);
  EXPECT_EQ(r.distance, 25u);
  // A box under a matrix: the outcome and the box's own distance.
  PutBox(-1, -1, -1, 1, 1, 1);
  Put(kBoxMatrix, Translation(0, 0, 50));
  const uint32_t seam_calls = prof::g_seam_calls[prof::kSeamCulling];
  orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
  r = CullResult();
  // The box reaches from z = 49 to 51 and one unit to each side, well within both sets of planes.
  // Its squared distance is 50 * 50.
  EXPECT_EQ(r.outcome, 0u);
  EXPECT_EQ(r.distance, 2500u);
  EXPECT_EQ(prof::g_seam_calls[prof::kSeamCulling], seam_calls);  // the profiler is off
  // A nonzero id turns counting on for this seam. The id is a global, so it goes back to 0 before
  // the test ends, and the count is compared with the value read earlier, not with zero.
  prof::g_seam_id[prof::kSeamCulling] = 1030;
  orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
  orve_graphics_cull_result(kOut);
  prof::g_seam_id[prof::kSeamCulling] = 0;
  EXPECT_EQ(prof::g_seam_calls[prof::kSeamCulling], seam_calls + 1);  // only the box-at test counts
}

TEST_F(CullingTest, RecordsOutsideMemoryChangeNothing) {
  LoadViewAndChunk();
  Put(kModel, Translation(0, 3, 4));
  orve_graphics_cull_load_model(kModel);
  // In the calls below that take several records, one address is bad and the others can be read. A
  // call that used the good ones anyway could disturb the 0 and 25 left by the valid model.
  orve_graphics_cull_load_model(kPastEnd);
  orve_graphics_cull_test_box(kPastEnd);
  orve_graphics_cull_test_box_at(kBox, kPastEnd);
  orve_graphics_cull_load_link(kLinkA, kPastEnd);
  orve_graphics_load_culling_view(kView, kProjection, kPastEnd);
  orve_graphics_load_chunk_planes(kPastEnd);
  orve_graphics_load_portal_planes(kChunk, kPastEnd);
  const Result r = CullResult();
  EXPECT_EQ(r.outcome, 0u);
  EXPECT_EQ(r.distance, 25u);
  orve_graphics_cull_result(kPastEnd);  // no room for the record: nothing written, nothing counted
  EXPECT_EQ(gfx::CullingCounts().results, 1u);
  orve_graphics_cull_matrices(kPastEnd, kPastEnd);
  EXPECT_EQ(Get<uint64_t>(kPastEnd), 0u);
}

TEST_F(CullingTest, APendingMatrixIsMadeWithTheLinkItsBoxWasTestedUnder) {
  LoadViewAndChunk();
  PutBox(-1, -1, -1, 1, 1, 1);
  Put(kBoxMatrix, Translation(0, 0, 50));
  orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
  EXPECT_EQ(gfx::CullingCounts().visible, 1u);
  EXPECT_EQ(gfx::CullingCounts().screen_made, 0u);  // not made until asked for
  // The expected matrix is worked out directly from the identities loaded above, which stand for
  // the link in force when the box was tested.
  const CullingMath::Link old_link =
      CullingMath::LoadLink(CullingMath::View{Identity(), Identity(), {0, 0, 0}}, Identity(),
                            Identity());
  // The offset of 7 lets the new link be told apart from the old one.
  Put(kLinkA, Translation(7, 0, 0));
  Put(kLinkB, Identity());
  orve_graphics_cull_load_link(kLinkA, kLinkB);
  // Loading a link makes the pending matrix first, because the link it depends on is about to be
  // replaced. Reading the matrix afterwards gives the stored one.
  EXPECT_EQ(gfx::CullingCounts().screen_made, 1u);
  Put(kClipOut, Translation(9, 9, 9));
  orve_graphics_cull_matrices(0, kScreenOut);
  EXPECT_EQ(Get<Mat4>(kScreenOut), CullingMath::ScreenMatrix(old_link, Translation(0, 0, 50)));
  EXPECT_EQ(Get<Mat4>(kClipOut), Translation(9, 9, 9));  // destination 0: no clip matrix written
  EXPECT_EQ(gfx::CullingCounts().read, 1u);
}

TEST_F(CullingTest, ClipBoxesWriteTheirWordsOr63) {
  struct {
    Mat4 matrix;
    Vec4 scale;
  } clip{Identity(), {1, 1, 1, 1}};
  Put(0x10600, clip);
  PutBox(2, 0, 0, 3, 0.5f, 0.5f);
  orve_graphics_clip_box(0x10600, kBox, kOut);
  // Every corner has x of at least 2, past the limit of 1, so both words get the same bits. Moved
  // by -2.5 below, the corners span -0.5 to 0.5 and both words are 0.
  EXPECT_EQ(Get<uint32_t>(kOut), 0x041u);
  EXPECT_EQ(Get<uint32_t>(kOut + 4), 0x041u);
  Put(kModel, Translation(-2.5f, 0, 0));
  orve_graphics_clip_box_at(0x10600, kBox, kOut, kModel);
  EXPECT_EQ(Get<uint32_t>(kOut), 0u);
  EXPECT_EQ(Get<uint32_t>(kOut + 4), 0u);
  const uint32_t missing[][2] = {{kPastEnd, kBox}, {0x10600, kPastEnd}};
  for (const auto& m : missing) {
    // Clearing both words first shows that the 63s are written by this call.
    Put(kOut, uint64_t{0});
    orve_graphics_clip_box(m[0], m[1], kOut);
    EXPECT_EQ(Get<uint32_t>(kOut), 63u);
    EXPECT_EQ(Get<uint32_t>(kOut + 4), 63u);
  }
  orve_graphics_clip_box_at(0x10600, kBox, kOut, kPastEnd);
  EXPECT_EQ(Get<uint32_t>(kOut), 63u);
}

TEST_F(CullingTest, AllOutWinsOverAllIn) {
  fixtures::EnvScope out("QR_GFX_CULL_ALL_OUT", "1");
  fixtures::EnvScope in("QR_GFX_CULL_ALL_IN", "1");
  LoadViewAndChunk();
  Put(kModel, Translation(0, 3, 4));
  orve_graphics_cull_load_model(kModel);
  // Without the two switches this model gives 0 and 25. All-out gives the same pair as a scene
  // with nothing loaded.
  const Result r = CullResult();
  EXPECT_EQ(r.outcome, 1u);
  EXPECT_EQ(r.distance, 0u);
}

TEST_F(CullingTest, TheFastPathWritesWhatTheReferencePathWrites) {
  std::mt19937 random(71);
  std::uniform_real_distribution<float> place(-120.0f, 120.0f), size(0.0f, 40.0f),
      turn(-1.0f, 1.0f);
  // An identity with up to 0.3 added to each of the nine upper entries. The diagonal stays at 0.7
  // or more and the other two entries of a row sum to at most 0.6, so the matrix can be inverted.
  auto matrix = [&] {
    Mat4 m = Translation(place(random), place(random), place(random));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += 0.3f * turn(random);
    }
    return m;
  };
  struct Written {
    Result result;
    Mat4 clip, screen;
  };
  // Resetting the scene and reseeding give both paths the same inputs from the same starting
  // state. The seed given to the generator at its declaration is therefore never used.
  auto run = [&](bool fast, uint32_t seed) {
    gfx::ResetSceneForTesting();
    gfx::SetGameCpuFast(fast);
    random.seed(seed);
    Put(kView, matrix());
    Put(kProjection, matrix());
    Put(kEye, Vec4{place(random), place(random), place(random), 1});
    orve_graphics_load_culling_view(kView, kProjection, kEye);
    Put(kChunk, matrix());
    orve_graphics_load_chunk_planes(kChunk);
    std::vector<Written> out;
    for (int i = 0; i < 40; ++i) {
      // Five links are loaded for the 40 boxes, at 0, 8, 16, 24 and 32, so each link serves eight
      // boxes.
      if (i % 8 == 0) {
        Put(kLinkA, matrix());
        Put(kLinkB, matrix());
        orve_graphics_cull_load_link(kLinkA, kLinkB);
      }
      const float x = place(random), y = place(random), z = place(random);
      PutBox(x, y, z, x + size(random), y + size(random), z + size(random));
      Put(kBoxMatrix, matrix());
      orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
      Written w;
      w.result = CullResult();
      orve_graphics_cull_matrices(kClipOut, kScreenOut);
      w.clip = Get<Mat4>(kClipOut);
      w.screen = Get<Mat4>(kScreenOut);
      out.push_back(w);
    }
    return out;
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    const auto fast = run(true, seed), reference = run(false, seed);
    int visible = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " box " << i);
      EXPECT_EQ(fast[i].result.outcome, reference[i].result.outcome);
      EXPECT_EQ(fast[i].result.distance, reference[i].result.distance);
      // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different here,
      // and equal NaN patterns as the same.
      EXPECT_EQ(std::memcmp(&fast[i].clip, &reference[i].clip, sizeof(Mat4)), 0);
      EXPECT_EQ(std::memcmp(&fast[i].screen, &reference[i].screen, sizeof(Mat4)), 0);
      visible += uint32_t(fast[i].result.outcome) == 0;
    }
    EXPECT_GT(visible, 0);  // the draw reaches both kinds of box
    EXPECT_LT(visible, int(fast.size()));
  }
}

TEST_F(CullingTest, APortalFrustumKeepsWhatLiesPastTheFarPlane) {
  LoadViewAndChunk();
  // These are the same six planes as set A, far plane at z = 100 included, so a different outcome
  // comes from how the portal load uses them.
  const float portal[24] = {0, 0, 1, -1, -1, 0, 1, 0, 1, 0, 1, 0, 0, -1, 1, 0, 0, 1, 1, 0, 0, 0, -1, 100};
  std::memcpy(mem_->begin() + kPortal, portal, sizeof portal);
  // At z = 150 the sides leave ample room, so only the far plane rejects this box: 100 - 150 =
  // -50.
  PutBox(-1, -1, 150, 1, 1, 160);
  Put(kBoxMatrix, Identity());
  orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
  EXPECT_NE(CullResult().outcome, 0u);
  orve_graphics_load_portal_planes(kChunk, kPortal);
  EXPECT_EQ(CullResult().outcome, 0u);  // the planes' load drops the box-at outcome: view + frustum
  orve_graphics_cull_test_box_at(kBox, kBoxMatrix);
  EXPECT_EQ(uint32_t(CullResult().outcome), 0u);
}

}  // namespace
}  // namespace qr
