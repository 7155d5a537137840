/*
 * Runs memory card work as a state machine that moves on by one state a step. Ask records a kind
 * of work and its first state; Step then refreshes the card's info, runs the current state through
 * RunState and stores the state that comes back. States send an operation to the host with Request
 * and wait for it with Poll, both reached through the class table. Within the state field 0 means
 * ended, 1 failed and higher values still running. The device's file list and index say which file
 * an operation works on, so a state sets them before its first request.
 */
#include "game/flow/save_device.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_files.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/platform/ports.h"

namespace {

using namespace save_device_word;

using save_file_slot::kBeginRead;
using save_file_slot::kBeginWrite;
using save_file_slot::kEndRead;
using save_file_slot::kEndWrite;

// Card operation codes 2-9 and the host's operation id each one's result is polled under.
constexpr u32 kFirstCode = 2, kLastCode = 9;
// Indexed by code - 2. The bank codes 8 and 9 share the ids of the plain write and read, so code 8
// reads entry 6, which is kWrite.
constexpr u32 kOperationIds[kLastCode - kFirstCode + 1] = {
    Platform::Saves::kFormat, Platform::Saves::kMeasure, Platform::Saves::kCreate,
    Platform::Saves::kWrite,  Platform::Saves::kRead,    Platform::Saves::kFind,
    Platform::Saves::kWrite,  Platform::Saves::kRead};
constexpr u32 kFormatCode = 2, kMeasureCode = 3, kCreateCode = 4, kWriteCode = 5, kReadCode = 6;
constexpr u32 kFindCode = 7, kWriteBankCode = 8, kReadBankCode = 9;

// The first state of each kind 1-13.
constexpr u32 kFirstStates[14] = {0, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 30, 31, 32};
// Serves as a state number too: a state function that returns it ends the kind as failed.
constexpr u32 kFailed = 1;

// The card's names end within 32 bytes (31 characters and the NUL).
constexpr u32 kLongestName = 31;

u32 Field(u32 word, u32 shift, u32 mask) { return (word >> shift) & mask; }
void SetField(SaveDevice* d, u32 shift, u32 mask, u32 value) {
  d->word = (d->word & ~(mask << shift)) | ((value & mask) << shift);
}
u32 Slots(const SaveDevice* d) { return d->word & kSlotCount; }
u32 FileCount(const SaveDevice* d) { return Field(d->word, kCountShift, 0xFu); }
// The list is allocated with two words a slot, and the count is kept in four bits, hence the limit
// of 15. Four slots give 8 entries; eight slots give 15 of the 16 allocated.
u32 ListCapacity(const SaveDevice* d) {
  const u32 capacity = 2 * Slots(d);
  return capacity < 15 ? capacity : 15;
}

// Marks the status nibble as well as returning the failed state, because Step answers 0 for an
// ended and for a failed kind and the nibble tells them apart.
u32 Fail(SaveDevice* d) {
  SaveDevice::SetState(d, 1);
  return kFailed;
}

// Bounded by the capacity, not by the count of files now in the list, so callers compare the index
// with FileCount themselves.
SaveFile* ListEntry(const SaveDevice* d, u32 i) {
  if (d->list == 0 || i >= ListCapacity(d)) return nullptr;
  return GuestPointer<SaveFile>(GuestPointer<u32>(d->list)[i]);
}
SaveFile* CurrentFile(const SaveDevice* d) { return ListEntry(d, d->file_index & 0xFu); }
SaveFile* BankAt(const SaveDevice* d, u32 n) {
  if (d->banks == 0 || n >= Slots(d)) return nullptr;
  return GuestPointer<SaveFile>(GuestPointer<u32>(d->banks)[n]);
}

// The list of the current read or write; false when it has no room for them.
bool SetList(SaveDevice* d, SaveFile* const* files, u32 count) {
  if (d->list == 0 || count > ListCapacity(d)) return false;
  u32* list = GuestPointer<u32>(d->list);
  for (u32 i = 0; i < count; ++i) list[i] = GuestAddress(files[i]);
  // The low four bits are the index of the current file. Clearing them makes the first file
  // current and keeps the other bits.
  d->file_index &= ~0xFu;
  SetField(d, kCountShift, 0xFu, count);
  return true;
}

u32 FileMethod(SaveFile* f, AnySlot<u32()> slot) {
  return CallClassTableAt(f, SaveFile::kTableWord, slot);
}

// A name the card's service takes: NUL-ended within 32 bytes of guest memory; the empty string
// for none.
const char* CardName(const GameString* s) {
  if (s->text == 0) return "";
  const char* text = TextOf(s);
  // A name of 31 characters has its NUL at index 31 and passes; one of 32 characters gives null,
  // and the request that needs it fails.
  for (u32 i = 0; i <= kLongestName; ++i) {
    if (text[i] == 0) return text;
  }
  return nullptr;
}

// Counted from the step that took up the kind, not from each request. Once the delay has passed,
// later polls of the same kind ask the host at every step.
bool Elapsed(const SaveDevice* d, s32 now) { return now - d->started >= d->delay; }

void ClearSummaries(SaveDevice* d) {
  FolderFile* folder = GuestPointer<FolderFile>(d->folder);
  if (folder != nullptr) FolderFile::ClearSummaries(folder);
}

// Answers `next` when the host took the operation, else 1 with the status set to failed.
u32 Request(SaveDevice* d, u32 code, u32 next) {
  return CallClassTableAt(d, offsetof(SaveDevice, table), save_device_slot::kRequest, code, next);
}
// Answers `next` when the operation is done, 1 when it failed, and the present state while it is
// pending, which makes the next step poll again.
u32 Poll(SaveDevice* d, u32 code, u32 next, u32 ask) {
  return CallClassTableAt(d, offsetof(SaveDevice, table), save_device_slot::kPoll, code, next, ask);
}

// The write list (every file of the save, or the folder file alone), then the first file's write.
u32 StartWritingFiles(SaveDevice* d) {
  SaveFile* files[15];
  u32 n = 0;
  if ((d->word & kWriteEveryFile) != 0) {
    IconFiles* icons = GuestPointer<IconFiles>(d->icon_files);
    if (icons != nullptr) {
      if (icons->description != 0) files[n++] = GuestPointer<SaveFile>(icons->description);
      for (u32 i = 0; i < icons->count && i < icons->capacity && icons->entries != 0 && n < 15;
           ++i) {
        files[n++] = GuestPointer<SaveFile>(GuestPointer<u32>(icons->entries)[i]);
      }
    }
    for (u32 i = 0; i < Slots(d) && n < 15; ++i) files[n++] = BankAt(d, i);
  }
  // The folder file goes last, after the icon files and the banks.
  if (n < 15) files[n++] = GuestPointer<SaveFile>(d->folder);
  for (u32 i = 0; i < n; ++i) {
    // Checked before SetList, so a missing file fails the kind with no write begun.
    if (files[i] == nullptr) return Fail(d);
  }
  // SetList refuses more files than the list holds: with four slots (8 entries), four banks and
  // the folder leave room for three icon files, the description included. The first file is begun
  // before its request, since the request takes its bytes from the file's open stream.
  if (!SetList(d, files, n) || FileMethod(files[0], kBeginWrite) == 0) return Fail(d);
  return Request(d, kWriteCode, 15);
}

// After the poll of a write or a read: the file is ended, then the next one begun and requested.
u32 PollFiles(SaveDevice* d, u32 code, u32 next, s32 now, AnySlot<u32()> end,
              AnySlot<u32()> begin) {
  const u32 r = Poll(d, code, next, Elapsed(d, now));
  if (r != next) return r;
  SaveFile* done = CurrentFile(d);
  if (done == nullptr || FileMethod(done, end) == 0) return Fail(d);
  // The count is at most 15, so the index can reach 15 and still compare as past the end instead
  // of wrapping to 0.
  const u32 index = ((d->file_index & 0xFu) + 1) & 0xFu;
  d->file_index = (d->file_index & ~0xFu) | index;
  if (index >= FileCount(d)) return next;
  SaveFile* following = CurrentFile(d);
  if (following == nullptr || FileMethod(following, begin) == 0) return Fail(d);
  // Passing the present state as `next` keeps the machine in this state, so the next step polls
  // the file just requested.
  return Request(d, code, SaveDeviceState(d));
}

// The write and read loops over the files of the device.
u32 SaveDevicePollWrites(SaveDevice* d, u32 code, u32 next, s32 now) {
  return PollFiles(d, code, next, now, kEndWrite, kBeginWrite);
}
u32 SaveDevicePollReads(SaveDevice* d, u32 code, u32 next, s32 now) {
  return PollFiles(d, code, next, now, kEndRead, kBeginRead);
}

// After a find: the found file is begun and read, or the kind ends (a plain find).
u32 PollFind(SaveDevice* d, s32 now) {
  const u32 kind = SaveDeviceCurrentKind(d);
  // State 22 has no case in KindState, so a plain find ends there on the following step.
  const u32 then = kind == save_kind::kReadFolder ? 18 : kind == save_kind::kReadBank ? 27 : 22;
  const u32 r = Poll(d, kFindCode, then, Elapsed(d, now));
  if (r != 18 && r != 27) return r;
  SaveFile* f = CurrentFile(d);
  if (f == nullptr || FileMethod(f, kBeginRead) == 0) return Fail(d);
  // The kind itself is passed as the operation code, so kReadFolder and kReadBank must keep the
  // values of kReadCode and kReadBankCode.
  return Request(d, kind, r);
}

// The header's rebuild from the slot files (kind 6 after its header read failed): find slot n's
// file, read it, parse its summary, then the next slot.
constexpr u32 kRebuildNext = 33, kRebuildFound = 34, kRebuildRead = 35;
// A made save is measured once its files are written: the card's service keeps a new save apart
// until a request other than its writes comes, and only then puts it in place.
constexpr u32 kCreatedMeasure = 36, kCreatedPoll = 37;

bool CardPresent(SaveDevice* d) { return SaveDeviceQuery(d, save_device_slot::kIsMemoryCard) != 0; }

u32 StartRebuild(SaveDevice* d) {
  SaveDevice::SetState(d, 0);
  ClearSummaries(d);
  d->rebuild_slot = 0;
  return kRebuildNext;
}

// A slot file that is not there or cannot be read leaves its slot empty; a card that went away
// fails the kind.
u32 SkipRebuiltSlot(SaveDevice* d, SaveFile* bank) {
  // Tested first: without a card every remaining slot would look empty and the rebuild would end
  // as a success.
  if (!CardPresent(d)) return Fail(d);
  if (bank != nullptr) AbandonSaveFileRead(bank);
  // The failed request or poll has set the status to failed; it is cleared because the rebuild
  // goes on.
  SaveDevice::SetState(d, 0);
  ++d->rebuild_slot;
  return kRebuildNext;
}

u32 RebuildState(SaveDevice* d, u32 state, s32 now) {
  SaveFile* bank = BankAt(d, d->rebuild_slot);
  if (state == kRebuildNext) {
    // Comes before the null test on the bank, because BankAt gives null for the slot past the last
    // one and that is the normal end.
    if (d->rebuild_slot >= Slots(d)) return 0;
    if (bank == nullptr || !SetList(d, &bank, 1)) return Fail(d);
    const u32 r = Request(d, kFindCode, kRebuildFound);
    return r == kFailed ? SkipRebuiltSlot(d, bank) : r;
  }
  if (bank == nullptr) return Fail(d);
  if (state == kRebuildFound) {
    const u32 r = Poll(d, kFindCode, kRebuildRead, Elapsed(d, now));
    if (r == kFailed) return SkipRebuiltSlot(d, bank);
    if (r != kRebuildRead) return r;
    // A file of another size than the bank expects is not read; its slot is skipped.
    if (d->found_size != bank->size || FileMethod(bank, kBeginRead) == 0)
      return SkipRebuiltSlot(d, bank);
    const u32 read = Request(d, kReadBankCode, kRebuildRead);
    return read == kFailed ? SkipRebuiltSlot(d, bank) : read;
  }
  const u32 r = Poll(d, kReadBankCode, kRebuildNext, Elapsed(d, now));
  if (r == kFailed) return SkipRebuiltSlot(d, bank);
  if (r != kRebuildNext) return r;
  EndBankSummaryRead(reinterpret_cast<BankFile*>(bank));
  ++d->rebuild_slot;
  return kRebuildNext;
}

// Answers the state for the next step; the same state again means still waiting. Final states such
// as 4, 7, 10 and 19 have no case, so they reach the default and end one step later. Kind 1 runs
// 2, 3 (until the delay has passed), 4, 0.
u32 KindState(SaveDevice* d, u32 state, s32 now) {
  switch (state) {
    case 2:
      return 3;
    case 3:
      if (!Elapsed(d, now)) return 3;
      return SaveDeviceQuery(d, save_device_slot::kIsMemoryCard) != 0 ? 4 : Fail(d);
    case 5:
      return Request(d, kFormatCode, 6);
    case 6:
      return Poll(d, kFormatCode, 7, Elapsed(d, now));
    case 8:
      return Request(d, kMeasureCode, 9);
    case 9:
      return Poll(d, kMeasureCode, 10, Elapsed(d, now));
    case 11:
      ClearSummaries(d);
      return Request(d, kCreateCode, 12);
    case 12:
      return Poll(d, kCreateCode, 13, Elapsed(d, now));
    case 13:
      // Makes state 14 write every file of the new save. A kind that starts at 14 comes without
      // this flag and writes the folder file alone.
      d->word |= kWriteEveryFile;
      return 14;
    case 14:
      return StartWritingFiles(d);
    case 15:
      return SaveDevicePollWrites(d, kWriteCode, 16, now);
    case 16:
      // Cleared so that a later folder write does not write every file again.
      d->word &= ~kWriteEveryFile;
      return SaveDeviceCurrentKind(d) == save_kind::kCreate ? kCreatedMeasure : 0;
    case kCreatedMeasure:
      return Request(d, kMeasureCode, kCreatedPoll);
    case kCreatedPoll:
      return Poll(d, kMeasureCode, 0, Elapsed(d, now));
    case 17: {
      ClearSummaries(d);
      SaveFile* folder = GuestPointer<SaveFile>(d->folder);
      if (folder == nullptr || !SetList(d, &folder, 1)) return Fail(d);
      // The folder file is looked for first; PollFind then begins it and moves to state 18.
      return Request(d, kFindCode, 21);
    }
    case 18:
      return SaveDevicePollReads(d, kReadCode, 19, now);
    case 20:
      return Request(d, kFindCode, 21);
    case 21:
      return PollFind(d, now);
    case 23: {
      // The bank of the asked slot is written first, then the folder file.
      SaveFile* files[2] = {BankAt(d, Field(d->word, kArgumentShift, 0xFu)),
                            GuestPointer<SaveFile>(d->folder)};
      if (files[0] == nullptr || files[1] == nullptr || !SetList(d, files, 2)) return Fail(d);
      if (FileMethod(files[0], kBeginWrite) == 0) return Fail(d);
      return Request(d, kWriteBankCode, 24);
    }
    case 24:
      return SaveDevicePollWrites(d, kWriteBankCode, 25, now);
    case 26: {
      SaveFile* bank = BankAt(d, Field(d->word, kArgumentShift, 0xFu));
      if (bank == nullptr || !SetList(d, &bank, 1)) return Fail(d);
      return Request(d, kFindCode, 21);
    }
    case 27:
      return SaveDevicePollReads(d, kReadBankCode, 28, now);
    case 29:
    case 30:
    case 31:
      // Holds while the card stays in and the delay runs; either one ending finishes the kind
      // without a failure. State 32 waits for the delay alone.
      return SaveDeviceQuery(d, save_device_slot::kIsMemoryCard) != 0 && !Elapsed(d, now) ? state
                                                                                          : 0;
    case 32:
      return Elapsed(d, now) ? 0 : 32;
    case kRebuildNext:
    case kRebuildFound:
    case kRebuildRead:
      return RebuildState(d, state, now);
    default:
      return 0;
  }
}

// A header that cannot be read while the card is there is rebuilt from the slot files.
u32 RunState(SaveDevice* d, u32 state, s32 now) {
  const u32 next = KindState(d, state, now);
  // Rebuild states are left out, so a failure during the rebuild ends the kind instead of starting
  // another rebuild.
  const bool header_read =
      SaveDeviceCurrentKind(d) == save_kind::kReadFolder && state < kRebuildNext;
  if (next == kFailed && header_read && CardPresent(d)) return StartRebuild(d);
  return next;
}

// Also known as `SaveDevice::Stepped`.
void SaveDeviceStepped(SaveDevice*) {}

// Request, Poll and SaveDeviceQuery reach these functions through the table stored in the device,
// so a state needs a constructed device.
const ClassTableSlot kSaveDeviceSlots[] = {
    QR_SLOT_METHOD(save_device_slot::kPoll, 0, &SaveDevicePoll),
    QR_SLOT_METHOD(save_device_slot::kRequest, 0, &SaveDeviceRequest),
    QR_SLOT_METHOD(save_device_slot::kUpdate, 0, &SaveDeviceUpdate),
    QR_SLOT_METHOD(save_device_slot::kStepped, 0, &SaveDeviceStepped),
    QR_SLOT_METHOD(save_device_slot::kIsMemoryCard, 0, &SaveDeviceIsMemoryCard),
    QR_SLOT_METHOD(save_device_slot::kIsFormatted, 0, &SaveDeviceIsFormatted),
    QR_SLOT_METHOD(save_device_slot::kSaveExists, 0, &SaveDeviceSaveExists),
    QR_SLOT_METHOD(save_device_slot::kSaveSize, 0, &SaveDeviceSaveSize),
    QR_SLOT_METHOD(save_device_slot::kBytesNeeded, 0, &SaveDeviceBytesNeeded),
    QR_SLOT_METHOD(save_device_slot::kFreeSpace, 0, &SaveDeviceFreeSpace),
};

}  // namespace

