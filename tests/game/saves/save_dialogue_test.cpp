// The memory-card dialogues, driven through the pad form's class table (a new game and a save over
// it also through the manager's own) and the answer bits, over the product's memory-card service
// and a card folder of the test's own: the start-up check, the new-game and pause saves with their
// slot choice and overwrite question, the load and the autosave of the loaded slot, the wait for a
// card, and the answer and completion hand-overs.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/save_device.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_messages.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/platform.h"
#include "game/render/renderer.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

using namespace save_code_word;

// Fails the test naming the table's row ("row 07").
void FailRow(u32 row) {
  char label[] = "row 00";
  label[4] = static_cast<char>('0' + row / 10 % 10);
  label[5] = static_cast<char>('0' + row % 10);
  QT_FAIL(label);
}

struct Dialogue {
  SaveManager* manager;
  PadSaveCode* pad;
  SaveCode* code;
  qt::KitClock clock;
};

// The pad form (its class table the module's own), or the manager's own dialogue through the
// manager's retail class table: its screens are the memory-card pages' methods, each reached with
// its entry's this-adjustment added to the manager's address, as the game's frame reaches them.
enum class Form { kPad, kManager };

Dialogue NewDialogue(Form form = Form::kPad) {
  Dialogue d;
  d.manager = qt::NewKitSaveManager();
  d.pad = form == Form::kPad ? qt::NewKitPadSaveCode(d.manager) : nullptr;
  d.code = d.pad != nullptr ? &d.pad->code : &d.manager->code;
  qt::SaveFrame(d.code, &d.clock);  // the card's state, as the idle frames before a dialogue give it
  return d;
}

u32 Settle(Dialogue& d) { return qt::SaveFramesUntilSettled(d.code, &d.clock); }
void Start(Dialogue& d, u32 type, s32 delay = 0) {
  SaveManagerRequest(d.code, type, delay);
  Settle(d);
}
void AnswerWith(Dialogue& d, u32 answer, u32 slot = 0) {
  SetSaveAnswer(d.code, answer, slot);
  Settle(d);
}

u32 LastType(const SaveCode* c) { return (c->word >> kLastTypeShift) & 0xFu; }
bool EndedNormally(const SaveCode* c) { return (c->second & kSecondEnded) != 0; }
bool Completed(const SaveCode* c) { return (c->word & kCompleted) != 0; }
const char* Written(u32 call) { return GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_saves_write", call, 3))); }

void RunKind(Dialogue& d, u32 kind) {
  SaveDevice::Ask(&d.manager->device, kind, 0);
  QT_EXPECT_EQ(qt::StepUntilDone(&d.manager->device, &d.clock), 0u);
  QT_EXPECT_EQ(SaveDeviceStatus(&d.manager->device), 0u);
  qt::SaveFrame(d.code, &d.clock);
}

// A save on the card with slots `saved` (bit per slot) holding a save, written by the device: made
// (which starts with empty slots), then every file written again with the slots stamped.
void WriteSave(Dialogue& d, u32 saved) {
  RunKind(d, save_kind::kCreate);
  for (u32 i = 0; i < kSaveSlots; ++i) {
    BankFile* bank = GuestPointer<BankFile>(GuestPointer<u32>(d.manager->banks)[i]);
    if ((saved & (1u << i)) != 0) GetSaveDate(&bank->summary.base.date);
  }
  d.manager->device.word |= save_device_word::kWriteEveryFile;
  RunKind(d, save_kind::kWrite);
}

void ExpectFinished(const Dialogue& d, u32 type, bool ended, bool completed) {
  QT_EXPECT_EQ(SaveCodeType(d.code), 0u);
  QT_EXPECT_EQ(LastType(d.code), type);
  QT_EXPECT_EQ(EndedNormally(d.code), ended);
  QT_EXPECT_EQ(Completed(d.code), completed);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 0u);
}

}  // namespace

QT_TEST(SaveDialogue, UnformattedCardAtStartUpFinishesQuietly) {
  Dialogue d = NewDialogue();
  // The host's cards are always formatted: this card's state is the one faked answer.
  qt::Fake("orve_saves_update");
  const Platform::Saves::StorageInfo unformatted = {2, 7000, 0};
  for (u32 i = 0; i < 64; ++i) qt::AnswerWith("orve_saves_update", 0, 2, &unformatted, sizeof unformatted);
  Start(d, save_dialogue::kStartUpCheck, 600);
  ExpectFinished(d, save_dialogue::kStartUpCheck, true, false);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 0u);
}

QT_TEST(SaveDialogue, FullCardAtStartUpAsksMessage2) {
  Dialogue d = NewDialogue();
  Start(d, save_dialogue::kStartUpCheck, 600);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 2u);
  QT_EXPECT_EQ(d.pad->choices, 2u);
  AnswerWith(d, save_answer::kFirst);  // check again
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 2u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 2u);
  AnswerWith(d, save_answer::kCancel);
  ExpectFinished(d, save_dialogue::kStartUpCheck, true, false);
}

QT_TEST(SaveDialogue, SaveOnAFullCardAsksMessage8) {
  Dialogue d = NewDialogue();
  Start(d, save_dialogue::kSaveFromPause);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 8u);
  AnswerWith(d, save_answer::kSecond);  // the one choice: giving up is asked
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 10u);
  AnswerWith(d, save_answer::kCancel);  // nothing to cancel: the question stays
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 10u);
  AnswerWith(d, save_answer::kFirst);
  ExpectFinished(d, save_dialogue::kSaveFromPause, false, false);
}

QT_TEST(SaveDialogue, ASameSizeSaveAlwaysHasRoom) {
  Dialogue d = NewDialogue();
  QT_ASSERT_LT(SaveDeviceQuery(&d.manager->device, save_device_slot::kFreeSpace),
               SaveDeviceQuery(&d.manager->device, save_device_slot::kBytesNeeded));
  Start(d, save_dialogue::kSaveFromPause);
  // The save's files (the host set-up's bytes) are all unreadable: the header is rebuilt with four
  // empty slots and the slot choice comes up.
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);
  QT_EXPECT_EQ(d.code->second & kSecondRewriteAll, 0u);
  for (u32 i = 0; i < kSaveSlots; ++i) QT_EXPECT_EQ(SaveSlotHoldsSave(d.code, i), 0u);
  qt::ClearCalls();
  AnswerWith(d, save_answer::kFirst, 1);
  ExpectFinished(d, save_dialogue::kSaveFromPause, true, true);
  QT_ASSERT_EQ(qt::Calls("orve_saves_write"), 2u);
  QT_EXPECT_EQ(strcmp(Written(0), "bank1.dat"), 0);
  QT_EXPECT_EQ(strcmp(Written(1), "head.dat"), 0);
}

namespace {

SaveController* Record(Dialogue& d) {
  return reinterpret_cast<SaveController*>(qt::KitSaveController(d.manager) + kSaveControllerOffset);
}
u32 SlotTime(Dialogue& d, u32 slot) {
  return GuestPointer<BankFile>(GuestPointer<u32>(d.manager->banks)[slot])->summary.time_played;
}

// Saves slot `slot` from the pause menu with `time` played (a saved slot after the overwrite
// question).
void SaveSlot(Dialogue& d, u32 slot, u32 time) {
  Record(d)->time_played = time;
  Start(d, save_dialogue::kSaveFromPause);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);
  AnswerWith(d, save_answer::kFirst, slot);
  if (SaveCodeMessage(d.code) == 9u) AnswerWith(d, save_answer::kFirst);
  ExpectFinished(d, save_dialogue::kSaveFromPause, true, true);
}

}  // namespace

