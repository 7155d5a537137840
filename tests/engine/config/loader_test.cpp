// The framework runner's configuration: ConfigLoader::Load and its helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "tests/engine/config/config_test_util.h"

namespace orvo {
namespace {

using config_test::TempDir;
using config_test::WriteFile;

// Runs ConfigLoader::Load on argument lists and on ini files written to a temporary folder, then
// compares the Result (ok, error, notes, sources) and the filled Config. Each TEST_F gets a new
// fixture, but the calls to Run within one test share loader_ and config_. ConfigLoader::request_
// is static and outlives the fixture, so a test that reads it must first make a Load succeed. The
// ConfigLoaderHelpers tests skip the fixture and call the static helpers on a Config of their own.
class LoaderTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the folder exists by now. Pointing search_dir at
  // it keeps the tests away from settings files elsewhere.
  LoaderTest() { loader_.search_dir = dir_.path(); }

  ConfigLoader::Result Run(std::vector<std::string> args) {
    // Load takes its arguments as main does, so the program name has to fill slot 0 before the
    // options.
    args.insert(args.begin(), "orvorun");
    std::vector<const char*> argv;
    // The pointers refer to the strings inside args. They are gathered after the insert, which may
    // move those strings, and stay valid until Run returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    return loader_.Load(static_cast<int>(argv.size()), argv.data(), config_);
  }

  // Declared first, so the folder is removed after loader_ and config_ are destroyed.
  TempDir dir_;
  ConfigLoader loader_;
  Config config_;
};

TEST_F(LoaderTest, DefaultsWithNoFiles) {
  const ConfigLoader::Result r = Run({});
  ASSERT_TRUE(r.ok) << r.error;
  // Settings at their defaults are left out of the fingerprint, so an unchanged Config shows its
  // profile alone.
  EXPECT_EQ(config_.Fingerprint(), "profile=default");
  // The path is reported even though no such file exists; sources, checked next, lists neither
  // absent ini file.
  EXPECT_EQ(r.display_ini, dir_.File("display.ini"));
  EXPECT_EQ(r.sources, std::vector<std::string>{});
  EXPECT_EQ(config_.paths.mc_dir, "memcards");  // no user-data root: bare names
  EXPECT_FALSE(r.run_from_command_line);
}

TEST_F(LoaderTest, CommandLineErrors) {
  // An unknown option is refused on either side of --help, so --help does not end the parsing. An
  // empty string counts as no value for the path options. Boundary numbers must be digits
  // throughout and fit 64 bits: "12a" is refused, and so is the 20-digit 99999999999999999999,
  // which is above 18446744073709551615. Values that map to a setting, such as --frames ten, fail
  // with the setting's dotted key instead of the option's name.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--help", "--bogus"}, "unknown option '--bogus'"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--frames"}, "--frames requires a value"},
      {{"--frames", "ten"}, "harness.frames: bad integer value 'ten'"},
      {{"--set", "video.scale"}, "--set expects key=value, got 'video.scale'"},
      {{"--set", "harness.frames=5"},
       "harness.frames: harness.* is set by the CLI flags only (--headless, --harness-out, --frames, ...)"},
      {{"--launcher-screenshot", ""}, "--launcher-screenshot requires a path"},
      {{"--launcher-disc", ""}, "--launcher-disc requires a disc image path"},
      {{"--launcher-page", ""}, "--launcher-page requires a page name"},
      {{"--extract-disc", ""}, "--extract-disc requires a disc image path"},
      {{"--vu1-library", "all"}, "--vu1-library expects title | none, got 'all'"},
      {{"--vu1-miss-cases", ""}, "--vu1-miss-cases requires a directory"},
      {{"--watch-word", ""}, "--watch-word requires a value"},
      {{"--watch-flush-from", "12a"}, "--watch-flush-from requires a boundary number"},
      {{"--watch-flush-from", "99999999999999999999"}, "--watch-flush-from requires a boundary number"},
      {{"--watch-record-from", ""}, "--watch-record-from requires a boundary number"},
      {{"--dump-frames", ""}, "--dump-frames requires a directory"},
      {{"--dump-textures", ""}, "--dump-textures requires a directory"},
      {{"--vu0-trace", ""}, "--vu0-trace requires a value"},
      {{"--log-level", "loud"}, "dev.log_level: bad enum value 'loud'"},
      {{"--profile", "fast"}, "unknown profile 'fast' (default | deterministic)"},
      {{"--config", "/no/such/file.ini"}, "--config /no/such/file.ini: cannot open"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.args[0]);
    const ConfigLoader::Result r = Run(t.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, t.error);
  }
  // A refused command line must not also ask for the help text, or a caller testing help first
  // would miss the error.
  EXPECT_FALSE(Run({"--bogus", "--help"}).help);
}

