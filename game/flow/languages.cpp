#include "game/flow/languages.h"

#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/flow/game_context.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/load_failures.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/music.h"

namespace {

u32 g_text_language = 0;

// Per bank: its line count and its current line table in the guest map, its per-language array.
u32& LineCount(u32 bank) {
  return bank == 0 ? qr::guest::TextLineCount() : qr::guest::ScriptTextCount();
}
u32& CurrentTable(u32 bank) {
  return bank == 0 ? qr::guest::CurrentTextTable() : qr::guest::ScriptTexts();
}
u32& Tables(u32 bank) {
  return bank == 0 ? qr::guest::TextTables() : qr::guest::ScriptTextTables();
}

// Entry `language` of the bank's per-language array, null past the languages or without one.
u32* TableSlot(u32 bank, u32 language) {
  const u32 array = Tables(bank);
  if (array == 0 || language >= qr::guest::GlobalLanguagesAmount()) return nullptr;
  return GuestPointer<u32>(array + 4 * language);
}

void MakeCurrent(u32 language) {
  for (u32 bank = 0; bank < kTextBanks; ++bank) {
    if (const u32* slot = TableSlot(bank, language)) CurrentTable(bank) = *slot;
  }
  GameContext::LanguageChanged(qr::guest::MainGameContext(), qr::guest::CurrentLanguageIndex());
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes of the line end at `p` (1, or 2 for CR LF and LF CR).
u32 LineEndBytes(const char* p) { return IsLineEnd(p[1]) && p[1] != p[0] ? 2 : 1; }

u32 CountLineEnds(const char* text) {
  u32 n = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (!IsLineEnd(*p)) continue;
    ++n;
    p += LineEndBytes(p) - 1;
  }
  return n;
}

// A disc's text file is lines, each ended by CR LF (or a lone CR or LF). What the reader passes
// over is said once, naming the file: an empty file (no texts), a zero byte (the texts end there)
// or a last line without its end (that line is not read). `reader` holds the file and a NUL.
void CheckTextFile(const char* name, const BinaryReader* reader) {
  const u32 size = reader->size != 0 ? reader->size - 1 : 0;
  const char* text = GuestPointer<const char>(reader->start);
  const char* why = nullptr;
  if (size == 0) {
    why = "the file is empty; the bank has no texts";
  } else if (strlen(text) < size) {
    why = "a zero byte inside the file ends its texts there; the file is damaged";
  } else if (!IsLineEnd(text[size - 1])) {
    why = "its last line has no line end and is not read; the file is cut short or damaged";
  }
  if (why != nullptr) ReportLoadFailure(nullptr, name, why, LoadFailure::kNone);
}

// The text of bank `bank` read from the host's language pack (n bytes and a NUL), or null.
BinaryReader* PackText(u32 bank, u32 n) {
  auto* reader = QR_NEW(BinaryReader, "GameController::LoadTexts");
  if (reader == nullptr) return nullptr;
  MemoryStream_ConstructAllocated(reader, n + 1, 0, 64);
  if (reader->start == 0 || reader->size < n + 1) {
    DeleteBinaryReader(reader, 1);
    return nullptr;
  }
  Platform::System::LanguageText(bank, GuestPointer<void>(reader->start), n);
  *GuestPointer<char>(reader->start + n) = 0;
  return reader;
}

// The text of bank `bank` read from the disc's language folder for the text language, or null.
BinaryReader* DiscText(u32 bank) {
  const u32 folders = qr::guest::LanguageFolders();
  const u32 language = g_text_language;
  if (folders == 0 || language >= qr::guest::GlobalLanguagesAmount()) return nullptr;
  const u32 folder = *GuestPointer<u32>(folders + 4 * language);
  if (folder == 0) return nullptr;
  GameString path{};
  CopyToString(&path, GuestPointer<const char>(qr::guest::kLanguageFolderPrefix));
  ConcatenateString(&path, bank == 0 ? "Code" : "AgentLab");
  ConcatenateString(&path, "\\");
  ConcatenateString(&path, GuestPointer<const char>(folder));
  ConcatenateString(&path, ".txt");
  auto* reader = QR_NEW(BinaryReader, "GameController::LoadTexts");
  if (reader != nullptr) MemoryStream_ConstructFromFile(reader, TextOf(&path), 1);
  if (reader != nullptr && reader->start != 0) CheckTextFile(TextOf(&path), reader);
  StringDelete(&path);
  if (reader != nullptr && reader->start == 0) {
    DeleteBinaryReader(reader, 1);
    return nullptr;
  }
  return reader;
}

}  // namespace

u32& TextLanguage() { return g_text_language; }

