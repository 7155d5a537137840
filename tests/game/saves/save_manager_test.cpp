// The save manager: the files it makes and how they are tied together (names, summaries, the
// device's slot array, the icon description), what the whole save needs on the card, and its
// destruction handing every block back.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_messages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/platform.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

u32 WordAt(const u8* at) {
  u32 v = 0;
  memcpy(&v, at, 4);
  return v;
}
u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }

}  // namespace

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
  // Freed with the record (flags bit 0) or kept: the files inside it are destroyed without being
  // freed, so no free is refused and the record itself stays or goes with its flags.
  for (u32 flags = 0; flags < 2; ++flags) {
    const u32 items = qt::HeapItemsInUse();
    const u32 blocks = qt::HeapBlocksInUse();
    const u32 refused = qr_heap_refused_frees;
    SaveManager* m = static_cast<SaveManager*>(MemoryAllocate(sizeof(SaveManager)));
    memset(m, 0xCC, sizeof *m);
    SaveManager::Construct(m, qt::KitSaveController(TheSaveManager()));
    // The screens' part starts cleared; the texts a dialogue put there go back with the manager.
    u32 zero = 0;
    for (u32 i = 36; i < 104; ++i) zero += reinterpret_cast<const u8*>(m)[i] == 0 ? 1 : 0;
    QT_EXPECT_EQ(zero, 104u - 36u);
    CopyToString(&m->progress_text, "progress");
    CopyToString(&m->choices_text, "choices");
    CopyToString(&m->slots_text, "slots");
    SaveManager::Destroy(m, flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items + (flags == 0 ? 1 : 0));
    QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
    QT_EXPECT_EQ(qr_heap_refused_frees, refused);
  }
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
  SaveManager::Construct(m, qt::KitSaveController(kit));
  QT_EXPECT_EQ(m->banks, 0u);
  QT_EXPECT_EQ(m->device.banks, 0u);
  QT_EXPECT_EQ(m->device.list, 0u);
  QT_EXPECT_EQ(m->folder.count, 0);
  QT_EXPECT_EQ(m->icon_files.count, 0u);
  qt::KitClock clock;
  const u32 kinds[] = {save_kind::kCreate, save_kind::kReadFolder, save_kind::kWriteBank, save_kind::kReadBank};
  for (u32 kind : kinds) {
    qt::StepUntilDone(&m->device, &clock, 1);
    SaveDevice::Ask(&m->device, kind, 1);
    QT_EXPECT_EQ(qt::StepUntilDone(&m->device, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(&m->device), 1u);
  }
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_read"), 0u);
  SaveManager::Destroy(m, 0);
}

QT_TEST(SaveManager, MessageTextsNameTheSaveAndItsSize) {
  SaveManager* m = qt::NewKitSaveManager();
  memcpy(GuestPointer<void>(qr::guest::kSaveSizePlaceholder), "%K", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveNamePlaceholder), "%N", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveIconDiscFile), "%N needs %K KB", 15);
  qr::guest::SaveMessageDefaults()[3] = qr::guest::kSaveIconDiscFile;
  GameString text = {0, 0, 0};
  SaveCode::MessageText(&m->code, 3, &text);
  // The save's seven files take 253 KiB on the card.
  QT_EXPECT_EQ(strcmp(TextOf(&text), "Kit needs 253 KB"), 0);
}

