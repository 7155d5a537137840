// The renderer front over the real draw device (GL through SDL2's window on the test display): a
// game that starts the renderer, starts a frame with a clear, records one quad and presents with
// the frame dump on gets the clear colour and the quad's colour in the dumped picture; an armed
// harness reads the presented picture back; the interpolation probe writes the picture halfway
// between two frames; and a controller attached before a vertical blank, whose device-added event the window's pump takes,
// is opened by the input system.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/whole_file.h"
#include "engine/hash/fnv1a.h"
#include "game/guest_map.h"
#include "hle/diag/harness.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_imports.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/movie_graphics.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/submission.h"
#include "hle/input/input.h"
#include "hle/pads/pads_imports.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/ppm.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr {
namespace {

constexpr uint32_t kStart = 0x300000;

class FrameDevice : public padstest::PadsFixture {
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
  }
  // The game's frame start: the whole 512 x 448 frame cleared to (10, 20, 30) with its depth.
  void StartFrame() {
    const int32_t words[6] = {1792, 1824, 512, 448, 512, 448};
    std::memcpy(At(kStart), words, sizeof words);
    const uint8_t clear[5] = {10, 20, 30, 1, 1};
    std::memcpy(At(kStart + 24), clear, sizeof clear);
    orve_graphics_start_frame(kStart);
  }
};

// One opaque quad over frame pixels (100, 100)-(200, 150) in row 1, `dx` further right; with a
// tag the interpolator follows it as a vertex run.
void RecordQuad(uint32_t rgba, float dx = 0, orvo::orve::InterpTag tag = {}) {
  orve_draw_state state{};
  state.depth_test = 1;
  gfx::Draw& d = gfx::State().rows.OpenDraw(1, state, false);
  d.tag = tag;
  const float xs[6] = {100, 200, 100, 200, 200, 100}, ys[6] = {100, 100, 150, 100, 150, 150};
  for (int i = 0; i < 6; ++i) {
    orve_draw_vertex v{};
    v.x = xs[i] + dx;
    v.y = ys[i];
    v.z = 16777215.0f;
    v.colour = rgba;
    d.vertices.push_back(v);
  }
  gfx::State().rows.CloseDraw(1);
}

using fixtures::Ppm;

TEST_F(FrameDevice, AClearAndAQuadReachTheDumpedFrame) {
  fixtures::TempDir dir;
  fixtures::EnvScope dump("QR_GFX_DUMP_DIR", dir.path());
  fixtures::EnvScope target("QR_GFX_DUMP_TARGET", "1");
  fixtures::EnvScope at("QR_GFX_DUMP_AT", "1");
  Reset();
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  StartFrame();
  RecordQuad(0x80283CC8u);  // (200, 60, 40), alpha 128
  orve_graphics_present(1);
  const std::string lines = testing::internal::GetCapturedStderr();
  ASSERT_NE(gfx::State().device, nullptr) << lines;
  EXPECT_NE(lines.find("[qr.gfx] renderer started: frame 512x448 (NTSC)"), std::string::npos)
      << lines;
  const std::string path = dir / "frame_000001.ppm";
  EXPECT_NE(lines.find("[qr.gfx] frame 1 -> " + path + " (draws 2, triangles 4"),
            std::string::npos)
      << lines;

  Ppm ppm;
  ASSERT_TRUE(ppm.Read(path)) << lines;
  ASSERT_EQ(ppm.width, 512);
  ASSERT_EQ(ppm.height, 448);
  const struct {
    int x, y;
    uint32_t rgb;
  } pixels[] = {{10, 10, 0x1E140A}, {500, 440, 0x1E140A}, {150, 125, 0x283CC8},
                {101, 101, 0x283CC8}, {99, 125, 0x1E140A}, {150, 151, 0x1E140A}};
  for (const auto& p : pixels) {
    EXPECT_EQ(ppm.At(p.x, p.y), p.rgb) << p.x << "," << p.y;
  }
  EXPECT_EQ(gfx::PresentCount(), 1u);
  EXPECT_EQ(gfx::State().rows.row(1).live, 0u) << "the rows are empty for the next frame";
}

