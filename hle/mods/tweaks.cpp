/*
 * Answers the game's questions about the host's tweaks and supplies the rows of the level-select
 * page. Registering infinite lives only creates a switch; the effect comes from the game asking
 * the matching orve_system function, which looks the switch up at that moment. The answers to the
 * game share one set of counters, which number the log lines and are handed out by Counts.
 */
#include "hle/mods/tweaks.h"

#include <cstdio>

#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/mods/builtins.h"

namespace qr::mods {
namespace {

struct Row {
  const char* label;
  const char* chunk;
  uint32_t start;
  Action action;
};

// Rows 1 to 24 wait for the game's level names and chunk paths: no label, no chunk, no action.
constexpr Row kEmptyLevel = {"", "", 6, Action::kNone};
// A row's position is its number. The size is fixed at 26, so an entry left out would be filled
// with null pointers, from which LevelSelectName and LevelSelectChunk cannot build a string.
constexpr Row kRows[26] = {
    {"title screen", "", 6, Action::kTitle},
    kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel,
    kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel,
    kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel, kEmptyLevel,
    {"", "", 0, Action::kNone},  // row 23 starts at point 0
    kEmptyLevel,
    {"credits", "", 6, Action::kCredits},
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

TweakCounts g_counts;

// The cast matches the %llu in the log lines on platforms where uint64_t is unsigned long.
unsigned long long Boundary() { return (unsigned long long)Services::Get().clock().boundary_count(); }

}  // namespace

uint32_t LevelSelectRows() { return kRowCount; }

std::string LevelSelectName(uint32_t row) { return row < kRowCount ? kRows[row].label : ""; }
std::string LevelSelectChunk(uint32_t row) { return row < kRowCount ? kRows[row].chunk : ""; }

Action LevelSelectChoose(uint32_t row, WarpTarget* target) {
  if (row >= kRowCount) return Action::kNone;
  // The target is filled in for every row in range, even one whose action is kNone, so the caller
  // must go by the action. Here target must not be null.
  target->chunk = kRows[row].chunk;
  target->start_point = kRows[row].start;
  return kRows[row].action;
}

TweakCounts Counts() { return g_counts; }

void RegisterInfiniteLives() {
  Mod mod;
  mod.id = "infinite_lives";
  mod.name = "infinite lives";
  mod.version = "1.0.0";
  mod.has_switch = true;
  mod.on_switch = [](bool on) {
    if (on)
      orvo::notice::Text("[quillrun] infinite lives: on -- a death costs no life, the lives shown stay as they are\n");
  };
  Register(mod);
}

void RegisterLevelSelect() {
  Mod mod;
  mod.id = "level_select";
  mod.name = "level select";
  mod.version = "1.0.0";
  // With no switch, the settings never turn it on and its state is never written back.
  mod.has_switch = false;
  mod.page = "level select";
  mod.page_rows = LevelSelectRows;
  mod.row_label = LevelSelectName;
  mod.row_chosen = LevelSelectChoose;
  Register(mod);
}

namespace testing {
void ResetTweaks() {
  g_counts = TweakCounts();
  route_steps::Configure(true);
}
}  // namespace testing

}  // namespace qr::mods

namespace qr::route_steps {
namespace {
bool g_reached = true;
}
void Configure(bool reached) { g_reached = reached; }
bool Reached() { return g_reached; }
}  // namespace qr::route_steps

namespace qr {

uint32_t orve_system_infinite_lives() {
  if (!mods::Enabled("infinite_lives")) return 0;
  // Each yes counts as a life kept, so asking has a side effect.
  const uint32_t kept = ++mods::g_counts.lives_kept;
  orvo::notice::Textf("[quillrun] infinite lives: a life kept @ boundary %llu (%u so far)\n", mods::Boundary(), kept);
  return 1;
}

uint32_t orve_system_slide_steering_fixed() {
  // A speedrun overrides the setting: while that mod is on, the answer is 0 whatever the settings
  // say.
  return GetSettings().slide_steering_fixed && !mods::Enabled("speedrun") ? 1 : 0;
}

uint32_t orve_system_invincible_to_explosions() {
  if (!GetSettings().invincible_to_explosions || mods::Enabled("speedrun")) return 0;
  const uint32_t spared = ++mods::g_counts.explosions_spared;
  orvo::notice::Textf("[quillrun] invincible to explosions: an explosion spared @ boundary %llu (%u so far)\n",
               mods::Boundary(), spared);
  return 1;
}

uint32_t orve_system_route_steps_reached() {
  const bool reached = route_steps::Reached();
  // Counts before comparing, so questions 1 to 8 are logged; later ones are still counted and
  // answered.
  if (++mods::g_counts.route_questions <= 8)
    orvo::notice::Textf("[qr.route] boundary %llu: a route's step missed straight ahead -> %s (game.route_steps = %s)\n",
                 mods::Boundary(), reached ? "the step's own position is the target" : "the straight-ahead point kept",
                 reached ? "reached" : "retail");
  return reached ? 1 : 0;
}

}  // namespace qr
