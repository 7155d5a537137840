/*
 * Turns the installed language packs into extra rows of the text language table and serves the
 * texts and font of the selected one. AppendRows loads each pack, checks that its sections were
 * made from this disc's English texts, and keeps the accepted ones in one shared state. The query
 * functions at the end go through ActivePack, which resolves the table and matches the selected
 * row to a loaded pack by its id. A refused pack adds no row, only a note in the description.
 */
#include "hle/language/packs.h"

#include <cstdio>

#include "engine/app/host/language_probes.h"
#include "engine/base/ascii_case.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/hash/sha256.h"
#include "hle/app/services.h"
#include "hle/disc/disc.h"
#include "hle/language/banks.h"
#include "hle/language/font_check.h"
#include "hle/language/table.h"
#include "hle/mods/folders.h"

namespace qr::language::mod {
namespace {

struct Loaded {
  std::string pack;   // the pack's mod id (its folder name)
  std::string label;  // the row's label: the lower-cased language.id
  bool right_to_left = false;
  std::string code_texts, agentlab_texts;  // each text followed by CR LF
  std::vector<std::string> port_texts;     // the two row titles, or none
  std::vector<uint8_t> font;
};

// One instance for the whole program: AppendRows refills it and Reset empties it.
struct State {
  std::vector<Loaded> loaded;
  std::string description = "language packs: none";
};

State& Current() {
  static State state;
  return state;
}

using orvo::ascii::Lower;

// Text and Font return references, so the answer for "no pack" needs objects that outlive the
// call.
const std::string kEmpty;
const std::vector<uint8_t> kNoFont;

// Calls line(text) for each non-blank line; lines end at CR or LF.
template <typename Line>
void ForEachLine(const std::string& text, Line line) {
  // CR LF needs no special case: the LF after a CR starts an empty line, which is dropped, so
  // "a\r\n\r\nb" gives "a" and "b". The callback returns false to stop early.
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > at && !line(text.substr(at, stop - at))) return;
    at = stop + 1;
  }
}

std::string CountMismatch(const Section& s, uint32_t counted) {
  return "section " + s.name + " has " + std::to_string(counted) + " texts, its header says " +
         std::to_string(s.count);
}

// The disc's English Code and AgentLab texts, read once per working-out of the table.
struct English {
  // Set before the texts are read, so a disc that fails is tried once and not again for each pack.
  bool read = false;
  std::string code_key, agentlab_key;  // empty when the text did not read
};

// Reads one English table of the bank's slot; the key, or "" with its note.
std::string EnglishTableKey(const Bank& bank, const char* table, std::string* notes) {
  // For the slot name English and the table Code the path is Language\Code\English.txt. A failure
  // is not fatal here: the key stays empty, and Bind then refuses the pack.
  std::string reason;
  std::string text;
  Disc& disc = Services::Get().disc();
  disc.Initialise();
  if (!disc.IsOpen()) {
    reason = disc.error();
  } else if (ReadArchiveText(disc.volume(),
                             std::string("Language\\") + table + "\\" + bank.slot_name + ".txt",
                             &text, &reason)) {
    return EnglishKey(text);
  }
  *notes += std::string(" [the disc's English ") + table +
            " text: " + orvo::text::EscapeControls(reason) + "]";
  return "";
}

// Lives for one AppendRows call. The bank pointer stays good while rows are added, because they go
// into the table's text list and not into its banks.
struct Context {
  const Table* table = nullptr;
  const Bank* english_bank = nullptr;
  int32_t english_row = -1;
  English english;
  std::string notes;
};

// Rows appended by earlier packs are searched too, so of two packs with the same label only the
// first is accepted.
bool HasLabel(const Table& t, const std::string& label) {
  for (const TextLanguage& row : t.text)
    if (row.label == label) return true;
  return false;
}

// The last section of that name (compared lower-cased), or null.
const Section* LastNamed(const std::vector<Section>& sections, const std::string& name) {
  const Section* found = nullptr;
  for (const Section& s : sections)
    if (Lower(s.name) == name) found = &s;
  return found;
}

// Binds a table's section to the disc's English key; "" or the problem.
std::string Bind(const std::vector<Section>& sections, const std::string& bank_path,
                 const char* table, const std::string& disc_key, std::string* texts) {
  // The table name is lower-cased because LastNamed lower-cases only the sections' names. If a
  // section name occurs twice, the later one is used.
  const Section* s = LastNamed(sections, Lower(table));
  if (!s) return bank_path + " has no " + table + " section";
  // The key is a hash of the English lines, so a match means that the translation was made from
  // the same lines in the same order.
  if (disc_key.empty() || disc_key != s->key) {
    return bank_path + "'s " + table + " translates another English text than this disc's (sha256 " +
           s->key.substr(0, 12) + ", the disc's " +
           (disc_key.empty() ? std::string("unread") : disc_key.substr(0, 12)) + ")";
  }
  *texts = s->texts;
  return "";
}

