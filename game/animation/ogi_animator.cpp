// The animator service of an animated model: its joint tree and tables, slots and joint
// controllers, key-point transforms, and the per-frame evaluation into frame memory.
#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/render/frame_memory.h"

namespace {

// Runs the animator of one model: SetOgiAnimatorOgi prepares the joints and binds slots and key
// points to them, requests hang animation lists on joints, and each evaluation advances the lists
// and writes joint matrices into frame memory. Changing the OGI destroys the joint tree but keeps
// the key-point, slot and controller tables, so whatever points at a joint must be bound again.
// Controller chains, built from the links below, belong to the controller table; a joint only
// borrows the head of its slot's chain.
struct ControllerLink {
  u32 next;
  u32 controller;
};

JointNode* Node(u32 address) { return GuestPointer<JointNode>(address); }
AnimatorTable* Table(u32 address) { return GuestPointer<AnimatorTable>(address); }
ControllerLink* Link(u32 address) { return GuestPointer<ControllerLink>(address); }

// A table record of `count` zeroed entries (no array for 0); 0 when refused.
u32 NewTable(u32 count) {
  auto* t = QR_NEW(AnimatorTable, "SetOgiAnimatorOgi");
  if (t == nullptr) return 0;
  t->count = count;
  t->entries = 0;
  if (count != 0) {
    t->entries = GuestAddress(
        ZeroFilled(static_cast<u32*>(QR_ALLOCATE(4 * count, "SetOgiAnimatorOgi")), 4 * count));
    // A table whose array was refused counts 0, so loops bounded by the count do not touch the
    // absent entries.
    if (t->entries == 0) t->count = 0;
  }
  return GuestAddress(t);
}

void FreeTable(u32 table) {
  if (table == 0) return;
  if (Table(table)->entries != 0) MemoryDeallocate_(GuestPointer<void>(Table(table)->entries));
  MemoryDeallocate_(Table(table));
}

void ClearTable(u32 table) {
  for (u32 i = 0; table != 0 && Table(table)->entries != 0 && i < Table(table)->count; ++i) {
    GuestPointer<u32>(Table(table)->entries)[i] = 0;
  }
}

void SetEntry(u32 table, u32 i, u32 value) {
  if (table != 0 && Table(table)->entries != 0 && i < Table(table)->count)
    GuestPointer<u32>(Table(table)->entries)[i] = value;
}

void DestroyJointList(u32 list) {
  if (list == 0) return;
  auto* l = GuestPointer<JointAnimationList>(list);
  ClearAnimationList(l, true);
  ClearAnimationList(l, false);
  MemoryDeallocate_(l);
}

void DestroyTree(OgiAnimator* an) {
  // The nodes go through the tree walk, together with the animation lists they carry; FreeTable
  // then frees only the array of their addresses.
  if (an->root != 0) DestroyJointNodes(Node(an->root), 3);
  FreeTable(an->joints);
  an->root = 0;
  an->joints = 0;
}

// Step 6: the key-point transforms made (once) and bound to their joints.
void BindKeyPoints(OgiAnimator* an, u32 key_points) {
  // The first request that makes the table fixes its size for the animator's life; a later OGI
  // reuses the same transforms, and a larger `key_points` adds none.
  if (key_points != 0 && an->key_points == 0) {
    an->key_points = NewTable(key_points);
    for (u32 i = 0; an->key_points != 0 && i < Table(an->key_points)->count; ++i) {
      auto* k = ZeroFilled(QR_NEW(KeyPointTransform, "SetOgiAnimatorOgi"));
      // The entries after a refused one stay 0, and the loops over this table pass over them.
      if (k == nullptr) break;
      InitIdentityMatrix(&k->world);
      k->flags = 4;
      SetEntry(an->key_points, i, GuestAddress(k));
    }
  }
  BindKeyPointTransforms(an);
}

// Step 7: slots name the first joint of their id; their controller chains hang on those joints.
void BindSlots(OgiAnimator* an) {
  if (an->slots == 0) return;
  const Ogi* ogi = GuestPointer<const Ogi>(an->ogi);
  const u32 cap = ogi->slot_count;
  // The table keeps the size it was made with while the cap comes from the current OGI, so the
  // smaller of the two bounds the loop.
  u32 n = Table(an->slots)->count < cap ? Table(an->slots)->count : cap;
  for (u32 i = 0; i < n; ++i) {
    // The slot number is itself the joint id looked for: if the first joint with id 3 has index 7,
    // slot 3 gets entry 7 of the joint table.
    const u8 index = GetJointIndexByID(ogi, i);
    SetEntry(an->slots, i, index != kNoJoint ? TableEntry(an->joints, index) : 0);
  }
  // Cleared before the early return, so an animator without controllers is left with a count of 0
  // in bits 1 to 8.
  an->flags &= ~(0xFFu << 1);
  if (an->controllers == 0) return;
  n = Table(an->controllers)->count < cap ? Table(an->controllers)->count : cap;
  u32 bound = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32 node = TableEntry(an->slots, i);
    if (node != 0) Node(node)->controllers = TableEntry(an->controllers, i);
    // Counts each slot in range, also one that names no joint; 5 slots end up as 5 << 1 in the
    // flags.
    ++bound;
  }
  an->flags |= (bound & 0xFFu) << 1;
}

