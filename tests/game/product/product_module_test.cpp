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
#include "hle/gfx/frame_front.h"
#include "hle/module/func_types.h"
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
    // The game's frames may have started the drawing thread: it stops while the test's memory
    // and the drawing libraries are whole.
    qr::gfx::StopRendering();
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

// The game's own entry boots the game and runs its frames on the game fiber until the game itself
// ends the run: the context and the controller made, the flow started and in Starting, where a
// data image that names no start-up picture ends the run with its line and status 7, as a disc
// without the picture does (a bank whose picture is unnamed fails as a missing file).
TEST_F(ProductModule, EntryRunsTheGamesFramesOnTheGameFiber) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, false, &error)) << error;
  qr::InstallClassTables(module_);
  qr::Clock& clock = qr::Services::Get().clock();
  uint64_t last_boundary = 0;
  const int32_t hook = clock.AddBoundaryHook("test frames", [&last_boundary](uint64_t boundary) {
    last_boundary = boundary;
  });
  const uint32_t reason = qr::game::Resume();
  clock.RemoveBoundaryHook(hook);
  EXPECT_EQ(reason, qr::game::kStop);
  EXPECT_EQ(qr::game::Get().value, 7);
  EXPECT_GT(last_boundary, 1u);
  const auto word = [](uint32_t address) { return orvo::bytes::Load32(qr::GuestRange(address, 4)); };
  EXPECT_NE(word(qr::guest::kMainGameContext), 0u);
  const uint32_t controller = word(qr::guest::kGameContext);
  ASSERT_NE(controller, 0u);
  EXPECT_EQ(word(qr::guest::kGameController), controller);
  EXPECT_EQ(word(qr::guest::kGameState), 3u);
}

// A run stopped from inside a boundary hook (as the host's stop does) leaves the game fiber there,
// before the flow's own end: the game stack it abandons holds nothing that outlives it.
TEST_F(ProductModule, EntryStopsFromInsideABoundaryHook) {
  std::string error;
  ASSERT_TRUE(qr::game::Prepare(&module_, false, &error)) << error;
  qr::InstallClassTables(module_);
  qr::Clock& clock = qr::Services::Get().clock();
  // The clock counts on from the tests before: the stop is the third boundary after the first.
  uint64_t first = 0, stopped_at = 0;
  const int32_t hook = clock.AddBoundaryHook("test stop", [&first, &stopped_at](uint64_t boundary) {
    if (first == 0) first = boundary;
    if (boundary < first + 3 || stopped_at != 0) return;
    stopped_at = boundary;
    qr::RequestExit(0);
  });
  const uint32_t reason = qr::game::Resume();
  clock.RemoveBoundaryHook(hook);
  EXPECT_EQ(reason, qr::game::kStop);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(stopped_at, first + 3);
  EXPECT_EQ(qr::game::Get().value, 0);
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

// A registration's signature (game/platform/ports.h: the top byte of its address word, the result
// and the argument count; its signature word, two bits per argument) in the form the runtime names
// table types: "(i32, f32) -> i32".
std::string TableTypeName(uint32_t head, uint32_t arguments) {
  static const char* const kResults[] = {"nil", "i32", "i64", "f32", "f64", "bad result", "bad result", "bad result"};
  static const char* const kArguments[] = {"i32", "i64", "f32", "f64"};
  const uint32_t count = head >> 3;
  if (count > 16) return "bad argument count";
  std::string name = "(";
  for (uint32_t i = 0; i < count; ++i) name += std::string(i > 0 ? ", " : "") + kArguments[(arguments >> (2 * i)) & 3u];
  return name + ") -> " + kResults[head & 7u];
}

struct Registration {
  uint32_t address, index;
  uint32_t record_address, record_index, head, arguments;  // the registration's own record
  std::string Signature() const { return TableTypeName(head, arguments); }
};

// Every registration of the module's retail function list: the pair the host reads and the
// registration's own record (its port's index and its signature).
std::vector<Registration> Registrations(GameModule& module) {
  uint32_t list = 0, count_at = 0, records = 0;
  EXPECT_TRUE(module.Global("qr_retail_functions", &list));
  EXPECT_TRUE(module.Global("qr_retail_function_count", &count_at));
  EXPECT_TRUE(module.Global("qr_retail_ports", &records));
  const uint32_t count = orvo::bytes::Load32(qr::GuestRange(count_at, 4));
  const uint8_t* pairs = qr::GuestRange(list, 8ull * count);
  const uint8_t* pointers = qr::GuestRange(records, 4ull * count);
  std::vector<Registration> out;
  if (pairs == nullptr || pointers == nullptr) return out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = qr::GuestRange(orvo::bytes::Load32(pointers + 4 * i), 12);
    if (record == nullptr) return {};
    const uint32_t word = orvo::bytes::Load32(record);
    out.push_back({orvo::bytes::Load32(pairs + 8 * i), orvo::bytes::Load32(pairs + 8 * i + 4), word & 0xFFFFFFu,
                   orvo::bytes::Load32(record + 4), word >> 24, orvo::bytes::Load32(record + 8)});
  }
  return out;
}

