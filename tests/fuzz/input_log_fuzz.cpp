// Held-range input logs are files shared between runs: the input is a file's text, read as a pad
// script. Every range read must stay within the pad's layout, and applying any frame must leave
// only the pad's own bits and axes changed.
#include <cstdlib>
#include <string>

#include "engine/triage/input_log.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qr::fuzz::InputFile file(data, size);
  orvo::triage::InputLog log;
  if (!log.LoadFile(file.path(), nullptr)) return 0;
  for (const auto& a : log.axis_ranges())
    if (a.axis >= orvo::triage::InputLog::kAxes) std::abort();
  for (const auto& p : log.presses())
    if (p.mask == 0) std::abort();
  for (uint32_t frame : {0u, 1u, 5u, 100u, 0xFFFFFFFFu}) {
    uint16_t buttons = 0xFFFF;
    uint8_t axes[4] = {128, 128, 128, 128};
    log.Apply(frame, &buttons, axes);
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] =
      "# padlog v1 start_frame=1 clock=frame title=slus_20000_zorbi_velkorn\r\n"
      "1-5:CROSS,7-9:LX=40\n# a comment\n10-12:SELECT, 3-4:RY=255\n";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