QR_CLASS_TABLE(SaveDevice, qr::guest::kSaveDeviceMethods, kSaveDeviceSlots);

IconFiles* ConstructIconFiles(IconFiles* list, u32 capacity, u32 description) {
  list->count = 0;
  list->capacity = static_cast<u8>(capacity);
  list->unused = 0;
  list->description = description;
  list->entries = GuestAddress(ZeroFilled(
      static_cast<u32*>(QR_ALLOCATE2(capacity * 4, "ConstructIconFiles")), capacity * 4));
  // With no entries the capacity becomes 0, so AddIconFile ignores every file.
  if (list->entries == 0) list->capacity = 0;
  return list;
}

// A stored file is destroyed with the list. A file that finds no room is not stored, so it stays
// with the caller.
void AddIconFile(IconFiles* list, SaveFile* file) {
  if (list->count >= list->capacity || list->entries == 0) return;
  GuestPointer<u32>(list->entries)[list->count] = GuestAddress(file);
  ++list->count;
}

// Destroys the added files but not the description file. Bit 0 of `flags` also frees the list
// record.
void DestroyIconFiles(IconFiles* list, u32 flags) {
  if (list->entries != 0) {
    u32* entries = GuestPointer<u32>(list->entries);
    for (u32 i = 0; i < list->count; ++i) {
      if (entries[i] != 0) {
        CallClassTableAt(GuestPointer<void>(entries[i]), SaveFile::kTableWord,
                         save_file_slot::kDestroy, 3u);
      }
    }
    MemoryDeallocate2_(entries);
    list->entries = 0;
  }
  list->count = 0;
  if ((flags & 1u) != 0) MemoryDeallocate_(list);
}

