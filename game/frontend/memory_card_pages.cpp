/*
 * Runs the memory-card dialogue in two forms, as HUD menu pages and as plain text steered by a
 * pad. In the first, the SaveManager methods record the message in the shared SaveCode word, write
 * its text to a HUD label, choose which rows show and fade to the right layout; an activated row
 * then hands over its answer. In the second, `Choose` moves a cursor each time it is called,
 * `Answer` turns the cursor into an answer in the same word, and the two draw methods queue the
 * text.
 */
#include "game/frontend/memory_card_pages.h"

#include "game/core/class_table.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_device.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_item_slots.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/widget_controller.h"
#include "game/platform/ports.h"
#include "game/render/renderer.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/text2d/colours.h"
#include "game/text2d/text_queue.h"

namespace {

// Written into a row's `visible` or `enabled` mask to turn it on; 0 turns it off.
inline constexpr u8 kAllSlots = 0xFF;
inline constexpr u32 kChoiceRows = 8;
inline constexpr u32 kLastChoiceText = 30, kEmptySlotText = 29;
inline constexpr u32 kTextStyle = 34;
inline constexpr u32 kSelectedColour = 15, kChoiceColour = 19;

using save_code_word::kAnswerShift;
using save_code_word::kChosenShift;
using save_code_word::kMessageShift;

// Replaces only the message's eight bits, so the other fields packed in the word survive; a
// message above 255 loses its upper bits.
void SetMessage(SaveCode* c, u32 message) {
  c->word = (c->word & ~(0xFFu << kMessageShift)) | ((message & 0xFFu) << kMessageShift);
}
// The count is the low four bits of the device word, 0 to 15; no device counts as no slots.
u32 SlotCount(SaveCode* c) {
  SaveDevice* d = SaveCodeDevice(c);
  return d != nullptr ? d->word & 0xFu : 0u;
}

// Hides the layout at +32 and shows `layout`, both over the menu fade time.
void SwitchScreen(SaveManager* m, s32 layout) {
  auto* c = GuestPointer<WidgetController>(m->hud);
  if (c == nullptr) return;
  const s32 t = MenuFadeTicks();
  // The cast makes a negative layout a huge number, so one comparison rejects both ends of the
  // range. Hiding comes first because the hidden layout is the one for every menu, and the new
  // screen must not be faded out with the rest.
  if (static_cast<u32>(m->hidden_layout) < kWidgetGroups)
    WidgetController::Hide(c, c->layouts[m->hidden_layout], t, 0);
  if (static_cast<u32>(layout) < kWidgetGroups) WidgetController::Show(c, c->layouts[layout], t, 0);
}

// Message text `index` of table entry `entry` (bounded) into `out`, shown by the label.
void ShowText(SaveManager* m, const u32* table, u32 entries, u32 entry, GameString* out,
              u32 label) {
  // An entry past the table asks for index 0xFFFFFFFF instead of reading beyond the table's end.
  SaveCode::MessageText(&m->code, entry < entries ? table[entry] : 0xFFFFFFFFu, out);
  auto* shown = GuestPointer<StringLabel>(label);
  // The text stays in `out` even without a label. A string with no buffer is shown as the empty
  // string.
  if (shown != nullptr) CreateStringFromChar(&shown->text, out->text != 0 ? TextOf(out) : "");
}

// The answer word: answer 1 with the chosen row or slot (bits 16-23 replaced), or another answer
// (bits 16-19 only).
void Answer(SaveCode* c, u32 answer, u32 chosen) {
  // The first answer carries a choice: slot 3 puts answer 1 in the low four of these bits and 3 in
  // the upper four, 0x31 in all. Any other answer leaves the earlier choice bits standing.
  if (answer == save_answer::kFirst) {
    c->word = (c->word & ~(0xFFu << kAnswerShift)) | (answer << kAnswerShift) |
              ((chosen & 0xFu) << kChosenShift);
  } else {
    c->word = (c->word & ~(0xFu << kAnswerShift)) | (answer << kAnswerShift);
  }
}

// The pad form's choice text table of message m (two indices, three for message 5), or null.
const u32* ChoiceTexts(u32 m) {
  // The table is laid out in pairs, and messages 1 and 2 share the first. Messages 11 and 12 have
  // no entry because their choices are the save slots themselves, which `DrawChoices` lists when
  // it gets null.
  u32* t = qr::guest::SaveChoiceTexts();
  switch (m) {
    case 1: case 2: return t;
    case 3: return t + 2;
    case 4: return t + 4;
    case 5: return qr::guest::SaveLoadChoiceTexts();
    case 6: return t + 6;
    case 7: return t + 8;
    case 8: return t + 10;
    case 9: return t + 12;
    case 10: return t + 14;
    case 13: return t + 16;
    case 14: return t + 18;
    case 15: return t + 20;
    default: return nullptr;
  }
}
u32 ChoiceTextCount(u32 m) { return m == 5 ? 3u : 2u; }

GamePad* PadOf(PadSaveCode* c) {
  // The mask keeps the port within 0 to 7 before it indexes the pads. A missing controller or pad
  // makes `Pressed` answer false.
  auto* pads = GuestPointer<GamePadController>(qr::guest::GamePadController());
  return pads != nullptr
             ? GuestPointer<GamePad>(GuestAddress(pads->pads[static_cast<u32>(c->port) & 7u]))
             : nullptr;
}
bool Pressed(PadSaveCode* c, u32 action) {
  GamePad* pad = PadOf(c);
  return pad != nullptr && ButtonBindings::Has(&c->bindings, pad, action, true) != 0;
}

// The renderer holds one current style, so this is called before each text that needs another size
// or colour.
void TextStyle(Renderer* r, u32 font, f32 scale, u32 colour) {
  GetColor(&r->colour, colour);
  r->font = font;
  r->text_scale_x = scale;
  r->text_scale_y = scale;
  r->text_flags = kTextStyle;
}

MenuPage* ActivateSaveCodeItem(LinkItem* item, u32, MenuPage*) {
  HandSaveAnswer(reinterpret_cast<SaveCodeItem*>(item));
  return nullptr;
}
// Retail 0x002A7FF8.
void SaveCodeItem_Destroy(LinkItem* item, u32 flags) { LinkItem::Destroy(item, flags); }

// The rows each choice kind shows, selected in order; -2 is the cancel row 2, shown only with the
// flag.
constexpr s8 kChoiceOrder[14][3] = {
    {1, 4, -1}, {1, 4, -1}, {-2, 3, 5}, {-2, 5, -1}, {0, -2, 5}, {6, 7, -1}, {-2, 5, -1},
    {-2, 5, -1}, {6, 7, -1}, {6, 7, -1}, {4, 5, -1}, {4, -2, 5}, {4, 5, -1}, {5, -1, -1},
};

}  // namespace

