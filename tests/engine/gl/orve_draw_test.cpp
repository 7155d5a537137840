// The native draw interface on the real GL device: its own hidden window and context, frames
// drawn, copied, shadow-marked and presented, read back exactly.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "engine/gl/orve_draw_device.h"

namespace {

namespace fs = std::filesystem;

// Tests that index the stencil or the colour target by kW count on a supersample factor of 1,
// where the target has exactly this size.
constexpr int32_t kW = 640, kH = 448;

// The parameters let a test ask for a size that creation must refuse, such as a width of 0.
orve_draw_config Config(int32_t w = kW, int32_t h = kH) {
  orve_draw_config c{};
  c.frame_width = w, c.frame_height = h;
  c.headless = 1;
  c.depth_bits = 24;
  return c;
}

// Every field but the depth test is zero, so a draw shows the plain vertex colour until a test
// names a texture.
orve_draw_state Plain() {
  orve_draw_state s{};
  s.depth_test = 1;
  return s;
}

// Red sits in the lowest byte, so on a little-endian machine the bytes in memory run r, g, b, a,
// the order of the pictures read back. Rgba(200, 10, 20, 255) is 0xFF140AC8.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Two triangles covering (x0, y0)-(x1, y1) with texture coordinates 0..1 across them.
std::vector<orve_draw_vertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
  // Here a and b are the top corners, c and d the bottom ones. The first triangle, a b c, is the
  // upper left half and the second, b d c, the lower right half; the test of a five-vertex draw
  // depends on this order.
  const orve_draw_vertex a{x0, y0, 0, 0, 0, colour, 1}, b{x1, y0, 0, 1, 0, colour, 1};
  const orve_draw_vertex c{x0, y1, 0, 0, 1, colour, 1}, d{x1, y1, 0, 1, 1, colour, 1};
  return {a, b, c, b, d, c};
}

// Gives each test a device of its own, made from config_ before the body and destroyed after it.
// If creation fails, the fatal assertion in SetUp skips the body, but TearDown still runs with a
// null dev_, which orve_draw_destroy accepts.
class OrveDraw : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStderr();
    dev_ = orve_draw_create(&config_);
    log_ = testing::internal::GetCapturedStderr();
    ASSERT_NE(dev_, nullptr) << log_;
  }
  void TearDown() override { orve_draw_destroy(dev_); }

  // The presented picture, top row first.
  std::vector<uint8_t> Presented(int32_t* w, int32_t* h) {
    // The buffer has room for a picture of twice the frame's width and height and is then cut to
    // the size the device reports. The read succeeds only for a frame presented after
    // orve_draw_arm_capture.
    std::vector<uint8_t> px(size_t(kW) * kH * 4 * 4);
    EXPECT_EQ(orve_draw_read_presented(dev_, px.data(), px.size(), w, h), 1);
    px.resize(size_t(*w) * size_t(*h) * 4);
    return px;
  }
  // The width must be the one Presented reported, as it sets the row length. With w 640, pixel
  // (20, 30) is number 30 * 640 + 20 = 19220 and starts at byte 76880.
  static uint32_t At(const std::vector<uint8_t>& px, int32_t w, int32_t x, int32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, &px[(size_t(y) * size_t(w) + size_t(x)) * 4], 4);
    return v;
  }
  // Returns one byte for each pixel of the target, whose size grows with the supersample factor.
  // The 0xEE filling is a value no test expects, so bytes the read-back did not write stand out.
  std::vector<uint8_t> Stencil() {
    int32_t w = 0, h = 0;
    orve_draw_target_size(dev_, &w, &h, nullptr);
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0xEE);
    EXPECT_TRUE(dev_->backend->ReadbackStencil(dev_->depth, orvo::render::Rect{0, 0, w, h},
                                               out.data()));
    return out;
  }

  // Initialised when the fixture is constructed, so it is ready when SetUp hands it to
  // orve_draw_create.
  orve_draw_config config_ = Config();
  orve_draw* dev_ = nullptr;
  // Holds what creation printed, for the failure message and for the test that checks those lines.
  std::string log_;
};

