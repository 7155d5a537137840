// Pad logs and pad scripts are files shared between runs and users: the input is a file's text,
// parsed as a log and as a script. A parse that succeeds must give rows in boundary order and
// disjoint hold spans.
#include <cstdlib>
#include <string>
#include <string_view>

#include "hle/padlog/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool script : {false, true}) {
    qr::padlog::Timeline timeline;
    std::string error;
    if (!qr::padlog::ParseText(text, "fuzz.log", script, &timeline, &error)) continue;
    for (size_t i = 1; i < timeline.rows.size(); ++i) {
      if (timeline.rows[i - 1].from > timeline.rows[i].from) std::abort();
    }
    for (size_t i = 1; i < timeline.spans.size(); ++i) {
      if (timeline.spans[i - 1].to >= timeline.spans[i].from) std::abort();
    }
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] =
      "# quillrun padlog v1\n# language-bank=2\n# text-language=french\n# disc-speed=device\n"
      "1 0000 128 128 128 128  # NONE\n0x78 CROSS+UP 0 255 128 7\nhold 100 200 4000\n"
      "# end at boundary 200\n";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