void SaveChoicesPage::Destroy(SaveChoicesPage* page, u32 flags) {
  MenuPage::Destroy(&page->base, flags);
}

// Clears the message and starts the device on the question, answering with the device's result.
// Type 0 and the quiet check run without touching the screen; the other types get a progress text.
u32 SaveManager::Ask(SaveManager* m, u32 kind, u32 argument) {
  SetMessage(&m->code, 0);
  const u32 type = SaveCodeType(&m->code);
  if (type != save_dialogue::kQuietCheck && type != 0) {
    // Types above `kLoad` get their text written but do not switch screens.
    if (type <= save_dialogue::kLoad) SwitchScreen(m, m->progress_layout);
    ShowText(m, qr::guest::SaveKindTexts(), qr::guest::kSaveKindTextsSize / 4, kind,
             &m->progress_text, m->labels[0]);
  }
  return SaveDevice::Ask(SaveCodeDevice(&m->code), kind, argument);
}
QR_RETAIL_PORT(0x0029FE18, SaveManager::Ask);

// Shows the question for one message. The text and rows need the choices page, but the message is
// recorded and the screen switched even without it.
u32 SaveManager::ShowChoices(SaveManager* m, u32 message) {
  SetMessage(&m->code, message);
  if (auto* page = GuestPointer<SaveChoicesPage>(m->choices_page)) {
    ShowText(m, qr::guest::SaveMessageTexts(), qr::guest::kSaveMessageTextsSize / 4, message,
             &m->choices_text, m->labels[1]);
    // Packs the messages into consecutive rows of `kChoiceOrder`: 1 to 10 become 0 to 9 and 13 to
    // 15 become 10 to 12. Message 14 gives 11, the order {4, -2, 5}. Messages 11 and 12 belong to
    // `ShowSlots` and, like any other value, give -1, which hides every row.
    const s32 kind = message >= 1 && message <= 10 ? static_cast<s32>(message) - 1
                     : message >= 13 && message <= 15 ? static_cast<s32>(message) - 3 : -1;
    SaveChoicesPage::ShowItems(page, kind, SaveCodeType(&m->code) == save_dialogue::kNewGame);
  }
  SwitchScreen(m, m->choices_layout);
  return message;
}
QR_RETAIL_PORT(0x0029FF50, SaveManager::ShowChoices);

