// The native draw interface over a recording back end (meshes, the shadow region, mip
// selection) and its pure rules (scanout geometry, window scale, region copies, byte counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "engine/gl/orve_draw_device.h"
#include "tests/fixtures/recording_backend.h"

namespace {

using namespace orvo::orve;
using qr::fixtures::RecordingBackend;

TEST(OrveDrawRules, ScanoutGeometry) {
  // Aspect 1 is 4:3. Fit 0 shows it whole: 1080 * 4 / 3 = 1440 wide, with 240 left on each side.
  // Fit 1 fills the width and cuts 180 lines from top and bottom. Fit 2 uses a whole multiple of
  // the frame height, 2 * 448 = 896, by 1194.7 rounded to 1195. The offset is in frame pixels: 10
  // * 1440 / 640 = 22.5.
  struct Case {
    int32_t aspect, fit, offset_x, dw, dh;
    OutputRect want;
  } cases[] = {
      {1, 0, 0, 1920, 1080, {240, 0, 1440, 1080}},
      {1, 1, 0, 1920, 1080, {0, -180, 1920, 1440}},
      {1, 2, 0, 1920, 1080, {362, 92, 1195, 896}},
      {1, 0, 10, 1920, 1080, {240 + 23, 0, 1440, 1080}},  // round(22.5) = 23
      {5, 0, 0, 1000, 700, {0, 0, 1000, 700}},            // the window's own shape
      {0, 0, 0, 640, 448, {0, 0, 640, 448}},              // the frame's shape
  };
  for (const Case& c : cases) {
    orve_draw_presentation p{};
    p.aspect = c.aspect, p.fit = c.fit, p.offset_x = c.offset_x;
    const OutputRect o = ScanoutGeometry(p, c.dw, c.dh, 640, 448);
    EXPECT_EQ(o.x, c.want.x) << c.aspect << "/" << c.fit << "/" << c.offset_x;
    EXPECT_EQ(o.y, c.want.y) << c.aspect << "/" << c.fit;
    EXPECT_EQ(o.width, c.want.width) << c.aspect << "/" << c.fit;
    EXPECT_EQ(o.height, c.want.height) << c.aspect << "/" << c.fit;
  }
  int32_t w = 0, h = 0;
  // Three times the frame height is 1344, and 16:9 makes that 2389.3 wide, rounded to 2389.
  WindowScaleSize(3, 2, 640, 448, &w, &h);
  EXPECT_EQ(w, 2389);
  EXPECT_EQ(h, 1344);
  WindowScaleSize(12, 1, 640, 448, &w, &h);
  EXPECT_EQ(h, 448 * 8) << "at most 8 times the frame";
}

TEST(OrveDrawRules, RegionCopyEdges) {
  // Edges move one pixel outwards, are clamped to the frame and then scaled. In the first case
  // 10.5 rounds down to 10, less 1 is 9, times 2 is 18; 30.2 rounds up to 31, plus 1 is 32, times
  // 2 is 64.
  struct Case {
    float box[4];
    int32_t factor;
    int32_t want[4];
  } cases[] = {
      {{10.5f, 20.0f, 30.2f, 40.0f}, 2, {18, 38, 64, 82}},
      {{0.0f, 0.0f, 5.0f, 5.0f}, 1, {0, 0, 6, 6}},         // floor(0) gives the edge 0
      {{600.0f, 400.0f, 700.0f, 500.0f}, 1, {599, 399, 640, 448}},
      {{-5.0f, -5.0f, -3.0f, -3.0f}, 1, {0, 0, 0, 0}},     // c < -1: the edge 0
  };
  for (const Case& c : cases) {
    int32_t out[4];
    CopyRegionEdges(c.box, 640, 448, c.factor, 640 * c.factor, 448 * c.factor, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.want, c.want + 4))
        << c.box[0] << "," << c.box[1];
  }
}

