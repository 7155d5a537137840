// The physics world's benchmark workload, run inside a game module: 200 awake sized bodies, each
// owned by an instance of its own outside any chunk on a running game clock with frames of 1/60 s,
// half of them in two substeps, moving and spinning; their two contact operations do nothing. Every
// call of its export is one world step: gathering, integration, settle, refresh and placing the
// owners.
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_table.h"
#include "game/platform/module.h"
#include "tools/bench/module/slot_fill.h"

namespace {

constexpr u32 kBodies = 200;
constexpr u32 kSecondsATick = 0x38E90453u;  // 1/9000

PhysicsWorld* g_world;

s32 NoContact(DynamicBody*) { return 0; }
s32 SizedAnswer(DynamicBody*) { return 1; }

using bench_fill::FillSlot;

// The game clocks, unless another workload made them already.
void RunningClocks() {
  if (qr::guest::GameClockController() != 0) return;
  auto* clocks = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  *clocks = GameClockController{};
  for (TimeClock& c : clocks->clocks) c = TimeClock{kClockRunning, 0, 150};
  qr::guest::GameClockController() = GuestAddress(clocks);
}

void SetUp() {
  RunningClocks();
  qr::guest::TimeToTicks() = gm::Bits(kSecondsATick);
  FillSlot(qr::guest::kSphereBodyMethods, body_slot::kFirstContact, &NoContact);
  FillSlot(qr::guest::kSphereBodyMethods, body_slot::kSecondContact, &NoContact);
  FillSlot(qr::guest::kSphereBodyMethods, body_slot::kSizedQuery, &SizedAnswer);
  g_world = ConstructPhysicsWorld(static_cast<PhysicsWorld*>(MemoryAllocate(sizeof(PhysicsWorld))));
  qr::guest::PhysicsWorld() = GuestAddress(g_world);
  for (u32 i = 0; i < kBodies; ++i) {
    auto* owner = static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext)));
    InitInstanceContext(owner);
    SetContextClockNumber(owner, 0);
    DynamicBody* body = FUN_00290880(g_world, owner, 1);
    if (body == nullptr) __builtin_trap();
    body->rigid.substeps = 1 + static_cast<s32>(i % 2);
    const f32 k = static_cast<f32>(i % 7);
    const Vector4 v{k - 3.0f, 1.0f + static_cast<f32>(i % 3), 2.0f - k, 1.0f};
    SetLinearVelocity(&body->rigid, &v);
    const Vector4 w{0.5f, k * 0.25f, -1.0f, 1.0f};
    FUN_00289d80(&body->rigid, &w);
    body->rigid.flags |= kBodyPlaceChanged;
  }
}

}  // namespace

QR_EXPORT("physics_step") void PhysicsStepWorkload() {
  if (g_world == nullptr) SetUp();
  StepPhysicsWorld(g_world);
}
