// Scenery lights: the chunk light controller made, filled from its counts (refused arrays left
// out) and torn down through the lights' class tables; the four kinds' boxes; directional and spot
// sampling with the lighting constants' attenuation; copying a light through its class table; and
// the two operations on the gathered-lights block.
#include "game/graphics/lights.h"

#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// The 0xA5 fill makes a field that creation leaves out show up as garbage instead of a lucky 0.
// The counts go in after creation and before MakeChunkLights, which sizes the arrays from them.
ChunkLightController* NewController(u32 ambient, u32 directional, u32 point, u32 spot) {
  auto* c = static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController)));
  memset(c, 0xA5, sizeof(ChunkLightController));
  CreateChunkLightController(c, 0x1234);
  c->ambient_count = ambient;
  c->directional_count = directional;
  c->point_count = point;
  c->spot_count = spot;
  return c;
}

// A light array has a 16-byte header in front of its first light, and the header's first word is
// the element count.
u32 ArrayCount(u32 first) { return *GuestPointer<u32>(first - 16); }

void SetDefaultVector(f32 x, f32 y, f32 z, f32 w) {
  f32* v = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  v[0] = x, v[1] = y, v[2] = z, v[3] = w;
}

// Byte 12 is the fourth float of the constants, the K of the distance falloff. The sampling tests
// here set only this one and do not build the whole block.
void SetAttenuation(f32 a) { memcpy(qr::guest::LightingConstants() + 12, &a, 4); }

// Compares by value first, so -0 passes for 0 and a NaN fails. The bit checks run only after a
// mismatch, to show which component differs.
void ExpectVector(const Vector4& v, f32 x, f32 y, f32 z, f32 w, const char* label) {
  if (v.x != x || v.y != y || v.z != z || v.w != w) {
    QT_EXPECT_BITS(v.x, x);
    QT_EXPECT_BITS(v.y, y);
    QT_EXPECT_BITS(v.z, z);
    QT_EXPECT_BITS(v.w, w);
    QT_FAIL(label);
  }
}

}  // namespace

QT_TEST(ChunkLights, AControllerStartsWithoutLightsAndTheDefaultDirections) {
  // Set before the controller is made, because creation copies it. Only x, y and z are taken over:
  // the directions are expected with w = 1, not 5.
  SetDefaultVector(2, 3, 4, 5);
  ChunkLightController* c = NewController(0, 0, 0, 0);
  QT_EXPECT_EQ(c->chunk, 0x1234u);
  QT_EXPECT_EQ(c->ambient | c->directional | c->point | c->spot, 0u);
  QT_EXPECT_EQ(c->kept_word, 0u);
  for (u32 e : c->extra) QT_EXPECT_EQ(e, 0u);
  for (const Vector4& d : c->gathered.directions) ExpectVector(d, 2, 3, 4, 1, "direction");
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  MakeChunkLights(c);
  QT_EXPECT_EQ(c->ambient | c->directional | c->point | c->spot, 0u);
  // With no arrays made, the heap count falls by one, the controller itself. The calls that pass 0
  // leave the controller allocated.
  DestroyLights(c, 3);  // frees only the controller
  QT_EXPECT_EQ(qt::HeapBlocksInUse() + qt::HeapItemsInUse(), blocks + items - 1);
}

