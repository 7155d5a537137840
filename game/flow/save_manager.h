// The save manager: the one object through which the running game talks to the memory card. It
// owns the files of a save (the icon description, the icon copied from the disc, the header file
// and the four slot files), the save device that moves their bytes, and the dialogue state with
// which the game asks the player about the card. One lives for the whole run (guest 0x309AC4
// holds it, 0 before the game controller's start-up makes it). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/flow/save_device.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"

inline constexpr u32 kSaveSlots = 4;

struct SaveManager {
  SaveCode code;        // its device is `device` below
  u32 hud;              // the HUD (game controller + 1,504)
  s32 hidden_layout;    // the HUD layout hidden when a screen of the manager comes up; -1 none
  s32 progress_layout;
  s32 choices_layout;
  s32 slots_layout;
  GameString progress_text;
  GameString choices_text;
  GameString slots_text;
  u32 labels[3];        // the labels showing the three texts
  u32 choices_page;
  u32 slots_page;
  IconSysFile icon_sys;
  IconFiles icon_files;
  FolderFile folder;
  u8 folder_room[28];
  SaveDevice device;
  u32 banks;            // heap array of the four BankFile addresses
  u8 unused[60];

  // The manager's request of device kind `kind`: the progress screen with the kind's text, then the
  // device's request; answers the device's (retail 0x0029FE18).
  static u32 Ask(SaveManager* m, u32 kind, u32 argument);

  // Puts message `message` up on the choices page; answers the message shown (retail 0x0029FF50).
  static u32 ShowChoices(SaveManager* m, u32 message);

  // Puts the slot choice (11 save, 12 load) up on the slot page; answers the message shown
  // (retail 0x002A00E8).
  static u32 ShowSlots(SaveManager* m, u32 message);

  // `controller` is the game controller whose save record the
  // slot files hold (retail 0x00169028).
  static SaveManager* Construct(SaveManager* m, u8* controller);

  // Retail 0x00169238.
  static void Destroy(SaveManager* m, u32 flags);

  // Slot 10 of the manager's class table (after Draw): does nothing (retail 0x00179E18).
  static void Nothing10(SaveManager* m);

  // Retail 0x002A7950.
  static void DestroyScreens(SaveManager* m, u32 flags);

  // The screens draw themselves (retail 0x002A7A90).
  static void Draw(SaveManager* m, u32 renderer);
};
static_assert(offsetof(SaveManager, hud) == 28 && offsetof(SaveManager, progress_text) == 48);
static_assert(offsetof(SaveManager, labels) == 84 && offsetof(SaveManager, icon_sys) == 104);
static_assert(offsetof(SaveManager, icon_files) == 1124 && offsetof(SaveManager, folder) == 1136);
static_assert(offsetof(SaveManager, device) == 1216 && offsetof(SaveManager, banks) == 1408);
static_assert(sizeof(SaveManager) == 1472);

// The screens' part of a manager on its own.
SaveManager* ConstructSaveCode(SaveManager* m, const char* name, u32 hud, SaveDevice* device);
// The manager of the run, or none.
SaveManager* TheSaveManager();

// A file of the disc kept as it is (a file the disc does not have is an empty one).
SaveFile* ConstructCopiedFile(SaveFile* f, const char* disc_path, const char* name);
// The icon description with its colours, lights, title and icon names.
IconSysFile* ConstructIconSys(IconSysFile* f, const char* name, const char* title,
                              const char* icon);
// The magic, zero words and the zero tail of an image of its own.
void InitIconSys(u8* image);

// A text item whose text is memory-card message index `index` (its +28).
// Also known as `func_002A8230`.
void TakeSaveMessageText(u32* item);
