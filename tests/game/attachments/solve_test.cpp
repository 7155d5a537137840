// The link solve: each mode's placement of the object (or of the owner for hold links), captures
// against the owner and its joints, springs on the owner's body, and the cases where nothing moves.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/link_solve.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"

namespace {

// A constructed rigid body on the game heap, to stand as an instance's node of class 5.
RigidBody* NewRigidBody() { return FUN_002898e8(qt::NewRecord<RigidBody>()); }
void AddBody(InstanceContext* owner, RigidBody* body) {
  owner->nodes.nodes[kRigidBodyClass] = &body->node;
  owner->nodes.classes |= 1u << kRigidBodyClass;
  body->node.owner = owner;
}

AttachmentLink* LinkTo(InstanceContext* owner, InstanceContext* object, u32 mode) {
  AttachmentLink* l =
      InitAttachmentLink(static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink))), owner, object);
  SetLinkMode(l, mode);
  if (object != nullptr) object->flags |= kContextAttached;
  return l;
}

// The owner turned a quarter about y (its z axis along world x), standing at t.
void TurnOwner(InstanceContext* owner, f32 tx, f32 ty, f32 tz) {
  Matrix4x4& m = owner->place->matrix;
  const f32 rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, tx, ty, tz, 1};
  for (u32 i = 0; i < 16; ++i) m.m[i] = rows[i];
  owner->place->flags = kPlaceTranslationNewer | kPlaceMatrixNewer;
}

const Matrix4x4& MatrixOf(InstanceContext* c) {
  RotateAndTranslate(c->place);
  return c->place->matrix;
}

const Vector4& PositionOf(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }

void ExpectSameMatrix(const Matrix4x4& a, const Matrix4x4& b) {
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_BITS(a.m[i], __builtin_bit_cast(u32, b.m[i]));
}

}  // namespace

QT_TEST(LinkSolve, RigidWithoutCaptureSitsOnTheFrame) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  TurnOwner(owner, 0, 0, 7);
  u32* joints = qt::AddJointedModel(owner, 2);
  struct Case {
    u32 slot;
    bool on_joint;
  };
  const Case cases[] = {{kNoSlot, false}, {1, true}, {5, false}};  // slot 5: past the model's joints
  for (const Case& c : cases) {
    InstanceContext* object = qt::NewPlacedContext(nullptr, 9, 9, 9);
    AttachmentLink* link = LinkTo(owner, object, kRigid);
    CaptureLinkAtJoint(link, c.slot, 0, nullptr);
    QT_EXPECT_EQ(link->owner_joint, c.on_joint ? joints[1] : 0u);
    QT_EXPECT_EQ(SolveLink(link), 1);
    ExpectSameMatrix(MatrixOf(object), c.on_joint ? *GuestPointer<Matrix4x4>(joints[1]) : MatrixOf(owner));
  }
}

QT_TEST(LinkSolve, ACapturedObjectKeepsItsPlaceRelativeToTheOwner) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  TurnOwner(owner, 3, 0, 0);
  InstanceContext* object = qt::NewPlacedContext(nullptr, 4, 1, 0);
  AttachmentLink* link = LinkTo(owner, object, kRigid);
  CaptureLinkAtOwner(link, 1, nullptr, 0.0f);
  QT_EXPECT_EQ(link->flags & kLinkRelative, kLinkRelative);
  ExpectSameMatrix(link->captured_matrix, link->relative_matrix);
  owner->place->matrix.m[12] = 13.0f;
  QT_EXPECT_EQ(SolveLink(link), 1);
  const Matrix4x4& m = MatrixOf(object);
  QT_EXPECT_NEAR(m.m[12], 14.0f, 1e-5f);
  QT_EXPECT_NEAR(m.m[13], 1.0f, 1e-5f);
  QT_EXPECT_NEAR(m.m[14], 0.0f, 1e-5f);
  QT_EXPECT_NEAR(m.m[0], 1.0f, 1e-5f);  // its own rotation, not the owner's
}

