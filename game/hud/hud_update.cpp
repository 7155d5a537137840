// The HUD's frame fill: counters, timers, the ride gauge, the item count, the autosave icon and the
// pause screen's status (completion, area picture and gems, level names), all read afresh from the
// progress record and the player each frame.
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_progress.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/hud/hud_draw_helpers.h"
#include "game/hud/hud_setup_helpers.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"

using namespace hud_draw;
using namespace hud_setup;

namespace {
inline constexpr u32 kPlayerRide = 184, kPlayerItems = 164;
inline constexpr s32 kGaugeRide = 6;
inline constexpr u32 kBossFight = 1, kMiniGame = 2;
inline constexpr u32 kLevelTableEntries = 26;

char* Text(char* at, const char* text) {
  while (*text != 0) *at++ = *text++;
  *at = 0;
  return at;
}
// "m:ss" of whole seconds (also hours and minutes).
void Clock(char* out, u32 units) {
  char* at = AppendDigits(out, units / 60);
  at = Text(at, units % 60 < 10 ? ":0" : ":");
  AppendDigits(at, units % 60);
}

StringLabel* LabelAt(RendererRelatedInGameController* hud, u32 offset) {
  return HudWidget<StringLabel>(hud, offset);
}
void Say(RendererRelatedInGameController* hud, u32 offset, const char* text) {
  CreateStringFromChar(&LabelAt(hud, offset)->text, text);
}
void Suppress(RendererRelatedInGameController* hud, u32 offset, bool suppressed) {
  Widget* w = HudWidget(hud, offset);
  w->state = suppressed ? (w->state | kWidgetSuppressed) : (w->state & ~kWidgetSuppressed);
}
bool OnScreen(const Widget* w) {
  const u32 s = WidgetEnteredState(w);
  return s == widget_state::kAppearing || s == widget_state::kShown ||
         s == widget_state::kDisappearing;
}
u32 SpriteAddress(RendererRelatedInGameController* hud, u32 n) {
  return n < kHudSprites ? GuestAddress(&hud->sprites[n]) : 0;
}
// A sprite widget takes HUD sprite `n`; one past the sprites keeps what it has.
void ShowSprite(RendererRelatedInGameController* hud, u32 offset, u32 n) {
  if (const u32 s = SpriteAddress(hud, n)) HudWidget<SpriteWidget>(hud, offset)->sprite = s;
}
// The level word of level `level` (the level table gives its slot); 0 for a level or slot past
// the tables.
u32 LevelSlot(u32 level) {
  return level < kLevelTableEntries ? qr::guest::LevelIdTable()[level] : kProgressLevels;
}
u32 LevelWord(const GameProgress* p, u32 level) {
  const u32 slot = LevelSlot(level);
  return slot < kProgressLevels ? p->level_words[slot] : 0;
}
using Hud = RendererRelatedInGameController;

// The player's ride when it shows the gauge, else 0.
u32 GaugeRide(u32 player) {
  if (player == 0) return 0;
  const u32 r = *GuestPointer<const u32>(player + kPlayerRide);
  if (r == 0) return 0;
  const u32 kind =
      CallClassTableAt(GuestPointer<void>(r), VehicleBase::kTableWord, ride_slot::kGetRideKind);
  return static_cast<s32>(kind) == kGaugeRide ? r : 0;
}

// The counters' texts: fruit, crystals over all levels and the lives after the one in play.
struct CounterTexts {
  char fruit[12], crystals[12], lives[12];
};
void WriteCounterTexts(const GameProgress* p, CounterTexts* out) {
  AppendDigits(out->fruit, p->counters & 0x7Fu);
  u32 crystal_count = 0;
  for (u32 w : p->level_words) crystal_count += (w >> 8) & 1u;
  AppendDigits(out->crystals, crystal_count);
  const u32 life_count = (p->counters >> 7) & 0x7Fu;
  AppendDigits(out->lives, life_count < 2 ? 0 : life_count - 1);
}

// The first level menu on screen names its selected level (a level past the furthest area: the
// locked text).
void ShowLevelName(Hud* hud, u32 furthest) {
  const u32 menus[] = {13112, 13284, 13456, 13628};
  for (u32 offset : menus) {
    auto* menu = HudWidget<MenuWidget>(hud, offset);
    if (!OnScreen(&menu->base.base)) continue;
    if (menu->page != 0) {
      if (const MenuItem* item = SelectedItem(GuestPointer<MenuPage>(menu->page), 0)) {
        const u32 level = item->id_word & 0xFFFu;
        HudWidget<Label>(hud, 13800)->text_id =
            furthest < level ? 88 : 71 + static_cast<s32>(LevelSlot(level));
      }
    }
    break;
  }
}

// The mini-game's count and clock, shown only in a mini-game.
void ShowMiniGame(Hud* hud, const GameProgress* p, u32 mode) {
  if (mode != kMiniGame) {
    const u32 timers[] = {16220, 16376, 16564, 16720};
    for (u32 offset : timers) Suppress(hud, offset, true);
    return;
  }
  char text[24];
  char* at = AppendDigits(text, (p->counters >> 26) & 0x3Fu);
  at = Text(at, "/");
  AppendDigits(at, (p->counters >> 20) & 0x3Fu);
  Say(hud, 16220, text);
  Suppress(hud, 16220, false);
  const s32 left =
      static_cast<s32>(static_cast<f32>(p->mini_game_time_left) * qr::guest::TimeToTicks());
  Clock(text, left > 0 ? static_cast<u32>(left) : 0);
  Say(hud, 16564, text);
  Suppress(hud, 16564, false);
  Suppress(hud, 16720, false);
  Suppress(hud, 16376, hud->icon_materials[1] == 0);
}

// The ride's gauge, hidden without a gauge ride.
void ShowGauge(Hud* hud, u32 ride) {
  if (ride != 0) {
    auto* slider = HudWidget<SliderWidget>(hud, 17052);
    slider->right_end = SpriteAddress(hud, 6);
    slider->left_end = SpriteAddress(hud, 5);
    slider->value = VehicleGauge(ride) - 0.5f;
  }
  Suppress(hud, 17052, ride == 0);
}

// The two faces on screen show the character in play and the lives.
void ShowFaces(Hud* hud, const char* lives, u32 character) {
  if (OnScreen(HudWidget(hud, kHudLivesFace))) {
    Say(hud, 17552, lives);
    ShowSprite(hud, kHudLivesFace, 6 + character);
  }
  if (OnScreen(HudWidget(hud, 12556))) {
    Say(hud, 12400, lives);
    ShowSprite(hud, 12556, 6 + character);
    HudWidget<SpriteWidget>(hud, 12556)->emitter =
        character == 0 ? GuestAddress(&hud->emitters[7]) : 0;
  }
}

// The player's item count, hidden without items and in a boss fight.
void ShowItemCount(Hud* hud, u32 player, u32 mode) {
  const u32 items = player != 0 ? *GuestPointer<const u32>(player + kPlayerItems) : 0;
  if (items != 0) {
    char text[24];
    AppendDigits(text, (*GuestPointer<const u32>(items + 8) >> 13) & 0x7Fu);
    Say(hud, 18272, text);
  }
  Suppress(hud, 18272, items == 0 || mode == kBossFight);
  Suppress(hud, 18428, items == 0 || mode == kBossFight);
}

// The autosave icon: pulsing with its label for the first autosave since the count was cleared.
void ShowAutosaveIcon(Hud* hud) {
  if (!OnScreen(HudWidget(hud, 16032))) return;
  const bool first = hud->autosave_count < 2;
  HudWidget(hud, 16032)->scale_source = first ? GuestAddress(MenuPulse()) : 0;
  Suppress(hud, 15884, !first);
}

// Completion: the gems found over all levels / 3 on the furthest area's base.
void ShowCompletion(Hud* hud, const GameProgress* p) {
  char text[24];
  u32 gems_found = 0;
  for (u32 w : p->level_words) gems_found += static_cast<u32>(__builtin_popcount(w & 0x3Fu));
  const u32 base = qr::guest::AreaPercentTable()[(p->state >> 21) & 0x1Fu];
  Text(AppendDigits(text, base + gems_found / 3), "%");
  Say(hud, 11900, text);
}

// The area picture, loaded into picture slot 1 when another one is there.
void ShowAreaPicture(Hud* hud, u32 area) {
  u32& slot = hud->pictures[1];
  const bool loading = (slot & 1u) != 0;
  if (loading || ((slot >> 1) & 0xFFu) != area) {
    if (!loading) {
      slot = (slot & ~(0xFFu << 9)) | (area << 9);
      Hud::LoadPicture(hud, 1, 0);
    }
    Suppress(hud, 11712, true);
    return;
  }
  const bool narrow = area == 0 || area == 6 || area == 13 || area == 20;
  const f32 centre[2] = {0.45f, 0.364f}, extent[2] = {narrow ? 0.4f : 0.6f, 0.4f};
  const f32 start[2] = {0.5f, 0.5f};
  GrowRectangle(hud, 11712, centre, extent, start);
  auto* picture = HudWidget<SpriteWidget>(hud, 11712);
  picture->pulse_period = 0.6f;
  picture->pulse_amount = 0.03f;
  StandardShadow(&picture->base.base.base);
  Suppress(hud, 11712, false);
}

// The area's six gems, found or not.
void ShowAreaGems(Hud* hud, const GameProgress* p, u32 area) {
  const u32 gems = LevelWord(p, area);
  const u32* heap_widgets = HudWidget<const u32>(hud, kHudHeapSpriteWidgets);
  for (u32 k = 0; k < kHudHeapSprites; ++k) {
    if (heap_widgets[k] == 0) continue;
    auto* gem = GuestPointer<SpriteWidget>(heap_widgets[k]);
    const bool found = ((gems >> k) & 1u) != 0;
    gem->sprite = SpriteAddress(hud, found ? 13 + k : 12);
    gem->emitter = found ? GuestAddress(&hud->emitters[1 + k]) : 0;
  }
}
}  // namespace

