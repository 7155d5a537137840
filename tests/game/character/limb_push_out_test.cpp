// The limb push-out: one probe on a kit key point against static triangles listed in the
// character's contact list, the smoothing and its drop below 0.1, pad-controlled characters, and
// the adjusted move, on characters the kit builds.
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/limb_push_out.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/core/object_place.h"
#include "game/instances/reference.h"
#include "game/physics/contact_list.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

struct Limbs {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  InstanceCreationHelperPlayableCharacter* body;
  Vector4 r;  // the reference point
};

// A type-0 character at the origin with one probe of weight 2 at (dx, dy, dz) from its reference
// point, the chunk's triangles `points` (three each) listed in its contact list.
Limbs NewLimbs(f32 dx, f32 dy, const Vector4* points, u32 triangles, f32 dz = 0.0f) {
  Limbs l{qt::NewCharacter(0), nullptr, nullptr, {}};
  l.x = reinterpret_cast<PlayableCharacterContext*>(l.o.agent);
  l.body = CharacterBody(l.x);
  l.r = l.o.context->place->position;
  l.r.y += l.x->height_offset;
  auto* profile = static_cast<CharacterCollisionProfile*>(l.x->collision_profile);
  profile->probe_count = 1;
  profile->probe_joints[0] = 0;
  profile->probe_offsets[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  profile->probe_weights[0] = 2.0f;
  qt::SetKeyPointPose(l.o.context, 0, Vector4{l.r.x + dx, l.r.y + dy, l.r.z + dz, 1.0f},
                      Vector4{0, 0, 1, 0});
  // A placed key point: its +68 names the place it follows (up to date, so not rebuilt).
  GuestPointer<KeyPointTransform>(ModelJointForSlot(l.o.context, 0))->place =
      GuestAddress(l.o.context->place);
  if (triangles != 0) qt::GiveChunkTriangles(l.o.context->chunk, points, triangles, 0x00100010u);
  const BoundingBox box{{-3.0f, -3.0f, -3.0f, 1.0f}, {3.0f, 5.0f, 3.0f, 1.0f}};
  l.x->contacts.region_min = l.x->contacts.region_max = Vector4{100.0f, 100.0f, 100.0f, 1.0f};
  FUN_00293048(&l.x->contacts, &box);
  return l;
}

// Two triangles of the plane through x = `x` about the height y (a wall), tilted by `lean` in y
// per unit of x (a slope facing up for positive lean, an overhang for negative); `across`: the
// same plane with x and z exchanged (through z = `x`).
void Plane(Vector4* p, f32 x, f32 y, f32 lean, bool across = false) {
  const f32 a = 2.0f, b = 2.0f * lean;
  p[0] = Vector4{x - b, y - a, -2.0f, 1.0f};
  p[1] = Vector4{x + b, y + a, -2.0f, 1.0f};
  p[2] = Vector4{x + b, y + a, 2.0f, 1.0f};
  p[3] = Vector4{x - b, y - a, -2.0f, 1.0f};
  p[4] = Vector4{x + b, y + a, 2.0f, 1.0f};
  p[5] = Vector4{x - b, y - a, 2.0f, 1.0f};
  if (across) {
    for (u32 i = 0; i < 6; ++i) p[i] = Vector4{p[i].z, p[i].y, p[i].x, 1.0f};
  }
}

u32 AttachmentClass(GameNode*) { return kAttachmentNodeClass; }

// A box object 0.7 wide in x at `x` beside the character, 0.5 above its reference point, placed in
// the chunk's grid with node classes `classes` (0: its own with 0x10) and pass mask `mask`.
qt::ObjectInstance NewBox(const Limbs& l, f32 x, u32 mask = 0, u32 classes = 0) {
  ChunkData* chunk = l.o.context->chunk;
  qt::ObjectInstance box = qt::NewObjectInstance(4, nullptr, nullptr, chunk);
  box.holder->instance_flags = mask;
  const Vector4 at{x, l.r.y + 0.5f, 0.0f, 1.0f};
  box.context->place->MoveTo(&at);
  RotateAndTranslate(box.context->place);
  BoundingBox* local = LocalBox(&box.context->collision);
  local->min = Vector4{-0.35f, -0.5f, -0.5f, 1.0f};
  local->max = Vector4{0.35f, 0.5f, 0.5f, 1.0f};
  qt::PlaceWorldInstance(chunk, box.context,
                         classes != 0 ? classes : box.context->nodes.classes | 0x10);
  return box;
}

bool Near(f32 a, f32 b) { return a - b < 0.0001f && b - a < 0.0001f; }

}  // namespace

