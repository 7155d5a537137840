/*
 * The tests drive the one shared Logger through Start, which sets its file, level and stderr echo
 * together, then log lines and compare the file or the captured stderr with the exact text. A file
 * is read back only after Flush, Stop or another Start has pushed its lines out. Because the
 * logger outlives each test, the fixture gives every test its own directory and silences the
 * logger afterwards. The last test needs no fixture: it checks the name lookups for categories and
 * levels in both directions.
 */
#include "engine/log/logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvo::log;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qr_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Starting without a path closes the test's file before its directory is removed, and leaves
    // the shared logger quiet for the next test.
    Logger::Instance().Start("", Level::kQuiet, false);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A file that cannot be opened reads as an empty string, so comparing it with expected lines
  // fails instead of passing unnoticed.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(LoggerTest, QuietOpensNoFileAndWritesNothing) {
  const std::string path = dir_ + "/q.log";
  Logger& log = Logger::Instance();
  // Echo is on here, so the silence on stderr comes from the level alone.
  log.Start(path, Level::kQuiet, true);
  testing::internal::CaptureStderr();
  for (Level l : {Level::kQuiet, Level::kError, Level::kWarn, Level::kInfo, Level::kNarrate})
    log.Logf(Category::CDVD, l, "x %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file for a quiet logger";
}

TEST_F(LoggerTest, LevelFilterAndLineFormat) {
  const std::string path = dir_ + "/w.log";
  Logger& log = Logger::Instance();
  log.Start(path, Level::kWarn, false);
  // The count belongs to the shared logger, so the test compares a difference and lines from
  // earlier tests do not matter.
  const uint64_t before = log.lines();
  log.Logf(Category::CDVD, Level::kError, "e%d", 1);
  log.Logf(Category::IPU, Level::kWarn, "w%s", "2");
  log.Logf(Category::GS, Level::kInfo, "info");
  log.Logf(Category::GS, Level::kNarrate, "narrate");
  log.Logf(Category::GS, Level::kQuiet, "quiet never passes");
  log.WriteLine(Category::HOST, Level::kWarn, "plain");
  // The file is still open when it is read, so buffered lines have to be pushed out first.
  log.Flush();
  EXPECT_EQ(Slurp(path), "[CDVD] e1\n[IPU] w2\n[HOST] plain\n");
  EXPECT_EQ(log.lines() - before, 3u);
  EXPECT_TRUE(log.Enabled(Level::kError));
  EXPECT_FALSE(log.Enabled(Level::kInfo));
  // kQuiet works as a threshold and not as a message's level: a message logged at it is refused
  // even while warnings pass.
  EXPECT_FALSE(log.Enabled(Level::kQuiet));
}

TEST_F(LoggerTest, EchoToStderrAndCountWithoutAnyOutput) {
  Logger& log = Logger::Instance();
  log.Start("", Level::kInfo, true);
  testing::internal::CaptureStderr();
  log.Logf(Category::HLE, Level::kInfo, "to stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[HLE] to stderr\n");

  log.Start("", Level::kInfo, false);
  const uint64_t before = log.lines();
  log.Logf(Category::HLE, Level::kInfo, "nowhere");
  // A line counts once its level passes, whether or not a file or the echo takes it.
  EXPECT_EQ(log.lines() - before, 1u) << "counted although nothing was open";
}

TEST_F(LoggerTest, StartTwiceTruncatesAndStopKeepsEcho) {
  const std::string a = dir_ + "/a.log", b = dir_ + "/b.log";
  {
    // The temporary stream closes at the end of this statement, so the old contents are on disk
    // before Start opens the file.
    std::ofstream(b) << "old contents\n";
  }
  Logger& log = Logger::Instance();
  log.Start(a, Level::kInfo, false);
  log.Logf(Category::VU, Level::kInfo, "first");
  log.Start(b, Level::kInfo, true);
  log.Logf(Category::VU, Level::kInfo, "second");
  // Stop closes the file but keeps level and echo, so the next line still reaches stderr while
  // b.log stays as it was.
  log.Stop();
  EXPECT_EQ(Slurp(a), "[VU] first\n") << "closed (and flushed) by the second Start";
  EXPECT_EQ(Slurp(b), "[VU] second\n") << "opened truncated";
  testing::internal::CaptureStderr();
  log.Logf(Category::VU, Level::kInfo, "after stop");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[VU] after stop\n");
  EXPECT_EQ(Slurp(b), "[VU] second\n");

  log.Start(dir_ + "/missing/x.log", Level::kInfo, false);  // cannot be opened: silently no file
  log.Logf(Category::VU, Level::kInfo, "dropped");
  // A null path is accepted like an empty one. These last calls have no expectation on output;
  // they only have to return.
  log.Start(nullptr, Level::kInfo, false);
  log.Logf(Category::VU, Level::kInfo, "no path");
}

