// Scenery lights: the four light classes a chunk carries (ambient, directional, point, spot; the
// spot light's class table is `NegativeLight_Methods`), the
// attached classes that follow an instance, the chunk's 1,280-byte light controller that holds
// them in four arrays, and the gathered-lights block a model is drawn with. Counts come from a
// chunk's scenery file (outside data): an array that cannot be had gets count 0. Records as guest
// memory holds them; operations are reached through the retail class tables. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"

struct InstanceContext;
struct Stream;

enum LightKind : u32 {
  kAmbientLightKind = 0,
  kDirectionalLightKind = 1,
  kPointLightKind = 2,
  kSpotLightKind = 3,
  kPlainLightKind = 4,
  kAttachedSpotLightKind = 8,
};
inline constexpr u32 kLightKindMask = 0xFFu;
inline constexpr u32 kLightOn = 0x100u;

struct Light {
  u32 kind;  // bits 0-7 the kind, bit 8 on
  f32 intensity;
  u8 unused8[8];
  Vector4 colour;
  Vector4 position;
  Vector4 box_min;
  Vector4 box_max;
  u32 table;
  u8 unused84[12];

  // The kind word's on bit set (FUN_001cb470) or cleared (FUN_001cb488).
  static void Enable(Light* l);
  static void Disable(Light* l);
  // The kind byte := `kind`; the on bit is kept (FUN_001cb4b0).
  static void SetKind(Light* l, u8 kind);
  // Kind word, intensity, colour, position and box copied from `from`; returns `l` (FUN_001cb540).
  static Light* AssignBase(Light* l, const Light* from);
};
static_assert(offsetof(Light, colour) == 16);
static_assert(offsetof(Light, box_min) == 48);
static_assert(offsetof(Light, table) == 80);
static_assert(sizeof(Light) == 96);

struct AmbientLight {
  Light base;
};
static_assert(sizeof(AmbientLight) == 96);

struct DirectionalLight {
  Light base;
  Vector4 direction;
  u16 kept_half;  // read and copied, not used
  u8 unused114[14];
};
static_assert(offsetof(DirectionalLight, kept_half) == 112);
static_assert(sizeof(DirectionalLight) == 128);

struct PointLight {
  Light base;
  s16 falloff;  // distance falloff exponent
  u8 unused98[14];
};
static_assert(sizeof(PointLight) == 112);

struct SpotLight {
  Light base;
  Vector4 axis;
  f32 inner;       // cone cosines
  f32 outer;
  s32 angle_a;     // 16-bit units; their sum is the cone's half-angle for the box
  s32 angle_b;
  s16 falloff;     // distance falloff exponent
  u16 cone;        // cone exponent, bits 0-7
  u8 unused132[12];
};
static_assert(offsetof(SpotLight, inner) == 112);
static_assert(offsetof(SpotLight, angle_a) == 120);
static_assert(offsetof(SpotLight, falloff) == 128);
static_assert(offsetof(SpotLight, cone) == 130);
static_assert(sizeof(SpotLight) == 144);

struct AttachedAmbientLight {
  AmbientLight light;
  u32 instance;  // the InstanceContext it follows, 0 none
  u8 unused100[12];
  Vector4 world_position;
};
static_assert(offsetof(AttachedAmbientLight, world_position) == 112);
static_assert(sizeof(AttachedAmbientLight) == 128);

struct AttachedDirectionalLight {
  DirectionalLight light;
  u32 instance;
  u8 unused132[12];
  Vector4 world_position;
  Vector4 world_direction;
};
static_assert(offsetof(AttachedDirectionalLight, world_direction) == 160);
static_assert(sizeof(AttachedDirectionalLight) == 176);

struct AttachedPointLight {
  PointLight light;
  u32 instance;
  u8 unused116[12];
  Vector4 world_position;
};
static_assert(offsetof(AttachedPointLight, world_position) == 128);
static_assert(sizeof(AttachedPointLight) == 144);

struct AttachedSpotLight {
  SpotLight light;
  u32 instance;
  u8 unused148[12];
  Vector4 world_position;
  Vector4 world_axis;
};
static_assert(offsetof(AttachedSpotLight, world_axis) == 176);
static_assert(sizeof(AttachedSpotLight) == 192);

inline constexpr u32 kGatheredSlots = 3;
inline constexpr f32 kEmptyLightSlot = -1.0f;

// The strongest lights at a model, as the gathering fills them and the draws read them.
struct GatheredLights {
  Vector4 sample_point;
  Vector4 colours[kGatheredSlots];
  Vector4 directions[kGatheredSlots];
  f32 weights[kGatheredSlots];  // kEmptyLightSlot: no light in the slot
  u32 reserved;
  Vector4 ambient;
};
static_assert(sizeof(GatheredLights) == 144);