// Saves in slots 0 and 1, then a header whose version byte is off by one: the next save finds the
// slots in their files, writes only its own slot and the header, and both saves can be loaded.
// The card folder's bytes are checked by the host afterwards.
QT_TEST(SaveDialogue, ADamagedHeaderIsRebuiltFromTheSlotFiles) {
  Dialogue d = NewDialogue();
  WriteSave(d, 0);
  SaveSlot(d, 0, 1111);
  d.manager->folder.file.version = 2;  // the header's trailer written with version 2
  SaveSlot(d, 1, 2222);
  d.manager->folder.file.version = 1;

  qt::ClearCalls();
  Record(d)->time_played = 3333;
  Start(d, save_dialogue::kSaveFromPause);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_read"), 5u);  // the header, then the four slot files
  QT_EXPECT_EQ(SaveSlotHoldsSave(d.code, 0), 1u);
  QT_EXPECT_EQ(SaveSlotHoldsSave(d.code, 1), 1u);
  QT_EXPECT_EQ(SlotTime(d, 0), 1111u);
  QT_EXPECT_EQ(SlotTime(d, 1), 2222u);
  QT_EXPECT_EQ(Record(d)->time_played, 3333u);  // reading the slots gave the game nothing
  AnswerWith(d, save_answer::kFirst, 0);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 9u);
  AnswerWith(d, save_answer::kFirst);
  ExpectFinished(d, save_dialogue::kSaveFromPause, true, true);
  QT_ASSERT_EQ(qt::Calls("orve_saves_write"), 2u);
  QT_EXPECT_EQ(strcmp(Written(0), "bank0.dat"), 0);
  QT_EXPECT_EQ(strcmp(Written(1), "head.dat"), 0);

  // The header is whole again: a load reads it alone and finds both saves.
  qt::ClearCalls();
  Start(d, save_dialogue::kLoad);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 12u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_read"), 1u);
  QT_EXPECT_EQ(SlotTime(d, 0), 3333u);
  QT_EXPECT_EQ(SlotTime(d, 1), 2222u);
  AnswerWith(d, save_answer::kFirst, 1);
  ExpectFinished(d, save_dialogue::kLoad, true, true);
  QT_EXPECT_EQ(Record(d)->time_played, 2222u);
}

// A card on which the host cannot write a slot file (the host set-up limits its files' size): the
// new save fails, the dialogue says a card operation failed, and the host keeps no half save and
// prints why (checked by the host afterwards).
QT_TEST(SaveDialogue, ACardThatCannotTakeTheSaveSaysSo) {
  Dialogue d = NewDialogue();
  Start(d, save_dialogue::kNewGame);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 3u);
  AnswerWith(d, save_answer::kFirst);  // make the save
  QT_EXPECT_EQ(qt::Calls("orve_saves_create_save"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 3u);  // the icon files, then the first slot file
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 14u);
  QT_EXPECT_EQ(d.pad->choices, 1u);
  AnswerWith(d, save_answer::kFirst);  // look again: still no save
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 3u);
}

namespace {

// A new game's save in slot 2, then a save from the pause menu over it: the request, the choices,
// the slot choice, the overwrite question asked, refused, cancelled and accepted, and the end.
void NewGameThenAnOverwrite(Dialogue& d) {
  Start(d, save_dialogue::kNewGame);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 3u);  // no save on the card
  AnswerWith(d, save_answer::kFirst);          // make it
  QT_EXPECT_EQ(qt::Calls("orve_saves_create_save"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_write"), 7u);
  // Measured once written: the host has put the whole new save in place (253 KiB on the card).
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 2u);
  QT_EXPECT_EQ(d.manager->device.measured, 253);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);
  if (d.pad != nullptr) QT_EXPECT_EQ(d.pad->choices, 5u);
  AnswerWith(d, save_answer::kFirst, 2);  // an empty slot is written at once
  ExpectFinished(d, save_dialogue::kNewGame, true, true);
  QT_EXPECT_EQ(d.code->second & kSecondSlot, 2u);

  Start(d, save_dialogue::kSaveFromPause);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);
  AnswerWith(d, save_answer::kFirst, 2);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 9u);  // slot 2 holds a save
  AnswerWith(d, save_answer::kSecond);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 11u);  // back to the slot choice
  AnswerWith(d, save_answer::kFirst, 2);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 9u);
  AnswerWith(d, save_answer::kCancel);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 9u);
  qt::ClearCalls();
  AnswerWith(d, save_answer::kFirst);
  ExpectFinished(d, save_dialogue::kSaveFromPause, true, true);
  QT_ASSERT_EQ(qt::Calls("orve_saves_write"), 2u);
  QT_EXPECT_EQ(strcmp(Written(0), "bank2.dat"), 0);
  QT_EXPECT_EQ(strcmp(Written(1), "head.dat"), 0);
}

}  // namespace

QT_TEST(SaveDialogue, NewGameThenAnOverwriteAskedAndAnswered) {
  Dialogue d = NewDialogue();
  NewGameThenAnOverwrite(d);
}

// The same dialogue run by the manager itself. No page is built, so its screens show the message
// alone, and every request puts its kind's progress text (here message text 20 for each kind) in
// the manager's own record.
QT_TEST(SaveDialogue, TheManagerRunsTheSameDialogueThroughItsOwnTable) {
  Dialogue d = NewDialogue(Form::kManager);
  memcpy(GuestPointer<void>(qr::guest::kSaveSizePlaceholder), "%K", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveNamePlaceholder), "%N", 3);
  char* busy = reinterpret_cast<char*>(qt::NewBlock(16));
  memcpy(busy, "%N is busy", 11);
  qr::guest::SaveMessageDefaults()[20] = GuestAddress(busy);
  for (u32 k = 0; k < qr::guest::kSaveKindTextsSize / 4; ++k) qr::guest::SaveKindTexts()[k] = 20;
  NewGameThenAnOverwrite(d);
  QT_EXPECT_EQ(strcmp(TextOf(&d.manager->progress_text), "Kit is busy"), 0);
}

QT_TEST(SaveDialogue, LoadStartsOnTheFirstSavedSlotAndTheLoadedSlotIsAutosaved) {
  struct Case {
    u32 saved;   // slots holding a save
    u16 cursor;  // where the slot choice starts
  };
  static const Case cases[] = {{0b1010, 1}, {0b1000, 3}};
  for (const Case& c : cases) {
    Dialogue d = NewDialogue();
    WriteSave(d, c.saved);
    Start(d, save_dialogue::kLoad);
    QT_EXPECT_EQ(SaveCodeMessage(d.code), 12u);
    QT_EXPECT_EQ(d.pad->cursor, c.cursor);
    QT_EXPECT_EQ(d.pad->choices, 5u);
    AnswerWith(d, save_answer::kFirst, 3);
    ExpectFinished(d, save_dialogue::kLoad, true, true);
    QT_EXPECT_EQ(d.code->second & kSecondSlot, 3u);

    qt::ClearCalls();
    Start(d, save_dialogue::kAutosave);
    ExpectFinished(d, save_dialogue::kAutosave, true, true);
    QT_ASSERT_EQ(qt::Calls("orve_saves_write"), 2u);
    QT_EXPECT_EQ(strcmp(Written(0), "bank3.dat"), 0);
  }
}

QT_TEST(SaveDialogue, LoadWithNoSaveOnTheCardSaysSoAndEnds) {
  Dialogue d = NewDialogue();
  Start(d, save_dialogue::kLoad);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 7u);
  QT_EXPECT_EQ(d.pad->choices, 1u);
  AnswerWith(d, save_answer::kSecond);
  ExpectFinished(d, save_dialogue::kLoad, false, false);
}

// An autosave after a header that could not be read reads it again first, then writes only its
// own slot and the header.
QT_TEST(SaveDialogue, AnAutosaveAfterAnUnreadableHeaderWritesOnlyItsSlot) {
  Dialogue d = NewDialogue();
  WriteSave(d, 0b0100);
  d.code->second = (d.code->second & ~kSecondSlot) | kSecondRewriteAll | 2u;
  qt::ClearCalls();
  Start(d, save_dialogue::kAutosave);
  ExpectFinished(d, save_dialogue::kAutosave, true, true);
  QT_EXPECT_EQ(qt::Calls("orve_saves_read"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_saves_write"), 2u);
  QT_EXPECT_EQ(strcmp(Written(0), "bank2.dat"), 0);
  QT_EXPECT_EQ(strcmp(Written(1), "head.dat"), 0);
  QT_EXPECT_EQ(d.code->second & kSecondRewriteAll, 0u);
  QT_EXPECT_EQ(SaveSlotHoldsSave(d.code, 2), 1u);
}

QT_TEST(SaveDialogue, Message4StaysUpWhileTheCardIsOut) {
  Dialogue d = NewDialogue();
  d.manager->device.slot = 1;  // a card slot the service has no card in
  qt::SaveFrame(d.code, &d.clock);
  Start(d, save_dialogue::kSaveFromPause);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 4u);
  for (u32 i = 0; i < 5; ++i) qt::SaveFrame(d.code, &d.clock);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 4u);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 0u);
  d.manager->device.slot = 0;  // the card goes in
  qt::SaveFrame(d.code, &d.clock);
  QT_EXPECT_EQ(SaveCodeMessage(d.code), 0u);
  QT_EXPECT_EQ((d.code->word >> kAnswerShift) & 0xFu, 0u);
  qt::SaveFrame(d.code, &d.clock);
  QT_EXPECT_EQ(SaveDeviceCurrentKind(&d.manager->device), save_kind::kMeasure);
  QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), 1u);
}

