// Turning instances toward points (about the vertical with banking, and with pitch), rolling along
// travel, snapping one Euler angle and turning about the three axes.
#include "game/agents/steering.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

// A context standing at (1, 2, 3), unturned (forward +z, up +y), off the moved list.
InstanceContext* Standing(Agent* agent = qt::NewTestAgent()) {
  InstanceContext* c = qt::NewAgentContext(nullptr, agent);
  qt::SetPlacePosition(c, 1.0f, 2.0f, 3.0f);
  c->flags &= ~kContextOnMovedList;
  return c;
}

// How a case's instance stands before the call, always at (1, 2, 3) facing `forward` with `up`.
enum class Start {
  kUnturned,  // forward +z, up +y
  kYawed,     // a quarter turn about Y given to the quaternion: forward +x, the matrix stale
  kSet,       // the matrix set whole (its rotation and translation newer than the quaternion and
              // the position, which stay unturned at the origin)
};

// The context of `agent` standing as `start` says; for kSet, its matrix rows are `x`, `y`, `z`.
InstanceContext* Placed(Start start, const Vector4& x = {}, const Vector4& y = {}, const Vector4& z = {},
                        Agent* agent = qt::NewTestAgent()) {
  if (start != Start::kSet) {
    InstanceContext* c = Standing(agent);
    if (start == Start::kYawed) {
      const s32 quarter = 16384;
      Vector4 q;
      RotationFromYaw(&q, &quarter);
      c->place->TurnTo(&q);
    }
    return c;
  }
  InstanceContext* c = qt::NewAgentContext(nullptr, agent);
  c->flags &= ~kContextOnMovedList;
  const Matrix4x4 m{{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 1, 2, 3, 1}};
  SetPlaceMatrix(c->place, &m);
  return c;
}

Vector4 Row(InstanceContext* c, u32 row) {
  RotateAndTranslate(c->place);
  const f32* m = &c->place->matrix.m[4 * row];
  return Vector4{m[0], m[1], m[2], m[3]};
}

bool Moved(const InstanceContext* c) { return (c->flags & kContextOnMovedList) != 0; }
bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }
bool Near(const Vector4& a, const Vector4& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

f32 FromBits(u32 bits) {
  f32 f;
  __builtin_memcpy(&f, &bits, sizeof f);
  return f;
}

// A frame pitched so that forward is (0, fy, fz), rolled a quarter turn so that up is +x.
struct Frame {
  Vector4 x, y, z;
};
Frame RolledPitch(f32 fy, f32 fz) { return Frame{{0, -fz, fy, 0}, {1, 0, 0, 0}, {0, fy, fz, 0}}; }

// 1 and 20 degrees, -8.7867966 (the bank of a part turn) and 0.2928932 (that bank at a rate of 1),
// in whole 16-bit units (182, 3640, -1599, 53); one radian in units (10430).
constexpr f32 kSin1Deg = 0.0174481f, kCos1Deg = 0.9998478f, kSin20 = 0.3419401f, kCos20 = 0.9397218f;
constexpr f32 kSinPart = -0.1527024f, kCosPart = 0.9882722f;
constexpr f32 kSinRate1 = 0.0050813f, kCosRate1 = 0.9999871f;
constexpr f32 kSin1 = 0.8414514f, kCos1 = 0.5403328f;
constexpr f32 kHalf = 0.70710677f;

}  // namespace

