// One line to the user's terminal from module code (through orve_system_kputs). `line` is module
// data (a literal) ending in a newline; outside text never goes into it unescaped.
#pragma once

#include "game/libc/string.h"
#include "game/platform/imports.h"

inline void Say(const char* line) { orve_system_kputs(GuestAddress(line)); }

// Says `line` the first time only; `said` is the caller's own flag (a static at the call site).
inline void SayOnce(const char* line, bool* said) {
  if (*said) return;
  *said = true;
  Say(line);
}

// A line put together from module texts and numbers, then said: "[quillrun] script 0x1234: ..."
// Parts past the line's room are cut; the line always ends in a newline. The text lives in one
// module buffer (the game fiber makes one line at a time), so it stays readable after Say.
class SayLine {
 public:
  SayLine() : text_(Buffer()) {}
  SayLine& Text(const char* text, u32 most = 0xFFFFFFFFu) {
    for (u32 i = 0; i < most && text[i] != 0; ++i) Put(text[i]);
    return *this;
  }
  SayLine& Decimal(u32 value) {
    char reversed[10];
    u32 n = ReversedDecimalDigits(value, reversed);
    while (n > 0) Put(reversed[--n]);
    return *this;
  }
  // Outside text (a name from a disc or a mod), escaped: printable ASCII but '"' and '\' as it
  // stands, every other byte as \xNN, at most `most` bytes of it.
  SayLine& Escaped(const char* text, u32 most) {
    static const char kHex[] = "0123456789ABCDEF";
    for (u32 i = 0; text != nullptr && i < most && text[i] != 0; ++i) {
      const u8 c = static_cast<u8>(text[i]);
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        Put(static_cast<char>(c));
      } else {
        Put('\\');
        Put('x');
        Put(kHex[c >> 4]);
        Put(kHex[c & 15]);
      }
    }
    return *this;
  }
  SayLine& Hex(u32 value) {  // 0x and at least four digits
    Text("0x");
    u32 digits = 4;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    while (digits > 0) Put("0123456789ABCDEF"[(value >> (4 * --digits)) & 15u]);
    return *this;
  }
  void Say() {  // ends the line with a newline unless its last text did
    if (used_ == 0 || text_[used_ - 1] != '\n') text_[used_++] = '\n';
    text_[used_] = 0;
    ::Say(text_);
  }

 private:
  static constexpr u32 kRoom = 254;  // beside the newline and the terminator
  void Put(char c) {
    if (used_ < kRoom) text_[used_++] = c;
  }
  static char* Buffer() {
    static char buffer[kRoom + 2];
    return buffer;
  }
  char* text_;
  u32 used_ = 0;
};

// Says `before`, the outside text `name` escaped (at most 160 bytes of it), then `after` (a
// literal).
inline void SayNamed(const char* before, const char* name, const char* after) {
  SayLine().Text(before).Escaped(name, 160).Text(after).Say();
}
