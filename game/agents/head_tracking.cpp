// The head-tracking controller: what the agent looks at (its interest in the current target, a
// requested target taking over once that interest decays below it), the spring of its one or two
// head joints toward the target within their limits and back when the target goes, starting,
// stopping and setting the target, and where to look at an instance.
#include "game/agents/head_tracking.h"

#include "game/agents/steering.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"

namespace {

// This is eight bytes more than the 216 the header asserts for HeadTrackingController, so a struct
// that grows past 224 bytes needs this value raised with it.
constexpr u32 kHeadTrackerBytes = 224;
constexpr u32 kJointIdMask = 0xFFu;
constexpr u32 kNoJoint = 255;
// Bits 24 to 28 of the joints word report which limit the last spring step ran into. Below them
// sit three joint ids of eight bits each (first, second, reference), above them the relaxing,
// bound and kept bits, so a write to this word has to mask off what it does not mean to change.
constexpr u32 kLimitHit = 1u << 24;
constexpr u32 kBBelow = 1u << 25;
constexpr u32 kBAbove = 1u << 26;
constexpr u32 kABelow = 1u << 27;
constexpr u32 kAAbove = 1u << 28;
constexpr u32 kLimitBits = 0x1Fu << 24;
constexpr u32 kJointKept = 1u << 31;
constexpr u64 kHeadNoBinding = 1u << 4;       // the linked object turns instead of its joints
constexpr u32 kLookSeesFlag = 0x400;          // a target instance's flags bit: it may be looked at
// The largest range that is still checked against distance. A range of 255, which a controller
// without settings also gets, skips the check.
constexpr u32 kRangeNeverSleeps = 254;
constexpr gm::FloatConstant kInterestDecay{0x3F7851ECu};  // 0.97
constexpr gm::FloatConstant kInterestFloor{0x3D4CCCCDu};  // 0.05
// In radians, about 52 angle units: a relaxing joint this close to rest counts as back.
constexpr gm::FloatConstant kRelaxed{0x3BA3D70Au};        // 0.005
constexpr gm::FloatConstant kUnitsPerRadian{0x4622F983u}; // 10430.378

// Without settings this reads as mode 0, the joint mode, so the joint bits are also maintained on
// a controller that has not been set up yet.
u32 LookMode(const HeadTrackingController* h) {
  return h->settings != nullptr ? (h->settings->joints_mode >> 24) & 3u : 0u;
}
bool Bound(const HeadTrackingController* h) { return (h->joints & kHeadBound) != 0; }

InstanceContext* Held(ReferenceRecord* const* holder) {
  return static_cast<InstanceContext*>(HolderTarget(holder));
}

// The holder refers to `instance` (none for null), replaced only when it names another.
void Refer(ReferenceRecord** holder, InstanceContext* instance) {
  // An unchanged instance keeps its record, so setting the same target again leaves the reference
  // count alone.
  if (*holder != nullptr && Held(holder) == instance) return;
  if (*holder == nullptr && instance == nullptr) return;
  // Past the two early returns the old and new instances differ, so releasing first cannot drop
  // the last count on the one about to be referenced.
  RemoveReference(holder);
  *holder = instance != nullptr ? AddReference(instance) : nullptr;
}
// Shares an existing record between two holders. The comparison is between records, not between
// the instances they name.
void ReferRecord(ReferenceRecord** holder, ReferenceRecord* record) {
  if (*holder != record) AssignReference(holder, record);
}

// The answer is a guest address, 0 when the agent has no instance or the instance has no model
// node.
u32 AnimatorOf(InstanceNodeType0* node) {
  InstanceContext* instance = AgentContext(node);
  GameNode* model = instance != nullptr ? GetGameNode_(&instance->nodes, kModelNodeClass) : nullptr;
  return model != nullptr ? reinterpret_cast<ModelNode*>(model)->animator : 0;
}

// The time of the instance's clock; none (a target of 0) gives 0.
f32 ClockTime(InstanceContext* instance) {
  return instance != nullptr ? static_cast<f32>(GetContextClock(instance)->time) : 0.0f;
}

// Truncates toward zero: 0.5 radians gives 5215.19 and so 5215 units. The range test is written
// negated so that a NaN also takes the 0x80000000 answer. Converting such a value directly would
// be undefined in C++.
s32 ToUnits(f32 radians) {
  const f32 u = radians * kUnitsPerRadian;
  if (!(u < 2147483648.0f && u > -2147483648.0f)) return static_cast<s32>(0x80000000u);
  return static_cast<s32>(u);
}

}  // namespace