QT_TEST(Turning, AboutTheVertical) {
  // Pitched so that forward's z is 0.99999 (0x3F7FFF58) to the bit, then one bit more: the dot with
  // a direction of (0, 0, 1) is that z itself, and only a dot above 0.99999 counts as facing.
  const f32 at = FromBits(0x3F7FFF58u), past = FromBits(0x3F7FFF59u);
  const f32 at_s = __builtin_sqrtf(1.0f - at * at), past_s = __builtin_sqrtf(1.0f - past * past);
  const Frame at_threshold{{1, 0, 0, 0}, {0, at, -at_s, 0}, {0, at_s, at, 0}};
  const Frame past_threshold{{1, 0, 0, 0}, {0, past, -past_s, 0}, {0, past_s, past, 0}};
  const Frame pitched{{1, 0, 0, 0}, {0, 0.8f, 0.6f, 0}, {0, -0.6f, 0.8f, 0}};
  const Frame behind{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};  // forward -z
  struct Case {
    const char* label;
    Start start;
    Frame frame;
    Vector4 point;
    f32 fraction, bank_rate, bank_limit;
    f32 turn;  // the answer
    bool moved;
    Vector4 forward, up;  // afterwards
  };
  const Case cases[] = {
      {"straight above: no direction", Start::kUnturned, {}, {1, 9, 3, 1}, 1, 0, 90, 0, false, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"already facing it", Start::kUnturned, {}, {1, 2, 9, 1}, 1, 5, 90, 0, false, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"a quarter turn in one call", Start::kUnturned, {}, {9, 2, 3, 1}, 1, 0, 90, 1, true, {1, 0, 0, 0}, {0, 1, 0, 0}},
      {"a fraction above 1 acts as 1", Start::kUnturned, {}, {9, 7, 3, 1}, 3, 0, 90, 1, true, {1, 0, 0, 0}, {0, 1, 0, 0}},
      {"1.5 acts as 1", Start::kUnturned, {}, {9, 2, 3, 1}, 1.5f, 0, 90, 1, true, {1, 0, 0, 0}, {0, 1, 0, 0}},
      // The direction interpolation by 0.5 between +z and +x.
      {"half way round", Start::kUnturned, {}, {9, 2, 3, 1}, 0.5f, 0, 90, 1 - kHalf, true, {kHalf, 0, kHalf, 0}, {0, 1, 0, 0}},
      // Banked about the new forward (+x) by the turn measure times the rate, within the limit.
      {"banking held at the limit", Start::kUnturned, {}, {9, 2, 3, 1}, 1, 30, 20, 1, true, {1, 0, 0, 0}, {0, kCos20, kSin20, 0}},
      {"banking by the rate, 1 degree", Start::kUnturned, {}, {9, 2, 3, 1}, 1, 1, 90, 1, true, {1, 0, 0, 0}, {0, kCos1Deg, kSin1Deg, 0}},
      // Half way the new forward still lies to the right of the direction: the bank's sign is -1,
      // 30 x (1 - cos 45) degrees the other way.
      {"part way: the bank leans the other way", Start::kUnturned, {}, {9, 2, 3, 1}, 0.5f, 30, 90, 1 - kHalf, true, {kHalf, 0, kHalf, 0}, {-kHalf * kSinPart, kCosPart, kHalf * kSinPart, 0}},
      // A rate of 1 reads the side too: 1 - cos 45 degrees the other way, -53 units.
      {"part way at a rate of 1", Start::kUnturned, {}, {9, 2, 3, 1}, 0.5f, 1, 90, 1 - kHalf, true, {kHalf, 0, kHalf, 0}, {kHalf * kSinRate1, kCosRate1, -kHalf * kSinRate1, 0}},
      // A half turn onto a point straight behind: the new forward and the direction are both +z with
      // x 0, so the y of their cross product is 0, not above it; the sign stays 1 and the bank of
      // 2 x 30 degrees, held to 20, leans up toward -x.
      {"a half turn: a cross product of 0 banks with sign 1", Start::kSet, behind, {1, 2, 9, 1}, 1, 30, 20, 2, true, {0, 0, 1, 0}, {-kSin20, kCos20, 0, 0}},
      {"a dot of 0.99999 still turns", Start::kSet, at_threshold, {1, 2, 7, 1}, 1, 0, 90, 1 - at, true, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"a dot one bit above: nothing", Start::kSet, past_threshold, {1, 2, 7, 1}, 1, 0, 90, 0, false, {0, past_s, past, 0}, {0, past, -past_s, 0}},
      // Forward's y dropped, not renormalised: (0, 0, 0.8) half way to +x, then normalised.
      {"a pitched start turns from its level forward", Start::kSet, pitched, {9, 2, 3, 1}, 0.5f, 0, 90, 0.5002440f, true, {0.7808688f, 0, 0.6246950f, 0}, {0, 1, 0, 0}},
      {"a turned quaternion, its matrix stale", Start::kYawed, {}, {1, 2, 9, 1}, 1, 0, 90, 1, true, {0, 0, 1, 0}, {0, 1, 0, 0}},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Placed(k.start, k.frame.x, k.frame.y, k.frame.z);
    const f32 h = TurnTowardsPoint(c, &k.point, k.fraction, k.bank_rate, k.bank_limit);
    if (!Near(h, k.turn)) QT_FAIL(k.label);
    if (Moved(c) != k.moved) QT_FAIL(k.label);
    if (!Near(Row(c, 2), k.forward) || !Near(Row(c, 1), k.up)) QT_FAIL(k.label);
  }
  // A bank held to 0.0066 degrees is 1.2 units, one whole unit: the up leans by sin(2 pi / 65536),
  // 9.5874e-5, toward +z (below the table's tolerance, so checked apart).
  InstanceContext* c = Placed(Start::kUnturned);
  const Vector4 right{9, 2, 3, 1};
  TurnTowardsPoint(c, &right, 1, 30, 0.0066f);
  const f32 lean = Row(c, 1).z;
  QT_EXPECT_TRUE(lean > 9.5e-5f && lean < 9.65e-5f);
}