// The counterpart of `ShowChoices` for picking a slot. Message 11 selects mode 1, where every slot
// can be chosen, and message 12 mode 0, where only slots holding a save can; any other message
// hides both extra rows.
u32 SaveManager::ShowSlots(SaveManager* m, u32 message) {
  SetMessage(&m->code, message);
  if (auto* page = GuestPointer<SaveSlotsPage>(m->slots_page)) {
    ShowText(m, qr::guest::SaveMessageTexts(), qr::guest::kSaveMessageTextsSize / 4, message,
             &m->slots_text, m->labels[2]);
    SaveCodePage_ShowSlotItems(page,
                               message == 11   ? 1
                               : message == 12 ? 0
                                               : -1,
                               SaveCodeType(&m->code) == save_dialogue::kNewGame);
  }
  SwitchScreen(m, m->slots_layout);
  return message;
}
QR_RETAIL_PORT(0x002A00E8, SaveManager::ShowSlots);

void SaveChoicesPage::ShowItems(SaveChoicesPage* page, s32 kind, u32 flag) {
  // A kind outside the table leaves no order, so every row is hidden and none is selected.
  const s8* order = kind >= 0 && kind < 14 ? kChoiceOrder[kind] : nullptr;
  for (u32 id = 0; id < kChoiceRows; ++id) {
    bool shown = false;
    for (u32 i = 0; order != nullptr && i < 3; ++i) {
      // -1 only fills up the table, as no row id equals it. -2 stands for row 2 and counts only
      // when the flag is set.
      shown = shown || order[i] == static_cast<s8>(id) || (order[i] == -2 && id == 2 && flag != 0);
    }
    MenuItem* row = MenuPage::Find(&page->base, id);
    // The mask is written for hidden rows too, so nothing remains of the previous question.
    if (row != nullptr) row->visible = shown ? kAllSlots : 0;
  }
  // The rows are selected one after the other, so the last call decides. Kind 2 with the flag
  // selects rows 2, 3 and 5 and ends on 5; without it row 2 is passed over.
  for (u32 i = 0; order != nullptr && i < 3; ++i) {
    if (order[i] >= 0) MenuPage::Select(&page->base, 0, static_cast<u32>(order[i]));
    if (order[i] == -2 && flag != 0) MenuPage::Select(&page->base, 0, 2);
  }
}
QR_RETAIL_PORT(0x002A2460, SaveChoicesPage::ShowItems);

// Sets up the slot page for one question: mode 0 enables the slots that hold a save, mode 1
// enables all of them, and any other mode leaves their state alone.
void SaveCodePage_ShowSlotItems(SaveSlotsPage* page, s32 mode, u32 flag) {
  SaveCode* c = GuestPointer<SaveCode>(page->dialogue);
  const u32 n = c != nullptr ? SlotCount(c) : 0;
  // Bounded by the rows present as well as by the device's slot count. Row u is taken by position,
  // which relies on the slot rows having been added first.
  for (u32 u = 0; u < n && static_cast<s32>(u) < page->base.count; ++u) {
    MenuItem* row = MenuPage::Item(&page->base, static_cast<s32>(u));
    if (mode == 0) row->enabled = SaveSlotHoldsSave(c, u) != 0 ? kAllSlots : 0;
    if (mode == 1) row->enabled = kAllSlots;
  }
  // These two are found by id, since their position depends on the number of slots. The cancel row
  // shows only in mode 1 with the flag set.
  MenuItem* cancel = MenuPage::Find(&page->base, 0);
  MenuItem* second = MenuPage::Find(&page->base, 1);
  if (cancel != nullptr) cancel->visible = mode == 1 && flag != 0 ? kAllSlots : 0;
  if (second != nullptr) second->visible = mode == 0 || mode == 1 ? kAllSlots : 0;
  if (mode == 0 || mode == 1) MenuPage::SetFirstItem(&page->base, 1);
}
QR_RETAIL_PORT(0x002A20A8, SaveCodePage_ShowSlotItems);

// Builds a link row, then stores its own three words in bytes 20 to 31 of the 32 its callers
// allocate. The order matters: the words and the method table go in after the base constructor,
// and the text is taken last, once the words it is handed are filled.
LinkItem* ConstructSaveCodeItem(LinkItem* item, u32 index, u32 id, u32 kind, u32 dialogue) {
  LinkItem::ConstructNamed(item, GuestPointer<const char>(qr::guest::kSaveCodePageTitle), id,
                           nullptr, 1);
  u32* words = reinterpret_cast<u32*>(item);
  words[5] = dialogue;
  words[6] = kind;
  words[7] = index;
  item->base.table = qr::guest::kSaveCodeItemMethods;
  TakeSaveMessageText(words);
  return item;
}
QR_RETAIL_PORT(0x002A81B8, ConstructSaveCodeItem);