// The port's titles: the last "port" section of the port key and 2 texts.
std::vector<std::string> PortTitles(const std::vector<Section>& sections) {
  static const std::string port_key = [] {
    const std::vector<std::string>& english = PortEnglish();
    return EnglishKey(english[0] + "\n" + english[1]);
  }();
  // A port section with another key or count is passed over and does not refuse the pack.
  // ParseBank has already checked the count against the lines, so a match gives exactly two
  // titles.
  std::vector<std::string> titles;
  for (const Section& s : sections)
    if (Lower(s.name) == "port" && s.key == port_key && s.count == 2)
      titles = TextsOf(s.texts);
  return titles;
}

// Steps of loading one pack; "" when it is accepted (into `out`), else its problem.
std::string Load(const mods::Info& info, Context* c, Loaded* out) {
  // The checks on names and rows come first, so a pack they refuse costs no file or disc read. On
  // a refusal `out` may be partly filled, and the caller drops it.
  const mods::LanguageInfo& l = info.language;
  if (l.id.empty() || l.text_bank.empty()) return "mod.json has no language.id / language.text_bank";
  const std::string label = Lower(l.id);
  // The label is written into the settings file and pad-log headers: a name, never a line.
  if (!mods::IsModId(label)) return "language.id is not a name of a-z, 0-9 and _";
  if (HasLabel(*c->table, label)) return "the disc has a text language '" + label + "' already";
  if (!c->english_bank || c->english_row < 0)
    return "this disc has no English text to line the translation up with";
  // The disc's texts are read when the first pack gets this far; later packs share the keys.
  if (!c->english.read) {
    c->english.read = true;
    c->english.code_key = EnglishTableKey(*c->english_bank, "Code", &c->notes);
    c->english.agentlab_key = EnglishTableKey(*c->english_bank, "AgentLab", &c->notes);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mods::ReadModFile(info.id, l.text_bank, &bytes, &error)) return error;
  std::vector<Section> sections;
  if (!ParseBank(std::string(bytes.begin(), bytes.end()), &sections, &error))
    return l.text_bank + ": " + error;
  out->pack = info.id;
  out->label = label;
  // Any direction other than "rtl", a missing one included, counts as left to right.
  out->right_to_left = Lower(l.direction) == "rtl";
  std::string problem = Bind(sections, l.text_bank, "Code", c->english.code_key, &out->code_texts);
  if (problem.empty())
    problem = Bind(sections, l.text_bank, "AgentLab", c->english.agentlab_key, &out->agentlab_texts);
  if (!problem.empty()) return problem;
  out->port_texts = PortTitles(sections);
  if (!l.font.empty()) {
    if (!mods::ReadModFile(info.id, l.font, &out->font, &error)) return error;
    // An empty font file skips the format check and counts as no font, which the next test refuses
    // for a right-to-left pack.
    if (!out->font.empty()) {
      const std::string font = FontProblem(out->font);
      if (!font.empty()) return l.font + " does not read as a font: " + font;
    }
  }
  if (out->right_to_left && out->font.empty())
    return "a right-to-left language needs its font (language.font)";
  return "";
}

std::string AcceptedNote(const Loaded& p) {
  std::string note = " [" + p.pack + ": row '" + p.label + "', " +
                     std::to_string(TextsOf(p.code_texts).size()) + " + " +
                     std::to_string(TextsOf(p.agentlab_texts).size()) +
                     " texts (made from this disc's English), ";
  note += p.port_texts.empty() ? std::string("the port's rows in English")
                               : std::to_string(p.port_texts.size()) + " port rows";
  note += ", font " + std::to_string(p.font.size()) + " bytes, ";
  note += p.right_to_left ? "right to left]" : "left to right]";
  return note;
}

// Null when a slot is forced, when the selection is outside the rows, or when the selected row has
// no pack id. The pointer leads into the loaded list, so it holds only until the next AppendRows
// or Reset.
const Loaded* ActivePack() {
  const Table& t = Resolve();
  if (t.forced_slot >= 0) return nullptr;
  if (t.text_selected < 0 || size_t(t.text_selected) >= t.text.size()) return nullptr;
  const std::string& pack = t.text[size_t(t.text_selected)].pack;
  if (pack.empty()) return nullptr;
  for (const Loaded& l : Current().loaded)
    if (l.pack == pack) return &l;
  return nullptr;
}

}  // namespace

std::vector<std::string> TextsOf(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string line) {
    lines.push_back(std::move(line));
    return true;
  });
  return lines;
}

