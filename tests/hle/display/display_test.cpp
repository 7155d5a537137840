/*
 * Tests the display settings page, whose rows and choices are addressed by number. A test sets a
 * starting state with Configure, changes it through Set, MoveDisplay or the guest imports, and
 * follows the change to where it shows: Current, the presentation handed to the frame front, the
 * settings file and the messages on stderr. The display and the frame front keep their state
 * between tests, so the fixture resets both before and after a test.
 */
#include "hle/display/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/config/settings_file.h"
#include "hle/clock/clock.h"
#include "hle/display/display_imports.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/language/language_fixture.h"

namespace qr::display {
namespace {

// The display over a published settings file, a deterministic clock and no draw device; the
// language table of a disc with English, French and an unrecognised Portuguese bank.
class DisplayPage : public language::LanguageTable {
 protected:
  // The base class goes first because the settings path is built from its dir_. TearDown runs the
  // other way round and leaves the base class for last.
  void SetUp() override {
    LanguageTable::SetUp();
    gfx::testing::ResetFrameFront();
    gfx::testing::FailDevice();
    testing::ResetDisplay();
    ini_ = dir_ / "orvo.ini";
    settings_.deterministic = true;
    settings_.settings_path = ini_;
    Disc({{"English", language::kEnglish, true},
          {"French", language::kFrench, true},
          {"Portuguese", "x", false}});
  }
  void TearDown() override {
    testing::ResetDisplay();
    gfx::testing::ResetFrameFront();
    LanguageTable::TearDown();
  }
  // The value of a key in the settings file, "" when it holds none.
  std::string Key(const char* key) {
    std::string value;
    return orvo::SettingsFile::GetFromText(Ini(), key, &value) ? value : "";
  }
  void Language(const char* name) {
    // The new language takes effect through Publish; changing settings_ alone is not enough.
    settings_.text_language = name;
    Publish();
  }
  // Configure with one change to the defaults, quietly.
  template <typename Change>
  void Configured(Change change) {
    // Starts from fresh defaults, so a second call does not build on the changes of the first.
    Settings s;
    change(&s);
    Configure(s);
  }
  // A reference into the frame front, so it shows the state at the time it is read.
  const orve_draw_presentation& Presented() { return gfx::Front().presentation; }

