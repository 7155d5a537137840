/*
 * Sets up attachment links between an owner instance and an object, a point or a spring end, and
 * applies them step by step. The setup functions store a mode, references, parameters and a
 * relative matrix in the link; SolveLink then finds the owner's frame and dispatches on the mode.
 * Matrices keep their translation in row 3, and a relative matrix is multiplied on the left of the
 * frame, so capturing computes object × inverse(owner) and solving reverses it. Places are
 * refreshed lazily through their flags, so code here goes through PlaceMatrix before it reads a
 * matrix.
 */
#include "game/objects/link_solve.h"

#include "game/animation/model_joints.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"

using namespace gm;

namespace {

Vector4* Row(Matrix4x4* m, u32 r) { return reinterpret_cast<Vector4*>(&m->m[4 * r]); }
const Vector4* Row(const Matrix4x4* m, u32 r) {
  return reinterpret_cast<const Vector4*>(&m->m[4 * r]);
}

// The class bit decides whether the node entry counts; without it the answer is null, whatever the
// array holds.
GameNode* NodeOf(InstanceContext* c, u32 kind) {
  return (c->nodes.classes & (1u << kind)) != 0 ? c->nodes.nodes[kind] : nullptr;
}

// The place's matrix brought up to date.
const Matrix4x4* PlaceMatrix(InstanceContext* c) {
  RotateAndTranslate(c->place);
  return &c->place->matrix;
}

// The joint's world matrix, or the instance's placement when there is no joint (or it has none).
const Matrix4x4* FrameOf(InstanceContext* c, u32 joint) {
  if (joint != 0) {
    // A joint without a world matrix falls through to the instance's placement, so callers get a
    // usable frame in both cases.
    if (const Matrix4x4* m = JointWorldMatrix(joint)) return m;
  }
  return PlaceMatrix(c);
}

const Matrix4x4* OwnerFrame(AttachmentLink* link) {
  return FrameOf(link->owner, link->owner_joint);
}

// relative × F with bit 7, else F itself.
const Matrix4x4* AttachMatrix(AttachmentLink* link, const Matrix4x4* frame, Matrix4x4* scratch) {
  // The result points either at the frame itself or at `scratch`, so `scratch` must outlive the
  // use of the returned pointer.
  if ((link->flags & kLinkRelative) == 0) return frame;
  MultiplyMatrices(&link->relative_matrix, frame, scratch);
  return scratch;
}

Vector4 BoxCentre(InstanceContext* c) {
  // The world box is stored as two consecutive vectors, the minimum followed by the maximum.
  const Vector4* min = reinterpret_cast<const Vector4*>(c->collision.world_box);
  const Vector4* max = min + 1;
  return Vector4{(min->x + max->x) * 0.5f, (min->y + max->y) * 0.5f, (min->z + max->z) * 0.5f,
                 1.0f};
}

// The owner's velocity: its rigid body's, else its object node's Mover's; 0 without either.
const Vector4* VelocitySource(InstanceContext* owner) {
  if (GameNode* body = NodeOf(owner, kRigidBodyClass))
    return RigidBodyVelocity(reinterpret_cast<RigidBody*>(body));
  if (GameNode* on = NodeOf(owner, kObjectNodeClass)) {
    if (Mover* m = ObjectNodeMover(on)) return &m->velocity;
  }
  return nullptr;
}

// Without a Mover on the object, or a velocity source on the owner, the object keeps the velocity
// it has.
void HandOverVelocity(InstanceContext* owner, InstanceContext* object) {
  GameNode* on = NodeOf(object, kObjectNodeClass);
  Mover* m = on != nullptr ? ObjectNodeMover(on) : nullptr;
  const Vector4* source = VelocitySource(owner);
  if (m == nullptr || source == nullptr) return;
  // The old velocity has to be saved before the next line replaces it.
  Copy4(&m->previous_velocity, &m->velocity);
  Copy4(&m->velocity, source);
}

// Shifts the instance by d from its up-to-date position; onto the moved-contexts list.
void ShiftInstance(InstanceContext* c, const Vector4& d) {
  ObjectPlace* p = c->place;
  const Vector4* base = &p->position;
  // When the matrix holds the newer translation, the stored position is stale and must not be the
  // base. With a stale x of 1, a matrix x of 4 and a shift of 0.5, the result is 4.5, not 1.5.
  if ((p->flags & kPlaceTranslationNewer) != 0) {
    base = Row(&p->matrix, 3);
    p->position.w = base->w;
  }
  const f32 x = base->x + d.x, y = base->y + d.y, z = base->z + d.z;
  p->position.x = x;
  p->position.y = y;
  p->position.z = z;
  // The position is now the newest copy. Leaving the translation flag set would let the old matrix
  // row win again and undo the shift.
  p->flags = (p->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  CreateContextRef(c);
}

// out = a × inverse(b) for a rigid b.
void RelativeTo(const Matrix4x4* a, const Matrix4x4* b, Matrix4x4* out) {
  Matrix4x4 inverse;
  // The inversion works on a copy because `b` may be the live matrix of an instance. It holds for
  // rotation plus translation only, so a scaled `b` would give a wrong result.
  CopyMatrix(&inverse, b);
  VuInvertRigidInPlace(&inverse);
  MultiplyMatrices(a, &inverse, out);
}

void Cross(const Vector4& a, const Vector4& b, Vector4* out) {
  // All three components are computed before `out` is written, so `out` may be one of the inputs.
  const f32 x = a.y * b.z - a.z * b.y;
  const f32 y = a.z * b.x - a.x * b.z;
  const f32 z = a.x * b.y - a.y * b.x;
  *out = Vector4{x, y, z, 1.0f};
}

void Scale(Vector4* v, f32 k) {
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
}

// Brings owner and object together, then keeps the object at the relative matrix captured last.
// The target is the owner's box centre moved `param_b` along row 2 of its matrix.
void PullTogetherStep(AttachmentLink* link, const Matrix4x4* frame, InstanceContext* object) {
  InstanceContext* owner = link->owner;
  if ((link->flags & kLinkMet) == 0) {
    const Vector4* up = Row(PlaceMatrix(owner), 2);
    const Vector4 oc = BoxCentre(owner), bc = BoxCentre(object);
    Vector4 d{(oc.x + link->param_b * up->x) - bc.x, (oc.y + link->param_b * up->y) - bc.y,
              (oc.z + link->param_b * up->z) - bc.z, 1.0f};
    // The limit is on the squared distance, so the two count as met at about 0.316 units. At a gap
    // of 2 along x the square is 4, and each instance moves 1 towards the other.
    if (LengthSquared3(&d) > 0.1f) {
      const Vector4 h{d.x * 0.5f, d.y * 0.5f, d.z * 0.5f, 1.0f};
      if (!(Abs(h.x) <= kZeroComponent && Abs(h.y) <= kZeroComponent &&
            Abs(h.z) <= kZeroComponent)) {
        ShiftInstance(object, h);
        ShiftInstance(owner, Vector4{-h.x, -h.y, -h.z, 1.0f});
      }
      // The shifts changed the offset between the two, so it is captured again; otherwise the
      // placement below would pull the object back to its old offset. Without an owner joint,
      // `frame` points at the owner's own matrix, which this call also refreshes.
      CaptureRelativeMatrix(link, 0);
    } else {
      link->flags |= kLinkMet;
    }
  }
  Matrix4x4 m;
  MultiplyMatrices(&link->relative_matrix, frame, &m);
  PlaceAt(object, &m);
  HandOverVelocity(owner, object);
}

}  // namespace

s32 SolveLink(AttachmentLink* link) {
  const u32 kind = LinkKind(link);
  InstanceContext* object = LinkObject(link);
  // An object link, or a spring with a stretched object, ends once the object has lost its
  // attached flag. A null object passes this test and is dealt with in the separate modes.
  if ((kind == kObjectKind || (link->flags & kLinkStretched) != 0) && object != nullptr &&
      (object->flags & kContextAttached) == 0) {
    return 0;
  }
  const Matrix4x4* frame = OwnerFrame(link);
  Matrix4x4 scratch;
  switch (LinkMode(link)) {
    case kRigid:
      if (kind != kObjectKind) return 1;
      if (object == nullptr) return 0;
      PlaceAt(object, AttachMatrix(link, frame, &scratch));
      HandOverVelocity(link->owner, object);
      return 1;
    case kFollow:
      if (kind == kPointKind) {
        // Points use the relative matrix whether or not bit 7 is set, unlike objects, which go
        // through AttachMatrix.
        MultiplyMatrices(&link->relative_matrix, frame, &scratch);
        link->point->x = scratch.m[12];
        link->point->y = scratch.m[13];
        link->point->z = scratch.m[14];
        return 1;
      }
      if (kind != kObjectKind) return 1;
      if (object == nullptr) return 0;
      // Only row 3 is used, so the object follows the position and keeps its own rotation. The
      // rigid mode above hands over the whole matrix.
      MoveInstanceTo(object, Row(AttachMatrix(link, frame, &scratch), 3));
      HandOverVelocity(link->owner, object);
      return 1;
    case kAim:
      if (kind == kObjectKind && object == nullptr) return 0;
      SolveAimLink(link, frame);
      return 1;
    case kSpring:
      SolveSpringLink(link, frame);
      return 1;
    case kHold:
      if (GameNode* body = NodeOf(link->owner, kRigidBodyClass)) {
        // In this mode the relative matrix holds a world placement, stored by SetHoldInPlace, and
        // it is the owner that is put back there.
        PlaceBodyAtMatrix(reinterpret_cast<RigidBody*>(body), &link->relative_matrix);
      } else {
        MoveInstanceTo(link->owner, Row(&link->relative_matrix, 3));
        Vector4 q;
        GetRotationVec_(&q, &link->relative_matrix);
        TurnInstanceTo(link->owner, &q);
      }
      return 1;
    case kPullTogether:
      if (object == nullptr) return 0;
      PullTogetherStep(link, frame, object);
      return 1;
    default:  // Inert, and 7-15
      return 1;
  }
}

s32 SolveAimLink(AttachmentLink* link, const Matrix4x4* frame) {
  InstanceContext* object = LinkObject(link);
  if (LinkKind(link) != kObjectKind || object == nullptr) return 1;
  // Copied by value before the object is turned and moved, because the direction has to come from
  // where it stood at the start.
  const Vector4 position = FUN_0019ab68(object->place)->position;
  Vector4 p;
  f32 r = 0.0f;
  if ((link->flags & kLinkRelative) != 0) {
    Matrix4x4 m;
    MultiplyMatrices(&link->relative_matrix, frame, &m);
    p = *Row(&m, 3);
    // The length of the relative offset becomes the distance to keep from the aim point. Without
    // bit 7 it stays 0, and the object ends on the point itself.
    r = Sqrt(LengthSquared3(Row(&link->relative_matrix, 3)));
  } else {
    p = *Row(frame, 3);
  }
  Vector4 dir{p.x - position.x, p.y - position.y, p.z - position.z, 1.0f};
  Scale(&dir, RSQRT_n32(&dir, kNormaliseEps));
  const Vector4* own_up = Row(PlaceMatrix(object), 1);
  const Vector4* frame_up = Row(frame, 1);
  // The up direction moves a tenth of the way towards the frame's on each call, which smooths the
  // roll. From (0,1,0) towards (1,0,0) the first blend is (0.1, 0.9, 0), normalised below.
  Vector4 up{own_up->x + (frame_up->x - own_up->x) * 0.1f,
             own_up->y + (frame_up->y - own_up->y) * 0.1f,
             own_up->z + (frame_up->z - own_up->z) * 0.1f, 1.0f};
  Scale(&up, RSQRT_n32(&up, kNormaliseEps));
  Vector4 s, u;
  Cross(up, dir, &s);
  Cross(dir, s, &u);
  Matrix4x4 rotation;
  const Vector4 r0{s.x, s.y, s.z, 1.0f}, r1{u.x, u.y, u.z, 1.0f}, r2{dir.x, dir.y, dir.z, p.w},
      r3{0, 0, 0, 1.0f};
  FUN_0018c1c0(&rotation, &r0, &r1, &r2, &r3);
  Vector4 q;
  GetRotationVec_(&q, &rotation);
  TurnInstanceTo(object, &q);
  // Steps back from the aim point along the line of sight. With p at x = 10, the object at the
  // origin and r = 3, it lands at x = 7.
  const Vector4 at{p.x - r * dir.x, p.y - r * dir.y, p.z - r * dir.z, p.w};
  MoveInstanceTo(object, &at);
  return 1;
}

s32 SolveSpringLink(AttachmentLink* link, const Matrix4x4* frame) {
  InstanceContext* owner = link->owner;
  GameNode* on = NodeOf(owner, kObjectNodeClass);
  // The force and the stretching are both skipped while the owner has no active motion. The link
  // itself lives on, as the result is still 1.
  if (on == nullptr || ObjectNodeMotionActive(on) == 0) return 1;
  Vector4 a;
  GetSpringAnchor(link, &a);
  Matrix4x4 scratch;
  const Vector4 b = *Row(AttachMatrix(link, frame, &scratch), 3);
  const ObjectRigidBody* physics = AsObjectNode(on)->rigid_body;
  RigidBody* body = physics != nullptr ? GuestPointer<RigidBody>(physics->dynamic_body) : nullptr;
  if (body != nullptr) {
    Vector4 local{0.0f, 0.0f, 0.0f, 1.0f};
    if ((link->flags & kLinkRelative) != 0 || link->owner_joint != 0) {
      MultiplyMatrixByVector(RigidBodyMatrix(body), &b, &local);
    }
    // SetSpringEnds stored the rest length in `param_c` and the stiffness in `param_a`. An owner
    // without a dynamic body gets no force, but its stretched object is still placed below.
    ApplySpringForce(body, &a, &local, 0, link->param_c, link->param_a, link->param_b);
  }
  InstanceContext* object = LinkObject(link);
  if ((link->flags & kLinkStretched) == 0 || object == nullptr) return 1;
  const Vector4 d{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
  const f32 length = Sqrt(LengthSquared3(&d));
  Vector4 n = d;
  Scale(&n, RSQRT_n32(&d, kNormaliseEps));  // a spring of no length has no direction
  Vector4 y;
  Cross(n, *Row(frame, 0), &y);
  // When the spring runs parallel to the frame's row 0, the cross product vanishes and no basis
  // can be built, so the object stays where it was last placed.
  if (Sqrt(LengthSquared3(&y)) <= kZeroComponent) return 1;
  Scale(&y, RSQRT_n32(&y, kNormaliseEps));
  Vector4 x;
  Cross(n, y, &x);
  const Vector4* local_min = reinterpret_cast<const Vector4*>(object->collision.local_box);
  const f32 extent = local_min[1].z - local_min[0].z;
  if (!(extent > 0.0f)) return 1;  // a model without depth cannot be stretched along it
  Vector4 z = n;
  // Scales the model's depth to the spring's length: a spring of length 6 with a model 2 deep
  // gives a factor of 3. The other two axes keep their own length.
  Scale(&z, length / extent);
  Matrix4x4 m;
  const Vector4 r0{x.x, x.y, x.z, 0.0f}, r1{y.x, y.y, y.z, 0.0f}, r2{z.x, z.y, z.z, 0.0f};
  FUN_0018c1c0(&m, &r0, &r1, &r2, &b);
  PlaceAt(object, &m);
  return 1;
}

// Stores the offset between owner and object or point without setting bit 7, so AttachMatrix
// ignores it unless that bit is set elsewhere. PullTogetherStep reads the matrix directly.
void CaptureRelativeMatrix(AttachmentLink* link, s32 position_only) {
  Matrix4x4 t;
  if (LinkKind(link) == kPointKind) {
    InitIdentityMatrix(&t);
    t.m[12] = link->point->x;
    t.m[13] = link->point->y;
    t.m[14] = link->point->z;
    t.m[15] = 1.0f;
  } else {
    InstanceContext* object = LinkObject(link);
    if (object == nullptr) return;
    CopyMatrix(&t, PlaceMatrix(object));
  }
  Matrix4x4 o;
  // With `position_only` the owner counts as unrotated. An object at x = 5 and an owner at x = 2
  // give an offset of 3 along the world x axis, however the owner is turned.
  if (position_only != 0) {
    InitIdentityMatrix(&o);
    Copy4(Row(&o, 3), &FUN_0019ab68(link->owner->place)->position);
  } else {
    CopyMatrix(&o, PlaceMatrix(link->owner));
  }
  RelativeTo(&t, &o, &link->relative_matrix);
}

namespace {
void CaptureAgainst(AttachmentLink* link, InstanceContext* object, const Matrix4x4* frame) {
  link->flags |= kLinkRelative;
  RelativeTo(PlaceMatrix(object), frame, &link->relative_matrix);
  CopyMatrix(&link->captured_matrix, &link->relative_matrix);
}

void PlaceAtOffset(InstanceContext* object, Matrix4x4* offset, const Matrix4x4* frame) {
  Matrix4x4 m;
  MultiplyMatrices(offset, frame, &m);
  // The caller's matrix is an output too: it goes in as an offset and comes back as a world
  // placement, so it cannot be passed again as the same offset.
  CopyMatrix(offset, &m);
  PlaceAt(object, offset);
}
}  // namespace

void CaptureLinkAtOwner(AttachmentLink* link, s32 capture, Matrix4x4* offset, f32 separation) {
  InstanceContext* object = LinkObject(link);
  if (object == nullptr) return;
  Matrix4x4 owner_matrix;
  CopyMatrix(&owner_matrix, PlaceMatrix(link->owner));
  if (offset != nullptr) PlaceAtOffset(object, offset, &owner_matrix);
  if (separation != 0.0f) {
    const Vector4 oc = BoxCentre(object), wc = BoxCentre(link->owner);
    Vector4 n{oc.x - wc.x, oc.y - wc.y, oc.z - wc.z, 1.0f};
    Scale(&n, RSQRT_n32(&n, kNormaliseEps));
    Scale(&n, separation);
    // Two boxes with the same centre give no direction to push in, so the object is left in place.
    if (Abs(n.x) > kZeroComponent || Abs(n.y) > kZeroComponent || Abs(n.z) > kZeroComponent)
      ShiftInstance(object, n);
  }
  // Capturing comes last so that the stored transform includes both the offset and the separation.
  if (capture != 0) CaptureAgainst(link, object, &owner_matrix);
}

void SetLinkSlot(AttachmentLink* link, u32 slot) {
  link->flags = (link->flags & ~kLinkSlotMask) | (u64{slot & 0xFFu} << kLinkSlotShift);
  // With kNoSlot the previous `owner_joint` is left alone, while CaptureLinkAtJoint sets it to 0
  // in that case.
  if ((slot & 0xFFu) != kNoSlot) link->owner_joint = ModelJointForSlot(link->owner, slot & 0xFFu);
}

void CaptureLinkAtJoint(AttachmentLink* link, u32 slot, s32 capture, Matrix4x4* offset) {
  link->flags = (link->flags & ~kLinkSlotMask) | (u64{slot & 0xFFu} << kLinkSlotShift);
  // The joint has to be resolved before OwnerFrame is called below, since that call picks its
  // matrix from it.
  link->owner_joint = (slot & 0xFFu) != kNoSlot ? ModelJointForSlot(link->owner, slot & 0xFFu) : 0;
  InstanceContext* object = LinkObject(link);
  if (object == nullptr) return;
  Matrix4x4 frame;
  CopyMatrix(&frame, OwnerFrame(link));
  if (offset != nullptr) PlaceAtOffset(object, offset, &frame);
  if (capture != 0) CaptureAgainst(link, object, &frame);
}

void SetSpringEnds(AttachmentLink* link, const Vector4* anchor, const Vector4* owner_offset,
                   InstanceContext* far, u32 far_slot, f32 stiffness, f32 rest_length) {
  Copy4(&link->anchor, anchor);
  // The reference is swapped only when the far instance changes, so repeated calls with the same
  // one keep the reference already held.
  if (HolderTarget(&link->far_ref) != far) {
    RemoveReference(&link->far_ref);
    link->far_ref = far != nullptr ? AddReference(far) : nullptr;
  }
  link->param_c = rest_length;
  link->param_a = stiffness;
  if (far != nullptr && (far_slot & 0xFFu) != kNoSlot)
    link->far_joint = ModelJointForSlot(far, far_slot & 0xFFu);
  if (owner_offset != nullptr) {
    InitIdentityMatrix(&link->relative_matrix);
    Copy4(Row(&link->relative_matrix, 3), owner_offset);
    link->flags |= kLinkRelative;
  }
  // The low seven bits, which hold mode and kind, are replaced together. Bit 7 lies just above
  // them, so the relative flag set before survives.
  link->flags = (link->flags & ~u64{0x7F}) | (kSpring | (u64{kSpringKind} << kLinkKindShift));
}

void SetLinkStretchObject(AttachmentLink* link, InstanceContext* instance) {
  if (LinkObject(link) != instance) {
    RemoveReference(&link->object_ref);
    link->object_ref = instance != nullptr ? AddReference(instance) : nullptr;
  }
  link->flags |= kLinkStretched;
  if (instance == nullptr) return;
  instance->collision.skip_partner = GuestAddress(link->owner);
  // SolveLink ends a stretched link whose object lacks the attached flag, so the flag must be set
  // along with the link's own.
  instance->attachment_parent = link->owner;
  instance->flags |= kContextAttached;
  link->owner->flags |= kContextHasAttachments;
}

void SetPullTogether(AttachmentLink* link, f32 height_offset, f32 second) {
  link->param_b = height_offset;
  link->param_a = second;
  link->param_c = 0.0f;
  // Gives the link a valid relative matrix before the first step, which uses it even if the two
  // have already met.
  CaptureRelativeMatrix(link, 0);
  SetLinkMode(link, kPullTogether);
  link->flags &= ~kLinkMet;
  InstanceContext* owner = link->owner;
  if (InstanceContext* object = LinkObject(link)) {
    object->flags |= kContextAttached;
    object->attachment_parent = owner;
    // Owner and object name each other as the partner to skip, since they are about to be drawn
    // into contact.
    object->collision.skip_partner = GuestAddress(owner);
    owner->collision.skip_partner = GuestAddress(object);
  }
  InheritOwnerVelocity(link);
  if (GameNode* body = NodeOf(owner, kRigidBodyClass)) {
    DampBody(reinterpret_cast<RigidBody*>(body), 0.15f, 0.02f);
  }
}

void SetHoldInPlace(AttachmentLink* link, f32 first, f32 second) {
  link->param_b = first;
  link->param_a = second;
  link->param_c = 0.0f;
  InitIdentityMatrix(&link->relative_matrix);
  ObjectPlace* place = link->owner->place;
  Copy4(&link->anchor, &FUN_0019ab68(place)->position);
  // If the matrix is newer than the stored rotation, the rotation is taken from it first;
  // otherwise the hold would freeze an outdated orientation.
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  Rotate_(&link->relative_matrix, &place->rotation);
  Copy4(Row(&link->relative_matrix, 3), &link->anchor);
  SetLinkMode(link, kHold);
  link->flags &= ~kLinkMet;
}

void GetSpringAnchor(AttachmentLink* link, Vector4* out) {
  InstanceContext* far = static_cast<InstanceContext*>(HolderTarget(&link->far_ref));
  // The meaning of `anchor` depends on the far instance. Without one it is a world position; with
  // one it is local to that instance, and a far joint with a matrix replaces it altogether.
  if (far == nullptr) {
    Copy4(out, &link->anchor);
    return;
  }
  if (link->far_joint != 0) {
    if (const Matrix4x4* m = JointWorldMatrix(link->far_joint)) {
      Copy4(out, Row(m, 3));
      return;
    }
  }
  MultiplyMatrixByVector(PlaceMatrix(far), &link->anchor, out);
}

void InheritOwnerVelocity(AttachmentLink* link) {
  if (InstanceContext* object = LinkObject(link)) HandOverVelocity(link->owner, object);
}