// Polls the pad once. Returns 1 while the player is still choosing and 0 once a choice is made,
// with the choice left in `cursor`. With no choices it returns 1 without reading the pad.
u32 PadSaveCode::Choose(PadSaveCode* c) {
  const u32 count = c->choices;
  if (count == 0) return 1;
  const bool load = SaveCodeType(&c->code) == save_dialogue::kLoad;
  const bool down = Pressed(c, 0);
  // Action 0 is tested first, so it wins when both directions are pressed together.
  if (down || Pressed(c, 1)) {
    // A load skips the slots without a save; the last choice is always there.
    for (u32 step = 0; step < count; ++step) {
      // Wraps at both ends: with 5 choices, down from 4 gives 0 and up from 0 gives 4.
      c->cursor = static_cast<u16>(down ? (c->cursor + 1u >= count ? 0u : c->cursor + 1u)
                                        : (c->cursor == 0 ? count - 1u : c->cursor - 1u));
      // With 5 choices on a load and saves only in slots 0 and 3, down from 0 passes 1 and 2 and
      // stops at 3. The loop takes at most `count` steps, so it ends even when no slot holds a
      // save.
      if (!load || c->cursor + 1u == count || SaveSlotHoldsSave(&c->code, c->cursor) != 0) break;
    }
  }
  if (Pressed(c, 2)) return 0;
  // Action 3 picks the last choice wherever the cursor was, while action 2 confirms the one under
  // it.
  if (Pressed(c, 3)) {
    c->cursor = static_cast<u16>(count - 1u);
    return 0;
  }
  return 1;
}
QR_RETAIL_PORT(0x0029F6D0, PadSaveCode::Choose);

// Turns the cursor into an answer according to the message; the row order here has to match the
// texts that `ChoiceTexts` gives for the same message. A cursor beyond the listed rows leaves the
// word unchanged in the groups that test single rows.
void PadSaveCode::Answer(PadSaveCode* c, u32 m) {
  if (m < 1 || m > 15) return;
  const u32 k = c->cursor;
  SaveCode* code = &c->code;
  switch (m) {
    // Here the first row cancels and the second gives the first answer, the other way round from a
    // plain first and second.
    case 1: case 2:
      if (k == 0) ::Answer(code, save_answer::kCancel, 0);
      if (k == 1) ::Answer(code, save_answer::kFirst, 0);
      return;
    case 3: case 6: case 9: case 10:
      if (k == 0) ::Answer(code, save_answer::kFirst, 0);
      if (k == 1) ::Answer(code, save_answer::kSecond, 0);
      return;
    case 5:
      if (k == 0) ::Answer(code, save_answer::kFirst, 0);
      if (k == 1) ::Answer(code, save_answer::kCancel, 0);
      if (k == 2) ::Answer(code, save_answer::kSecond, 0);
      return;
    // The rows are slots, with one extra at the end. With 5 choices, cursor 2 answers first with
    // slot 2, and cursor 4 gives the second answer.
    case 11: case 12:
      if (k + 1u == c->choices) {
        ::Answer(code, save_answer::kSecond, 0);
      } else {
        ::Answer(code, save_answer::kFirst, k);
      }
      return;
    default:
      ::Answer(code, save_answer::kSecond, 0);
      return;
  }
}
QR_RETAIL_PORT(0x0029F888, PadSaveCode::Answer);

// Queues the progress text for one kind of operation. It draws nothing for dialogue types outside
// those tested, for kinds outside 1 to 9 or without a renderer; the range check also protects the
// table read below.
void PadSaveCode::DrawMessage(PadSaveCode* c, u32 kind, u32 renderer) {
  const u32 type = SaveCodeType(&c->code);
  const bool shows = type == save_dialogue::kStartUpCheck ||
                     (type >= save_dialogue::kNewGame && type <= save_dialogue::kLoad);
  auto* r = GuestPointer<Renderer>(renderer);
  if (!shows || kind < 1 || kind > 9 || r == nullptr) return;
  GameString text{};
  SaveCode::MessageText(&c->code, qr::guest::SaveKindTexts()[kind], &text);
  if (text.length > 0) {
    TextStyle(r, c->font, 0.75f, kSelectedColour);
    QueueText(r, TextOf(&text), 0.5f, 0.4f);
  }
  StringDelete(&text);
}
QR_RETAIL_PORT(0x0029F9E8, PadSaveCode::DrawMessage);