HeadTrackingController* FUN_00236d00(HeadTrackingController* h, u32 value) {
  h->look_direction[0] = h->look_direction[1] = 0.0f;
  h->words_90[0] = h->words_90[1] = 0.0f;
  h->owner = value;
  h->table = qr::guest::kHeadTrackerMethods;
  h->damping = 1.0f;
  h->words_90[2] = -1.0f;
  h->words_90[3] = 1.0f;
  h->look_direction[2] = -1.0f;
  h->look_direction[3] = 1.0f;
  // Sets the three joint ids to 255 and clears the limit, relaxing and bound bits. Bit 31 is
  // carried over from what the memory held, so the word must have a value before this constructor
  // runs; CreateHeadTracking zeroes it.
  h->joints = (h->joints & kJointKept) | 0x00FFFFFFu;
  FUN_0023fb80(h);
  return h;
}

HeadTrackingController* FUN_00237288(HeadTrackingController* h, u32 value) {
  FUN_00236d00(h, value);
  h->target = nullptr;
  h->requested = nullptr;
  h->last_target = nullptr;
  h->settings = nullptr;
  h->target_time = 0.0f;
  h->interest = 0.0f;
  // 0x3D is bits 0 and 2 to 5, which takes in the stop request, heard, no-binding and
  // start-cleared bits. Bit 1, kHeadActive, is left as it was and is set by StartHeadTracking.
  h->state &= ~static_cast<u64>(0x3Du);
  return h;
}

// The spring step aims from head_matrix, so until FUN_00237138 stores a posed matrix the aim is
// taken from the origin along unrotated axes.
void FUN_0023fb80(HeadTrackingController* h) {
  h->angles[0] = h->angles[1] = 0.0f;
  h->speeds[0] = h->speeds[1] = 0.0f;
  h->angle_units[0] = h->angle_units[1] = 0;
  for (u32& w : h->words_2c) w = 0;
  InitIdentityMatrix(reinterpret_cast<Matrix4x4*>(h->head_matrix));
}

// The references go first because DestroyJointHook may free the memory their holders lie in.
void FUN_0023fcd0(HeadTrackingController* h, u32 flags) {
  RemoveReference(&h->last_target);
  RemoveReference(&h->requested);
  RemoveReference(&h->target);
  DestroyJointHook(h, flags);
}

void DestroyJointHook(HeadTrackingController* h, u32 flags) {
  h->table = qr::guest::kJointHookMethods;
  // Nothing may use the controller after this when bit 0 was set. The other bits of the flags are
  // not looked at, so the 3 that FreeHeadTracker passes acts like a 1.
  if ((flags & 1u) != 0) MemoryDeallocate_(h);
}

// The animator is given the controller's guest address, so the controller has to be unbound before
// it is freed. The first joint id is used unchecked; the second is skipped when it is 255.
void BindHeadJoints(HeadTrackingController* h, u32 animator) {
  AddJointController(GuestPointer<OgiAnimator>(animator), h->joints & kJointIdMask,
                     GuestAddress(h));
  h->joints |= kHeadBound;
  const u32 second = (h->joints >> 8) & kJointIdMask;
  if (second != kNoJoint)
    AddJointController(GuestPointer<OgiAnimator>(animator), second, GuestAddress(h));
}

// The joints to remove are read from the joints word again, so the ids must not change between
// binding and unbinding, or the wrong joints would be released.
void UnbindHeadJoints(HeadTrackingController* h, u32 animator) {
  RemoveJointController(GuestPointer<OgiAnimator>(animator), h->joints & kJointIdMask,
                        GuestAddress(h));
  h->joints &= ~kHeadBound;
  const u32 second = (h->joints >> 8) & kJointIdMask;
  if (second != kNoJoint)
    RemoveJointController(GuestPointer<OgiAnimator>(animator), second, GuestAddress(h));
}

s32 FUN_00237a60(HeadTrackingController*) { return 0; }

