/*
 * Moves characters and switches the view in relation to the follow camera, on orders from scripts.
 * Where a command has a token parser, it fills the payload that Execute reads; 583 also writes
 * running state back there, so its runs build on each other. Both placement commands find the
 * camera through the current follow-camera node, build a whole matrix and hand it to Place. 594
 * works on the game controller instead, cutting or blending between views.
 */
#include "game/title/commands/camera_placement_commands.h"

#include "game/camera/camera_target.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/game_camera_rig.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"
#include "game/title/commands/follow_camera_commands.h"

namespace {

constexpr u32 kCameraInstanceRef = 32;  // of the follow-camera node
constexpr f32 kNoLength = 2.4999998e-9f;
constexpr f32 kFlat = 5e-5f;
constexpr s32 kRadians = 0;

// Swing payload offsets.
constexpr u32 kOrbitX = 12, kOrbitY = 16, kAhead = 20, kSpeed = 24, kLimit = 28, kNear = 32,
              kFar = 36, kPhaseOffset = 40, kUnread44 = 44, kUnread48 = 48, kUnread52 = 52,
              kPhaseScale = 56, kRadius = 64, kPhase = 68, kCorrection = 72;

struct CameraScene {
  InstanceContext* character;
  InstanceContext* camera;
};

// The current character (the follow-camera node's instance) and the camera instance it names.
bool FindCamera(CameraScene* scene) {
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return false;
  auto* holder = GuestPointer<ReferenceRecord*>(GuestAddress(node) + kCameraInstanceRef);
  scene->character = node->owner;
  scene->camera = static_cast<InstanceContext*>(HolderTarget(holder));
  // After a false result the scene is unset or half set, so callers return without reading it.
  return scene->character != nullptr && scene->camera != nullptr;
}

// Elements 12 to 15 hold the position. RotateAndTranslate is called before the matrix is read, and
// 583 keeps the same order when it copies the camera's matrix.
Vector4 Translation(ObjectPlace* place) {
  RotateAndTranslate(place);
  return Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14],
                 place->matrix.m[15]};
}

Vector4 Unit(f32 x, f32 y, f32 z) {
  Vector4 v{x, y, z, 0.0f};
  const f32 k = RSQRT_n32(&v, kNoLength);
  return Vector4{x * k, y * k, z * k, 0.0f};
}

void Place(InstanceContext* instance, const Matrix4x4* m) {
  if (SetPlaceMatrix(instance->place, m) != 0) CreateContextRef(instance);
}

// SinOfAngle and CosOfAngle take a pointer to an integer angle, so radians pass through here
// first.
s32 AngleOf(f32 radians) {
  s32 units;
  AngleFrom(&units, kRadians, radians);
  return units;
}

}  // namespace

void Cmd583_CutsceneCameraOp583_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  struct Key {
    u32 key, offset;
  };
  // Values are copied as raw 32-bit words, so a float keeps its bits. Of two tokens with one key,
  // the later wins.
  static const Key kKeys[] = {{0, kOrbitX},       {1, kOrbitY},       {2, kAhead},
                              {89, kSpeed},       {101, kLimit},      {217, kNear},
                              {218, kFar},        {38, kPhaseOffset}, {32, kUnread48},
                              {216, kPhaseScale}, {33, kUnread52},    {39, kUnread44}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const Key& k : kKeys) {
      if (t->key == k.key) Payload<u32>(command, k.offset) = t->value;
    }
  });
  // These writes follow the token loop, so they replace what keys 38, 32, 216, 217, 218, 101 and 2
  // stored. The speed of key 89 is kept but halved: 1.0 becomes 0.5.
  Payload<f32>(command, kPhaseOffset) = GetRandFloat_(3.1415927f);
  Payload<f32>(command, kUnread48) = 1.0f + GetRandFloat_(0.25f);
  Payload<f32>(command, kPhaseScale) = 0.5f + GetRandFloat_(0.5f);
  // Drawn before the value for the distance ahead, though used for the radius; moving either call
  // changes which random value each field receives.
  const f32 q = GetRandFloat_(1.0f);
  // Near and far are compared with a squared distance, so 150 and 200 stand for about 12.2 and
  // 14.1 units.
  Payload<f32>(command, kNear) = 150.0f;
  Payload<f32>(command, kFar) = 200.0f;
  Payload<f32>(command, kCorrection) = -2.0f;
  Payload<f32>(command, kLimit) = 2.0f;
  Payload<f32>(command, kRadius) = 2.0f + q;
  Payload<f32>(command, kSpeed) = Payload<f32>(command, kSpeed) * 0.5f;
  Payload<f32>(command, kAhead) = 5.5f + GetRandFloat_(1.0f);
}

