/*
 * Holds the display settings in one function-local record and turns page choices and picture moves
 * into renderer state. Configure clamps start-up's values into the record before anything else
 * uses them as table indexes; Apply then builds the renderer's presentation from it. A page choice
 * enters through Set, which checks it, lets Store change the record and write the file, and then
 * applies and logs as the row requires. Value supplies the page with current choices and stamps
 * the boundary count that GraphicsPageOpen tests.
 */
#include "hle/display/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/notice.h"
#include "engine/app/host/language_probes.h"
#include "engine/config/settings_file.h"
#include "engine/games/slus_20000_zorbi_velkorn/menu/menu_strings.h"
#include "engine/orve/present_pacer.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/gfx/frame_front.h"
#include "hle/language/table.h"
#include "engine/base/ascii_case.h"

namespace qr::display {
namespace {

using title::MenuStrings;

constexpr uint32_t kRows = 8;
// Choices per row, in the order of the switches in Store, Value and ChoiceLabel. Texture filter
// offers 3 although the setting has 4 values: trilinear can only arrive through Configure.
constexpr uint32_t kChoices[kRows] = {6, 4, 3, 2, 6, 3, 2, 2};
// The last choice of the frame rate row; it also overrides vsync.
constexpr int32_t kUncapped = 5;
constexpr size_t kDescribeBytes = 320;  // the line is cut at 319 characters

// Indexed by the stored setting without a check, so the record must stay within the clamped
// ranges. Store writes these same words into the settings file.
const char* const kAspectNames[] = {"auto", "4:3", "16:9", "16:10", "21:9", "32:9"};
const char* const kFilterNames[] = {"title", "point", "bilinear", "trilinear"};
const char* const kWindowNames[] = {"windowed", "fullscreen", "borderless"};

struct State {
  Settings settings;
  // 0 stands for no read yet.
  uint64_t page_polled_at = 0;  // the boundary count at the game's last read of a value
};

State& Current_() {
  static State state;
  return state;
}
Settings& S() { return Current_().settings; }

uint64_t BoundaryCount() { return Services::Get().clock().boundary_count(); }

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Writes one key into the settings file, when the run has one; a failure is logged only.
void Persist(const char* key, const std::string& value) {
  // Without a file the change simply lasts for the run.
  const std::string& path = GetSettings().settings_path;
  if (path.empty()) return;
  std::string error;
  if (!orvo::SettingsFile::Set(path, key, value, &error)) {
    orvo::notice::Textf("[quillrun] display: %s = %s not written to %s: %s\n", key, value.c_str(),
                 path.c_str(), error.c_str());
  }
}

// The renderer's code 5 means fit 0, whatever the aspect, so 32:9 (setting 5) moves up to 6. Auto
// becomes 0 when headless and 1 otherwise; settings 1 to 4 pass unchanged.
int32_t AspectCode(const Settings& s) {
  if (s.fit == 0) return 5;
  switch (s.aspect) {
    case 0: return gfx::Headless() ? 0 : 1;
    case 5: return 6;
    default: return s.aspect;
  }
}

// Fit 2 gives 1 and fit 3 gives 2; 0, 1 and 4 all give 0.
int32_t FitCode(int32_t fit) { return fit == 2 ? 1 : fit == 3 ? 2 : 0; }

// x limited to -1..1, times `unit`, rounded half away from zero (NaN counts as 0).
int32_t Offset(float x, int32_t unit) {
  // Must come before the clamp, which would let NaN through to lround. Example: x = -0.3 with unit
  // 32 is -9.6 and gives -10; x = 2 with unit 64 gives 64.
  if (std::isnan(x)) x = 0;
  return int32_t(std::lround(double(std::clamp(x, -1.0f, 1.0f)) * unit));
}

void Log() { orvo::notice::Textf("[quillrun] %s\n", Describe().c_str()); }

// Stores a choice of the row and writes its key.
void Store(uint32_t row, uint32_t choice) {
  Settings& s = S();
  const int32_t c = int32_t(choice);
  switch (row) {
    case 0:
      s.aspect = c;
      Persist("video.aspect", kAspectNames[c]);
      break;
    case 1:
      // Choices count from 0 and scales from 1, so choice 2 stores and writes 3.
      s.scale = c + 1;
      Persist("video.scale", std::to_string(c + 1));
      break;
    case 2:
      s.texture_filter = c;
      Persist("video.texture_filter", kFilterNames[c]);
      break;
    case 3:
      s.vsync = c != 0;
      Persist("video.vsync", OnOff(s.vsync));
      break;
    case 4:
      // Assigned first because FrameRateName reads the record to find the name to write.
      s.frame_rate = c;
      Persist("video.frame_rate", FrameRateName());
      break;
    case 5:
      s.window_mode = c;
      Persist("video.fullscreen", kWindowNames[c]);
      break;
    case 6:
      s.fps_counter = c != 0;
      Persist("display.fps_counter", OnOff(s.fps_counter));
      break;
    default:
      // Only the requested rate changes; run_rate keeps this run's value, and GameRatePending
      // compares the two.
      s.game_rate = c != 0 ? 60 : 50;
      Persist("game.hz", std::to_string(s.game_rate));
      break;
  }
}

}  // namespace

// Works on a copy, so the record never holds an unclamped value. Nothing is written to the
// settings file here.
void Configure(const Settings& settings) {
  Settings s = settings;
  s.aspect = std::clamp(s.aspect, 0, 5);
  s.fit = std::clamp(s.fit, 0, 4);
  s.scale = std::clamp(s.scale, 1, 4);
  s.texture_filter = std::clamp(s.texture_filter, 0, 3);
  s.window_mode = std::clamp(s.window_mode, 0, 2);
  s.offset_x = std::clamp(s.offset_x, -256, 256);
  s.offset_y = std::clamp(s.offset_y, -256, 256);
  s.frame_rate = std::clamp(s.frame_rate, 0, kUncapped);
  if (s.game_rate != 50) s.game_rate = 60;
  if (s.run_rate != 50) s.run_rate = 60;
  S() = s;
  Apply();
}

// Reads everything from the record, so callers must store their change first.
void Apply() {
  const Settings& s = S();
  const bool headless = gfx::Headless();
  orve_draw_presentation p{};
  p.aspect = AspectCode(s);
  p.fit = FitCode(s.fit);
  p.offset_x = s.offset_x;
  p.offset_y = s.offset_y;
  p.nearest = 0;
  p.vsync = EffectiveVSync() ? 1 : 0;
  p.window_mode = headless ? 0 : s.window_mode;
  p.supersample = s.scale;
  p.window_scale = 0;
  // Bilinear and trilinear both reach the renderer as 2.
  p.texture_filter = s.texture_filter >= 2 ? 2 : s.texture_filter;
  gfx::SetPresentation(p);
  gfx::SetInterpolation(s.interpolation);
  gfx::SetFrameRate(s.frame_rate);
}

const Settings& Current() { return S(); }

// The stored vsync wish is left alone, so it takes effect again once a capped rate is chosen.
bool EffectiveVSync() { return S().vsync && S().frame_rate != kUncapped; }

float WidescreenAspect() {
  switch (S().aspect) {
    case 3: return 1.6f;
    case 4: return 7.0f / 3.0f;
    case 5: return 32.0f / 9.0f;
    default: return 0.0f;
  }
}

void MoveDisplay(float x, float y) {
  const int32_t nx = Offset(x, 64), ny = Offset(y, 32);
  Settings& s = S();
  // Compares the rounded offsets, so a move too small to change either one neither reapplies the
  // presentation nor writes the file. Example: from offset 0, x = 0.005 is 0.32 and stays 0.
  if (nx == s.offset_x && ny == s.offset_y) return;
  s.offset_x = nx;
  s.offset_y = ny;
  Apply();
  Persist("video.custom_offset_x", std::to_string(nx));
  Persist("video.custom_offset_y", std::to_string(ny));
}

std::string Describe() {
  const Settings& s = S();
  const bool forced_off = s.vsync && s.frame_rate == kUncapped;
  char line[kDescribeBytes];
  std::snprintf(line, sizeof line,
                "display: aspect %s, fit %d, scale %dx, texture filter %s, vsync %s%s, frame rate "
                "%s, %s, offset (%d, %d), fps counter %s, shadows on crates %s%s",
                kAspectNames[s.aspect], s.fit, s.scale, kFilterNames[s.texture_filter],
                OnOff(EffectiveVSync()), forced_off ? " (forced off: uncapped)" : "",
                FrameRateName(), kWindowNames[s.window_mode], s.offset_x, s.offset_y,
                OnOff(s.fps_counter), OnOff(s.shadows_on_crates),
                gfx::Headless() ? " (headless: auto = the frame's pixels, windowed)" : "");
  return line;
}

const char* FrameRateName() {
  return orvo::orve::PresentPacer::Name(orvo::orve::PresentPacer::Rate(S().frame_rate));
}
int32_t FrameRate() { return S().frame_rate; }
bool FpsCounter() { return S().fps_counter; }
void SetFpsCounter(bool on) { S().fps_counter = on; }
bool GameRatePending() { return S().game_rate != S().run_rate; }
std::string FrameRateHelp() { return MenuText(MenuStrings::kFrameRateHelp); }
std::string GameRateHelp() { return MenuText(MenuStrings::kGameRateHelp); }

bool GraphicsPageOpen() {
  const uint64_t polled = Current_().page_polled_at;
  const uint64_t now = BoundaryCount();
  // A read at boundary 100 counts as open at 100 and 101, not at 102. The test polled <= now keeps
  // the unsigned subtraction from wrapping if the count is lower than the stamp.
  return polled != 0 && polled <= now && now - polled < 2;
}

uint32_t Choices(uint32_t row) { return row < kRows ? kChoices[row] : 0; }

std::string RowLabel(uint32_t row) {
  constexpr uint32_t kLabels[kRows] = {
      MenuStrings::kAspectRatio, MenuStrings::kResolution, MenuStrings::kTextureFilter,
      MenuStrings::kVsync,       MenuStrings::kFrameRate,  MenuStrings::kDisplayMode,
      MenuStrings::kFpsOverlay,  MenuStrings::kGameRate};
  return row < kRows ? MenuText(kLabels[row]) : "";
}

std::string ChoiceLabel(uint32_t row, uint32_t choice) {
  switch (row) {
    case 0:
      // Adding the choice relies on the aspect texts having consecutive ids in menu order; the
      // scale and filter rows do the same.
      return choice < 6 ? MenuText(MenuStrings::kAspectAuto + choice) : "";
    case 1:
      return choice < 4 ? MenuText(MenuStrings::kScale1x + choice) : "";
    case 2:
      return choice < 3 ? MenuText(MenuStrings::kFilterOriginal + choice) : "";
    case 3:
      if (choice != 0) return "on";
      // The off label tells the player when the uncapped rate is what holds vsync off.
      return MenuText(S().frame_rate == kUncapped ? MenuStrings::kOffUncapped : MenuStrings::kOff);
    case 4:
      if (choice < 5)
        return orvo::orve::PresentPacer::Name(orvo::orve::PresentPacer::Rate(choice));
      return choice == 5 ? MenuText(MenuStrings::kUncapped) : "";
    case 5: {
      constexpr uint32_t kModes[3] = {MenuStrings::kWindowed, MenuStrings::kFullscreen,
                                      MenuStrings::kBorderless};
      return choice < 3 ? MenuText(kModes[choice]) : "";
    }
    case 6:
      return choice != 0 ? "on" : MenuText(MenuStrings::kOff);
    case 7:
      return MenuText(choice != 0 ? MenuStrings::kGameRate60 : MenuStrings::kGameRate50);
    default:
      return "";
  }
}

uint32_t Value(uint32_t row) {
  Current_().page_polled_at = BoundaryCount();
  const Settings& s = S();
  switch (row) {
    case 0: return uint32_t(s.aspect);
    case 1: return uint32_t(s.scale - 1);
    // Trilinear has no choice of its own on the page and shows as bilinear.
    case 2: return uint32_t(s.texture_filter == 3 ? 2 : s.texture_filter);
    // Shows the effective state, so the row reads off while uncapped even if vsync is stored as
    // on.
    case 3: return EffectiveVSync() ? 1 : 0;
    case 4: return uint32_t(s.frame_rate);
    case 5: return uint32_t(s.window_mode);
    case 6: return s.fps_counter ? 1 : 0;
    case 7: return s.game_rate != 50 ? 1 : 0;
    default: return 0;
  }
}

void Set(uint32_t row, uint32_t choice) {
  if (row >= kRows || choice >= Choices(row)) return;
  // Refused before Store, so the stored wish and the file both stay as they were.
  if (row == 3 && S().frame_rate == kUncapped) {
    orvo::notice::Textf("[quillrun] display: vsync is off while the frame rate is uncapped (not changed)\n");
    return;
  }
  Store(row, choice);
  // Returns before Apply because the game rate is no part of what the renderer receives.
  if (row == 7) {
    orvo::notice::Textf("[quillrun] display: game rate %d Hz from the next start (this run: %d Hz)\n",
                 S().game_rate, S().run_rate);
    return;
  }
  // The FPS counter is not in the presentation either, but its change is still logged.
  if (row != 6) Apply();
  Log();
}

std::string MenuText(uint32_t id) {
  std::string language = language::MenuLanguage();
  // Raises a lower-case first letter for the lookup, so "french" is looked up as "French"; an
  // empty name passes through unchanged.
  if (!language.empty() && language[0] >= 'a' && language[0] <= 'z')
    language[0] = char(language[0] - 'a' + 'A');
  return orvo::ascii::Lower(MenuStrings::Text(id, language.c_str()));
}

namespace testing {
// Touches the record only; the renderer keeps what it was last given until the next Apply.
void ResetDisplay() { Current_() = State(); }
}  // namespace testing

}  // namespace qr::display
