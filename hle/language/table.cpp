/*
 * Works out which text and voice languages the disc offers and which of them the game uses.
 * Resolve fills one static Table: slot names lead to banks, banks give one row per language, pack
 * rows follow, and Choose marks the chosen rows or a forced slot. The functions that answer the
 * game go through Resolve, so the first question does the disc reading and later ones reuse the
 * result until Reset. SelectText and SelectSpeech change the finished table in place; Chosen then
 * copies the choice into the runtime settings and the settings file.
 */
#include "hle/language/table.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/host/language_probes.h"
#include "engine/base/ascii_case.h"
#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "engine/config/settings_file.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/disc/disc.h"
#include "hle/language/packs.h"
#include "hle/mods/order.h"
#include "hle/module/guest_memory.h"

namespace qr::language {
namespace {

namespace probes = orvo::app::language_probes;

constexpr uint64_t kSlotNameBytes = 32;

struct State {
  Table table;
  // Stays true after a failed attempt too, so a missing disc is not tried again until Reset.
  bool resolved = false;
};

State& Current() {
  static State state;
  return state;
}

struct Titles {
  const char* language;
  const char* text;
  const char* speech;
};

// Entry 0 must stay English, because RowTitle falls back to it by index. The names are compared
// exactly with row labels, so they are lower case.
constexpr Titles kTitles[] = {
    {"english", "text language", "speech language"},
    {"french", "langue du texte", "langue des voix"},
    {"german", "textsprache", "sprachausgabe"},
    {"spanish", "idioma del texto", "idioma de las voces"},
    {"italian", "lingua del testo", "lingua delle voci"},
    {"portuguese", "idioma do texto", "idioma das vozes"},
};

// Index of the first row with exactly this label, or -1. The comparison is case-sensitive, so
// callers lower a name from the settings first.
template <typename Row>
int32_t RowLabelled(const std::vector<Row>& rows, const std::string& label) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].label == label) return int32_t(i);
  return -1;
}

// The "english" row, else row 0, else -1.
template <typename Row>
int32_t Fallback(const std::vector<Row>& rows) {
  const int32_t english = RowLabelled(rows, "english");
  if (english >= 0) return english;
  return rows.empty() ? -1 : 0;
}

// The partition is stable, so the other rows keep bank order: french, english, german becomes
// english, french, german.
template <typename Row>
void EnglishFirst(std::vector<Row>* rows) {
  std::stable_partition(rows->begin(), rows->end(),
                        [](const Row& r) { return r.label == "english"; });
}

// Searches by slot_index, since a bank's place in the vector need not equal its slot number. The
// pointer points into t.banks and is good only until the table is rebuilt.
const Bank* BankOfSlot(const Table& t, int32_t slot) {
  for (const Bank& b : t.banks)
    if (int32_t(b.slot_index) == slot) return &b;
  return nullptr;
}

// Accepts ASCII letters only and refuses an empty name, so ReadSlotNames stops at a word that does
// not lead to a plausible name.
bool IsLetters(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
  return true;
}