QT_TEST(SaveDialogue, FailedCardJobsBecomeMessagesOrEndTheAutosave) {
  struct Case {
    u32 type;
    u32 message;  // 0: the dialogue ended
  };
  static const Case cases[] = {
      {save_dialogue::kSaveFromPause, 14}, {save_dialogue::kLoad, 15}, {save_dialogue::kAutosave, 0}};
  for (const Case& c : cases) {
    Dialogue d = NewDialogue();
    Start(d, c.type);
    QT_EXPECT_EQ(SaveCodeMessage(d.code), c.message);
    if (c.message == 0) {
      ExpectFinished(d, c.type, false, false);
      continue;
    }
    QT_EXPECT_EQ(d.pad->choices, 1u);
    const u32 measures = qt::Calls("orve_saves_measure_save");
    AnswerWith(d, save_answer::kFirst);  // the card is checked again
    QT_EXPECT_EQ(qt::Calls("orve_saves_measure_save"), measures + 1);
  }
}

QT_TEST(SaveDialogue, ThePadFormDrawsAndAnswersThroughItsScreens) {
  Dialogue d = NewDialogue();
  // A message with choices draws them (the renderer's text style is set for its lines); no
  // message, one outside 1-15 or a card operation in progress draws no choices.
  struct Case {
    u32 message;
    u32 status;
    bool choices;
  };
  static const Case cases[] = {{9, 0, true}, {15, 0, true}, {10, 0, false}, {16, 0, false}, {9, 1, false}};
  for (const Case& c : cases) {
    Renderer* r = qt::NewRecord<Renderer>();
    d.code->word = (d.code->word & ~0xFF00u) | (c.message << 8);
    d.manager->device.word = (d.manager->device.word & ~(0xFu << 16)) | (c.status << 16);
    CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kDraw, GuestAddress(r));
    QT_EXPECT_EQ(r->text_flags == 34u, c.choices);
  }
  d.manager->device.word &= ~(0xFu << 16);

  // While the player chooses (no button pressed) nothing is answered; a message outside 1-15 is
  // not the pad form's.
  d.code->word = (d.code->word & ~0xFF00u) | (3u << 8);
  QT_EXPECT_EQ(CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kWaiting, 3u), 1u);
  QT_EXPECT_EQ((d.code->word >> kAnswerShift) & 0xFu, 0u);
  QT_EXPECT_EQ(CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kWaiting, 20u), 0u);
}

QT_TEST(SaveDialogue, PageRowsHandTheirAnswers) {
  struct Case {
    u32 kind;
    u32 id;
    u32 answer;
    u32 slot;
  };
  static const Case cases[] = {{0, 256 + 3, 1, 3}, {1, 256 + 3, 2, 9}, {2, 256 + 3, 3, 9}, {3, 256 + 3, 0, 9}};
  for (const Case& c : cases) {
    SaveCode code = {};
    code.word = 9u << kChosenShift;
    SaveCodeItem item = {};
    item.dialogue = GuestAddress(&code);
    item.kind = c.kind;
    item.id = c.id;
    QT_EXPECT_EQ(HandSaveAnswer(&item), 0u);
    QT_EXPECT_EQ((code.word >> kAnswerShift) & 0xFu, c.answer);
    QT_EXPECT_EQ((code.word >> kChosenShift) & 0xFu, c.slot);
  }
}

QT_TEST(SaveDialogue, ACompletedSaveIsPassedToTheFlowOnce) {
  struct Case {
    u32 word;
    u32 saving_state;
    bool seen;
  };
  static const Case cases[] = {{kCompleted, 1, true}, {kCompletionSeen, 0, false}};
  for (const Case& c : cases) {
    SaveManager* m = qt::NewKitSaveManager();
    u8* controller = qt::KitSaveController(m);
    const u64 state = (5ull << 60) | 0x1234u;
    memcpy(controller + 8, &state, 8);
    const s32 since = 777;
    memcpy(controller + 40, &since, 4);
    m->code.word = c.word;
    StartSaveDue(controller);
    u64 after = 0;
    memcpy(&after, controller + 8, 8);
    QT_EXPECT_EQ(after >> 60, static_cast<u64>(c.saving_state));
    QT_EXPECT_EQ(after & 0xFFFFFFFFu, 0x1234u);
    QT_EXPECT_EQ((m->code.word & kCompletionSeen) != 0, c.seen);
    s32 waited = -1;
    memcpy(&waited, controller + 40, 4);
    QT_EXPECT_EQ(waited, c.seen ? 0 : 777);
  }
}

namespace {

constexpr u32 kNone = 0xFF;  // no kind asked, or the dialogue finished

// The answer to message `message` of a dialogue of type `type` taken: the kind it asks the device
// for (and its argument), the message it puts up, or the end it comes to, over a present,
// formatted card.
struct AnswerCase {
  u32 type, message, answer;
  u32 chosen;      // the row's slot (bits 20-23)
  u32 taken;       // the slot chosen before (bits 24-27)
  u32 second;      // the second word before
  u32 kind, argument;  // kNone: nothing asked
  u32 shown;       // the message on show after
  u32 ended;       // kNone: not finished, else the end's first argument (the second is 0)
  u32 slot;        // the second word's slot after
};

void TakeAnswerCase(Dialogue& d, const AnswerCase& c, u32 row) {
  d.code->word = c.type | (c.type << kLastTypeShift) | (c.message << kMessageShift) |
                 (c.answer << kAnswerShift) | (c.chosen << kChosenShift) | (c.taken << kTakenSlotShift);
  d.code->second = c.second;
  SaveDevice& device = d.manager->device;
  device.word = (device.word & ~((0xFu << save_device_word::kArgumentShift) |
                                 (0xFu << save_device_word::kRequestedShift))) |
                (save_device_word::kNoRequest << save_device_word::kRequestedShift);
  SaveCode::TakeAnswer(d.code);
  const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
  const u32 argument = (device.word >> save_device_word::kArgumentShift) & 0xFu;
  bool right = requested == (c.kind == kNone ? save_device_word::kNoRequest : c.kind);
  if (c.kind == save_kind::kWriteBank || c.kind == save_kind::kReadBank) right = right && argument == c.argument;
  right = right && SaveCodeMessage(d.code) == c.shown && ((d.code->word >> kAnswerShift) & 0xFu) == 0;
  // The row's slot stays, but for the slot choice's, which becomes the chosen slot.
  const bool choice = c.message == 11 && c.answer == save_answer::kFirst;
  right = right && ((d.code->word >> kChosenShift) & 0xFu) == (choice ? 0u : c.chosen);
  if (c.message == 11 || c.message == 12) right = right && ((d.code->word >> kTakenSlotShift) & 0xFu) == c.chosen;
  else right = right && ((d.code->word >> kTakenSlotShift) & 0xFu) == c.taken;
  right = right && (d.code->second & kSecondSlot) == c.slot;
  if (c.ended == kNone) {
    right = right && SaveCodeType(d.code) == c.type && (d.code->second & kSecondEnded) == 0;
  } else {
    right = right && SaveCodeType(d.code) == 0 && LastType(d.code) == c.type &&
            ((d.code->second & kSecondEnded) != 0) == (c.ended != 0) && !Completed(d.code);
  }
  if (!right) {
    FailRow(row);
  }
}

}  // namespace

