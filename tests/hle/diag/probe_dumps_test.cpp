/*
 * Compares the probe's dumps of instances, collision hulls, textures and shaders with records laid
 * out by hand in guest memory. Each test allocates the records, links them by writing guest
 * addresses at fixed offsets, runs one dump with standard error captured and checks the text. The
 * instance and hull dumps start from the played character's chunk, so their tests call BuildPlayer
 * first; the texture dump needs no character. Printed addresses are taken from the allocations, so
 * the expected lines do not depend on where a record lands.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/guest_map.h"
#include "hle/diag/probe.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::probe {
namespace {

using testkit::GuestWorld;

class ProbeDumps : public diagtest::WorldTest {
 protected:
  // The order matters: the context is created inside the chunk, and the character is set from that
  // context.
  void BuildPlayer() {
    hall_ = w().AddChunk("Hall", 1);
    hero_ = w().NewContext(hall_.data);
    w().SetPlayer(hero_);
  }
  size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  GuestWorld::Chunk hall_;
  uint32_t hero_ = 0;
};

TEST_F(ProbeDumps, InstancesPrintedOnceUnderTheirFirstKindAndCountedInEach) {
  BuildPlayer();
  const uint32_t crate = w().AddObjectNode(hall_, "Crate");
  // The first word of a node is the address of its context, which holds the id, flags, position
  // and box.
  const uint32_t context = image().ReadU32(crate);
  // The id is at +340 and the flags at +4. The two bits print as 0x80010 and as the words "solid
  // solidModel"; the lamp, with no flags, gets no words.
  image().U32(context + 340, 12).U32(context + 4, 0x10 | 0x80000);
  w().SetPosition(context, 1, 2, 3);
  // The box has its lower corner at +64 and its upper corner at +80; only x is set, so y and z
  // print as 0.
  image().F32(context + 64, -1).F32(context + 80, 1);
  // The same context through a kind-3 node and a kind-7 node; a node of kind 2 and of kind 9.
  for (const uint32_t kind : {3u, 7u, 2u, 9u, 23u}) {
    // Five more nodes lead to the crate. Together with the two object nodes and the lamp's second
    // one the lists hold eight nodes, yet two instances are awake: contexts are told apart by
    // address, nodes are only counted.
    const uint32_t node = w().Alloc(24);
    image().U32(node, context);
    w().AppendToList(hall_.lists, kind, node);
  }
  const uint32_t other = w().Alloc(24);
  const uint32_t lamp = w().AddObjectNode(hall_, "Lamp");
  image().U32(other, image().ReadU32(lamp));
  w().AppendToList(hall_.lists, 6, other);  // kind 6: counted only
  // A sleeping instance has no node in the kind lists. It hangs from the first word of the list
  // table, its name is reached through the record at +220, and the value at +212 prints as "nodes
  // 0x82".
  const uint32_t asleep = w().NewContext(hall_.data);
  const uint32_t named = w().Alloc(128);
  image().U32(named + 120, w().NewObject("Rock")).U32(asleep + 220, named).U32(asleep + 212, 0x82);
  image().U32(hall_.lists, asleep);
  // The scenery record hangs from the chunk at +484, and its 16-bit count at +12 prints as "models
  // 4".
  const uint32_t scenery = w().Alloc(20);
  image().U16(scenery + 12, 4).U32(hall_.data + 484, scenery);
  char expected[2048];
  std::snprintf(expected, sizeof expected,
                "[probe] @5 instances of Hall:\n"
                "[probe]   inst 0x%08X id 12 k1 'Crate' at (1.0 2.0 3.0) box (-1.0 0.0 0.0)-(1.0 0.0 0.0) flags "
                "0x80010 solid solidModel\n"
                "[probe]   inst 0x%08X id 0 k1 'Lamp' at (0.0 0.0 0.0) box (0.0 0.0 0.0)-(0.0 0.0 0.0) flags "
                "0x00000\n"
                "[probe]   asleep 0x%08X 'Rock' at (0.0 0.0 0.0) box (0.0 0.0 0.0)-(0.0 0.0 0.0) flags 0x00000 "
                "nodes 0x82\n"
                "[probe]   2 instances awake, 1 asleep; list lengths by kind: k1=2 k2=1 k3=1 k6=1 k7=1 k9=1 "
                "k23=1; dynamicScenery 0x%08X models 4\n",
                context, image().ReadU32(lamp), asleep, scenery);
  EXPECT_EQ(Printed([] { DumpInstances(5); }), expected);
  // Without a played character there is no chunk to walk, and the dump prints nothing at all.
  image().U32(guest::kPlayableCharacter, 0);
  EXPECT_EQ(Printed([] { DumpInstances(6); }), "");
}

// A hull at +20 of the context is used in place of the model's own. The model claims 5 hulls and
// has a joint table, but the line reads "hulls 1 hullJoints 0x00000000" and the hull's joint is
// -1.
TEST_F(ProbeDumps, HullsOfAnOverrideHullAndTheirVertexLimit) {
  BuildPlayer();
  const uint32_t crate = w().AddObjectNode(hall_, "Crate");
  const uint32_t context = image().ReadU32(crate);
  const uint32_t hull = w().Alloc(32), data = w().Alloc(40 * 16 + 16 * 9);
  // Vertices and planes take 16 bytes each: 40 * 16 = 640 puts the planes at 0x280, and 9 * 16 =
  // 144 more gives the blob size 784. The surface 0xFFFF is read as signed and prints as -1.
  image().U16(hull, 40).U16(hull + 2, 6).U16(hull + 4, 9).U16(hull + 10, 40 * 16).U16(hull + 22, 0xFFFF);
  image().U32(hull + 24, 40 * 16 + 16 * 9).U32(hull + 28, data);
  // Each vertex has its own index as x, so a printed line shows which one was read.
  for (uint32_t i = 0; i < 40; ++i) image().F32(data + 16 * i, float(i));
  image().U32(context + 20, hull);
  const uint32_t model = w().Alloc(144);
  image().U32(model + 4, 0xAB).U8(model + 64, 3).U8(model + 72, 5).U32(model + 136, w().Alloc(8));
  w().SetString(model + 80, "crate_col");
  image().U32(context + 128, model);
  const std::string printed = Printed([] { DumpHulls("Cra", 9); });
  char ogi[256];
  std::snprintf(ogi, sizeof ogi,
                "[probe]   ogi 0x%08X id 0x000000AB 'crate_col' joints 3 hulls 1 hullJoints 0x00000000 bounds "
                "(0.00 0.00 0.00)-(0.00 0.00 0.00)\n",
                model);
  EXPECT_NE(printed.find(ogi), std::string::npos) << printed;
  char line[256];
  std::snprintf(line, sizeof line,
                "[probe]   hull 0 @0x%08X joint -1: vertices 40 edges 6 planes 9 planesOffset 0x280 surface -1 "
                "blobSize 784 blob 0x%08X\n",
                hull, data);
  EXPECT_NE(printed.find(line), std::string::npos) << printed;
  // At most 12 vertices and 8 planes of a hull are printed, though the line above gives the full
  // counts 40 and 9.
  EXPECT_NE(printed.find("[probe]     v11 (11.000 0.000 0.000 0.000)\n"), std::string::npos);
  EXPECT_EQ(printed.find("[probe]     v12 "), std::string::npos);
  EXPECT_NE(printed.find("[probe]     plane7 "), std::string::npos);
  EXPECT_EQ(printed.find("[probe]     plane8 "), std::string::npos);
  EXPECT_NE(printed.find("[probe]   modelNode 0x00000000 animator 0x00000000 joints 0x00000000\n"),
            std::string::npos);
  // A name that matches nothing gets a line of its own, so an empty dump cannot be taken for an
  // instance without hulls.
  EXPECT_EQ(Printed([] { DumpHulls("Barrel", 9); }), "[probe] @9 hulls: no awake instance named 'Barrel'\n");
}

// With +20 of the context left at zero, the hulls come from the model: count at +72, records at
// +132 and one joint byte per hull at +136.
TEST_F(ProbeDumps, HullsFromTheModelRecordWithJointsAndLiveJoints) {
  BuildPlayer();
  const uint32_t crate = w().AddObjectNode(hall_, "Crate");
  const uint32_t context = image().ReadU32(crate);
  const uint32_t hulls = w().Alloc(64), joints = w().Alloc(4);
  // Hull records are 32 bytes apart, so +32 is the second one. Joint bytes are signed: 0xFE prints
  // as -2.
  image().U16(hulls + 32, 0).U8(joints, 0).U8(joints + 1, 0xFE);
  const uint32_t model = w().Alloc(144);
  image().U8(model + 72, 2).U32(model + 132, hulls).U32(model + 136, joints).U32(context + 128, model);
  const uint32_t node = w().Alloc(48), animator = w().Alloc(64), list = w().Alloc(8), entries = w().Alloc(8);
  const uint32_t transform = w().Alloc(112);
  // The rows of a transform are 16 bytes apart, so +48 is the x of the fourth row. The second
  // entry is null and prints as "none" instead of being followed.
  image().F32(transform + 48, 5).U32(entries, transform).U32(entries + 4, 0);
  image().U32(list, entries).U32(list + 4, 2).U32(animator + 24, list).U32(node + 36, animator);
  image().U32(context + 228, node);
  // An empty name matches the first awake instance, here the crate.
  const std::string printed = Printed([] { DumpHulls("", 1); });
  EXPECT_NE(printed.find("hulls 2 hullJoints 0x"), std::string::npos) << printed;
  EXPECT_NE(printed.find("[probe]   hull 1 @0x"), std::string::npos);
  EXPECT_NE(printed.find(" joint -2: vertices 0 "), std::string::npos);
  EXPECT_NE(printed.find("[probe]   live joint 0 transform rows (0.000 0.000 0.000) (0.000 0.000 0.000) "
                         "(0.000 0.000 0.000) (5.000 0.000 0.000)\n"),
            std::string::npos);
  EXPECT_NE(printed.find("[probe]   live joint 1: none\n"), std::string::npos);
  EXPECT_EQ(printed.find("[probe]     v0 "), std::string::npos);
}

TEST_F(ProbeDumps, TextureTablesAndShadersFromTheHeapBase) {
  // This must be the test's first allocation, or the shader would not sit at the heap base and the
  // scan's first address would go untested.
  const uint32_t first = w().Alloc(32);  // a shader at the heap's very base
  ASSERT_EQ(first, guest::kHeapBase);
  const uint32_t entries = w().Alloc(600 * 8);
  for (uint32_t i = 0; i < 600; ++i) image().U32(entries + 8 * i, 0).U32(entries + 8 * i + 4, i);
  image().U32(guest::kTexturesTable, entries).U16(guest::kTexturesTable + 4, 600);
  const uint32_t resource = w().Alloc(4);
  // The low bits hold the reference count 3, and bit 17 prints as "kept 1".
  image().U32(resource, 3 | 1 << 17);
  const uint32_t materials = w().Alloc(8);
  image().U32(materials, resource).U32(materials + 4, 0x77);
  image().U32(guest::kMaterialsTables, materials).U16(guest::kMaterialsTables + 4, 1);
  // The shader at the base, one owned by a material, and an untextured one.
  image().Bytes(first, "QRSH", 4).U32(first + 16, 9);
  // The second shader is textured through its item at +20 instead of an id, and the material names
  // it at +24. The third has neither, so it is not listed and the total stays 2.
  const uint32_t owned = w().Alloc(32), material = w().Alloc(32), bare = w().Alloc(32);
  image().Bytes(owned, "QRSH", 4).U32(owned + 4, 2).U32(owned + 20, resource);
  image().Bytes(material, "QRMT", 4).U32(material + 4, 1).U32(material + 8, 5).U32(material + 24, owned);
  image().Bytes(bare, "QRSH", 4);
  const std::string printed = Printed([] { DumpTextureTable(3); });
  // The words sit directly after the prefix here, which keeps the "texture id" inside the shader
  // lines out of the count.
  EXPECT_EQ(Count(printed, "[probe]   texture id "), 512u);  // 600 entries, 512 printed
  EXPECT_EQ(printed.rfind("[probe] @3 texture table: 600 entries\n", 0), 0u);
  char tail[1024];
  std::snprintf(tail, sizeof tail,
                "[probe] @3 material table: 1 entries\n"
                "[probe]   material id 0x00000077 item 0x%08X refs 3 kept 1\n"
                "[probe]   shader 0x%08X type 0 texture id 0x00000009 item 0x00000000 (refs 0) owned by material "
                "0x00000000 (kind 0, bucket 0)\n"
                "[probe]   shader 0x%08X type 2 texture id 0x00000000 item 0x%08X (refs 3) owned by material "
                "0x%08X (kind 1, bucket 5)\n"
                "[probe]   2 textured shaders\n",
                resource, first, owned, resource, material);
  // Without this check a shorter output would make the subtraction below wrap, and substr would
  // throw instead of failing the test.
  ASSERT_GE(printed.size(), std::strlen(tail));
  EXPECT_EQ(printed.substr(printed.size() - std::strlen(tail)), tail);
}

}  // namespace
}  // namespace qr::probe