// The movie player's picture through the real device: a texture made and filled with the
// player's calls on the device qr_graphics_device gives, drawn by the movie quad of row 27 over
// the frame's clear.
TEST_F(FrameDevice, AnUploadedMoviePictureReachesTheDumpedFrame) {
  fixtures::TempDir dir;
  fixtures::EnvScope dump("QR_GFX_DUMP_DIR", dir.path());
  fixtures::EnvScope target("QR_GFX_DUMP_TARGET", "1");
  fixtures::EnvScope at("QR_GFX_DUMP_AT", "1");
  Reset();
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  StartFrame();
  orve_draw* device = qr_graphics_device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device, gfx::State().device);
  const uint32_t texture = gfx::MovieTextureCreate(device, 4, 4);
  ASSERT_NE(texture, 0u);
  // Columns 0 and 1 (200, 60, 40), columns 2 and 3 (30, 90, 220), all opaque.
  uint8_t rgba[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    const bool left = i % 4 < 2;
    const uint8_t px[4] = {uint8_t(left ? 200 : 30), uint8_t(left ? 60 : 90),
                           uint8_t(left ? 40 : 220), 255};
    std::memcpy(rgba + 4 * i, px, 4);
  }
  ASSERT_TRUE(gfx::MovieTextureUpload(device, texture, 4, 4, rgba));
  qr_graphics_record_movie_quad(texture, 100, 100, 200, 150, 0, 0, 1, 1);
  orve_graphics_present(1);
  const std::string lines = testing::internal::GetCapturedStderr();
  Ppm ppm;
  ASSERT_TRUE(ppm.Read(dir / "frame_000001.ppm")) << lines;
  const struct {
    int x, y;
    uint32_t rgb;
  } pixels[] = {{104, 110, 0x283CC8}, {104, 145, 0x283CC8}, {196, 110, 0xDC5A1E},
                {196, 145, 0xDC5A1E}, {90, 125, 0x1E140A}, {150, 160, 0x1E140A}};
  for (const auto& p : pixels) {
    EXPECT_EQ(ppm.At(p.x, p.y), p.rgb) << p.x << "," << p.y;
  }
  gfx::MovieTextureDestroy(device, texture);
}

// An armed harness reads each presented picture back from the GL device, rows top first: the saved
// picture has the clear and the quad where the game drew them, and the picture's hash and
// description are those of the same pixels.
TEST_F(FrameDevice, AnArmedHarnessReadsThePresentedPictureBack) {
  fixtures::TempDir dir;
  fixtures::EnvScope save("QR_HARNESS_SAVE", "1");
  harness::testing::Reset();
  std::string error;
  ASSERT_TRUE(harness::Arm(dir.path(), "quillrun 00000001", &error)) << error;
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  StartFrame();
  RecordQuad(0x80283CC8u);  // (200, 60, 40), alpha 128
  orve_graphics_present(1);
  const std::string lines = testing::internal::GetCapturedStderr();
  harness::Finalize();
  harness::testing::Reset();

  Ppm ppm;
  ASSERT_TRUE(ppm.Read(dir / "frame_000001.ppm")) << lines;
  const int w = ppm.width, h = ppm.height;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  // The quad (rows 100 to 150 of 448) lies in the upper half of the shown picture.
  int first_quad_row = -1;
  for (int y = 0; y < h && first_quad_row < 0; ++y)
    for (int x = 0; x < w; ++x)
      if (ppm.At(x, y) == 0x283CC8u) {
        first_quad_row = y;
        break;
      }
  ASSERT_GE(first_quad_row, 0) << "the quad is in the picture";
  EXPECT_LT(first_quad_row, h / 2) << "not upside down";
  EXPECT_EQ(ppm.At(w / 2, h * 3 / 4), 0x1E140Au) << "the clear below the quad";
  const auto* rgb = reinterpret_cast<const uint8_t*>(ppm.bytes.data() + ppm.data);
  const uint8_t size[8] = {uint8_t(w), uint8_t(w >> 8), 0, 0, uint8_t(h), uint8_t(h >> 8), 0, 0};
  const uint64_t hash = orvo::hash::Fnv1a64(rgb, size_t(w) * h * 3,
                                            orvo::hash::Fnv1a64(size, 8, orvo::hash::kFnv1a64Basis));
  char line[40];
  std::snprintf(line, sizeof line, "1,0x%016llx\n", (unsigned long long)hash);
  std::string fhash;
  ASSERT_TRUE(orvo::file::ReadWhole(dir / "frames.fhash", 1 << 20, &fhash));
  EXPECT_EQ(fhash, line);
  std::string pdesc;
  ASSERT_TRUE(orvo::file::ReadWhole(dir / "frames.pdesc", 1 << 20, &pdesc));
  EXPECT_NE(pdesc.find("\n1," + harness::Describe(rgb, w, h, 3) + "\n"), std::string::npos) << pdesc;
  std::string meta;
  ASSERT_TRUE(orvo::file::ReadWhole(dir / "run.meta", 1 << 20, &meta));
  const std::string frame_size = "frame_size=" + std::to_string(w) + "x" + std::to_string(h) + "\n";
  for (const std::string& key : {std::string("gl_renderer=orve_draw/gl\n"), std::string("presents=1\n"), frame_size})
    EXPECT_NE(meta.find(key), std::string::npos) << key << meta;
}

