// The game module's script readers (a code section's script item read as a main script and as a
// header script, its commands and conditions made by the script factories), through the objects
// area's test module, which links every command and condition class a script can name
// (tests/game/objects/script_reader_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/code_section_writer.h"
#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/title_trigger.h"
#include "tests/fuzz/code_items.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "Script", data, size);
  return 0;
}

namespace {

constexpr uint32_t kScriptsType = 1;  // a code section's script sub-section

// A main script of two states: the first with a control packet and a jump to the second, whose
// body is guarded by a condition and runs two commands.
std::string TwoStates() {
  qr::fixtures::ScriptItemWriter s;
  const uint32_t follows = qr::fixtures::ScriptItemWriter::kStateFollows;
  const uint8_t block[2 + 4 * 1] = {1, 2, 0, 0, 0x80, 0x3F};
  s.MainScript(0x41, "two", 0);
  s.State(0xFFFF0000u | follows | 1u << 14 | 1u << 10 | 1).Packet(2, 1, 0, block);
  s.State(0xFFFF0000u | 1u << 10 | 1);
  s.Body(qr::fixtures::ScriptItemWriter::kJump, 1);
  s.Body(1u << 9 | 2).Condition(1, 1.0f, 0.5f, 1.0f);
  const uint8_t payload[20] = {};
  s.Command(88 | qr::fixtures::ScriptItemWriter::kCommandFollows, payload, sizeof payload);
  s.Command(1, payload, 8);
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

// The synthetic title disc's scripts (the bell's ring script and its starter, the crate's starter
// and script) and a main script of two states with a packet, a jump and a condition.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds = qr::fuzz::CodeItems(qr::fixtures::BellCode(), kScriptsType);
  for (const std::string& item : qr::fuzz::CodeItems(qr::fixtures::TitleCrateCode(), kScriptsType)) {
    seeds.push_back(item);
  }
  seeds.push_back(TwoStates());
  return seeds;
}
