// Skin packets and skin building: the DMA tag, the VIF codes and unpack formats, batch closing and
// counts, and the built triangles (positions, colours, clipping, the strip's winding, blend shapes)
// over packets written here the way the game lays them out.
#include "engine/games/slus_20000_zorbi_velkorn/geometry/skin_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/fixtures/skin_packet.h"

namespace title::SkinGeometry {
namespace {

using orvo::gs::DrawIr;
using orvo::gs::VertexRec;

// Packet words and bone matrices are held as raw 32-bit words, so a float enters them by its bit
// pattern.
uint32_t Bits(float f) { return FloatBits(f); }
// The conversion wraps modulo 2^32, so -2 becomes 0xFFFFFFFE, the word a sign-extending unpack
// leaves behind.
uint32_t Int(int32_t i) { return uint32_t(i); }

using Packet = qr::fixtures::SkinPacket;
using Vert = qr::fixtures::SkinVert;
using qr::fixtures::SkinStcycl;
using qr::fixtures::SkinUnpackCode;
constexpr uint32_t kMscal = qr::fixtures::kSkinMscal, kAdc = qr::fixtures::kSkinAdc;
// Used twice, in the screen matrix's translation and in the template's origin, so the two cancel
// out. A model x of 20 becomes 16 * (20 + 2048) in 12.4 units and comes back as 20.
constexpr float kOrigin = 2048.0f;

std::vector<Vert> StripOf(uint32_t n) { return qr::fixtures::SkinStripOf(n); }
uint32_t UnpackCode(uint32_t format, uint32_t num, uint32_t address) {
  return SkinUnpackCode(format, num, address);
}
uint32_t Stcycl(uint32_t cl, uint32_t wl) { return SkinStcycl(cl, wl); }

// Picks between the two entry points. Decode takes batches that are each closed by an MSCAL, while
// DecodePart takes a single batch with none.
Result DecodeBytes(const std::vector<uint8_t>& bytes, uint32_t declared, Part& part,
                   bool single = false) {
  return single ? DecodePart(bytes.data(), bytes.size(), declared, part)
                : Decode(bytes.data(), bytes.size(), declared, part);
}

TEST(SkinPacket, DecodesBatchesClosedByMscal) {
  const std::vector<uint8_t> bytes =
      Packet().Batch(StripOf(3)).Code(kMscal).Batch(StripOf(5)).Code(kMscal).Bytes();
  Part part;
  ASSERT_EQ(DecodeBytes(bytes, 8, part), Result::Ok);
  ASSERT_EQ(part.batches.size(), 2u);
  EXPECT_EQ(part.vertex_count, 8u);
  // Each vertex takes four quadwords, so 5 vertices fill 20. The count word in the header holds
  // the same number.
  EXPECT_EQ(part.batches[1].vertices.size(), 20u);
  EXPECT_EQ(part.batches[1].header[1][0], 20u);
  // Quadword 4 is the first of vertex 1. Its position is kept as integers, x 0 and y 10, and is
  // not converted while decoding.
  EXPECT_EQ(part.batches[1].vertices[4][0], 0u);
  EXPECT_EQ(part.batches[1].vertices[4][1], 10u);
}

// Vertex data starts at quadword 3 and a batch holds at most 64 vertices of four quadwords, so the
// last usable address is 3 + 256 - 1 = 258 and 259 is refused. The count word is in quadwords as
// well: 260 stands for 65 vertices, and 13 is no whole number of them.
TEST(SkinPacket, RefusesMalformedPackets) {
  // Rows that append to this packet copy it first, so it stays the same for every row. The lambdas
  // hold it by reference, which is fine because it outlives the table.
  const Packet good = Packet().Batch(StripOf(3)).Code(kMscal);
  struct Case {
    const char* label;
    std::function<std::vector<uint8_t>()> bytes;
    uint32_t declared;
    bool single;
    Result expected;
  } cases[] = {
      {"the good packet", [&] { return good.Bytes(); }, 3, false, Result::Ok},
      {"DMA tag ret", [&] { return good.Bytes(6); }, 3, false, Result::Ok},
      {"DMA tag address word set", [&] { return good.Bytes(7, 16); }, 3, false, Result::Malformed},
      {"shorter than the tag says",
       [&] {
         std::vector<uint8_t> b = good.Bytes();
         b.resize(b.size() - 16);
         return b;
       },
       3, false, Result::Malformed},
      {"bytes past the tag's end are ignored",
       [&] {
         std::vector<uint8_t> b = good.Bytes();
         b.resize(b.size() + 12, 0xEE);
         return b;
       },
       3, false, Result::Ok},
      {"skin data without MSCAL", [] { return Packet().Batch(StripOf(3)).Bytes(); }, 3, false,
       Result::Malformed},
      {"blend packet with MSCAL", [&] { return good.Bytes(); }, 0, true, Result::Malformed},
      {"blend packet", [] { return Packet().Batch(StripOf(7)).Bytes(); }, 0, true, Result::Ok},
      {"MSCAL with nothing unpacked", [&] { return Packet(good).Code(kMscal).Bytes(); }, 3, false,
       Result::Malformed},
      {"MSCAL with an immediate", [] { return Packet().Batch(StripOf(3)).Code(kMscal | 4).Bytes(); },
       3, false, Result::Malformed},
      {"unpack to quadword 258",
       [] { return Packet().Batch(StripOf(3)).V4(258, {{1, 2, 3, 4}}).Code(kMscal).Bytes(); }, 3,
       false, Result::Ok},
      {"unpack to quadword 259",
       [] { return Packet().Batch(StripOf(3)).V4(259, {{1, 2, 3, 4}}).Code(kMscal).Bytes(); }, 3,
       false, Result::Malformed},
      {"masked unpack",
       [] { return Packet().Code(UnpackCode(0xC, 1, 0) | 0x10000000).Code(0).Code(0).Code(0).Code(0).Bytes(); },
       3, false, Result::Malformed},
      {"unpack without the double-buffer flag",
       [] { return Packet().Code(UnpackCode(0xC, 1, 0) & ~0x8000u).Code(0).Code(0).Code(0).Code(0).Bytes(); },
       3, false, Result::Malformed},
      {"unpack data past the end", [] { return Packet().Code(UnpackCode(0xC, 8, 0)).Bytes(); }, 3,
       false, Result::Malformed},
      {"V3-32 unpack", [] { return Packet().Code(UnpackCode(0x8, 1, 0)).Code(0).Code(0).Code(0).Bytes(); },
       3, false, Result::Malformed},
      {"unknown VIF code", [&] { return Packet(good).Code(0x20000000).Bytes(); }, 3, false,
       Result::Malformed},
      {"code with bit 31", [&] { return Packet(good).Code(0x80000000).Bytes(); }, 3, false,
       Result::Malformed},
      {"STCYCL with CL below WL", [&] { return Packet().Code(Stcycl(1, 2)).Batch(StripOf(3)).Code(kMscal).Bytes(); },
       3, false, Result::Malformed},
      {"STMOD 2", [&] { return Packet().Code(0x05000002).Batch(StripOf(3)).Code(kMscal).Bytes(); },
       3, false, Result::Malformed},
      {"3 vertices", [] { return Packet().Batch(StripOf(3)).Code(kMscal).Bytes(); }, 3, false, Result::Ok},
      {"64 vertices", [] { return Packet().Batch(StripOf(64)).Code(kMscal).Bytes(); }, 64, false, Result::Ok},
      {"2 vertices", [] { return Packet().Batch(StripOf(2)).Code(kMscal).Bytes(); }, 2, true,
       Result::Malformed},
      {"65 vertices", [] { return Packet().Batch(StripOf(64), 260).Code(kMscal).Bytes(); }, 64,
       false, Result::Malformed},
      {"count word not a multiple of 4",
       [] { return Packet().Batch(StripOf(3), 13).Code(kMscal).Bytes(); }, 3, false, Result::Malformed},
      {"declared 0", [&] { return good.Bytes(); }, 0, false, Result::Malformed},
      {"declared 2", [&] { return good.Bytes(); }, 2, false, Result::Malformed},
      {"declared more than the packet holds", [&] { return good.Bytes(); }, 4, false, Result::Malformed},
      {"declared above 65536", [&] { return good.Bytes(); }, 65537, false, Result::TooLarge},
  };
  for (const Case& c : cases) {
    Part part;
    // A marker that no row's packet could produce, as their totals end at 64.
    part.vertex_count = 99;
    EXPECT_EQ(DecodeBytes(c.bytes(), c.declared, part, c.single), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_EQ(part.vertex_count, 99u) << c.label << ": the part is left alone";
    }
  }
  // Tag ids 0 to 5 are refused with an otherwise good packet, while id 6 is accepted in the table
  // above.
  for (uint32_t id = 0; id < 6; ++id) {
    Part part;
    EXPECT_EQ(DecodeBytes(good.Bytes(id), 3, part), Result::Malformed) << "DMA tag id " << id;
  }
}

// In single-batch mode a declared count of 0 means the total is not compared, so 9 vertices pass.
// A non-zero count is still binding, and 8 against 9 is refused.
TEST(SkinPacket, SingleBatchModeAcceptsAnyTotalWhenDeclaredZero) {
  Part part;
  EXPECT_EQ(DecodeBytes(Packet().Batch(StripOf(9)).Bytes(), 0, part, true), Result::Ok);
  EXPECT_EQ(part.vertex_count, 9u);
  EXPECT_EQ(DecodeBytes(Packet().Batch(StripOf(9)).Bytes(), 8, part, true), Result::Malformed);
}

TEST(SkinPacket, SkippingWriteFillsEveryOtherQuadword) {
  const std::vector<Vert> verts = StripOf(3);
  std::vector<Quadword> even, odd;  // vertex quadwords 0, 2, 4, ... and 1, 3, 5, ...
  // Word 0 of each quadword holds its own index, so a quadword written to the wrong place shows up
  // in the final check.
  for (size_t i = 0; i < 12; ++i) (i % 2 == 0 ? even : odd).push_back({uint32_t(i), 0, 0, 0});
  Packet half;
  // CL 2 with WL 1 writes one quadword and then steps over one. The six even entries land on
  // quadwords 3, 5, 7 and so on up to 13, leaving gaps between them.
  half.V4(0, Packet::Header(3, 12)).Code(Stcycl(2, 1)).V4(3, even);
  Part part;
  EXPECT_EQ(DecodeBytes(Packet(half).Code(kMscal).Bytes(), 3, part), Result::Malformed)
      << "half the vertex quadwords unwritten";
  // The cycle setting stays in force, so the second unpack skips in the same way without another
  // STCYCL. Starting at 4, it fills 4, 6 and so on up to 14, and the batch is complete.
  ASSERT_EQ(DecodeBytes(Packet(half).V4(4, odd).Code(kMscal).Bytes(), 3, part), Result::Ok);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(part.batches[0].vertices[i][0], i) << i;
}

TEST(SkinPacket, ReadsEveryUnpackFormatAndTheOffsetMode) {
  Packet p;
  p.V4(0, Packet::Header(3, 12));
  // All 12 vertex quadwords are written first, because a batch with gaps is refused. The unpacks
  // that follow then overwrite the first four, one for each format or mode.
  p.V4(3, std::vector<Quadword>(12, Quadword{0, 0, 0, 0}));
  // The low half of each word comes first, and each half is sign-extended: 0xFFFE becomes -2.
  p.Code(UnpackCode(0xD, 1, 3)).Code(0xFFFE0003).Code(0x00057FFF);   // V4-16: 3, -2, 32767, 5
  // Bytes are taken from the low end, so 0x80FF0102 yields 02, 01, FF, 80, and the last two read
  // as -1 and -128.
  p.Code(UnpackCode(0xE, 1, 4)).Code(0x80FF0102);                     // V4-8: 2, 1, -1, -128
  // Only two words are supplied, and the pair is repeated in the third and fourth components.
  p.Code(UnpackCode(0x4, 1, 5)).Code(7).Code(Int(-9));                // V2-32: (7, -9, 7, -9)
  p.Code(0x30000000).Code(100).Code(200).Code(300).Code(400);         // STROW
  // Offset mode adds the row registers to the data, component by component: 1 + 100 = 101 up to 4
  // + 400 = 404. Address 6 is vertex quadword 3, since vertices start at 3.
  p.Code(0x05000001).V4(6, {{1, 2, 3, 4}}).Code(0x05000000);          // offset mode for one
  const std::vector<uint8_t> bytes = p.Code(kMscal).Bytes();
  Part part;
  ASSERT_EQ(DecodeBytes(bytes, 3, part), Result::Ok);
  const std::vector<Quadword>& v = part.batches[0].vertices;
  EXPECT_EQ(v[0], (Quadword{3, Int(-2), 32767, 5}));
  EXPECT_EQ(v[1], (Quadword{2, 1, Int(-1), Int(-128)}));
  EXPECT_EQ(v[2], (Quadword{7, Int(-9), 7, Int(-9)}));
  EXPECT_EQ(v[3], (Quadword{101, 202, 303, 404}));
  // The quadword after the last overwrite still holds its zeros, so none of the unpacks ran on
  // past its own target.
  EXPECT_EQ(v[4], (Quadword{0, 0, 0, 0}));
}

// ---- building -------------------------------------------------------------------------------

Inputs PlainInputs(size_t bones = 1) {
  Inputs in;
  // A bone is four quadwords forming an identity matrix, so positions reach the screen matrix
  // unchanged and the expected numbers can be worked out by hand.
  for (size_t b = 0; b < bones; ++b) {
    in.bones.push_back({Bits(1), 0, 0, 0});
    in.bones.push_back({0, Bits(1), 0, 0});
    in.bones.push_back({0, 0, Bits(1), 0});
    in.bones.push_back({0, 0, 0, Bits(1)});
  }
  // Scales x and y by 16 into 12.4 units and adds 1000 to z. The last column gives a w of 1, so
  // dividing by it changes nothing.
  const float screen[4][4] = {{16, 0, 0, 0}, {0, 16, 0, 0}, {0, 0, 1, 0},
                              {16 * kOrigin, 16 * kOrigin, 1000, 1}};
  std::memcpy(in.screen, screen, sizeof screen);
  for (float& a : in.ambient) a = 1.0f;
  return in;
}

// Goes through the real decoder and does not fill a Part by hand, so the build tests run on data
// shaped exactly as decoding leaves it.
Part PartOf(const std::vector<Vert>& verts) {
  Part part;
  const std::vector<uint8_t> bytes = Packet().Batch(verts).Code(kMscal).Bytes();
  // ASSERT macros need a function that returns void, so a broken fixture is reported with
  // ADD_FAILURE and the part is returned as it is.
  if (DecodeBytes(bytes, uint32_t(verts.size()), part) != Result::Ok) ADD_FAILURE() << "fixture";
  return part;
}

Result BuildOf(const Part& part, const Inputs& in, std::vector<DrawIr>& out) {
  return Build(part, in, orvo::gs::MakeBuildTemplate(kOrigin, kOrigin), out);
}

TEST(SkinBuild, TurnsTheStripIntoTriangles) {
  std::vector<Vert> verts = StripOf(4);
  // The other vertices keep 200, which comes through unchanged under an ambient of 1. This one
  // must stop at 255; wrapping to a byte would give 300 - 256 = 44.
  verts[2].rgba[0] = 300;  // the lit product saturates
  std::vector<DrawIr> out;
  ASSERT_EQ(BuildOf(PartOf(verts), PlainInputs(), out), Result::Ok);
  ASSERT_EQ(out.size(), 1u);
  const std::vector<VertexRec>& v = out[0].vertices;
  // A strip of 4 vertices gives 4 - 2 = 2 triangles, written out as three separate vertices each.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(out[0].prim, orvo::gs::kPrimTriangleStrip) << "a copy of the template";
  EXPECT_EQ(out[0].vertex_count, 6u);
  // Triangle (0, 1, 2), then (1, 2, 3) with its winding turned: 2, 1, 3.
  const float xs[6] = {0, 0, 10, 10, 0, 10}, ys[6] = {0, 10, 0, 0, 10, 10};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[size_t(i)].x, xs[i]) << i;
    EXPECT_EQ(v[size_t(i)].y, ys[i]) << i;
    // The strip's own z of 5 plus the 1000 added by the screen matrix.
    EXPECT_EQ(v[size_t(i)].z, 1005.0f) << i;
    EXPECT_EQ(v[size_t(i)].s, 1.0f) << i;
    EXPECT_EQ(v[size_t(i)].q, 1.0f) << i;
  }
  EXPECT_EQ(v[0].kick, 0) << "ADC set";
  EXPECT_EQ(v[2].kick, 1);
  EXPECT_EQ(v[2].rgba[0], 255);
  EXPECT_EQ(v[0].rgba[0], 200);
  EXPECT_EQ(v[0].rgba[3], 128);
}