void StartHeadTracking(HeadTrackingController* h, InstanceNodeType0* node) {
  // Relaxing is cleared here only for a controller that was unbound. A bound one that is springing
  // back goes on doing so unless the caller clears the bit first, as SetHeadTrackerTarget does.
  if (LookMode(h) == 0 && !Bound(h)) {
    if ((h->state & kHeadNoBinding) == 0) BindHeadJoints(h, AnimatorOf(node));
    h->joints &= ~kHeadRelaxing;
  }
  h->state = (h->state | kHeadActive) & ~(kHeadStopRequested | kHeadStartCleared);
}

void FUN_0023fd38(HeadTrackingController* h, InstanceNodeType0* node) {
  if (Bound(h)) UnbindHeadJoints(h, AnimatorOf(node));
}

// Tracking does not end here. The joints stay bound and the active bit stays set while
// FUN_00237448 springs them back; that step then unbinds them and, if a stop was requested, clears
// the active bit. The requested and last targets remain held.
void FUN_00237a70(HeadTrackingController* h, u32 stop) {
  // The request is overwritten, not added to, so a call with bit 0 clear withdraws an earlier
  // stop.
  h->state = (h->state & ~kHeadStopRequested) | ((stop & 1u) != 0 ? kHeadStopRequested : 0);
  if (h->target != nullptr) {
    RemoveReference(&h->target);
    h->target = nullptr;
  }
  if (LookMode(h) == 0) h->joints = (h->joints | kHeadRelaxing) & ~kJointKept;
}

void StopHeadTracker(HeadTrackingController* h) { FUN_00237a70(h, 1); }
QR_RETAIL_PORT(0x0023FDD0, StopHeadTracker);

void SetHeadTrackerTarget(HeadTrackingController* h, InstanceContext* target,
                          InstanceNodeType0* node, u32 request, f32 interest) {
  h->state &= ~kHeadStopRequested;
  // Needed before StartHeadTracking, which would leave a bound controller relaxing and so never
  // turn it toward the new target.
  if (LookMode(h) == 0) h->joints &= ~kHeadRelaxing;
  // A requested target holds the look. With both interests at 1.0 the next step decays the current
  // one to 0.97, finds it below the request and raises it to 1.0 again. Without a request the
  // target fades, and an earlier requested one returns: a request of 0.5 takes over from a new
  // target of 1.0 on the 23rd step.
  if (request != 0) {
    Refer(&h->requested, target);
    h->requested_interest = interest;
  }
  Refer(&h->target, target);
  Refer(&h->last_target, target);
  h->interest = interest;
  h->target_time = ClockTime(target);
  h->state |= kHeadHeard;
  StartHeadTracking(h, node);
}

void FUN_002372f8(HeadTrackingController* h, const HeadTrackingSettings* s, TimeClock* clock,
                  InstanceNodeType0* node) {
  h->settings = s;
  h->random_value = FUN_0018c950(2.0f, 8.0f);
  if (LookMode(h) == 0) {
    // Copies the three joint ids while the bound and kept bits stay. They must be in place before
    // StartHeadTracking below, which binds by them.
    h->joints = (h->joints & ~(0x00FFFFFFu | kHeadRelaxing)) | (s->joints_mode & 0x00FFFFFFu);
    h->stiffness = s->stiffness;
    h->limits[0] = static_cast<f32>(s->upper_limit) * gm::kUnitsToRadians;
    h->limits[2] = static_cast<f32>(s->side_limit) * gm::kUnitsToRadians;
    // The lower limit is given as a positive amount and stored negated, so angle A runs from
    // limits[1] to limits[0]: 8192 units become about -0.785 radians. The side limit stays
    // positive and is applied to both sides of angle B.
    h->limits[1] = static_cast<f32>(s->lower_limit) * -gm::kUnitsToRadians;
    h->damping = s->damping;
  }
  h->target_time = static_cast<f32>(clock->time);
  // The heard bit lets a tracker without a target settle. Its first look step finds nothing to
  // look at and starts relaxing, the next finds both angles at 0 and unbinds, and after that the
  // step returns early until a new target binds the joints again.
  h->state = (h->state | kHeadHeard) & ~kHeadStopRequested;
  const u32 record = node->prototype.linked_record;
  const u32 forbids = record != 0 ? CallClassTableAt(GuestPointer<void>(record),
                                                     ObjectInstanceContextBase::kTableWord,
                                                     agent_op::kGetCharacterHelper)
                                  : 0;
  // Only the low bit of the object's answer counts. It has to be stored before StartHeadTracking,
  // which reads it to decide whether to bind.
  h->state = (h->state & ~kHeadNoBinding) | ((forbids & 1u) != 0 ? kHeadNoBinding : 0);
  StartHeadTracking(h, node);
}

