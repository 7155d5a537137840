// The check a language pack's font passes before the pack is accepted: the game's font format
// (1 to 3 pages of texture, material and shaders, then 1 to 256 glyphs) followed by the "QRGM"
// codepoint table, one code point per glyph, and nothing after it. The file is outside input:
// every count is bounded and every read checked against the bytes left, so the check never reads
// past the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr::language {

// "" when the bytes read as a font; else the first part that does not ("page count 4",
// "page 0's texture", "a shader", "the glyphs", ...).
std::string FontProblem(const std::vector<uint8_t>& font);

}  // namespace qr::language
