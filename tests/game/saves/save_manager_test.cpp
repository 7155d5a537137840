// The save manager: the files it makes and how they are tied together (names, summaries, the
// device's slot array, the icon description), what the whole save needs on the card, and its
// destruction handing every block back.
#include "game/core/heap.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/platform.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

QT_TEST(SaveManager, ConstructionTiesTheFilesTogether) {
  SaveManager* m = qt::NewKitSaveManager();
  QT_EXPECT_EQ(TheSaveManager(), m);
  QT_EXPECT_EQ(m->code.table, qr::guest::kSaveManagerMethods);
  QT_EXPECT_EQ(m->code.device, GuestAddress(&m->device));
  QT_EXPECT_EQ(m->hud, GuestAddress(qt::KitSaveController(m)) + 1504u);
  QT_EXPECT_EQ(m->hidden_layout, -1);
  QT_EXPECT_EQ(strcmp(TextOf(&m->code.name), "Kit"), 0);
  for (u32 i = 0; i < kSaveMessages; ++i) QT_EXPECT_EQ(qr::guest::SaveMessageIds()[i], -1);

  const char* names[kSaveSlots] = {"bank0.dat", "bank1.dat", "bank2.dat", "bank3.dat"};
  for (u32 i = 0; i < kSaveSlots; ++i) {
    BankFile* bank = GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[i]);
    QT_EXPECT_EQ(strcmp(TextOf(&bank->file.name), names[i]), 0);
    QT_EXPECT_EQ(bank->file.size, kBankFileBytes);
    QT_EXPECT_EQ(bank->file.buffer, qr::guest::kSaveFileBuffer);
    QT_EXPECT_EQ(bank->summary.base.table, qr::guest::kSaveSummaryMethods);
    QT_EXPECT_EQ(GuestPointer<u32>(m->device.banks)[i], GuestAddress(bank));
    QT_EXPECT_EQ(GuestPointer<u32>(m->folder.summaries)[i], GuestAddress(&bank->summary));
  }
  QT_EXPECT_EQ(m->folder.count, 4);
  QT_EXPECT_EQ(m->folder.file.size, kFolderFileBytes);
  QT_EXPECT_EQ(strcmp(TextOf(&m->folder.file.name), "head.dat"), 0);
  QT_EXPECT_EQ(m->device.word, 0xE004u);
  QT_EXPECT_EQ(strcmp(TextOf(&m->device.folder_name), qt::kKitSaveFolder), 0);
  QT_EXPECT_EQ(strcmp(TextOf(&m->device.id), "BESLES-50000"), 0);

  QT_EXPECT_EQ(m->icon_files.count, 1u);
  QT_EXPECT_EQ(m->icon_files.capacity, 3u);
  QT_EXPECT_EQ(m->icon_files.description, GuestAddress(&m->icon_sys));
  SaveFile* icon = GuestPointer<SaveFile>(GuestPointer<u32>(m->icon_files.entries)[0]);
  QT_EXPECT_EQ(icon->table, qr::guest::kCopiedFileMethods);
  QT_EXPECT_EQ(strcmp(TextOf(&icon->name), "icon.ico"), 0);

  const u8* image = m->icon_sys.image;
  QT_EXPECT_EQ(memcmp(image, "PS2D", 4), 0);
  s32 transparency = 0;
  memcpy(&transparency, image + icon_sys::kTransparency, 4);
  QT_EXPECT_EQ(transparency, 127);
  f32 light[4] = {};
  memcpy(light, image + icon_sys::kLightDirection + 16, 16);
  QT_EXPECT_EQ(light[1], 1.0f);
  QT_EXPECT_EQ(light[3], 1.0f);
  u16 line_break = 0;
  memcpy(&line_break, image + icon_sys::kLineBreak, 2);
  QT_EXPECT_EQ(line_break, 10u);  // "Zorbi~Saves": the break after five characters
  QT_EXPECT_EQ(strcmp(reinterpret_cast<const char*>(image + icon_sys::kViewIcon), "icon.ico"), 0);
  QT_EXPECT_EQ(strcmp(reinterpret_cast<const char*>(image + icon_sys::kDeleteIcon), "icon.ico"), 0);
}

QT_TEST(SaveManager, TheWholeSaveIsMeasuredOverItsSevenFiles) {
  SaveManager* m = qt::NewKitSaveManager();
  // icon.sys 1 KiB, the icon 0, the header 2, four slots of 61.
  QT_EXPECT_EQ(SaveDeviceBytesNeeded(&m->device), static_cast<u32>(Platform::Saves::SaveBytes(247, 7)));
}

QT_TEST(SaveManager, DestructionHandsEveryBlockBack) {
  qt::NewKitSaveManager();  // the kit's controller and texts, made once
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  SaveManager* m = static_cast<SaveManager*>(MemoryAllocate(sizeof(SaveManager)));
  ConstructSaveManager(m, qt::KitSaveController(TheSaveManager()));
  DestroySaveManager(m, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

QT_TEST(SaveManager, AMessageTextItemTakesItsText) {
  memcpy(GuestPointer<void>(qr::guest::kSaveManagerName), "seven", 6);
  ResetSaveMessageIds();
  qr::guest::SaveMessageDefaults()[7] = qr::guest::kSaveManagerName;
  u32 item[8] = {0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 7};
  TakeSaveMessageText(item);
  QT_EXPECT_EQ(item[0], qr::guest::kSaveManagerName);
  QT_EXPECT_EQ(item[1], 0xFF000FFFu);
}

QT_TEST(SaveManager, AFullHeapMakesAManagerThatWritesNothing) {
  SaveManager* kit = qt::NewKitSaveManager();
  SaveManager* m = static_cast<SaveManager*>(MemoryAllocate(sizeof(SaveManager)));
  qt::FillHeap();
  ConstructSaveManager(m, qt::KitSaveController(kit));
  QT_EXPECT_EQ(m->banks, 0u);
  QT_EXPECT_EQ(m->device.banks, 0u);
  QT_EXPECT_EQ(m->device.list, 0u);
  QT_EXPECT_EQ(m->folder.count, 0);
  QT_EXPECT_EQ(m->icon_files.count, 0u);
  qt::KitClock clock;
  const u32 kinds[] = {save_kind::kCreate, save_kind::kReadFolder, save_kind::kWriteBank, save_kind::kReadBank};
  for (u32 kind : kinds) {
    qt::StepUntilDone(&m->device, &clock, 1);
    AskSaveDevice(&m->device, kind, 1);
    QT_EXPECT_EQ(qt::StepUntilDone(&m->device, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(&m->device), 1u);
  }
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_read"), 0u);
  DestroySaveManager(m, 0);
}

QT_TEST(SaveManager, MessageTextsNameTheSaveAndItsSize) {
  SaveManager* m = qt::NewKitSaveManager();
  memcpy(GuestPointer<void>(qr::guest::kSaveSizePlaceholder), "%K", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveNamePlaceholder), "%N", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveIconDiscFile), "%N needs %K KB", 15);
  qr::guest::SaveMessageDefaults()[3] = qr::guest::kSaveIconDiscFile;
  GameString text = {0, 0, 0};
  SaveCodeMessageText(&m->code, 3, &text);
  // The save's seven files take 253 KiB on the card.
  QT_EXPECT_EQ(strcmp(TextOf(&text), "Kit needs 253 KB"), 0);
}