TEST_F(OrveDraw, FrameTargetAtTheSupersampleFactor) {
  // Creation at factor 1 prints no target line; that line is expected further down, when a frame
  // begins at 2x.
  EXPECT_EQ(log_.find("[orve_draw] frame target"), std::string::npos) << log_;
  EXPECT_NE(log_.find("[orve_draw] depth: GS Z24 -> window depth z / 2^24 (every Z unit kept)"),
            std::string::npos)
      << log_;
  EXPECT_NE(std::string(orve_draw_renderer(dev_)).find(" / OpenGL "), std::string::npos);
  int32_t w = 0, h = 0, f = 0;
  orve_draw_target_size(dev_, &w, &h, &f);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 448);
  EXPECT_EQ(f, 1);

  orve_draw_presentation p{};
  p.supersample = 2;
  // Setting the factor is not yet enough: begin_frame makes the larger target and prints its size,
  // so the capture of stderr encloses that call. Twice 640x448 is 1280x896, while the frame itself
  // stays 640x448.
  orve_draw_set_presentation(dev_, &p);
  testing::internal::CaptureStderr();
  orve_draw_begin_frame(dev_, nullptr);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("[orve_draw] frame target 1280x896 (the frame 640x448 at 2x)"),
            std::string::npos)
      << line;
  orve_draw_target_size(dev_, &w, &h, &f);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 896);
  EXPECT_EQ(f, 2);
  // While the frame is open its size cannot change, even to the same size.
  EXPECT_EQ(orve_draw_resize_frame(dev_, 640, 448), 0);
  orve_draw_present(dev_);
  // With the frame presented the same request is accepted. The next one, a width of 4097, is one
  // above the limit of 4096 and must leave the frame at 640.
  EXPECT_EQ(orve_draw_resize_frame(dev_, 640, 448), 1);
  EXPECT_EQ(orve_draw_resize_frame(dev_, 4097, 448), 0);
  orve_draw_frame_size(dev_, &w, &h);
  EXPECT_EQ(w, 640);
  // The particle pass needs a supersampled target.
  EXPECT_EQ(orve_draw_particle_pass_begin(dev_), 1);
  orve_draw_particle_pass_end(dev_);
  orve_draw_present(dev_);
}

