/*
 * Turns a suspended fiber's registers and live stack into a payload, and a payload back into a
 * stack that fits this process. CaptureStack copies the bytes and sorts their words by the region
 * they fall in, which ReportStack prints. On a load PlanStack parses and relocates a private copy,
 * and PlaceStack writes it to the real stack as a separate step, so a refused blob has touched
 * nothing. Relocation goes by value alone: each 8-byte word is tested against the saved regions,
 * with no knowledge of what it is used for. The fiber must stay suspended while its stack is read
 * or written.
 */
#include "hle/savestate/stack_section.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "engine/base/notice.h"
#include "engine/base/bytes.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QR_NO_ASAN __attribute__((no_sanitize_address))
#else
#define QR_NO_ASAN
#endif

namespace qr::savestate_runner {
namespace {

using orvo::bytes::Load64;

constexpr uint32_t kVersion = 1;
constexpr size_t kContextBytes = sizeof(FiberContext);
constexpr size_t kFrameWord = 6;  // the frame pointer's word in a FiberContext

// The range is half open, and subtracting after the first test avoids an overflow of start +
// length. With start 0x1000 and length 0x10, 0x100f is inside and 0x1010 is not; a length of 0
// matches nothing.
bool In(uint64_t word, uint64_t start, uint64_t length) { return word >= start && word - start < length; }


// dladdr knows only symbols in the dynamic symbol table, so a function that is not exported can
// show as "?" or under a neighbour's name.
const char* SymbolOf(uint64_t address) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname != nullptr) return info.dli_sname;
  return "?";
}

// The fiber's live stack copied out as it lies, its frames' red zones included: AddressSanitizer
// builds poison those, so neither this copy nor the census over it may be instrumented.
QR_NO_ASAN void CopyStackOut(const uint8_t* from, size_t length, uint8_t* to) {
  const volatile uint8_t* source = from;  // a loop the compiler cannot turn into memcpy
  for (size_t i = 0; i < length; ++i) to[i] = source[i];
}

// Joins single bytes from the highest down, giving the little-endian word at any alignment. It
// does so without a helper because the attribute covers only this function's own code.
QR_NO_ASAN uint64_t StackWord(uint64_t address) {
  const volatile uint8_t* p = reinterpret_cast<const volatile uint8_t*>(uintptr_t(address));
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | p[i];
  return word;
}

}  // namespace

void PlaceStack(uint64_t stack_top, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  // The bytes are aligned to the top, not the base: 0x200 bytes start at stack_top - 0x200, which
  // is where the relocated stack pointer must point.
  uint8_t* to = reinterpret_cast<uint8_t*>(uintptr_t(stack_top - bytes.size()));
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(to, bytes.size());
#endif
  std::memcpy(to, bytes.data(), bytes.size());
}

uint64_t StackGuard() {
#if defined(__x86_64__)
  uint64_t value;
  // On x86-64 Linux the C library keeps the running thread's guard at this offset from fs.
  asm volatile("movq %%fs:0x28, %0" : "=r"(value));
  return value;
#else
  return 0;
#endif
}

StackCensus CaptureStack(const FiberContext& context, const Regions& here, std::vector<uint8_t>& payload) {
  orvo::savestate::PutU32(payload, kVersion);
  orvo::savestate::PutBytes(payload, &context, kContextBytes);
  const uint64_t sp = context.words[0];
  // A context outside the stack (never prepared) carries no stack bytes.
  const uint64_t length = sp >= here.stack_base && sp <= here.stack_top ? here.stack_top - sp : 0;
  orvo::savestate::PutU64(payload, sp);
  orvo::savestate::PutU64(payload, length);
  // An offset and not a pointer, because the resize below may move the payload's storage.
  const size_t at = payload.size();
  payload.resize(at + size_t(length));
  if (length > 0) {
    CopyStackOut(reinterpret_cast<const uint8_t*>(uintptr_t(sp)), size_t(length),
                 payload.data() + at);
  }
  const uint8_t* bytes = payload.data() + at;
  StackCensus census;
  census.length = length;
  for (uint64_t at = 0; at + 8 <= length; at += 8) {
    const uint64_t word = Load64(bytes + at);
    // The first region that matches takes the word, so it is counted once. What is left counts as
    // foreign only from 4 GiB up to 128 TiB, where user-space pointers usually lie: 0x7f0000001000
    // counts, 0x1234 does not.
    if (In(word, here.image_start, here.image_size)) ++census.image;
    else if (In(word, here.memory, here.memory_size)) ++census.memory;
    else if (In(word, here.table, here.table_bytes)) ++census.table;
    else if (In(word, here.stack_base, here.stack_top - here.stack_base)) ++census.stack;
    else if (word >= (uint64_t(1) << 32) && word < (uint64_t(1) << 47) && word != here.guard) ++census.foreign;
  }
  return census;
}

