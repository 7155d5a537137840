// The save device over the product's memory-card service and a card folder of the test's own:
// requests taken on later steps, the files each write kind sends and their order, the delay before
// results are asked for, failures the host reports or the card's absence causes, and names the
// card cannot take.
#include "game/core/heap.h"
#include "game/flow/save_device.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_record.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

using namespace save_device_word;

const char* Written(u32 call) { return GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_write", call, 3))); }

u32 RequestedKind(const SaveDevice* d) { return (d->word >> kRequestedShift) & 0xFu; }

// Card 0 slot 1 is not there in the service's card configuration.
void UseMissingCard(SaveDevice* d) { d->slot = 1; }

// The save made over an empty card, its slots empty, and the device idle again.
void MakeTheSave(SaveDevice* d, qt::KitClock* clock) {
  SaveDevice::Ask(d, save_kind::kCreate, 0);
  QT_ASSERT_EQ(qt::StepUntilDone(d, clock), 0u);
  QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
  qt::StepUntilDone(d, clock, 1);
}

}  // namespace

QT_TEST(SaveDevice, ARunningKindIsNotRestartedAndOnlyKindsOneToThirteenAreTaken) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kMeasure, 0), 1u);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock, 1), 1u);  // dispatched, polling
  QT_EXPECT_EQ(SaveDeviceState(d), 9u);
  QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kMeasure, 0), 1u);
  QT_EXPECT_EQ(SaveDeviceState(d), 9u);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 1u);

  struct Case {
    u32 kind;
    bool taken_at_next_step;
  };
  static const Case cases[] = {{0, true}, {14, false}, {15, false}};
  for (const Case& c : cases) {
    SaveManager* fresh = qt::NewKitSaveManager();
    d = &fresh->device;
    SaveDevice::Ask(d, save_kind::kWaitThenGiveUp, 0);
    d->delay = 100000;
    qt::StepUntilDone(d, &clock, 1);
    const u32 before = d->word;
    QT_EXPECT_EQ(SaveDevice::Ask(d, c.kind, 7), 0u);
    QT_EXPECT_EQ(d->word & ~(0xFu << kRequestedShift), before & ~(0xFu << kRequestedShift));
    QT_EXPECT_EQ(RequestedKind(d), c.kind);
    qt::StepUntilDone(d, &clock, 1);
    QT_EXPECT_EQ(SaveDeviceCurrentKind(d) == c.kind, c.taken_at_next_step);
    QT_EXPECT_EQ(SaveDeviceCurrentKind(d) == save_kind::kWaitThenGiveUp, !c.taken_at_next_step);
  }
}

QT_TEST(SaveDevice, EachWriteKindSendsItsFilesInOrder) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  struct Case {
    u32 kind;
    u32 argument;
    bool every_file;
    const char* files[7];
    u32 count;
  };
  static const Case cases[] = {
      // Creating the save writes every file.
      {save_kind::kCreate, 0, false,
       {"icon.sys", "icon.ico", "bank0.dat", "bank1.dat", "bank2.dat", "bank3.dat", "head.dat"}, 7},
      {save_kind::kWrite, 0, true,
       {"icon.sys", "icon.ico", "bank0.dat", "bank1.dat", "bank2.dat", "bank3.dat", "head.dat"}, 7},
      {save_kind::kWrite, 0, false, {"head.dat"}, 1},
      {save_kind::kWriteBank, 3, false, {"bank3.dat", "head.dat"}, 2},
      {save_kind::kWriteBank, 0, false, {"bank0.dat", "head.dat"}, 2},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    if (c.every_file) d->word |= kWriteEveryFile;
    QT_EXPECT_EQ(SaveDevice::Ask(d, c.kind, c.argument), 1u);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
    QT_EXPECT_EQ(SaveDeviceState(d), 0u);  // done, not failed
    QT_ASSERT_EQ(qt::Calls("orve_saves_write"), c.count);
    for (u32 i = 0; i < c.count; ++i) QT_EXPECT_EQ(strcmp(Written(i), c.files[i]), 0);
    QT_EXPECT_EQ(d->word & kWriteEveryFile, 0u);
    // The idle step after the kind.
    qt::StepUntilDone(d, &clock, 1);
  }
  // What was written is on the card: the measure finds the whole save, as big as it needs.
  QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kMeasure, 0), 1u);
  qt::StepUntilDone(d, &clock);
  QT_EXPECT_EQ(SaveDeviceQuery(d, save_device_slot::kSaveExists), 1u);
  QT_EXPECT_EQ(SaveDeviceQuery(d, save_device_slot::kSaveSize), SaveDeviceQuery(d, save_device_slot::kBytesNeeded));
}

