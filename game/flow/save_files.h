// The files of a saved game on the memory card: each file object builds its bytes before a write
// and checks and parses them after a read; a file with a version ends in a trailer (version and
// checksum). Slot files hold one save record each, the header file the four slot summaries, the
// icon.sys file the card's icon description. Card bytes are outside input: every read is bounded
// by the file's stream. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BinaryReader;
struct Stream;

// The text and date of one slot as the header file keeps it.
struct FolderSummary {
  static constexpr u32 kTableWord = 20;

  DateRecord date;
  GameString text;
  u32 table;

  // `out` := the summary's text, then its time and date as text (hour, minute, second, day, month,
  // year, each between the retail data image's separator texts) (retail 0x002A0210).
  static void Describe(const FolderSummary* s, GameString* out);

  // Retail 0x002A7BC8.
  static FolderSummary* Construct(FolderSummary* s);

  // Retail 0x002A7C10.
  static void Destroy(FolderSummary* s, u32 flags);

  // Retail 0x002A7C70.
  static void Clear(FolderSummary* s);

  // Stamps the date again when it has been stamped before (retail 0x002A7C90).
  static void Refresh(DateRecord* date);

  // Retail 0x002A7CC0.
  static void Read(FolderSummary* s, Stream* stream);

  // Retail 0x002A7D18.
  static void Write(FolderSummary* s, Stream* stream);
};
static_assert(offsetof(FolderSummary, text) == 8);
static_assert(offsetof(FolderSummary, table) == FolderSummary::kTableWord);
static_assert(sizeof(FolderSummary) == 24);
// The entries of a summary's class table (the word at FolderSummary::kTableWord).
namespace folder_summary_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};              // (free flags)
inline constexpr ClassSlot<16, void(GameString*)> kWriteTitle{};  // the slot's title into it
inline constexpr ClassSlot<24, void()> kClear{};
inline constexpr ClassSlot<40, void(Stream*)> kRead{};
inline constexpr ClassSlot<48, void(Stream*)> kWrite{};
}  // namespace folder_summary_slot

// A slot's summary: the packed progress word and the time played on top.
struct SaveSummary {
  FolderSummary base;
  u32 summary;
  u32 time_played;

  // Destroys as the header's summary does (`FolderSummary::Destroy`) (retail 0x00179AE0).
  static void Destroy(SaveSummary* s, u32 flags);
};
static_assert(sizeof(SaveSummary) == 32);

struct SaveFile {
  static constexpr u32 kTableWord = 40;

  GameString name;
  DateRecord date;  // stamped on every write
  s32 version;      // 0: no trailer
  u32 checksum;
  u32 stream;       // the open BinaryReader, or 0
  s32 size;
  u32 buffer;       // a shared buffer for the stream, or 0: the stream owns its own
  u32 table;

  // The base class's file: the name copied, every other field 0 (no version, size or buffer).
  static SaveFile* Construct(SaveFile* f, const char* name);

  // The base class's stream: over the shared buffer, or owning one of the file's size; every
  // byte starts as filler. None when the heap cannot give the buffer (retail 0x002A82E8).
  static u32 MakeStream(SaveFile* f);

  // Checks the trailer and parses the bytes; the stream goes (retail 0x002A25C0).
  static u32 EndRead(SaveFile* f);

  // Builds the bytes to write; 0 without a stream (retail 0x002A2770).
  static u32 BeginWrite(SaveFile* f);

  // A fresh stream for the card's bytes; 0 without one (retail 0x002A8478).
  static u32 BeginRead(SaveFile* f);

  // Retail 0x002A84D8.
  static u32 EndWrite(SaveFile* f);
};
static_assert(offsetof(SaveFile, date) == 12 && offsetof(SaveFile, version) == 20);
static_assert(offsetof(SaveFile, stream) == 28);
static_assert(offsetof(SaveFile, table) == SaveFile::kTableWord);
static_assert(sizeof(SaveFile) == 44);

// The entries of a file's class table (the word at SaveFile::kTableWord).
namespace save_file_slot {
inline constexpr ClassSlot<8, u32()> kMakeStream{};         // a new stream's address, 0 none
inline constexpr ClassSlot<16, void()> kGather{};           // takes what the bytes will hold
inline constexpr ClassSlot<24, u32(Stream*)> kRead{};       // parses the bytes: 0 refused
inline constexpr ClassSlot<32, void(Stream*)> kWrite{};     // writes the bytes
inline constexpr ClassSlot<40, void(u32)> kDestroy{};       // (free flags)
inline constexpr ClassSlot<48, u32()> kBeginRead{};         // the rest answer 0 on failure
inline constexpr ClassSlot<56, u32()> kEndRead{};
inline constexpr ClassSlot<64, u32()> kBeginWrite{};
inline constexpr ClassSlot<72, u32()> kEndWrite{};
}  // namespace save_file_slot

struct BankFile {
  SaveFile file;
  SaveSummary summary;
  u32 controller;  // the game controller whose save record the slot holds

  // The save record's options taken from the game, the summary packed from the record and its
  // date refreshed (retail 0x001687A8).
  static void GatherSettings(BankFile* f);
  // The save record parsed from the stream: 0 refused or without a controller (retail 0x00179B58).
  static u32 ReadData(BankFile* f, Stream* s);
  // The save record written to the stream (retail 0x00179B78).
  static void WriteData(BankFile* f, Stream* s);
  // The summary, then the file as `DestroySaveFile` (retail 0x00179B10).
  static void Destroy(BankFile* f, u32 flags);
};
static_assert(offsetof(BankFile, summary) == 44 && offsetof(BankFile, controller) == 76);
static_assert(sizeof(BankFile) == 80);

