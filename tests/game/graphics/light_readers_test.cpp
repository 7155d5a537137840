// A chunk's scenery lights block read into its light set (every kind through its class's read
// entry, counts cut to the bytes, kinds the heap refuses stepped over, a block without a light set
// read past), the type query and setters, the point evaluations with the lighting constants' K, the
// spot light's entry and the constants themselves.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/lights.h"
#include "game/graphics/scenery_resources.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

// A scenery lights block as the file holds it.
struct LightFile : qt::ItemBytes {
  // The references (reference i: index i, kind i % 4), the kept word and the four counts.
  void Head(u32 ambient, u32 directional, u32 point, u32 spot) {
    // The 128 references take 8 bytes each, 1,024 in all; with the kept word and the four counts
    // the head comes to 1,044 bytes. Using i as the index makes a reader that slips by a word show
    // up at the last reference.
    for (u32 i = 0; i < 128; ++i) {
      U32(i);
      U32(i % 4);
    }
    U32(0xC0FFEE);
    U32(ambient), U32(directional), U32(point), U32(spot);
  }
  // The part every kind reads: kind word, intensity, colour, position and box.
  void Base(u32 kind, f32 intensity) {
    U32(kind);
    F32(intensity);
    Vec(0.5f, 0.25f, 1.0f, 0.0f);
    Vec(1, 2, 3, 1);
    Vec(-1, -1, -1, 1);
    Vec(9, 9, 9, 1);
  }
};

ChunkLightController* NewController() {
  auto* c = static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController)));
  return CreateChunkLightController(c, 0);
}

u32 ReadSoFar(BinaryReader* r) { return StreamGetReadAmount(AsStream(r)); }

u8 TypeThroughTable(const void* light) {
  return CallClassTableAt(light, kLightTableWord, light_slot::kType);
}

struct Evaluated {
  Vector4 direction;
  f32 strength;
};
// e starts zeroed, so an output the entry leaves alone reads as 0. The final argument, the
// direction override, is null here, so a light with a direction answers from its own.
Evaluated AtThroughTable(const void* light, const Vector4& p, const Vector4* position) {
  Evaluated e{};
  CallClassTableAt(light, kLightTableWord, light_slot::kLightAt, &p, &e.direction,
                   &e.strength, position, static_cast<const Vector4*>(nullptr));
  return e;
}

}  // namespace

QT_TEST(LightingConstants, HoldTheFalloffAndTheUnitVectors) {
  // The 144 bytes are 36 floats. Filling them with 0xEE first means a value that
  // InitLightingConstants leaves out can't pass by having been right already.
  memset(qr::guest::LightingConstants(), 0xEE, 144);
  InitLightingConstants();
  // Nine vectors of four. The 25 at float 3, byte 12, is the K that the falloff adds to the
  // squared distance.
  const f32 expected[36] = {0, 0, 0, 25, 1, 1, 1, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f,
                            0.5f, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, -1, 1, 0, -1, 0, 1};
  f32 got[36];
  memcpy(got, qr::guest::LightingConstants(), sizeof got);
  for (u32 i = 0; i < 36; ++i) QT_EXPECT_BITS(got[i], gm::BitsOf(expected[i]));
}

QT_TEST(SceneryLights, FourCountsOfZeroRead1044Bytes) {
  ChunkLightController* c = NewController();
  LightFile f;
  f.Head(0, 0, 0, 0);
  f.U32(0xDEAD);  // what follows the block
  BinaryReader* r = qt::ReaderOf(f);
  ReadSceneryLights(GuestAddress(c), r);
  QT_EXPECT_EQ(ReadSoFar(r), 1044u);
  QT_EXPECT_EQ(c->kept_word, 0xC0FFEEu);
  // The scenery array holds pairs of words, index then kind, so word 254 is the index of reference
  // 127, the last one.
  QT_EXPECT_EQ(GuestPointer<u32>(GuestAddress(c->scenery))[2 * 127], 127u);
  QT_EXPECT_EQ(c->ambient | c->directional | c->point | c->spot, 0u);
}

