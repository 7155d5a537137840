// The spring-hung object (instance type 7): each frame it moves towards its target point, stopping
// short of walls, while a spring rig hanging from it follows under gravity; its collision box is
// rebuilt around the spring. Also ObjectSpringBody, the rig class it hangs.
#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_contexts.h"
#include "game/objects/object_spring_body.h"
#include "game/world/bounding_box.h"
#include "game/world/segment_cast.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kOwnerFollows = 1u << 10;  // owner flag: the follow step runs
constexpr u32 kFollowRayOption = 16;
constexpr gm::FloatConstant kStill{0x3851B717u};       // 5e-5
// Length in units of one creeping step: dividing it by the vector's length makes the scaled step
// 0.01 long whatever that length is.
constexpr gm::FloatConstant kCreep{0x3C23D70Au};       // 0.01
constexpr gm::FloatConstant kNearObstacle{0x3F028F5Cu};  // 0.51


// Steers from current towards target and, when a chain exists, simulates it and refits the
// collision box. The move is a step per call and does not scale with the clock; the clock reaches
// only the spring. At a distance of 5e-5 or less the whole step is skipped, spring included.
void FollowStep(ObjectInstanceContextType7* x, TimeClock* clock) {
  InstanceContext* c = x->common.base.owner;
  const Vector4 to{x->target.x - x->current.x, x->target.y - x->current.y,
                   x->target.z - x->current.z, 1.0f};
  const f32 k = gm::Length3(to);
  if (k <= kStill) return;
  RotateAndTranslate(c->place);
  // d goes in as the full displacement and is measured again after the cast, so the step below is
  // worked out from what the cast left of it.
  Vector4 d = to;
  LineOfSight(c->chunk, &x->current, &d, kFollowRayOption, nullptr, kSolidNodeKinds);
  const f32 s = gm::Length3(d);
  f32 f;
  if (s <= kStill) {
    d = to;  // blocked at once: creep towards the target
    f = kCreep / k;
  } else {
    // Stops half a unit before the end of the ray: for s = 3, f = 2.5 / 3 and the step is 2.5
    // long. At s = 0.51 both forms give a 0.01 step, so there is no jump between them; below that,
    // s - 0.5 would shrink to nothing and then turn negative.
    f = s < kNearObstacle ? kCreep / s : (s - 0.5f) / s;
  }
  const Vector4 next{x->current.x + f * d.x, x->current.y + f * d.y, x->current.z + f * d.z,
                     x->current.w};
  MoveInstanceTo(c, &next);
  // The spring is missing until SpringStart has made it, and its chain is null when that
  // allocation failed; the object still moves in both cases.
  if (x->spring != nullptr && x->spring->chain != nullptr) {
    StepObjectSpringBody(x->spring, clock,
                         GuestPointer<const Vector4>(qr::guest::kSpringHungGravity), &x->current,
                         nullptr);
    Vector4 ends[2];
    SpringChainEnds(x->spring->chain, &ends[0], &ends[1]);
    // A copy, because the inversion works in place and the placement must keep its matrix. The
    // chain's ends are turned by it into the object's own frame, the one local_box is held in.
    Matrix4x4 inverse = c->place->matrix;
    VuInvertRigidInPlace(&inverse);
    BoundingBox* box = reinterpret_cast<BoundingBox*>(c->collision.local_box);
    CreateDefaultBBox(box);
    for (const Vector4& end : ends) {
      Vector4 local;
      MultiplyMatrixByVector(&inverse, &end, &local);
      GrowBoxByPoint(box, &local);
    }
    GrowBox(box, 0.5f);
  }
}

}  // namespace

ObjectSpringBody* InitObjectSpringBody(ObjectSpringBody* b, InstanceContext* owner, f32 weight) {
  FUN_00190a18(&b->rig, 10, owner);
  b->rig.table = qr::guest::kObjectSpringBodyMethods;
  SpringBody* list = SpringPointList(&b->rig);
  auto* memory = QR_NEW(SpringChain, "InitObjectSpringBody");
  b->chain = nullptr;
  if (memory == nullptr) return b;  // a rig with no point: nothing hangs
  SpringChain* chain = InitSpringPointList(memory, 1, list);
  AppendSpringPoint(list, chain);
  b->chain = chain;
  SetSpringLinkValue(list, 0.0f);
  SetSpringPointVector(chain, 10000.0f, 100.0f);
  if (chain->last != nullptr) chain->last->mass = weight;
  return b;
}

