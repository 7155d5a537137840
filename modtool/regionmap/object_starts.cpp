/*
 * Collects candidate addresses in one ordered set, so duplicates merge and the result comes out
 * ascending. Code references and data words must pass the window test on the way in, while symbols
 * and section starts go in unchecked.
 */
#include "modtool/regionmap/object_starts.h"

#include <set>

#include "modtool/regionmap/data_tokens.h"

namespace orvo::app {

std::vector<uint32_t> ObjectStarts(const Elf& elf, const std::vector<uint32_t>& refs,
                                   const std::vector<uint32_t>& symbols, uint32_t lo, uint32_t hi) {
  if (hi <= lo) return {};
  std::set<uint32_t> starts(symbols.begin(), symbols.end());
  for (const char* name : {".vutext", ".data", ".vudata", ".rodata", ".sdata", ".sbss", ".bss"})
    if (const Section* s = elf.Find(name)) starts.insert(s->addr);
  for (const uint32_t r : refs)
    if (lo <= r && r < hi) starts.insert(r);
  for (const char* name : {".data", ".rodata", ".sdata"}) {
    const Section* s = elf.Find(name);
    if (!s) continue;
    for (const uint64_t token : Words(ReadRange(elf, s->addr, s->size))) {
      // A token of 2^32 or more is no address, and the cast below would cut it down to an
      // unrelated one.
      if (token >= (uint64_t{1} << 32)) continue;
      const uint32_t v = uint32_t(token);
      if (v < lo || v >= hi || (elf.text_start <= v && v < elf.text_end) || starts.count(v)) continue;
      // An odd pointer is an object only where a text begins after a zero byte.
      if (v % 4 == 0 || (StringAt(elf, v, nullptr) && v > 0 && ReadRange(elf, v - 1, 1)[0] == 0))
        starts.insert(v);
    }
  }
  // This cut drops the symbols and section starts outside the window; a start equal to hi is left
  // out.
  return std::vector<uint32_t>(starts.lower_bound(lo), starts.lower_bound(hi));
}

J Pair(uint32_t a, uint32_t b) {
  J pair = J::Array();
  pair.Push(J::String(Hex8(a))).Push(J::String(Hex8(b)));
  return pair;
}

}  // namespace orvo::app
