// Small builders that put things into a chunk without a game object: a standalone model node for an
// OGI id, a model-only instance, a camera-view instance with one shared tiny box hull, and the
// trigger volume of a trigger's layout record; the two whole-model operations on OGI model records
// (draw every rigid part, restart every material animation); the effects set up when the default
// resource set loads. OGI ids come from discs and mods: an id whose slot lies past the OGI table
// names no model (as 0xFFFF does). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct GameNode;
struct InstanceContext;
struct LayoutTrigger;

struct TriggerVolume {
  Vector4 minimum;       // (-ex, -ey, -ez, ew)
  Vector4 maximum;       // (ex, ey, ez, ew)
  Vector4 position;      // +32
  Matrix4x4 transform;   // +48 the layout's rotation, row 3 the position
  Matrix4x4 inverse;     // +112 the rigid inverse of the transform
  f32 radius_squared;    // +176 ex² + ey² + ez²
  u32 unused_b4[3];
};
static_assert(offsetof(TriggerVolume, position) == 32);
static_assert(offsetof(TriggerVolume, transform) == 48);
static_assert(offsetof(TriggerVolume, inverse) == 112);
static_assert(offsetof(TriggerVolume, radius_squared) == 176);
static_assert(sizeof(TriggerVolume) == 192);

// The fields of an OGI model record read here.
inline constexpr u32 kOgiRigidCount = 69;   // u8
inline constexpr u32 kOgiSkin = 120;        // Skin* or 0
inline constexpr u32 kOgiBlendSkin = 124;   // BlendSkin* or 0
inline constexpr u32 kOgiRigidParts = 128;  // RigidModel* array
// The three light records of a light set a model draw is given, in this order.
inline constexpr u32 kLightSetFirst = 1136;
inline constexpr u32 kLightSetSecond = 1088;
inline constexpr u32 kLightSetThird = 1200;
inline constexpr u32 kParticleSystemsPerLevel = 128;

// A 48-byte model node given the id's model (animator values 0 and 0); it belongs to no instance.
GameNode* CreateModelNode(u16 ogi_id);
// A model-only instance (context flag 0x400) in `chunk`, placed at `transform` when given.
InstanceContext* CreateModelInstance(ChunkData* chunk, u16 ogi_id, const Matrix4x4* transform);
// A camera-view instance in `chunk`: the shared 0.1-unit box hull (made on the first call), a
// camera view node given the word at G_CameraViewWord and bit 0 of its word +24.
InstanceContext* CreateCameraViewInstance(ChunkData* chunk, const Matrix4x4* transform);
// Fills the volume from the layout's half extents, position and quaternion; answers the volume.
TriggerVolume* BuildTriggerVolume(TriggerVolume* volume, const LayoutTrigger* layout);
// Draws every rigid part of the model in array order with the transform, the light set's three
// records and `value`.
void DrawModelRigidParts(u32 ogi_model, const Matrix4x4* transform, u32 light_set, u32 value);
// Restarts the material animations of the skin, the blend skin and every rigid part present.
void RestartModelAnimations(u32 ogi_model);
// The level's particle systems (room for 128) and its decal pool reset; answers 1.
s32 InitDefaultEffects();
