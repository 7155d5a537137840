// The game module's archive index reader (the index the chunk loader unpacks into its memory file
// table), through the loading area's test module (tests/game/loading/archive_index_fuzz_test.cpp).
// The host's own reader of the same file is archive_index_fuzz.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/title_disc.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "ArchiveIndex", data, size);
  return 0;
}

// The index of the synthetic title disc's archive, and of the mod tool's disc.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  std::string index, data;
  qr::fixtures::BuildArchive(qr::fixtures::TitleDisc().archive, &index, &data);
  seeds.push_back(index);
  qr::fixtures::BuildArchive(qr::fixtures::ModDisc().archive, &index, &data);
  seeds.push_back(index);
  return seeds;
}