// Every answer to every message of the saves and the load, taken at once (no card work between).
QT_TEST(SaveDialogue, AnswersAskTheNextStep) {
  using namespace save_answer;
  using namespace save_dialogue;
  using namespace save_kind;
  const u32 bit5 = kSecondRewriteAll;
  static const AnswerCase cases[] = {
      // the first choice
      {kStartUpCheck, 1, kFirst, 0, 0, 0, kCheck, 0, 0, kNone, 0},
      {kStartUpCheck, 2, kFirst, 0, 0, 0, kCheck, 0, 0, kNone, 0},
      {kNewGame, 3, kFirst, 0, 0, 0, kCreate, 0, 0, kNone, 0},
      {kSaveFromPause, 4, kFirst, 0, 0, 0, kNone, 0, 0, kNone, 0},
      {kSaveFromPause, 5, kFirst, 0, 0, 0, kNone, 0, 6, kNone, 0},
      {kSaveFromPause, 6, kFirst, 0, 0, 0, kFormat, 0, 0, kNone, 0},
      {kLoad, 7, kFirst, 0, 0, 0, kNone, 0, 0, kNone, 0},
      {kSaveFromPause, 9, kFirst, 5, 2, 0, kWriteBank, 2, 0, kNone, 2},
      {kSaveFromPause, 9, kFirst, 5, 3, bit5 | 1, kReadFolder, 0, 0, kNone, 3},
      {kSaveFromPause, 10, kFirst, 0, 0, 0, kWaitThenGiveUp, 0, 0, kNone, 0},
      {kLoad, 12, kFirst, 3, 0, 0, kReadBank, 3, 0, kNone, 0},
      {kSaveFromPause, 11, kFirst, 1, 0, 0, kWriteBank, 1, 0, kNone, 1},  // an empty slot
      {kSaveFromPause, 11, kFirst, 4, 0, 0, kNone, 0, 0, kNone, 0},  // past the four slots
      {kSaveFromPause, 13, kFirst, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kNewGame, 14, kFirst, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kLoad, 15, kFirst, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kLoad, 16, kFirst, 0, 0, 0, kNone, 0, 0, kNone, 0},
      // the second choice: only for messages 3 to 15
      {kStartUpCheck, 2, kSecond, 0, 0, 0, kNone, 0, 0, kNone, 0},
      {kNewGame, 3, kSecond, 0, 0, 0, kNone, 0, 10, kNone, 0},
      {kSaveFromPause, 6, kSecond, 0, 0, 0, kNone, 0, 5, kNone, 0},
      {kSaveFromPause, 8, kSecond, 0, 0, 0, kNone, 0, 10, kNone, 0},
      {kSaveFromPause, 9, kSecond, 0, 0, 0, kNone, 0, 11, kNone, 0},
      {kSaveFromPause, 10, kSecond, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kLoad, 10, kSecond, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kSaveFromPause, 15, kSecond, 0, 0, 0, kNone, 0, 10, kNone, 0},
      {kLoad, 3, kSecond, 0, 0, 0, kNone, 0, 0, 0, 0},
      {kLoad, 15, kSecond, 0, 0, 0, kNone, 0, 0, 0, 0},
      {kSaveFromPause, 16, kSecond, 0, 0, 0, kNone, 0, 0, kNone, 0},
      // cancel: messages 1 to 8 and 11 to 15 end the dialogue, 9 and 10 stay up
      {kStartUpCheck, 1, kCancel, 0, 0, 0, kNone, 0, 0, 1, 0},
      {kSaveFromPause, 8, kCancel, 0, 0, 0, kNone, 0, 0, 1, 0},
      {kSaveFromPause, 9, kCancel, 0, 0, 0, kNone, 0, 9, kNone, 0},
      {kSaveFromPause, 10, kCancel, 0, 0, 0, kNone, 0, 10, kNone, 0},
      {kSaveFromPause, 11, kCancel, 0, 0, 0, kNone, 0, 0, 1, 0},
      {kLoad, 15, kCancel, 0, 0, 0, kNone, 0, 0, 1, 0},
      {kLoad, 0, kCancel, 0, 0, 0, kNone, 0, 0, kNone, 0},
      {kLoad, 16, kCancel, 0, 0, 0, kNone, 0, 0, kNone, 0},
      // no answer (4 is none of the three)
      {kLoad, 7, 4, 0, 0, 0, kNone, 0, 0, kNone, 0},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) TakeAnswerCase(d, cases[i], i);
}

namespace {

// A finished kind `kind` reacted to by a dialogue of type `type`: the kind it asks next, the
// message it puts up, or its end (ended, completed).
struct DoneCase {
  u32 type, kind;
  u32 second;          // the second word before
  u32 taken;           // the slot chosen at the load's slot choice (bits 24-27)
  u32 next, argument;  // kNone: nothing asked
  u32 shown;
  u32 ended;           // kNone: not finished, else the end's arguments: bit 0 ended, bit 1 completed
  u32 second_after;    // the second word after (its slot and bit 5)
};

void ReactTo(Dialogue& d, const DoneCase& c, u32 row) {
  d.code->word = c.type | (c.type << kLastTypeShift) | (c.taken << kTakenSlotShift) | kCompleted;
  d.code->second = c.second;
  SaveDevice& device = d.manager->device;
  device.word = (device.word & ~((0xFu << save_device_word::kArgumentShift) |
                                 (0xFu << save_device_word::kRequestedShift))) |
                (save_device_word::kNoRequest << save_device_word::kRequestedShift);
  CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kOperationDone, c.kind);
  const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
  const u32 argument = (device.word >> save_device_word::kArgumentShift) & 0xFu;
  bool right = requested == (c.next == kNone ? save_device_word::kNoRequest : c.next);
  if (c.next == save_kind::kWriteBank) right = right && argument == c.argument;
  right = right && SaveCodeMessage(d.code) == c.shown;
  right = right && (d.code->second & (kSecondSlot | kSecondRewriteAll)) == c.second_after;
  if (c.ended == kNone) {
    right = right && SaveCodeType(d.code) == c.type && (d.code->second & kSecondEnded) == 0;
  } else {
    right = right && SaveCodeType(d.code) == 0 && LastType(d.code) == c.type &&
            ((d.code->second & kSecondEnded) != 0) == ((c.ended & 1u) != 0) &&
            Completed(d.code) == ((c.ended & 2u) != 0);
  }
  if (!right) {
    FailRow(row);
  }
}

}  // namespace

// The reactions to each finished kind on a present, formatted card with room for a save: first
// with no save of the game on it, then with one. (A quiet check keeps the completion it began
// with: here set.)
QT_TEST(SaveDialogue, ReactionsToAFinishedKind) {
  using namespace save_dialogue;
  using namespace save_kind;
  const u32 bit5 = kSecondRewriteAll;
  static const DoneCase without_save[] = {
      {kStartUpCheck, 0, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kStartUpCheck, kCheck, 0, 0, kMeasure, 0, 0, kNone, 0},
      {kStartUpCheck, kMeasure, 0, 0, kNone, 0, 0, 1, 0},
      {kQuietCheck, kCheck, 0, 0, kNone, 0, 0, 3, 0},
      {kNewGame, kFormat, 0, 0, kWaitFormatted, 0, 0, kNone, 0},
      {kSaveFromPause, kMeasure, bit5, 0, kNone, 0, 3, kNone, bit5},
      {kSaveFromPause, kCreate, 0, 0, kNone, 0, 11, kNone, 0},
      {kSaveFromPause, kWrite, bit5 | 2, 0, kWriteBank, 2, 0, kNone, 2},
      {kSaveFromPause, kWrite, 2, 0, kNone, 0, 11, kNone, 2},
      {kSaveFromPause, kReadFolder, 1, 0, kNone, 0, 11, kNone, 1},
      {kSaveFromPause, kFind, 0, 0, kNone, 0, 0, kNone, 0},
      {kSaveFromPause, kWriteBank, 0, 0, kWaitSaved, 0, 0, kNone, 0},
      {kSaveFromPause, kReadBank, 0, 0, kNone, 0, 0, kNone, 0},
      {kNewGame, kWaitFormatted, 0, 0, kCreate, 0, 0, kNone, 0},
      {kNewGame, kWaitSaved, 0, 0, kNone, 0, 0, 3, 0},
      {kSaveFromPause, kWaitThenGiveUp, 0, 0, kNone, 0, 0, 0, 0},
      {kLoad, kMeasure, 0, 0, kNone, 0, 7, kNone, 0},
      {kLoad, kReadFolder, 0, 0, kNone, 0, 12, kNone, 0},
      {kLoad, kReadBank, 1, 3, kWaitLoaded, 0, 0, kNone, 3},
      {kLoad, kWaitLoaded, 0, 0, kNone, 0, 0, 3, 0},
      {kLoad, kWaitSaved, 0, 0, kNone, 0, 0, kNone, 0},
      {kAutosave, kWriteBank, 0, 0, kNone, 0, 0, 3, 0},
      {kAutosave, kWrite, 0, 0, kNone, 0, 0, 3, 0},
      {kAutosave, kMeasure, 0, 0, kNone, 0, 0, kNone, 0},
      {kAutosave, kReadFolder, bit5 | 1, 0, kWriteBank, 1, 0, kNone, 1},
  };
  Dialogue d = NewDialogue();
  RunKind(d, kMeasure);
  for (u32 i = 0; i < sizeof without_save / sizeof without_save[0]; ++i) ReactTo(d, without_save[i], i);

  WriteSave(d, 0);
  RunKind(d, kMeasure);
  static const DoneCase with_save[] = {
      {kStartUpCheck, kMeasure, 0, 0, kNone, 0, 0, 1, 0},
      {kSaveFromPause, kMeasure, bit5 | 2, 0, kReadFolder, 0, 0, kNone, 2},
      {kLoad, kMeasure, bit5 | 2, 0, kReadFolder, 0, 0, kNone, 2},
      {kSaveFromPause, kReadFolder, bit5 | 1, 0, kWriteBank, 1, 0, kNone, 1},
  };
  for (u32 i = 0; i < sizeof with_save / sizeof with_save[0]; ++i) ReactTo(d, with_save[i], 50 + i);
  // The slot written after the header was read again is stamped as a save.
  QT_EXPECT_EQ(SaveSlotHoldsSave(d.code, 1), 1u);
}

