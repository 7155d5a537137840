// The strongest-light gathering over a light set the tests fill: the lights the place's mask
// enables, the run-time lights and the model's own light, ranked into the three slots (ties keep
// the earlier light), ambient light added and halved, and references that name no light skipped.
#include "game/core/heap.h"
#include "game/graphics/lights.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/render/render_view.h"
#include "game/testkit/qtest.h"

namespace {

struct Reference {
  u32 index;
  u32 kind;
};

struct Scene {
  ChunkLightController* c;
  u8* mask;  // 16 bytes
  Reference* refs;
};

// A light set with `directional` directional lights (colour x = index + 1, intensity 1) and one
// ambient and one point light, no reference enabled, the model at the origin.
Scene NewScene(u32 directional) {
  InitLightingConstants();
  f32* d = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  d[0] = 0.2f, d[1] = 0.4f, d[2] = 0.6f, d[3] = 1.0f;
  auto* owner = static_cast<u8*>(MemoryAllocate(400));
  auto* mask_record = static_cast<u8*>(MemoryAllocate(68));
  memset(mask_record, 0, 68);
  const u32 mask_address = GuestAddress(mask_record);
  memcpy(owner + 324, &mask_address, 4);
  auto* c = static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController)));
  CreateChunkLightController(c, GuestAddress(owner));
  memset(c->scenery, 0, sizeof c->scenery);
  c->ambient_count = 1;
  c->directional_count = directional;
  c->point_count = 1;
  MakeChunkLights(c);
  for (u32 i = 0; i < directional; ++i) {
    auto* l = GuestPointer<DirectionalLight>(c->directional + i * sizeof(DirectionalLight));
    l->base.intensity = 1.0f;
    l->base.colour = Vector4{f32(i + 1), 1.0f, 0.0f, 1.0f};
    l->direction = Vector4{0, 0, -1, 0};
  }
  c->gathered.sample_point = Vector4{0, 0, 0, 1};
  return Scene{c, mask_record + 52, reinterpret_cast<Reference*>(c->scenery)};
}

DirectionalLight* Directional(const Scene& s, u32 i) {
  return GuestPointer<DirectionalLight>(s.c->directional + i * sizeof(DirectionalLight));
}

// Reference r enabled, naming light `index` of array `kind`.
void Enable(Scene& s, u32 r, u32 index, u32 kind) {
  s.refs[r] = Reference{index, kind};
  s.mask[r / 8] |= u8(1u << (r % 8));
}

// Directional light i of the given intensity, enabled by reference i, for each i.
template <u32 N>
void EnableDirectionals(Scene& s, const f32 (&intensities)[N]) {
  for (u32 i = 0; i < N; ++i) {
    Directional(s, i)->base.intensity = intensities[i];
    Enable(s, i, i, 1);
  }
}

Matrix4x4 Identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

void Gather(const Scene& s, u32 own = 0) {
  const Matrix4x4 m = Identity();
  GatherStrongestLights(GuestAddress(s.c), &m, own);
}

}  // namespace

QT_TEST(GatherLights, NothingEnabledLeavesEmptySlotsAndHalfTheDefault) {
  Scene s = NewScene(2);
  Gather(s);
  for (f32 w : s.c->gathered.weights) QT_EXPECT_EQ(w, -1.0f);
  QT_EXPECT_EQ(s.c->gathered.ambient.x, 0.1f);
  QT_EXPECT_EQ(s.c->gathered.ambient.z, 0.3f);
  QT_EXPECT_EQ(s.c->gathered.ambient.w, 1.0f);
}

QT_TEST(GatherLights, TheStrongestThreeInOrderTiesKeepingTheEarlier) {
  Scene s = NewScene(4);
  const f32 strengths[4] = {3, 5, 5, 1};
  EnableDirectionals(s, strengths);
  Gather(s);
  const GatheredLights& g = s.c->gathered;
  const f32 weights[3] = {5, 5, 3};
  const f32 colour_x[3] = {2 * 2.5f, 3 * 2.5f, 1 * 1.5f};  // light index + 1, times strength / 2
  for (u32 i = 0; i < 3; ++i) {
    QT_EXPECT_EQ(g.weights[i], weights[i]);
    QT_EXPECT_EQ(g.colours[i].x, colour_x[i]);
    QT_EXPECT_EQ(g.directions[i].z, -1.0f);
  }
}

QT_TEST(GatherLights, AnAmbientOwnLightLeavesSlot2EmptyAndDropsTheThird) {
  Scene s = NewScene(3);
  const f32 strengths[3] = {3, 5, 4};
  EnableDirectionals(s, strengths);
  auto* own = GuestPointer<AmbientLight>(s.c->ambient);
  own->base.kind = 0x100;
  own->base.intensity = 2.0f;
  own->base.colour = Vector4{0.5f, 0.25f, 1.0f, 0.0f};
  Gather(s, GuestAddress(own));
  const GatheredLights& g = s.c->gathered;
  QT_EXPECT_EQ(g.weights[0], 5.0f);
  QT_EXPECT_EQ(g.weights[1], 4.0f);
  QT_EXPECT_EQ(g.weights[2], -1.0f);
  // (0.2, 0.4, 0.6) + 2 x (0.5, 0.25, 1), halved.
  QT_EXPECT_NEAR(g.ambient.x, 0.6f, 1e-6f);
  QT_EXPECT_NEAR(g.ambient.y, 0.45f, 1e-6f);
  QT_EXPECT_NEAR(g.ambient.z, 1.3f, 1e-6f);
}

