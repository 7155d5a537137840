/*
 * Turns save data into memory images of memory-card files and back. A file object works through
 * its class table: BeginWrite makes a stream, gathers and writes the content, and leaves the
 * finished bytes there until EndWrite drops them, while BeginRead makes a stream to be filled and
 * EndRead checks and parses it. A file with a non-zero version has a date in front and a version
 * word and checksum behind; a version 0 file is raw bytes. Summaries, which describe a save in
 * brief, are stored through class tables of their own, and the icon setters edit the icon file's
 * image in place.
 */
#include "game/flow/save_files.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/stream.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

using namespace save_file_slot;
namespace summary_slot = folder_summary_slot;

// These four go through the object's class table, so the shared Begin and End steps below reach
// the bank, folder or icon file's own form of each step.
u32 MakeStreamSlot(SaveFile* f) { return CallClassTableAt(f, SaveFile::kTableWord, kMakeStream); }
void GatherSlot(SaveFile* f) { CallClassTableAt(f, SaveFile::kTableWord, kGather); }
u32 ReadSlot(SaveFile* f, Stream* s) { return CallClassTableAt(f, SaveFile::kTableWord, kRead, s); }
void WriteSlot(SaveFile* f, Stream* s) { CallClassTableAt(f, SaveFile::kTableWord, kWrite, s); }

// Zeroing the field lets the Begin, End and Destroy steps call this whether or not a stream is
// open, without destroying one twice.
void DeleteStream(SaveFile* f) {
  if (f->stream != 0) StreamDestroy(GuestPointer<Stream>(f->stream), 3);
  f->stream = 0;
}

}  // namespace

// Answers the guest address of a new reader, or 0 for a negative size or a failed allocation. A
// file that was given a buffer gets a reader laid over it; otherwise the stream allocates its own
// memory.
u32 SaveFile::MakeStream(SaveFile* f) {
  if (f->size < 0) return 0;
  BinaryReader* r = QR_NEW(BinaryReader, "SaveFile::MakeStream");
  if (r == nullptr) return 0;
  const u32 size = static_cast<u32>(f->size);
  if (f->buffer != 0) {
    CreateBinReader(r, GuestPointer<void>(f->buffer), size, 0, 1);
  } else {
    MemoryStream_ConstructAllocated(r, size, 0, 64);
    // The reader object exists even when its memory could not be had, so the size it reports is
    // the test, and it has to be deleted here before answering 0.
    if (r->size < size) {
      DeleteBinaryReader(r, 1);
      return 0;
    }
  }
  // OpenReadContent relies on this filler: trailer bytes that still hold it were never
  // overwritten, which marks a file that was cut short. It also wipes what an earlier use left in
  // a supplied buffer.
  memset(GuestPointer<void>(r->start), kSaveFiller, size);
  return GuestAddress(r);
}

void CopiedFile_Gather(SaveFile*) {}
void FolderFile_Gather(SaveFile*) {}

// Lays the stream over the object's own image and ignores `size` and `buffer`. No filler is set
// here, since it would wipe the title, colours and icon names the setters have put there.
u32 IconSysFile::MakeStream(IconSysFile* f) {
  BinaryReader* r = QR_NEW(BinaryReader, "IconSysFile::MakeStream");
  if (r == nullptr) return 0;
  return GuestAddress(CreateBinReader(r, f->image, kIconSysBytes, 0, 1));
}

namespace {

// The base file's and the icon file's Gather slots: nothing to gather.
void NoGather(SaveFile*) {}
// The 1 means accepted, so a file with no content of its own to parse is not turned down by
// EndRead on that account.
u32 NoRead(SaveFile*, Stream*) { return 1; }
void NoWrite(SaveFile*, Stream*) {}
// Refuse and KeepStream serve the copied file: its read steps fail at once, while its write steps
// report success and leave `stream` as they find it.
u32 Refuse(SaveFile*) { return 0; }
u32 KeepStream(SaveFile*) { return 1; }

}  // namespace

// The options go into the record first, because the summary is then packed from that same record.
// Without a controller the summary keeps its old contents.
void BankFile::GatherSettings(BankFile* f) {
  u8* controller = GuestPointer<u8>(f->controller);
  if (controller == nullptr) return;
  SaveController* record = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  SaveController::TakeOptions(record);
  MakeBankSummary(&f->summary, record);
}
// Parses straight into the controller's live record. With no controller the 0 makes EndRead reject
// the file and leave its date alone.
u32 BankFile::ReadData(BankFile* f, Stream* s) {
  u8* controller = GuestPointer<u8>(f->controller);
  if (controller == nullptr) return 0;
  auto* record = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  return SaveController::ReadFromFile(record, s, &f->file.name);
}
void BankFile::WriteData(BankFile* f, Stream* s) {
  u8* controller = GuestPointer<u8>(f->controller);
  if (controller != nullptr) {
    SaveController::Write(reinterpret_cast<SaveController*>(controller + kSaveControllerOffset), s);
  }
}
// The summary is embedded, so it is destroyed with flags 0 and its memory is not freed by itself.
// The caller's flags go to the file part, whose address is the one freed; `file` therefore has to
// stay the first member.
void BankFile::Destroy(BankFile* f, u32 flags) {
  FolderSummary::Destroy(&f->summary.base, 0);
  DestroySaveFile(&f->file, flags);
}