// Above 60 pictures a second the interpolation probe draws the picture halfway between the last
// two frames on the real device and writes it: the quad of 100..200 and then 140..240 stands at
// 120..220.
TEST_F(FrameDevice, TheInterpolationProbeWritesTheHalfwayPicture) {
  fixtures::TempDir dir;
  fixtures::EnvScope dump("QR_GFX_DUMP_DIR", dir.path());
  fixtures::EnvScope probe("QR_GFX_INTERP_PROBE", "1");
  Reset();
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  ASSERT_NE(gfx::State().device, nullptr) << testing::internal::GetCapturedStderr();
  for (float dx : {0.0f, 40.0f}) {
    StartFrame();
    RecordQuad(0x80283CC8u, dx, {0x9A11, 1, 2, 0});
    gfx::HandOver(true, 1, 0);
  }
  gfx::Gfx& g = gfx::State();
  g.rate_in_force = 3;
  g.pacer.SetRate(orvo::orve::PresentPacer::k144);
  {
    std::unique_lock<std::mutex> lock(g.mutex);
    gfx::FrameStep(lock);
    gfx::FrameStep(lock);
  }
  const std::string lines = testing::internal::GetCapturedStderr();
  Ppm ppm;
  ASSERT_TRUE(ppm.Read(dir / "frame_000002_i500.ppm")) << lines;
  ASSERT_GT(ppm.width, 0);
  ASSERT_GT(ppm.height, 0);
  // The captured picture is the shown one: the 512 x 448 frame scaled to the window.
  auto at = [&](int x, int y) { return ppm.At(x * ppm.width / 512, y * ppm.height / 448); };
  const struct {
    int x;
    uint32_t rgb;
  } pixels[] = {{110, 0x1E140A}, {125, 0x283CC8}, {215, 0x283CC8}, {225, 0x1E140A}};
  for (const auto& p : pixels) EXPECT_EQ(at(p.x, 125), p.rgb) << p.x;
  EXPECT_EQ(gfx::LastSubmittedSlot(), -1) << "the target holds the probe's picture";
}

TEST_F(FrameDevice, AControllerAttachedBeforeAVerticalBlankIsOpenedThroughTheWindowPump) {
  settings_.kbm = false;
  settings_.pad_connected = false;
  SetSettings(settings_);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(input::Install(Services::Get().pads(), GetSettings()));
  orve_pads_open(0, 0, padstest::kBuffer);
  orve_graphics_start_renderer(448, 0);
  ASSERT_NE(gfx::State().device, nullptr) << testing::internal::GetCapturedStderr();
  EXPECT_FALSE(input::PumpOwned()) << "the window's pump takes SDL's queue";
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  orve_graphics_wait_v_sync();
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("input: gamepad connected: "), std::string::npos) << lines;
  EXPECT_NE(input::Sources().find("gamepad=connected"), std::string::npos) << input::Sources();
  EXPECT_NE(orve_pads_get_state(0, 0), 0u) << "pad 0 is plugged now";
  testing::internal::CaptureStderr();
  SDL_JoystickDetachVirtual(index);
  orve_graphics_wait_v_sync();
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace qr