QT_TEST(Turning, TowardAPointWithPitch) {
  const Frame rolled = RolledPitch(-0.6f, 0.8f), rolled_level = RolledPitch(0.0f, 1.0f);
  struct Case {
    const char* label;
    Start start;
    Frame frame;
    Vector4 point;
    u32 world_up;
    f32 fraction, lean;
    f32 turn;             // the answer, 1 - cos of the turn
    Vector4 forward, up;  // afterwards
  };
  const Case cases[] = {
      {"fraction 1 with world up", Start::kUnturned, {}, {1, 5, 7, 1}, 1, 1, 0, 0.2f, {0, 0.6f, 0.8f, 0}, {0, 0.8f, -0.6f, 0}},
      {"above 1 acts as 1", Start::kUnturned, {}, {1, 5, 7, 1}, 1, 4, 0, 0.2f, {0, 0.6f, 0.8f, 0}, {0, 0.8f, -0.6f, 0}},
      {"1.5 acts as 1", Start::kUnturned, {}, {1, 5, 7, 1}, 1, 1.5f, 0, 0.2f, {0, 0.6f, 0.8f, 0}, {0, 0.8f, -0.6f, 0}},
      // Half the angle whose cosine is 0.8.
      {"half way", Start::kUnturned, {}, {1, 5, 7, 1}, 1, 0.5f, 0, 0.0513167f, {0, 0.3162278f, 0.9486833f, 0}, {0, 0.9486833f, -0.3162278f, 0}},
      {"a point to the side", Start::kUnturned, {}, {4, 2, 7, 1}, 1, 1, 0, 0.2f, {0.6f, 0, 0.8f, 0}, {0, 1, 0, 0}},
      // From forward (0, -0.6, 0.8) with up +x: the flag clear keeps that up, set takes world up.
      {"its own up kept", Start::kSet, rolled, {1, 5, 7, 1}, 0, 1, 0, 0.72f, {0, 0.6f, 0.8f, 0}, {1, 0, 0, 0}},
      {"world up from a rolled start", Start::kSet, rolled, {1, 5, 7, 1}, 1, 1, 0, 0.72f, {0, 0.6f, 0.8f, 0}, {0, 0.8f, -0.6f, 0}},
      // Up leans to the normalised 0.9 x forward + 1.25 x (1, 0, 0) + (0, 1.5, 0), which is
      // perpendicular to forward here; the flag is not read.
      {"leaning toward the target", Start::kSet, rolled, {1, -1, 7, 1}, 1, 1, 0.9f, 0, {0, -0.6f, 0.8f, 0}, {0.7213873f, 0.5540255f, 0.4155191f, 0}},
      {"a turned quaternion, its matrix stale", Start::kYawed, {}, {1, 5, 7, 1}, 1, 1, 0, 1, {0, 0.6f, 0.8f, 0}, {0, 0.8f, -0.6f, 0}},
      // The matrix is rolled about forward; the quaternion, stale, is already the wanted one.
      {"the quaternion taken from a newer matrix first", Start::kSet, rolled_level, {1, 2, 7, 1}, 1, 1, 0, 0, {0, 0, 1, 0}, {0, 1, 0, 0}},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Placed(k.start, k.frame.x, k.frame.y, k.frame.z);
    const f32 h = OrientTowardsPoint(c, &k.point, k.world_up, k.fraction, k.lean);
    if (!Near(h, k.turn)) QT_FAIL(k.label);
    if (!Near(Row(c, 2), k.forward) || !Near(Row(c, 1), k.up)) QT_FAIL(k.label);
    if (!Moved(c)) QT_FAIL(k.label);
  }
}