QT_TEST(SaveDevice, ResultsAreAskedForOnlyOnceTheDelayHasPassed) {
  struct Case {
    s32 delay;
    u32 steps;            // steps after the dispatch
    u32 results_asked;
  };
  static const Case cases[] = {{0, 1, 1}, {900, 2, 0}, {900, 3, 1}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;  // 300 units a step
    d->delay = c.delay;
    SaveDevice::Ask(d, save_kind::kFormat, 0);
    qt::StepUntilDone(d, &clock, 1);  // the kind begins and dispatches
    qt::ClearCalls();
    for (u32 i = 0; i < c.steps; ++i) qt::StepUntilDone(d, &clock, 1);
    QT_EXPECT_EQ(qt::Calls("orve_saves_get_result"), c.results_asked);
    qt::StepUntilDone(d, &clock);
  }
}

QT_TEST(SaveDevice, AcceptedWriteReportedFailedEndsTheKind) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  SaveDevice::Ask(d, save_kind::kWrite, 0);  // the header file alone
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 1u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
  QT_EXPECT_EQ(SaveDeviceState(d), 1u);
  // The failure was the first result the polls were given.
  const u32 polls = qt::Calls("orve_saves_get_result");
  QT_EXPECT_GT(polls, 0u);
  qt::StepUntilDone(d, &clock, 1);
  QT_EXPECT_EQ(SaveDeviceState(d), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_get_result"), polls);
}

QT_TEST(SaveDevice, AMissingCardFailsChecksRequestsAndEndsWaits) {
  struct Case {
    u32 kind;
    u32 status;  // after the kind
  };
  static const Case cases[] = {
      {save_kind::kCheck, 1},          // after the delay: no card
      {save_kind::kFormat, 1},         // the host refuses the request
      {save_kind::kMeasure, 1},
      {save_kind::kWaitFormatted, 0},  // the wait ends
      {save_kind::kWaitThenGiveUp, 0},
  };
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    UseMissingCard(d);
    qt::KitClock clock;
    d->delay = 600;
    SaveDevice::Ask(d, c.kind, 0);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), c.status);
  }
}

QT_TEST(SaveDevice, TheHeaderAndASlotAreReadBack) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  BankFile* bank2 = GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[2]);
  SaveController* record = reinterpret_cast<SaveController*>(qt::KitSaveController(m) + kSaveControllerOffset);
  record->time_played = 4242;
  SaveDevice::Ask(d, save_kind::kCreate, 0);  // the save made, its slots empty
  qt::StepUntilDone(d, &clock);
  QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
  qt::StepUntilDone(d, &clock, 1);
  QT_EXPECT_EQ(bank2->summary.base.date.flags & 3u, 0u);
  GetSaveDate(&bank2->summary.base.date);  // slot 2 holds a save
  SaveDevice::Ask(d, save_kind::kWriteBank, 2);
  qt::StepUntilDone(d, &clock);
  QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
  qt::StepUntilDone(d, &clock, 1);

  bank2->summary.time_played = 0;
  bank2->summary.base.date.flags = 0;
  SaveDevice::Ask(d, save_kind::kReadFolder, 0);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(bank2->summary.time_played, 4242u);
  QT_EXPECT_EQ(bank2->summary.base.date.flags & 3u, 3u);
  qt::StepUntilDone(d, &clock, 1);

  record->time_played = 1;
  SaveDevice::Ask(d, save_kind::kReadBank, 2);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(record->time_played, 4242u);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_find_file", 1, 3))),
                      "bank2.dat"), 0);
}

QT_TEST(SaveDevice, NamesTheCardCannotTakeAreNotSent) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  CopyToString(&d->folder_name, "a-folder-name-far-longer-than-the-card-allows");
  SaveDevice::Ask(d, save_kind::kCreate, 0);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_create_save"), 0u);
  // A bank argument past the slots fails the kind rather than writing through no file.
  CopyToString(&d->folder_name, qt::kKitSaveFolder);
  qt::StepUntilDone(d, &clock, 1);
  SaveDevice::Ask(d, save_kind::kWriteBank, 9);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 0u);
}

// The card's answers the dialogue reads: present only in state 2, formatted only for a third word
// of 1, a save only for a measure of 0 KiB and more, and the sizes in bytes.
QT_TEST(SaveDevice, TheCardsAnswersReadTheirWords) {
  struct Case {
    const char* label;
    u32 state, formatted, free_kilobytes;
    s32 measured;
    u32 present, is_formatted, exists, size, free_bytes;
  };
  static const Case cases[] = {
      {"a formatted card holding a save", 2, 1, 3, 2, 1, 1, 1, 2048, 3072},
      {"an empty save", 2, 1, 1, 0, 1, 1, 1, 0, 1024},
      {"no save", 3, 2, 7, -1, 0, 0, 0, 0xFFFFFC00u, 7168},
      {"state 1, third word 0", 1, 0, 8, 5, 0, 0, 1, 5120, 8192},
  };
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    d->info.state = c.state;
    d->info.formatted = c.formatted;
    d->info.free_kilobytes = c.free_kilobytes;
    d->measured = c.measured;
    if (SaveDeviceQuery(d, save_device_slot::kIsMemoryCard) != c.present) QT_FAIL(c.label);
    if (SaveDeviceQuery(d, save_device_slot::kIsFormatted) != c.is_formatted) QT_FAIL(c.label);
    if (SaveDeviceQuery(d, save_device_slot::kSaveExists) != c.exists) QT_FAIL(c.label);
    if (SaveDeviceQuery(d, save_device_slot::kSaveSize) != c.size) QT_FAIL(c.label);
    if (SaveDeviceQuery(d, save_device_slot::kFreeSpace) != c.free_bytes) QT_FAIL(c.label);
  }
}