TEST(OrveDrawRules, TextureBytes) {
  // levels counts the mips below the base. The compact size pads rows to 8 texels: 10x3 takes 16 *
  // 3 * 4 = 192 bytes, against 120 held. For 16x16 with four mips it is 1024 + 256 + 128 + 64 + 32
  // = 1504. A 1x1 texture with one mip stays at 32 compact, while the held size counts two 1x1
  // images.
  struct Case {
    int32_t w, h, levels;
    uint64_t compact, held;
  } cases[] = {
      {10, 3, 0, 192, 120},
      {16, 16, 4, 1504, 16 * 16 * 4 + 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 1 * 4},
      {1, 1, 1, 32, 8},
      {8, 2, 1, 2 * 8 * 4 + 1 * 8 * 4, 8 * 2 * 4 + 4 * 1 * 4},  // no level below 4x4 repeats
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LuskTextureBytes(c.w, c.h, c.levels), c.compact) << c.w << "x" << c.h;
    EXPECT_EQ(HeldTextureBytes(c.w, c.h, c.levels), c.held) << c.w << "x" << c.h;
  }
  // Rounds the logarithm to the nearest whole number: log2(5) is 2.32 and gives 2, log2(6) is 2.58
  // and gives 3.
  const std::pair<int32_t, uint32_t> logs[] = {{1, 0}, {2, 1}, {3, 2}, {5, 2}, {6, 3}, {512, 9}};
  for (auto [side, want] : logs) EXPECT_EQ(NearLog2(side), want) << side;
}

TEST(OrveDrawRules, PhysicalRects) {
  // Each rectangle is x0, y0, x1, y1 with exclusive ends. They are clipped to the frame before
  // scaling, so 600..700 becomes 600..640 and then 1200 with a width of 80. The third has no
  // width.
  const int32_t rects[] = {-5, 10, 20, 30, 600, 400, 700, 500, 50, 50, 50, 60};
  double area = 0;
  const auto out = PhysicalRects(rects, 3, 640, 448, 2, &area);
  ASSERT_EQ(out.size(), 2u) << "the empty one is dropped";
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, 20);
  EXPECT_EQ(out[0].width, 40);
  EXPECT_EQ(out[1].x, 1200);
  EXPECT_EQ(out[1].width, 80);
  EXPECT_EQ(out[1].height, 96);
  EXPECT_EQ(area, 40.0 * 40 + 80.0 * 96);
}

class OrveDrawRecording : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<RecordingBackend>();
    b->makes_meshes = true;
    // Taken before the move, since b is empty afterwards. The pointer does not own the back end
    // and is used only while dev_ exists.
    rec_ = b.get();
    orve_draw_config c{};
    c.frame_width = 64, c.frame_height = 32;
    testing::internal::CaptureStderr();
    dev_ = CreateDrawDeviceOn(c, std::move(b));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(dev_, nullptr);
    // Drops the calls made while the device was created, so the tests see only their own.
    rec_->calls.clear();
  }
  void TearDown() override { orve_draw_destroy(dev_); }

  // Returns the recorded calls that start with the prefix. A trailing space in it separates
  // "ClearStencil " from "ClearStencilIn".
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : rec_->calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  static std::vector<orve_draw_vertex> Tri() {
    return {{0, 0, 0, 0, 0, 0xFFFFFFFFu, 1}, {8, 0, 0, 1, 0, 0xFFFFFFFFu, 1},
            {0, 8, 0, 0, 1, 0xFFFFFFFFu, 1}};
  }

  RecordingBackend* rec_ = nullptr;
  orve_draw* dev_ = nullptr;
};