SaveDevice* SaveDevice::Construct(SaveDevice* d, u32 slots, IconFiles* icon_files,
                                  FolderFile* folder, const char* folder_name) {
  memset(d, 0, sizeof *d);
  d->table = qr::guest::kSaveDeviceBaseMethods;
  d->folder = GuestAddress(folder);
  d->icon_files = GuestAddress(icon_files);
  d->word = (slots & kSlotCount) | 0xE000u;
  const u32 n = slots & kSlotCount;
  // The entries start null and have to be filled before a bank is read or written, a whole save is
  // made or the header is rebuilt, since those states fail on a null bank.
  d->banks = GuestAddress(
      ZeroFilled(static_cast<u32*>(QR_ALLOCATE2(n * 4, "SaveDevice::Construct")), n * 4));
  d->list = GuestAddress(
      ZeroFilled(static_cast<u32*>(QR_ALLOCATE2(n * 8, "SaveDevice::Construct")), n * 8));
  d->table = qr::guest::kSaveDeviceMethods;
  static const char kPrefix[] = "BE";
  static const char kSerial[] = "SLES-50000";
  Platform::Saves::Initialise(kPrefix, kSerial);
  CopyToString(&d->id, kPrefix);
  ConcatenateString(&d->id, kSerial);
  CopyToString(&d->folder_name, folder_name);
  return d;
}

