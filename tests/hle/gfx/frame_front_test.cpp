// The frame imports over guest records in a test memory: the renderer's size and the game's
// resolution words, render targets, frame starts and their clear quads, the frame geometry, the
// frame-rate index and the interpolation wish, and presents without a device.
#include "hle/gfx/frame_front.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/frame_imports.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/present_phases.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr {
namespace {

// Only 8 bytes remain after kPastEnd, fewer than a render target or a frame start takes, so a
// record there runs out of the guest memory.
constexpr uint32_t kTarget = 0x20000, kStart = 0x20100, kPastEnd = guest::kMemorySize - 8;

class FrameFrontTest : public testing::Test {
 protected:
  void SetUp() override {
    // The memory is bound to a fresh environment before the front is reset, and the device is
    // failed last, so that no reset comes after it.
    Env() = GameModuleEnv{};
    mem_ = std::make_unique<MainMemory>();
    BindMainMemory(Env(), *mem_);
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetFramePresent();
    gfx::testing::FailDevice();  // these cases need no device
  }
  void TearDown() override {
    gfx::testing::ResetFrameFront();
    gfx::testing::EndPool();  // a present may have made it: no workers outlive the test
    Env() = GameModuleEnv{};  // the memory goes with the test
  }

  void PutI32(uint32_t address, int32_t v) { std::memcpy(GuestRange(address, 4), &v, 4); }
  int32_t I32(uint32_t address) {
    int32_t v;
    std::memcpy(&v, GuestRange(address, 4), 4);
    return v;
  }
  float F32(uint32_t address) {
    float v;
    std::memcpy(&v, GuestRange(address, 4), 4);
    return v;
  }
  // A frame start clearing (left, top, width, height) in a frame of the given size.
  void PutStart(int32_t left, int32_t top, int32_t w, int32_t h, int32_t fw, int32_t fh,
                bool colour, bool depth) {
    // The record as the front reads it: six 32-bit words at 0 to 20, three colour bytes at 24 to
    // 26, the colour clear flag at 27 and the depth clear flag at 28.
    const int32_t words[6] = {left, top, w, h, fw, fh};
    for (int i = 0; i < 6; ++i) PutI32(kStart + 4 * i, words[i]);
    uint8_t* p = GuestRange(kStart + 24, 8);
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    p[3] = colour ? 1 : 0;
    p[4] = depth ? 1 : 0;
  }
  const gfx::Bucket& Row0() { return gfx::State().rows.row(0); }