// A start: the type in bits 0-3 and 4-7, the completion and the end cleared, the rest of the words
// kept, the delay given to the device; then the type's first step over a present, formatted card.
QT_TEST(SaveDialogue, EachTypeStartsWithItsFirstStep) {
  using namespace save_dialogue;
  using namespace save_kind;
  struct Case {
    u32 type;
    u32 second;  // its slot and bit 5
    u32 next, argument;
  };
  static const Case cases[] = {
      {0, 0, kNone, 0},
      {kStartUpCheck, 0, kCheck, 0},
      {kQuietCheck, 0, kCheck, 0},
      {kNewGame, 0, kMeasure, 0},
      {kSaveFromPause, 0, kMeasure, 0},
      {kLoad, 0, kMeasure, 0},
      {kAutosave, 3, kWriteBank, 3},
      {kAutosave, kSecondRewriteAll | 2, kReadFolder, 0},
      {7, 0, kMeasure, 0},
      {kLoad | 0x10, 0, kMeasure, 0},  // only the type's four bits count
  };
  Dialogue d = NewDialogue();
  for (const Case& c : cases) {
    const u32 kept = (9u << kMessageShift) | (5u << kChosenShift) | (2u << kTakenSlotShift) | kCompletionSeen;
    d.code->word = kept | 0xFFu | kCompleted;
    d.code->second = c.second | kSecondEnded;
    SaveDevice& device = d.manager->device;
    device.word = (device.word & ~((0xFu << save_device_word::kArgumentShift) |
                                   (0xFu << save_device_word::kRequestedShift))) |
                  (save_device_word::kNoRequest << save_device_word::kRequestedShift);
    SaveManagerRequest(d.code, c.type, 123 + static_cast<s32>(c.type));
    const u32 t = c.type & 0xFu;
    QT_EXPECT_EQ(device.delay, 123 + static_cast<s32>(c.type));
    QT_EXPECT_EQ(SaveCodeType(d.code), t);
    QT_EXPECT_EQ(LastType(d.code), t);
    QT_EXPECT_FALSE(Completed(d.code));
    QT_EXPECT_EQ(d.code->word & (0xFFFFF00u | kCompletionSeen),
                 t != 0 ? kept & ~(0xFFu << kMessageShift) : kept);  // each first ask clears it
    QT_EXPECT_EQ(d.code->second & kSecondEnded, 0u);
    QT_EXPECT_EQ(d.code->second & (kSecondSlot | kSecondRewriteAll), c.second);
    const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
    QT_EXPECT_EQ(requested, c.next == kNone ? save_device_word::kNoRequest : c.next);
    if (c.next == kWriteBank) QT_EXPECT_EQ((device.word >> save_device_word::kArgumentShift) & 0xFu, c.argument);
  }
}

// The pad form's messages: each puts its cursor on the first choice and takes its number of
// choices from the table (a message without choices keeps the number it had); the message stored is
// the one given, which the call answers.
QT_TEST(SaveDialogue, ThePadFormsChoicesForEachMessage) {
  const u16 choices[17] = {99, 2, 2, 2, 1, 3, 2, 1, 1, 2, 2, 99, 99, 1, 1, 1, 99};
  Dialogue d = NewDialogue();
  for (u32 m = 0; m < 17; ++m) {
    d.pad->choices = 99;
    d.pad->cursor = 4;
    QT_EXPECT_EQ(CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kShowChoices, m), m);
    QT_EXPECT_EQ(SaveCodeMessage(d.code), m);
    QT_EXPECT_EQ(d.pad->cursor, 0u);
    QT_EXPECT_EQ(d.pad->choices, choices[m]);
  }
}

// A kind that fails (here its card check, with the card gone) in each dialogue type: the message it
// puts up or the end it comes to; a failed read of the header also marks every file for rewriting.
QT_TEST(SaveDialogue, AFailedKindInEachType) {
  using namespace save_dialogue;
  using namespace save_kind;
  struct Case {
    u32 type, kind;
    u32 shown;
    bool finished;  // with (0, 0)
    bool rewrite;   // bit 5 set
  };
  static const Case cases[] = {
      {kStartUpCheck, kCheck, 1, false, false},   {kNewGame, kCheck, 0, true, false},
      {kQuietCheck, kCheck, 0, true, false},      {kAutosave, kCheck, 0, true, false},
      {kSaveFromPause, kFormat, 13, false, false}, {kLoad, kFormat, 13, false, false},
      {kStartUpCheck, kFormat, 13, false, false}, {kSaveFromPause, kMeasure, 4, false, false},
      {kLoad, kMeasure, 4, false, false},         {kAutosave, kMeasure, 0, true, false},
      {kStartUpCheck, kMeasure, 0, false, false}, {kSaveFromPause, kReadFolder, 11, false, true},
      {kLoad, kReadFolder, 15, false, true},      {kAutosave, kReadFolder, 0, true, true},
      {kQuietCheck, kReadFolder, 0, false, true}, {kNewGame, kCreate, 14, false, false},
      {kNewGame, kWrite, 14, false, false},       {kSaveFromPause, kFind, 14, false, false},
      {kSaveFromPause, kWriteBank, 14, false, false}, {kLoad, kReadBank, 15, false, false},
      {kLoad, kWaitFormatted, 15, false, false},  {kAutosave, kWriteBank, 0, true, false},
      {kStartUpCheck, kWriteBank, 0, false, false}, {kSaveFromPause, kWaitSaved, 0, false, false},
      {kLoad, kWaitLoaded, 0, false, false},      {kSaveFromPause, kWaitThenGiveUp, 0, false, false},
      {0, kMeasure, 0, false, false},
  };
  Dialogue d = NewDialogue();
  SaveDevice& device = d.manager->device;
  device.slot = 1;  // a card slot the service has no card in
  device.delay = 0;
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    d.code->word = c.type | (c.type << kLastTypeShift);
    d.code->second = 0;
    device.word = (device.word & ~((0xFFFu << save_device_word::kCurrentShift) |
                                   (save_device_word::kStateMask << save_device_word::kStateShift))) |
                  (c.kind << save_device_word::kCurrentShift) |
                  (save_device_word::kNoRequest << save_device_word::kRequestedShift) |
                  (3u << save_device_word::kStateShift);  // the card check, its wait over
    QT_EXPECT_EQ(qt::SaveFrame(d.code, &d.clock), 0u);
    bool right = SaveDeviceStatus(&device) == 1u && SaveCodeMessage(d.code) == c.shown;
    right = right && ((d.code->second & kSecondRewriteAll) != 0) == c.rewrite;
    if (c.finished) {
      right = right && SaveCodeType(d.code) == 0 && LastType(d.code) == c.type &&
              (d.code->second & kSecondEnded) == 0 && !Completed(d.code);
    } else {
      right = right && SaveCodeType(d.code) == c.type;
    }
    if (!right) {
      FailRow(i);
    }
  }
}

