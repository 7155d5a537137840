// The game program's reading of mod.json: the host JSON reader under the mod rules, and the
// member reads the folder scan makes.
#include <string>
#include <string_view>

#include "hle/mods/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::json::Value v;
  std::string error;
  if (qr::json::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &v, &error)) {
    (void)v.Unsigned("schema", 1);
    (void)v.String("id", "");
    if (const qr::json::Value* files = v.Get("files"))
      for (const qr::json::Value& row : files->items) (void)row.Unsigned("base_bytes", 0);
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] =
      "\xEF\xBB\xBF{\"schema\": 2, \"id\": \"a_mod\", \"kind\": \"disc\", \"files\": [{\"path\": "
      "\"ZORBI6/ZORBI.BD\", \"form\": \"ranges\", \"base_bytes\": 4096}], \"executable\": "
      "{\"data_changes\": {\"lives\": 3.9}, \"code_changes\": [\"\\uD83D\\uDE00\"]}}";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
