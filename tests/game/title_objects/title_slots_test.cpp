// The title's slot tables: installs from code models (parameters, lists, set-up, mode ids), their
// release, mode look-ups, the resource set's registration by kind, the spin-and-bob phase and the
// default pyramid hull.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/resource_hooks.h"
#include "game/objects/pickup_node.h"
#include "game/objects/projectile_node.h"
#include "game/loading/resource_set.h"
#include "game/objects/title_slots.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/code_model_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"

namespace {

constexpr u32 kSetUpTag = 1;
constexpr u32 kCollectTag = 2;
constexpr u32 kOtherTag = 3;

// What the set-up command saw: the slot its node answers, its kind, the parameters as they were.
struct SetUpView {
  u32 runs;
  u32 slot;
  u32 kind;
  PickupParams pickup;
  ProjectileParams projectile;
};
SetUpView g_seen;

// The set-up as the set-pickup and set-projectile commands work: asks the node's slot and writes
// that slot's parameters.
void SeeAndWrite(u32, GameNode* node) {
  ++g_seen.runs;
  g_seen.slot = CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kGetSlot);
  g_seen.kind = CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kGetKind);
  if (g_seen.kind == kPickupKind) {
    PickupParams* p = PickupSlotParams(g_seen.slot);
    g_seen.pickup = *p;
    p->flags = 0x40;
    p->attraction = 2.0f;
  } else {
    ProjectileParams* p = ProjectileSlotParams(g_seen.slot);
    g_seen.projectile = *p;
    p->launch_speed = 30.0f;
  }
}

qt::CodeModelShape Pickup(u32 slot, u16 first_id) {
  qt::CodeModelShape shape;
  shape.kind = kPickupCodeModel;
  shape.slot = slot;
  shape.modes = kPickupModes;
  shape.list_tags[kPickupCollected] = kCollectTag;
  shape.set_up_tag = kSetUpTag;
  for (u32 i = 0; i < kPickupModes; ++i) shape.mode_ids[i] = static_cast<u16>(first_id + i);
  return shape;
}

qt::CodeModelShape Projectile(u32 slot, u16 first_id) {
  qt::CodeModelShape shape;
  shape.kind = kProjectileCodeModel;
  shape.slot = slot;
  shape.modes = kProjectileModes;
  shape.list_tags[kProjectileFlight] = kOtherTag;
  shape.set_up_tag = kSetUpTag;
  for (u32 i = 0; i < kProjectileModes; ++i) shape.mode_ids[i] = static_cast<u16>(first_id + i);
  return shape;
}

void Begin() {
  g_seen = SetUpView{};
  qt::SetCodeCommandEffect(kSetUpTag, &SeeAndWrite);
  InitPickupSpin();
}

}  // namespace

QT_TEST(TitleSlots, PickupInstallGivesDefaultsTheSetUpSeesThroughTheSlot) {
  Begin();
  CodeModel* model = qt::NewCodeModel(Pickup(3, 0x40));
  const u32 lists = model->packs;
  InstallPickupSlot(model);
  QT_ASSERT_EQ(g_seen.runs, 1u);
  QT_EXPECT_EQ(g_seen.slot, 3u);
  QT_EXPECT_EQ(g_seen.kind, kPickupKind);
  QT_EXPECT_BITS(g_seen.pickup.reach, 0x3F800000u);
  QT_EXPECT_BITS(g_seen.pickup.reach_squared, 0x3F800000u);
  QT_EXPECT_BITS(g_seen.pickup.attraction, 0x3F800000u);
  QT_EXPECT_BITS(g_seen.pickup.flight_speed, 0x3F800000u);
  QT_EXPECT_EQ(g_seen.pickup.flags, 0u);
  QT_EXPECT_EQ(g_seen.pickup.word, 0u);
  // What the set-up wrote stays; the slot owns the lists and the set-up now.
  QT_EXPECT_EQ(PickupSlotParams(3)->flags, 0x40u);
  QT_EXPECT_EQ(qr::guest::PickupSlotModeLists()[3], lists);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[3], 1u);
  QT_EXPECT_EQ(qr::guest::PickupModeIds(), model->words);
  QT_EXPECT_EQ(model->packs, 0u);
  QT_EXPECT_EQ(model->commands, 0u);
  // The temporary node took a phase offset.
  QT_EXPECT_EQ(qr::guest::PickupPhaseOffset(), 8);
}

