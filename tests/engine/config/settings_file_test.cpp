// Settings-file editing: orvo::SettingsFile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "engine/config/settings_file.h"
#include "tests/engine/config/config_test_util.h"

namespace orvo {
namespace {

using config_test::Exists;
using config_test::ReadFile;
using config_test::TempDir;
using config_test::WriteFile;

struct SetCase {
  const char* before;
  const char* key;
  const char* value;
  const char* after;
  bool changed;
};

TEST(SettingsText, SetInTextRewritesInPlaceOrAppends) {
  const SetCase cases[] = {
      // Already holding the value: nothing changes.
      {"[video]\nscale = 2\n", "video.scale", "2", "[video]\nscale = 2\n", false},
      // The line's own key text stays; blanks, indentation and the comment go.
      {"[video]\nscale=2\n", "video.scale", "2", "[video]\nscale = 2\n", true},
      {"[video]\n  scale = 1 ; was 3\n", "video.scale", "2", "[video]\nscale = 2\n", true},
      {"video.scale = 1\n", "video.scale", "3", "video.scale = 3\n", true},
      // Absent: appended outside every section.
      {"[video]\nscale = 2\n", "audio.volume", "50", "[video]\nscale = 2\n[]\naudio.volume = 50\n",
       true},
      {"video.scale = 2\n", "audio.volume", "50", "video.scale = 2\naudio.volume = 50\n", true},
      {"[video]\nscale = 2\n[]\n", "audio.volume", "50", "[video]\nscale = 2\n[]\naudio.volume = 50\n",
       true},
      {"", "audio.volume", "50", "audio.volume = 50\n", true},
      // A file without a final line feed gains one; untouched CRLF lines keep their CR.
      {"# keep\r\nvideo.scale = 1\r\naudio.volume = 7", "video.scale", "2",
       "# keep\r\nvideo.scale = 2\naudio.volume = 7\n", true},
      // Every line of a repeated key is rewritten, so the written value is the one in effect.
      {"video.scale = 1\n# x\n[video]\nscale = 3\n", "video.scale", "2",
       "video.scale = 2\n# x\n[video]\nscale = 2\n", true},
      // A dotted key inside a section is used as written.
      {"[audio]\nvideo.scale = 1\n", "video.scale", "4", "[audio]\nvideo.scale = 4\n", true},
      {"[video]\nscale = 1\n", "audio.scale", "4", "[video]\nscale = 1\n[]\naudio.scale = 4\n",
       true},
  };
  for (const SetCase& t : cases) {
    SCOPED_TRACE(std::string(t.before) + " <- " + t.key + "=" + t.value);
    bool changed = false;
    EXPECT_EQ(SettingsFile::SetInText(t.before, t.key, t.value, &changed), t.after);
    EXPECT_EQ(changed, t.changed);
    // What the editor wrote is what the reader applies.
    Config c;
    if (Config::IsKey(t.key)) {
      ASSERT_TRUE(ConfigLoader::ApplyIniText(t.after, c));
      std::string v;
      c.Get(t.key, &v);
      EXPECT_EQ(v, t.value);
    }
  }
}

TEST(SettingsText, GetAndRemoveFollowTheReadersGrammar) {
  const std::string text =
      "; orvo.ini\n"
      "video.scale = 1\n"
      "[video]\n"
      "scale = 3 # mine\n"
      "aspect=16:9\n"
      "[]\n"
      "game.language = fr\n";
  std::string v = "untouched";
  EXPECT_FALSE(SettingsFile::GetFromText(text, "audio.volume", &v));
  EXPECT_EQ(v, "untouched");
  EXPECT_FALSE(SettingsFile::GetFromText(text, "scale", &v));  // the short form is no key
  EXPECT_TRUE(SettingsFile::GetFromText(text, "video.scale", &v));
  EXPECT_EQ(v, "1");  // the first line
  EXPECT_TRUE(SettingsFile::GetFromText(text, "video.aspect", &v));
  EXPECT_EQ(v, "16:9");
  EXPECT_TRUE(SettingsFile::GetFromText(text, "game.language", nullptr));

  bool removed = false;
  EXPECT_EQ(SettingsFile::RemoveInText(text, "video.scale", &removed),
            "; orvo.ini\n[video]\naspect=16:9\n[]\ngame.language = fr\n");
  EXPECT_TRUE(removed);
  removed = false;
  EXPECT_EQ(SettingsFile::RemoveInText(text, "audio.volume", &removed), text);
  EXPECT_FALSE(removed);
  // Section headers stay even when nothing is left under them.
  EXPECT_EQ(SettingsFile::RemoveInText("[video]\nscale = 2\n", "video.scale", &removed), "[video]\n");
}

TEST(SettingsFileOnDisk, SetCreatesRewritesAndSkipsUnchangedWrites) {
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  std::string error;
  ASSERT_TRUE(SettingsFile::Set(path, "game.language", "german", &error)) << error;
  EXPECT_EQ(ReadFile(path), "game.language = german\n");

  const std::string original = "# mine\r\n\r\n[video]\r\nscale = 1   ; small\r\nvsync = off\r\n";
  WriteFile(path, original);
  ASSERT_TRUE(SettingsFile::Set(path, "video.scale", "2", &error)) << error;
  EXPECT_EQ(ReadFile(path), "# mine\r\n\r\n[video]\r\nscale = 2\nvsync = off\r\n");
  EXPECT_FALSE(Exists(path + ".tmp"));

  // Unchanged: no write at all (an old modification time stays old).
  struct timespec old_times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  ASSERT_TRUE(SettingsFile::Set(path, "video.scale", "2", &error));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000);

