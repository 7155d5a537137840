// Cutscene track playback over key blocks the tests write: an agent's place by frame, fraction and
// finish, with and without the placement, its switch bit and joint animation; a slot without an
// instance; the camera's cuts, shots past the shot array and the finish's end shot; the effect and
// sound channels.
#include "game/animation/animation_data.h"
#include "game/core/math/matrix.h"
#include "game/cutscenes/cutscene_players.h"
#include "game/cutscenes/cutscene_tracks.h"
#include "game/instances/instance_context.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Position x, y, z, three zero angles and the switch, two frames.
const f32 kAgentRows[] = {1, 2, 3, 0, 0, 0, 0.75f, 3, 4, 5, 0, 0, 0, 0.5f};
const f32 kAgentEnd[] = {9, 9, 9, 0, 0, 0, 0.25f};

CutsceneAgentTrack* AgentTrack() {
  auto* t = qt::NewRecord<CutsceneAgentTrack>();
  t->model = 5;
  t->place = qt::FloatKeyBlock(7, 0, nullptr, 0, kAgentRows, 7, 2);
  t->end_place = qt::FloatKeyBlock(7, 0, nullptr, 0, kAgentEnd, 7, 1);
  t->joints = t->second_joints = t->kept = t->second_kept = AnimationDataInformation{0, 0, 0, -1};
  return t;
}

Matrix4x4 Moved(f32 x) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  m.m[12] = x;
  return m;
}

}  // namespace

QT_TEST(CutscenePlayback, AgentPlaceSwitchAndFinish) {
  qt::AnimationStartUpValues();
  qt::InitInstanceFramework();
  const CutsceneAgentTrack* track = AgentTrack();
  const Matrix4x4 moved = Moved(10);
  struct Case {
    const char* label;
    u32 frame;
    f32 fraction;
    const Matrix4x4* placement;
    f32 x, y;
    u32 bit;  // the switch bit after the step, starting clear
  } cases[] = {{"row A, switch above 0.5", 0, 0.0f, nullptr, 1, 2, kAgentSwitchBit},
               {"row B, switch at 0.5 keeps", 0, 1.0f, nullptr, 3, 4, 0},
               {"through the placement", 0, 0.0f, &moved, 11, 2, kAgentSwitchBit},
               {"the finish: end row, switch below", kCutsceneFinish, 0.0f, nullptr, 9, 9, 0}};
  for (const Case& c : cases) {
    InstanceContext* agent = qt::NewContext(qt::NewTestChunk());
    CutsceneAgentSlot slot;
    slot.flags = 0;
    InitCutsceneAgentSlot(&slot);
    SetCutsceneAgentSlot(&slot, GuestAddress(agent), 1);
    PlayAgentTrack(&slot, track, c.frame, c.placement, c.fraction);
    const Vector4& p = agent->place->position;
    if (p.x != c.x || p.y != c.y || (agent->flags & kAgentSwitchBit) != c.bit) QT_FAIL(c.label);
    if ((agent->place->flags & kPlacePositionNewer) == 0) QT_FAIL(c.label);
    if (slot.position.x != c.x) QT_FAIL(c.label);  // the slot keeps the placed position
    if (slot.cursor == 0) QT_FAIL(c.label);
    ResetCutsceneAgentSlot(&slot);
    if (slot.cursor != 0 || slot.instance != 0) QT_FAIL(c.label);
  }
  // An empty slot binds its cursor and places nothing.
  CutsceneAgentSlot empty;
  empty.flags = 0;
  InitCutsceneAgentSlot(&empty);
  PlayAgentTrack(&empty, track, 0, nullptr, 0.0f);
  QT_EXPECT_TRUE(empty.cursor != 0);
  QT_EXPECT_EQ(empty.position.x, 0.0f);
  StartAgentTrackAnimation(&empty, track);  // no animator: the animation is still made
  const auto* a = GuestPointer<Animation>(empty.animation);
  QT_ASSERT_TRUE(a != nullptr);
  QT_EXPECT_EQ(AnimationFrames(a), 150u);
  QT_EXPECT_EQ(AnimationRate(a), 25u);
}