namespace {

// `summaries` is an array of guest addresses, not of summaries, so each entry is translated before
// use.
FolderSummary* SummaryAt(const FolderFile* f, s32 i) {
  return GuestPointer<FolderSummary>(GuestPointer<u32>(f->summaries)[i]);
}
}  // namespace

// The count is not taken from the stream: the array must already hold as many summaries, of the
// same kinds and in the same order, as when the file was written. Entries must not be null here,
// whereas ClearSummaries skips null ones.
u32 FolderFile::Read(FolderFile* f, Stream* s) {
  for (s32 i = 0; i < f->count; ++i) {
    FolderSummary* summary = SummaryAt(f, i);
    CallClassTableAt(summary, FolderSummary::kTableWord, summary_slot::kRead, s);
  }
  return 1;
}
void FolderFile::Write(FolderFile* f, Stream* s) {
  for (s32 i = 0; i < f->count; ++i) {
    FolderSummary* summary = SummaryAt(f, i);
    CallClassTableAt(summary, FolderSummary::kTableWord, summary_slot::kWrite, s);
  }
}

// In BeginWrite the stream lies over this same image, so source and destination are the same
// bytes.
void IconSysFile::Write(IconSysFile* f, Stream* s) { StreamWriteBlock(s, f->image, kIconSysBytes); }
void IconSysFile::Destroy(IconSysFile* f, u32 flags) {
  StringDelete(&f->title);
  DestroySaveFile(&f->file, flags);
}