inline constexpr u32 kExtraLightArrays = 16;

struct ChunkLightController {
  u32 chunk;                 // the owning ChunkData
  u32 ambient;               // first element of each kind's array (16-byte header: the count),
  u32 directional;           //   0 none
  u32 point;
  u32 spot;
  u8 scenery[1024];          // read unchanged from the scenery file
  u32 kept_word;             // read from the scenery file, not used
  u32 ambient_count;
  u32 directional_count;
  u32 point_count;
  u32 spot_count;
  u8 unused1064[8];
  GatheredLights gathered;
  u32 extra[kExtraLightArrays];  // arrays of 96-byte lights, 0 unused
};
static_assert(offsetof(ChunkLightController, kept_word) == 1044);
static_assert(offsetof(ChunkLightController, spot_count) == 1060);
static_assert(offsetof(ChunkLightController, gathered) == 1072);
static_assert(offsetof(ChunkLightController, gathered.colours) == 1088);
static_assert(offsetof(ChunkLightController, gathered.directions) == 1136);
static_assert(offsetof(ChunkLightController, gathered.weights) == 1184);
static_assert(offsetof(ChunkLightController, gathered.ambient) == 1200);
static_assert(offsetof(ChunkLightController, extra) == 1216);
static_assert(sizeof(ChunkLightController) == 1280);

// Light class-table entries called by number (byte offsets: entry n at 8 n).
inline constexpr u32 kLightTableWord = 80;  // the class table's place in a light
namespace light_slot {
inline constexpr ClassSlot<8 * 1, void(u32)> kDestroy{};
inline constexpr ClassSlot<8 * 6, u8()> kType{};
inline constexpr ClassSlot<8 * 7, Light*(const Light*)> kAssignBase{};
inline constexpr ClassSlot<8 * 8,
                           void(const Vector4*, Vector4*, f32*, const Vector4*, const Vector4*)>
    kLightAt{};
inline constexpr ClassSlot<8 * 10, void(Stream*)> kRead{};
}  // namespace light_slot

// The controller in a block the caller allocated, for `chunk`: no lights, the gathered directions
// the default box's first vector with w 1.
ChunkLightController* CreateChunkLightController(ChunkLightController* c, u32 chunk);
// The four light arrays from the counts, every light on with its kind and class table; a count of
// 0, or an array the heap refuses (the count then becomes 0, one line), leaves a null array.
// FUN_001c7b00; also known as `MakeSceneryLights`.
void MakeChunkLights(ChunkLightController* c);
// Every light destroyed (last to first) and its array freed, the four kinds then the sixteen
// further arrays; flags bit 0 frees the controller too. FUN_001c78b0.
void DestroyLights(ChunkLightController* c, u32 flags);
// The gathered weights empty and the colours and ambient the default box's first vector.
// FUN_001cb8b8.
void ClearGatheredLights(ChunkLightController* c);
// The gathered slots that hold a light (slots 0 to 2; with `flag` slot 2 is only scaled) rotated
// by `matrix` and their colours scaled by half their weight; the ambient colour halved.
// FUN_001c7d50; also known as `FinishLightGather`.
void FinishGatheredLights(ChunkLightController* c, const Matrix4x4* matrix, u32 flag);
// The renderer's light-gathering byte cleared. FUN_001cb8b0.
void ClearLightingUnused();

// The operations of the plain classes under their retail names (the attached classes' follow).
void FUN_001cb420(Light* l, u32 flags);  // Light::Destroy: base table; bit 0 frees the light
void FUN_001cb4a0(Light* l);             // Light::SetOwnKind (kind 4)
void FUN_001cb4c0(Light* l);             // Light::Follow: nothing
void FUN_001cb4c8(AmbientLight* l, u32 flags);
void FUN_001cb4f8(AmbientLight* l);
AmbientLight* FUN_001cb508(AmbientLight* l, const AmbientLight* from);
void FUN_001cb500(const AmbientLight* l, const Vector4*, Vector4*, f32*, const Vector4*,
                  const Vector4*);  // AmbientLight::LightAt: nothing
void FUN_001cb578(DirectionalLight* l, u32 flags);
void FUN_001cb5b0(DirectionalLight* l);
DirectionalLight* FUN_001cb5c0(DirectionalLight* l, const DirectionalLight* from);
void FUN_001cb698(PointLight* l, u32 flags);
void FUN_001cb6d0(PointLight* l);
PointLight* FUN_001cb968(PointLight* l, const PointLight* from);
void FUN_001cb6e0(SpotLight* l, u32 flags);
void FUN_001cb738(SpotLight* l);
SpotLight* FUN_001cbca0(SpotLight* l, const SpotLight* from);