QT_TEST(GatherLights, AmbientLightsAddIntensityTimesColourBeforeTheHalving) {
  Scene s = NewScene(0);
  f32* d = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  d[0] = d[1] = d[2] = 0.0f;
  auto* ambient = GuestPointer<AmbientLight>(s.c->ambient);
  ambient->base.kind = 0x100;
  ambient->base.intensity = 2.0f;
  ambient->base.colour = Vector4{0.5f, 0.25f, 1.0f, 0.0f};
  Enable(s, 9, 0, 0);
  Gather(s);
  QT_EXPECT_EQ(s.c->gathered.ambient.x, 0.5f);
  QT_EXPECT_EQ(s.c->gathered.ambient.y, 0.25f);
  QT_EXPECT_EQ(s.c->gathered.ambient.z, 1.0f);
  QT_EXPECT_EQ(s.c->gathered.weights[0], -1.0f);  // an ambient light takes no slot
}

QT_TEST(GatherLights, ReferencesThatNameNoLightAreSkipped) {
  struct Case {
    const char* label;
    u32 index, kind;
  };
  const Case cases[] = {{"array kind 7", 0, 7},
                        {"index at the count", 2, 1},
                        {"index far beyond", 0x10000000, 1},
                        {"absent array", 0, 3}};
  for (const Case& c : cases) {
    Scene s = NewScene(2);
    Enable(s, 100, c.index, c.kind);
    Gather(s);
    if (s.c->gathered.weights[0] != -1.0f) QT_FAIL(c.label);
    if (s.c->gathered.ambient.x != 0.1f) QT_FAIL(c.label);
  }
  Scene s = NewScene(2);
  s.c->chunk = 0;  // no owner: no mask, nothing enabled
  Gather(s);
  QT_EXPECT_EQ(s.c->gathered.weights[0], -1.0f);
}

QT_TEST(GatherLights, RunTimeLightsRankWithTheRestAndAmbientOnesAddTheirEvaluation) {
  Scene s = NewScene(1);
  Directional(s, 0)->base.intensity = 0.5f;
  Enable(s, 0, 0, 1);
  auto* point = GuestPointer<PointLight>(s.c->point);
  point->base.kind = 0x102;
  point->base.intensity = 2.0f;
  point->base.colour = Vector4{1, 1, 1, 1};
  point->base.position = Vector4{3, 4, 0, 1};
  point->falloff = 1;  // strength 1 at the origin
  auto* ambient = GuestPointer<AmbientLight>(s.c->ambient);
  ambient->base.kind = 0x100;
  ambient->base.intensity = 8.0f;  // its evaluation writes nothing: it adds 0
  ambient->base.colour = Vector4{1, 1, 1, 1};
  s.c->extra[3] = GuestAddress(ambient);
  s.c->extra[5] = GuestAddress(point);
  Gather(s);
  const GatheredLights& g = s.c->gathered;
  QT_EXPECT_EQ(g.weights[0], 1.0f);
  QT_EXPECT_EQ(g.weights[1], 0.5f);
  QT_EXPECT_EQ(g.directions[0].x, 1.5f);
  QT_EXPECT_EQ(g.ambient.x, 0.1f);
}

QT_TEST(GatherLights, AnOwnLightOfAKindIsPlacedUnderTheViewAndTakesSlot2) {
  Scene s = NewScene(3);
  const f32 strengths[3] = {3, 5, 4};
  EnableDirectionals(s, strengths);
  // The view's clip matrix moves by (0, 0, -10): the own light at (3, 4, -10) is placed at
  // (3, 4, 0), at distance 5 from the model.
  auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  view->world_to_clip = Identity();
  view->world_to_clip.m[14] = -10.0f;
  qr::guest::CurrentRenderView() = GuestAddress(view);
  auto* own = GuestPointer<PointLight>(s.c->point);
  own->base.kind = 0x102;
  own->base.intensity = 2.0f;
  own->base.colour = Vector4{1, 1, 1, 1};
  own->base.position = Vector4{3, 4, -10, 1};
  own->falloff = 1;
  Gather(s, GuestAddress(own));
  const GatheredLights& g = s.c->gathered;
  QT_EXPECT_EQ(g.weights[0], 5.0f);
  QT_EXPECT_EQ(g.weights[1], 4.0f);
  QT_EXPECT_EQ(g.weights[2], 1.0f);
  QT_EXPECT_EQ(g.colours[2].x, 0.5f);      // scaled by its strength / 2
  QT_EXPECT_EQ(g.directions[2].x, 1.5f);   // left as evaluated
  QT_EXPECT_EQ(g.directions[2].z, 0.0f);
  QT_EXPECT_EQ(own->base.position.z, -10.0f);  // the light itself is not moved
}

QT_TEST(GatherLights, NoLightSetDoesNothing) {
  const Matrix4x4 m = Identity();
  GatherStrongestLights(0, &m, 0);  // nothing is written through guest address 0
}
