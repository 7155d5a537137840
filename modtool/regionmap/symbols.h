#pragma once
// The symbol list of the PAL executable: one symbol a line,
//   NAME = 0xADDRESS; // comment
// where a comment holding "type:func" marks a function and every other line is a data symbol.
// Functions anchor the code correspondence; the data symbols inside the PAL data image are the
// objects whose places the map reports. The list is a user's file (--symbols) or a text built in
// by the unit pal_symbol_addrs, which a build includes only when it has the list (the project
// ships none). Lines that do not follow the form are skipped without a message.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "modtool/regionmap/region_map_maker.h"

namespace orvo::app {

// Installs the built-in list (the pointer is kept, not the text) and answers it. Called once,
// during static initialisation, by the unit pal_symbol_addrs.
const char* SetDefaultPalSymbols(const char* text);
// The built-in list, or null when this build has none.
const char* DefaultPalSymbols();

struct Symbol {
  std::string name;
  uint32_t address = 0;
  bool is_function = false;
};

struct SymbolList {
  std::vector<Symbol> entries;              // first-appearance order; a repeated name keeps its place
  std::vector<uint32_t> functions;          // function addresses, ascending, once each
  std::vector<uint32_t> data_addresses;     // data symbols in [kPalStart, kPalEnd), ascending, once
  std::map<uint32_t, std::vector<std::string>> data_names;  // their names, in list order
};

// The list text a run uses: the options' text, else the --symbols file (an empty file counts as
// none), else the built-in list, else "". False only when the file cannot be read, with
// ReadFileBytes' line in `error` (may be null).
[[nodiscard]] bool ChooseSymbolText(const RegionMapMakeOptions& options, std::string* text,
                                    std::string* error);

SymbolList ParseSymbols(std::string_view text);

}  // namespace orvo::app
