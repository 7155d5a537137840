/*
 * Runs the memory-card dialogue as a chain of device operations and questions. Each frame a
 * pending answer is handled first, then the device steps; once it is no longer busy, a failure is
 * answered by kind and dialogue type, and a success passes the message on show to Waiting. Message
 * 0 means no question is up, so the finished operation chooses what follows; other messages wait
 * for the player or, for message 4, for a card. Type, message, answer and slots are packed into
 * `word` and `second`. The flow asks, shows and finishes through the class table, so the pad
 * dialogue's versions run.
 */
#include "game/flow/save_dialogue.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/save_device.h"
#include "game/flow/save_files.h"
#include "game/flow/save_messages.h"
#include "game/flow/save_record.h"
#include "game/frontend/memory_card_pages.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/memory_file_table.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {

using namespace save_code_word;
using namespace save_dialogue;

constexpr u32 kTableWord = offsetof(SaveCode, table);

// Goes through the table rather than straight to the device, because the pad dialogue's Ask also
// clears the message. Without that the old question would stay current and OperationDone would not
// be reached when the kind ends.
u32 Ask(SaveCode* c, u32 kind, u32 argument = 0) {
  return CallClassTableAt(c, kTableWord, save_code_slot::kAsk, kind, argument);
}
u32 ShowChoices(SaveCode* c, u32 message) {
  return CallClassTableAt(c, kTableWord, save_code_slot::kShowChoices, message);
}
u32 ShowSlots(SaveCode* c, u32 message) {
  return CallClassTableAt(c, kTableWord, save_code_slot::kShowSlots, message);
}
void Finish(SaveCode* c, u32 ended, u32 completed) {
  CallClassTableAt(c, kTableWord, save_code_slot::kFinish, ended, completed);
}

u32 Bits(u32 word, u32 shift) { return (word >> shift) & 0xFu; }
// The value is masked before it is merged, so one too large loses its high bits instead of
// spilling into the neighbouring field: 0x13 under mask 0xF stores 3.
void SetBits(u32* word, u32 shift, u32 mask, u32 value) {
  *word = (*word & ~(mask << shift)) | ((value & mask) << shift);
}
void SetMessage(SaveCode* c, u32 message) { SetBits(&c->word, kMessageShift, 0xFFu, message); }

bool CardPresent(SaveCode* c) {
  return SaveDeviceQuery(SaveCodeDevice(c), save_device_slot::kIsMemoryCard) != 0;
}
bool CardFormatted(SaveCode* c) {
  return SaveDeviceQuery(SaveCodeDevice(c), save_device_slot::kIsFormatted) != 0;
}
bool SaveOnCard(SaveCode* c) {
  return SaveDeviceQuery(SaveCodeDevice(c), save_device_slot::kSaveExists) != 0;
}

// Room for the save: a save of the same size always fits where it is; else what is needed must fit
// into the free bytes (and the old save's, when there is one).
bool HasRoom(SaveCode* c) {
  SaveDevice* d = SaveCodeDevice(c);
  const u32 needed = SaveDeviceQuery(d, save_device_slot::kBytesNeeded);
  const u32 free = SaveDeviceQuery(d, save_device_slot::kFreeSpace);
  // Example: a save needing 100 bytes with 30 free fits over an old save of 80, since 30 + 80 =
  // 110, but not over one of 60. An old save of exactly 100 fits even with nothing free.
  if (SaveOnCard(c)) {
    const u32 size = SaveDeviceQuery(d, save_device_slot::kSaveSize);
    return size == needed || needed <= free + size;
  }
  return needed <= free;
}

// The check after a card comes back or an answer asks again: measure a formatted card, else say
// why not (`unformatted`, or none).
void CheckCardAgain(SaveCode* c, u32 unformatted) {
  if (!CardPresent(c)) {
    ShowChoices(c, 4);
  } else if (CardFormatted(c)) {
    Ask(c, save_kind::kMeasure);
  } else if (unformatted != 0) {
    ShowChoices(c, unformatted);
  }
}
// The saving types get 5, whose first answer leads to 6 and then the format; loading gets 7, which
// offers no format. Other types get 0, so CheckCardAgain stays silent for them.
u32 UnformattedMessage(u32 type) {
  return type == kNewGame || type == kSaveFromPause ? 5 : type == kLoad ? 7 : 0;
}