  std::string ini_;
};

TEST_F(DisplayPage, VsyncIsRefusedWhileUncapped) {
  // Frame rate is stored as a choice number, and 5 is the uncapped one.
  Configured([](Settings* s) { s->frame_rate = 5; });
  EXPECT_EQ(ChoiceLabel(3, 0), "off (uncapped)");
  ::testing::internal::CaptureStderr();
  Set(3, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillrun] display: vsync is off while the frame rate is uncapped (not changed)\n");
  EXPECT_FALSE(Current().vsync);
  EXPECT_EQ(Key("video.vsync"), "");
  // Vsync asked for with an uncapped rate is off in effect.
  Configured([](Settings* s) {
    s->frame_rate = 5;
    s->vsync = true;
  });
  // The wish for vsync may stay in the settings, but the effective value, the row's value and the
  // presentation all report it as off.
  EXPECT_FALSE(EffectiveVSync());
  EXPECT_EQ(Value(3), 0u);
  EXPECT_EQ(Presented().vsync, 0);
  EXPECT_NE(Describe().find("vsync off (forced off: uncapped), frame rate uncapped"),
            std::string::npos);
}

TEST_F(DisplayPage, LabelsFollowTheTextLanguage) {
  const struct {
    const char* language;
    uint32_t row, choice;
    const char* label;
  } cases[] = {
      {"english", 3, 1, "on"},      {"french", 3, 1, "on"},   {"french", 6, 7, "on"},
      {"french", 6, 0, "non"},      {"french", 3, 0, "non"},  {"french", 0, 2, "large"},
      {"portuguese", 0, 2, "wide"}, {"english", 4, 3, "144"}, {"french", 4, 5, "illimitee"},
      {"english", 4, 6, ""},        {"english", 0, 6, ""},    {"english", 7, 9, "60 hz"},
      {"english", 5, 2, "borderless"}, {"english", 2, 3, ""},
  };
  // Portuguese has no recognised bank and gets the English words. A choice past the end gives an
  // empty label in rows 0, 2 and 4, while the on/off row and the game rate row still name one: row
  // 6 choice 7 is "on", row 7 choice 9 is "60 hz".
  for (const auto& c : cases) {
    Language(c.language);
    EXPECT_EQ(ChoiceLabel(c.row, c.choice), c.label) << c.language << " " << c.row << " " << c.choice;
  }
  Language("french");
  EXPECT_EQ(RowLabel(0), "format image");
  EXPECT_EQ(RowLabel(8), "");
  EXPECT_EQ(GameRateHelp(), "la vitesse du jeu change au prochain lancement");
  Language("portuguese");
  EXPECT_EQ(RowLabel(0), "aspect ratio");
  EXPECT_EQ(FrameRateHelp(), "vsync on: the display refresh caps the frame rate");
}

TEST_F(DisplayPage, ChoicesAreAppliedAndWritten) {
  Configure(Settings());
  ::testing::internal::CaptureStderr();
  Set(0, 3);
  EXPECT_FLOAT_EQ(WidescreenAspect(), 1.6f);
  EXPECT_EQ(Key("video.aspect"), "16:10");
  EXPECT_EQ(Presented().aspect, 3);
  Set(1, 2);
  // The scale row counts from 0 and the scale from 1, so choice 2 is stored, written and presented
  // as 3.
  EXPECT_EQ(Key("video.scale"), "3");
  EXPECT_EQ(Value(1), 2u);
  EXPECT_EQ(Presented().supersample, 3);
  Set(4, 2);
  EXPECT_EQ(Key("video.frame_rate"), "120");
  EXPECT_EQ(gfx::State().requested_rate.load(), 2u);
  Set(5, 2);
  EXPECT_EQ(Key("video.fullscreen"), "borderless");
  Set(6, 1);
  EXPECT_EQ(Key("display.fps_counter"), "on");
  EXPECT_TRUE(FpsCounter());
  Set(2, 1);
  EXPECT_EQ(Key("video.texture_filter"), "point");
  // The row has choices 0 to 3, and there is no row 9. Both calls are ignored, so the scale
  // checked below is still 3.
  Set(1, 4);  // past the row's choices
  Set(9, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // This is the line printed by the first Set, when the aspect had changed and the scale was still
  // 1.
  EXPECT_NE(err.find("[quillrun] display: aspect 16:10, fit 1, scale 1x,"), std::string::npos) << err;
  EXPECT_EQ(Current().scale, 3);
  // The first three choices report 0, and the wider ones report their ratio.
  const float aspects[] = {0, 0, 0, 1.6f, 7.0f / 3.0f, 32.0f / 9.0f};
  for (uint32_t a = 0; a < 6; ++a) {
    Configured([a](Settings* s) { s->aspect = int32_t(a); });
    EXPECT_FLOAT_EQ(WidescreenAspect(), aspects[a]) << a;
  }
}

TEST_F(DisplayPage, TheGameRateWaitsForTheNextStart) {
  Configured([](Settings* s) {
    s->game_rate = 50;
    s->run_rate = 50;
  });
  EXPECT_FALSE(GameRatePending());
  // Choice 0 is 50 Hz and choice 1 is 60 Hz.
  EXPECT_EQ(Value(7), 0u);
  ::testing::internal::CaptureStderr();
  Set(7, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillrun] display: game rate 60 Hz from the next start (this run: 50 Hz)\n");
  EXPECT_EQ(Key("game.hz"), "60");
  // The rate of this run stays as it was. The change counts as pending while the two rates differ.
  EXPECT_EQ(Current().run_rate, 50);
  EXPECT_TRUE(GameRatePending());
}

TEST_F(DisplayPage, SettingsClampedAndTheTrilinearFilterShownAsBilinear) {
  Configured([](Settings* s) {
    s->aspect = 9;
    s->fit = -1;
    s->scale = 0;
    s->texture_filter = 3;
    s->window_mode = 7;
    s->offset_x = 1000;
    s->offset_y = -1000;
    s->frame_rate = 8;
    s->game_rate = 55;
    s->run_rate = 0;
    s->interpolation = true;
  });
  const Settings& s = Current();
  // Out-of-range values go to the nearest limit, but the rates do not work that way: 55 is neither
  // 50 nor 60 and becomes 60, and so does a run rate of 0.
  EXPECT_EQ(s.aspect, 5);
  EXPECT_EQ(s.fit, 0);
  EXPECT_EQ(s.scale, 1);
  EXPECT_EQ(s.window_mode, 2);
  EXPECT_EQ(s.offset_x, 256);
  EXPECT_EQ(s.offset_y, -256);
  EXPECT_EQ(s.frame_rate, 5);
  EXPECT_EQ(s.game_rate, 60);
  EXPECT_EQ(s.run_rate, 60);
  // The stored filter 3 has no choice of its own, so the row and the presentation both show 2.
  EXPECT_EQ(Value(2), 2u);
  EXPECT_EQ(Presented().texture_filter, 2);
  EXPECT_EQ(Presented().offset_x, 256);
  EXPECT_TRUE(gfx::InterpolationWanted());
}

TEST_F(DisplayPage, PresentationCodes) {
  const struct {
    int32_t aspect, fit;
    bool headless;
    int32_t aspect_code, fit_code, window_mode;
  } cases[] = {
      {0, 1, false, 1, 0, 2}, {0, 1, true, 0, 0, 0}, {4, 1, false, 4, 0, 2},
      {5, 2, false, 6, 1, 2}, {1, 3, false, 1, 2, 2}, {2, 4, false, 2, 0, 2},
  };
  // Code 5 is kept for fit 0, so aspect 5 is presented as 6. Fits 1, 2 and 3 become 0, 1 and 2,
  // and the out-of-range 4 gives 0. Headless turns the automatic aspect from 1 to 0 and forces
  // windowed mode over the 2 asked for.
  for (const auto& c : cases) {
    fixtures::EnvScope headless("QR_GFX_HEADLESS", c.headless ? "1" : nullptr);
    gfx::testing::ResetFrameFront();
    gfx::testing::FailDevice();
    Configured([&c](Settings* s) {
      s->aspect = c.aspect;
      s->fit = c.fit;
      s->window_mode = 2;
    });
    EXPECT_EQ(Presented().aspect, c.aspect_code) << c.aspect << " " << c.fit;
    EXPECT_EQ(Presented().fit, c.fit_code) << c.aspect << " " << c.fit;
    EXPECT_EQ(Presented().window_mode, c.window_mode) << c.headless;
    EXPECT_EQ(Describe().find("(headless: auto = the frame's pixels, windowed)") != std::string::npos,
              c.headless);
  }
  // Fit 0 takes precedence over the aspect: all six choices give the same code.
  for (int32_t aspect = 0; aspect < 6; ++aspect) {
    Configured([aspect](Settings* s) {
      s->aspect = aspect;
      s->fit = 0;
    });
    EXPECT_EQ(Presented().aspect, 5) << aspect;
  }
}

TEST_F(DisplayPage, PictureMoves) {
  Configure(Settings());
  MoveDisplay(0.5f, -2.0f);
  // The arguments are positions from -1 to 1, not steps, and are clamped to that range. Full
  // travel is 64 across and 32 down, so 0.5 gives 32 and -2.0 gives -32.
  EXPECT_EQ(Current().offset_x, 32);
  EXPECT_EQ(Current().offset_y, -32);
  EXPECT_EQ(Key("video.custom_offset_x"), "32");
  EXPECT_EQ(Key("video.custom_offset_y"), "-32");
  MoveDisplay(2.0f, 2.0f);
  EXPECT_EQ(Presented().offset_x, 64);
  EXPECT_EQ(Presented().offset_y, 32);
  MoveDisplay(-0.5078125f, 0.015625f);  // -32.5 and 0.5: halves away from zero
  EXPECT_EQ(Current().offset_x, -33);
  EXPECT_EQ(Current().offset_y, 1);
  // The same move again writes nothing.
  ASSERT_EQ(std::remove(ini_.c_str()), 0);
  // The file was just removed, so a write would bring it back. Ini() staying empty shows there was
  // none.
  MoveDisplay(-0.5078125f, 0.015625f);
  EXPECT_EQ(Ini(), "");
}

TEST_F(DisplayPage, AFileThatCannotBeWrittenKeepsTheChangeForTheRun) {
  settings_.settings_path = dir_ / "no_such_folder/orvo.ini";
  Publish();
  Configure(Settings());
  ::testing::internal::CaptureStderr();
  Set(0, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Finding the text at position 0 checks the start of the message. The reason after the colon
  // comes from the system and is left open.
  EXPECT_EQ(err.rfind("[quillrun] display: video.aspect = 16:9 not written to " +
                          settings_.settings_path + ": ",
                      0),
            0u)
      << err;
  EXPECT_EQ(Current().aspect, 2);
}

TEST_F(DisplayPage, ThePageIsOpenWhileTheGameReadsItsValues) {
  Clock& clock = Services::Get().clock();
  EXPECT_FALSE(GraphicsPageOpen());
  clock.Boundary();
  // Reading a value marks the page as open. The mark outlasts the next boundary and is gone after
  // the second, so a game that reads in each frame keeps it open.
  Value(0);
  EXPECT_TRUE(GraphicsPageOpen());
  clock.Boundary();
  EXPECT_TRUE(GraphicsPageOpen());
  clock.Boundary();
  EXPECT_FALSE(GraphicsPageOpen());
}

TEST_F(DisplayPage, ImportsCopyLabelsIntoBuffersThatFit) {
  uint8_t* m = memory_->begin();
  const uint32_t at = 0x100000;
  std::memset(m + at, 0xAA, 32);
  // A buffer of one byte has room for the terminator alone, and the byte after it must stay
  // untouched.
  orve_graphics_display_setting_label(0, at, 1);
  EXPECT_EQ(m[at], 0);
  EXPECT_EQ(m[at + 1], 0xAA);
  orve_graphics_display_setting_label(0, at, 32);
  EXPECT_STREQ(reinterpret_cast<char*>(m + at), "aspect ratio");
  orve_graphics_display_setting_choice_label(0, 2, at, 3);
  // Three bytes hold two letters and the terminator, so "wide" is cut to "wi".
  EXPECT_STREQ(reinterpret_cast<char*>(m + at), "wi");
  const uint32_t end = uint32_t(GuestMemorySize());
  std::memset(m + end - 4, 0xAA, 4);
  // Eight bytes from here would run past the end of guest memory, so nothing is written, not even
  // the part that would fit.
  orve_graphics_display_setting_label(0, end - 4, 8);
  EXPECT_EQ(m[end - 4], 0xAA);
  // A negative row still writes an empty string, which replaces the "wi" left in the buffer.
  orve_graphics_display_setting_choice_label(uint32_t(-1), 0, at, 32);
  EXPECT_STREQ(reinterpret_cast<char*>(m + at), "");
  EXPECT_EQ(orve_graphics_display_setting_count(), 8u);
  EXPECT_EQ(orve_graphics_display_setting_choices(4), 6u);
  EXPECT_EQ(orve_graphics_display_setting_choices(uint32_t(-1)), 0u);
  EXPECT_EQ(orve_graphics_display_setting_choices(8), 0u);
  EXPECT_EQ(orve_graphics_display_setting_value(uint32_t(-1)), 0u);
  EXPECT_FALSE(GraphicsPageOpen());  // a negative row is no read of the page
  // A negative row or choice is dropped before it reaches the settings, so the file stays empty.
  orve_graphics_set_display_setting(uint32_t(-2), 0);
  orve_graphics_set_display_setting(0, uint32_t(-1));
  EXPECT_EQ(Ini(), "");
  orve_graphics_set_display_setting(0, 4);
  EXPECT_EQ(Key("video.aspect"), "21:9");
  EXPECT_FLOAT_EQ(orve_graphics_widescreen_aspect(), 7.0f / 3.0f);
}

}  // namespace
}  // namespace qr::display