// Steps 7 to 9 of working the table out: the forced slot, else the rows asked for by name.
void Choose(Table* t, const Settings& s) {
  // A raw slot without a bank is ignored here, and the settings below it decide instead.
  if (s.language_bank >= 0 && BankOfSlot(*t, s.language_bank)) {
    t->forced_slot = s.language_bank;
    t->slot_how = "raw slot " + std::to_string(s.language_bank);
  } else if (s.console_language >= 0 && s.text_language.empty() && s.speech_language.empty() &&
             s.language.empty()) {
    // Slot 0 is the answer for code 1 and for a code that no bank has. With several matching banks
    // the last one wins, as the loop does not stop.
    int32_t slot = 0;
    for (const Bank& b : t->banks)
      if (b.console_language == s.console_language && b.console_language != 1)
        slot = int32_t(b.slot_index);
    t->forced_slot = slot;
    t->slot_how =
        "console code " + std::to_string(s.console_language) + " -> slot " + std::to_string(slot);
  }
  if (t->forced_slot >= 0) {
    t->requested_text = t->requested_speech = "slot " + std::to_string(t->forced_slot);
    // Only disc rows count, as the forced slot stands for the disc's own text. The index can stay
    // -1: if slots 0 and 2 are both english, only slot 0 has a row, so forcing slot 2 selects no
    // text row.
    for (size_t i = 0; i < t->text.size() && t->text_selected < 0; ++i)
      if (t->text[i].pack.empty() && t->text[i].bank == t->forced_slot)
        t->text_selected = int32_t(i);
    for (size_t i = 0; i < t->speech.size() && t->speech_selected < 0; ++i)
      if (t->speech[i].bank == t->forced_slot) t->speech_selected = int32_t(i);
    t->text_how = t->speech_how = t->slot_how;
    return;
  }
  // From here on no slot is forced. A text or speech name of its own beats the half that the
  // legacy name gives.
  const std::string legacy = orvo::ascii::Lower(s.language);
  std::string pair_text, pair_speech;
  LegacyPair(t->text, t->speech, legacy.empty() ? "english" : legacy, &pair_text, &pair_speech);
  t->requested_text = s.text_language.empty() ? pair_text : orvo::ascii::Lower(s.text_language);
  t->requested_speech = s.speech_language.empty() ? pair_speech : orvo::ascii::Lower(s.speech_language);
  // Only a single name can be re-paired. For "french+english" the text half differs from the whole
  // string as well, yet that is a plain choice by name.
  const bool plain_legacy = !legacy.empty() && legacy.find('+') == std::string::npos;
  const std::string pairing = "the pairing of '" + legacy + "'";

  t->text_selected = RowLabelled(t->text, t->requested_text);
  if (t->text_selected >= 0) {
    t->text_how = s.text_language.empty() && plain_legacy && pair_text != legacy ? pairing : "name";
  } else {
    // The requested name is kept beside the row used in its place, so the log shows both what was
    // asked for and what was taken.
    t->text_selected = Fallback(t->text);
    t->text_how = "no text language '" + t->requested_text + "' on this disc: " +
                  (t->text_selected >= 0 ? t->text[t->text_selected].label : "none");
  }
  t->speech_selected = RowLabelled(t->speech, t->requested_speech);
  if (t->speech_selected >= 0) {
    t->speech_how =
        s.speech_language.empty() && plain_legacy && pair_speech != legacy ? pairing : "name";
  } else {
    t->speech_selected = Fallback(t->speech);
    t->speech_how = "no speech language '" + t->requested_speech + "' on this disc: " +
                    (t->speech_selected >= 0 ? t->speech[t->speech_selected].label : "none");
  }
}

// Publishes the choice, writes it to the settings file and logs the table.
void Chosen() {
  // The table must be resolved already; otherwise Describe at the end would work it out afresh and
  // lose the choice.
  Table& t = Current().table;
  Settings s = GetSettings();
  // Choose tests the raw slot before names, so a value left here would override the menu choice
  // after the next Reset.
  s.language_bank = -1;
  s.console_language = -1;
  s.text_language = t.text_selected >= 0 ? t.text[t.text_selected].label : "";
  s.speech_language = t.speech_selected >= 0 ? t.speech[t.speech_selected].label : "";
  SetSettings(s);
  // TextBank, ConsoleLanguage and MenuLanguage prefer a forced slot to the rows, so it has to go
  // before the new choice shows.
  t.forced_slot = -1;
  t.slot_how.clear();
  t.requested_text = s.text_language;
  t.requested_speech = s.speech_language;
  if (!s.settings_path.empty()) {
    // A kind without any row has an empty label; the file then gets "english" while the runtime
    // setting stays empty.
    const std::string text = s.text_language.empty() ? "english" : s.text_language;
    const std::string speech = s.speech_language.empty() ? "english" : s.speech_language;
    std::string error;
    // The calls stop at the first failure, so the old game.language key is removed only after both
    // new names are written. A name written before the failure stays in the file.
    if (orvo::SettingsFile::Set(s.settings_path, "game.text_language", text, &error) &&
        orvo::SettingsFile::Set(s.settings_path, "game.speech_language", speech, &error) &&
        orvo::SettingsFile::Remove(s.settings_path, "game.language", &error)) {
      mods::DropPackKeys(s.settings_path);
      orvo::notice::Textf("[quillrun] language: game.text_language = %s, game.speech_language = %s written to %s\n",
          text.c_str(), speech.c_str(), s.settings_path.c_str());
    } else {
      orvo::notice::Textf("[quillrun] language: %s not written: %s\n", s.settings_path.c_str(),
                   error.c_str());
    }
  }
  orvo::notice::Textf("[quillrun] %s\n", Describe().c_str());
}