TEST_F(LoaderTest, VersionAndHelpReadNoFiles) {
  // Any run that reads this file has to fail, so the success of --version and -h shows it was left
  // alone. The plain run at the end confirms that the file really is refused once it is read.
  WriteFile(dir_.File("orvo.ini"), "broken line\n");
  EXPECT_TRUE(Run({"--version"}).ok);
  const ConfigLoader::Result r = Run({"-h"});
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.help);
  const ConfigLoader::Result bad = Run({});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, dir_.File("orvo.ini") + ": ini line 1: expected key=value");
}

TEST_F(LoaderTest, RecordInputTakesAPathOnlyWhenOneFollows) {
  // The next argument is another option, so it is not swallowed as the path: recording is on, the
  // path stays empty and --headless still takes effect. In the second run "run.padlog" follows and
  // becomes the path.
  ConfigLoader::Result r = Run({"--record-input", "--headless", "--harness-out", dir_.path()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(config_.harness.record_input);
  EXPECT_EQ(config_.harness.record_input_path, "");
  EXPECT_TRUE(config_.harness.headless);
  r = Run({"--headless", "--harness-out", "out", "--record-input", "run.padlog"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(config_.harness.record_input_path, "run.padlog");
  EXPECT_TRUE(r.run_from_command_line);
}

TEST_F(LoaderTest, LayersInOrderWithProfileLastAndCommandLinePathsWinning) {
  WriteFile(dir_.File("orvo.ini"),
            "[paths]\niso = /from/file.iso\ngame_files = /from/file\n[video]\nscale = 3\n");
  // This file uses bare keys of its own: mode lands in video.fit_mode and aspect in video.aspect.
  WriteFile(dir_.File("display.ini"), "mode = integer\naspect = 16:9\n");
  const std::string extra = dir_.File("extra.ini");
  WriteFile(extra, "audio.volume = 70\nvideo.scale = 2\n");
  // Three keys show the order. video.scale goes from 3 (orvo.ini) to 2 (extra.ini) to 1 (profile).
  // audio.volume goes from 70 (extra.ini) to 60 (--set), and the profile leaves it alone.
  // engine.pacing is set to realtime by --set, and the profile then turns it to freerun. The path
  // given by --iso beats the one in orvo.ini, while game_files, which has no option here, keeps
  // the file's value.
  const ConfigLoader::Result r =
      Run({"--iso", "/cli.iso", "--config", extra, "--set", "engine.pacing=realtime;audio.volume=60",
           "--profile", "deterministic"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(config_.paths.iso, "/cli.iso");
  EXPECT_EQ(config_.paths.game_files, "/from/file");
  EXPECT_EQ(config_.video.scale, 1);  // the profile's
  EXPECT_EQ(config_.audio.volume, 60);
  EXPECT_EQ(config_.engine.pacing, Pacing::kFreerun);
  EXPECT_EQ(config_.video.fit_mode, FitMode::kInteger);
  EXPECT_EQ(config_.video.aspect, Aspect::k16x9);
  EXPECT_EQ(config_.meta.profile, "deterministic");
  // The profile's retained start-up is not this binary's.
  EXPECT_EQ(config_.hle.startup, Startup::kNative);
  // When the profile asks for the retained start-up, Load switches to native and leaves a note;
  // the same value written in a settings file is an error, as the next test shows.
  EXPECT_EQ(r.notes, std::vector<std::string>{
                         "hle.startup=native (the profile's retained pin is the oracle binary's; "
                         "this service-only binary has no IOP to boot)"});
  // Sources follow the order of application, and a --set blob is one entry, not one per piece. The
  // outer parentheses are needed because the preprocessor would split the macro's arguments at the
  // commas inside the braces.
  EXPECT_EQ(r.sources, (std::vector<std::string>{"orvo.ini", "display.ini", extra,
                                                 "--set engine.pacing=realtime;audio.volume=60",
                                                 "--profile deterministic"}));
}

TEST_F(LoaderTest, RetainedStartupFromSettingsIsRefusedWithoutTheOracle) {
  WriteFile(dir_.File("orvo.ini"), "hle.startup = retained\n");
  ConfigLoader::Result r = Run({});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "hle.startup=retained: the retained (IOP-booting) startup arm is not compiled into this "
            "service-only binary (orvorun); the oracle binary orvorun_oracle carries it");
  // The ini file stays the same; this flag alone decides whether the retained start-up is
  // accepted.
  loader_.has_retained_startup = true;
  r = Run({});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(config_.hle.startup, Startup::kRetained);
}

TEST_F(LoaderTest, DegradeChainNotesAndItsFailure) {
  // Switching off a key that others depend on is allowed: the dependent key goes off too, with a
  // note that names the cause.
  ConfigLoader::Result r = Run({"--set", "hle.graphics_textures=off"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.notes,
            std::vector<std::string>{"hle.graphics_meshes disabled: requires hle.graphics_textures"});
  EXPECT_FALSE(config_.hle.graphics_meshes);

  r = Run({"--set", "hle.music=off"});
  EXPECT_FALSE(r.ok);
  // One key pulls down five others. music takes music_buffers and audio_mix with it, then
  // music_buffers takes movie_start, which takes movie_wait, which takes movie_stop. Native
  // start-up itself needs music and this loader has no retained one to fall back to, so the run
  // fails, and the notes gathered so far are put in brackets at the end of the error.
  EXPECT_EQ(r.error,
            "hle.startup=native requires hle.music=on: the retained (IOP-booting) fallback is not "
            "compiled into this service-only binary (orvorun); turn the key back on, or run the "
            "oracle binary orvorun_oracle [degraded first: hle.music_buffers disabled: requires "
            "hle.music; hle.movie_start disabled: requires hle.music_buffers; hle.movie_wait "
            "disabled: requires hle.movie_start; hle.movie_stop disabled: requires hle.movie_wait; "
            "hle.audio_mix disabled: requires hle.music;]");

  r = Run({"--set", "video.scale=9"});
  EXPECT_FALSE(r.ok);
  // 9 is a well-formed integer, so the range rule refuses it and not the number parser.
  EXPECT_EQ(r.error, "video.scale must be in 0..4 (0 = native window)");
}

TEST_F(LoaderTest, LatencyModelFollowsFreerunUnlessPinned) {
  // Freerun pacing changes the latency model to instant even though the file asks for modelled.
  // The same value given through --set counts as a pin and is kept.
  WriteFile(dir_.File("orvo.ini"), "engine.pacing = freerun\ncdvd.latency_model = modelled\n");
  ASSERT_TRUE(Run({}).ok);
  EXPECT_EQ(config_.cdvd.latency_model, LatencyModel::kInstant);
  ASSERT_TRUE(Run({"--set", "cdvd.latency_model=modelled"}).ok);
  EXPECT_EQ(config_.cdvd.latency_model, LatencyModel::kModelled);
}

TEST_F(LoaderTest, HarnessKnobsReachTheRequestOnlyOnSuccess) {
  ConfigLoader::Result r =
      Run({"--headless", "--harness-out", dir_.path(), "--frames", "30", "--set",
           "harness.save_at_frame=300", "--vu1-library", "none", "--watch-word", "0x10",
           "--watch-word", "0x20", "--watch-flush-from", "18446744073709551615", "--dump-frames",
           "/f"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(config_.harness.frames, 30);
  EXPECT_EQ(config_.harness.save_at_frame, 300);
  // A repeated --watch-word adds to the list with a comma instead of replacing the earlier word,
  // and the words stay as text.
  EXPECT_EQ(ConfigLoader::request_.watch_words, "0x10,0x20");
  EXPECT_TRUE(ConfigLoader::request_.vu1_library_none);
  // This is the largest unsigned 64-bit value, so the whole range must be accepted; the ull suffix
  // keeps the comparison unsigned.
  EXPECT_EQ(ConfigLoader::request_.watch_flush_from, 18446744073709551615ull);
  EXPECT_EQ(ConfigLoader::request_.dump_frames, "/f");
  // Counts from the back, as other entries may come before these four; the subtraction needs at
  // least four sources to be valid.
  const std::vector<std::string> tail(r.sources.end() - 4, r.sources.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--vu1-library none", "--watch-word 0x10,0x20",
                                            "--watch-flush-from 18446744073709551615",
                                            "--dump-frames /f"}));

  r = Run({"--dump-frames", "/other", "--frames", "5"});  // a harness leg without --headless
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "harness.* requires --headless (or an explicit --harness-window)");
  // The refused run had parsed --dump-frames /other, yet request_ still holds the value of the
  // last successful Load.
  EXPECT_EQ(ConfigLoader::request_.dump_frames, "/f");
  ASSERT_TRUE(Run({"--harness-window", "--frames", "5"}).ok);
  // A successful Load replaces the request as a whole, so an option that is not repeated goes back
  // to empty.
  EXPECT_EQ(ConfigLoader::request_.dump_frames, "");
}

TEST_F(LoaderTest, UserDataRootFillsEmptyFolders) {
  loader_.user_data_root = "/home/p/.orvo";
  // Undoes what the fixture's constructor set; with search_dir filled, display.ini would be looked
  // for in the temporary folder.
  loader_.search_dir.clear();  // the base folder becomes the user-data root
  ConfigLoader::Result r = Run({"--game-files", "/cli/files"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(config_.paths.user_data, "/home/p/.orvo");
  EXPECT_EQ(config_.paths.mc_dir, "/home/p/.orvo/memcards");
  // A folder named on the command line is kept; the folders nobody set get a subfolder of the
  // root.
  EXPECT_EQ(config_.paths.game_files, "/cli/files");
  EXPECT_EQ(config_.paths.log_dir, "/home/p/.orvo/logs");
  EXPECT_EQ(config_.paths.texture_packs, "/home/p/.orvo/textures");
  EXPECT_EQ(r.display_ini, "/home/p/.orvo/display.ini");
  EXPECT_EQ(r.sources.back(), "user_data /home/p/.orvo");

  Config c;
  // The Config's own user_data wins over the default passed in, so the folders are built from /u.
  // log_dir already has a value and is not touched.
  c.paths.user_data = "/u";
  c.paths.log_dir = "/keep";
  EXPECT_EQ(ConfigLoader::ResolveUserPaths(c, "/default"), "/u");
  EXPECT_EQ(c.paths.log_dir, "/keep");
  EXPECT_EQ(c.paths.mc_dir, "/u/memcards");
}

TEST(ConfigLoaderHelpers, SetBlobPieces) {
  Config c;
  std::string error;
  bool pinned = false;
  // Pieces that are empty or blank, as between ";;" or after the last ';', are skipped without an
  // error.
  EXPECT_TRUE(ConfigLoader::ApplySetBlob("video.scale=2;;audio.volume=50; ", c, &error, &pinned));
  EXPECT_EQ(c.video.scale, 2);
  EXPECT_EQ(c.audio.volume, 50);
  EXPECT_FALSE(pinned);
  EXPECT_TRUE(ConfigLoader::ApplySetBlob("", c, &error, &pinned));
  // Spaces around the key and value are dropped and the enum word matches in any case. Naming this
  // key is what sets pinned, the flag that tells an explicit choice of latency model from an
  // inherited one.
  EXPECT_TRUE(ConfigLoader::ApplySetBlob(" cdvd.latency_model = MODELLED ", c, &error, &pinned));
  EXPECT_TRUE(pinned);
  // An ini file may not set this key, but --set may.
  EXPECT_TRUE(ConfigLoader::ApplySetBlob("harness.save_at_frame=300", c, &error, &pinned));
  EXPECT_EQ(c.harness.save_at_frame, 300);
  // Pieces before a failing one stay applied.
  EXPECT_FALSE(ConfigLoader::ApplySetBlob("engine.turbo=3;engine.turbo=x;video.scale=4", c, &error,
                                          &pinned));
  EXPECT_EQ(error, "engine.turbo: bad integer value 'x'");
  EXPECT_EQ(c.engine.turbo, 3);
  // Still the 2 from the first blob: the piece after the failing one, which asked for 4, was not
  // applied.
  EXPECT_EQ(c.video.scale, 2);
}

TEST(ConfigLoaderHelpers, DisplayIni) {
  // This reader returns true for every row where ApplyIniText would refuse some: unknown keys,
  // lines without '=' and unknown modes are passed over. Numbers are clamped, not refused: a scale
  // of 10 becomes 25, the 20-digit one becomes 400 and an offset of -9000 becomes -8192. Text
  // without digits also ends at 25, and a trailing '%' is ignored. Columns that a row does not set
  // hold the defaults: 100, 0 and kFit.
  const struct {
    const char* text;
    int scale;
    int offset_x;
    FitMode mode;
  } cases[] = {
      {"custom_scale = 10\n", 25, 0, FitMode::kFit},
      {"custom_scale = abc\n", 25, 0, FitMode::kFit},
      {"custom_scale = 150%\n", 150, 0, FitMode::kFit},
      {"custom_scale = 99999999999999999999\n", 400, 0, FitMode::kFit},
      {"custom_offset_x = -9000\n", 100, -8192, FitMode::kFit},
      {"mode = bogus\n", 100, 0, FitMode::kFit},
      {"mode = Custom ; mine\r\n", 100, 0, FitMode::kCustom},
      {"# mode = fill\n", 100, 0, FitMode::kFit},  // '#' is no comment here: the key is "# mode"
      {"[video]\nmode = fill\nunknown = 1\nnoequals\n", 100, 0, FitMode::kFill},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    Config c;
    EXPECT_TRUE(ConfigLoader::ApplyDisplayIniText(t.text, c));
    EXPECT_EQ(c.video.custom_scale_pct, t.scale);
    EXPECT_EQ(c.video.custom_offset_x, t.offset_x);
    EXPECT_EQ(c.video.fit_mode, t.mode);
  }

  Config c;
  // Each field gets a value other than its default, so one that was not written or not read back
  // would show up.
  c.video.fit_mode = FitMode::kCustom;
  c.video.aspect = Aspect::k21x9;
  c.video.custom_scale_pct = 80;
  c.video.custom_offset_x = -12;
  c.video.custom_offset_y = 7;
  const std::string text = ConfigLoader::RenderDisplayIni(c);
  EXPECT_EQ(text,
            "; Orvorun display settings\n"
            "; mode = stretch | fit | fill | integer | custom\n"
            "; aspect = auto | 4:3 | 16:9 | 16:10 | 21:9 | 32:9   (the shape the title renders for)\n"
            "mode = custom\n"
            "aspect = 21:9\n"
            "custom_scale = 80\n"
            "custom_offset_x = -12\n"
            "custom_offset_y = 7\n");
  TempDir dir;
  WriteFile(dir.File("display.ini"), text);
  // Starts from defaults, so the values checked below can only have come from the rendered file.
  Config back;
  EXPECT_TRUE(ConfigLoader::ApplyDisplayIniFile(dir.File("display.ini"), back));
  EXPECT_EQ(back.video.fit_mode, FitMode::kCustom);
  EXPECT_EQ(back.video.aspect, Aspect::k21x9);
  EXPECT_EQ(back.video.custom_scale_pct, 80);
  EXPECT_EQ(back.video.custom_offset_y, 7);
  // Here an absent file gives false, whereas ApplyIniFile treats it as success and reports it
  // through existed.
  EXPECT_FALSE(ConfigLoader::ApplyDisplayIniFile(dir.File("absent.ini"), back));
}

TEST(ConfigLoaderHelpers, Profiles) {
  Config c;
  // A null name is refused, and so is one in the wrong case.
  EXPECT_FALSE(DeterministicProfile::ApplyNamed(nullptr, c));
  EXPECT_FALSE(DeterministicProfile::ApplyNamed("Deterministic", c));
  c.video.scale = 3;
  EXPECT_TRUE(DeterministicProfile::ApplyNamed("default", c));
  // The default profile records its name and leaves earlier settings as they are.
  EXPECT_EQ(c.video.scale, 3);
  EXPECT_EQ(c.meta.profile, "default");
  EXPECT_TRUE(DeterministicProfile::ApplyNamed("deterministic", c));
  // The scale of 3 set above is not listed because this profile puts it back to 1. hle.startup is
  // still retained at this point; the switch to native seen in the Load tests is made by Load, not
  // by the profile.
  EXPECT_EQ(c.Fingerprint(),
            "cdvd.latency_scale=0;cdvd.mc_latency_polls=0;engine.mtvu=off;"
            "engine.pacing=freerun;engine.time_regime_pin=1;game.rtc_fixed=on;hle.startup=retained;"
            "time.maint_eepaced=on;time.t0_tickpaced=on;time.tick_deterministic=on;time.tick_sync=on;"
            "ui.gui_open=off;video.fps_cap=0;video.interp=off;profile=deterministic");
  // vsync does not appear in the fingerprint above, so it needs a check of its own.
  EXPECT_FALSE(c.video.vsync);
}

TEST(ConfigLoaderHelpers, UsageText) {
  const std::string usage = ConfigLoader::Usage();
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < usage.size()) {
    const size_t lf = usage.find('\n', pos);
    // The text must end with a newline. The ASSERT also ends the loop in time: npos + 1 wraps to
    // 0, and the scan would start over without end.
    ASSERT_NE(lf, std::string::npos);
    lines.push_back(usage.substr(pos, lf - pos));
    pos = lf + 1;
  }
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines[0], "orvorun [options]");
  EXPECT_EQ(lines[1], "  --config <file>       apply an ini file after orvo.ini");
  // Descriptions start at column 24, and continuation lines are indented to match. An option too
  // long for that, such as --extract-disc <image>, is followed by one space and its text starts
  // further right.
  EXPECT_EQ(lines[3], std::string(24, ' ') +
                          "settable: `--set hle.<key>=off` turns one replacement back off per run and");
  EXPECT_EQ(lines[25],
            "  --record-input [file] record served pad state into the leg (default <out "
            "dir>/input.padlog)");
  EXPECT_EQ(lines[30],
            "  --extract-disc <image> first-run extraction without a window: verify the disc image "
            "(ISO9660, the title's");
  EXPECT_EQ(lines[35],
            "  --launcher-screenshot <ppm> with --launcher: write the launcher window's 3rd presented "
            "frame (P6) and exit");
  EXPECT_EQ(lines[61], "  --version | -v        print the build id");
  EXPECT_EQ(lines[62], "  --help | -h           this text");
}

}  // namespace
}  // namespace orvo
