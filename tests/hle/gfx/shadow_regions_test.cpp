// Shadow regions: tile masks to rectangles, the passes' regions of row 21, and the early casters
// mark and per-pass regions the submission hands the recording draw device.
#include "hle/gfx/shadow_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/submission.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using Rects = std::vector<ShadowRect>;

// A mask of 16-pixel tiles becomes rectangles given as left, top, right and bottom, the last two
// exclusive. A run of set tiles grows downward only while the next row has the same run, and edges
// are cut to the frame: 3 x 2 tiles cover 48 x 32 pixels but give 40 x 20 on the smaller frame.
TEST(TilesToRects, RunsOfIdenticalColumnsMergeDownward) {
  struct Case {
    const char* label;
    int32_t columns, rows, width, height;
    std::vector<uint8_t> tiles;
    Rects want;
  } cases[] = {
      {"a full 3 x 2 mask on 40 x 20", 3, 2, 40, 20, {1, 1, 1, 1, 1, 1}, {{0, 0, 40, 20}}},
      {"two runs in a row", 4, 1, 64, 16, {1, 0, 1, 1}, {{0, 0, 16, 16}, {32, 0, 64, 16}}},
      {"a run that widens starts a new rectangle", 3, 3, 48, 48, {0, 1, 0, 0, 1, 1, 0, 1, 1},
       {{16, 0, 32, 16}, {16, 16, 48, 48}}},
      {"a gap row stops the merge", 1, 3, 16, 48, {1, 0, 1}, {{0, 0, 16, 16}, {0, 32, 16, 48}}},
      {"nothing set", 2, 2, 32, 32, {0, 0, 0, 0}, {}},
      {"no columns", 0, 2, 0, 32, {}, {}},
  };
  for (const Case& c : cases) {
    // The stale rectangle shows that the output is replaced, not appended to, even when no tile is
    // set.
    Rects out = {{9, 9, 9, 9}};
    TilesToRects(c.tiles.data(), c.columns, c.rows, c.width, c.height, out);
    EXPECT_EQ(out, c.want) << c.label;
  }
}

orve_draw_vertex V(float x, float y) {
  orve_draw_vertex v{};
  v.x = x;
  v.y = y;
  return v;
}

// In these rows kind 4 is the clear quad that opens a pass, kind 1 a volume face and kind 3 the
// composite that ends it. Kinds 1, 2 and 4 are marked as writing no colour.
Draw Kind(int32_t kind, std::vector<orve_draw_vertex> vertices = {}) {
  Draw d;
  d.state.stencil_role = kind;
  d.state.no_colour = kind == 1 || kind == 2 || kind == 4 ? 1 : 0;
  d.vertices = std::move(vertices);
  return d;
}

// A face of one triangle over [x0, x1] x [y0, y1].
Draw Face(float x0, float x1, float y0 = 0, float y1 = 5) {
  return Kind(1, {V(x0, y0), V(x1, y0), V(x0, y1)});
}

ShadowRegions Compute(const std::vector<Draw>& row, int32_t width = 512, int32_t height = 448) {
  // The pointers refer into the caller's row, which outlives the call; the result is returned by
  // value.
  std::vector<const Draw*> refs;
  for (const Draw& d : row) refs.push_back(&d);
  ShadowRegions r;
  ComputeShadowRegions(refs.data(), uint32_t(refs.size()), width, height, r);
  return r;
}

TEST(ShadowRegions, EachPassGetsTheTilesItsVolumesTouch) {
  // A coordinate that is not a number cannot be placed on a tile, so the whole row is expected to
  // be not ready rather than to lose one volume.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Draw mesh = Kind(1);
  mesh.mesh_id = 5;
  struct Case {
    const char* label;
    std::vector<Draw> row;
    bool ready;
    // One empty list inside the braces means a pass that touches no tile; no list at all means
    // that no regions were made. The rows at -2 and -2.5 fit a margin of two pixels: -2 + 2
    // reaches pixel 0, while -2.5 + 2 stays outside.
    std::vector<Rects> regions;
  } cases[] = {
      {"pixels 30 to 40: tile columns 1 and 2", {Kind(4), Face(30, 40), Kind(3)}, true,
       {{{16, 0, 48, 16}}}},
      {"a box left of -2 marks nothing", {Kind(4), Face(-50, -2.5f), Kind(3)}, true, {{}}},
      {"a box touching -2 marks tile column 0", {Kind(4), Face(-50, -2), Kind(3)}, true,
       {{{0, 0, 16, 16}}}},
      {"below the frame's bottom edge", {Kind(4), Face(0, 10, 451, 460), Kind(3)}, true, {{}}},
      {"the frame's last tiles", {Kind(4), Face(500, 600, 440, 500), Kind(3)}, true,
       {{{496, 432, 512, 448}}}},
      {"two passes in order",
       {Kind(4), Face(30, 40), Kind(3), Kind(0), Kind(4), Face(100, 108, 100, 104), Kind(2), Kind(3)},
       true,
       {{{16, 0, 48, 16}}, {{96, 96, 112, 112}}}},
      {"a pass left open at the row's end", {Kind(4), Face(30, 40)}, true, {{{16, 0, 48, 16}}}},
      {"a volume before any clear quad", {Face(30, 40), Kind(4), Kind(3)}, false, {}},
      {"a composite without a pass", {Kind(3)}, false, {}},
      {"a mesh with a stencil kind", {Kind(4), mesh, Kind(3)}, false, {}},
      {"a coordinate that is not a number", {Kind(4), Face(nan, 40), Kind(3)}, false, {}},
  };
  for (const Case& c : cases) {
    const ShadowRegions r = Compute(c.row);
    EXPECT_EQ(r.ready, c.ready) << c.label;
    EXPECT_EQ(r.regions, c.regions) << c.label;
  }
  // Index 5 is the row with two passes, so a case inserted above it would shift this check to
  // another row.
  const ShadowRegions two = Compute(cases[5].row);
  EXPECT_EQ(two.all, (Rects{{16, 0, 48, 16}, {96, 96, 112, 112}})) << "the union";
}

