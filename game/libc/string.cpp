// The module's own memory and string primitives. The compiler also calls memcpy, memmove and memset
// for aggregate copies, so these must exist in every module.
#include "game/libc/string.h"

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) { return __builtin_memcpy(dest, src, n); }
void* memmove(void* dest, const void* src, size_t n) { return __builtin_memmove(dest, src, n); }
void* memset(void* dest, int c, size_t n) { return __builtin_memset(dest, c, n); }

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int strcmp(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b || *a == 0) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
  }
  return 0;
}

}  // extern "C"
