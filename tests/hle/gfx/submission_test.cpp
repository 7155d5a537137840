// The bucket submission against the recording draw device: grouped stencil-volume runs, the
// particle pass, the diagnostic picture, the shadow-region lever's A/B alternation and the
// screen copies on the way.
#include "hle/gfx/submission.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/screen_copies.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

class Submission : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
  }

  // A draw of one triangle in `row` with the state changed by `change`.
  Draw& Add(uint32_t row, void (*change)(orve_draw_state&) = nullptr, uint8_t particle = 0) {
    orve_draw_state s{};
    if (change != nullptr) change(s);
    Draw& d = live_.NewDraw(row, s);
    d.vertices.resize(3);
    for (int i = 0; i < 3; ++i) {
      d.vertices[i].x = float(10 * i);
      d.vertices[i].y = float(10 * (i % 2));
    }
    d.particle = particle;
    return d;
  }
  // Submits the rows built so far as one picture.
  void Submit(bool counted = true) {
    Bucket rows[kRows];
    live_.SwapRows(rows);
    fake_draw::Clear(device_);
    SubmitBuckets(rows, 512, 448, counted);
    live_.SwapRows(rows);
    live_.Clear();
  }
  // The calls recorded, without the frame's begin and size queries.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& c : fake_draw::Snapshot(device_).calls) {
      if (c == "begin_frame" || c == "frame_size" || c == "gpu_timers_on") continue;
      out.push_back(c);
    }
    return out;
  }

  Buckets live_;
};

void Volume(orve_draw_state& s) {
  s.stencil_role = 1;
  s.no_colour = 1;
}

TEST_F(Submission, VolumeRunsAreGroupedByStateFourGroupsAtATime) {
  fixtures::EnvScope group("QR_GFX_GROUP_VOLUMES", "1");
  testing::ResetFrameFront();
  testing::SetDevice(device_);
  for (uint8_t k = 0; k < 5; ++k) {
    Draw& d = Add(21, Volume);
    d.state.alpha_ref = k;  // five states
  }
  Submit();
  const fake_draw::Record r = fake_draw::Snapshot(device_);
  ASSERT_EQ(r.submitted.size(), 5u) << "four groups when the fifth state arrives, then the fifth";
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(r.submitted[i].state.alpha_ref, i);
  EXPECT_EQ(Submissions().volume_submissions.load(), 5u);
  EXPECT_EQ(Submissions().grouped_volume_draws.load(), 5u);

  // Two faces of one state make one submission of both triangles.
  Add(21, Volume);
  Add(21, Volume);
  Submit();
  ASSERT_EQ(fake_draw::Snapshot(device_).submitted.size(), 1u);
  EXPECT_EQ(fake_draw::Snapshot(device_).submitted[0].vertices.size(), 6u);

  // A face alone is submitted as it is (after the casters' mark: a face outside a pass leaves
  // no region to mark in).
  Add(21, Volume);
  Add(21);
  Submit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"mark_casters_early", "submit", "submit"}));
}

void Additive(orve_draw_state& s) {
  s.blend = 1;
  s.blend_b = 2;
  s.blend_d = 1;
}

TEST_F(Submission, APlainDrawBetweenParticleDrawsEndsThePass) {
  fixtures::EnvScope scale("QR_GFX_PARTICLE_SCALE", "title");
  testing::ResetSubmission();
  Add(20, Additive, 1);
  Add(20);
  Add(20, Additive, 1);
  Submit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"particle_pass_begin", "submit",
                                               "particle_pass_end", "submit",
                                               "particle_pass_begin", "submit",
                                               "particle_pass_end"}));
}

void Stencil(orve_draw_state& s) { s.stencil_role = 3; }

