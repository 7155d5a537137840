// The follow node (node class 22, 1,904 bytes, class table 0x2F4D30) that every playable character
// carries: its FollowCamera chooses the camera node whose record applies, holds the follow rig and
// puts it on the lens node of a camera anchor made in the character's chunk. Beyond the node
// operations (game_node.h) its table holds an order of ours: +80 the second identity (36,871),
// +88 MakeCamera(chunk), +96 RestoreCameraDefaults(). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/follow_camera_rig.h"
#include "game/instances/game_node.h"

struct CameraNode;
struct CameraViewNode;
struct ChunkData;
struct GamePad;
struct ReferenceRecord;

inline constexpr u32 kFollowNodeBytes = 1904;
inline constexpr u32 kFollowNodeClass = 22;

// Option bits of the follow camera (+0).
namespace follow_option {
inline constexpr u32 kSmoothed = 1u << 0;
inline constexpr u32 kSteers = 1u << 1;
inline constexpr u32 kIgnoresTriggers = 1u << 2;
inline constexpr u32 kToggle = 1u << 3;
inline constexpr u32 kLocked = 1u << 4;
inline constexpr u32 kRuns = 1u << 5;
inline constexpr u32 kRideSteps = 1u << 6;
inline constexpr u32 kForcedTaken = 1u << 7;
inline constexpr u32 kMade = 0x23u;        // bits 0, 1 and 5
inline constexpr u32 kKeptByRestart = 0x27u;
}  // namespace follow_option

struct FollowCamera {
  u32 options;            // follow_option bits
  CameraNode* previous;   // +4 chosen in the last frame
  CameraNode* current;    // +8 chosen this frame, or 0
  CameraNode* last_used;  // +12
  CameraNode* forced;     // +16 offered with the last accepted node, or 0
  s32 priority;           // +20 of the current node
  u32 words_18[2];
  FollowCameraRig rig;    // +32
  CameraRig* active;      // +1824 the lens node's answer to the last SetRig or BlendTo
  u32 words_724[3];
  f32 countdown;          // +1840 seconds, never below 0
  u32 words_734[3];
};
static_assert(offsetof(FollowCamera, rig) == 32);
static_assert(offsetof(FollowCamera, active) == 1824);
static_assert(offsetof(FollowCamera, countdown) == 1840);
static_assert(sizeof(FollowCamera) == 1856);

struct FollowNode {
  GameNode base;             // owner: the character's instance
  u32 event_flags;           // bit 0: the last event was not a frame tick
  u32 creation;              // +28 the creation record (its +20 a reference to the ChunkData)
  ReferenceRecord* anchor;   // +32 the camera anchor, or 0
  u32 words_24[3];
  FollowCamera camera;       // +48
};
static_assert(offsetof(FollowNode, creation) == 28);
static_assert(offsetof(FollowNode, anchor) == 32);
static_assert(offsetof(FollowNode, camera) == 48);
static_assert(sizeof(FollowNode) == kFollowNodeBytes);
// The follow node's entries after the node operations.
namespace follow_node_slot {
inline constexpr ClassSlot<80, u32()> kIdentity{};  // 36,871
inline constexpr ClassSlot<88, InstanceContext*(ChunkData*)> kMakeCamera{};
inline constexpr ClassSlot<96, void()> kRestoreCameraDefaults{};
}  // namespace follow_node_slot

// Builds the node in the 1,904 bytes at `memory` for the creation record.
FollowNode* ConstructFollowNode(void* memory, u32 creation);
void DestroyFollowNode(FollowNode* node, u32 flags);
// The chunk's camera anchor made or reused, the follow camera restarted on it and retuned.
void RestartCamera(FollowNode* node, ChunkData* chunk);
// The character's defaults (the agent record of its class-12 node) applied to its follow camera
// again (`RestoreFollowCameraDefaults` on the node's FollowCamera).
void RestoreCameraDefaults(FollowNode* node);
// The first steps of RestartCamera: the anchor context, or 0.
InstanceContext* FollowNodeMakeCamera(FollowNode* node, ChunkData* chunk);
InstanceContext* FollowNodeAnchor(const FollowNode* node);
s32 FollowNodeUpdate(FollowNode* node, TimeClock* event);

// The follow camera's operations (`camera` the record at +48 of the node).
void RestartFollowCamera(FollowCamera* camera, InstanceContext* anchor, InstanceContext* character);
void RestoreFollowCameraDefaults(FollowCamera* camera, u8* agent);
void ShowFollowCamera(FollowCamera* camera, InstanceContext* lens_holder, u8* agent, u32 activate);
void FollowCameraReadPad(FollowCamera* camera, const GamePad* pad);
// Whether the offered camera node may become current (nonzero), with its forced node at +16.
u32 FollowCameraTakes(FollowCamera* camera, CameraNode* node, u8* agent);
void StepFollowCamera(FollowCamera* camera, const TimeClock* event, u8* agent,
                      InstanceContext* anchor);
CameraRig* FollowCameraActiveRig(FollowCamera* camera);
// The camera lens node of an instance (its node of class 9), or 0.
CameraViewNode* LensNodeOf(InstanceContext* instance);