TEST_F(OrveDraw, ATexturedQuadIsPresentedAndWrittenAsAPicture) {
  // All four texels are alike, so the colours checked below do not depend on how the texture is
  // sampled. Their alpha of 128 is full opacity on the GS scale and reads back as 255.
  const uint8_t texels[4 * 4] = {200, 10, 20, 128, 200, 10, 20, 128,
                                 200, 10, 20, 128, 200, 10, 20, 128};
  const uint32_t tex = orve_draw_texture_create(dev_, 2, 2, texels);
  ASSERT_NE(tex, 0u);
  // Must come before the present below, or Presented would find no kept picture.
  orve_draw_arm_capture(dev_, 1);
  orve_draw_clear clear{};
  clear.red = 0, clear.green = 0, clear.blue = 90, clear.clear_colour = 1, clear.clear_depth = 1;
  orve_draw_begin_frame(dev_, &clear);
  orve_draw_state s = Plain();
  s.texture = int32_t(tex);
  s.texture_function = 1;  // decal: the texel as it is
  s.texture_alpha = 1;
  // The vertex colour differs from the texel, so a result of (200, 10, 20) shows that decal
  // ignored it.
  const auto quad = Quad(10, 20, 30, 40, Rgba(128, 128, 128, 128));
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 6), 2);
  orve_draw_present(dev_);

  int32_t w = 0, h = 0;
  const std::vector<uint8_t> px = Presented(&w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  // The quad from (10, 20) to (30, 40) covers columns 10 to 29 and rows 20 to 39: the left and top
  // edges belong to it, the right and bottom ones do not. Pixels (30, 30) and (20, 40) therefore
  // keep the clear colour.
  EXPECT_EQ(At(px, w, 20, 30), Rgba(200, 10, 20, 255));
  EXPECT_EQ(At(px, w, 10, 20), Rgba(200, 10, 20, 255));
  EXPECT_EQ(At(px, w, 29, 39), Rgba(200, 10, 20, 255));
  EXPECT_EQ(At(px, w, 30, 30), Rgba(0, 0, 90, 255));
  EXPECT_EQ(At(px, w, 20, 40), Rgba(0, 0, 90, 255));
  uint64_t counts[4] = {};
  orve_draw_counts(dev_, counts);
  EXPECT_EQ(counts[0], 1u);
  // The last count is the number of textures alive, here the single one made above.
  EXPECT_EQ(counts[3], 1u);

  // The process number in the name keeps test processes that run at the same time out of each
  // other's directory.
  const fs::path dir = fs::temp_directory_path() / ("orve_ppm_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "frame.ppm").string();
  ASSERT_EQ(orve_draw_write_ppm(dev_, path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "P6\n640 448\n255\n";
  // The header takes 15 bytes and 640 * 448 pixels of three bytes take 860160, so the file has
  // 860175.
  ASSERT_EQ(bytes.size(), header.size() + size_t(kW) * kH * 3);
  EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
  // The points include the first and last pixel of the picture and pixels inside the quad. The
  // file has three bytes a pixel and the picture four, so the offsets differ and alpha is left out
  // of the comparison.
  for (int32_t y : {0, 20, 30, 447})
    for (int32_t x : {0, 10, 29, 639}) {
      const size_t at = header.size() + (size_t(y) * kW + size_t(x)) * 3;
      EXPECT_EQ(std::memcmp(&bytes[at], &px[(size_t(y) * kW + size_t(x)) * 4], 3), 0)
          << x << "," << y;
    }
  // A failed write leaves no file behind.
  const std::string bad = (dir / "missing" / "frame.ppm").string();
  // The directory "missing" was never made, so the file cannot be opened.
  EXPECT_EQ(orve_draw_write_ppm(dev_, bad.c_str()), 0);
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(orve_draw_write_target_ppm(dev_, path.c_str()), 1);
  fs::remove_all(dir);
  // A destination one byte too small gets the size and 0.
  std::vector<uint8_t> small(size_t(kW) * kH * 4 - 1);
  // Cleared first, so the width found afterwards must have been written by the refused call.
  w = h = 0;
  EXPECT_EQ(orve_draw_read_presented(dev_, small.data(), small.size(), &w, &h), 0);
  EXPECT_EQ(w, kW);
}

TEST_F(OrveDraw, SubmissionResultsAndTheFrameCopy) {
  orve_draw_clear clear{};
  // A red of 50 marks the pixels that no later draw covers.
  clear.red = 50, clear.clear_colour = 1, clear.clear_depth = 1;
  orve_draw_begin_frame(dev_, &clear);
  orve_draw_state s = Plain();
  const auto quad = Quad(0, 0, 8, 8, Rgba(0, 255, 0, 128));
  uint64_t counts[4] = {};
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 5), 1) << "the last two vertices are left";
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 2), -1);
  EXPECT_EQ(orve_draw_submit(dev_, nullptr, quad.data(), 6), -1);
  // The refusals counted are the draw with two vertices and the one without a state. The
  // five-vertex draw was accepted and adds one triangle.
  orve_draw_counts(dev_, counts);
  EXPECT_EQ(counts[1], 2u) << "refused";
  EXPECT_EQ(counts[2], 1u) << "triangles this frame";

  // The frame copy before any copy in this frame is refused; after one it samples the copy.
  orve_draw_state copy = Plain();
  copy.texture = orvo::orve::kFrameCopyTexture;
  copy.texture_function = 1;
  copy.texture_alpha = 1;
  const auto where = Quad(100, 100, 200, 200, Rgba(128, 128, 128, 128));
  // A texture that cannot be had answers -2, apart from the -1 of unusable arguments.
  EXPECT_EQ(orve_draw_submit(dev_, &copy, where.data(), 6), -2);
  EXPECT_EQ(orve_draw_copy_frame(dev_), 1);
  // Draw the whole copy shifted by (100, 100): the green corner lands at (100, 100).
  const auto shifted = Quad(100, 100, 100 + kW, 100 + kH, Rgba(128, 128, 128, 128));
  EXPECT_EQ(orve_draw_submit(dev_, &copy, shifted.data(), 6), 2);
  orve_draw_arm_capture(dev_, 1);
  orve_draw_present(dev_);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> px = Presented(&w, &h);
  // The first triangle holds the points whose x + y is below 8. The centre of pixel (1, 2) sums to
  // 4 and is inside; that of (7, 7) sums to 15 and is outside. The same two pixels are checked
  // again 100 further right and down, where the copy puts them.
  EXPECT_EQ(At(px, w, 1, 2), Rgba(0, 255, 0, 255)) << "the first triangle only";
  EXPECT_EQ(At(px, w, 7, 7), Rgba(50, 0, 0, 255)) << "the second triangle was cut off";
  EXPECT_EQ(At(px, w, 101, 102), Rgba(0, 255, 0, 255));
  EXPECT_EQ(At(px, w, 107, 107), Rgba(50, 0, 0, 255));
  EXPECT_EQ(At(px, w, 300, 300), Rgba(50, 0, 0, 255));
}

