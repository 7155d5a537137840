// One line to the user's terminal from module code (through orve_system_kputs). `line` is module
// data (a literal) ending in a newline; outside text never goes into it unescaped.
#pragma once

#include "game/platform/imports.h"

inline void Say(const char* line) { orve_system_kputs(GuestAddress(line)); }

// Says `line` the first time only; `said` is the caller's own flag (a static at the call site).
inline void SayOnce(const char* line, bool* said) {
  if (*said) return;
  *said = true;
  Say(line);
}

// Says `before`, then the outside text `name` escaped (printable ASCII but '"' and '\' as it
// stands, every other byte as \xNN, at most 160 bytes of it), then `after` (a literal ending in a
// newline). Longer lines are cut; the newline always ends the line.
inline void SayNamed(const char* before, const char* name, const char* after) {
  static char line[512];
  constexpr u32 kRoom = sizeof(line) - 2;
  constexpr u32 kMostNameBytes = 160;
  static const char kHex[] = "0123456789ABCDEF";
  u32 n = 0;
  auto put = [&](char c) {
    if (n < kRoom) line[n++] = c;
  };
  for (const char* p = before; *p != 0; ++p) put(*p);
  for (u32 i = 0; name != nullptr && name[i] != 0 && i < kMostNameBytes; ++i) {
    const u8 c = static_cast<u8>(name[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      put(static_cast<char>(c));
    } else {
      put('\\');
      put('x');
      put(kHex[c >> 4]);
      put(kHex[c & 15]);
    }
  }
  for (const char* p = after; *p != 0; ++p) put(*p);
  if (n == 0 || line[n - 1] != '\n') line[n++] = '\n';
  line[n] = 0;
  Say(line);
}