// A failed kind `kind` in a dialogue of type `type`.
void Failed(SaveCode* c, u32 kind, u32 type) {
  const bool saving = type == kNewGame || type == kSaveFromPause;
  switch (kind) {
    case save_kind::kCheck:
      if (type == kStartUpCheck) {
        ShowChoices(c, 1);
      } else {
        Finish(c, 0, 0);
      }
      return;
    case save_kind::kFormat:
      ShowChoices(c, 13);
      return;
    case save_kind::kMeasure:
      // A measure can fail because the card was pulled out, so presence picks between message 4,
      // which clears itself when a card returns, and the general failure message.
      if (saving) ShowChoices(c, CardPresent(c) ? 14 : 4);
      if (type == kLoad) ShowChoices(c, CardPresent(c) ? 15 : 4);
      if (type == kAutosave) Finish(c, 0, 0);
      return;
    case save_kind::kReadFolder:
      if (saving) ShowSlots(c, 11);
      if (type == kLoad) ShowChoices(c, 15);
      if (type == kAutosave) Finish(c, 0, 0);
      // Records that the header in memory cannot be relied on. The flag outlasts Finish, so the
      // next slot write, even in a later autosave, goes through SaveCodeWriteSlot and reads the
      // header again first.
      c->second |= kSecondRewriteAll;
      return;
    case save_kind::kCreate:
    case save_kind::kWrite:
    case save_kind::kFind:
    case save_kind::kWriteBank:
    case save_kind::kReadBank:
    case save_kind::kWaitFormatted:
      if (saving) ShowChoices(c, 14);
      if (type == kLoad) ShowChoices(c, 15);
      if (type == kAutosave) Finish(c, 0, 0);
      return;
    default:
      return;
  }
}

// Runs twice on a usable card: after the check it asks for the measure, and after the measure it
// looks at the room. Testing `kind` keeps the measure from being asked for again and again.
void StartUpCheckDone(SaveCode* c, u32 kind) {
  if (!CardPresent(c)) {
    ShowChoices(c, 1);
  } else if (!CardFormatted(c)) {
    // An unformatted card ends the start-up check without a question.
    Finish(c, 1, 0);
  } else if (kind != save_kind::kMeasure) {
    Ask(c, save_kind::kMeasure);
  } else if (!HasRoom(c)) {
    ShowChoices(c, 2);
  } else {
    Finish(c, 1, 0);
  }
}

// Slot `slot`'s summary in the header file, or none.
FolderSummary* SlotSummary(SaveCode* c, u32 slot);

// The write of the dialogue's slot after its header was read again (the save had found it
// unreadable): the slot is stamped as a save, then only it and the header are written.
void WriteSlotAfterHeaderRead(SaveCode* c) {
  // Cleared before the write is asked for, so the pending write is taken up once. A further failed
  // header read sets it again.
  c->second &= ~kSecondRewriteAll;
  const u32 slot = c->second & kSecondSlot;
  // The stamp comes after the read because a stamp put on the summary when the slot was chosen
  // belongs to the header contents from before that read.
  if (FolderSummary* summary = SlotSummary(c, slot)) GetSaveDate(&summary->date);
  Ask(c, save_kind::kWriteBank, slot);
}

// With a save on the card the path is measure, read header, slot list, write slot, wait, finish.
// Without one, message 3 leads to create and then the slot list; a format goes through its wait
// into the same create.
void SavingDone(SaveCode* c, u32 kind) {
  switch (kind) {
    case save_kind::kFormat:
      Ask(c, save_kind::kWaitFormatted);
      return;
    case save_kind::kMeasure:
      if (!HasRoom(c)) {
        ShowChoices(c, 8);
      } else if (!SaveOnCard(c)) {
        ShowChoices(c, 3);
      } else {
        // Clearing the flag here marks the coming read as one for the slot list. If it stayed set,
        // the kReadFolder case below would write the remembered slot at once, before the player
        // had chosen one.
        c->second &= ~kSecondRewriteAll;
        Ask(c, save_kind::kReadFolder);
      }
      return;
    case save_kind::kCreate:
      ShowSlots(c, 11);
      return;
    case save_kind::kReadFolder:
      // The flag set means a slot was already chosen and its write is waiting for this header;
      // clear means the player still has to choose.
      if ((c->second & kSecondRewriteAll) != 0) {
        WriteSlotAfterHeaderRead(c);
      } else {
        ShowSlots(c, 11);
      }
      return;
    case save_kind::kWrite:
      if ((c->second & kSecondRewriteAll) != 0) {
        c->second &= ~kSecondRewriteAll;
        Ask(c, save_kind::kWriteBank, c->second & kSecondSlot);
      } else {
        ShowSlots(c, 11);
      }
      return;
    case save_kind::kWriteBank:
      Ask(c, save_kind::kWaitSaved);
      return;
    case save_kind::kWaitFormatted:
      Ask(c, save_kind::kCreate);
      return;
    case save_kind::kWaitSaved:
      Finish(c, 1, 1);
      return;
    case save_kind::kWaitThenGiveUp:
      Finish(c, 0, 0);
      return;
    default:
      return;
  }
}

