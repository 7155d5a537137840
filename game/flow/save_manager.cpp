/*
 * Builds and tears down the object that holds a save's files, its card device and its dialogue
 * state, with helpers for the copied disc file and the icon image. Construct goes in dependency
 * order: the icon files and the header file come before the device that takes their addresses, and
 * the slot files come last, because each is entered in arrays set up by the earlier steps. Destroy
 * reaches the slot files through the manager's own array.
 */
#include "game/flow/save_manager.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_messages.h"
#include "game/frontend/memory_card_pages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/load_failures.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

namespace {

// Offset of the HUD in the game controller.
constexpr u32 kHudOffset = 1504;

const char* RetailText(u32 address) { return GuestPointer<const char>(address); }

// The screens' part of the record: nothing shown, no layout hidden yet.
void ClearScreens(SaveManager* m) {
  // Zeroes the 68 bytes from offset 36 up to `icon_sys` at 104, so a field added between them is
  // cleared too. The three strings are overwritten without being freed: call this on a new object
  // only.
  memset(&m->progress_layout, 0,
         offsetof(SaveManager, icon_sys) - offsetof(SaveManager, progress_layout));
  m->hidden_layout = -1;
}

void DeleteScreenTexts(SaveManager* m) {
  StringDelete(&m->slots_text);
  StringDelete(&m->choices_text);
  StringDelete(&m->progress_text);
}

u32 Colour(u32 id) { return qr::guest::Colors()[id]; }

const ClassTableSlot kSaveManagerSlots[] = {
    QR_SLOT_METHOD(save_code_slot::kAsk, 0, &SaveManager::Ask),
    QR_SLOT_METHOD(save_code_slot::kShowChoices, 0, &SaveManager::ShowChoices),
    QR_SLOT_METHOD(save_code_slot::kShowSlots, 0, &SaveManager::ShowSlots),
    QR_SLOT_METHOD(save_code_slot::kOperationDone, 0, &SaveCode::OperationDone),
    QR_SLOT_METHOD(save_code_slot::kWaiting, 0, &SaveCode::Waiting),
    QR_SLOT_METHOD(save_code_slot::kFinish, 0, &SaveCode::Finish),
    QR_SLOT_METHOD(save_code_slot::kFrame, 0, &SaveCode::Frame),
    QR_SLOT_METHOD(save_code_slot::kDraw, 0, &SaveManager::Draw),
    QR_SLOT_METHOD(save_code_slot::kNothing10, 0, &SaveManager::Nothing10),
};

}  // namespace

QR_CLASS_TABLE(SaveManager, qr::guest::kSaveManagerMethods, kSaveManagerSlots);

SaveManager* ConstructSaveCode(SaveManager* m, const char* name, u32 hud, SaveDevice* device) {
  SaveCode::Construct(&m->code, name, device);
  m->hud = hud;
  ClearScreens(m);
  m->code.table = qr::guest::kSaveCodeScreensMethods;
  return m;
}

void SaveManager::DestroyScreens(SaveManager* m, u32 flags) {
  DeleteScreenTexts(m);
  DestroySaveCode(&m->code, flags);
}

void SaveManager::Draw(SaveManager*, u32) {}

void SaveManager::Nothing10(SaveManager*) {}

SaveManager* TheSaveManager() { return GuestPointer<SaveManager>(qr::guest::SaveManager()); }

SaveFile* ConstructCopiedFile(SaveFile* f, const char* disc_path, const char* name) {
  SaveFile::Construct(f, name);
  f->table = qr::guest::kCopiedFileMethods;
  BinaryReader* r = QR_NEW(BinaryReader, "ConstructCopiedFile");
  // With no heap for the reader the file stays without a stream and with size 0, and no failure is
  // reported here.
  if (r == nullptr) return f;
  MemoryStream_ConstructFromFile(r, disc_path, 1);
  f->stream = GuestAddress(r);
  f->size = static_cast<s32>(StreamGetBlockSize(AsStream(r)));
  // The reader holds the file and one more byte: a file of no bytes is one no save can copy.
  if (f->size <= 1) {
    ReportLoadFailure(nullptr, disc_path != nullptr ? disc_path : "",
                      "the file is empty or not on the disc; saves are written without it",
                      LoadFailure::kNone);
  }
  return f;
}

// Bytes 6-7 and 12-451 are left as they were, for the setters to fill; the cleared tail starts
// where the delete icon's name ends (388 + 64 = 452).
void InitIconSys(u8* image) {
  memcpy(image, GuestPointer<void>(qr::guest::kIconSysMagic), 4);
  memset(image + 4, 0, 2);
  memset(image + 8, 0, 4);
  memset(image + 452, 0, kIconSysBytes - 452);
}