QT_TEST(TitleSlots, ProjectileInstallGivesItsDefaults) {
  Begin();
  InstallProjectileSlot(qt::NewCodeModel(Projectile(8, 0x60)));
  QT_ASSERT_EQ(g_seen.runs, 1u);
  QT_EXPECT_EQ(g_seen.slot, 8u);
  QT_EXPECT_EQ(g_seen.kind, kProjectileKind);
  const ProjectileParams& p = g_seen.projectile;
  QT_EXPECT_BITS(p.float_0, 0x41200000u);
  const f32 zeros[] = {p.launch_speed, p.float_8, p.homing_time, p.homing_factor, p.homing_turn_scale, p.gravity};
  for (f32 z : zeros) QT_EXPECT_BITS(z, 0u);
  QT_EXPECT_EQ(p.flags, 0u);
  QT_EXPECT_BITS(ProjectileSlotParams(8)->launch_speed, 0x41F00000u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[8], 1u);
  QT_EXPECT_EQ(qr::guest::PickupPhaseOffset(), 0);  // a projectile takes no phase offset
}

QT_TEST(TitleSlots, ASecondInstallOfASlotResetsItsParametersAndKeepsTheFirstModeIds) {
  Begin();
  CodeModel* first = qt::NewCodeModel(Pickup(2, 0x40));
  InstallPickupSlot(first);
  const u32 first_ids = qr::guest::PickupModeIds();
  CodeModel* second = qt::NewCodeModel(Pickup(2, 0x80));
  const u32 second_lists = second->packs;
  qt::ClearCalls();
  InstallPickupSlot(second);
  // The set-up saw fresh defaults, not what the first one wrote.
  QT_EXPECT_EQ(g_seen.pickup.flags, 0u);
  QT_EXPECT_BITS(g_seen.pickup.attraction, 0x3F800000u);
  QT_EXPECT_EQ(qr::guest::PickupModeIds(), first_ids);
  QT_EXPECT_EQ(qr::guest::PickupSlotModeLists()[2], second_lists);
  // The first install's lists and set-up went with it: the slot owned them.
  QT_EXPECT_EQ(qt::Calls("CodeCommandDestroyed"), 2u);
  // The same model installed again (as every later code section re-registers) keeps the lists.
  qt::ClearCalls();
  InstallPickupSlot(second);
  QT_EXPECT_EQ(qr::guest::PickupSlotModeLists()[2], second_lists);
  QT_EXPECT_EQ(qt::Calls("CodeCommandRun"), 1u);
  QT_EXPECT_EQ(qt::Calls("CodeCommandDestroyed"), 0u);
}

QT_TEST(TitleSlots, ReleaseFreesEverythingAndTheNextInstallTakesItsModeIds) {
  Begin();
  InstallPickupSlot(qt::NewCodeModel(Pickup(0, 0x40)));
  InstallPickupSlot(qt::NewCodeModel(Pickup(4, 0x50)));
  InstallProjectileSlot(qt::NewCodeModel(Projectile(1, 0x60)));
  const u32 pickup_ids = qr::guest::PickupModeIds();
  qt::ClearCalls();
  ReleasePickupSlots();
  // Per slot: the collected list's command and the set-up command, the set-up with flags 3.
  QT_EXPECT_EQ(qt::Calls("CodeCommandDestroyed"), 4u);
  QT_EXPECT_EQ(qt::CallArg("CodeCommandDestroyed", 1, 0), static_cast<u64>(kSetUpTag));
  QT_EXPECT_EQ(qt::CallArg("CodeCommandDestroyed", 1, 1), 3u);
  for (u32 s = 0; s < kPickupSlots; ++s) {
    QT_EXPECT_EQ(qr::guest::PickupSlotParams()[s], 0u);
    QT_EXPECT_EQ(qr::guest::PickupSlotModeLists()[s], 0u);
    QT_EXPECT_EQ(qr::guest::PickupSlotSetUps()[s], 0u);
    QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[s], 0u);
  }
  QT_EXPECT_EQ(qr::guest::PickupModeIds(), pickup_ids);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[1], 1u);  // the other table is untouched
  CodeModel* next = qt::NewCodeModel(Pickup(1, 0x90));
  InstallPickupSlot(next);
  QT_EXPECT_EQ(qr::guest::PickupModeIds(), next->words);
  ReleaseProjectileSlots();
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[1], 0u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotParams()[1], 0u);
}

