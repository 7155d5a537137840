// The title's cutscene camera commands on the kit controller's game camera rig: the subjects and
// paths 595 names from the agent's designators and key path, and the shots 591 composes.
#include "game/camera/game_camera_rig.h"
#include "game/camera/paths.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/title/commands/cutscene_camera_commands.h"
#include "game/world/collision_information.h"
#include "tests/game/camera/camera_test.h"

namespace {

using qt::FloatToken;
using qt::Keyword;

constexpr s32 kView45 = 8192;  // tan 1
constexpr f32 kTolerance = 2e-3f;

// Shot word fields.
constexpr u32 Shot(u32 size, u32 pair, u32 subject, u32 aim, u32 fixed) {
  return fixed | size << 3 | pair << 6 | subject << 9 | aim << 12;
}
constexpr u32 kFixed = 3;         // aim choice: the fixed turn
constexpr u32 kNoFixedTurn = 4;   // fixed-turn index 4: 0 degrees

struct Scene {
  qt::TitleScene title;
  GameCameraRig* camera;
  InstanceContext* subject;
};

// The subject stands at `at` facing +z, 4 high with the size value 2; the camera's field of view is
// 45 degrees and the subject is A, as 595 leaves the rig.
Scene NewScene(const Vector4& at = Vector4{0.0f, 0.0f, 0.0f, 1.0f}) {
  Scene s{qt::NewTitleScene(0), nullptr, qt::NewKitCharacter(1).instance};
  qr::guest::TicksToTime() = 9000.0f;
  s.camera = GameCameraRig::Construct(reinterpret_cast<GameCameraRig*>(s.title.controller + 544));
  GameCameraRigResetScript(s.camera);
  s.camera->positioner.base.field_of_view = kView45;
  s.subject->place->MoveTo(&at);
  RotateAndTranslate(s.subject->place);
  BoundingBox* box = LocalBox(&s.subject->collision);
  box->min = Vector4{-1.0f, 0.0f, -1.0f, 2.0f};
  box->max = Vector4{1.0f, 4.0f, 1.0f, 1.0f};
  s.camera->first_object = s.subject;
  return s;
}

ScriptCommand* Move(u32 word, f32 turn = 0.0f, f32 tilt = 0.0f, f32 extra = 0.0f) {
  ScriptCommand* c = qt::NewCommand(591);
  Payload<u32>(c, 12) = word;
  Payload<f32>(c, 36) = turn;
  Payload<f32>(c, 16) = tilt;
  Payload<f32>(c, 20) = extra;
  return c;
}
void Run(Scene& s, ScriptCommand* command) { qt::RunCommand(command, &s.title.agent->prototype.base); }

bool Near(f32 a, f32 b) { return gm::Abs(a - b) <= kTolerance * (1.0f + gm::Abs(b)); }
bool Near(const Vector4& a, const Vector4& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
Vector4 Position(Scene& s) { return s.camera->positioner.end; }
Vector4 Aim(Scene& s) { return s.camera->target.end; }
Vector4 Look(Scene& s) {
  const Vector4 p = Position(s), a = Aim(s);
  return Vector4{a.x - p.x, a.y - p.y, a.z - p.z, 0.0f};
}

// A straight path of seven points along x.
LayoutPath* LinePath(f32 y) {
  static const f32 kXs[] = {0, 1, 2, 3, 4, 5, 6};
  static const f32 kLengths[] = {1, 1, 1, 1};
  static const f32 kSteps[] = {0.125f, 0.125f, 0.125f, 0.125f};
  const f32 ys[] = {y, y, y, y, y, y, y};
  auto* path = InitLayoutPath(static_cast<LayoutPath*>(qt::ZeroedRecord(sizeof(LayoutPath))));
  return camera_test::FillPath(path, 7, kXs, ys, kLengths, kSteps);
}

}  // namespace

// Shot sizes 0 and 1 frame by the height alone, 6 and 7 by the size value alone: the camera stands
// the framing distance behind the subject, raised by the framed height, and aims at that height.
QT_TEST(TitleCutsceneCamera, ShotSizes) {
  struct Case {
    u32 size;
    f32 distance, height;
  } cases[] = {{0, 1.0f / 1.05f, 3.0f}, {1, 1.0f / 0.675f, 3.0f}, {6, 2.0f / 0.2625f, 2.0f}, {7, 2.0f / 0.15f, 2.0f}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    Run(s, Move(Shot(c.size, 0, 0, kFixed, kNoFixedTurn)));
    if (!Near(Position(s), Vector4{0.0f, c.height, -c.distance, 1.0f})) QT_FAIL("position");
    if (!Near(Aim(s), Vector4{0.0f, c.height, 0.0f, 1.0f})) QT_FAIL("aim");
    QT_EXPECT_EQ(Aim(s).w, 1.0f);
  }
}

// Divisor pairs 1-3 take the side angle and the secant from the field of view: the look turns by
// the side angle and the distance grows by the secant; pair 0 and pairs 4-7 have no side offset,
// 4-7 no framing term either (the extra distance alone).
QT_TEST(TitleCutsceneCamera, SidePairs) {
  const f32 framed = 1.0f / 1.05f;
  struct Case {
    u32 pair;
    f32 side_sine;  // of 7.5, 15 and 22.5 degrees
    f32 distance;
  } cases[] = {{0, 0.0f, 0.5f + framed},
               {1, 0.13052619f, 0.5f + framed / 0.9914449f},
               {2, 0.25881905f, 0.5f + framed / 0.9659258f},
               {3, 0.38268343f, 0.5f + framed / 0.9238795f},
               {4, 0.0f, 0.5f},
               {7, 0.0f, 0.5f}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    Run(s, Move(Shot(0, c.pair, 0, kFixed, kNoFixedTurn), 0.0f, 0.0f, 0.5f));
    const Vector4 look = Look(s);
    const f32 length = gm::Sqrt(look.x * look.x + look.z * look.z);
    if (!Near(length, c.distance) || !Near(-Position(s).z, c.distance)) QT_FAIL("distance");
    const f32 side = gm::Abs(look.x) / length;
    if (!Near(side, c.side_sine)) QT_FAIL("side angle");
  }
}

// The mirror negates the side angle and the turn, not the tilt: the shot is the mirror image
// across the subject's upright plane.
QT_TEST(TitleCutsceneCamera, MirrorKeepsTilt) {
  Scene plain = NewScene();
  Run(plain, Move(Shot(2, 3, 0, kFixed, kNoFixedTurn), 30.0f, 20.0f));
  Scene mirrored = NewScene();
  mirrored.camera->aim_flags |= aim_flag::kMirror;
  Run(mirrored, Move(Shot(2, 3, 0, kFixed, kNoFixedTurn), 30.0f, 20.0f));
  const Vector4 p = Position(plain), m = Position(mirrored);
  QT_EXPECT_GT(gm::Abs(p.x), 0.1f);
  QT_EXPECT_TRUE(Near(m, Vector4{-p.x, p.y, p.z, 1.0f}));
  const Vector4 lp = Look(plain), lm = Look(mirrored);
  QT_EXPECT_GT(gm::Abs(lp.x), 0.1f);
  QT_EXPECT_TRUE(Near(lm, Vector4{-lp.x, lp.y, lp.z, 0.0f}));
}

// Aim choice 3 turns by the fixed turn of bits 0-2 plus the script's; index 4 adds nothing.
QT_TEST(TitleCutsceneCamera, FixedTurns) {
  const f32 d = 1.0f / 1.05f;
  Scene behind = NewScene();
  Run(behind, Move(Shot(0, 0, 0, kFixed, 2)));  // -180 degrees
  QT_EXPECT_TRUE(Near(Position(behind), Vector4{0.0f, 3.0f, d, 1.0f}));
  Scene same = NewScene();
  Run(same, Move(Shot(0, 0, 0, kFixed, kNoFixedTurn), -180.0f));
  QT_EXPECT_TRUE(Near(Position(same), Position(behind)));
  Scene side = NewScene();
  Run(side, Move(Shot(0, 0, 0, kFixed, 3)));  // -90 degrees
  QT_EXPECT_TRUE(Near(gm::Abs(Position(side).x), d));
  QT_EXPECT_TRUE(Near(Position(side).z, 0.0f));
}

// Subject and aim choice 0 leave no aim distance: the arcsine's argument is not a number, its
// answer nothing, and the turn is minus the script's turn.
QT_TEST(TitleCutsceneCamera, ZeroAimDistanceTurnsBack) {
  Scene free = NewScene();
  Run(free, Move(Shot(0, 0, 0, 0, 0), 70.0f));
  Scene fixed = NewScene();
  Run(fixed, Move(Shot(0, 0, 0, kFixed, kNoFixedTurn), -70.0f));
  QT_EXPECT_GT(gm::Abs(Position(fixed).x), 0.1f);
  QT_EXPECT_TRUE(Near(Position(free), Position(fixed)));
  QT_EXPECT_TRUE(Near(Aim(free), Aim(fixed)));
}

// MoveAim: subject A, subject B, half their difference with w 1 (not the midpoint); 3-7 leave the
// point. A subject without an instance is its stored point.
QT_TEST(TitleCutsceneCamera, MoveAimChoices) {
  Scene s = NewScene(Vector4{2.0f, 0.0f, 0.0f, 1.0f});
  s.camera->second_point = Vector4{6.0f, 4.0f, 0.0f, 0.5f};
  struct Case {
    u32 choice;
    Vector4 expected;
  } cases[] = {{0, {2.0f, 0.0f, 0.0f, 1.0f}}, {1, {6.0f, 4.0f, 0.0f, 0.5f}}, {2, {2.0f, 2.0f, 0.0f, 1.0f}},
               {3, {9.0f, 9.0f, 9.0f, 9.0f}}, {7, {9.0f, 9.0f, 9.0f, 9.0f}}};
  for (const Case& c : cases) {
    Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
    MoveAim(Move(Shot(0, 0, c.choice, 0, 0)), s.camera, &out);
    if (!Near(out, c.expected) || out.w != c.expected.w) QT_FAIL("choice");
  }
}

// Without token 583 the move keeps the current field of view; with it the given one.
QT_TEST(TitleCutsceneCamera, FieldOfView) {
  Scene s = NewScene();
  s.camera->positioner.base.field_of_view = 9000;
  ScriptCommand* kept = Move(Shot(0, 0, 0, kFixed, kNoFixedTurn));
  Run(s, kept);
  QT_EXPECT_EQ(s.camera->positioner.end_view, 9000);
  QT_EXPECT_EQ(Payload<s32>(kept, 56), 9000);
  const ScriptToken view[] = {FloatToken(583, 60.0f)};
  ScriptCommand* given = qt::NewCommand(591, view);
  Payload<u32>(given, 12) |= Shot(0, 0, 0, kFixed, kNoFixedTurn);
  Run(s, given);
  QT_EXPECT_EQ(s.camera->positioner.end_view, 10922);
}

// The moves stop first (the positioner takes its end view at once, both curves end), then take the
// command's times in ticks, the half-second ramp, the switches and the blend style (2-7 set no
// curve).
QT_TEST(TitleCutsceneCamera, ScriptedMoveStart) {
  struct Case {
    u32 style;
    u32 target_curve, positioner_curve;
  } cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    ScriptedCameraPositioner& p = s.camera->positioner;
    ScriptedCameraTarget& t = s.camera->target;
    p.start_time = 77;
    p.end_view = 5000;
    p.move_flags = 3u << 2 | 1u << 8;
    t.move_flags = 5u << 1;
    ScriptCommand* move = Move(Shot(0, 0, 0, kFixed, kNoFixedTurn) | 1u << 15 | 2u << 16 | c.style << 18);
    Payload<f32>(move, 24) = 2.0f;
    Payload<f32>(move, 28) = 0.5f;
    Payload<f32>(move, 44) = 0.25f;
    StartScriptedMoves(move, &t, &p, 2.0f, 0.5f);
    if (p.start_time != 0 || p.base.field_of_view != 5000) QT_FAIL("not stopped");
    if (t.duration != 18000 || p.duration != 4500 || p.ramp_ticks != 4500) QT_FAIL("ticks");
    if (p.command_value != 0.25f) QT_FAIL("value");
    const u32 expected_positioner = c.positioner_curve << 2 | 2u | scripted_flag::kKeepDistance | 1u << 8;
    if (p.move_flags != expected_positioner) QT_FAIL("positioner flags");
    if (((t.move_flags >> 1) & 7u) != c.target_curve) QT_FAIL("target curve");
  }
}

