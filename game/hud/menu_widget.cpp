/*
 * Turns a menu page into styled text on the renderer's list, and runs the widget that decides
 * which page is live and which is drawn. In an update the menu widget polls or clears its input,
 * steps the current page, switches page when the step returns one, and then publishes a page for
 * drawing. Drawing fits and scales the widget's place and size and passes them with the published
 * page to the page drawer, which tints four colours, queues the title and then the rows. The
 * list's colour, font, scale and flags are shared state, so the style has to be set before each
 * text is queued. The class tables at the end connect these methods to the widget slots.
 */
#include "game/hud/menu_widget.h"

#include "game/core/class_table.h"
#include "game/core/colour.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_texts.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/text2d/colours.h"
#include "game/text2d/text_queue.h"

namespace {
// Title scales at or below this size on both axes count as zero, and no title is queued.
inline constexpr f32 kNearZero = __builtin_bit_cast(f32, 0x3851B717u);  // 0.00005
inline constexpr f32 kPerChannel = __builtin_bit_cast(f32, 0x3BAAAAABu);  // 1/192
inline constexpr f32 kPerAlpha = 0.0078125f;                              // 1/128
// Size of the row buffers, terminator included, so a row holds at most 255 characters.
inline constexpr u32 kRowTextBytes = 256;

f32 Abs(f32 v) { return v < 0.0f ? -v : v; }

u32 Channel(u32 colour, u32 shift) { return (colour >> shift) & 0xFFu; }

// The colour tinted channel by channel: (t / 192) x (c / 192) x 192, alpha on 128.
u32 Tinted(u32 tint, u32 colour) {
  u32 out = 0;
  for (u32 shift = 0; shift < 24; shift += 8) {
    const f32 v = (static_cast<f32>(Channel(tint, shift)) * kPerChannel) *
                  (static_cast<f32>(Channel(colour, shift)) * kPerChannel) * 192.0f;
    // The mask keeps a channel inside its own eight bits. With tint channels up to 192 the product
    // is no larger than the colour's own channel, so nothing is cut off.
    out |= (static_cast<u32>(FloatToInt(v)) & 0xFFu) << shift;
  }
  const f32 a = (static_cast<f32>(Channel(tint, 24)) * kPerAlpha) *
                (static_cast<f32>(Channel(colour, 24)) * kPerAlpha) * 128.0f;
  return out | (static_cast<u32>(FloatToInt(a)) & 0xFFu) << 24;
}

// A label pointer set on the item wins. Otherwise a 12-bit text number, 0 to 4095, is taken from
// the item's id word and looked up in the game texts.
const char* LabelOf(const MenuItem* item) {
  if (item->label != 0) return GuestPointer<const char>(item->label);
  return GameTextLine(static_cast<s32>((item->id_word >> kItemLabelShift) & 0xFFFu));
}

// Appends at most `most` bytes of `text` (a null text adds nothing); the buffer stays terminated.
void Append(char* buffer, u32* n, const char* text, u32 most) {
  // The test on *n + 1 keeps one byte free for the terminator, so text that doesn't fit is cut and
  // the write below stays inside the buffer. The limit is kRowTextBytes whatever array is passed,
  // so callers must supply one at least that large.
  for (u32 k = 0; text != nullptr && k < most && text[k] != '\0' && *n + 1 < kRowTextBytes; ++k) {
    buffer[(*n)++] = text[k];
  }
  buffer[*n] = '\0';
}

// The row's text (label, then the separator and the value text when it has one); false when empty.
bool RowText(MenuItem* item, u32 slot, char* buffer) {
  u32 n = 0;
  buffer[0] = '\0';
  Append(buffer, &n, LabelOf(item), kRowTextBytes);
  char value[kValueTextBytes];
  value[0] = '\0';
  if (ItemValueText(item, slot, value) != 0) {
    // Forces an end on the value, whatever ItemValueText wrote, before it is read as a string.
    value[kValueTextBytes - 1] = '\0';
    // The separator is bounded by its own count as well as by a terminator. It goes in even if the
    // label was empty, so such a row still counts as having text.
    Append(buffer, &n, reinterpret_cast<const char*>(qr::guest::MenuRowSeparator()),
           qr::guest::kMenuRowSeparatorCount);
    Append(buffer, &n, value, kValueTextBytes);
  }
  return n != 0;
}

// RowText runs first, so the buffer is filled even for a row that turns out to be invisible. The
// slot is checked before the shift because visibility is one bit per slot, for slots 0 to 7.
bool RowDrawn(MenuItem* item, u32 slot, char* buffer) {
  return RowText(item, slot, buffer) && slot < 8 && ((item->visible >> slot) & 1u) != 0;
}

void QueueTitle(MenuDrawer* d, MenuPage* page, const u32* tinted, const f32* o, const f32* k,
                Renderer* list) {
  const f32 scale[2] = {d->title_scale[0] * k[0], d->title_scale[1] * k[1]};
  // Both axes must be near zero to skip the title; a title flattened on one axis is still queued.
  if (Abs(scale[0]) <= kNearZero && Abs(scale[1]) <= kNearZero) return;
  // The title follows the same rule as row labels: a direct pointer first, else a text number,
  // here from the low bits of the page flags.
  const char* text = page->title != 0
                         ? GuestPointer<const char>(page->title)
                         : GameTextLine(static_cast<s32>(page->flags & page_flag::kTitleIdMask));
  MenuDrawerStyle(d, menu_text::kTitle, scale, tinted, list);
  if (text != nullptr) {
    QueueText(list, text, d->title_place[0] * k[0] + o[0], d->title_place[1] * k[1] + o[1]);
  }
}

// The share of the many-rows set for `rows` drawn rows.
f32 ManyShare(const MenuDrawer* d, u32 rows) {
  // With marks 4 and 8, six drawn rows give (6 - 4) / (8 - 4) = 0.5, an even blend of the two
  // sets. If either mark is 0 the many-rows set applies alone. The division is reached only when
  // rows lies strictly between the marks, so the divisor can't be zero.
  const u32 a = d->low_mark, b = d->high_mark;
  if (a == 0 || b == 0) return 1.0f;
  if (rows <= a) return 0.0f;
  if (rows < b) return static_cast<f32>(rows - a) / static_cast<f32>(b - a);
  return 1.0f;
}

// Works in two passes over the page: the first counts the drawn rows and finds the selected one
// among them, which fixes the blend and the window; the second queues the rows inside the window.
void QueueRows(MenuDrawer* d, MenuPage* page, u32 slot, MenuItem* selected, const u32* tinted,
               const f32* o, const f32* k, Renderer* list) {
  char text[kRowTextBytes];
  u32 rows = 0, at = 0;
  bool seen = false;
  for (s32 i = 0; i < page->count && rows < kMenuRowsMost; ++i) {
    MenuItem* item = MenuPage::Item(page, i);
    if (item == selected && !seen) {
      // Position of the selected item counted in drawn rows, not in page items, so hidden items
      // before it don't shift the window.
      at = rows;
      seen = true;
    }
    if (item != nullptr && RowDrawn(item, slot, text)) rows += 1;
  }
  if (rows == 0) return;
  // The blend uses the count of all drawn rows, not just those the window will show.
  const f32 f = ManyShare(d, rows);
  const f32 scale[2] = {k[0] * (f * d->many_scale[0] + (1.0f - f) * d->few_scale[0]),
                        k[1] * (f * d->many_scale[1] + (1.0f - f) * d->few_scale[1])};
  const f32 spacing = k[1] * (f * d->many_spacing + (1.0f - f) * d->few_spacing);
  const u32 b = d->high_mark;
  u32 first = 0, shown = rows;
  if (b != 0 && b < rows) {
    // Keeps the selection near the middle and clamps the window at both ends. With 12 rows and a
    // high mark of 5, selected row 6 gives first = 6 - 2 = 4, showing rows 4 to 8; selected row 11
    // gives 9, which is pulled back to 7 so that the last five rows fill the window.
    first = at < b / 2 ? 0 : at - b / 2;
    if (first + b >= rows) first = rows - b;
    shown = b;
  }
  const f32 height = spacing * static_cast<f32>(shown);
  f32 y = d->rows_place[1] * k[1] + o[1];
  const f32 x = d->rows_place[0] * k[0] + o[0];
  const u32 style = d->row_style;
  // The row style also moves the block vertically. For five rows spaced 0.05 the height is 0.25:
  // the first group of styles moves up by 0.1, putting the middle row on the rows' place, and the
  // second moves up by the full 0.25, so the last row ends one spacing above it. With other styles
  // the first row sits on the place itself.
  if (style == 34 || style == 48 || style == 96) y = y - (height - spacing) / 2.0f;
  else if (style == 6 || style == 20 || style == 68) y = y - height;
  u32 row = 0;
  // Must use the same RowDrawn test as the counting pass, or row would no longer match first and
  // shown. The text is built again here because the buffer holds one row at a time.
  for (s32 i = 0; i < page->count && row < first + shown; ++i) {
    MenuItem* item = MenuPage::Item(page, i);
    if (item == nullptr || !RowDrawn(item, slot, text)) continue;
    if (row >= first) {
      // Selection takes precedence over the enabled test, so a selected row that is disabled still
      // gets the selected look.
      const u32 kind = item == selected ? menu_text::kSelected
                       : ItemEnabled(item, slot) ? menu_text::kEnabled : menu_text::kDisabled;
      MenuDrawerStyle(d, kind, scale, tinted, list);
      // Offsets count from the window's first row, so a scrolled page starts at the same height as
      // an unscrolled one.
      QueueText(list, text, x, y + static_cast<f32>(row - first) * spacing);
    }
    row += 1;
  }
}
}  // namespace

