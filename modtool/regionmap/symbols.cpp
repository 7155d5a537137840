/*
 * Picks the text of the PAL symbol list and parses it into functions and data symbols.
 * ParseSymbols first gathers entries by name, then builds the address lists from the finished
 * entries, so an address or kind that a later line replaced leaves no trace in them.
 */
#include "modtool/regionmap/symbols.h"

#include <algorithm>

#include "modtool/regionmap/program_reader.h"

namespace orvo::app {
namespace {

// Constant-initialised, so an installation made during another unit's static initialisation is not
// overwritten afterwards. The text pointed to must outlive its use here.
const char* g_default_symbols = nullptr;

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line "NAME = 0xADDR; // comment"; false for a line that does not follow the form.
bool ParseLine(std::string_view line, Symbol* symbol) {
  size_t i = 0;
  while (i < line.size() && NameChar(line[i])) ++i;
  // A name has to begin in the first column: an indented line ends here.
  if (i == 0) return false;
  // Set before the rest of the line is checked, so a false answer can leave a name behind;
  // ParseSymbols takes a new Symbol for each line.
  symbol->name.assign(line.substr(0, i));
  while (i < line.size() && Blank(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  while (i < line.size() && Blank(line[i])) ++i;
  if (line.substr(i, 2) != "0x") return false;
  i += 2;
  const size_t digits = i;
  uint32_t address = 0;
  for (int d; i < line.size() && (d = HexDigit(line[i])) >= 0; ++i) address = address << 4 | uint32_t(d);
  // At least one digit is needed and the semicolon must follow directly: "0x;" and "0x10 ;" are
  // both refused.
  if (i == digits || i >= line.size() || line[i] != ';') return false;
  ++i;
  while (i < line.size() && Blank(line[i])) ++i;
  const bool comment = line.substr(i, 2) == "//";
  symbol->address = address;
  // `comment` is tested first because substr throws when its start lies beyond the end of the
  // line.
  symbol->is_function = comment && line.substr(i + 2).find("type:func") != std::string_view::npos;
  return true;
}

void SortUnique(std::vector<uint32_t>* list) {
  std::sort(list->begin(), list->end());
  list->erase(std::unique(list->begin(), list->end()), list->end());
}

}  // namespace

const char* SetDefaultPalSymbols(const char* text) {
  g_default_symbols = text;
  return text;
}

const char* DefaultPalSymbols() { return g_default_symbols; }

bool ChooseSymbolText(const RegionMapMakeOptions& options, std::string* text, std::string* error) {
  text->clear();
  if (!options.symbols_text.empty()) {
    *text = options.symbols_text;
    return true;
  }
  if (!options.symbols_path.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(options.symbols_path, &bytes, error)) return false;
    text->assign(bytes.begin(), bytes.end());
  }
  if (text->empty() && DefaultPalSymbols()) *text = DefaultPalSymbols();
  return true;
}

SymbolList ParseSymbols(std::string_view text) {
  SymbolList list;
  std::map<std::string, size_t, std::less<>> position;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    Symbol symbol;
    if (ParseLine(line, &symbol)) {
      // The map holds an index, not a pointer, because the vector moves its entries as it grows.
      // The name is copied into the map before the symbol is moved away.
      const auto [it, added] = position.emplace(symbol.name, list.entries.size());
      if (added) {
        list.entries.push_back(std::move(symbol));
      } else {
        list.entries[it->second].address = symbol.address;
        list.entries[it->second].is_function = symbol.is_function;
      }
    }
    // Tested after parsing, so a last line without a newline still counts.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const Symbol& s : list.entries) {
    // Data symbols outside the PAL image stay in `entries` but enter neither data list.
    if (s.is_function) {
      list.functions.push_back(s.address);
    } else if (s.address >= kPalStart && s.address < kPalEnd) {
      list.data_addresses.push_back(s.address);
      list.data_names[s.address].push_back(s.name);
    }
  }
  SortUnique(&list.functions);
  SortUnique(&list.data_addresses);
  return list;
}

}  // namespace orvo::app
