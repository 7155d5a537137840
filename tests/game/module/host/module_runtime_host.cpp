// Host side of the module runtime's tests: imports that reach the runtime, and checks after runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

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
// A test-only import answered by the kit's fakes.
uint32_t Z_envZ_kit_probe(struct Z_env_instance_t*, uint32_t a, float b, uint64_t c) {
  return qr::testkit::FakeImport<uint32_t>("kit_probe", a, b, c);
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

// The kit's own rules, on the host.
TEST(KitFakes, AFakeAnswerForABuiltImportWithoutFakingItIsAFault) {
  qr::testkit::Fakes& fakes = qr::testkit::Fakes::Get();
  fakes.Reset();
  EXPECT_NONFATAL_FAILURE(fakes.SetReturn("orve_time_ticks", 1), "fake it first");
  EXPECT_NONFATAL_FAILURE(fakes.Queue("orve_vu0_transform_point", {1}), "fake it first");
  fakes.Fake("orve_time_ticks");
  fakes.SetReturn("orve_time_ticks", 1);
  EXPECT_NONFATAL_FAILURE(fakes.SetReturn("orve_graphics_begin_shadows", 1), "fake it first");
  EXPECT_TRUE(qr::testkit::HasHostFunction("orve_stream_read"));
  EXPECT_TRUE(qr::testkit::HasHostFunction("orve_graphics_begin_shadows"));
  fakes.Reset();
}

extern "C" void Z_envZ_qrtest_check_failed(struct Z_env_instance_t*, uint32_t, uint32_t, uint32_t, uint64_t,
                                           uint64_t);
TEST(KitChecks, AFailedFloatCheckPrintsBothValuesWithTheirBits) {
  EXPECT_NONFATAL_FAILURE(Z_envZ_qrtest_check_failed(nullptr, 0, 7, 2, 0x3FC00000u, 0x40000000u),
                          "left:  1.5 (bits 0x3FC00000)\n  right: 2 (bits 0x40000000)");
}

// Module functions find their instance in the call context's high bits (module_abi.h): an instance
// that does not fit the executable's own storage (a second live one) must be aligned as well.
TEST(Instances, ASecondLiveInstanceIsAlignedForTheCallContext) {
  MainMemory memory;
  qr::Env() = GameModuleEnv{};
  qr::BindMainMemory(qr::Env(), memory);
  GameModule first, second;
  qr::InstantiateModule(qr_game_module, qr::Env(), first);
  qr::InstantiateModule(qr_game_module, qr::Env(), second);
  EXPECT_NE(second.instance, first.instance);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first.instance) % QR_INSTANCE_ALIGN, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second.instance) % QR_INSTANCE_ALIGN, 0u);
  EXPECT_EQ(qr_game_module.test_count(second.instance), qr_game_module.test_count(first.instance));
  qr::FreeModule(second);
  qr::FreeModule(first);
  qr::Env() = GameModuleEnv{};
  qr_diag_env = nullptr;
}

// Indirect calls take their fast path from the function table as constant data, written by
// post-processing from the module's element segments: element for element it must be what
// instantiation puts in the instance's table, and one type index one registered type.
TEST(Instances, TheConstantTableIsTheTableInstantiationFills) {
  MainMemory memory;
  qr::Env() = GameModuleEnv{};
  qr::BindMainMemory(qr::Env(), memory);
  GameModule module;
  qr::InstantiateModule(qr_game_module, qr::Env(), module);
  const wasm_rt_funcref_table_t* table = module.table();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(qr_game_module.constant_table_size, table->size);
  std::map<uint32_t, uint32_t> ids;  // constant type -> the instance's type id
  uint32_t filled = 0;
  for (uint32_t i = 0; i < table->size; ++i) {
    const uint32_t type = qr_game_module.constant_table_types[i];
    const wasm_rt_function_ptr_t func = qr_game_module.constant_table_funcs[i];
    const wasm_rt_funcref_t& element = table->data[i];
    EXPECT_EQ(reinterpret_cast<void*>(func), reinterpret_cast<void*>(element.func))
        << "element " << i;
    if (type == 0) continue;
    ++filled;
    const auto [at, fresh] = ids.emplace(type, element.func_type);
    if (!fresh) EXPECT_EQ(at->second, element.func_type) << "element " << i;
  }
  EXPECT_GT(filled, 10u);
  EXPECT_GE(ids.size(), 2u);
  qr::FreeModule(module);
  qr::Env() = GameModuleEnv{};
  qr_diag_env = nullptr;
}

// Module code addresses its memory at a constant: the first memory takes that address, and a
// module over any other memory is refused with its line.
TEST(InstancesDeathTest, AModuleOverAMemoryAwayFromTheConstantBaseIsRefused) {
  MainMemory first, second;
  EXPECT_TRUE(first.at_module_base());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first.begin()), uintptr_t(QR_GUEST_BASE));
  EXPECT_FALSE(second.at_module_base());
  EXPECT_DEATH(
      {
        qr::Env() = GameModuleEnv{};
        qr::BindMainMemory(qr::Env(), second);
        GameModule module;
        qr::InstantiateModule(qr_game_module, qr::Env(), module);
      },
      "the game module needs its guest memory at 0x60000000");
  qr::Env() = GameModuleEnv{};
}

// The stack overflow runs the data stack down to guest 0 and past it.
QR_MODULE_SETUP("Depth.DataStackOverflowTrapsOutOfBounds") { run.writes_low_page = true; }

// The low-page guard sees every write through address 0, whatever it writes: the tests of
// low_page_test.cpp mean to make them, and here each is found where it was made.
QR_MODULE_SETUP("LowPage") { run.writes_low_page = true; }
QR_MODULE_CHECK("LowPage") {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const struct {
    const char* test;
    int changed_at;
  } cases[] = {
      {"AClearThroughZero", 0},
      {"AFillThroughZero", 0},
      {"AWordWrittenAtAnOffset", 100},
      {"ReadsOnly", -1},
  };
  bool known = false;
  for (const auto& c : cases) {
    if (name != c.test) continue;
    known = true;
    EXPECT_EQ(run.low_page_changed_at, c.changed_at) << c.test;
  }
  EXPECT_TRUE(known) << name << " has no expected finding";
}
