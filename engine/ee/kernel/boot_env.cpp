/*
 * Holds the boot parameters and works out guest addresses for the argument block, main stack and
 * heap. Configure comes before PreSeed, which writes the block only if an address was set. The
 * block is first built as a list of writes, then played through the memory bound to `RecompAbi`;
 * with none bound, nothing is written.
 */
#include "engine/ee/kernel/boot_env.h"

#include "engine/ee/kernel/recomp_abi.h"

namespace orvo::ee {

BootEnv& BootEnv::Instance() {
  static BootEnv* const env = new BootEnv;
  return *env;
}

void BootEnv::Configure(const BootParams& params) {
  if (&params != this) args = params.args;
  argv_base = params.argv_base;
  break_word_address = params.break_word_address;
  heap_limit_cap = params.heap_limit_cap;
  default_heap_base = params.default_heap_base;
}

ArgvLayout BootEnv::BuildLayout(std::vector<std::string> strings, uint32_t base) {
  // Six is the most that fits: the count, six pointers and the closing zero fill the 32 bytes
  // before the strings.
  if (strings.size() > kMaxArgs) strings.resize(kMaxArgs);
  ArgvLayout layout;
  layout.argc = int32_t(strings.size());
  std::vector<uint32_t> starts;
  // For "ab" and "c" at base 0x1000 the strings start at 0x1020 and 0x1023, and the words from
  // 0x1000 are 2, 0x1020, 0x1023, 0.
  uint32_t next = base + kStringsOffset;
  for (const std::string& text : strings) {
    starts.push_back(next);
    for (char c : text) layout.bytes.emplace_back(next++, uint8_t(c));
    layout.bytes.emplace_back(next++, 0);
  }
  layout.words.emplace_back(base, uint32_t(layout.argc));
  for (size_t i = 0; i < starts.size(); ++i) layout.words.emplace_back(base + 4 + 4 * uint32_t(i), starts[i]);
  layout.words.emplace_back(base + 4 + 4 * uint32_t(layout.argc), 0);
  return layout;
}

void BootEnv::WriteArgv(uint32_t base) {
  FastMem* mem = RecompAbi::Memory();
  if (mem == nullptr) return;
  const ArgvLayout layout = BuildLayout(args, base);
  for (const auto& [address, byte] : layout.bytes) mem->Write8(address, byte);
  for (const auto& [address, word] : layout.words) mem->Write32(address, word);
}

void BootEnv::PreSeed() {
  if (argv_base != 0) WriteArgv(argv_base);
}

uint32_t BootEnv::MainThreadStackBase(uint32_t stack, int32_t size) {
  return stack == 0xFFFFFFFFu ? kRamEnd - uint32_t(size) : stack;
}

uint32_t BootEnv::MainThreadSp(uint32_t stack, int32_t size) {
  const uint32_t sp = stack == 0xFFFFFFFFu ? kRamEnd - uint32_t(size) : stack + uint32_t(size);
  return sp & ~15u;
}

uint32_t BootEnv::HeapLimit(uint32_t base, int32_t size, uint32_t sp) const {
  uint32_t limit = 0;
  if (size == -1) {
    // The heap ends at the stack pointer rounded down to 16: 0x1FEFFF8 gives 0x1FEFFF0.
    limit = (sp < kRamEnd ? sp : kRamEnd) & 0x3FFFFF0u;
  } else {
    limit = base + uint32_t(size);
  }
  if (limit > kRamEnd) limit = kRamEnd;
  // Applied last, so the cap can only lower the limit.
  if (heap_limit_cap != 0 && heap_limit_cap < limit) limit = heap_limit_cap;
  return limit;
}

}  // namespace orvo::ee