// The found file's time goes into the file's date field by field from its entry's bytes 9-15,
// and marks the date filled, keeping its other flag bits.
QT_TEST(SaveDevice, TheFoundDateTakesEachFieldFromItsByte) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  for (u32 i = 0; i < 64; ++i) d->entry.bytes[i] = static_cast<u8>(0x40 + i);
  SaveFile* file = qt::NewRecord<SaveFile>();
  file->date.flags = 0x10;
  SaveDeviceTakeFoundDate(d, file);
  QT_EXPECT_EQ(file->date.second, 0x49);
  QT_EXPECT_EQ(file->date.minute, 0x4A);
  QT_EXPECT_EQ(file->date.hour, 0x4B);
  QT_EXPECT_EQ(file->date.day, 0x4C);
  QT_EXPECT_EQ(file->date.month, 0x4D);
  QT_EXPECT_EQ(file->date.year, 0x4F4Eu);
  QT_EXPECT_EQ(file->date.flags, 0x13);
}

// Every kind from 1 to 13 is taken, starting at its own first state; only kinds 8 and 9 keep their
// argument.
QT_TEST(SaveDevice, EachKindStartsAtItsFirstState) {
  struct Case {
    u32 kind, first_state;
    bool keeps_argument;
  };
  static const Case cases[] = {{1, 2, false},   {2, 5, false},   {3, 8, false},  {4, 11, false}, {5, 14, false},
                               {6, 17, false},  {7, 20, false},  {8, 23, true},  {9, 26, true},  {10, 29, false},
                               {11, 30, false}, {12, 31, false}, {13, 32, false}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    d->word = (d->word & ~(0xFu << kArgumentShift)) | (5u << kArgumentShift);
    QT_EXPECT_EQ(SaveDevice::Ask(d, c.kind, 3), 1u);
    QT_EXPECT_EQ(RequestedKind(d), c.kind);
    QT_EXPECT_EQ(SaveDeviceState(d), c.first_state);
    QT_EXPECT_EQ((d->word >> kArgumentShift) & 0xFu, c.keeps_argument ? 3u : 5u);
  }
}

// A step takes a requested kind and leaves 14 (no request) in its place; a kind that ends clears
// the request bits whole, so a refused request (15) is not left behind as kind 1, and the idle
// steps after it restart the start time.
QT_TEST(SaveDevice, AStepLeavesNoRequestBehind) {
  struct Case {
    u32 kind;
  };
  static const Case taken[] = {{save_kind::kCheck}, {save_kind::kWaitThenGiveUp}};
  for (const Case& c : taken) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 100000;
    QT_EXPECT_EQ(SaveDevice::Ask(d, c.kind, 0), 1u);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock, 1), 1u);
    QT_EXPECT_EQ(SaveDeviceCurrentKind(d), c.kind);
    QT_EXPECT_EQ(RequestedKind(d), 14u);
  }
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  SaveDevice::Ask(d, save_kind::kWaitThenGiveUp, 0);
  qt::StepUntilDone(d, &clock);
  QT_EXPECT_EQ(SaveDevice::Ask(d, 15, 0), 0u);
  qt::StepUntilDone(d, &clock, 1);
  qt::StepUntilDone(d, &clock, 1);
  QT_EXPECT_EQ(SaveDeviceState(d), 0u);
  QT_EXPECT_EQ(SaveDeviceCurrentKind(d), 0u);
  qt::StepUntilDone(d, &clock, 1);
  QT_EXPECT_EQ(d->started, clock.clock.time);
}

// A file name the card cannot take stops only the requests that send it: the save's creation goes
// ahead over a current file of such a name, a write of that file is not sent.
QT_TEST(SaveDevice, AFileNameTooLongStopsOnlyItsOwnRequests) {
  struct Case {
    u32 kind;
    const char* call;
    u32 calls;
  };
  static const Case cases[] = {{save_kind::kCreate, "orve_saves_create_save", 1},
                               {save_kind::kWrite, "orve_saves_write", 0}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    SaveFile* folder = GuestPointer<SaveFile>(d->folder);
    CopyToString(&folder->name, "a-file-name-far-longer-than-the-card-allows.dat");
    GuestPointer<u32>(d->list)[0] = d->folder;
    qt::ClearCalls();
    SaveDevice::Ask(d, c.kind, 0);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
    QT_EXPECT_EQ(qt::Calls(c.call), c.calls);
  }
}

