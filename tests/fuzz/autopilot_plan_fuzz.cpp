// Autopilot plans and QR_TEST_ACTIONS requests are texts written by hand and shared: the input is a
// plan file's text, and each of its lines is also read as one test request. A plan that reads must
// give steps of known kinds on lines that exist, in file order, and every request's log text fits.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hle/diag/autopilot.h"
#include "hle/diag/test_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  std::vector<qr::autopilot::Step> steps;
  std::string error;
  if (qr::autopilot::ParsePlan(text, "fuzz.plan", &steps, &error)) {
    uint32_t last = 0;
    for (const qr::autopilot::Step& s : steps) {
      if (s.kind > qr::autopilot::kStop || s.line <= last || s.line > lines) std::abort();
      if (s.text.find('#') != std::string::npos || s.text.empty()) std::abort();
      if (s.kind == qr::autopilot::kTestRequest && qr::test_requests::Spec(s.request).empty()) std::abort();
      last = s.line;
    }
  } else if (error.rfind("fuzz.plan:", 0) != 0) {
    std::abort();
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    qr::test_requests::Request r;
    if (qr::test_requests::Parse(line, &r, &error) && qr::test_requests::Spec(r).size() > 255) std::abort();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] =
      "goto 1.5 -2 3 40  # walk\ngotoj 0 0\ndash 10 0 60 8 6 8 @5,0 CROSS+UP\nhold CROSS+SQUARE 30 128 0 128 128\n"
      "look 1 0 4 0 50\nwait 10\nidle 5\nat 500\nuntil-chunk Yard 9\nuntil-gstate 12\nuntil-inst crate dist < 4\n"
      "until-air 3\nuntil-flag crate 0x4 1\nwatch crate\nhulls crate\nuntil-graph door 7 1\ninstances\ntables\n"
      "teleport 1 2 3 crate\nmessage player 7 box\ncounter 2 9 crate\nhitpoints 5\njump\nspin\nstop\n";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