void SaveDevice::Destroy(SaveDevice* d, u32 flags) {
  d->table = qr::guest::kSaveDeviceMethods;
  StringDelete(&d->folder_name);
  StringDelete(&d->id);
  SaveDevice::DestroyBase(d, flags);
}

// Frees the two pointer tables, not the files they point to. Bit 0 of `flags` also frees the
// device.
void SaveDevice::DestroyBase(SaveDevice* d, u32 flags) {
  d->table = qr::guest::kSaveDeviceBaseMethods;
  if (d->banks != 0) MemoryDeallocate2_(GuestPointer<void>(d->banks));
  if (d->list != 0) MemoryDeallocate2_(GuestPointer<void>(d->list));
  d->banks = 0;
  d->list = 0;
  if ((flags & 1u) != 0) MemoryDeallocate_(d);
}

u32 SaveDevice::SetState(SaveDevice* d, u32 value) {
  SetField(d, kStatusShift, 0xFu, value);
  return 1;
}

u32 SaveDevice::Ask(SaveDevice* d, u32 kind, u32 argument) {
  // Only a kind still running is kept: one that ended or failed (state 0 or 1) but was not yet
  // replaced by the next step is asked again.
  if (kind == SaveDeviceCurrentKind(d) && SaveDeviceState(d) > kFailed) return 1;
  SetField(d, kRequestedShift, 0xFu, kind);
  if (kind < save_kind::kCheck || kind > save_kind::kWaitThenGiveUp) return 0;
  if (kind == save_kind::kWriteBank || kind == save_kind::kReadBank)
    SetField(d, kArgumentShift, 0xFu, argument);
  // Set at once, while the current kind changes in the next Step. The kind is the index, so the
  // table needs an entry for every kind up to kWaitThenGiveUp.
  SetField(d, kStateShift, kStateMask, kFirstStates[kind]);
  return 1;
}