// Each card operation's result is asked for under the host's id of that operation.
QT_TEST(SaveDevice, EachResultIsAskedForUnderItsOperation) {
  struct Case {
    u32 kind;
    u32 id;
  };
  static const Case cases[] = {{save_kind::kFormat, Platform::Saves::kFormat},
                               {save_kind::kMeasure, Platform::Saves::kMeasure},
                               {save_kind::kCreate, Platform::Saves::kCreate},
                               {save_kind::kWrite, Platform::Saves::kWrite}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    qt::ClearCalls();
    SaveDevice::Ask(d, c.kind, 0);
    qt::StepUntilDone(d, &clock);
    QT_ASSERT_GT(qt::Calls("orve_saves_get_result"), 0u);
    QT_EXPECT_EQ(qt::CallArg("orve_saves_get_result", 0, 1), c.id);
  }
}

// The card takes names of up to 31 characters: a folder name of 31 is sent, one of 32 is not; no
// name at all is sent as the empty name.
QT_TEST(SaveDevice, AFolderNameOfThirtyOneCharactersIsTheLongestSent) {
  struct Case {
    u32 length;
    u32 calls;
  };
  static const Case cases[] = {{31, 1}, {32, 0}, {0, 1}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    char name[40];
    for (u32 i = 0; i < c.length; ++i) name[i] = char('a' + i % 26);
    name[c.length] = 0;
    CopyToString(&d->folder_name, name);
    qt::ClearCalls();
    SaveDevice::Ask(d, save_kind::kCreate, 0);
    qt::StepUntilDone(d, &clock);
    QT_EXPECT_EQ(qt::Calls("orve_saves_create_save"), c.calls);
  }
}

// The write list holds twice the slots (8 for the kit's 4): a new save of 8 files is written, one
// of 9 fails the kind before any write.
QT_TEST(SaveDevice, AWriteListOfTwiceTheSlotsIsTheLongestTaken) {
  struct Case {
    u8 icons;
    u32 writes, status;
  };
  static const Case cases[] = {{2, 8, 0}, {3, 0, 1}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    IconFiles* icons = GuestPointer<IconFiles>(d->icon_files);
    QT_ASSERT_TRUE(icons != nullptr && icons->count >= 1);
    static u32 entries[3];
    for (u32& e : entries) e = GuestPointer<u32>(icons->entries)[0];  // the icon file again
    icons->entries = GuestAddress(entries);
    icons->count = icons->capacity = c.icons;
    qt::ClearCalls();
    QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kCreate, 0), 1u);  // every file of a new save
    qt::StepUntilDone(d, &clock);
    QT_EXPECT_EQ(SaveDeviceStatus(d), c.status);
    QT_EXPECT_EQ(qt::Calls("orve_saves_write"), c.writes);
  }
}

// A bank write names one of the slots 0-3: slot 3 is written, slot 4 (the slot count) fails the kind.
QT_TEST(SaveDevice, ABankWriteTakesOnlyTheSlotsBelowTheCount) {
  struct Case {
    u32 bank, writes, status;
  };
  static const Case cases[] = {{3, 2, 0}, {4, 0, 1}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    MakeTheSave(d, &clock);
    qt::ClearCalls();
    QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kWriteBank, c.bank), 1u);
    qt::StepUntilDone(d, &clock);
    QT_EXPECT_EQ(SaveDeviceStatus(d), c.status);
    QT_EXPECT_EQ(qt::Calls("orve_saves_write"), c.writes);
  }
}

// A find looks for the list's current file and ends there: the found size is kept, nothing is read
// or written; a file the card does not hold fails the kind.
QT_TEST(SaveDevice, AFindLooksForTheCurrentFileAndEnds) {
  struct Case {
    const char* label;
    bool saved;  // the save made first
    u32 status;
    s32 found_size;  // -7 for the size left as it was: the host says nothing of a file not there
  };
  // The test's card is one for both rows: the save is made in the second.
  static const Case cases[] = {{"no save on the card", false, 1, -7},
                               {"a slot file on the card", true, 0, 62464}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    if (c.saved) {
      MakeTheSave(d, &clock);
    }
    GuestPointer<u32>(d->list)[0] = GuestPointer<u32>(m->banks)[1];
    d->file_index = 0;
    d->found_size = -7;
    qt::ClearCalls();
    QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kFind, 0), 1u);
    if (qt::StepUntilDone(d, &clock) != 0) QT_FAIL(c.label);
    if (SaveDeviceStatus(d) != c.status) QT_FAIL(c.label);
    if (d->found_size != c.found_size) QT_FAIL(c.label);
    if (qt::Calls("orve_saves_find_file") != 1) QT_FAIL(c.label);
    if (qt::Calls("orve_saves_read") + qt::Calls("orve_saves_write") != 0) QT_FAIL(c.label);
    const char* name = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_find_file", 0, 3)));
    if (strcmp(name, "bank1.dat") != 0) QT_FAIL(c.label);
  }
}

