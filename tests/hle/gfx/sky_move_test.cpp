// The sky after the opaque scene: the sky + depth reset pattern of row 0, the hold test's flush
// reasons, and the flush through the recording draw device (the layers after the opaque scene at
// z 0 under a greater-or-equal test, the statistics, the sky lines).
#include "hle/gfx/sky_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/submission.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

// Builds draws by hand and checks how the sky is moved behind the opaque scene at three levels:
// SkyCheck judges the pattern of a row, SkyHoldTest judges one later draw, and SubmitBuckets sends
// whole frames to a recording device. Texture numbers identify draws throughout: layers are
// numbered from 1 and the reset quad keeps 0, so a submission order reads as a list of integers.
// The fixture fills live_, lends its rows to one submission and then reads the recorded draws and
// the statistics. Taking the statistics also resets them, so each check covers what was submitted
// since the last take.
constexpr int32_t kW = 512, kH = 448;

// The braces zero every field not set here, and z defaults to 0, the depth the reset quad must
// have.
orve_draw_vertex V(float x, float y, float z = 0) {
  orve_draw_vertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.colour = 0x80000000u;
  return v;
}

// Depth test 1 passes always, so with depth writes on and colour off the quad overwrites the depth
// of every pixel it covers and leaves the picture alone. Its texture stays 0.
orve_draw_state ResetState() {
  orve_draw_state s{};
  s.depth_test = 1;
  s.depth_write = 1;
  s.no_colour = 1;
  return s;
}

// Two triangles that share the diagonal from (kW, 0) to (0, kH). Index 4 is the bottom-right
// corner, which appears only once; cases below rely on that place.
std::vector<orve_draw_vertex> QuadVertices() {
  return {V(0, 0), V(kW, 0), V(0, kH), V(kW, 0), V(kW, kH), V(0, kH)};
}

// A sky layer: depth test always, no depth writes, its own texture.
Draw Layer(int32_t texture) {
  Draw d;
  d.state.depth_test = 1;
  d.state.texture = texture;
  // The z of 9000 differs from the 0 that a flush gives the layers, so a layer passed on unchanged
  // is noticed.
  d.vertices = {V(0, 0, 9000), V(100, 0, 9000), V(0, 100, 9000)};
  return d;
}

Draw Quad() {
  Draw d;
  d.state = ResetState();
  d.vertices = QuadVertices();
  return d;
}

// The pointers refer into the caller's vector, which must not grow or shrink until SkyCheck has
// returned.
bool Moves(const std::vector<Draw>& row) {
  std::vector<const Draw*> refs;
  for (const Draw& d : row) refs.push_back(&d);
  SkyMove move;
  SkyCheck(move, refs.data(), uint32_t(refs.size()), kW, kH);
  return move.active;
}