// Queues the message and under it one line per choice, the cursor's line in the selected colour.
// One string is reused for all the texts and released once at the end.
void PadSaveCode::DrawChoices(PadSaveCode* c, u32 m, u32 renderer) {
  auto* r = GuestPointer<Renderer>(renderer);
  if (r == nullptr) return;
  TextStyle(r, c->font, 0.75f, kSelectedColour);
  GameString text{};
  if (m >= 1 && m <= 15) {
    SaveCode::MessageText(&c->code, qr::guest::SaveMessageTexts()[m], &text);
    if (text.length > 0) QueueText(r, TextOf(&text), 0.5f, 0.4f);
  }
  const u32* table = ChoiceTexts(m);
  for (u32 e = 0; e < c->choices; ++e) {
    TextStyle(r, c->font, 0.5f, e == c->cursor ? kSelectedColour : kChoiceColour);
    // Three sources of text: the message's own table, or, for a slot list, the closing choice on
    // the last line and otherwise the slot's title or the empty-slot text. The last line is tested
    // before the slots because it has no slot behind it.
    if (table != nullptr) {
      SaveCode::MessageText(&c->code, e < ChoiceTextCount(m) ? table[e] : 0xFFFFFFFFu, &text);
    } else if (e + 1u == c->choices) {
      SaveCode::MessageText(&c->code, kLastChoiceText, &text);
    } else if (SaveSlotHoldsSave(&c->code, e) == 0) {
      SaveCode::MessageText(&c->code, kEmptySlotText, &text);
    } else {
      // The slot's summary writes its own title.
      FolderFile* folder = GuestPointer<FolderFile>(SaveCodeDevice(&c->code)->folder);
      const u32 summary = GuestPointer<u32>(folder->summaries)[e];
      CallClassTableAt(GuestPointer<FolderSummary>(summary), offsetof(FolderSummary, table),
                       folder_summary_slot::kWriteTitle, &text);
    }
    // Each line is 0.05 below the one before, so choice 3 is at 0.7 + 0.15 = 0.85.
    QueueText(r, text.text != 0 ? TextOf(&text) : "", 0.5f, 0.7f + 0.05f * static_cast<f32>(e));
  }
  StringDelete(&text);
}
QR_RETAIL_PORT(0x0029FAE8, PadSaveCode::DrawChoices);

namespace {
// Only activation and destruction are the row's own; entering, leaving and the frame step come
// from MenuItem, and the value slots from the link row.
const ClassTableSlot kSaveCodeItemSlots[] = {
    QR_ITEM_SLOT(item_slot::kActivate, ActivateSaveCodeItem),
    QR_ITEM_SLOT(item_slot::kDestroy, SaveCodeItem_Destroy),
    QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered),
    QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left),
    QR_ITEM_SLOT(item_slot::kFrame, MenuItem::Frame),
    QR_LINK_VALUE_SLOTS,
};
// The page needs no frame or back handling of its own, since `ShowItems` changes only the rows'
// state and the selection.
const ClassTableSlot kSaveChoicesPageSlots[] = {
    QR_SLOT_METHOD(page_slot::kEntered, 0, &MenuPage::Entered),
    QR_SLOT_METHOD(page_slot::kFrame, 0, &MenuPage::Frame),
    QR_SLOT_METHOD(page_slot::kLeft, 0, &MenuPage::Left),
    QR_SLOT_METHOD(page_slot::kDestroy, 0, &SaveChoicesPage::Destroy),
    QR_SLOT_METHOD(page_slot::kBack, 0, &MenuPage::Back),
    QR_SLOT_METHOD(page_slot::kBeginFrame, 0, &MenuPage::BeginFrame),
    QR_SLOT_METHOD(page_slot::kEndFrame, 0, &MenuPage::EndFrame),
};
}  // namespace
QR_RETAIL_PORT(0x002A7FF8, SaveCodeItem_Destroy);
QR_RETAIL_PORT(0x002A7930, SaveChoicesPage::Destroy);
QR_CLASS_TABLE(SaveCodeItem, qr::guest::kSaveCodeItemMethods, kSaveCodeItemSlots);
QR_CLASS_TABLE(SaveChoicesPage, qr::guest::kSaveChoicesPageMethods, kSaveChoicesPageSlots);
