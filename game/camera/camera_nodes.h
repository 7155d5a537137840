// The camera subsystem's nodes that instance creation builds: the camera node of a layout camera
// (CameraNode, 384 bytes: a trigger node carrying the camera's record) with its camera event
// callers, and the camera view node of a camera-view instance (60 bytes). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/script/trigger_node.h"
#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;
struct LayoutTrigger;
struct MainCamera;

inline constexpr u32 kCameraNodeBytes = 384;
inline constexpr u32 kCameraViewNodeBytes = 60;
inline constexpr u32 kCameraNodeClass = 8;
inline constexpr u32 kCameraNodeTypeId = 0x1C01;
inline constexpr u32 kCameraNodeWordFlag = 1u << 18;  // set in the trigger word by InitCameraNode
inline constexpr u16 kCameraEventCode = 0x0900;

struct CameraNode {
  BaseTriggerNode trigger;  // word +0 the camera's own instance; +32 carried by the callers
  MainCamera* camera;       // +368 the camera trigger's record (owned), or 0
  u32 camera_caller;        // +372 the node's own CameraEvent, made on first use, or 0
  u32 words_178[2];
};
static_assert(offsetof(CameraNode, camera) == 368);
static_assert(offsetof(CameraNode, camera_caller) == 372);
static_assert(sizeof(CameraNode) == kCameraNodeBytes);

// The camera node's own entries after the node operations (the retail order is not known).
namespace camera_node_slot {
inline constexpr u32 kGetType = 80;
inline constexpr u32 kEnteredOrStayed = 88;  // (instance)
inline constexpr u32 kForgetEvent = 96;      // (); +104 to +120 do nothing
}  // namespace camera_node_slot

// An event caller (class code 0x900) naming an instance for the camera node it carries.
struct CameraEvent {
  EventCaller head;  // +12 the counted reference to the instance named
  CameraNode* node;  // +20
};
static_assert(offsetof(CameraEvent, node) == 20);
static_assert(sizeof(CameraEvent) == 24);

struct CameraViewNode {
  GameNode base;
  u32 flags;        // +24 bit 0 set by the camera-view instance
  u32 view_word;    // +28 the word of G_CameraViewWord at creation
  u32 words_20[7];
};
static_assert(offsetof(CameraViewNode, flags) == 24);
static_assert(offsetof(CameraViewNode, view_word) == 28);
static_assert(sizeof(CameraViewNode) == 60);

// Constructs the node in the memory given: the trigger node part with the owner word (the chunk),
// the CameraNode table, trigger word bit 18, the trigger's record (its +96) and no caller. Answers
// the node.
GameNode* InitCameraNode(void* node, ChunkData* chunk, const LayoutTrigger* camera);
// The destructor: the record (when there is one) with its subtypes deleted and freed, then the
// trigger node part's destructor with `flags`.
void DestroyCameraNode(CameraNode* node, u32 flags);
// Links `instance` to a caller naming the camera's own instance (the node's caller, made once) and
// every target of the trigger to a new caller naming `instance`. Nothing is linked when a caller
// cannot be made.
void CameraNodeEnteredOrStayed(CameraNode* node, InstanceContext* instance);
// Forgets the node's caller (not released): the next link makes a fresh one.
void CameraNodeForgetEvent(CameraNode* node);
u32 CameraNodeClass(CameraNode* node);   // 8
u32 CameraNodeTypeId(CameraNode* node);  // 0x1C01

// The constructor: the event caller base table then the CameraEvent table; no record, code 0x900,
// `value` at +8, the counted reference in `*reference` taken over (it ends 0), the node.
CameraEvent* InitCameraEvent(CameraEvent* caller, ReferenceRecord** reference, u32 value, CameraNode* node);
// The destructor: the base table, the reference released, the caller's own record cut; bit 0 of
// `flags` frees it.
void DestroyCameraEvent(CameraEvent* caller, u32 flags);
CameraViewNode* InitCameraViewNode(void* node);