// An Options-menu choice of one kind of row; when no row of the other kind is chosen, it gets the
// "english" row, else row 0.
template <typename Row, typename Other>
bool Select(int32_t i, const char* kind, const std::vector<Row>& rows, int32_t* selected,
            std::string* how, const std::vector<Other>& other, int32_t* other_selected,
            std::string* other_how) {
  if (i < 0 || size_t(i) >= rows.size()) {
    orvo::notice::Textf("[quillrun] language: the Options menu named %s language %u, which this disc has "
                 "no row for\n",
                 kind, uint32_t(i));
    return false;
  }
  *selected = i;
  *how = "options menu";
  // The other kind can lack a row when a forced slot matched none. Both need one now, because
  // Chosen drops the forced slot and publishes both labels.
  if (*other_selected < 0) {
    *other_selected = Fallback(other);
    *other_how = "options menu";
  }
  Chosen();
  return true;
}

}  // namespace

// The first bank of a language supplies its row and later ones add none: english in slot 0, french
// in 1 and english in 2 give english (0) and french (1).
std::vector<TextLanguage> TextLanguagesOf(const std::vector<Bank>& banks) {
  std::vector<TextLanguage> rows;
  for (const Bank& b : banks)
    if (RowLabelled(rows, b.language) < 0) rows.push_back({b.language, int32_t(b.slot_index), ""});
  EnglishFirst(&rows);
  return rows;
}

std::vector<SpeechLanguage> SpeechLanguagesOf(const std::vector<Bank>& banks) {
  std::vector<SpeechLanguage> rows;
  for (const Bank& b : banks) {
    // A bank's voice language is held apart from its text language, so one bank can serve
    // different labels in the two lists.
    if (!b.has_speech || RowLabelled(rows, b.speech_language) >= 0) continue;
    rows.push_back({b.speech_language, int32_t(b.slot_index), "Zorbi6\\" + b.slot_name + ".mb"});
  }
  EnglishFirst(&rows);
  return rows;
}

// Splits at the first '+' without checking the halves against the rows. A single name is used for
// both kinds, unless just one kind has it; then the other becomes "english" or, without an english
// row, the language of the same bank. Example: "french" on a disc with French voices but only
// English text gives text "english", speech "french".
void LegacyPair(const std::vector<TextLanguage>& text, const std::vector<SpeechLanguage>& speech,
                const std::string& name, std::string* text_name, std::string* speech_name) {
  const std::string n = orvo::ascii::Lower(name);
  const size_t plus = n.find('+');
  if (plus != std::string::npos) {
    *text_name = n.substr(0, plus);
    *speech_name = n.substr(plus + 1);
    return;
  }
  *text_name = *speech_name = n;
  // If neither kind has the name, both outputs keep it and Choose falls back and reports it.
  const int32_t t = RowLabelled(text, n);
  const int32_t sp = RowLabelled(speech, n);
  if (t < 0 && sp >= 0 && !text.empty()) {
    if (RowLabelled(text, "english") >= 0) {
      *text_name = "english";
    } else {
      for (const TextLanguage& row : text) {
        // Pack rows are passed over, so the text comes from the disc bank that holds the voice. If
        // no row matches, the name stays as asked.
        if (row.pack.empty() && row.bank == speech[sp].bank) {
          *text_name = row.label;
          break;
        }
      }
    }
  } else if (t >= 0 && sp < 0) {
    if (RowLabelled(speech, "english") >= 0) {
      *speech_name = "english";
    } else {
      for (const SpeechLanguage& row : speech) {
        if (row.bank == text[t].bank) {
          *speech_name = row.label;
          break;
        }
      }
    }
  }
}