QT_TEST(ChunkLights, EveryLightIsMadeOnWithItsKindAndClassTable) {
  struct Case {
    const char* label;
    u32 ChunkLightController::*first;
    u32 count;
    u32 element_bytes;
    u32 kind_word;
    u32 table;
  };
  // The byte sizes are strides: the third point light lies 2 x 112 = 224 bytes after the first.
  // The kind words are 0x100 plus the type, 0 to 3.
  const Case cases[] = {
      {"ambient", &ChunkLightController::ambient, 1, 96, 256, qr::guest::kAmbientLightMethods},
      {"directional", &ChunkLightController::directional, 2, 128, 257,
       qr::guest::kDirectionalLightMethods},
      {"point", &ChunkLightController::point, 3, 112, 258, qr::guest::kPointLightMethods},
      {"spot", &ChunkLightController::spot, 1, 144, 259, qr::guest::kNegativeLightMethods},
  };
  ChunkLightController* c = NewController(1, 2, 3, 1);
  MakeChunkLights(c);
  for (const Case& k : cases) {
    const u32 first = c->*k.first;
    if (first == 0 || ArrayCount(first) != k.count) QT_FAIL(k.label);
    for (u32 i = 0; i < k.count; ++i) {
      const Light* l = GuestPointer<Light>(first + i * k.element_bytes);
      if (l->kind != k.kind_word || l->table != k.table) QT_FAIL(k.label);
    }
  }
  // The seven lights live in four arrays, one per kind, so the teardown is expected to give back
  // four allocations, not seven.
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  const Light* third = GuestPointer<Light>(c->point + 2 * 112);
  DestroyLights(c, 0);
  QT_EXPECT_EQ(third->table, qr::guest::kLightBaseMethods);  // Destroy gives the base table
  QT_EXPECT_EQ(qt::HeapBlocksInUse() + qt::HeapItemsInUse(), blocks + items - 4);
}