s32 FUN_00236de8(HeadTrackingController* h, InstanceContext* instance, const Vector4* target) {
  h->joints &= ~kLimitBits;
  const f32 dt = static_cast<f32>(GetContextClock(instance)->delta) * qr::guest::TimeToTicks();
  const f32 k = h->stiffness;
  const f32 d = h->damping;
  f32& a = h->angles[0];
  f32& b = h->angles[1];
  f32& va = h->speeds[0];
  f32& vb = h->speeds[1];
  // The pull comes from the unit direction's dot products with the first two axes of the head
  // matrix, not from a wanted angle. It is zero when the target lies on the line of the third
  // axis. The second axis drives A and the first drives B, with opposite signs.
  if ((h->joints & kHeadRelaxing) == 0) {
    const f32* m = h->head_matrix;
    Vector4 dir{target->x - m[12], target->y - m[13], target->z - m[14], target->w};
    const f32 n = RSQRT_n32(&dir, gm::kNormaliseEps);
    dir = Vector4{dir.x * n, dir.y * n, dir.z * n, dir.w};
    h->look_direction[0] = dir.x;
    h->look_direction[1] = dir.y;
    h->look_direction[2] = dir.z;
    h->look_direction[3] = dir.w;
    const f32 along1 = (dir.x * m[4] + dir.y * m[5]) + dir.z * m[6];
    const f32 along0 = (dir.x * m[0] + dir.y * m[1]) + dir.z * m[2];
    va = va + dt * ((-2000.0f * k) * along1 - ((166.0f * d) * k) * va);
    vb = vb + dt * ((2000.0f * k) * along0 - ((166.0f * d) * k) * vb);
  } else {
    // Relaxing pulls each angle toward 0 and does not read the target. With stiffness 0.1, damping
    // 1 and a step of 0.02, an angle of 0.1 at rest gets a speed of -0.2 and moves to 0.096.
    va = va + dt * ((-1000.0f * k) * a - ((250.0f * d) * k) * va);
    vb = vb + dt * ((-1000.0f * k) * b - ((250.0f * d) * k) * vb);
  }
  // The angle moves by the speed just updated, not by the previous one. At a limit only the angle
  // is clamped; the speed carries over into the next step.
  a = a + dt * va;
  if (a < h->limits[1]) {
    a = h->limits[1];
    h->joints |= kLimitHit | kABelow;
  } else if (a > h->limits[0]) {
    a = h->limits[0];
    h->joints |= kLimitHit | kAAbove;
  }
  b = b + dt * vb;
  if (b < -h->limits[2]) {
    b = -h->limits[2];
    h->joints |= kLimitHit | kBBelow;
  } else if (b > h->limits[2]) {
    b = h->limits[2];
    h->joints |= kLimitHit | kBAbove;
  }
  h->words_2c[0] = 0;
  // The spring works on the radians, and these truncated units are what FUN_00237138 turns the
  // joints by, so the rounding does not build up from step to step.
  h->angle_units[1] = ToUnits(b);
  h->angle_units[0] = ToUnits(a);
  return 0;
}

// The instance must not be null. A linked object writes the point into the output itself; a node
// without one falls through to the box like an instance without a node.
void LookPosition(InstanceContext* instance, Vector4* out) {
  GameNode* node = GetGameNode_(&instance->nodes, kObjectNodeClass);
  const u32 record =
      node != nullptr ? reinterpret_cast<InstanceNodeType0*>(node)->prototype.linked_record : 0;
  if (record != 0) {
    CallClassTableAt(GuestPointer<void>(record), ObjectInstanceContextBase::kTableWord,
                     agent_op::kGetLookPosition, out);
    return;
  }
  const auto* box = reinterpret_cast<const Vector4*>(instance->collision.world_box);
  const Vector4& lo = box[0];
  const Vector4& hi = box[1];
  *out = Vector4{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f,
                 lo.z + (hi.z - lo.z) * 0.5f, hi.w};
}