QT_TEST(TitleSlots, AModelWhoseSlotIsOutsideItsTableIsNotInstalled) {
  Begin();
  struct Case {
    u32 kind;
    u32 slot;
  } cases[] = {{kPickupCodeModel, 5}, {kPickupCodeModel, 255}, {kProjectileCodeModel, 9}};
  for (const Case& c : cases) {
    qt::CodeModelShape shape = c.kind == kPickupCodeModel ? Pickup(c.slot, 1) : Projectile(c.slot, 1);
    CodeModel* model = qt::NewCodeModel(shape);
    const u32 lines = qt::Calls("orve_system_kputs");
    if (c.kind == kPickupCodeModel) {
      InstallPickupSlot(model);
    } else {
      InstallProjectileSlot(model);
    }
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
    QT_EXPECT_NE(model->packs, 0u);  // the model keeps its lists
  }
  QT_EXPECT_EQ(g_seen.runs, 0u);
  QT_EXPECT_EQ(qr::guest::PickupModeIds(), 0u);
  QT_EXPECT_EQ(qr::guest::ProjectileModeIds(), 0u);
}

QT_TEST(TitleSlots, ModeFromIdLooksUpTheFullSixteenBits) {
  Begin();
  InstallPickupSlot(qt::NewCodeModel(Pickup(0, 0x40)));
  InstallProjectileSlot(qt::NewCodeModel(Projectile(0, 0x8060)));
  struct Case {
    bool projectile;
    u16 id;
    s32 found;
    u16 after;
  } cases[] = {
      {false, 0x49, 1, 9},  {false, 0x40, 1, 0},   {false, 0x4A, 0, 0x4A},
      {true, 0x806C, 1, 12}, {true, 0x0060, 0, 0x0060}, {true, 0x806D, 0, 0x806D},
  };
  for (const Case& c : cases) {
    u16 id = c.id;
    QT_EXPECT_EQ(c.projectile ? ProjectileModeFromId(&id) : PickupModeFromId(&id), c.found);
    QT_EXPECT_EQ(id, c.after);
  }
  // The message handlers' look-up ignores bit 15 of the event's starter id (not of the table's).
  QT_EXPECT_EQ(ProjectileModeOfStarter(0x8060), -1);
  QT_EXPECT_EQ(PickupModeOfStarter(0x8043), 3);
  QT_EXPECT_EQ(PickupModeOfStarter(0x4A), -1);
}

QT_TEST(TitleSlots, RegisterTitleCodeModelsInstallsByKind) {
  Begin();
  qt::ResourceSetShape shape;
  shape.capacity[kCodeModelResources] = 256;
  GameResourcesPrototype* set = qt::NewResourceSet(shape);
  qt::NewCodeModel(Pickup(1, 0x40), set, 0);
  qt::NewCodeModel(Projectile(2, 0x60), set, 17);
  qt::CodeModelShape other = Pickup(3, 0x70);
  other.kind = 5;
  qt::NewCodeModel(other, set, 50);
  qt::NewCodeModel(Pickup(4, 0x80), set, 199);
  qt::NewCodeModel(Pickup(0, 0x90), set, 200);  // past the 200 ids the hook walks
  RegisterTitleCodeModels(set, 0);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[1], 1u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[4], 1u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[2], 1u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[3], 0u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[0], 0u);
  QT_EXPECT_EQ(g_seen.runs, 3u);
  // A code section that replaces the set: with clear-first the tables are emptied, the old lists
  // go, and the new models fill their slots.
  qt::ClearCalls();
  qt::NewCodeModel(Projectile(6, 0x60), set, 17);
  qt::NewCodeModel(other, set, 199);
  RegisterTitleCodeModels(set, 1);
  QT_EXPECT_EQ(qt::Calls("CodeCommandDestroyed"), 6u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[1], 1u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[4], 0u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[2], 0u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[6], 1u);
  QT_EXPECT_NE(qr::guest::ProjectileSlotModeLists()[6], 0u);
}

