// The camera-relative placement commands, built by the factory and run on a kit character (slot 1
// of a kit game controller) whose follow-camera node names a kit camera instance.
#include "game/core/math/matrix.h"
#include "game/instances/game_node.h"
#include "game/core/math/random.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/testkit/builders.h"
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/camera_target.h"
#include "game/camera/point_follower.h"
#include "game/core/heap.h"
#include "game/instances/reference.h"
#include "game/camera/follow_camera_rig.h"
#include "game/camera/game_camera_rig.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"

namespace {

constexpr u32 kFollowNodeBytes = 1904;
constexpr u32 kLeadSlotOne = 1u << 8;

struct Scene {
  qt::TitleScene title;
  qt::KitCharacter character;
  InstanceContext* camera;
  InstanceContext* acting;
};

void PlaceAt(InstanceContext* c, f32 x, f32 y, f32 z) {
  InitIdentityMatrix(&c->place->matrix);
  c->place->matrix.m[12] = x;
  c->place->matrix.m[13] = y;
  c->place->matrix.m[14] = z;
  c->place->flags = 0;
}

// `follow`: the character carries a bare follow node (its camera anchor `camera`'s instance).
Scene NewScene(bool camera, bool follow = true) {
  Scene s{qt::NewTitleScene(kLeadSlotOne), qt::NewKitCharacter(1), nullptr, nullptr};
  qt::PutCharacterInSlot(s.title.controller, 1, s.character.instance);
  s.camera = qt::NewKitCharacter(2).instance;
  if (follow) {
    GameNode* node = qt::AddKitNode(s.character.instance, 22, kFollowNodeBytes);
    if (camera) qt::FieldAt<u32>(node, 32) = qt::NewKitReference(s.camera);
  }
  s.acting = GuestPointer<InstanceContext>(qt::FieldAt<u32>(s.title.agent, 0));
  PlaceAt(s.character.instance, 0.0f, 0.0f, 0.0f);
  PlaceAt(s.camera, 0.0f, 0.0f, 0.0f);
  PlaceAt(s.acting, 1.0f, 2.0f, 3.0f);
  return s;
}
void Run(Scene& s, ScriptCommand* command) { qt::RunCommand(command, &s.title.agent->prototype.base); }
// A swing command parsed from a token of a field nothing reads (so that its values are drawn).
ScriptCommand* NewSwing() {
  if (qr::guest::CLibraryState() == 0) qt::SeedLibraryRandom(5);
  const ScriptToken unread[] = {qt::FloatToken(33, 0.0f)};
  return qt::NewCommand(583, unread);
}

}  // namespace

QT_TEST(TitleCameraPlacement, FaceTowardsTheCamera) {
  struct Case {
    const char* label;
    bool camera;
    f32 cx, cy, cz;  // the camera's position; the acting instance stands at (1, 2, 3)
    bool moves;
    f32 fx, fz;      // the facing row 2
  };
  const Case cases[] = {{"no camera instance", false, 4.0f, 0.0f, 7.0f, false, 0, 0},
                        {"straight above", true, 1.00004f, 9.0f, 3.00004f, false, 0, 0},
                        {"ahead and to the side", true, 4.0f, 50.0f, 7.0f, true, 0.6f, 0.8f}};
  for (const Case& c : cases) {
    Scene s = NewScene(c.camera);
    PlaceAt(s.camera, c.cx, c.cy, c.cz);
    Run(s, qt::NewCommand(588));
    const Matrix4x4& m = s.acting->place->matrix;
    const bool moved = m.m[8] != 0.0f;
    if (moved != c.moves) QT_FAIL(c.label);
    if (!c.moves) continue;
    QT_EXPECT_NEAR(m.m[8], c.fx, 1e-6f);
    QT_EXPECT_NEAR(m.m[10], c.fz, 1e-6f);
    QT_EXPECT_NEAR(m.m[0], -c.fz, 1e-6f);
    QT_EXPECT_BITS(m.m[5], 1.0f);  // upright
    QT_EXPECT_BITS(m.m[13], 2.0f);
    QT_EXPECT_EQ(s.acting->flags & 2u, 2u);  // on the moved list
  }
}