// Whether the chunk the save just read names is one the disc's archive holds.
bool SavedChunkOnDisc() {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return true;
  const GameString* name = &ControllerDescription(controller)->chunk_name;
  const bool there = ChunkFilesInArchive(name->text != 0 && name->length > 0 ? TextOf(name) : "");
  if (!there) {
    SayNamed("[quillrun] saves: the save names the chunk \"", name->text != 0 ? TextOf(name) : "",
             "\", which the disc does not hold; it is not loaded\n");
  }
  return there;
}

void LoadDone(SaveCode* c, u32 kind) {
  switch (kind) {
    case save_kind::kMeasure:
      if (!SaveOnCard(c)) {
        ShowChoices(c, 7);
      } else {
        c->second &= ~kSecondRewriteAll;
        Ask(c, save_kind::kReadFolder);
      }
      return;
    case save_kind::kReadFolder:
      ShowSlots(c, 12);
      return;
    case save_kind::kReadBank:
      // A save whose chunk the disc lacks would wait for ever on its loading picture: it is refused
      // here, in the menu, as a slot that cannot be read is.
      if (!SavedChunkOnDisc()) {
        ShowChoices(c, 15);
        return;
      }
      // Autosaves carry no slot of their own: they write to the one remembered here, so after
      // loading slot 2 they go to slot 2.
      SetBits(&c->second, 0, kSecondSlot, Bits(c->word, kTakenSlotShift));
      Ask(c, save_kind::kWaitLoaded);
      return;
    case save_kind::kWaitLoaded:
      Finish(c, 1, 1);
      return;
    default:
      return;
  }
}

// Slot `slot`'s summary in the header file, or none.
FolderSummary* SlotSummary(SaveCode* c, u32 slot) {
  FolderFile* folder = GuestPointer<FolderFile>(SaveCodeDevice(c)->folder);
  if (folder == nullptr || folder->summaries == 0 || slot >= static_cast<u32>(folder->count))
    return nullptr;
  // `summaries` points to an array of 32-bit addresses, so both the array and the chosen entry
  // need converting to pointers.
  return GuestPointer<FolderSummary>(GuestPointer<u32>(folder->summaries)[slot]);
}
// Whether it shows a save.
bool SlotHoldsSave(SaveCode* c, u32 slot) {
  FolderSummary* s = SlotSummary(c, slot);
  // Both low bits must be set: flags of 3 or 7 show a save, while 1 or 2 alone count as an empty
  // slot.
  return s != nullptr && (s->date.flags & 3u) == 3u;
}

// TakeAnswer has already cleared the message, so each case has to ask for a kind or show another
// message to move the dialogue on. `chosen` matters only for the slot lists, 11 and 12.
void FirstAnswer(SaveCode* c, u32 message, u32 chosen) {
  switch (message) {
    case 1:
    case 2:
      Ask(c, save_kind::kCheck);
      return;
    case 3:
      Ask(c, save_kind::kCreate);
      return;
    case 5:
      ShowChoices(c, 6);
      return;
    case 6:
      Ask(c, save_kind::kFormat);
      return;
    case 9:
      SaveCodeWriteSlot(c, Bits(c->word, kTakenSlotShift));
      return;
    case 10:
      Ask(c, save_kind::kWaitThenGiveUp);
      return;
    case 11: {
      // The chosen slot is kept in a field of its own because the overwrite question, 9, takes an
      // answer too; its first answer then writes the slot stored here.
      SetBits(&c->word, kTakenSlotShift, 0xFu, chosen);
      c->word &= ~(0xFFu << kAnswerShift);
      FolderSummary* summary = SlotSummary(c, chosen);
      if (summary == nullptr) return;
      // An empty slot is stamped and written at once. A slot already showing a save goes to
      // question 9 first and is left unstamped, so declining changes nothing in its summary.
      if ((summary->date.flags & 3u) != 3u) {
        GetSaveDate(&summary->date);
        SaveCodeWriteSlot(c, chosen);
      } else {
        ShowChoices(c, 9);
      }
      return;
    }
    case 12:
      SetBits(&c->word, kTakenSlotShift, 0xFu, chosen);
      Ask(c, save_kind::kReadBank, chosen);
      return;
    case 13:
      CheckCardAgain(c, 6);
      return;
    case 14:
      CheckCardAgain(c, 5);
      return;
    case 15:
      CheckCardAgain(c, 7);
      return;
    default:
      return;
  }
}