MenuDrawer* MenuDrawer::Construct(MenuDrawer* d, u32 font) {
  // Zero marks mean no blend and no window: the many-rows set is used and all counted rows are
  // shown until an owner sets the marks.
  d->low_mark = d->high_mark = 0;
  d->title_style = 6;
  d->row_style = 3;
  d->title_place[0] = d->title_place[1] = 0.0f;
  d->title_scale[0] = d->title_scale[1] = 1.0f;
  d->rows_place[0] = 0.0f;
  d->rows_place[1] = 0.1f;
  d->few_scale[0] = d->few_scale[1] = 0.5f;
  d->few_spacing = 0.05f;
  d->many_scale[0] = d->many_scale[1] = 0.5f;
  d->many_spacing = 0.05f;
  d->title_font = d->selected_font = d->enabled_font = d->disabled_font = font;
  GetColor(&d->title_colour, 15);
  GetColor(&d->selected_colour, 15);
  GetColor(&d->enabled_colour, 19);
  GetColor(&d->disabled_colour, 21);
  d->colour_effect = d->size_effect = 0;
  return d;
}
QR_RETAIL_PORT(0x00258898, MenuDrawer::Construct);

void MenuDrawerStyle(MenuDrawer* d, u32 kind, const f32* row_scale, const u32* tinted,
                     Renderer* list) {
  if (kind > menu_text::kDisabled) return;
  // Ordered by menu_text kind, as is the tinted array; a new kind needs an entry in both and a new
  // upper bound in the check above.
  const u32 fonts[] = {d->title_font, d->selected_font, d->enabled_font, d->disabled_font};
  // Colour and scales are written afresh on each call, so the selected row's effects below don't
  // carry over to the next text or build up between frames.
  list->colour = tinted[kind];
  list->font = fonts[kind];
  list->text_scale_x = row_scale[0];
  list->text_scale_y = row_scale[1];
  list->text_flags = kind == menu_text::kTitle ? d->title_style : d->row_style;
  if (kind != menu_text::kSelected) return;
  // The effects apply on top of the base style. Their records are read on each call, so a changed
  // value shows the next time the selected row is styled.
  if (d->colour_effect != 0)
    ColourScale(&list->colour, *GuestPointer<const f32>(d->colour_effect + 16));
  if (d->size_effect != 0) {
    const f32 k = *GuestPointer<const f32>(d->size_effect + 16);
    list->text_scale_x = list->text_scale_x * k;
    list->text_scale_y = list->text_scale_y * k;
  }
}
QR_RETAIL_PORT(0x00258760, MenuDrawerStyle);