JointNode* SlotNode(const OgiAnimator* an, u32 slot) {
  return slot == kAnimatorBaseSlot ? Node(an->root) : Node(TableEntry(an->slots, slot));
}

// Writes depth first, a parent before its children, and moves `pose->write` on by one matrix each
// time. A joint below the pose's level is still copied and only its children are left out: at
// level 2, a level 1 joint is the last of its branch.
void CopyMatrices(const JointNode* node, AnimatorPose* pose) {
  *GuestPointer<Matrix4x4>(pose->write) = node->matrix;
  pose->write += sizeof(Matrix4x4);
  if (JointLevel(GuestPointer<const OgiJoint>(node->joint)) < pose->level) return;
  for (u32 i = 0; i < ChildCount(node); ++i) CopyMatrices(Node(node->children[i]), pose);
}

// Step 2: a new pose in this frame's memory; false when there is none (no joints or no room).
bool BeginPose(OgiAnimator* an, const Ogi* ogi, u32 level) {
  an->pose.level = static_cast<u8>(level);
  an->pose.frame = static_cast<s32>(qr::guest::FrameCounter());
  an->pose.matrices =
      GuestAddress(Platform::Graphics::AllocFrameMemory(ogi->joint_count, sizeof(Matrix4x4)));
  an->pose.write = an->pose.matrices;
  // The blend shapes of the last pose are dropped here, so they do not outlast it if no new ones
  // are evaluated.
  an->shapes.count = 0;
  an->shapes.array = 0;
  return an->pose.matrices != 0 && an->root != 0;
}

}  // namespace

OgiAnimator* InitOgiAnimatorBase(OgiAnimator* an, u32 ogi, u32 slots, u32 key_points) {
  an->flags = kAnimatorPosed;
  // Must come before SetOgiAnimatorOgi, which compares `ogi` and frees the tree and table it
  // finds. The fill starts after the flags and stops short of `pose`, which InitOgiAnimatorService
  // clears itself.
  memset(reinterpret_cast<u8*>(an) + 4, 0, offsetof(OgiAnimator, pose) - 4);
  SetOgiAnimatorOgi(an, ogi, slots, key_points);
  return an;
}

OgiAnimator* InitOgiAnimatorService(OgiAnimator* an, u32 ogi, u32 slots, u32 key_points) {
  InitOgiAnimatorBase(an, ogi, slots, key_points);
  an->pose = {};
  an->shapes = {};
  return an;
}

void ClearSlotJoints(OgiAnimator* an) { ClearTable(an->slots); }

void ClearSlotControllers(OgiAnimator* an) { ClearTable(an->controllers); }

// Unbinds the transform; otherwise it would keep addresses into an OGI and a joint tree that are
// being replaced.
void InitKeyPointTransform(KeyPointTransform* k) { k->local = k->joint_matrix = 0; }

