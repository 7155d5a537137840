// The stencil shadow pass over the real draw device (GL through SDL2's window on the test
// display): a box standing on a floor casts its shadow volume (built from the model's shadow
// packet by the shadow imports) and the frame target, read back through the frame dumps, is
// compared pixel by pixel with the same frame drawn without the pass: the floor under the volume
// is darker by exactly 33 in every channel, the box and everything else unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_imports.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/shadow_models.h"
#include "hle/gfx/shadows.h"
#include "hle/gfx/submission.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/fixtures/ppm.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr {
namespace {

constexpr uint32_t kStart = 0x300000, kRenderer = 0x400000, kRigid = 0x401000;
constexpr uint32_t kModel = 0x402000, kScreen = 0x403000, kClip = 0x403100;

class StencilShadow : public padstest::PadsFixture {
 protected:
  void SetUp() override {
    PadsFixture::SetUp();
    Reset();
  }
  void TearDown() override {
    gfx::testing::DestroyDevice();
    Reset();
    PadsFixture::TearDown();
  }
  void Reset() {
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetFramePresent();
    gfx::testing::ResetFrameSlots();
    gfx::testing::ResetPresentCensus();
    gfx::testing::ResetSubmission();
    gfx::testing::ResetCopies();
    gfx::testing::ResetShadows();
    gfx::testing::ResetShadowModels();
    gfx::testing::ResetModels();
  }
  void Put32(uint32_t address, uint32_t v) { std::memcpy(At(address), &v, 4); }
  void PutFloats(uint32_t address, const std::vector<float>& f) {
    std::memcpy(At(address), f.data(), f.size() * 4);
  }
  void StartFrame() {
    const int32_t words[6] = {1792, 1824, 512, 448, 512, 448};
    std::memcpy(At(kStart), words, sizeof words);
    const uint8_t clear[5] = {10, 20, 30, 1, 1};
    std::memcpy(At(kStart + 24), clear, sizeof clear);
    orve_graphics_start_frame(kStart);
  }
  // The caster's records: the renderer record, the draw's matrices (model x, y are frame pixels,
  // z the GS depth) and a model of one part whose shadow packet is the volume's two caps over
  // (100, 100)-(300, 300): the top one nearer than the floor, the bottom one beyond it.
  void PutCaster() {
    std::vector<float> clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PutFloats(kRenderer + 128, clip);
    PutFloats(kRenderer + 320, {1, 1, 1, 1});
    Put32(guest::kCurrentRenderView, kRenderer);
    PutFloats(kScreen, {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0, 16 * gfx::GsOriginX(),
                        16 * gfx::GsOriginY(), 0, 1});
    PutFloats(kClip, {1.0f / 1024, 0, 0, 0, 0, 1.0f / 1024, 0, 0, 0, 0, 1.0f / 1048576, 0, 0,
                      0, 0, 1});
    const float top = 204800, bottom = 51200;  // multiples of 256: exact through the builder
    qr::fixtures::MeshStripData top_cap, bottom_cap;
    top_cap.positions = {{100, 100, top}, {100, 300, top}, {300, 100, top}, {300, 300, top}};
    bottom_cap.positions = {{100, 100, bottom}, {300, 100, bottom}, {100, 300, bottom},
                            {300, 300, bottom}};
    for (auto* s : {&top_cap, &bottom_cap}) {
      s->attributes.assign(4, {0, 0, 0, 0x80});
      s->normals = true;
    }
    const std::vector<uint8_t> packet = qr::fixtures::MeshPacket({top_cap, bottom_cap});
    Put32(kModel + 8, 1);
    Put32(kRigid + 12, kModel);
    gfx::LoadModelPart(kModel, 0, 1, packet.data(), int32_t(packet.size()), 8);
  }
  // A quad over (x0, y0)-(x1, y1) in row 2 at GS depth z, written with its depth.
  static void Quad(float x0, float y0, float x1, float y1, float z, uint32_t rgba) {
    orve_draw_state state{};
    state.depth_test = 1;
    state.depth_write = 1;
    gfx::Draw& d = gfx::State().rows.OpenDraw(2, state, false);
    const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int i = 0; i < 6; ++i) d.vertices.push_back({xs[i], ys[i], z, 0, 0, rgba, 0});
    gfx::State().rows.CloseDraw(2);
  }
  // One frame: the floor (alpha 32: a receiver), the box on it (alpha 128: a caster) and, when
  // asked, the shadow pass of the caster.
  void Frame(bool shadow) {
    StartFrame();
    Quad(50, 50, 350, 350, 102400, 0x20648CC8u);    // (200, 140, 100)
    Quad(150, 150, 250, 250, 307200, 0x80285078u);  // (120, 80, 40)
    if (shadow) {
      orve_graphics_begin_shadows();
      orve_graphics_draw_shadow_mesh(kRigid, kScreen, kClip, 0);
      orve_graphics_end_shadows();
    }
    orve_graphics_present(1);
  }
};

TEST_F(StencilShadow, AVolumeOverTheFloorDarkensItsReceiversBy33AndLeavesTheCaster) {
  fixtures::TempDir dir;
  fixtures::EnvScope dump("QR_GFX_DUMP_DIR", dir.path());
  fixtures::EnvScope target("QR_GFX_DUMP_TARGET", "1");
  fixtures::EnvScope every("QR_GFX_DUMP_EVERY", "1");
  fixtures::EnvScope from("QR_GFX_DUMP_FROM", "1");
  fixtures::EnvScope to("QR_GFX_DUMP_TO", "2");
  Reset();
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  PutCaster();
  Frame(true);
  Frame(false);
  const std::string lines = testing::internal::GetCapturedStderr();
  ASSERT_NE(gfx::State().device, nullptr) << lines;
  fixtures::Ppm shadowed, plain;
  ASSERT_TRUE(shadowed.Read(dir / "frame_000001.ppm")) << lines;
  ASSERT_TRUE(plain.Read(dir / "frame_000002.ppm")) << lines;
  ASSERT_EQ(shadowed.width, plain.width);
  ASSERT_EQ(shadowed.height, plain.height);
  const int scale = plain.width / 512;
  ASSERT_GE(scale, 1);
  uint64_t darkened = 0, other = 0;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const uint32_t a = plain.At(x, y), b = shadowed.At(x, y);
      const int fx = x / scale, fy = y / scale;
      const bool volume = fx >= 100 && fx < 300 && fy >= 100 && fy < 300;
      const bool box = fx >= 150 && fx < 250 && fy >= 150 && fy < 250;
      if (volume && !box) {
        for (int c = 0; c < 3; ++c) {
          const int pa = int(a >> (8 * c) & 0xFF), pb = int(b >> (8 * c) & 0xFF);
          ASSERT_EQ(pa - pb, 33) << "receiver " << fx << "," << fy << " channel " << c;
        }
        ++darkened;
      } else {
        ASSERT_EQ(a, b) << "unchanged at " << fx << "," << fy;
        ++other;
      }
    }
  }
  EXPECT_EQ(plain.At(120 * scale, 120 * scale), 0x648CC8u) << "the floor as drawn";
  EXPECT_EQ(plain.At(200 * scale, 200 * scale), 0x285078u) << "the box as drawn";
  EXPECT_GT(darkened, 0u);
}

}  // namespace
}  // namespace qr
