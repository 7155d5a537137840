// The scenery lights block of a chunk (ReadSceneryLights) and the light kinds' readers, type query
// and setters, the point-light evaluations and the lighting constants.
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/lights.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream.h"

namespace {

constexpr u32 kFalloffOffset = 12;  // in the lighting constants

// The lighting constants: three zeros, the falloff K, then seven unit vectors.
constexpr f32 kLightingConstants[36] = {
    0.0f, 0.0f,  0.0f, 25.0f, 1.0f, 1.0f, 1.0f,  1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
    0.5f, 0.5f,  0.5f, 1.0f,  0.5f, 0.5f, 0.5f,  1.0f, 0.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 0.0f,  0.0f, 1.0f,  0.0f, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
static_assert(sizeof kLightingConstants == 144);

// Bytes a light of each kind reads from the file, in kind order.
constexpr u32 kBaseLightBytes = 4 + 4 + 4 * 16;
constexpr u32 kLightFileBytes[4] = {kBaseLightBytes, kBaseLightBytes + 16 + 2,
                                    kBaseLightBytes + 2, kBaseLightBytes + 16 + 4 * 4 + 2 * 2};
constexpr u32 kReferenceBytes = 1024;

struct Kind {
  u32 ChunkLightController::*count;
  u32 ChunkLightController::*first;
  u32 element_bytes;
};
constexpr Kind kKinds[4] = {
    {&ChunkLightController::ambient_count, &ChunkLightController::ambient, sizeof(AmbientLight)},
    {&ChunkLightController::directional_count, &ChunkLightController::directional,
     sizeof(DirectionalLight)},
    {&ChunkLightController::point_count, &ChunkLightController::point, sizeof(PointLight)},
    {&ChunkLightController::spot_count, &ChunkLightController::spot, sizeof(SpotLight)},
};

void SayLightsCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a chunk's scenery lights block is damaged: its counts are cut to its bytes\n",
          &said);
}

f32 Falloff() {
  f32 k = 0.0f;
  memcpy(&k, qr::guest::LightingConstants() + kFalloffOffset, 4);
  return k;
}

// K / (K + d²) for the light at `from` seen at p.
f32 FalloffAt(const Vector4& from, const Vector4* p, Vector4* delta) {
  const f32 dx = from.x - p->x;
  const f32 dy = from.y - p->y;
  const f32 dz = from.z - p->z;
  *delta = Vector4{dx, dy, dz, 1.0f};
  const f32 k = Falloff();
  return k / (k + (dx * dx + dy * dy + dz * dz));
}

// The point-light evaluation from `from`: the direction scaled by f (w 1) and the intensity times
// f, n times in turn (none for n of 0 or less).
void PointFrom(const PointLight* l, const Vector4& from, const Vector4* p, Vector4* direction,
               f32* strength) {
  Vector4 d{};
  const f32 f = FalloffAt(from, p, &d);
  *direction = Vector4{d.x * f, d.y * f, d.z * f, 1.0f};
  f32 s = l->base.intensity;
  for (s32 n = 0; n < l->falloff; ++n) s = s * f;
  *strength = s;
}

// The counts cut, in kind order, to what the bytes left can hold.
bool CutCounts(ChunkLightController* c, u32 bytes_left) {
  bool cut = false;
  for (u32 k = 0; k < 4; ++k) {
    u32& count = c->*kKinds[k].count;
    const u32 fit = bytes_left / kLightFileBytes[k];
    if (count > fit) {
      count = fit;
      cut = true;
    }
    bytes_left -= count * kLightFileBytes[k];
  }
  return cut;
}

// Every light of the controller read through its class's read entry; the bytes of a kind whose
// array the heap refused are stepped over, so the kinds after it read their own.
void ReadLights(ChunkLightController* c, const u32 (&asked)[4], Stream* s) {
  for (u32 k = 0; k < 4; ++k) {
    const u32 first = c->*kKinds[k].first;
    if (first == 0) {
      StreamMovePositionBy(s, static_cast<s32>(asked[k] * kLightFileBytes[k]));
      continue;
    }
    for (u32 i = 0; i < c->*kKinds[k].count; ++i) {
      CallClassTableAt(GuestPointer<void>(first + i * kKinds[k].element_bytes),
                       kLightTableWord, light_slot::kRead, s);
    }
  }
}