u32 SaveDevice::Step(SaveDevice* d, const TimeClock* clock) {
  // Runs before the state, so the card tests below see this step's info.
  CallClassTableAt(d, offsetof(SaveDevice, table), save_device_slot::kUpdate);
  const u32 requested = Field(d->word, kRequestedShift, 0xFu);
  // kNoRequest has to lie above the last kind, or every step would take up a request and start the
  // delay again.
  if (requested <= save_kind::kWaitThenGiveUp) {
    SetField(d, kCurrentShift, 0xFu, requested);
    SetField(d, kRequestedShift, 0xFu, kNoRequest);
    d->started = clock->time;
  }
  // A failure's status lasts until the next step, so it has to be read before then.
  SaveDevice::SetState(d, 0);
  const u32 next = RunState(d, SaveDeviceState(d), clock->time);
  CallClassTableAt(d, offsetof(SaveDevice, table), save_device_slot::kStepped);
  SetField(d, kStateShift, kStateMask, next);
  if (next == 0) {
    // Request 0 makes the device idle: the next step takes up kind 0 with state 0, which ends at
    // once.
    SetField(d, kRequestedShift, 0xFu, 0);
    return 0;
  }
  return next != kFailed ? 1 : 0;
}

u32 SaveDeviceRequest(SaveDevice* d, u32 code, u32 next) {
  const char* folder = CardName(&d->folder_name);
  SaveFile* f = CurrentFile(d);
  const char* file = f != nullptr ? CardName(&f->name) : "";
  const u32 port = static_cast<u32>(d->port), slot = static_cast<u32>(d->slot);
  bool accepted = false;
  // Format, measure and create use no file name, so a name that is too long does not stop them.
  if (folder != nullptr && (file != nullptr || code <= kCreateCode)) {
    // A read or a write goes through the file's open stream, within its bytes.
    BinaryReader* stream = f != nullptr ? SaveFileStream(f) : nullptr;
    // A negative size or one beyond the stream refuses the transfer: 2048 bytes against a stream
    // of 1024 fails before the host is called.
    const bool data_ok =
        stream != nullptr && f->size >= 0 && static_cast<u32>(f->size) <= stream->size;
    void* data = data_ok ? GuestPointer<void>(stream->start) : nullptr;
    const u32 size = data_ok ? static_cast<u32>(f->size) : 0;
    switch (code) {
      case kFormatCode:
        accepted = Platform::Saves::Format(port, slot);
        break;
      case kMeasureCode:
        accepted = Platform::Saves::MeasureSave(port, slot, folder, &d->measured);
        break;
      case kCreateCode:
        accepted = Platform::Saves::CreateSave(port, slot, folder);
        break;
      case kWriteCode:
      case kWriteBankCode:
        accepted = data_ok && Platform::Saves::Write(port, slot, folder, file, data, size);
        break;
      case kReadCode:
      case kReadBankCode:
        accepted = data_ok && Platform::Saves::Read(port, slot, folder, file, data, size);
        break;
      case kFindCode:
        accepted = f != nullptr &&
                   Platform::Saves::FindFile(port, slot, folder, file, &d->found_size, &d->entry);
        break;
      default:
        break;
    }
  }
  return accepted ? next : Fail(d);
}

