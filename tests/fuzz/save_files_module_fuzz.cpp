// The game module's readers of a save's files on the memory card (a slot file's record, the
// header's summaries, a slot file's summary for the header's rebuild), through the saves' test
// module (tests/game/saves/save_files_fuzz_test.cpp).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/title_disc.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "SaveFiles", data, size);
  return 0;
}

namespace {

// The card's checksum of a file of `size` bytes whose first byte is `first`, as the game computes
// it when it writes one.
uint32_t CardChecksum(uint8_t first, uint32_t size) {
  const uint32_t b = first;
  uint32_t j = size;
  for (uint32_t k = 0; k + 4 < size; ++k)
    j = (j + (b << ((24 + 19 * k) & 31))) ^ (b << ((24 + 17 * k) & 31));
  return j;
}

// A file of `size` bytes as the game writes it: the date (stamped: flags 3), the content, the
// filler 0xA5, then version 1 and a checksum: 0 (which the reader takes without a sum) or the
// file's own.
std::string SaveFile(size_t size, const std::string& content, bool summed = false) {
  std::string bytes(size, char(0xA5));
  const uint8_t date[8] = {29, 12, 26, 0, 15, 1, 2, 3};
  std::memcpy(bytes.data(), date, 8);
  std::memcpy(bytes.data() + 8, content.data(), content.size());
  const uint32_t trailer[2] = {1, summed ? CardChecksum(date[0], uint32_t(size)) : 0};
  std::memcpy(bytes.data() + size - 8, trailer, 8);
  return bytes;
}
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A slot file's record: summary, options, time played, the chunk name, a checkpoint, the screen
// position, two volumes and the 61,440-byte progress.
std::string SlotFile(const std::string& chunk, bool summed = false) {
  std::string record;
  Put32(record, 0x00102003u);
  Put32(record, 0x00018001u);
  Put32(record, 123456);
  Put32(record, uint32_t(chunk.size()));
  record += chunk;
  record.append("\x02\x00", 2);
  record.append(8, '\0');
  const float volumes[2] = {0.75f, 0.5f};
  record.append(reinterpret_cast<const char*>(volumes), 8);
  record.append(61440, '\x01');
  return SaveFile(62464, record, summed);
}

// The header: four slot summaries (summary word, time played, date, a text: empty, or the slot's
// line when `texts`).
std::string HeaderFile(bool texts = false) {
  std::string summaries;
  for (uint32_t slot = 0; slot < 4; ++slot) {
    Put32(summaries, 0x00400000u * slot);
    Put32(summaries, 1000 * slot);
    const uint8_t date[8] = {1, 2, 26, 0, 3, 4, 5, uint8_t(slot % 2 ? 3 : 0)};
    summaries.append(reinterpret_cast<const char*>(date), 8);
    const std::string text = texts ? "slot " + std::to_string(slot) + " of the card" : "";
    Put32(summaries, uint32_t(text.size()));
    summaries += text;
  }
  return SaveFile(2048, summaries, texts);
}

}  // namespace

// The files of the synthetic title disc's save: a slot of the title's chunk and of the level's,
// and the header; then files that pass the card's checksum (a slot, a header whose summaries carry
// their texts), and slots whose chunk names are the longest a record takes and one byte more.
std::vector<std::string> QrFuzzSeeds() {
  return {SlotFile(qr::fixtures::kTitleChunk),
          SlotFile(qr::fixtures::kTitleLevelChunk),
          HeaderFile(),
          SlotFile(qr::fixtures::kTitleLevelChunk, true),
          HeaderFile(true),
          SlotFile(std::string(974, 'n')),
          SlotFile(std::string(975, 'n'))};
}