struct FolderFile {
  SaveFile file;
  s32 count;
  u32 summaries;  // array of FolderSummary addresses

  // The Clear slot of every summary in the array, in order; an empty entry is passed over (retail
  // 0x002A87D8).
  static void ClearSummaries(FolderFile* f);
  // The Read or Write slot of every summary in the array, in order (retail 0x002A8528, 0x002A85A8).
  static u32 Read(FolderFile* f, Stream* s);
  static void Write(FolderFile* f, Stream* s);
};
static_assert(sizeof(FolderFile) == 52);

inline constexpr u32 kIconSysBytes = 964;
struct IconSysFile {
  SaveFile file;
  GameString title;
  u8 image[kIconSysBytes];

  // '~' marks the line break (the last one counts) and
  // becomes a space; at most 32 characters are kept (retail 0x002A8A78).
  static void SetTitle(IconSysFile* f, const char* text);

  // Retail 0x002A8B18.
  static void SetViewIcon(IconSysFile* f, const char* name);

  // Retail 0x002A8B38.
  static void SetCopyIcon(IconSysFile* f, const char* name);

  // Retail 0x002A8B58.
  static void SetDeleteIcon(IconSysFile* f, const char* name);

  // Retail 0x002A8B78.
  static void SetTransparency(IconSysFile* f, f32 x);

  // Retail 0x002A8B98.
  static void SetBackground(IconSysFile* f, u32 k, u32 colour);

  // Retail 0x002A8BE0.
  static void SetAmbient(IconSysFile* f, u32 colour);

  // Retail 0x002A8C68.
  static void SetLightColour(IconSysFile* f, u32 k, u32 colour);

  // A stream over the file's own image, no fill (retail 0x002A89F0).
  static u32 MakeStream(IconSysFile* f);
  // The image's raw bytes (retail 0x002A8A40).
  static void Write(IconSysFile* f, Stream* s);
  // The title freed, then the file as `DestroySaveFile` (retail 0x002A8970).
  static void Destroy(IconSysFile* f, u32 flags);
};
static_assert(offsetof(IconSysFile, image) == 56);
static_assert(sizeof(IconSysFile) == 1020);

namespace icon_sys {
inline constexpr u32 kLineBreak = 6;
inline constexpr u32 kTransparency = 12;
inline constexpr u32 kBackground = 16;
inline constexpr u32 kLightDirection = 80;
inline constexpr u32 kLightColour = 128;
inline constexpr u32 kAmbient = 176;
inline constexpr u32 kTitle = 192;
inline constexpr u32 kTitleBytes = 64;  // of the 68-byte field, the part a title is written into
inline constexpr u32 kViewIcon = 260;
inline constexpr u32 kCopyIcon = 324;
inline constexpr u32 kDeleteIcon = 388;
inline constexpr u32 kIconNameBytes = 64;
}  // namespace icon_sys

inline constexpr s32 kBankFileBytes = 62464;
inline constexpr s32 kFolderFileBytes = 2048;
inline constexpr u32 kSaveTrailerBytes = 8;
inline constexpr u8 kSaveFiller = 0xA5;
// The offset of a save controller in the game controller.
inline constexpr u32 kSaveControllerOffset = 1444;

// The card's checksum of a file with a version: it depends on the size and the first byte only.
u32 SaveChecksum(const u8* bytes, u32 size);

SaveSummary* ConstructBankSummary(SaveSummary* s);
// The summary word and time played, then the folder summary.
// Also known as `ReadBanksHeader` / `WriteBanksHeader`.
void ReadSaveSummary(SaveSummary* s, Stream* stream);
void WriteSaveSummary(SaveSummary* s, Stream* stream);
// Packs the summary's two words from the save record and refreshes its date.
struct SaveController;
void MakeBankSummary(SaveSummary* s, const SaveController* record);

// Files.
SaveFile* ConstructSaveFile(SaveFile* f, const char* name, s32 version, s32 size, u32 buffer);
BankFile* ConstructBankFile(BankFile* f, const char* name, u32 buffer, u32 controller);
FolderFile* ConstructFolderFile(FolderFile* f, const char* name, u32 buffer, s32 count,
                                u32 summaries);
IconSysFile* ConstructIconSysFile(IconSysFile* f, const char* name);
void DestroySaveFile(SaveFile* f, u32 flags);
// A copied file adds no field: it destroys as `DestroySaveFile` does (retail 0x002A7A98).
void CopiedFile_Destroy(SaveFile* f, u32 flags);
// The copied file and the folder file have nothing to gather: their Gather slots do nothing.
void CopiedFile_Gather(SaveFile* f);
void FolderFile_Gather(SaveFile* f);
// The header file's summaries are the slot files' own (each slot file destroys its summary): only
// their array is freed (count and array cleared), then the file as `DestroySaveFile` destroys it.
void DestroyFolderFile(FolderFile* f, u32 flags);

// A slot file's read ended for its summary alone: the trailer checked as EndRead checks it, the
// record parsed into a record of its own (the game's is not touched), and on success the summary
// takes the record's summary word and time played and the file's date, marked as a save.
u32 EndBankSummaryRead(BankFile* f);
// A read given up: the stream goes, nothing is parsed.
void AbandonSaveFileRead(SaveFile* f);
inline BinaryReader* SaveFileStream(const SaveFile* f) {
  return GuestPointer<BinaryReader>(f->stream);
}

// The icon description.
// Zeroes the 64 bytes at `destination` and writes the text there in Shift JIS, two bytes a
// character, high byte first, up to its NUL or 32 characters; no line-break handling. A null text
// is empty.
void IconTitleToSjis(u8* destination, const char* text);
void SetIconLightDirection(IconSysFile* f, u32 k, const f32* direction);