QT_TEST(TitleCameraPlacement, SwingReadsItsTokensThenDrawsFiveValues) {
  qt::SeedLibraryRandom(77);
  const ScriptToken tokens[] = {qt::FloatToken(89, 3.0f), qt::FloatToken(2, 9.0f), qt::FloatToken(217, 1.0f)};
  ScriptCommand* command = qt::NewCommand(583, tokens);
  qt::SeedLibraryRandom(77);
  const f32 phase_offset = GetRandFloat_(3.1415927f), unread = 1.0f + GetRandFloat_(0.25f),
            scale = 0.5f + GetRandFloat_(0.5f), q = GetRandFloat_(1.0f), ahead = 5.5f + GetRandFloat_(1.0f);
  QT_EXPECT_BITS(Payload<f32>(command, 40), phase_offset);
  QT_EXPECT_BITS(Payload<f32>(command, 48), unread);
  QT_EXPECT_BITS(Payload<f32>(command, 56), scale);
  QT_EXPECT_BITS(Payload<f32>(command, 64), 2.0f + q);
  QT_EXPECT_BITS(Payload<f32>(command, 20), ahead);  // the token's 9 is drawn over
  QT_EXPECT_BITS(Payload<f32>(command, 24), 1.5f);   // half the token's speed
  QT_EXPECT_BITS(Payload<f32>(command, 32), 150.0f);  // the token's near limit is set anew
  QT_EXPECT_BITS(Payload<f32>(command, 72), -2.0f);
}

QT_TEST(TitleCameraPlacement, SwingCorrectsTheSharedDrift) {
  struct Case {
    const char* label;
    f32 distance;  // of the character from the camera (squared limits 150 and 200)
    f32 drift;     // before
    f32 expected;  // after
  };
  // Speed 1: a step of (limit - d2) / 50, clamped to [-2, 2].
  const Case cases[] = {{"between the limits stays", 13.0f, 0.5f, 0.5f},
                        {"too near moves out", 10.0f, 0.0f, 1.0f},
                        {"too far moves in", 15.0f, 0.0f, -0.5f},
                        {"clamped above", 2.0f, 1.5f, 2.0f},
                        {"clamped below", 20.0f, -1.9f, -2.0f},
                        {"outside the limit is cut back", 13.0f, 3.0f, 2.0f}};
  for (const Case& c : cases) {
    Scene s = NewScene(true);
    PlaceAt(s.character.instance, c.distance, 0.0f, 0.0f);
    ScriptCommand* command = NewSwing();
    Payload<f32>(command, 24) = 1.0f;
    qr::guest::SwingAroundDriftSet() = 1;
    qr::guest::SwingAroundDrift() = c.drift;
    Run(s, command);
    if (gm::Abs(qr::guest::SwingAroundDrift() - c.expected) > 1e-5f) QT_FAIL(c.label);
    const f32 drift = qr::guest::SwingAroundDrift();
    QT_EXPECT_BITS(Payload<f32>(command, 72), drift);
  }
}

QT_TEST(TitleCameraPlacement, SwingSeedsOnceAndAdvancesItsPhase) {
  Scene s = NewScene(true);
  PlaceAt(s.character.instance, 13.0f, 0.0f, 0.0f);  // between the limits
  ScriptCommand* first = NewSwing();
  Payload<f32>(first, 72) = 0.75f;
  ScriptCommand* second = NewSwing();
  Run(s, first);
  QT_EXPECT_EQ(qr::guest::SwingAroundDriftSet(), 1u);
  f32 drift = qr::guest::SwingAroundDrift();
  QT_EXPECT_BITS(drift, 0.75f);
  Run(s, second);  // its own -2 does not seed again
  drift = qr::guest::SwingAroundDrift();
  QT_EXPECT_BITS(drift, 0.75f);
  Run(s, first);
  QT_EXPECT_NEAR(Payload<f32>(first, 68), 2.0f * 0.052359883f, 1e-7f);
  // The instance stands in front of the camera at the ahead distance plus the drift, on the orbit
  // of its radius, and its forward row is the camera's.
  const Matrix4x4& m = s.acting->place->matrix;
  QT_EXPECT_NEAR(m.m[14], Payload<f32>(first, 20) + 0.75f, 1e-5f);
  const f32 x = m.m[12], y = m.m[13];
  QT_EXPECT_NEAR(x * x + y * y, Payload<f32>(first, 64) * Payload<f32>(first, 64), 1e-3f);
  QT_EXPECT_BITS(m.m[10], 1.0f);
}

