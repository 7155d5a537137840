// The settings-file reader and the in-place editor.
#include <string>

#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "engine/config/settings_file.h"

// Runs the same bytes through both parsers and ignores what they return, so only a crash or a
// sanitizer report fails an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  orvo::Config config;
  orvo::ConfigLoader::ApplyIniText(text, config, nullptr);
  std::string value;
  orvo::SettingsFile::GetFromText(text, "game.hz", &value);
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const char seed[] = "# orvo.ini\n[game]\nhz = 50\nlanguage=english ; comment\n[video]\nframe_rate=120\n";
  *data = reinterpret_cast<const uint8_t*>(seed);
  // Leaves out the literal's closing NUL, which sizeof counts, so the seed ends at its last
  // newline.
  return sizeof seed - 1;
}
