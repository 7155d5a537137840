// A fresh guest memory for each test of the diagnostics with a GuestWorld over it, and the text a
// call printed on standard error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/game/kit/guest_world.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr::diagtest {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    world_ = std::make_unique<testkit::GuestWorld>(*memory_);
  }
  testkit::GuestWorld& w() { return *world_; }
  testkit::GuestImage& image() { return world_->image(); }
  // Everything `call` prints on standard error.
  static std::string Printed(const std::function<void()>& call) {
    ::testing::internal::CaptureStderr();
    call();
    return ::testing::internal::GetCapturedStderr();
  }

  MainMemory* memory_ = nullptr;
  std::unique_ptr<testkit::GuestWorld> world_;
};

}  // namespace qr::diagtest