void DrawMenuPage(MenuDrawer* d, MenuPage* page, u32 slot, u32 tint, const f32* offset,
                  const f32* scale, Renderer* list) {
  // The order must match the menu_text kinds, which index this array.
  const u32 tinted[4] = {Tinted(tint, d->title_colour), Tinted(tint, d->selected_colour),
                         Tinted(tint, d->enabled_colour), Tinted(tint, d->disabled_colour)};
  MenuItem* selected = SelectedItem(page, slot);
  QueueTitle(d, page, tinted, offset, scale, list);
  // Without a selected item in this slot the rows are left out and just the title is queued.
  if (selected != nullptr) QueueRows(d, page, slot, selected, tinted, offset, scale, list);
}
QR_RETAIL_PORT(0x002589F8, DrawMenuPage);

MenuWidget* MenuWidget::Construct(MenuWidget* w, MenuInput* input, MenuDrawer* drawer,
                                  MenuSounds* sounds, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->flags = 0;
  w->start_page = 0;
  w->page = 0;
  w->published = 0;
  w->input = GuestAddress(input);
  w->drawer = GuestAddress(drawer);
  w->sounds = GuestAddress(sounds);
  // Set after the base constructor, so that this class's methods replace whatever table the base
  // stored.
  w->base.base.table = qr::guest::kMenuWidgetMethods;
  SetPendingState(&w->base.base, widget_state::kHidden);
  return w;
}
QR_RETAIL_PORT(0x0025AB38, MenuWidget::Construct);