IconSysFile* ConstructIconSys(IconSysFile* f, const char* name, const char* title,
                              const char* icon) {
  ConstructIconSysFile(f, name);
  InitIconSys(f->image);
  const s32 transparency = 127;
  memcpy(f->image + icon_sys::kTransparency, &transparency, 4);
  const u32 corners[4] = {9, 14, 12, 13};
  for (u32 k = 0; k < 4; ++k) IconSysFile::SetBackground(f, k, Colour(corners[k]));
  // One light along each axis, with the fourth float 1; light k takes colour 9 + k, so the three
  // use colours 9, 10 and 11.
  const f32 directions[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (u32 k = 0; k < 3; ++k) {
    SetIconLightDirection(f, k, directions[k]);
    IconSysFile::SetLightColour(f, k, Colour(9 + k));
  }
  IconSysFile::SetAmbient(f, Colour(19));
  IconSysFile::SetTitle(f, title);
  IconSysFile::SetViewIcon(f, icon);
  IconSysFile::SetCopyIcon(f, icon);
  IconSysFile::SetDeleteIcon(f, icon);
  return f;
}

SaveManager* SaveManager::Construct(SaveManager* m, u8* controller) {
  // The device is not built until further down, so at this point its address can only be kept, not
  // used.
  SaveCode::Construct(&m->code, RetailText(qr::guest::kSaveManagerName), &m->device);
  m->hud = GuestAddress(controller) + kHudOffset;
  ClearScreens(m);
  m->code.table = qr::guest::kSaveManagerMethods;
  ConstructIconSys(&m->icon_sys, RetailText(qr::guest::kSaveIconSysName),
                   RetailText(qr::guest::kSaveIconTitle), RetailText(qr::guest::kSaveIconName));
  ConstructIconFiles(&m->icon_files, 3, GuestAddress(&m->icon_sys));
  u32* summaries = ZeroFilled(
      static_cast<u32*>(QR_ALLOCATE2(kSaveSlots * 4, "SaveManager::Construct")), kSaveSlots * 4);
  // A refused array gives a count of 0, so no walk over the summaries follows the null address.
  // Entries start at zero and are filled as the slot files are built below.
  ConstructFolderFile(
      &m->folder, RetailText(qr::guest::kSaveFolderFileName), qr::guest::kSaveFileBuffer,
      summaries != nullptr ? static_cast<s32>(kSaveSlots) : 0, GuestAddress(summaries));
  memset(m->folder_room, 0, sizeof m->folder_room);
  SaveDevice::Construct(&m->device, kSaveSlots, &m->icon_files, &m->folder,
                        RetailText(qr::guest::kSaveFolderName));
  SaveFile* icon = QR_NEW(SaveFile, "SaveManager::Construct");
  if (icon != nullptr) {
    // Added even when the disc file turned out empty or absent; only a refused allocation leaves
    // the icon out.
    ConstructCopiedFile(icon, RetailText(qr::guest::kSaveIconDiscFile),
                        RetailText(qr::guest::kSaveIconName));
    AddIconFile(&m->icon_files, icon);
  }
  u32* banks = ZeroFilled(static_cast<u32*>(QR_ALLOCATE2(kSaveSlots * 4, "SaveManager::Construct")),
                          kSaveSlots * 4);
  m->banks = GuestAddress(banks);
  u32* device_banks = GuestPointer<u32>(m->device.banks);
  // Without the manager's array no slot file is built at all. One refused BankFile leaves zeros at
  // its index in `banks` and `summaries`, and the later slots are still tried, so users of the
  // arrays must accept gaps.
  for (u32 i = 0; i < kSaveSlots && banks != nullptr; ++i) {
    BankFile* bank = QR_NEW(BankFile, "SaveManager::Construct");
    if (bank == nullptr) continue;
    GameString name = {0, 0, 0};
    BankFileName(&name, i);
    // All four slot files and the header file are given the same buffer, so only one of them can
    // have its bytes in it at a time.
    ConstructBankFile(bank, TextOf(&name), qr::guest::kSaveFileBuffer, GuestAddress(controller));
    StringDelete(&name);
    banks[i] = GuestAddress(bank);
    if (device_banks != nullptr) device_banks[i] = GuestAddress(bank);
    if (summaries != nullptr) summaries[i] = GuestAddress(&bank->summary);
  }
  return m;
}

void SaveManager::Destroy(SaveManager* m, u32 flags) {
  m->code.table = qr::guest::kSaveManagerMethods;
  if (m->banks != 0) {
    u32* banks = GuestPointer<u32>(m->banks);
    for (u32 i = 0; i < kSaveSlots; ++i) {
      if (banks[i] != 0) {
        // Slot files are separate heap objects and get free flags 3; the members embedded in the
        // manager get 0 below, since their memory goes with the manager's.
        CallClassTableAt(GuestPointer<void>(banks[i]), SaveFile::kTableWord,
                         save_file_slot::kDestroy, 3u);
      }
    }
    MemoryDeallocate2_(banks);
    m->banks = 0;
  }
  SaveDevice::Destroy(&m->device, 0);
  DestroyFolderFile(&m->folder, 0);
  DestroyIconFiles(&m->icon_files, 0);
  StringDelete(&m->icon_sys.title);
  DestroySaveFile(&m->icon_sys.file, 0);
  DeleteScreenTexts(m);
  // Last, because the caller's flags may free the memory that holds all the members above.
  DestroySaveCode(&m->code, flags);
}

// Besides the text address this clears bits 12-23 of the item's second word and keeps the rest:
// 0x12ABC345 becomes 0x12000345.
void TakeSaveMessageText(u32* item) {
  item[0] = GuestAddress(SaveMessage(item[7]));
  item[1] &= ~0x00FFF000u;
}

QR_RETAIL_PORT(0x00169028, SaveManager::Construct);
QR_RETAIL_PORT(0x00169238, SaveManager::Destroy);
QR_RETAIL_PORT(0x002A79D0, ConstructSaveCode);
QR_RETAIL_PORT(0x002A7950, SaveManager::DestroyScreens);
QR_RETAIL_PORT(0x002A7A90, SaveManager::Draw);
QR_RETAIL_PORT(0x00179E18, SaveManager::Nothing10);
QR_RETAIL_PORT(0x002A7B28, ConstructCopiedFile);
QR_RETAIL_PORT(0x002A2A78, ConstructIconSys);
QR_RETAIL_PORT(0x002A9840, InitIconSys);
QR_RETAIL_PORT(0x002A8230, TakeSaveMessageText);