  std::unique_ptr<MainMemory> mem_;
};

TEST_F(FrameFrontTest, StartRendererSettlesTheSizeAndWritesTheResolutionWords) {
  // Heights up to 1024 are kept as given. 0 and anything above 1024 fall back to the display's own
  // height, 512 when the second argument is 1 and 448 when it is 0: 1024 stays, 1025 becomes 448.
  const struct {
    uint32_t height, pal;
    int32_t expected;
  } cases[] = {{0, 1, 512}, {2000, 0, 448}, {480, 0, 480}, {1024, 1, 1024}, {1025, 0, 448}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    orve_graphics_start_renderer(c.height, c.pal);
    EXPECT_EQ(I32(guest::kHorizontalResolution), 512);
    EXPECT_EQ(I32(guest::kVerticalResolution), c.expected);
    // No frame start has been latched since the reset, so the screen height is the renderer's own.
    EXPECT_EQ(gfx::ScreenH(), uint32_t(c.expected));
    EXPECT_EQ(orve_graphics_is_pal_display(), c.pal);
  }
}

TEST_F(FrameFrontTest, RenderTargetsGetTheirCornerAndViewportMatrix) {
  // Pairs of byte offset and value: x and y at 4 and 8, the viewport's size at 12 and 16, the
  // frame's size at 24 and 28.
  const int32_t fields[][2] = {{4, 0}, {8, 0}, {12, 512}, {16, 448}, {24, 512}, {28, 448}};
  for (const auto& f : fields) PutI32(kTarget + f[0], f[1]);
  orve_graphics_set_up_render_target(kTarget);
  // The corner centres the picture on 2048: 2048 - 512 / 2 = 1792 and 2048 - 448 / 2 = 1824. It is
  // written into the record at 96 and 100, just after the matrix.
  EXPECT_EQ(I32(kTarget + 96), 1792);
  EXPECT_EQ(I32(kTarget + 100), 1824);
  // Sixteen floats from offset 32, row by row. The scales are half the size in sixteenths of a
  // pixel, 256 * 16 = 4096 and 224 * 16 = 3584, with y turned over; the offset is the centre, 2048
  // * 16 = 32768. Depth uses 2^23 - 1 for both scale and offset.
  const struct {
    int row, column;
    float value;
  } matrix[] = {{0, 0, 4096}, {1, 1, -3584}, {2, 2, -8388607.0f}, {3, 0, 32768},
                {3, 1, 32768}, {3, 2, 8388607.0f}, {3, 3, 1}, {0, 1, 0}, {2, 3, 0}};
  for (const auto& m : matrix) {
    EXPECT_EQ(F32(kTarget + 32 + 4 * (4 * m.row + m.column)), m.value) << m.row << m.column;
  }

  // The game's current-target word names the record; a frame size outside 1..4096 is refused.
  PutI32(guest::kCurrentRenderTarget, int32_t(kTarget));
  // The result points into guest memory itself, so the change of the record just below is seen by
  // the next call.
  EXPECT_EQ(gfx::CurrentTarget(), GuestRange(kTarget, 4));
  PutI32(kTarget + 28, 4097);
  EXPECT_EQ(gfx::CurrentTarget(), nullptr);
  PutI32(guest::kCurrentRenderTarget, int32_t(kPastEnd));
  EXPECT_EQ(gfx::CurrentTarget(), nullptr);

  orve_graphics_set_up_render_target(kPastEnd);  // nothing to write, nothing written
}

TEST_F(FrameFrontTest, FrameStartsLatchTheFrameAndRecordTheirClear) {
  struct Case {
    const char* label;
    bool colour, depth;
    bool recorded;
    int32_t depth_write, no_colour;
  };
  // A clear of either kind is one quad. Without the depth flag it leaves depth unwritten; without
  // the colour flag it is still drawn, with no_colour set. The last two values of the first case
  // are not read, as nothing is recorded there.
  const Case cases[] = {
      {"no clear", false, false, false, 0, 0},
      {"colour only", true, false, true, 0, 0},
      {"depth only", false, true, true, 1, 1},
      {"both", true, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rows keep their draws until cleared, and the count below must be this case's own.
    gfx::State().rows.Clear();
    PutStart(1792, 1824, 512, 448, 512, 448, c.colour, c.depth);
    orve_graphics_start_frame(kStart);
    EXPECT_EQ(gfx::GsOriginX(), 1792.0f) << "latched either way";
    ASSERT_EQ(Row0().live, c.recorded ? 1u : 0u);
    if (!c.recorded) continue;
    const gfx::Draw& d = Row0().draws[0];
    EXPECT_EQ(d.state.depth_test, 1);
    EXPECT_EQ(d.state.depth_write, c.depth_write);
    EXPECT_EQ(d.state.no_colour, c.no_colour);
    ASSERT_EQ(d.vertices.size(), 6u);
    // The area's corner at 1792, 1824 becomes 0, 0 in the frame. The six vertices are two
    // triangles, and vertex 4 is the far corner.
    EXPECT_EQ(d.vertices[0].x, 0.0f);
    EXPECT_EQ(d.vertices[4].x, 512.0f);
    EXPECT_EQ(d.vertices[4].y, 448.0f);
    // The bytes 10, 20, 30 are 0x0A, 0x14, 0x1E from the lowest byte up, with 0x80 on top.
    EXPECT_EQ(d.vertices[0].colour, 0x801E140Au);
  }
}

TEST_F(FrameFrontTest, WithoutAFrameStartTheFrameIsTheRenderers) {
  orve_graphics_start_renderer(448, 0);
  EXPECT_EQ(gfx::ScreenW(), 512u);
  EXPECT_EQ(gfx::ScreenH(), 448u);
  EXPECT_EQ(gfx::GsOriginY(), 1824.0f);
  orve_graphics_start_frame(kPastEnd);  // outside memory: nothing latched
  EXPECT_EQ(gfx::ScreenW(), 512u);
}

// The frame's size feeds the shadow regions' tile masks and the clear quad's sums: a start
// whose frame size, corner or area no render target gives is refused whole and counted.
TEST_F(FrameFrontTest, AFrameStartOutOfRangeIsRefusedAndCounted) {
  // A good start with a width of 640, which no refused case below that has a valid width except
  // the zero height one shares, so a latch taken by mistake would mostly show in ScreenW.
  PutStart(1792, 1824, 512, 448, 640, 448, true, true);
  orve_graphics_start_frame(kStart);
  ASSERT_EQ(gfx::ScreenW(), 640u);
  const struct {
    const char* label;
    int32_t left, top, w, h, fw, fh;
  } cases[] = {
      {"frame width near INT_MAX", 0, 0, 16, 16, 0x7FFFFFF0, 448},
      {"frame height past 4096", 0, 0, 16, 16, 512, 4097},
      {"frame height 0", 0, 0, 16, 16, 640, 0},
      {"negative frame width", 0, 0, 16, 16, -512, 448},
      {"area wider than any frame", 0, 0, 4097, 16, 512, 448},
      {"negative area", 0, 0, 16, -1, 512, 448},
      {"corner past the GS space", 0x7FFFFFFF, 0, 16, 16, 512, 448},
      {"negative corner", 0, -16, 16, 16, 512, 448},
  };
  uint64_t refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    gfx::State().rows.Clear();
    PutStart(c.left, c.top, c.w, c.h, c.fw, c.fh, true, true);
    orve_graphics_start_frame(kStart);
    // The counter is not reset between cases: it must grow by exactly one for each refused record.
    EXPECT_EQ(gfx::State().counters.refused.frame_starts, ++refused);
    EXPECT_EQ(gfx::ScreenW(), 640u) << "the latched start stays";
    EXPECT_EQ(Row0().live, 0u) << "no clear drawn from it";
  }
  // Both ends of the range 1 to 4096 belong to it, and neither of these starts may add to the
  // refused count, which is checked last.
  PutStart(0, 0, 1, 1, 1, 1, true, false);  // the smallest frame is taken
  orve_graphics_start_frame(kStart);
  EXPECT_EQ(gfx::ScreenW(), 1u);
  PutStart(0, 0, 4096, 4096, 4096, 4096, true, false);  // the largest frame is taken
  orve_graphics_start_frame(kStart);
  EXPECT_EQ(gfx::ScreenW(), 4096u);
  EXPECT_EQ(gfx::State().counters.refused.frame_starts, refused);
}

TEST_F(FrameFrontTest, RenderTargetsOutOfRangeAreNeitherCompletedNorUsed) {
  const int32_t good[][2] = {{4, 0}, {8, 0}, {12, 512}, {16, 448}, {24, 512}, {28, 448}};
  const struct {
    const char* label;
    int offset;
    int32_t value;
  } damages[] = {{"x past 4096", 4, 4097}, {"negative y", 8, -1}, {"viewport near INT_MAX", 12,
      0x7FFFFFFF}, {"frame width 0", 24, 0}, {"frame height past 4096", 28, 4097}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.label);
    // All good fields are written again each round, since the damage of the round before is still
    // in the record. Each case then spoils just one of them.
    for (const auto& f : good) PutI32(kTarget + f[0], f[1]);
    // A value that completing the record would replace with 1792, so finding it again proves that
    // nothing was written.
    PutI32(kTarget + 96, -5);
    PutI32(kTarget + d.offset, d.value);
    const uint64_t before = gfx::State().counters.refused.render_targets;
    orve_graphics_set_up_render_target(kTarget);
    EXPECT_EQ(I32(kTarget + 96), -5) << "nothing written";
    EXPECT_EQ(gfx::State().counters.refused.render_targets, before + 1);
  }
  for (const auto& f : good) PutI32(kTarget + f[0], f[1]);
  orve_graphics_set_up_render_target(kTarget);
  PutI32(guest::kCurrentRenderTarget, int32_t(kTarget));
  // The record must be usable first, or the refusal after the corner is overwritten would prove
  // nothing. The corner is checked on each use, not only when the target is set up.
  ASSERT_NE(gfx::CurrentTarget(), nullptr);
  PutI32(kTarget + 100, 0x40000000);  // the game wrote over the host's corner
  EXPECT_EQ(gfx::CurrentTarget(), nullptr);
}

