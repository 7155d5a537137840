// The text and speech languages of the game's Options menu: one process-wide table worked out on
// the first question (and again after Reset) from the executable's slot table in guest memory,
// the disc's language banks read through the disc service's volume, the rows the language packs
// add, and what the settings ask for. A choice made in the menu is published in the runtime
// settings and written back into the settings file as game.text_language and
// game.speech_language (game.language is removed).
//
// The slot table is guest memory: each of its 16 words and each 32-byte name is read through the
// checked accessors. Game thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hle/language/banks.h"

namespace qr::language {

struct TextLanguage {
  std::string label;  // lower-case language name
  int32_t bank = -1;  // the disc bank's slot index whose text the row uses
  std::string pack;   // the language pack that supplies the text; "" for a disc row
};

struct SpeechLanguage {
  std::string label;
  int32_t bank = -1;       // the slot index whose voice file serves it
  std::string voice_file;  // "Zorbi6\<slot>.mb" (the log only)
};

struct Table {
  std::vector<Bank> banks;
  std::vector<TextLanguage> text;
  std::vector<SpeechLanguage> speech;
  std::string requested_text, requested_speech;
  int32_t text_selected = -1, speech_selected = -1;
  std::string text_how, speech_how;
  int32_t forced_slot = -1;
  std::string slot_how;
  std::string error;  // why there are no banks
};

// Works the table out once, then returns it unchanged until Reset.
const Table& Resolve();
// Forgets the table and the packs' state: the next question reads slots, disc and settings again.
void Reset();

int32_t TextCount();
int32_t SpeechCount();
int32_t TextSelected();
int32_t SpeechSelected();
// The row's label; "" out of range.
std::string TextLabel(int32_t i);
std::string SpeechLabel(int32_t i);
// The forced slot, else the chosen text row's bank, else -1.
int32_t TextBank();
// The console language code the game is told.
int32_t ConsoleLanguage();
// A choice of the Options menu: published, written to the settings file and logged. False (and
// a line) for a row the table does not have.
bool SelectText(int32_t i);
bool SelectSpeech(int32_t i);
// The language the game's pages are shown in: the forced slot's bank language, else the chosen
// text row's label, else "english".
std::string MenuLanguage();
// The title of the language page's row 0 (text) or 1 (speech) in the page's language; "" above.
std::string RowTitle(uint32_t row);
// One log line of the whole table.
std::string Describe();

// The rows a list of banks makes ("english" first).
std::vector<TextLanguage> TextLanguagesOf(const std::vector<Bank>& banks);
std::vector<SpeechLanguage> SpeechLanguagesOf(const std::vector<Bank>& banks);
// One legacy name ("french", "english+french") as a text name and a speech name.
void LegacyPair(const std::vector<TextLanguage>& text, const std::vector<SpeechLanguage>& speech,
                const std::string& name, std::string* text_name, std::string* speech_name);

// The slot names of the executable's table in guest memory (empty when there are none).
std::vector<std::string> ReadSlotNames();

}  // namespace qr::language