void SetOgiAnimatorOgi(OgiAnimator* an, u32 ogi_address, u32 slots, u32 key_points) {
  // The same OGI is a no-op even when `slots` or `key_points` differ from the last call.
  if (ogi_address == an->ogi) return;
  DestroyTree(an);
  an->ogi = ogi_address;
  if (ogi_address == 0) return;
  const Ogi* ogi = GuestPointer<const Ogi>(ogi_address);
  an->joints = NewTable(ogi->joint_count);
  for (u32 i = 0; an->key_points != 0 && i < Table(an->key_points)->count; ++i) {
    auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
    if (k != nullptr) InitKeyPointTransform(k);
  }
  ClearSlotJoints(an);
  // Slots and key points are emptied before this call, as the old joints are gone, and bound after
  // it, as BindSlots and BindKeyPoints take their joints from the new table.
  SetJointAnimations(an, ogi->joint_count);
  if (slots != 0) {
    // Made only when absent, so controllers added earlier survive a change of OGI and BindSlots
    // hangs them on the new joints.
    if (an->slots == 0) an->slots = NewTable(slots);
    if (an->controllers == 0) an->controllers = NewTable(slots);
  }
  BindKeyPoints(an, key_points);
  BindSlots(an);
}

void BindKeyPointTransforms(OgiAnimator* an) {
  if (an->key_points == 0) return;
  const Ogi* ogi = GuestPointer<const Ogi>(an->ogi);
  const u32 count = ogi != nullptr && ogi->key_points != 0 ? ogi->key_point_count : 0;
  for (u32 i = 0; i < Table(an->key_points)->count; ++i) {
    auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
    if (k == nullptr) continue;
    // With 8 transforms and an OGI of 5 key points, transforms 5 to 7 are unbound.
    if (i >= count) {
      InitKeyPointTransform(k);
      continue;
    }
    const OgiKeyPoint* point = &OgiKeyPoints(ogi)[i];
    if (point->joint == kNoJoint) continue;
    // Points into the OGI's own array and copies nothing, so the OGI has to outlive the binding.
    k->local = GuestAddress(point);
    k->joint_matrix = TableEntry(an->joints, point->joint);
  }
}

void DestroyJointNodes(JointNode* node, u32 flags) {
  // Children go first, because their addresses are read from this node. The 3 has bit 0 set and so
  // frees each of them, while this node follows the caller's flags.
  for (u32 i = 0; i < ChildCount(node); ++i) DestroyJointNodes(Node(node->children[i]), 3);
  DestroyJointList(node->animations);
  node->animations = 0;
  if ((flags & 1) != 0) MemoryDeallocate_(node);
}

void DestroyControllerLinks(u32 link, u32 flags) {
  if (link == 0) return;
  // The rest of the chain goes first, since `next` can no longer be read once this link is freed.
  DestroyControllerLinks(Link(link)->next, 3);
  if ((flags & 1) != 0) MemoryDeallocate_(Link(link));
}

void DestroyOgiAnimator(OgiAnimator* an, u32 flags) {
  DestroyTree(an);
  for (u32 i = 0; an->key_points != 0 && i < Table(an->key_points)->count; ++i) {
    const u32 k = TableEntry(an->key_points, i);
    if (k != 0) MemoryDeallocate_(GuestPointer<void>(k));
  }
  FreeTable(an->key_points);
  an->key_points = 0;
  for (u32 i = 0; an->controllers != 0 && i < Table(an->controllers)->count; ++i) {
    // The chains are freed from here and not from the joints, so a slot that names no joint loses
    // its chain too.
    DestroyControllerLinks(TableEntry(an->controllers, i), 3);
  }
  FreeTable(an->controllers);
  an->controllers = 0;
  FreeTable(an->slots);
  an->slots = 0;
  if ((flags & 1) != 0) MemoryDeallocate_(an);
}

void DeleteOgiAnimator(u32 animator) {
  auto* an = GuestPointer<OgiAnimator>(animator);
  // The 2 leaves bit 0 clear, so the animator's memory is freed once, by the next line.
  DestroyOgiAnimator(an, 2);
  MemoryDeallocate_(an);
}

void ReleaseOgiAnimatorJoints(OgiAnimator* an) {
  if (an->ogi == 0) return;
  DestroyTree(an);
  // With `ogi` at 0, setting the same OGI again is not taken for no change and builds the joints
  // anew.
  an->ogi = 0;
  ClearSlotJoints(an);
}

