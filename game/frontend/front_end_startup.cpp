// The front end's start-up: every page built into the HUD's page slots, the menus wired to them,
// the menu bindings, drawers and sounds, and the save manager's screens.
#include "game/core/checked_alloc.h"
#include "game/core/colour.h"
#include "game/core/math/angles.h"
#include "game/flow/save_manager.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/memory_card_pages.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/options_pages.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/menu_widget.h"
#include "game/platform/ports.h"
#include "game/sound/button_bindings.h"
#include "game/text2d/colours.h"

namespace {

// The menu widget of each page slot and whether it lets Exit through.
struct PageWidget {
  // Counted in bytes from the start of the HUD record, where the MenuWidget is embedded; `At` adds
  // it to the record's address.
  u32 offset;
  u32 exit_allowed;
};
// Indexed by page slot, so the order has to follow `page_slot_index`. Entry 2, {7444, 1}, is the
// main menu's widget and lets Exit through; entry 3, {14752, 0}, is game over's and does not, and
// neither do the two save pages in 16 and 17.
constexpr PageWidget kPageWidgets[kHudPageSlots] = {
    {7124, 1},  {14096, 1}, {7444, 1},  {14752, 0}, {7804, 1},  {7976, 1},
    {8296, 1},  {9356, 1},  {10012, 1}, {10332, 1}, {10800, 1}, {13112, 1},
    {13284, 1}, {13456, 1}, {13628, 1}, {6804, 1},  {15236, 0}, {15712, 0},
};
inline constexpr u32 kStartUpFlagsWord = 14232;
// The order is that of the save manager's `labels`: `Ask` writes through label 0, `ShowChoices`
// through 1 and `ShowSlots` through 2.
inline constexpr u32 kStringLabels[3] = {14924, 15080, 15408};  // progress, choices, slots

// (menu action, pad button)
constexpr u8 kMenuBinds[][2] = {{0, 5}, {1, 4}, {2, 22}, {3, 0}, {3, 8}, {4, 1},
                                {4, 9}, {5, 2}, {5, 10}, {6, 3}, {6, 11}};

u8* HudBytes(RendererRelatedInGameController* h) { return reinterpret_cast<u8*>(h); }
// Nothing checks the type here: the offset is in bytes and has to be that of a T inside the
// record.
template <typename T>
T* At(RendererRelatedInGameController* h, u32 offset) {
  return reinterpret_cast<T*>(HudBytes(h) + offset);
}

void SetPair(f32* out, f32 x, f32 y) {
  out[0] = x;
  out[1] = y;
}
void RowFontsAndColours(MenuDrawer* d, u32 font) {
  d->selected_font = d->enabled_font = d->disabled_font = font;
  GetColor(&d->selected_colour, 15);
  GetColor(&d->enabled_colour, 17);
  GetColor(&d->disabled_colour, 21);
}

// Fills the drawers in place and assigns only the fields each one names, so the rest keep what the
// record already held. The few-rows scale and spacing, for instance, are written for drawer 1
// alone.
void SetUpDrawers(RendererRelatedInGameController* h, u32 font) {
  auto* drawers = reinterpret_cast<MenuDrawer*>(h->menu_drawers);
  const u32 pulse = GuestAddress(MenuPulse());
  const HudStatics* st = GetHudStatics();
  // These five drawers share one set-up, with the title scaled to zero.
  const u32 plain[] = {0, 2, 4, 7, 8};
  for (u32 k : plain) {
    MenuDrawer* d = &drawers[k];
    SetPair(d->title_place, 0.0f, 0.0f);
    SetPair(d->title_scale, 0.0f, 0.0f);
    d->row_style = 34;
    // The place and scale of the rows are read from the HUD statics and copied, so the statics
    // must have their values before start-up runs; a later change to them does not reach the
    // drawers.
    SetPair(d->rows_place, st->places[2].v[0], st->places[2].v[1]);
    SetPair(d->many_scale, st->places[3].v[0], st->places[3].v[1]);
    d->many_spacing = 0.05f;
    RowFontsAndColours(d, font);
    d->size_effect = pulse;
    if (k != 0) d->high_mark = 7;
  }
  // This drawer gets both row sets: 0.75 scale at 0.05 spacing for few rows, 0.5 scale at 0.035
  // for many.
  MenuDrawer* d = &drawers[1];
  d->low_mark = 9;
  d->high_mark = 17;
  d->title_style = d->row_style = 34;
  SetPair(d->title_place, 0.0f, 0.0f);
  SetPair(d->title_scale, 0.75f, 0.75f);
  SetPair(d->rows_place, 0.0f, 0.364f);
  SetPair(d->few_scale, 0.75f, 0.75f);
  d->few_spacing = 0.05f;
  SetPair(d->many_scale, 0.5f, 0.5f);
  d->many_spacing = 0.035f;
  RowFontsAndColours(d, font);
  d->size_effect = pulse;

  d = &drawers[3];
  d->title_style = d->row_style = 3;
  SetPair(d->title_place, 0.0f, 0.0f);
  SetPair(d->title_scale, 1.5f, 1.5f);
  SetPair(d->rows_place, 0.0f, 0.15f);
  SetPair(d->many_scale, 0.75f, 0.75f);
  d->many_spacing = 0.05f;
  RowFontsAndColours(d, font);
  d->size_effect = pulse;

  // The pulse is not assigned to this drawer, unlike the other eight set up here.
  d = &drawers[5];
  d->title_style = d->row_style = 3;
  SetPair(d->title_place, 0.0f, 0.0f);
  SetPair(d->title_scale, 0.0f, 0.0f);
  SetPair(d->rows_place, 0.0f, 0.0f);
  SetPair(d->many_scale, 1.0f, 1.0f);
  d->many_spacing = 0.15f;
  RowFontsAndColours(d, font);

  d = &drawers[6];
  d->high_mark = 9;
  d->title_style = d->row_style = 34;
  SetPair(d->title_place, 0.0f, 0.0f);
  SetPair(d->title_scale, 0.75f, 0.75f);
  SetPair(d->rows_place, 0.0f, 0.314f);
  SetPair(d->many_scale, 0.625f, 0.75f);
  d->many_spacing = 0.05f;
  RowFontsAndColours(d, font);
  d->size_effect = pulse;
}

// Slots 1, 3, 5, 7, 9 the second sound, 10 the first, 11 and 12 the third; the refusals silent.
void SetUpSounds(RendererRelatedInGameController* h, u32 sound_table) {
  auto* sounds = reinterpret_cast<MenuSounds*>(h->menu_sounds);
  // The word at +4 of the sound table is the address of an array of sounds, of which the first
  // three are used. With no table, or nothing loaded into it, the menu sounds stay as they were.
  const u32* q = sound_table != 0
                     ? GuestPointer<const u32>(*GuestPointer<const u32>(sound_table + 4))
                     : nullptr;
  if (q == nullptr) return;
  const u32 second[] = {1, 3, 5, 7, 9};
  for (u32 slot : second) sounds->sounds[slot] = q[1];
  sounds->sounds[10] = q[0];
  sounds->sounds[11] = sounds->sounds[12] = q[2];
}

}  // namespace

