/*
 * Owns a chunk's light arrays and prepares the lights gathered for drawing. Creation zeroes the
 * counts and array addresses; the counts have to be filled in before MakeChunkLights allocates
 * from them, and DestroyLights later takes the arrays down. For gathering, ClearGatheredLights
 * empties the slots and FinishGatheredLights turns the filled ones into final directions and
 * colours. kLightArrays lets one loop serve all four kinds.
 */
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_records.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {

// A kind's array in the controller: its count, its first element, the element size and class.
struct LightArray {
  u32 ChunkLightController::*count;
  u32 ChunkLightController::*first;
  u32 element_bytes;
  u32 kind;
  u32 table;
};
// The order is also the order of allocation, so when the heap runs short the earlier kinds get
// their memory first.
const LightArray kLightArrays[4] = {
    {&ChunkLightController::ambient_count, &ChunkLightController::ambient, sizeof(AmbientLight),
     kAmbientLightKind, qr::guest::kAmbientLightMethods},
    {&ChunkLightController::directional_count, &ChunkLightController::directional,
     sizeof(DirectionalLight), kDirectionalLightKind, qr::guest::kDirectionalLightMethods},
    {&ChunkLightController::point_count, &ChunkLightController::point, sizeof(PointLight),
     kPointLightKind, qr::guest::kPointLightMethods},
    {&ChunkLightController::spot_count, &ChunkLightController::spot, sizeof(SpotLight),
     kSpotLightKind, qr::guest::kNegativeLightMethods},
};

const Vector4& DefaultVector() {
  return *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
}

void SayLightsRefused() {
  static bool said = false;
  SayOnce("[qr.gfx] a chunk's scenery lights do not fit the heap: a kind of them is left out\n",
          &said);
}

// count × element + 16 bytes, 0 when that does not fit 32 bits or the heap refuses.
u32 NewLightArray(u32 count, u32 element_bytes) {
  // Worked out in 64 bits so that a huge count cannot wrap: 16,777,216 elements of 256 bytes make
  // 2^32, which in 32 bits would leave just the header.
  const u64 bytes = u64{count} * element_bytes + kArrayHeaderBytes;
  if (bytes > 0xFFFFFFFFull) return 0;
  void* block = QR_ALLOCATE2(static_cast<u32>(bytes), "MakeChunkLights");
  if (block == nullptr) return 0;
  *static_cast<u32*>(block) = count;
  // The address returned is that of the first element; the count sits in the header before it,
  // where DestroyLightArray looks for it.
  return GuestAddress(block) + kArrayHeaderBytes;
}

// Every element's Destroy (flags 0), last to first, then the block.
void DestroyLightArray(u32 first, u32 element_bytes) {
  if (first == 0) return;
  const u32 count = *GuestPointer<u32>(first - kArrayHeaderBytes);
  for (u32 i = count; i-- > 0;) {
    // Flags 0 keep an element from freeing itself, since it lies inside the block freed below.
    CallClassTableAt(GuestPointer<void>(first + i * element_bytes), kLightTableWord,
                     light_slot::kDestroy, 0u);
  }
  MemoryDeallocate_(GuestPointer<void>(first - kArrayHeaderBytes));
}

// w is left as it is.
void ScaleColour(Vector4* colour, f32 k) {
  colour->x = colour->x * k;
  colour->y = colour->y * k;
  colour->z = colour->z * k;
}

}  // namespace

ChunkLightController* CreateChunkLightController(ChunkLightController* c, u32 chunk) {
  c->chunk = chunk;
  c->ambient = c->directional = c->point = c->spot = 0;
  memset(c->extra, 0, sizeof c->extra);
  c->kept_word = 0;
  c->ambient_count = c->directional_count = c->point_count = c->spot_count = 0;
  const Vector4& d = DefaultVector();
  // The directions get their default just here; ClearGatheredLights resets weights and colours but
  // not directions.
  for (Vector4& direction : c->gathered.directions) direction = Vector4{d.x, d.y, d.z, 1.0f};
  return c;
}
QR_RETAIL_PORT(0x001C7778, CreateChunkLightController);

void MakeChunkLights(ChunkLightController* c) {
  for (const LightArray& a : kLightArrays) {
    u32& count = c->*a.count;
    u32& first = c->*a.first;
    // The old address is overwritten without being freed, so this is meant for a controller that
    // holds no arrays yet.
    first = count != 0 ? NewLightArray(count, a.element_bytes) : 0;
    if (count != 0 && first == 0) {
      SayLightsRefused();
      // The count goes to 0 with the missing array, so that loops over this kind do not run from
      // address 0; the other kinds are still made.
      count = 0;
    }
    for (u32 i = 0; i < count; ++i) {
      Light* l = GuestPointer<Light>(first + i * a.element_bytes);
      l->kind = kLightOn + a.kind;
      // DestroyLightArray calls Destroy through this word, so it must be set on every element.
      l->table = a.table;
    }
  }
}

void DestroyLights(ChunkLightController* c, u32 flags) {
  for (const LightArray& a : kLightArrays) DestroyLightArray(c->*a.first, a.element_bytes);
  // The extra arrays need the same header with a count, and elements of AmbientLight's size.
  for (u32 first : c->extra) DestroyLightArray(first, sizeof(AmbientLight));
  if ((flags & 1u) != 0) MemoryDeallocate2_(c);
}

void ClearGatheredLights(ChunkLightController* c) {
  const Vector4& d = DefaultVector();
  for (u32 i = 0; i < kGatheredSlots; ++i) {
    c->gathered.weights[i] = kEmptyLightSlot;
    c->gathered.colours[i] = d;
  }
  c->gathered.ambient = d;
}

void FinishGatheredLights(ChunkLightController* c, const Matrix4x4* matrix, u32 flag) {
  GatheredLights& g = c->gathered;
  // A set flag keeps the last slot's direction out of the matrix transform; its colour is scaled
  // separately below, where index 2 is that slot as long as kGatheredSlots is 3.
  const u32 rotated = flag == 0 ? kGatheredSlots : kGatheredSlots - 1;
  // Stops at the first negative weight, so filled slots must be packed from the front.
  for (u32 i = 0; i < rotated && !(g.weights[i] < 0.0f); ++i) {
    // Copied first because the transform writes back to the same slot.
    const Vector4 direction = g.directions[i];
    TransformVector_(matrix, &direction, &g.directions[i]);
    // A weight of 0.8 scales the colour by 0.4.
    ScaleColour(&g.colours[i], g.weights[i] * 0.5f);
  }
  if (flag != 0) ScaleColour(&g.colours[2], g.weights[2] * 0.5f);
  ScaleColour(&g.ambient, 0.5f);
}

void ClearLightingUnused() { qr::guest::LightGathering() = 0; }

QR_RETAIL_PORT(0x001C7B00, MakeChunkLights);
QR_RETAIL_PORT(0x001C78B0, DestroyLights);
QR_RETAIL_PORT(0x001CB8B8, ClearGatheredLights);
QR_RETAIL_PORT(0x001C7D50, FinishGatheredLights);
QR_RETAIL_PORT(0x001CB8B0, ClearLightingUnused);
