// Screen-copy decisions over small buckets of Draws: the frame's first copy, copies skipped when
// nothing since the last one touched the sampled region, the dirty box as the copy's region, the
// forced and off modes, and the orphan sampler that turns coalescing off for good.
#include "hle/gfx/screen_copies.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "tests/fixtures/env_scope.h"

namespace qr::gfx {
namespace {

constexpr int32_t kFrameCopy = -16;

// A bucket of Draws and its pointer list as the submission hands it over.
class Bucket {
 public:
  // A quad over the pixel box, sampling the frame copy over (s0, t0)-(s1, t1) when `samples`.
  Bucket& Quad(float x0, float y0, float x1, float y1, bool copy = false, bool samples = false,
               float s0 = 0, float t0 = 0, float s1 = 0, float t1 = 0) {
    Draw& d = draws_.emplace_back();
    d.copy = copy ? 1 : 0;
    d.state.texture = samples ? kFrameCopy : 0;
    const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    const float ss[6] = {s0, s1, s0, s1, s1, s0}, ts[6] = {t0, t0, t1, t0, t1, t1};
    for (int i = 0; i < 6; ++i) {
      orve_draw_vertex v{};
      v.x = xs[i];
      v.y = ys[i];
      v.s = ss[i];
      v.t = ts[i];
      d.vertices.push_back(v);
    }
    return *this;
  }
  // A copy draw at (400, 400)-(410, 410) sampling the frame copy over the normalised box.
  Bucket& CopyDraw(float s0, float t0, float s1, float t1) {
    return Quad(400, 400, 410, 410, true, true, s0, t0, s1, t1);
  }
  Bucket& NoColour() {
    draws_.back().state.no_colour = 1;
    return *this;
  }
  const Draw* const* List() {
    list_.clear();
    for (const Draw& d : draws_) list_.push_back(&d);
    return list_.data();
  }
  uint32_t Count() const { return uint32_t(draws_.size()); }

 private:
  std::deque<Draw> draws_;
  std::vector<const Draw*> list_;
};

class ScreenCopies : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetCopies(); }
  void TearDown() override { testing::ResetCopies(); }

  // Asks at draw `index`; returns whether a copy is due and keeps the box.
  bool Ask(Bucket& b, uint32_t index) { return CopyWanted(b.List(), b.Count(), index, box_); }
  bool WholeFrame() const { return box_[0] == 1 && box_[1] == 1 && box_[2] == 0 && box_[3] == 0; }

  float box_[4] = {};
};

TEST_F(ScreenCopies, TheFirstCopyOfAFrameTakesTheWholeFrame) {
  Bucket b;
  b.Quad(100, 100, 110, 110).CopyDraw(0, 0, 0.1f, 0.1f);
  CopiesBeginFrame(nullptr, 1, 512, 448);
  EXPECT_TRUE(Ask(b, 1));
  EXPECT_TRUE(WholeFrame());
}

