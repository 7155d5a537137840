// The orientation step of a trajectory's cycle block: the channel offset within 5e-5, blocks of
// other kinds, heading-only facing, the per-axis rotation step of facing mode 3, the turn toward
// the stored-space instance of a key-point block, and the frame modes of the rotation channels.
#include "game/agents/motion_block.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

struct Scene {
  Agent* agent;
  InstanceContext* c;
  Trajectory* t;
  MotionBlock* block;
};

// An agent at (1, 2, 3), unturned, off the moved list, following a cycle block without key point.
Scene NewScene(u32 mode, u32 flags = 0) {
  Scene s;
  s.agent = qt::NewTestAgent();
  s.c = qt::NewAgentContext(nullptr, s.agent);
  qt::SetPlacePosition(s.c, 1.0f, 2.0f, 3.0f);
  s.c->flags &= ~kContextOnMovedList;
  s.t = qt::NewRecord<Trajectory>();
  s.block = qt::NewRecord<MotionBlock>();
  s.block->key_point = 255;
  s.block->mode = mode;
  s.block->flags = flags;
  s.t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(s.block);
  s.agent->trajectory = s.t;
  return s;
}

bool Moved(const InstanceContext* c) { return (c->flags & kContextOnMovedList) != 0; }
bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }
bool Same(const Vector4& a, const Vector4& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}
Vector4 Forward(InstanceContext* c) {
  RotateAndTranslate(c->place);
  const f32* m = &c->place->matrix.m[8];
  return Vector4{m[0], m[1], m[2], 0.0f};
}
Vector4 Yaw(s32 angle) {
  Vector4 q;
  RotationFromYaw(&q, &angle);
  return q;
}
constexpr Vector4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
// The instance's rotation is that of its link's matrix under its parent's (brought up to date).
bool TurnedAs(InstanceContext* c, const AttachmentLink* link, InstanceContext* parent) {
  RotateAndTranslate(parent->place);
  Matrix4x4 world{};
  MultiplyMatrices(&link->relative_matrix, &parent->place->matrix, &world);
  Matrix4x4 m{};
  Rotate_(&m, &c->place->rotation);
  for (u32 i = 0; i < 11; ++i) {
    if (!Near(m.m[i], world.m[i])) return false;
  }
  return true;
}

}  // namespace

