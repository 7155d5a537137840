/*
 * Checks how the settings file, the command line, the environment and the region's rates combine
 * into the settings of a run. A fixture test typically writes an ini file and calls First(), then
 * Second() where folders, mod order or save keys matter. Both readings work on the same settings_,
 * options_, resolved_ and layers_, so the second builds on what the first left, and a test that
 * reads again clears the records it wants fresh. Messages are compared as captured stderr text.
 * Key stripping, the settling of the disc speed and the published snapshot have tests without the
 * fixture.
 */
#include "hle/app/settings_layering.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "hle/app/settings.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/app/test_files.h"

namespace {

namespace startup = qr::startup;
using orvo::app::GameFolder;

using qr::startup_test::Exists;
using qr::startup_test::ReadFile;
using qr::startup_test::WriteFile;

TEST(TakePortKeys, RemovesOnlyTheRunnersOwnUnknownKeys) {
  // A taken line leaves an empty line behind, so the lines after it keep their numbers. Its "\r"
  // goes with the text, and a last line without a newline gains one. Keys match by full name,
  // whether written with dots, under a section or in quotes, and a dotted key under another
  // section is still taken; "disc.speedy" shows that a prefix is not enough.
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"", ""},
      {"[disc]\nspeed = console\n", "[disc]\n\n"},
      {"[video]\naspect = 16:9\n", "[video]\naspect = 16:9\n"},
      {"disc.speed = console ; the fast one\n", "\n"},
      {"# disc.speed = console\n", "# disc.speed = console\n"},
      {"disc.speed=console", "\n"},
      {"video.scale = 2\r\ngame.route_steps = retail\r\nvideo.vsync = on\r\n",
       "video.scale = 2\r\n\nvideo.vsync = on\r\n"},
      // Schema keys among the runner's own are kept for the schema.
      {"paths.mods = m\nmods.order = a,b\npaths.memcards = c\ndisplay.tick_lock = auto\n",
       "paths.mods = m\nmods.order = a,b\npaths.memcards = c\ndisplay.tick_lock = auto\n"},
      {"[game]\nslide_steering = retail\ninvincible_to_explosions = on\nhz = 50\n",
       "[game]\n\n\nhz = 50\n"},
      {"[ video ]\nshadows_on_crates = off\n\n", "[ video ]\n\n\n"},
      {"\"disc.speed\" = console\n", "\n"},
      {"[disc]\ngame.route_steps = retail\n", "[disc]\n\n"},
      {"disc.speedy = console\n", "disc.speedy = console\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(startup::TakePortKeys(row.in), row.out) << row.in;
}

class Layering : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("QR_FRAME_RATE");
    // Environment values are cached, so each change of the variable needs this reset after it;
    // otherwise an earlier test's value would still be read.
    orvo::env::ResetCacheForTesting();
  }
  void TearDown() override {
    ::unsetenv("QR_FRAME_RATE");
    orvo::env::ResetCacheForTesting();
  }

  // The first reading with `file` as the resolved settings file; stderr kept in `err_`.
  int First(const std::string& file, const startup::RegionRates& region = {},
            const std::vector<std::string>& registered = {}) {
    // An empty name stands for no settings file and gets an empty folder. layers_ is handed over
    // as it is, so a test that calls First() again clears it first.
    resolved_.settings_file = file;
    resolved_.settings_dir = file.empty() ? std::string() : GameFolder::FolderOfFile(file);
    testing::internal::CaptureStderr();
    const int status = startup::ReadSettingsFirst(&settings_, options_, region, resolved_,
                                                  registered, &layers_);
    // First() replaces err_ and Second() appends to it, so after both it holds the messages of the
    // two readings in order.
    err_ = testing::internal::GetCapturedStderr();
    return status;
  }
  void Second() {
    testing::internal::CaptureStderr();
    startup::ReadSettingsSecond(&settings_, options_, &resolved_, inputs_, &layers_);
    err_ += testing::internal::GetCapturedStderr();
  }

  qr::fixtures::TempDir dir_;
  qr::Settings settings_;
  qr::LaunchOptions options_;
  GameFolder::Resolved resolved_;
  GameFolder::Inputs inputs_;
  startup::SettingsLayers layers_;
  std::string err_;
};