namespace {

// Shift JIS of one printable ASCII character (the tables come with the retail image); anything
// else becomes the code of a space.
u16 SjisOf(u8 c) {
  const s16* groups = GuestPointer<s16>(qr::guest::kIconDigitTable);
  const u16* symbols = GuestPointer<u16>(qr::guest::kIconSymbolTable);
  s32 group = -1;
  if (c >= '0' && c <= '9') group = 0;
  if (c >= 'A' && c <= 'Z') group = 1;
  if (c >= 'a' && c <= 'z') group = 2;
  // Each group has a pair in the table, one value added and one subtracted: '7' uses entries 0 and
  // 1, 'C' entries 2 and 3, and 'c' entries 4 and 5.
  if (group >= 0) return static_cast<u16>(c + groups[group * 2] - groups[group * 2 + 1]);
  // The symbols lie in four ASCII runs of 16, 7, 6 and 4 characters, packed one after another in
  // the table. '@' is the seventh of the second run, so its index is 16 + 6 = 22, and '~' is 29 +
  // 3 = 32, the last.
  s32 i = -1;
  if (c >= ' ' && c <= '/') i = c - ' ';
  if (c >= ':' && c <= '@') i = 16 + (c - ':');
  if (c >= '[' && c <= '`') i = 23 + (c - '[');
  if (c >= '{' && c <= '~') i = 29 + (c - '{');
  return symbols[i >= 0 ? i : 0];
}

// Counted in characters, each of which takes two bytes in the title field.
constexpr u32 kLongestTitle = icon_sys::kTitleBytes / 2;

const ClassTableSlot kFolderSummarySlots[] = {
    QR_SLOT_METHOD(summary_slot::kDestroy, 0, &FolderSummary::Destroy),
    QR_SLOT_METHOD(summary_slot::kClear, 0, &FolderSummary::Clear),
    QR_SLOT_METHOD(summary_slot::kRead, 0, &FolderSummary::Read),
    QR_SLOT_METHOD(summary_slot::kWrite, 0, &FolderSummary::Write),
};
// Clear is the base's own, so clearing a save summary zeroes its date but leaves its packed word
// and time played.
const ClassTableSlot kSaveSummarySlots[] = {
    QR_SLOT_METHOD(summary_slot::kDestroy, 0, &SaveSummary::Destroy),
    QR_SLOT_METHOD(summary_slot::kClear, 0, &FolderSummary::Clear),
    QR_SLOT_METHOD(summary_slot::kRead, 0, &ReadSaveSummary),
    QR_SLOT_METHOD(summary_slot::kWrite, 0, &WriteSaveSummary),
};

// The Begin and End steps that the file kinds share. The copied file's table leaves this out and
// names its own four.
#define QR_SAVE_FILE_COMMON_SLOTS                                                             \
  QR_SLOT_METHOD(kBeginRead, 0, &SaveFile::BeginRead),                                        \
      QR_SLOT_METHOD(kEndRead, 0, &SaveFile::EndRead),                                        \
      QR_SLOT_METHOD(kBeginWrite, 0, &SaveFile::BeginWrite),                                  \
      QR_SLOT_METHOD(kEndWrite, 0, &SaveFile::EndWrite)

const ClassTableSlot kSaveFileSlots[] = {
    QR_SLOT_METHOD(kMakeStream, 0, &SaveFile::MakeStream), QR_SLOT_METHOD(kGather, 0, &NoGather),
    QR_SLOT_METHOD(kRead, 0, &NoRead),  QR_SLOT_METHOD(kWrite, 0, &NoWrite),
    QR_SLOT_METHOD(kDestroy, 0, &DestroySaveFile), QR_SAVE_FILE_COMMON_SLOTS,
};
const ClassTableSlot kBankFileSlots[] = {
    QR_SLOT_METHOD(kMakeStream, 0, &SaveFile::MakeStream),
    QR_SLOT_METHOD(kGather, 0, &BankFile::GatherSettings),
    QR_SLOT_METHOD(kRead, 0, &BankFile::ReadData),  QR_SLOT_METHOD(kWrite, 0, &BankFile::WriteData),
    QR_SLOT_METHOD(kDestroy, 0, &BankFile::Destroy), QR_SAVE_FILE_COMMON_SLOTS,
};
const ClassTableSlot kFolderFileSlots[] = {
    QR_SLOT_METHOD(kMakeStream, 0, &SaveFile::MakeStream),
    QR_SLOT_METHOD(kGather, 0, &FolderFile_Gather),
    QR_SLOT_METHOD(kRead, 0, &FolderFile::Read),  QR_SLOT_METHOD(kWrite, 0, &FolderFile::Write),
    QR_SLOT_METHOD(kDestroy, 0, &DestroyFolderFile), QR_SAVE_FILE_COMMON_SLOTS,
};
const ClassTableSlot kIconSysFileSlots[] = {
    QR_SLOT_METHOD(kMakeStream, 0, &IconSysFile::MakeStream), QR_SLOT_METHOD(kGather, 0, &NoGather),
    QR_SLOT_METHOD(kRead, 0, &NoRead),  QR_SLOT_METHOD(kWrite, 0, &IconSysFile::Write),
    QR_SLOT_METHOD(kDestroy, 0, &IconSysFile::Destroy), QR_SAVE_FILE_COMMON_SLOTS,
};
const ClassTableSlot kCopiedFileSlots[] = {
    QR_SLOT_METHOD(kMakeStream, 0, &SaveFile::MakeStream),
    QR_SLOT_METHOD(kGather, 0, &CopiedFile_Gather),
    QR_SLOT_METHOD(kRead, 0, &NoRead),  QR_SLOT_METHOD(kWrite, 0, &NoWrite),
    QR_SLOT_METHOD(kDestroy, 0, &CopiedFile_Destroy), QR_SLOT_METHOD(kBeginRead, 0, &Refuse),
    QR_SLOT_METHOD(kEndRead, 0, &Refuse), QR_SLOT_METHOD(kBeginWrite, 0, &KeepStream),
    QR_SLOT_METHOD(kEndWrite, 0, &KeepStream),
};

}  // namespace

// Sets each slot list at the guest address that the constructors store in the object's table word.
// Code that retargets `table` and the entries here have to name the same address.
QR_CLASS_TABLE(FolderSummary, qr::guest::kFolderSummaryMethods, kFolderSummarySlots);
QR_CLASS_TABLE(SaveSummary, qr::guest::kSaveSummaryMethods, kSaveSummarySlots);
QR_CLASS_TABLE(SaveFile, qr::guest::kSaveFileMethods, kSaveFileSlots);
QR_CLASS_TABLE(BankFile, qr::guest::kBankFileMethods, kBankFileSlots);
QR_CLASS_TABLE(FolderFile, qr::guest::kFolderFileMethods, kFolderFileSlots);
QR_CLASS_TABLE(IconSysFile, qr::guest::kIconSysFileMethods, kIconSysFileSlots);
QR_CLASS_TABLE(CopiedFile, qr::guest::kCopiedFileMethods, kCopiedFileSlots);

// Starts from the size and folds in the first byte at changing shifts, masked to 0-31, once for
// each byte past the fourth. A size up to 4 comes back unchanged. With size 6 and first byte 1,
// step 0 leaves 6, and step 1 gives (6 + 2048) ^ 512 = 2566. The trailer's bytes do not enter the
// result, so the sum BeginWrite takes before storing the trailer agrees with the one taken over
// the finished file.
u32 SaveChecksum(const u8* bytes, u32 size) {
  const u32 b = size != 0 ? bytes[0] : 0;
  u32 j = size;
  for (u32 k = 0; k + 4 < size; ++k) {
    j = (j + (b << ((24 + 19 * k) & 31))) ^ (b << ((24 + 17 * k) & 31));
  }
  return j;
}