// Every registered retail address reaches its port through the table: the entry at its index is
// a function of the signature its registration gives, so a call through the address the game's
// data holds meets the port it was registered with (an index outside the table, an empty entry or
// another signature would stop the run, or go through an adapter).
TEST_F(ProductModule, EveryRegistrationIsItsTableEntry) {
  const std::vector<Registration> all = Registrations(module_);
  ASSERT_GT(all.size(), 3000u);
  const wasm_rt_funcref_table_t* table = module_.table();
  uint32_t previous = 0, wrong = 0;
  for (const Registration& r : all) {
    SCOPED_TRACE(testing::Message() << "retail 0x" << std::hex << r.address << std::dec << ", index " << r.index
                                    << ", registered as " << r.Signature());
    EXPECT_GE(r.address, 0x100000u);  // retail code addresses, in address order, each once
    EXPECT_LT(r.address, 0x2D9D90u);
    EXPECT_GT(r.address, previous);
    previous = r.address;
    EXPECT_EQ(r.record_address, r.address);  // the list holds the registration's own port
    EXPECT_EQ(r.record_index, r.index);
    if (r.index == 0 || r.index >= table->size || table->data[r.index].func == nullptr) {
      ADD_FAILURE() << "the registration's index is no entry of the table";
      ++wrong;
      continue;
    }
    const std::string held = qr::FuncTypeName(table->data[r.index].func_type);
    if (held != r.Signature()) {
      ADD_FAILURE() << "the table's entry is " << held << ", the registration gives " << r.Signature();
      ++wrong;
    }
    if (wrong > 20) break;  // the first ones name the fault
  }
}

// Known registrations and the signatures their ports have (pinned by hand from their parameter
// lists, not from the registration's own reading of them).
TEST_F(ProductModule, RegistrationsGiveTheirPortsSignatures) {
  const std::vector<Registration> all = Registrations(module_);
  struct Known {
    uint32_t address;
    uint32_t head, arguments;  // result | count << 3; two bits per argument
    const char* table_type;
  };
  const Known known[] = {
      {0x0017CA20, 0x00, 0x00, "() -> nil"},               // AbstractMethodCallException
      {0x00189440, 0x1B, 0x20, "(i32, i32, f32) -> f32"},  // PathPointAt(path, out, distance)
      {0x00197DA8, 0x09, 0x00, "(i32) -> i32"},            // GetContextClock(context)
      {0x0015E890, 0x10, 0x00, "(i32, i32) -> nil"},       // SetFollowCameraSmoothed
      {0x00290D38, 0x13, 0x08, "(i32, f32) -> f32"},       // the ellipsoid pair's F(lambda)
      {0x00297F38, 0x19, 0x00, "(i32, i32, i32) -> i32"},  // CopyJointTransform -> bool
  };
  for (const Known& k : known) {
    SCOPED_TRACE(testing::Message() << "retail 0x" << std::hex << k.address);
    const Registration* found = nullptr;
    for (const Registration& r : all) found = r.address == k.address ? &r : found;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->head, k.head);
    EXPECT_EQ(found->arguments, k.arguments);
    EXPECT_EQ(found->Signature(), k.table_type);
    EXPECT_EQ(qr::FuncTypeName(module_.table()->data[found->index].func_type), k.table_type);
  }
}

}  // namespace
