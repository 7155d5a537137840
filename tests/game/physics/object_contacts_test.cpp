// What an object's contacts do to it: the tilt relaxation, the velocity responses to a normal and
// to a push, riding on a carrier, the touch exchanges with bodies and objects, and the shared
// primitives (moving an instance, ending a world pass, the ride's sticky surfaces).
#include "game/agents/agent_body.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/motion_records.h"
#include "game/instances/movement_node.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/physics/object_rig.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kFloor = 0x2u;
constexpr u32 kWall = 0x20u;
constexpr u32 kAlwaysRespond = 0x8000000u;

using ort::Near;
using ort::Position;
using ort::Rig;

// An object standing at the origin; the frame 1/60 s.
Rig NewRig() {
  Rig r = ort::NewRig();
  qr::guest::TimeToTicks() = 1.0f / 60.0f;
  GetContextClock(r.context)->delta = 1;
  return r;
}

f32& Float(void* r, u32 offset) { return ort::FloatAt(r, offset); }

}  // namespace

QT_TEST(ObjectContacts, TiltRelaxation) {
  const struct {
    const char* label;
    u32 flags;
    f32 airborne;
    Vector4 up;
    f32 up_y, up_w;  // after the call
    f32 rate;        // the word +180, the own rate / 1.5 with F bit 29
  } cases[] = {
      {"in contact keeps its tilt", 1u << 19, 1.0f, {0.6f, 0.8f, 0.0f, 0.5f}, 0.8f, 0.5f, 0.0f},
      {"a motion-pass contact keeps it", 1u << 20, 1.0f, {0.6f, 0.8f, 0.0f, 1.0f}, 0.8f, 1.0f, 0.0f},
      {"0.2 s airborne keeps it", 0, 0.2f, {0.6f, 0.8f, 0.0f, 1.0f}, 0.8f, 1.0f, 0.0f},
      {"eased 35 %, w made 1", 0, 0.5f, {1.0f, 0.0f, 0.0f, 0.5f}, 0.35f / 0.7382412f, 1.0f, 0.0f},
      {"eased along z", 0, 0.5f, {0.0f, 0.6f, 0.8f, 1.0f}, 0.74f / 0.9044335f, 1.0f, 0.0f},
      {"upright stays", 0, 0.5f, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 1.0f, 0.0f},
      // 1.5 x 2 a second: 5 % of the tilt a frame.
      {"its own rate", 1u << 29, 0.5f, {1.0f, 0.0f, 0.0f, 1.0f}, 0.05f / 0.95131487f, 1.0f, 2.0f},
      {"a rate word without its bit", 0, 0.5f, {1.0f, 0.0f, 0.0f, 1.0f}, 0.35f / 0.7382412f, 1.0f, 2.0f},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    r.record->flags_f |= c.flags;
    Float(r.record, 192) = c.airborne;
    Float(r.record, 180) = c.rate;
    r.record->up = c.up;
    Vector4 out{};
    RightRigidBody(r.record, &out, 1.0f / 60.0f);
    if (!Near(r.record->up.y, c.up_y) || out.y != r.record->up.y) QT_FAIL(c.label);
    if (r.record->up.w != c.up_w || out.w != c.up_w) QT_FAIL(c.label);
    // Nudged 0.07 against the up vector, the instance's y axis turned to it.
    const Vector4 p = Position(r);
    if (!Near(p.y, -0.07f * r.record->up.y) || !Near(p.x, -0.07f * r.record->up.x)) QT_FAIL(c.label);
    RotateAndTranslate(r.context->place);
    const f32* m = r.context->place->matrix.m;
    if (!Near(m[4], r.record->up.x, 1e-4f) || !Near(m[5], r.record->up.y, 1e-4f)) QT_FAIL(c.label);
  }
  // The quaternion a call stores is rebuilt word for word by the next call on the same matrix: not
  // marked newer again.
  Rig r = NewRig();
  r.record->up = Vector4{0.6f, 0.8f, 0.0f, 1.0f};
  Vector4 out{};
  RightRigidBody(r.record, &out, 1.0f / 60.0f);
  QT_EXPECT_EQ(r.context->place->flags & kPlaceRotationNewer, kPlaceRotationNewer);
  r.context->place->flags &= ~kPlaceRotationNewer;  // the matrix kept as it was
  qt::ClearMovedContexts();
  RightRigidBody(r.record, &out, 1.0f / 60.0f);
  QT_EXPECT_EQ(r.context->place->flags & kPlaceRotationNewer, 0u);
  QT_EXPECT_EQ(MovedContexts().count, 1u);  // listed by the nudge alone
}