void RendererRelatedInGameController::UpdateHud(RendererRelatedInGameController* hud, u32 player) {
  if (hud->progress == 0) return;
  const GameProgress* p = GuestPointer<const GameProgress>(hud->progress);
  const u32 mode = p->state & 0xFu;
  const u32 character = (p->state >> 8) & 0xFu;
  const u32 area = (p->state >> 16) & 0x1Fu;
  const u32 furthest = (p->state >> 26) & 0x1Fu;
  const u32 ride = GaugeRide(player);
  CounterTexts counts;
  WriteCounterTexts(p, &counts);
  ShowLevelName(hud, furthest);
  ShowMiniGame(hud, p, mode);
  // The boss bar or the fruit counter.
  Suppress(hud, 16908, mode != kBossFight);
  Suppress(hud, 17208, mode == kBossFight);
  if (mode != kBossFight) Say(hud, 17208, counts.fruit);
  ShowGauge(hud, ride);
  // The status counters and the pickup icon.
  Say(hud, 12056, counts.fruit);
  Say(hud, 12744, counts.crystals);
  ShowSprite(hud, 18084, hud->pickup & 0xFFu);
  ShowFaces(hud, counts.lives, character);
  ShowItemCount(hud, player, mode);
  ShowAutosaveIcon(hud);
  ShowCompletion(hud, p);
  ShowAreaPicture(hud, area);
  ShowAreaGems(hud, p, area);
}
QR_RETAIL_PORT(0x00169320, RendererRelatedInGameController::UpdateHud);