// The answers that look at the card again, over a card that is gone or not formatted (the
// device's card state as its last update left it): no card puts message 4 up; an unformatted one
// the unformatted message of the answer or the type (none for the other types).
QT_TEST(SaveDialogue, AnswersOverACardGoneOrUnformatted) {
  using namespace save_answer;
  using namespace save_dialogue;
  using namespace save_kind;
  struct Card {
    u32 state, formatted;
    AnswerCase answer;
  };
  static const Card cases[] = {
      {0, 1, {kSaveFromPause, 13, kFirst, 0, 0, 0, kNone, 0, 4, kNone, 0}},
      {1, 1, {kLoad, 15, kFirst, 0, 0, 0, kNone, 0, 4, kNone, 0}},
      {3, 1, {kNewGame, 14, kFirst, 0, 0, 0, kNone, 0, 4, kNone, 0}},
      {2, 0, {kSaveFromPause, 13, kFirst, 0, 0, 0, kNone, 0, 6, kNone, 0}},
      {2, 0, {kSaveFromPause, 14, kFirst, 0, 0, 0, kNone, 0, 5, kNone, 0}},
      {2, 2, {kLoad, 15, kFirst, 0, 0, 0, kNone, 0, 7, kNone, 0}},
      {2, 0, {kNewGame, 10, kSecond, 0, 0, 0, kNone, 0, 5, kNone, 0}},
      {2, 0, {kSaveFromPause, 10, kSecond, 0, 0, 0, kNone, 0, 5, kNone, 0}},
      {2, 0, {kLoad, 10, kSecond, 0, 0, 0, kNone, 0, 7, kNone, 0}},
      {2, 0, {kStartUpCheck, 10, kSecond, 0, 0, 0, kNone, 0, 0, kNone, 0}},
      {2, 0, {kAutosave, 10, kSecond, 0, 0, 0, kNone, 0, 0, kNone, 0}},
      {0, 0, {kLoad, 10, kSecond, 0, 0, 0, kNone, 0, 4, kNone, 0}},
      {2, 1, {kAutosave, 10, kSecond, 0, 0, 0, kMeasure, 0, 0, kNone, 0}},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    d.manager->device.info.state = cases[i].state;
    d.manager->device.info.formatted = cases[i].formatted;
    d.pad->cursor = 3;
    TakeAnswerCase(d, cases[i].answer, i);
    // Nothing shown means no screen touched: the cursor stays.
    const AnswerCase& a = cases[i].answer;
    if (a.shown == 0 && a.kind == kNone) QT_EXPECT_EQ(d.pad->cursor, 3u);
  }
}

// The room for the save, in bytes (unsigned 32-bit): without a save on the card what it needs must
// fit into the free bytes; with one, into the free bytes and the save's, and a save of the size it
// needs always fits. The start-up check finishes with room, else asks message 2.
QT_TEST(SaveDialogue, RoomForTheSaveToTheByte) {
  Dialogue d = NewDialogue();
  RunKind(d, save_kind::kMeasure);
  SaveDevice& device = d.manager->device;
  const u32 needed = SaveDeviceQuery(&device, save_device_slot::kBytesNeeded);
  QT_ASSERT_EQ(needed % 1024u, 0u);
  const u32 n = needed / 1024u;
  struct Case {
    s32 save;   // the save's KiB, -1 none
    u32 free;   // free KiB
    bool room;
  };
  const Case cases[] = {
      {-1, n, true},          {-1, n - 1, false},   {-1, n + 1, true},
      {3, n - 3, true},       {3, n - 4, false},    {static_cast<s32>(n), 0, true},
      {static_cast<s32>(n) - 1, 1, true},           {static_cast<s32>(n) - 1, 0, false},
      // free bytes and the save's past 32 bits: only the same size fits
      {static_cast<s32>(n), 0x003FFFFEu, true},     {static_cast<s32>(n) + 1, 0x003FFFFEu, false},
      {0, n, true},
  };
  for (const Case& c : cases) {
    device.measured = c.save;
    device.info.free_kilobytes = c.free;
    d.code->word = save_dialogue::kStartUpCheck | (save_dialogue::kStartUpCheck << kLastTypeShift);
    d.code->second = 0;
    CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kOperationDone, save_kind::kMeasure);
    QT_EXPECT_EQ(SaveCodeMessage(d.code), c.room ? 0u : 2u);
    QT_EXPECT_EQ(SaveCodeType(d.code), c.room ? 0u : save_dialogue::kStartUpCheck);
  }
}

// A load whose slot names a chunk the disc's archive lacks (here: no chunk name at all) is refused
// as an unreadable slot, with a line naming it; with a chunk name, or with no game controller to
// hold one, the load goes on (no archive is open: every chunk is taken as there).
QT_TEST(SaveDialogue, ALoadOfAChunkTheDiscLacksIsRefused) {
  struct Case {
    bool controller;
    const char* chunk;
    bool refused;
  };
  static const Case cases[] = {{false, nullptr, false}, {true, "", true}, {true, nullptr, true},
                               {true, "Level", false}, {true, "L", false}};
  Dialogue d = NewDialogue();
  u8* controller = qt::KitSaveController(d.manager);
  for (const Case& c : cases) {
    qr::guest::GameContext() = c.controller ? GuestAddress(controller) : 0;
    GameString* name = &ControllerDescription(controller)->chunk_name;
    *name = GameString{};
    if (c.chunk != nullptr) CopyToString(name, c.chunk);
    d.code->word = save_dialogue::kLoad | (save_dialogue::kLoad << kLastTypeShift) | (2u << kTakenSlotShift);
    d.code->second = 0;
    SaveDevice& device = d.manager->device;
    device.word = (device.word & ~(0xFu << save_device_word::kRequestedShift)) |
                  (save_device_word::kNoRequest << save_device_word::kRequestedShift);
    qt::ClearCalls();
    CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kOperationDone, save_kind::kReadBank);
    const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
    QT_EXPECT_EQ(SaveCodeMessage(d.code), c.refused ? 15u : 0u);
    QT_EXPECT_EQ(requested, c.refused ? save_device_word::kNoRequest : save_kind::kWaitLoaded);
    QT_EXPECT_EQ(d.code->second & kSecondSlot, c.refused ? 0u : 2u);
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), c.refused ? 1u : 0u);
    if (c.refused) {
      const char* line = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", 0, 0)));
      QT_EXPECT_EQ(strncmp(line, "[quillrun] saves: the save names the chunk \"\", which the disc", 61), 0);
    }
  }
  qr::guest::GameContext() = 0;
}

// The start-up check's reaction over a card that is gone (message 1) or not formatted (it ends, as
// it does with room).
QT_TEST(SaveDialogue, TheStartUpCheckOverACardGoneOrUnformatted) {
  using namespace save_dialogue;
  using namespace save_kind;
  struct Card {
    u32 state, formatted;
    DoneCase done;
  };
  static const Card cases[] = {
      {0, 1, {kStartUpCheck, kCheck, 0, 0, kNone, 0, 1, kNone, 0}},
      {3, 1, {kStartUpCheck, kMeasure, 0, 0, kNone, 0, 1, kNone, 0}},
      {2, 0, {kStartUpCheck, kCheck, 0, 0, kNone, 0, 0, 1, 0}},
      {2, 2, {kStartUpCheck, kMeasure, 0, 0, kNone, 0, 0, 1, 0}},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    d.manager->device.info.state = cases[i].state;
    d.manager->device.info.formatted = cases[i].formatted;
    ReactTo(d, cases[i].done, i);
  }
}

// A dialogue made over a record of other bytes: the base class table, its name copied, both words
// clear, the device stored and every message id reset to -1. The pad form released with or without
// its record (flags bit 0): the name's text and the bindings' tables go back, the bindings
// themselves (inside the record) are not freed, and a kept record is left with the base table.
QT_TEST(SaveDialogue, ConstructionAndRelease) {
  SaveManager* m = qt::NewKitSaveManager();
  for (u32 flags = 0; flags < 2; ++flags) {
    const u32 items = qt::HeapItemsInUse();
    const u32 refused = qr_heap_refused_frees;
    PadSaveCode* pad = static_cast<PadSaveCode*>(MemoryAllocate(sizeof(PadSaveCode)));
    QT_ASSERT_NE(pad, nullptr);
    memset(pad, 0xCC, sizeof *pad);
    for (u32 i = 0; i < kSaveMessages; ++i) qr::guest::SaveMessageIds()[i] = 7;
    QT_EXPECT_EQ(SaveCode::Construct(&pad->code, "Dialogue", &m->device), &pad->code);
    QT_EXPECT_EQ(pad->code.table, qr::guest::kSaveCodeMethods);
    QT_EXPECT_EQ(strcmp(TextOf(&pad->code.name), "Dialogue"), 0);
    QT_EXPECT_EQ(pad->code.word, 0u);
    QT_EXPECT_EQ(pad->code.second, 0u);
    QT_EXPECT_EQ(pad->code.device, GuestAddress(&m->device));
    for (u32 i = 0; i < kSaveMessages; ++i) QT_EXPECT_EQ(qr::guest::SaveMessageIds()[i], -1);
    ButtonBindings::Construct(&pad->bindings, 1, 2);
    pad->code.table = PadSaveCodeTable();
    PadSaveCode::Destroy(pad, flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items + (flags == 0 ? 1u : 0u));
    QT_EXPECT_EQ(qr_heap_refused_frees, refused);
    if (flags == 0) QT_EXPECT_EQ(pad->code.table, qr::guest::kSaveCodeMethods);
  }
}

