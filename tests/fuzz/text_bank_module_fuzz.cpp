// The game module's text bank reader (a language's text file cut into its lines) and the look-up
// of the game's lines, through the flow area's test module (tests/game/flow/text_bank_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_disc.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "TextBank", data, size);
  return 0;
}

// The synthetic title disc's text files, and one of every line end; then files that reach the
// look-ups past their first lines: 320 lines (every id the entry asks for, and the table past
// them), each kind of line end between them, empty lines, and a NUL that ends the text early.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  for (const qr::fixtures::ArchiveItem& item : qr::fixtures::TitleDisc().archive) {
    if (item.name == qr::fixtures::kTitleCodeTexts || item.name == qr::fixtures::kTitleAgentTexts) {
      seeds.push_back(item.bytes);
    }
  }
  seeds.push_back("one\r\ntwo\n\rthree\nfour\rfive");
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string lines;
  for (int id = 0; id < 320; ++id)
    lines += (id % 7 == 3 ? "" : "line " + std::to_string(id)) + ends[id % 4];
  seeds.push_back(lines);
  std::string cut = lines.substr(0, 400);
  cut[200] = '\0';
  seeds.push_back(cut);
  return seeds;
}
