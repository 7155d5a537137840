/*
 * Builds instances that consist of a model or a camera view, fills trigger volumes from their
 * layout, and draws or restarts the parts of a model. Both instance builders follow one path: make
 * a context, place it, attach a node of class 1, then add it to the chunk. A node that cannot be
 * made does not stop them, so callers may get an instance without one; null means that the context
 * itself failed. Model data is read through guest addresses and offsets, and its parts are
 * optional.
 */
#include "game/objects/model_instances.h"

#include "game/animation/animation_player.h"
#include "game/animation/ogi_node.h"
#include "game/camera/camera_nodes.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/graphics/model_animations.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/layout_trigger.h"
#include "game/libc/string.h"
#include "game/loading/resource_set.h"
#include "game/objects/instance_factory.h"
#include "game/particles/decals.h"
#include "game/particles/level_effects.h"
#include "game/platform/math_imports.h"
#include "game/platform/model_lights.h"
#include "game/platform/platform.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_hull.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kHullBytes = 32;
constexpr gm::FloatConstant kViewBoxHalf{0x3DCCCCCDu};  // 0.1

InstanceContext* NewInstanceContext() {
  auto* memory = QR_NEW(InstanceContext, "NewInstanceContext");
  return memory != nullptr ? InitInstanceContext(memory) : nullptr;
}

// The hull every camera-view instance borrows, made on first need.
CollisionHull* CameraViewHull(const Vector4* minimum, const Vector4* maximum) {
  // One hull serves all camera views, so the box arguments count only on the call that builds it.
  // A later call with a different box would get the first one back.
  if (qr::guest::CameraViewHull() == 0) {
    auto* hull = static_cast<CollisionHull*>(QR_ALLOCATE(kHullBytes, "CameraViewHull"));
    if (hull == nullptr) return nullptr;  // the view borrows no hull
    InitHull(hull);
    BuildBoxHull(hull, minimum, maximum);
    qr::guest::CameraViewHull() = GuestAddress(hull);
  }
  return GuestPointer<CollisionHull>(qr::guest::CameraViewHull());
}

template <typename T>
T* ModelWord(u32 model, u32 offset) {
  // The word at the offset is itself a guest address, so there are two steps: find the word, then
  // convert what it holds. Callers test the result for null.
  return GuestPointer<T>(*GuestPointer<const u32>(model + offset));
}

}  // namespace

GameNode* CreateModelNode(u16 ogi_id) {
  void* memory = QR_ALLOCATE(kOgiNodeBytes, "CreateModelNode");
  if (memory == nullptr) return nullptr;
  GameNode* node = InitOgiNode(memory);
  if (node == nullptr) {
    // A failed initialisation leaves the raw memory with this function, which has to free it
    // before returning null.
    MemoryDeallocate_(memory);
    return nullptr;
  }
  SetInstanceOGI_(node, OgiModelOfId(GameResourceSet(), ogi_id), 0, 0);
  return node;
}

InstanceContext* CreateModelInstance(ChunkData* chunk, u16 ogi_id, const Matrix4x4* transform) {
  InstanceContext* c = NewInstanceContext();
  if (c == nullptr) return nullptr;
  if (transform != nullptr) PlaceInstance(c, transform);
  GameNode* node = CreateModelNode(ogi_id);
  // The flag is set even when the node could not be made, so a bare instance still counts as
  // model-only.
  c->flags |= kContextModelOnly;
  if (node != nullptr) {
    RegisterNode(c, 1, node);
    ModelNode::AttachCollision(reinterpret_cast<ModelNode*>(node));
  }
  // Comes last, so the chunk receives an instance that is already placed and has its node.
  if (chunk != nullptr) ChunkData_AddInstance(chunk, c);
  return c;
}