// The toggle on the product's cameras: the lens of the current camera instance runs the rig chosen,
// at once or blended over the command's seconds by its curve, and the flow keeps the camera mode.
QT_TEST(TitleCutsceneCamera, ToggleShowsOrBlendsTheChosenView) {
  enum Rig { kFollow, kGame, kCutscene };
  struct Case {
    const char* label;
    u16 view;  // keyword 610, 611 or 250
    f32 seconds;
    bool keep;  // keyword 235: the switch
    u32 mode;
    Rig rig;
    bool blended;
  };
  const Case cases[] = {{"cutscene rig, never blended", 250, 2.0f, true, 4, kCutscene, false},
                        {"game rig at once", 611, 0.0f, false, 3, kGame, false},
                        {"game rig blended", 611, 2.0f, true, 3, kGame, true},
                        {"follow camera at once", 610, 0.0f, false, 0, kFollow, false},
                        {"follow camera blended", 610, 0.5f, true, 0, kFollow, true}};
  constexpr u32 kCameraShown = 1u << 17;
  constexpr u32 kCutsceneOwned =
      rig_flag::kOwnsLookFollower | rig_flag::kOwnsPositionFollower | rig_flag::kOwnsTarget;
  for (const Case& c : cases) {
    Scene s = NewScene(false, false);
    qt::KitCameras cams = qt::AddKitCameras(s.title.controller, s.character.instance);
    qr::guest::TicksToTime() = 9000.0f;  // as the frame clock's set-up writes it
    u8* controller = s.title.controller;
    CameraRig* follow = GuestPointer<CameraRig>(GuestAddress(cams.follow) + 80);
    CameraRig* game = reinterpret_cast<CameraRig*>(controller + 544);
    CameraRig* cutscene = reinterpret_cast<CameraRig*>(controller + 1152);
    CameraRig* wanted = c.rig == kFollow ? follow : c.rig == kGame ? game : cutscene;
    // The lens runs another rig before, so that a blend has somewhere to come from.
    CameraLensNodeSetRig(cams.lens, c.rig == kFollow ? game : follow, 0);
    cams.camera->flags |= kCameraShown;
    if (c.rig == kCutscene) {
      // The cutscene rig owns two followers and a target from an earlier shot, and eases.
      auto follower = [] {
        void* block = MemoryAllocate(sizeof(CameraPointFollower));
        return InitCameraPointFollower(static_cast<CameraPointFollower*>(block));
      };
      cutscene->look_follower = follower();
      cutscene->position_follower = follower();
      void* target = MemoryAllocate(sizeof(CameraTarget));
      cutscene->target = ConstructCameraTargetBase(static_cast<CameraTarget*>(target));
      cutscene->flags |= kCutsceneOwned | rig_flag::kSmoothing;
    }
    // The player stands at (4, 5, 6), its matrix newer than its position.
    PlaceAt(s.character.instance, 4.0f, 5.0f, 6.0f);
    s.character.instance->place->flags = kPlaceTranslationNewer;
    const ScriptToken with[] = {qt::Keyword(c.view), qt::FloatToken(20, c.seconds), qt::Keyword(246), qt::Keyword(235)};
    const ScriptToken without[] = {qt::Keyword(c.view), qt::FloatToken(20, c.seconds), qt::Keyword(246)};
    Run(s, c.keep ? qt::NewCommand(594, with) : qt::NewCommand(594, without));
    if (c.blended) {
      if (cams.lens->next != wanted || cams.lens->blend_ticks != static_cast<s32>(c.seconds * 9000.0f)) QT_FAIL(c.label);
      QT_EXPECT_EQ((cams.lens->flags >> kLensCurveShift) & 7u, 2u);
    } else {
      if (cams.lens->active != wanted || cams.lens->next != nullptr) QT_FAIL(c.label);
      QT_EXPECT_EQ(static_cast<u32>(StateWord(controller) >> 19) & 15u, c.mode);
    }
    if (c.rig == kGame && !c.blended) {
      const Vector4& aim = reinterpret_cast<GameCameraRig*>(game)->target.end;
      QT_EXPECT_EQ(aim.x, 4.0f);
      QT_EXPECT_EQ(aim.z, 6.0f);
      QT_EXPECT_EQ(s.character.instance->place->position.y, 5.0f);
    }
    if (c.rig == kCutscene) {
      const u32 eased = kCutsceneOwned | rig_flag::kSmoothing | rig_flag::kNoHints;
      QT_EXPECT_EQ(cutscene->flags & eased, rig_flag::kNoHints);
      QT_EXPECT_TRUE(cutscene->target == nullptr);
      QT_EXPECT_TRUE(cutscene->look_follower == nullptr);
      QT_EXPECT_TRUE(cutscene->position_follower == nullptr);
    }
    // Shown at once, the follow camera's instance becomes the current camera and is shown.
    if (c.rig == kFollow && !c.blended) QT_EXPECT_EQ(cams.camera->flags & kCameraShown, 0u);
  }
}

// The flow's camera requests outside what the toggle asks: other modes keep the mode and show
// nothing; a main character without a follow node leaves the view alone.
QT_TEST(TitleCutsceneCamera, CameraRequestsWithNothingToShow) {
  Scene s = NewScene(false, false);
  u8* controller = s.title.controller;
  qt::KitCameras cams = qt::AddKitCameras(controller, s.character.instance);
  const u32 modes[] = {1, 2, 5, 15};
  for (u32 mode : modes) {
    QT_EXPECT_TRUE(ShowCamera(controller, mode, 1) == nullptr);
    QT_EXPECT_EQ(static_cast<u32>(StateWord(controller) >> 19) & 15u, mode);
    const s32 ticks = 900;
    BlendToCamera(controller, mode, &ticks, 1, 2);
    QT_EXPECT_TRUE(cams.lens->active == nullptr && cams.lens->next == nullptr);
  }
  QT_EXPECT_TRUE(ShowCamera(controller, 3, 0) == cams.camera);
  Scene bare = NewScene(false, false);  // a character without a follow node
  QT_EXPECT_TRUE(ShowCamera(bare.title.controller, 0, 1) == nullptr);
  const s32 ticks = 900;
  BlendToCamera(bare.title.controller, 0, &ticks, 1, 2);
}

