// Game code built natively (qr_native_game_code in tools/cmake/GameModule.cmake) needs what the
// module runtime gives module code: a guest image where host address = guest address, a stack in
// guest memory (its pointers are 32 bits wide, and host functions reach the locals it passes them)
// and the game thread's rounding toward zero. NativeGame maps the image once per process (host
// addresses 0x1000 to 32 MiB; the first page stays unmapped, as the kernel wants) and runs a native
// entry on it, on the image's data stack below 0x40000, which the native code's own statics leave
// unused. Native code calls each import's host function directly
// (native_game.cpp); while it runs, the bound module memory's base points at the same image, so
// those host functions work on the native side's memory, as the module's calls work on the
// module's.
#pragma once

#include <cstdint>
#include <string>

namespace qr::bench {

class NativeGame {
 public:
  // The process's one image; Ready() is false (and Error() says why) when it could not be mapped.
  static NativeGame& Get();
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Runs `entry` (a native export: extern "C" void qrnat_<name>()) on the low stack, rounding
  // toward zero; a module memory must be bound (qr::BindMainMemory).
  void Run(void (*entry)());
  // Host pointer of guest address `address` in the image.
  const uint8_t* Guest(uint32_t address) const {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  }

 private:
  NativeGame();
  std::string error_;
  uint8_t* stack_top_ = nullptr;
  uint8_t* alias_ = nullptr;  // the whole image, guest address 0 first
};

}  // namespace qr::bench
