// The camera subsystem's nodes that instance creation builds: the camera node of a layout camera
// (384 bytes) and the camera view node of a camera-view instance (60 bytes). The camera code gives
// them their classes and behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/game_node.h"
#include "game/platform/module.h"

struct ChunkData;
struct LayoutTrigger;

inline constexpr u32 kCameraNodeBytes = 384;
inline constexpr u32 kCameraViewNodeBytes = 60;

struct CameraViewNode {
  GameNode base;
  u32 flags;        // +24 bit 0 set by the camera-view instance
  u32 view_word;    // +28 the word of G_CameraViewWord at creation
  u32 words_20[7];
};
static_assert(offsetof(CameraViewNode, flags) == 24);
static_assert(offsetof(CameraViewNode, view_word) == 28);
static_assert(sizeof(CameraViewNode) == 60);

// Constructs the node in the memory given; null when none can be made (the memory is then the
// caller's to free).
GameNode* InitCameraNode(void* node, ChunkData* chunk, const LayoutTrigger* camera);
CameraViewNode* InitCameraViewNode(void* node);