QT_TEST(TitleCutsceneCamera, FollowCameraTakesOverTheGameCamerasView) {
  Scene s = NewScene(true);
  GameNode* follow = GetGameNode_(&s.character.instance->nodes, 22);
  ConstructFollowCameraRig(GuestPointer<FollowCameraRig>(GuestAddress(follow) + 80));
  u8* game = s.title.controller + 544;
  qt::FieldAt<Vector4>(game, 496) = Vector4{0.0f, 6.0f, -8.0f, 1.0f};  // the game rig's position
  qt::FieldAt<Vector4>(game, 480) = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  qt::FieldAt<Vector4>(game, 320) = Vector4{0.0f, 0.0f, 0.0f, 1.0f};  // and its aim
  qt::FieldAt<u32>(follow, 832 + 80) = GuestAddress(follow) + 304;   // the positioner's target
  const ScriptToken tokens[] = {qt::Keyword(610), qt::Keyword(219)};
  Run(s, qt::NewCommand(594, tokens));
  QT_EXPECT_NEAR(qt::FieldAt<f32>(follow, 832 + 36), 6.0f, 1e-4f);  // placed again on its orbit
  QT_EXPECT_NEAR(qt::FieldAt<f32>(follow, 832 + 324 + 20), 10.0f, 1e-5f);  // the orbit's distance
  QT_EXPECT_NEAR(qt::FieldAt<f32>(follow, 832 + 324 + 68), 10.0f, 1e-4f);  // and placed there
}

// Shown at once over another current camera, the follow camera's instance takes the controller's
// counted reference: the old camera loses that holder, the new one gains it.
QT_TEST(TitleCutsceneCamera, TheFollowCameraTakesTheCurrentReference) {
  Scene s = NewScene(false, false);
  u8* controller = s.title.controller;
  qt::KitCameras cams = qt::AddKitCameras(controller, s.character.instance);
  auto** current = reinterpret_cast<ReferenceRecord**>(controller + 528);
  InstanceContext* other = qt::NewKitCharacter(2).instance;
  RemoveReference(current);
  *current = AddReference(other);
  ReferenceRecord* old_record = AddReference(other);  // a holder of the test's, so the record stays
  ReferenceRecord* anchor = *GuestPointer<ReferenceRecord*>(GuestAddress(cams.follow) + 32);
  QT_EXPECT_EQ(old_record->count_flags & kReferenceCountMask, 2u);
  QT_EXPECT_EQ(anchor->count_flags & kReferenceCountMask, 1u);  // the follow node's anchor alone
  QT_EXPECT_TRUE(ShowCamera(controller, 0, 0) == cams.camera);
  QT_EXPECT_TRUE(HolderTarget(current) == cams.camera);
  QT_EXPECT_EQ(old_record->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(anchor->count_flags & kReferenceCountMask, 2u);
}

// A blend to the follow camera with start 1 starts the follow rig again from the camera instance
// (its followers snap to where its target and positioner start) even when the lens runs that rig
// already, which the lens itself leaves alone; with start 0 the rig goes on.
QT_TEST(TitleCutsceneCamera, ABlendToTheFollowCameraRestartsItsRigOnlyWithStart) {
  const u32 starts[] = {0, 1};
  for (u32 start : starts) {
    Scene s = NewScene(false, false);
    u8* controller = s.title.controller;
    qt::KitCameras cams = qt::AddKitCameras(controller, s.character.instance);
    auto* rig = GuestPointer<FollowCameraRig>(GuestAddress(cams.follow) + 80);
    CameraLensNodeSetRig(cams.lens, &rig->base, 0);
    const Vector4 stale{99.0f, 98.0f, 97.0f, 1.0f};
    rig->look_follower.point = stale;
    rig->position_follower.point = stale;
    const s32 ticks = 900;
    BlendToCamera(controller, 0, &ticks, start, 2);
    QT_EXPECT_TRUE(cams.lens->active == &rig->base && cams.lens->next == nullptr);
    const bool snapped =
        rig->look_follower.point.x != stale.x && rig->position_follower.point.x != stale.x;
    QT_EXPECT_EQ(snapped, start != 0);
  }
}