QT_TEST(Orientation, ChannelOffset) {
  struct Case {
    const char* label;
    Vector4 offset;
    u32 kind;  // the block's kind
    bool moved;
    u32 low_mode = 0;  // the mode's frame bits, which without bit 12 neither turn nor face
    bool in_matrix = false;  // the place's matrix holds the newer translation, its position stale
  };
  const Case cases[] = {
      {"all within 5e-5", {5e-5f, -5e-5f, 0.0f, 1.0f}, 0, false},
      {"one beyond", {0.0f, 0.0f, -6e-5f, 1.0f}, 0, true},
      {"a whole step", {0.5f, -1.0f, 2.0f, 1.0f}, 0, true},
      {"a body block", {0.5f, -1.0f, 2.0f, 1.0f}, 2, false},
      {"a vantage search", {0.5f, -1.0f, 2.0f, 1.0f}, 4, false},
      {"frame bit 0 without the rotation bit: moved, not faced", {0.5f, -1.0f, 2.0f, 1.0f}, 0, true, 1},
      {"z on 5e-5", {0.0f, 0.0f, 5e-5f, 1.0f}, 0, false},
      {"y beyond", {0.0f, 6e-5f, 0.0f, 1.0f}, 0, true},
      {"the newer translation in the matrix", {0.5f, -1.0f, 2.0f, 1.0f}, 0, true, 0, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene((k.kind << 28) | k.low_mode);
    RotateAndTranslate(s.c->place);  // the matrix up to date, nothing marked newer
    if (k.in_matrix) {
      s.c->place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
      s.c->place->flags |= kPlaceTranslationNewer;
    }
    s.t->pose.cycle_offset = k.offset;
    StepAgentOrientation(s.t, s.agent);
    if (!Same(s.c->place->rotation, kIdentity)) QT_FAIL(k.label);
    const Vector4 p = FUN_0019ab68(s.c->place)->position;
    const Vector4 expected = k.moved ? Vector4{1.0f + k.offset.x, 2.0f + k.offset.y, 3.0f + k.offset.z, 1.0f}
                                     : Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    if (Moved(s.c) != k.moved || p.x != expected.x || p.y != expected.y || p.z != expected.z) QT_FAIL(k.label);
    // The moved position is marked newer: the matrix is rebuilt from it.
    RotateAndTranslate(s.c->place);
    if (s.c->place->matrix.m[12] != expected.x || s.c->place->matrix.m[14] != expected.z) QT_FAIL(k.label);
  }
  // No block: nothing.
  Scene none = NewScene(0);
  none.t->pose.active_motion = nullptr;
  none.t->pose.cycle_offset = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  StepAgentOrientation(none.t, none.agent);
  QT_EXPECT_FALSE(Moved(none.c));
}

QT_TEST(Orientation, FacingByHeading) {
  // Bit 15 alone: the travel since the last step gives the heading; the pitch is kept.
  struct Case {
    const char* label;
    Vector4 last;       // the position of the last step; the agent stands at (1, 2, 3)
    bool in_matrix;     // the place's matrix holds the newer translation, its position stale
    Vector4 travel;
    bool turn_in_matrix = false;  // the matrix holds the newer rotation, its quaternion stale
  };
  const Case cases[] = {
      {"travel +x", {0.0f, 2.0f, 3.0f, 1.0f}, false, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"travel +x and +z", {0.0f, 2.0f, 2.0f, 1.0f}, false, {1.0f, 0.0f, 1.0f, 0.0f}},
      {"the newer translation in the matrix", {0.0f, 2.0f, 3.0f, 1.0f}, true, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"the newer rotation in the matrix", {0.0f, 2.0f, 3.0f, 1.0f}, false, {1.0f, 0.0f, 0.0f, 0.0f}, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(1u << 15);
    s32 pitch = 2000;
    RotationFromPitch(&s.c->place->rotation, &pitch);
    s.c->place->flags |= kPlaceRotationNewer;
    RotateAndTranslate(s.c->place);  // the matrix up to date, nothing marked newer
    if (k.turn_in_matrix) {
      s.c->place->rotation = kIdentity;
      s.c->place->flags |= kPlaceMatrixNewer;
    }
    if (k.in_matrix) {
      s.c->place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
      s.c->place->flags = (s.c->place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    s.t->pose.last_position = k.last;
    StepAgentOrientation(s.t, s.agent);
    s32 x = 0, y = 0, z = 0;
    FUN_0018ded0(&s.c->place->rotation, &x, &y, &z);
    s32 heading = 0;
    FUN_0018cfc0(&heading, &k.travel);
    // Within the rounding of the quaternion's Euler angles.
    if (!(x > 1968 && x < 2032) || !(y - heading < 32 && heading - y < 32) || !(z > -32 && z < 32))
      QT_FAIL(k.label);
    if (!Moved(s.c)) QT_FAIL(k.label);
    if (s.t->pose.last_position.x != 1.0f) QT_FAIL(k.label);  // remembered for the next step
    // The new rotation is marked newer: the matrix is rebuilt from it.
    const Vector4 q = s.c->place->rotation;
    Matrix4x4 expected{};
    Rotate_(&expected, &q);
    RotateAndTranslate(s.c->place);
    for (u32 i = 0; i < 11; ++i) {
      if (!Near(s.c->place->matrix.m[i], expected.m[i])) QT_FAIL(k.label);
    }
  }
}

QT_TEST(Orientation, PerAxisRotationStep) {
  struct Case {
    const char* label;
    Vector4 axes;
    u32 absolute;
    f32 degrees;
    u32 axis;     // 0 x, 1 y, 2 z
    s32 angle;    // 0: no turn
    bool turn_in_matrix = false;  // the place's matrix holds its newer rotation, a yaw of 1000
  };
  const Case cases[] = {
      {"first non-zero is y", {0.0f, 2.0f, 5.0f, 0.0f}, 0, 10.0f, 1, 3640},
      {"negative x", {-1.0f, 3.0f, 0.0f, 0.0f}, 0, 10.0f, 0, -1820},
      {"absolute x", {-1.0f, 3.0f, 0.0f, 0.0f}, 1, 10.0f, 0, 1820},
      {"z", {0.0f, 0.0f, 0.5f, 0.0f}, 0, 90.0f, 2, 8191},
      {"truncates to 0", {0.0001f, 0.0f, 0.0f, 0.0f}, 0, 10.0f, 0, 0},
      {"no axis", {0.0f, 0.0f, 0.0f, 0.0f}, 0, 10.0f, 0, 0},
      {"x of exactly 1", {1.0f, 0.0f, 0.0f, 0.0f}, 0, 10.0f, 0, 1820},
      {"y over the matrix's newer rotation", {0.0f, 2.0f, 0.0f, 0.0f}, 0, 10.0f, 1, 3640, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(0);
    RotateAndTranslate(s.c->place);  // the matrix up to date, nothing marked newer
    if (k.turn_in_matrix) {
      s.c->place->rotation = Yaw(1000);
      s.c->place->flags |= kPlaceRotationNewer;
      RotateAndTranslate(s.c->place);
      s.c->place->rotation = kIdentity;
      s.c->place->flags |= kPlaceMatrixNewer;
    }
    FUN_0022ec40_n32(s.agent, &k.axes, k.absolute, 7.0f, k.degrees);
    Vector4 expected = kIdentity;
    if (k.axis == 0) RotationFromPitch(&expected, &k.angle);
    if (k.axis == 1) RotationFromYaw(&expected, &k.angle);
    if (k.axis == 2) FUN_0018de40(&expected, &k.angle);
    if (k.turn_in_matrix) expected = Yaw(1000 + k.angle);
    if (!Same(s.c->place->rotation, expected) || Moved(s.c) != (k.angle != 0)) QT_FAIL(k.label);
    // A turn is marked newer: the matrix is rebuilt from it.
    Matrix4x4 m{};
    Rotate_(&m, &expected);
    RotateAndTranslate(s.c->place);
    for (u32 i = 0; i < 11; ++i) {
      if (!Near(s.c->place->matrix.m[i], m.m[i])) QT_FAIL(k.label);
    }
  }
  // Facing mode 3 takes the travel and the block's degrees, the travel's sign dropped when the
  // block's flag bit 6 is set.
  struct Facing {
    const char* label;
    f32 travel_y;
    u32 flags;
    s32 yaw;
  };
  const Facing facings[] = {
      {"travel (0, 2, 5)", 2.0f, 0, 3640},
      {"travel (0, -2, 5)", -2.0f, 0, -3640},
      {"travel (0, -2, 5), flag bit 6: absolute", -2.0f, 1u << 6, 3640},
      {"travel (0, -2, 5), flag bits 5 and 7 alone", -2.0f, (1u << 5) | (1u << 7), -3640},
  };
  for (const Facing& k : facings) {
    Scene s = NewScene((3u << 26), k.flags);
    s.block->kind_parameter = 10.0f;
    s.t->pose.last_position = Vector4{1.0f, 2.0f - k.travel_y, -2.0f, 1.0f};
    StepAgentOrientation(s.t, s.agent);
    if (!Same(s.c->place->rotation, Yaw(k.yaw))) QT_FAIL(k.label);
  }
}

QT_TEST(Orientation, KeyPointTurnsTowardTheStoredInstance) {
  struct Case {
    const char* label;
    u32 flags;
    bool stored;
    bool turned;
    bool target_in_matrix = false;  // the instance's newer translation in its matrix
  };
  const Case cases[] = {
      {"bit 9 with a stored instance", 1u << 9, true, true},
      {"the instance's newer translation in its matrix", 1u << 9, true, true, true},
      {"without bit 9", 0, true, false},
      {"without a stored instance", 1u << 9, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(0, k.flags);
    s.block->key_point = 3;
    s.t->pose.cycle_offset = Vector4{1.0f, 0.0f, 0.0f, 1.0f};  // not applied with a key point
    if (k.stored) {
      InstanceContext* target = qt::NewContext(nullptr);
      qt::SetPlacePosition(target, 11.0f, 2.0f, 3.0f);  // a quarter turn to the side
      if (k.target_in_matrix) {
        RotateAndTranslate(target->place);
        target->place->position = Vector4{1.0f, 2.0f, -7.0f, 1.0f};
        target->place->flags |= kPlaceTranslationNewer;
      }
      s.agent->tracked_target = target;
    }
    StepAgentOrientation(s.t, s.agent);
    const Vector4 f = Forward(s.c);
    const bool turned = Near(f.x, 1.0f) && Near(f.z, 0.0f);
    if (turned != k.turned || FUN_0019ab68(s.c->place)->position.x != 1.0f) QT_FAIL(k.label);
    const f32* up = &s.c->place->matrix.m[4];  // not banked
    if (!Near(up[0], 0.0f) || !Near(up[1], 1.0f) || !Near(up[2], 0.0f)) QT_FAIL(k.label);
  }
}

QT_TEST(Orientation, RotationChannels) {
  struct Case {
    const char* label;
    u32 frame_mode;
    bool saved;
    Vector4 expected;  // after two steps
    bool saved_in_matrix = false;  // the saved place's matrix holds its newer rotation
  };
  const s32 quarter = 16384;
  Vector4 base;
  RotationFromYaw(&base, &quarter);
  const Case cases[] = {
      // The quaternion turns 1000 a step, the angles 1500.
      {"default accumulates the quaternion", 0, false, Yaw(2000)},
      {"mode 2 accumulates the angles", 2, false, Yaw(3000)},
      {"mode 3 as the default", 3, false, Yaw(2000)},
      {"mode 7 rebuilds from the saved place", 7, true, Yaw(quarter + 1500)},
      {"mode 7 without a saved place", 7, false, Yaw(2000)},
      {"mode 7, the saved place's matrix newer", 7, true, Yaw(quarter + 1500), true},
      {"mode 1 rebuilds from the placement", 1, false, Yaw(1500)},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(k.frame_mode | (1u << 12));
    s.t->pose.cycle_rotation = Yaw(1000);
    s.t->pose.cycle_angles[1] = 1500;
    s.agent->prototype.current_placement->rotation = kIdentity;
    if (k.saved) {
      s.agent->saved_place = qt::NewRecord<ObjectPlace>();
      ConstructTransGeoPoint(s.agent->saved_place);
      s.agent->saved_place->rotation = base;
      s.agent->saved_place->flags = kPlaceRotationNewer;
      if (k.saved_in_matrix) {
        RotateAndTranslate(s.agent->saved_place);
        s.agent->saved_place->rotation = kIdentity;
        s.agent->saved_place->flags |= kPlaceMatrixNewer;
      }
    }
    StepAgentOrientation(s.t, s.agent);
    StepAgentOrientation(s.t, s.agent);
    if (!Same(s.c->place->rotation, k.expected) || !Moved(s.c)) QT_FAIL(k.label);
  }
  // Already at the rotation it rebuilds from, the angles alone turn it in one step.
  const u32 rebuilding[] = {7, 1};
  for (const u32 mode : rebuilding) {
    Scene s = NewScene(mode | (1u << 12));
    s.t->pose.cycle_angles[1] = 1500;
    s.agent->prototype.current_placement->rotation = kIdentity;
    if (mode == 7) {
      s.agent->saved_place = qt::NewRecord<ObjectPlace>();
      ConstructTransGeoPoint(s.agent->saved_place);
      s.agent->saved_place->rotation = kIdentity;
    }
    StepAgentOrientation(s.t, s.agent);
    QT_EXPECT_TRUE(Same(s.c->place->rotation, Yaw(1500)));
    QT_EXPECT_TRUE(Moved(s.c));
  }
}

// Frame mode 1 on an attached instance: the link's matrix becomes its captured one turned by the
// angles, and the instance takes the world transform that gives under its parent (brought up to
// date). A second step moves it back when any one of x, y and z was moved off (its own newer
// translation read first), and with nothing changed it leaves the instance off the moved list.
QT_TEST(Orientation, FrameModeOneOnALink) {
  struct Case {
    const char* label;
    Vector4 moved_off;           // the agent moved between the steps
    bool parent_turned = false;  // the parent turned again between the steps, its matrix stale
    bool in_matrix = false;      // the agent's newer translation (the origin) in its matrix
  };
  const Case cases[] = {
      {"already there: nothing", {0, 0, 0, 0}},
      {"x moved off", {1.0f, 0, 0, 0}},
      {"y moved off", {0, 1.0f, 0, 0}},
      {"z moved off", {0, 0, 1.0f, 0}},
      {"the parent turned again", {0, 0, 0, 0}, true},
      {"the agent's newer translation in its matrix", {0, 0, 0, 0}, false, true},
  };
  const s32 quarter = 16384;
  for (const Case& k : cases) {
    Scene s = NewScene(1u | (1u << 12));
    s.t->pose.cycle_angles[1] = 1500;
    s.t->pose.cycle_angles[2] = 600;
    s.t->pose.cycle_rotation = Yaw(700);  // the default mode's, not taken here
    InstanceContext* parent = qt::NewContext(nullptr);
    qt::SetPlacePosition(parent, 20.0f, 1.0f, -4.0f);
    QT_ASSERT_EQ(AttachRider(AttachmentsOf(parent), parent, s.c, kAttachCapture, nullptr), 1);
    AttachmentLink* link = AttachmentOf(parent, s.c);
    QT_ASSERT_TRUE(link != nullptr);
    Matrix4x4 captured{};
    for (u32 i = 0; i < 16; i += 5) captured.m[i] = 1.0f;
    captured.m[12] = 0.5f;
    captured.m[13] = 0.25f;
    captured.m[14] = 2.0f;
    link->captured_matrix = captured;
    // The parent turned a quarter, its matrix not yet rebuilt.
    parent->place->rotation = Yaw(quarter);
    parent->place->flags |= kPlaceRotationNewer;
    StepAgentOrientation(s.t, s.agent);
    RotateAndTranslate(parent->place);
    const f32* pm = parent->place->matrix.m;
    const Vector4 linked{20.0f + 0.5f * pm[0] + 0.25f * pm[4] + 2.0f * pm[8],
                         1.0f + 0.5f * pm[1] + 0.25f * pm[5] + 2.0f * pm[9],
                         -4.0f + 0.5f * pm[2] + 0.25f * pm[6] + 2.0f * pm[10], 1.0f};
    // The link's own matrix: the captured one turned, its translation kept.
    Vector4 turn;
    const s32 none = 0, yaw = 1500, roll = 600;
    GetRotationXYZ(&turn, &none, &yaw, &roll);
    Matrix4x4 r{};
    Rotate_(&r, &turn);
    for (u32 i = 0; i < 11; ++i) {
      if (!Near(link->relative_matrix.m[i], r.m[i])) QT_FAIL(k.label);
    }
    if (link->relative_matrix.m[12] != 0.5f || link->relative_matrix.m[14] != 2.0f) QT_FAIL(k.label);
    if (!Same(FUN_0019ab68(s.c->place)->position, linked)) QT_FAIL(k.label);
    if (!TurnedAs(s.c, link, parent) || !Moved(s.c)) QT_FAIL(k.label);
    // The second step.
    const Vector4 there = s.c->place->position;
    s.c->flags &= ~kContextOnMovedList;
    qt::SetPlacePosition(s.c, there.x + k.moved_off.x, there.y + k.moved_off.y, there.z + k.moved_off.z);
    s.c->flags &= ~kContextOnMovedList;
    if (k.parent_turned) {
      parent->place->rotation = Yaw(2 * quarter);
      parent->place->flags |= kPlaceRotationNewer;
    }
    if (k.in_matrix) {
      RotateAndTranslate(s.c->place);
      s.c->place->matrix.m[12] = s.c->place->matrix.m[13] = s.c->place->matrix.m[14] = 0.0f;
      s.c->place->flags |= kPlaceTranslationNewer;
    }
    StepAgentOrientation(s.t, s.agent);
    Vector4 expected = there;
    if (k.parent_turned) {
      RotateAndTranslate(parent->place);
      expected = Vector4{20.0f + 0.5f * pm[0] + 0.25f * pm[4] + 2.0f * pm[8],
                         1.0f + 0.5f * pm[1] + 0.25f * pm[5] + 2.0f * pm[9],
                         -4.0f + 0.5f * pm[2] + 0.25f * pm[6] + 2.0f * pm[10], 1.0f};
    }
    const bool changed = k.moved_off.x != 0.0f || k.moved_off.y != 0.0f || k.moved_off.z != 0.0f ||
                         k.parent_turned || k.in_matrix;
    if (!Same(FUN_0019ab68(s.c->place)->position, expected)) QT_FAIL(k.label);
    if (!TurnedAs(s.c, link, parent) || Moved(s.c) != changed) QT_FAIL(k.label);
    // A moved position is marked newer: the matrix is rebuilt from it.
    RotateAndTranslate(s.c->place);
    if (!Near(s.c->place->matrix.m[12], expected.x) || !Near(s.c->place->matrix.m[14], expected.z))
      QT_FAIL(k.label);
  }
}
