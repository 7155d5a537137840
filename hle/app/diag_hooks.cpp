/*
 * Parses the two diagnostic specifications and formats the text they ask for. Each parser reads
 * its fields from left to right with Number and Skip, which share a moving text pointer, and the
 * matching line function is then called with a boundary and the memory. Outside the requested
 * boundaries, or without memory, the line functions return an empty string.
 */
#include "hle/app/diag_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/bytes.h"

namespace qr::diag {
namespace {

// Reads a number at `*p` in `base` (nothing there: 0) and moves past it.
uint64_t Number(const char** p, int base) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(*p, &end, base);
  // When strtoull finds no digits the pointer stays put, so the caller can still test for the next
  // separator.
  if (end == *p) return 0;
  *p = end;
  return v;
}

// Moves past `c` when it is next; false when it is not.
bool Skip(const char** p, char c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

}  // namespace

MemHashSpec ParseMemHash(const char* text) {
  MemHashSpec s;
  const char* p = text ? text : "";
  s.from = Number(&p, 10);
  if (Skip(&p, '-')) s.to = Number(&p, 10);
  if (Skip(&p, '@')) s.kib = Number(&p, 10);
  // A chunk of zero bytes would keep the loop in MemHashLine from advancing.
  if (s.kib == 0) s.kib = 1;
  if (Skip(&p, ':')) {
    s.start = Number(&p, 16);
    if (Skip(&p, '+')) s.length = Number(&p, 16);
  }
  return s;
}

std::string MemHashLine(const MemHashSpec& spec, uint64_t boundary, const uint8_t* memory, uint64_t size) {
  if (memory == nullptr || boundary < spec.from || boundary > spec.to) return std::string();
  const uint64_t start = spec.start < size ? spec.start : size;
  uint64_t end = size;
  // Comparing with size - start avoids a sum that could wrap. A length of 0, or one reaching past
  // the end, hashes up to the end of memory.
  if (spec.length != 0 && spec.length <= size - start) end = start + spec.length;
  const uint64_t chunk = spec.kib * 1024;
  std::string line = "[qr.memhash] b " + std::to_string(boundary) + ":";
  for (uint64_t at = start; at < end; at += chunk) {
    // The last chunk may be short: 3 KiB in chunks of 2 KiB gives two hashes, the second over 1
    // KiB.
    const uint64_t stop = end - at < chunk ? end : at + chunk;
    // FNV-1a's scheme, but folding in 32-bit words instead of bytes.
    uint32_t h = 0x811C9DC5u;
    for (uint64_t w = at; w + 4 <= stop; w += 4) {
      h ^= orvo::bytes::Load32(memory + w);
      h *= 16777619u;
    }
    char word[12];
    std::snprintf(word, sizeof word, " %08x", h);
    line += word;
  }
  return line + "\n";
}

MemDumpSpec ParseMemDump(const char* text) {
  MemDumpSpec s;
  const char* p = text ? text : "";
  s.boundary = Number(&p, 10);
  if (Skip(&p, ':')) {
    s.start = Number(&p, 16);
    if (Skip(&p, '+')) s.length = Number(&p, 16);
  }
  return s;
}

std::string MemDumpLines(const MemDumpSpec& spec, uint64_t boundary, const uint8_t* memory, uint64_t size) {
  if (memory == nullptr || boundary != spec.boundary) return std::string();
  std::string text;
  const uint64_t end = spec.start + spec.length;
  // Rounds the start down to a 64-byte line and prints whole lines only: start 0x1010 with length
  // 0x40 prints 0x1000 and 0x1040. A line that would pass the end of memory is left out.
  for (uint64_t line = spec.start & ~uint64_t(63); line < end && line + 64 <= size; line += 64) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[qr.memdump] b %llu 0x%08zx:", (unsigned long long)boundary, size_t(line));
    text += buf;
    for (int i = 0; i < 16; ++i) {
      std::snprintf(buf, sizeof buf, " %08x", orvo::bytes::Load32(memory + line + 4 * i));
      text += buf;
    }
    text += "\n";
  }
  return text;
}

}  // namespace qr::diag
