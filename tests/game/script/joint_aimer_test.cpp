// The joint aim controller: the final boss's weapons command (binding to a real animator of a kit
// skeleton, aiming, returning, targets, tuning and token reading) and the aimer's posing of a
// listened joint, on a kit title agent.
#include "game/animation/joint_aimer.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/agents/steering.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_node.h"
#include "game/platform/platform.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/title/controllers/final_boss_commands.h"
#include "game/title/controllers/node_controller.h"
#include "game/title/controllers/title_controllers.h"

namespace {

using qt::Keyword;

struct AimScene {
  qt::TitleScene scene;
  JointAimController* aim;
  OgiAnimator* animator;
};

// The scene's agent holds a joint aim controller; its instance has a model node whose animator
// poses a two-joint skeleton with joint ids 4 and 7; frames of 1/60 second.
AimScene NewAimScene() {
  AimScene s{qt::NewTitleScene(0x6610u), nullptr, nullptr};
  qt::AnimationStartUpValues();
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  GetContextClock(s.scene.instance)->delta = 150;
  const u8 parents[2] = {255, 0};
  const u8 ids[2] = {4, 7};
  Ogi* ogi = qt::NewSkeleton(2, parents, ids);
  ogi->slot_count = 8;
  s.animator = InitOgiAnimatorService(static_cast<OgiAnimator*>(qt::ZeroedRecord(sizeof(OgiAnimator))),
                                      GuestAddress(ogi), 8, 0);
  auto* model = reinterpret_cast<ModelNode*>(InitOgiNode(qt::ZeroedRecord(kOgiNodeBytes)));
  model->animator = GuestAddress(s.animator);
  qt::AddNodeToContext(s.scene.instance, &model->base);
  s.aim = JointAimController::Construct(static_cast<JointAimController*>(qt::ZeroedRecord(kJointAimControllerBytes)),
                                        GuestAddress(s.scene.agent), 0);
  s.scene.agent->controller_list = GuestAddress(s.aim);
  return s;
}

ScriptCommand* Weapons(u32 op, const ScriptToken* tokens = nullptr, u32 count = 0) {
  ScriptCommand* command = qt::NewCommand(641);
  Payload<u32>(command, 16) = op;
  if (count != 0)
    CallClassTableAt(command, ScriptCommand::kTableWord, kCommandParseTokensSlot,
                     qt::NewTokenList(tokens, count));
  return command;
}
void Run(AimScene& s, ScriptCommand* command) {
  auto* runner = static_cast<BehaviourRunner*>(qt::ZeroedRecord(sizeof(BehaviourRunner)));
  runner->agent = &s.scene.agent->prototype.base;
  Cmd641_FinalBossInitWeapons_Execute(command, nullptr, runner, nullptr);
}
void Bind(AimScene& s, u8 first, u8 second, u8 third) {
  const ScriptToken tokens[] = {qt::Token(307, first), qt::Token(308, second), qt::Token(309, third)};
  Run(s, Weapons(kWeaponsBind, tokens, 3));
}

// The joint node of joint id `id` in the scene's animator, and a joint animator for it.
JointNode* NodeOfId(AimScene& s, u32 index) { return GuestPointer<JointNode>(TableEntry(s.animator->joints, index)); }
JointAnimator AnimatorFor(JointNode* node) {
  JointAnimator ja{};
  ja.joint = node->joint;
  ja.node = GuestAddress(node);
  return ja;
}

// The cosine of half the matrix's rotation angle (|w| of its quaternion).
f32 HalfCos(const Matrix4x4& m) {
  Vector4 q{};
  GetRotationVec_(&q, &m);
  return q.w < 0.0f ? -q.w : q.w;
}

}  // namespace

