#pragma once
// BootEnv: the boot parameters of the guest executable (its argument strings, the argument-block
// address, the guest's program-break word, a cap on the heap end, the default heap base) and how
// the argument block, the main thread's stack and the heap lie in guest memory.
//
// Threading: configured before guest code runs, then only read; no lock.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvo::ee {

struct BootParams {
  std::vector<std::string> args;
  uint32_t argv_base = 0;           // where PreSeed writes the argument block; 0 for none
  uint32_t break_word_address = 0;  // the word holding the guest's program break; 0 for none
  uint32_t heap_limit_cap = 0;      // an upper bound for the heap end; 0 for none
  uint32_t default_heap_base = 0;   // the heap base when the guest asks for the default
};

// The argument block as a list of writes.
struct ArgvLayout {
  int32_t argc = 0;
  std::vector<std::pair<uint32_t, uint32_t>> words;  // (guest address, value)
  std::vector<std::pair<uint32_t, uint8_t>> bytes;   // (guest address, byte)
};

class BootEnv : public BootParams {
 public:
  static constexpr uint32_t kMaxArgs = 6;
  static constexpr uint32_t kStringsOffset = 32;  // the strings start 32 bytes after the base
  static constexpr uint32_t kRamEnd = 0x2000000;

  static BootEnv& Instance();  // never destroyed; empty until Configure

  void Configure(const BootParams& params);
  // At B: argc (at most 6), the string addresses, a 0 word; the strings from B + 32, each with its
  // terminating zero, packed.
  static ArgvLayout BuildLayout(std::vector<std::string> strings, uint32_t base);
  // The instance's block at `base` through the guest byte and word access (bytes first).
  void WriteArgv(uint32_t base);
  void PreSeed();  // WriteArgv(argv_base) when argv_base is not 0

  // A stack of 0xFFFFFFFF means "at the top of RAM".
  static uint32_t MainThreadStackBase(uint32_t stack, int32_t size);
  static uint32_t MainThreadSp(uint32_t stack, int32_t size);  // rounded down to 16
  // The heap end for a base and size (-1: up to the stack pointer), within RAM and the cap.
  uint32_t HeapLimit(uint32_t base, int32_t size, uint32_t sp) const;

 private:
  BootEnv() = default;
};

}  // namespace orvo::ee