// Line endings and blank lines do not change the key: "a\r\n\r\nb" and "a\nb" both hash "a\nb".
std::string EnglishKey(const std::string& text) {
  std::string joined;
  for (const std::string& line : TextsOf(text)) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  // An empty first line cannot occur (blank lines are dropped), so joining by "not empty yet"
  // puts exactly one LF between lines.
  return orvo::hash::Sha256::HexOf(joined.data(), joined.size());
}

// The port key is made from these two strings, so changing either one stops the port sections of
// existing packs from matching.
const std::vector<std::string>& PortEnglish() {
  static const std::vector<std::string> english = {"text language", "speech language"};
  return english;
}

// A section is a header such as "@@ Code 2 <64-character key>" followed by exactly that many
// non-blank lines. On failure `sections` may still hold what was read before the problem.
bool ParseBank(const std::string& text, std::vector<Section>* sections, std::string* error) {
  sections->clear();
  Section* current = nullptr;
  uint32_t counted = 0;
  std::string why;
  ForEachLine(text, [&](const std::string& line) {
    if (line.compare(0, 3, "@@ ") != 0) {
      if (!current) {
        why = "text before the first section header";
        return false;
      }
      current->texts += line + "\r\n";
      counted += 1;
      return true;
    }
    // A section's count can be checked only when the next header begins; the last section is
    // checked after the loop.
    if (current && counted != current->count) {
      why = CountMismatch(*current, counted);
      return false;
    }
    char name[32] = {}, key[80] = {};
    unsigned count = 0;
    // The field widths leave room for the ending zero in each buffer. The key may read up to 79
    // characters, so one that is too long shows up as a wrong length.
    if (std::sscanf(line.c_str() + 3, "%31s %u %79s", name, &count, key) < 3 ||
        std::string(key).size() != 64) {
      why = "bad section header '" + orvo::text::EscapeControls(line) + "'";
      return false;
    }
    sections->push_back({name, uint32_t(count), key, ""});
    // Adding a section may move the earlier ones in memory, so the pointer is taken again each
    // time.
    current = &sections->back();
    counted = 0;
    return true;
  });
  if (why.empty() && current && counted != current->count) why = CountMismatch(*current, counted);
  if (why.empty() && sections->empty()) why = "no section";
  if (!why.empty() && error) *error = why;
  return why.empty();
}

// Everything loaded before is dropped first, so references from Text or Font must not be kept
// across this call.
void AppendRows(Table* table) {
  State& state = Current();
  state.loaded.clear();
  Context c;
  c.table = table;
  for (const Bank& b : table->banks) {
    if (b.recognized && b.language == "english") {
      c.english_bank = &b;
      break;
    }
  }
  for (size_t i = 0; i < table->text.size() && c.english_row < 0; ++i)
    if (table->text[i].pack.empty() && table->text[i].label == "english") c.english_row = int32_t(i);
  uint32_t accepted = 0;
  for (const mods::Info& info : mods::LanguagePacks()) {
    Loaded pack;
    const std::string problem = Load(info, &c, &pack);
    if (!problem.empty()) {
      c.notes += " [" + info.id + ": " + orvo::text::EscapeControls(problem) + "]";
      continue;
    }
    // The new row takes the English row's bank. The index is valid here because Load refuses every
    // pack when there is no English row.
    table->text.push_back({pack.label, table->text[size_t(c.english_row)].bank, pack.pack});
    c.notes += AcceptedNote(pack);
    // The pack is moved away last, after its row and its note have used its fields.
    state.loaded.push_back(std::move(pack));
    accepted += 1;
  }
  state.description = "language packs: " + std::to_string(accepted) + " row(s)" + c.notes;
  orvo::notice::WriteWhole("[quillrun] " + state.description + "\n");
}

// Only the loaded packs and the description go; rows already appended to a table stay there.
void Reset() {
  Current().loaded.clear();
  Current().description = "language packs: none";
}

// Row 0 is the text language title and row 1 the speech language title; the answer is empty when
// the active pack brings no titles.
std::string PortText(uint32_t row) {
  const Loaded* p = ActivePack();
  if (!p || row >= 2 || row >= p->port_texts.size()) return "";
  return p->port_texts[row];
}

bool Active() { return ActivePack() != nullptr; }

bool RightToLeft() {
  const Loaded* p = ActivePack();
  return p && p->right_to_left;
}

// 0 gives the Code texts and 1 the AgentLab texts; any other index gives the empty string, as does
// having no active pack.
const std::string& Text(uint32_t i) {
  const Loaded* p = ActivePack();
  if (!p || i >= 2) return kEmpty;
  return i == 0 ? p->code_texts : p->agentlab_texts;
}

// An empty result does not mean that no pack is active: a left-to-right pack may come without a
// font.
const std::vector<uint8_t>& Font() {
  const Loaded* p = ActivePack();
  return p ? p->font : kNoFont;
}

std::string Describe() { return Current().description; }

}  // namespace qr::language::mod
