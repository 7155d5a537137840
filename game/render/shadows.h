// The shadow records an instance is given by other subsystems: the rectangle shadow shape, the box
// shadow record over it, the shadow reference an instance's ShadowNode holds in its slots, and the
// slot replacement. The rendering front gives them their behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ShadowNode;

inline constexpr u32 kShadowRecordSize = 32;     // rectangle shadow, box shadow
inline constexpr u32 kShadowReferenceSize = 12;

// A 32-byte rectangle shadow of the kind with the half extents (default box, unit scale).
void* InitRectangleShadow(void* record, u32 kind, f32 half_width, f32 half_depth);
// A 32-byte default rectangle shadow shape of the kind and size.
void* MakeRectangleShadow(void* block, u32 kind, f32 size);
// A 32-byte box shadow record over the shape.
void* MakeBoxShadowRecord(void* block, void* shape, f32 range, f32 offset);
// A 12-byte shadow reference to the record at the height.
void* MakeShadowReference(void* block, void* record, f32 height);
// Puts the reference into the node's slot, freeing the one held before.
void ReplaceShadowSlot(ShadowNode* node, u32 slot, void* reference);