TEST_F(FrameFrontTest, TheFrameRateIndexIsClampedAndQrGfxInterpDecidesAlone) {
  // The index is held within 0 to 5: 9 is stored as 5, -1 as 0, and 3 stays.
  const struct {
    int32_t given;
    uint32_t stored;
  } rates[] = {{9, 5}, {-1, 0}, {3, 3}};
  for (const auto& r : rates) {
    gfx::SetFrameRate(r.given);
    EXPECT_EQ(gfx::State().requested_rate.load(), r.stored) << r.given;
  }
  gfx::SetInterpolation(true);
  EXPECT_TRUE(gfx::InterpolationWanted());
  fixtures::EnvScope interp("QR_GFX_INTERP", "0");
  // The reset makes the front read the switch just set. Interpolation is then asked for again, so
  // the refusal comes from the switch and not from a wish the reset had dropped.
  gfx::testing::ResetFrameFront();
  gfx::SetInterpolation(true);
  EXPECT_FALSE(gfx::InterpolationWanted());
}

TEST_F(FrameFrontTest, WithoutADevicePresentsStillEmptyTheRows) {
  PutStart(1792, 1824, 512, 448, 512, 448, true, true);
  // Several rounds, because rows left full by a present without a device would pile up from frame
  // to frame; each round must begin with exactly one clear.
  for (int frame = 0; frame < 3; ++frame) {
    orve_graphics_start_frame(kStart);
    ASSERT_EQ(Row0().live, 1u);
    orve_graphics_present(1);
    EXPECT_EQ(Row0().live, 0u) << frame;
  }
  // Starting from -1 shows that the call writes all three places it is given, at least the first
  // of which is checked for 0. The call after it passes null for each, which must be accepted.
  double phases[3] = {-1, -1, -1};
  qr_graphics_last_present_phases_ms(&phases[0], &phases[1], &phases[2]);
  EXPECT_EQ(phases[0], 0.0) << "no present was drawn";
  qr_graphics_last_present_phases_ms(nullptr, nullptr, nullptr);
  EXPECT_EQ(qr_graphics_presents(), 0u);
  EXPECT_EQ(qr_graphics_vblanks(), 3u) << "each picture still ends at its boundary";
}

