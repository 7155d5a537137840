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

  // Shows the rows of choice kind `kind` (the message's; -1 none), the cancel row too with `flag`
  // where the kind offers it, and selects them in order (retail 0x002A2460).
  static void ShowItems(SaveChoicesPage* page, s32 kind, u32 flag);
  // Retail 0x002A7930.
  static void Destroy(SaveChoicesPage* page, u32 flags);
};
static_assert(sizeof(SaveChoicesPage) == 84);

struct SaveSlotsPage {
  MenuPage base;
  u32 dialogue;
  u32 count;         // slot rows
  u32 slot_widgets;  // array of `count` SaveSlotWidget addresses
  u32 rings;         // array of `count` RingWidget addresses

  // Retail 0x00167008.
  static void Destroy(SaveSlotsPage* page, u32 flags);
};
static_assert(sizeof(SaveSlotsPage) == 96);

// Mode 0 (load): only slots holding a save can be chosen; 1 (save): every slot, the cancel row
// with `flag`; -1: the two other rows hidden. Also known as `SaveCodePage::ShowSlotItems`.
void SaveCodePage_ShowSlotItems(SaveSlotsPage* page, s32 mode, u32 flag);
// A row that answers `kind` (0 first choice with its id as the slot, 1 second, 2 cancel) to the
// dialogue, labelled with message text `index`.
LinkItem* ConstructSaveCodeItem(LinkItem* item, u32 index, u32 id, u32 kind, u32 dialogue);
// The pages.
SaveChoicesPage* SaveChoicesPageConstruct(SaveChoicesPage* page, SaveManager* dialogue);
SaveSlotsPage* SaveSlotsPageConstruct(SaveSlotsPage* page, SaveManager* dialogue,
                                      MenuWidget* widget);