// Binding stores the joint ids, the owner and the node, marks every weapon for reset and listens
// on the animator's slots of the bound ids; 255 is not listened to. Restart detaches it.
QT_TEST(JointAimer, BindListensOnTheModel) {
  AimScene s = NewAimScene();
  Bind(s, 4, 7, 255);
  QT_EXPECT_EQ(s.aim->aimer.owner, GuestAddress(s.scene.agent));
  QT_EXPECT_EQ(s.aim->aimer.weapons[1].joint_id, 7u);
  QT_EXPECT_EQ(s.aim->aimer.weapons[2].joint_id, kNoAimedJoint);
  for (const AimedWeapon& w : s.aim->aimer.weapons) {
    QT_EXPECT_EQ(w.reset, 1u);
    QT_EXPECT_EQ(w.node, GuestAddress(s.scene.agent));
  }
  const u32 aimer = GuestAddress(&s.aim->aimer);
  QT_EXPECT_FALSE(AddJointController(s.animator, 4, aimer));
  QT_EXPECT_FALSE(AddJointController(s.animator, 7, aimer));
  CallClassTableAt(s.aim, 8, kNodeControllerRestartSlot);
  QT_EXPECT_TRUE(AddJointController(s.animator, 4, aimer));
  QT_EXPECT_TRUE(RemoveJointController(s.animator, 4, aimer));
  QT_EXPECT_FALSE(RemoveJointController(s.animator, 7, aimer));

  // Destroying it takes it off the model too.
  AimScene d = NewAimScene();
  Bind(d, 4, 255, 255);
  CallClassTableAt(d.aim, 8, kNodeControllerDestroySlot, 0u);
  QT_EXPECT_TRUE(AddJointController(d.animator, 4, GuestAddress(&d.aim->aimer)));
}

// Start aiming: reset := free, returning and free cleared; stop aiming: an aiming weapon returns, a
// free one stays free; tune: scale and rate; only the masked weapons change; another kind of
// controller is left alone.
QT_TEST(JointAimer, WeaponStates) {
  AimScene s = NewAimScene();
  AimedWeapon* w = s.aim->aimer.weapons;
  const ScriptToken first[] = {Keyword(291)};
  Run(s, Weapons(kWeaponsStopAiming, first, 1));
  QT_EXPECT_EQ(w[0].returning, 0u);
  QT_EXPECT_EQ(w[0].free, 1u);
  const ScriptToken two[] = {Keyword(291), Keyword(293), Keyword(999)};
  ScriptCommand* start = Weapons(kWeaponsStartAiming, two, 3);
  QT_EXPECT_EQ(Payload<u32>(start, 20), 5u);
  Run(s, start);
  QT_EXPECT_EQ(w[0].free, 0u);
  QT_EXPECT_EQ(w[0].reset, 1u);
  QT_EXPECT_EQ(w[1].free, 1u);
  QT_EXPECT_EQ(w[2].free, 0u);
  Run(s, Weapons(kWeaponsStopAiming, first, 1));
  QT_EXPECT_EQ(w[0].returning, 1u);
  QT_EXPECT_EQ(w[2].returning, 0u);

  const ScriptToken tune[] = {qt::FloatToken(89, 2.0f), qt::FloatToken(214, 0.5f), Keyword(292)};
  ScriptCommand* tuned = Weapons(kWeaponsTune, tune, 3);
  Run(s, tuned);
  QT_EXPECT_BITS(w[1].scale, 0x40000000u);
  QT_EXPECT_BITS(w[1].turn_rate, 0x3F000000u);
  QT_EXPECT_BITS(w[0].turn_rate, 0x3DCCCCCDu);

  s.aim->kind = kMaskControllerKind;
  Run(s, Weapons(kWeaponsStartAiming, first, 1));
  QT_EXPECT_EQ(w[0].returning, 1u);
  Payload<u32>(tuned, 16) = 5;  // no such sub-operation
  s.aim->kind = 0;
  Run(s, tuned);
  QT_EXPECT_BITS(w[1].scale, 0x40000000u);
}

// The designator gives an instance (mode 2), else a point (mode 1); neither keeps both.
QT_TEST(JointAimer, Targets) {
  AimScene s = NewAimScene();
  const ScriptToken designator[] = {qt::Token(199, 6), qt::Token(307, 3)};
  ScriptCommand* target = Weapons(kWeaponsTarget, designator, 2);
  QT_EXPECT_EQ(Payload<u8>(target, 32), 0u);
  const u8 code = Payload<u8>(target, 12);
  s.aim->aimer.aim_mode = 0;
  Run(s, target);
  QT_EXPECT_EQ(s.aim->aimer.aim_mode, 0u);
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 0, 1), code);
  QT_EXPECT_EQ(qt::Calls("AgentDesignatedPoint"), 1u);

  const u32 other = GuestAddress(qt::NewKitCharacter(1).instance);
  qt::SetReturn("AgentDesignatedInstance", other);
  Run(s, target);
  QT_EXPECT_EQ(s.aim->aimer.aim_mode, kAimAtInstance);
  QT_EXPECT_EQ(s.aim->aimer.target_instance, other);
}

