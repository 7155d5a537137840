// The chunk sky: its matrices (with and without a render target), the layers drawn into row 0
// and the depth-reset quad after them, the layer count's bounds and the layers not loaded.
#include "hle/gfx/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/expand_bucket.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/scene.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

// Writes sky, layer, model and renderer records into guest memory, calls orve_gfx2_draw_sky on
// them and inspects what arrives in row 0; one test checks SkyMatrices alone. PutSky lays out the
// records and loads models for chosen layers, and Row0 finishes deferred builds, copies the row
// and empties it. Each call to Row0 therefore shows only what was drawn since the one before.
// Wherever the sky is drawn, the last draw is the depth-reset quad, so the tests treat the end of
// the row apart from the layers.
constexpr uint32_t kSky = 0x400000, kTable = 0x400100, kRenderer = 0x401000, kCentre = 0x402000;
constexpr uint32_t kLayer = 0x403000, kModel = 0x404000;  // layer i at kLayer + 64 i
constexpr uint32_t kParts = 0x405000, kPartRecord = 0x405100, kMaterial = 0x405200;
constexpr uint32_t kShader = 0x405300;

TEST(SkyMatrices, TheCentreMovesTheClipMatrixAndTheFallbackTargetScalesTheScreen) {
  const float clip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float centre[3] = {2, 3, 4};
  float sky[16], screen[16];
  // A null target selects the fallback screen matrix. It works in sixteenths of a pixel: clip x
  // from -1 to 1 spans 16 w units, or w pixels, around 32768, which is pixel 2048. The negative y
  // scale turns the picture upright, and clip z 0 gives the greatest depth while 1 gives 0.
  SkyMatrices(clip, centre, nullptr, sky, screen);
  EXPECT_EQ(sky[12], 2.0f);
  EXPECT_EQ(sky[13], 3.0f);
  EXPECT_EQ(sky[14], 4.0f);
  EXPECT_EQ(sky[15], 1.0f);
  const float w = float(ScreenW()), h = float(ScreenH());
  EXPECT_EQ(screen[0], 8 * w);
  EXPECT_EQ(screen[5], -8 * h);
  EXPECT_EQ(screen[10], -8388607.0f);
  EXPECT_EQ(screen[12], 2 * 8 * w + 32768.0f);
  EXPECT_EQ(screen[13], 3 * -8 * h + 32768.0f);
  EXPECT_EQ(screen[14], 4 * -8388607.0f + 8388607.0f);
  // The target's translation is added after its scale: 2 * 2 + 1 = 5 in element 12.
  const float target[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  SkyMatrices(clip, centre, target, sky, screen);
  EXPECT_EQ(screen[0], 2.0f);
  EXPECT_EQ(screen[12], 5.0f);
}

class Sky : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
    testing::ResetModels();
    TheScene() = Scene{};
    // Scales by 1/1024, so a model coordinate of 1024 reaches clip 1, the edge of the frame.
    const float clip[16] = {1.0f / 1024, 0, 0, 0, 0, 1.0f / 1024, 0, 0, 0, 0, 1.0f / 1024, 0,
                            0, 0, 0, 1};
    std::memcpy(At(kRenderer + 128), clip, 64);
    const float scale[4] = {1, 1, 1, 1};
    std::memcpy(At(kRenderer + 320), scale, 16);
  }
  void TearDown() override {
    // Builds handed to the pool may still be using the models, so they are finished before the
    // models are reset.
    DrainBuilds();
    testing::ResetModels();
    FrameFixture::TearDown();
  }
  void Put32(uint32_t address, uint32_t v) { std::memcpy(At(address), &v, 4); }
  // `layers` layers; those in `loaded` have a model of one part (a small triangle strip).
  void PutSky(uint32_t count, uint32_t layers, const std::vector<uint32_t>& loaded) {
    // `count` is what the sky record claims and `layers` is how many layer records are really
    // written. The two differ in the test of a count of 65.
    Put32(kSky + 8, count);
    Put32(kSky + 12, kTable);
    for (uint32_t i = 0; i < layers; ++i) {
      const uint32_t layer = kLayer + 64 * i, model = kModel + 64 * i;
      Put32(kTable + 4 * i, layer);
      Put32(layer + 12, model);
      Put32(layer + 24, 1);
      Put32(model + 8, 1);
    }
    qr::fixtures::MeshStripData strip;
    strip.positions = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    strip.attributes.assign(3, {0, 0, qr::fixtures::FloatBits(1.0f), 0x80});
    const std::vector<uint8_t> packet = qr::fixtures::MeshPacket({strip});
    for (uint32_t i : loaded) {
      // Models are registered under their guest address, so a layer left out of `loaded` has a
      // valid record but no geometry.
      LoadModelPart(kModel + 64 * i, 0, 1, packet.data(), int32_t(packet.size()), 3);
    }
  }
  std::vector<gfx::Draw> Row0() {
    Bucket rows[kRows];
    State().rows.SwapRows(rows);
    ExpandBucket(rows[0], 0);  // the deferred builds' draws, when the pool built them
    // Only the first `live` entries belong to the current frame; the vector may hold more.
    std::vector<gfx::Draw> out(rows[0].draws.begin(), rows[0].draws.begin() + rows[0].live);
    State().rows.SwapRows(rows);
    State().rows.Clear();
    return out;
  }
  // Vertex 4 is the bottom-right corner, so its position shows that the quad reaches the full
  // screen size.
  static bool IsResetQuad(const gfx::Draw& d) {
    return d.vertices.size() == 6 && d.state.depth_test == 1 && d.state.depth_write == 1 &&
           d.state.no_colour == 1 && d.vertices[4].x == float(ScreenW()) &&
           d.vertices[4].y == float(ScreenH()) && d.vertices[4].z == 0;
  }
};