// A device of eight slots has room for 15 files, as many as the list's count holds: a new save of
// more files writes the first 15 in their order (the icon description, the icons, the slot files,
// the header) and leaves the rest; one of exactly 15 writes them all. Seven slots have room for 14:
// a save of 15 files there fails before any write.
QT_TEST(SaveDevice, AWriteListStopsAtFifteenFiles) {
  struct Case {
    u32 slots;
    u8 icons;
    u32 icon_writes, bank_writes;
    bool header_written;
    u32 writes;  // 0: the kind fails
  };
  static const Case cases[] = {{8, 5, 5, 8, true, 15},  {8, 6, 6, 8, false, 15},
                               {8, 15, 14, 0, false, 15}, {7, 5, 5, 7, true, 14},
                               {7, 6, 0, 0, false, 0}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveFile* icon = GuestPointer<SaveFile>(GuestPointer<u32>(m->icon_files.entries)[0]);
    IconFiles* icons = qt::NewRecord<IconFiles>();
    ConstructIconFiles(icons, c.icons, m->icon_files.description);
    for (u32 i = 0; i < c.icons; ++i) AddIconFile(icons, icon);
    SaveDevice* d = qt::NewRecord<SaveDevice>();
    SaveDevice::Construct(d, c.slots, icons, &m->folder, qt::kKitSaveFolder);
    for (u32 i = 0; i < c.slots; ++i) GuestPointer<u32>(d->banks)[i] = GuestPointer<u32>(m->banks)[i % 4];
    qt::KitClock clock;
    d->delay = 0;
    qt::ClearCalls();
    QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kCreate, 0), 1u);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), c.writes != 0 ? 0u : 1u);
    QT_ASSERT_EQ(qt::Calls("orve_saves_write"), c.writes);
    if (c.writes == 0) continue;
    // The names the row's counts give, in the list's order.
    static const char* const kBanks[4] = {"bank0.dat", "bank1.dat", "bank2.dat", "bank3.dat"};
    const char* expected[15];
    u32 n = 0;
    expected[n++] = "icon.sys";
    for (u32 i = 0; i < c.icon_writes; ++i) expected[n++] = "icon.ico";
    for (u32 i = 0; i < c.bank_writes; ++i) expected[n++] = kBanks[i % 4];
    if (c.header_written) expected[n++] = "head.dat";
    QT_ASSERT_EQ(n, c.writes);
    for (u32 i = 0; i < n; ++i) QT_EXPECT_EQ(strcmp(Written(i), expected[i]), 0);
  }
}

// A write list with a file missing fails the kind before anything is written, wherever the gap is;
// without an icon description the list is the other six files.
QT_TEST(SaveDevice, AWriteListWithAFileMissingWritesNothing) {
  struct Case {
    const char* label;
    bool no_description;  // the icons come first
    u32 missing_icon;     // the icon list's entry cleared, or 9 for none
    u32 missing_bank;     // the slot array's entry cleared, or 9 for none
    u32 writes, status;
  };
  static const Case cases[] = {
      {"the first file", true, 0, 9, 0, 1},
      {"a slot file", false, 9, 2, 0, 1},
      {"no icon description", true, 9, 9, 6, 0},
  };
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    if (c.no_description) m->icon_files.description = 0;
    if (c.missing_icon < 9) GuestPointer<u32>(m->icon_files.entries)[c.missing_icon] = 0;
    if (c.missing_bank < 9) GuestPointer<u32>(d->banks)[c.missing_bank] = 0;
    qt::ClearCalls();
    QT_EXPECT_EQ(SaveDevice::Ask(d, save_kind::kCreate, 0), 1u);
    if (qt::StepUntilDone(d, &clock) != 0) QT_FAIL(c.label);
    if (SaveDeviceStatus(d) != c.status) QT_FAIL(c.label);
    if (qt::Calls("orve_saves_write") != c.writes) QT_FAIL(c.label);
  }
}

