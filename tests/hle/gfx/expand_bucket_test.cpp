// Bucket expansion over finished deferred builds: runs become draws and merge with their
// neighbours under the merge rules, mesh records become mesh draws, plain rows stay untouched.
#include "hle/gfx/expand_bucket.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hle/gfx/build_pool.h"

namespace {

using qr::gfx::Bucket;
using qr::gfx::BuildPool;
using qr::gfx::Buckets;
using qr::gfx::DeferredBuild;
using qr::gfx::DeferredBuilds;
using qr::gfx::Draw;
using qr::gfx::MergeRules;

// Equal arguments give equal states, which is what lets draws merge. Tests change the texture to
// keep draws apart and set blend to bring in the rule for blended ones.
orve_draw_state State(int32_t texture, int32_t blend = 0) {
  orve_draw_state s{};
  s.texture = texture;
  s.blend = blend;
  s.depth_test = 1;
  return s;
}

// Each x is x0 plus the index, so a vertex found after expansion tells which run it came from:
// Vertices(3, 20) gives 20, 21, 22.
std::vector<orve_draw_vertex> Vertices(int n, float x0) {
  std::vector<orve_draw_vertex> v;
  for (int i = 0; i < n; ++i) v.push_back(orve_draw_vertex{x0 + float(i), 0, 0, 0, 0, 0xff, 1});
  return v;
}

// NewDraw opens a draw without trying to merge, so equal neighbours can stand side by side before
// expansion.
void Plain(Buckets& rows, uint32_t row, const orve_draw_state& s, int n, float x0,
           bool copy = false) {
  Draw& d = rows.NewDraw(row, s);
  d.copy = copy;
  d.vertices = Vertices(n, x0);
}

orvo::orve::InterpTag Tag(uint64_t id, uint32_t kind = 1, uint32_t part = 0) {
  orvo::orve::InterpTag t;
  t.id = id;
  t.kind = kind;
  t.family_or_part = part;
  return t;
}

// Rows with deferred builds whose jobs have "run": outputs filled by the test, done set.
class Expansion : public testing::Test {
 protected:
  // The build takes the row's draw tag as it is at this call, so a test sets the tag first. No job
  // is posted, so done is set by hand and expansion has nothing to wait for.
  DeferredBuild& Deferred(uint32_t row, const orve_draw_state& s) {
    DeferredBuild& b = qr::gfx::ReserveDeferredIn(rows_, builds_, row, s);
    b.done = 1;
    return b;
  }
  // Runs lie end to end in one vertex list, with their lengths in runs and their state choice in
  // run_alt. Run(b, 3, 0) and then Run(b, 3, 10, true) leave six vertices, runs {3, 3} and run_alt
  // {0, 1}.
  void Run(DeferredBuild& b, int n, float x0, bool alt = false) {
    const std::vector<orve_draw_vertex> v = Vertices(n, x0);
    b.vertices.insert(b.vertices.end(), v.begin(), v.end());
    b.runs.push_back(static_cast<uint32_t>(n));
    b.run_alt.push_back(alt ? 1 : 0);
  }
  Bucket& Expand(uint32_t row, MergeRules rules = {}) {
    qr::gfx::ExpandBucket(rows_.row(row), row, rules, pool_);
    return rows_.row(row);
  }