// Works in a fixed order: the pages are built first, because the widget loop and the save manager
// then copy their addresses out of the page slots. The first of the two font arguments is ignored
// and the second is used.
void RendererRelatedInGameController_StartUp(RendererRelatedInGameController* h, u32 pad, u32,
                                             u32 font, u32 sound_table) {
  SaveManager* d = TheSaveManager();
  u32* pages = h->pages;
  namespace ps = page_slot_index;
// Gives null when the heap refuses, and the `if` around each use then leaves that page slot with
// the value it had.
#define QR_PAGE(T) \
  static_cast<T*>(QR_ALLOCATE(sizeof(T), "RendererRelatedInGameController::StartUp"))
  if (auto* p = QR_PAGE(MenuPage)) {
    pages[ps::kScreenPosition] = GuestAddress(ScreenPositionPage_Construct(p, nullptr));
  }
  if (auto* p = QR_PAGE(ExtrasPage)) pages[ps::kExtras] = GuestAddress(ExtrasPage::Construct(p));
  if (auto* p = QR_PAGE(MainMenuPage)) {
    pages[ps::kMainMenu] = GuestAddress(MainMenuPage::Construct(p));
  }
  if (auto* p = QR_PAGE(MenuPage)) pages[ps::kGameOver] = GuestAddress(GameOverPage_Construct(p));
  if (auto* p = QR_PAGE(PausePage)) pages[ps::kPause] = GuestAddress(PausePage::Construct(p));
  if (auto* p = QR_PAGE(MenuPage)) {
    pages[ps::kDisableAutosave] = GuestAddress(DisableAutosavePage_Construct(p, nullptr));
  }
  if (auto* p = QR_PAGE(MenuPage)) pages[ps::kQuit] = GuestAddress(QuitPage_Construct(p, nullptr));
  // The four notices are built alike, with action 0 and no parent, into slots 8, 7, 9 and 10 in
  // that order.
  const u32 notices[4] = {ps::kNotices + 1, ps::kNotices, ps::kNotices + 2, ps::kNotices + 3};
  for (u32 slot : notices) {
    if (auto* p = QR_PAGE(MenuPage)) {
      pages[slot] = GuestAddress(NoticePage_Construct(p, 0, nullptr));
    }
  }
  for (u32 set = 0; set < kLevelSets; ++set) {
    // The widget is handed to the constructor because the set's ring and level widgets are linked
    // into its chain. Set 2, for example, goes to slot 13 and the widget at 13456.
    auto* widget = At<MenuWidget>(h, kPageWidgets[ps::kLevels + set].offset);
    if (auto* p = QR_PAGE(LevelsPage)) {
      pages[ps::kLevels + set] = GuestAddress(LevelsPage::Construct(p, set, widget));
    }
  }
  if (auto* p = QR_PAGE(OptionsPage)) {
    pages[ps::kOptions] = GuestAddress(OptionsPage::Construct(p, nullptr));
  }
  // Both save pages keep the manager's address, so it has to outlive them. Without a manager
  // neither page is built.
  if (d != nullptr) {
    if (auto* p = QR_PAGE(SaveChoicesPage)) {
      pages[ps::kSaveChoices] = GuestAddress(SaveChoicesPageConstruct(p, d));
    }
    auto* widget = At<MenuWidget>(h, kPageWidgets[ps::kSaveSlots].offset);
    if (auto* p = QR_PAGE(SaveSlotsPage)) {
      pages[ps::kSaveSlots] = GuestAddress(SaveSlotsPageConstruct(p, d, widget));
    }
  }
#undef QR_PAGE

  for (u32 i = 0; i < kHudPageSlots; ++i) {
    auto* w = At<MenuWidget>(h, kPageWidgets[i].offset);
    // Both words take the same page address. This loop has to come after all the page building, as
    // it copies the slots' present values.
    w->start_page = w->owner_word = pages[i];
    w->pad = pad;
    // The Exit bit is cleared before it is set again, so an old value cannot survive for a page
    // that refuses Exit; the other flags are kept.
    w->flags = (w->flags & ~kMenuWidgetPollsExit) |
               (kPageWidgets[i].exit_allowed != 0 ? kMenuWidgetPollsExit : 0u);
  }
  *At<u32>(h, kStartUpFlagsWord) |= 1u << 1;

  if (d != nullptr) {
    // The labels are addresses inside the HUD record itself, so they hold only as long as the
    // record stays where it is.
    for (u32 i = 0; i < 3; ++i) d->labels[i] = GuestAddress(HudBytes(h) + kStringLabels[i]);
    d->choices_page = pages[ps::kSaveChoices];
    // 43 is `front_end_layout::kEveryMenu`: each save screen hides all the menus before it shows
    // its own layout.
    d->hidden_layout = 43;
    d->progress_layout = 28;
    d->choices_layout = 29;
    d->slots_layout = 30;
    d->slots_page = pages[ps::kSaveSlots];
  }

  auto* bindings = reinterpret_cast<ButtonBindings*>(h->menu_bindings);
  // Actions 3 to 6 appear twice in the table and so get two buttons each, the second numbered 8
  // above the first; actions 0 to 2 get one.
  for (const auto& b : kMenuBinds) ButtonBindings::AddButton(bindings, b[0], b[1]);
  SetUpDrawers(h, font);
  SetUpSounds(h, sound_table);
}
QR_RETAIL_PORT(0x0016FEF0, RendererRelatedInGameController_StartUp);