TEST_F(Layering, MissingFileIsCreatedWithTheLanguageKeysInItsNewFolder) {
  // Neither "data" nor "deeper" exists yet, so the reading has to make both folders before it can
  // write the file.
  const std::string file = dir_ / "data/deeper/orvo.ini";
  // Only the speech language is asked for. The new file takes it over and fills in english for the
  // text language.
  settings_.speech_language = "french";
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(err_, "[quillrun] settings: " + file +
                      " created (game.text_language = english, game.speech_language = french)\n");
  EXPECT_EQ(ReadFile(file), "game.text_language = english\ngame.speech_language = french\n");
  EXPECT_EQ(settings_.settings_path, file);
  EXPECT_EQ(settings_.hz, 60u);
}

TEST_F(Layering, DeterministicRunCreatesNoFile) {
  const std::string file = dir_ / "orvo.ini";
  settings_.deterministic = true;
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(err_, "");
  EXPECT_FALSE(Exists(file));
  // No file was made, so no path is recorded as the one in use.
  EXPECT_EQ(settings_.settings_path, "");

  // Named with --config, the file is created and written back to even then.
  options_.settings_file = dir_ / "named.ini";
  layers_ = {};
  // The resolved file is still passed in, but the one named in options_ wins and the resolved one
  // is not created.
  ASSERT_EQ(First(file), 0);
  EXPECT_TRUE(layers_.explicit_path);
  EXPECT_TRUE(Exists(dir_ / "named.ini"));
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(settings_.settings_path, dir_ / "named.ini");
}

TEST_F(Layering, ConfigNoneReadsAndWritesNothing) {
  options_.settings_file = "none";
  settings_.hz = 50;  // the region's default, set before
  ASSERT_EQ(First(""), 0);
  // The second reading has no file either and must stay as silent as the first; err_ covers both.
  Second();
  EXPECT_EQ(err_, "");
  EXPECT_EQ(layers_.path, "");
  EXPECT_EQ(settings_.hz, 50u);
  // With no file to say otherwise, both rates follow the hz that was set before the reading.
  EXPECT_EQ(layers_.display.running_rate, 50);
  EXPECT_EQ(layers_.display.game_rate, 50);
  EXPECT_EQ(settings_.settings_path, "");
}

TEST_F(Layering, OldCombinedLanguageIsRewritten) {
  const std::string file = dir_ / "orvo.ini";
  // The comment and the video key are there to show that the rewrite touches the language line
  // only.
  WriteFile(file, "# mine\ngame.language = english+french\nvideo.scale = 2\n");
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(err_,
            "[quillrun] settings: game.language = english+french rewritten as "
            "game.text_language = english, game.speech_language = french\n");
  EXPECT_EQ(settings_.text_language, "english");
  EXPECT_EQ(settings_.speech_language, "french");
  // The settings keep the combined form beside the two new values, although the file no longer has
  // it.
  EXPECT_EQ(settings_.language, "english+french");
  const std::string text = ReadFile(file);
  // The search is exact enough: "game.language" is not a part of "game.text_language" or
  // "game.speech_language".
  EXPECT_EQ(text.find("game.language"), std::string::npos);
  EXPECT_NE(text.find("game.text_language = english\n"), std::string::npos);
  EXPECT_NE(text.find("game.speech_language = french\n"), std::string::npos);
  EXPECT_NE(text.find("# mine\n"), std::string::npos);
  EXPECT_NE(text.find("video.scale = 2\n"), std::string::npos);
}

