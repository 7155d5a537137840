// The levels menu's entries and the save-slot list's entries: widgets tied to one menu row that
// draw a level's picture and gem marks, or a save's summary, with the HUD's sprites.
#include "game/core/class_table.h"
#include "game/core/colour.h"
#include "game/core/game_string.h"
#include "game/core/math/angles.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_texts.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/hud/hud_draw_helpers.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/platform/ports.h"
#include "game/render/renderer.h"
#include "game/text2d/text_queue.h"

using namespace hud_draw;

namespace {
// Byte offsets from the controller's guest address.
inline constexpr u32 kControllerHud = 1504, kControllerFont = 112, kControllerState = 1284;
inline constexpr u32 kControllerLevelWords = 1332;
inline constexpr u32 kGemMarks = 6, kLevelTableEntries = 26, kLevels = 16;
// HUD sprite numbers: a level's picture is 30 plus its slot, 29 stands for a closed level, a gem
// that was found is 13 plus its index, and 12 marks one that was not.
inline constexpr u32 kClosedLevel = 29, kLevelPictures = 30, kNoGem = 12, kGemSprites = 13;
inline constexpr f32 kPi = 3.1415927f;

// The HUD lies inside the controller, so this adds an offset and loads no pointer. A controller of
// 0 would give a bad address, which is why the callers test it first.
RendererRelatedInGameController* HudOf(u32 controller) {
  return GuestPointer<RendererRelatedInGameController>(controller + kControllerHud);
}
u32 Sprite(u32 controller, u32 n) {
  return n < kHudSprites ? GuestAddress(&HudOf(controller)->sprites[n]) : 0;
}
// The level is the low 12 bits of the item's id word. A widget without an item reads as level 0.
u32 LevelOf(const ItemWidget* w) {
  return w->item != 0 ? GuestPointer<const MenuItem>(w->item)->id_word & 0xFFFu : 0;
}
// The level's slot in the progress (the level table's entry); kLevels for a level past the table.
u32 SlotOf(u32 level) {
  // Two lookups can fail, a level past the 26 table entries and an entry that is no slot. Both end
  // as kLevels, so callers need a single comparison.
  const u32 slot = level < kLevelTableEntries ? qr::guest::LevelIdTable()[level] : kLevels;
  return slot < kLevels ? slot : kLevels;
}
// Bits 0 to 5 of the word are the gems found. A level without a slot gives 0, hence no gems.
u32 LevelWordOf(u32 controller, u32 level) {
  const u32 slot = SlotOf(level);
  return slot < kLevels ? *GuestPointer<const u32>(controller + kControllerLevelWords + 4 * slot)
                        : 0;
}
// One value shared by all entries; reading it does not advance it.
f32 Pulse() { return MenuPulse()->value; }
}  // namespace

// The method table is set after the base constructor, so that this class's table is the one left
// in place.
LevelWidget* LevelWidget::Construct(LevelWidget* w, MenuPage* page, MenuItem* item, u32 controller,
                                    f32 anchor) {
  ItemWidget::Construct(&w->base, page, item, anchor);
  w->base.base.base.table = qr::guest::kLevelWidgetMethods;
  w->controller = controller;
  return w;
}
QR_RETAIL_PORT(0x0017A378, LevelWidget::Construct);

void LevelWidget::Destroy(LevelWidget* w, u32 flags) { ItemWidget::Destroy(&w->base, flags); }
QR_RETAIL_PORT(0x00179E20, LevelWidget::Destroy);

// Runs the selected entry's animation. The phase and the emitters are shared by all the level
// entries, so only the selected one may advance them; the others just get a bob of 0.
void LevelWidget::BeginFrame(LevelWidget* w) {
  Widget* widget = &w->base.base.base;
  w->bob = 0.0f;
  if (ItemWidget::IsSelected(&w->base, 0) != 0 && w->controller != 0) {
    HudStatics* st = GetHudStatics();
    RendererRelatedInGameController* hud = HudOf(w->controller);
    // The entry's own address identifies the selection. When it changes, the phase restarts and
    // the six pools are emptied, otherwise particles born at the previous entry would show up at
    // this one.
    if (st->selected_level != GuestAddress(w)) {
      st->selected_level = GuestAddress(w);
      st->level_phase = 0.0f;
      for (u32 i = 0; i < kGemMarks; ++i) SlotPool_Clear(&hud->emitters[i].pool);
    }
    f32 sc[2];
    SinCosRadians(sc, st->level_phase);
    // The phase stays between 0 and pi, where the sine is not negative, so the bob goes from 0 up
    // to 0.005 and back.
    w->bob = sc[0] * 0.005f;
    st->level_phase += 0.07052876f;
    // Subtracting pi instead of resetting to 0 keeps the remainder. At 0.07052876 a frame, a full
    // swing takes about 45 frames.
    if (st->level_phase >= kPi) st->level_phase -= kPi;
    // A local copy, so that FitSize gets an array of its own and the widget's stored size is left
    // alone.
    f32 size[2] = {w->base.base.size[0], w->base.base.size[1]};
    Widget::FitSize(widget, 0, size);
    const u32 word = LevelWordOf(w->controller, LevelOf(&w->base));
    // The place is relative to the matrix Draw builds for each mark. That matrix sits half a
    // height above the row's centre, so half a height here brings the particles back to the centre
    // line. The extent is a ninth of the width, the same as a mark.
    const Vector2 place{0.0f, size[1] * 0.5f}, extent{size[0] / 9.0f, 0.0f};
    for (u32 j = 0; j < kGemMarks; ++j) {
      // A fixed step of one sixtieth of a second for each call, whatever time has really passed.
      // Gems that were not found emit nothing.
      if (((word >> j) & 1u) != 0) Emitter2DStep(&hud->emitters[j], &place, &extent, 0.016666668f);
    }
  }
  Widget::BeginFrame(widget);
}
QR_RETAIL_PORT(0x00171A28, LevelWidget::BeginFrame);

