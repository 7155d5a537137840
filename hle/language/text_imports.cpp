/*
 * Serves the game's requests for pack texts, direction and font, and turns a shaped-text record in
 * guest memory into one log line. Texts and font stay in the pack module; the size functions
 * report their length and CopyOut moves the bytes into guest memory. For the report,
 * orve_text_shaped checks the whole record's range once, and ShapedReport then reads it at fixed
 * offsets, limiting the counts found inside.
 */
#include "hle/language/text_imports.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/present_phases.h"
#include "hle/language/packs.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

using orvo::bytes::Load32;

// All n bytes must lie in guest memory, even when fewer are copied: n 256 with a 100-byte text
// checks 256, writes 100 and leaves the other 156 untouched.
uint32_t CopyOut(const void* bytes, size_t size, uint32_t address, uint32_t n) {
  if (n < 1) return 0;
  uint8_t* p = GuestRange(address, n);
  if (!p) return 0;
  const size_t count = std::min<size_t>(n, size);
  if (count > 0) std::memcpy(p, bytes, count);
  return uint32_t(count);
}

}  // namespace

uint32_t orve_system_language_text_size(uint32_t i) {
  return uint32_t(language::mod::Text(i).size());
}

void orve_system_language_text(uint32_t i, uint32_t address, uint32_t n) {
  const std::string& text = language::mod::Text(i);
  CopyOut(text.data(), text.size(), address, n);
}

uint32_t orve_text_direction() { return language::mod::RightToLeft() ? 1 : 0; }

uint32_t orve_text_font_size() { return uint32_t(language::mod::Font().size()); }

// There is no offset, so each call starts again at the font's first byte.
uint32_t orve_text_font_read(uint32_t address, uint32_t n) {
  const std::vector<uint8_t>& font = language::mod::Font();
  if (font.empty()) return 0;
  const uint32_t count = CopyOut(font.data(), font.size(), address, n);
  if (count > 0)
    orvo::notice::Printf("[quillrun] text: the language's own font read (%zu bytes)\n", size_t(count));
  return count;
}

uint32_t orve_text_diag() { return orvo::env::IsSet("QR_GFX_DIAG_TEXT") ? 1 : 0; }

void orve_text_shaped(uint32_t address) {
  const uint8_t* record = GuestRange(address, language::kShapedTextBytes);
  if (!record) return;
  // The values are matched by position, so their order must follow the fields of ShapedFrame.
  const language::ShapedFrame frame{gfx::GsOriginX(), gfx::GsOriginY(), gfx::ScreenW(),
                                    gfx::ScreenH(), qr_graphics_presents()};
  orvo::notice::WriteWhole(language::ShapedReport(record, frame));
}

}  // namespace qr

namespace qr::language {
namespace {

constexpr uint32_t kMaxLines = 64;
// The line table follows a 48-byte header: 48 + 64 * 24 = 1584, where the glyphs start, and 1584 +
// 512 * 16 = 9776, the record's full size.
constexpr uint32_t kLinesAt = 48;
constexpr uint32_t kLineBytes = 24;
constexpr int64_t kMaxGlyph = 511;
constexpr uint32_t kGlyphsAt = 1584;
constexpr uint32_t kGlyphBytes = 16;
constexpr size_t kPieceBytes = 160;  // each piece of the report is cut at 159 characters
constexpr uint64_t kStringBytes = 256;

// Copies the bytes because the pointer need not be aligned for a float.
float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t I32(const uint8_t* p) { return int32_t(Load32(p)); }

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char piece[kPieceBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  *out += piece;
}

}  // namespace

std::string ShapedReport(const uint8_t* r, const ShapedFrame& frame) {
  // Positions are in sixteenths of a pixel: 28800 with origin 1728 gives 1800 - 1728 = 72.0.
  const auto x = [&](const uint8_t* p) { return double(F32(p) / 16.0f - frame.origin_x); };
  const auto y = [&](const uint8_t* p) { return double(F32(p) / 16.0f - frame.origin_y); };
  // Both counts come from guest memory and may be negative or too large, so the loops below also
  // stop at the table sizes.
  const int32_t lines = I32(r + 24), glyphs = I32(r + 28);
  std::string text;
  Append(&text,
         "[qr.text.shape] present %llu rtl %d align %#x anchor (%.1f %.1f) box (%.1f %.1f)-(%.1f "
         "%.1f) lines %d glyphs %d missing %d",
         static_cast<unsigned long long>(frame.presents + 1), I32(r + 16), Load32(r + 12), x(r + 4),
         y(r + 8), x(r + 32), y(r + 36), x(r + 40), y(r + 44), lines, glyphs, I32(r + 20));
  for (int32_t l = 0; l < lines && l < int32_t(kMaxLines); ++l) {
    const uint8_t* line = r + kLinesAt + kLineBytes * uint32_t(l);
    Append(&text, " | line %d (%.1f %.1f)-(%.1f %.1f):", l, x(line), y(line + 4), x(line + 8),
           y(line + 12));
    // Held in 64 bits so that first + count cannot overflow.
    const int64_t first = I32(line + 16), count = I32(line + 20);
    // Such a line still shows its box, but no glyphs.
    if (first < 0 || first > kMaxGlyph || count < 1) continue;
    // With first 508, count 10 and 600 glyphs, only 508 to 511 are printed.
    for (int64_t g = first; g < first + count && g < glyphs && g <= kMaxGlyph; ++g) {
      const uint8_t* glyph = r + kGlyphsAt + kGlyphBytes * uint32_t(g);
      Append(&text, " %c%u:%04X@%.1f-%.1f", glyph[6] == 1 ? 'a' : 'g', unsigned(glyph[7]),
             Load32(glyph), x(glyph + 8), x(glyph + 12));
    }
  }
  const uint32_t string_at = Load32(r);
  const char* string = string_at ? GuestString(string_at, kStringBytes) : nullptr;
  // Added directly rather than through Append, which would cut a long string at 159 characters.
  text += " | frame " + std::to_string(int32_t(frame.width)) + "x" +
          std::to_string(int32_t(frame.height)) + " string '" +
          orvo::text::EscapeControls(string ? string : "") + "'\n";
  return text;
}

}  // namespace qr::language
