// The menu on screen: MenuDrawer (a menu's look: title and row places, scales, spacings, fonts and
// colours, with a few-rows and a many-rows set and a window of rows for long pages), DrawMenuPage
// (a page's title and rows queued as text), MenuWidget (an animated widget that owns the current
// page, feeds it the menu input while Shown, follows its steps and draws it) and ItemWidget (a
// widget tied to one row). Row texts come from language packs: each is cut to its buffer, at most
// 64 rows are built. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/hud/widget.h"
#include "game/platform/module.h"

struct MenuInput;
struct MenuItem;
struct MenuPage;
struct MenuSounds;
struct Renderer;

inline constexpr u32 kMenuRowsMost = 64;

struct MenuDrawer {
  u8 low_mark;         // with this many rows or fewer the few-rows set applies (both marks set)
  u8 high_mark;        // from this many rows the many-rows set; also the most rows shown (0 all)
  u8 title_style;      // text style word of the title
  u8 row_style;        // of the rows; also their vertical placement
  f32 title_place[2];
  f32 title_scale[2];
  f32 rows_place[2];
  f32 few_scale[2];
  f32 few_spacing;
  f32 many_scale[2];
  f32 many_spacing;
  u32 title_font, selected_font, enabled_font, disabled_font;
  u32 title_colour, selected_colour, enabled_colour, disabled_colour;
  u32 colour_effect;   // record whose f32 at +16 scales the selected row's colour, 0 none
  u32 size_effect;     // record whose f32 at +16 scales the selected row's text, 0 none

  static MenuDrawer* Construct(MenuDrawer* drawer, u32 font);
};
static_assert(offsetof(MenuDrawer, title_place) == 4);
static_assert(offsetof(MenuDrawer, rows_place) == 20);
static_assert(offsetof(MenuDrawer, many_scale) == 40);
static_assert(offsetof(MenuDrawer, title_font) == 52);
static_assert(offsetof(MenuDrawer, title_colour) == 68);
static_assert(offsetof(MenuDrawer, size_effect) == 88);
static_assert(sizeof(MenuDrawer) == 92);

namespace menu_text {
inline constexpr u32 kTitle = 0;
inline constexpr u32 kSelected = 1;
inline constexpr u32 kEnabled = 2;
inline constexpr u32 kDisabled = 3;
}  // namespace menu_text

// The draw list's text style for one kind of menu text; another kind changes nothing.
void MenuDrawerStyle(MenuDrawer* drawer, u32 kind, const f32* row_scale, const u32* tinted,
                     Renderer* list);
// Queues the page's title and the rows of its window, tinted, offset and scaled.
void DrawMenuPage(MenuDrawer* drawer, MenuPage* page, u32 slot, u32 tint, const f32* offset,
                  const f32* scale, Renderer* list);

inline constexpr u32 kMenuWidgetPollsExit = 1u;

struct MenuWidget {
  AnimatedWidget base;
  u32 flags;       // kMenuWidgetPollsExit
  u32 owner_word;  // written with the start page by the owner, not read
  u32 start_page;
  u32 pad;         // GamePad given to the input's poll
  u32 input;       // MenuInput
  u32 drawer;      // MenuDrawer
  u32 sounds;      // MenuSounds, 0 silent
  u32 page;        // current page, 0 none
  u32 published;   // the page drawn, 0 nothing

  static MenuWidget* Construct(MenuWidget* widget, MenuInput* input, MenuDrawer* drawer,
                               MenuSounds* sounds, f32 anchor);
  static void Destroy(MenuWidget* widget, u32 flags);
  static void BeginFrame(MenuWidget* widget);
  static void EndFrame(MenuWidget* widget);
  static void Update(MenuWidget* widget, const TimeClock* clock);
  static void Draw(MenuWidget* widget, Renderer* list);
};
static_assert(offsetof(MenuWidget, flags) == 136);
static_assert(offsetof(MenuWidget, start_page) == 144);
static_assert(offsetof(MenuWidget, input) == 152);
static_assert(offsetof(MenuWidget, page) == 164);
static_assert(sizeof(MenuWidget) == 172);

struct ItemWidget {
  AnimatedWidget base;
  u32 page;
  u32 item;

  static ItemWidget* Construct(ItemWidget* widget, MenuPage* page, MenuItem* item, f32 anchor);
  static u32 IsSelected(ItemWidget* widget, u32 slot);
  static void Destroy(ItemWidget* widget, u32 flags);
};
static_assert(sizeof(ItemWidget) == 144);