// Every case starts from a row that qualifies, apart from those that vary the layer count, and
// makes one change to it. An expected false therefore points at the one rule that was broken.
TEST(SkyCheck, OnlyTheSkyAndDepthResetPatternMovesTheSky) {
  struct Case {
    const char* label;
    uint32_t layers;
    void (*change)(std::vector<Draw>&);
    bool moves;
  } cases[] = {
      {"one layer and the quad", 1, [](std::vector<Draw>&) {}, true},
      {"128 layers", 128, [](std::vector<Draw>&) {}, true},
      {"129 layers (130 draws)", 129, [](std::vector<Draw>&) {}, false},
      {"the quad alone", 0, [](std::vector<Draw>&) {}, false},
      {"a quad vertex off the corners", 2,
       [](std::vector<Draw>& r) { r.back().vertices[4].y = kH - 10; }, false},
      {"a quad larger than the frame", 2,
       [](std::vector<Draw>& r) {
         // Moves x from 0 to -8 and from 512 to 520. The frame is still covered whole, so the
         // depth reset is still complete.
         for (orve_draw_vertex& v : r.back().vertices) v.x = v.x == 0 ? -8 : kW + 8;
       },
       true},
      {"a quad short of the frame", 2,
       [](std::vector<Draw>& r) {
         // The right edge goes from 512 to 511, which leaves the last column without a depth
         // reset.
         for (orve_draw_vertex& v : r.back().vertices) v.x = v.x == 0 ? 0 : kW - 1;
       },
       false},
      {"triangles sharing an edge, not a diagonal", 2,
       [](std::vector<Draw>& r) {
         // All six vertices are frame corners, yet both triangles stand on the top edge and
         // overlap. A pixel near the middle of the bottom edge, such as (256, 447), lies in
         // neither, so checking corners alone is not enough.
         r.back().vertices = {V(0, 0), V(kW, 0), V(0, kH), V(0, 0), V(kW, 0), V(kW, kH)};
       },
       false},
      {"the other diagonal", 2,
       [](std::vector<Draw>& r) {
         // Splits the frame along (0, 0) to (kW, kH) instead. The two halves still cover
         // everything, so either diagonal is accepted.
         r.back().vertices = {V(0, 0), V(kW, 0), V(kW, kH), V(0, 0), V(kW, kH), V(0, kH)};
       },
       true},
      {"a scissor on the quad", 2, [](std::vector<Draw>& r) { r.back().state.scissor_x1 = 9; },
       false},
      {"a quad z not 0", 2, [](std::vector<Draw>& r) { r.back().vertices[2].z = 1; }, false},
      {"a quad writing colour", 2, [](std::vector<Draw>& r) { r.back().state.no_colour = 0; },
       false},
      {"a layer writing depth", 2, [](std::vector<Draw>& r) { r[1].state.depth_write = 1; },
       false},
      {"a layer with a depth test", 2, [](std::vector<Draw>& r) { r[0].state.depth_test = 2; },
       false},
      {"a copy-flagged layer", 2, [](std::vector<Draw>& r) { r[0].copy = 1; }, false},
      {"a mesh layer", 2, [](std::vector<Draw>& r) { r[0].mesh_id = 4; }, false},
  };
  for (const Case& c : cases) {
    std::vector<Draw> row;
    for (uint32_t i = 0; i < c.layers; ++i) row.push_back(Layer(int32_t(i + 1)));
    row.push_back(Quad());
    // Runs on the finished row, so back() is the quad and r[0] and r[1] are layers. A case that
    // touches r[1] needs at least two layers.
    c.change(row);
    EXPECT_EQ(Moves(row), c.moves) << c.label;
  }
}