QT_TEST(SceneryLights, EveryKindReadsItsOwnFieldsThroughItsClass) {
  ChunkLightController* c = NewController();
  LightFile f;
  f.Head(1, 1, 1, 1);
  f.Base(0x100, 2.0f);  // ambient
  f.Base(0x101, 3.0f);  // directional: direction, word
  f.Vec(0, 0, -1, 0);
  f.U16(0xBEEF);
  f.Base(0x102, 4.0f);  // point: falloff
  f.U16(0xFFFE);
  f.Base(0x103, 5.0f);  // spot: axis, cosines, angles, exponents
  f.Vec(0, 1, 0, 0);
  f.F32(0.9f), f.F32(0.5f);
  f.U32(100), f.U32(200);
  f.U16(2), f.U16(3);
  f.U32(0xDEAD);
  BinaryReader* r = qt::ReaderOf(f);
  ReadSceneryLights(GuestAddress(c), r);
  // The 4 bytes taken off are the 0xDEAD word. A field read at the wrong width would shift the
  // lights after it and change this sum.
  QT_EXPECT_EQ(ReadSoFar(r), f.size - 4);
  const auto* ambient = GuestPointer<AmbientLight>(c->ambient);
  const auto* directional = GuestPointer<DirectionalLight>(c->directional);
  const auto* point = GuestPointer<PointLight>(c->point);
  const auto* spot = GuestPointer<SpotLight>(c->spot);
  QT_EXPECT_EQ(ambient->base.intensity, 2.0f);
  QT_EXPECT_EQ(ambient->base.colour.y, 0.25f);
  QT_EXPECT_EQ(ambient->base.box_max.x, 9.0f);
  QT_EXPECT_EQ(ambient->base.table, qr::guest::kAmbientLightMethods);
  QT_EXPECT_EQ(directional->direction.z, -1.0f);
  QT_EXPECT_EQ(directional->kept_half, 0xBEEFu);
  QT_EXPECT_EQ(point->falloff, -2);
  QT_EXPECT_EQ(point->base.position.z, 3.0f);
  QT_EXPECT_EQ(spot->axis.y, 1.0f);
  QT_EXPECT_EQ(spot->outer, 0.5f);
  QT_EXPECT_EQ(spot->angle_b, 200);
  QT_EXPECT_EQ(spot->falloff, 2);
  QT_EXPECT_EQ(spot->cone, 3u);
  const void* lights[] = {ambient, directional, point, spot};
  for (u32 k = 0; k < 4; ++k) QT_EXPECT_EQ(TypeThroughTable(lights[k]), k);
}