void ReadInto(ChunkLightController* c, Stream* s) {
  StreamReadBytes(s, c->scenery, kReferenceBytes, 0);
  StreamReadUInt(s, &c->kept_word);
  for (const Kind& k : kKinds) StreamReadUInt(s, &(c->*k.count));
  if (CutCounts(c, StreamBytesLeft(s))) SayLightsCut();
  u32 asked[4];
  for (u32 k = 0; k < 4; ++k) asked[k] = c->*kKinds[k].count;
  MakeChunkLights(c);
  ReadLights(c, asked, s);
}

}  // namespace

void ReadSceneryLights(u32 light_set, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  if (light_set != 0) {
    ReadInto(GuestPointer<ChunkLightController>(light_set), s);
    return;
  }
  // No light set to hold them: the block is read into one of its own and dropped, so the reading
  // goes on behind it.
  auto* scratch = QR_NEW(ChunkLightController, "ReadSceneryLights");
  if (scratch == nullptr) {
    StreamSetEOF(s);
    return;
  }
  CreateChunkLightController(scratch, 0);
  ReadInto(scratch, s);
  DestroyLights(scratch, 1);
}

void ReadBaseLight(Light* l, Stream* s) {
  StreamReadBytes(s, &l->kind, 4, 0);
  StreamReadFloat(s, &l->intensity);
  StreamReadBytes(s, &l->colour, 16, 0);
  StreamReadBytes(s, &l->position, 16, 0);
  StreamReadBytes(s, &l->box_min, 16, 0);
  StreamReadBytes(s, &l->box_max, 16, 0);
}

void ReadDirectionalLight(DirectionalLight* l, Stream* s) {
  ReadBaseLight(&l->base, s);
  StreamReadBytes(s, &l->direction, 16, 0);
  StreamReadShort(s, &l->kept_half);
}

void ReadPointLight(PointLight* l, Stream* s) {
  ReadBaseLight(&l->base, s);
  StreamReadShort(s, reinterpret_cast<u16*>(&l->falloff));
}

void ReadNegativeLight(SpotLight* l, Stream* s) {
  ReadBaseLight(&l->base, s);
  StreamReadBytes(s, &l->axis, 16, 0);
  StreamReadFloat(s, &l->inner);
  StreamReadFloat(s, &l->outer);
  StreamReadUInt(s, reinterpret_cast<u32*>(&l->angle_a));
  StreamReadUInt(s, reinterpret_cast<u32*>(&l->angle_b));
  StreamReadShort(s, reinterpret_cast<u16*>(&l->falloff));
  StreamReadShort(s, &l->cone);
}

u8 GetLightType(const Light* l) { return static_cast<u8>(l->kind & kLightKindMask); }

void SetLightKind5(Light* l) { Light::SetKind(l, 5); }
void SetLightKind6(Light* l) { Light::SetKind(l, 6); }
void SetLightKind7(Light* l) { Light::SetKind(l, 7); }

void PointLightAt(const PointLight* l, const Vector4* p, Vector4* direction, f32* strength,
                  const Vector4* position, const Vector4*) {
  PointFrom(l, position != nullptr ? *position : l->base.position, p, direction, strength);
}

void OffsetPointLightAt(const AttachedPointLight* l, const Vector4* p, Vector4* direction,
                        f32* strength) {
  PointFrom(&l->light, l->world_position, p, direction, strength);
}

void PositionalStrengthAt(const AttachedAmbientLight* l, const Vector4* p, const void*,
                          f32* strength) {
  Vector4 d{};
  *strength = l->light.base.intensity * FalloffAt(l->world_position, p, &d);
}

void AimedStrengthAt(const AttachedDirectionalLight* l, const Vector4* p, Vector4* direction,
                     f32* strength) {
  Vector4 d{};
  *strength = l->light.base.intensity * FalloffAt(l->world_position, p, &d);
  *direction = l->world_direction;
}

void SpotLightAt(const SpotLight* l, const Vector4* p, Vector4* direction, f32* strength,
                 const Vector4* position, const Vector4*) {
  SpotLightFrom(l, p, direction, strength, position, &l->axis);
}

void InitLightingConstants() {
  memcpy(qr::guest::LightingConstants(), kLightingConstants, sizeof kLightingConstants);
}