void SecondAnswer(SaveCode* c, u32 message) {
  // Messages 1 and 2 have no action for the second answer, and it is dropped.
  if (message < 3 || message > 15) return;
  const u32 type = SaveCodeType(c);
  switch (message) {
    case 6:
      ShowChoices(c, 5);
      return;
    case 9:
      ShowSlots(c, 11);
      return;
    case 10:
      CheckCardAgain(c, UnformattedMessage(type));
      return;
    default:
      // Declining while saving leads to question 10 rather than straight out: its first answer
      // waits and then gives up, its second checks the card again. Loading has nothing to lose and
      // finishes directly.
      if (type == kNewGame || type == kSaveFromPause) {
        ShowChoices(c, 10);
      } else {
        Finish(c, 0, 0);
      }
      return;
  }
}

// Indexed by message. A zero means the count is not set from here: 11 and 12 are slot lists whose
// length depends on the folder, and 0 is no message.
const u16 kChoiceCounts[16] = {0, 2, 2, 2, 1, 3, 2, 1, 1, 2, 2, 0, 0, 1, 1, 1};

}  // namespace

u32 SaveSlotHoldsSave(SaveCode* c, u32 slot) { return SlotHoldsSave(c, slot) ? 1u : 0u; }

// Only stores the answer; the next Frame acts on it. The slot is written only with the first
// answer, so the other answers leave the earlier one in place.
void SetSaveAnswer(SaveCode* c, u32 answer, u32 slot) {
  SetBits(&c->word, kAnswerShift, 0xFu, answer);
  if (answer == save_answer::kFirst) SetBits(&c->word, kChosenShift, 0xFu, slot);
}

// The device is kept as an address only, and DestroySaveCode leaves it alone, so it must outlive
// the dialogue.
SaveCode* SaveCode::Construct(SaveCode* c, const char* name, SaveDevice* device) {
  c->table = qr::guest::kSaveCodeMethods;
  memset(&c->name, 0, sizeof c->name);
  CopyToString(&c->name, name);
  c->word = 0;
  c->second = 0;
  c->device = GuestAddress(device);
  ResetSaveMessageIds();
  return c;
}

void DestroySaveCode(SaveCode* c, u32 flags) {
  c->table = qr::guest::kSaveCodeMethods;
  StringDelete(&c->name);
  if ((flags & 1u) != 0) MemoryDeallocate_(c);
}

// The bindings go first because the base destructor may free the record. It frees the address of
// `code`, so that member has to stay at the start of the record.
void PadSaveCode::Destroy(PadSaveCode* c, u32 flags) {
  ButtonBindings::Destroy(&c->bindings, 2);
  DestroySaveCode(&c->code, flags);
}

// Starts a dialogue of `type`, clearing the ended and completed marks of the last one. The type
// and the delay are stored before anything is asked for, since the device and the later steps read
// them.
void SaveManagerRequest(SaveCode* c, u32 type, s32 delay) {
  c->second &= ~kSecondEnded;
  c->word = (c->word & ~(0xFFu | kCompleted)) | (type & 0xFu) | ((type & 0xFu) << kLastTypeShift);
  SaveDevice* d = SaveCodeDevice(c);
  d->delay = delay;
  switch (type & 0xFu) {
    case 0:
      return;
    case kStartUpCheck:
    case kQuietCheck:
      Ask(c, save_kind::kCheck);
      SetMessage(c, 0);
      return;
    case kAutosave:
      // Goes straight to the write with no card check of its own; a missing or unusable card shows
      // up as a failed kind, which ends the autosave quietly.
      SaveCodeWriteSlot(c, c->second & kSecondSlot);
      return;
    default:
      CheckCardAgain(c, UnformattedMessage(type & 0xFu));
      return;
  }
}

