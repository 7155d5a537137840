// The flow's camera requests: which rig the current camera instance's lens runs (the player's
// follow camera, the game camera rig or the cutscene camera rig), switched at once or blended.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/follow_camera_rig.h"
#include "game/camera/follow_node.h"
#include "game/camera/game_camera_rig.h"
#include "game/agents/place_sync.h"
#include "game/character/character_shared.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"

namespace {

namespace gc = game_controller;

constexpr u32 kCameraModeShift = 19;  // state word bits 19-22
constexpr u32 kFollowCamera = 0, kGameRig = 3, kCutsceneRig = 4;
constexpr u32 kCurrentCamera = 528;  // counted reference to the current camera instance
constexpr u32 kGameCameraRig = 544;
constexpr u32 kCutsceneCameraRig = 1152;
constexpr u32 kFollowNodeClass = 22;
constexpr u32 kCameraShown = 1u << 17;  // of the camera instance's flags: cleared when it is shown

InstanceContext* MainCharacter(u8* controller) {
  const u32 type = (ControllerProgress(controller)->state >> 8) & 15u;
  return type < kNoCharacter ? ProgressCharacter(ControllerProgress(controller), type) : nullptr;
}

FollowNode* FollowNodeOf(InstanceContext* character) {
  GameNode* node =
      character != nullptr ? GetGameNode_(&character->nodes, kFollowNodeClass) : nullptr;
  return reinterpret_cast<FollowNode*>(node);
}

ReferenceRecord** CurrentCameraHolder(u8* controller) {
  return reinterpret_cast<ReferenceRecord**>(controller + kCurrentCamera);
}
InstanceContext* CurrentCamera(u8* controller) {
  return static_cast<InstanceContext*>(HolderTarget(CurrentCameraHolder(controller)));
}

// The cutscene rig drops its followers and its target (the cutscene player places its positioner
// directly) and eases nothing.
void StripCutsceneRig(CameraRig* rig) {
  CameraRigDropCameraFollower(rig);
  rig->flags =
      (rig->flags & ~(rig_flag::kSmoothing | rig_flag::kOwnsPositionFollower)) | rig_flag::kNoHints;
  CameraRigDropTargetFollower(rig);
  rig->flags &= ~rig_flag::kOwnsLookFollower;
  CameraRigDropTarget(rig);
  rig->flags &= ~rig_flag::kOwnsTarget;
}

}  // namespace

InstanceContext* ShowCamera(u8* controller, u32 mode, u32 start) {
  SetStateField(controller, kCameraModeShift, 0xFu, mode);
  auto* game = reinterpret_cast<GameCameraRig*>(controller + kGameCameraRig);
  switch (mode) {
    case kCutsceneRig: {
      auto* rig = reinterpret_cast<CameraRig*>(controller + kCutsceneCameraRig);
      StripCutsceneRig(rig);
      InstanceContext* camera = CurrentCamera(controller);
      if (CameraViewNode* lens = LensNodeOf(camera)) CameraLensNodeSetRig(lens, rig, start);
      return camera;
    }
    case kGameRig: {
      InstanceContext* camera = CurrentCamera(controller);
      InstanceContext* player = MainCharacter(controller);
      ObjectPlace* place = player != nullptr ? player->place : nullptr;
      if (place != nullptr) SyncPlacePosition(place);
      if (CameraViewNode* lens = LensNodeOf(camera)) CameraLensNodeSetRig(lens, &game->rig, start);
      // The game camera's aim point is where the player stands.
      if (place != nullptr) game->target.end = place->position;
      return camera;
    }
    case kFollowCamera: {
      InstanceContext* player = MainCharacter(controller);
      FollowNode* node = FollowNodeOf(player);
      if (node == nullptr) return nullptr;
      InstanceContext* camera = FollowNodeAnchor(node);
      u8* agent = reinterpret_cast<u8*>(CharacterAgentOf(player));
      ShowFollowCamera(&node->camera, camera, agent, start);
      if (camera == nullptr) return nullptr;
      camera->flags &= ~kCameraShown;
      ReferenceRecord** holder = CurrentCameraHolder(controller);
      if (HolderTarget(holder) != camera) {
        RemoveReference(holder);
        *holder = AddReference(camera);
      }
      return camera;
    }
    default:
      return nullptr;
  }
}

void BlendToCamera(u8* controller, u32 mode, const s32* ticks, u32 start, u32 kind) {
  CameraViewNode* lens = nullptr;
  CameraRig* target = nullptr;
  if (mode == kGameRig) {
    lens = LensNodeOf(CurrentCamera(controller));
    target = &reinterpret_cast<GameCameraRig*>(controller + kGameCameraRig)->rig;
  } else if (mode == kFollowCamera) {
    FollowNode* node = FollowNodeOf(MainCharacter(controller));
    if (node == nullptr) return;
    InstanceContext* camera = FollowNodeAnchor(node);
    if (camera == nullptr) return;
    lens = LensNodeOf(camera);
    target = &node->camera.rig.base;
    // The follow rig starts again from the camera instance before the blend reaches it.
    if (start != 0) RigStart(target, camera);
  } else {
    return;
  }
  if (lens != nullptr) CameraLensNodeBlendTo(lens, target, *ticks, kind);
}

QR_RETAIL_PORT(0x001759E0, ShowCamera);
QR_RETAIL_PORT(0x00175D10, BlendToCamera);