// A result of -1 lets the draw go ahead while the sky is held back; a result of 0 or more is the
// reason the sky must be flushed first. A "greater" draw can pass because each depth it writes is
// above the reset depth 0, so a sky drawn later at z 0 fails there. A "greater or equal" draw
// could also write a depth of 0 and be painted over, which is why it must prove that it is far
// enough above.
TEST(SkyHoldTest, EachDrawThatCannotBeReorderedNamesItsReason) {
  fixtures::EnvScope none("QR_GFX_SKY_DIAG", nullptr);
  orve_draw_config config{};
  config.frame_width = kW;
  config.frame_height = kH;
  config.headless = 1;
  orve_draw* device = orve_draw_create(&config);
  struct Case {
    const char* label;
    void (*change)(Draw&);
    // What the fake device replies when asked whether a mesh lies wholly above the depth limit: 1
    // for yes, 0 for no, -1 for unknown. Only 1 lets the mesh pass; the other two give different
    // reasons.
    int32_t mesh_answer;
    int reason;
  } cases[] = {
      {"opaque greater", [](Draw&) {}, 0, -1},
      {"copy-flagged", [](Draw& d) { d.copy = 1; }, 0, kSkyScreenCopy},
      {"stencil", [](Draw& d) { d.state.stencil_role = 1; }, 0, kSkyStencil},
      {"depth only", [](Draw& d) { d.state.no_colour = 1; }, 0, kSkyDepthOnly},
      {"blended", [](Draw& d) { d.state.blend = 1; }, 0, kSkyBlended},
      {"depth test always", [](Draw& d) { d.state.depth_test = 1; }, 0, kSkyOtherDepthTest},
      {"no depth write", [](Draw& d) { d.state.depth_write = 0; }, 0, kSkyNoDepthWrite},
      {"alpha test writing failures",
       [](Draw& d) { d.state.alpha_test = 1; d.state.alpha_fail = 1; }, 0, kSkyAlphaFailWrites},
      {"alpha test keeping failures", [](Draw& d) { d.state.alpha_test = 1; }, 0, -1},
      {"destination alpha test", [](Draw& d) { d.state.receivers_only = 1; }, 0,
       kSkyDestinationAlpha},
      {"gequal, one vertex at z 1000",
       [](Draw& d) { d.state.depth_test = 2; d.vertices[1].z = 1000; }, 0, kSkyNearFar},
      {"gequal, all at z 2000", [](Draw& d) { d.state.depth_test = 2; }, 0, -1},
      {"gequal, a z at 1024", [](Draw& d) { d.state.depth_test = 2; d.vertices[0].z = 1024; },
       0, -1},
      {"gequal mesh beyond", [](Draw& d) { d.state.depth_test = 2; d.mesh_id = 3; }, 1, -1},
      {"gequal mesh near", [](Draw& d) { d.state.depth_test = 2; d.mesh_id = 3; }, 0,
       kSkyNearFar},
      {"gequal mesh unknown", [](Draw& d) { d.state.depth_test = 2; d.mesh_id = 3; }, -1,
       kSkyMeshNotInFront},
      {"gequal skin with extra vectors",
       [](Draw& d) {
         // The device's reply is 1 here, which lets an unskinned mesh pass, so the reason can only
         // come from the skin.
         d.state.depth_test = 2;
         d.mesh_id = 3;
         d.joints = 1;
         d.skin.assign(16, 0);
         d.extra_vectors = 1;
       },
       1, kSkySkin},
      {"gequal skin short of floats",
       [](Draw& d) {
         // Two joints with only 12 floats between them: a matrix list too short for its joints
         // flushes the sky even though the device replies 1.
         d.state.depth_test = 2;
         d.mesh_id = 3;
         d.joints = 2;
         d.skin.assign(12, 0);
       },
       1, kSkySkin},
  };
  for (const Case& c : cases) {
    Draw d;
    d.state.depth_test = 3;
    d.state.depth_write = 1;
    // All three vertices lie above the limit of 1024. The limit itself still passes, as the case
    // at 1024 shows, while a single vertex at 1000 is enough to fail.
    d.vertices = {V(0, 0, 2000), V(10, 0, 2000), V(0, 10, 2000)};
    c.change(d);
    fake_draw::SetMeshDepthFarAbove(device, c.mesh_answer);
    SkyMove move;
    // Set by hand, since SkyCheck does not run in this test.
    move.active = true;
    int32_t above = 0;
    EXPECT_EQ(SkyHoldTest(move, device, d, &above), c.reason) << c.label;
    // Only a draw that passes is counted as a scene draw; the one that forces the flush is not.
    EXPECT_EQ(move.scene_draws, c.reason < 0 ? 1u : 0u) << c.label;
    if (d.mesh_id != 0 && d.joints == 0) {
      EXPECT_EQ(above, c.mesh_answer) << c.label;
    }
  }
  orve_draw_destroy(device);
}