TEST_F(LoggerTest, LongMessagesAreCutTo1023Bytes) {
  const std::string path = dir_ + "/long.log";
  Logger& log = Logger::Instance();
  log.Start(path, Level::kNarrate, false);
  const std::string big(2000, 'x');
  log.Logf(Category::MEM, Level::kNarrate, "%s", big.c_str());
  log.Stop();
  // The limit covers the message alone: the 6-byte prefix and the newline come on top, 1030 bytes
  // in all.
  EXPECT_EQ(Slurp(path), "[MEM] " + std::string(1023, 'x') + "\n");
}

TEST_F(LoggerTest, LinesFromThreadsNeverInterleave) {
  const std::string path = dir_ + "/t.log";
  Logger& log = Logger::Instance();
  log.Start(path, Level::kInfo, false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      // Padding the number to 100 digits gives every line the same length, whichever thread and
      // index wrote it.
      for (int i = 0; i < 200; ++i) log.Logf(Category::PERF, Level::kInfo, "%d-%0100d", t, i);
    });
  for (auto& th : threads) th.join();
  log.Stop();
  std::istringstream in(Slurp(path));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // The prefix has 7 characters, the thread digit and dash 2, the number 100. Mixed lines would
    // break the length or the prefix, and lost ones the total of 4 * 200; the order between
    // threads is left open.
    ASSERT_EQ(line.size(), 7u + 2u + 100u) << line;
    ASSERT_EQ(line.rfind("[PERF] ", 0), 0u) << line;
  }
  EXPECT_EQ(count, 800);
}

TEST(LogNames, CategoriesAndLevels) {
  EXPECT_STREQ(CategoryName(Category::VIF), "VIF");
  EXPECT_STREQ(CategoryName(Category::CDVD), "CDVD");
  EXPECT_STREQ(CategoryName(Category::HOST), "HOST");
  EXPECT_STREQ(CategoryName(static_cast<Category>(32)), "?");
  Category c = Category::VIF;
  EXPECT_TRUE(CategoryFromName("cdvd", &c));
  EXPECT_EQ(c, Category::CDVD);
  // The result pointer may be null when only the name's validity matters.
  EXPECT_TRUE(CategoryFromName("CDVD", nullptr));
  EXPECT_TRUE(CategoryFromName("Triage", &c));
  EXPECT_EQ(c, Category::TRIAGE);
  // The whole name must match, in any letter case; the beginning of "CDVD" is not enough.
  EXPECT_FALSE(CategoryFromName("CD", &c));
  EXPECT_FALSE(CategoryFromName(nullptr, &c));
  // The round trip also proves the names distinct: if two categories shared one, the lookup would
  // return the wrong index for one of them.
  for (int i = 0; i < kCategoryCount; ++i) {
    Category back;
    ASSERT_TRUE(CategoryFromName(CategoryName(static_cast<Category>(i)), &back));
    EXPECT_EQ(static_cast<int>(back), i);
  }

  EXPECT_STREQ(LevelName(Level::kNarrate), "narrate");
  EXPECT_STREQ(LevelName(static_cast<Level>(5)), "?");
  Level l = Level::kQuiet;
  EXPECT_TRUE(LevelFromName("WARN", &l));
  EXPECT_EQ(l, Level::kWarn);
  EXPECT_TRUE(LevelFromName("quiet", &l));
  EXPECT_EQ(l, Level::kQuiet);
  EXPECT_FALSE(LevelFromName("warning", &l));
  EXPECT_FALSE(LevelFromName(nullptr, nullptr));
}

}  // namespace