void FUN_00237448(HeadTrackingController* h, TimeClock*, InstanceNodeType0* node) {
  InstanceContext* instance = AgentContext(node);
  const s32 range = h->settings != nullptr ? h->settings->range : 255;
  // A larger range puts the agent to sleep sooner: with 100 the step is skipped once the low 24
  // bits of the distance clock exceed 1500, with 254 once they exceed 1346. The skip comes before
  // the decay, so interest and joint angles stand still meanwhile.
  if (range <= static_cast<s32>(kRangeNeverSleeps) &&
      static_cast<s32>(instance->distance_clock & 0xFFFFFFu) > 1600 - range) {
    return;
  }
  if ((h->state & kHeadActive) == 0) return;
  const u32 mode = LookMode(h);
  const bool joints = mode == 0 && (h->state & kHeadNoBinding) == 0;
  // An unbound joint tracker is idle: its interest does not decay and a requested target does not
  // take over until StartHeadTracking binds it again.
  if (mode == 0 && (h->state & kHeadNoBinding) == 0 && !Bound(h)) return;
  h->interest = h->interest * kInterestDecay;
  // Read before the takeover below, so on the step where a requested target takes over the agent
  // still looks at the old one, now judged by the new interest. The new target is looked at from
  // the next step.
  InstanceContext* t = Held(&h->target);
  ReferenceRecord* q = h->requested;
  InstanceContext* requested = Held(&h->requested);
  if (requested != nullptr && h->interest < h->requested_interest) {
    ReferRecord(&h->target, q);
    h->interest = h->requested_interest;
    h->target_time = ClockTime(requested);
  }
  if (joints && (h->joints & kHeadRelaxing) != 0) {
    if (gm::Abs(h->angles[0]) < kRelaxed && gm::Abs(h->angles[1]) < kRelaxed) {
      h->interest = 0.0f;
      // Both angles are back at rest, so the joints are given up. Without a stop request the
      // tracker stays active but unbound; with one it also goes inactive.
      FUN_0023fd38(h, node);
      h->joints &= ~kHeadRelaxing;
      const bool stop = (h->state & kHeadStopRequested) != 0;
      h->state &= ~kHeadHeard;
      if (stop) h->state &= ~(kHeadActive | kHeadStopRequested | kHeadHeard);
      return;
    }
    if (Bound(h)) {
      // Passed only to fill the argument, since the spring ignores its target while relaxing.
      const Vector4 unused{0.0f, 0.0f, 0.0f, 1.0f};
      FUN_00236de8(h, instance, &unused);
    }
    return;
  }
  if (t != nullptr && h->interest >= kInterestFloor && (t->flags & kLookSeesFlag) != 0) {
    h->state |= kHeadHeard;
    // This comes before the mode test, so with the bit set neither the joints nor the node are
    // turned here; interest and target are still kept up for whoever reads them.
    if ((h->state & kHeadNoBinding) != 0) return;
    Vector4 p;
    LookPosition(t, &p);
    if (mode != 0) {
      // Modes 2 and 3 orient the node and mode 1 turns it. The settings can be read unchecked
      // because LookMode answers non-zero only when they exist.
      if ((mode & 2u) != 0) OrientTowardsPoint(instance, &p, 1, h->settings->stiffness, 0.0f);
      else TurnTowardsPoint(instance, &p, h->settings->stiffness, 0.0f, 90.0f);
    } else if (Bound(h)) {
      FUN_00236de8(h, instance, &p);
    }
    return;
  }
  // The current target is missing, faded or not to be looked at. Taking the requested one and
  // returning keeps the drop below from running for as long as that instance exists.
  if (requested != nullptr) {
    ReferRecord(&h->target, q);
    ReferRecord(&h->last_target, q);
    h->interest = h->requested_interest;
    h->target_time = ClockTime(requested);
    h->state |= kHeadHeard;
    return;
  }
  // The heard bit marks a look that has yet to be let go. It is cleared at the end, so the drop
  // runs once and later steps return here.
  if ((h->state & kHeadHeard) == 0) return;
  h->state &= ~kHeadStopRequested;
  if (h->target != nullptr) {
    RemoveReference(&h->target);
    h->target = nullptr;
  }
  if (mode == 0) h->joints = (h->joints | kHeadRelaxing) & ~kJointKept;
  h->state &= ~kHeadHeard;
}