// Leaves everything to the base: the page, input, drawer and sounds are neither left nor freed
// here.
void MenuWidget::Destroy(MenuWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025AAF8, MenuWidget::Destroy);

// The current page gets its frame call before the widget does; with no page only the widget's part
// runs. EndFrame keeps the same order.
void MenuWidget::BeginFrame(MenuWidget* w) {
  if (MenuPage* page = GuestPointer<MenuPage>(w->page)) {
    CallClassTableAt(page, MenuPage::kTableWord, page_slot::kBeginFrame, 0u);
  }
  Widget::BeginFrame(&w->base.base);
}
QR_RETAIL_PORT(0x0025ABE0, MenuWidget::BeginFrame);

void MenuWidget::EndFrame(MenuWidget* w) {
  if (MenuPage* page = GuestPointer<MenuPage>(w->page)) {
    CallClassTableAt(page, MenuPage::kTableWord, page_slot::kEndFrame, 0u);
  }
  Widget::EndFrame(&w->base.base);
}
QR_RETAIL_PORT(0x0025AC40, MenuWidget::EndFrame);

void MenuWidget::Update(MenuWidget* w, const TimeClock* clock) {
  using namespace widget_state;
  // The base runs first because it may change the state, and the decisions below must rest on the
  // state after that.
  Widget::Update(&w->base.base, clock);
  const u32 state = WidgetEnteredState(&w->base.base);
  auto* input = GuestPointer<MenuInput>(w->input);
  if ((w->base.base.state & kWidgetSuppressed) || state == kNew || state == kHidden) {
    // Dropping the page here means the widget begins again at its start page when it next appears,
    // not where the player left off.
    if (MenuPage* page = GuestPointer<MenuPage>(w->page)) MenuPage::Leave(page);
    w->page = 0;
  } else {
    if (state == kShown) {
      CallClassTableAt(input, offsetof(MenuInput, table), kMenuInputPoll,
                       GuestPointer<const GamePad>(w->pad), w->flags & kMenuWidgetPollsExit);
    } else {
      // While appearing or disappearing the page still steps, but with cleared input, so buttons
      // don't act on a menu that isn't fully shown.
      MenuInput::Clear(input);
    }
    // A widget shown without a start page has no page to run.
    if (w->page == 0 && w->start_page != 0) {
      w->page = w->start_page;
      // There is no previous page at this point, hence the null; a page change below passes the
      // page being left instead.
      MenuPage::Enter(GuestPointer<MenuPage>(w->page), nullptr);
    }
    MenuPage* current = GuestPointer<MenuPage>(w->page);
    MenuPage* next = current != nullptr
                         ? MenuPage::Step(current, input, GuestPointer<MenuSounds>(w->sounds), 0)
                         : nullptr;
    if (next != nullptr) {
      // The old page is left before the new one is entered, and the widget already points at the
      // new page when Enter runs. A null from Step means staying on the current page.
      MenuPage::Leave(current);
      w->page = GuestAddress(next);
      MenuPage::Enter(next, current);
    }
  }
  // The drawn page is tracked apart from the current one. It follows the current page while
  // appearing or shown, is cleared when new or hidden, and is left alone in other states, so the
  // last page stays visible while the widget disappears.
  if (state == kNew || state == kHidden) {
    w->published = 0;
  } else if (state == kAppearing || state == kShown) {
    // With the exit flag set, reaching the exit page doesn't replace the drawn page, so the menu
    // that led there stays on screen.
    const bool keep =
        (w->flags & kMenuWidgetPollsExit) && GuestPointer<MenuPage>(w->page) == MenuExitPage();
    if (!keep) w->published = w->page;
  }
}
QR_RETAIL_PORT(0x00255E50, MenuWidget::Update);