QT_TEST(LinkSolve, FinishedAndInertLinks) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* object = qt::NewPlacedContext(nullptr, 2, 0, 0);
  struct Case {
    u32 mode;
    bool attached;
    s32 answer;
    bool moved;
  };
  const Case cases[] = {
      {kRigid, false, 0, false}, {kFollow, false, 0, false}, {kAim, false, 0, false},
      {kInert, true, 1, false},  {9, true, 1, false},        {15, true, 1, false},
      {kRigid, true, 1, true},
  };
  for (const Case& c : cases) {
    object->place->position = Vector4{2, 0, 0, 1};
    object->place->flags = kPlacePositionNewer;
    AttachmentLink* link = LinkTo(owner, object, c.mode);
    if (!c.attached) object->flags &= ~kContextAttached;
    QT_EXPECT_EQ(SolveLink(link), c.answer);
    QT_EXPECT_EQ(PositionOf(object).x, c.moved ? 0.0f : 2.0f);
    DestroyAttachmentLink(link, 3);
  }
  // An object link whose object is gone is finished too.
  AttachmentLink* link = LinkTo(owner, object, kRigid);
  link->object_ref->target = nullptr;
  QT_EXPECT_EQ(SolveLink(link), 0);
}

QT_TEST(LinkSolve, FollowMovesPointsAndKeepsObjectRotation) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  TurnOwner(owner, 5, 0, 0);
  // A point link applies its relative matrix whatever bit 7 says.
  LinkedPoint point{};
  AttachmentLink* pl = InitPointLink(static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink))), owner, &point);
  InitIdentityMatrix(&pl->relative_matrix);
  pl->relative_matrix.m[14] = 2.0f;  // two along the owner's z, which is world x
  QT_EXPECT_EQ(pl->flags & kLinkRelative, 0u);
  QT_EXPECT_EQ(SolveLink(pl), 1);
  QT_EXPECT_EQ(point.x, 7.0f);
  QT_EXPECT_EQ(point.z, 0.0f);
  // An object link moves the object to the frame's point and leaves its rotation.
  InstanceContext* object = qt::NewPlacedContext(nullptr, 0, 0, 0);
  const Vector4 q = object->place->rotation;
  AttachmentLink* ol = LinkTo(owner, object, kFollow);
  QT_EXPECT_EQ(SolveLink(ol), 1);
  QT_EXPECT_EQ(PositionOf(object).x, 5.0f);
  QT_EXPECT_EQ(object->place->rotation.w, q.w);
  QT_EXPECT_EQ(MatrixOf(object).m[0], 1.0f);
}

QT_TEST(LinkSolve, HoldDrivesTheOwner) {
  for (int k = 0; k < 2; ++k) {
    const bool body = k == 1;
    InstanceContext* owner = qt::NewPlacedContext(nullptr, 1, 2, 3);
    RigidBody* b = body ? NewRigidBody() : nullptr;
    if (body) AddBody(owner, b);
    AttachmentLink* link = LinkTo(owner, nullptr, kInert);
    SetHoldInPlace(link, 7.0f, 8.0f);
    QT_EXPECT_EQ(LinkMode(link), static_cast<u32>(kHold));
    QT_EXPECT_EQ(link->param_b, 7.0f);
    QT_EXPECT_EQ(link->param_a, 8.0f);
    QT_EXPECT_EQ(link->anchor.y, 2.0f);
    owner->place->position = Vector4{9, 9, 9, 1};
    owner->place->flags = kPlacePositionNewer;
    QT_EXPECT_EQ(SolveLink(link), 1);
    QT_EXPECT_EQ(PositionOf(owner).x, body ? 9.0f : 1.0f);
    QT_EXPECT_EQ(PositionOf(owner).z, body ? 9.0f : 3.0f);
    if (body) {
      // The body is placed at the link's matrix instead.
      QT_EXPECT_EQ(RigidBodyPosition(b)->x, link->relative_matrix.m[12]);
      QT_EXPECT_EQ(RigidBodyPosition(b)->z, link->relative_matrix.m[14]);
      QT_EXPECT_EQ(b->flags & kBodyPlaceChanged, kBodyPlaceChanged);
    }
    qt::ClearCalls();
  }
}

