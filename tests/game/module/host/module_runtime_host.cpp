// Host side of the module runtime's tests: imports that reach the runtime, and checks after runs.
#include <gtest/gtest.h>

#include <cstring>

#include "game/guest_map.h"
#include "hle/module/game_fiber.h"
#include "hle/module/run.h"
#include "tests/game/kit/module_test.h"

extern "C" {
uint32_t Z_envZ_qrtest_depth(struct Z_env_instance_t*) { return qr_run_call_depth(); }
void Z_envZ_qrtest_request_exit(struct Z_env_instance_t*, uint32_t status) { qr::RequestExit(int32_t(status)); }
void Z_envZ_qrtest_yield(struct Z_env_instance_t*, uint32_t reason, uint32_t boundary) {
  qr::game::Yield(qr::game::Reason(reason), 0, boundary);
}
}

// After a trap the current call depth is back at the depth the run was entered with.
QR_MODULE_CHECK("Depth.TheFiveHundredAndFirstNestedCallTraps") {
  EXPECT_EQ(qr_run_call_depth(), 0u);
  EXPECT_FALSE(qr::run::LandingArmed());
}

QR_MODULE_SETUP("GuestMap.AccessorsReadWhatTheHostWrote") {
  run.image.U32(qr::guest::kFrameCounter, 1234).U32(qr::guest::kGameContext, 0x00400000);
}

QR_MODULE_SETUP("GuestMap.WritesLandAtTheFixedAddress") { run.image.U32(qr::guest::kFrameCounter, 9); }

QR_MODULE_CHECK("GuestMap.WritesLandAtTheFixedAddress") {
  EXPECT_EQ(run.image.ReadU32(qr::guest::kChunkLoadingManager), 0x00500010u);
  EXPECT_EQ(run.image.ReadU32(qr::guest::kFrameCounter), 10u);
}

QR_MODULE_SETUP("GuestImage") {
  run.image.ClassTable(0x002E0000, {{0, 0, 17}, {-8, 0, 18}}).F32(0x002E0100, 0.5f);
}

// The host sees the calls the module made, with their arguments widened.
QR_MODULE_CHECK("Fakes.ImportsAreRecordedAndReturnWhatTheTestSet") {
  const qr::testkit::FakeCall* second = run.fakes.Find("kit_probe", 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->args, (std::vector<uint64_t>{7, 0xC0000000u, 3}));
}

QR_MODULE_CHECK("Exit.RequestExitStopsTheRunWithItsStatus") { EXPECT_EQ(qr::ExitStatus(), 3); }
