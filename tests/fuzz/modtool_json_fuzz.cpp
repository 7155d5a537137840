// The mod tool's JSON reader and writer: what is read must write and read back the same.
#include <cstdlib>
#include <string>

#include "modtool/formats/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace json = qr::modimport::json;
  json::Value v;
  if (!json::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &v)) return 0;
  const std::string text = json::Write(v);
  json::Value again;
  if (!json::Parse(text, &again) || json::Write(again) != text) std::abort();
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] = "{\"id\": \"my_mod\", \"files\": [{\"path\": \"A/B\", \"bytes\": 12, \"n\": [1, 2.5, false]}]}";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