// The test passes the device as the user pointer, so the cast gives it back. Creating under the
// requested handle lets the waiting draw go on with the state it has.
int32_t MakeOnDemand(void* user, uint32_t handle) {
  auto* d = static_cast<orve_draw*>(user);
  const uint8_t white[4] = {255, 255, 255, 255};
  return orve_draw_texture_create_reserved_gpu_alpha(d, handle, 1, 1, white);
}

TEST_F(OrveDraw, TexturesResolvedConvertedAndCounted) {
  // A reserved handle the resolver creates at its first draw; the next draw finds it cached.
  const uint32_t reserved = orve_draw_texture_reserve(dev_);
  orve_draw_set_texture_resolver(dev_, MakeOnDemand, dev_);
  orve_draw_state s = Plain();
  s.texture = int32_t(reserved);
  const auto quad = Quad(0, 0, 4, 4, Rgba(128, 128, 128, 128));
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 6), 2);
  // The two censuses enclose just the second draw. Entry 2 counts look-ups and must rise by one;
  // entry 3 counts misses and must not move, as the first draw already made the texture.
  uint64_t before[5] = {}, after[5] = {};
  orve_draw_lookup_census(dev_, before);
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 6), 2);
  orve_draw_lookup_census(dev_, after);
  EXPECT_EQ(after[2], before[2] + 1) << "one more look-up";
  EXPECT_EQ(after[3], before[3]) << "no miss";
  EXPECT_EQ(orve_draw_texture_create_reserved_gpu_alpha(dev_, reserved, 1, 1, nullptr), 0)
      << "already made";
  EXPECT_EQ(orve_draw_texture_create_reserved_gpu_alpha(dev_, reserved + 100, 1, 1, nullptr), 0)
      << "never reserved";
  // An unknown handle is refused.
  s.texture = 999;
  EXPECT_EQ(orve_draw_submit(dev_, &s, quad.data(), 6), -2);

  // A side above 4096 gives 0 and gives its handle back.
  const uint32_t next = orve_draw_texture_reserve(dev_);
  // The failed creation would have used next + 1. Since it gives that handle back, the reservation
  // that follows receives next + 1 again and not next + 2.
  EXPECT_EQ(orve_draw_texture_create(dev_, 4097, 4, nullptr), 0u);
  EXPECT_EQ(orve_draw_texture_reserve(dev_), next + 1);

  // GS alpha becomes GPU alpha on upload.
  const uint32_t t = orve_draw_texture_create(dev_, 4, 1, nullptr);
  ASSERT_NE(t, 0u);
  // Alpha is doubled and capped at 255: 0x7F becomes 0xFE, 0x80 would be 256 and becomes 0xFF,
  // 0xFF stays and 0 stays. The colour bytes, all different, pass unchanged.
  const uint8_t alphas[16] = {1, 2, 3, 0x7F, 4, 5, 6, 0x80, 7, 8, 9, 0xFF, 10, 11, 12, 0};
  EXPECT_EQ(orve_draw_texture_upload(dev_, t, 0, 0, 4, 1, alphas, 0), 1);
  std::vector<uint8_t> back(16);
  // Reads the surface through the backend, so the stored bytes are checked without a draw in
  // between.
  ASSERT_TRUE(dev_->backend->Readback(dev_->textures[t].surface, orvo::render::Rect{0, 0, 4, 1},
                                      back.data(), 16));
  const uint8_t want[16] = {1, 2, 3, 0xFE, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0};
  EXPECT_EQ(std::memcmp(back.data(), want, 16), 0);
  // Rectangles past the texture are refused.
  EXPECT_EQ(orve_draw_texture_upload(dev_, t, 3, 0, 2, 1, alphas, 0), 0);
  EXPECT_EQ(orve_draw_texture_upload(dev_, t, 0, 0, 4, 1, alphas, 8), 0) << "pitch below a row";
  orve_draw_texture_destroy(dev_, t);
  // Destroying the same handle again must change nothing: the count below still finds the one
  // texture made by the resolver.
  orve_draw_texture_destroy(dev_, t);
  uint64_t counts[4] = {};
  orve_draw_counts(dev_, counts);
  EXPECT_EQ(counts[3], 1u) << "the resolved texture is alive";
  orve_draw_present(dev_);
}

