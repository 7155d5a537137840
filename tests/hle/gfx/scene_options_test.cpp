// The scene's switches, the repeat census, the cull bench and the per-picture summaries.
#include "hle/gfx/scene_options.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <string>

#include "hle/gfx/culling.h"
#include "hle/gfx/scene.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr::gfx {
namespace {

// The fixture resets the scene around each test and stands in for the frame loop. Tests set
// environment switches, feed counters or calls into the scene, then let PresentUntil run pictures
// and match the lines captured from stderr. Counts of presents drive everything: a summary closes
// its window, a diagnostic speaks and the bench records at a given picture number. The culling
// fixture further down adds guest memory, matrices and planes, so that real box tests can run on
// the same scene.
class SceneOptionsTest : public testing::Test {
 protected:
  void SetUp() override { ResetSceneForTesting(); }
  void TearDown() override { ResetSceneForTesting(); }
  // Presents pictures until `presents` have been handed over; returns what they printed.
  std::string PresentUntil(uint64_t presents) {
    testing::internal::CaptureStderr();
    while (TheScene().presents < presents) {
      // The census runs before the count goes up, so with presents at 599 this call handles
      // picture 600. Swapping the two steps would shift every window by one picture.
      PresentCensus();
      ++TheScene().presents;
    }
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SceneOptionsTest, TheGameCpuFastSwitch) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"", true}, {"1", true}, {"yes", true}, {"0", false}, {"00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each row starts from a reset scene, so an option read under the previous value cannot decide
    // this one.
    ResetSceneForTesting();
    fixtures::EnvScope env("QR_GAMECPU2", c.value);
    EXPECT_EQ(GameCpuFast(), c.on);
    EXPECT_EQ(Options().gamecpu2, c.on);
  }
  // The loop's EnvScope has ended by now, so this reset lets the default be read.
  ResetSceneForTesting();
  EXPECT_TRUE(GameCpuFast());  // unset
  SetGameCpuFast(false);
  EXPECT_FALSE(GameCpuFast());
}

TEST_F(SceneOptionsTest, DiagnosticAndBucketLists) {
  const struct {
    const char* marks;
    // Entry 40 does not fit a 32-bit mask and is dropped, while the 5 after it still counts: 8 |
    // 32 = 40. An empty entry ends the list instead, so "3,,5" keeps only bit 3.
    uint32_t mask;
  } cases[] = {{"3,40,5", 1u << 3 | 1u << 5}, {"3,,5", 1u << 3}, {"31,0", 1u << 31 | 1u}, {"x", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marks);
    ResetSceneForTesting();
    fixtures::EnvScope env("QR_GFX_DIAG_MARK_BUCKET", c.marks);
    EXPECT_EQ(Diag::Get().mark_bucket, c.mask);
  }
  ResetSceneForTesting();
  fixtures::EnvScope skip("QR_GFX_DIAG_SKIP_BUCKET", "4,12");
  fixtures::EnvScope present("QR_GFX_DIAG_PRESENT", "3");
  EXPECT_TRUE(SkipsBucket(12));
  EXPECT_TRUE(SkipsBucket(4));
  EXPECT_FALSE(SkipsBucket(1));  // "1" is in "12" but not a row of its own
  // One picture handed over means picture 2 is being built, one short of the picture asked for.
  TheScene().presents = 1;
  EXPECT_FALSE(Diag::Logging());
  TheScene().presents = 2;  // building picture 3
  EXPECT_TRUE(Diag::Logging());
}