QT_TEST(LinkSolve, PullTogether) {
  struct Case {
    f32 object_x;
    bool met_at_once;
  };
  // |d|² of 0.04 lies inside 0.1; 0.1024 just outside.
  const Case cases[] = {{0.2f, true}, {0.32f, false}};
  for (const Case& c : cases) {
    InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
    InstanceContext* object = qt::NewPlacedContext(nullptr, c.object_x, 0, 0);
    AttachmentLink* link = LinkTo(owner, object, kRigid);
    SetPullTogether(link, 0.0f, 1.0f);
    QT_EXPECT_EQ(LinkMode(link), static_cast<u32>(kPullTogether));
    QT_EXPECT_EQ(object->attachment_parent, owner);
    QT_EXPECT_EQ(owner->collision.skip_partner, GuestAddress(object));
    QT_EXPECT_EQ(SolveLink(link), 1);
    QT_EXPECT_EQ((link->flags & kLinkMet) != 0, c.met_at_once);
    if (c.met_at_once) {
      QT_EXPECT_EQ(PositionOf(owner).x, 0.0f);
      QT_EXPECT_NEAR(MatrixOf(object).m[12], c.object_x, 1e-6f);  // held rigidly where it was
      continue;
    }
    QT_EXPECT_NEAR(PositionOf(owner).x, 0.16f, 1e-6f);
    QT_EXPECT_NEAR(MatrixOf(object).m[12], 0.16f, 1e-6f);
    // The world updates the boxes after the move: the next solve finds them met.
    qt::SetWorldBox(owner, Vector4{-0.34f, -0.5f, -0.5f, 1}, Vector4{0.66f, 0.5f, 0.5f, 1});
    qt::SetWorldBox(object, Vector4{-0.34f, -0.5f, -0.5f, 1}, Vector4{0.66f, 0.5f, 0.5f, 1});
    QT_EXPECT_EQ(SolveLink(link), 1);
    QT_EXPECT_EQ(link->flags & kLinkMet, kLinkMet);
  }
}

QT_TEST(LinkSolve, AimFacesTheAttachPoint) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 5);
  InstanceContext* object = qt::NewPlacedContext(nullptr, 5, 0, 5);
  AttachmentLink* link = LinkTo(owner, object, kAim);
  QT_EXPECT_EQ(SolveLink(link), 1);
  // r = 0: onto the point, its z axis along the way it came (world -x).
  QT_EXPECT_EQ(PositionOf(object).x, 0.0f);
  QT_EXPECT_EQ(PositionOf(object).z, 5.0f);
  const Matrix4x4& m = MatrixOf(object);
  QT_EXPECT_NEAR(m.m[8], -1.0f, 1e-5f);
  QT_EXPECT_NEAR(m.m[9], 0.0f, 1e-5f);
  QT_EXPECT_NEAR(m.m[5], 1.0f, 1e-5f);
  // On the point already: no direction, it stays on the point.
  QT_EXPECT_EQ(SolveLink(link), 1);
  QT_EXPECT_EQ(PositionOf(object).x, 0.0f);
  QT_EXPECT_EQ(PositionOf(object).z, 5.0f);
  // With a captured offset it stands r from the point on the side it came from.
  InstanceContext* far = qt::NewPlacedContext(nullptr, 3, 0, 20);
  AttachmentLink* offset = LinkTo(owner, far, kAim);
  InitIdentityMatrix(&offset->relative_matrix);
  offset->relative_matrix.m[12] = 3.0f;
  offset->flags |= kLinkRelative;
  QT_EXPECT_EQ(SolveLink(offset), 1);
  QT_EXPECT_NEAR(PositionOf(far).x, 3.0f, 1e-5f);
  QT_EXPECT_NEAR(PositionOf(far).z, 8.0f, 1e-5f);
}

