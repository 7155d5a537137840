// The spring rig: construction and destruction, the owner's holder (registering, unregistering,
// activating), the per-frame update of its state, weight and owner frame, and joint posing from
// the body's points (spring_rig.h).
#include "game/physics/spring_rig.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/frames.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kHolderNodeKind = 3;
constexpr u32 kHolderWord = 36;  // the holder object in that node
constexpr u32 kStateShift = 3;
constexpr u32 kRequestShift = 7;
constexpr u32 kNoRequest = 4;
constexpr u32 kOnePoint = 255;
enum : u32 { kOff = 0, kFadingIn = 1, kOn = 2, kFadingOut = 3 };

// A new rig holds 4 << 7 = 0x200, which reads back as state 0 and request 4. The setters clear
// only their own four bits, so a value above 15 would spill into the next field.
u32 State(const SpringRig* rig) { return (rig->flags >> kStateShift) & 0xF; }
u32 Request(const SpringRig* rig) { return (rig->flags >> kRequestShift) & 0xF; }
void SetState(SpringRig* rig, u32 state) {
  rig->flags = (rig->flags & ~(0xFu << kStateShift)) | (state << kStateShift);
}
void SetRequest(SpringRig* rig, u32 request) {
  rig->flags = (rig->flags & ~(0xFu << kRequestShift)) | (request << kRequestShift);
}

InstanceContext* Owner(SpringRig* rig) {
  return static_cast<InstanceContext*>(HolderTarget(&rig->owner));
}

// The holder object of the owner's node of kind 3, 0 when any link is missing.
u32 Holder(SpringRig* rig) {
  InstanceContext* owner = Owner(rig);
  if (owner == nullptr) return 0;
  GameNode* node = GetGameNode_(&owner->nodes, kHolderNodeKind);
  if (node == nullptr) return 0;
  return *GuestPointer<u32>(GuestAddress(node) + kHolderWord);
}

// Registers with the holder when not yet registered; false otherwise.
bool Attach(SpringRig* rig) {
  if ((rig->flags & kRigRegistered) != 0) return false;
  const u32 holder = Holder(rig);
  if (holder == 0) return false;
  // The bit goes in before the class call, so code reached from there already sees the rig as
  // registered. With no holder nothing changes and a later call can try again.
  rig->flags |= kRigRegistered;
  CallClassTable(rig, spring_rig_slot::kAttach, holder);
  return true;
}

// The fade's share of its duration done, T * elapsed / (T * duration).
f32 FadeShare(const SpringRig* rig, s32 elapsed) {
  // The common factor cancels: 30 ticks of 120 give 0.25. FollowSpringOwner calls this only while
  // elapsed is below the duration, so a zero duration is not divided by once elapsed is zero or
  // more.
  const f32 t = qr::guest::TimeToTicks();
  return (t * static_cast<f32>(elapsed)) / (t * static_cast<f32>(rig->fade_duration));
}

// Point i's position in the owner's frame.
Vector4 OwnerFramePoint(SpringRig* rig, u32 i) {
  const SpringBody& body = rig->body;
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  if (i >= body.point_count) return origin;
  return physics::Transformed(&rig->owner_inverse, body.points[i]->position);
}

// p taken through the rigid inverse of the joint node's parent matrix, when it has a parent (the
// parent node's matrix is its first 64 bytes).
void IntoParentFrame(const JointNode* node, Vector4* p) {
  const u32 parent = node->parent;
  if (parent == 0) return;
  Matrix4x4 inverse;
  orve_vu0_invert_rigid(GuestAddress(&inverse), parent);
  *p = physics::Transformed(&inverse, *p);
}

void Normalise(Vector4* v) {
  const f32 k = RSQRT_n32(v, gm::kNormaliseEps);
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
}

}  // namespace