void Cmd583_CutsceneCameraOp583_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  CameraScene scene;
  if (!FindCamera(&scene)) return;
  InstanceContext* acting = character_slots::AgentInstance(runner);
  if (acting == nullptr) return;
  const Vector4 c = Translation(scene.character->place);
  ObjectPlace* camera = scene.camera->place;
  const Vector4 k = Translation(camera);
  // The drift is global: while the flag is set, later runs, also those of another 583 command, go
  // on from the value left there and not from their own payload.
  if (qr::guest::SwingAroundDriftSet() == 0) {
    qr::guest::SwingAroundDriftSet() = 1;
    qr::guest::SwingAroundDrift() = Payload<f32>(command, kCorrection);
  }
  const f32 dx = c.x - k.x, dy = c.y - k.y, dz = c.z - k.z;
  const f32 d2 = (dx * dx + dy * dy) + dz * dz;
  f32 z = qr::guest::SwingAroundDrift();
  const f32 n = Payload<f32>(command, kNear), f = Payload<f32>(command, kFar),
            v = Payload<f32>(command, kSpeed);
  // Inside near the drift grows, beyond far it shrinks, and in between it holds. With near 150,
  // far 200 and speed 0.5, a squared distance of 100 adds 0.5 * 50 / 50 = 0.5, and one of 250 adds
  // -0.5.
  if (d2 < n) {
    z = z + v * (n - d2) / (f - n);
  } else if (d2 > f) {
    z = z + v * (f - d2) / (f - n);
  }
  const f32 limit = Payload<f32>(command, kLimit);
  // Clamping before the write-back keeps the stored drift from building up past the limit, so it
  // can turn back as soon as the distance changes.
  if (z < -limit) z = -limit;
  if (z > limit) z = limit;
  Payload<f32>(command, kCorrection) = z;
  qr::guest::SwingAroundDrift() = z;
  const f32 phase = Payload<f32>(command, kPhase);
  // The sine of a1 is scaled by 60 degrees and shifted by -90, so a2 swings between -150 and -30
  // degrees. At sine 0 the orbit point is (0, -radius); at sine 1 it is about (0.87, -0.5) times
  // the radius.
  const s32 a1 =
      AngleOf((phase + Payload<f32>(command, kPhaseOffset)) * Payload<f32>(command, kPhaseScale));
  const s32 a2 = AngleOf(SinOfAngle(&a1) * 1.0471976f - 1.5707964f);
  const f32 radius = Payload<f32>(command, kRadius);
  Payload<f32>(command, kOrbitX) = CosOfAngle(&a2) * radius;
  // The phase advances by pi / 60, or 3 degrees, per run and not by elapsed time.
  Payload<f32>(command, kPhase) = phase + 0.052359883f;
  Payload<f32>(command, kOrbitY) = SinOfAngle(&a2) * radius;
  const Vector4 o{Payload<f32>(command, kOrbitX), Payload<f32>(command, kOrbitY),
                  Payload<f32>(command, kAhead) + z, 1.0f};
  RotateAndTranslate(camera);
  // The offset is applied to a copy, so the camera itself does not move.
  Matrix4x4 m = camera->matrix;
  MoveAlongAxes(&m, &o);
  // In camera space this points from the orbit point back to the camera's z axis. Turned by the
  // matrix and negated, it becomes the outward direction d, which serves as the y row.
  const Vector4 d0 = Unit(-o.x, -o.y, 0.0f);
  Vector4 turned;
  TransformVector_(&m, &d0, &turned);
  const Vector4 d{-turned.x, -turned.y, -turned.z, 0.0f};
  const Vector4 fw{m.m[8], m.m[9], m.m[10], 0.0f};
  // The cross product of d and the camera's z row gives an x row at right angles to both; the z
  // row and the moved position stay as they are in m.
  const Vector4 x = Unit(d.y * fw.z - d.z * fw.y, d.z * fw.x - d.x * fw.z, d.x * fw.y - d.y * fw.x);
  Matrix4x4 result = m;
  result.m[0] = x.x, result.m[1] = x.y, result.m[2] = x.z, result.m[3] = 0.0f;
  result.m[4] = d.x, result.m[5] = d.y, result.m[6] = d.z, result.m[7] = 0.0f;
  Place(acting, &result);
}

