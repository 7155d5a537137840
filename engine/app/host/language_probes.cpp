/*
 * Guesses a text's language by counting how many of its opening lines match known menu words.
 * Recognize cuts the text with Lines, which also lowers the case, tests each line against each
 * table from Tells through Matches, and keeps the language with the highest count. The slot list
 * and the slot name conversion take no part in that count.
 */
#include "engine/app/host/language_probes.h"
#include "engine/base/ascii_case.h"

#include <cstring>

namespace orvo::app::language_probes {
namespace {

constexpr size_t kProbeLines = 40;
constexpr size_t kSampleLine = 9;  // the tenth
// A short word has to be the whole line: "ein" does not match "einstellungen", while "continuar"
// does match "continuar partida".
constexpr size_t kLongWord = 6;    // words this long match the start of a line

const char* const kEnglish[] = {"new game",      "load game",    "graphic options",
                                "sound options", "game options", "widescreen"};
const char* const kPortuguese[] = {"novo jogo", "carregar jogo", "op",     "idioma",
                                   "desativar", "ativar",        "voltar", "continuar"};
const char* const kFrench[] = {"nouvelle partie", "charger", "langue",   "options graphiques",
                               "options sonores", "retour",  "continuer"};
const char* const kGerman[] = {
    "neues spiel",    "spiel laden", "optionen", "sprache", "grafik-optionen",
    "sound-optionen", "aus",         "ein",      "nein",    "ja"};
const char* const kItalian[] = {"nuova partita",    "carica partita", "opzioni",  "lingua",
                                "opzioni grafiche", "opzioni audio",  "indietro", "continua"};
const char* const kSpanish[] = {"nuevo juego", "nueva partida", "cargar", "opciones", "idioma",
                                "opciones gr", "atr",           "volver", "continuar"};
const char* const kDutch[] = {"nieuw spel", "spel laden", "opties", "taal", "terug",
                              "verder",     "uit",        "aan",    "nee"};

// Taking the array by reference lets N be deduced. The Tell keeps only the pointer, so the array
// must have static lifetime.
template <size_t N>
Tell Make(const char* name, const char* const (&words)[N]) {
  return Tell{name, words, N};
}

// Compares bytes exactly, so the line must already be in lower case like the words.
bool Matches(const std::string& line, const char* word) {
  const size_t n = std::strlen(word);
  if (line.size() == n && line.compare(0, n, word) == 0) return true;
  return n >= kLongWord && line.size() >= n && line.compare(0, n, word) == 0;
}

}  // namespace

const std::vector<Tell>& Tells() {
  static const std::vector<Tell> tells = {
      Make("english", kEnglish), Make("portuguese", kPortuguese), Make("french", kFrench),
      Make("german", kGerman),   Make("italian", kItalian),       Make("spanish", kSpanish),
      Make("dutch", kDutch),
  };
  return tells;
}

std::vector<std::string> Lines(std::string_view text, size_t max) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    // Tested before a character is taken, so a `max` of 0 gives no lines.
    if (lines.size() >= max) return lines;
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // Also what makes CR LF end one line and not two.
    if (line.empty()) continue;
    line = ascii::Lower(line);
    lines.push_back(std::move(line));
    line.clear();
  }
  // The text may stop in mid-line; the remainder counts as a line.
  if (!line.empty() && lines.size() < max) {
    line = ascii::Lower(line);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Recognize(std::string_view text, std::string* sample) {
  const std::vector<std::string> lines = Lines(text, kProbeLines);
  // Filled before the count, so the caller gets it even when no language is recognized.
  if (sample) *sample = lines.size() > kSampleLine ? lines[kSampleLine] : "";
  const Tell* best = nullptr;
  size_t best_count = 0;
  for (const Tell& tell : Tells()) {
    size_t count = 0;
    for (const std::string& line : lines) {
      for (size_t w = 0; w < tell.count; ++w) {
        if (!Matches(line, tell.words[w])) continue;
        count += 1;
        // A line counts once per language: "opciones graficas" begins with two Spanish entries but
        // adds 1. It may still count for other languages.
        break;
      }
    }
    // Only a higher count replaces the leader. Lines "idioma" and "continuar" give Portuguese and
    // Spanish 2 each, and Portuguese, listed earlier, wins.
    if (!best || count > best_count) {
      best = &tell;
      best_count = count;
    }
  }
  return best && best_count >= 2 ? best->name : "";
}

const std::vector<std::string>& PalSlots() {
  static const std::vector<std::string> slots = {"English", "French", "German", "Spanish",
                                                 "Italian"};
  return slots;
}


std::string LanguageOfSlotName(const std::string& name) {
  std::string language = ascii::Lower(name);
  return language == "american" ? "english" : language;
}

}  // namespace orvo::app::language_probes
