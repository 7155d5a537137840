/*
 * Checks how a disc image path is found, remembered and asked for, and which folder takes the
 * user's data, against real files in temporary folders. Text from disc-image.txt is reduced to one
 * path, looked up beside the executable first and in the game folder second, and written back as a
 * single line. The chooser is played by small shell scripts, so these tests need /bin/sh. Within a
 * test the steps build on files left by the earlier ones, so their order matters.
 */
#include "hle/app/disc_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/temp_dir.h"
#include "tests/hle/app/test_files.h"

namespace {

namespace startup = qr::startup;

using qr::startup_test::Exists;
using qr::startup_test::ReadFile;
using qr::startup_test::WriteFile;

TEST(DiscChoice, Trimmed) {
  // Blanks and double quotes around the path go, while the space inside the name stays.
  EXPECT_EQ(startup::Trimmed(" \t\"/a b.iso\"\r\n"), "/a b.iso");
  EXPECT_EQ(startup::Trimmed("\"\" \r"), "");
  EXPECT_EQ(startup::Trimmed("x"), "x");
}

TEST(DiscChoice, RememberedPathText) {
  // Only the first line counts: a blank one gives no path even when a path follows it. A complete
  // three-byte UTF-8 byte order mark is dropped, but its first two bytes alone are kept as text.
  // Double quotes are removed, single quotes stay part of the path, and a line of 5000 characters
  // is refused whole instead of being cut.
  const struct {
    std::string text;
    std::string path;
  } rows[] = {
      {"\xEF\xBB\xBF\"C:/games/zv.iso\"\r\nsecond line\r\n", "C:/games/zv.iso"},
      {"/discs/zv.iso\n", "/discs/zv.iso"},
      {"/discs/zv.iso", "/discs/zv.iso"},
      {"  '/q.iso'  \n", "'/q.iso'"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\n/second.iso\n", ""},
      {"", ""},
      {std::string(5000, 'a') + "\n", ""},
  };
  // The failure message shows at most 40 characters of the text, which keeps the 5000-character
  // row out of the log.
  for (const auto& row : rows) {
    EXPECT_EQ(startup::DiscImagePathFromText(row.text), row.path) << row.text.substr(0, 40);
  }
}

TEST(DiscChoice, BesideTheExecutableWinsOverTheGameFolder) {
  qr::fixtures::TempDir game;
  const std::string exe = game / "bin";
  ASSERT_EQ(::mkdir(exe.c_str(), 0755), 0);
  // The executable's folder exists but holds no file yet, so the lookup has to go on to the game
  // folder.
  WriteFile(game / "disc-image.txt", "/game-folder.iso\n");
  EXPECT_EQ(startup::DiscImageIn(exe, game.path()), "/game-folder.iso");
  WriteFile(exe + "/disc-image.txt", "\"/beside.iso\"\r\n");
  EXPECT_EQ(startup::DiscImageIn(exe, game.path()), "/beside.iso");
  EXPECT_EQ(startup::DiscImageIn("", game.path()), "");
  EXPECT_EQ(startup::DiscImageIn(game / "missing", game / "missing2"), "");
  // The same folder written two ways is read once and found.
  EXPECT_EQ(startup::DiscImageIn(game.path() + "/", game.path()), "/game-folder.iso");
}

TEST(DiscChoice, RememberWritesOneLineAndReadsBack) {
  qr::fixtures::TempDir game;
  EXPECT_TRUE(startup::RememberDiscImageIn(game.path(), "/discs/Zorbi Velkorn.iso"));
  EXPECT_EQ(ReadFile(game / "disc-image.txt"), "/discs/Zorbi Velkorn.iso\n");
  EXPECT_FALSE(Exists(game / "disc-image.txt.tmp"));
  EXPECT_EQ(startup::DiscImageIn(game.path(), ""), "/discs/Zorbi Velkorn.iso");

  // Refusals keep the remembered path as it was.
  EXPECT_FALSE(startup::RememberDiscImageIn(game.path(), ""));
  EXPECT_FALSE(startup::RememberDiscImageIn("", "/x.iso"));
  // Only the first line is read back, so a path with a line break would return as just /two.
  EXPECT_FALSE(startup::RememberDiscImageIn(game.path(), "/two\nlines.iso"));
  EXPECT_FALSE(startup::RememberDiscImageIn(game / "missing", "/x.iso"));
  EXPECT_EQ(ReadFile(game / "disc-image.txt"), "/discs/Zorbi Velkorn.iso\n");
}

// Writes a shell script that plays the chooser program and returns its path. The interpreter line
// and the execute permission let it be started directly by that path.
std::string Script(const qr::fixtures::TempDir& dir, const char* name, const std::string& body) {
  const std::string path = dir / name;
  WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(DiscChoice, ChooserAnswerAndStatus) {
  qr::fixtures::TempDir dir;
  EXPECT_EQ(startup::RunChooser({Script(dir, "ok", "echo '\"/chosen disc.iso\"'\necho more\n")}),
            "/chosen disc.iso");
  // A nonzero exit status voids the answer although a path was printed before it.
  EXPECT_EQ(startup::RunChooser({Script(dir, "cancel", "echo /x.iso\nexit 1\n")}), "");
  EXPECT_EQ(startup::RunChooser({Script(dir, "quiet", "exit 0\n")}), "");
  // Standard error is not part of the answer, so the message printed first does not become the
  // path.
  EXPECT_EQ(startup::RunChooser({Script(dir, "noisy", "echo oops >&2\necho /y.iso\n")}),
            "/y.iso");
  // Far more output than a pipe holds: drained, the first line kept.
  EXPECT_EQ(startup::RunChooser({Script(dir, "flood",
                                        "echo /z.iso\ni=0\nwhile [ $i -lt 2000 ]; do "
                                        "echo 0123456789012345678901234567890123456789; "
                                        "i=$((i+1)); done\n")}),
            "/z.iso");
  // A first line longer than any path is no answer.
  EXPECT_EQ(startup::RunChooser({Script(dir, "long", "head -c 5000 /dev/zero | tr '\\0' a\n")}),
            "");
  // A program that cannot be started and an empty command both give the same empty result as a
  // cancelled choice.
  EXPECT_EQ(startup::RunChooser({dir / "not-there"}), "");
  EXPECT_EQ(startup::RunChooser({}), "");
}

TEST(DiscChoice, DataDirectoryRules) {
  qr::fixtures::TempDir root;
  const std::string game = root / "game";
  const std::string home = root / "home";
  ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);

  // Neither folder exists, the game folder can be written: userdata, and no test file remains.
  EXPECT_EQ(startup::DataDirectoryFor(game, home.c_str()), game + "/userdata");
  EXPECT_FALSE(Exists(game + "/.quillrun-write-test"));
  // The answer only names the folder. If it were created here, the next check could not show the
  // home folder winning, because an existing userdata comes first.
  EXPECT_FALSE(Exists(game + "/userdata"));

  // An existing home folder wins over a writable game folder.
  ASSERT_EQ(::mkdir((home + "/.quillrun").c_str(), 0755), 0);
  EXPECT_EQ(startup::DataDirectoryFor(game, home.c_str()), home + "/.quillrun");

  // An existing userdata wins over everything.
  ASSERT_EQ(::mkdir((game + "/userdata").c_str(), 0755), 0);
  EXPECT_EQ(startup::DataDirectoryFor(game, home.c_str()), game + "/userdata");

  // A game folder that cannot be written (here: one that is not there) gives the home folder,
  // which is not created.
  const std::string home2 = root / "home2";
  EXPECT_EQ(startup::DataDirectoryFor(root / "gone", home2.c_str()), home2 + "/.quillrun");
  EXPECT_FALSE(Exists(home2));
  // With neither a writable game folder nor a home folder the answer is empty, and a null home is
  // accepted like an empty one.
  EXPECT_EQ(startup::DataDirectoryFor(root / "gone", ""), "");
  EXPECT_EQ(startup::DataDirectoryFor("", nullptr), "");
}

TEST(DiscChoice, ShowErrorLine) {
  testing::internal::CaptureStderr();
  startup::ShowError("Zorbi Velkorn", "No disc image was chosen.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] Zorbi Velkorn: No disc image was chosen.\n");
}

}  // namespace