std::vector<std::string> ReadSlotNames() {
  std::vector<std::string> names;
  // The first unusable entry ends the list instead of being skipped, so a name's index in the
  // result is also its index in the guest table.
  for (uint32_t i = 0; i < guest::kGlobalLanguagesArrayCount; ++i) {
    const uint8_t* word = GuestRange(guest::kGlobalLanguagesArray + 4 * i, 4);
    if (!word) break;
    const uint32_t address = orvo::bytes::Load32(word);
    if (address == 0) break;
    const char* name = GuestString(address, kSlotNameBytes);
    if (!name || !IsLetters(name)) break;
    names.emplace_back(name);
  }
  return names;
}

// The reference is to the one static table, so a later menu choice or Reset changes what its
// holder sees.
const Table& Resolve() {
  State& state = Current();
  Table& t = state.table;
  if (state.resolved) return t;
  // Set before the work starts, so a question asked during it gets the half-made table instead of
  // recursing.
  state.resolved = true;
  t = Table();
  const Settings& s = GetSettings();
  if (s.iso_path.empty()) {
    t.error = "no disc image";
  } else {
    std::vector<std::string> slots = ReadSlotNames();
    // With no names in guest memory, the built-in slot list is used to look for banks.
    if (slots.empty()) slots = probes::PalSlots();
    Disc& disc = Services::Get().disc();
    disc.Initialise();
    if (!disc.IsOpen()) {
      t.error = disc.error();
    } else {
      std::string why;
      if (!EnumerateFromVolume(disc.volume(), slots, &t.banks, &why)) t.error = why;
    }
  }
  t.text = TextLanguagesOf(t.banks);
  t.speech = SpeechLanguagesOf(t.banks);
  // Runs after the disc rows are sorted, so a row appended here comes behind them.
  mod::AppendRows(&t);
  t.text_selected = t.speech_selected = t.forced_slot = -1;
  t.text_how.clear();
  t.speech_how.clear();
  t.slot_how.clear();
  // Without banks nothing is chosen: the indexes stay -1 even if a pack has added a row.
  if (!t.banks.empty()) Choose(&t, GetSettings());
  return t;
}

void Reset() {
  Current().resolved = false;
  Current().table = Table();
  mod::Reset();
}

int32_t TextCount() { return int32_t(Resolve().text.size()); }
int32_t SpeechCount() { return int32_t(Resolve().speech.size()); }
int32_t TextSelected() { return Resolve().text_selected; }
int32_t SpeechSelected() { return Resolve().speech_selected; }

std::string TextLabel(int32_t i) {
  const Table& t = Resolve();
  return i >= 0 && size_t(i) < t.text.size() ? t.text[i].label : "";
}

std::string SpeechLabel(int32_t i) {
  const Table& t = Resolve();
  return i >= 0 && size_t(i) < t.speech.size() ? t.speech[i].label : "";
}

int32_t TextBank() {
  const Table& t = Resolve();
  if (t.forced_slot >= 0) return t.forced_slot;
  if (t.text_selected >= 0) return t.text[t.text_selected].bank;
  return -1;
}