void FUN_00164b88(u32 initialise, u32 priority) {
  if (initialise != 1 || priority != 0xFFFFu) return;
  f32* pairs = qr::guest::FrontEndUnitPairs();
  // The count is in floats, hence the halving. Every pair becomes (0, 1) except the fourth, which
  // becomes (-1, 1).
  for (u32 k = 0; k < qr::guest::kFrontEndUnitPairsCount / 2; ++k) {
    pairs[2 * k] = k == 3 ? -1.0f : 0.0f;
    pairs[2 * k + 1] = 1.0f;
  }
  qr::guest::FrontEndSteps()[0] = qr::guest::FrontEndSteps()[1] = 0.01f;
  ColourSet(&qr::guest::FrontEndShade(), 0.0f, 0.0f, 0.0f, 0.5f);
  s32 angle = 0;
  // 0.7853982 is pi/4 in radians. The result is written as 32 bits and only its low 16 are kept.
  AngleFrom(&angle, 0, 0.7853982f);
  qr::guest::FrontEndAngle() = static_cast<u16>(angle);
  qr::guest::FrontEndZero() = 0.0f;
  GetColor(&qr::guest::FrontEndColours()[0], 15);
  GetColor(&qr::guest::FrontEndColours()[1], 8);
}
QR_RETAIL_PORT(0x00164B88, FUN_00164b88);

// Passes the one pair of arguments that makes the initialiser act.
void FUN_00167140() { FUN_00164b88(1, 0xFFFF); }
QR_RETAIL_PORT(0x00167140, FUN_00167140);