namespace {

BankFile* Bank(SaveManager* m, u32 n) { return GuestPointer<BankFile>(GuestPointer<u32>(m->banks)[n]); }

// A save whose four slots hold 100, 200, 300 and 400 played, each slot written on its own, and
// whose header was last written with trailer version 2, so that a read of it fails its check.
void SaveWithADamagedHeader(SaveManager* m, qt::KitClock* clock) {
  SaveDevice* d = &m->device;
  SaveController* record = reinterpret_cast<SaveController*>(qt::KitSaveController(m) + kSaveControllerOffset);
  MakeTheSave(d, clock);
  for (u32 i = 0; i < kSaveSlots; ++i) {
    record->time_played = 100 * (i + 1);
    GetSaveDate(&Bank(m, i)->summary.base.date);
    if (i == kSaveSlots - 1) m->folder.file.version = 2;
    SaveDevice::Ask(d, save_kind::kWriteBank, i);
    QT_ASSERT_EQ(qt::StepUntilDone(d, clock), 0u);
    QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
    qt::StepUntilDone(d, clock, 1);
  }
  m->folder.file.version = 1;
}

// Steps until the kind is over; false when a step that went on showed a failed status. The card
// goes away once `card_reads` reads were asked for (0: it stays).
bool StepsShowNoFailureWhileRunning(SaveDevice* d, qt::KitClock* clock, u32 card_reads = 0) {
  bool clean = true;
  for (u32 i = 0; i < 400; ++i) {
    if (card_reads != 0 && qt::Calls("orve_saves_read") >= card_reads) UseMissingCard(d);
    qt::HostBoundaries(1);
    clock->clock.time += clock->step;
    if (SaveDevice::Step(d, &clock->clock) == 0) return clean;
    if (SaveDeviceStatus(d) != 0) clean = false;
  }
  return false;
}

}  // namespace

// A header that fails its check is rebuilt from the slot files: each slot's summary read from its
// own file. A slot file the card does not hold, one it will not take the name of, and one whose
// size is not the slot file's leave that slot empty (its date cleared, though it held one before);
// a card gone during the rebuild, or a slot without its file in the slot array, fails the kind.
// While the rebuild goes on no step shows a failure, and a second rebuild starts again at slot 0.
QT_TEST(SaveDevice, AnUnreadableHeaderIsRebuiltFromTheSlotFiles) {
  enum Fault { kNone, kNotOnTheCard, kNameTooLong, kOtherSize, kCardGone, kNoSlotFile };
  struct Case {
    const char* label;
    Fault fault;  // of slot 2's file, or the card's
    u32 reads;    // the header's reads, one after the other
    u32 status;
    u32 times[4];  // each slot's time played after the kind, 0 for a slot left empty
  };
  static const Case cases[] = {
      {"every slot file read", kNone, 2, 0, {100, 200, 300, 400}},
      {"slot 2's file not on the card", kNotOnTheCard, 1, 0, {100, 200, 0, 400}},
      {"slot 2's name too long for the card", kNameTooLong, 1, 0, {100, 200, 0, 400}},
      {"slot 2's file of another size", kOtherSize, 1, 0, {100, 200, 0, 400}},
      {"the card gone during slot 1's read", kCardGone, 1, 1, {100, 0, 0, 0}},
      {"no slot file for slot 2", kNoSlotFile, 1, 1, {100, 200, 0, 0}},
  };
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    SaveWithADamagedHeader(m, &clock);
    BankFile* banks[kSaveSlots];
    for (u32 i = 0; i < kSaveSlots; ++i) banks[i] = Bank(m, i);
    BankFile* bank2 = banks[2];
    if (c.fault == kNotOnTheCard) CopyToString(&bank2->file.name, "bank9.dat");
    if (c.fault == kNameTooLong) CopyToString(&bank2->file.name, "a-slot-file-name-longer-than-the-card.dat");
    if (c.fault == kOtherSize) bank2->file.size += 1024;
    if (c.fault == kNoSlotFile) GuestPointer<u32>(d->banks)[2] = 0;
    for (u32 read = 0; read < c.reads; ++read) {
      // The summaries keep their dates: only a slot read again gets its time back.
      for (u32 i = 0; i < kSaveSlots; ++i) banks[i]->summary.time_played = 0;
      qt::ClearCalls();
      SaveDevice::Ask(d, save_kind::kReadFolder, 0);
      if (!StepsShowNoFailureWhileRunning(d, &clock, c.fault == kCardGone ? 3 : 0)) QT_FAIL(c.label);
      if (SaveDeviceStatus(d) != c.status || SaveDeviceState(d) != c.status) QT_FAIL(c.label);
      for (u32 i = 0; i < kSaveSlots; ++i) {
        if (banks[i]->summary.time_played != c.times[i]) QT_FAIL(c.label);
        const u32 dated = (banks[i]->summary.base.date.flags & 3u) == 3u ? 1 : 0;
        if (dated != (c.times[i] != 0 ? 1u : 0u)) QT_FAIL(c.label);
      }
      qt::StepUntilDone(d, &clock, 1);
    }
  }
}

namespace {

// The steps a kind takes until it is over (at most 400).
u32 StepsToTheEnd(SaveDevice* d, qt::KitClock* clock) {
  for (u32 i = 1; i <= 400; ++i) {
    qt::HostBoundaries(1);
    clock->clock.time += clock->step;
    if (SaveDevice::Step(d, &clock->clock) == 0) return i;
  }
  return 400;
}

}  // namespace