TEST_F(Layering, CommandLineLanguageKeepsTheFilesLanguagesOut) {
  const std::string file = dir_ / "orvo.ini";
  const std::string text =
      "game.text_language = german\ngame.speech_language = spanish\ngame.language = a+b\n";
  WriteFile(file, text);
  // A console language given on the command line is enough to keep out all three of the file's
  // language keys, and the file then stays byte for byte as it was.
  settings_.console_language = 2;
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(settings_.text_language, "");
  EXPECT_EQ(settings_.language, "");
  EXPECT_EQ(ReadFile(file), text);

  // Without a language option, empty requests take the file's keys, set ones stay.
  settings_ = {};
  settings_.text_language = "italian";
  layers_ = {};
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(settings_.text_language, "italian");
  EXPECT_EQ(settings_.speech_language, "spanish");
  // Beside the two separate keys, the old combined key is passed on as it stands and nothing is
  // marked for rewriting.
  EXPECT_EQ(settings_.language, "a+b");
  EXPECT_FALSE(layers_.language_rewrite);
}

TEST_F(Layering, FieldRate) {
  const std::string file = dir_ / "orvo.ini";
  // game.hz = 50 counts only where the region allows it; elsewhere it is reported and 60 is used.
  // game.hz = 60 gives the region's default, which is 50 in the third row. With 75 or no key, hz
  // stays what the settings held, here the fresh record's 60, even where default_hz is 50. A rate
  // given as an option keeps hz, but the file still decides game_rate: the last row runs at 60
  // with a game rate of 50.
  const struct {
    const char* text;
    bool allows_50;
    uint32_t default_hz;
    bool hz_given;
    uint32_t want_hz;
    int32_t want_game_rate;
    bool warning;
  } rows[] = {
      {"game.hz = 50\n", false, 60, false, 60, 60, true},
      {"game.hz = 50\n", true, 60, false, 50, 50, false},
      {"game.hz = 60\n", true, 50, false, 50, 50, false},
      {"game.hz = 75\n", true, 50, false, 60, 60, false},
      {"video.scale = 1\n", true, 50, false, 60, 60, false},
      {"video.scale = 1\n", false, 60, false, 60, 60, false},
      {"game.hz = 50\n", true, 60, true, 60, 50, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Without these three resets a row would start from the rate and layers of the row before it.
    settings_ = {};
    options_ = {};
    layers_ = {};
    options_.hz_given = row.hz_given;
    WriteFile(file, row.text);
    ASSERT_EQ(First(file, {row.allows_50, row.default_hz}), 0);
    EXPECT_EQ(settings_.hz, row.want_hz);
    EXPECT_EQ(layers_.display.game_rate, row.want_game_rate);
    EXPECT_EQ(layers_.display.running_rate, row.want_hz == 50 ? 50 : 60);
    // The comparison works both ways: the line must be there when the row expects it and absent
    // when it does not.
    EXPECT_EQ(err_.find("game.hz = 50 is the PAL console's rate: this disc runs at 60") !=
                  std::string::npos,
              row.warning)
        << err_;
  }
}

TEST_F(Layering, OwnKeysStrippedThenReadAndModsOn) {
  const std::string file = dir_ / "orvo.ini";
  // The mods keys stand under [disc] with their full dotted names and still count as mods keys,
  // not as keys of that section.
  WriteFile(file,
            "[disc]\nspeed = console\nmods.foo.enabled = on\nmods.bar.enabled = off\n"
            "mods.speedrun.enabled = on\n[game]\nslide_steering = retail\n"
            "invincible_to_explosions = on\nroute_steps = retail\n"
            "[video]\nshadows_on_crates = off\n");
  ASSERT_EQ(First(file, {}, {"levelselect", "speedrun"}), 0);
  EXPECT_EQ(err_, "");
  // The runner's own keys must be taken out before the rest is read: a key unknown there would
  // refuse the whole file, as UnknownKeyAppliesNothingAndTheFileIsKept shows.
  EXPECT_TRUE(layers_.first_applied);
  // 0 is console, 1 is device, and -1 means the file gave no usable speed.
  EXPECT_EQ(layers_.file_disc_speed, 0);
  EXPECT_FALSE(settings_.slide_steering_fixed);
  EXPECT_TRUE(settings_.invincible_to_explosions);
  EXPECT_FALSE(layers_.route_steps_reached);
  EXPECT_FALSE(layers_.display.shadows_on_crates);
  // Only registered ids that the file turns on are listed: levelselect is registered but not
  // named, and foo is named but not registered.
  EXPECT_EQ(layers_.builtin_mods_on, std::vector<std::string>{"speedrun"});
  Second();
  // The second reading lists the ids the file turns on, registered or not, so foo joins speedrun
  // while bar, which is off, stays out.
  EXPECT_EQ(layers_.file_mods_on, (std::vector<std::string>{"foo", "speedrun"}));
  // No option was given, so the file's console speed decides and counts as chosen.
  startup::SettleDiscSpeed(&settings_, options_, layers_);
  EXPECT_FALSE(settings_.disc_speed_device);
  EXPECT_TRUE(settings_.disc_speed_chosen);
}

TEST_F(Layering, TheModOrderKeepsItsSemicolons) {
  // ";" separates mod ids in mods.order; "#" still starts a comment there, and ";" everywhere else.
  const struct {
    const char* label;
    std::string text;
    // The order is expected as raw text with its separators, not yet split into ids; only a "#"
    // comment and the blanks before it are cut off.
    std::string order;
  } rows[] = {
      {"top-level key", "mods.order = c_mod; b_mod\n", "c_mod; b_mod"},
      {"in its section", "[mods]\norder = b_mod; a_mod, b_mod # mine\n[video]\nscale = 2 ; was 3\n",
       "b_mod; a_mod, b_mod"},
      {"a comment line", "; mods.order = a_mod\n", ""},
      {"a leading separator", "mods.order = ;a_mod;\n", ";a_mod;"},
  };
  for (const auto& row : rows) {
    const std::string file = dir_ / "orvo.ini";
    WriteFile(file, row.text);
    // layers_ is not cleared between the rows, so the comment-line row also shows that a file
    // without the key empties mods_order and does not keep the order of the row before.
    First(file);
    Second();
    EXPECT_EQ(layers_.mods_order, row.order) << row.label << ": " << err_;
  }
}

TEST_F(Layering, BadOwnValuesAreReportedAndDefaultsKept) {
  const std::string file = dir_ / "orvo.ini";
  WriteFile(file,
            "disc.speed = warp\ngame.route_steps = all\ngame.slide_steering = loose\n"
            "game.invincible_to_explosions = maybe\nvideo.shadows_on_crates = some\n");
  // A bad value of one of the runner's own keys costs only that key: the status stays 0 and the
  // default is used.
  ASSERT_EQ(First(file), 0);
  // The lines come in the order in which the keys are checked, not in file order:
  // shadows_on_crates is last in the file and first here.
  EXPECT_EQ(err_,
            "[quillrun] settings: video.shadows_on_crates = some is not on or off: on\n"
            "[quillrun] settings: disc.speed = warp is not device or console: the default\n"
            "[quillrun] settings: game.route_steps = all is not reached or retail: the default\n"
            "[quillrun] settings: game.slide_steering = loose is not fixed or retail: fixed\n"
            "[quillrun] settings: game.invincible_to_explosions = maybe is not on or off: off\n");
  // A bad word leaves the same -1 as a missing key, so SettleDiscSpeed falls back to the option or
  // the run's own default.
  EXPECT_EQ(layers_.file_disc_speed, -1);
  EXPECT_TRUE(layers_.route_steps_reached);
  EXPECT_TRUE(settings_.slide_steering_fixed);
  EXPECT_FALSE(settings_.invincible_to_explosions);
  EXPECT_TRUE(layers_.display.shadows_on_crates);
}

TEST_F(Layering, UnknownKeyAppliesNothingAndTheFileIsKept) {
  const std::string file = dir_ / "orvo.ini";
  // Good keys stand on both sides of the unknown one, so a reading that applied the file up to the
  // fault would show in hz or aspect.
  const std::string text = "game.hz = 50\nvideo.aspect = 21:9\nno.such_key = 1\nsave.slot = 3\n";
  WriteFile(file, text);
  ASSERT_EQ(First(file), 0);
  Second();
  // rfind with position 0 matches at the start of the text only, which makes this a prefix check.
  EXPECT_EQ(err_.rfind("[quillrun] settings: " + file + " not applied: " + file + ": ", 0), 0u)
      << err_;
  EXPECT_NE(err_.find("unknown config key 'no.such_key'"), std::string::npos);
  // The first newline is also the last character. Since err_ covers both readings, the second must
  // not report the same fault again.
  EXPECT_EQ(err_.find('\n'), err_.size() - 1);  // one line only
  EXPECT_EQ(settings_.hz, 60u);
  EXPECT_EQ(layers_.display.aspect, 0);
  EXPECT_EQ(layers_.save_slot, 0);
  EXPECT_EQ(ReadFile(file), text);
}

TEST_F(Layering, DisplayValuesFromTheFileAndTheCommandLine) {
  const std::string file = dir_ / "orvo.ini";
  WriteFile(file,
            "video.aspect = 21:9\nvideo.fit_mode = integer\nvideo.scale = 3\n"
            "video.texture_filter = bilinear\nvideo.vsync = on\nvideo.fullscreen = borderless\n"
            "video.custom_offset_x = -4\nvideo.custom_offset_y = 7\ndisplay.fps_counter = on\n"
            "video.frame_rate = 120\nvideo.interp = yes\n");
  ASSERT_EQ(First(file), 0);
  const startup::DisplayValues& d = layers_.display;
  // Words become positions in their lists, counted from 0. In auto, 4:3, 16:9, 16:10, 21:9, 32:9
  // the file's 21:9 is 4; in 30, 60, 120, 144, 240, uncapped its 120 is 2.
  EXPECT_EQ(d.aspect, 4);
  EXPECT_EQ(d.fit_mode, 3);
  EXPECT_EQ(d.scale, 3);
  EXPECT_EQ(d.texture_filter, 2);
  EXPECT_TRUE(d.vsync);
  EXPECT_EQ(d.fullscreen, 2);
  EXPECT_EQ(d.custom_offset_x, -4);
  EXPECT_EQ(d.custom_offset_y, 7);
  EXPECT_TRUE(d.fps_counter);
  EXPECT_EQ(d.frame_rate, 2);
  EXPECT_TRUE(d.interp);

  options_.aspect = "16:10";
  // 0 is an option given as off, not a missing one, so it beats the "on" in the file.
  options_.fps_counter = 0;
  options_.shadows_on_crates = 0;
  options_.frame_rate = "uncapped";
  // The file is unchanged in this round, so any different result comes from the options alone.
  layers_ = {};
  ASSERT_EQ(First(file), 0);
  EXPECT_EQ(layers_.display.aspect, 3);
  EXPECT_FALSE(layers_.display.fps_counter);
  EXPECT_FALSE(layers_.display.shadows_on_crates);
  EXPECT_EQ(layers_.display.frame_rate, 5);

  // A file without the keys: the display's own defaults (vsync and interpolation off).
  WriteFile(file, "video.interp = off\n");
  // The options have to go as well, or the 16:10 and uncapped of the round before would still win.
  options_ = {};
  layers_ = {};
  ASSERT_EQ(First(file), 0);
  EXPECT_FALSE(layers_.display.vsync);
  EXPECT_FALSE(layers_.display.interp);
  EXPECT_EQ(layers_.display.scale, 1);
  // Position 1 is 60 pictures a second, the rate used when neither option, environment nor file
  // gives one.
  EXPECT_EQ(layers_.display.frame_rate, 1);
}

// Pictures between the game's frames: on unless video.interp says off, and off in a deterministic
// run unless its file says on; a run without a file has the mode's default.
TEST_F(Layering, InterpolationIsOnUnlessTheFileOrADeterministicRunSaysOff) {
  struct Row {
    const char* label;
    bool deterministic;
    // Null and a text without the key are separate cases: for either kind of run, both must end in
    // the same default.
    const char* text;  // the file's text; null: no file (--config none)
    bool interp;
  } const rows[] = {
      {"a player's run without a file", false, nullptr, true},
      {"a player's file without the key", false, "video.frame_rate = 120\n", true},
      {"a player's file saying off", false, "video.interp = off\n", false},
      {"a player's file saying 0", false, "video.interp = 0\n", false},
      {"a player's file saying false", false, "video.interp = false\n", false},
      {"a deterministic run without a file", true, nullptr, false},
      {"a deterministic file without the key", true, "video.frame_rate = 240\n", false},
      {"a deterministic file saying on", true, "video.interp = on\n", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    settings_ = {};
    settings_.deterministic = row.deterministic;
    options_ = {};
    layers_ = {};
    std::string file;
    if (row.text != nullptr) {
      file = dir_ / "orvo.ini";
      WriteFile(file, row.text);
      // Every row chooses through the --config option, by a file name or the word none, so the
      // different treatment of the default file in a deterministic run has no part in the result.
      options_.settings_file = file;
    } else {
      options_.settings_file = "none";
    }
    ASSERT_EQ(First(file), 0) << err_;
    EXPECT_EQ(layers_.display.interp, row.interp);
  }
}

TEST_F(Layering, BadAspectEndsWithStatusTwo) {
  options_.aspect = "5:4";
  // A bad word on the command line ends the start with status 2 and the list of accepted words,
  // while a bad word in the file does not stop the run.
  ASSERT_EQ(First(""), 2);
  EXPECT_EQ(err_, "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n");
}

TEST_F(Layering, FrameRateFromOptionEnvironmentAndFile) {
  const std::string file = dir_ / "orvo.ini";
  WriteFile(file, "video.frame_rate = 120\n");
  ::setenv("QR_FRAME_RATE", "sometimes", 1);
  orvo::env::ResetCacheForTesting();
  // The file holds a good 120, yet the bad environment word ends the start, because the
  // environment is looked at before the file. The message names the option although the word came
  // from the variable.
  EXPECT_EQ(First(file), 2);
  EXPECT_EQ(err_, "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n");

  // The option comes first and the environment is not looked at.
  options_.frame_rate = "30";
  // The variable still holds the bad word here, so status 0 can only come from the option having
  // been taken first.
  layers_ = {};
  EXPECT_EQ(First(file), 0);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(layers_.display.frame_rate, 0);

  // The environment comes before the file.
  ::setenv("QR_FRAME_RATE", "240", 1);
  orvo::env::ResetCacheForTesting();
  // The option must be cleared, or its 30 would hide the environment's 240.
  options_ = {};
  layers_ = {};
  EXPECT_EQ(First(file), 0);
  EXPECT_EQ(layers_.display.frame_rate, 4);

  ::unsetenv("QR_FRAME_RATE");
  orvo::env::ResetCacheForTesting();
  layers_ = {};
  EXPECT_EQ(First(file), 0);
  EXPECT_EQ(layers_.display.frame_rate, 2);

  // The same bad word in the file is ignored without a line, and the rest of the file applies.
  WriteFile(file, "[video]\nframe_rate = sometimes\naspect = 16:9\n");
  layers_ = {};
  EXPECT_EQ(First(file), 0);
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(layers_.first_applied);
  // The bad word gives the default position 1, not the 120 that the earlier file held.
  EXPECT_EQ(layers_.display.frame_rate, 1);
  EXPECT_EQ(layers_.display.aspect, 2);
}

TEST_F(Layering, SecondReadingMovesFoldersUnlessAnOptionChoseThem) {
  const std::string file = dir_ / "orvo.ini";
  // A relative folder is taken from the settings file's folder, with the leading "./" dropped, and
  // an absolute one stays. save_dir is kept as written, and the negative slot ends as 0.
  WriteFile(file,
            "paths.memcards = ./cards\npaths.mods = /abs/mods\nmods.order = b,a\n"
            "paths.save_dir = states\nsave.slot = -2\n");
  settings_.mc_dir = "/data/memcards";
  ASSERT_EQ(First(file), 0);
  Second();
  EXPECT_EQ(resolved_.memcards_dir, dir_ / "cards");
  EXPECT_EQ(resolved_.mods_dir, "/abs/mods");
  // The memory card folder lives in two records, resolved_ and settings_, and the reading has to
  // move both together.
  EXPECT_EQ(settings_.mc_dir, dir_ / "cards");
  EXPECT_EQ(layers_.mods_order, "b,a");
  EXPECT_EQ(layers_.save_dir, "states");
  EXPECT_EQ(layers_.save_slot, 0);

  // A folder chosen by option shows in all four records, so each is filled in before the file is
  // read again.
  options_.mc_dir = "/opt/cards";
  inputs_.mc_dir_option = "/opt/cards";
  settings_.mc_dir = "/opt/cards";
  // Drops the card folder that the first round took from the file; otherwise it could pass for
  // this round's result.
  resolved_ = {};
  resolved_.memcards_dir = "/opt/cards";
  layers_ = {};
  ASSERT_EQ(First(file), 0);
  Second();
  EXPECT_EQ(resolved_.memcards_dir, "/opt/cards");
  EXPECT_EQ(settings_.mc_dir, "/opt/cards");
}

TEST(DiscSpeed, Settlement) {
  // -1 means not given, 0 console and 1 device. The option beats the file, and the file beats the
  // run's default, which is device for a normal run and console for a deterministic one. The row
  // {0, 1, false} has option 0 against file 1 and ends on console. chosen is true as soon as
  // either gave a speed, even one equal to the default.
  const struct {
    int option;
    int file;
    bool deterministic;
    bool device;
    bool chosen;
  } rows[] = {
      {-1, -1, false, true, false}, {-1, -1, true, false, false}, {-1, 1, true, true, true},
      {-1, 0, false, false, true},  {1, 0, true, true, true},     {0, 1, false, false, true},
  };
  for (const auto& row : rows) {
    qr::Settings s;
    s.deterministic = row.deterministic;
    qr::LaunchOptions o;
    o.disc_speed = row.option;
    startup::SettingsLayers l;
    l.file_disc_speed = row.file;
    startup::SettleDiscSpeed(&s, o, l);
    EXPECT_EQ(s.disc_speed_device, row.device) << row.option << " " << row.file;
    EXPECT_EQ(s.disc_speed_chosen, row.chosen) << row.option << " " << row.file;
  }
}

TEST(SettingsSnapshot, PublishesOneCopy) {
  // The published settings belong to the whole process, so the record found here is put back at
  // the end for the tests that follow.
  const qr::Settings before = qr::GetSettings();
  qr::Settings s;
  s.iso_path = "/d.iso";
  s.hz = 50;
  s.console_language = 3;
  qr::SetSettings(s);
  s.iso_path = "/changed.iso";  // the caller's record is its own
  EXPECT_EQ(qr::GetSettings().iso_path, "/d.iso");
  EXPECT_EQ(qr::GetSettings().hz, 50u);
  EXPECT_EQ(qr::GetSettings().console_language, 3);
  qr::SetSettings(before);
}

}  // namespace