// A reset given the switches puts the front back as the plain reset does and those switches in
// force, in place of the environment's; the plain reset reads the environment again.
TEST_F(FrameFrontTest, AResetGivenSwitchesPutsThemInForceAndTheFrontBack) {
  // Latches a frame first, so that has_latched being false afterwards is the work of the reset.
  PutStart(1792, 1824, 512, 448, 640, 480, true, true);
  orve_graphics_start_frame(kStart);
  ASSERT_TRUE(gfx::Front().has_latched);
  gfx::Switches given;
  given.log = true;
  given.summary_every = 17;
  given.harness_keys = {3, 5};
  gfx::testing::ResetFrameFront(given);
  EXPECT_FALSE(gfx::Front().has_latched);
  EXPECT_EQ(gfx::Front().renderer_width, 512);
  EXPECT_EQ(gfx::State().counters.frames_started, 0u);
  EXPECT_TRUE(gfx::FrontSwitches().log);
  EXPECT_EQ(gfx::FrontSwitches().summary_every, 17);
  EXPECT_EQ(gfx::FrontSwitches().harness_keys, (std::vector<int64_t>{3, 5}));
  // Switches that were given last only until the next reset: this one goes back to the
  // environment, where the summary period is 600 when nothing sets it.
  gfx::testing::ResetFrameFront();
  EXPECT_FALSE(gfx::FrontSwitches().log) << "QR_GFX_LOG is not set in the tests";
  EXPECT_EQ(gfx::FrontSwitches().summary_every, 600);
}

}  // namespace
}  // namespace qr