SpringRig* FUN_00190a18(SpringRig* rig, u32 iterations, InstanceContext* owner) {
  rig->table = qr::guest::kSpringRigMethods;
  rig->weight = 0.0f;
  SpringBody& body = rig->body;
  body.iterations = iterations;
  // Room for ten 4-byte pointers; a refused allocation leaves capacity 0.
  body.points = static_cast<SpringPoint**>(QR_ALLOCATE2(40, "FUN_00190a18"));
  body.point_count = 0;
  body.point_capacity = body.points != nullptr ? 10 : 0;
  body.point_growth = 10;
  body.chains = static_cast<SpringChain**>(QR_ALLOCATE2(40, "FUN_00190a18"));
  body.chain_count = 0;
  body.chain_capacity = body.chains != nullptr ? 10 : 0;
  body.chain_growth = 10;
  body.normal = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  rig->owner = owner != nullptr ? AddReference(owner) : nullptr;
  rig->flags = kNoRequest << kRequestShift;
  return rig;
}

void FUN_001919d0(SpringRig* rig, u32 flags) {
  // Puts back this class's table, which a derived class may have replaced, before the parts are
  // torn down. The body is destroyed with bit 0 clear because it lies inside the rig and has no
  // block of its own. FUN_00190328 finds the holder through the owner, so unregistering has to
  // come before this call.
  rig->table = qr::guest::kSpringRigMethods;
  RemoveReference(&rig->owner);
  FUN_0018ff28(&rig->body, 2);
  rig->table = qr::guest::kSpringRigBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(rig);
}

s32 FUN_00190280(SpringRig* rig) { return Attach(rig) ? 1 : 0; }

s32 FUN_00190328(SpringRig* rig) {
  if ((rig->flags & kRigRegistered) == 0) return 0;
  const u32 holder = Holder(rig);
  // Without a holder the detach slot is not called and the registered bit stays set, so Attach
  // keeps refusing.
  if (holder == 0) return 0;
  rig->flags &= ~kRigRegistered;
  CallClassTable(rig, spring_rig_slot::kDetach, holder);
  return 1;
}

void ReleaseSpringOwner(SpringRig* rig, s32 d) {
  if (!Attach(rig)) return;
  if (d != 0) {
    SetRequest(rig, kFadingIn);
    // Only a placeholder: FollowSpringOwner writes the clock's time here when it takes up the
    // request, so the fade counts from that update. A negative d ends the fade at once with weight
    // 1.
    rig->fade_start = 0;
    rig->fade_duration = d;
  } else {
    SetRequest(rig, kOn);
  }
}

void FollowSpringOwner(SpringRig* rig, TimeClock* clock) {
  // Requests take effect only here, at the start of an update. A fade that ends below also goes
  // through a request, so its state changes one update later, while the weight has its end value
  // already.
  if (Request(rig) != kNoRequest) {
    SetState(rig, Request(rig));
    SetRequest(rig, kNoRequest);
    rig->fade_start = clock->time;
  }
  const s32 elapsed = clock->time - rig->fade_start;
  switch (State(rig)) {
    case kFadingIn:
      if (elapsed < rig->fade_duration) {
        rig->weight = FadeShare(rig, elapsed);
      } else {
        rig->weight = 1.0f;
        SetRequest(rig, kOn);
      }
      break;
    case kFadingOut:
      if (elapsed < rig->fade_duration) {
        rig->weight = 1.0f - FadeShare(rig, elapsed);
      } else {
        rig->weight = 0.0f;
        SetRequest(rig, kOff);
      }
      break;
    case kOn:
      rig->weight = 1.0f;
      break;
    case kOff:
      // An off rig keeps its last weight, owner matrices and local reference. The posing functions
      // test for this state before they read them.
      return;
    default:
      break;
  }
  InstanceContext* owner = Owner(rig);
  if (owner == nullptr) return;
  // Has to run before the copy: owner_matrix takes what this call leaves in the place's matrix,
  // and the inverse is made from that copy.
  RotateAndTranslate(owner->place);
  rig->owner_matrix = owner->place->matrix;
  orve_vu0_invert_rigid(GuestAddress(&rig->owner_inverse), GuestAddress(&rig->owner_matrix));
  if ((rig->flags & kRigReferenceInUse) != 0) {
    TransformVector_(&rig->owner_inverse, &rig->reference, &rig->reference_local);
    rig->flags |= kRigReferenceLocal;
  }
}