u32 SaveCode::Frame(SaveCode* c, const TimeClock* clock) {
  // Handled before the step, so a kind requested by the answer is already in place when the device
  // runs.
  if (Bits(c->word, kAnswerShift) != 0) SaveCode::TakeAnswer(c);
  SaveDevice* d = SaveCodeDevice(c);
  const u32 before = SaveDeviceCurrentKind(d);
  const u32 busy = SaveDevice::Step(d, clock);
  if (busy != 0) return busy;
  // The kind current before the step is the one that has just ended or failed; the one after it is
  // used only when none was current.
  const u32 kind = before != 0 ? before : SaveDeviceCurrentKind(d);
  const u32 type = SaveCodeType(c);
  if (SaveDeviceStatus(d) == 0) {
    u32 w = SaveCodeMessage(c);
    const bool card_matters = type == kNewGame || type == kSaveFromPause || type == kLoad;
    // These kinds come after the card work is over, so pulling the card out during them does not
    // turn a finished save or load into a missing-card question.
    const bool waits_anyway = kind == save_kind::kWaitSaved || kind == save_kind::kWaitLoaded ||
                              kind == save_kind::kWaitThenGiveUp;
    // Messages that already deal with a card problem, or with giving up, are not replaced. For 4
    // this also matters because showing it again each frame would put the cursor back to 0.
    const bool shows_card = w == 4 || w == 10 || w == 13 || w == 14 || w == 15;
    if (card_matters && !waits_anyway && !shows_card && !CardPresent(c)) w = ShowChoices(c, 4);
    CallClassTableAt(c, kTableWord, save_code_slot::kWaiting, w);
  } else if (type != 0) {
    Failed(c, kind, type);
  }
  return busy;
}

void SaveCode::OperationDone(SaveCode* c, u32 kind) {
  switch (SaveCodeType(c)) {
    case kStartUpCheck:
      StartUpCheckDone(c, kind);
      return;
    case kQuietCheck:
      // Finish rewrites the completed bit, so its present value is handed back in to keep it.
      Finish(c, 1, (c->word & kCompleted) != 0 ? 1 : 0);
      return;
    case kNewGame:
    case kSaveFromPause:
      SavingDone(c, kind);
      return;
    case kLoad:
      LoadDone(c, kind);
      return;
    case kAutosave:
      // After this asks for the write, `kind` still names the read, so the test below does not
      // finish the autosave before the write has run.
      if (kind == save_kind::kReadFolder) WriteSlotAfterHeaderRead(c);
      // Both the slot's write and the write of every file end the autosave.
      if (kind == save_kind::kWriteBank || kind == save_kind::kWrite) Finish(c, 1, 1);
      return;
    default:
      return;
  }
}

// Answers 1 when it has dealt with the frame. Message 4 is the one question that resolves itself:
// once a card is present the check runs again without an answer.
u32 SaveCode::Waiting(SaveCode* c, u32 message) {
  if (message == 0) {
    SaveCode::OperationDone(c, SaveDeviceCurrentKind(SaveCodeDevice(c)));
    return 1;
  }
  if (message != 4 || !CardPresent(c)) return 0;
  CheckCardAgain(c, UnformattedMessage(SaveCodeType(c)));
  return 1;
}

// Moves the type into the last-type field and leaves the current type 0, which stops further
// handling. `ended` and `completed` are separate: a cancel is 1, 0, a finished save 1, 1 and a
// failure 0, 0.
void SaveCode::Finish(SaveCode* c, u32 ended, u32 completed) {
  c->second = (c->second & ~kSecondEnded) | (ended != 0 ? kSecondEnded : 0);
  const u32 type = SaveCodeType(c);
  c->word = (c->word & ~(0xFFu | kCompleted)) | (type << kLastTypeShift) |
            (completed != 0 ? kCompleted : 0);
}

