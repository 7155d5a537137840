// The module's own memory and string primitives (a small part of the C library's string.h).
#pragma once

#include <stddef.h>

extern "C" {
void* memcpy(void* dest, const void* src, size_t n);
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
size_t strlen(const char* s);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t n);
}

// The decimal digits of `value`, last digit first, into `out` (room for 10); answers how many.
inline unsigned ReversedDecimalDigits(unsigned value, char* out) {
  unsigned n = 0;
  do {
    out[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return n;
}
