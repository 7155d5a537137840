// Draw records in the bucket rows: merging, closing, recording, tags and the per-frame reset.
#include "hle/gfx/draw_buckets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qr::gfx::Buckets;
using qr::gfx::Draw;

orve_draw_state State(int32_t texture, int32_t blend = 0) {
  orve_draw_state s{};
  s.texture = texture;
  s.blend = blend;
  s.depth_test = 1;
  return s;
}

// A sprite: two triangles appended to the row's open Draw.
void Sprite(Buckets& b, uint32_t row, const orve_draw_state& s, bool copy = false) {
  Draw& d = b.OpenDraw(row, s, copy);
  for (int i = 0; i < 6; ++i) d.vertices.push_back(orve_draw_vertex{float(i), 0, 0, 0, 0, 0, 1});
  b.CloseDraw(row);
}

TEST(DrawBuckets, RowsAndMerges) {
  Buckets b;
  Sprite(b, 30, State(5));
  EXPECT_EQ(b.row(24).live, 1u) << "row 30 is row 24";
  EXPECT_EQ(b.row(27).live, 0u);
  Sprite(b, 24, State(5));
  ASSERT_EQ(b.row(24).live, 1u);
  EXPECT_EQ(b.row(24).draws[0].vertices.size(), 12u) << "the same material merges";
  EXPECT_EQ(b.merges(), 1u);
  Sprite(b, 24, State(6));
  EXPECT_EQ(b.row(24).live, 2u) << "another state opens a Draw";

  struct Case {
    bool join_blended, interpolating;
    uint64_t key_a, key_b;
    uint32_t want_draws;
  } cases[] = {
      {false, false, 0, 0, 2},  // blended Draws stay apart
      {true, false, 0, 0, 1},   // unless joining blended ones
      {true, true, 1, 2, 2},    // interpolating: different tags stay apart
      {true, true, 3, 3, 1},
  };
  for (const Case& c : cases) {
    Buckets r;
    r.join_blended = c.join_blended;
    r.interpolating = c.interpolating;
    orvo::orve::InterpTag tag;
    tag.kind = 1;
    tag.id = c.key_a;
    r.SetDrawTag(tag, nullptr, nullptr);
    Sprite(r, 3, State(5, 1));
    tag.id = c.key_b;
    r.SetDrawTag(tag, nullptr, nullptr);
    Sprite(r, 3, State(5, 1));
    EXPECT_EQ(r.row(3).live, c.want_draws)
        << c.join_blended << c.interpolating << c.key_a << c.key_b;
  }
}

TEST(DrawBuckets, CloseRecordAndCopies) {
  Buckets b;
  Draw& d = b.OpenDraw(2, State(1), false);
  d.vertices.resize(7);
  b.CloseDraw(2);
  EXPECT_EQ(b.row(2).draws[0].vertices.size(), 6u);
  const uint64_t before = b.recorded();
  Draw& e = b.OpenDraw(2, State(9), false);
  e.vertices.resize(2);
  b.CloseDraw(2);
  EXPECT_EQ(b.row(2).live, 1u) << "no whole triangle: removed";
  EXPECT_EQ(b.recorded(), before) << "and uncounted";

  // A copy Draw never merges into its predecessor; a later plain one merges into it.
  Sprite(b, 4, State(1));
  Sprite(b, 4, State(1), true);
  EXPECT_EQ(b.row(4).live, 2u);
  EXPECT_EQ(b.row(4).draws[1].copy, 1);
  Sprite(b, 4, State(1));
  EXPECT_EQ(b.row(4).live, 2u);
  EXPECT_EQ(b.row(4).draws[1].vertices.size(), 12u);

  // Record takes the state and vertices only; it carries the current tag.
  orvo::orve::InterpTag tag;
  tag.id = 77, tag.kind = 2;
  const float m[16] = {1};
  b.SetDrawTag(tag, m, m);
  Draw given;
  given.state = State(3);
  given.vertices.resize(3);
  given.copy = 1;
  b.Record(5, std::move(given));
  ASSERT_EQ(b.row(5).live, 1u);
  EXPECT_EQ(b.row(5).draws[0].copy, 0);
  EXPECT_EQ(b.row(5).draws[0].tag.id, 77u);
  EXPECT_EQ(b.row(5).draws[0].matrices, 1);
  Draw tiny;
  tiny.vertices.resize(2);
  b.Record(6, std::move(tiny));
  EXPECT_EQ(b.row(6).live, 0u);
  b.ClearDrawTag();
  Sprite(b, 7, State(1));
  EXPECT_EQ(b.row(7).draws[0].tag.id, 0u);
  EXPECT_EQ(b.row(7).draws[0].matrices, 0);
}

TEST(DrawBuckets, ResetKeepsAtMost64SpareRecordsAndTrimsLists) {
  Buckets b;
  for (int i = 0; i < 500; ++i) Sprite(b, 8, State(i + 1));
  b.Clear();
  EXPECT_EQ(b.row(8).live, 0u);
  EXPECT_EQ(b.row(8).draws.size(), 500u);
  for (int i = 0; i < 10; ++i) Sprite(b, 8, State(i + 1));
  b.Clear();
  EXPECT_EQ(b.row(8).draws.size(), 74u);

  // A list far above this frame's use is given back; a steady one keeps its storage.
  auto frame = [&](uint32_t row, size_t vertices) {
    Draw& d = b.OpenDraw(row, State(1), false);
    d.vertices.resize(vertices);
    b.CloseDraw(row);
  };
  frame(9, 3000);
  b.Clear();
  EXPECT_GE(b.row(9).draws[0].vertices.capacity(), 3000u) << "used this frame: kept";
  frame(9, 6);
  b.Clear();
  EXPECT_EQ(b.row(9).draws[0].vertices.capacity(), 6u);
  frame(9, 60);
  const size_t cap = b.row(9).draws[0].vertices.capacity();
  b.Clear();
  EXPECT_EQ(b.row(9).draws[0].vertices.capacity(), cap);
  // Deferred builds' lists are trimmed under the same budget.
  std::vector<orve_draw_vertex> verts(5000);
  verts.resize(10);
  std::vector<uint32_t> idx;
  std::vector<uint8_t> bytes(100000);
  bytes.clear();
  b.Clear({qr::gfx::TrimmedLists{&verts, &idx, &bytes}});
  EXPECT_EQ(verts.capacity(), 10u);
  EXPECT_EQ(bytes.capacity(), 0u);
}

TEST(DrawBuckets, TheBudgetBoundsWhatOneResetGivesBack) {
  Buckets b;
  // Two Draws that held 1.5 MiB of vertices each and use 3 now: the budget covers the first.
  const size_t many = (3u << 19) / sizeof(orve_draw_vertex) / 3 * 3;
  for (size_t n : {many, size_t(3)}) {
    b.Clear();
    for (uint32_t row : {10u, 11u}) {
      Draw& d = b.OpenDraw(row, State(1), false);
      d.vertices.resize(n);
      b.CloseDraw(row);
    }
  }
  b.Clear();
  EXPECT_EQ(b.row(10).draws[0].vertices.capacity(), 3u);
  EXPECT_GE(b.row(11).draws[0].vertices.capacity(), many);
}

}  // namespace
