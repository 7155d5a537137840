// The memory-card screens' side of the save dialogues: the save manager's requests, messages and
// slot choices as the memory-card pages show them (a choices page of eight rows shown per message,
// a slot page of one row per save slot), the rows that hand the player's answer to the dialogue,
// and the pad form's navigation, answer and text. Message-text indices from the data image are
// looked up through the bounded message table (an index past it gives an empty text).
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/frontend/menu_page.h"
#include "game/platform/module.h"

struct MenuWidget;
struct SaveManager;
struct PadSaveCode;
struct LinkItem;

struct SaveChoicesPage {
  MenuPage base;
  u32 dialogue;
};
static_assert(sizeof(SaveChoicesPage) == 84);

struct SaveSlotsPage {
  MenuPage base;
  u32 dialogue;
  u32 count;         // slot rows
  u32 slot_widgets;  // array of `count` SaveSlotWidget addresses
  u32 rings;         // array of `count` RingWidget addresses
};
static_assert(sizeof(SaveSlotsPage) == 96);

// The manager's request of device kind `kind`: the progress screen with the kind's text, then the
// device's request; answers the device's. Also known as `SaveManager::Ask`.
u32 SaveManagerAsk(SaveManager* m, u32 kind, u32 argument);
// Puts message `message` up on the choices page; answers the message shown.
// Also known as `SaveManager::ShowChoices`.
u32 SaveManagerShowChoices(SaveManager* m, u32 message);
// Puts the slot choice (11 save, 12 load) up on the slot page; answers the message shown.
// Also known as `SaveManager::ShowSlots`.
u32 SaveManagerShowSlots(SaveManager* m, u32 message);
// Moves the pad form's cursor: false once the player accepted or cancelled.
// Also known as `PadSaveCode::Choose`.
u32 PadSaveCodeChoose(PadSaveCode* c);
// Writes the answer for the cursor. Also known as `PadSaveCode::Answer`.
void PadSaveCodeAnswer(PadSaveCode* c, u32 message);
// Also known as `PadSaveCode::DrawMessage`.
void PadSaveCodeDrawMessage(PadSaveCode* c, u32 kind, u32 renderer);
// Also known as `PadSaveCode::DrawChoices`.
void PadSaveCodeDrawChoices(PadSaveCode* c, u32 message, u32 renderer);

// Shows the choices page's rows of choice kind `kind` (the message's; -1 none), the cancel row too
// with `flag` where the kind offers it, and selects them in order. Also known as
// `SaveChoicesPage::ShowItems`.
void ShowSaveChoiceItems(SaveChoicesPage* page, s32 kind, u32 flag);
// Mode 0 (load): only slots holding a save can be chosen; 1 (save): every slot, the cancel row
// with `flag`; -1: the two other rows hidden. Also known as `SaveCodePage::ShowSlotItems`.
void ShowSaveSlotItems(SaveSlotsPage* page, s32 mode, u32 flag);
// A row that answers `kind` (0 first choice with its id as the slot, 1 second, 2 cancel) to the
// dialogue, labelled with message text `index`. Also known as `ConstructSaveCodeItem`.
LinkItem* ConstructSaveCodeItem(LinkItem* item, u32 index, u32 id, u32 kind, u32 dialogue);
// The pages. Also known as `SaveChoicesPageConstruct` and `SaveSlotsPageConstruct`.
SaveChoicesPage* ConstructSaveChoicesPage(SaveChoicesPage* page, SaveManager* dialogue);
SaveSlotsPage* ConstructSaveSlotsPage(SaveSlotsPage* page, SaveManager* dialogue, MenuWidget* widget);
void DestroySaveSlotsPage(SaveSlotsPage* page, u32 flags);