u32 InitAGlobalRelatedToLanguages(u32 count, u32 folders) {
  qr::guest::GlobalLanguagesAmount() = count;
  qr::guest::LanguageFolders() = folders;
  for (u32 bank = 0; bank < kTextBanks; ++bank) {
    auto* array = static_cast<u32*>(
        QR_ALLOCATE2(4 * (count != 0 ? count : 1), "InitAGlobalRelatedToLanguages"));
    if (array != nullptr) {
      for (u32 i = 0; i < count; ++i) array[i] = 0;
    } else {
      qr::guest::GlobalLanguagesAmount() = 0;  // no tables: no language can be made current
    }
    Tables(bank) = GuestAddress(array);
  }
  return Tables(1);
}

u32 GameLanguageOf(s32 console_language) {
  static const u32 kGameLanguage[4] = {1, 3, 2, 4};
  return console_language >= 2 && console_language <= 5 ? kGameLanguage[console_language - 2] : 0;
}

void SetGameLanguage(u32 language) {
  qr::guest::CurrentLanguageIndex() = language;
  g_text_language = language;
  if (qr::guest::GlobalLanguagesAmount() == 0) return;
  MakeCurrent(language);
}

void SetGameLanguages(u32 speech, u32 text) {
  qr::guest::CurrentLanguageIndex() = speech;
  const u32 count = qr::guest::GlobalLanguagesAmount();
  g_text_language = count != 0 && text > count - 1 ? speech : text;
  if (count == 0) return;
  MakeCurrent(g_text_language);
}

const char* SpeechLanguageFolder() {
  const u32 folders = qr::guest::LanguageFolders();
  const u32 speech = qr::guest::CurrentLanguageIndex();
  if (folders == 0 || speech >= qr::guest::GlobalLanguagesAmount()) return nullptr;
  return GuestPointer<const char>(*GuestPointer<u32>(folders + 4 * speech));
}

void ApplyLanguages(u32 refresh) {
  const u32 game = GameLanguageOf(Platform::System::Language());
  const u32 previous = qr::guest::CurrentLanguageIndex();
  const s32 bank = Platform::System::LanguageTextBank();
  SetGameLanguages(game, bank != -1 ? static_cast<u32>(bank) : game);
  if (refresh != 0) {
    if (u8* controller = GameControllerRecord()) GameController_LoadTexts(controller);
    if (game == previous) return;
  }
  const u32 speech = qr::guest::CurrentLanguageIndex();
  if (qr::guest::LanguageFolders() == 0 || speech >= qr::guest::GlobalLanguagesAmount()) return;
  GameString path{};
  CopyToString(&path, "Zorbi6\\");
  if (const char* folder = SpeechLanguageFolder()) ConcatenateString(&path, folder);
  SetVoiceBank(TextOf(&path));
  StringDelete(&path);
}

void GameController_LoadTexts(u8* controller) {
  for (u32 bank = 0; bank < kTextBanks; ++bank) {
    const s32 size = Platform::System::LanguageTextSize(bank);
    // The pack's size comes from outside: a text past the heap's reach is not taken.
    const u32 n = size > 0 && size < 0x01000000 ? static_cast<u32>(size) : 0;
    BinaryReader* reader = n > 0 ? PackText(bank, n) : DiscText(bank);
    if (reader == nullptr) continue;
    // A stream of an earlier load stays: the line tables of other languages point into it.
    *reinterpret_cast<u32*>(controller + 4 * bank) = GuestAddress(reader);
    ReadTextFile(bank, g_text_language, GuestPointer<char>(reader->start));
  }
  UseLanguageTexts();
}

void ReadTextFile(u32 bank, u32 language, char* text) {
  bank &= 1u;
  const u32 n = CountLineEnds(text);
  auto* table = static_cast<u32*>(QR_ALLOCATE2(4 * (n != 0 ? n : 1), "ReadTextFile"));
  u32 lines = 0;
  char* start = text;
  for (char* p = text; *p != 0 && table != nullptr;) {
    if (!IsLineEnd(*p)) {
      ++p;
      continue;
    }
    const u32 bytes = LineEndBytes(p);
    for (u32 i = 0; i < bytes; ++i) p[i] = 0;
    table[lines++] = GuestAddress(start);
    p += bytes;
    start = p;
  }
  LineCount(bank) = table != nullptr ? lines : 0;
  CurrentTable(bank) = GuestAddress(table);
  if (u32* slot = TableSlot(bank, language)) *slot = GuestAddress(table);
}

void UseLanguageTexts() { MakeCurrent(g_text_language); }

QR_RETAIL_PORT(0x001729D0, GameController_LoadTexts);
QR_RETAIL_PORT(0x0017E088, ReadTextFile);
QR_RETAIL_PORT(0x00181AA8, UseLanguageTexts);
