// The disc tables' strict JSON reader.
#include <string>

#include "engine/app/host/json.h"

// Parses the input as one length-counted string and ignores the outcome, so text the parser
// rejects is as good an input as text it accepts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::app::json::Value v;
  std::string error;
  orvo::app::json::Parse(std::string(reinterpret_cast<const char*>(data), size), &v, &error);
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] = R"({"kind": "files", "schema": 2, "files": [{"path": "A", "bytes": 1, "x": [true, null, -1.5e3, "\u00e9"]}]})";
  *data = reinterpret_cast<const uint8_t*>(seed);
  // Leaves out the literal's terminating NUL.
  return sizeof seed - 1;
}