TEST_F(OrveDraw, EarlyCasterMarksSurviveTheShadowPassStart) {
  orve_draw_clear clear{};
  clear.clear_colour = 1, clear.clear_depth = 1;  // opaque everywhere
  orve_draw_begin_frame(dev_, &clear);
  // The left half becomes transparent: no caster there.
  orve_draw_state s = Plain();
  // Writes alpha 0 over the left half, while the right half keeps the opaque clear. The marks are
  // taken from the alpha in the target, so this draw has to come before the marking.
  const auto left = Quad(0, 0, kW / 2, kH, Rgba(0, 0, 0, 0));
  ASSERT_EQ(orve_draw_submit(dev_, &s, left.data(), 6), 2);
  ASSERT_EQ(orve_draw_mark_casters_early(dev_), 1);
  std::vector<uint8_t> st = Stencil();
  // Entry 10 lies in the transparent half and entry 630 in the opaque half of the first stored
  // row. An early mark is bit 6, value 64.
  EXPECT_EQ(st[10], 0);
  EXPECT_EQ(st[kW - 10], 64);

  // Role 4 starts the shadow pass instead of drawing: the submission answers 0 triangles, and
  // although the quad covers a single pixel the whole target changes.
  orve_draw_state start = Plain();
  start.stencil_role = 4;
  const auto any = Quad(0, 0, 1, 1, 0);
  EXPECT_EQ(orve_draw_submit(dev_, &start, any.data(), 6), 0);
  st = Stencil();
  EXPECT_EQ(st[10], 15) << "counter at 15";
  // The early mark is turned into bit 5 and the low four bits are set to 15, so a caster reads 64
  // + 32 + 15 = 111 and the rest reads 15.
  EXPECT_EQ(st[kW - 10], 64 | 32 | 15) << "bit 6 kept, bit 5 marked";
  EXPECT_EQ(st[size_t(kH - 1) * kW + 10], 15);

  // Without an early mark the pass start clears and marks the whole target.
  orve_draw_present(dev_);
  orve_draw_begin_frame(dev_, &clear);
  EXPECT_EQ(orve_draw_submit(dev_, &start, any.data(), 6), 0);
  st = Stencil();
  // The new clear makes both halves opaque, so both read 47. Bit 6 is absent, which shows that the
  // marks of the frame before were not carried over.
  EXPECT_EQ(st[10], 15 | 32);
  EXPECT_EQ(st[size_t(kH - 1) * kW + kW - 1], 15 | 32);
  orve_draw_present(dev_);
}

// The game thread rounds toward zero (the console's mode) and makes and drives the device itself
// when the render thread is off. The GS arithmetic of the draws stays exact all the same: the
// texture function truncates vc x texel / 128 from the exact product, a GS alpha of 0x80 stores
// 255 (a shadow caster, marked) and one of 0x7F stores 253 (a receiver, not marked).
TEST(OrveDrawRounding, GsArithmeticIsExactWhenTheCallerRoundsTowardZero) {
  const int saved = std::fegetround();
  // Set before the device is made, so creation, upload and draws all run under the caller's mode.
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  orve_draw_config config = Config();
  orve_draw* dev = orve_draw_create(&config);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO) << "the caller's mode is left as it was";
  // As numbers the texel is 128, 64, 16 with alpha 128, so the vertex value 128 leaves it
  // unchanged and 127 brings out the fractions.
  const uint8_t texel[4] = {0x80, 0x40, 0x10, 0x80};
  const uint32_t tex = orve_draw_texture_create(dev, 1, 1, texel);
  ASSERT_NE(tex, 0u);
  orve_draw_clear clear{};
  clear.clear_colour = 1, clear.clear_depth = 1;
  orve_draw_begin_frame(dev, &clear);
  orve_draw_state s = Plain();
  s.texture = int32_t(tex);
  s.texture_function = 0, s.texture_alpha = 1;  // modulate, the texel's alpha
  // The squares lie side by side, columns 0 to 31 and 32 to 63, and are read at (16, 16) and (48,
  // 16), well away from the edges.
  const auto receiver = Quad(0, 0, 32, 32, Rgba(127, 127, 127, 127));
  const auto caster = Quad(32, 0, 64, 32, Rgba(128, 128, 128, 128));
  ASSERT_EQ(orve_draw_submit(dev, &s, receiver.data(), 6), 2);
  ASSERT_EQ(orve_draw_submit(dev, &s, caster.data(), 6), 2);
  ASSERT_EQ(orve_draw_mark_casters_early(dev), 1);
  std::vector<uint8_t> px(size_t(kW) * kH * 4), st(size_t(kW) * kH, 0xEE);
  // Reads the colour target before the present, since no capture is armed here. The size holds
  // because the supersample factor is 1.
  ASSERT_TRUE(dev->backend->Readback(dev->colour, orvo::render::Rect{0, 0, kW, kH}, px.data(),
                                     size_t(kW) * 4));
  ASSERT_TRUE(dev->backend->ReadbackStencil(dev->depth, orvo::render::Rect{0, 0, kW, kH},
                                            st.data()));
  uint32_t left = 0, right = 0;
  std::memcpy(&left, &px[(size_t(16) * kW + 16) * 4], 4);
  std::memcpy(&right, &px[(size_t(16) * kW + 48) * 4], 4);
  // For the vertex value 127 the products are 127, 63.5 and 15.875, cut to 127, 63 and 15. One
  // step of the vertex value, from 127 to 128, also decides between receiver and caster.
  EXPECT_EQ(left, Rgba(127, 63, 15, 253)) << std::hex << left;
  EXPECT_EQ(right, Rgba(128, 64, 16, 255)) << std::hex << right;
  EXPECT_EQ(st[size_t(16) * kW + 16], 0) << "a receiver";
  EXPECT_EQ(st[size_t(16) * kW + 48], 64) << "a caster";
  orve_draw_present(dev);
  orve_draw_destroy(dev);
  // The rounding mode belongs to the thread and would otherwise stay in force for the tests that
  // follow.
  std::fesetround(saved);
}

