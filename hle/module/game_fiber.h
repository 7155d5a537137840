// The game fiber: the module's entry runs as one long call on a 32 MiB stack of its own, on the main
// thread. The host resumes it; it comes back only through a yield that carries a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hle/module/fiber.h"

struct GameModule;

namespace qr::game {

enum Reason : uint32_t {
  kNone = 0,
  kSaveState = 1,
  kStop = 2,
  kTrap = 3,
  kEntryReturned = 4,
  kLoadState = 5,
  kHeldInEntry = 6,
};

inline constexpr uintptr_t kStackAddress = 0x310000000000;
inline constexpr size_t kStackSize = 33554432;

struct GameFiber {
  FiberContext host;  // where the host is suspended while the game runs
  FiberContext game;  // where the game is suspended while the host runs
  void* stack_base = nullptr;
  uint64_t stack_size = 0;
  bool at_wanted_address = false;  // the stack landed at kStackAddress
  bool started = false;
  bool in_game = false;
  uint32_t reason = kNone;
  int32_t value = 0;
  uint64_t boundary = 0;
  GameModule* instance = nullptr;
  bool test_trap = false;
};

GameFiber& Get();

// Maps the stack on first use ("cannot map the game stack" on failure: start-up's exit code 5) and
// prepares the game context to run the instance's entry.
bool Prepare(GameModule* instance, bool test_trap, std::string* error);
// Host side: runs the fiber until it yields; returns the reason.
uint32_t Resume();
// Game side: reports (reason, value, boundary) to the host; returns when the host resumes.
void Yield(Reason reason, int value, uint64_t boundary);
// Leaves the fiber with reason stop and `status` when called on it; does nothing on the host side.
void ExitFromGame(int status);
// Host side, before the first Resume: starts the fiber only as far as the hold hook inside the armed
// landing. True when it is held there.
bool HoldForLoad();

// Forgets that the fiber ran (keeps the mapped stack) and resets the run state, so that a test
// runner can run entry after entry in one process.
void ResetForTesting();

}  // namespace qr::game