namespace qr::gfx {
namespace {

TEST(FrameDumps, PicturesAreChosenByTheDumpSwitches) {
  struct Case {
    const char* label;
    int64_t every, at, from, to;
    std::vector<uint64_t> chosen;  // of pictures 1..60
  };
  // The period picks multiples, not steps counted from the start: every 10 from 25 gives 30, not
  // 25 or 35. An upper bound of 0 is no bound, any other is included, as 40 shows. The single
  // picture joins the periodic ones: 7 is no multiple of 20.
  const Case cases[] = {
      {"every 10 from 25", 10, 0, 25, 0, {30, 40, 50, 60}},
      {"at 7 alone", 0, 7, 0, 0, {7}},
      {"every 20 up to 40, and 7", 20, 7, 0, 40, {7, 20, 40}},
      {"nothing asked", 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Switches s;
    s.dump_every = c.every;
    s.dump_at = c.at;
    s.dump_from = c.from;
    s.dump_to = c.to;
    std::vector<uint64_t> chosen;
    for (uint64_t p = 1; p <= 60; ++p) {
      if (DumpSelected(p, s)) chosen.push_back(p);
    }
    EXPECT_EQ(chosen, c.chosen);
  }
}

}  // namespace
}  // namespace qr::gfx

namespace qr::gfx {
namespace {

TEST(MovieQuad, TheMoviePictureIsOneOpaqueQuadInTheLastRow) {
  Buckets rows;
  // Both arrays hold left, top, right, bottom, so vertex 4, the far corner, takes 512, 432 with
  // the texture position 1, 0.75.
  const float screen[4] = {0, 16, 512, 432}, uv[4] = {0, 0.25f, 1, 0.75f};
  RecordMovieQuad(rows, 9, screen, uv);
  RecordMovieQuad(rows, 9, screen, uv);
  ASSERT_EQ(rows.row(27).live, 1u) << "the same texture merges";
  const Draw& d = rows.row(27).draws[0];
  // Two quads of six vertices each, joined in one draw because the texture is the same.
  EXPECT_EQ(d.vertices.size(), 12u);
  EXPECT_EQ(d.state.texture, 9);
  EXPECT_EQ(d.state.depth_write, 1);
  EXPECT_EQ(d.state.blend, 0);
  EXPECT_EQ(d.state.texture_function, 1);
  const orve_draw_vertex& corner = d.vertices[4];  // right, bottom
  EXPECT_EQ(corner.x, 512.0f);
  EXPECT_EQ(corner.y, 432.0f);
  EXPECT_EQ(corner.s, 1.0f);
  EXPECT_EQ(corner.t, 0.75f);
  // 2^24 - 1, the largest depth that fits in 24 bits.
  EXPECT_EQ(corner.z, 16777215.0f);
  EXPECT_EQ(corner.colour, 0x80FFFFFFu);
  RecordMovieQuad(rows, 10, screen, uv);
  EXPECT_EQ(rows.row(27).live, 2u) << "another texture is another draw";
}

}  // namespace
}  // namespace qr::gfx

namespace qr::gfx {
namespace {

// The vertical blank over the recording device: the window pump, then the clock's boundary.
class FrameVBlank : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    // Made after the base SetUp, whose reset comes first; the base TearDown destroys it.
    MakeDevice();
  }
};

TEST_F(FrameVBlank, AnOpenWindowIsPumpedAndTheBoundaryRuns) {
  // The clock's count is compared with its value before, while the front's own vblank count is
  // expected to start from 0.
  const uint64_t before = Services::Get().clock().boundary_count();
  ::testing::internal::CaptureStderr();
  VBlank();
  VBlank();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fake_draw::Count(device_, "pump"), 2u);
  EXPECT_EQ(qr_graphics_vblanks(), 2u);
  EXPECT_EQ(Services::Get().clock().boundary_count(), before + 2);
  EXPECT_EQ(lines.find("window closed"), std::string::npos) << lines;
}