// With a point the chain is laid out directly and no simulation runs; without one the anchor is
// pinned at out first and the rig is then stepped under gravity from there. FollowStep uses the
// second form.
void StepObjectSpringBody(ObjectSpringBody* b, TimeClock* clock, const Vector4* gravity,
                          Vector4* out, const Vector4* point) {
  if (b->chain == nullptr) return;
  if (point != nullptr) {
    LayOutSpringPoints(b->chain, point, out);
  } else {
    PinSpringAnchor(b->chain, out);
    StepSpringBody(SpringPointList(&b->rig), clock, nullptr, gravity);
  }
  FollowSpringOwner(&b->rig, clock);
}

void DestroyObjectSpringBody(ObjectSpringBody* b, u32 flags) {
  b->rig.table = qr::guest::kObjectSpringBodyMethods;
  FUN_00190328(&b->rig);
  FUN_001919d0(&b->rig, flags);
}

ObjectInstanceContextType7* InitSpringHungContext(ObjectInstanceContextType7* x,
                                                  const InstanceConstructor* c,
                                                  InstancePropsHolderBase* holder,
                                                  InstanceCreationHelperBase* helper) {
  InitObjectInstanceContext(&x->common, c, holder, helper);
  x->common.base.table = qr::guest::kObjectInstanceContextType7Methods;
  x->spring = nullptr;
  x->reserved = 0;
  x->unused_68[0] = x->unused_68[1] = 0;
  // Equal points give a distance of zero, so FollowStep does nothing until SpringSetPoints
  // separates them.
  x->target = x->current = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return x;
}

void SpringStart(ObjectInstanceContextType7* x, u32) {
  if (x->spring != nullptr) return;
  auto* b = QR_NEW(ObjectSpringBody, "SpringStart");
  if (b == nullptr) return;  // no spring this time: the next start tries again
  x->spring = InitObjectSpringBody(b, x->common.base.owner, 1.0f);
  ReleaseSpringOwner(&b->rig, 0);
}

void SpringSetPoints(ObjectInstanceContextType7* x, const Vector4* current, const Vector4* target) {
  x->current = *current;
  x->target = *target;
}

void SpringUpdate(ObjectInstanceContextType7* x, TimeClock* clock) {
  if ((x->common.base.owner->flags & kOwnerFollows) != 0) FollowStep(x, clock);
}

void DestroySpringHungContext(ObjectInstanceContextType7* x, u32 flags) {
  x->common.base.table = qr::guest::kObjectInstanceContextType7Methods;
  // Goes through the class table to DestroyObjectSpringBody, with 3 as its flags, and must come
  // before the context itself is destroyed.
  if (x->spring != nullptr) CallClassTable(x->spring, kDestructorSlot, 3u);
  x->spring = nullptr;
  DestroyObjectContext(&x->common, flags);
}

namespace {
// Entries are matched to the agent slots by position, so their order must not change.
const ClassTableSlot kSpringSlots[] = {QR_AGENT_SLOTS(
    SpringStart, DestroySpringHungContext, AgentAnswersZero, AgentDoesNothing, AgentImpactDefault,
    CommonObjectDamage, AgentCanChangeChunkDefault, AgentGetPointDefault, AgentAnswersZero,
    AgentLookPositionDefault, AgentDoesNothing, SpringSetPoints, CommonObjectEvent, SpringUpdate)};
const ClassTableSlot kSpringBodySlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyObjectSpringBody)};
}  // namespace
QR_CLASS_TABLE(ObjectInstanceContextType7, qr::guest::kObjectInstanceContextType7Methods,
               kSpringSlots);
QR_CLASS_TABLE(ObjectSpringBody, qr::guest::kObjectSpringBodyMethods, kSpringBodySlots);

// The short-chain spring body's destructor: the same class table and steps.
QR_RETAIL_PORT(0x00162148, DestroyObjectSpringBody);