class ShadowRegionSubmission : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
  }
  // Only the state and the vertices are carried over, so a mesh_id set on the given draw would be
  // lost here.
  void Add(uint32_t row, const Draw& d) {
    Draw& out = live_.NewDraw(row, d.state);
    out.vertices = d.vertices;
  }
  // The rows are swapped out of live_ for the submission and swapped back before live_ is cleared,
  // so the next Submit starts with no draws. The device's log is cleared just before submitting
  // and therefore holds this submission alone.
  void Submit(int32_t width = 512, int32_t height = 448) {
    Bucket rows[kRows];
    live_.SwapRows(rows);
    fake_draw::Clear(device_);
    SubmitBuckets(rows, width, height, true);
    live_.SwapRows(rows);
    live_.Clear();
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& c : fake_draw::Snapshot(device_).calls) {
      // The prefix match keeps both forms of the caster mark, with and without a region; other
      // calls are dropped so that the expected order stays short.
      if (c == "submit" || c.rfind("mark", 0) == 0 || c == "shadow_region") out.push_back(c);
    }
    return out;
  }
  // Row 6 gets one ordinary draw to be marked as a caster, and row 21 two passes of three draws
  // each, with the same volumes as the two-pass case above.
  void TwoPasses() {
    Add(6, Kind(0, {V(0, 0), V(5, 0), V(0, 5)}));
    for (const Draw& d : {Kind(4, {V(0, 0), V(9, 0), V(0, 9)}), Face(30, 40),
                          Kind(3, {V(0, 0), V(9, 0), V(0, 9)})}) {
      Add(21, d);
    }
    Draw second = Kind(4, {V(0, 0), V(9, 0), V(0, 9)});
    second.state.alpha_ref = 1;  // not merged with the first pass's quad
    Add(21, second);
    Add(21, Face(100, 108, 100, 104));
    Add(21, Kind(3, {V(0, 0), V(9, 0), V(0, 9)}));
  }

  Buckets live_;
};

TEST_F(ShadowRegionSubmission, CastersAreMarkedInTheUnionAndEachClearQuadSetsItsPassRegion) {
  TwoPasses();
  Submit();
  // The seven submits are the one draw of row 6 and three for each pass. The mark must come before
  // row 6 is drawn, and each region before its own clear quad.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"mark_casters_early_in", "submit",
                                               "shadow_region", "submit", "submit", "submit",
                                               "shadow_region", "submit", "submit", "submit"}));
  const auto rects = fake_draw::Snapshot(device_).rectangles;
  ASSERT_EQ(rects.size(), 3u);
  // The mark carries both passes' rectangles flattened into one list of eight numbers, while each
  // pass later gets only its own four.
  EXPECT_EQ(rects[0].second, (std::vector<int32_t>{16, 0, 48, 16, 96, 96, 112, 112}));
  EXPECT_EQ(rects[1].second, (std::vector<int32_t>{16, 0, 48, 16}));
  EXPECT_EQ(rects[2].second, (std::vector<int32_t>{96, 96, 112, 112}));
}

TEST_F(ShadowRegionSubmission, WithoutRegionsTheCastersAreMarkedOverTheWholeFrame) {
  struct Case {
    const char* label;
    const char* lever;
    int32_t width;
  } cases[] = {{"a frame of width 0", nullptr, 0}, {"the switch off", "0", 512}};
  for (const Case& c : cases) {
    fixtures::EnvScope lever("QR_GFX_SHADOW_REGION", c.lever);
    FreshDevice();
    TwoPasses();
    Submit(c.width);
    const std::vector<std::string> calls = Calls();
    // An empty list must stop the test here, because the next check reads the first element.
    ASSERT_FALSE(calls.empty()) << c.label;
    EXPECT_EQ(calls[0], "mark_casters_early") << c.label;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "shadow_region"), 0) << c.label;
  }
  // A row 21 without draws marks nothing.
  FreshDevice();
  // Row 6 still has a draw, but with no shadow pass to serve, neither form of the mark is made.
  Add(6, Kind(0, {V(0, 0), V(5, 0), V(0, 5)}));
  Submit();
  EXPECT_EQ(Calls(), std::vector<std::string>{"submit"});
}

}  // namespace
}  // namespace qr::gfx