s32 FUN_00237138(HeadTrackingController* h, JointAnimator* joint, Matrix4x4*) {
  auto* node = GuestPointer<InstanceNodeType0>(h->owner);
  InstanceContext* instance = node != nullptr ? AgentContext(node) : nullptr;
  auto* head = reinterpret_cast<Matrix4x4*>(h->head_matrix);
  const u32 reference = (h->joints >> 16) & kJointIdMask;
  // Without an owner (or, with a reference joint, without that key point) the head matrix keeps
  // the last one it had.
  if (instance != nullptr && reference == kNoJoint) {
    const auto* joint_node = GuestPointer<const JointNode>(joint->node);
    if (joint_node != nullptr) {
      // This pose's matrix of the joint, not marked built: the animator builds it again with the
      // offset given below, so the head matrix is the head before its own turn.
      Matrix4x4 local;
      InitIdentityMatrix(&local);
      CreateJointTransform(joint, GuestPointer<const JointNode>(joint_node->parent), false, &local);
      // Has to come before the product below, which reads the place's matrix.
      RotateAndTranslate(instance->place);
      FUN_0018d608(&instance->place->matrix, &local, head);
    }
  } else if (instance != nullptr) {
    if (const Matrix4x4* m = JointWorldMatrix(ModelJointForSlot(instance, reference))) *head = *m;
  }
  Vector4 turn;
  // Runs for each bound joint with the same two angles, so with two joints each takes the full
  // turn and the limits hold per joint, not for their sum.
  GetRotationXY(&turn, &h->angle_units[0], &h->angle_units[1]);
  OffsetJointRotation(joint, &turn);
  return 1;
}

void FreeHeadTracker(InstanceNodeType0* node) {
  HeadTrackingController* h = node->hearing;
  if (h == nullptr) return;
  // Unbinding comes first, while the controller's joint ids and its address in the animator are
  // still valid.
  FUN_0023fd38(h, node);
  FUN_0023fcd0(h, 3);
  node->hearing = nullptr;
}

void CreateHeadTracking(InstanceNodeType0* node, const HeadTrackingSettings* settings,
                        TimeClock* clock) {
  // The old tracker goes before the new one is allocated, so when the allocation fails the node is
  // left with none.
  FreeHeadTracker(node);
  void* memory = QR_ALLOCATE(kHeadTrackerBytes, "FUN_0023e398");
  if (memory == nullptr) return;
  auto* h = static_cast<HeadTrackingController*>(memory);
  // The constructor keeps bit 31 of this word, which in fresh memory could be anything.
  h->joints = 0;
  node->hearing = FUN_00237288(h, GuestAddress(node));
  FUN_002372f8(h, settings, clock, node);
}

// The FUN_ names repeat the address they are registered under, which makes a mismatched pair easy
// to spot. StopHeadTracker has its entry beside its definition.
QR_RETAIL_PORT(0x0023E270, FreeHeadTracker);
QR_RETAIL_PORT(0x0023E398, CreateHeadTracking);
QR_RETAIL_PORT(0x00236D00, FUN_00236d00);
QR_RETAIL_PORT(0x00237288, FUN_00237288);
QR_RETAIL_PORT(0x0023FB80, FUN_0023fb80);
QR_RETAIL_PORT(0x0023FCD0, FUN_0023fcd0);
QR_RETAIL_PORT(0x0023FBC8, DestroyJointHook);
QR_RETAIL_PORT(0x0023FBF8, BindHeadJoints);
QR_RETAIL_PORT(0x0023FC60, UnbindHeadJoints);
QR_RETAIL_PORT(0x00237A60, FUN_00237a60);
QR_RETAIL_PORT(0x00237CC0, StartHeadTracking);
QR_RETAIL_PORT(0x0023FD38, FUN_0023fd38);
QR_RETAIL_PORT(0x00237A70, FUN_00237a70);
QR_RETAIL_PORT(0x00237DB0, SetHeadTrackerTarget);
QR_RETAIL_PORT(0x002372F8, FUN_002372f8);
QR_RETAIL_PORT(0x00236DE8, FUN_00236de8);
QR_RETAIL_PORT(0x00237448, FUN_00237448);
QR_RETAIL_PORT(0x00237138, FUN_00237138);
