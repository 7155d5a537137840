// The input bindings text: a text that parses replaces the bindings, any other leaves them.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/platform/sdl/input_mapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::platform::sdl::Bindings bindings;
  ParseIni(std::string(reinterpret_cast<const char*>(data), size), &bindings, "fuzz");
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  *data = reinterpret_cast<const uint8_t*>(orvo::platform::sdl::kDefaultBindings);
  return std::strlen(orvo::platform::sdl::kDefaultBindings);
}