void Cmd588_PlayerFaceTowardsCamera_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                            ExecutionState*) {
  CameraScene scene;
  if (!FindCamera(&scene)) return;
  InstanceContext* acting = character_slots::AgentInstance(runner);
  if (acting == nullptr) return;
  const Vector4 k = Translation(scene.camera->place);
  const Vector4 a = Translation(acting->place);
  const f32 vx = k.x - a.x, vz = k.z - a.z;
  // With the camera straight above or below there is no usable heading, so the instance keeps its
  // old one. One component above kFlat is enough to go on.
  if (gm::Abs(vx) <= kFlat && gm::Abs(vz) <= kFlat) return;
  const Vector4 v = Unit(vx, 0.0f, vz);
  Matrix4x4 m;
  const f32 rows[16] = {-v.z, 0.0f, v.x, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                        v.x,  0.0f, v.z, 0.0f, a.x,  a.y,  a.z,  1.0f};
  for (u32 i = 0; i < 16; ++i) m.m[i] = rows[i];
  Place(acting, &m);
}

namespace {
constexpr u32 kGameCameraRig = 544;        // of the game controller
constexpr u32 kFollowTarget = 304;         // of the follow-camera node: its rig's target
constexpr u32 kFollowPositioner = 832;     // and positioner
constexpr u32 kShowFollow = 0, kShowGameRig = 3, kShowCutsceneRig = 4;
constexpr u32 kTakeOver = 1u << 3;
// The value is not masked, so it has to fit the mask or it would spill into the fields above.
void SetField(ScriptCommand* command, u32 mask, u32 shift, u32 value) {
  u32& word = Payload<u32>(command, 12);
  word = (word & ~(mask << shift)) | value << shift;
}
}  // namespace

// Option word: bits 0 to 2 the view, bit 3 take over, bit 4 the start flag, bits 5 to 7 the blend
// kind. Keywords 610, 219 and 246 together give 0 + 8 + 64 = 72.
void Cmd594_ToggleCutsceneCamera_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 20) {
      Payload<u32>(command, 16) = t->value;
    } else if (IsKeyword(t, 610)) {
      SetField(command, 7, 0, 0);
    } else if (IsKeyword(t, 611)) {
      SetField(command, 7, 0, 1);
    } else if (IsKeyword(t, 250)) {
      SetField(command, 7, 0, 2);
    } else if (IsKeyword(t, 219)) {
      SetField(command, 1, 3, 1);
    } else if (IsKeyword(t, 235)) {
      SetField(command, 1, 4, 1);
    } else if (IsKeyword(t, 168)) {
      SetField(command, 7, 5, 0);
    } else if (IsKeyword(t, 246)) {
      SetField(command, 7, 5, 2);
    }
  });
}

void Cmd594_ToggleCutsceneCamera_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                         ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const u32 word = Payload<u32>(command, 12);
  const f32 seconds = Payload<f32>(command, 16);
  const u32 start = (word >> 4) & 1u, kind = (word >> 5) & 7u;
  const s32 ticks = FloatToInt(seconds * qr::guest::TicksToTime());
  switch (word & 7u) {
    case 2:
      ShowCamera(controller, kShowCutsceneRig, start);
      return;
    // The start bit has no say for this view: a blend passes 0 and a cut passes 1.
    case 1:
      if (seconds > 0.0f) {
        BlendToCamera(controller, kShowGameRig, &ticks, 0, kind);
      } else {
        ShowCamera(controller, kShowGameRig, 1);
      }
      return;
    // Only the follow view leaves the switch, so the take-over below cannot run for another view.
    case 0:
      break;
    default:
      return;
  }
  if (seconds > 0.0f) {
    BlendToCamera(controller, kShowFollow, &ticks, start, kind);
  } else {
    ShowCamera(controller, kShowFollow, start);
  }
  if ((word & kTakeOver) == 0) return;
  GameNode* node = CurrentFollowCameraNode();
  if (node == nullptr) return;
  const auto* game = reinterpret_cast<const GameCameraRig*>(controller + kGameCameraRig);
  auto* positioner = GuestPointer<FollowCameraPositioner>(GuestAddress(node) + kFollowPositioner);
  auto* target = GuestPointer<FollowCameraTarget>(GuestAddress(node) + kFollowTarget);
  // The pose and the aim are copied first, so that placing the positioner afterwards starts from
  // the game camera's values.
  positioner->base.position = game->positioner.base.position;
  positioner->base.orientation = game->positioner.base.orientation;
  target->look_at = game->target.base.look_at;
  FollowCameraPositionerPlaceBehind(positioner);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd594_ToggleCutsceneCamera, &Cmd594_ToggleCutsceneCamera_Execute,
                             &Cmd594_ToggleCutsceneCamera_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd583_CutsceneCameraOp583, &Cmd583_CutsceneCameraOp583_Execute,
                             &Cmd583_CutsceneCameraOp583_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd588_PlayerFaceTowardsCamera,
                             &Cmd588_PlayerFaceTowardsCamera_Execute);