FolderSummary* FolderSummary::Construct(FolderSummary* s) {
  memset(s, 0, sizeof *s);
  s->table = qr::guest::kFolderSummaryMethods;
  return s;
}

// The base constructor zeroes just its own part and stores its own table, so the table word is
// replaced after that call and the two added fields are cleared here.
SaveSummary* ConstructBankSummary(SaveSummary* s) {
  FolderSummary::Construct(&s->base);
  s->base.table = qr::guest::kSaveSummaryMethods;
  s->summary = 0;
  s->time_played = 0;
  return s;
}

// Puts the base table back before taking the object apart, as a C++ destructor would. Bit 0 of
// `flags` also frees the object's memory, so it must be clear for an embedded summary.
void FolderSummary::Destroy(FolderSummary* s, u32 flags) {
  s->table = qr::guest::kFolderSummaryMethods;
  StringDelete(&s->text);
  if ((flags & 1u) != 0) MemoryDeallocate_(s);
}

// Passes the address of `base` on to be freed, which needs `base` to be the first member.
void SaveSummary::Destroy(SaveSummary* s, u32 flags) { FolderSummary::Destroy(&s->base, flags); }

// The text stays. The date's flags are zeroed with it, so Refresh leaves the date alone until
// something sets them again.
void FolderSummary::Clear(FolderSummary* s) { memset(&s->date, 0, sizeof s->date); }

// Stamps the current save date only when both low flag bits are set. A newly constructed or
// cleared summary has neither, so it keeps its zero date; EndBankSummaryRead sets both.
void FolderSummary::Refresh(DateRecord* date) {
  if ((date->flags & 3u) == 3u) GetSaveDate(date);
}

namespace {
const char* RetailText(u32 address) { return GuestPointer<const char>(address); }
void AppendNumber(GameString* out, u32 value) {
  GameString digits = {0, 0, 0};
  NumberToString(&digits, value);
  ConcatenateString(out, digits.text != 0 ? TextOf(&digits) : "");
  StringDelete(&digits);
}
// The number itself is never padded; the choice of lead text covers the difference. A value of 5
// takes the short lead and 12 the ordinary one.
void AppendTwoDigitField(GameString* out, u32 value) {
  ConcatenateString(out, RetailText(value < 10 ? qr::guest::kSummaryShortFieldLead
                                               : qr::guest::kSummaryFieldLead));
  AppendNumber(out, value);
}
}  // namespace

// Builds the line as text, time, then day, month and year. Minutes and seconds use the lead that
// depends on their width, while the hour, day and month are appended as plain numbers. A missing
// text counts as empty.
void FolderSummary::Describe(const FolderSummary* s, GameString* out) {
  CreateStringFromChar(out, s->text.text != 0 ? TextOf(&s->text) : "");
  ConcatenateString(out, RetailText(qr::guest::kSummaryTimeLead));
  AppendNumber(out, s->date.hour);
  AppendTwoDigitField(out, s->date.minute);
  AppendTwoDigitField(out, s->date.second);
  ConcatenateString(out, RetailText(qr::guest::kSummaryDateLead));
  AppendNumber(out, s->date.day);
  ConcatenateString(out, RetailText(qr::guest::kSummaryDateSeparator));
  AppendNumber(out, s->date.month);
  ConcatenateString(out, RetailText(qr::guest::kSummaryDateSeparator));
  AppendNumber(out, s->date.year);
}

// The date is raw bytes and the text a stream string. Order and sizes must match Write, since
// nothing in the data marks where a field begins.
void FolderSummary::Read(FolderSummary* s, Stream* stream) {
  StreamReadBytes(stream, &s->date, sizeof s->date, 0);
  GetGameResourceName_(&s->text, stream);
}

void FolderSummary::Write(FolderSummary* s, Stream* stream) {
  StreamWriteBlock(stream, &s->date, sizeof s->date);
  WriteStreamString(stream, &s->text);
}

// The added fields come before the base's date and text, in the same order as WriteSaveSummary
// puts them.
void ReadSaveSummary(SaveSummary* s, Stream* stream) {
  StreamReadBytes(stream, &s->summary, 4, 0);
  StreamReadUInt(stream, &s->time_played);
  FolderSummary::Read(&s->base, stream);
}

void WriteSaveSummary(SaveSummary* s, Stream* stream) {
  StreamWriteBlock(stream, &s->summary, 4);
  StreamWriteUInt(stream, s->time_played);
  FolderSummary::Write(&s->base, stream);
}