class SkyAfterTheScene : public FrameFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up before the device is made. The statistics are taken last to
    // discard counts from earlier tests, because the tests compare absolute numbers.
    FrameFixture::SetUp();
    MakeDevice();
    TakeSkyStatistics();
  }
  // Fills row 0 with layers textured 1 to `layers` and then the quad. The quad has to come last
  // for the pattern to hold.
  void AddSky(uint32_t layers) {
    for (uint32_t i = 0; i < layers; ++i) {
      const Draw layer = Layer(int32_t(i + 1));
      Draw& d = live_.NewDraw(0, layer.state);
      d.vertices = layer.vertices;
    }
    Draw& q = live_.NewDraw(0, ResetState());
    q.vertices = QuadVertices();
  }
  // An opaque draw in `row` with depth test `test` and its vertices at z `z`.
  Draw& Opaque(uint32_t row, int32_t test, float z, int32_t texture) {
    orve_draw_state s{};
    s.depth_test = test;
    s.depth_write = 1;
    s.texture = texture;
    Draw& d = live_.NewDraw(row, s);
    d.vertices = {V(0, 0, z), V(50, 0, z), V(0, 50, z)};
    // Callers finish changing the returned draw before they add another one.
    return d;
  }
  // Clearing the device first limits its record to this frame. The rows are swapped back before
  // live_ is cleared, so that the submitted draws are the ones emptied and the next frame starts
  // with none.
  void Submit() {
    Bucket rows[kRows];
    live_.SwapRows(rows);
    fake_draw::Clear(device_);
    SubmitBuckets(rows, kW, kH, true);
    live_.SwapRows(rows);
    live_.Clear();
  }
  // The textures of the submitted draws, in order (the reset quad is 0).
  std::vector<int32_t> Order() {
    std::vector<int32_t> out;
    for (const auto& s : fake_draw::Snapshot(device_).submitted) out.push_back(s.state.texture);
    return out;
  }

  Buckets live_;
};

// The quad goes out at once and draw 20 passes the held layers. Draw 30 mixes with the colour
// behind it, so layers 1 and 2 must be on screen before it.
TEST_F(SkyAfterTheScene, ABlendedDrawFlushesTheLayersBeforeItWithReason4) {
  AddSky(2);
  Opaque(2, 3, 5000, 20);
  Draw& blended = Opaque(3, 3, 5000, 30);
  blended.state.blend = 1;
  Submit();
  EXPECT_EQ(Order(), (std::vector<int32_t>{0, 20, 1, 2, 30}));
  const fake_draw::Record r = fake_draw::Snapshot(device_);
  // One 1 and one 0 for two layers: the setting is switched on and off once for the flush, not
  // once per layer.
  EXPECT_EQ(r.far_background, (std::vector<int32_t>{1, 0}));
  for (size_t i : {size_t(2), size_t(3)}) {
    const fake_draw::Submitted& layer = r.submitted[i];
    // Rebuilds the layer's original state from its texture number. The byte comparison covers the
    // whole struct, so a change to any other field would fail too.
    orve_draw_state want = Layer(layer.state.texture).state;
    want.depth_test = 2;  // the one field changed
    EXPECT_EQ(std::memcmp(&layer.state, &want, sizeof want), 0) << i;
    ASSERT_EQ(layer.vertices.size(), 3u);
    // z 0 equals the depth left by the quad, so under "greater or equal" the layers appear only
    // where no scene draw has written a larger depth.
    for (const orve_draw_vertex& v : layer.vertices) EXPECT_EQ(v.z, 0.0f) << i;
    EXPECT_EQ(layer.vertices[1].x, 100.0f) << i;
  }
  const SkyStatistics s = TakeSkyStatistics();
  EXPECT_EQ(s.examined, 1u);
  EXPECT_EQ(s.moved, 1u);
  EXPECT_EQ(s.layers, 2u);
  EXPECT_EQ(s.scene_draws, 1u);
  EXPECT_EQ(s.reasons[kSkyBlended], 1u);
}

TEST_F(SkyAfterTheScene, GreaterOrEqualDrawsPassOnlyWhenWhollyNearerThanTheFarLimit) {
  AddSky(1);
  Opaque(2, 2, 2000, 20);
  // One vertex at 1000 is below 1024, so part of the triangle may be too close to the sky's depth.
  // Draw 20, wholly at 2000, passes and is the one scene draw counted.
  Opaque(3, 2, 2000, 30).vertices[2].z = 1000;
  Submit();
  EXPECT_EQ(Order(), (std::vector<int32_t>{0, 20, 1, 30}));
  const SkyStatistics s = TakeSkyStatistics();
  EXPECT_EQ(s.reasons[kSkyNearFar], 1u);
  EXPECT_EQ(s.scene_draws, 1u);
}

