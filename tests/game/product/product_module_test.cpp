// The product module (game/) as the pipeline builds it: memory binding, the layout exports and the
// entry on the game fiber.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "game/guest_map.h"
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
  EXPECT_EQ(left, (std::vector<std::string>{"BlendToCamera", "ClearPrototypeCurrentTarget",
                                            "ConstructTrailArguments", "ControlsHandlerConstruct",
                                            "DestroyGun", "DestroyTrailArguments",
                                            "DisablePlayerControl", "EndCutscene", "FUN_001004c8",
                                            "FUN_0013bc60", "FUN_0013f9a0", "FUN_001415c8",
                                            "FUN_0015cd88", "FUN_0015efb8", "FUN_0015f010",
                                            "FUN_001684f0", "FUN_00170bd8", "FUN_00170d30",
                                            "FUN_00179f80", "FUN_001968c0_n32", "FUN_00196958_n32",
                                            "FUN_00199720", "FUN_0022e2d0", "FUN_00295a50",
                                            "FUN_00298bd0", "LetGoOfStanding", "LinkCharacters",
                                            "ParticleMaterialAt", "PrototypeCurrentTarget",
                                            "PrototypeMayAct", "PrototypeRemovalHook",
                                            "PrototypeResetAnswer", "PrototypeRestartContext",
                                            "PrototypeStartMotion", "PushBack", "QuitToTitle",
                                            "RequestGallery", "ResetFall", "SetHudIcon",
                                            "SetHullSurface", "SetPartSquash", "SetPlayerVehicle",
                                            "SetTrailSystem", "ShowCamera", "StartCutscene",
                                            "StopTrail", "SurfacePartInstance",
                                            "SurfacePartSoundId", "SurfacePartSurface",
                                            "UnlinkCharacter", "UpdateTrail",
                                            "WithinTicksOfMark"}));
}

// Start-up's installer writes the module's ports into the class tables it declares.
TEST_F(ProductModule, ClassTablesAreInstalled) {
  const uint32_t slot = qr::guest::kGameNodeMethods + 64 + 4;  // Update
  EXPECT_EQ(orvo::bytes::Load32(qr::GuestRange(slot, 4)), 0u);
  qr::InstallClassTables(module_);
  EXPECT_NE(orvo::bytes::Load32(qr::GuestRange(slot, 4)), 0u);
}

TEST_F(ProductModule, EntryRunsOnTheGameFiber) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, false, &error)) << error;
  // No port of the retail entry yet: the entry returns.
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
}

TEST_F(ProductModule, TestTrapOptionTrapsBeforeTheEntry) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, true, &error)) << error;
  EXPECT_EQ(qr::game::Resume(), qr::game::kTrap);
  EXPECT_EQ(qr::game::Get().value, 1);
}

}  // namespace