QT_TEST(ChunkLights, AnArrayThatCannotBeHadGetsCountZero) {
  // 0x7FFFFFFF lights of 128 bytes come to 0x3FFFFFFF80, beyond 32 bits, so the array is refused.
  // Its count has to drop to 0 with it, or a later walk by count would run over a null array. The
  // refusal does not stop the point array from being made.
  ChunkLightController* c = NewController(0, 0x7FFFFFFF, 2, 0);
  qt::ClearCalls();
  MakeChunkLights(c);
  QT_EXPECT_EQ(c->directional, 0u);
  QT_EXPECT_EQ(c->directional_count, 0u);
  QT_ASSERT_NE(c->point, 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
  // Made before the heap is filled, since the controller needs room too. DestroyLights must then
  // cope with a controller whose arrays were refused.
  ChunkLightController* full = NewController(1, 0, 0, 1);
  qt::FillHeap();
  MakeChunkLights(full);
  QT_EXPECT_EQ(full->ambient | full->spot, 0u);
  QT_EXPECT_EQ(full->ambient_count + full->spot_count, 0u);
  DestroyLights(full, 0);
}

QT_TEST(LightBounds, AmbientDirectionalAndPointBoxesScaleTheIntensity) {
  AmbientLight ambient{};
  ambient.base.intensity = 1.0f;
  ComputeAmbientLightBounds(&ambient);
  QT_EXPECT_BITS(ambient.base.box_max.x, 100000.0f);
  DirectionalLight directional{};
  directional.base.intensity = 1.0f;
  ComputeDirectionalLightBounds(&directional);
  // This is one float step below 100,000 (0x47C35000), so the directional box differs from the
  // ambient one by a single bit pattern that a tolerance would hide.
  QT_EXPECT_BITS(directional.base.box_max.y, 0x47C34FFFu);  // 99,999.9921875
  QT_EXPECT_BITS(directional.base.box_min.z, 0xC7C34FFFu);
  PointLight point{};
  point.base.intensity = 2.0f;
  // The reach is 100 times the intensity, 200 to either side: x runs from 10 - 200 to 10 + 200.
  // The box's w is 1 whatever the position's w, here 7.
  point.base.position = Vector4{10, 0, 0, 7};
  ComputePointLightBounds(&point);
  ExpectVector(point.base.box_min, -190, -200, -200, 1, "point minimum");
  ExpectVector(point.base.box_max, 210, 200, 200, 1, "point maximum");
}

QT_TEST(LightBounds, ASpotBoxHoldsTheApexAndTheConesDisc) {
  SpotLight spot{};
  spot.base.intensity = 1.0f;
  spot.base.position = Vector4{1, 2, 3, 1};
  spot.axis = Vector4{0, 0, 1, 0};
  ComputeSpotLightBounds(&spot);  // no cone: the segment from the apex along the axis
  QT_EXPECT_NEAR(spot.base.box_min.x, 1.0f, 0.001f);
  QT_EXPECT_NEAR(spot.base.box_max.y, 2.0f, 0.001f);
  QT_EXPECT_NEAR(spot.base.box_min.z, 3.0f, 0.001f);
  QT_EXPECT_NEAR(spot.base.box_max.z, 103.0f, 0.001f);
  QT_EXPECT_BITS(spot.base.box_min.w, 0.0f);
  QT_EXPECT_BITS(spot.base.box_max.w, 0.0f);
  // The tangent of 45 degrees is 1, so the disc's radius is 100 around x = 1 and y = 2: -99 and
  // 102. The disc lies across the axis, so z still runs from 3 to 103.
  spot.angle_a = 4096;  // 22.5 + 22.5 degrees: the disc's radius is the reach
  spot.angle_b = 4096;
  ComputeSpotLightBounds(&spot);
  QT_EXPECT_NEAR(spot.base.box_min.x, -99.0f, 0.1f);
  QT_EXPECT_NEAR(spot.base.box_max.y, 102.0f, 0.1f);
  QT_EXPECT_NEAR(spot.base.box_max.z, 103.0f, 0.001f);
  QT_EXPECT_NEAR(spot.base.box_min.z, 3.0f, 0.001f);
}

QT_TEST(LightSampling, ADirectionalLightGivesItsDirectionOrTheOverride) {
  DirectionalLight l{};
  l.base.intensity = 0.75f;
  l.direction = Vector4{0, -1, 0, 0};
  const Vector4 point{5, 5, 5, 1};
  // The w of 9 shows that the override is copied whole. The strength is the plain intensity, as
  // distance plays no part for this kind.
  const Vector4 over{1, 0, 0, 9};
  Vector4 v{};
  f32 s = 0;
  DirectionalLightAt(&l, &point, &v, &s, nullptr, nullptr);
  ExpectVector(v, 0, -1, 0, 0, "own direction");
  QT_EXPECT_BITS(s, 0.75f);
  DirectionalLightAt(&l, &point, &v, &s, &point, &over);
  ExpectVector(v, 1, 0, 0, 9, "override");
}

// The vector to the light is multiplied by k, (0, 5, 0) x 0.5, and not made unit length, so c, its
// dot product with the reversed axis, is 2.5 and not a true cosine. That is why some cases need
// inner and outer values above 1.
QT_TEST(LightSampling, SpotStrengthFollowsDistanceConeAndExponents) {
  SetAttenuation(25.0f);
  struct Case {
    const char* label;
    s16 falloff;
    u16 cone;
    f32 inner;
    f32 outer;
    f32 strength;
  };
  // The light 5 above the point, pointing down: k = 25 / (25 + 25) = 0.5, c = 2.5.
  const Case cases[] = {
      {"inside the cone", 0, 0, 0.9f, 0.5f, 2.0f},
      {"falloff 2", 2, 0, 0.9f, 0.5f, 0.5f},
      {"negative falloff ignores distance", -3, 0, 0.9f, 0.5f, 2.0f},
      {"cone exponent 2", 0, 0x102, 0.9f, 0.5f, 12.5f},
      {"between the cosines", 0, 0, 3.0f, 2.0f, 1.0f},
      {"outside the cone", 0, 0, 4.0f, 3.0f, 0.0f},
  };
  // Falloff 2 gives 2 x 0.5² = 0.5. Cone 0x102 gives 2 x 2.5² = 12.5, so only its low byte acts as
  // the exponent. Between the bounds the strength is scaled by (2.5 - 2) / (3 - 2) = 0.5, giving
  // 1. With outer at 3, c falls short and the result is 0.
  for (const Case& c : cases) {
    SpotLight l{};
    l.base.intensity = 2.0f;
    l.base.position = Vector4{0, 5, 0, 1};
    l.axis = Vector4{0, -1, 0, 0};
    l.falloff = c.falloff;
    l.cone = c.cone;
    l.inner = c.inner;
    l.outer = c.outer;
    const Vector4 point{0, 0, 0, 1};
    Vector4 v{};
    f32 s = -1;
    SpotLightFrom(&l, &point, &v, &s, nullptr, &l.axis);
    ExpectVector(v, 0, 2.5f, 0, 1, c.label);
    if (s != c.strength) QT_FAIL(c.label);
  }
}

QT_TEST(LightSampling, ASpotSampledAtItsOwnPositionGivesNothing) {
  SetAttenuation(25.0f);
  SpotLight l{};
  l.base.intensity = 2.0f;
  l.base.position = Vector4{3, 4, 5, 1};
  l.axis = Vector4{0, -1, 0, 0};
  // At distance 0 the vector is zero and so is c, which lies below this outer value: the point
  // counts as outside the cone. A point light sampled at its own position gives its full intensity
  // instead.
  l.outer = 0.1f;
  Vector4 v{};
  f32 s = -1;
  SpotLightFrom(&l, &l.base.position, &v, &s, nullptr, &l.axis);
  ExpectVector(v, 0, 0, 0, 1, "vector");
  QT_EXPECT_BITS(s, 0.0f);
  const Vector4 elsewhere{3, 9, 5, 1};  // the position override moves the light
  SpotLightFrom(&l, &l.base.position, &v, &s, &elsewhere, &l.axis);
  QT_EXPECT_BITS(v.y, 2.5f);
}

QT_TEST(Lights, AssignCopiesTheOwnFieldsAndTheBaseThroughTheTable) {
  auto* from = static_cast<SpotLight*>(MemoryAllocate(sizeof(SpotLight)));
  auto* to = static_cast<SpotLight*>(MemoryAllocate(sizeof(SpotLight)));
  memset(from, 0x11, sizeof(SpotLight));
  memset(to, 0x22, sizeof(SpotLight));
  // Both lights need a real class table before the call, because the base part is copied through
  // it and the fill bytes name no table.
  from->base.table = qr::guest::kNegativeLightMethods;
  to->base.table = qr::guest::kNegativeLightMethods;
  QT_EXPECT_TRUE(FUN_001cbca0(to, from) == to);
  const u8* bytes = reinterpret_cast<const u8*>(to);
  // The base takes 96 bytes and the spot's own fields 36, 132 in all. Bytes 8 to 15 and 84 to 95
  // are not copied and must keep the target's 0x22.
  for (u32 b = 0; b < 132; ++b) {
    if (b >= 80 && b < 84) continue;  // the class table, the same in both
    const bool kept = (b >= 8 && b < 16) || (b >= 84 && b < 96);
    if (bytes[b] != (kept ? 0x22 : 0x11)) QT_FAIL("spot light byte");
  }
  QT_EXPECT_EQ(to->base.table, qr::guest::kNegativeLightMethods);
  CallClassTableAt(to, kLightTableWord, light_slot::kDestroy, 1u);  // frees it
}

QT_TEST(GatheredLights, ClearEmptiesTheSlotsToTheDefaultColour) {
  SetDefaultVector(0, 0, 0, 1);
  ChunkLightController* c = NewController(0, 0, 0, 0);
  ClearGatheredLights(c);
  for (u32 i = 0; i < 3; ++i) {
    QT_EXPECT_BITS(c->gathered.weights[i], -1.0f);
    ExpectVector(c->gathered.colours[i], 0, 0, 0, 1, "colour");
  }
  ExpectVector(c->gathered.ambient, 0, 0, 0, 1, "ambient");
}

QT_TEST(GatheredLights, FinishRotatesAndScalesTheSlotsThatHoldALight) {
  struct Case {
    const char* label;
    f32 weights[3];
    u32 flag;
    f32 colour_x[3];  // each colour starts at (2, 2, 2)
    bool rotated[3];
  };
  // A colour's x, y and z are multiplied by half the weight: 2 x 0.4 = 0.8. The walk stops at the
  // first negative weight, so the 0.4 behind the gap leaves its colour at 2. With the flag, slot 2
  // is scaled without that check, 2 x -0.5 = -1, and its direction is not rotated.
  const Case cases[] = {
      {"a gap stops the slots", {0.8f, -1.0f, 0.4f}, 0, {0.8f, 2, 2}, {true, false, false}},
      {"all three", {0.5f, 1.0f, 0.25f}, 0, {0.5f, 1, 0.25f}, {true, true, true}},
      {"flag: slot 2 only scaled", {1.0f, 1.0f, -1.0f}, 1, {1, 1, -1}, {true, true, false}},
  };
  Matrix4x4 quarter{};  // a quarter turn about z: (1, 0, 0) becomes (0, 1, 0)
  // Elements 0 to 2 are where the x axis goes and 4 to 6 where the y axis goes.
  quarter.m[1] = 1, quarter.m[4] = -1, quarter.m[10] = 1, quarter.m[15] = 1;
  for (const Case& k : cases) {
    ChunkLightController* c = NewController(0, 0, 0, 0);
    GatheredLights& g = c->gathered;
    for (u32 i = 0; i < 3; ++i) {
      g.weights[i] = k.weights[i];
      g.colours[i] = Vector4{2, 2, 2, 2};
      g.directions[i] = Vector4{1, 0, 0, 0};
    }
    // Ambient is halved in x, y and z even when slots are empty; w keeps its 8.
    g.ambient = Vector4{2, 4, 6, 8};
    FinishGatheredLights(c, &quarter, k.flag);
    for (u32 i = 0; i < 3; ++i) {
      ExpectVector(g.colours[i], k.colour_x[i], k.colour_x[i], k.colour_x[i], 2, k.label);
      if (k.rotated[i]) ExpectVector(g.directions[i], 0, 1, 0, 0, k.label);
      if (!k.rotated[i]) ExpectVector(g.directions[i], 1, 0, 0, 0, k.label);
    }
    ExpectVector(g.ambient, 1, 2, 3, 8, k.label);
  }
}

QT_TEST(Lights, AnAttachedSpotFollowsItsInstanceAndSamplesFromThere) {
  SetAttenuation(25.0f);
  auto* place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
  memset(place, 0, sizeof(ObjectPlace));
  // The place lifts by 10 and the turn is the identity quaternion, so the light's own (0, -5, 0)
  // becomes (0, 5, 0) in the world and the axis stays as it was.
  const Vector4 at{0, 10, 0, 1};
  const Vector4 turn{0, 0, 0, 1};
  QT_EXPECT_TRUE(place->TurnTo(&turn));
  QT_EXPECT_TRUE(place->MoveTo(&at));
  auto* instance = static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext)));
  memset(instance, 0, sizeof(InstanceContext));
  instance->place = place;
  AttachedSpotLight l{};
  l.light.base.intensity = 2.0f;
  l.light.base.position = Vector4{0, -5, 0, 1};
  l.light.axis = Vector4{0, -1, 0, 0};
  l.light.inner = 0.9f;
  l.light.outer = 0.5f;
  FUN_001cbc40(&l);  // no instance yet: nothing moves
  ExpectVector(l.world_position, 0, 0, 0, 0, "unattached");
  l.instance = GuestAddress(instance);
  FUN_001cbc40(&l);
  ExpectVector(l.world_position, 0, 5, 0, 1, "world position");
  ExpectVector(l.world_axis, 0, -1, 0, 0, "world axis");
  const Vector4 point{0, 0, 0, 1};
  // Used as the position, this would give y = 100 x 25 / 10,025, about 0.25. The expected 2.5
  // shows that the world fields win over both overrides.
  const Vector4 ignored{0, 100, 0, 1};
  Vector4 v{};
  f32 s = -1;
  FUN_001c89a8(&l, &point, &v, &s, &ignored, &ignored);
  ExpectVector(v, 0, 2.5f, 0, 1, "vector");
  QT_EXPECT_BITS(s, 2.0f);
}