TEST_F(SceneOptionsTest, RepeatWords) {
  NoteRepeatWords(kLerp, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(Repeat(kLerp).current.at(0), 0xA00BBE21u);
  // A missing output with a length mixes a marker; an input of no bytes differs from none.
  const uint32_t in[2] = {1, 2};
  NoteRepeatWords(kLerp, nullptr, 0, nullptr, 16, nullptr, 0);
  NoteRepeatWords(kLerp, in, 0, nullptr, 0, nullptr, 0);
  NoteRepeatWords(kLerp, in, sizeof in, in, 4, nullptr, 0);
  // The words stand in call order, the one from the first call above at index 0.
  const auto& words = Repeat(kLerp).current;
  ASSERT_EQ(words.size(), 4u);
  for (size_t i = 1; i < words.size(); ++i) {
    EXPECT_NE(words[i], words[0]);
    // The lowest bit is set in each word, so a noted word cannot be zero.
    EXPECT_EQ(words[i] & 1u, 1u);
  }
  EXPECT_NE(words[2], words[3]);
}

TEST_F(SceneOptionsTest, TheRepeatCensusComparesWithThePreviousPicture) {
  fixtures::EnvScope census("QR_GFX_REPEAT_CENSUS", "");
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "2");
  const uint32_t a = 7, b = 8;
  PresentUntil(1);
  ASSERT_TRUE(g_repeatCensus);
  // The second a repeats the first inside one picture, yet the expected share stays 0.0%: words
  // are compared with the previous picture only, and that one noted nothing.
  NoteRepeatWords(kJointMatrix, &a, 4, nullptr, 0, nullptr, 0);
  NoteRepeatWords(kJointMatrix, &a, 4, nullptr, 0, nullptr, 0);
  NoteRepeatWords(kJointMatrix, &b, 4, nullptr, 0, nullptr, 0);
  const std::string first = PresentUntil(2);  // picture 2 closes the window 1-2
  EXPECT_NE(first.find("[qr.gfx.repeat] presents 1-2 (QR_GFX_REPEAT_CENSUS): joint_matrix 3 calls: "
                       "0.0% as the previous picture's at the same place, 0.0% as one of them\n"),
            std::string::npos)
      << first;
  NoteRepeatWords(kJointMatrix, &a, 4, nullptr, 0, nullptr, 0);  // index 0: same place and seen
  NoteRepeatWords(kJointMatrix, &b, 4, nullptr, 0, nullptr, 0);  // index 1 held a: seen only
  const uint32_t c = 9;
  NoteRepeatWords(kJointMatrix, &c, 4, nullptr, 0, nullptr, 0);  // neither
  // Both counts are read before the next present, so the comparison is made as words are noted.
  // The previous picture held a, a, b and this one holds a, b, c: one match by place and two by
  // value, or 33.3% and 66.7% of 3 calls.
  EXPECT_EQ(Repeat(kJointMatrix).same_place, 1u);
  EXPECT_EQ(Repeat(kJointMatrix).seen, 2u);
  // This closes the window 3-4. Picture 4 notes no words, so the total stays at 3 calls.
  const std::string second = PresentUntil(4);
  EXPECT_NE(second.find("joint_matrix 3 calls: 33.3% as the previous picture's at the same place, "
                        "66.7% as one of them\n"),
            std::string::npos)
      << second;
}

