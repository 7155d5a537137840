// GatherStrongestLights: the three lights that act most strongly on a model, and the ambient
// colour of the rest, in the light set's gathered-lights block.
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/graphics/lights.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/platform/imports.h"
#include "game/render/render_view.h"

namespace {

constexpr u32 kOwnerMaskWord = 324;  // in the light set's owner: the mask record
constexpr u32 kMaskBytesAt = 52;     // in the mask record: 16 bytes, bit k of byte j = ref 8j + k
constexpr u32 kMaskBytes = 16;
constexpr u32 kArrayKinds = 4;

struct LightReference {
  u32 index;
  u32 array_kind;  // 0 ambient, 1 directional, 2 point, 3 spot
};
static_assert(sizeof(LightReference) == 8);

u32 g_gatherings = 0;

// One evaluated light on its way into the slots.
struct Sample {
  f32 strength;
  Vector4 direction;
};

u8 TypeOf(const Light* l) { return CallClassTableAt(l, kLightTableWord, light_slot::kType); }

Sample Evaluate(const Light* l, const Vector4* point, const Vector4* position,
                const Vector4* direction) {
  Sample s{0.0f, Vector4{}};
  CallClassTableAt(l, kLightTableWord, light_slot::kLightAt, point, &s.direction,
                   &s.strength, position, direction);
  return s;
}

void AddColour(GatheredLights* g, const Light* l, f32 k) {
  g->ambient.x = g->ambient.x + k * l->colour.x;
  g->ambient.y = g->ambient.y + k * l->colour.y;
  g->ambient.z = g->ambient.z + k * l->colour.z;
}

// The sample into the first of the `used` slots it beats (strictly), the slots below moving down
// one place and the last in use falling out; dropped when it beats none.
void Insert(GatheredLights* g, u32 used, const Light* l, const Sample& s) {
  u32 slot = 0;
  while (slot < used && !(s.strength > g->weights[slot])) ++slot;
  if (slot == used) return;
  for (u32 j = used - 1; j > slot; --j) {
    g->weights[j] = g->weights[j - 1];
    g->directions[j] = g->directions[j - 1];
    g->colours[j] = g->colours[j - 1];
  }
  g->weights[slot] = s.strength;
  g->directions[slot] = s.direction;
  g->colours[slot] = l->colour;
}

// The own light of a nonzero type, evaluated at the model from its place under the inverse of the
// current view's clip matrix, into slot 2.
void PlaceOwnLight(GatheredLights* g, const Light* own, u8 type) {
  Matrix4x4 inverse;
  InitIdentityMatrix(&inverse);
  if (qr::guest::CurrentRenderView() != 0) {
    const auto* view = GuestPointer<const RenderView>(qr::guest::CurrentRenderView());
    orve_vu0_invert_rigid(GuestAddress(&inverse), GuestAddress(&view->world_to_clip));
  }
  Vector4 position{};
  MultiplyMatrixByVector(&inverse, &own->position, &position);
  Vector4 direction{};
  if (type == kDirectionalLightKind) {
    const auto* directional = reinterpret_cast<const DirectionalLight*>(own);
    TransformVector_(&inverse, &directional->direction, &direction);
    const f32 k = RSQRT_n32(&direction, gm::kNormaliseEps);
    direction.x = direction.x * k;
    direction.y = direction.y * k;
    direction.z = direction.z * k;
  }
  const Sample s = Evaluate(own, &g->sample_point, &position,
                            type == kDirectionalLightKind ? &direction : nullptr);
  g->weights[2] = s.strength;
  g->directions[2] = s.direction;
  g->colours[2] = own->colour;
}

// The light of a reference, or 0 when its kind is not one of the four or its array is absent or
// holds no light at its index.
const Light* Referenced(const ChunkLightController* c, const LightReference& r) {
  if (r.array_kind >= kArrayKinds) return nullptr;
  const u32 firsts[kArrayKinds] = {c->ambient, c->directional, c->point, c->spot};
  const u32 counts[kArrayKinds] = {c->ambient_count, c->directional_count, c->point_count,
                                   c->spot_count};
  constexpr u32 kBytes[kArrayKinds] = {sizeof(AmbientLight), sizeof(DirectionalLight),
                                       sizeof(PointLight), sizeof(SpotLight)};
  const u32 k = r.array_kind;
  if (firsts[k] == 0 || r.index >= counts[k]) return nullptr;
  return GuestPointer<const Light>(firsts[k] + r.index * kBytes[k]);
}

// The 16 mask bytes of the place, 0 when the owner or its mask record is absent.
const u8* MaskOf(const ChunkLightController* c) {
  if (c->chunk == 0) return nullptr;
  const u32 mask = *GuestPointer<const u32>(c->chunk + kOwnerMaskWord);
  return mask != 0 ? GuestPointer<const u8>(mask + kMaskBytesAt) : nullptr;
}

void GatherChunkLights(ChunkLightController* c, u32 used) {
  const u8* mask = MaskOf(c);
  if (mask == nullptr) return;
  const auto* refs = reinterpret_cast<const LightReference*>(c->scenery);
  GatheredLights* g = &c->gathered;
  for (u32 j = 0; j < kMaskBytes; ++j) {
    if (mask[j] == 0) continue;
    for (u32 bit = 0; bit < 8; ++bit) {
      if (((mask[j] >> bit) & 1u) == 0) continue;
      const Light* l = Referenced(c, refs[8 * j + bit]);
      if (l == nullptr) continue;
      if (TypeOf(l) == kAmbientLightKind) {
        AddColour(g, l, l->intensity);
      } else {
        Insert(g, used, l, Evaluate(l, &g->sample_point, nullptr, nullptr));
      }
    }
  }
}

void GatherRunTimeLights(ChunkLightController* c, u32 used) {
  GatheredLights* g = &c->gathered;
  for (u32 address : c->extra) {
    if (address == 0) continue;
    const auto* l = GuestPointer<const Light>(address);
    const Sample s = Evaluate(l, &g->sample_point, nullptr, nullptr);
    if (TypeOf(l) == kAmbientLightKind) {
      AddColour(g, l, s.strength);
    } else {
      Insert(g, used, l, s);
    }
  }
}

}  // namespace

void GatherStrongestLights(u32 light_set, const Matrix4x4* matrix, u32 own_light) {
  ++g_gatherings;
  if (light_set == 0) return;
  auto* c = GuestPointer<ChunkLightController>(light_set);
  ClearGatheredLights(c);
  u32 used = kGatheredSlots;
  bool own_in_slot = false;
  if (own_light != 0) {
    const auto* own = GuestPointer<const Light>(own_light);
    const u8 type = TypeOf(own);
    if (type == kAmbientLightKind) {
      AddColour(&c->gathered, own, own->intensity);
    } else {
      PlaceOwnLight(&c->gathered, own, type);
      own_in_slot = true;
    }
    used = kGatheredSlots - 1;
  }
  GatherChunkLights(c, used);
  GatherRunTimeLights(c, used);
  FinishGatheredLights(c, matrix, own_in_slot ? 1u : 0u);
}