// The old packed word is handed to PackBankSummary with the record. Refresh leaves the date as it
// is unless its low flag bits are both set.
void MakeBankSummary(SaveSummary* s, const SaveController* record) {
  s->summary = PackBankSummary(record, s->summary);
  s->time_played = record->time_played;
  FolderSummary::Refresh(&s->base.date);
}

// `version` 0 means a raw file without date or trailer; any other value is what a stored trailer
// has to match. `size` is the whole file including date and trailer, and a `buffer` of 0 makes
// MakeStream allocate. The memset covers the SaveFile part alone, so a larger file kind sets up
// its own fields after this call.
SaveFile* ConstructSaveFile(SaveFile* f, const char* name, s32 version, s32 size, u32 buffer) {
  memset(f, 0, sizeof *f);
  f->table = qr::guest::kSaveFileMethods;
  CopyToString(&f->name, name);
  f->version = version;
  f->size = size;
  f->buffer = buffer;
  return f;
}

SaveFile* SaveFile::Construct(SaveFile* f, const char* name) {
  return ConstructSaveFile(f, name, 0, 0, 0);
}

// Version 1 is written into the trailer and demanded on reading, so a change of the stored layout
// needs a new number for old files to be refused.
BankFile* ConstructBankFile(BankFile* f, const char* name, u32 buffer, u32 controller) {
  ConstructSaveFile(&f->file, name, 1, kBankFileBytes, buffer);
  f->file.table = qr::guest::kBankFileMethods;
  ConstructBankSummary(&f->summary);
  f->controller = controller;
  return f;
}

// Takes over the `summaries` array, which DestroyFolderFile frees. The summaries that its entries
// point to are not destroyed with it.
FolderFile* ConstructFolderFile(FolderFile* f, const char* name, u32 buffer, s32 count,
                                u32 summaries) {
  ConstructSaveFile(&f->file, name, 1, kFolderFileBytes, buffer);
  f->file.table = qr::guest::kFolderFileMethods;
  f->count = count;
  f->summaries = summaries;
  return f;
}

// Version 0, because the icon file is stored as the bare image with nothing in front or behind.
// The image starts as zeros, and fields that no setter touches stay so.
IconSysFile* ConstructIconSysFile(IconSysFile* f, const char* name) {
  ConstructSaveFile(&f->file, name, 0, static_cast<s32>(kIconSysBytes), 0);
  f->file.table = qr::guest::kIconSysFileMethods;
  memset(&f->title, 0, sizeof f->title);
  memset(f->image, 0, sizeof f->image);
  return f;
}

// Drops a stream left open by an unfinished read or write. Bit 0 of `flags` frees the object, so a
// larger file kind has to release its own fields before calling this.
void DestroySaveFile(SaveFile* f, u32 flags) {
  f->table = qr::guest::kSaveFileMethods;
  DeleteStream(f);
  StringDelete(&f->name);
  if ((flags & 1u) != 0) MemoryDeallocate_(f);
}

void CopiedFile_Destroy(SaveFile* f, u32 flags) { DestroySaveFile(f, flags); }

void DestroyFolderFile(FolderFile* f, u32 flags) {
  if (f->summaries != 0) MemoryDeallocate2_(GuestPointer<void>(f->summaries));
  f->summaries = 0;
  f->count = 0;
  DestroySaveFile(&f->file, flags);
}

void FolderFile::ClearSummaries(FolderFile* f) {
  if (f->summaries == 0) return;
  for (s32 i = 0; i < f->count; ++i) {
    FolderSummary* summary = SummaryAt(f, i);
    if (summary != nullptr) {
      CallClassTableAt(summary, FolderSummary::kTableWord, summary_slot::kClear);
    }
  }
}

// Leaves a new stream for the card's bytes; EndRead or AbandonSaveFileRead finishes with it. Any
// earlier stream is dropped first, and a failure answers false with `stream` at 0.
u32 SaveFile::BeginRead(SaveFile* f) {
  DeleteStream(f);
  f->stream = MakeStreamSlot(f);
  return f->stream != 0;
}