TEST_F(Sky, ALayerCountOutside1To64DrawsNothingNotEvenTheResetQuad) {
  for (uint32_t count : {0u, 65u}) {
    PutSky(count, 1, {0});
    orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
    EXPECT_TRUE(Row0().empty()) << count;
  }
  // 64 is the largest count accepted. Only layer 0 is loaded, so the other 63 are skipped and the
  // quad still closes the row.
  PutSky(64, 64, {0});
  orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
  const std::vector<gfx::Draw> row = Row0();
  ASSERT_FALSE(row.empty());
  EXPECT_TRUE(IsResetQuad(row.back()));
}

TEST_F(Sky, ALayerNotLoadedIsSkippedAndTheResetQuadStillFollows) {
  PutSky(3, 3, {0, 2});
  orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
  const std::vector<gfx::Draw> row = Row0();
  ASSERT_GE(row.size(), 2u);
  EXPECT_TRUE(IsResetQuad(row.back()));
  uint64_t vertices = 0;
  // Stops before the last draw, which is the quad. Summing vertices gives 6 whether or not the two
  // layers share a draw.
  for (size_t i = 0; i + 1 < row.size(); ++i) vertices += row[i].vertices.size();
  EXPECT_EQ(vertices, 6u) << "two layers of one triangle";
  EXPECT_EQ(TheScene().models_not_loaded, 1u);
  EXPECT_EQ(TheScene().sky, 2u);
}

TEST_F(Sky, WithoutARenderTargetTheFallbackMatrixProjectsTheLayers) {
  PutSky(1, 1, {0});
  const float centre[3] = {0, 0, 0};
  std::memcpy(At(kCentre), centre, sizeof centre);
  // x' = 8 W x + 32768 (12.4 units): model x 1024 (clip x 1) lands at the frame's right edge.
  orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
  const std::vector<gfx::Draw> row = Row0();
  ASSERT_EQ(row.size(), 2u);
  const float w = float(ScreenW());
  ASSERT_EQ(row[0].vertices.size(), 3u);
  // With a 512-wide frame and origin 1792 this is 4096 * 100 / 1024 / 16 = 25 pixels right of the
  // centre at 256, so about 281.
  const float x1 = row[0].vertices[1].x;  // model x 100: 8 W * 100 / 1024 / 16 + 2048 - origin
  EXPECT_NEAR(x1, 8 * w * 100 / 1024 / 16 + 2048 - GsOriginX(), 1.0f);
}

// A shader's scroll that is not finite would make the layer's build fail: it scrolls by (0, 0)
// instead, so the layer is drawn as with no scroll.
TEST_F(Sky, AScrollThatIsNotANumberDrawsTheLayerUnscrolled) {
  PutSky(1, 1, {0});
  // The scroll is reached through a chain of guest pointers: layer, part list, part record,
  // material, shader. Its two floats lie at offsets 36 and 40 of the shader.
  Put32(kLayer + 8, kParts);
  Put32(kParts, kPartRecord);
  Put32(kPartRecord + 8, kMaterial);
  std::memcpy(At(kMaterial), "QRMT", 4);
  Put32(kMaterial + 12, 1);
  Put32(kMaterial + 16, kShader);
  std::memcpy(At(kShader), "QRSH", 4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto drawn_s = [&](float s, float t) {
    std::memcpy(At(kShader + 36), &s, 4);
    std::memcpy(At(kShader + 40), &t, 4);
    orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
    std::vector<float> out;
    const std::vector<gfx::Draw> row = Row0();
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      for (const orve_draw_vertex& v : row[i].vertices) out.push_back(v.s);
    }
    return out;
  };
  const std::vector<float> still = drawn_s(0, 0);
  ASSERT_EQ(still.size(), 3u);
  EXPECT_EQ(drawn_s(nan, 0.25f), still);
  // s is a finite 0.5 here and must still have no effect: one bad component drops the whole
  // scroll, not just its own half.
  EXPECT_EQ(drawn_s(0.5f, std::numeric_limits<float>::infinity()), still);
}

TEST_F(Sky, UnreadableRecordsOrANanMatrixDrawNothing) {
  PutSky(1, 1, {0});
  // The renderer starts 16 bytes below 0x2000000, so its matrix at offset 128 cannot be read.
  orve_gfx2_draw_sky(kSky, 0x1FFFFF0, kCentre);
  EXPECT_TRUE(Row0().empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One NaN in the centre reaches the matrix through its translation. The whole sky is then
  // dropped, reset quad included.
  std::memcpy(At(kCentre), &nan, 4);
  orve_gfx2_draw_sky(kSky, kRenderer, kCentre);
  EXPECT_TRUE(Row0().empty());
}

}  // namespace
}  // namespace qr::gfx