// The check asks for the card on the first step at which the delay has passed, and ends the step
// after (the kit's clock moves 300 a step; the kind starts on its first step).
QT_TEST(SaveDevice, TheCheckLooksAtTheCardOnceTheDelayHasPassed) {
  struct Case {
    s32 delay;
    u32 steps;
  };
  static const Case cases[] = {{0, 3}, {300, 3}, {600, 4}, {601, 5}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = c.delay;
    SaveDevice::Ask(d, save_kind::kCheck, 0);
    QT_EXPECT_EQ(StepsToTheEnd(d, &clock), c.steps);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
    QT_EXPECT_EQ(SaveDeviceState(d), 0u);
  }
}

// A format ends once its result came: nothing more is asked of the card.
QT_TEST(SaveDevice, AFormatEndsWithItsResult) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  qt::ClearCalls();
  SaveDevice::Ask(d, save_kind::kFormat, 0);
  QT_EXPECT_LT(StepsToTheEnd(d, &clock), 400u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_format"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 0u);
}

// A new save starts with every slot empty: a slot dated before the creation is cleared, in the
// manager and in the header written.
QT_TEST(SaveDevice, ANewSaveHoldsNoSlot) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  GetSaveDate(&Bank(m, 1)->summary.base.date);
  SaveDevice::Ask(d, save_kind::kCreate, 0);
  QT_ASSERT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(SaveDeviceState(d), 0u);
  QT_EXPECT_EQ(Bank(m, 1)->summary.base.date.flags & 3u, 0u);
  qt::StepUntilDone(d, &clock, 1);
  GetSaveDate(&Bank(m, 1)->summary.base.date);
  SaveDevice::Ask(d, save_kind::kReadFolder, 0);
  QT_ASSERT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_ASSERT_EQ(SaveDeviceStatus(d), 0u);
  QT_EXPECT_EQ(Bank(m, 1)->summary.base.date.flags & 3u, 0u);
}

// The waits: kinds 10-12 last the delay while the card stays and end at once without it; kind 13
// lasts the delay either way. Each ends done, not failed.
QT_TEST(SaveDevice, TheWaitsLastTheDelayWhileTheCardStays) {
  struct Case {
    u32 kind;
    bool card;
    u32 steps;
  };
  static const Case cases[] = {
      {save_kind::kWaitFormatted, true, 3}, {save_kind::kWaitFormatted, false, 1},
      {save_kind::kWaitSaved, true, 3},     {save_kind::kWaitSaved, false, 1},
      {save_kind::kWaitLoaded, true, 3},    {save_kind::kWaitLoaded, false, 1},
      {save_kind::kWaitThenGiveUp, true, 3}, {save_kind::kWaitThenGiveUp, false, 3},
  };
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    if (!c.card) UseMissingCard(d);
    qt::KitClock clock;
    d->delay = 600;
    SaveDevice::Ask(d, c.kind, 0);
    QT_EXPECT_EQ(StepsToTheEnd(d, &clock), c.steps);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
    QT_EXPECT_EQ(SaveDeviceState(d), 0u);
  }
}

// Each read asks the card for its file once and reads it once: the header, a slot.
QT_TEST(SaveDevice, AReadFindsItsFileOnce) {
  struct Case {
    u32 kind, argument;
    const char* file;
  };
  static const Case cases[] = {{save_kind::kReadFolder, 0, "head.dat"},
                               {save_kind::kReadBank, 1, "bank1.dat"}};
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  MakeTheSave(d, &clock);
  for (const Case& c : cases) {
    qt::ClearCalls();
    SaveDevice::Ask(d, c.kind, c.argument);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
    QT_EXPECT_EQ(SaveDeviceState(d), 0u);
    QT_ASSERT_EQ(qt::Calls("orve_saves_find_file"), 1u);
    QT_ASSERT_EQ(qt::Calls("orve_saves_read"), 1u);
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_find_file", 0, 3))), c.file), 0);
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_read", 0, 3))), c.file), 0);
    qt::StepUntilDone(d, &clock, 1);
  }
}

// A header read with the card gone fails without a rebuild, and leaves every slot empty, though
// the slots were dated before.
QT_TEST(SaveDevice, AHeaderReadWithoutTheCardLeavesTheSlotsEmpty) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = &m->device;
  qt::KitClock clock;
  d->delay = 0;
  for (u32 i = 0; i < kSaveSlots; ++i) GetSaveDate(&Bank(m, i)->summary.base.date);
  UseMissingCard(d);
  qt::ClearCalls();
  SaveDevice::Ask(d, save_kind::kReadFolder, 0);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_find_file"), 1u);  // the header's alone
  for (u32 i = 0; i < kSaveSlots; ++i) QT_EXPECT_EQ(Bank(m, i)->summary.base.date.flags & 3u, 0u);
}