void FUN_00191900(SpringRig* rig, u32 a, u32 b, u32 joint, f32, f32, f32) {
  a &= 0xFF;
  b &= 0xFF;
  if (b != kOnePoint) {
    FUN_001903e0(rig, a, b, joint);
    return;
  }
  if (State(rig) == kOff) return;
  auto* ja = GuestPointer<JointAnimator>(joint);
  const JointNode* node = GuestPointer<const JointNode>(ja->node);
  if (node == nullptr) return;
  Vector4 p = OwnerFramePoint(rig, a);
  IntoParentFrame(node, &p);
  TranslateJoint(ja, &p, rig->weight);
}

void FUN_001903e0(SpringRig* rig, u32 a, u32 b, u32 joint) {
  if (State(rig) == kOff) return;
  auto* ja = GuestPointer<JointAnimator>(joint);
  const JointNode* node = GuestPointer<const JointNode>(ja->node);
  // b is used twice, as the id of the child joint here and as the index of the point to aim at
  // below, so points and joint ids have to be numbered alike.
  const JointNode* child = node != nullptr ? FindJointNodeById(node, b, true) : nullptr;
  // No joint of that id: nothing to turn toward.
  const OgiJoint* child_joint =
      child != nullptr ? GuestPointer<const OgiJoint>(child->joint) : nullptr;
  if (child_joint == nullptr) return;
  Vector4 pa = OwnerFramePoint(rig, a);
  const Vector4 pb = OwnerFramePoint(rig, b);
  // The joint's matrix of this evaluation (not marked built: the animation builds it again), and
  // where it puts the child's bind offset.
  Matrix4x4 j;
  CreateJointTransform(ja, GuestPointer<const JointNode>(node->parent), false, &j);
  const Vector4 towards = physics::Transformed(&j, child_joint->translation);
  // Taking away the joint matrix's translation leaves c as the direction from the joint to its
  // child; d is the direction from point a to point b. The turn below takes c toward d.
  Vector4 c{towards.x - j.m[12], towards.y - j.m[13], towards.z - j.m[14], 1.0f};
  Vector4 d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z, 1.0f};
  const bool local = (rig->flags & kRigReferenceLocal) != 0;
  if (local) {
    FUN_0018e420(&c, &rig->reference_local, 0);
    FUN_0018e420(&d, &rig->reference_local, 0);
  }
  Normalise(&c);
  Normalise(&d);
  s32 angle = 0;
  FUN_00188358(&angle, &c, &d);
  s32 turn = FloatToInt(static_cast<f32>(angle) * rig->weight);
  Vector4 q{0.0f, 0.0f, 0.0f, 1.0f};
  // The weight scales the angle itself: 4096 at weight 0.25 turns by 1024. With no turn q stays
  // the identity, which also covers c and d pointing the same way, where the cross product gives
  // no axis.
  if (turn != 0) {
    const Vector4 axis = local ? rig->reference_local : physics::Cross(c, d);
    FUN_0018df28(&q, &axis, &turn, 0);
  }
  // Only now does pa leave the owner's frame, because d needed pa and pb in the same one.
  IntoParentFrame(node, &pa);
  OffsetJointRotation(ja, &q);
  TranslateJoint(ja, &pa, rig->weight);
}

QR_RETAIL_PORT(0x00190A18, FUN_00190a18);
QR_RETAIL_PORT(0x001919D0, FUN_001919d0);
QR_RETAIL_PORT(0x00190280, FUN_00190280);
QR_RETAIL_PORT(0x00190328, FUN_00190328);
QR_RETAIL_PORT(0x00191A38, ReleaseSpringOwner);
QR_RETAIL_PORT(0x00190738, FollowSpringOwner);
QR_RETAIL_PORT(0x00191900, FUN_00191900);
QR_RETAIL_PORT(0x001903E0, FUN_001903e0);
