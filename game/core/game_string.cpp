// GameString (see game_string.h). Buffers come from MemoryAllocate2 and go back through
// MemoryDeallocate_. A buffer that cannot be had leaves the string as it was.
#include "game/core/game_string.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/float.h"

namespace {

// Builds, edits, searches and compares heap-owned text whose buffers are replaced rather than
// resized. Constructors such as CopyToString fill the record without reading or freeing what it
// held, while the edits that outgrow a buffer copy into a new one before freeing the old. Some of
// those edits leave capacity at 0 with text still set, so text, not capacity, tells whether a
// buffer is owned. The nine-line log stacks such strings, filling them in order of count and
// moving each one place towards the front when it scrolls.
char* NewBuffer(s32 capacity) {
  return static_cast<char*>(QR_ALLOCATE2(static_cast<u32>(capacity), "GameString"));
}
void FreeBuffer(u32 text) {
  if (text != 0) MemoryDeallocate_(GuestPointer<void>(text));
}
// Null counts as an empty text, which spares the callers a separate test.
s32 Length(const char* text) { return text == nullptr ? 0 : static_cast<s32>(strlen(text)); }

// Appends the decimal digits of `value` at text + length (at least `digits` of them); no
// terminator.
void WriteDigits(GameString* s, u32 value, u32 digits) {
  // Ten characters hold the largest u32, 4294967295.
  char reversed[10];
  u32 n = ReversedDecimalDigits(value, reversed);
  char* text = TextOf(s);
  // Zeros go in front first: value 6 with digits 2 gives "06". The digits arrive lowest first, so
  // the next loop reads them backwards.
  for (u32 i = n; i < digits; ++i) text[s->length++] = '0';
  while (n > 0) text[s->length++] = reversed[--n];
}

void WriteText(GameString* s, const char* part) {
  char* text = TextOf(s);
  while (*part != 0) text[s->length++] = *part++;
}

// A fresh 32-byte buffer for the number texts; false when none could be had.
bool NumberBuffer(GameString* s) {
  // The string is treated as new, so an earlier buffer is not released. On failure all three
  // fields are 0, and the callers return with that empty string.
  s->text = GuestAddress(NewBuffer(32));
  s->length = 0;
  s->capacity = s->text != 0 ? 32 : 0;
  return s->text != 0;
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

void CopyToString(GameString* s, const char* text) {
  s->capacity = 0;
  s->text = 0;
  s->length = 0;
  if (text == nullptr || text[0] == 0) return;
  const s32 length = Length(text);
  // The rule leaves room for the terminator: 31 characters take 32 bytes, 32 characters take 64.
  char* buffer = NewBuffer(GameStringCapacity(length));
  if (buffer == nullptr) return;
  memcpy(buffer, text, static_cast<size_t>(length) + 1);
  s->text = GuestAddress(buffer);
  s->length = length;
  s->capacity = GameStringCapacity(length);
}

void NumberToString(GameString* s, u32 value) {
  if (!NumberBuffer(s)) return;
  WriteDigits(s, value, 1);
  TextOf(s)[s->length] = 0;
}

void FUN_00202280(GameString* s, s32 value) {
  if (!NumberBuffer(s)) return;
  if (value < 0) TextOf(s)[s->length++] = '-';
  // Negating in unsigned arithmetic gives the right magnitude even for the lowest s32, whose
  // 2147483648 does not fit in an s32.
  WriteDigits(s, value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value), 1);
  TextOf(s)[s->length] = 0;
}

void FloatToString_n32(GameString* s, f32 value) {
  if (!NumberBuffer(s)) return;
  f32 x = value;
  if (x < 0.0f) {
    TextOf(s)[s->length++] = '-';
    x = -x;
  }
  // The mantissa: integer part, and three truncated decimals.
  auto mantissa = [s](f32 m) {
    const s32 i = FloatToInt(m);
    // Both conversions cut off, never round: 3.0625 gives i = 3 and f = 62, printed as "3.062".
    const s32 f = FloatToInt((m - static_cast<f32>(i)) * 1000.0f);
    WriteDigits(s, static_cast<u32>(i), 1);
    TextOf(s)[s->length++] = '.';
    // The first two decimals are padded to two digits; without that, f = 62 would print as ".62"
    // instead of ".062".
    WriteDigits(s, static_cast<u32>(f / 10), 2);
    WriteDigits(s, static_cast<u32>(f % 10), 1);
  };
  // Zero must be taken out first: in the small-number branch it would be multiplied by ten forever
  // without reaching 1.
  if (x == 0.0f) {
    WriteText(s, "0.000");
  } else if (x > gm::Bits(0x7F7FFFFFu)) {  // the largest finite float
    WriteText(s, "inf");  // an infinity never falls below ten
  } else if (x > 1000000.0f) {
    const f32 tenth = gm::Bits(0x3DCCCCCDu);  // 0.1f: not exactly printable
    u32 e = 0;
    // Scales down to one digit before the point and counts the steps: 2500000 takes six, giving
    // about 2.5 and an exponent of 6.
    while (x >= 10.0f) {
      x = x * tenth;
      e += 1;
    }
    mantissa(x);
    WriteText(s, "x10^");
    WriteDigits(s, e, 1);
  } else if (x < gm::Bits(0x38D1B717u)) {  // 0.0001f
    u32 e = 0;
    // The opposite scaling: 0.00005 reaches about 5 after five steps, so the exponent printed is
    // -5.
    while (x < 1.0f) {
      x = x * 10.0f;
      e += 1;
    }
    mantissa(x);
    WriteText(s, "x10^-");
    WriteDigits(s, e, 1);
  } else {
    mantissa(x);
  }
  TextOf(s)[s->length] = 0;
}

void StringDelete(GameString* s) {
  FreeBuffer(s->text);
  s->text = 0;
  s->capacity = 0;
}

// Makes room for `length` characters and returns 1 only when a new buffer was taken; 0 means
// either that the present one is large enough or that none could be had. The new buffer's contents
// and the string's length are not set here.
u32 NewString(GameString* s, s32 length) {
  const s32 needed = GameStringCapacity(length);
  if (s->capacity >= needed) return 0;
  char* buffer = NewBuffer(needed);
  if (buffer == nullptr) return 0;
  FreeBuffer(s->text);  // the old text is not kept, and not leaked
  s->text = GuestAddress(buffer);
  s->capacity = needed;
  return 1;
}

// --- assignment and editing --------------------------------------------------------------------

GameString* CreateStringFromChar(GameString* s, const char* text) {
  // Assigning a string its own buffer changes nothing. A pointer further into the buffer passes
  // this test and is handled by the late free and the memmove below.
  if (text != nullptr && GuestAddress(text) == s->text) return s;
  const s32 length = Length(text);
  const s32 needed = GameStringCapacity(length);
  u32 old = 0;
  if (s->capacity < needed) {
    char* buffer = NewBuffer(needed);
    if (buffer == nullptr) return s;
    // The old buffer is kept until the copy is done, because `text` may point into it.
    old = s->text;
    s->text = GuestAddress(buffer);
    s->capacity = needed;
  }
  if (text != nullptr) {
    memmove(TextOf(s), text, static_cast<size_t>(length) + 1);
  } else {
    // Even an empty text needs 32 bytes, so a buffer is present here.
    TextOf(s)[0] = 0;
  }
  s->length = length;
  if (old != 0) {
    FreeBuffer(old);
    // After a replacement the next assignment finds too little capacity and takes another buffer,
    // whatever its length. A first buffer keeps its true capacity.
    s->capacity = 0;
  }
  return s;
}

// Assigns like CreateStringFromChar, except that a null or empty text gives the buffer back
// instead of storing an empty text in it, and that a replaced buffer keeps its true capacity.
void FUN_00204b60(GameString* s, const char* text) {
  if (text == nullptr || text[0] == 0) {
    FreeBuffer(s->text);
    s->text = 0;
    s->length = 0;
    s->capacity = 0;
    return;
  }
  const s32 length = Length(text);
  const s32 needed = GameStringCapacity(length);
  if (s->capacity < needed) {
    char* buffer = NewBuffer(needed);
    if (buffer == nullptr) return;
    memcpy(buffer, text, static_cast<size_t>(length) + 1);
    FreeBuffer(s->text);  // copied first, so the old buffer can go back to the heap
    s->text = GuestAddress(buffer);
    s->capacity = needed;
    s->length = length;
    return;
  }
  s->length = length;
  memmove(TextOf(s), text, static_cast<size_t>(length) + 1);
}

// Assigns at most `count` characters, stopping early at a terminator: "abcdef" with 3 gives "abc".
// The part is built in a temporary buffer, since CreateStringFromChar needs a terminated text; it
// copies that text, so the temporary is freed here.
void FUN_00204918(GameString* s, const char* text, s32 count) {
  if (count < 0) count = 0;
  char* temporary = NewBuffer(GameStringCapacity(count));
  if (temporary == nullptr) return;
  s32 n = 0;
  if (text != nullptr) {
    while (n < count && text[n] != 0) {
      temporary[n] = text[n];
      ++n;
    }
  }
  temporary[n] = 0;
  CreateStringFromChar(s, temporary);
  FreeBuffer(GuestAddress(temporary));
}

GameString* ConcatenateString(GameString* s, const char* text) {
  const s32 added = Length(text);
  // Appending nothing neither allocates nor changes the string.
  if (added == 0) return s;
  const s32 length = s->length + added;
  const s32 needed = GameStringCapacity(length);
  if (s->capacity < needed) {
    char* buffer = NewBuffer(needed);
    if (buffer == nullptr) return s;
    s32 at = 0;
    if (s->text != 0) {
      memcpy(buffer, TextOf(s), static_cast<size_t>(s->length));
      at = s->length;
    }
    // Copied with its terminator, and before the old buffer is freed, so a string can be appended
    // to itself.
    memcpy(buffer + at, text, static_cast<size_t>(added) + 1);
    FreeBuffer(s->text);
    s->text = GuestAddress(buffer);
    s->capacity = 0;
  } else {
    memmove(TextOf(s) + s->length, text, static_cast<size_t>(added) + 1);
  }
  s->length = length;
  return s;
}

void ReverseStringConcatenation(GameString* s, const char* text) {
  const s32 added = Length(text);
  if (added == 0) return;
  const s32 length = s->length + added;
  const s32 needed = GameStringCapacity(length);
  if (s->capacity < needed) {
    char* buffer = NewBuffer(needed);
    if (buffer == nullptr) return;
    memcpy(buffer, text, static_cast<size_t>(added));
    if (s->text != 0) memcpy(buffer + added, TextOf(s), static_cast<size_t>(s->length));
    const bool had_text = s->text != 0;
    FreeBuffer(s->text);
    s->text = GuestAddress(buffer);
    s->capacity = had_text ? 0 : needed;
  } else {
    char* t = TextOf(s);
    // Moves from the last character down; going upwards would overwrite characters not yet moved
    // whenever the text is longer than the part put in front.
    for (s32 i = s->length - 1; i >= 0; --i) t[i + added] = t[i];
    memcpy(t, text, static_cast<size_t>(added));
  }
  // Neither branch has copied a terminator behind the joined text.
  TextOf(s)[length] = 0;
  s->length = length;
}

void FUN_002048e0(GameString* s, s32 length) {
  // This can only shorten: a length equal to or beyond the present one is ignored.
  if (length < 0 || length >= s->length || s->text == 0) return;
  TextOf(s)[length] = 0;
  s->length = length;
}

s32 FUN_00202360(GameString* s, s32 start, const char* pattern) {
  const s32 m = Length(pattern);
  if (m == 0 || s->text == 0) return -1;
  if (start < 0) start = 0;
  // The last place where the pattern still fits: a text of 5 and a pattern of 2 give 3. A pattern
  // longer than the text makes this negative, and the search ends at once.
  const s32 last = s->length - m;
  if (last < start) return -1;
  const char* text = TextOf(s);
  for (s32 i = start; i <= last; ++i) {
    if (memcmp(text + i, pattern, static_cast<size_t>(m)) == 0) return i;
  }
  return -1;
}

u32 FUN_002045c0(GameString* s, const char* pattern) {
  const s32 i = FUN_00202360(s, 0, pattern);
  if (i < 0) return 0;
  const s32 m = Length(pattern);
  char* t = TextOf(s);
  // Closes the gap with the tail and its terminator: removing "bc" from "abcd" moves the two bytes
  // of "d" and its end to offset 1.
  memmove(t + i, t + i + m, static_cast<size_t>(s->length - i - m) + 1);
  s->length -= m;
  t[s->length] = 0;
  return 1;
}

// Replaces the first match only: "a-b-c" with "-" and "+" becomes "a+b-c". The string is cut at
// the match, then the replacement and the saved tail are appended.
u32 StringReplace(GameString* s, const char* pattern, const char* replacement) {
  const s32 i = FUN_00202360(s, 0, pattern);
  if (i < 0) return 0;
  const s32 m = Length(pattern);
  const s32 tail_length = s->length - i - m;
  char* tail = nullptr;
  if (tail_length > 0) {
    // The tail needs its own copy because appending the replacement may overwrite it or free the
    // buffer it lies in. Failing here leaves the string untouched.
    tail = NewBuffer(GameStringCapacity(tail_length));
    if (tail == nullptr) return 0;
    memcpy(tail, TextOf(s) + i + m, static_cast<size_t>(tail_length) + 1);
  }
  FUN_002048e0(s, i);
  ConcatenateString(s, replacement);
  if (tail != nullptr) {
    ConcatenateString(s, tail);
    FreeBuffer(GuestAddress(tail));
  }
  return 1;
}

void ForwardToBackSlash(GameString* s) {
  if (s->text == 0) return;
  char* t = TextOf(s);
  for (s32 i = 0; i < s->length; ++i) {
    if (t[i] == '/') t[i] = '\\';
  }
}

// --- comparison and case -----------------------------------------------------------------------

u32 StringsNotEqual(const GameString* s, const char* text) {
  // A string without a buffer equals only a null text; compared with "" it counts as different.
  if ((s->text == 0) != (text == nullptr)) return 1;
  if (s->text == 0) return 0;
  return strcmp(TextOf(s), text) != 0 ? 1 : 0;
}

u32 StringLess(const GameString* a, const GameString* b) {
  // Covers a shared buffer and two strings without one; neither is less than the other. A string
  // without a buffer sorts before any that has one.
  if (a->text == b->text) return 0;
  if (a->text == 0) return 1;
  if (b->text == 0) return 0;
  return strcmp(TextOf(a), TextOf(b)) < 0 ? 1 : 0;
}

// Tests whether `a` begins with `b`, ignoring case: "Data/map" and "data" give 1. An empty or null
// `b` matches everything, even a null `a`.
u32 StringEqualToRB(const void* ignored, const char* a, const char* b) {
  const s32 n = Length(b);
  if (n == 0) return 1;
  if (a == nullptr) return 0;
  for (s32 i = 0; i < n; ++i) {
    if (ToLowerCase(static_cast<u8>(a[i])) != ToLowerCase(static_cast<u8>(b[i]))) return 0;
    if (a[i] == 0) return 0;
  }
  return 1;
}

s32 ToLowerCase(s32 c) {
  // The table is indexed directly, so values outside a byte are passed back unchanged.
  if (c < 0 || c > 255) return c;
  // Flag 1 marks the letters to lower: 'A', 65, becomes 97.
  return (qr::guest::CasingTable()[c] & 1) != 0 ? c + 32 : c;
}

s32 ToUpperCase(s32 c) {
  if (c < 0 || c > 255) return c;
  return (qr::guest::CasingTable()[c] & 2) != 0 ? c - 32 : c;
}

// --- users -------------------------------------------------------------------------------------

// The writer's stream entries a string uses: the typed write of a u32 and the block write.
namespace string_writer_slot {
inline constexpr ClassSlot<248, void(u32)> kWriteUInt{};
inline constexpr ClassSlot<32, void(const char*, u32)> kWriteBlock{};
}  // namespace string_writer_slot

void StringWrite(GameString* s, void* visitor) {
  // The length goes first and the characters follow without a terminator; an empty string is its
  // length alone.
  CallClassTable(visitor, string_writer_slot::kWriteUInt, s->length);
  if (s->length > 0) CallClassTable(visitor, string_writer_slot::kWriteBlock, TextOf(s), s->length);
}

void FUN_00204020(TextLineBuffer* log) {
  for (GameString& line : log->lines) CopyToString(&line, nullptr);
  log->count = 0;
}

s32 FUN_00203fb0(TextLineBuffer* log, const char* text) {
  const s32 count = log->count;
  if (count >= 9) return count;  // every line is in use: nothing past the ninth is written
  // Appends rather than assigns, so anything still in this line stays in front of the new text.
  ConcatenateString(&log->lines[count], text);
  log->count = static_cast<u8>(count + 1);
  if (count == 8) {
    CallClassTableAt(log, offsetof(TextLineBuffer, methods), text_line_slot::kLinesFull, 0u);
    // Read again because the call may have changed the count. If it scrolls through FUN_002040b0
    // with 0, the count is 8 and the result 7, where the ninth line has moved.
    return static_cast<s32>(log->count) - 1;
  }
  return count;
}

void FUN_00204090(TextLineBuffer* log, u32 flag) { FUN_002040b0(log, flag); }

void FUN_002040b0(TextLineBuffer* log, u32 flag) {
  // The first line's text is lost and each later one is copied one place forward; going upwards
  // reads every line before it is overwritten.
  for (u32 i = 0; i < 8; ++i) CreateStringFromChar(&log->lines[i], TextOf(&log->lines[i + 1]));
  if (flag != 0) {
    if (log->count > 0) log->count -= 1;
    // Empties the line the next text goes to: a count of 9 drops to 8 and clears the last line.
    // The bound keeps a larger count inside the array.
    CreateStringFromChar(&log->lines[log->count < 9 ? log->count : 8], "");
  } else {
    log->count = 8;
    CreateStringFromChar(&log->lines[8], "");
  }
}

void FUN_00203f28(TextLineBuffer* log, u32 flags) {
  log->methods = qr::guest::kTextLineBufferMethods;
  for (s32 i = 8; i >= 0; --i) StringDelete(&log->lines[i]);
  // Bit 0 asks for the record itself to be freed too, which must come after its lines have given
  // back their buffers.
  if ((flags & 1) != 0) MemoryDeallocate2_(log);
}

// Clears the global string without freeing anything, so it has to run before that string first
// gets a buffer.
void FUN_002b7850() {
  GameString* s = reinterpret_cast<GameString*>(qr::guest::StaticGameString());
  s->text = 0;
  s->length = 0;
  s->capacity = 0;
}

void FUN_002b5938(s32 initialise, s32 priority) {
  if (initialise != 0 && priority == 0xFFFF) FUN_002b7850();
}