u32 SaveDevicePoll(SaveDevice* d, u32 code, u32 next, u32 ask) {
  // A card that is gone fails the operation even before the delay allows the host to be asked.
  if (SaveDeviceQuery(d, save_device_slot::kIsMemoryCard) == 0) return Fail(d);
  if (ask != 0) {
    const u32 id = code >= kFirstCode && code <= kLastCode ? kOperationIds[code - kFirstCode] : 0;
    Platform::Saves::Result result = {};
    Platform::Saves::GetResult(&result, id);
    // A result state other than 0 and 1 falls through and answers the present state, which means
    // still pending.
    if (result.state == 1) return next;
    if (result.state == 0) return Fail(d);
  }
  return SaveDeviceState(d);
}

s32 SaveDeviceUpdate(SaveDevice* d) {
  d->last_update =
      Platform::Saves::Update(static_cast<u32>(d->port), static_cast<u32>(d->slot), &d->info);
  return d->last_update;
}

u32 SaveDeviceIsMemoryCard(SaveDevice* d) { return d->info.state == 2 ? 1 : 0; }
u32 SaveDeviceIsFormatted(SaveDevice* d) { return d->info.formatted == 1 ? 1 : 0; }
// `measured` is filled by the measure request, so the answer holds once a measure has finished; a
// negative value means no save.
u32 SaveDeviceSaveExists(SaveDevice* d) { return d->measured >= 0 ? 1 : 0; }
// Ask SaveDeviceSaveExists first: a measured value of -1 would wrap to 0xFFFFFC00 here, while 96
// gives 98304 bytes.
u32 SaveDeviceSaveSize(SaveDevice* d) { return static_cast<u32>(d->measured) * 1024u; }
u32 SaveDeviceFreeSpace(SaveDevice* d) { return d->info.free_kilobytes * 1024u; }
s32 SaveDeviceFoundSize(SaveDevice* d) { return d->found_size; }