// The title's homing step: the turn fraction as given, the blend (at most 1) as the lean, world up
// when the blend is 0. Each start is pitched with up +x so that the leaned up is perpendicular to
// forward; the point lies along forward.
QT_TEST(Turning, TheHomingStep) {
  const Frame steep = RolledPitch(-2.0f / 3.0f, 0.7453560f), shallow = RolledPitch(-1.0f / 3.0f, 0.9428090f);
  struct Case {
    const char* label;
    Frame frame;
    Vector4 point;
    f32 blend;
    Vector4 up;  // afterwards
  };
  const Case cases[] = {
      {"blend 0: world up", RolledPitch(-0.6f, 0.8f), {1, 5, 7, 1}, 0, {0, 0.8f, -0.6f, 0}},
      {"blend 2 leans as 1", steep, {1, 0, 5.236068f, 1}, 2, {0.7453560f, 0.4969040f, 0.4444444f, 0}},
      {"blend 1.5 leans as 1", steep, {1, 0, 5.236068f, 1}, 1.5f, {0.7453560f, 0.4969040f, 0.4444444f, 0}},
      {"blend 0.5", shallow, {1, 1, 5.828427f, 1}, 0.5f, {0.6622662f, 0.7064173f, 0.2497562f, 0}},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Placed(Start::kSet, k.frame.x, k.frame.y, k.frame.z);
    SteerToward(c, &k.point, 1.0f, k.blend);
    const Vector4 to{k.point.x - 1, k.point.y - 2, k.point.z - 3, 0};
    const f32 n = __builtin_sqrtf(to.x * to.x + to.y * to.y + to.z * to.z);
    if (!Near(Row(c, 2), Vector4{to.x / n, to.y / n, to.z / n, 0}) || !Near(Row(c, 1), k.up)) QT_FAIL(k.label);
    if (!Moved(c)) QT_FAIL(k.label);
  }
}