// The voice row's slot comes before the text row's: text from slot 0 with voices from slot 1
// answers slot 1's code. A slot without a bank answers 1.
int32_t ConsoleLanguage() {
  const Table& t = Resolve();
  int32_t slot = -1;
  if (t.forced_slot >= 0) {
    slot = t.forced_slot;
  } else if (t.speech_selected >= 0 && t.speech[t.speech_selected].bank >= 0) {
    slot = t.speech[t.speech_selected].bank;
  } else if (t.text_selected >= 0 && t.text[t.text_selected].bank >= 0) {
    slot = t.text[t.text_selected].bank;
  }
  if (slot >= 0) {
    const Bank* b = BankOfSlot(t, slot);
    return b ? b->console_language : 1;
  }
  // No slot is known, so the configured code is used if it lies in 0 to 7, else 1.
  const int32_t code = GetSettings().console_language;
  return code >= 0 && code <= 7 ? code : 1;
}

bool SelectText(int32_t i) {
  // Resolve has to come first: on a fresh table there are no rows and any index would be refused.
  Resolve();
  Table& t = Current().table;
  return Select(i, "text", t.text, &t.text_selected, &t.text_how, t.speech, &t.speech_selected,
                &t.speech_how);
}

bool SelectSpeech(int32_t i) {
  Resolve();
  Table& t = Current().table;
  return Select(i, "speech", t.speech, &t.speech_selected, &t.speech_how, t.text, &t.text_selected,
                &t.text_how);
}

std::string MenuLanguage() {
  const Table& t = Resolve();
  if (t.forced_slot >= 0) {
    const Bank* b = BankOfSlot(t, t.forced_slot);
    return b ? b->language : "english";
  }
  if (t.text_selected >= 0 && size_t(t.text_selected) < t.text.size())
    return t.text[size_t(t.text_selected)].label;
  return "english";
}

std::string RowTitle(uint32_t row) {
  if (row >= 2) return "";
  // The active pack's title wins, then the title for the page's language, then English for a
  // language that kTitles lacks.
  const std::string own = mod::PortText(row);
  if (!own.empty()) return own;
  const std::string language = MenuLanguage();
  for (const Titles& titles : kTitles)
    if (language == titles.language) return row == 0 ? titles.text : titles.speech;
  return row == 0 ? kTitles[0].text : kTitles[0].speech;
}

std::string Describe() {
  const Table& t = Resolve();
  if (t.banks.empty()) {
    return "language: no banks enumerated (" + t.error + "); Language() answers " +
           std::to_string(ConsoleLanguage());
  }
  std::string line = "language: disc slots";
  for (const Bank& b : t.banks) {
    line += " [" + std::to_string(b.slot_index) + " " + b.slot_name + ": text " + b.language;
    if (!b.recognized) line += " (slot name)";
    line += " '" + b.sample + "', speech ";
    line += b.has_speech ? b.speech_language + " (Zorbi6\\" + b.slot_name + ".mb)" : "none";
    line += "]";
  }
  line += "; text languages";
  for (const TextLanguage& r : t.text) {
    line += " [" + r.label + ": text slot " + std::to_string(r.bank);
    if (!r.pack.empty()) line += ", pack " + r.pack;
    line += "]";
  }
  line += "; speech languages";
  for (const SpeechLanguage& r : t.speech)
    line += " [" + r.label + ": voice slot " + std::to_string(r.bank) + " (" + r.voice_file + ")]";
  line += "; requested text '" + t.requested_text + "' speech '" + t.requested_speech + "' ->";
  line += " text " + (t.text_selected >= 0 ? t.text[t.text_selected].label : std::string("none")) +
          " by " + t.text_how + ": text slot " + std::to_string(TextBank()) + ";";
  // Same order as in ConsoleLanguage, but a chosen row's bank is printed even when it is -1.
  int32_t voice = -1;
  if (t.forced_slot >= 0) {
    voice = t.forced_slot;
  } else if (t.speech_selected >= 0) {
    voice = t.speech[t.speech_selected].bank;
  } else if (t.text_selected >= 0) {
    voice = t.text[t.text_selected].bank;
  }
  line += " speech " +
          (t.speech_selected >= 0 ? t.speech[t.speech_selected].label : std::string("none")) +
          " by " + t.speech_how + ": voice slot " + std::to_string(voice) + ";";
  line += " Language() " + std::to_string(ConsoleLanguage());
  return line;
}

}  // namespace qr::language
