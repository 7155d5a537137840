/*
 * Builds a save manager over a controller block filled by hand and drives save dialogues and
 * devices frame by frame. The texts and the controller are in place before the manager is
 * constructed, and pad dialogues are then built over that manager's device. The stepping functions
 * share one order: host boundary, clock moved on by its step, then one call into the dialogue or
 * device.
 */
#include "game/testkit/saves/save_kit.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_messages.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace qt {
namespace {

constexpr u32 kGameControllerBytes = 20800;

// Copies the terminator as well. The length is not compared with the room at the address, so a new
// text has to fit there.
void PutAt(u32 address, const char* text) {
  memcpy(GuestPointer<void>(address), text, strlen(text) + 1);
}

}  // namespace

SaveManager* NewKitSaveManager() {
  PutAt(qr::guest::kSaveManagerName, "Kit");
  PutAt(qr::guest::kSaveIconTitle, "Zorbi~Saves");
  PutAt(qr::guest::kSaveIconName, "icon.ico");
  PutAt(qr::guest::kSaveFolderFileName, "head.dat");
  PutAt(qr::guest::kSaveIconDiscFile, "ICON.ICO");
  PutAt(qr::guest::kSaveIconSysName, "icon.sys");
  PutAt(qr::guest::kSaveFolderName, kKitSaveFolder);
  PutAt(qr::guest::kBankFileNameStart, "bank");
  PutAt(qr::guest::kBankFileNameEnd, ".dat");
  // Four bare bytes without a terminator, unlike the texts above.
  memcpy(GuestPointer<void>(qr::guest::kIconSysMagic), "PS2D", 4);
  u8* controller = static_cast<u8*>(MemoryAllocate(kGameControllerBytes));
  memset(controller, 0, kGameControllerBytes);
  SaveController* record = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  record->progress_buffer = GuestAddress(MemoryAllocate(kProgressBufferBytes));
  memset(GuestPointer<void>(record->progress_buffer), 0, kProgressBufferBytes);
  // The progress record lies inside the controller block, while the progress buffer is a block of
  // its own.
  record->progress = GuestAddress(controller + 1280);
  SaveManager* m = static_cast<SaveManager*>(MemoryAllocate(sizeof(SaveManager)));
  SaveManager::Construct(m, controller);
  qr::guest::SaveManager() = GuestAddress(m);
  return m;
}

u8* KitSaveController(SaveManager* m) {
  // Goes through entry 0 of the manager's bank array, so the manager needs at least one bank.
  return GuestPointer<u8>(GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[0])->controller);
}

u32 SaveFrame(SaveCode* c, KitClock* clock) {
  HostBoundaries(1);
  clock->clock.time += clock->step;
  return CallClassTableAt(c, SaveCode::kTableWord, save_code_slot::kFrame, &clock->clock);
}

u32 SaveFramesUntilSettled(SaveCode* c, KitClock* clock, u32 most) {
  // Counting from 1 makes i the frames run: settling on the first frame answers 1. Settling on the
  // last frame and running out both answer `most`, so a test must look at the dialogue to tell
  // them apart.
  for (u32 i = 1; i <= most; ++i) {
    SaveFrame(c, clock);
    if (SaveCodeMessage(c) != 0 || SaveCodeType(c) == 0) return i;
  }
  return most;
}

u32 StepUntilDone(SaveDevice* d, KitClock* clock, u32 most) {
  u32 r = 0;
  // A result of 0 means the kind is over. With `most` 0 no step is made and the answer is 0 too.
  for (u32 i = 0; i < most; ++i) {
    HostBoundaries(1);
    clock->clock.time += clock->step;
    r = SaveDevice::Step(d, &clock->clock);
    if (r == 0) return r;
  }
  return r;
}

PadSaveCode* NewKitPadSaveCode(SaveManager* m) {
  PadSaveCode* c = static_cast<PadSaveCode*>(MemoryAllocate(sizeof(PadSaveCode)));
  memset(c, 0, sizeof *c);
  SaveCode::Construct(&c->code, "Pad", &m->device);
  // Set after SaveCode::Construct, so that frame calls go through the pad dialogue's table.
  c->code.table = PadSaveCodeTable();
  return c;
}

void UseKitIconCodes() {
  const s16 groups[6] = {static_cast<s16>(0x824F), '0', static_cast<s16>(0x8260), 'A',
                         static_cast<s16>(0x8281), 'a'};
  memcpy(GuestPointer<void>(qr::guest::kIconDigitTable), groups, sizeof groups);
  u16 symbols[33];
  // ' ' gets 0x8140 and '~', entry 32, gets 0x8160.
  for (u16 i = 0; i < 33; ++i) symbols[i] = static_cast<u16>(0x8140 + i);
  memcpy(GuestPointer<void>(qr::guest::kIconSymbolTable), symbols, sizeof symbols);
}

}  // namespace qt