TEST_F(OrveDrawRecording, MeshRepeatsAndTextureSwaps) {
  orve_draw_mesh_vertex v[7] = {};
  for (int i = 0; i < 7; ++i) v[i].x = float(i), v[i].y = float(-i), v[i].z = 1;
  orve_draw_mesh_block* block = orve_draw_mesh_prepare(v, 7);
  // Only whole triangles are kept, so the seventh vertex is dropped. That also leaves 5 as the
  // mesh's largest x, which the placement query below relies on.
  EXPECT_EQ(orve_draw_mesh_prepared_count(block), 6);
  orve_draw_mesh_block* tiny = orve_draw_mesh_prepare(v, 2);
  EXPECT_EQ(orve_draw_mesh_prepared_count(tiny), 0);
  EXPECT_EQ(orve_draw_mesh_create_prepared(dev_, tiny), 0u);
  const uint32_t mesh = orve_draw_mesh_create_prepared(dev_, block);
  ASSERT_NE(mesh, 0u);
  // The mesh is drawn after its block is freed, so it must not depend on the block's memory.
  orve_draw_mesh_prepared_free(block);
  orve_draw_mesh_prepared_free(tiny);

  const uint32_t t1 = orve_draw_texture_create(dev_, 4, 4, nullptr);
  const uint32_t t2 = orve_draw_texture_create(dev_, 4, 4, nullptr);
  orve_draw_state s{};
  s.texture = int32_t(t1);
  orve_draw_mesh_params p{};
  // Submits the mesh once and returns the name of the first mesh call recorded, without its
  // arguments. The name shows how much state was sent again.
  auto run = [&](const orve_draw_state& st) {
    rec_->calls.clear();
    EXPECT_EQ(orve_draw_submit_mesh(dev_, &st, mesh, &p), 1);
    for (const std::string& c : rec_->calls)
      if (c.rfind("DrawMesh", 0) == 0) return c.substr(0, c.find(' '));
    return std::string("none");
  };
  EXPECT_EQ(run(s), "DrawMesh");
  EXPECT_EQ(run(s), "DrawMeshAgain");
  const auto tri = Tri();
  orve_draw_state plain{};
  ASSERT_EQ(orve_draw_submit(dev_, &plain, tri.data(), 3), 1);
  EXPECT_EQ(run(s), "DrawMesh") << "a triangle draw in between";

  // Mode 1 takes the texture-only path when nothing but the texture differs, mode 2 takes it even
  // when the alpha reference differs too, and mode 0 sends the full draw.
  struct Case {
    int32_t mode;
    bool change_aref;
    const char* want;
  } cases[] = {{1, false, "DrawMeshTexture"}, {1, true, "DrawMesh"},
               {2, true, "DrawMeshTexture"}, {0, false, "DrawMesh"}};
  for (const Case& c : cases) {
    orve_draw_set_mesh_texture_swap(dev_, c.mode);
    orve_draw_state a = s, b = s;
    a.texture = int32_t(t1), b.texture = int32_t(t2);
    if (c.change_aref) b.alpha_ref = 40;
    // Makes a the previous draw, so that b is compared with it; its own result does not matter.
    run(a);
    EXPECT_EQ(run(b), c.want) << "mode " << c.mode << " aref " << c.change_aref;
  }

  // The placement query.
  orve_draw_mesh_params q{};
  q.screen[2][2] = 1, q.screen[3][3] = 2;  // d = z, w = 2: every corner gives d / w = 0.5
  // The answer is 1 when every corner's depth reaches the limit and 0 here, where 0.5 stays below
  // 0.75. -1 means that no answer is possible: w reaches 0, or the handle is 0 or destroyed.
  EXPECT_EQ(orve_draw_mesh_depth_far_above(dev_, mesh, &q, 0.5f), 1);
  EXPECT_EQ(orve_draw_mesh_depth_far_above(dev_, mesh, &q, 0.75f), 0);
  q.screen[0][3] = -2.0f / 5;  // w = 2 - 0.4 x: 0 at the box's largest x (5)
  EXPECT_EQ(orve_draw_mesh_depth_far_above(dev_, mesh, &q, 0.75f), -1);
  EXPECT_EQ(orve_draw_mesh_depth_far_above(dev_, 0, &q, 0.5f), -1);
  orve_draw_mesh_destroy(dev_, mesh);
  EXPECT_EQ(orve_draw_mesh_depth_far_above(dev_, mesh, &q, 0.5f), -1);
}