void SaveCode::TakeAnswer(SaveCode* c) {
  const u32 answer = Bits(c->word, kAnswerShift);
  const u32 message = SaveCodeMessage(c);
  const u32 chosen = Bits(c->word, kChosenShift);
  // The fields are copied out above because this clears the message along with the answer. It must
  // happen before the handlers run, or it would wipe the message they put up.
  c->word &= ~0xFFF00u;
  switch (answer) {
    case save_answer::kFirst:
      FirstAnswer(c, message, chosen);
      return;
    case save_answer::kSecond:
      SecondAnswer(c, message);
      return;
    case save_answer::kCancel:
      if ((message >= 1 && message <= 8) || (message >= 11 && message <= 15)) {
        Finish(c, 1, 0);
      } else if (message == 9 || message == 10) {
        // Nothing to cancel: the question stays up (with no message on show nothing would move on).
        SetMessage(c, message);
      }
      return;
    default:
      return;
  }
}

// Example: an autosave to slot 2 whose header read failed earlier stores 2, reads the header, and
// OperationDone then stamps and writes slot 2.
u32 SaveCodeWriteSlot(SaveCode* c, u32 slot) {
  // A header that could not be read is read (or rebuilt from the slot files) again first, and the
  // slot's write follows: writing every file would put this save into every slot.
  SetBits(&c->second, 0, kSecondSlot, slot);
  if ((c->second & kSecondRewriteAll) != 0) return Ask(c, save_kind::kReadFolder);
  return Ask(c, save_kind::kWriteBank, slot);
}

void SaveCode::MessageText(SaveCode* c, u32 index, GameString* out) {
  const u32 needed = SaveDeviceQuery(SaveCodeDevice(c), save_device_slot::kBytesNeeded);
  SaveMessageText(out, index, needed, c->name.text != 0 ? TextOf(&c->name) : "");
}

// Turns a chosen menu item into the answer that the next Frame takes. For kind 0 the item's id
// travels along as the chosen slot, cut to four bits, so ids must stay within 0-15.
u32 HandSaveAnswer(SaveCodeItem* item) {
  SaveCode* c = GuestPointer<SaveCode>(item->dialogue);
  if (c == nullptr) return 0;
  switch (item->kind) {
    case 0:
      SetBits(&c->word, kAnswerShift, 0xFu, save_answer::kFirst);
      SetBits(&c->word, kChosenShift, 0xFu, item->id);
      break;
    case 1:
      SetBits(&c->word, kAnswerShift, 0xFu, save_answer::kSecond);
      break;
    case 2:
      SetBits(&c->word, kAnswerShift, 0xFu, save_answer::kCancel);
      break;
    default:
      break;
  }
  return 0;
}

// Copies the manager's completed mark into the top four bits of the controller's 64-bit state at
// +8: 1 when completed, otherwise 0. The mark itself is not cleared, so calling this again before
// a new request sets the state and zeroes the word at +40 once more.
void StartSaveDue(u8* controller) {
  u32 manager_address = qr::guest::SaveManager();
  SaveCode* manager = GuestPointer<SaveCode>(manager_address);
  if (manager == nullptr || controller == nullptr) return;
  u64 state = 0;
  memcpy(&state, controller + 8, 8);
  state &= ~(0xFull << 60);
  if ((manager->word & kCompleted) != 0) {
    state |= 1ull << 60;
    manager->word |= kCompletionSeen;
    memset(controller + 40, 0, 4);
  } else {
    manager->word &= ~kCompletionSeen;
  }
  memcpy(controller + 8, &state, 8);
}

u32 PadSaveCode::Ask(PadSaveCode* c, u32 kind, u32 argument) {
  SetMessage(&c->code, 0);
  return SaveDevice::Ask(SaveCodeDevice(&c->code), kind, argument);
}

u32 PadSaveCodeShowChoices(PadSaveCode* c, u32 message) {
  SetMessage(&c->code, message);
  c->cursor = 0;
  // A message with no count here keeps the previous `choices`.
  if (message < 16 && kChoiceCounts[message] != 0) c->choices = kChoiceCounts[message];
  return message;
}

