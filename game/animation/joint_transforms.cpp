// The joint-node tree, joint matrices in tree order, and key-point transforms.
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Builds a model's joint tree and turns it into matrices, then places key points from them.
// SetJointAnimations makes the nodes from the Ogi's joints, parents first. At each posing
// TransformJoints walks the tree depth first: it evaluates the animation into a temporary
// JointAnimator, lets the joint's controllers change or build the pose, and stores the matrix in
// the node and in the pose's output array. Key points are brought up to date separately, when
// UpdateKeyPointTransform finds them marked dirty.
constexpr f32 kShortestRow = __builtin_bit_cast(f32, 0x312BCC76u);

// An entry of the singly linked list that starts at JointNode::controllers and ends at next 0.
struct ControllerLink {
  u32 next;
  u32 controller;
};

JointNode* Node(u32 address) { return GuestPointer<JointNode>(address); }
const OgiJoint* JointOf(const JointNode* n) { return GuestPointer<const OgiJoint>(n->joint); }
const Vector4* GlobalScale() {
  return reinterpret_cast<const Vector4*>(qr::guest::GlobalJointScale());
}

// A node for the joint, identity matrix, no parent; 0 when the heap refuses it.
JointNode* NewJointNode(u32 joint) {
  // The zero fill matters: it means no children, no controllers, no own animation list and not
  // built.
  auto* n = ZeroFilled(QR_NEW(JointNode, "SetJointAnimations"));
  if (n == nullptr) return nullptr;
  InitIdentityMatrix(&n->matrix);
  n->joint = joint;
  return n;
}

// Does not check for room, so the caller must make sure that fewer than 12 children are present.
// The count sits in bits 1-5: going from 2 to 3 children stores 3 << 1 = 6 there and leaves the
// built bit alone.
void AddChild(JointNode* parent, JointNode* child) {
  const u32 count = ChildCount(parent);
  parent->children[count] = GuestAddress(child);
  parent->flags = (parent->flags & ~(0x1Fu << 1)) | ((count + 1) << 1);
  child->parent = GuestAddress(parent);
}

// Touches the x, y and z of the first three rows only, so the translation row stays. A row (0, 3,
// 4) has squared length 25 and becomes (0, 0.6, 0.8); a row too short to divide by becomes zero.
void Renormalise(Matrix4x4* m) {
  for (u32 row = 0; row < 3; ++row) {
    f32* r = &m->m[4 * row];
    const f32 squared = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    const f32 scale = squared > kShortestRow ? 1.0f / __builtin_sqrtf(squared) : 0.0f;
    r[0] *= scale;
    r[1] *= scale;
    r[2] *= scale;
  }
}

}  // namespace

// Answers 0 for a missing table, a missing array or an index past the count, which lets callers
// treat all of these as "no entry".
u32 TableEntry(u32 table, u32 i) {
  if (table == 0) return 0;
  const auto* t = GuestPointer<const AnimatorTable>(table);
  return t->entries != 0 && i < t->count ? GuestPointer<const u32>(t->entries)[i] : 0;
}

// Children are matched by the address of their OgiJoint, so asking twice for the same joint gives
// the same node and does not add a second. A parent with no free slot answers null before the
// search, and so does a failed allocation.
JointNode* GetJointAnimationFromParentJoint(JointNode* parent, const OgiJoint* joint) {
  const u32 count = ChildCount(parent);
  if (count > kJointChildren - 1) return nullptr;
  for (u32 i = 0; i < count; ++i) {
    if (Node(parent->children[i])->joint == GuestAddress(joint)) return Node(parent->children[i]);
  }
  JointNode* child = NewJointNode(GuestAddress(joint));
  if (child != nullptr) AddChild(parent, child);
  return child;
}

void SetJointAnimations(OgiAnimator* an, u32 count) {
  const Ogi* ogi = GuestPointer<const Ogi>(an->ogi);
  const auto* table = GuestPointer<AnimatorTable>(an->joints);
  if (ogi == nullptr || ogi->joints == 0 || table == nullptr || table->entries == 0) return;
  u32* entries = GuestPointer<u32>(table->entries);
  // Both limits are needed: the first bounds reads of the Ogi's joints, the second bounds writes
  // to the table.
  if (count > ogi->joint_count) count = ogi->joint_count;
  if (count > table->count) count = table->count;
  for (u32 i = 0; i < count; ++i) {
    const OgiJoint* joint = &OgiJoints(ogi)[i];
    JointNode* node = nullptr;
    // A parent index not before the joint (bad data) makes it a root: parents precede children.
    if (joint->parent == kNoJoint || joint->parent >= i) {
      // The tree has one root. A second parentless joint gets the same node, which keeps the first
      // one's OgiJoint.
      if (an->root == 0) an->root = GuestAddress(NewJointNode(GuestAddress(joint)));
      node = Node(an->root);
    } else if (entries[joint->parent] != 0) {
      node = GetJointAnimationFromParentJoint(Node(entries[joint->parent]), joint);
    }
    // A null stored here makes each joint that names this one as parent null too, so a failed node
    // drops its whole branch.
    entries[i] = GuestAddress(node);
  }
}