TEST_F(OrveDrawRecording, TheShadowRegionSplitsOnlyTheFirstComposite) {
  orve_draw_begin_frame(dev_, nullptr);
  // Three rectangles as x0, y0, x1, y1 with exclusive ends. The scissors checked below are
  // inclusive, so the end 10 becomes 9 and 15 becomes 14. The frame is 64x32, which leaves the
  // third rectangle outside.
  const int32_t region[] = {0, 0, 10, 10, 20, 5, 30, 15, 100, 100, 120, 120};
  orve_draw_shadow_region(dev_, region, 3);
  const auto tri = Tri();
  orve_draw_state start{};
  // Role 4 starts the pass: it clears and marks the stencil, inside the region if one is set, and
  // reports 0 draws.
  start.stencil_role = 4;
  rec_->calls.clear();
  EXPECT_EQ(orve_draw_submit(dev_, &start, tri.data(), 3), 0);
  EXPECT_EQ(Calls("ClearStencilIn").size(), 1u);
  EXPECT_EQ(Calls("MarkStencilWhereOpaqueIn").size(), 1u);
  EXPECT_TRUE(Calls("ClearStencil ").empty());
  EXPECT_TRUE(Calls("Draw ").empty()) << "the pass start draws nothing";

  orve_draw_state composite{};
  // Role 3 composites through the stencil. The first composite uses up the region, so the later
  // composite and the next pass start work on the whole frame.
  composite.stencil_role = 3;
  rec_->draws.clear();
  // Three rectangles, the third outside the frame: two draws.
  EXPECT_EQ(orve_draw_submit(dev_, &composite, tri.data(), 3), 2);
  ASSERT_EQ(rec_->draws.size(), 2u);
  EXPECT_EQ(rec_->draws[0].ir.sc_x1, 9);
  EXPECT_EQ(rec_->draws[1].ir.sc_x0, 20);
  EXPECT_EQ(rec_->draws[1].ir.sc_y1, 14);
  EXPECT_EQ(rec_->draws[0].params.stencil.ref, 16);
  rec_->draws.clear();
  EXPECT_EQ(orve_draw_submit(dev_, &composite, tri.data(), 3), 1);
  ASSERT_EQ(rec_->draws.size(), 1u);
  EXPECT_EQ(rec_->draws[0].ir.sc_x1, 63) << "the second composite draws with its own scissor";

  // No region: the whole stencil is cleared and marked.
  rec_->calls.clear();
  EXPECT_EQ(orve_draw_submit(dev_, &start, tri.data(), 3), 0);
  EXPECT_EQ(Calls("ClearStencil ").size(), 1u);
  EXPECT_EQ(Calls("MarkStencilWhereOpaque ").size(), 1u);
}