void MenuWidget::Draw(MenuWidget* w, Renderer* list) {
  Widget& base = w->base.base;
  if ((base.state & kWidgetSuppressed) == 0 && w->published != 0) {
    // Local copies, because the fitting and scaling below write to them; the widget's own place
    // and size stay untouched for the next frame.
    f32 offset[2] = {w->base.place[0], w->base.place[1]};
    f32 scale[2] = {w->base.size[0], w->base.size[1]};
    if (base.state & kWidgetFitToScreen) {
      FitPlaceToScreen(false, &base.anchor, reinterpret_cast<Vector2*>(offset));
      FitSizeToScreen(false, reinterpret_cast<Vector2*>(scale));
    }
    if (base.scale_source != 0) {
      // The extra scale comes after the screen fit and affects size but not place.
      const f32 k = *GuestPointer<const f32>(base.scale_source + 16);
      scale[0] = scale[0] * k;
      scale[1] = scale[1] * k;
    }
    DrawMenuPage(GuestPointer<MenuDrawer>(w->drawer), GuestPointer<MenuPage>(w->published), 0,
                 w->base.colour, offset, scale, list);
  }
  // Runs even when the menu itself is suppressed or has no page, and after the menu's text has
  // been queued.
  Widget::Draw(&base, list);
}
QR_RETAIL_PORT(0x00256018, MenuWidget::Draw);

ItemWidget* ItemWidget::Construct(ItemWidget* w, MenuPage* page, MenuItem* item, f32 anchor) {
  AnimatedWidget::Construct(&w->base, anchor);
  w->page = GuestAddress(page);
  w->item = GuestAddress(item);
  w->base.base.table = qr::guest::kItemWidgetMethods;
  return w;
}
QR_RETAIL_PORT(0x0025ACA0, ItemWidget::Construct);