namespace {

// Puts the device idle after kind `kind` (state 0, nothing requested) over a card slot the
// service has no card in, and the dialogue of type `type` with message `message` on show.
void IdleOverNoCard(Dialogue& d, u32 type, u32 kind, u32 message) {
  SaveDevice& device = d.manager->device;
  device.slot = 1;
  device.delay = 0;
  device.word = (device.word & ~((0xFFFu << save_device_word::kCurrentShift) |
                                 (save_device_word::kStateMask << save_device_word::kStateShift))) |
                (kind << save_device_word::kCurrentShift) |
                (save_device_word::kNoRequest << save_device_word::kRequestedShift);
  d.code->word = type | (type << kLastTypeShift) | (message << kMessageShift);
  d.code->second = 0;
  d.pad->cursor = 3;
  d.pad->choices = 5;
}

}  // namespace

// A frame over a card that is gone, the device idle: the saves and the load put up message 4,
// unless the kind before was a wait that goes on without the card (11-13) or the message on show
// speaks of the card already (4, 10, 13, 14, 15); the other types go on as they would (the
// start-up check's reaction puts up message 1). A message put up moves the cursor to the first
// choice: message 4 on show is not put up again.
QT_TEST(SaveDialogue, TheFrameAsksForTheCardOnlyWhereItMatters) {
  using namespace save_dialogue;
  using namespace save_kind;
  struct Case {
    u32 type, kind, message;
    u32 shown;  // the message on show after the frame
  };
  static const Case cases[] = {
      {kNewGame, 0, 0, 4},           {kSaveFromPause, 0, 0, 4},      {kLoad, 0, 0, 4},
      {kStartUpCheck, 0, 0, 1},      {kQuietCheck, 0, 0, 0},         {kAutosave, 0, 0, 0},
      {0, 0, 0, 0},                  {kSaveFromPause, kWaitSaved, 0, 0},
      {kLoad, kWaitLoaded, 0, 0},    {kSaveFromPause, kWaitThenGiveUp, 0, 0},
      {kSaveFromPause, kReadBank, 0, 4}, {kSaveFromPause, 0, 3, 4}, {kSaveFromPause, 0, 4, 4},
      {kSaveFromPause, 0, 5, 4},     {kSaveFromPause, 0, 9, 4},      {kSaveFromPause, 0, 10, 10},
      {kSaveFromPause, 0, 11, 4},    {kSaveFromPause, 0, 12, 4},     {kSaveFromPause, 0, 13, 13},
      {kSaveFromPause, 0, 14, 14},   {kSaveFromPause, 0, 15, 15},    {kLoad, 0, 16, 4},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    IdleOverNoCard(d, c.type, c.kind, c.message);
    QT_EXPECT_EQ(qt::SaveFrame(d.code, &d.clock), 0u);
    const bool right = SaveCodeMessage(d.code) == c.shown &&
                       d.pad->cursor == (c.shown != c.message ? 0u : 3u);
    if (!right) {
      FailRow(i);
    }
  }
}

// A kind that fails in the frame's step is the one current before the step; only when none was
// current, the one the step started (here a card check's wait over a card that is gone).
QT_TEST(SaveDialogue, TheFailedKindIsTheOneBeforeTheStep) {
  using namespace save_dialogue;
  using namespace save_kind;
  struct Case {
    u32 type, before, requested;
    u32 shown;
    bool finished;
  };
  static const Case cases[] = {
      {kLoad, 0, kMeasure, 4, false},
      {kLoad, kCheck, kMeasure, 0, true},
      {kSaveFromPause, kFormat, kMeasure, 13, false},
      {kSaveFromPause, 0, kFormat, 13, false},
  };
  Dialogue d = NewDialogue();
  SaveDevice& device = d.manager->device;
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    IdleOverNoCard(d, c.type, c.before, 0);
    const u32 cleared = (0xFu << save_device_word::kRequestedShift) |
                        (save_device_word::kStateMask << save_device_word::kStateShift);
    device.word = (device.word & ~cleared) | (c.requested << save_device_word::kRequestedShift) |
                  (3u << save_device_word::kStateShift);  // the card check, its wait over
    QT_EXPECT_EQ(qt::SaveFrame(d.code, &d.clock), 0u);
    bool right = SaveDeviceStatus(&device) == 1u && SaveCodeMessage(d.code) == c.shown;
    right = right && SaveCodeType(d.code) == (c.finished ? 0u : c.type);
    if (!right) {
      FailRow(i);
    }
  }
}

// A save's or the load's start over a card that is gone (message 4) or not formatted (message 5
// for the saves, 7 for the load, none for another type): nothing is asked of the device.
QT_TEST(SaveDialogue, AStartOverACardGoneOrUnformatted) {
  using namespace save_dialogue;
  struct Case {
    u32 state, formatted;
    u32 type, shown;
  };
  static const Case cases[] = {
      {0, 1, kNewGame, 4}, {0, 1, kLoad, 4},        {2, 0, kNewGame, 5},
      {2, 0, kSaveFromPause, 5}, {2, 0, kLoad, 7}, {2, 0, 7, 0},
  };
  Dialogue d = NewDialogue();
  SaveDevice& device = d.manager->device;
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    device.info.state = c.state;
    device.info.formatted = c.formatted;
    device.word = (device.word & ~(0xFu << save_device_word::kRequestedShift)) |
                  (save_device_word::kNoRequest << save_device_word::kRequestedShift);
    d.code->word = 0;
    d.code->second = 0;
    SaveManagerRequest(d.code, c.type, 0);
    const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
    if (SaveCodeMessage(d.code) != c.shown || requested != save_device_word::kNoRequest) {
      FailRow(i);
    }
  }
}

// The quiet check ends normally and passes on the completion it began with, which the start has
// cleared: it never completes.
QT_TEST(SaveDialogue, AQuietCheckEndsWithoutACompletion) {
  Dialogue d = NewDialogue();
  d.code->word |= kCompleted;
  Start(d, save_dialogue::kQuietCheck);
  ExpectFinished(d, save_dialogue::kQuietCheck, true, false);
}

// The wait's answer, true when it handled the message: the reaction to the kind with no message on
// show, the card checked again with message 4 once a card is there; not without the card, nor for
// another message.
QT_TEST(SaveDialogue, TheWaitSaysWhetherItHandledTheMessage) {
  using namespace save_kind;
  struct Case {
    u32 state;  // the card's state: 2 a formatted card, 0 none
    u32 message;
    u32 handled;
    u32 asked;  // the kind asked (kNone: nothing)
  };
  static const Case cases[] = {
      {2, 4, 1, kMeasure}, {0, 4, 0, kNone}, {2, 3, 0, kNone}, {2, 0, 1, kNone},
  };
  Dialogue d = NewDialogue();
  SaveDevice& device = d.manager->device;
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    device.info.state = c.state;
    device.info.formatted = 1;
    const u32 cleared = (0xFFFu << save_device_word::kCurrentShift) |
                        (save_device_word::kStateMask << save_device_word::kStateShift);
    device.word = (device.word & ~cleared) |
                  (save_device_word::kNoRequest << save_device_word::kRequestedShift);
    const u32 type = save_dialogue::kSaveFromPause;
    d.code->word = type | (type << kLastTypeShift) | (c.message << kMessageShift);
    const u32 handled = SaveCode::Waiting(d.code, c.message);
    const u32 requested = (device.word >> save_device_word::kRequestedShift) & 0xFu;
    const u32 asked = c.asked == kNone ? save_device_word::kNoRequest : c.asked;
    if (handled != c.handled || requested != asked) {
      FailRow(i);
    }
  }
}

// A row's answer replaces the one written before it (all four bits), and the first choice's slot,
// the four low bits of the row's id, the slot before; a row without a dialogue answers 0 as well.
QT_TEST(SaveDialogue, ARowsAnswerReplacesTheOneBefore) {
  struct Case {
    u32 kind, id;
    u32 answer_before, chosen_before;
    u32 answer, chosen;
  };
  static const Case cases[] = {
      {0, 256 + 5, 2, 8, 1, 5}, {0, 16 + 4, 3, 1, 1, 4}, {1, 7, 1, 6, 2, 6}};
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SaveCode code = {};
    code.word = (c.answer_before << kAnswerShift) | (c.chosen_before << kChosenShift) | 0x0F0003F5u;
    SaveCodeItem item = {};
    item.dialogue = GuestAddress(&code);
    item.kind = c.kind;
    item.id = c.id;
    const u32 result = HandSaveAnswer(&item);
    const u32 expected = (c.answer << kAnswerShift) | (c.chosen << kChosenShift) | 0x0F0003F5u;
    if (result != 0 || code.word != expected) {
      FailRow(i);
    }
  }
  SaveCodeItem none = {};
  none.kind = 0;
  QT_EXPECT_EQ(HandSaveAnswer(&none), 0u);
}

