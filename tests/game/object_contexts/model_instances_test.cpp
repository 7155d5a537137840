// Model nodes, model-only and camera-view instances, trigger volumes, the whole-model draw and
// restart, and the default effects.
#include "game/animation/material_animation.h"
#include "game/animation/ogi_node.h"
#include "game/objects/model_instances.h"

#include "game/camera/camera_nodes.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_trigger.h"
#include "game/objects/instance_factory.h"
#include "game/testkit/builders.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/libc/string.h"
#include "game/particles/decals.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"

namespace {

LayoutTrigger* NewLayout(Vector4 rotation, Vector4 position, Vector4 half_extents) {
  auto* layout = qt::NewRecord<LayoutTrigger>();
  layout->rotation = rotation;
  layout->position = position;
  layout->half_extents = half_extents;
  return layout;
}

// An OGI model record of `parts` rigid parts (at 0x1000 + 16 i), with a skin and blend skin when
// asked.
u32 NewModel(u32 parts, u32 skin, u32 blend_skin) {
  u8* model = static_cast<u8*>(MemoryAllocate(144));
  for (u32 i = 0; i < 144; ++i) model[i] = 0;
  model[kOgiRigidCount] = static_cast<u8>(parts);
  u32* array = parts != 0 ? static_cast<u32*>(MemoryAllocate(4 * parts)) : nullptr;
  for (u32 i = 0; i < parts; ++i) array[i] = 0x1000 + 16 * i;
  *reinterpret_cast<u32*>(model + kOgiSkin) = skin;
  *reinterpret_cast<u32*>(model + kOgiBlendSkin) = blend_skin;
  *reinterpret_cast<u32*>(model + kOgiRigidParts) = GuestAddress(array);
  return GuestAddress(model);
}

}  // namespace

QT_TEST(TriggerVolumes, HalfExtentsAndRadius) {
  TriggerVolume v;
  BuildTriggerVolume(&v, NewLayout({0, 0, 0, 1}, {5, 6, 7, 1}, {1, 2, 2, 0}));
  const Vector4 minimum{-1, -2, -2, 0}, maximum{1, 2, 2, 0};
  QT_EXPECT_EQ(v.minimum.x, minimum.x);
  QT_EXPECT_EQ(v.minimum.y, minimum.y);
  QT_EXPECT_EQ(v.minimum.z, minimum.z);
  QT_EXPECT_BITS(v.minimum.w, 0u);
  QT_EXPECT_EQ(v.maximum.z, maximum.z);
  QT_EXPECT_EQ(v.radius_squared, 9.0f);
  QT_EXPECT_EQ(v.position.y, 6.0f);
}

// The identity quaternion: rows 0-2 of the transform are the identity, row 3 the position, and the
// rigid inverse holds the negated position.
QT_TEST(TriggerVolumes, IdentityRotationInverse) {
  TriggerVolume v;
  BuildTriggerVolume(&v, NewLayout({0, 0, 0, 1}, {5, -6, 7, 1}, {1, 1, 1, 0}));
  for (u32 r = 0; r < 3; ++r) {
    for (u32 c = 0; c < 4; ++c) {
      QT_EXPECT_EQ(v.transform.m[4 * r + c], r == c ? 1.0f : 0.0f);
      QT_EXPECT_EQ(v.inverse.m[4 * r + c], r == c ? 1.0f : 0.0f);
    }
  }
  QT_EXPECT_EQ(v.transform.m[12], 5.0f);
  QT_EXPECT_EQ(v.transform.m[13], -6.0f);
  QT_EXPECT_EQ(v.inverse.m[12], -5.0f);
  QT_EXPECT_EQ(v.inverse.m[13], 6.0f);
  QT_EXPECT_EQ(v.inverse.m[14], -7.0f);
}

// Every camera-view instance borrows one hull, made by the first.
QT_TEST(CameraViewInstances, OneSharedHull) {
  qt::InitInstanceFramework();
  qr::guest::CameraViewWord() = 0x1234;
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* first = CreateCameraViewInstance(chunk, nullptr);
  InstanceContext* second = CreateCameraViewInstance(chunk, nullptr);
  QT_ASSERT_NE(qr::guest::CameraViewHull(), 0u);
  const CollisionHull* hull = GuestPointer<CollisionHull>(qr::guest::CameraViewHull());
  QT_EXPECT_EQ(hull->face_count, 6u);  // the view box's hull
  QT_EXPECT_BITS(HullVertex(hull, 6)->x, 0x3DCCCCCDu);
  QT_EXPECT_EQ(first->collision.borrowed_hull, qr::guest::CameraViewHull());
  QT_EXPECT_EQ(second->collision.borrowed_hull, first->collision.borrowed_hull);
  const f32* box = reinterpret_cast<const f32*>(second->collision.local_box);
  QT_EXPECT_BITS(box[0], 0xBDCCCCCDu);  // -0.1
  QT_EXPECT_BITS(box[4], 0x3DCCCCCDu);  // 0.1
  QT_EXPECT_EQ(box[7], 1.0f);
  auto* node = reinterpret_cast<CameraViewNode*>(GetGameNode_(&second->nodes, 9));
  QT_ASSERT_NE(node, nullptr);
  QT_EXPECT_EQ(node->field_of_view, 0x1234);
  QT_EXPECT_EQ(node->flags & 1u, 1u);
  QT_EXPECT_EQ(second->chunk, chunk);
}