QT_TEST(CutscenePlayback, CameraCutsOnceAndStaysOnTheLastShot) {
  qt::AnimationStartUpValues();
  auto* camera = qt::NewRecord<CutsceneCameraTrack>();
  // Two shots with the constant position x 100 and 200; the end shot at 300 with angle 0.5.
  const f32 shot0[] = {100, 0, 0, 0, 0, 0, 0}, shot1[] = {200, 0, 0, 0, 0, 0, 0}, end[] = {300, 0, 0, 0, 0, 0, 0.5f};
  u8* array = qt::NewBlock(16 + 2 * sizeof(AnimationDataInformation));
  *reinterpret_cast<u32*>(array) = 2;
  auto* shots = reinterpret_cast<AnimationDataInformation*>(array + 16);
  shots[0] = qt::FloatKeyBlock(7, 0x7F, shot0, 7, nullptr, 0, 1);
  shots[1] = qt::FloatKeyBlock(7, 0x7F, shot1, 7, nullptr, 0, 1);
  camera->shots = 2;
  camera->shot = shots;
  camera->end = qt::FloatKeyBlock(7, 0x7F, end, 7, nullptr, 0, 1);
  const f32 cuts[] = {0, 1, 1, 0, 1, 0};
  camera->cut = qt::FixedKeyBlock(1, 0, nullptr, 0, cuts, 1, 6);
  CutsceneCameraState state{};
  InitCutsceneCameraState(&state);
  u8* record = qt::NewBlock(112);
  state.camera = GuestAddress(record);
  const f32* x = reinterpret_cast<const f32*>(record + kCameraRecordPosition);
  // The cut at frame 1 moves to shot 1; the cut at 4 would pass the shots and stays on shot 1.
  const f32 seen[] = {100, 200, 200, 200, 200};
  for (u32 f = 0; f < 5; ++f) {
    PlayCameraTrack(&state, camera, f, nullptr, 0.0f);
    if (*x != seen[f]) QT_FAIL("the camera showed the wrong shot");
  }
  QT_EXPECT_EQ(state.shot_index, 2u);
  PlayCameraTrack(&state, camera, kCutsceneFinish, nullptr, 0.0f);
  QT_EXPECT_EQ(*x, 300.0f);
  QT_EXPECT_EQ(*reinterpret_cast<const s32*>(record + kCameraRecordAngle), FloatToInt(0.5f * kRadiansToAngle));
  QT_EXPECT_EQ(reinterpret_cast<const f32*>(record + kCameraRecordPosition)[3], 1.0f);
  StopCutsceneCamera(&state);
  QT_EXPECT_EQ(state.shot + state.cut + state.track, 0u);
}

QT_TEST(CutscenePlayback, EffectAndSoundChannels) {
  qt::AnimationStartUpValues();
  const f32 effect_rows[] = {1, 2, 3, 0, 0, 0, 0.25f};
  auto* effect = qt::NewRecord<CutsceneEffectTrack>();
  effect->keys = qt::FloatKeyBlock(7, 0, nullptr, 0, effect_rows, 7, 1);
  CutsceneEffectSlot e;
  InitCutsceneEffectSlot(&e);
  e.emitter = -1;
  const Matrix4x4 moved = Moved(5);
  PlayEffectTrack(&e, effect, 0, &moved, 0.0f);
  QT_EXPECT_EQ(e.position.x, 6.0f);
  QT_EXPECT_EQ(e.position.y, 2.0f);
  QT_EXPECT_EQ(e.emitter, -1);
  // Channel 3 carries nothing; channel 4 is the level.
  const f32 sound_rows[] = {1, 2, 3, 99, 0.5f};
  auto* sound = qt::NewRecord<CutsceneSoundTrack>();
  sound->keys = qt::FloatKeyBlock(5, 0, nullptr, 0, sound_rows, 5, 1);
  CutsceneSoundSlot s;
  InitCutsceneSoundSlot(&s);
  QT_EXPECT_EQ(s.level, -1.0f);
  PlaySoundTrack(&s, sound, 0, &moved, 0.0f);
  QT_EXPECT_EQ(s.level, 0.5f);
  QT_EXPECT_EQ(s.position.x, 6.0f);
  QT_EXPECT_EQ(s.position.z, 3.0f);
}