QT_TEST(ObjectContacts, TiltTurnsAndNudgesTheInstance) {
  // An instance turned an eighth about y, the matrix not brought up to date, tilted about its own x
  // axis: the rebuilt rotation keeps that x axis and takes the up vector as its y.
  {
    Rig r = NewRig();
    InstanceContext* probe = qt::NewContext(nullptr);
    s32 eighth = 8192;
    RotationFromYaw(&probe->place->rotation, &eighth);
    probe->place->flags |= kPlaceRotationNewer;
    RotateAndTranslate(probe->place);
    const f32* x = probe->place->matrix.m;
    r.record->flags_f |= 1u << 19;  // the tilt kept as it is
    r.record->up = Vector4{0.6f * x[2], 0.8f, -0.6f * x[0], 1.0f};
    RotationFromYaw(&r.context->place->rotation, &eighth);
    r.context->place->flags |= kPlaceRotationNewer;
    Vector4 out{};
    RightRigidBody(r.record, &out, 1.0f / 60.0f);
    RotateAndTranslate(r.context->place);
    const f32* m = r.context->place->matrix.m;
    const Vector4& u = r.record->up;
    for (u32 i = 0; i < 3; ++i) QT_EXPECT_NEAR(m[i], x[i], 1e-4f);
    QT_EXPECT_NEAR(m[4], u.x, 1e-4f);
    QT_EXPECT_NEAR(m[5], u.y, 1e-4f);
    QT_EXPECT_NEAR(m[6], u.z, 1e-4f);
  }
  // A matrix newer than the quaternion: the quaternion is refreshed from it first, so the same
  // rotation built again is no change; both staleness marks cleared. The unturned matrix's rows
  // carry the zeros' signs of those the up vector (0, 1, 0) builds, x (1, -0, 0) and z (-0, 0, 1),
  // so that the rebuilt quaternion matches the refreshed one word for word.
  {
    Rig r = NewRig();
    r.record->flags_f |= 1u << 19;
    ObjectPlace* place = r.context->place;
    RotateAndTranslate(place);
    place->matrix.m[1] = -0.0f;
    place->matrix.m[8] = -0.0f;
    s32 eighth = 8192;
    RotationFromYaw(&place->rotation, &eighth);  // stale
    place->flags = (place->flags & ~u64{15}) | kPlaceMatrixNewer;
    Vector4 out{};
    RightRigidBody(r.record, &out, 1.0f / 60.0f);
    QT_EXPECT_EQ(place->flags & (kPlaceRotationNewer | kPlaceMatrixNewer), 0u);
    QT_EXPECT_NEAR(place->rotation.w, 1.0f, 1e-6f);
  }
  // The nudge -0.07 x up: at most 5e-5 on every axis (0.07 x 0.000714285707 rounds to it) is
  // none, though the turn from that short up vector still lists the instance; one step over moves
  // it. The position starts from the matrix's newer translation (1, 2, 3) and ends newer than it.
  const f32 at = 0.000714285707f, over = 0.000714285765f;
  const struct {
    const char* label;
    Vector4 up;
    bool moved;
  } nudges[] = {
      {"at the bound on every axis", {at, -at, at, 1.0f}, false},
      {"over it along x", {over, 0.0f, 0.0f, 1.0f}, true},
      {"over it along y", {0.0f, over, 0.0f, 1.0f}, true},
      {"over it along z", {0.0f, 0.0f, -over, 1.0f}, true},
      {"a unit up", {0.0f, 0.6f, 0.8f, 1.0f}, true},
  };
  for (const auto& c : nudges) {
    Rig r = NewRig();
    r.record->flags_f |= 1u << 19;
    r.record->up = c.up;
    ObjectPlace* place = r.context->place;
    RotateAndTranslate(place);
    place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    place->matrix.m[12] = 1.0f, place->matrix.m[13] = 2.0f, place->matrix.m[14] = 3.0f;
    place->flags = (place->flags & ~u64{15}) | kPlaceTranslationNewer;
    qt::ClearMovedContexts();
    Vector4 out{};
    RightRigidBody(r.record, &out, 1.0f / 60.0f);
    if ((place->flags & kPlaceRotationNewer) == 0 || MovedContexts().count != 1) QT_FAIL(c.label);
    if (!c.moved) {
      if (place->position.x != 0.0f || (place->flags & kPlaceTranslationNewer) == 0) QT_FAIL(c.label);
      continue;
    }
    const Vector4 want{1.0f - 0.07f * c.up.x, 2.0f - 0.07f * c.up.y, 3.0f - 0.07f * c.up.z, 1.0f};
    const Vector4& p = place->position;
    if (p.x != want.x || p.y != want.y || p.z != want.z) QT_FAIL(c.label);
    if ((place->flags & (kPlacePositionNewer | kPlaceTranslationNewer)) != kPlacePositionNewer)
      QT_FAIL(c.label);
  }
}