InstanceContext* CreateCameraViewInstance(ChunkData* chunk, const Matrix4x4* transform) {
  const u32 view_word = qr::guest::CameraViewWord();
  InstanceContext* c = NewInstanceContext();
  if (c == nullptr) return nullptr;
  if (transform != nullptr) PlaceInstance(c, transform);
  const f32 h = kViewBoxHalf;
  const Vector4 minimum{-h, -h, -h, 1.0f};
  const Vector4 maximum{h, h, h, 1.0f};
  c->collision.borrowed_hull = GuestAddress(CameraViewHull(&minimum, &maximum));
  // The local box is written separately, so the instance has its bounds even if no hull could be
  // allocated.
  memcpy(c->collision.local_box, &minimum, sizeof(Vector4));
  memcpy(c->collision.local_box + sizeof(Vector4), &maximum, sizeof(Vector4));
  void* memory = QR_ALLOCATE(kCameraViewNodeBytes, "CreateCameraViewInstance");
  if (CameraViewNode* node = memory != nullptr ? InitCameraViewNode(memory) : nullptr) {
    node->field_of_view = static_cast<s32>(view_word);
    node->flags |= 1u;
    RegisterNode(c, 1, &node->base);
  } else {
    MemoryDeallocate_(memory);
  }
  if (chunk != nullptr) ChunkData_AddInstance(chunk, c);
  return c;
}

TriggerVolume* BuildTriggerVolume(TriggerVolume* v, const LayoutTrigger* layout) {
  const Vector4& e = layout->half_extents;
  v->minimum = Vector4{-e.x, -e.y, -e.z, e.w};
  v->maximum = e;
  v->position = layout->position;
  InitIdentityMatrix(&v->transform);
  Rotate_(&v->transform, &layout->rotation);
  // The copy covers elements 12 to 15, so the position's w lands in element 15. It has to precede
  // the copy into `inverse`, or the inverse would lack the translation.
  memcpy(&v->transform.m[12], &v->position, sizeof(Vector4));
  v->inverse = v->transform;
  orve_vu0_invert_rigid_in_place(GuestAddress(&v->inverse));
  // The half sizes come out negative, but squaring removes the sign. Half extents of (3, 4, 0)
  // give -3, -4 and 0, hence a radius of 5 and a stored square of 25.
  const f32 hx = (v->minimum.x - v->maximum.x) * 0.5f;
  const f32 hy = (v->minimum.y - v->maximum.y) * 0.5f;
  const f32 hz = (v->minimum.z - v->maximum.z) * 0.5f;
  const f32 r = gm::Sqrt((hx * hx + hy * hy) + hz * hz);
  v->radius_squared = r * r;
  return v;
}

void DrawModelRigidParts(u32 model, const Matrix4x4* transform, u32 light_set, u32 value) {
  const Platform::Graphics::ModelLights lights{
      light_set + kLightSetFirst, light_set + kLightSetSecond, light_set + kLightSetThird};
  const u32 count = *GuestPointer<const u8>(model + kOgiRigidCount);
  RigidModel* const* parts = ModelWord<RigidModel* const>(model, kOgiRigidParts);
  // The null test guards a model that has a part count but no part array.
  for (u32 i = 0; i < count && parts != nullptr; ++i) {
    Platform::Graphics::DrawRigidModel(parts[i], transform, lights, value);
  }
}

void RestartModelAnimations(u32 model) {
  // Skin, blend skin and rigid parts are handled independently, so a model with just one of them
  // still restarts correctly.
  if (Skin* skin = ModelWord<Skin>(model, kOgiSkin)) Platform::Graphics::RestartAnimations(skin);
  if (BlendSkin* blend = ModelWord<BlendSkin>(model, kOgiBlendSkin))
    Platform::Graphics::RestartAnimations(blend);
  const u32 count = *GuestPointer<const u8>(model + kOgiRigidCount);
  RigidModel* const* parts = ModelWord<RigidModel* const>(model, kOgiRigidParts);
  for (u32 i = 0; i < count && parts != nullptr; ++i)
    Platform::Graphics::RestartAnimations(parts[i]);
}

s32 InitDefaultEffects() {
  InitParticleSystemsForLevel(kParticleSystemsPerLevel);
  ResetDecalUvPacket(LevelDecals());
  return 1;
}
