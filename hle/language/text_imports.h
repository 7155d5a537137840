// The game's text imports (orve_text_*) and the two language-text imports of the system family:
// the active language pack's two text tables, its direction and its font, and the report of a
// shaped text block under QR_GFX_DIAG_TEXT. With no active pack they answer 0 and copy nothing.
// Guest ranges are written only when they lie whole inside guest memory. Game thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qr {

// Byte size of the active pack's text i (0 Code, 1 AgentLab); 0 otherwise.
uint32_t orve_system_language_text_size(uint32_t i);
// Copies the first min(n, size) bytes of text i to the address, with no terminating NUL; nothing
// when n is 0 or the n bytes do not lie inside guest memory.
void orve_system_language_text(uint32_t i, uint32_t address, uint32_t n);
// 1 when the active pack reads right to left.
uint32_t orve_text_direction();
// Byte size of the active pack's font; 0 when none.
uint32_t orve_text_font_size();
// Copies the first min(n, font size) bytes of the font and returns that count (with a line);
// 0 when n is 0, there is no font or the n bytes do not lie inside guest memory.
uint32_t orve_text_font_read(uint32_t address, uint32_t n);
// 1 when QR_GFX_DIAG_TEXT is set (any value), read once.
uint32_t orve_text_diag();
// Prints the report of the 9,776-byte shaped-text record at the address (ShapedReport over the
// renderer front's frame); nothing when the record does not lie inside guest memory.
void orve_text_shaped(uint32_t address);

}  // namespace qr

namespace qr::language {

inline constexpr uint32_t kShapedTextBytes = 9776;

// Where a shaped-text record is drawn: the GS origin of the frame, its size in pixels and the
// number of pictures presented so far.
struct ShapedFrame {
  float origin_x = 0, origin_y = 0;
  uint32_t width = 0, height = 0;
  uint64_t presents = 0;
};

// The report line of a shaped-text record (kShapedTextBytes bytes), "\n" at its end: at most 64
// lines and glyphs up to index 511, each piece of the line cut at 159 characters. The record's
// string (guest memory) has its control bytes escaped.
std::string ShapedReport(const uint8_t* record, const ShapedFrame& frame);

}  // namespace qr::language