  // Members are destroyed in reverse order, so the pool goes before the builds its jobs would
  // write to.
  Buckets rows_;
  DeferredBuilds builds_;
  BuildPool pool_{BuildPool::Options{}};
};

TEST_F(Expansion, RowWithoutDeferredDrawsIsUntouched) {
  Plain(rows_, 4, State(1), 3, 0);
  Plain(rows_, 4, State(1), 3, 10);  // could merge, but nothing is expanded here
  const Bucket& row = Expand(4);
  ASSERT_EQ(row.live, 2u);
  EXPECT_EQ(row.draws[1].vertices[0].x, 10.0f);
}

TEST_F(Expansion, SameStateRunsMergeUnderTheRules) {
  // Build a holds two runs of 3 and build b one run of 3. All merged gives one draw of 9; a break
  // between the tags gives 6 and 3; no merging gives three draws of 3. The rules are written as
  // join-blended, then interpolating.
  struct Case {
    const char* label;
    int32_t blend;
    MergeRules rules;
    uint64_t tag_a, tag_b;
    uint32_t draws, first_vertices;
  } cases[] = {
      {"one state and tag while interpolating", 0, {false, true}, 1, 1, 1, 9},
      {"tags differ, not interpolating", 0, {false, false}, 1, 2, 1, 9},
      {"tags differ while interpolating", 0, {false, true}, 1, 2, 2, 6},
      {"blended without join-blended", 1, {false, false}, 1, 1, 3, 3},
      {"blended with join-blended", 1, {true, false}, 1, 1, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs an empty row, so the fixture's own rows and builds are not used.
    Buckets rows;
    DeferredBuilds builds;
    BuildPool pool{BuildPool::Options{}};
    rows.SetDrawTag(Tag(c.tag_a), nullptr, nullptr);
    DeferredBuild& a = qr::gfx::ReserveDeferredIn(rows, builds, 7, State(2, c.blend));
    a.vertices = Vertices(6, 0);
    a.runs = {3, 3};
    a.done = 1;
    rows.SetDrawTag(Tag(c.tag_b), nullptr, nullptr);
    DeferredBuild& b = qr::gfx::ReserveDeferredIn(rows, builds, 7, State(2, c.blend));
    b.vertices = Vertices(3, 20);
    b.runs = {3};
    b.done = 1;
    qr::gfx::ExpandBucket(rows.row(7), 7, c.rules, pool);
    const Bucket& row = rows.row(7);
    ASSERT_EQ(row.live, c.draws);
    EXPECT_EQ(row.draws[0].vertices.size(), c.first_vertices);
    EXPECT_EQ(row.draws[0].deferred, nullptr);
    // A merged draw keeps the tag of the run that opened it, even where the later tag differs.
    EXPECT_EQ(row.draws[0].tag.id, c.tag_a);
    // The last vertex is the end of build b, 20 + 2, however many draws were made.
    EXPECT_EQ(row.draws[row.live - 1].vertices.back().x, 22.0f);
  }
}

TEST_F(Expansion, RunsAfterShortOrCopyDrawsStartNewDraws) {
  Plain(rows_, 5, State(3), 2, 0);  // two vertices: no merge target
  DeferredBuild& b = Deferred(5, State(3));
  Run(b, 3, 10);
  Plain(rows_, 5, State(3), 3, 20, true);  // copy-flagged: keeps its own Draw
  Plain(rows_, 5, State(3), 3, 30);        // plain after the copy: merges into it
  const Bucket& row = Expand(5);
  // Four draws go in and three come out. The plain pair at the end merges only because the row
  // also holds a deferred draw.
  ASSERT_EQ(row.live, 3u);
  EXPECT_EQ(row.draws[0].vertices.size(), 2u);
  EXPECT_EQ(row.draws[1].vertices[0].x, 10.0f);
  EXPECT_EQ(row.draws[2].copy, 1);
  EXPECT_EQ(row.draws[2].vertices.size(), 6u);
}

TEST_F(Expansion, AlternativeStateRunsAndMeshRecords) {
  rows_.SetDrawTag(Tag(9, 2, 4), nullptr, nullptr);
  DeferredBuild& b = Deferred(6, State(3));
  // A run flagged in run_alt takes this state in place of the build's own. Its other texture also
  // keeps the second run from merging into the first.
  b.alt_state = State(8);
  Run(b, 3, 0);
  Run(b, 3, 10, true);
  b.runs.push_back(0);  // takes the first mesh record
  b.runs.push_back(0);  // takes the second
  b.runs.push_back(0);  // the records are used up: nothing
  qr::gfx::MeshRecord m1, m2;
  m1.mesh = 41;
  m1.params.first_vertex = 5;
  m2.mesh = 42;
  b.meshes = {m1, m2};
  b.particle = 1;
  const Bucket& row = Expand(6);
  // Two vertex runs and two mesh records make four draws. The zero-length runs have no run_alt
  // entry and so use the build's own state.
  ASSERT_EQ(row.live, 4u);
  EXPECT_EQ(row.draws[0].state.texture, 3);
  EXPECT_EQ(row.draws[0].particle, 1);
  EXPECT_EQ(row.draws[1].state.texture, 8);
  EXPECT_EQ(row.draws[2].mesh_id, 41u);
  EXPECT_EQ(row.draws[2].mesh_params.first_vertex, 5);
  EXPECT_EQ(row.draws[2].state.texture, 3);
  EXPECT_TRUE(row.draws[2].vertices.empty());
  EXPECT_EQ(row.draws[2].tag.family_or_part, 4u);
  EXPECT_EQ(row.draws[3].mesh_id, 42u);
}

TEST_F(Expansion, DeferredMatricesTravelWithVertexRunsOnly) {
  float world[16] = {}, screen[16] = {};
  // One mark at the start of one array and one at the end of the other would show the two matrices
  // being swapped or cut short.
  world[0] = 2.0f;
  screen[15] = 3.0f;
  rows_.SetDrawTag(Tag(5), world, screen);
  DeferredBuild& b = Deferred(8, State(3));
  Run(b, 3, 0);
  b.runs.push_back(0);
  b.meshes.push_back({});
  const Bucket& row = Expand(8);
  ASSERT_EQ(row.live, 2u);
  EXPECT_EQ(row.draws[0].matrices, 1);
  EXPECT_EQ(row.draws[0].world[0], 2.0f);
  EXPECT_EQ(row.draws[0].screen[15], 3.0f);
  EXPECT_EQ(row.draws[1].matrices, 0);
}

TEST_F(Expansion, ExpansionWaitsForTheBuildOnThePool) {
  BuildPool::Options o;
  o.workers = 1;
  BuildPool pool(o);
  // Reserved directly, since the fixture's helper would set done and let expansion read the build
  // before the job has filled it. The job holds b by reference, and builds_ outlives this local
  // pool.
  DeferredBuild& b = qr::gfx::ReserveDeferredIn(rows_, builds_, 2, State(1));
  pool.Post(b, qr::gfx::BuildJob::Of([&b] {
    b.vertices = Vertices(6, 0);
    b.runs = {6};
  }));
  qr::gfx::ExpandBucket(rows_.row(2), 2, {}, pool);  // flushes the lean batch and waits
  ASSERT_EQ(rows_.row(2).live, 1u);
  EXPECT_EQ(rows_.row(2).draws[0].vertices.size(), 6u);
}

TEST(ExpansionAppend, RunFollowingExternalVerticesOnlyGrowsTheirCount) {
  const std::vector<orve_draw_vertex> block = Vertices(9, 0);
  const std::vector<orve_draw_vertex> elsewhere = Vertices(3, 50);
  Draw d;
  d.external = block.data();
  d.external_count = 3;
  // These vertices start right where the external ones end, so the count goes from 3 to 6 and
  // nothing is copied.
  qr::gfx::AppendVertices(d, block.data() + 3, 3);
  EXPECT_EQ(d.external_count, 6u);
  EXPECT_TRUE(d.vertices.empty());
  // This run lies in other memory, so the six external vertices are first copied into the draw's
  // own list and the three new ones follow, at index 6 onwards.
  qr::gfx::AppendVertices(d, elsewhere.data(), 3);
  EXPECT_EQ(d.external, nullptr);
  ASSERT_EQ(d.vertices.size(), 9u);
  EXPECT_EQ(d.vertices[5].x, 5.0f);
  EXPECT_EQ(d.vertices[6].x, 50.0f);
}

TEST(ExpansionState, PaddingIsNotPartOfTheState) {
  orve_draw_state a = State(1), b = State(1);
  // A byte comparison of the whole struct would see these pad bytes and keep equal states from
  // merging.
  b.pad0[1] = 7;
  b.pad1[2] = 9;
  EXPECT_TRUE(qr::gfx::SameState(a, b));
  b.alpha_ref = 1;
  EXPECT_FALSE(qr::gfx::SameState(a, b));
}

}  // namespace