// A device without its header file fails the writes that take the header before anything goes to
// the card (a header read goes on to the rebuild instead).
QT_TEST(SaveDevice, NoHeaderFileFailsTheWritesBeforeTheCard) {
  struct Case {
    u32 kind, argument;
  };
  static const Case cases[] = {{save_kind::kWrite, 0}, {save_kind::kWriteBank, 1}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    SaveDevice* d = &m->device;
    qt::KitClock clock;
    d->delay = 0;
    d->folder = 0;
    qt::ClearCalls();
    SaveDevice::Ask(d, c.kind, c.argument);
    QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
    QT_EXPECT_EQ(SaveDeviceStatus(d), 1u);
    QT_EXPECT_EQ(qt::Calls("orve_saves_write") + qt::Calls("orve_saves_find_file"), 0u);
  }
}

// The icon list takes files up to its room and keeps what it has once full; a list whose array the
// heap could not give has no room at all.
QT_TEST(SaveDevice, TheIconListKeepsWithinItsRoom) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveFile* files[3] = {&m->folder.file, GuestPointer<SaveFile>(m->icon_files.description),
                        GuestPointer<SaveFile>(GuestPointer<u32>(m->icon_files.entries)[0])};
  IconFiles* list = qt::NewRecord<IconFiles>();
  ConstructIconFiles(list, 2, 0);
  for (SaveFile* f : files) AddIconFile(list, f);
  QT_EXPECT_EQ(list->count, 2u);
  QT_EXPECT_EQ(GuestPointer<u32>(list->entries)[0], GuestAddress(files[0]));
  QT_EXPECT_EQ(GuestPointer<u32>(list->entries)[1], GuestAddress(files[1]));

  IconFiles* roomless = qt::NewRecord<IconFiles>();
  qt::FillHeap();
  ConstructIconFiles(roomless, 3, 0);
  QT_EXPECT_EQ(roomless->entries, 0u);
  QT_EXPECT_EQ(roomless->capacity, 0u);
  AddIconFile(roomless, files[0]);
  QT_EXPECT_EQ(roomless->count, 0u);
}

// Releasing the icon list passes over an empty entry, frees its array and leaves the list empty, so
// that a second release frees nothing; the record goes only with bit 0 of the flags. A device on
// the heap goes back whole with bit 0, and keeps its record without it.
QT_TEST(SaveDevice, ReleasingTheIconListAndTheDeviceFreesWhatTheyHold) {
  SaveManager* m = qt::NewKitSaveManager();
  struct Case {
    u32 flags;
    u32 records_kept;
  };
  static const Case cases[] = {{0, 1}, {1, 0}, {2, 1}};
  for (const Case& c : cases) {
    const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
    const u32 refused = qr_heap_refused_frees;
    IconFiles* list = static_cast<IconFiles*>(MemoryAllocate(sizeof(IconFiles)));
    ConstructIconFiles(list, 2, 0);
    AddIconFile(list, nullptr);
    DestroyIconFiles(list, c.flags);
    if (c.records_kept != 0) {
      QT_EXPECT_EQ(list->count, 0u);
      DestroyIconFiles(list, 0);
    }
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items + c.records_kept);
    QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
    QT_EXPECT_EQ(qr_heap_refused_frees, refused);

    const u32 before = qt::HeapItemsInUse();
    SaveDevice* d = static_cast<SaveDevice*>(MemoryAllocate(sizeof(SaveDevice)));
    SaveDevice::Construct(d, 4, &m->icon_files, &m->folder, qt::kKitSaveFolder);
    SaveDevice::Destroy(d, c.flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), before + c.records_kept);
    QT_EXPECT_EQ(qr_heap_refused_frees, refused);
  }
}

// A device built over old bytes starts clear: no file, no time, no delay, card port and slot 0,
// nothing measured or found; it then checks the card as a fresh one does.
QT_TEST(SaveDevice, ADeviceBuiltOverOldBytesStartsClear) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveDevice* d = qt::NewRecord<SaveDevice>();
  memset(d, 0xCC, sizeof *d);
  SaveDevice::Construct(d, 4, &m->icon_files, &m->folder, qt::kKitSaveFolder);
  QT_EXPECT_EQ(d->file_index, 0u);
  QT_EXPECT_EQ(d->started, 0);
  QT_EXPECT_EQ(d->delay, 0);
  QT_EXPECT_EQ(d->port, 0);
  QT_EXPECT_EQ(d->slot, 0);
  QT_EXPECT_EQ(d->last_update, 0);
  QT_EXPECT_EQ(d->measured, 0);
  QT_EXPECT_EQ(d->found_size, 0);
  QT_EXPECT_EQ(d->rebuild_slot, 0u);
  qt::KitClock clock;
  SaveDevice::Ask(d, save_kind::kCheck, 0);
  QT_EXPECT_EQ(qt::StepUntilDone(d, &clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(d), 0u);
}