TEST_F(FrameVBlank, AClosedWindowEndsTheProgramWithStatusZero) {
  fake_draw::CloseWindow(device_);
  // The exit happens in a child process, so the test program goes on. The pattern is matched
  // against what the child wrote to standard error.
  EXPECT_EXIT(VBlank(), ::testing::ExitedWithCode(0), "\\[qr.gfx\\] window closed: exit");
}

// An exit from the host side (a closed window, SIGINT) stops the drawing thread before any exit
// handler runs: handlers registered after ours run first, and the drawing libraries' own (their
// static objects) are among them. The last handler registered runs first and reports.
TEST_F(FrameVBlank, AHostSideExitStopsTheDrawingThreadBeforeTheExitHandlers) {
  // The status tells the outcomes apart: 2 when the thread did not start, 3 when it still ran as
  // the handler was called, 6 when it had stopped. _Exit inside the handler replaces the 0 asked
  // of RequestExit and skips the remaining handlers.
  EXPECT_EXIT(
      {
        if (!State().StartRenderThread(device_)) std::_Exit(2);
        std::atexit([] { std::_Exit(State().render_running.load() ? 3 : 6); });
        RequestExit(0);
      },
      ::testing::ExitedWithCode(6), "");
}

}  // namespace
}  // namespace qr::gfx

namespace qr::gfx {
namespace {

using FrameDeviceMaking = FrameFixture;

TEST_F(FrameDeviceMaking, ADeviceThatCannotBeMadeIsSaidOnceAndPresentsOnlyClearTheRows) {
  // Set before the renderer starts, since that start already tries to make the device.
  fake_draw::FailNextCreate();
  ::testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  EXPECT_FALSE(EnsureDevice());
  constexpr uint32_t kStart = 0x30000;
  const int32_t start[6] = {1792, 1824, 512, 448, 512, 448};
  std::memcpy(At(kStart), start, sizeof start);
  // The colour clear flag, as in PutStart above; without it no clear would be recorded and the row
  // would be empty before the present too.
  At(kStart + 27)[0] = 1;
  for (int frame = 0; frame < 2; ++frame) {
    orve_graphics_start_frame(kStart);
    ASSERT_EQ(State().rows.row(0).live, 1u);
    orve_graphics_present(1);
    EXPECT_EQ(State().rows.row(0).live, 0u);
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  const std::string said =
      "[qr.gfx] orve_draw_create failed: no window / GL context; graphics calls are dropped\n";
  const size_t first = lines.find(said);
  ASSERT_NE(first, std::string::npos) << lines;
  // The search goes on just past the first find, so a second failure line from EnsureDevice or
  // from either frame would be caught.
  EXPECT_EQ(lines.find(said, first + 1), std::string::npos) << "said once: " << lines;
  EXPECT_EQ(State().device, nullptr);
  EXPECT_EQ(qr_graphics_vblanks(), 2u) << "each picture still ends at its boundary";
  EXPECT_EQ(qr_graphics_presents(), 0u);
}

}  // namespace
}  // namespace qr::gfx