u32 PadSaveCodeShowSlots(PadSaveCode* c, u32 message) {
  c->cursor = 0;
  SetMessage(&c->code, message);
  if (message != 11 && message != 12) return message;
  FolderFile* folder = GuestPointer<FolderFile>(SaveCodeDevice(&c->code)->folder);
  // Counts of 16 or more are treated as no slots. With at most 15 slots the extra last choice has
  // index 15, which still fits the four-bit chosen field.
  const s32 slots =
      folder != nullptr && folder->count > 0 && folder->count < 16 ? folder->count : 0;
  c->choices = static_cast<u16>(slots + 1);
  // Loading starts the cursor on the first slot with a save. With three slots and only slot 1
  // filled there are 4 choices and the cursor is 1; with all of them empty it is 3.
  if (SaveCodeType(&c->code) == kLoad) {
    u32 first = static_cast<u32>(slots);  // the last choice when no slot holds a save
    for (u32 i = 0; i < static_cast<u32>(slots); ++i) {
      if (SlotHoldsSave(&c->code, i)) {
        first = i;
        break;
      }
    }
    c->cursor = static_cast<u16>(first);
  }
  return message;
}

// The shared handling comes first, so a finished operation or a returned card wins over pad input.
// Choose then gets its turn, and Answer runs only when Choose returned 0.
u32 PadSaveCode::Waiting(PadSaveCode* c, u32 message) {
  if (SaveCode::Waiting(&c->code, message) != 0) return 1;
  if (message < 1 || message > 15) return 0;
  if (PadSaveCode::Choose(c) == 0) PadSaveCode::Answer(c, message);
  return 1;
}

void PadSaveCode::Draw(PadSaveCode* c, u32 renderer) {
  SaveDevice* d = SaveCodeDevice(&c->code);
  // Nothing is drawn while the device reports a failure; the frame's failure handling puts up the
  // message that follows.
  if (SaveDeviceStatus(d) != 0) return;
  const u32 message = SaveCodeMessage(&c->code);
  // With no question up, the text depends on the kind the device is running. Message 10 is not
  // drawn here.
  if (message == 0) {
    PadSaveCode::DrawMessage(c, SaveDeviceCurrentKind(d), renderer);
  } else if (message != 10 && message < 16) {
    PadSaveCode::DrawChoices(c, message, renderer);
  }
}

namespace {
// Calls the shared flow makes through the table land here. Ask, ShowChoices, ShowSlots, Waiting
// and Draw are the pad dialogue's, while OperationDone, Finish and Frame are the shared functions,
// which receive the same record as a SaveCode.
const OwnClassEntry kPadSaveCodeTable[10] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(save_code_slot::kAsk, &PadSaveCode::Ask),
    QR_OWN_SLOT_METHOD(save_code_slot::kShowChoices, &PadSaveCodeShowChoices),
    QR_OWN_SLOT_METHOD(save_code_slot::kShowSlots, &PadSaveCodeShowSlots),
    QR_OWN_SLOT_METHOD(save_code_slot::kOperationDone, &SaveCode::OperationDone),
    QR_OWN_SLOT_METHOD(save_code_slot::kWaiting, &PadSaveCode::Waiting),
    QR_OWN_SLOT_METHOD(save_code_slot::kFinish, &SaveCode::Finish),
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(save_code_slot::kFrame, &SaveCode::Frame),
    QR_OWN_SLOT_METHOD(save_code_slot::kDraw, &PadSaveCode::Draw),
};
}  // namespace

u32 PadSaveCodeTable() { return GuestAddress(kPadSaveCodeTable); }

QR_RETAIL_PORT(0x002A7EB8, SaveCode::Construct);
QR_RETAIL_PORT(0x002A7F50, DestroySaveCode);
QR_RETAIL_PORT(0x002A7718, PadSaveCode::Destroy);
QR_RETAIL_PORT(0x002A1A48, SaveManagerRequest);
QR_RETAIL_PORT(0x002A1C58, SaveCode::Frame);
QR_RETAIL_PORT(0x002A1428, SaveCode::OperationDone);
QR_RETAIL_PORT(0x002A1910, SaveCode::Waiting);
QR_RETAIL_PORT(0x002A7E58, SaveCode::Finish);
QR_RETAIL_PORT(0x002A0FD0, SaveCode::TakeAnswer);
QR_RETAIL_PORT(0x002A80F8, HandSaveAnswer);
QR_RETAIL_PORT(0x002A1FB0, SaveCode::MessageText);
QR_RETAIL_PORT(0x002A7780, PadSaveCode::Ask);
QR_RETAIL_PORT(0x002A77A8, PadSaveCodeShowChoices);
QR_RETAIL_PORT(0x0029F620, PadSaveCodeShowSlots);
QR_RETAIL_PORT(0x002A7820, PadSaveCode::Waiting);
QR_RETAIL_PORT(0x002A78B0, PadSaveCode::Draw);
