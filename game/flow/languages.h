// The game's languages and its two text banks: the language table, the speech and text languages
// made current, the host's choice applied, and the texts of a language loaded (from the host's
// language pack or the disc) and split into line tables. Pack and disc texts are outside input:
// every line end gives its own entry, so no entry points past the text. Game fiber only.
#pragma once

#include "game/platform/module.h"

inline constexpr u32 kTextBanks = 2;  // 0 the game's texts, 1 the script agents' texts

// The language used for texts (the module's own word, beside the speech language).
u32& TextLanguage();

// The language record: `count` languages, their folder words at `folders`; two zeroed per-language
// arrays of line tables. Answers the second array's address (0 when the heap is full).
u32 InitAGlobalRelatedToLanguages(u32 count, u32 folders);
// The game language (0..4) of a console language number: 2, 3, 4, 5 give 1, 3, 2, 4; others 0.
u32 GameLanguageOf(s32 console_language);
// The folder word of the current speech language, null when the language has none or lies past
// the table.
const char* SpeechLanguageFolder();
// Makes `language` current for speech and texts.
void SetGameLanguage(u32 language);
// Makes `speech` current for speech and `text` for texts (the speech language for a text
// language past the table).
void SetGameLanguages(u32 speech, u32 text);
// Applies the host's current languages; `refresh` reloads the texts, and the voice bank is set
// again unless the texts were reloaded for an unchanged speech language.
void ApplyLanguages(u32 refresh);

// Loads both banks for the text language into the controller's streams (words +0 and +4) and
// their line tables, then makes them current. Also known as `GameController::LoadTexts` and
// `FUN_001729d0`.
void GameController_LoadTexts(u8* controller);
// Ends every line of the NUL-terminated text with NULs (CR LF and LF CR count as one line end) and
// makes the table of line starts, one per line end, bank `bank`'s table for `language` and its
// current one. A full heap leaves the bank with no lines. Also known as `FUN_0017e088`.
void ReadTextFile(u32 bank, u32 language, char* text);
// Makes the text language's tables current and tells the game context. Also known as
// `FUN_00181aa8`.
void UseLanguageTexts();