// Asks the page afresh on each call and stores nothing, so the answer follows the page's
// selection. A widget without a page reports 0.
u32 ItemWidget::IsSelected(ItemWidget* w, u32 slot) {
  auto* page = GuestPointer<MenuPage>(w->page);
  return page != nullptr && SelectedItem(page, slot) == GuestPointer<MenuItem>(w->item) ? 1u : 0u;
}
QR_RETAIL_PORT(0x0025ACF8, ItemWidget::IsSelected);

void ItemWidget::Destroy(ItemWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x0025D058, ItemWidget::Destroy);

namespace {
#define QR_MENU_WIDGET_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// The state slots both widgets share, so a change here affects both tables.
#define QR_ANIMATED_SLOTS                                                                           \
  QR_MENU_WIDGET_SLOT(widget_slot::kEnterHidden, AnimatedWidget::EnterHidden),                       \
      QR_MENU_WIDGET_SLOT(widget_slot::kStartAppearing, AnimatedWidget::StartAppearing),             \
      QR_MENU_WIDGET_SLOT(widget_slot::kEnterShown, AnimatedWidget::EnterShown),                     \
      QR_MENU_WIDGET_SLOT(widget_slot::kStartDisappearing, AnimatedWidget::StartDisappearing),       \
      QR_MENU_WIDGET_SLOT(widget_slot::kWhileHidden, AnimatedWidget::WhileHidden),                   \
      QR_MENU_WIDGET_SLOT(widget_slot::kWhileAppearing, AnimatedWidget::WhileAppearing),             \
      QR_MENU_WIDGET_SLOT(widget_slot::kWhileShown, AnimatedWidget::WhileShown),                     \
      QR_MENU_WIDGET_SLOT(widget_slot::kWhileDisappearing, AnimatedWidget::WhileDisappearing),       \
      QR_MENU_WIDGET_SLOT(widget_slot::kHide, Widget::Hide)
const ClassTableSlot kMenuWidgetSlots[] = {
    QR_ANIMATED_SLOTS,
    QR_MENU_WIDGET_SLOT(widget_slot::kDestroy, MenuWidget::Destroy),
    QR_MENU_WIDGET_SLOT(widget_slot::kBeginFrame, MenuWidget::BeginFrame),
    QR_MENU_WIDGET_SLOT(widget_slot::kUpdate, MenuWidget::Update),
    QR_MENU_WIDGET_SLOT(widget_slot::kEndFrame, MenuWidget::EndFrame),
    QR_MENU_WIDGET_SLOT(widget_slot::kDraw, MenuWidget::Draw),
};
// Takes the plain Widget methods for frame, update and draw, so an item widget queues no row text
// of its own.
const ClassTableSlot kItemWidgetSlots[] = {
    QR_ANIMATED_SLOTS,
    QR_MENU_WIDGET_SLOT(widget_slot::kDestroy, ItemWidget::Destroy),
    QR_MENU_WIDGET_SLOT(widget_slot::kBeginFrame, Widget::BeginFrame),
    QR_MENU_WIDGET_SLOT(widget_slot::kUpdate, Widget::Update),
    QR_MENU_WIDGET_SLOT(widget_slot::kEndFrame, Widget::EndFrame),
    QR_MENU_WIDGET_SLOT(widget_slot::kDraw, Widget::Draw),
};
#undef QR_ANIMATED_SLOTS
#undef QR_MENU_WIDGET_SLOT
}  // namespace
// Ties each slot list to the table address that the matching constructor stores in the object,
// which is how calls through the table reach these methods.
QR_CLASS_TABLE(MenuWidget, qr::guest::kMenuWidgetMethods, kMenuWidgetSlots);
QR_CLASS_TABLE(ItemWidget, qr::guest::kItemWidgetMethods, kItemWidgetSlots);