QT_TEST(Turning, AlongTheTravel) {
  // One radian is |travel| 0.5 x radius 2. Mode 1 rolls about forward, negated when the travel lies
  // to forward's right (+x of an unturned node): by -1, up leans to (sin 1, cos 1, 0). Mode 2 turns
  // about (t.z, 0, -t.x) of the travel's unit direction.
  const Frame slanted{{0.8f, 0, -0.6f, 0}, {0, 1, 0, 0}, {0.6f, 0, 0.8f, 0}};
  struct Case {
    const char* label;
    u32 mode;
    Start start;
    Vector4 travel;
    f32 radius;
    bool moved;
    Vector4 forward, up;  // afterwards
    Frame frame{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};  // for kSet: forward +x
  };
  const Case cases[] = {
      {"mode 1: below a unit of angle", 1, Start::kUnturned, {5e-5f, 0, 0, 1}, 1, false, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"mode 1: rolls", 1, Start::kUnturned, {0.01f, 0, 0, 1}, 1, true, {0, 0, 1, 0}, {0.0099707f, 0.99995f, 0, 0}},
      {"mode 1: travel to the right rolls by minus the angle", 1, Start::kUnturned, {0.5f, 0, 0, 1}, 2, true, {0, 0, 1, 0}, {kSin1, kCos1, 0, 0}},
      {"mode 1: travel to the left", 1, Start::kUnturned, {-0.5f, 0, 0, 1}, 2, true, {0, 0, 1, 0}, {-kSin1, kCos1, 0, 0}},
      {"mode 1: straight ahead counts as the left", 1, Start::kUnturned, {0, 0, 0.5f, 1}, 2, true, {0, 0, 1, 0}, {-kSin1, kCos1, 0, 0}},
      // Forward +x: the travel (0.8, 0, 0.6) lies to its left, up leans by +1 toward +z.
      {"mode 1: about a turned forward, its matrix stale", 1, Start::kYawed, {0.4f, 0, 0.3f, 1}, 2, true, {1, 0, 0, 0}, {0, kCos1, kSin1, 0}},
      {"mode 1: about the forward of a newer matrix", 1, Start::kSet, {0.4f, 0, 0.3f, 1}, 2, true, {1, 0, 0, 0}, {0, kCos1, kSin1, 0}},
      // Forward (0.6, 0, 0.8): the travel's x and z are both divided by its length (5, 2) before
      // the side is read; (1.4, 0, 4.8) lies to forward's left, (1.6, 0, 1.2) to its right.
      {"mode 1: a long travel to the left of a slanted forward", 1, Start::kSet, {1.4f, 0, 4.8f, 1}, 0.2f, true, {0.6f, 0, 0.8f, 0}, {-0.8f * kSin1, kCos1, 0.6f * kSin1, 0}, slanted},
      {"mode 1: a long travel to the right of a slanted forward", 1, Start::kSet, {1.6f, 0, 1.2f, 1}, 0.5f, true, {0.6f, 0, 0.8f, 0}, {0.8f * kSin1, kCos1, -0.6f * kSin1, 0}, slanted},
      {"mode 2: travel of 0.001 is ignored", 2, Start::kUnturned, {0.001f, 0, 0, 1}, 1, false, {0, 0, 1, 0}, {0, 1, 0, 0}},
      // The travel's length (under rounding toward zero) 0x3A83126F, 0.001 to the bit, then 0x3A831270.
      {"mode 2: a length of 0.001 to the bit is ignored", 2, Start::kUnturned, {FromBits(0x3A831270u), 0, 0, 1}, 1, false, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"mode 2: one bit longer turns", 2, Start::kUnturned, {FromBits(0x3A831271u), 0, 0, 1}, 1, true, {0, 0, 1, 0}, {0.0009587f, 1, 0, 0}},
      {"mode 2: turns about the cross axis", 2, Start::kUnturned, {0.002f, 0, 0, 1}, 1, true, {0, 0, 1, 0}, {0.0019175f, 1, 0, 0}},
      // The axis (0, 0, -0.6) is made unit before the turn: a full radian about -z.
      {"mode 2: a rising travel turns about the level axis across it", 2, Start::kUnturned, {0.3f, 0.4f, 0, 1}, 2, true, {0, 0, 1, 0}, {kSin1, kCos1, 0, 0}},
  };
  for (const Case& k : cases) {
    Agent* agent = qt::NewTestAgent();
    InstanceContext* c = Placed(k.start, k.frame.x, k.frame.y, k.frame.z, agent);
    if (k.mode == 1) FUN_0022ea88_n32(agent, &k.travel, k.radius);
    else FUN_0022e8c8_n32(agent, &k.travel, k.radius);
    if (Moved(c) != k.moved) QT_FAIL(k.label);
    if (!Near(Row(c, 2), k.forward) || !Near(Row(c, 1), k.up)) QT_FAIL(k.label);
  }
}