// Path mode: one path for both puts the aim one direction ahead of the position; two paths place
// each end on its own; one path with the chosen subject for the other end.
QT_TEST(TitleCutsceneCamera, PathShots) {
  LayoutPath* low = LinePath(0.0f);
  LayoutPath* high = LinePath(5.0f);
  Vector4 on_low, on_high;
  PathPointAt(low, &on_low, 0.5f);
  PathPointAt(high, &on_high, 0.25f);
  const Vector4 subject{1.0f, 2.0f, 3.0f, 1.0f};
  struct Case {
    const char* label;
    LayoutPath *aim_path, *position_path;
    Vector4 aim, position;
  } cases[] = {
      {"same", low, low, {on_low.x + 1.0f, on_low.y, on_low.z, 1.0f}, on_low},
      {"both", low, high, on_low, on_high},
      {"aim path", low, nullptr, on_low, subject},
      {"position path", nullptr, high, subject, on_high},
  };
  for (const Case& c : cases) {
    Scene s = NewScene(subject);
    s.camera->first_path = c.aim_path;
    s.camera->second_path = c.position_path;
    ScriptCommand* move = Move(Shot(0, 0, 0, 0, 0));
    Payload<f32>(move, 48) = 0.5f;
    Payload<f32>(move, 52) = 0.25f;
    Run(s, move);
    if (!Near(Aim(s), c.aim) || !Near(Position(s), c.position)) QT_FAIL(c.label);
    if (s.camera->target.path != c.aim_path || s.camera->positioner.path != c.position_path) QT_FAIL(c.label);
    if (s.camera->positioner.end_view != kView45) QT_FAIL(c.label);
  }
}