// All window events share one SDL type, so they are recorded by their own number plus 0x10000.
// SDL's event types fit in 16 bits, so the two ranges cannot meet.
void Collect(void* user, const SDL_Event* e) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(e->type == SDL_WINDOWEVENT
                                                           ? 0x10000u + e->window.event
                                                           : e->type);
}

// The second argument counts only for window events. A fatal assertion here ends Push alone, and
// the calling test goes on.
void Push(uint32_t type, uint8_t window_event = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_WINDOWEVENT) e.window.event = window_event;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST_F(OrveDraw, ThePumpHandsEventsOnToTheHandler) {
  std::vector<uint32_t> seen;
  // Events queued by making the window would otherwise appear in the list before the three pushed
  // here.
  orve_draw_pump(dev_);  // drain what the window made
  orve_draw_set_event_handler(dev_, Collect, &seen);
  Push(SDL_KEYDOWN);
  Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
  Push(SDL_JOYDEVICEADDED);
  EXPECT_EQ(orve_draw_pump(dev_), 0);
  const std::vector<uint32_t> want = {SDL_KEYDOWN, 0x10000u + SDL_WINDOWEVENT_FOCUS_LOST,
                                      SDL_JOYDEVICEADDED};
  EXPECT_EQ(seen, want);
  // Quit reaches the result, not the handler.
  seen.clear();
  Push(SDL_QUIT);
  EXPECT_EQ(orve_draw_pump(dev_), 1);
  EXPECT_TRUE(seen.empty());
  // Without a handler the events are dropped.
  orve_draw_set_event_handler(dev_, nullptr, nullptr);
  Push(SDL_KEYDOWN);
  EXPECT_EQ(orve_draw_pump(dev_), 0);
  // SDL_PollEvent with a null pointer only tells whether an event waits, so 0 shows that the pump
  // emptied the queue even without a handler.
  EXPECT_EQ(SDL_PollEvent(nullptr), 0);
  EXPECT_TRUE(seen.empty());
}

TEST(OrveDrawNull, NullDevicesAnswerNeutrally) {
  EXPECT_EQ(orve_draw_create(nullptr), nullptr);
  // A frame width of 0 is refused although the rest of the configuration is usable.
  orve_draw_config bad = Config(0, 448);
  EXPECT_EQ(orve_draw_create(&bad), nullptr);
  EXPECT_EQ(orve_draw_pump(nullptr), 0);
  EXPECT_EQ(orve_draw_present(nullptr), nullptr);
  EXPECT_STREQ(orve_draw_renderer(nullptr), "");
  EXPECT_EQ(orve_draw_submit(nullptr, nullptr, nullptr, 3), -1);
  EXPECT_EQ(orve_draw_texture_reserve(nullptr), 0u);
  EXPECT_EQ(orve_draw_copy_frame(nullptr), 0);
  // Starts at 7 so that the 0 found afterwards must have been written. The height pointer may be
  // null.
  int32_t w = 7;
  orve_draw_frame_size(nullptr, &w, nullptr);
  EXPECT_EQ(w, 0);
  orve_draw_destroy(nullptr);
}

}  // namespace
