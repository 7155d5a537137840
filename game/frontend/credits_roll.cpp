/*
 * Loads a text file, cuts it into zero-terminated lines inside its own buffer and scrolls them
 * upward. Construct must run first, because it fills the buffer and the table of line addresses
 * that Update and Draw rely on. Update moves y and advances the first visible line; Draw then
 * queues text from that line on. The table points into the file buffer, so both must live until
 * Destroy.
 */
#include "game/frontend/credits_roll.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/render/renderer.h"
#include "game/text2d/colours.h"
#include "game/text2d/text_queue.h"

namespace {
inline constexpr u32 kCreditsStyle = 3;
inline constexpr u32 kCreditsColour = 15;
inline constexpr u32 kKeptBits = 0xFF000000u;

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// Length of the line end at `p` (1, or 2 for CR LF and LF CR), 0 when `p` is not at one.
u32 LineEndLength(const char* p) {
  if (!LineEnd(p[0])) return 0;
  // Two equal characters count as two line ends, so LF LF leaves an empty line between them.
  // Reading p[1] is within the text because p[0] is not the terminator.
  return LineEnd(p[1]) && p[1] != p[0] ? 2 : 1;
}

// Line ends are counted, not pieces of text: "A", CR LF, "B", LF, "C" gives 2, and the unended "C"
// gets no entry.
u32 CountLines(const char* text) {
  u32 count = 0;
  for (const char* p = text; *p != '\0' && count < kCreditsCountMask;) {
    const u32 end = LineEndLength(p);
    if (end != 0) count += 1;
    p += end != 0 ? end : 1;
  }
  return count;
}

void SetLines(CreditsRoll* roll, u32 count, u32 first) {
  roll->lines = (roll->lines & kKeptBits) | (count & kCreditsCountMask) |
                ((first & kCreditsCountMask) << kCreditsFirstShift);
}
}  // namespace

CreditsRoll* CreditsRoll::Construct(CreditsRoll* roll, u32 font, const char* path) {
  roll->font = font;
  MemoryStream_ConstructFromFile(&roll->stream, path, 1);
  roll->table = 0;
  roll->speed = 0.1f;
  roll->factor = 1.0f;
  roll->spacing = 0.05f;
  roll->scale = 0.75f;
  roll->y = 1.0f;
  // SetLines preserves bits 24-31, so the whole word has to be cleared before SplitLines first
  // uses it.
  roll->lines = 0;
  roll->table = GuestAddress(SplitLines(roll, GuestPointer<char>(roll->stream.start)));
  return roll;
}
QR_RETAIL_PORT(0x0025CC98, CreditsRoll::Construct);

u32* CreditsRoll::SplitLines(CreditsRoll* roll, char* text) {
  // Zeroing the count first means each early return below leaves a roll with no lines.
  SetLines(roll, 0, 0);
  if (text == nullptr) return nullptr;
  const u32 count = CountLines(text);
  if (count == 0) return nullptr;
  u32* table = static_cast<u32*>(QR_ALLOCATE2(count * 4, "CreditsRoll::SplitLines"));
  if (table == nullptr) return nullptr;
  char* p = text;
  for (u32 line = 0; line < count; ++line) {
    table[line] = GuestAddress(p);
    while (!LineEnd(*p)) p += 1;  // a line end follows: the count saw it
    const u32 end = LineEndLength(p);
    // Both characters of a pair are zeroed after the line's address is stored, so an empty line's
    // entry points at a zero byte.
    for (u32 k = 0; k < end; ++k) p[k] = '\0';
    p += end;
  }
  SetLines(roll, count, 0);
  return table;
}
QR_RETAIL_PORT(0x00259778, CreditsRoll::SplitLines);

u32 CreditsRoll::Update(CreditsRoll* roll, const TimeClock* clock) {
  const f32 step = qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  roll->y = roll->y - step * (roll->speed * roll->factor);
  const u32 first = CreditsFirstLine(roll);
  // Reached with no lines left. An empty roll keeps running until y falls from 1.0 to 0; otherwise
  // y is already negative after the last line left, and the next call answers 0.
  if (first >= CreditsLineCount(roll)) return roll->y > 0.0f ? 1u : 0u;
  if (roll->y + roll->spacing >= 0.0f) return 1;
  // Adding the spacing moves y to the following line, so nothing jumps: at -0.051 the first line
  // is dropped and y becomes -0.001. One call drops at most one line.
  roll->y = roll->y + roll->spacing;
  SetLines(roll, CreditsLineCount(roll), first + 1);
  return 1;
}
QR_RETAIL_PORT(0x0025CD98, CreditsRoll::Update);

void CreditsRoll::Draw(CreditsRoll* roll, Renderer* renderer) {
  renderer->text_flags = kCreditsStyle;
  renderer->text_scale_x = roll->scale;
  renderer->text_scale_y = roll->scale;
  renderer->font = roll->font;
  GetColor(&renderer->colour, kCreditsColour);
  if (roll->table == 0) return;
  const u32* table = GuestPointer<const u32>(roll->table);
  f32 y = roll->y;
  for (u32 line = CreditsFirstLine(roll); y < 1.0f && line < CreditsLineCount(roll); ++line) {
    QueueText(renderer, GuestPointer<const char>(table[line]), 0.5f, y);
    y = y + roll->spacing;
  }
}
QR_RETAIL_PORT(0x0025CE48, CreditsRoll::Draw);

void CreditsRoll::Destroy(CreditsRoll* roll, u32 flags) {
  if (roll->table != 0) MemoryDeallocate2_(GuestPointer<void>(roll->table));
  roll->table = 0;
  DeleteBinaryReader(&roll->stream, 2);
  if ((flags & 1u) != 0) MemoryDeallocate2_(roll);
}
QR_RETAIL_PORT(0x0025CD38, CreditsRoll::Destroy);