// A bone count must be 1 to 100, in whole groups of four quadwords. Bad inputs give Invalid, while
// a draw template other than the expected one gives Unsupported.
TEST(SkinBuild, RefusesBadInputsAndAppendsNothing) {
  const Part part = PartOf(StripOf(3));
  struct Case {
    const char* label;
    std::function<void(Inputs&, DrawIr&)> change;
    Result expected;
  } cases[] = {
      {"100 bones", [](Inputs& in, DrawIr&) { in = PlainInputs(100); }, Result::Ok},
      {"101 bones", [](Inputs& in, DrawIr&) { in = PlainInputs(101); }, Result::Invalid},
      {"no bones", [](Inputs& in, DrawIr&) { in.bones.clear(); }, Result::Invalid},
      {"a partial bone", [](Inputs& in, DrawIr&) { in.bones.pop_back(); }, Result::Invalid},
      {"template changed", [](Inputs&, DrawIr& t) { t.abe = 1; }, Result::Unsupported},
      {"template not a strip", [](Inputs&, DrawIr& t) { t.prim = 3; }, Result::Unsupported},
  };
  for (const Case& c : cases) {
    Inputs in = PlainInputs();
    DrawIr t = orvo::gs::MakeBuildTemplate(kOrigin, kOrigin);
    // Inputs and template are rebuilt for each row, so only the named change differs from a call
    // that succeeds.
    c.change(in, t);
    // One draw is already in the list. Success appends a second, and a refusal must leave the
    // first alone.
    std::vector<DrawIr> out(1);
    EXPECT_EQ(Build(part, in, t, out), c.expected) << c.label;
    EXPECT_EQ(out.size(), c.expected == Result::Ok ? 2u : 1u) << c.label;
  }
  std::vector<DrawIr> out;
  EXPECT_EQ(BuildOf(Part{}, PlainInputs(), out), Result::Invalid) << "no batches";
  Part short_batch = part;
  // Eight quadwords are two vertices at four each, too few for a triangle.
  short_batch.batches[0].vertices.resize(8);
  EXPECT_EQ(BuildOf(short_batch, PlainInputs(), out), Result::Invalid) << "two vertices";
}

