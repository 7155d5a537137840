// Shadow packets: the strict reader and the position-sharing index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"
#include "tests/fixtures/mesh_packet.h"

namespace {

namespace sg = title::ShadowGeometry;
using qr::fixtures::FloatBits;
using qr::fixtures::MeshPacket;
using qr::fixtures::MeshStripData;
using qr::fixtures::ShadowStrip;
using sg::Result;

// Gives the decoder the vector's own length, so the size it is told always matches the bytes it
// can reach.
Result DecodeBytes(const std::vector<uint8_t>& b, uint32_t vertices, sg::Mesh& mesh) {
  return sg::Decode(b.data(), b.size(), vertices, mesh);
}

// The first strip is plain and the second carries the special bits, so the checks also cover the
// step from one strip to the next.
TEST(ShadowDecode, ReadsPositionsAdcAndFlipBits) {
  MeshStripData second = ShadowStrip(4);
  second.attributes[1][3] = 0x8000;
  second.attributes[2][3] = 0x7FFF;             // every bit but ADC
  second.normal_first = {0, 0x20, 0xFFFFFFDF, 0};  // bit 5 alone, every bit but 5
  second.attributes[3][0] = 0x7FC00000;          // a NaN s: attribute words are not tested
  sg::Mesh mesh;
  ASSERT_EQ(DecodeBytes(MeshPacket({ShadowStrip(3), second}), 7, mesh), Result::Ok);
  ASSERT_EQ(mesh.size(), 2u);
  ASSERT_EQ(mesh[1].size(), 4u);
  EXPECT_EQ(mesh[1][1].position[0], 1.0f);
  EXPECT_EQ(mesh[1][1].position[2], 3.0f);
  // Vertex 1 has the ADC bit and flip bit 5 set. Vertex 2 has the neighbouring bits set in both
  // words and must still read 0, which shows that one bit is tested and not the whole word.
  const uint8_t adc[] = {0, 1, 0, 0}, flip[] = {0, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh[1][i].adc, adc[i]) << i;
    EXPECT_EQ(mesh[1][i].flip, flip[i]) << i;
  }
}

TEST(ShadowDecode, RefusesThePacketWholeAndLeavesTheMeshUntouched) {
  struct Case {
    const char* label;
    void (*damage)(MeshStripData&);
    uint32_t declared;
    Result expected;
  } cases[] = {
      {"well formed", [](MeshStripData&) {}, 4, Result::Ok},
      {"no address-5 unpack", [](MeshStripData& s) { s.normals = false; }, 4, Result::Malformed},
      {"colours unpack instead", [](MeshStripData& s) { s.normals = false; s.colours = true; }, 4,
       Result::Malformed},
      {"address-5 unpack after a colours unpack",
       [](MeshStripData& s) { s.colours = true; s.colours_first = true; }, 4, Result::Malformed},
      {"NaN position", [](MeshStripData& s) { s.positions[2][1] = std::numeric_limits<float>::quiet_NaN(); }, 4, Result::Malformed},
      {"infinite position",
       [](MeshStripData& s) { s.positions[0][0] = std::numeric_limits<float>::infinity(); }, 4,
       Result::Malformed},
      {"NaN attribute word", [](MeshStripData& s) { s.attributes[1][2] = 0x7FC00001u; }, 4,
       Result::Ok},
      {"65,537 declared", [](MeshStripData&) {}, 65537, Result::TooLarge},
      {"declared total off", [](MeshStripData&) {}, 5, Result::Malformed},
  };
  for (const Case& c : cases) {
    // A fresh strip for each row keeps one row's damage out of the next.
    MeshStripData strip = ShadowStrip(4);
    c.damage(strip);
    // Two empty strips serve as the marker: a successful decode of this packet would leave one,
    // and a cleared mesh none.
    sg::Mesh mesh(2);
    EXPECT_EQ(DecodeBytes(MeshPacket({strip}), c.declared, mesh), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_EQ(mesh.size(), 2u) << c.label << ": untouched";
    }
  }
}

