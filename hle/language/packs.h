// Language packs: folders of the mods folder whose mod.json has the kind "language". Each time the
// language table is worked out every pack is loaded, its text bank parsed and its Code and
// AgentLab sections bound to this disc's English texts by their SHA-256 keys (a translation made
// for another release is refused); an accepted pack adds one text row and keeps its texts,
// direction, the port's two row titles and its font. The game takes the active pack's texts,
// direction and font through its text imports (text_imports.h).
//
// Packs are outside input: the bank, the font and mod.json are read only through the mods
// registry's ReadModFile (inside the pack's folder), the font is checked before it is kept, texts
// quoted in the description line have their control bytes escaped, and the only thing of a pack
// that leaves this part is its label, 1 to 64 characters of a-z, 0-9 and "_". A pack that does
// not fit only adds its note to the description. Game thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr::language {
struct Table;
}

namespace qr::language::mod {

// One section of a text bank: its header's name, text count and English key, and its texts, each
// followed by CR LF.
struct Section {
  std::string name;
  uint32_t count = 0;
  std::string key;
  std::string texts;
};

// Loads every language pack and appends a text row (pack set to the pack's id) per accepted
// pack; prints the "language packs:" line. Called by Resolve after the disc rows are made.
void AppendRows(Table* table);
// Forgets the loaded packs; the description reads "language packs: none".
void Reset();

// The active pack's title of a language page row (0 text, 1 speech); "" when there is none.
std::string PortText(uint32_t row);
// The active pack: none while a slot is forced, no text row is chosen or the chosen row is a
// disc row.
bool Active();
bool RightToLeft();
// The active pack's Code texts (0) or AgentLab texts (1); "" otherwise.
const std::string& Text(uint32_t i);
// The active pack's font bytes; empty when none.
const std::vector<uint8_t>& Font();
std::string Describe();

// The non-blank lines of a text (lines end at CR or LF).
std::vector<std::string> TextsOf(const std::string& text);
// The lower-case hexadecimal SHA-256 of a text's non-blank lines joined by LF: line endings and
// blank lines do not change it.
std::string EnglishKey(const std::string& text);
// Parses a sectioned text bank. False with one line in `error` (may be null); the sections read
// so far stay in `sections`.
[[nodiscard]] bool ParseBank(const std::string& text, std::vector<Section>* sections,
                             std::string* error);
// The English texts of the port's rows: "text language", "speech language".
const std::vector<std::string>& PortEnglish();

}  // namespace qr::language::mod
