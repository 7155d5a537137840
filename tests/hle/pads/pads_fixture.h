#pragma once
// The pads service's tests and the host input's: a deterministic clock, the locator made afresh,
// no input installed, and one guest memory bound for the test.

#include <gtest/gtest.h>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"

namespace qr::padstest {

inline constexpr uint32_t kBuffer = 0x100000;
inline constexpr uint32_t kReport = 0x200000;

// One memory for every test of the process, so that no test leaves guest memory dangling.
inline MainMemory& Memory() {
  static MainMemory* memory = new MainMemory();
  return *memory;
}

class PadsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    input::testing::Reset();
    savestate::testing::Reset();
    Services::ResetForTest();
    settings_.deterministic = true;
    SetSettings(settings_);
    Memory().Clear();
    BindMainMemory(Env(), Memory());
  }
  void TearDown() override {
    input::testing::Reset();
    Services::ResetForTest();
    savestate::testing::Reset();
    Env() = GameModuleEnv{};
    SetSettings(Settings());
  }
  uint8_t* At(uint32_t address) { return Memory().Pointer(address, 1); }
  // One frame boundary of the locator's clock, its lines swallowed.
  void Boundary() {
    testing::internal::CaptureStderr();
    Services::Get().clock().Boundary();
    testing::internal::GetCapturedStderr();
  }
  Settings settings_;
};

}  // namespace qr::padstest
