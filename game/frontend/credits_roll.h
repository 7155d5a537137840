// CreditsRoll: the credits file shown as lines that rise up the screen from the bottom edge. The
// file is read whole and cut into lines in its own buffer; each frame the lines move with the
// clock and the visible ones are queued as centred text. The file comes from language folders
// and mods: every line end (CR, LF, CR LF or LF CR) makes its own line, an empty line an empty
// entry, at most 4,095 lines, so no entry points past the text. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/binary_reader.h"
#include "game/platform/module.h"

struct Renderer;
struct TimeClock;

inline constexpr u32 kCreditsCountMask = 0xFFFu;  // bits 0-11 line count
inline constexpr u32 kCreditsFirstShift = 12;     // bits 12-23 first visible line

struct CreditsRoll {
  u32 lines;            // line count, first visible line; bits 24-31 kept
  u32 font;
  BinaryReader stream;  // the whole file, a zero byte after it
  u32 table;            // one text address a line, 0 none
  f32 speed;            // screen heights a second, 0.1
  f32 factor;           // 1.0
  f32 spacing;          // 0.05
  f32 scale;            // text scale, 0.75
  f32 y;                // of the first visible line, 1.0 (the bottom edge)

  static CreditsRoll* Construct(CreditsRoll* roll, u32 font, const char* path);
  // Cuts the text into lines in place; the line table, 0 when there are no lines or the heap
  // refused it (then no lines).
  static u32* SplitLines(CreditsRoll* roll, char* text);
  // Moves the lines by the clock's delta: 1 while the credits run, 0 once every line has left.
  static u32 Update(CreditsRoll* roll, const TimeClock* clock);
  // Queues the lines from the first visible one down to the bottom edge.
  static void Draw(CreditsRoll* roll, Renderer* renderer);
  // Frees the line table and the file's buffer; bit 0 of flags frees the roll.
  static void Destroy(CreditsRoll* roll, u32 flags);
};
static_assert(offsetof(CreditsRoll, stream) == 8);
static_assert(offsetof(CreditsRoll, table) == 28);
static_assert(offsetof(CreditsRoll, speed) == 32);
static_assert(offsetof(CreditsRoll, y) == 48);
static_assert(sizeof(CreditsRoll) == 52);

inline u32 CreditsLineCount(const CreditsRoll* roll) { return roll->lines & kCreditsCountMask; }
inline u32 CreditsFirstLine(const CreditsRoll* roll) {
  return (roll->lines >> kCreditsFirstShift) & kCreditsCountMask;
}