QT_TEST(LinkSolve, Springs) {
  struct Case {
    const char* what;
    s32 motion_active;
    Vector4 anchor;
    u32 forces;
    bool stretched_placed;
  };
  const Case cases[] = {
      {"along the owner's x axis", 1, {5, 0, 0, 1}, 1, false},
      {"across it", 1, {0, 0, 5, 1}, 1, true},
      {"motion inactive", 0, {0, 0, 5, 1}, 0, false},
  };
  for (const Case& c : cases) {
    qt::KitObjectNode* on = qt::NewObjectNode(1, c.motion_active);
    InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
    qt::AddNodeToContext(owner, &on->base);
    u32* physics = static_cast<u32*>(MemoryAllocate(256));
    RigidBody* body = NewRigidBody();
    physics[53] = GuestAddress(body);  // +212
    on->physics = GuestAddress(physics);
    InstanceContext* stretched = qt::NewPlacedContext(nullptr, 9, 9, 9);
    Vector4* local = reinterpret_cast<Vector4*>(stretched->collision.local_box);
    local[0] = Vector4{-1, -1, -1, 1};
    local[1] = Vector4{1, 1, 1, 1};
    AttachmentLink* link = LinkTo(owner, nullptr, kInert);
    SetSpringEnds(link, &c.anchor, nullptr, nullptr, kNoSlot, 40.0f, 1.5f);
    link->param_b = 0.25f;
    SetLinkStretchObject(link, stretched);
    QT_EXPECT_EQ(link->flags & 0x7Fu, 0x24u);
    QT_EXPECT_EQ(owner->flags & kContextHasAttachments, kContextHasAttachments);
    QT_EXPECT_EQ(SolveLink(link), 1);
    // The spring (rest 1.5, stiffness 40) pulls the body at rest at the origin toward the anchor:
    // (5 - 1.5) x 40 along the anchor's direction.
    const Vector4& f = body->frame_force;
    QT_EXPECT_NEAR(f.x, c.forces != 0 ? c.anchor.x / 5.0f * 140.0f : 0.0f, 1e-3f);
    QT_EXPECT_NEAR(f.z, c.forces != 0 ? c.anchor.z / 5.0f * 140.0f : 0.0f, 1e-3f);
    const Matrix4x4& m = MatrixOf(stretched);
    if (c.stretched_placed) {
      QT_EXPECT_EQ(m.m[12], 0.0f);  // from the owner's point
      QT_EXPECT_NEAR(m.m[10], 2.5f, 1e-6f);  // 5 long over a depth of 2
      QT_EXPECT_EQ(m.m[5], 1.0f);
    } else {
      QT_EXPECT_EQ(m.m[12], 9.0f);
    }
    qt::ClearCalls();
  }
}

QT_TEST(LinkSolve, SpringAnchorOnAFarInstance) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* far = qt::NewPlacedContext(nullptr, 10, 0, 0);
  u32* joints = qt::AddJointedModel(far, 3);
  AttachmentLink* link = LinkTo(owner, nullptr, kInert);
  const Vector4 local{0, 1, 0, 1};
  SetSpringEnds(link, &local, nullptr, far, kNoSlot, 1.0f, 0.0f);
  Vector4 a;
  GetSpringAnchor(link, &a);
  QT_EXPECT_EQ(a.x, 10.0f);
  QT_EXPECT_EQ(a.y, 1.0f);
  SetSpringEnds(link, &local, nullptr, far, 2, 1.0f, 0.0f);
  QT_EXPECT_EQ(link->far_joint, joints[2]);
  GetSpringAnchor(link, &a);
  QT_EXPECT_EQ(a.x, 2.0f);
  QT_EXPECT_EQ(a.y, 0.0f);
  // Without a far instance the anchor is a world point.
  SetSpringEnds(link, &local, nullptr, nullptr, kNoSlot, 1.0f, 0.0f);
  QT_EXPECT_EQ(link->far_ref, nullptr);
  GetSpringAnchor(link, &a);
  QT_EXPECT_EQ(a.x, 0.0f);
}