QT_TEST(ObjectContacts, NormalResponse) {
  const struct {
    const char* label;
    Vector4 n, v;
    u32 marks;
    bool slid;
  } cases[] = {
      {"moving away", {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 0, false},
      {"moving away slowly", {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, 0, false},
      {"sliding along it", {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0, false},
      {"floor", {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f, 1.0f}, kFloor, true},
      {"y 0.7 neither", {0.0f, 0.7f, 0.71414284f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, 0, true},
      {"y 0.3 neither", {0.0f, 0.3f, 0.9539392f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, 0, true},
      {"y 0.29 wall", {0.0f, 0.29f, 0.95702666f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, kWall, true},
      {"y -0.29 wall", {0.0f, -0.29f, 0.95702666f, 0.0f}, {0.0f, 0.0f, -1.0f, 1.0f}, kWall, true},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    Vector4 n = c.n, v = c.v;
    const s32 answer = FUN_0024b408_n32(r.record, &n, &v, 1.0f / 60.0f);
    if (answer != 1 || (r.record->flags_g & (kFloor | kWall)) != c.marks) QT_FAIL(c.label);
    const f32 along = v.x * n.x + v.y * n.y + v.z * n.z;
    if (c.slid && !Near(along, 0.0f)) QT_FAIL(c.label);
    if (!c.slid && (v.y != c.v.y || r.record->up.y != 1.0f)) QT_FAIL(c.label);
    if (c.slid && !Near(r.record->up.y, n.y)) QT_FAIL(c.label);  // the up vector taken
  }
  // The slow-down: 0.3 stays, 0 becomes 0.8, only with F bit 0x4000; the word after it (+204, the
  // mover's y velocity at creation) is not read.
  const struct {
    const char* label;
    u32 flags;
    f32 before, next, after;
  } slow[] = {{"0.3 stays", 0x4000u, 0.3f, 0.0f, 0.3f},
              {"0 becomes 0.8", 0x4000u, 0.0f, 0.0f, 0.8f},
              {"0 beside a moving start", 0x4000u, 0.0f, 0.3f, 0.8f},
              {"no slow-down without the bit", 0, 0.0f, 0.0f, 0.0f}};
  for (const auto& c : slow) {
    Rig r = NewRig();
    r.record->flags_f |= c.flags;
    Float(r.record, 200) = c.before;
    Float(r.record, 204) = c.next;
    Vector4 n{0.0f, 1.0f, 0.0f, 0.0f}, v{0.0f, -1.0f, 0.0f, 1.0f};
    FUN_0024b408_n32(r.record, &n, &v, 1.0f / 60.0f);
    if (Float(r.record, 200) != c.after) QT_FAIL(c.label);
  }
  // Eased smoothly, a large step takes the normal; below the floor threshold it answers 0.
  Rig r = NewRig();
  r.record->flags_f |= kAlwaysRespond;
  Float(r.record, 192) = 3.0f;
  Vector4 n{1.0f, 0.0f, 0.0f, 0.0f}, v{-1.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_0024b408_n32(r.record, &n, &v, 1.0f), 1);
  QT_EXPECT_NEAR(r.record->up.x, 1.0f, 1e-5f);
  QT_EXPECT_EQ(Float(r.record, 192), 0.0f);
  r.record->flags_f |= 0x10000000u;
  Float(r.record, 184) = 0.5f;
  QT_EXPECT_EQ(FUN_0024b408_n32(r.record, &n, &v, 1.0f), 0);
}

QT_TEST(ObjectContacts, NormalResponseKnockAndTilt) {
  // The knock told to the mover code: 0.3 x (n.x^2 + n.z^2) x (1 - n . v), v slid along the
  // normal, raises the node's activity by its step (4 above 6.4e-11, 3 above 1.6e-11).
  const struct {
    const char* label;
    Vector4 n, v;
    u32 raised;
  } knocks[] = {{"a wall", {1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 1.0f}, 4},
                {"a floor steep by 1.3e-5", {1.3e-5f, 1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, 3},
                {"a flat floor", {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, 0}};
  for (const auto& c : knocks) {
    Rig r = NewRig();
    r.node->sense_word = 0x100u;
    Vector4 n = c.n, v = c.v;
    FUN_0024b408_n32(r.record, &n, &v, 1.0f / 60.0f);
    if (r.node->sense_word != 0x100u + c.raised) QT_FAIL(c.label);
  }
  // The up vector (0, 1, 0, 0.5) tilted toward a normal along z, moving into it, at 1/60 s unless
  // said: eased by a = rate x dt (F bit 0x8000000, capped at 1), by 5 x dt (keep-normals, not
  // capped), else taken whole.
  const struct {
    const char* label;
    u32 flags_f, flags_g;
    f32 rate, dt;
    Vector4 up;
  } tilts[] = {
      {"smooth at 6 a second", kAlwaysRespond, 0, 0.0f, 1.0f / 60.0f, {0.0f, 0.9938837f, 0.1104315f, 1.0f}},
      {"smooth at its own rate", kAlwaysRespond | (1u << 29), 0, 3.0f, 1.0f / 60.0f,
       {0.0f, 0.9986178f, 0.0525588f, 1.0f}},
      {"a rate word without its bit", kAlwaysRespond, 0, 3.0f, 1.0f / 60.0f,
       {0.0f, 0.9938837f, 0.1104315f, 1.0f}},
      {"smooth, capped at the normal", kAlwaysRespond, 0, 0.0f, 0.25f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"keep-normals at 5 a second", 0, 0x10u, 0.0f, 1.0f / 60.0f, {0.0f, 0.9958932f, 0.0905357f, 1.0f}},
      {"keep-normals uncapped", 0, 0x10u, 0.0f, 0.4f, {0.0f, -0.4472136f, 0.8944272f, 1.0f}},
      {"taken whole, its w too", 0, 0, 0.0f, 1.0f / 60.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const auto& c : tilts) {
    Rig r = NewRig();
    r.record->flags_f |= c.flags_f;
    r.record->flags_g |= c.flags_g;
    Float(r.record, 180) = c.rate;
    Float(r.record, 192) = 0.7f;
    r.record->up.w = 0.5f;  // an eased up vector's w is made 1
    Vector4 n{0.0f, 0.0f, 1.0f, 0.0f}, v{0.0f, 0.0f, -1.0f, 1.0f};
    QT_EXPECT_EQ(FUN_0024b408_n32(r.record, &n, &v, c.dt), 1);
    const Vector4& u = r.record->up;
    if (!Near(u.x, c.up.x) || !Near(u.y, c.up.y) || !Near(u.z, c.up.z) || u.w != c.up.w)
      QT_FAIL(c.label);
    // Only the smooth tilt ends the airborne time.
    if (Float(r.record, 192) != ((c.flags_f & kAlwaysRespond) != 0 ? 0.0f : 0.7f)) QT_FAIL(c.label);
  }
  // The floor threshold (F 0x10000000, the word +184) against the slope (0.6, 0.8, 0) met moving
  // down (0, -1, 0): the slid velocity (0.48, -0.36, 0) loses its y below it; with always-respond
  // the tilted up vector below it answers 0. "at" is the threshold exactly the normal's y.
  const struct {
    const char* label;
    u32 flags;
    f32 threshold;  // < 0: the normalised normal's y
    f32 dt;
    s32 answer;
    f32 vy;
  } floors[] = {
      {"below it the fall stops", 0x10000000u, 0.9f, 1.0f / 60.0f, 1, 0.0f},
      {"above it", 0x10000000u, 0.75f, 1.0f / 60.0f, 1, -0.36f},
      {"at it", 0x10000000u, -1.0f, 1.0f / 60.0f, 1, -0.36f},
      {"a threshold word without its bit", 0, 0.9f, 1.0f / 60.0f, 1, -0.36f},
      {"tilted below it, always answered", 0x10000000u | kAlwaysRespond, 0.9f, 1.0f, 0, 0.0f},
      {"tilted to it, always answered", 0x10000000u | kAlwaysRespond, -1.0f, 1.0f, 1, -0.36f},
  };
  for (const auto& c : floors) {
    f32 threshold = c.threshold;
    if (threshold < 0.0f) {
      threshold = gm::Normalised(Vector4{0.6f, 0.8f, 0.0f, 0.0f}).y;
    }
    Rig r = NewRig();
    r.record->flags_f |= c.flags;
    Float(r.record, 184) = threshold;
    Vector4 n{0.6f, 0.8f, 0.0f, 0.0f}, v{0.0f, -1.0f, 0.0f, 1.0f};
    if (FUN_0024b408_n32(r.record, &n, &v, c.dt) != c.answer) QT_FAIL(c.label);
    if (!Near(v.y, c.vy)) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectContacts, PushResponse) {
  // One push n against another instance (a carrier: flags 0x4000 and a node of kind 0) at an
  // object airborne 0.7 s, up (0, 1, 0) unless said: the floor and wall marks, the support, the
  // fall stopped below the floor threshold, the normals summed with keep-normals (G 0x10) or
  // always-respond (F 0x8000000) unless against the up vector, the airborne time cleared.
  const struct {
    const char* label;
    u32 flags_f, flags_g, other_flags;
    f32 threshold;
    Vector4 up, n, v;
    bool answer, supported;
    u32 marks;
    f32 vy;      // the velocity's y after
    Vector4 sum;  // the normals' sum, its count in w
    f32 airborne;
  } cases[] = {
      {"moving away", 0, 0x10u, 0x4000u, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
       {0.0f, 0.5f, 0.0f, 1.0f}, true, false, 0, 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"sliding along it", 0, 0x10u, 0x4000u, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
       {1.0f, 0.0f, 0.0f, 1.0f}, true, false, 0, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"moving away, always answered", kAlwaysRespond, 0, 0x4000u, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f},
       {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, true, true, kFloor, 0.5f,
       {0.0f, 1.0f, 0.0f, 1.0f}, 0.0f},
      {"y 0.7 is no floor", 0, 0, 0x4000u, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.7f, 0.71414284f, 0.0f},
       {0.0f, -1.0f, 0.0f, 1.0f}, true, false, 0, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"another that does not carry", 0, 0, 0, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
       {0.0f, -1.0f, 0.0f, 1.0f}, true, false, kFloor, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"at the floor threshold", 0x10000000u, 0, 0, 1.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
       {0.0f, -1.0f, 0.0f, 1.0f}, true, false, kFloor, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"above the threshold", 0x10000000u, 0, 0, 0.75f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f},
       {0.0f, -1.0f, 0.0f, 1.0f}, true, false, kFloor, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"a threshold word without its bit", 0, 0, 0, 0.9f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f},
       {0.0f, -1.0f, 0.0f, 1.0f}, true, false, kFloor, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"below it the fall stops", 0x10000000u, 0x10u, 0, 0.9f, {0.0f, 1.0f, 0.0f, 1.0f},
       {0.6f, 0.8f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, false, false, kFloor, 0.0f,
       {0.0f, 0.0f, 0.0f, 0.0f}, 0.7f},
      {"a wall summed on every axis", 0, 0x10u, 0, 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f},
       {-1.0f, 0.0f, 0.0f, 1.0f}, true, false, kWall, 0.0f, {0.6f, 0.0f, 0.8f, 1.0f}, 0.0f},
      {"at -0.1 against the up, not summed", 0, 0x10u, 0, 0.0f, {0.0f, 0.99498743f, -0.1f, 1.0f},
       {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 1.0f}, true, false, kWall, 0.0f,
       {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    InstanceContext* other = qt::NewContext(nullptr);
    other->flags |= c.other_flags;
    auto* movement = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
    qt::AddNodeToContext(other, &movement->base);
    r.record->flags_f |= c.flags_f;
    r.record->flags_g |= c.flags_g;
    r.record->up = c.up;
    Float(r.record, 184) = c.threshold;
    Float(r.record, 192) = 0.7f;
    Vector4 n = c.n, v = c.v;
    if (FUN_0024b168(r.record, other, &n, &v) != c.answer) QT_FAIL(c.label);
    if ((r.record->flags_g & (kFloor | kWall)) != c.marks) QT_FAIL(c.label);
    if ((r.record->support == GuestAddress(movement)) != c.supported) QT_FAIL(c.label);
    if (v.y != c.vy) QT_FAIL(c.label);
    const Vector4& p = r.record->push;
    if (!Near(p.x, c.sum.x) || !Near(p.y, c.sum.y) || !Near(p.z, c.sum.z)) QT_FAIL(c.label);
    if (Float(r.record, 96) != c.sum.w || Float(r.record, 192) != c.airborne) QT_FAIL(c.label);
  }
  Rig r = NewRig();
  InstanceContext* carrier = qt::NewContext(nullptr);
  carrier->flags |= 0x4000u;
  auto* movement = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  qt::AddNodeToContext(carrier, &movement->base);
  Vector4 n{0.0f, 2.0f, 0.0f, 0.0f}, v{0.0f, -1.0f, 0.0f, 1.0f};
  QT_EXPECT_TRUE(FUN_0024b168(r.record, carrier, &n, &v));
  QT_EXPECT_EQ(n.y, 1.0f);
  QT_EXPECT_EQ(r.record->flags_g & kFloor, kFloor);
  QT_EXPECT_EQ(r.record->support, GuestAddress(movement));
  QT_EXPECT_EQ(Float(r.record, 96), 0.0f);  // normals kept only when asked
  // Normals kept (control bit 4): the sum grows; below the floor threshold the fall stops.
  r.record->flags_g |= 0x10u;
  Vector4 m{0.0f, 1.0f, 0.0f, 0.0f};
  QT_EXPECT_TRUE(FUN_0024b168(r.record, nullptr, &m, &v));
  QT_EXPECT_EQ(Float(r.record, 96), 1.0f);
  QT_EXPECT_EQ(r.record->push.y, 1.0f);
  r.record->flags_f |= 0x10000000u;
  Float(r.record, 184) = 0.9f;
  Vector4 slope{0.6f, 0.8f, 0.0f, 0.0f};
  QT_EXPECT_FALSE(FUN_0024b168(r.record, nullptr, &slope, &v));
  QT_EXPECT_EQ(v.y, 0.0f);
}

QT_TEST(ObjectContacts, RidingACarrier) {
  Rig r = NewRig();
  InstanceContext* carrier = qt::NewContext(nullptr);
  auto* movement = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  qt::AddNodeToContext(carrier, &movement->base);
  // The carrier stands at (2, 0, 0); the object at (3, 1, 0).
  carrier->place->position = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
  carrier->place->flags |= kPlacePositionNewer;
  RotateAndTranslate(carrier->place);
  r.context->place->position = Vector4{3.0f, 1.0f, 0.0f, 1.0f};
  r.context->place->flags |= kPlacePositionNewer;
  r.mover->velocity = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  r.mover->previous_velocity = Vector4{1.0f, 0.0f, 0.0f, 2.0f};
  // The first frame only records the local position.
  FUN_002490a8(r.record, movement);
  QT_EXPECT_EQ(r.record->carrier, carrier);
  QT_EXPECT_EQ(r.node->prototype.flags & 0x40u, 0x40u);
  QT_EXPECT_NEAR(r.record->carrier_position.x, 1.0f, 1e-6f);
  QT_EXPECT_EQ(Position(r).x, 3.0f);
  // A still carrier: nothing moves, the velocity becomes the previous one.
  movement->start = carrier->place->matrix;
  movement->current = carrier->place->matrix;
  movement->flags |= kMovementCaptured;
  FUN_002490a8(r.record, movement);
  QT_EXPECT_EQ(Position(r).x, 3.0f);
  QT_EXPECT_EQ(r.mover->velocity.x, 1.0f);
  QT_EXPECT_EQ(r.mover->previous_velocity.x, 4.0f);
  QT_EXPECT_EQ(r.mover->velocity.w, 2.0f);
  // A quarter turn about y: the object swings along the arc and turns by the same yaw.
  s32 quarter = 16384;
  Vector4 q;
  RotationFromYaw(&q, &quarter);
  carrier->place->rotation = q;
  carrier->place->flags |= kPlaceRotationNewer;
  RotateAndTranslate(carrier->place);
  movement->current = carrier->place->matrix;
  FUN_002490a8(r.record, movement);
  const Vector4 p = Position(r);
  QT_EXPECT_NEAR(p.x, 2.0f, 1e-4f);
  QT_EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  QT_EXPECT_NEAR(__builtin_fabsf(p.z), 1.0f, 1e-4f);
  // The velocity: the previous one plus the carrier's displacement times the frame time.
  QT_EXPECT_NEAR(r.mover->velocity.x, 4.0f - 1.0f / 60.0f, 1e-5f);
  QT_EXPECT_EQ(r.mover->previous_velocity.x, 1.0f);
  const Vector4& turned = r.context->place->rotation;
  QT_EXPECT_NEAR(__builtin_fabsf(turned.y), __builtin_fabsf(q.y), 1e-3f);
  QT_EXPECT_NEAR(__builtin_fabsf(turned.w), __builtin_fabsf(q.w), 1e-3f);
  // The carrier frame of a point, and forgetting the carrier.
  const Vector4 point{2.0f, 5.0f, 0.0f, 1.0f};
  FUN_002547a8(r.record, &point);
  QT_EXPECT_NEAR(r.record->carrier_position.y, 5.0f, 1e-5f);
  r.record->support = 5;
  FUN_00254788(r.record);
  QT_EXPECT_EQ(r.record->carrier, nullptr);
  QT_EXPECT_EQ(r.record->support, 0u);
  QT_EXPECT_EQ(r.node->prototype.flags & 0x40u, 0u);
}

QT_TEST(ObjectContacts, RidingFrames) {
  // An object at (2, 1, 0), on the carrier's axis, whose position is known from its matrix only,
  // boards a carrier at (2, 0, 0) turned by `start_yaw`, whose matrix is not built yet. The next
  // frame the carrier has moved to `at` turned by `yaw`: the object is carried by the carrier's
  // move, turned by its change of yaw (1/8 turn) and its velocity takes up the move times the
  // frame time. The object's own facing is a quarter turn kept in its matrix or in its quaternion,
  // whichever is newer, or none.
  enum Facing { kUnturned, kInMatrix, kInQuaternion };
  const struct {
    const char* label;
    s32 start_yaw, yaw;
    Vector4 at;
    Facing facing;
    Vector4 position;  // the object's after the frame
    s32 facing_after;  // its yaw after
    bool listed;       // put on the moved list
  } cases[] = {
      {"carried along three axes", 0, 0, {3.0f, 2.0f, -1.0f, 1.0f}, kUnturned,
       {3.0f, 3.0f, -1.0f, 1.0f}, 0, true},
      {"turned when boarding, still since", 8192, 8192, {2.0f, 0.0f, 0.0f, 1.0f}, kUnturned,
       {2.0f, 1.0f, 0.0f, 1.0f}, 0, false},
      {"a turn of a facing in the matrix", 0, 8192, {2.0f, 0.0f, 0.0f, 1.0f}, kInMatrix,
       {2.0f, 1.0f, 0.0f, 1.0f}, 16384 + 8192, true},
      {"a turn of a facing in the quaternion", 0, 8192, {2.0f, 0.0f, 0.0f, 1.0f}, kInQuaternion,
       {2.0f, 1.0f, 0.0f, 1.0f}, 16384 + 8192, true},
  };
  const s32 quarter = 16384;
  Vector4 quarter_turn;
  RotationFromYaw(&quarter_turn, &quarter);
  for (const auto& c : cases) {
    Rig r = NewRig();
    InstanceContext* carrier = qt::NewContext(nullptr);
    auto* movement =
        InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
    qt::AddNodeToContext(carrier, &movement->base);
    ObjectPlace* cp = carrier->place;
    cp->position = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
    RotationFromYaw(&cp->rotation, &c.start_yaw);
    cp->flags |= kPlacePositionNewer | kPlaceRotationNewer;
    ObjectPlace* op = r.context->place;
    op->position = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    op->rotation = c.facing == kUnturned ? Vector4{0.0f, 0.0f, 0.0f, 1.0f} : quarter_turn;
    op->flags = c.facing == kUnturned ? 0 : kPlaceRotationNewer;
    InitIdentityMatrix(&op->matrix);
    if (c.facing == kInMatrix) {
      RotateAndTranslate(op);
      op->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
      op->flags = kPlaceMatrixNewer;
    }
    op->matrix.m[12] = 2.0f, op->matrix.m[13] = 1.0f, op->matrix.m[14] = 0.0f;
    op->flags |= kPlaceTranslationNewer;
    r.mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    r.mover->previous_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    FUN_002490a8(r.record, movement);
    movement->start = cp->matrix;
    cp->position = c.at;
    RotationFromYaw(&cp->rotation, &c.yaw);
    cp->flags |= kPlacePositionNewer | kPlaceRotationNewer;
    RotateAndTranslate(cp);
    movement->current = cp->matrix;
    movement->flags |= kMovementCaptured;
    qt::ClearMovedContexts();
    FUN_002490a8(r.record, movement);
    const Vector4 p = Position(r);
    if (!Near(p.x, c.position.x) || !Near(p.y, c.position.y) || !Near(p.z, c.position.z))
      QT_FAIL(c.label);
    const Vector4& v = r.mover->velocity;
    if (!Near(v.x, (p.x - 2.0f) / 60.0f) || !Near(v.y, (p.y - 1.0f) / 60.0f) ||
        !Near(v.z, p.z / 60.0f))
      QT_FAIL(c.label);
    Vector4 want;
    RotationFromYaw(&want, &c.facing_after);
    const Vector4& q = op->rotation;
    const f32 dot = q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w;
    if (!Near(__builtin_fabsf(dot), 1.0f, 1e-4f)) QT_FAIL(c.label);
    // The turned quaternion is what the matrix is built from next.
    ObjectPlace facing{};
    facing.rotation = want;
    facing.flags = kPlaceRotationNewer;
    RotateAndTranslate(&facing);
    RotateAndTranslate(op);
    const u32 turned_terms[] = {0, 2, 8, 10};
    for (const u32 i : turned_terms)
      if (!Near(op->matrix.m[i], facing.matrix.m[i], 1e-4f)) QT_FAIL(c.label);
    if ((MovedContexts().count != 0) != c.listed) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectContacts, MoveInstanceStillBound) {
  // A move of at most 5e-5 on every axis is none. The instance's translation (5, 0, 0) is newer
  // than its position field (0, 0, 0) when `stale`: the move starts from the translation, and the
  // moved position is what the matrix takes next.
  const f32 still = 5e-5f;
  const f32 over = 5.0001e-5f;
  const struct {
    const char* label;
    bool stale;
    Vector4 v, after;
  } cases[] = {
      {"5e-5 on every axis", false, {still, -still, still, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"over it along x", false, {over, 0.0f, 0.0f, 0.0f}, {over, 0.0f, 0.0f, 1.0f}},
      {"over it along y", false, {0.0f, -over, 0.0f, 0.0f}, {0.0f, -over, 0.0f, 1.0f}},
      {"over it along z", false, {0.0f, 0.0f, over, 0.0f}, {0.0f, 0.0f, over, 1.0f}},
      {"from the newer translation", true, {1.0f, 0.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    ObjectPlace* place = r.context->place;
    place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
    if (c.stale) {
      place->matrix.m[12] = 5.0f;
      place->flags |= kPlaceTranslationNewer;
    }
    qt::ClearMovedContexts();
    MoveInstance(r.context, &c.v);
    const Vector4 at = Position(r);
    if (at.x != c.after.x || at.y != c.after.y || at.z != c.after.z) QT_FAIL(c.label);
    // A moved instance is put on the moved list.
    const bool moved = at.x != (c.stale ? 5.0f : 0.0f) || at.y != 0.0f || at.z != 0.0f;
    if ((MovedContexts().count != 0) != moved) QT_FAIL(c.label);
    RotateAndTranslate(place);
    const f32* m = place->matrix.m;
    if (m[12] != c.after.x || m[13] != c.after.y || m[14] != c.after.z) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectContacts, MoveAndFinishWorldContacts) {
  Rig r = NewRig();
  const Vector4 small{0.00004f, 0.0f, 0.0f, 0.0f};
  MoveInstance(r.context, &small);
  QT_EXPECT_EQ(Position(r).x, 0.0f);
  const Vector4 start{0.0f, 0.0f, 0.0f, 1.0f};
  // A resolution whose 0.99 share is within 5e-5 does not move the instance.
  Vector4 end{0.00004f / 0.99f, 0.0f, 0.0f, 7.0f};
  Vector4 out{0.0f, -1.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FinishWorldContacts(r.record, 1, 0, kNoSurfaceId, &start, &end, &out), 1);
  QT_EXPECT_EQ(Position(r).x, 0.0f);
  QT_EXPECT_EQ(end.w, 7.0f);
  QT_EXPECT_EQ(r.node->surface_id, static_cast<s32>(kNoSurfaceId));
  QT_EXPECT_EQ(r.node->water_state, -1);
  // An upward resolution moves the instance and stops the fall.
  end = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  out = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  r.node->water_state = 12;
  FinishWorldContacts(r.record, 1, 1, 3, &start, &end, &out);
  QT_EXPECT_NEAR(Position(r).y, 0.99f, 1e-6f);
  QT_EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  QT_EXPECT_EQ(r.node->surface_id, 3);
  QT_EXPECT_EQ(r.node->water_state, 12);
  // A resolution across x and z: 0.99 of end - start.
  {
    Rig o = NewRig();
    const Vector4 from{1.0f, 0.0f, 3.0f, 1.0f};
    Vector4 to{3.0f, 0.0f, -1.0f, 1.0f};
    Vector4 fall{0.0f, 0.0f, 0.0f, 1.0f};
    FinishWorldContacts(o.record, 1, 1, kNoSurfaceId, &from, &to, &fall);
    QT_EXPECT_NEAR(Position(o).x, 1.98f, 1e-6f);
    QT_EXPECT_NEAR(Position(o).z, -3.96f, 1e-6f);
  }
  // Without a solid touch the airborne time grows when flags bit 27 asks for it.
  r.record->flags_f &= ~(1u << 27);
  FinishWorldContacts(r.record, 0, 1, 3, &start, &end, &out);
  QT_EXPECT_EQ(Float(r.record, 192), 0.0f);
  r.record->flags_f |= 1u << 27;
  FinishWorldContacts(r.record, 0, 1, 3, &start, &end, &out);
  QT_EXPECT_NEAR(Float(r.record, 192), 1.0f / 60.0f, 1e-7f);
}

namespace {

u32 g_messages;
u32 g_message_words[3];
void SurfaceMessage(void*, u32 a, u32 b, u32 c) {
  ++g_messages;
  g_message_words[0] = a, g_message_words[1] = b, g_message_words[2] = c;
}

}  // namespace

QT_TEST(ObjectContacts, SurfaceReactionAtTheWorldPassEnd) {
  // A solid touch of a surface whose word 80 is set marks the control word's bit 20 and tells the
  // linked record's slot 9 the surface's damage block (+64) and the object's instance.
  const struct {
    const char* label;
    s32 solid;
    u32 surface, word_80;
    bool linked;
    bool marked;
    u32 told;
  } cases[] = {
      {"a reacting surface", 1, 3, 1, true, true, 1},
      {"a quiet surface", 1, 3, 0, true, false, 0},
      {"no surface", 1, kNoSurfaceId, 1, true, false, 0},
      {"no solid touch", 0, 3, 1, true, false, 0},
      {"no linked record: marked, not told", 1, 3, 1, false, true, 0},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    g_messages = 0;
    CollisionSurface* s = CollisionSurfaceAt(3);
    qt::FieldAt<u32>(s, 80) = c.word_80;
    qt::FieldAt<u32>(s, 76) = 0xFF000000u;  // the word before it filled
    u8* linked = qt::NewBlock(96);
    qt::FieldAt<u32>(linked, 64) =
        qt::ClassTable::New(12).Entry(9 * 8, &SurfaceMessage).address();
    r.node->prototype.linked_record = c.linked ? GuestAddress(linked) : 0;
    r.record->flags_g &= ~(1u << 20);
    const Vector4 start{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 end{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 out{0.0f, 0.0f, 0.0f, 1.0f};
    FinishWorldContacts(r.record, c.solid, 0, c.surface, &start, &end, &out);
    if (((r.record->flags_g & (1u << 20)) != 0) != c.marked) QT_FAIL(c.label);
    if (g_messages != c.told) QT_FAIL(c.label);
    if (c.told != 0 && (g_message_words[0] != GuestAddress(s) + 64 ||
                        g_message_words[1] != GuestAddress(r.context) || g_message_words[2] != 0))
      QT_FAIL(c.label);
  }
}

QT_TEST(ObjectContacts, StickySurfaces) {
  const struct {
    const char* label;
    bool sticky, slows;
    f32 speed, held;
    u8 byte_after;
    f32 held_after;
    u32 messages;
    bool no_receiver;  // the ride's +4 is 0
  } cases[] = {
      {"both flags, standing: marked, told, cleared", true, true, 0.0f, 0.2f, 0, 0.2f, 1, false},
      {"both flags, moving: held at 0.6, not told", true, true, 1.0f, 0.2f, 0, 0.6f, 0, false},
      {"both flags, moving, held longer: kept", true, true, 1.0f, 0.9f, 0, 0.9f, 0, false},
      {"sticky alone, nothing held: marked and told", true, false, 1.0f, 0.0f, 1, 0.0f, 1, false},
      {"neither: told, the byte kept", false, false, 1.0f, 0.0f, 7, 0.0f, 1, false},
      {"sticky alone, held 1: marked, then cleared", true, false, 1.0f, 1.0f, 0, 1.0f, 1, false},
      {"sticky alone, held -1: stays marked", true, false, 1.0f, -1.0f, 1, -1.0f, 1, false},
      {"no receiver: marked, not told", true, false, 1.0f, 0.0f, 1, 0.0f, 0, true},
  };
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    g_messages = 0;
    CollisionSurface* s = CollisionSurfaceAt(5);
    s->flags = c.sticky ? 0x400u : 0u;
    *GuestPointer<u8>(GuestAddress(s) + 80) = c.slows ? 8u : 0u;
    auto* triangle = qt::NewRecord<CollisionTriangle>();
    triangle->surface = 5;
    u8* receiver = qt::NewBlock(96);
    qt::FieldAt<u32>(receiver, 64) = qt::ClassTable::New(12).Entry(9 * 8, &SurfaceMessage).address();
    u8* ride = qt::NewBlock(448);
    qt::FieldAt<u32>(ride, 4) = c.no_receiver ? 0 : GuestAddress(receiver);
    qt::FieldAt<f32>(ride, 240) = c.speed;
    qt::FieldAt<f32>(ride, 424) = c.held;
    qt::FieldAt<u8>(ride, 244) = 7;
    ApplyStickySurface(ride, triangle);
    if (qt::FieldAt<u8>(ride, 244) != c.byte_after || qt::FieldAt<f32>(ride, 424) != c.held_after ||
        g_messages != c.messages) {
      QT_FAIL(c.label);
    }
  }
}