// Queues the level's picture and then the row of six gem marks. Sparkles are drawn only here, from
// the emitters that BeginFrame stepped for the selected entry.
void LevelWidget::Draw(LevelWidget* w, Renderer* list) {
  Widget* widget = &w->base.base.base;
  if (WidgetDrawn(widget) && w->controller != 0) {
    f32 p[2], s[2];
    Fitted(&w->base.base, p, s, list);
    const f32 x = p[0], y = p[1], width = s[0], h = s[1];
    const bool selected = ItemWidget::IsSelected(&w->base, 0) != 0;
    // Only the picture uses this pulsing size. The marks below are laid out from the plain width
    // and height, so they hold still.
    f32 o = width, u = h;
    if (selected) {
      o *= Pulse();
      u *= Pulse();
    } else {
      // Changes the list's current colour before anything is queued, so the dimming covers the
      // picture and the marks alike.
      ColourScale(&list->colour, 0.5f);
    }
    const u32 level = LevelOf(&w->base);
    const u32 furthest = (*GuestPointer<const u32>(w->controller + kControllerState) >> 26) & 0x1Fu;
    const u32 slot = SlotOf(level);
    // The furthest area is compared with the level number, while the picture is chosen by slot.
    // With a furthest area of 5, level 5 shows its own picture and level 6 the closed one. A level
    // without a slot is also shown closed.
    const u32 picture = furthest < level || slot >= kLevels ? kClosedLevel : kLevelPictures + slot;
    Queue(list, widget, Sprite(w->controller, picture), o * 0.2f, u * 1.6f, x - width * 0.35f, y);
    const u32 word = LevelWordOf(w->controller, level);
    const f32 d = width * 0.11111111f, ty = y - h * 0.5f;
    // Each mark is a ninth of the width. For a width of 0.9, d is 0.1 and the first mark is at x -
    // 0.2, so the six run from x - 0.2 to x + 0.3.
    f32 tx = x - (width - 5.0f * d) * 0.5f;
    RendererRelatedInGameController* hud = HudOf(w->controller);
    for (u32 j = 0; j < kGemMarks; ++j) {
      const bool found = ((word >> j) & 1u) != 0;
      Queue(list, widget, Sprite(w->controller, found ? kGemSprites + j : kNoGem), d, h, tx, ty);
      // The emitters hold the particles of the selected entry, so drawing them for another entry
      // would repeat its sparkles there.
      if (found && selected) {
        Matrix4x4 m{};
        // An identity matrix whose translation, in elements 12 and 13, moves the particles to the
        // middle of this mark's width.
        m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
        m.m[12] = tx + d * 0.5f;
        m.m[13] = ty;
        CallClassTableAt(&hud->emitters[j], Emitter2D::kTableWord, emitter_slot::kDraw, &m);
      }
      tx += d;
    }
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x001716D8, LevelWidget::Draw);

namespace {
// Byte offsets into the slot's summary.
inline constexpr u32 kSummaryDate = 7, kSummaryWord = 24, kSummaryTime = 28;
inline constexpr u32 kEmptySlotText = 60, kLevelNames = 188;
inline constexpr u32 kCharacterFaces = 6, kNoCharacter = 6, kCrystalIcon = 21;


// QueueText takes its font, flags and scale from the list, so they are set before each text and
// stay there afterwards. A null text returns before the list is touched.
void Text(Renderer* list, u32 font, s32 style, f32 sx, f32 sy, const char* text, f32 x, f32 y) {
  if (text == nullptr) return;
  list->font = font;
  list->text_flags = static_cast<u32>(style);
  list->text_scale_x = sx;
  list->text_scale_y = sy;
  QueueText(list, text, x, y);
}
}  // namespace

// Keeps the summary's address and copies nothing. Draw reads it again each time, so it must stay
// valid for as long as the widget is drawn.
SaveSlotWidget* SaveSlotWidget::Construct(SaveSlotWidget* w, MenuPage* page, MenuItem* item,
                                          u32 controller, u32 summary, f32 anchor) {
  ItemWidget::Construct(&w->base, page, item, anchor);
  w->base.base.base.table = qr::guest::kSaveSlotWidgetMethods;
  w->controller = controller;
  w->summary = summary;
  return w;
}
QR_RETAIL_PORT(0x00179DB0, SaveSlotWidget::Construct);

void SaveSlotWidget::Destroy(SaveSlotWidget* w, u32 flags) { ItemWidget::Destroy(&w->base, flags); }
QR_RETAIL_PORT(0x00179D90, SaveSlotWidget::Destroy);

// Draws one of two layouts: a single line for an empty slot, or the picture, name, time,
// completion, face, lives and crystals of a save. Everything is placed relative to the fitted
// position and size.
void SaveSlotWidget::Draw(SaveSlotWidget* w, Renderer* list) {
  Widget* widget = &w->base.base.base;
  if (WidgetDrawn(widget) && w->controller != 0 && w->summary != 0) {
    f32 p[2], s[2];
    Fitted(&w->base.base, p, s, list);
    const f32 x = p[0], y = p[1];
    f32 width = s[0], h = s[1];
    const bool selected = ItemWidget::IsSelected(&w->base, 0) != 0;
    const u32 font = w->controller + kControllerFont;  // the controller's own font record
    const u8 date = *GuestPointer<const u8>(w->summary + kSummaryDate);
    // A slot counts as a save only when both low bits of this byte are set; any other combination
    // shows the empty text.
    if ((date & 3u) != 3u) {
      if (selected) {
        width *= Pulse();
        h *= Pulse();
      } else {
        const u8 row = w->base.item != 0 ? *GuestPointer<const u8>(w->base.item + 8) : 0;
        // Unselected empty rows alternate in brightness by the low bit of the item's byte at +8:
        // 0.75 for odd rows, 0.5 for even ones and for a widget without an item.
        ColourScale(&list->colour, (row & 1u) != 0 ? 0.75f : 0.5f);
      }
      Text(list, font, 34, width, h, GameTextLine(kEmptySlotText), x, y);
    } else {
      const u32 word = *GuestPointer<const u32>(w->summary + kSummaryWord);
      // The fields are packed from the low end: 6 bits of area, 4 of character, 6 of crystals, 7
      // of lives and 7 of percent. For example 0x14053043 holds area 3, character 1, 12 crystals,
      // 5 lives and 40 percent.
      const u32 area = word & 0x3Fu, character = (word >> 6) & 0xFu;
      const u32 crystals = (word >> 10) & 0x3Fu, lives = (word >> 16) & 0x7Fu,
                percent = (word >> 23) & 0x7Fu;
      char a[16], b[16], time[24], done[16], name[64];
      // The leading blanks push the digits clear of the icon, because icon and number are queued
      // at the same point. The crystals get one blank, the lives two.
      a[0] = ' ';
      AppendDigits(a + 1, crystals);
      b[0] = b[1] = ' ';
      // Shows the lives left after the one in play: 5 is written as 4, and both 1 and 0 as 0.
      AppendDigits(b + 2, lives > 0 ? lives - 1 : 0);
      const u32 played = *GuestPointer<const u32>(w->summary + kSummaryTime);
      // Clock units become seconds and then minutes. 7,500 seconds are 125 minutes, which prints
      // as "2:05" because the remainder 5 gets a leading zero.
      const f32 minutes = static_cast<f32>(played) * qr::guest::TimeToTicks() * 0.016666668f;
      const u32 t = minutes > 0.0f ? static_cast<u32>(minutes) : 0;
      char* at = AppendDigits(time, t / 60);
      *at++ = ':';
      if (t % 60 < 10) *at++ = '0';
      AppendDigits(at, t % 60);
      at = AppendDigits(done, percent);
      // The returned pointer is just past the digits, so the sign overwrites their terminator and
      // a new one must follow.
      at[0] = '%';
      at[1] = 0;
      // The level's name with every blank a "~", cut to the buffer.
      const u32 slot = SlotOf(area);
      const char* level_name =
          slot < kLevels ? GameTextLine(static_cast<s32>(kLevelNames + slot)) : nullptr;
      u32 n = 0;
      // At most 63 characters are copied, which leaves room for the terminator at name[n]. A
      // missing name ends at once as an empty string.
      for (; level_name != nullptr && level_name[n] != 0 && n + 1 < sizeof(name); ++n) {
        name[n] = level_name[n] == ' ' ? '~' : level_name[n];
      }
      name[n] = 0;
      // When the entry is selected only the picture pulses; the texts and icons keep their size.
      // Otherwise the list's colour is dimmed before the first shape is queued.
      f32 sx = width * 0.09f, sy = h * 0.12f;
      if (selected) {
        sx *= Pulse();
        sy *= Pulse();
      } else {
        ColourScale(&list->colour, 0.75f);
      }
      if (slot < kLevels) {
        Queue(list, widget, Sprite(w->controller, kLevelPictures + slot), sx, sy, x - width * 0.13f,
              y - h * 0.04f);
      }
      Text(list, font, 6, width * 0.5f, h * 0.5f, name, x, y);
      Text(list, font, 68, width * 0.5f, h * 0.5f, time, x, y + h * 0.05f);
      Text(list, font, 68, width * 0.5f, h * 0.5f, done, x + width * 0.1f, y + h * 0.05f);
      // A character value of 6 falls back to the first face, so it shows sprite 6 and not 12,
      // which is the mark for a gem not found. Character 2 shows sprite 8.
      const u32 face = kCharacterFaces + (character == kNoCharacter ? 0 : character);
      Queue(list, widget, Sprite(w->controller, face), width * 0.075f, h * 0.075f,
            x + width * 0.15f, y - h * 0.05f);
      // The lives go on the face and the crystals on the crystal icon below it. Each text follows
      // its icon in the queue.
      Text(list, font, 17, width * 0.625f, h * 0.625f, b, x + width * 0.15f, y - h * 0.05f);
      Queue(list, widget, Sprite(w->controller, kCrystalIcon), width * 0.04f, h * 0.075f,
            x + width * 0.125f, y + h * 0.05f);
      Text(list, font, 48, width * 0.625f, h * 0.625f, a, x + width * 0.125f, y + h * 0.05f);
    }
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x001688A0, SaveSlotWidget::Draw);

namespace {
#define QR_ENTRY_SLOT(offset, method) QR_SLOT_METHOD(offset, 0, &method)
// The slots both entry classes share. Destroy, begin-frame and draw are left out because each
// table names its own.
#define QR_ENTRY_ANIMATED_SLOTS                                                                    \
  QR_ENTRY_SLOT(widget_slot::kEnterHidden, AnimatedWidget::EnterHidden),                            \
      QR_ENTRY_SLOT(widget_slot::kStartAppearing, AnimatedWidget::StartAppearing),                  \
      QR_ENTRY_SLOT(widget_slot::kEnterShown, AnimatedWidget::EnterShown),                          \
      QR_ENTRY_SLOT(widget_slot::kStartDisappearing, AnimatedWidget::StartDisappearing),            \
      QR_ENTRY_SLOT(widget_slot::kWhileHidden, AnimatedWidget::WhileHidden),                        \
      QR_ENTRY_SLOT(widget_slot::kWhileAppearing, AnimatedWidget::WhileAppearing),                  \
      QR_ENTRY_SLOT(widget_slot::kWhileShown, AnimatedWidget::WhileShown),                          \
      QR_ENTRY_SLOT(widget_slot::kWhileDisappearing, AnimatedWidget::WhileDisappearing),            \
      QR_ENTRY_SLOT(widget_slot::kHide, Widget::Hide),                                              \
      QR_ENTRY_SLOT(widget_slot::kUpdate, Widget::Update),                                          \
      QR_ENTRY_SLOT(widget_slot::kEndFrame, Widget::EndFrame)
const ClassTableSlot kLevelWidgetSlots[] = {
    QR_ENTRY_ANIMATED_SLOTS,
    QR_ENTRY_SLOT(widget_slot::kDestroy, LevelWidget::Destroy),
    QR_ENTRY_SLOT(widget_slot::kBeginFrame, LevelWidget::BeginFrame),
    QR_ENTRY_SLOT(widget_slot::kDraw, LevelWidget::Draw),
};
const ClassTableSlot kSaveSlotWidgetSlots[] = {
    QR_ENTRY_ANIMATED_SLOTS,
    QR_ENTRY_SLOT(widget_slot::kDestroy, SaveSlotWidget::Destroy),
    QR_ENTRY_SLOT(widget_slot::kBeginFrame, Widget::BeginFrame),
    QR_ENTRY_SLOT(widget_slot::kDraw, SaveSlotWidget::Draw),
};
#undef QR_ENTRY_ANIMATED_SLOTS
#undef QR_ENTRY_SLOT
}  // namespace
QR_CLASS_TABLE(LevelWidget, qr::guest::kLevelWidgetMethods, kLevelWidgetSlots);
QR_CLASS_TABLE(SaveSlotWidget, qr::guest::kSaveSlotWidgetMethods, kSaveSlotWidgetSlots);