namespace {
// A read file's content: false unless the trailer holds the file's version and a matching (or zero)
// checksum; else `content` covers the bytes between the date (read into `date`) and the trailer.
bool OpenReadContent(SaveFile* f, BinaryReader* content, DateRecord* date) {
  // The lower limit of 16 keeps the position of the trailer, counted back from the end, from
  // wrapping below zero in the unsigned arithmetic.
  BinaryReader* r = SaveFileStream(f);
  const u32 size = static_cast<u32>(f->size);
  if (r == nullptr || f->version == 0 || f->size < 16 || r->size < size) return false;
  Stream* s = AsStream(r);
  s32 stored = 0;
  StreamSetPosition(s, size - kSaveTrailerBytes);
  StreamReadInt(s, &stored);
  StreamReadUInt(s, &f->checksum);
  // A stored checksum of 0 stands for none and is accepted unchecked.
  const bool sum_ok =
      f->checksum == 0 || f->checksum == SaveChecksum(GuestPointer<u8>(r->start), size);
  // A trailer still of the stream's filler was never read: the card's file ended before it.
  if (static_cast<u32>(stored) == kSaveFiller * 0x01010101u) {
    // The filler byte is repeated over all four bytes of the word; a filler of 0x5A, for instance,
    // would give 0x5A5A5A5A. This case is told apart from a wrong version just for the message, as
    // both are refused below.
    SayDamagedSave(&f->name, "it is cut short before its trailer");
  } else if (stored != f->version) {
    SayDamagedSave(&f->name, "its version word is ", static_cast<u32>(stored));
  }
  // A bad checksum is reported only under the right version, so a file gets one message at most.
  if (stored == f->version && !sum_ok) {
    SayDamagedSave(&f->name, "its checksum does not match its bytes");
  }
  if (stored != f->version || !sum_ok) return false;
  // A second reader over the same memory that stops at the trailer. The caller has to delete it
  // before the file's stream goes, and only after a true answer, as it is not created otherwise.
  CreateBinReader(content, GuestPointer<void>(r->start), size - kSaveTrailerBytes, 0, 1);
  StreamReadBytes(AsStream(content), date, sizeof *date, 0);
  return true;
}
}  // namespace

// The stream is gone afterwards whatever the outcome. A version 0 file is accepted without any
// check and its Read slot is not called, so its bytes have to be used before this.
u32 SaveFile::EndRead(SaveFile* f) {
  if (SaveFileStream(f) == nullptr) return 0;
  u32 accepted = 1;
  if (f->version != 0) {
    BinaryReader content;
    DateRecord date;
    accepted = 0;
    if (OpenReadContent(f, &content, &date)) {
      accepted = ReadSlot(f, AsStream(&content));
      // The file's date changes only once the content has been accepted, so a refused read leaves
      // the old one.
      if (accepted != 0) f->date = date;
      DeleteBinaryReader(&content, 0);
    }
  }
  DeleteStream(f);
  return accepted;
}

// Used in place of EndRead when a bank file's summary is wanted without loading it: the content
// goes to a temporary record, and the controller's live one is untouched. On failure the file's
// date and summary keep their earlier values.
u32 EndBankSummaryRead(BankFile* f) {
  u32 accepted = 0;
  BinaryReader content;
  DateRecord date;
  if (OpenReadContent(&f->file, &content, &date)) {
    // A record of its own, without a progress buffer: the slot's progress is passed over.
    SaveController record;
    memset(&record, 0, sizeof record);
    accepted = SaveController::ReadFromFile(&record, AsStream(&content), &f->file.name);
    // The temporary record is a plain local, so the string it may have received is released by
    // hand, accepted or not.
    StringDelete(&record.chunk_name);
    if (accepted != 0) {
      f->file.date = date;
      f->summary.summary = PackBankSummary(&record, f->summary.summary);
      f->summary.time_played = record.time_played;
      f->summary.base.date = date;
      // With both bits set, a later Refresh replaces this date by the current one.
      f->summary.base.date.flags |= 3u;
    }
    DeleteBinaryReader(&content, 0);
  }
  DeleteStream(&f->file);
  return accepted;
}

// Ends a read without looking at the bytes; date, checksum and summary stay as they were.
void AbandonSaveFileRead(SaveFile* f) { DeleteStream(f); }

// On success the complete file is left in the stream, to be taken before EndWrite deletes it.
// Gathering comes before writing so that the Write slot sees current data.
u32 SaveFile::BeginWrite(SaveFile* f) {
  DeleteStream(f);
  f->stream = MakeStreamSlot(f);
  BinaryReader* r = SaveFileStream(f);
  if (r == nullptr) return 0;
  Stream* s = AsStream(r);
  GatherSlot(f);
  GetSaveDate(&f->date);
  if (f->version == 0) {
    WriteSlot(f, s);
    return 1;
  }
  const u32 size = static_cast<u32>(f->size);
  if (f->size < 16 || r->size < size) return 1;
  StreamWriteBlock(s, &f->date, sizeof f->date);
  // The content stops where the trailer begins.
  BinaryReader content;
  // The content starts after the date, so the 8 here must equal the size of DateRecord, which is
  // what the read side skips. With a trailer of 8 bytes, a 64-byte file has its date in bytes 0-7,
  // content in 8-55 and trailer in 56-63.
  CreateBinReader(&content, GuestPointer<void>(r->start + 8), size - 8 - kSaveTrailerBytes, 0, 1);
  WriteSlot(f, AsStream(&content));
  DeleteBinaryReader(&content, 0);
  // The sum uses the file's first byte, which belongs to the date, so it has to be taken after the
  // date is written.
  f->checksum = SaveChecksum(GuestPointer<u8>(r->start), size);
  // The content went through its own reader and `s` still stands just after the date, so it is
  // moved to the trailer.
  StreamSetPosition(s, size - kSaveTrailerBytes);
  StreamWriteInt(s, static_cast<u32>(f->version));
  StreamWriteUInt(s, f->checksum);
  return 1;
}