// Depth first: a child is tested, then its whole subtree, then the next sibling. The starting node
// itself is not tested, and only the low byte of `id` counts, so 259 finds joint 3.
JointNode* FindJointNodeById(const JointNode* node, u32 id, bool recursive) {
  for (u32 i = 0; i < ChildCount(node); ++i) {
    JointNode* child = Node(node->children[i]);
    if (JointOf(child)->id == static_cast<u8>(id)) return child;
    if (recursive) {
      JointNode* found = FindJointNodeById(child, id, true);
      if (found != nullptr) return found;
    }
  }
  return nullptr;
}
QR_RETAIL_PORT(0x002987F8, FindJointNodeById);

void CreateJointTransform(JointAnimator* ja, const JointNode* parent, bool mark_built,
                          Matrix4x4* out) {
  // `out` stays untouched here, which is how a matrix written by a controller survives the second
  // call from TransformJoints.
  if ((ja->flags & kJointBuilt) != 0) return;
  JointNode* node = Node(ja->node);
  if ((ja->flags & kJointScale) != 0) {
    node->scale = ja->scale;
  } else {
    // Recorded in the node because its children take their scale from here when they have none of
    // their own.
    node->scale = parent != nullptr ? parent->scale : *GlobalScale();
  }
  node->flags |= 1u;
  if (mark_built) ja->flags |= kJointBuilt;
  const bool rotated = (ja->flags & kJointRotation) != 0;
  const Vector4* rotation = rotated ? &ja->rotation : nullptr;
  // Both scales are handed on only together with a rotation; without one the matrix gets neither,
  // although node->scale has been updated.
  const Vector4* parent_scale = rotated && (ja->flags & kJointParentScale) != 0 && parent != nullptr
                                    ? &parent->scale
                                    : nullptr;
  const Vector4* scale = rotated && (ja->flags & kJointScale) != 0 ? &ja->scale : nullptr;
  const Vector4* translation = (ja->flags & kJointTranslation) != 0 ? &ja->translation : nullptr;
  const Matrix4x4* parent_matrix =
      (ja->flags & kJointNoParent) == 0 && parent != nullptr ? &parent->matrix : nullptr;
  Platform::Math::JointMatrix(rotation, parent_scale, scale, translation, parent_matrix, out);
}

void TransformJoints(JointNode* node, const JointAnimationList* inherited, const JointNode* parent,
                     AnimatorPose* pose) {
  JointAnimator ja{};
  ja.joint = node->joint;
  ja.node = GuestAddress(node);
  Matrix4x4 local;
  InitIdentityMatrix(&local);
  // A node's own list replaces the inherited one for itself and for its descendants, until one of
  // them has its own.
  const JointAnimationList* list =
      node->animations != 0 ? GuestPointer<const JointAnimationList>(node->animations) : inherited;
  DoAnimation(&ja, list, 1.0f);
  // Controllers run after the animation, so they see its channels, and before the build, so their
  // changes reach the matrix. The next link is read after the call, so a controller must not free
  // its own link while running.
  for (u32 link = node->controllers; link != 0; link = GuestPointer<ControllerLink>(link)->next) {
    const u32 controller = GuestPointer<ControllerLink>(link)->controller;
    CallClassTable(GuestPointer<void>(controller), joint_controller_slot::kJoint, &ja, &local);
  }
  CreateJointTransform(&ja, parent, true, &local);
  node->matrix = local;
  *GuestPointer<Matrix4x4>(pose->write) = local;
  // Slots are filled in visiting order, parent before children, not by joint index.
  pose->write += sizeof(Matrix4x4);
  // The joint's own matrix has been written by now; its descendants get no slot and keep their
  // earlier node matrices.
  if (JointLevel(JointOf(node)) < pose->level) return;
  for (u32 i = 0; i < ChildCount(node); ++i)
    TransformJoints(Node(node->children[i]), list, node, pose);
}

// The result goes to `out`, yet the rotation flag is set on `ja`, so a caller that passes another
// address must store a rotation in `ja` before the build. A joint with no rotation starts from its
// bind pose.
void RotateJoint(JointAnimator* ja, const Vector4* target, Vector4* out, f32 t) {
  Vector4 start = ja->rotation;
  if ((ja->flags & kJointRotation) == 0) {
    start = GuestPointer<const OgiJoint>(ja->joint)->rotation;
    ja->flags |= kJointRotation;
  }
  Platform::Math::SlerpRotations(&start, target, t, out);
}