TEST(SkinBuild, AllAdcStripGivesNoDraw) {
  std::vector<Vert> verts = StripOf(5);
  // With ADC on every vertex no triangle is closed. That is a valid result and not an error, so
  // the call returns Ok and appends no empty draw.
  for (Vert& v : verts) v.flags = kAdc;
  std::vector<DrawIr> out;
  EXPECT_EQ(BuildOf(PartOf(verts), PlainInputs(), out), Result::Ok);
  EXPECT_TRUE(out.empty());
}

// The empty triangle is left out of the output but still counts as a step of the strip. Triangle
// (1, 2, 3) is therefore the second one and comes out as 2, 1, 3. Counting only the triangles
// written would give 1, 2, 3 and put the y of 10 first.
TEST(SkinBuild, DegenerateTriangleStillTurnsTheWinding) {
  std::vector<Vert> verts = StripOf(4);
  verts[2].x = verts[0].x;  // triangle (0, 1, 2) has two vertices in one place
  verts[2].y = verts[0].y;
  verts[3].x = 20;
  std::vector<DrawIr> out;
  ASSERT_EQ(BuildOf(PartOf(verts), PlainInputs(), out), Result::Ok);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].vertices.size(), 3u);
  EXPECT_EQ(out[0].vertices[0].y, 0.0f) << "vertex 2 first: the turned winding";
  EXPECT_EQ(out[0].vertices[1].y, 10.0f) << "vertex 1";
  EXPECT_EQ(out[0].vertices[2].x, 20.0f) << "vertex 3";
}

