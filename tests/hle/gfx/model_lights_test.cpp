// Model lights: reading the guest record, the lights in a model's frame, the CPU lit colours and
// the environment-map coordinates.
#include "hle/gfx/model_lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/hle/gfx/model_fixture.h"

namespace qr::gfx {
namespace {

using modeltest::MakePart;
using modeltest::StripSpec;
using modeltest::V;

// Checks the light functions directly, with no device or draw: ReadModelLights takes a Lights from
// guest memory, InModelFrame turns its directions by a world matrix, LightValues splits it into
// plain arrays, and LitColours and PrepareEnvMesh apply lights or an eye to a Part built by
// MakePart. Only the record test needs guest memory. Packed colours are compared as bytes in
// memory order, red first.
std::array<uint8_t, 4> Bytes(uint32_t c) {
  std::array<uint8_t, 4> b;
  std::memcpy(b.data(), &c, 4);
  return b;
}

// The inverse of Bytes: the first byte in memory is red, so the result does not depend on the
// machine's byte order.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t c[4] = {r, g, b, a};
  uint32_t v;
  std::memcpy(&v, c, 4);
  return v;
}

// The directional lights keep their defaults, which add nothing to the sums expected below.
Lights Ambient(float r, float g, float b) {
  Lights l;
  l.ambient = {r, g, b, 1};
  return l;
}

// Each expected byte is vertex * (ambient + colour * max(0, normal . direction)), cut to a whole
// number and held to 0..255. Facing the light, red is 200 * (0.25 + 0.75) = 200 and green is 200 *
// (0.25 + 0.5) = 150; 200 * 0.999 = 199.8 gives 199. Alpha is copied.
TEST(ModelLights, LitColoursOfOneVertex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Lights one_light = Ambient(0.25f, 0.25f, 0.25f);
  one_light.direction[0] = {0, 1, 0, 0};
  one_light.colour[0] = {0.75f, 0.5f, 0.25f, 0};
  Lights nan_light = one_light;
  // The NaN is in red alone, so green and blue must still come out as in the lit case.
  nan_light.colour[0] = {nan, 0.5f, 0.25f, 0};
  struct Case {
    const char* label;
    std::array<uint8_t, 4> vertex;
    std::vector<std::array<float, 3>> normals;
    std::vector<uint32_t> colours;
    Lights lights;
    std::array<uint8_t, 4> expected;
  } cases[] = {
      {"no normals: ambient only, 510 clamped, alpha passes", {128, 64, 255, 77}, {}, {},
       Ambient(0.5f, 1, 2), {64, 64, 255, 77}},
      {"facing the light: ambient plus its colour", {200, 200, 200, 10}, {{0, 1, 0}}, {},
       one_light, {200, 150, 100, 10}},
      {"facing away: ambient only", {200, 200, 200, 10}, {{0, -1, 0}}, {}, one_light,
       {50, 50, 50, 10}},
      {"the part's own colour, one per vertex", {1, 1, 1, 1}, {}, {Rgba(40, 80, 120, 9)},
       Ambient(1, 1, 1), {40, 80, 120, 9}},
      {"a NaN product gives 0", {200, 200, 200, 10}, {{0, 1, 0}}, {}, nan_light,
       {0, 150, 100, 10}},
      {"negative ambient gives 0", {200, 200, 200, 10}, {}, {}, Ambient(-1, 0, 0.999f),
       {0, 0, 199, 10}},
  };
  for (const Case& c : cases) {
    V v{0, 0, 0};
    v.rgba = c.vertex;
    // Two more vertices complete a triangle so that the Prepare call in MakePart accepts the
    // strip; the first vertex carries the case.
    std::vector<V> strip = {v, V{1, 0, 0}, V{0, 1, 0}};
    StripSpec strip_desc{strip, {}, {}};
    // A list counts when it has one entry per vertex, so both lists are filled up to three.
    if (!c.normals.empty()) strip_desc.normals = {c.normals[0], {0, 0, 1}, {0, 0, 1}};
    if (!c.colours.empty()) strip_desc.colours = {c.colours[0], 0, 0};
    const Part part = MakePart({strip_desc});
    std::vector<uint32_t> out;
    LitColours(part, c.lights, out);
    ASSERT_EQ(out.size(), 3u) << c.label;
    EXPECT_EQ(Bytes(out[0]), c.expected) << c.label;
  }
}

// A colours list one short of its strip is ignored for that strip only; output runs on across
// strips.
TEST(ModelLights, ColoursListsCountPerStrip) {
  // Ambient 1 leaves colours unchanged, so each expected byte names its source: 9 would mean the
  // short list was used, 10 means the vertex's own colour was.
  StripSpec short_list{{V{0, 0, 0}, V{1, 0, 0}, V{0, 1, 0}}, {}, {Rgba(9, 9, 9, 9), Rgba(9, 9, 9, 9)}};
  short_list.vertices[0].rgba = {10, 20, 30, 40};
  StripSpec full{{V{0, 0, 0}, V{1, 0, 0}, V{0, 1, 0}}, {}, {Rgba(1, 2, 3, 4), 0, 0}};
  const Part part = MakePart({short_list, full});
  // Starts with 99 stale entries to show that the output is resized and not appended to: 3 + 3
  // vertices leave 6, and the second strip begins at index 3.
  std::vector<uint32_t> out(99, 7);
  LitColours(part, Ambient(1, 1, 1), out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(Bytes(out[0]), (std::array<uint8_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(Bytes(out[3]), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

class ModelLightsRecord : public ::testing::Test {
 protected:
  void Put32(uint32_t a, uint32_t v) { std::memcpy(mem_.Pointer(a, 4), &v, 4); }
  void PutFloats(uint32_t a, std::initializer_list<float> f) {
    std::memcpy(mem_.Pointer(a, 4 * f.size()), f.begin(), 4 * f.size());
  }
  MainMemory mem_;
};

TEST_F(ModelLightsRecord, ReadableOnlyWhole) {
  constexpr uint32_t kRecord = 0x1000, kDirs = 0x2000, kColours = 0x3000, kAmbient = 0x4000;
  // Directions and colours take 48 bytes each (3 rows of 4 floats), ambient 16 and the record 12.
  // So end - 40 leaves the directions 8 bytes short, and end - 8 leaves ambient 8 short or the
  // record 4 short.
  const uint32_t end = uint32_t(mem_.size());
  PutFloats(kDirs, {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9});
  PutFloats(kColours, {0.5f, 0.5f, 0.5f, 7, 1, 1, 1, 7, 2, 2, 2, 7});
  PutFloats(kAmbient, {0.1f, 0.2f, 0.3f, 0.4f});
  struct Case {
    const char* label;
    uint32_t record, dirs, colours, ambient;
    bool lit;
  } cases[] = {
      {"whole", kRecord, kDirs, kColours, kAmbient, true},
      {"record at 0", 0, kDirs, kColours, kAmbient, false},
      {"ambient address 0", kRecord, kDirs, kColours, 0, false},
      {"directions cut by the end of memory", kRecord, end - 40, kColours, kAmbient, false},
      {"colours past the end", kRecord, kDirs, end, kAmbient, false},
      {"ambient past the end", kRecord, kDirs, kColours, end - 8, false},
      {"record cut by the end of memory", end - 8, kDirs, kColours, kAmbient, false},
  };
  for (const Case& c : cases) {
    // A record that runs past memory cannot be written, so that step is skipped for it. The one at
    // address 0 is written in full, which shows that the address itself is refused.
    if (c.record + 12 <= end) {
      Put32(c.record, c.dirs);
      Put32(c.record + 4, c.colours);
      Put32(c.record + 8, c.ambient);
    }
    const auto lights = ReadModelLights(mem_, c.record);
    EXPECT_EQ(lights.has_value(), c.lit) << c.label;
    if (lights) {
      // Entry [1][1] is float 5 of the directions, which holds only if rows are read four floats
      // apart.
      EXPECT_EQ(lights->direction[1][1], 1.0f);
      EXPECT_EQ(lights->colour[2][3], 7.0f) << "colours are copied whole";
      EXPECT_EQ(lights->ambient[3], 0.4f);
    }
  }
}

TEST(ModelLights, DirectionsTurnIntoTheModelFrame) {
  Lights l;
  l.direction[0] = {1, 0, 0, 5};
  l.direction[1] = {0, 0, 2, 5};
  l.colour[1] = {0.5f, 0.25f, 0.125f, 3};
  l.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  // Rows: x -> z, y -> y, z -> -x (a quarter turn about y), scaled by 2; row 3 a translation.
  const float world[16] = {0, 0, 2, 0, 0, 2, 0, 0, -2, 0, 0, 0, 50, 60, 70, 1};
  // Each result component is the dot product of the direction with one world row: (1, 0, 0) gives
  // (0, 0, -2) and (0, 0, 2) gives (4, 0, 0). The scale stays in, the translation is left out and
  // the fourth value becomes 0.
  const Lights m = InModelFrame(l, world);
  EXPECT_EQ(m.direction[0], (std::array<float, 4>{0, 0, -2, 0}));
  EXPECT_EQ(m.direction[1], (std::array<float, 4>{4, 0, 0, 0}));
  EXPECT_EQ(m.colour[1], l.colour[1]);
  EXPECT_EQ(m.ambient, l.ambient);
  // LightValues keeps three components of each row and drops the fourth.
  float dir[3][3], colour[3][3], ambient[3];
  LightValues(m, dir, colour, ambient);
  EXPECT_EQ(dir[1][0], 4.0f);
  EXPECT_EQ(colour[1][2], 0.125f);
  EXPECT_EQ(ambient[2], 0.3f);
}

TEST(ModelLights, EnvironmentCoordinates) {
  float identity[4][4] = {};
  for (int i = 0; i < 4; ++i) identity[i][i] = 1;
  const float eye[4] = {0, 10, 0, 1};
  // Vertex 0 lies at the eye: its coordinate comes from its normal alone. Vertex 1 looks up at
  // the eye along its normal.
  StripSpec with{{V{0, 10, 0}, V{5, 0, 0}, V{1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, {}};
  // Replaces the position given above: vertex 1 ends up at the origin with normal (0, 1, 0), ten
  // units under the eye.
  with.vertices[1] = V{0, 0, 0};
  with.normals[1] = {0, 1, 0};
  StripSpec without{{V{0, 0, 0}, V{1, 0, 0}, V{0, 1, 0}}, {}, {}};
  const Part part = MakePart({with, without});
  ScreenCopyScratch scratch;
  ASSERT_TRUE(PrepareEnvMesh(part, identity, eye, scratch));
  const auto& tc = scratch.prepared.texcoords;
  ASSERT_EQ(tc.size(), 6u);
  // The results fit s = 0.5 + x / 2 and t = 0.5 - y / 2: a direction of (1, 0, 0) gives (1, 0.5),
  // and (0, 1, 0) gives (0.5, 0).
  EXPECT_EQ(tc[0], (std::array<float, 4>{1.0f, 0.5f, 1.0f, 0})) << "at the eye: normal (1,0,0)";
  EXPECT_EQ(tc[1], (std::array<float, 4>{0.5f, 0.0f, 1.0f, 0})) << "up at the eye";
  // The second strip has an empty normals list, so its vertices, at indices 3 to 5, get the centre
  // of the map.
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(tc[i], (std::array<float, 4>{0.5f, 0.5f, 1.0f, 0})) << "no normals, vertex " << i;
  }
  // 0.5 is the s that MakePart copied from V's default; the new coordinates went into
  // scratch.prepared.
  EXPECT_EQ(part.prepared.texcoords[0][0], 0.5f) << "the part itself is untouched";
  // A NaN clip row gives the centre, not NaN; preparation still succeeds.
  identity[0][0] = std::numeric_limits<float>::quiet_NaN();
  // The same scratch is used again, so the 1.0 left there by the first call must be overwritten.
  ASSERT_TRUE(PrepareEnvMesh(part, identity, eye, scratch));
  EXPECT_EQ(scratch.prepared.texcoords[0][0], 0.5f);
}

}  // namespace
}  // namespace qr::gfx