// The game's set registers its code models through its class table's slot 2, as a chunk's RM2
// calls it (with 0) once its code has loaded: the pickup model of id 0x10 fills its slot.
QT_TEST(TitleSlots, TheGameSetsSlot2RegistersItsCodeModels) {
  Begin();
  qt::ResourceSetShape shape;
  shape.capacity[kCodeModelResources] = 256;
  GameResourcesPrototype* set = qt::NewResourceSet(shape);
  set->table = qr::guest::kGameResourcesMethods;
  qt::NewCodeModel(Pickup(2, 0x40), set, 0x10);
  CallClassTableAt(set, GameResourcesPrototype::kTableWord, kSetRegisterCodeModelsSlot, 0u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[2], 1u);
  QT_EXPECT_NE(qr::guest::PickupSlotModeLists()[2], 0u);
}

QT_TEST(PickupPhase, AdvancesByTheFrameAndWrapsEveryCycle) {
  Begin();
  struct Case {
    u32 clock_flags;
    s32 delta;
    s32 step;
  } cases[] = {
      {kClockRunning, 1000, 6},    // 0.111 s: step 6
      {kClockRunning, 19000, 37},  // 2.111 s more: 0.8 s taken off twice, 0.622 s: step 37
      {0, 9000, 37},               // a stopped clock changes nothing
  };
  for (const Case& c : cases) {
    TimeClock clock{c.clock_flags, 0, c.delta};
    StepPickupSpin(&clock);
    QT_EXPECT_EQ(qr::guest::PickupPhaseStep(), c.step);
    QT_EXPECT_LT(qr::guest::PickupPhaseTime(), 0.8f);
  }
}

QT_TEST(PickupPhase, OffsetsRunZeroToFortyThenZeroAndAnInstallTakesOne) {
  Begin();
  const s32 expected[] = {0, 8, 16, 24, 32, 40, 0};
  for (s32 e : expected) {
    auto* node = static_cast<InstanceNodeType1*>(MemoryAllocate(sizeof(InstanceNodeType1)));
    InitInstanceNodeType1(node, nullptr);
    QT_EXPECT_EQ(node->phase_offset, e);
  }
  InstallPickupSlot(qt::NewCodeModel(Pickup(0, 1)));  // takes 8
  auto* node = static_cast<InstanceNodeType1*>(MemoryAllocate(sizeof(InstanceNodeType1)));
  InitInstanceNodeType1(node, nullptr);
  QT_EXPECT_EQ(node->phase_offset, 16);
}

QT_TEST(PickupPhase, SpinTableTurnsAboutYAndBobs) {
  Begin();
  const Matrix4x4* table = reinterpret_cast<const Matrix4x4*>(qr::guest::PickupSpinTable());
  QT_EXPECT_BITS(table[0].m[0], 0x3F800000u);
  QT_EXPECT_NEAR(table[0].m[13], 0.0f, 1e-6f);
  // Entry 12 is 16,380 units: almost a quarter turn, raised almost 0.125.
  QT_EXPECT_NEAR(table[12].m[13], 0.125f, 1e-4f);
  QT_EXPECT_NEAR(table[12].m[0], 0.0f, 1e-3f);
  QT_EXPECT_BITS(table[12].m[15], 0x3F800000u);
  // The idle pickup's entry: offset plus the current step, modulo 48.
  qr::guest::PickupPhaseStep() = 47;
  QT_EXPECT_EQ(PickupSpinMatrix(8), &table[7]);
}

QT_TEST(PyramidHull, BuiltFromTheFivePoints) {
  MakePyramidHull();
  const auto* hull = reinterpret_cast<const CollisionHull*>(qr::guest::PyramidHull());
  QT_ASSERT_NE(hull->data, 0u);
  QT_EXPECT_EQ(hull->point_count, 5u);
  QT_EXPECT_EQ(hull->face_count, 5u);
  QT_EXPECT_EQ(HullVertex(hull, 3)->y, 4.0f);  // the fourth of the five points
  const Vector4 inside{0.0f, 0.0f, 0.5f, 1.0f}, behind{0.0f, 0.0f, -0.5f, 1.0f};
  QT_EXPECT_EQ(IsPointInsideHull(hull, &inside), 1);
  QT_EXPECT_EQ(IsPointInsideHull(hull, &behind), 0);
}