// Starts from the global scale if the joint has none yet. From 1 toward 3 with t 0.5 gives 2.
void ScaleJoint(JointAnimator* ja, const Vector4* target, f32 t) {
  const Vector4 start = (ja->flags & kJointScale) != 0 ? ja->scale : *GlobalScale();
  ja->scale.x = start.x + (target->x - start.x) * t;
  ja->scale.y = start.y + (target->y - start.y) * t;
  ja->scale.z = start.z + (target->z - start.z) * t;
  ja->scale.w = 1.0f;
  ja->flags |= kJointScale;
}

void TranslateJoint(JointAnimator* ja, const Vector4* target, f32 t) {
  const Vector4 start = (ja->flags & kJointTranslation) != 0
                            ? ja->translation
                            : GuestPointer<const OgiJoint>(ja->joint)->translation;
  ja->translation.x = start.x + (target->x - start.x) * t;
  ja->translation.y = start.y + (target->y - start.y) * t;
  ja->translation.z = start.z + (target->z - start.z) * t;
  ja->translation.w = 1.0f;
  ja->flags |= kJointTranslation;
}

void OffsetJointRotation(JointAnimator* ja, const Vector4* q) {
  if ((ja->flags & kJointRotation) != 0) {
    // Copied first because the product is written over the same vector.
    const Vector4 current = ja->rotation;
    RotateVecByVec(&ja->rotation, q, &current);
    return;
  }
  // With no rotation set, the offset becomes the whole rotation; the bind rotation is not mixed
  // in, unlike in RotateJoint.
  ja->rotation = *q;
  ja->flags |= kJointRotation;
}
QR_RETAIL_PORT(0x00298520, OffsetJointRotation);

KeyPointTransform* UpdateKeyPointTransform(KeyPointTransform* k) {
  if ((k->flags & 3u) == 0) return k;
  auto* place = GuestPointer<ObjectPlace>(k->place);
  // The dirty bits stay set, so the update happens once a place has been given.
  if (place == nullptr) return k;
  RotateAndTranslate(place);
  const auto* local = GuestPointer<const Matrix4x4>(k->local);
  const auto* joint = GuestPointer<const Matrix4x4>(k->joint_matrix);
  // With both matrices the key point goes from its own space to the joint, then to the world.
  // Otherwise only bit 0 forces a recalculation; with bit 1 alone the world matrix is kept.
  if (local != nullptr && joint != nullptr) {
    Matrix4x4 on_joint;
    MultiplyMatrices(local, joint, &on_joint);
    MultiplyMatrices(&on_joint, &place->matrix, &k->world);
  } else if ((k->flags & 1u) != 0) {
    if (local != nullptr) {
      MultiplyMatrices(local, &place->matrix, &k->world);
    } else {
      k->world = place->matrix;
    }
  }
  if ((k->flags & 4u) != 0) Renormalise(&k->world);
  // Bit 2 is left set, so the rows are normalised at each later update as well.
  k->flags &= ~3u;
  return k;
}

void SetKeyPointPlace(OgiAnimator* an, ObjectPlace* place) {
  an->place = GuestAddress(place);
  const auto* table = GuestPointer<const AnimatorTable>(an->key_points);
  for (u32 i = 0; table != nullptr && i < table->count; ++i) {
    auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
    if (k == nullptr) continue;
    k->place = GuestAddress(place);
    // Both bits are needed so that key points without a joint are recalculated too.
    k->flags |= 3u;
  }
}

// Moves the finished world matrices directly and leaves the dirty bits alone. The answer reflects
// the record's flag, so it is 1 even when there was nothing to move.
u32 MoveKeyPointTransforms(OgiAnimator* an, u32, const u8* move) {
  if ((move[2] & 4u) == 0) return 0;
  const auto* table = GuestPointer<const AnimatorTable>(an->key_points);
  if (table == nullptr || an->place == 0 || table->count == 0) return 1;
  const auto* by = reinterpret_cast<const Matrix4x4*>(move + 16);
  for (u32 i = 0; i < table->count; ++i) {
    auto* k = GuestPointer<KeyPointTransform>(TableEntry(an->key_points, i));
    if (k != nullptr) MultiplyMatByMat(&k->world, by);
  }
  return 1;
}

// A negative or too large index answers false and leaves `out` as it was. The matrix is the one
// from the last posing, or the identity before the first.
bool CopyJointTransform(u32 animator, s32 joint, Matrix4x4* out) {
  const u32 node = animator != 0 && joint >= 0
                       ? TableEntry(GuestPointer<const OgiAnimator>(animator)->joints, joint)
                       : 0;
  if (node == 0) return false;
  *out = Node(node)->matrix;
  return true;
}
QR_RETAIL_PORT(0x00297F38, CopyJointTransform);

QR_RETAIL_PORT(0x00295FD0, MoveKeyPointTransforms);