// A step of a quarter turn snaps 50 degrees about Y to 90 and 40 degrees to 0.
QT_TEST(Turning, SnapsAndAxisTurns) {
  struct Case {
    s32 degrees;
    f32 expected_x;  // forward x afterwards
  } cases[] = {{50, 1.0f}, {40, 0.0f}};
  for (const Case& k : cases) {
    InstanceContext* c = Standing();
    s32 angle = static_cast<s32>(static_cast<f32>(k.degrees) * (65536.0f / 360.0f));
    Vector4 q;
    RotationFromYaw(&q, &angle);
    c->place->TurnTo(&q);
    SnapInstanceRotation(1.5707964f, c, 1);
    QT_EXPECT_NEAR(Row(c, 2).x, k.expected_x, 1e-3f);
    QT_EXPECT_TRUE(Moved(c));
  }
  InstanceContext* c = Standing();
  const u64 flags = c->place->flags;
  const s32 none[3] = {0, 0, 0};
  QT_EXPECT_EQ(TurnAboutAxes(c->place, none), 0);
  QT_EXPECT_EQ(c->place->flags, flags);
  const s32 about_y[3] = {0, 16384, 0};
  QT_EXPECT_EQ(TurnAboutAxes(c->place, about_y), 1);
  QT_EXPECT_NEAR(gm::Abs(Row(c, 2).x), 1.0f, 1e-4f);
}

// The snap of one Euler angle (x, y or z) to n steps, n = (step / 2 + angle) / step truncated
// toward zero, so that below the half step a negative angle rounds up; the other two angles kept,
// the quaternion rebuilt from the three (over a newer matrix rotation too) and the instance put on
// the moved list even when nothing changed; an axis above 2 does nothing. The X, Y and Z entries
// name their axes.
QT_TEST(Turning, SnapsOneEulerAngle) {
  enum Entry { kAxis, kX, kY, kZ };
  struct Case {
    const char* label;
    Entry entry;
    u32 axis;
    s32 start[3];   // the Euler angles, 16-bit units
    s32 snapped;    // the chosen angle afterwards
    bool in_matrix = false;  // the place's matrix holds the rotation, its quaternion stale
  };
  // Steps of 0.1 radian: 3000 units are 0.2876 rad (3 steps), 1200 0.1150 (1), -2500 -0.2397
  // (-1.9 from the half step: -1), -626 -0.06 (-0.1: 0).
  const Case cases[] = {
      {"x", kAxis, 0, {3000, 1200, -2500}, 3129},
      {"y", kAxis, 1, {3000, 1200, -2500}, 1043},
      {"z: a negative angle rounds toward zero", kAxis, 2, {3000, 1200, -2500}, -1043},
      {"z of -0.6 steps: 0", kAxis, 2, {0, 1200, -626}, 0},
      {"already on a step: moved all the same", kAxis, 1, {0, 1043, 0}, 1043},
      {"over a newer matrix rotation", kAxis, 0, {3000, 1200, -2500}, 3129, true},
      {"the X entry", kX, 0, {3000, 1200, -2500}, 3129},
      {"the Y entry", kY, 1, {3000, 1200, -2500}, 1043},
      {"the Z entry", kZ, 2, {3000, 1200, -2500}, -1043},
      {"axis 3: nothing", kAxis, 3, {3000, 1200, -2500}, 0},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Standing();
    Vector4 q;
    GetRotationXYZ(&q, &k.start[0], &k.start[1], &k.start[2]);
    c->place->TurnTo(&q);
    if (k.in_matrix) {
      RotateAndTranslate(c->place);
      c->place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
      c->place->flags |= kPlaceMatrixNewer;
    }
    c->flags &= ~kContextOnMovedList;
    s32 e[3];
    FUN_0018ded0(&q, &e[0], &e[1], &e[2]);
    if (k.entry == kAxis) SnapInstanceRotation(0.1f, c, k.axis);
    if (k.entry == kX) SnapInstanceRotationX(c, 0.1f);
    if (k.entry == kY) SnapInstanceRotationY(c, 0.1f);
    if (k.entry == kZ) SnapInstanceRotationZ(c, 0.1f);
    if (k.axis > 2) {
      if (Moved(c) || c->place->rotation.x != q.x || c->place->rotation.w != q.w) QT_FAIL(k.label);
      continue;
    }
    e[k.axis] = k.snapped;
    Vector4 expected;
    GetRotationXYZ(&expected, &e[0], &e[1], &e[2]);
    const Vector4& r = c->place->rotation;
    if (!Near(r, expected) || !Near(r.w, expected.w) || !Moved(c)) QT_FAIL(k.label);
    // The new quaternion is marked newer: the matrix is rebuilt from it.
    Matrix4x4 m{};
    Rotate_(&m, &expected);
    RotateAndTranslate(c->place);
    for (u32 i = 0; i < 11; ++i) {
      if (!Near(c->place->matrix.m[i], m.m[i])) QT_FAIL(k.label);
    }
  }
}