QT_TEST(ModelNodes, NodeWithoutModelForNoId) {
  qt::NewResourceSet();
  GameNode* node = CreateModelNode(0xFFFF);
  QT_ASSERT_NE(node, nullptr);
  QT_EXPECT_EQ(reinterpret_cast<ModelNode*>(node)->model, 0u);
  u32 record = qt::PutResourceRecord(GameResourceSet()->tables[kOgiResources], 4, 144);
  QT_EXPECT_EQ(reinterpret_cast<ModelNode*>(CreateModelNode(4))->model, record);
  // past the table: no model
  QT_EXPECT_EQ(reinterpret_cast<ModelNode*>(CreateModelNode(200))->model, 0u);
}

QT_TEST(ModelNodes, ModelOnlyInstance) {
  qt::InitInstanceFramework();
  qt::NewResourceSet();
  ChunkData* chunk = qt::NewTestChunk();
  Matrix4x4 at{};
  at.m[0] = at.m[5] = at.m[10] = at.m[15] = 1.0f;
  at.m[12] = 3.0f;
  const Vector4 corner{0.0f, 0.0f, 0.0f, 1.0f};
  memcpy(qr::guest::DefaultBbox(), &corner, 16);
  InstanceContext* c = CreateModelInstance(chunk, 4, &at);
  QT_EXPECT_NE(c->flags & kContextModelOnly, 0u);
  QT_EXPECT_NE(GetGameNode_(&c->nodes, 3), nullptr);
  // The new model node's bounds went to the collision record: without a model (the animation's
  // model setting is a fake here), the default corner twice.
  QT_EXPECT_EQ(c->collision.model_record, 0u);
  QT_EXPECT_EQ(memcmp(c->collision.local_box, &corner, 16), 0);
  QT_EXPECT_EQ(memcmp(c->collision.local_box + 16, &corner, 16), 0);
  QT_EXPECT_EQ(c->place->position.x, 3.0f);
  QT_EXPECT_EQ(c->chunk, chunk);
}

// Every rigid part is drawn in order with the transform, the light set's three records and the
// value; a model without rigid parts draws nothing.
QT_TEST(ModelNodes, DrawRigidParts) {
  const u32 model = NewModel(2, 0, 0);
  Matrix4x4 place{};
  const u32 lights = 0x00500000u;
  DrawModelRigidParts(model, &place, lights, 9);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 0, 0), 0x1000u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 0), 0x1010u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 1), GuestAddress(&place));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 1, 3), 9u);
  DrawModelRigidParts(NewModel(0, 0, 0), &place, lights, 9);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 2u);
}

QT_TEST(ModelNodes, RestartAnimations) {
  // One animated material for the skin, one for the blend skin, one for each rigid part.
  u32 animations[4] = {};
  auto* skin = static_cast<Skin*>(qt::ZeroedBlock(sizeof(Skin)));
  skin->materials = qt::MaterialArray(qt::AnimatedMaterial(&animations[0]));
  skin->part_count = 1;
  auto* blend = static_cast<BlendSkin*>(qt::ZeroedBlock(sizeof(BlendSkin)));
  blend->materials = qt::MaterialArray(qt::AnimatedMaterial(&animations[1]));
  blend->part_count = 1;
  const auto running = [](u32 animation) { return (*GuestPointer<u32>(animation) & kMaterialAnimationRunning) != 0; };
  RestartModelAnimations(NewModel(0, GuestAddress(skin), GuestAddress(blend)));
  QT_EXPECT_FALSE(running(animations[0]));
  QT_EXPECT_FALSE(running(animations[1]));
  const u32 model = NewModel(2, 0, 0);
  u32* parts = GuestPointer<u32>(*GuestPointer<u32>(model + kOgiRigidParts));
  for (u32 i = 0; i < 2; ++i) {
    auto* rigid = static_cast<RigidModel*>(qt::ZeroedBlock(sizeof(RigidModel)));
    rigid->materials = qt::MaterialArray(qt::AnimatedMaterial(&animations[2 + i]));
    rigid->material_count = 1;
    parts[i] = GuestAddress(rigid);
  }
  RestartModelAnimations(model);
  QT_EXPECT_FALSE(running(animations[2]));
  QT_EXPECT_FALSE(running(animations[3]));
}

QT_TEST(ModelNodes, DefaultEffects) {
  QT_EXPECT_EQ(InitDefaultEffects(), 1);
  QT_EXPECT_EQ(qr::guest::ParticleSystemsReady(), 1);
  QT_EXPECT_EQ(qr::guest::ParticleBlock32Count(), 128);
  // The pool's default UV packet: two sets, set 0 the centred quarter square.
  const DecalData* pool = LevelDecals();
  QT_EXPECT_EQ(GuestAddress(pool), qr::guest::kLevelDecalPool);
  QT_EXPECT_EQ(pool->uv_set_count, 2u);
  f32 uv[8];
  memcpy(uv, pool->uv_packet + 16, sizeof uv);
  const f32 expected[8] = {0.25f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f};
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_BITS(uv[i], static_cast<f32>(expected[i]));
}