// z 10 is far below 1024 but does no harm here, because that limit concerns only "greater or
// equal" draws. Nothing forces a flush, so the layers go out after the last row.
TEST_F(SkyAfterTheScene, OnlyGreaterDrawsAfterTheSkyFlushItAtThePicturesEnd) {
  AddSky(3);
  Opaque(2, 3, 10, 20);
  Opaque(9, 3, 10, 30);
  Submit();
  EXPECT_EQ(Order(), (std::vector<int32_t>{0, 20, 30, 1, 2, 3}));
  const SkyStatistics s = TakeSkyStatistics();
  EXPECT_EQ(s.reasons[kSkyFrameEnd], 1u);
  EXPECT_EQ(s.scene_draws, 2u);
  EXPECT_EQ(s.layers, 3u);
  EXPECT_EQ(Submissions().last_triangles.load(), 2u + 2 + 3) << "quad, two draws, three layers";
}

TEST_F(SkyAfterTheScene, WithoutThePatternOrWithTheSwitchOffTheSkyStaysFirst) {
  AddSky(2);
  Opaque(2, 3, 10, 20);
  Draw& late = live_.NewDraw(0, Layer(9).state);  // a layer after the quad breaks the pattern
  late.vertices = Layer(9).vertices;
  Submit();
  // The failed pattern leaves row 0 in its own order, quad third and layer 9 behind it, all ahead
  // of draw 20.
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 0, 9, 20}));
  SkyStatistics s = TakeSkyStatistics();
  EXPECT_EQ(s.examined, 1u);
  EXPECT_EQ(s.without_pattern, 1u);
  EXPECT_EQ(s.moved, 0u);

  // With the switch at 0 the check is not made at all: examined stays 0, whereas the broken
  // pattern above was examined and counted in without_pattern.
  fixtures::EnvScope off("QR_GFX_SKY_LAST", "0");
  FreshDevice();
  AddSky(2);
  Opaque(2, 3, 10, 20);
  Submit();
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 0, 20}));
  s = TakeSkyStatistics();
  EXPECT_EQ(s.examined, 0u);
}

TEST_F(SkyAfterTheScene, TheSkyLinesMarkEachDrawOfTheSelectedPicture) {
  fixtures::EnvScope diag("QR_GFX_SKY_DIAG", "5");
  FreshDevice();
  // The picture number is one more than the presents so far, so 4 selects the picture named by the
  // variable.
  Front().presents = 4;  // picture 5
  AddSky(1);
  Opaque(2, 3, 3000, 20);
  Draw& blended = Opaque(3, 3, 10, 30);
  blended.state.blend = 1;
  Opaque(4, 3, 10, 40);
  ::testing::internal::CaptureStderr();
  Submit();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  // The letters follow the order of submission: L a held layer, R the reset quad, O a scene draw
  // that passed, S the draw that stopped the hold, A a draw after the flush. The smallest depth is
  // 3000 from draw 20 alone; draws 30 and 40 at z 10 come too late to count.
  for (const char* want :
       {"[qr.gfx.sky] picture 5 L bucket 0 #0 V mesh 0 tex 1 zt 1 zw 0",
        "[qr.gfx.sky] picture 5 R bucket 0 #1 V",
        "[qr.gfx.sky] picture 5 O bucket 2 #0 V mesh 0 tex 20 zt 3 zw 1",
        "z 3000.0..3000.0 above -2 box (0 0)-(50 50) verts 3\n",
        "[qr.gfx.sky] picture 5 S (a blended draw) bucket 3 #0 V mesh 0 tex 30",
        "[qr.gfx.sky] picture 5: the sky's 1 layers drawn before bucket 3 #0 (a blended draw) "
        "after 1 scene draws; their smallest far depth GS z 3000.0 (bucket 2 #0); kSkyMinZ "
        "1024\n",
        "[qr.gfx.sky] picture 5 A bucket 4 #0 V"}) {
    EXPECT_NE(lines.find(want), std::string::npos) << want << "\n" << lines;
  }

  Front().presents = 5;  // picture 6 is not selected
  // This row has the sky pattern too, so the silence is due to the picture number alone.
  AddSky(1);
  ::testing::internal::CaptureStderr();
  Submit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qr::gfx
