// Settings text: ConfigLoader::ApplyIniText and ApplyIniFile.
#include <gtest/gtest.h>

#include <string>

#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "tests/engine/config/config_test_util.h"
#include "tests/fixtures/required_tools.h"

namespace orvo {
namespace {

using config_test::TempDir;
using config_test::WriteFile;

// Feeds settings text to ApplyIniText and real files to ApplyIniFile, then checks the returned
// flag, the exact error and the Config that results. The table tests build a new Config for each
// row, while the file tests carry one Config and one error string through several calls to show
// what a failed call leaves behind. Value reads a setting back through its dotted key as text, so
// one table can cover numbers, switches and strings alike.
std::string Value(const Config& c, const char* key) {
  std::string v;
  EXPECT_TRUE(c.Get(key, &v)) << key;
  return v;
}

TEST(IniText, ValuesCommentsAndSections) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // The first '=' splits a line, so "a = b" survives as a value, while ';' or '#' cuts the rest
  // off, even without a space before it. A bare key takes the section as prefix: scale under [
  // video ] becomes video.scale. A key that already has a dot keeps its own name, so audio.volume
  // under [video] is still audio.volume. When a key repeats, the last line wins: 2 then 4 leaves
  // 4.
  const Case cases[] = {
      {"game.language = a = b\n", "game.language", "a = b"},
      {"game.language = x ; note\n", "game.language", "x"},
      {"game.language = x#y\n", "game.language", "x"},
      {"game.language =\n", "game.language", ""},
      {"\tgame.language\t=\t fr \t\n", "game.language", "fr"},
      {"  [ video ]  \nscale = 2\n", "video.scale", "2"},
      {"[video]\naudio.volume = 5\n", "audio.volume", "5"},
      {"[video]\n[]\ngame.language = de\n", "game.language", "de"},
      {"[video]\n[   ]\ngame.language = de\n", "game.language", "de"},
      {"[video] ; the picture\nscale=3", "video.scale", "3"},
      {"video.scale = 2\nvideo.scale = 4\n", "video.scale", "4"},
      {"[mods]\norder = b,a\n", "mods.order", "b,a"},
      {"mods.x_1.enabled = on\n", "mods.x_1.enabled", "on"},
      {"game.language = caf\xc3\xa9\n", "game.language", "caf\xc3\xa9"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    // Built inside the loop, since a value left by one row could otherwise make a later row pass.
    Config c;
    std::string error;
    ASSERT_TRUE(ConfigLoader::ApplyIniText(t.text, c, &error)) << error;
    EXPECT_EQ(Value(c, t.key), t.value);
  }
}

TEST(IniText, RefusalsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[harness]\nframes = 1\n",
       "ini line 2: harness.frames: harness.* is set by the CLI flags only (--headless, "
       "--harness-out, --frames, ...)"},
      {"harness.out_dir = x\n",
       "ini line 1: harness.out_dir: harness.* is set by the CLI flags only (--headless, "
       "--harness-out, --frames, ...)"},
      {"harness.save_at_frame = 3\n",
       "ini line 1: harness.save_at_frame: harness.* is set by the command line only (--set "
       "harness.legacy_input_save=on | --set harness.live_restore=on | --set "
       "harness.inject_fault_frame=N | --set harness.save_at_frame=N | --set "
       "harness.restore_at_frame=N | --set harness.inject_key=F5@N | --set harness.display_hz=N | "
       "--set harness.display_sequence=N:<mode> | --set harness.live_pad_probe=on | --set "
       "harness.close_at_frame=N | --set harness.close_after_ms=M | --set "
       "harness.virtual_pad=attach@N,...)"},
      {"[video\n", "ini line 1: expected key=value"},
      {"# one\n; two\nnot a setting\n", "ini line 3: expected key=value"},
      {"\n\nvideo.scale = big\n", "ini line 3: video.scale: bad integer value 'big'"},
      {"[video]\nScale = 2\n", "ini line 2: unknown config key 'video.Scale'"},
      {"no.such = 1\r\n", "ini line 1: unknown config key 'no.such'"},
      {"= 5\n", "ini line 1: unknown config key ''"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    Config c;
    std::string error;
    EXPECT_FALSE(ConfigLoader::ApplyIniText(t.text, c, &error));
    EXPECT_EQ(error, t.error);
    // With no error string the text still stops.
    Config quiet;
    EXPECT_FALSE(ConfigLoader::ApplyIniText(t.text, quiet, nullptr));
  }
}

TEST(IniText, StopsAtTheFirstBadLineKeepingEarlierLines) {
  const char* text =
      "audio.volume = 1\n"
      "video.scale = 2\n"
      "game.language = fr\n"
      "engine.turbo = 3\n"
      "oops\n"
      "audio.volume = 9\n"
      "video.fps_cap = 30\n"
      "engine.turbo = 4\n";
  Config c;
  std::string error;
  EXPECT_FALSE(ConfigLoader::ApplyIniText(text, c, &error));
  EXPECT_EQ(error, "ini line 5: expected key=value");
  EXPECT_EQ(c.audio.volume, 1);
  EXPECT_EQ(c.video.scale, 2);
  EXPECT_EQ(c.game.language, "fr");
  EXPECT_EQ(c.engine.turbo, 3);
  EXPECT_EQ(c.video.fps_cap, 60);
}

TEST(IniText, CrlfReadsLikeLfAndEmptyTextsChangeNothing) {
  // The last line has no newline on purpose, so the final setting must also be taken at the end of
  // the text.
  const std::string lf = "# settings\n[video]\nscale = 3\nfit_mode = fill\n\n[audio]\nvolume = 42";
  std::string crlf;
  for (char ch : lf) {
    // The '\r' goes in just before its '\n', so "scale = 3\n" becomes "scale = 3\r\n"; a reader
    // that kept the '\r' would see the value "3\r".
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  Config a, b;
  ASSERT_TRUE(ConfigLoader::ApplyIniText(lf, a));
  ASSERT_TRUE(ConfigLoader::ApplyIniText(crlf, b));
  EXPECT_EQ(a.Fingerprint(), b.Fingerprint());
  EXPECT_EQ(b.video.scale, 3);
  EXPECT_EQ(b.video.fit_mode, FitMode::kFill);
  EXPECT_EQ(b.audio.volume, 42);

  for (const char* text : {"", "\n\n", "# only\n; comments\n", "[video]\n"}) {
    Config c;
    EXPECT_TRUE(ConfigLoader::ApplyIniText(text, c));
    // An untouched Config is the reference, so a section header without keys must leave no trace
    // either.
    EXPECT_EQ(c.Fingerprint(), Config().Fingerprint());
  }
}

TEST(IniFile, MissingFileIsNoErrorAndFailuresNameThePath) {
  TempDir dir;
  Config c;
  // Starts as true so that the check below proves the loader wrote false, rather than finding the
  // initial value.
  bool existed = true;
  std::string error;
  EXPECT_TRUE(ConfigLoader::ApplyIniFile(dir.File("absent.ini"), c, &error, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(error, "");

  const std::string path = dir.File("orvo.ini");
  WriteFile(path, "video.scale = 2\n\n\n\n\n\nbroken\n");
  EXPECT_FALSE(ConfigLoader::ApplyIniFile(path, c, &error, &existed));
  EXPECT_TRUE(existed);
  // A file error is the text error with the path and ": " in front, so the line number still
  // counts within that file.
  EXPECT_EQ(error, path + ": ini line 7: expected key=value");
  EXPECT_EQ(c.video.scale, 2);

  WriteFile(path, "video.scale = 4");
  // Both output pointers may be null; the new value 4 also replaces the 2 kept from the refused
  // file.
  EXPECT_TRUE(ConfigLoader::ApplyIniFile(path, c, nullptr, nullptr));
  EXPECT_EQ(c.video.scale, 4);
}

TEST(IniFile, UnreadableAndOversizedFilesAreRefused) {
  TempDir dir;
  Config c;
  std::string error;
  bool existed = false;
  // A folder opens but cannot be read as a text.
  EXPECT_FALSE(ConfigLoader::ApplyIniFile(dir.path(), c, &error, &existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(error, dir.path() + ": cannot read (not a regular file)");

  const std::string big = dir.File("big.ini");
  // 4u << 20 is 4194304 bytes of '#', and the newline makes it one byte more than 4 MiB. The
  // content is a single comment line, so size is the one reason to refuse it.
  WriteFile(big, std::string(4u << 20, '#') + "\n");
  EXPECT_FALSE(ConfigLoader::ApplyIniFile(big, c, &error, &existed));
  EXPECT_EQ(error, big + ": cannot read (larger than 4 MiB)");
}

TEST(IniFile, ReadsAFileWrittenByPythonConfigparser) {
  QR_REQUIRE_TOOLS("python3");
  TempDir dir;
  const std::string path = dir.File("orvo.ini");
  // The path is pasted into a quoted Python string, and further down into a quoted shell word.
  // That works because the folder name and the file names hold no quotes or backslashes. The
  // doubled backslashes leave '\r\n' for Python, whose newline argument then turns each line end
  // into CRLF.
  const std::string script =
      "import configparser\n"
      "c = configparser.ConfigParser()\n"
      "c['video'] = {'scale': '3', 'aspect': '16:9', 'vsync': 'off'}\n"
      "c['audio'] = {'volume': '55'}\n"
      "c['game'] = {'language': 'german'}\n"
      "with open('" + path + "', 'w', newline='\\r\\n') as f:\n"
      "    c.write(f)\n";
  const std::string py = dir.File("make.py");
  WriteFile(py, script);
  // Must be an ASSERT: if the script wrote nothing, ApplyIniFile would report success for an
  // absent file and the checks below would fail for a misleading reason.
  ASSERT_EQ(std::system(("python3 '" + py + "'").c_str()), 0);
  Config c;
  std::string error;
  bool existed = false;
  ASSERT_TRUE(ConfigLoader::ApplyIniFile(path, c, &error, &existed)) << error;
  EXPECT_TRUE(existed);
  EXPECT_EQ(c.video.scale, 3);
  EXPECT_EQ(c.video.aspect, Aspect::k16x9);
  EXPECT_FALSE(c.video.vsync);
  EXPECT_EQ(c.audio.volume, 55);
  EXPECT_EQ(c.game.language, "german");
}

}  // namespace
}  // namespace orvo