TEST_F(ScreenCopies, LaterCopiesFollowWhatWasDrawnSinceTheLastOne) {
  // The copy group samples s, t in 0..0.1 of a 512 x 448 frame: pixels (-2, -2)-(53.2, 46.8).
  struct Case {
    const char* label;
    float x0, y0, x1, y1;  // the draw between the two copy draws
    bool no_colour;
    bool copied;
  };
  const Case cases[] = {
      {"far from the sampled region", 300, 300, 310, 310, false, false},
      {"one pixel over it (its box grows by a pixel)", 53.2f, 10, 70, 20, false, true},
      {"only a draw without colour", 0, 0, 20, 20, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ResetCopies();
    Bucket b;
    b.CopyDraw(0, 0, 0.1f, 0.1f).Quad(c.x0, c.y0, c.x1, c.y1);
    if (c.no_colour) b.NoColour();
    b.CopyDraw(0, 0, 0.1f, 0.1f);
    CopiesBeginFrame(nullptr, 2, 512, 448);
    ASSERT_TRUE(Ask(b, 0));
    EXPECT_EQ(Ask(b, 2), c.copied);
    if (c.copied) {
      // The dirty region: this draw and the first copy draw, each grown by a pixel.
      EXPECT_FLOAT_EQ(box_[0], c.x0 - 1) << "the copy asks for the dirty box only";
      EXPECT_FLOAT_EQ(box_[1], c.y0 - 1);
      EXPECT_FLOAT_EQ(box_[2], 411);
      EXPECT_FLOAT_EQ(box_[3], 411);
    }
  }
}

TEST_F(ScreenCopies, TheModesOfQrGfxCopyCoalesce) {
  const struct {
    const char* value;
    bool second_copied;
  } cases[] = {{"force", false}, {"0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fixtures::EnvScope mode("QR_GFX_COPY_COALESCE", c.value);
    testing::ResetCopies();
    Bucket b;
    b.CopyDraw(0, 0, 1, 1).Quad(0, 0, 512, 448).CopyDraw(0, 0, 1, 1);
    CopiesBeginFrame(nullptr, 2, 512, 448);
    EXPECT_TRUE(Ask(b, 0));
    EXPECT_EQ(Ask(b, 2), c.second_copied);
  }
}

TEST_F(ScreenCopies, AnOrphanSamplerTurnsCoalescingOff) {
  Bucket first, second;
  first.CopyDraw(0, 0, 0.1f, 0.1f);
  // The next bucket samples the copy before any copy draw of its own.
  second.Quad(0, 0, 10, 10, false, true, 0, 0, 0.1f, 0.1f).Quad(300, 300, 310, 310)
      .CopyDraw(0, 0, 0.1f, 0.1f);
  CopiesBeginFrame(nullptr, 2, 512, 448);
  ASSERT_TRUE(CopyWanted(first.List(), first.Count(), 0, box_));
  CopiesBucketEnd(first.List(), first.Count());
  CopiesBucketEnd(second.List(), 0);  // an empty bucket changes nothing
  CopiesBucketEnd(second.List(), second.Count());

  CopiesBeginFrame(nullptr, 2, 512, 448);
  Bucket b;
  b.CopyDraw(0, 0, 0.1f, 0.1f).Quad(300, 300, 310, 310).CopyDraw(0, 0, 0.1f, 0.1f);
  EXPECT_TRUE(Ask(b, 0));
  EXPECT_TRUE(Ask(b, 2)) << "a far draw no longer lets the copy be skipped";
  EXPECT_TRUE(WholeFrame());
}

TEST_F(ScreenCopies, TheSkyMakesTheWholeFrameDirty) {
  Bucket b;
  b.CopyDraw(0, 0, 0.1f, 0.1f).CopyDraw(0, 0, 0.1f, 0.1f);
  CopiesBeginFrame(nullptr, 2, 512, 448);
  ASSERT_TRUE(Ask(b, 0));
  CopiesDirtyAll();
  EXPECT_TRUE(Ask(b, 1));
  EXPECT_TRUE(WholeFrame());
}

TEST_F(ScreenCopies, TheCensusLineSpeaksPerFrame) {
  EXPECT_EQ(CopyCensusLine(1, 1), "") << "no frame yet";
  Bucket b;
  b.CopyDraw(0, 0, 0.1f, 0.1f).Quad(300, 300, 310, 310).CopyDraw(0, 0, 0.1f, 0.1f);
  for (int frame = 0; frame < 2; ++frame) {
    CopiesBeginFrame(nullptr, 2, 512, 448);
    Ask(b, 0);
    Ask(b, 2);
    CopiesBucketEnd(b.List(), b.Count());
  }
  const std::string line = CopyCensusLine(1, 2);
  EXPECT_NE(line.find("copy draws 2.00, copies TAKEN 1.00 (the frame's first 1.00"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("coalesced 1.00"), std::string::npos) << line;
  EXPECT_EQ(CopyCensusLine(3, 3), "") << "nothing since the last line";
}

}  // namespace
}  // namespace qr::gfx
