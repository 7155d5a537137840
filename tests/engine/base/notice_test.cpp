/*
 * Captures stderr around calls to the notice writers and compares the exact bytes. User, Diag,
 * Printf, Write, Textf and Text differ in prefix and in how they end a line, but share the
 * escaping. Once and Cap limit how often something is printed; both keep state between calls, so
 * the tests reset it before they count. The thread tests check that the counts stay exact and that
 * lines arrive whole.
 */
#include "engine/base/notice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvo;

// Takes a plain function pointer, so the lambdas passed in may capture nothing; an object they use
// has to be static or made inside them.
std::string Captured(void (*body)()) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

TEST(Notice, UserAndDiagnosticLines) {
  EXPECT_EQ(Captured([] { notice::User("disc", "opened %s (%d sectors)", "a.iso", 12); }),
            "[quillrun] disc: opened a.iso (12 sectors)\n");
  EXPECT_EQ(Captured([] { notice::Diag("qr.gfx", "pass %u", 3u); }), "[qr.gfx] pass 3\n");
  EXPECT_EQ(Captured([] { notice::Printf("[stream] read %d\n", 5); }), "[stream] read 5\n")
      << "a line that already ends with a line feed gets no second one";
  EXPECT_EQ(Captured([] { notice::Write("plain"); }), "plain\n");
  // Write ends even an empty line, whereas Text, tested below, prints nothing for an empty text.
  EXPECT_EQ(Captured([] { notice::Write(""); }), "\n");
}

TEST(Notice, ControlBytesOfOutsideTextsAreWrittenOut) {
  // Every writer escapes: a name that would clear the screen or retitle the window arrives as
  // text; line feeds, tabs and UTF-8 stay as they are.
  EXPECT_EQ(Captured([] { notice::User("disc", "opened %s", "wide\x1b[2J.iso"); }),
            "[quillrun] disc: opened wide\\x1b[2J.iso\n");
  EXPECT_EQ(Captured([] { notice::Printf("pad %s\n", "\x1b]0;title\x07\x9b"); }),
            "pad \\x1b]0;title\\x07\\x9b\n");
  // A carriage return is written out although tabs and line feeds pass, since it would let a text
  // overwrite the start of its line.
  EXPECT_EQ(Captured([] { notice::Textf("a\tb\r%s\n", "caf\xc3\xa9"); }), "a\tb\\rcaf\xc3\xa9\n");
  EXPECT_EQ(Captured([] { notice::Text("two\nlines\x7f\n"); }), "two\nlines\\x7f\n");
  EXPECT_EQ(Captured([] { notice::Text(""); }), "");
  notice::ResetOnceForTesting();
  EXPECT_EQ(Captured([] { notice::Once("once %s", "\x1b[K"); }), "once \\x1b[K\n");
  EXPECT_EQ(Captured([] { notice::Diag("qr.io", "%s", "\x01"); }), "[qr.io] \\x01\n");
}

TEST(Notice, LongLinesAreCutAndStillEndTheLine) {
  const std::string out = Captured([] {
    const std::string big(10000, 'z');
    notice::Diag("qr.io", "%s", big.c_str());
  });
  // The limit includes the prefix and the closing line feed, so the cut falls in the text and the
  // line is still ended.
  ASSERT_EQ(out.size(), notice::kMaxLine);
  EXPECT_EQ(out.rfind("[qr.io] zzz", 0), 0u);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  const std::string raw = Captured([] { notice::Write(std::string(9000, 'y')); });
  EXPECT_EQ(raw.size(), notice::kMaxLine);
  EXPECT_EQ(raw.back(), '\n');
}

// Texts are compared after formatting and without their final line feed: the fourth call, which
// has no argument, matches the first and is dropped.
TEST(Notice, OncePerDistinctText) {
  notice::ResetOnceForTesting();
  const std::string out = Captured([] {
    notice::Once("[qr.math] fallback for %s", "ray");
    notice::Once("[qr.math] fallback for %s", "ray");
    notice::Once("[qr.math] fallback for %s", "hull");
    notice::Once("[qr.math] fallback for ray\n");  // the same text, with its line feed
  });
  EXPECT_EQ(out, "[qr.math] fallback for ray\n[qr.math] fallback for hull\n");
  notice::ResetOnceForTesting();
  testing::internal::CaptureStderr();
  // The return value tells whether the line was printed, so a caller can tie further work to the
  // first time.
  EXPECT_TRUE(notice::Once("again"));
  EXPECT_FALSE(notice::Once("again"));
  testing::internal::GetCapturedStderr();
}

TEST(Notice, CapLetsTheFirstLinesThroughAndCountsTheRest) {
  static notice::Cap cap(3);
  cap.Reset();  // the static keeps its count from an earlier run of this test
  const std::string out = Captured([] {
    for (int i = 0; i < 10; ++i) cap.Printf("[qr.load] long tick %d", i);
  });
  EXPECT_EQ(out, "[qr.load] long tick 0\n[qr.load] long tick 1\n[qr.load] long tick 2\n");
  EXPECT_EQ(cap.seen(), 10u);
  // Ten calls against a limit of 3: seen counts them all, dropped is 10 - 3 = 7.
  EXPECT_EQ(cap.dropped(), 7u);
  cap.Reset();
  EXPECT_TRUE(cap.Take());
  EXPECT_EQ(cap.dropped(), 0u);

  // A limit of 0 refuses the very first call and still counts it as dropped.
  notice::Cap none(0);
  EXPECT_FALSE(none.Take());
  EXPECT_EQ(none.dropped(), 1u);
}

TEST(Notice, CapIsExactUnderThreads) {
  static notice::Cap cap(100);
  cap.Reset();  // the static keeps its count from an earlier run of this test
  std::atomic<int> passed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i)
        if (cap.Take()) passed.fetch_add(1);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(passed.load(), 100);
  // Four threads make 4 * 1000 calls, 100 pass and 3900 remain. A check and an increment done as
  // separate steps could let more than 100 through.
  EXPECT_EQ(cap.dropped(), 3900u);
}

TEST(Notice, LinesFromThreadsNeverInterleave) {
  const std::string out = Captured([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 100; ++i) notice::Diag("qr.test", "%d %0200d", t, i);
      });
    // Joined inside the captured body, so every line is written before the capture ends.
    for (auto& th : threads) th.join();
  });
  std::istringstream in(out);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // The prefix "[qr.test] " takes 10 characters, the thread digit and its space 2, the
    // zero-padded number 200. Two mixed lines would break this length.
    ASSERT_EQ(line.size(), 10u + 2u + 200u) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST(Notice, VerboseSwitch) {
  EXPECT_FALSE(notice::Verbose());
  notice::SetVerbose(true);
  EXPECT_TRUE(notice::Verbose());
  // The switch belongs to the process, so it is put back to the off state this test expects at its
  // start.
  notice::SetVerbose(false);
}

}  // namespace