// The save due changes only the saving state's four bits (60-63) of the controller's state word
// at +8 and the four bytes at +40 (the wait's start), no byte around them; with no manager or no
// controller it changes nothing, the manager's completion seen included.
QT_TEST(SaveDialogue, TheSaveDueChangesOnlyItsOwnBits) {
  SaveManager* m = qt::NewKitSaveManager();
  u8* controller = qt::KitSaveController(m);
  struct Case {
    bool manager, controller;
    u32 word;       // the manager's dialogue word before
    u64 state;      // the state word after
    bool waited;    // +40 made 0
    u32 word_after;
  };
  static const Case cases[] = {
      {true, true, kCompleted, 0x1FFFFFFFFFFFFFFFull, true, kCompleted | kCompletionSeen},
      {true, true, kCompletionSeen, 0x0FFFFFFFFFFFFFFFull, false, 0},
      {false, true, kCompletionSeen, ~0ull, false, kCompletionSeen},
      {true, false, kCompletionSeen, ~0ull, false, kCompletionSeen},
  };
  const u32 manager = qr::guest::SaveManager();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    memset(controller, 0xAB, 48);
    memset(controller + 8, 0xFF, 8);
    m->code.word = c.word;
    qr::guest::SaveManager() = c.manager ? manager : 0;
    StartSaveDue(c.controller ? controller : nullptr);
    qr::guest::SaveManager() = manager;
    u64 state = 0;
    memcpy(&state, controller + 8, 8);
    bool right = state == c.state && m->code.word == c.word_after;
    for (u32 b = 0; b < 48; ++b) {
      if (b >= 8 && b < 16) continue;
      const bool cleared = c.waited && b >= 40 && b < 44;
      right = right && controller[b] == (cleared ? 0u : 0xABu);
    }
    if (!right) {
      FailRow(i);
    }
  }
}

// The pad form's slot choice: the cursor on the first row, for a load on its first saved slot (on
// the last row, past the slots, when none is saved); as many rows as the header has slots (1 to
// 15, else none) and one more. Another message is stored with the cursor on its first row and the
// rows it had.
QT_TEST(SaveDialogue, ThePadFormsSlotChoice) {
  using namespace save_dialogue;
  struct Case {
    u32 type, message;
    s32 count;   // the header's slots
    u32 saved;   // slots holding a save (bit per slot)
    u16 cursor, choices;
  };
  static const Case cases[] = {
      {kSaveFromPause, 11, 4, 0b0010, 0, 5}, {kLoad, 12, 4, 0b0100, 2, 5},
      {kLoad, 12, 4, 0b0011, 0, 5},          {kLoad, 12, 4, 0, 4, 5},
      {kLoad, 12, 3, 0b1000, 3, 4},          {kSaveFromPause, 11, 1, 0, 0, 2},
      {kSaveFromPause, 11, 15, 0, 0, 16},    {kSaveFromPause, 11, 16, 0, 0, 1},
      {kSaveFromPause, 11, 0, 0, 0, 1},      {kNewGame, 11, -1, 0, 0, 1},
      {kLoad, 9, 4, 0b0100, 0, 99},          {kLoad, 13, 4, 0b0100, 0, 99},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    for (u32 s = 0; s < kSaveSlots; ++s) {
      const u32 at = GuestPointer<u32>(d.manager->folder.summaries)[s];
      FolderSummary* summary = GuestPointer<FolderSummary>(at);
      summary->date.flags = (c.saved & (1u << s)) != 0 ? 3u : 0u;
    }
    d.manager->folder.count = c.count;
    d.code->word = c.type | (c.type << kLastTypeShift);
    d.pad->cursor = 3;
    d.pad->choices = 99;
    const u32 result =
        CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kShowSlots, c.message);
    const bool right = result == c.message && SaveCodeMessage(d.code) == c.message &&
                       d.pad->cursor == c.cursor && d.pad->choices == c.choices;
    if (!right) {
      FailRow(i);
    }
  }
  d.manager->folder.count = 4;
}

namespace {

// A pad on the pad form's port whose button 5, bound to the form's accept (its action 2), went down
// this frame when `pressed`; the pad controller's address put where the form looks for it.
void PadPressing(PadSaveCode* pad, bool pressed) {
  auto* pads = static_cast<GamePadController*>(MemoryAllocate(sizeof(GamePadController)));
  auto* one = static_cast<GamePad*>(MemoryAllocate(sizeof(GamePad)));
  memset(pads, 0, sizeof *pads);
  memset(one, 0, sizeof *one);
  one->pressed = pressed ? 1u << 5 : 0u;
  pads->pads[static_cast<u32>(pad->port) & 7u] = one;
  qr::guest::GamePadController() = GuestAddress(pads);
  ButtonBindings::Construct(&pad->bindings, 0, 4);
  ButtonBindings::AddButton(&pad->bindings, 2, 5);
}

}  // namespace

// The pad form's wait: what the base wait handles (no message, or message 4 with the card back)
// is all it does, the press not taken; a message 1-15 of its own is answered for the cursor once
// the player accepts, and waited on until then; another message is not the form's (false).
QT_TEST(SaveDialogue, ThePadFormsWaitAnswersOnceAccepted) {
  using namespace save_answer;
  struct Case {
    u32 message;
    bool pressed;
    u32 handled, answer;
  };
  static const Case cases[] = {
      {3, true, 1, kFirst}, {3, false, 1, 0}, {1, true, 1, kCancel}, {15, true, 1, kSecond},
      {1, false, 1, 0},     {15, false, 1, 0}, {16, true, 0, 0},     {4, true, 1, 0},
      {0, true, 1, 0},
  };
  Dialogue d = NewDialogue();
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    PadPressing(d.pad, c.pressed);
    d.manager->device.info.state = 2;  // a formatted card
    d.manager->device.info.formatted = 1;
    const u32 type = save_dialogue::kSaveFromPause;
    d.code->word = type | (type << kLastTypeShift) | (c.message << kMessageShift);
    d.pad->cursor = 0;
    d.pad->choices = 2;
    const u32 handled =
        CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kWaiting, c.message);
    if (handled != c.handled || ((d.code->word >> kAnswerShift) & 0xFu) != c.answer) {
      FailRow(i);
    }
  }
  qr::guest::GamePadController() = 0;
}

// The pad form's drawing by the message on show: none, the running kind's text (its style at
// scale 0.75); a message with choices, the choices last (at scale 0.5); a card operation that
// failed, nothing.
QT_TEST(SaveDialogue, ThePadFormDrawsTheKindsTextOrTheChoices) {
  memcpy(GuestPointer<void>(qr::guest::kSaveSizePlaceholder), "%K", 3);
  memcpy(GuestPointer<void>(qr::guest::kSaveNamePlaceholder), "%N", 3);
  char* busy = reinterpret_cast<char*>(qt::NewBlock(16));
  memcpy(busy, "%N is busy", 11);
  qr::guest::SaveMessageDefaults()[20] = GuestAddress(busy);
  qr::guest::SaveKindTexts()[save_kind::kMeasure] = 20;
  struct Case {
    u32 message, status;
    f32 scale;  // the renderer's text scale after: 0 nothing drawn
  };
  static const Case cases[] = {{0, 0, 0.75f}, {1, 0, 0.5f}, {0, 1, 0.0f}};
  Dialogue d = NewDialogue();
  SaveDevice& device = d.manager->device;
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    Renderer* r = qt::NewRecord<Renderer>();
    d.code->word = save_dialogue::kSaveFromPause | (c.message << kMessageShift);
    d.pad->choices = 2;
    device.word = (device.word & ~((0xFu << save_device_word::kCurrentShift) |
                                   (0xFu << save_device_word::kStatusShift))) |
                  (save_kind::kMeasure << save_device_word::kCurrentShift) |
                  (c.status << save_device_word::kStatusShift);
    CallClassTableAt(d.code, SaveCode::kTableWord, save_code_slot::kDraw, GuestAddress(r));
    if (r->text_scale_x != c.scale) {
      FailRow(i);
    }
  }
}