void StartAnimationOn(OgiAnimator* an, const AnimationRequest* r, u32 slot) {
  JointNode* node = SlotNode(an, slot);
  if (node == nullptr) return;
  if (node->animations == 0) {
    // Stopping a joint that plays nothing needs no list, so none is made.
    if (r->animation == 0) return;
    auto* list = ZeroFilled(QR_NEW(JointAnimationList, "StartAnimation"));
    if (list == nullptr) return;
    node->animations = GuestAddress(list);
  }
  auto* list = GuestPointer<JointAnimationList>(node->animations);
  const bool posed = (an->flags & kAnimatorPosed) != 0;
  ApplyAnimationRequest(list, true, r, posed);
  ApplyAnimationRequest(list, false, r, posed);
}

void StartAnimation(u32 animator, const AnimationRequest* r, u32 slot) {
  if (animator != 0) StartAnimationOn(GuestPointer<OgiAnimator>(animator), r, slot);
}

void StopAnimation(u32 animator, s32 ticks, u32 slot) {
  if (animator == 0) return;
  // A request with an animation of 0 is a stop; `ticks` is the only other thing it carries.
  const AnimationRequest stop{0, 0.0f, 0, ticks, 0};
  StartAnimationOn(GuestPointer<OgiAnimator>(animator), &stop, slot);
}

f32 GetAnimationProgress(u32 animator, u32 slot) {
  const auto* an = GuestPointer<const OgiAnimator>(animator);
  if (an == nullptr) return 0.0f;
  const JointNode* node = SlotNode(an, slot);
  if (slot == kAnimatorBaseSlot) {
    return node != nullptr && node->animations != 0
               ? CalculateProgress(GuestPointer<const JointAnimationList>(node->animations))
               : 0.0f;
  }
  // A joint with nothing left to play answers for its nearest ancestor that has: if the slot's
  // joint has no list, its parent gives 0 and the grandparent 0.4, the answer is 0.4.
  for (; node != nullptr; node = Node(node->parent)) {
    if (node->animations == 0) continue;
    const f32 left = CalculateProgress(GuestPointer<const JointAnimationList>(node->animations));
    if (left > 0.0f) return left;
  }
  return 0.0f;
}

bool AddJointController(OgiAnimator* an, u32 slot, u32 controller) {
  // Callers pass the animator of a model node they looked up, 0 when there is none.
  if (an == nullptr || an->controllers == 0 || slot >= Table(an->controllers)->count) return false;
  // `at` is the place that holds a link's address, first the table entry and then each `next`, so
  // adding to an empty chain needs no case of its own.
  u32* at = GuestPointer<u32>(Table(an->controllers)->entries) + slot;
  for (; *at != 0; at = &Link(*at)->next) {
    // A controller hangs on a slot once at most; adding it again changes nothing and answers
    // false.
    if (Link(*at)->controller == controller) return false;
  }
  auto* link = QR_NEW(ControllerLink, "AddJointController");
  if (link == nullptr) return false;
  *link = {0, controller};
  *at = GuestAddress(link);
  const u32 first = TableEntry(an->controllers, slot);
  // The joint holds only the head of the chain, so it needs telling only when the new link is the
  // first.
  if (first == GuestAddress(link)) {
    const u32 node = TableEntry(an->slots, slot);
    if (node != 0) Node(node)->controllers = first;
  }
  return true;
}

bool RemoveJointController(OgiAnimator* an, u32 slot, u32 controller) {
  if (an == nullptr || an->controllers == 0 || slot >= Table(an->controllers)->count) return false;
  u32* at = GuestPointer<u32>(Table(an->controllers)->entries) + slot;
  for (; *at != 0; at = &Link(*at)->next) {
    if (Link(*at)->controller != controller) continue;
    const u32 found = *at;
    // Worked out before the link is taken out, because the next line may overwrite the very table
    // entry compared here.
    const bool first = found == TableEntry(an->controllers, slot);
    *at = Link(found)->next;
    MemoryDeallocate_(Link(found));
    const u32 node = TableEntry(an->slots, slot);
    if (first && node != 0) Node(node)->controllers = TableEntry(an->controllers, slot);
    return true;
  }
  return false;
}

void ProgressJointAnimations(JointNode* node, s32 now, u32 level) {
  if (node->animations != 0) {
    auto* list = GuestPointer<JointAnimationList>(node->animations);
    list->reserved = 0;
    AdvanceAnimationList(list, true, now);
    AdvanceAnimationList(list, false, now);
    // An emptied list is freed at once and its address cleared; StartAnimationOn makes a new one
    // when it is needed.
    if (list->joints == 0 && list->shapes == 0) {
      MemoryDeallocate_(list);
      node->animations = 0;
    }
  }
  // The joint's own animations have advanced by now; the level only keeps the walk from its
  // children, whose lists stay untouched.
  if (JointLevel(GuestPointer<const OgiJoint>(node->joint)) < level) return;
  for (u32 i = 0; i < ChildCount(node); ++i)
    ProgressJointAnimations(Node(node->children[i]), now, level);
}