// Nothing past the declared size is read: the address-5 vectors cut off by the size word are a
// refusal, as is a packet that ends inside them.
TEST(ShadowDecode, NothingIsReadPastTheDeclaredSizeOrTheBytes) {
  const std::vector<uint32_t> words = qr::fixtures::MeshPacketWords({ShadowStrip(5)});
  sg::Mesh mesh;
  // The temporary vector from Bytes lives until the end of the full expression, so its data
  // pointer stays valid during the call.
  ASSERT_EQ(sg::Decode(qr::fixtures::Bytes(words).data(), words.size() * 4, 5, mesh), Result::Ok);
  for (size_t cut = 16; cut < words.size() * 4; cut += 4) {
    std::vector<uint32_t> shorter = words;
    // The cut is rounded up to whole 16-byte quadwords. A cut at 20 gives (20 + 15) / 16 = 2
    // quadwords, or 8 words.
    shorter.resize((cut + 15) / 16 * 4, 0);
    // The size word is rewritten to count the quadwords after the first, here 8 / 4 - 1 = 1.
    // Without this the packet would be refused for a size that disagrees with its bytes, and the
    // strip reader would not be reached.
    shorter[0] = uint32_t(shorter.size() / 4 - 1) | 0x60000000u;
    const std::vector<uint8_t> bytes = qr::fixtures::Bytes(shorter);
    // Rounding up can bring back the whole packet, which would decode, so those cuts are skipped.
    if (shorter.size() >= words.size()) continue;
    EXPECT_NE(sg::Decode(bytes.data(), bytes.size(), 5, mesh), Result::Ok) << "cut at " << cut;
  }
}

sg::Mesh MeshOf(std::initializer_list<std::initializer_list<sg::Vertex>> strips) {
  sg::Mesh mesh;
  for (const auto& s : strips) mesh.emplace_back(s);
  return mesh;
}

TEST(ShadowShare, IndexesDistinctBitPatternsInOrderOfFirstUse) {
  const sg::Mesh mesh = MeshOf({
      {{{1, 2, 3}, 0, 0}, {{4, 5, 6}, 0, 0}, {{1, 2, 3}, 1, 1}},  // only adc and flip differ
      {{{4, 5, 6}, 0, 0}, {{-0.0f, 0, 0}, 0, 0}, {{0, 0, 0}, 0, 0}},  // -0 is not +0
  });
  sg::Shared shared;
  ASSERT_EQ(sg::Share(mesh, shared), Result::Ok);
  // The third vertex repeats the first position and gets index 0 again, and the second strip
  // reuses index 1 from the first, so sharing works across strips.
  EXPECT_EQ(shared.indices, (std::vector<std::vector<uint16_t>>{{0, 1, 0}, {1, 2, 3}}));
  EXPECT_EQ(shared.positions,
            (std::vector<float>{1, 2, 3, 4, 5, 6, -0.0f, 0, 0, 0, 0, 0}));
  // The vector comparison treats -0 and +0 as equal, so the sign needs its own check. Index 2
  // starts at float 2 * 3 = 6.
  EXPECT_TRUE(std::signbit(shared.positions[6]));
}

TEST(ShadowShare, MoreThan65535DistinctPositionsIsTooLarge) {
  sg::Mesh mesh;
  // 21,845 strips of 3 give x values 0 to 65,534, all distinct and all exact as floats.
  for (uint32_t s = 0; s < 65535 / 3; ++s) {
    sg::Strip strip;
    for (uint32_t k = 0; k < 3; ++k) strip.push_back({{float(s * 3 + k), 0, 0}, 0, 0});
    mesh.push_back(strip);
  }
  sg::Shared shared;
  ASSERT_EQ(sg::Share(mesh, shared), Result::Ok);
  EXPECT_EQ(shared.positions.size(), 3u * 65535);
  mesh.back().push_back({{-1.0f, 0, 0}, 0, 0});  // the 65,536th
  // Emptied so that a refused call which still filled the indices would be seen.
  shared.indices.clear();
  EXPECT_EQ(sg::Share(mesh, shared), Result::TooLarge);
  EXPECT_TRUE(shared.indices.empty()) << "untouched";
}

}  // namespace