  // The per-mod and title keys are writable.
  ASSERT_TRUE(SettingsFile::Set(path, "mods.fast_ui.enabled", "on", &error)) << error;
  // The mod order keeps its ";" separators, written and read back alike.
  ASSERT_TRUE(SettingsFile::Set(path, "mods.order", "fast_ui; b_mod, c_mod", &error)) << error;
  Config c;
  ASSERT_TRUE(ConfigLoader::ApplyIniFile(path, c, &error)) << error;
  EXPECT_TRUE(c.mods.Enabled("fast_ui"));
  EXPECT_EQ(c.mods_order, "fast_ui; b_mod, c_mod");
  EXPECT_FALSE(SettingsFile::Set(path, "mods.order", "a # b", &error));
  EXPECT_EQ(c.video.scale, 2);
}

TEST(SettingsFileOnDisk, RefusalsLeaveTheFileAlone) {
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  const std::string original = "video.scale = 1\nharness.frames = 3\nold.key = 1\n";
  WriteFile(path, original);
  struct Case {
    const char* key;
    std::string value;
    const char* error;
  };
  const Case cases[] = {
      {"harness.frames", "5", "harness.frames: not a writable setting"},
      {"no.such", "5", "no.such: not a writable setting"},
      {"Video.Scale", "5", "Video.Scale: not a writable setting"},
      {"game.language", "a\nvideo.scale = 4",
       "game.language: bad value for a settings file (no line break, NUL, '#' or ';')"},
      {"game.language", "a\rb",
       "game.language: bad value for a settings file (no line break, NUL, '#' or ';')"},
      {"game.language", std::string("a\0b", 3),
       "game.language: bad value for a settings file (no line break, NUL, '#' or ';')"},
      {"game.language", "fr ; de",
       "game.language: bad value for a settings file (no line break, NUL, '#' or ';')"},
      {"paths.mods", "/x#y",
       "paths.mods: bad value for a settings file (no line break, NUL, '#' or ';')"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.key);
    std::string error;
    EXPECT_FALSE(SettingsFile::Set(path, t.key, t.value, &error));
    EXPECT_EQ(error, t.error);
    EXPECT_EQ(ReadFile(path), original);
  }
  std::string error;
  EXPECT_FALSE(SettingsFile::Remove(path, "harness.frames", &error));
  EXPECT_EQ(error, "harness.frames: not a removable setting");
  EXPECT_FALSE(SettingsFile::Remove(path, "", &error));
  EXPECT_EQ(error, ": not a removable setting");
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_FALSE(SettingsFile::Writable("harness.out_dir"));
  EXPECT_TRUE(SettingsFile::Writable("mods.a.enabled"));
}

TEST(SettingsFileOnDisk, RemoveDropsEveryLineOfAnyKey) {
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  std::string error;
  EXPECT_TRUE(SettingsFile::Remove(path, "video.scale", &error));  // no file: nothing to do
  EXPECT_FALSE(Exists(path));

  WriteFile(path, "old.key = 1\nvideo.scale = 2\n[old]\nkey = 3\n");
  ASSERT_TRUE(SettingsFile::Remove(path, "old.key", &error)) << error;
  EXPECT_EQ(ReadFile(path), "video.scale = 2\n[old]\n");
  ASSERT_TRUE(SettingsFile::Remove(path, "audio.volume", &error));  // absent: no write
  EXPECT_EQ(ReadFile(path), "video.scale = 2\n[old]\n");
}

TEST(SettingsFileOnDisk, FailedWritesKeepTheOldFile) {
  TempDir dir;
  std::string error;
  // A folder that does not exist cannot take the temporary file.
  const std::string nowhere = dir.File("missing/orvo.ini");
  EXPECT_FALSE(SettingsFile::Set(nowhere, "video.scale", "2", &error));
  EXPECT_EQ(error, "cannot write " + nowhere + ".tmp");

  // A folder where the file should be: the rename cannot replace it; the temporary goes.
  const std::string folder = dir.File("orvo_dir");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  WriteFile(folder + "/inner", "x");
  EXPECT_FALSE(SettingsFile::WriteWhole(folder, "video.scale = 2\n", &error));
  EXPECT_EQ(error, "cannot replace " + folder);
  EXPECT_FALSE(Exists(folder + ".tmp"));
  // Set does not even get that far: a path that exists but cannot be read is never replaced.
  EXPECT_FALSE(SettingsFile::Set(folder, "video.scale", "2", &error));
  EXPECT_EQ(error, "cannot read " + folder);
  EXPECT_EQ(ReadFile(folder + "/inner"), "x");
}

TEST(SettingsFileOnDisk, ShortWriteReportsWriteFailedAndKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  const std::string original = "video.scale = 1\n";
  WriteFile(path, original);
  // Limit the size of files this process may write, so the temporary file's write fails.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = SettingsFile::Set(path, "game.language", "a rather long language name", &error);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "write failed: " + path + ".tmp");
  EXPECT_EQ(ReadFile(path), original);
}

TEST(SettingsFileOnDisk, OversizedFileIsNotRewritten) {
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  WriteFile(path, std::string((4u << 20) + 1, '#'));
  std::string error;
  EXPECT_FALSE(SettingsFile::Set(path, "video.scale", "2", &error));
  EXPECT_EQ(error, "cannot read " + path + " (larger than 4 MiB)");
  EXPECT_EQ(ReadFile(path).size(), (4u << 20) + 1);
}

}  // namespace
}  // namespace orvo