TEST_F(SceneOptionsTest, SummariesCoverTheirWindowOfPictures) {
  std::string lines = PresentUntil(599);
  EXPECT_EQ(lines.find("[qr.gfx."), std::string::npos) << lines;
  // Spread over the 600 pictures of the window, 1200 calls print as 2.0 per present.
  g_seamCalls[kGetBbox] += 1200;
  lines = PresentUntil(600);
  EXPECT_NE(lines.find("[qr.gfx.seams] presents 1-600 per present (QR_GAMECPU2 on): "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[qr.gfx.calls] presents 1-600 per present: get_bbox 2.0 (points 0.0), "),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("[qr.gfx.repeat]"), std::string::npos);
  SetGameCpuFast(false);
  lines = PresentUntil(1200);
  EXPECT_NE(lines.find("[qr.gfx.seams] presents 601-1200 per present (QR_GAMECPU2=0): "),
            std::string::npos)
      << lines;
  // No calls were added since the last summary, so 0.0 shows that the counter starts again with
  // each window.
  EXPECT_NE(lines.find("get_bbox 0.0 (points"), std::string::npos) << lines;
}

TEST_F(SceneOptionsTest, SummariesCanBeTurnedOff) {
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "0");
  // 1200 pictures would close two default windows, and stderr must stay wholly empty.
  EXPECT_EQ(PresentUntil(1200), "");
}

TEST_F(SceneOptionsTest, DeferredTrianglesJoinTheSceneAtThePresent) {
  DeferredTriangles() += 42;
  // The present moves the deferred count into the scene and leaves zero behind, so the same
  // triangles cannot be added twice.
  PresentUntil(1);
  EXPECT_EQ(TheScene().triangles, 42u);
  EXPECT_EQ(DeferredTriangles().load(), 0u);
}

// The culling imports over a bound guest memory, for the switch and the bench.
class SceneCullingTest : public SceneOptionsTest {
 protected:
  void SetUp() override {
    SceneOptionsTest::SetUp();
    Env() = GameModuleEnv{};
    mem_ = std::make_unique<MainMemory>();
    BindMainMemory(Env(), *mem_);
    // The rounding mode belongs to the thread and would leak into later tests, so it is saved here
    // and put back in TearDown.
    saved_ = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 50, 1};
    // The corners run from -1 to 1 on each axis, and the matrix above moves the box 50 along z, so
    // it spans z 49 to 51.
    const float box[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    // Read as rows of four, x, y, z and a constant, the box is inside all six: the first gives z -
    // 1, at least 48, and the last 100 - z, at least 49. That is why the tests below expect it
    // visible and unclipped.
    const float planes[24] = {0, 0, 1, -1, -1, 0, 1, 0, 1, 0, 1, 0,
                              0, -1, 1, 0, 0, 1, 1, 0, 0, 0, -1, 100};
    std::memcpy(mem_->begin() + 0x1000, identity, sizeof identity);
    std::memcpy(mem_->begin() + 0x1100, at, sizeof at);
    std::memcpy(mem_->begin() + 0x1200, box, sizeof box);
    std::memcpy(mem_->begin() + 0x3B4900, planes, sizeof planes);
    // The second table starts 0x60 bytes after the first, exactly the 24 floats, so the two lie
    // end to end.
    std::memcpy(mem_->begin() + 0x3B4960, planes, sizeof planes);
    // The loads take guest addresses, so the memory must be bound and filled before them.
    orve_graphics_load_culling_view(0x1000, 0x1000, 0x1000);
    orve_graphics_load_chunk_planes(0x1000);
  }
  void TearDown() override {
    SceneOptionsTest::TearDown();
    std::fesetround(saved_);
    // Env() is emptied while mem_ still exists; the memory itself goes only with the fixture
    // object.
    Env() = GameModuleEnv{};
  }
  void TestABox() { orve_graphics_cull_test_box_at(0x1200, 0x1100); }
  std::unique_ptr<MainMemory> mem_;
  int saved_ = 0;
};

TEST_F(SceneCullingTest, TurningTheFastPathOffMakesAPendingMatrixAtOnce) {
  // On the fast path the test leaves the screen matrix pending, which the zero count below shows.
  TestABox();
  EXPECT_EQ(CullingCounts().screen_made, 0u);
  SetGameCpuFast(true);  // no change: nothing made
  EXPECT_EQ(CullingCounts().screen_made, 0u);
  SetGameCpuFast(false);
  EXPECT_EQ(CullingCounts().screen_made, 1u);
  EXPECT_EQ(CullingCounts().clip_made, 0u);
  TestABox();  // the reference path makes its matrices itself
  EXPECT_EQ(CullingCounts().screen_made, 1u);
  EXPECT_EQ(CullingCounts().visible, 1u);  // counted on the fast path only
}

TEST_F(SceneCullingTest, TheCullBenchTimesTheBoxTestsOfOnePicture) {
  fixtures::EnvScope bench("QR_GAMECPU2_BENCH", "3");
  // The bench is set for picture 3. This present runs with the count at 0, and 0 + 2 is not 3, so
  // recording stays off.
  PresentUntil(1);
  // This test belongs to picture 2 and must not appear among the 2 tests reported below.
  TestABox();
  EXPECT_FALSE(CullBenchRecording());
  PresentUntil(2);  // presents so far + 2 is the bench picture: record the next picture's tests
  EXPECT_TRUE(CullBenchRecording());
  TestABox();
  TestABox();
  const std::string lines = PresentUntil(3);
  EXPECT_NE(lines.find("[qr.gfx.bench] present 3: 2 box tests (2 visible, 0 clipped), 20 "
                       "repetitions: the previous TestBoxAt "),
            std::string::npos)
      << lines;
  EXPECT_FALSE(CullBenchRecording());
  // The bench runs once; pictures 4 to 10 print no further line.
  EXPECT_EQ(PresentUntil(10).find("[qr.gfx.bench]"), std::string::npos);
}

}  // namespace
}  // namespace qr::gfx
