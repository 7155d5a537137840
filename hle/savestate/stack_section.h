// The game stack's savestate section ("QRSK"): the suspended game fiber's register context and the
// live part of its stack, from the saved stack pointer up to the stack's top. A load puts both back
// at the same distance below this process's top and rewrites the words that pointed into regions
// that moved between processes (game memory, function table, game stack) and the stack-protector
// guard. Return addresses into the executable are never rewritten: the head check makes sure the
// executable sits at the same address.
//
// Payload: u32 version 1, the 72-byte FiberContext (stack pointer word 0, frame pointer word 6),
// u64 stack pointer (informative), u64 length, then the stack's bytes, lowest address first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "hle/module/fiber.h"

namespace qr::savestate_runner {

// Where a process keeps the regions the stack's words may point into.
struct Regions {
  uint64_t image_start = 0, image_size = 0;
  uint64_t memory = 0, memory_size = 0;
  uint64_t table = 0, table_bytes = 0;  // the function table's elements
  uint64_t stack_base = 0, stack_top = 0;
  uint64_t guard = 0;  // the stack-protector guard value
};

// Word counts of a capture's classification.
struct StackCensus {
  uint64_t length = 0, image = 0, memory = 0, table = 0, stack = 0, foreign = 0;
};

// Appends the section's payload for `context`, whose live stack ends at `here.stack_top`; returns
// the census of its words. The stack's bytes are read in place.
StackCensus CaptureStack(const FiberContext& context, const Regions& here, std::vector<uint8_t>& payload);
// The census line, and with `verbose` the foreign words and the frame chain.
void ReportStack(const FiberContext& context, const Regions& here, const StackCensus& census, bool verbose);

// A checked, relocated stack ready to be put in place.
struct StackPlan {
  FiberContext context{};
  std::vector<uint8_t> bytes;
  uint64_t moved_memory = 0, moved_table = 0, moved_stack = 0;
};

// Checks `blob` against the saved head's regions and this process's (`stack_size` its stack's size)
// and relocates a copy; nothing of the process changes. False with the text after "stack: ".
// Puts a planned stack's bytes at the top of the fiber's stack. The fiber's frames carry the
// poisoned red zones of AddressSanitizer builds: the range is unpoisoned first, as the frames it
// receives are not the ones the shadow describes.
void PlaceStack(uint64_t stack_top, const std::vector<uint8_t>& bytes);

bool PlanStack(const orvo::savestate::Blob& blob, const Regions& saved, const Regions& here,
               uint64_t stack_size, StackPlan* plan, std::string& error);

// One word relocated by the rules (guard, memory, table, stack, in that order); `moved` counts the
// rule that applied when its region moved (0 memory, 1 table, 2 stack).
uint64_t RelocateWord(uint64_t word, const Regions& saved, const Regions& here, uint64_t moved[3]);

// The stack-protector guard value of this process.
uint64_t StackGuard();

}  // namespace qr::savestate_runner