QT_TEST(SceneryLights, DamagedBlocksKeepTheStreamInStep) {
  struct Case {
    const char* label;
    u32 counts[4];
    bool full_heap;
    u32 kept[4];  // the counts left
  };
  // 0x40000000 lights of 112 bytes come to 0x1C00000000, whose low 32 bits are 0, so a size worked
  // out in 32 bits would look tiny; the count is expected to be cut to the one light the stream
  // holds. The full heap comes last because nothing in the loop empties it again, and a further
  // case would need room for its controller.
  const Case cases[] = {
      // One point light's bytes follow: the point count claims more.
      {"a count beyond the bytes", {0, 0, 0x40000000, 0}, false, {0, 0, 1, 0}},
      // The heap refuses every array: the lights' bytes are stepped over.
      {"a full heap", {0, 0, 1, 0}, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ChunkLightController* lights = NewController();
    LightFile f;
    f.Head(c.counts[0], c.counts[1], c.counts[2], c.counts[3]);
    f.Base(0x102, 4.0f);
    f.U16(1);
    BinaryReader* r = qt::ReaderOf(f);
    // The controller and the reader need heap room themselves, so they are made before the heap is
    // filled. The call record is cleared last, so the single graphics line expected below comes
    // from the read alone.
    if (c.full_heap) qt::FillHeap();
    qt::ClearCalls();
    ReadSceneryLights(GuestAddress(lights), r);
    if (ReadSoFar(r) != f.size) QT_FAIL(c.label);
    const u32 counts[4] = {lights->ambient_count, lights->directional_count, lights->point_count,
                           lights->spot_count};
    for (u32 k = 0; k < 4; ++k) {
      if (counts[k] != c.kept[k]) QT_FAIL(c.label);
    }
    if (qt::GfxLines() != 1) QT_FAIL(c.label);
  }
}

QT_TEST(SceneryLights, ABlockWithoutALightSetIsReadPast) {
  LightFile f;
  f.Head(1, 0, 0, 0);
  f.Base(0x100, 1.0f);
  f.U32(0xDEAD);
  BinaryReader* r = qt::ReaderOf(f);
  // Counted once the reader exists, so its own memory stays out of the comparison.
  const u32 blocks = qt::HeapBlocksInUse() + qt::HeapItemsInUse();
  ReadSceneryLights(0, r);
  QT_EXPECT_EQ(ReadSoFar(r), f.size - 4);
  QT_EXPECT_EQ(qt::HeapBlocksInUse() + qt::HeapItemsInUse(), blocks);
}

QT_TEST(LightKinds, TheSettersChangeTheTypeByteOnly) {
  Light l{};
  l.kind = 0x102;
  // The setters run in turn on the same light: 0x102 becomes 0x105, 0x106 and 0x107, so the low
  // byte is replaced and the 0x100 above it survives.
  void (*const setters[])(Light*) = {&SetLightKind5, &SetLightKind6, &SetLightKind7};
  for (u32 i = 0; i < 3; ++i) {
    setters[i](&l);
    QT_EXPECT_EQ(l.kind, 0x105u + i);
    QT_EXPECT_EQ(GetLightType(&l), 5u + i);
  }
}

// f = K / (K + d²) = 25 / (25 + 25), and the strength is the intensity times f to the exponent: 2
// x 0.5 = 1, 2 x 0.125 = 0.25. An exponent of 0 or less leaves the intensity as it is. The
// direction is the vector to the light times f, (3, 4, 0) x 0.5, whatever the exponent, and is not
// made unit length.
QT_TEST(PointLights, StrengthFallsOffByTheExponent) {
  struct Case {
    const char* label;
    s16 exponent;
    f32 strength;
  };
  // Distance 5 with K = 25: f = 0.5.
  const Case cases[] = {{"exponent 1", 1, 1.0f},
                        {"exponent 3", 3, 0.25f},
                        {"exponent 0: the intensity", 0, 2.0f},
                        {"exponent -2: the intensity", -2, 2.0f}};
  InitLightingConstants();
  ChunkLightController* c = NewController();
  c->point_count = 1;
  // Making the light through its controller gives it the class table that AtThroughTable calls
  // through.
  MakeChunkLights(c);
  auto* l = GuestPointer<PointLight>(c->point);
  l->base.intensity = 2.0f;
  l->base.position = Vector4{3, 4, 0, 1};
  for (const Case& k : cases) {
    l->falloff = k.exponent;
    const Evaluated e = AtThroughTable(l, Vector4{0, 0, 0, 1}, nullptr);
    QT_EXPECT_BITS(e.strength, gm::BitsOf(k.strength));
    if (e.strength != k.strength) QT_FAIL(k.label);
    QT_EXPECT_EQ(e.direction.x, 1.5f);
    QT_EXPECT_EQ(e.direction.y, 2.0f);
    QT_EXPECT_EQ(e.direction.w, 1.0f);
  }
  // At p itself f is 1; the position override replaces the light's own.
  l->falloff = 4;
  // From the light's own (3, 4, 0) the squared distance to p would be 74 and the strength far
  // below 2; the override brings it to 0.
  const Vector4 p{7, 7, 7, 1};
  const Evaluated at = AtThroughTable(l, p, &p);
  QT_EXPECT_EQ(at.strength, 2.0f);
  QT_EXPECT_EQ(at.direction.x, 0.0f);
  QT_EXPECT_EQ(at.direction.z, 0.0f);
  QT_EXPECT_EQ(at.direction.w, 1.0f);
}

QT_TEST(PointLights, TheAttachedVariantsUseTheirWorldFields) {
  InitLightingConstants();
  const Vector4 p{0, 0, 0, 1};
  AttachedPointLight point{};
  point.light.base.intensity = 2.0f;
  point.light.base.position = Vector4{100, 0, 0, 1};  // not used
  point.light.falloff = 2;
  // At distance 5 the strength is 2 x 0.5² = 0.5 and the direction's z is 5 x 0.5 = 2.5.
  point.world_position = Vector4{0, 0, 5, 1};
  Vector4 direction{};
  f32 s = 0;
  OffsetPointLightAt(&point, &p, &direction, &s);
  QT_EXPECT_EQ(s, 0.5f);
  QT_EXPECT_EQ(direction.z, 2.5f);

  AttachedAmbientLight ambient{};
  ambient.light.base.intensity = 4.0f;
  // The light's own position is zero, the sampled point itself, and would give the full 4. The
  // world position gives 4 x 0.5 = 2.
  ambient.world_position = Vector4{5, 0, 0, 1};
  PositionalStrengthAt(&ambient, &p, nullptr, &s);
  QT_EXPECT_EQ(s, 2.0f);

  AttachedDirectionalLight aimed{};
  aimed.light.base.intensity = 6.0f;
  aimed.world_position = Vector4{0, 5, 0, 1};
  // The direction comes out as world_direction, unscaled; the vector to the light would have given
  // y = 2.5.
  aimed.world_direction = Vector4{0, -1, 0, 0};
  AimedStrengthAt(&aimed, &p, &direction, &s);
  QT_EXPECT_EQ(s, 3.0f);
  QT_EXPECT_EQ(direction.y, -1.0f);
}

QT_TEST(SpotLights, TheEntryEvaluatesAlongTheLightsOwnAxis) {
  InitLightingConstants();
  ChunkLightController* c = NewController();
  c->spot_count = 1;
  MakeChunkLights(c);
  auto* l = GuestPointer<SpotLight>(c->spot);
  l->base.intensity = 2.0f;
  l->base.position = Vector4{0, 5, 0, 1};
  l->axis = Vector4{0, -1, 0, 0};
  l->inner = 0.5f;
  l->outer = 0.1f;
  l->falloff = 1;
  l->cone = 0;
  const Vector4 p{0, 0, 0, 1};
  // The scaled vector (0, 2.5, 0) against the axis gives 2.5, above inner, so only the falloff
  // acts: 2 x 0.5 = 1. The table entry has to agree to the bit with a direct call given the
  // light's own axis.
  const Evaluated e = AtThroughTable(l, p, nullptr);
  Vector4 direction{};
  f32 s = 0;
  SpotLightFrom(l, &p, &direction, &s, nullptr, &l->axis);
  QT_EXPECT_BITS(e.strength, gm::BitsOf(s));
  QT_EXPECT_EQ(e.strength, 1.0f);
  QT_EXPECT_EQ(e.direction.y, direction.y);
}
