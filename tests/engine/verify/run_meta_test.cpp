/*
 * Checks RunMeta, a record of key=value lines about one run that is rendered as text and written
 * to a file. OnPresent counts pictures and rewrites the file at the first one and at every
 * sixty-fourth, and Finalize writes it a last time. Set may be called from another thread
 * meanwhile. The tests read the file back between calls to tell which of them wrote it.
 */
#include "engine/verify/run_meta.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/base/whole_file.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::verify {
namespace {

RunMeta::Identity Id() {
  // In the rendered text these become build_id, tree, profile, env_ps2 and env_hash.
  return {"quillrun 0badf00d", "new", "play", "profile=play", 0x1234};
}

std::string Read(const std::string& path) {
  std::string text;
  // A marker text, so that a file which cannot be read is not taken for an empty one.
  if (!file::ReadWhole(path, 1 << 20, &text)) return "<missing>";
  return text;
}

// The rendered text without its wall_ms line (the only one that depends on the time).
std::string Stable(std::string text) {
  const size_t at = text.find("wall_ms=");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at + 1);
  return text;
}

TEST(RunMetaText, HeadThenItemsInFirstSetOrder) {
  RunMeta meta("", Id());
  meta.Set("port", "quillrun");
  meta.Set("disc", "a.iso");
  // Setting a key again replaces its value but keeps its first place, so port stays ahead of disc.
  meta.Set("port", "again");
  EXPECT_EQ(Stable(meta.Render()),
            "build_id=quillrun 0badf00d\n"
            "gl_renderer=none\n"
            "tree=new\n"
            "profile=play\n"
            "env_ps2=profile=play\n"
            "env_hash=0x0000000000001234\n"
            "frames=0\n"
            "finalized=0\n"
            "port=again\n"
            "disc=a.iso\n");
  // An empty profile is rendered as none.
  RunMeta empty("", {"b", "new", "", "", 0});
  EXPECT_NE(empty.Render().find("\nprofile=none\n"), std::string::npos);
  EXPECT_TRUE(empty.WriteNow());  // no path: nothing to write
}

TEST(RunMetaText, WrittenAtTheFirstPictureEverySixtyFourthAndAtTheEnd) {
  qr::fixtures::TempDir dir;
  const std::string path = dir / "run.meta";
  RunMeta meta(path, Id());
  // Constructing the record does not create the file.
  EXPECT_EQ(Read(path), "<missing>");
  meta.OnPresent("none");  // a first picture that was skipped
  EXPECT_NE(Read(path).find("gl_renderer=none\n"), std::string::npos);
  // The first write happens before the picture is counted, so it shows 0 frames.
  EXPECT_NE(Read(path).find("frames=0\n"), std::string::npos);
  // These 62 calls bring the total to 63, one short of the next write. The call after the check is
  // the 64th.
  for (int i = 1; i < 63; ++i) meta.OnPresent("orve_draw/gl");
  EXPECT_NE(Read(path).find("frames=0\n"), std::string::npos);
  meta.OnPresent("orve_draw/gl");
  EXPECT_NE(Read(path).find("frames=64\n"), std::string::npos);
  // The first picture's renderer name stays for the run.
  EXPECT_NE(Read(path).find("gl_renderer=none\n"), std::string::npos);
  meta.Finalize();
  EXPECT_NE(Read(path).find("finalized=1\n"), std::string::npos);
  // A key set after Finalize does not reach the file, because the second Finalize writes nothing.
  meta.Set("late", "1");
  meta.Finalize();  // once only
  EXPECT_EQ(Read(path).find("late=1"), std::string::npos);

  RunMeta named(dir / "named.meta", Id());
  // An empty name at the first picture also fixes the renderer as none, whatever later pictures
  // report.
  named.OnPresent("");
  named.OnPresent("orve_draw/gl");
  named.Finalize();
  EXPECT_NE(Read(dir / "named.meta").find("gl_renderer=none\n"), std::string::npos);
  RunMeta drawn(dir / "drawn.meta", Id());
  drawn.OnPresent("orve_draw/gl");
  EXPECT_NE(Read(dir / "drawn.meta").find("gl_renderer=orve_draw/gl\n"), std::string::npos);
}

TEST(RunMetaText, AnUnwritablePathFailsAndKeepsTheRecord) {
  qr::fixtures::TempDir dir;
  // The folders do not exist and are not created, so the write fails while the values in memory
  // remain.
  RunMeta meta(dir / "no/such/folder/run.meta", Id());
  meta.Set("k", "v");
  EXPECT_FALSE(meta.WriteNow());
  EXPECT_EQ(meta.Get("k"), "v");
  // The copy takes over the record under a path of its own, so it can be written where the first
  // could not.
  std::unique_ptr<RunMeta> copy = meta.CopyForSegment(dir / "copy.meta");
  EXPECT_TRUE(copy->WriteNow());
  EXPECT_EQ(Stable(Read(dir / "copy.meta")), Stable(meta.Render()));
}

// Keys set on one thread while another records pictures: both finish, nothing is lost.
TEST(RunMetaThreads, KeysAndPicturesFromTwoThreads) {
  qr::fixtures::TempDir dir;
  RunMeta meta(dir / "run.meta", Id());
  // 640 is ten times 64.
  constexpr int kPictures = 640, kKeys = 200;
  auto pictures = std::async(std::launch::async, [&] {
    for (int i = 0; i < kPictures; ++i) meta.OnPresent("orve_draw/gl");
  });
  auto keys = std::async(std::launch::async, [&] {
    // The 200 calls go round 50 keys four times, so the last value of each is 150 + k: key7 takes
    // 7, 57, 107 and then 157.
    for (int i = 0; i < kKeys; ++i) meta.Set("key" + std::to_string(i % 50), std::to_string(i));
  });
  // Both waits share one deadline, so they take 20 seconds together at the longest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ASSERT_EQ(pictures.wait_until(deadline), std::future_status::ready);
  ASSERT_EQ(keys.wait_until(deadline), std::future_status::ready);
  // Called after both threads are done, so the file holds the final count and the last value of
  // each key.
  meta.Finalize();
  const std::string text = Read(dir / "run.meta");
  EXPECT_NE(text.find("frames=640\n"), std::string::npos);
  for (int k = 0; k < 50; ++k)
    EXPECT_NE(text.find("key" + std::to_string(k) + "=" + std::to_string(150 + k) + "\n"),
              std::string::npos)
        << k;
}

}  // namespace
}  // namespace orvo::verify