// The attached classes: no light of this program is made attached; their class tables refer to
// these. Follow brings the world position (and direction or axis) up to date with the instance.
void FUN_001cb7a0(AttachedAmbientLight* l, u32 flags);
void FUN_001cb7e0(AttachedAmbientLight* l);  // ComputeBounds: nothing
void FUN_001cb9f0(AttachedAmbientLight* l);  // Follow
u32 FUN_001cb7e8(AttachedAmbientLight* l);   // Unused13: 0
void FUN_001cb7f8(AttachedDirectionalLight* l, u32 flags);
void FUN_001cb838(AttachedDirectionalLight* l);
void FUN_001cbaf0(AttachedDirectionalLight* l);
u32 FUN_001cb840(AttachedDirectionalLight* l);
void FUN_001cb748(AttachedPointLight* l, u32 flags);
void FUN_001cb788(AttachedPointLight* l);
void FUN_001cbbf0(AttachedPointLight* l);
u32 FUN_001cb790(AttachedPointLight* l);
void FUN_001cb850(AttachedSpotLight* l, u32 flags);
void FUN_001cb880(AttachedSpotLight* l);     // SetOwnKind (kind 8)
void FUN_001cb890(AttachedSpotLight* l);
void FUN_001cbc40(AttachedSpotLight* l);
u32 FUN_001cb898(AttachedSpotLight* l);
// LightAt: the spot sampled from the world position along the world axis; overrides ignored.
void FUN_001c89a8(const AttachedSpotLight* l, const Vector4* point, Vector4* vector, f32* strength,
                  const Vector4* position, const Vector4* direction);

// Bounding boxes (offsets 48-79).
void ComputeAmbientLightBounds(AmbientLight* l);
void ComputeDirectionalLightBounds(DirectionalLight* l);
void ComputePointLightBounds(PointLight* l);
void ComputeSpotLightBounds(SpotLight* l);

// Sampling (class-table entry 8): the light vector and strength at `point`; the position and
// direction overrides may be null.
void DirectionalLightAt(const DirectionalLight* l, const Vector4* point, Vector4* vector,
                        f32* strength, const Vector4* position, const Vector4* direction);
// A spot light's vector and strength at `point` seen from `position` (null: the light's own)
// along `axis`.
void SpotLightFrom(const SpotLight* l, const Vector4* point, Vector4* vector, f32* strength,
                   const Vector4* position, const Vector4* axis);

struct Stream;

// The kinds' read entries (class-table entry 10), in file order: the kind word, the intensity and
// four vectors (colour, position, box), then the kind's own fields.
void ReadBaseLight(Light* l, Stream* s);                         // ambient lights
void ReadDirectionalLight(DirectionalLight* l, Stream* s);       // + direction, word 112
void ReadPointLight(PointLight* l, Stream* s);                   // + falloff exponent
void ReadNegativeLight(SpotLight* l, Stream* s);  // + axis, cosines, angles, exponents
// The type (class-table entry 6): bits 0-7 of the kind word.
u8 GetLightType(const Light* l);
// The type set to 5, 6 or 7.
void SetLightKind5(Light* l);
void SetLightKind6(Light* l);
void SetLightKind7(Light* l);

// Point evaluations, with f = K / (K + d²), K at offset 12 of the lighting constants and d the
// distance from the light's position to p. PointLightAt (the point light's LightAt): the direction
// (position - p) x f with w 1, the strength the intensity times f once per falloff step (n of 0 or
// less: the plain intensity); the position is the override when given.
void PointLightAt(const PointLight* l, const Vector4* p, Vector4* direction, f32* strength,
                  const Vector4* position, const Vector4* unused);
// The same from the attached point light's world position (+128).
void OffsetPointLightAt(const AttachedPointLight* l, const Vector4* p, Vector4* direction,
                        f32* strength);
// Intensity x f from the world position (+112); no direction.
void PositionalStrengthAt(const AttachedAmbientLight* l, const Vector4* p, const void* unused,
                          f32* strength);
// Intensity x f from the world position (+144); the direction is the world direction (+160).
void AimedStrengthAt(const AttachedDirectionalLight* l, const Vector4* p, Vector4* direction,
                     f32* strength);
// The spot light's LightAt: SpotLightFrom along the light's own axis.
void SpotLightAt(const SpotLight* l, const Vector4* p, Vector4* direction, f32* strength,
                 const Vector4* position, const Vector4* unused);

// Fills LightingConstants (144 bytes): three zeros, the falloff K = 25.0, (1, 1, 1, 1),
// (0, 0, 0, 1), (0.5, 0.5, 0.5, 1) twice, (0, 1, 0, 1), (1, 0, 0, 1), (0, 0, -1, 1) and
// (0, -1, 0, 1). One of the game's static initialisers.
void InitLightingConstants();