// QR_GFX_DRAW_TIMING=2 times every second draw: the census counts the sampled draws by class
// per present and starts again after each line.
TEST_F(Submission, TheDrawTimingCensusSamplesOneDrawInMaskPlusOne) {
  fixtures::EnvScope timing("QR_GFX_DRAW_TIMING", "2");
  FreshDevice();
  uint32_t row = 2;  // one draw a row: none merges with the next
  for (auto change : {+[](orve_draw_state&) {}, +[](orve_draw_state&) {}, +Stencil, +Stencil,
                      +[](orve_draw_state&) {}, +[](orve_draw_state&) {}}) {
    Add(row++, change);
  }
  Submit();
  const std::string line = DrawTimingLine(2);
  EXPECT_EQ(line.rfind("[qr.gfx] draw timing per present (QR_GFX_DRAW_TIMING, one draw in 2): "
                       "plain 1.0 sampled (",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find("), stencil 0.5 ("), std::string::npos) << line;
  EXPECT_NE(line.find("), grouped volume runs 0.0 (0.00 us), meshes drawn 0.0 (0.00 us), meshes "
                      "not drawn 0.0 (0.00 us)\n"),
            std::string::npos)
      << line;
  EXPECT_EQ(DrawTimingLine(2), "") << "read and cleared";
}

TEST_F(Submission, WithoutDrawTimingNothingIsSampled) {
  fixtures::EnvScope timing("QR_GFX_DRAW_TIMING", nullptr);
  FreshDevice();
  for (int i = 0; i < 40; ++i) Add(5);
  Submit();
  EXPECT_EQ(DrawTimingLine(1), "");
}

TEST_F(Submission, TheDiagnosticPictureLogsItsDrawsAndSubmitsItsFirstM) {
  fixtures::EnvScope diag("QR_GFX_DIAG_SUBMITS", "12,0");
  testing::ResetSubmission();
  Front().presents = 11;  // the next present is picture 12
  Add(3);
  Add(5);
  ::testing::internal::CaptureStderr();
  Submit();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_NE(lines.find("[qr.gfx.submit] present 12 #0 bucket 3 verts 3"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[qr.gfx.submit] present 12 #1 bucket 5 verts 3"), std::string::npos)
      << lines;

  Front().presents = 12;  // another picture: submitted, no lines
  Add(3);
  ::testing::internal::CaptureStderr();
  Submit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Calls(), std::vector<std::string>{"submit"});
}

TEST_F(Submission, TheShadowRegionLeverAlternatesEveryThreePresents) {
  fixtures::EnvScope lever("QR_GFX_SHADOW_REGION", "ab3");
  testing::ResetSubmission();
  ::testing::internal::CaptureStderr();
  for (uint64_t p = 0; p < 10; ++p) {
    Front().presents = p;
    Add(3);
    Submit();
  }
  std::string lines;
  std::istringstream all(::testing::internal::GetCapturedStderr());
  for (std::string line; std::getline(all, line);) {
    if (line.find("QR_GFX_SHADOW_REGION") != std::string::npos) lines += line + "\n";
  }
  EXPECT_EQ(lines,
            "[qr.gfx] QR_GFX_SHADOW_REGION A/B: present 3: off\n"
            "[qr.gfx] QR_GFX_SHADOW_REGION A/B: present 6: on\n"
            "[qr.gfx] QR_GFX_SHADOW_REGION A/B: present 9: off\n");
}

TEST_F(Submission, CopyDrawsCopyTheFrameFirstAndCountThePicture) {
  Draw& copy = Add(24, [](orve_draw_state& s) { s.texture = -16; });
  copy.copy = 1;
  Add(0);
  Submit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"submit", "copy_frame_region", "submit"}));
  EXPECT_EQ(Submissions().last_draws.load(), 2u);
  EXPECT_EQ(Submissions().last_triangles.load(), 2u);
  EXPECT_EQ(Submissions().pictures_with_draws.load(), 1u);
  Submit(false);
  EXPECT_EQ(Submissions().pictures_with_draws.load(), 1u) << "an empty picture is not counted";
  EXPECT_EQ(Submissions().total_draws.load(), 2u) << "a picture submitted again is counted once";
}

}  // namespace
}  // namespace qr::gfx