QT_TEST(Turning, TowardAPointByRates) {
  const Frame yaw{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
  struct Case {
    const char* label;
    Start start;
    Vector4 point;
    f32 a, b;
    f32 turn;         // the answer
    Vector4 forward;  // afterwards
    bool moved;
  };
  const f32 h = kHalf;
  const Case cases[] = {
      {"rates above 1 snap onto the target", Start::kUnturned, {11, 2, 3, 1}, 2.0f, 3.0f, 1.0f, {1, 0, 0, 0}, true},
      {"a of 1.5 acts as 1", Start::kUnturned, {11, 2, 3, 1}, 1.5f, 0.0f, 1.0f, {1, 0, 0, 0}, true},
      {"half the way across", Start::kUnturned, {11, 2, 3, 1}, 0.5f, 0.0f, 1.0f - h, {h, 0, h, 0}, true},
      {"the vertical by b alone", Start::kUnturned, {1, 12, 13, 1}, 0.0f, 1.0f, 1.0f - 0.81649655f,
       {0, 0.57735026f, 0.81649655f, 0}, true},
      {"b above 1 acts as 1", Start::kUnturned, {1, 12, 13, 1}, 0.0f, 1.5f, 1.0f - 0.81649655f,
       {0, 0.57735026f, 0.81649655f, 0}, true},
      // Forward's y moves half way to the direction's 0.7071: (0, 0.3536, 1), normalised.
      {"the vertical part way", Start::kUnturned, {1, 12, 13, 1}, 0.0f, 0.5f, 0.0571910f, {0, 0.3333333f, 0.9428090f, 0}, true},
      {"straight above: nothing", Start::kUnturned, {1, 12, 3, 1}, 1.0f, 1.0f, 0.0f, {0, 0, 1, 0}, false},
      {"already facing: nothing stored", Start::kUnturned, {1, 2, 10, 1}, 1.0f, 1.0f, 0.0f, {0, 0, 1, 0}, false},
      {"a turned quaternion, its matrix stale", Start::kYawed, {1, 2, 7, 1}, 1.0f, 1.0f, 1.0f, {0, 0, 1, 0}, true},
      {"from a newer matrix", Start::kSet, {1, 2, 7, 1}, 1.0f, 1.0f, 1.0f, {0, 0, 1, 0}, true},
  };
  for (const Case& c : cases) {
    InstanceContext* x = Placed(c.start, yaw.x, yaw.y, yaw.z);
    const f32 turn = FUN_0022d0e0_n32(x, &c.point, c.a, c.b);
    if (!Near(turn, c.turn) || Moved(x) != c.moved || !Near(Row(x, 2), c.forward)) QT_FAIL(c.label);
    if (FUN_0019ab68(x->place)->position.z != 3.0f) QT_FAIL(c.label);  // it never moves
  }
}