// 595 names A by instance and B by point, or paths from the agent's key path; a path index past
// the sub-paths, or an agent without a key path, names none. The options set the mirror and the
// every-frame aim.
QT_TEST(TitleCutsceneCamera, Subjects) {
  Scene s = NewScene();
  GameCameraRig* c = s.camera;
  c->second_object = s.subject;
  c->first_path = LinePath(0.0f);
  const ScriptToken tokens[] = {{263, 4, 0, 116}, {264, 4, 0, 117}, {272, 4, 0, 28}, {273, 4, 0, 122},
                                Keyword(220), {313, 0, 0, 255}, {314, 0, 0, 255}};
  ScriptCommand* targets = qt::NewCommand(595, tokens);
  QT_EXPECT_EQ(Payload<u8>(targets, 12), 248u);
  QT_EXPECT_EQ(Payload<u8>(targets, 13), 247u);
  QT_EXPECT_EQ(Payload<u8>(targets, 14), 251u);
  QT_EXPECT_EQ(Payload<u8>(targets, 15), 246u);
  Payload<u32>(targets, 16) |= 2u;
  InstanceContext* named = qt::NewKitCharacter(2).instance;
  qt::Answer("AgentDesignatedInstance", GuestAddress(named));
  qt::Answer("AgentDesignatedInstance", 0);
  const Vector4 point{4.0f, 5.0f, 6.0f, 1.0f};
  qt::AnswerWith("AgentDesignatedPoint", 1, 2, &point, sizeof point);
  Run(s, targets);
  QT_EXPECT_EQ(c->first_object, named);
  QT_EXPECT_EQ(c->second_object, nullptr);
  QT_EXPECT_TRUE(Near(c->second_point, point));
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 0, 1), 248u);
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedPoint", 0, 1), 246u);
  QT_EXPECT_EQ(c->first_path, nullptr);
  QT_EXPECT_EQ(c->aim_flags & 0x1F8u, aim_flag::kMirror | aim_flag::kAimAlways | aim_flag::kAimOnce |
                                           aim_flag::kSecondFixed | aim_flag::kWorldUp);

  // Nothing designated: both subjects stay cleared.
  Payload<u32>(targets, 16) = 0;
  Run(s, targets);
  QT_EXPECT_EQ(c->first_object, nullptr);
  QT_EXPECT_TRUE(Near(c->second_point, Vector4{0.0f, 0.0f, 0.0f, 1.0f}));
  QT_EXPECT_EQ(c->aim_flags & 0x1F8u, aim_flag::kAimOnce | aim_flag::kWorldUp);

  LayoutPath* path = LinePath(1.0f);
  u32* table = static_cast<u32*>(qt::ZeroedRecord(4));
  *table = GuestAddress(path);
  struct Case {
    bool key_path;
    u8 index;
    LayoutPath* expected;
  } cases[] = {{true, 0, path}, {true, 1, nullptr}, {false, 0, nullptr}};
  for (const Case& k : cases) {
    auto* key_path = static_cast<KeyPath*>(qt::ZeroedRecord(sizeof(KeyPath)));
    key_path->sub_paths = GuestAddress(table);
    key_path->sub_path_total = 1;
    s.title.agent->key_path = k.key_path ? key_path : nullptr;
    Payload<u8>(targets, 20) = k.index;
    Payload<u8>(targets, 21) = k.index;
    Run(s, targets);
    if (c->first_path != k.expected || c->second_path != k.expected) QT_FAIL("path");
  }
}