void ProgressOgiAnimator(OgiAnimator* an, s32 now, u32 level) {
  if (an->root != 0) ProgressJointAnimations(Node(an->root), now, level);
}

void FacialAnimation(OgiAnimator* an, BlendShapeWeights* w) {
  const JointNode* root = Node(an->root);
  if (root == nullptr || root->animations == 0) return;
  for (u32 next = GuestPointer<const JointAnimationList>(root->animations)->shapes; next != 0;) {
    const auto* p = GuestPointer<const AnimationPlayer>(next);
    if (p->shape_data != 0) {
      EvaluateBlendShapes(w, GuestPointer<const AnimationData>(p->shape_data), p->weight,
                          p->fraction);
    } else {
      const f32* previous = GuestPointer<const f32>(w->previous);
      f32* current = GuestPointer<f32>(w->current);
      for (u32 j = 0; current != nullptr && j < w->count; ++j) {
        // A player without shape data fades the previous weights: at a weight of 0.25, a previous
        // 0.8 becomes 0.6. Without previous weights the result is 0.
        current[w->write] = (1.0f - p->weight) * (previous != nullptr ? previous[w->write] : 0.0f);
        w->write = static_cast<u8>(w->write + 1);
      }
    }
    next = p->next;
  }
}

void ProcessAnimationData(OgiAnimator* an, AnimatorPose* pose, BlendShapeWeights* w) {
  TransformJoints(Node(an->root), nullptr, nullptr, pose);
  FacialAnimation(an, w);
}

void MarkKeyPointTransforms(OgiAnimator* an, bool posed) {
  if (an->key_points == 0 || an->place == 0) return;
  for (u32 i = 0; i < Table(an->key_points)->count; ++i) {
    auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
    if (k == nullptr) continue;
    k->place = an->place;
    // Only bits 0 and 1 are rewritten; the rest, such as the 4 set when the transform was made,
    // stay.
    k->flags = (k->flags & ~3u) | 1u | (posed ? 2u : 0u);
  }
}

bool EvaluateOgiAnimator(OgiAnimator* an, const Ogi* ogi, const TimeClock* clock, bool posed,
                         u32 level) {
  // Runs whether or not a pose is wanted, so animations keep time while no matrices are made.
  ProgressOgiAnimator(an, clock->time, level);
  if (posed && BeginPose(an, ogi, level)) ProcessAnimationData(an, &an->pose, &an->shapes);
  MarkKeyPointTransforms(an, posed);
  // Remembers this step's choice, which StartAnimationOn passes on with the next request.
  an->flags = (an->flags & ~kAnimatorPosed) | (posed ? kAnimatorPosed : 0u);
  return posed;
}

bool HoldOgiAnimatorPose(OgiAnimator* an, const Ogi* ogi, bool posed, u32 level) {
  // Copies the matrices the joints already hold into this frame's memory; no animation advances.
  if (posed && BeginPose(an, ogi, level)) CopyMatrices(Node(an->root), &an->pose);
  // BeginPose clears these too, but it does not run when `posed` is false.
  an->shapes.count = 0;
  an->shapes.array = 0;
  if (an->key_points != 0 && an->place != 0) {
    for (u32 i = 0; i < Table(an->key_points)->count; ++i) {
      auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
      if (k == nullptr) continue;
      k->place = an->place;
      // Bit 1 stays clear even for a posed animator, unlike in MarkKeyPointTransforms.
      k->flags = (k->flags & ~3u) | 1u;
    }
  }
  an->flags = (an->flags & ~kAnimatorPosed) | (posed ? kAnimatorPosed : 0u);
  return posed;
}

u32 ClearAnimatorPosed(OgiAnimator* an) {
  an->flags &= ~kAnimatorPosed;
  return 0;
}

QR_RETAIL_PORT(0x00298BD0, AddJointController);
QR_RETAIL_PORT(0x00295A50, RemoveJointController);
