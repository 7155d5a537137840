#pragma once
// An executable's code as little-endian MIPS (R5900) words, and what the region-map maker reads
// from it: per word the data address the instruction builds (from a LUI and an immediate within
// 64 words, or from gp), the word with every field that depends on where code or data lies
// cleared, and per JAL the data addresses the argument registers a0-a3 hold. The decoder follows
// no control flow; a call (JAL or JALR) ends what it knows about registers after its delay slot.
// Every walk is bounded: 64 words of register distance, 33 candidates per JAL.

#include <cstdint>
#include <map>
#include <vector>

#include "modtool/regionmap/elf.h"

namespace orvo::app {

// Word i is the instruction at text_start + 4i: the loads' file bytes of the text range (zero
// where none), a trailing 1 to 3 bytes dropped.
std::vector<uint32_t> CodeWords(const Elf& elf);

// Replaces `refs` (the data address word i refers to, or kNoAddress) and `masked` (the word, or the
// word with its target or immediate cleared) with one entry per word.
void CodeScan(const Elf& elf, const std::vector<uint32_t>& words, std::vector<uint32_t>* refs,
              std::vector<uint64_t>* masked);

struct CallSite {
  uint32_t site = 0;                 // address of the JAL
  std::map<uint32_t, uint32_t> args;  // register (4-7) -> data address it holds at the call
};

// Callee address -> its call sites, ascending. `refs` is CodeScan's for the same words.
using CallSiteTable = std::map<uint32_t, std::vector<CallSite>>;
CallSiteTable CallSites(const Elf& elf, const std::vector<uint32_t>& words,
                        const std::vector<uint32_t>& refs);

}  // namespace orvo::app