TEST_F(OrveDrawRecording, MipsAndTheFilterOverride) {
  const uint32_t t = orve_draw_texture_create(dev_, 8, 8, nullptr);
  std::vector<uint8_t> l1(4 * 4 * 4), l2(2 * 2 * 4);
  const void* levels[] = {l1.data(), l2.data(), nullptr};
  // An 8x8 texture has only three levels below its base, so 7 are refused.
  EXPECT_EQ(orve_draw_texture_set_mips(dev_, t, 7, levels), 0);
  EXPECT_EQ(orve_draw_texture_set_mips(dev_, t, 3, levels), 0) << "the third level is null";
  // A refused chain must not reach the back end, not even for the levels that were given.
  EXPECT_EQ(Calls("FinishMipChain").size(), 0u);
  EXPECT_EQ(orve_draw_texture_set_mips(dev_, t, 2, levels), 1);
  uint64_t census[8] = {};
  orve_draw_texture_memory_census(dev_, census, 0);
  // With rows padded to 8 texels this is 256 + 128 + 64 = 448 bytes.
  EXPECT_EQ(census[2], LuskTextureBytes(8, 8, 2));

  // The requested maximum of 3 is cut to the 2 levels the texture has. Minify filter 1 uses no
  // mips, so its maximum is 0. A nonzero override replaces the draw's own filter mode: 5 becomes 2
  // under override 1, and 3 becomes 4 under override 2.
  struct Case {
    int32_t minify, override_filter;
    uint8_t mip_max, min_mode;
  } cases[] = {{5, 0, 2, 5}, {1, 0, 0, 0}, {5, 1, 2, 2}, {3, 2, 2, 4}};
  const auto tri = Tri();
  for (const Case& c : cases) {
    orve_draw_presentation p{};
    p.texture_filter = c.override_filter;
    orve_draw_set_presentation(dev_, &p);
    orve_draw_present(dev_);
    orve_draw_begin_frame(dev_, nullptr);
    orve_draw_state s{};
    s.texture = int32_t(t);
    s.minify_filter = c.minify;
    s.mip_max_level = 3;
    rec_->draws.clear();
    ASSERT_EQ(orve_draw_submit(dev_, &s, tri.data(), 3), 1);
    ASSERT_EQ(rec_->draws.size(), 1u);
    EXPECT_EQ(rec_->draws[0].tex.mip_max, c.mip_max) << c.minify << "/" << c.override_filter;
    EXPECT_EQ(rec_->draws[0].tex.min_mode, c.min_mode) << c.minify << "/" << c.override_filter;
  }
}

TEST_F(OrveDrawRecording, ParticlePassAtOneTimesAndStates) {
  EXPECT_EQ(orve_draw_particle_pass_begin(dev_), 0) << "no pass without supersampling";
  // A vertex with q NaN draws as q 1; scissors are clamped into the frame.
  orve_draw_state s{};
  // Out-of-range modes are clamped to the nearest valid one: 9 becomes 3, and the alpha method of
  // -2 becomes 0.
  s.depth_test = 9;
  s.alpha_method = -2;
  // An all-zero scissor stands for the whole frame, as in the second shadow composite, whose x1 is
  // 63. The 1 in y1 makes this one count as given.
  s.scissor_x0 = 0, s.scissor_y0 = 0, s.scissor_x1 = 0, s.scissor_y1 = 1;
  auto tri = Tri();
  tri[1].q = std::nanf("");
  // A q of 0 is replaced by 1 just as NaN is, since neither can be divided by.
  tri[2].q = 0;
  rec_->draws.clear();
  ASSERT_EQ(orve_draw_submit(dev_, &s, tri.data(), 3), 1);
  const auto& ir = rec_->draws.at(0).ir;
  EXPECT_EQ(ir.vertices[1].q, 1.0f);
  EXPECT_EQ(ir.vertices[2].q, 1.0f);
  EXPECT_EQ(ir.ztst, 3);
  EXPECT_EQ(ir.atst, 0);
  EXPECT_EQ(ir.sc_x1, 0);
  EXPECT_EQ(ir.sc_y1, 1);
  s = orve_draw_state{};
  s.frame_alpha = 1;
  ASSERT_EQ(orve_draw_submit(dev_, &s, tri.data(), 3), 1);
  EXPECT_EQ(rec_->draws.back().ir.fba, 1);
  s.blend = 1;
  ASSERT_EQ(orve_draw_submit(dev_, &s, tri.data(), 3), 1);
  EXPECT_EQ(rec_->draws.back().ir.fba, 0) << "frame alpha only without blending";
  // A movie handle nothing created is refused.
  s.texture = 0x40000001;
  // A refusal is negative, so it cannot be mistaken for a count of draws, where 0 is a valid
  // result.
  EXPECT_EQ(orve_draw_submit(dev_, &s, tri.data(), 3), -2);
  EXPECT_EQ(orve_draw_movie_create(dev_, 16, 16, 0, 2), 0u) << "no CPU-visible surfaces";
}

}  // namespace
