/*
 * Formats one integer by walking the format twice. The first walk parses every conversion and
 * writes nothing, so a rejected format leaves the output untouched. The second parses the same
 * text again and writes through a bounded writer, which drops whatever does not fit. Because both
 * walks share one parser, the second can rely on what the first accepted.
 */
#include "game/libc/format.h"

#include "game/libc/string.h"

namespace {
struct Conversion {
  bool left = false, zero = false, plus = false, space = false;
  u32 width = 0;
  s32 precision = -1;
  char kind = 0;
};

inline constexpr u32 kMostDigits = 64;  // width and precision beyond it are cut there

bool IsConversion(char c) {
  return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

u32 ReadNumber(const char* f, u32* i, u32 end) {
  u32 n = 0;
  while (*i < end && f[*i] >= '0' && f[*i] <= '9') {
    n = n * 10 + static_cast<u32>(f[*i] - '0');
    // Cutting after every digit keeps n * 10 + 9 at 649 or less, so a long run of digits cannot
    // overflow.
    if (n > kMostDigits) n = kMostDigits;
    *i += 1;
  }
  return n;
}

// Parses the conversion after a '%' at f[*i]; false when it is not one of the integer kinds.
bool ParseConversion(const char* f, u32* i, u32 end, Conversion* c) {
  for (; *i < end; *i += 1) {
    const char ch = f[*i];
    if (ch == '-') c->left = true;
    else if (ch == '0') c->zero = true;
    else if (ch == '+') c->plus = true;
    else if (ch == ' ') c->space = true;
    else break;
  }
  c->width = ReadNumber(f, i, end);
  if (*i < end && f[*i] == '.') {
    *i += 1;
    // A '.' with no digits after it gives precision 0, which differs from the -1 of no '.' at all.
    c->precision = static_cast<s32>(ReadNumber(f, i, end));
  }
  if (*i >= end || !IsConversion(f[*i])) return false;
  c->kind = f[*i];
  *i += 1;
  return true;
}

// The digits of the value (sign apart), last first; answers the count.
u32 Digits(const Conversion& c, s32 value, char* out) {
  const bool is_signed = c.kind == 'd' || c.kind == 'i';
  // Negating as unsigned also covers the lowest value: -2147483648 becomes 2147483648.
  u32 v = is_signed && value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
  const u32 base = c.kind == 'o' ? 8 : (c.kind == 'x' || c.kind == 'X') ? 16 : 10;
  const char* set = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  u32 n = 0;
  if (v == 0 && c.precision == 0) return 0;
  do {
    out[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  return n;
}

struct Writer {
  char* out;
  u32 size;
  u32 n = 0;
  void Put(char ch) {
    // Keeps the last byte for the NUL; n counts only stored characters, so it stays a valid index
    // for it.
    if (n + 1 < size) out[n++] = ch;
  }
  void Repeat(char ch, u32 count) {
    for (u32 k = 0; k < count; ++k) Put(ch);
  }
};

void WriteConversion(Writer* w, const Conversion& c, s32 value) {
  // The longest case is a 32-bit value in octal, 11 digits.
  char digits[16];
  const u32 count = Digits(c, value, digits);
  const bool is_signed = c.kind == 'd' || c.kind == 'i';
  const char sign = !is_signed ? 0 : value < 0 ? '-' : c.plus ? '+' : c.space ? ' ' : 0;
  const u32 precise = c.precision > static_cast<s32>(count) ? static_cast<u32>(c.precision) : count;
  const u32 body = precise + (sign != 0 ? 1 : 0);
  // For "%+6.3d" and 42: count 2, precise 3, body 4, pad 2, giving "  +042".
  const u32 pad = c.width > body ? c.width - body : 0;
  // '-' or a given precision overrides the '0' flag, and the padding is then spaces.
  const bool zeros = c.zero && !c.left && c.precision < 0;
  if (!c.left && !zeros) w->Repeat(' ', pad);
  if (sign != 0) w->Put(sign);
  // Zero padding follows the sign, so "%05d" of -42 gives "-0042".
  if (zeros) w->Repeat('0', pad);
  w->Repeat('0', precise - count);
  for (u32 k = count; k > 0; --k) w->Put(digits[k - 1]);
  if (c.left) w->Repeat(' ', pad);
}

// The format's length up to its NUL, or `bytes` when there is none within them.
u32 BoundedLength(const char* f, u32 bytes) {
  u32 n = 0;
  while (n < bytes && f[n] != '\0') n += 1;
  return n;
}
}  // namespace

bool FormatInteger(char* out, u32 size, const char* format, u32 format_bytes, s32 value) {
  const u32 end = BoundedLength(format, format_bytes);
  // Reaching the limit means no NUL was found.
  if (end == format_bytes) return false;
  Conversion c;
  u32 conversions = 0;
  for (u32 i = 0; i < end;) {
    if (format[i] != '%') { i += 1; continue; }
    i += 1;
    if (i < end && format[i] == '%') { i += 1; continue; }
    if (!ParseConversion(format, &i, end, &c)) return false;
    conversions += 1;
  }
  if (conversions != 1 || size == 0) return false;
  Writer w{out, size};
  for (u32 i = 0; i < end;) {
    if (format[i] != '%') { w.Put(format[i++]); continue; }
    i += 1;
    // No bound check is needed: the first walk refused a '%' at the very end.
    if (format[i] == '%') { w.Put('%'); i += 1; continue; }
    Conversion again;
    ParseConversion(format, &i, end, &again);
    WriteConversion(&w, again, value);
  }
  out[w.n] = '\0';
  return true;
}