u32 SaveFile::EndWrite(SaveFile* f) {
  DeleteStream(f);
  return 1;
}

// A '~' marks where the title's second line starts and is shown as a space. The break is stored in
// bytes at two per character: "AB~CD" gives 4 and the title "AB CD", and without a '~' it is twice
// the length. With several, the last sets the break. The replacement has to come before the
// conversion, which would otherwise turn '~' into its own symbol.
void IconSysFile::SetTitle(IconSysFile* f, const char* text) {
  CopyToString(&f->title, text);
  char* title = TextOf(&f->title);
  const u32 length = title != nullptr ? static_cast<u32>(f->title.length) : 0;
  u16 line_break = static_cast<u16>(2 * length);
  for (u32 i = 0; i < length; ++i) {
    if (title[i] == '~') {
      title[i] = ' ';
      line_break = static_cast<u16>(2 * i);
    }
  }
  memcpy(f->image + icon_sys::kLineBreak, &line_break, 2);
  IconTitleToSjis(f->image + icon_sys::kTitle, title);
}

// Clears the whole field first, so a shorter title is followed by zeros and a null text leaves it
// empty. A title of kLongestTitle characters fills the field with no zero after it; anything
// longer is cut.
void IconTitleToSjis(u8* destination, const char* text) {
  memset(destination, 0, icon_sys::kTitleBytes);
  for (u32 i = 0; text != nullptr && i < kLongestTitle && text[i] != 0; ++i) {
    const u16 code = SjisOf(static_cast<u8>(text[i]));
    // Shift JIS puts the high byte first whatever the machine's byte order: 0x8260 is stored as
    // 0x82, 0x60.
    destination[2 * i] = static_cast<u8>(code >> 8);
    destination[2 * i + 1] = static_cast<u8>(code);
  }
}

namespace {
// Copies at most one byte less than the field holds, so a long name is cut and a closing zero
// remains. `name` must not be null.
void CopyIconName(IconSysFile* f, u32 offset, const char* name) {
  u8* field = f->image + offset;
  memset(field, 0, icon_sys::kIconNameBytes);
  for (u32 i = 0; i + 1 < icon_sys::kIconNameBytes && name[i] != 0; ++i)
    field[i] = static_cast<u8>(name[i]);
}
// Spreads the four bytes of a packed colour, lowest first, over four floats. The lower three are
// divided by 192 and the top one by 128, so 192 and 128 respectively become 1.0. Nothing is
// clamped: 255 in a lower byte gives about 1.33.
void PutColourFloats(u8* at, u32 colour) {
  const f32 values[4] = {static_cast<f32>(colour & 0xFFu) * 0.0052083335f,
                         static_cast<f32>((colour >> 8) & 0xFFu) * 0.0052083335f,
                         static_cast<f32>((colour >> 16) & 0xFFu) * 0.0052083335f,
                         static_cast<f32>(colour >> 24) * 0.0078125f};
  memcpy(at, values, sizeof values);
}
}  // namespace

void IconSysFile::SetViewIcon(IconSysFile* f, const char* name) {
  CopyIconName(f, icon_sys::kViewIcon, name);
}
void IconSysFile::SetCopyIcon(IconSysFile* f, const char* name) {
  CopyIconName(f, icon_sys::kCopyIcon, name);
}
void IconSysFile::SetDeleteIcon(IconSysFile* f, const char* name) {
  CopyIconName(f, icon_sys::kDeleteIcon, name);
}

// Maps 0.0-1.0 to 0-255 without clamping, so the caller keeps `x` in range. The value is copied as
// bytes, as the image is a plain byte array.
void IconSysFile::SetTransparency(IconSysFile* f, f32 x) {
  const s32 value = FloatToInt(x * 255.0f);
  memcpy(f->image + icon_sys::kTransparency, &value, 4);
}

// `k` picks one of four colours, 16 bytes apart; a larger one is ignored. Each byte of `colour`
// widens to a 32-bit integer, lowest first: 0x80402010 is stored as 16, 32, 64, 128.
void IconSysFile::SetBackground(IconSysFile* f, u32 k, u32 colour) {
  if (k > 3) return;
  const s32 values[4] = {static_cast<s32>(colour & 0xFFu), static_cast<s32>((colour >> 8) & 0xFFu),
                         static_cast<s32>((colour >> 16) & 0xFFu), static_cast<s32>(colour >> 24)};
  memcpy(f->image + icon_sys::kBackground + 16 * k, values, sizeof values);
}