// What one probe gathers: walls push it back by its depth, nothing at or below the reference height
// or inside the own hull, no floors and no ceilings.
QT_TEST(LimbPushOut, ProbesPushOnlyOutOfWalls) {
  struct Case {
    const char* label;
    f32 dx, dy;
    f32 wall_x, lean;
    bool across;  // the probe and the wall along z
    Vector4 gathered;
  } cases[] = {
      {"a wall 0.2 inside the reach", 0.5f, 0.5f, 0.3f, 0.0f, false, {-0.4f, 0, 0, 1}},
      {"a wall ahead along z", 0.5f, 0.5f, 0.3f, 0.0f, true, {0, 0, -0.4f, 1}},
      {"a wall behind along z", -0.5f, 0.5f, -0.3f, 0.0f, true, {0, 0, 0.4f, 1}},
      {"a leaning wall pushes up too", 0.5f, 0.5f, 0.3f, 0.5f, false, {-0.357771f, 0.178885f, 0, 1}},
      {"at the reference height", 0.5f, 0.0f, 0.3f, 0.0f, false, {0, 0, 0, 1}},
      {"below it", 0.5f, -0.3f, 0.3f, 0.0f, false, {0, 0, 0, 1}},
      {"inside the own hull", 0.2f, 0.5f, 0.1f, 0.0f, false, {0, 0, 0, 1}},
      {"a floor", 0.5f, 0.5f, 0.3f, 2.0f, false, {0, 0, 0, 1}},
      {"a ceiling", 0.5f, 0.5f, 0.3f, -2.0f, false, {0, 0, 0, 1}},
      {"nothing in reach", 0.5f, 0.5f, 0.8f, 0.0f, false, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Vector4 points[6];
    const f32 dx = c.across ? 0.0f : c.dx, dz = c.across ? c.dx : 0.0f;
    Limbs probe = NewLimbs(dx, c.dy, nullptr, 0, dz);
    Plane(points, c.wall_x, probe.r.y + c.dy, c.lean, c.across);
    Limbs l = NewLimbs(dx, c.dy, points, 2, dz);
    const Vector4 move{0.0f, -0.5f, 0.0f, 1.0f};
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    const Vector4& g = l.body->vectors[0];
    const bool ok = Near(g.x, c.gathered.x) && Near(g.y, c.gathered.y) && Near(g.z, c.gathered.z) &&
                    out.y == -0.5f;
    if (!ok) QT_FAIL(c.label);
  }
}

// A pad-controlled character gathers nothing, but its smoothed push still halves each step and
// moves it while above the threshold, across the move only; below 0.1 it is dropped at once.
QT_TEST(LimbPushOut, PadControlledCharactersKeepOnlyTheDecayingPush) {
  Vector4 points[6];
  Limbs probe = NewLimbs(0.5f, 0.5f, nullptr, 0);
  Plane(points, 0.3f, probe.r.y + 0.5f, 0.0f);
  Limbs l = NewLimbs(0.5f, 0.5f, points, 2);
  qt::RecordingNode* node = qt::NewRecordingNode(11);
  qt::AddNodeToContext(l.o.context, &node->base);
  *GuestPointer<u32>(GuestAddress(node) + 48) = 1;
  l.body->vectors[1] = Vector4{-0.9f, 0.0f, 0.0f, 1.0f};
  const Vector4 move{1.0f, -0.5f, 0.25f, 1.0f};
  const f32 expected[] = {-0.45f, -0.225f, -0.1125f, 0.0f};
  for (const f32 s : expected) {
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    QT_EXPECT_EQ(l.body->vectors[0].x, 0.0f);
    QT_EXPECT_NEAR(l.body->vectors[1].x, s, 0.0001f);
    if (s != 0.0f) QT_EXPECT_EQ(l.body->vectors[1].w, 1.0f);  // the smoothing's own w
    QT_EXPECT_EQ(out.y, -0.5f);
    QT_EXPECT_EQ(out.z, 0.25f);
    // The move's part against the push (all of its x) goes; the push over the step is added.
    const f32 x = s == 0.0f ? 1.0f : 0.5f * s;
    QT_EXPECT_NEAR(out.x, x, 0.0001f);
  }
  // A push just under 0.1 after smoothing is gone in one step.
  l.body->vectors[1] = Vector4{0.19f, 0.0f, 0.0f, 1.0f};
  Vector4 out{};
  FUN_00138b00_n32(l.x, &move, &out, 0.1f);
  QT_EXPECT_EQ(l.body->vectors[1].x, 0.0f);
  QT_EXPECT_EQ(out.x, 1.0f);
  // One whose length after smoothing is 0.1 exactly under the game's rounding stays.
  l.body->vectors[1] = Vector4{gm::Bits(0x3E4CCCCEu), 0.0f, 0.0f, 1.0f};
  FUN_00138b00_n32(l.x, &move, &out, 0.1f);
  QT_EXPECT_BITS(l.body->vectors[1].x, 0x3DCCCCCEu);
}

// A move along the push is kept whole, one against it loses its part along the push's flat
// direction; the push over the step (5 dt of it) is added.
QT_TEST(LimbPushOut, MoveAlongThePushIsKept) {
  struct Case {
    const char* label;
    Vector4 push, move;  // the smoothed push before the step, the move
    f32 x, z;            // the move after
  } cases[] = {
      {"along the push", {0.0f, 3.0f, 0.8f, 1}, {0, 0, 1.0f, 1}, 0.0f, 1.0f + 0.5f * 0.4f},
      {"less than a unit along it", {0.0f, 3.0f, 0.8f, 1}, {0, 0, 0.5f, 1}, 0.0f, 0.5f + 0.5f * 0.4f},
      // The flat direction (0.6, 0.8); the move's part along it, -0.6, goes.
      {"against a slanted push", {1.2f, 0.0f, 1.6f, 1}, {-1.0f, 0, 0, 1}, -0.64f + 0.3f, 0.48f + 0.4f},
  };
  for (const Case& c : cases) {
    Limbs l = NewLimbs(0.0f, 0.0f, nullptr, 0);
    l.body->vectors[1] = c.push;
    Vector4 out{};
    FUN_00138b00_n32(l.x, &c.move, &out, 0.1f);
    if (!Near(out.x, c.x) || !Near(out.z, c.z) || out.y != 0.0f) QT_FAIL(c.label);
  }
}

// An object the probe reaches through is told of the touch and kept at +664, and pushes by the
// depth; not when it is held, linked to the character, passable for the character's collision bit,
// of no node class the probe asks for (0x10 is one of them, 0x1 not), without the queried instance
// flag 0x10 or with flag 0x1.
QT_TEST(LimbPushOut, ObjectsInReachAreToldAndPush) {
  struct Case {
    const char* label;
    bool held;
    u32 mode, mask;
    u32 classes;  // 0: its own with 0x10
    s32 linked;   // its slot in the character's links (one counted), -1 none
    u32 set, cleared;  // instance flags
    bool pushes;
  } cases[] = {
      {"an object", false, 3, 0, 0, -1, 0, 0, true},
      {"the held object", true, 3, 0, 0, -1, 0, 0, false},
      {"passable for bit 10 (motion mode 7)", false, 7, 0, 0, -1, 0, 0, false},
      {"solid for bit 10 (motion mode 7)", false, 7, 1u << 10, 0, -1, 0, 0, true},
      {"of node class 0x10 alone", false, 3, 0, 0x10, -1, 0, 0, true},
      {"of node class 0x1 alone", false, 3, 0, 0x1, -1, 0, 0, false},
      {"linked to the character", false, 3, 0, 0, 0, 0, 0, false},
      {"in the links past their count", false, 3, 0, 0, 1, 0, 0, true},
      {"not a queried instance", false, 3, 0, 0, -1, 0, 0x10, false},
      {"of instance flag 0x1", false, 3, 0, 0, -1, 0x1, 0, false},
  };
  for (const Case& c : cases) {
    Limbs l = NewLimbs(0.5f, 0.5f, nullptr, 0);
    qt::RecordCharacterTouchesAndDamage(&l.x->common.base);
    ChunkData* chunk = l.o.context->chunk;
    qt::ObjectInstance box = NewBox(l, 0.65f, c.mask, c.classes);
    box.context->flags = (box.context->flags | c.set) & ~c.cleared;
    if (c.held) l.x->second_holder = AddReference(box.context);
    if (c.linked >= 0) {
      AttachmentNode* links = AttachmentsOf(l.o.context);
      if (links == nullptr) {
        links = reinterpret_cast<AttachmentNode*>(qt::NewKitNode(
            qt::NewRecord<AttachmentNode>(), sizeof(AttachmentNode),
            qt::DefaultNodeClass(9, &AttachmentClass).address()));
        qt::AddNodeToContext(l.o.context, &links->base);
      }
      links->linked[c.linked] = box.context;
      links->state = (links->state & ~kStateCountMask) | 1u;
    }
    SetModeOf(l.x, c.mode);
    // The last step's object is let go first.
    InstanceContext* last = qt::NewContext(nullptr);
    ReferenceRecord* mine = AddReference(last);
    l.x->third_holder = AddReference(last);
    qt::ClearCalls();
    // The object's touch smooths the push once more before the step's own smoothing, and that
    // value is the limb push kept for the object.
    l.body->vectors[1] = Vector4{0.0f, 0.0f, 0.8f, 1.0f};
    l.x->limb_push = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    const f32 g = l.body->vectors[0].x;
    const bool pushed = (g > 0.3999f && g < 0.4001f) || (g < -0.3999f && g > -0.4001f);
    bool ok = pushed == c.pushes && (qt::Calls("CharacterTouch") == 1) == c.pushes &&
              (HolderTarget(&l.x->third_holder) == box.context) == c.pushes;
    ok = ok && (mine->count_flags & kReferenceCountMask) == 1u &&
         (c.pushes || l.x->third_holder == nullptr);
    const Vector4& kept = l.x->limb_push;
    const Vector4& smoothed = l.body->vectors[1];
    if (c.pushes) {
      ok = ok && qt::CallArg("CharacterTouch", 0, 0) == GuestAddress(box.context) && kept.x == 0.0f &&
           kept.z == 0.4f && Near(smoothed.x, 0.5f * g) && smoothed.z == 0.2f;
    } else {
      ok = ok && kept.x == 9.0f && smoothed.z == 0.4f;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

// A second probe reaching another object in the same step lets the first object go: the kept
// reference is the last object's, and the first object's count is back where it was.
QT_TEST(LimbPushOut, AnotherObjectInTheSameStepLetsTheFirstGo) {
  Limbs l = NewLimbs(0.5f, 0.5f, nullptr, 0);
  qt::RecordCharacterTouchesAndDamage(&l.x->common.base);
  qt::ObjectInstance first = NewBox(l, 0.65f);
  qt::ObjectInstance second = NewBox(l, -0.65f);
  qt::SetKeyPointPose(l.o.context, 1, Vector4{l.r.x - 0.5f, l.r.y + 0.5f, l.r.z, 1.0f},
                      Vector4{0, 0, 1, 0});
  GuestPointer<KeyPointTransform>(ModelJointForSlot(l.o.context, 1))->place =
      GuestAddress(l.o.context->place);
  auto* profile = static_cast<CharacterCollisionProfile*>(l.x->collision_profile);
  profile->probe_count = 2;
  profile->probe_joints[1] = 1;
  profile->probe_offsets[1] = profile->probe_offsets[0];
  profile->probe_weights[1] = 2.0f;
  ReferenceRecord* mine = AddReference(first.context);
  SetModeOf(l.x, 3);
  qt::ClearCalls();
  const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 out{};
  FUN_00138b00_n32(l.x, &move, &out, 0.1f);
  QT_EXPECT_EQ(qt::Calls("CharacterTouch"), 2u);
  QT_EXPECT_EQ(HolderTarget(&l.x->third_holder), second.context);
  QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, 1u);
}

// A probe's point is its key point, named by the low byte of its joint entry; a key point that
// follows no place, or a slot without one, leaves the probe at the reference point, where it
// gathers nothing.
QT_TEST(LimbPushOut, ProbesSitOnTheKeyPointTheirEntryNames) {
  struct Case {
    const char* label;
    u32 entry;
    bool placed;  // key point 1 follows the character's place
    f32 gathered_x;
  } cases[] = {
      {"the entry's low byte names key point 1", 0x101u, true, -0.6f},
      {"key point 1 following no place", 0x001u, false, 0.0f},
      {"a slot without a key point", 0x002u, true, 0.0f},
  };
  for (const Case& c : cases) {
    Vector4 points[6];
    Limbs probe = NewLimbs(0.5f, 0.5f, nullptr, 0);
    Plane(points, 0.3f, probe.r.y + 0.5f, 0.0f);
    Limbs l = NewLimbs(0.5f, 0.5f, points, 2);  // key point 0 is 0.2 into the wall
    qt::SetKeyPointPose(l.o.context, 1, Vector4{l.r.x + 0.6f, l.r.y + 0.5f, l.r.z, 1.0f},
                        Vector4{0, 0, 1, 0});
    GuestPointer<KeyPointTransform>(ModelJointForSlot(l.o.context, 1))->place =
        c.placed ? GuestAddress(l.o.context->place) : 0u;
    static_cast<CharacterCollisionProfile*>(l.x->collision_profile)->probe_joints[0] = c.entry;
    const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    if (!Near(l.body->vectors[0].x, c.gathered_x)) QT_FAIL(c.label);
  }
  // The count bounds the probes read: a second probe past a count of 1 in the same place, and a
  // count below zero, gather nothing.
  const s32 counts[] = {1, -1};
  for (s32 count : counts) {
    Vector4 points[6];
    Limbs probe = NewLimbs(0.5f, 0.5f, nullptr, 0);
    Plane(points, 0.3f, probe.r.y + 0.5f, 0.0f);
    Limbs l = NewLimbs(0.5f, 0.5f, points, 2);
    auto* profile = static_cast<CharacterCollisionProfile*>(l.x->collision_profile);
    profile->probe_count = count;
    profile->probe_joints[1] = 0;
    profile->probe_offsets[1] = profile->probe_offsets[0];
    profile->probe_weights[1] = 2.0f;
    const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    QT_EXPECT_NEAR(l.body->vectors[0].x, count == 1 ? -0.4f : 0.0f, 0.0001f);
  }
  // A full profile of eight probes reads the eighth: only it sits on key point 0, the others on a
  // slot without one.
  Vector4 points[6];
  Limbs probe = NewLimbs(0.5f, 0.5f, nullptr, 0);
  Plane(points, 0.3f, probe.r.y + 0.5f, 0.0f);
  Limbs l = NewLimbs(0.5f, 0.5f, points, 2);
  auto* profile = static_cast<CharacterCollisionProfile*>(l.x->collision_profile);
  profile->probe_count = 8;
  for (u32 i = 0; i < 8; ++i) {
    profile->probe_joints[i] = i == 7 ? 0u : 2u;
    profile->probe_offsets[i] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    profile->probe_weights[i] = 2.0f;
  }
  const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 out{};
  FUN_00138b00_n32(l.x, &move, &out, 0.1f);
  QT_EXPECT_NEAR(l.body->vectors[0].x, -0.4f, 0.0001f);
}

// Only the fourth probe's push squashes: the joint-motion part's weight drops to 1 - 5 |push| at a
// rate of 20 a second toward it, unless the weight is already at or below that.
QT_TEST(LimbPushOut, TheFourthProbeSquashesTheJointWeight) {
  struct Case {
    const char* label;
    f32 scale, rate;  // before; NaN: the squash's limit, measured first
    bool squashed;
  } cases[] = {
      {"a full weight", 1.0f, 0.0f, true},
      {"a weight already lower", -0.8f, 7.0f, false},
      {"a weight at the limit", __builtin_nanf(""), 7.0f, false},
  };
  f32 limit = 0.0f;
  for (const Case& c : cases) {
    Vector4 points[6];
    Limbs probe = NewLimbs(0.5f, 0.5f, nullptr, 0);
    Plane(points, 0.3f, probe.r.y + 0.5f, 0.0f);
    Limbs l = NewLimbs(0.5f, 0.5f, points, 2);
    // Five probes of weight 1 on key point 0, 0.2 into the wall; the fourth 0.1 further in.
    auto* profile = static_cast<CharacterCollisionProfile*>(l.x->collision_profile);
    profile->probe_count = 5;
    for (u32 i = 0; i < 5; ++i) {
      profile->probe_joints[i] = 0;
      profile->probe_offsets[i] = Vector4{i == 3 ? 0.1f : 0.0f, 0.0f, 0.0f, 1.0f};
      profile->probe_weights[i] = 1.0f;
    }
    auto* part = static_cast<JointMotionPart*>(l.x->joint_motion_part);
    part->scale = c.scale == c.scale ? c.scale : limit;
    part->scale_rate = c.rate;
    const f32 before = part->scale;
    const Vector4 move{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 out{};
    FUN_00138b00_n32(l.x, &move, &out, 0.1f);
    if (c.squashed) {
      limit = part->scale;
      const bool ok = Near(part->scale, -0.5f) && Near(part->scale_rate, (part->scale - before) * 20.0f) &&
                      Near(l.body->vectors[0].x, -1.1f);
      if (!ok) QT_FAIL(c.label);
    } else if (part->scale != before || part->scale_rate != c.rate) {
      QT_FAIL(c.label);
    }
  }
}