void ReportStack(const FiberContext& context, const Regions& here, const StackCensus& c, bool verbose) {
  orvo::notice::Textf("[quillrun] savestate: stack %llu bytes (%llu words: %llu image, %llu memory, %llu table, "
               "%llu stack, %llu foreign-looking)\n",
               (unsigned long long)c.length, (unsigned long long)(c.length / 8), (unsigned long long)c.image,
               (unsigned long long)c.memory, (unsigned long long)c.table, (unsigned long long)c.stack,
               (unsigned long long)c.foreign);
  if (!verbose || c.length == 0) return;
  const uint64_t sp = context.words[0];
  const uint64_t top = here.stack_top;
  // Walks the live stack again with the census's own tests, so the fiber must not have run since
  // the capture. At most 16 words are printed.
  int shown = 0;
  for (uint64_t at = sp; at + 8 <= top && shown < 16; at += 8) {
    const uint64_t word = StackWord(at);
    if (In(word, here.image_start, here.image_size) || In(word, here.memory, here.memory_size) ||
        In(word, here.table, here.table_bytes) || In(word, here.stack_base, top - here.stack_base))
      continue;
    if (word < (uint64_t(1) << 32) || word >= (uint64_t(1) << 47) || word == here.guard) continue;
    orvo::notice::Textf("[quillrun] savestate:   foreign word at top-0x%llx: 0x%llx\n",
                 (unsigned long long)(top - at), (unsigned long long)word);
    ++shown;
  }
  uint64_t fp = context.words[kFrameWord];
  // Each frame holds the caller's frame pointer at fp and the return address at fp + 8, hence the
  // 16 bytes that must fit below the top. A register that holds no frame pointer usually fails the
  // range test and ends the walk.
  for (int frames = 0; frames < 64 && fp >= sp && fp + 16 <= top; ++frames) {
    orvo::notice::Textf("[quillrun] savestate:   frame top-0x%llx: %s\n", (unsigned long long)(top - fp),
                 SymbolOf(StackWord(fp + 8)));
    const uint64_t next = StackWord(fp);
    // Callers lie at higher addresses, so a link that does not climb is the chain's end or
    // garbage; stopping here also rules out a loop.
    if (next <= fp || next < sp) break;
    fp = next;
  }
}

uint64_t RelocateWord(uint64_t word, const Regions& saved, const Regions& here, uint64_t moved[3]) {
  // Tested first because the guard is an arbitrary value that could also fall inside a region.
  // Frames saved with the old guard would fail their stack check on return unless they carry this
  // process's value.
  if (saved.guard != 0 && word == saved.guard) return here.guard;
  if (saved.memory != 0 && In(word, saved.memory, here.memory_size)) {
    if (here.memory != saved.memory) ++moved[0];
    // Unsigned arithmetic wraps, so a move to a lower address works too. With memory saved at
    // 0x10000000 and now at 0x30000000, the word 0x10000040 becomes 0x30000040.
    return word + (here.memory - saved.memory);
  }
  if (saved.table != 0 && In(word, saved.table, saved.table_bytes)) {
    if (here.table != saved.table) ++moved[1];
    return word + (here.table - saved.table);
  }
  if (In(word, saved.stack_base, saved.stack_top - saved.stack_base)) {
    if (here.stack_base != saved.stack_base) ++moved[2];
    return word + (here.stack_base - saved.stack_base);
  }
  return word;
}

bool PlanStack(const orvo::savestate::Blob& blob, const Regions& saved, const Regions& here,
               uint64_t stack_size, StackPlan* plan, std::string& error) {
  orvo::savestate::PayloadReader reader(blob);
  uint32_t version = 0;
  FiberContext context{};
  uint64_t sp = 0, length = 0;
  if (!reader.GetU32(version) || version != kVersion || !reader.GetBytes(&context, kContextBytes) ||
      !reader.GetU64(sp) || !reader.GetU64(length)) {
    error = "truncated";
    return false;
  }
  // Both limits are tested before the vector is made, so a damaged length cannot cause a large
  // allocation.
  if (length > stack_size || length > reader.Remaining()) {
    error = "stack bytes out of range";
    return false;
  }
  // Words are shifted by the difference of the bases but the bytes are placed from the top; the
  // two agree only when both stacks have the same size.
  if (saved.stack_top - saved.stack_base != here.stack_top - here.stack_base) {
    error = "stack size differs";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!reader.GetBytes(bytes.data(), bytes.size())) {
    error = "truncated bytes";
    return false;
  }
  uint64_t moved[3] = {0, 0, 0};
  // The registers need the same treatment as the stack: the stack and frame pointers in them must
  // land in this process's stack. The separate `sp` field is only read past.
  for (uint64_t& word : context.words) word = RelocateWord(word, saved, here, moved);
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const uint64_t word = RelocateWord(Load64(bytes.data() + at), saved, here, moved);
    std::memcpy(bytes.data() + at, &word, 8);
  }
  // The plan is filled only after every check has passed, so a failure leaves the caller's plan as
  // it was.
  plan->context = context;
  plan->bytes = std::move(bytes);
  plan->moved_memory = moved[0];
  plan->moved_table = moved[1];
  plan->moved_stack = moved[2];
  return true;
}

}  // namespace qr::savestate_runner
