// The product module (game/) as the pipeline builds it: memory binding, the layout exports and the
// entry on the game fiber.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"

namespace {

class ProductModule : public testing::Test {
 protected:
  void SetUp() override {
    qr::Env() = GameModuleEnv{};
    qr::BindMainMemory(qr::Env(), *memory_);
    qr::InstantiateModule(qr_game_module, qr::Env(), module_);
  }
  void TearDown() override {
    qr::FreeModule(module_);
    qr::Env() = GameModuleEnv{};
    qr_diag_env = nullptr;
    qr::game::ResetForTesting();
  }
  uint32_t Global(const char* name) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_TRUE(module_.Global(name, &v)) << name;
    return v;
  }
  std::unique_ptr<MainMemory> memory_ = std::make_unique<MainMemory>();
  GameModule module_;
};

TEST_F(ProductModule, InstantiationBindsTheEnvironment) {
  EXPECT_EQ(qr::Env().instance, &module_);
  EXPECT_EQ(qr_diag_env, &qr::Env());
  EXPECT_EQ(module_.env, &qr::Env());
  ASSERT_NE(module_.table(), nullptr);
  EXPECT_GE(module_.table()->size, 1u);
  EXPECT_EQ(module_.table()->data[0].func, nullptr);  // element 0 stays empty
}

TEST_F(ProductModule, LayoutExports) {
  EXPECT_EQ(Global("__stack_pointer"), qr::guest::kStackPointerStart);
  EXPECT_EQ(Global("__heap_base"), 0x3DB200u);
  EXPECT_EQ(Global("__data_end"), 0x3DB200u);
  EXPECT_EQ(Global("qr_retail_image"), 0x2D9D90u);
  const uint32_t start = Global("qr_module_data_start");
  const uint32_t end = Global("qr_module_data_end");
  EXPECT_LE(start, end);
  EXPECT_GE(start, qr::guest::kModuleStatics);
  EXPECT_LE(end, qr::guest::kModuleStatics + qr::guest::kModuleStaticsSize);
  uint32_t unused;
  EXPECT_FALSE(module_.Global("no_such_global", &unused));
}

// The stand-ins of services whose subsystem is not built yet; each issue that builds one deletes its
// stand-ins and its names here.
TEST_F(ProductModule, StandInsOfUnbuiltServicesLeft) {
  const uint32_t count =
      orvo::bytes::Load32(qr::GuestRange(Global("qr_pending_stand_in_count"), 4));
  const uint8_t* names = qr::GuestRange(Global("qr_pending_stand_ins"), 4 * count);
  ASSERT_NE(names, nullptr);
  std::vector<std::string> left;
  for (uint32_t i = 0; i < count; ++i)
    left.push_back(qr::GuestString(orvo::bytes::Load32(names + 4 * i), 128));
  EXPECT_EQ(left, (std::vector<std::string>{"ClearPrototypeCurrentTarget",
                                            "FUN_00140908", "FUN_001968c0_n32", "FUN_00196958_n32",
                                            "FUN_0022e2d0", "PrototypeCurrentTarget",
                                            "PrototypeMayAct", "PrototypeRemovalHook",
                                            "PrototypeResetAnswer", "PrototypeRestartContext",
                                            "PrototypeStartMotion", "StopTrail", "UpdateTrail"}));
}

// Start-up's installer writes the module's ports into the class tables it declares.
TEST_F(ProductModule, ClassTablesAreInstalled) {
  const uint32_t slot = qr::guest::kGameNodeMethods + 64 + 4;  // Update
  EXPECT_EQ(orvo::bytes::Load32(qr::GuestRange(slot, 4)), 0u);
  qr::InstallClassTables(module_);
  EXPECT_NE(orvo::bytes::Load32(qr::GuestRange(slot, 4)), 0u);
}

// The game's own entry boots the game and runs its frames until the run is stopped (here by a
// boundary hook, as the host's stop does): the context and the controller made, the flow started.
TEST_F(ProductModule, EntryRunsTheGamesFramesOnTheGameFiber) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, false, &error)) << error;
  qr::InstallClassTables(module_);
  qr::Clock& clock = qr::Services::Get().clock();
  uint64_t stopped_at = 0;
  const int32_t hook = clock.AddBoundaryHook("test stop", [&stopped_at](uint64_t boundary) {
    if (boundary < 80 || stopped_at != 0) return;
    stopped_at = boundary;
    qr::RequestExit(0);
  });
  const uint32_t reason = qr::game::Resume();
  clock.RemoveBoundaryHook(hook);
  EXPECT_EQ(reason, qr::game::kStop);
  EXPECT_EQ(stopped_at, 80u);
  const auto word = [](uint32_t address) { return orvo::bytes::Load32(qr::GuestRange(address, 4)); };
  EXPECT_NE(word(qr::guest::kMainGameContext), 0u);
  const uint32_t controller = word(qr::guest::kGameContext);
  ASSERT_NE(controller, 0u);
  EXPECT_EQ(word(qr::guest::kGameController), controller);
  // Leaving WaitingForLoader for Starting paused the game; the flow waits there.
  EXPECT_EQ(word(qr::guest::kGameState), 3u);
  EXPECT_EQ((word(controller + 12) >> 12) & 0x3Fu, 1u);
}

// Without the class tables the start-up's first class-table call (the renderer controller's) has
// no method: the run stops with a trap.
TEST_F(ProductModule, EntryStopsAtAnEmptyClassTableSlot) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, false, &error)) << error;
  EXPECT_EQ(qr::game::Resume(), qr::game::kTrap);
}

TEST_F(ProductModule, TestTrapOptionTrapsBeforeTheEntry) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, true, &error)) << error;
  EXPECT_EQ(qr::game::Resume(), qr::game::kTrap);
  EXPECT_EQ(qr::game::Get().value, 1);
}

}  // namespace