// Adds up the same files a new save writes: description, icon files, folder and banks. Null files
// are skipped and not counted, though writing such a save would fail.
u32 SaveDeviceBytesNeeded(SaveDevice* d) {
  u32 kilobytes = 0, files = 0;
  auto add = [&](const SaveFile* f) {
    if (f == nullptr) return;
    kilobytes += static_cast<u32>(Platform::Saves::FileKilobytes(static_cast<u32>(f->size)));
    ++files;
  };
  IconFiles* icons = GuestPointer<IconFiles>(d->icon_files);
  if (icons != nullptr) {
    if (icons->description != 0) add(GuestPointer<SaveFile>(icons->description));
    for (u32 i = 0; i < icons->count && i < icons->capacity && icons->entries != 0; ++i) {
      add(GuestPointer<SaveFile>(GuestPointer<u32>(icons->entries)[i]));
    }
  }
  add(GuestPointer<SaveFile>(d->folder));
  for (u32 i = 0; i < Slots(d); ++i) add(BankAt(d, i));
  return static_cast<u32>(Platform::Saves::SaveBytes(kilobytes, files));
}

// The entry belongs to the last find requested, so take the date before another find replaces it.
void SaveDeviceTakeFoundDate(SaveDevice* d, SaveFile* file) {
  const u8* e = d->entry.bytes;
  file->date.day = e[12];
  file->date.month = e[13];
  // Copied as two bytes in the machine's order: on a little-endian host, D2 07 gives 2002.
  memcpy(&file->date.year, e + 14, 2);
  file->date.hour = e[11];
  file->date.minute = e[10];
  file->date.second = e[9];
  file->date.flags |= 3u;
}