TEST(SkinBuild, ClippedBuildDropsTrianglesTouchingAnOutsideVertex) {
  std::vector<Vert> verts = StripOf(5);
  verts[4].x = 1000;  // outside the test box
  Inputs in = PlainInputs();
  in.clipped = true;
  // The matrix passes x and y through, sets z to 0 and makes w a constant 100, so a vertex is
  // inside while |x| and |y| stay within 100. An x of 1000 is far outside.
  const float clip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 100}};
  std::memcpy(in.clip, clip, sizeof clip);
  for (float& s : in.clip_scale) s = 1.0f;
  std::vector<DrawIr> out;
  ASSERT_EQ(BuildOf(PartOf(verts), in, out), Result::Ok);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].vertices.size(), 6u) << "triangles ending at 2 and 3; the one at 4 dropped";
  in.clipped = false;
  // The build appends to the list, so it is emptied before the same strip is built again. Without
  // clipping all 5 - 2 = 3 triangles stay, giving 9 vertices.
  out.clear();
  ASSERT_EQ(BuildOf(PartOf(verts), in, out), Result::Ok);
  EXPECT_EQ(out[0].vertices.size(), 9u) << "unclipped";
}

TEST(SkinBuild, BlendShapesMoveVerticesByTheirWeights) {
  const std::vector<Vert> verts = StripOf(3);
  Part part;
  // Blend data is a single batch without MSCAL, so it is decoded in single mode with the total
  // left open.
  ASSERT_EQ(DecodeBytes(Packet().Batch(verts).Bytes(), 0, part, true), Result::Ok);
  // Four signed bytes for each vertex, beginning with x and y. Index 9 is 2 * 4 + 1, the y of
  // vertex 2, and 0xFE reads as -2.
  const uint8_t deltas[2][12] = {{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0}};  // vertex 2: y - 2
  struct Case {
    const char* label;
    std::vector<Shape> shapes;
    float x0, y2;
    Result expected;
  } cases[] = {
      {"no shapes: scaled only", {}, 0, 0, Result::Ok},
      {"one shape", {{0.5f, deltas[0], 3}}, 4, 0, Result::Ok},
      {"two shapes add", {{0.5f, deltas[0], 3}, {1.0f, deltas[1], 3}}, 4, -4, Result::Ok},
      {"a shape too short", {{0.5f, deltas[0], 2}}, 0, 0, Result::Invalid},
      {"a shape without data", {{0.5f, nullptr, 3}}, 0, 0, Result::Invalid},
  };
  for (const Case& c : cases) {
    BlendInputs blend;
    // The scale applies after the weighted deltas are added. For vertex 0, 4 * 0.5 = 2 and then *
    // 2 gives x 4; for vertex 2, -2 * 1.0 * 2 gives y -4.
    blend.scale[0] = blend.scale[1] = blend.scale[2] = 2.0f;
    blend.shapes = c.shapes;
    std::vector<DrawIr> out;
    ASSERT_EQ(BuildBlend(part, PlainInputs(), blend, orvo::gs::MakeBuildTemplate(kOrigin, kOrigin),
                         out),
              c.expected)
        << c.label;
    // Refused rows have no draw to look at. They cover a shape with fewer entries than the part
    // has vertices (2 against 3) and a shape with a null data pointer.
    if (c.expected != Result::Ok) continue;
    ASSERT_EQ(out.size(), 1u) << c.label;
    EXPECT_EQ(out[0].vertices[0].x, c.x0) << c.label;
    EXPECT_EQ(out[0].vertices[2].y, c.y2) << c.label;
    EXPECT_EQ(out[0].vertices[2].s, 1.0f) << c.label << ": texture scaled by the first shape";
  }
}

// Both run forms answer Unsupported even for a well-formed strip of 3 that Build accepts with the
// same inputs, so this result says nothing against the data.
TEST(SkinBuild, RunFormsDecline) {
  std::vector<VertexRec> records;
  std::vector<uint32_t> ends;
  const DrawIr t = orvo::gs::MakeBuildTemplate(kOrigin, kOrigin);
  EXPECT_EQ(BuildRuns(PartOf(StripOf(3)), PlainInputs(), t, records, ends), Result::Unsupported);
  EXPECT_EQ(BuildBlendRuns(PartOf(StripOf(3)), PlainInputs(), BlendInputs{}, t, records, ends),
            Result::Unsupported);
}

}  // namespace
}  // namespace title::SkinGeometry