QT_TEST(SaveManager, TheIconDescriptionImage) {
  // Colours of the test's own, whose channels divide exactly by 192 (alpha by 128).
  qr::guest::Colors()[9] = Rgba(192, 96, 48, 128);
  qr::guest::Colors()[10] = Rgba(96, 48, 0, 64);
  qr::guest::Colors()[11] = Rgba(48, 192, 96, 0);
  qr::guest::Colors()[12] = Rgba(1, 2, 3, 4);
  qr::guest::Colors()[13] = Rgba(5, 6, 7, 8);
  qr::guest::Colors()[14] = Rgba(9, 10, 11, 12);
  qr::guest::Colors()[19] = Rgba(0, 192, 48, 64);
  memcpy(GuestPointer<void>(qr::guest::kIconSysMagic), "PS2D", 4);
  auto* f = static_cast<IconSysFile*>(MemoryAllocate(sizeof(IconSysFile)));
  QT_ASSERT_NE(f, nullptr);
  memset(f, 0xCC, sizeof *f);
  ConstructIconSys(f, "icon.sys", "Zorbi~Saves", "icon.ico");
  QT_EXPECT_EQ(f->file.version, 0);
  QT_EXPECT_EQ(f->file.size, 964);
  struct Case {
    const char* label;
    u32 offset;
    u32 words[4];  // u32 values, or the bits of f32 values
  };
  const Case cases[] = {
      {"magic, 0 at 4, the line break at 6, 0 at 8, transparency", 0, {0x44325350u, 10u << 16, 0, 127}},
      {"corner 0: colour 9", 16, {192, 96, 48, 128}},
      {"corner 1: colour 14", 32, {9, 10, 11, 12}},
      {"corner 2: colour 12", 48, {1, 2, 3, 4}},
      {"corner 3: colour 13", 64, {5, 6, 7, 8}},
      {"light direction 0", 80, {0x3F800000u, 0, 0, 0x3F800000u}},
      {"light direction 1", 96, {0, 0x3F800000u, 0, 0x3F800000u}},
      {"light direction 2", 112, {0, 0, 0x3F800000u, 0x3F800000u}},
      {"light colour 0: colour 9 (1, 0.5, 0.25, 1)", 128, {0x3F800000u, 0x3F000000u, 0x3E800000u, 0x3F800000u}},
      {"light colour 1: colour 10 (0.5, 0.25, 0, 0.5)", 144, {0x3F000000u, 0x3E800000u, 0, 0x3F000000u}},
      {"light colour 2: colour 11 (0.25, 1, 0.5, 0)", 160, {0x3E800000u, 0x3F800000u, 0x3F000000u, 0}},
      {"ambient: colour 19 (0, 1, 0.25, 0.5)", 176, {0, 0x3F800000u, 0x3E800000u, 0x3F000000u}},
  };
  for (const Case& c : cases) {
    for (u32 k = 0; k < 4; ++k) {
      if (WordAt(f->image + c.offset + 4 * k) != c.words[k]) QT_FAIL(c.label);
    }
  }
  u32 tail = 0;
  for (u32 i = 452; i < 964; ++i) tail += f->image[i] == 0 ? 1 : 0;
  QT_EXPECT_EQ(tail, 512u);
  const u32 names[] = {icon_sys::kViewIcon, icon_sys::kCopyIcon, icon_sys::kDeleteIcon};
  for (u32 at : names) QT_EXPECT_EQ(strcmp(reinterpret_cast<const char*>(f->image + at), "icon.ico"), 0);

  // On its own, over an image of other bytes: the magic, the zero u16 at 4 and u32 at 8 and the
  // zero tail; the rest stays.
  u8* image = static_cast<u8*>(MemoryAllocate(965));
  QT_ASSERT_NE(image, nullptr);
  memset(image, 0xCC, 965);
  InitIconSys(image);
  QT_EXPECT_EQ(image[964], 0xCCu);  // nothing past the image
  QT_EXPECT_EQ(WordAt(image), 0x44325350u);
  QT_EXPECT_EQ(WordAt(image + 4), 0xCCCC0000u);
  QT_EXPECT_EQ(WordAt(image + 8), 0u);
  QT_EXPECT_EQ(WordAt(image + 12), 0xCCCCCCCCu);
  QT_EXPECT_EQ(image[451], 0xCCu);
  tail = 0;
  for (u32 i = 452; i < 964; ++i) tail += image[i] == 0 ? 1 : 0;
  QT_EXPECT_EQ(tail, 512u);
}

QT_TEST(SaveManager, TheScreensPartOfADialogue) {
  SaveManager* kit = qt::NewKitSaveManager();
  auto* m = static_cast<SaveManager*>(MemoryAllocate(sizeof(SaveManager)));
  QT_ASSERT_NE(m, nullptr);
  memset(m, 0xCC, sizeof *m);
  QT_EXPECT_EQ(ConstructSaveCode(m, "screens", 0x1234u, &kit->device), m);
  QT_EXPECT_EQ(m->code.table, qr::guest::kSaveCodeScreensMethods);
  QT_EXPECT_EQ(m->code.device, GuestAddress(&kit->device));
  QT_EXPECT_EQ(strcmp(TextOf(&m->code.name), "screens"), 0);
  QT_EXPECT_EQ(m->hud, 0x1234u);
  QT_EXPECT_EQ(m->hidden_layout, -1);
  u32 zero = 0;
  const u8* screens = reinterpret_cast<const u8*>(m);
  for (u32 i = 36; i < 104; ++i) zero += screens[i] == 0 ? 1 : 0;
  QT_EXPECT_EQ(zero, 104u - 36u);

  // Its three texts and its name go back to the heap with it.
  const u32 items = qt::HeapItemsInUse();
  CopyToString(&m->progress_text, "progress");
  CopyToString(&m->choices_text, "choices");
  CopyToString(&m->slots_text, "slots");
  SaveManager::DestroyScreens(m, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // the name and the record
}

QT_TEST(SaveManager, TheManagersOwnTableEntriesByTheirPlaces) {
  // Entries 4 and 10 of the manager's class table (+32 and +80 of the table its +24 names), called
  // by their places alone: the operation's end of a quiet check finishes it (ended, its type kept
  // as the last, the completion kept), and entry 10 does nothing.
  SaveManager* m = qt::NewKitSaveManager();
  const ClassSlot<32, void(u32)> operation_done{};
  const ClassSlot<80, void()> nothing{};
  m->code.word = save_dialogue::kQuietCheck | save_code_word::kCompleted;
  m->code.second = 0;
  CallClassTableAt(&m->code, 24, operation_done, save_kind::kMeasure);
  const u32 last_type = save_dialogue::kQuietCheck << save_code_word::kLastTypeShift;
  QT_EXPECT_EQ(m->code.word, save_code_word::kCompleted | last_type);
  QT_EXPECT_EQ(m->code.second, save_code_word::kSecondEnded);

  u8* before = static_cast<u8*>(MemoryAllocate(sizeof(SaveManager)));
  QT_ASSERT_NE(before, nullptr);
  memcpy(before, m, sizeof *m);
  CallClassTableAt(&m->code, 24, nothing);
  QT_EXPECT_EQ(memcmp(before, m, sizeof *m), 0);
}