// Posing: a joint no weapon names, aim mode 0 and a free weapon leave the joint as animated; an
// aiming weapon at rate 0.1 turns 1/30 of the way in a 1/60 s frame; a returning weapon at its
// animated pose becomes free; joint id 0 takes the rest-pose product; a scale scales the columns.
QT_TEST(JointAimer, Posing) {
  AimScene s = NewAimScene();
  Bind(s, 7, 255, 255);
  JointAimer* aimer = &s.aim->aimer;
  AimedWeapon& w = aimer->weapons[0];
  JointNode* node = NodeOfId(s, 1);
  JointAnimator other = AnimatorFor(NodeOfId(s, 0));
  Matrix4x4 out;
  QT_EXPECT_EQ(JointAimer_PoseJoint(aimer, &other, &out), 0u);
  QT_EXPECT_EQ(other.flags & kJointBuilt, 0u);

  JointAnimator ja = AnimatorFor(node);
  InitIdentityMatrix(&out);
  out.m[0] = 7.0f;
  QT_EXPECT_EQ(JointAimer_PoseJoint(aimer, &ja, &out), 0u);  // aim mode 0
  QT_EXPECT_BITS(out.m[0], 0x3F800000u);
  QT_EXPECT_EQ(ja.flags & kJointBuilt, kJointBuilt);

  aimer->aim_mode = kAimAtPoint;
  aimer->target_point = Vector4{1e6f, 0.0f, 0.0f, 1.0f};  // a quarter turn about y
  ja = AnimatorFor(node);
  QT_EXPECT_EQ(JointAimer_PoseJoint(aimer, &ja, &out), 1u);  // free: as animated
  QT_EXPECT_NEAR(HalfCos(out), 1.0f, 1e-6f);

  w.free = 0;
  w.reset = 1;
  ja = AnimatorFor(node);
  QT_EXPECT_EQ(JointAimer_PoseJoint(aimer, &ja, &out), 1u);
  // t = 0.1 x 20 / 60 of the way from the animated pose (no turn) to facing +x.
  Matrix4x4 facing;
  InitIdentityMatrix(&facing);
  const Vector4 ahead{1.0f, 0.0f, 0.0f, 0.0f};
  FUN_001861d0(&facing, &ahead);
  const Vector4 none{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 goal = UnitRotationOf(&facing);
  Vector4 expected{};
  Platform::Math::SlerpRotations(&none, &goal, 1.0f / 30.0f, &expected);
  const f32 norm = __builtin_sqrtf(expected.y * expected.y + expected.w * expected.w);
  const Vector4 turned = UnitRotationOf(&w.orientation);
  QT_EXPECT_NEAR(turned.y, expected.y / norm, 1e-4f);
  QT_EXPECT_NEAR(turned.w, expected.w / norm, 1e-4f);
  QT_EXPECT_GT(turned.y, 0.01f);
  QT_EXPECT_NEAR(HalfCos(out), HalfCos(w.orientation), 1e-6f);
  QT_EXPECT_EQ(w.capture, 0u);

  w.returning = 1;
  InitIdentityMatrix(&w.orientation);
  ja = AnimatorFor(node);
  JointAimer_PoseJoint(aimer, &ja, &out);
  QT_EXPECT_EQ(w.returning, 0u);
  QT_EXPECT_EQ(w.free, 1u);

  // Joint id 0 with the target straight ahead: the rest-pose product alone, scaled by 2.
  const u8 parents[1] = {255};
  const u8 zero[1] = {0};
  Ogi* single = qt::NewSkeleton(1, parents, zero);
  JointNode* root = GuestPointer<JointNode>(
      InitOgiAnimatorService(static_cast<OgiAnimator*>(qt::ZeroedRecord(sizeof(OgiAnimator))), GuestAddress(single), 1, 0)
          ->root);
  w.joint_id = 0;
  w.free = 0;
  w.returning = 0;
  w.reset = 0;
  w.capture = 0;
  w.scale = 2.0f;
  InitIdentityMatrix(&w.orientation);
  const Vector4 quarter_x{0.70710678f, 0.0f, 0.0f, 0.70710678f};
  Rotate_(&w.inverse_rest, &quarter_x);
  aimer->target_point = Vector4{0.0f, 0.0f, 100.0f, 1.0f};
  ja = AnimatorFor(root);
  QT_EXPECT_EQ(JointAimer_PoseJoint(aimer, &ja, &out), 1u);
  for (u32 i = 0; i < 12; ++i) {
    if (i % 4 == 3) continue;
    QT_EXPECT_NEAR(out.m[i], 2.0f * w.inverse_rest.m[i], 1e-5f);
  }
}