// 591's tokens: values to their fields, keywords to the shot word's fields and switches.
QT_TEST(TitleCutsceneCamera, MoveTokens) {
  const ScriptToken tokens[] = {FloatToken(118, 1.0f), FloatToken(269, 2.0f), FloatToken(577, 3.0f),
                                FloatToken(578, 4.0f), FloatToken(276, 5.0f), FloatToken(277, 6.0f),
                                FloatToken(582, 7.0f), FloatToken(315, 8.0f), FloatToken(316, 9.0f),
                                Keyword(598), Keyword(606), Keyword(615), Keyword(614), Keyword(617),
                                Keyword(245), Keyword(619), Keyword(620), Keyword(246)};
  ScriptCommand* move = qt::NewCommand(591, tokens);
  const u32 offsets[] = {16, 20, 24, 28, 32, 36, 44, 48, 52};
  for (u32 i = 0; i < 9; ++i) {
    if (Payload<f32>(move, offsets[i]) != static_cast<f32>(i + 1)) QT_FAIL("value");
  }
  QT_EXPECT_EQ(Payload<u32>(move, 12), 3u | 7u << 3 | 3u << 6 | 2u << 9 | 1u << 12 | 1u << 15 | 3u << 16 | 1u << 18);
  const ScriptToken again[] = {Keyword(618), Keyword(599), Keyword(607), Keyword(612), Keyword(616), Keyword(168)};
  CallClassTableAt(move, ScriptCommand::kTableWord, kCommandParseTokensSlot,
                   qt::NewTokenList(again, 6));
  QT_EXPECT_EQ(Payload<u32>(move, 12), 4u | 1u << 15 | 3u << 16);
}