// Three lights, 0-2, each with four floats; another index changes nothing.
void IconSysFile::SetLightColour(IconSysFile* f, u32 k, u32 colour) {
  if (k > 2) return;
  PutColourFloats(f->image + icon_sys::kLightColour + 16 * k, colour);
}

void IconSysFile::SetAmbient(IconSysFile* f, u32 colour) {
  PutColourFloats(f->image + icon_sys::kAmbient, colour);
}

// Copies 16 bytes, so `direction` must point to four floats, not three.
void SetIconLightDirection(IconSysFile* f, u32 k, const f32* direction) {
  if (k > 2) return;
  memcpy(f->image + icon_sys::kLightDirection + 16 * k, direction, 16);
}

// Pairs retail addresses with the functions here that take their place. EndBankSummaryRead and
// AbandonSaveFileRead have no entry.
QR_RETAIL_PORT(0x002A7BC8, FolderSummary::Construct);
QR_RETAIL_PORT(0x002A7C10, FolderSummary::Destroy);
QR_RETAIL_PORT(0x002A7C70, FolderSummary::Clear);
QR_RETAIL_PORT(0x002A7C90, FolderSummary::Refresh);
QR_RETAIL_PORT(0x002A7CC0, FolderSummary::Read);
QR_RETAIL_PORT(0x002A7D18, FolderSummary::Write);
QR_RETAIL_PORT(0x00179BA0, ConstructBankSummary);
QR_RETAIL_PORT(0x00179BE8, MakeBankSummary);
QR_RETAIL_PORT(0x002A8380, ConstructSaveFile);
QR_RETAIL_PORT(0x002A83F8, DestroySaveFile);
QR_RETAIL_PORT(0x002A8478, SaveFile::BeginRead);
QR_RETAIL_PORT(0x002A25C0, SaveFile::EndRead);
QR_RETAIL_PORT(0x002A2770, SaveFile::BeginWrite);
QR_RETAIL_PORT(0x002A84D8, SaveFile::EndWrite);
QR_RETAIL_PORT(0x002A8A78, IconSysFile::SetTitle);
QR_RETAIL_PORT(0x002A8B18, IconSysFile::SetViewIcon);
QR_RETAIL_PORT(0x002A8B38, IconSysFile::SetCopyIcon);
QR_RETAIL_PORT(0x002A8B58, IconSysFile::SetDeleteIcon);
QR_RETAIL_PORT(0x002A8B78, IconSysFile::SetTransparency);
QR_RETAIL_PORT(0x002A8B98, IconSysFile::SetBackground);
QR_RETAIL_PORT(0x002A8C68, IconSysFile::SetLightColour);
QR_RETAIL_PORT(0x002A8BE0, IconSysFile::SetAmbient);
QR_RETAIL_PORT(0x002A8D00, SetIconLightDirection);
QR_RETAIL_PORT(0x002A8298, SaveFile::Construct);
QR_RETAIL_PORT(0x002A8630, ConstructFolderFile);
QR_RETAIL_PORT(0x002A86F0, DestroyFolderFile);
QR_RETAIL_PORT(0x002A87D8, FolderFile::ClearSummaries);
// The class tables' methods, by their retail names.
QR_RETAIL_PORT(0x002A82E8, SaveFile::MakeStream);
QR_RETAIL_PORT(0x002A7B10, CopiedFile_Gather);  // the copied file's Read and Write do nothing alike
QR_RETAIL_PORT(0x002A8520, FolderFile_Gather);
QR_RETAIL_PORT(0x001687A8, BankFile::GatherSettings);
QR_RETAIL_PORT(0x00179B58, BankFile::ReadData);
QR_RETAIL_PORT(0x00179B78, BankFile::WriteData);
QR_RETAIL_PORT(0x00179B10, BankFile::Destroy);
QR_RETAIL_PORT(0x002A8528, FolderFile::Read);
QR_RETAIL_PORT(0x002A85A8, FolderFile::Write);
QR_RETAIL_PORT(0x002A89F0, IconSysFile::MakeStream);
QR_RETAIL_PORT(0x002A8A40, IconSysFile::Write);
QR_RETAIL_PORT(0x002A8970, IconSysFile::Destroy);
QR_RETAIL_PORT(0x002A7A98, CopiedFile_Destroy);
QR_RETAIL_PORT(0x00179AE0, SaveSummary::Destroy);
QR_RETAIL_PORT(0x002A0210, FolderSummary::Describe);
QR_RETAIL_PORT(0x002A2920, IconTitleToSjis);
