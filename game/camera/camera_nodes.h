// The camera subsystem's nodes that instance creation builds: the camera node of a layout camera
// (CameraNode, 384 bytes: a trigger node carrying the camera's record) with its camera event
// callers, and the camera view node of a camera-view instance (60 bytes). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/instances/event_caller.h"
#include "game/core/math/vector.h"
#include "game/instances/game_node.h"
#include "game/script/trigger_node.h"
#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;
struct LayoutTrigger;
struct LinkView;
struct TimeClock;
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
inline constexpr ClassSlot<80, u32()> kGetType{};
inline constexpr ClassSlot<88, void(InstanceContext*)> kEnteredOrStayed{};  // (instance)
inline constexpr ClassSlot<96, void()> kForgetEvent{};
inline constexpr ClassSlot<104, void()> kNothing1{};  // +104 to +120 do nothing
inline constexpr ClassSlot<112, void()> kNothing2{};
inline constexpr ClassSlot<120, void()> kNothing3{};
}  // namespace camera_node_slot

// An event caller (class code 0x900) naming an instance for the camera node it carries.
struct CameraEvent {
  EventCaller head;  // +12 the counted reference to the instance named
  CameraNode* node;  // +20
};
static_assert(offsetof(CameraEvent, node) == 20);
static_assert(sizeof(CameraEvent) == 24);

// The camera view node (also called the lens node), node class 9 of a camera instance: the lens
// (field of view, aspect, near and far distances) and the rig that owns the camera, run once a
// frame; during a timed blend the next rig too. The render view builds its projection from the lens
// and clears bit 0.
struct CameraRig;
inline constexpr u32 kLensChanged = 1u << 0;
inline constexpr u32 kLensOwnsActive = 1u << 1;
inline constexpr u32 kLensOwnsNext = 1u << 2;
inline constexpr u32 kLensCurveShift = 3;  // bits 3-5: 2 smoothstep, else linear
inline constexpr u32 kLensNodeClass = 9;
inline constexpr u32 kLensNodeTypeId = 0x141F;

struct CameraViewNode {
  GameNode base;
  u32 flags;          // +24 kLens bits
  s32 field_of_view;  // +28 angle units (65,536 a turn)
  f32 aspect;         // +32 1.0 on a PAL display, else 0.96
  f32 near_distance;  // +36
  f32 far_distance;   // +40
  CameraRig* active;  // +44 or 0
  CameraRig* next;    // +48 the rig blended to, or 0
  s32 blend_start;    // +52 clock ticks, 0 not begun
  s32 blend_ticks;    // +56
};
using CameraLensNode = CameraViewNode;
static_assert(offsetof(CameraViewNode, flags) == 24);
static_assert(offsetof(CameraViewNode, field_of_view) == 28);
static_assert(offsetof(CameraViewNode, active) == 44);
static_assert(offsetof(CameraViewNode, blend_ticks) == 56);
static_assert(sizeof(CameraViewNode) == 60);

// The lens node's own entries after the node operations (an order of ours).
namespace lens_node_slot {
inline constexpr ClassSlot<80, u32()> kType{};                     // () -> 0x141F
inline constexpr ClassSlot<88, bool(u32, LinkView*)> kRelocate{};  // (argument, link)
}  // namespace lens_node_slot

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
CameraEvent* InitCameraEvent(CameraEvent* caller, ReferenceRecord** reference, u32 value,
                             CameraNode* node);
// The destructor: the base table, the reference released, the caller's own record cut; bit 0 of
// `flags` frees it.
void DestroyCameraEvent(CameraEvent* caller, u32 flags);
// The lens node's constructor in the memory given: lens changed, field of view 8,192, the
// display's aspect, near 0.1, far 1,500, no rigs. Also named `CameraLensNode`'s constructor.
CameraViewNode* InitCameraViewNode(void* node);
// The destructor: owned rigs destroyed, both rig pointers cleared, then the game node's.
void DestroyCameraLensNode(CameraViewNode* node, u32 flags);
// One frame (clock bit 0): the rigs' view blended into the camera instance's placement, the field
// of view and the changed bit into the node; then the game node's clock handler.
s32 UpdateCameraLensNode(CameraViewNode* node, TimeClock* clock);
// Starts both rigs again; the node's stamp := the clock's time.
void RestartCameraLensNode(CameraViewNode* node, TimeClock* clock, s32 value);
bool CameraLensNodeRelocate(CameraViewNode* node, u32 argument, LinkView* link);
u32 CameraLensNodeType(CameraViewNode* node);  // 0x141F
u32 CameraLensNodeClass(CameraViewNode* node);  // 9
// The rigs' view this frame (a blend in progress mixed by its curve) into `matrix`; answers the
// field of view. Also named `CameraLensBlend`.
s32 CameraLensBlend(CameraViewNode* node, const TimeClock* clock, Matrix4x4* matrix);
// `rig` becomes the active rig (not owned); any blend is dropped; started when `start` is set.
// Answers the active rig.
CameraRig* CameraLensNodeSetRig(CameraViewNode* node, CameraRig* rig, u32 start);
// A blend from the active rig to `rig` over `ticks` by `curve` (a running blend is ended first);
// answers the next rig.
CameraRig* CameraLensNodeBlendTo(CameraViewNode* node, CameraRig* rig, s32 ticks, u32 curve);