u32 SaveDeviceQuery(SaveDevice* d, AnySlot<u32()> slot) {
  return CallClassTableAt(d, offsetof(SaveDevice, table), slot);
}

QR_RETAIL_PORT(0x002A8848, ConstructIconFiles);
QR_RETAIL_PORT(0x002A8948, AddIconFile);
QR_RETAIL_PORT(0x002A8898, DestroyIconFiles);
QR_RETAIL_PORT(0x002A2F78, SaveDevice::Construct);
QR_RETAIL_PORT(0x002A8E18, SaveDevice::Destroy);
QR_RETAIL_PORT(0x002A08F8, SaveDevice::Ask);
QR_RETAIL_PORT(0x002A0AA8, SaveDevice::Step);
QR_RETAIL_PORT(0x002A2DC0, SaveDeviceRequest);
QR_RETAIL_PORT(0x002A2CA8, SaveDevicePoll);
QR_RETAIL_PORT(0x002A8DD8, SaveDeviceUpdate);
QR_RETAIL_PORT(0x002A8D90, SaveDeviceIsMemoryCard);
QR_RETAIL_PORT(0x002A8DA0, SaveDeviceIsFormatted);
QR_RETAIL_PORT(0x002A8DB0, SaveDeviceSaveExists);
QR_RETAIL_PORT(0x002A8DC0, SaveDeviceSaveSize);
QR_RETAIL_PORT(0x002A3110, SaveDeviceBytesNeeded);
QR_RETAIL_PORT(0x002A8EA8, SaveDeviceFreeSpace);
QR_RETAIL_PORT(0x002A8DD0, SaveDeviceFoundSize);
QR_RETAIL_PORT(0x002A8D38, SaveDeviceTakeFoundDate);
QR_RETAIL_PORT(0x002A8E10, SaveDeviceStepped);
QR_RETAIL_PORT(0x002A7D78, SaveDevice::SetState);
QR_RETAIL_PORT(0x002A7DE8, SaveDevice::DestroyBase);
QR_RETAIL_PORT(0x002A0750, StartWritingFiles);
QR_RETAIL_PORT(0x002A04F0, SaveDevicePollWrites);
QR_RETAIL_PORT(0x002A03A8, SaveDevicePollReads);
QR_RETAIL_PORT(0x002A0638, PollFind);
