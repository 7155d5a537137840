/*
 * Builds mesh packets word by word and checks how mg::Decode turns them into strips of vertices,
 * then how mg::Prepare flattens such strips into parallel arrays. The decode tests start from a
 * well-formed fixture packet, damage one thing per table row and compare the result code. The
 * prepare tests skip the packet and fill the mesh by hand. Output objects are often given a marker
 * value before the call, so that a refusal which still wrote to them would show up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "tests/fixtures/mesh_packet.h"

namespace {

namespace mg = title::MeshGeometry;
using mg::Result;
using qr::fixtures::FloatBits;
using qr::fixtures::MeshPacket;
using qr::fixtures::MeshPacketWords;
using qr::fixtures::MeshStripSpec;
using qr::fixtures::SimpleStrip;

// Passes the vector's own size as the byte count, so a test changes what the decoder may read just
// by resizing the packet. Plain is the layout unless a test names another.
Result DecodeBytes(const std::vector<uint8_t>& b, uint32_t vertices, mg::Mesh& mesh,
                   mg::Layout layout = mg::Layout::Plain) {
  return mg::Decode(b.data(), b.size(), vertices, mesh, layout);
}

TEST(MeshDecode, ReadsStripsAndTheirVertices) {
  // The second strip is the one inspected, so the test also shows that the reader finds its place
  // again after the first strip ends.
  MeshStripSpec second = SimpleStrip(4);
  second.attributes[1][3] = 0x8000 | 0x7F;  // ADC, alpha 0x7F
  const auto packet = MeshPacket({SimpleStrip(3), second});
  mg::Mesh mesh;
  ASSERT_EQ(DecodeBytes(packet, 7, mesh), Result::Ok);
  ASSERT_EQ(mesh.size(), 2u);
  ASSERT_EQ(mesh[1].size(), 4u);
  const mg::Vertex& v = mesh[1][1];
  EXPECT_EQ(v.position[0], 1.0f);
  EXPECT_EQ(v.position[2], 3.0f);
  // Compared as bits because the fixture keeps attributes as raw 32-bit words, not as floats.
  EXPECT_EQ(FloatBits(v.texture[0]), second.attributes[1][0]);
  EXPECT_EQ(v.texture[1], 0.5f);
  EXPECT_EQ(v.colour[0], 2);           // low byte of s
  // A q of 1.0 has the bits 0x3F800000, so its low byte is 0.
  EXPECT_EQ(v.colour[2], 0);           // low byte of q = 1.0
  EXPECT_EQ(v.colour[3], 0x7F);
  // The fourth attribute word 0x807F splits in two: bit 15 gives adc 1 and the low byte gives
  // alpha 0x7F.
  EXPECT_EQ(v.adc, 1);
  EXPECT_EQ(mesh[1][2].adc, 0);
}

// A strip holds 3 to 38 vertices, and the lengths must add up to exactly the declared total.
// Strips of 3 and 4 make 7, so declaring 8 or 6 is refused alike. A declared total below 3 is
// refused too.
TEST(MeshDecode, StripLengthsAndTotals) {
  struct Case {
    const char* label;
    std::vector<uint32_t> strips;
    uint32_t declared;
    Result expected;
  } cases[] = {
      {"strip of 3", {3}, 3, Result::Ok},
      {"strip of 38", {38}, 38, Result::Ok},
      {"strip of 2", {2}, 3, Result::Malformed},
      {"strip of 39", {39}, 39, Result::Malformed},
      {"sum below the declared total", {3, 4}, 8, Result::Malformed},
      {"sum above the declared total", {3, 4}, 6, Result::Malformed},
      {"declared below 3", {3}, 2, Result::Malformed},
  };
  for (const Case& c : cases) {
    std::vector<MeshStripSpec> strips;
    for (uint32_t n : c.strips) strips.push_back(SimpleStrip(n));
    // Starts with one empty strip, so a refused decode that cleared or filled the mesh would
    // change its size from 1.
    mg::Mesh mesh(1);
    EXPECT_EQ(DecodeBytes(MeshPacket(strips), c.declared, mesh), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_EQ(mesh.size(), 1u) << c.label << ": mesh untouched";
    }
  }
}

TEST(MeshDecode, EmptyPacketAndTooLarge) {
  mg::Mesh mesh;
  // QWC 0, 16 bytes: the header alone holds no strip.
  const auto empty = qr::fixtures::Bytes({0x60000000u, 0, 0x070000FAu, 0});
  EXPECT_EQ(DecodeBytes(empty, 3, mesh), Result::Malformed);
  // Too large is decided before the header is looked at.
  const std::vector<uint8_t> garbage(16, 0xEE);
  // The same garbage bytes are used on both sides of the limit. 65,537 vertices stops at the count
  // check, while 65,536 passes it and fails on the header instead, which fixes the order of the
  // two checks.
  EXPECT_EQ(DecodeBytes(garbage, 65537, mesh), Result::TooLarge);
  EXPECT_EQ(DecodeBytes(garbage, 65536, mesh), Result::Malformed);
  // A null pointer is refused as Malformed even though the size given is 16.
  EXPECT_EQ(mg::Decode(nullptr, 16, 3, mesh, mg::Layout::Plain), Result::Malformed);
}

TEST(MeshDecode, HeaderAndTrailingBytes) {
  // Built once and copied for each row. The table also reads it, both to derive damaged values
  // from the real first word and to count positions back from the end of the packet.
  const auto words = MeshPacketWords({SimpleStrip(3)});
  struct Case {
    const char* label;
    size_t word;  // damaged word index (or ~0 for none)
    uint32_t value;
    size_t trailing;
    int trailing_byte;  // index into the trailing bytes made non-zero, -1 none
    Result expected;
  } cases[] = {
      {"36 trailing zero bytes", ~size_t(0), 0, 36, -1, Result::Ok},
      {"37 trailing zero bytes", ~size_t(0), 0, 37, -1, Result::Malformed},
      {"a non-zero trailing byte", ~size_t(0), 0, 36, 35, Result::Malformed},
      {"DMA id not ret", 0, (words[0] & 0xFFFF) | 0x70000000u, 0, -1, Result::Malformed},
      {"DMA address set", 1, 0x100, 0, -1, Result::Malformed},
      {"no MARK", 2, 0x070000FB, 0, -1, Result::Malformed},
      {"second VIF code not NOP", 3, 0x01000101, 0, -1, Result::Malformed},
      {"QWC past the bytes", 0, (words[0] + 1), 0, -1, Result::Malformed},
      {"GIF tag with PRIM 5", 6, 0x30025000, 0, -1, Result::Malformed},
      {"MSCAL missing", words.size() - 3, 0x15000000, 0, -1, Result::Malformed},
      {"stray word before the fill", words.size() - 1, 0x11000000, 0, -1, Result::Malformed},
  };
  for (const Case& c : cases) {
    auto w = words;
    // An index of all ones means no word is damaged, so rows about trailing bytes keep the packet
    // itself intact.
    if (c.word != ~size_t(0)) w[c.word] = c.value;
    auto bytes = qr::fixtures::Bytes(w, c.trailing);
    // Trailing bytes begin after the last word, at four bytes a word. Index 35 is the last of 36,
    // so the row shows that the padding is tested to its very end and not just at its start.
    if (c.trailing_byte >= 0) bytes[w.size() * 4 + size_t(c.trailing_byte)] = 1;
    mg::Mesh mesh;
    EXPECT_EQ(DecodeBytes(bytes, 3, mesh), c.expected) << c.label;
  }
}

// Positions and s, t and q must be finite. The fourth attribute word is exempt because it is taken
// as bits, for ADC and alpha, and never as a number, so a NaN pattern there is legal.
TEST(MeshDecode, NonFiniteValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    int position;  // 0..2 poisons position k of vertex 1, else -1
    int attribute; // 0..3 poisons attribute word k of vertex 1, else -1
    float value;
    Result expected;
  } cases[] = {
      {"NaN x", 0, -1, nan, Result::Malformed},  {"infinite z", 2, -1, -inf, Result::Malformed},
      {"NaN s", -1, 0, nan, Result::Malformed},  {"NaN t", -1, 1, nan, Result::Malformed},
      {"infinite q", -1, 2, inf, Result::Malformed},
      {"NaN fourth word", -1, 3, nan, Result::Ok},
  };
  for (const Case& c : cases) {
    MeshStripSpec s = SimpleStrip(3);
    if (c.position >= 0) s.positions[1][size_t(c.position)] = c.value;
    // Attributes are stored as words, so the float goes in by its bit pattern. A plain assignment
    // would convert the value and lose the NaN.
    if (c.attribute >= 0) s.attributes[1][size_t(c.attribute)] = FloatBits(c.value);
    mg::Mesh mesh;
    EXPECT_EQ(DecodeBytes(MeshPacket({s}), 3, mesh), c.expected) << c.label;
  }
}

// Plain refuses both optional unpacks. Extended takes either, both or neither, but with both
// present the normals must come before the colours. An unlisted layout value follows the Plain
// rules, so the normals row under layout 7 is refused.
TEST(MeshDecode, OptionalUnpacksByLayout) {
  struct Case {
    const char* label;
    bool normals, colours, colours_first;
    mg::Layout layout;
    Result expected;
  } cases[] = {
      {"plain, neither", false, false, false, mg::Layout::Plain, Result::Ok},
      {"plain, normals", true, false, false, mg::Layout::Plain, Result::Malformed},
      {"plain, colours", false, true, false, mg::Layout::Plain, Result::Malformed},
      {"extended, neither", false, false, false, mg::Layout::Extended, Result::Ok},
      {"extended, normals", true, false, false, mg::Layout::Extended, Result::Ok},
      {"extended, colours", false, true, false, mg::Layout::Extended, Result::Ok},
      {"extended, both", true, true, false, mg::Layout::Extended, Result::Ok},
      {"extended, colours first", true, true, true, mg::Layout::Extended, Result::Malformed},
      {"layout 7 reads as plain", true, false, false, mg::Layout(7), Result::Malformed},
  };
  for (const Case& c : cases) {
    MeshStripSpec s = SimpleStrip(5);
    s.normals = c.normals;
    s.colours = c.colours;
    s.colours_first = c.colours_first;
    mg::Mesh mesh;
    // A bare strip of 3 follows the varied strip of 5, making 8 vertices, so the reader must
    // handle optional unpacks that differ from strip to strip within one packet.
    EXPECT_EQ(DecodeBytes(MeshPacket({s, SimpleStrip(3)}), 8, mesh, c.layout), c.expected)
        << c.label;
  }
}

// Vertex i carries i as its x and its alpha, and vertex 1 alone has adc set, so a test can tell
// from the flattened arrays which vertex landed where.
mg::Strip StripOf(uint32_t n) {
  mg::Strip s(n);
  for (uint32_t i = 0; i < n; ++i) {
    s[i] = {{float(i), 1.0f, 2.0f}, {0.25f, 0.5f, 1.0f}, {1, 2, 3, uint8_t(i)}, uint8_t(i == 1)};
  }
  return s;
}

TEST(MeshPrepare, ValidatesAndFlattens) {
  struct Case {
    const char* label;
    std::vector<uint32_t> strips;
    Result expected;
  } cases[] = {
      {"3 and 38", {3, 38}, Result::Ok},
      {"a strip of 2", {3, 2}, Result::Invalid},
      {"a strip of 39", {39}, Result::Invalid},
  };
  for (const Case& c : cases) {
    mg::Mesh mesh;
    for (uint32_t n : c.strips) mesh.push_back(StripOf(n));
    mg::Prepared prepared;
    // 99 matches no total in the table, so finding it afterwards shows that a refusal wrote
    // nothing.
    prepared.vertex_count = 99;
    EXPECT_EQ(mg::Prepare(mesh, prepared), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_EQ(prepared.vertex_count, 99u) << c.label;
    }
  }
  mg::Mesh mesh = {StripOf(3), StripOf(4)};
  mg::Prepared p;
  ASSERT_EQ(mg::Prepare(mesh, p), Result::Ok);
  ASSERT_EQ(p.spans.size(), 2u);
  // The second span starts where the first ends, at 3. Flattened index 4 is therefore vertex 1 of
  // the second strip (3 + 1), the one with x 1, alpha 1 and adc set.
  EXPECT_EQ(p.spans[1].first, 3u);
  EXPECT_EQ(p.spans[1].count, 4u);
  EXPECT_EQ(p.vertex_count, 7u);
  EXPECT_EQ(p.positions[4][0], 1.0f);
  // The source position has three components. The fourth is filled with 1 here and with 0 for
  // texture coordinates.
  EXPECT_EQ(p.positions[4][3], 1.0f);
  EXPECT_EQ(p.texcoords[4][3], 0.0f);
  EXPECT_EQ(p.colours[4][3], 1);
  EXPECT_EQ(p.adc[4], 1);
}

TEST(MeshPrepare, TooLargeAndNonFinite) {
  // 1,724 strips of 38 make 65,512 vertices. Another 25 pass the limit by one, and 24 reach it
  // exactly.
  mg::Mesh mesh(1724, StripOf(38));  // 65,512 vertices
  mesh.push_back(StripOf(25));       // 65,537
  mg::Prepared p;
  EXPECT_EQ(mg::Prepare(mesh, p), Result::TooLarge);
  mesh.back() = StripOf(24);
  EXPECT_EQ(mg::Prepare(mesh, p), Result::Ok);
  EXPECT_EQ(p.vertex_count, 65536u);

  mg::Mesh bad = {StripOf(3)};
  bad[0][2].texture[2] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(mg::Prepare(bad, p), Result::Invalid);
  // The count is still that of the earlier successful call, so the refused mesh left p alone.
  EXPECT_EQ(p.vertex_count, 65536u);
}

TEST(MeshPrepare, KeepsNegativeZeroAndFlushesDenormals) {
  mg::Mesh mesh = {StripOf(3)};
  mesh[0][0].position[0] = -0.0f;
  // The smallest normal float is about 1.18e-38, so this value is flushed. It becomes -0 and not
  // +0, because the sign is kept.
  mesh[0][0].position[1] = -1e-40f;  // denormal
  mesh[0][0].texture[0] = 1e-41f;
  mg::Prepared p;
  ASSERT_EQ(mg::Prepare(mesh, p), Result::Ok);
  // Bits are compared because -0.0f == 0.0f is true, and a lost sign would pass a float
  // comparison.
  EXPECT_EQ(FloatBits(p.positions[0][0]), 0x80000000u);
  EXPECT_EQ(FloatBits(p.positions[0][1]), 0x80000000u);
  EXPECT_EQ(FloatBits(p.texcoords[0][0]), 0u);
}

}  // namespace
