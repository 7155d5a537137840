// The particle data reader: the global typed reads, system records of every format version, main
// particle sections (refusals, the table's room, placed emitters, names) and the level start.
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/particles/particle_reader.h"
#include "game/testkit/builders.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/particles/particle_bytes.h"

namespace {

using particle_bytes::Bytes;
using particle_bytes::System;

// Makes the bytes the source of the global typed reads. The reader is returned so that a test can
// see how far the reads have moved it.
BinaryReader* Install(const Bytes& b) {
  BinaryReader* r = qt::ReaderOf(b);
  SetParticleDataBinReader(AsStream(r));
  return r;
}

u32 Consumed(const BinaryReader* r) { return r->position - r->start; }

// A section header, `count` systems named "s<k>", then for chunks `instances` placed emitters.
void WriteSection(Bytes& b, u32 version, u32 count, const System& s, u32 instances, const char* name) {
  b.U32(version);
  b.U32(count);
  for (u32 k = 0; k < count; ++k) particle_bytes::WriteSystem(b, version, s);
  b.U32(instances);
  // A version 32 section still carries the count but no placed emitters after it, so the loop's
  // condition ends it at once. The emitters stand at x = 0, 1, 2 and so on.
  for (u32 k = 0; k < instances && version != 32; ++k) particle_bytes::WriteInstance(b, version, name, 1.0f * k);
}

}  // namespace

QT_TEST(ParticleReader, GlobalReadsSignExtend) {
  Bytes b;
  b.U16(0xFFFF);
  b.Byte(0xFF);
  b.U32(0xFFFFFFFEu);
  b.F32(2.5f);
  QT_EXPECT_EQ(SetParticleDataBinReader(AsStream(qt::ReaderOf(b))), 101);
  QT_EXPECT_EQ(qr::guest::ParticleReaderBorrowed(), 1u);
  // The reads follow the order of the writes, as each moves the one shared position. The 16-bit
  // and 8-bit values of all ones come back as -1, so the signed fields of a record keep their
  // sign.
  QT_EXPECT_EQ(ReadUShortFromGlobalBinReader(), -1);
  QT_EXPECT_EQ(ReadByteFromGlobalBinReader(), -1);
  QT_EXPECT_EQ(ReadUIntFromGlobalBinReader(), 0xFFFFFFFEu);
  QT_EXPECT_BITS(ReadFloatFromGlobalBinReader(), 2.5f);
}

QT_TEST(ParticleReader, EveryVersionReadsExactlyItsBytes) {
  System s;
  // Two entries put 48 more bytes into versions 23 to 28, so the reader has to skip by the count
  // it reads.
  s.skipped_entries = 2;
  // The versions lie around the points where the record's layout changes: 10 adds the draw
  // distance, 17 the draw list byte, and 18 drops two runs of 12 bytes. One wrong condition shifts
  // everything read after it.
  const u32 versions[] = {5, 6, 7, 9, 10, 15, 16, 17, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 32};
  for (u32 v : versions) {
    Bytes b;
    particle_bytes::WriteSystem(b, v, s);
    b.U32(0x5A5A5A5Au);  // what follows the record
    BinaryReader* r = Install(b);
    ParticleSystem* record = qt::NewRecord<ParticleSystem>();
    ReadParticleSystem(record, v, 1);
    // All but the marker's 4 bytes must be used. Reading the marker next shows that whatever
    // follows a record starts at the right place.
    QT_EXPECT_EQ(Consumed(r), b.size - 4);
    QT_EXPECT_EQ(record->source, 1u);
    QT_EXPECT_EQ(record->shared_emitters[3], -1);
    QT_EXPECT_EQ(ReadUIntFromGlobalBinReader(), 0x5A5A5A5Au);
  }
}

QT_TEST(ParticleReader, VersionRules) {
  struct Case {
    const char* label;
    u32 version;
    System s;
    f32 near, far, draw, extent_z, shape_a;
    u8 render_kind, draw_list;
  } cases[] = {
      {"v5: fixed distances", 5, {}, 0.0f, 25.0f, 0.0f, 0.75f, 3.0f, 0, 0},
      {"v6: read distances", 6, {}, 1.0f, 2.0f, 0.0f, 0.75f, 3.0f, 0, 0},
      {"v10: a draw distance of 2 is none", 10, {.draw_distance = 2.0f}, 1.0f, 2.0f, 999999.9f, 0.75f, 3.0f, 0, 0},
      {"v20: the extent computed", 20, {.speed = 2.0f, .lifetime = 2.0f, .size = {0, 0, 4.0f}}, 1.0f, 2.0f, 50.0f,
       (4.0f + 2.0f * 2.0f) * 0.75f, 3.0f, 0, 0},
      {"v20: a generator's extent", 20, {.generator = 3}, 1.0f, 2.0f, 50.0f, 10.0f, 3.0f, 0, 0},
      {"v30: the extent read", 30, {}, 1.0f, 2.0f, 50.0f, 9.0f, 3.0f, 0, 0},
      {"v32: kind 5 becomes 1", 32, {.render_kind = 5}, 1.0f, 2.0f, 50.0f, 9.0f, 25.0f, 1, 0},
      {"v32: kind 3 stays", 32, {.render_kind = 3}, 1.0f, 2.0f, 50.0f, 9.0f, 25.0f, 3, 0},
      {"v17: kind 7 draws in list 2", 17, {.render_kind = 7, .draw_list = 1}, 1.0f, 2.0f, 50.0f, 0.75f, 3.0f, 7, 2},
  };
  // Where the extent is computed it is (size + speed x lifetime) x 0.75: the default system gives
  // (0 + 1 x 1) x 0.75 = 0.75, and v20's gives 6. Version 5 has other words where the distances
  // would be, so 0 and 25 are supplied. For version 32 shape_a is 25 although 3 is written.
  for (const Case& c : cases) {
    Bytes b;
    particle_bytes::WriteSystem(b, c.version, c.s);
    Install(b);
    ParticleSystem* r = qt::NewRecord<ParticleSystem>();
    ReadParticleSystem(r, c.version, 0);
    if (r->near_distance != c.near || r->far_distance != c.far) QT_FAIL(c.label);
    if (r->draw_distance != c.draw) QT_FAIL(c.label);
    if (r->extent[2] != c.extent_z || r->shape_a != c.shape_a) QT_FAIL(c.label);
    if (r->render_kind != c.render_kind || r->draw_list != c.draw_list) QT_FAIL(c.label);
  }
}

QT_TEST(ParticleSections, RefusalsAndTheTablesRoom) {
  // A bad version cleans up and answers -1; nothing is loaded.
  Bytes bad;
  bad.U32(31);
  bad.U32(1);
  Install(bad);
  QT_EXPECT_EQ(ReadMainParticleSection(0, nullptr), -1);
  QT_EXPECT_EQ(qr::guest::ParticleBinReader(), 0u);
  QT_EXPECT_EQ(qr::guest::ParticlesAmountLoaded(), 0);
  // A count beyond the section's bytes stops the read the same way.
  Bytes lying;
  lying.U32(30);
  // The count claims 1000 systems while the bytes hold one. The read must fail without leaving
  // that one loaded or the level slot marked as used.
  lying.U32(1000);
  particle_bytes::WriteSystem(lying, 30, System{});
  Install(lying);
  QT_EXPECT_EQ(ReadMainParticleSection(0, nullptr), -1);
  QT_EXPECT_EQ(qr::guest::ParticlesAmountLoaded(), 0);
  QT_EXPECT_EQ(qr::guest::ParticleLevelSlotUsed()[0], 0);
  // 290 loaded: a section of 15 loads 10 and reads and drops 5.
  qr::guest::ParticlesAmountLoaded() = 290;
  // These entries only need to be non-zero to count as taken, which makes 290 the first free
  // index.
  for (s32 k = 1; k <= 289; ++k) qr::guest::ParticleSystemTable()[k] = 0x100;
  Bytes full;
  WriteSection(full, 30, 15, System{}, 0, "");
  full.U32(0x77777777u);
  BinaryReader* r = Install(full);
  // The answer is the section's level slot, the same 2 that its systems carry. Running out of room
  // is no failure: 300 - 290 = 10 systems are kept and the rest passed over, so what follows the
  // section can still be read.
  QT_EXPECT_EQ(ReadMainParticleSection(1, nullptr), 2);
  QT_EXPECT_EQ(qr::guest::ParticlesAmountLoaded(), 300);
  QT_EXPECT_EQ(Consumed(r), full.size - 4);  // the five dropped were read
  QT_EXPECT_EQ(qr::guest::ParticleSystemTable()[290], GuestAddress(ParticleSystemSlot(290)));
  QT_EXPECT_EQ(ParticleSystemSlot(299)->level_slot, 2u);
}

QT_TEST(ParticleSections, ChunkSlotsPlacedEmittersAndNames) {
  qt::StartParticles();
  // Start-up "a" and "b", then a chunk defining "b" again and placing three emitters.
  Bytes startup;
  startup.U32(30);
  // The start-up section ends with its systems; no count of placed emitters is written after them.
  startup.U32(2);
  particle_bytes::WriteSystem(startup, 30, System{.name = "a"});
  particle_bytes::WriteSystem(startup, 30, System{.name = "b"});
  Install(startup);
  QT_EXPECT_EQ(ReadMainParticleSection(0, nullptr), 0);
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  chunk->particle_view = -1;
  Bytes section;
  section.U32(12);
  section.U32(2);
  particle_bytes::WriteSystem(section, 12, System{.name = "b"});
  particle_bytes::WriteSystem(section, 12, System{.name = "c"});
  section.U32(3);
  // The names cover the three outcomes: "a" is found among the start-up systems, "b" in the chunk
  // itself before the start-up one, and "zz" nowhere.
  particle_bytes::WriteInstance(section, 12, "a", 1.0f);
  particle_bytes::WriteInstance(section, 12, "b", 2.0f);
  particle_bytes::WriteInstance(section, 12, "zz", 3.0f);
  Install(section);
  QT_EXPECT_EQ(ReadMainParticleSection(1, chunk), 2);
  QT_EXPECT_EQ(chunk->particle_section, 2u);
  QT_EXPECT_EQ(qr::guest::ParticleLevelChunk()[2], GuestAddress(chunk));
  QT_EXPECT_EQ(qr::guest::ParticleInstancesAmount(), 3);
  // The emitter without a system is still counted among the three placed ones, and as missing
  // besides.
  QT_EXPECT_EQ(qr::guest::ParticleInstancesMissing(), 1);
  // The lookup tries the asking slot's own systems first, then the start-up ones, then the rest.
  // Slot 2 therefore gets its own "b" at 3, while slot 5, which has none, gets the start-up "b" at
  // 2.
  QT_EXPECT_EQ(GetLoadedParticleIndexByName("b", 2), 3);  // the chunk's own
  QT_EXPECT_EQ(GetLoadedParticleIndexByName("b", 5), 2);  // the start-up one
  QT_EXPECT_EQ(GetLoadedParticleIndexByName("a", 2), 1);
  QT_EXPECT_EQ(GetLoadedParticleIndexByName("zz", 2), -1);
  const ParticleInstance* placed = ParticleInstanceAt(1);
  // Placed emitter 1 is the one naming "b", so it is tied to system 3 of its own chunk. Version 12
  // carries no value for instance_g, which takes 0.9.
  QT_EXPECT_EQ(placed->system_index, 3);
  QT_EXPECT_EQ(placed->instance_d, 5);
  QT_EXPECT_BITS(placed->instance_g, 0.9f);  // below version 13
  // The two with systems have emitters owned by the slot; the missing one waits.
  QT_ASSERT_TRUE(ParticleInstanceAt(0)->emitter_index >= 0);
  QT_EXPECT_EQ(EmitterAt(ParticleInstanceAt(0)->emitter_index)->state, kLevelOwnedEmitter);
  QT_EXPECT_EQ(ParticleInstanceAt(2)->emitter_index, kInstanceNotMade);
  QT_EXPECT_EQ(qr::guest::ParticleLevelEmittersMade()[2], 1);
  // A name only another chunk defines still resolves (third pass).
  QT_EXPECT_EQ(GetLoadedParticleIndexByName("c", 5), 4);
  // Unloading the slot has to release its emitters along with its systems, or they would go on
  // naming table entries that are now 0.
  UnloadParticleSection(2);
  QT_EXPECT_EQ(qr::guest::ParticleInstancesAmount(), 0);
  QT_EXPECT_EQ(qr::guest::ParticleSystemTable()[3], 0u);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
}

QT_TEST(ParticleSections, SystemsBreakingTheLimitsMakeNothing) {
  qt::StartParticles();
  struct Case {
    const char* label;
    System s;
    u8 unusable;
  } cases[] = {
      {"within the limits", {}, 0},
      {"nine spheres", {.sphere_count = 9}, 1},
      {"draw list 4", {.draw_list = 4}, 1},
      {"generator 14", {.generator = 14}, 1},
      {"gen code 8", {.gen_code = 8}, 1},
      {"render kind 5", {.render_kind = 5}, 1},
      {"page 3", {.page = 3}, 1},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.U32(30);
    b.U32(1);
    particle_bytes::WriteSystem(b, 30, c.s);
    Install(b);
    // A system that breaks a limit does not refuse its section: the read still answers 0, and only
    // the system is marked unusable.
    QT_EXPECT_EQ(ReadMainParticleSection(0, nullptr), 0);
    // Index 0 is the null system and each section here holds one system, so the amount loaded is
    // also the index of the newest.
    const s32 index = qr::guest::ParticlesAmountLoaded();
    if (ParticleSystemSlot(index)->unusable != c.unusable) QT_FAIL(c.label);
    if ((qt::NewEmitter(index) == -1) != (c.unusable != 0)) QT_FAIL(c.label);
  }
}

QT_TEST(ParticleLevel, StartValuesAndPools) {
  struct Case {
    u8 rate;
    f32 delta;
  } cases[] = {{1, 0.02f}, {0, 0.016666668f}};
  // The matrix serves only as 64 bytes of memory for the renderer; the test sets just byte 12,
  // which selects the frame delta: 1 gives 1/50 of a second and 0 gives 1/60.
  u8* renderer = reinterpret_cast<u8*>(qt::NewRecord<Matrix4x4>());
  qr::guest::MainRenderer() = GuestAddress(renderer);
  for (const Case& c : cases) {
    renderer[12] = c.rate;
    qt::StartParticles(128, 40);
    QT_EXPECT_BITS(qr::guest::ParticleFrameDelta(), c.delta);
  }
  auto* stack = GuestPointer<u32>(qr::guest::ParticleEventNodeStack());
  // The stack holds addresses, so a distance of 335 x 44 bytes from first to last shows the nodes
  // lying one after another in index order.
  QT_EXPECT_EQ(stack[335] - stack[0], 335u * 44u);
  QT_EXPECT_EQ(qr::guest::ParticleBlocks32Used(), 0);
  QT_EXPECT_EQ(qr::guest::ParticleBlocks12Used(), 0);
  const u32* tables = qr::guest::ParticleRenderTablePool();
  // 655,408 is 299 x 2,192, so the 300 render tables lie 2,192 bytes apart.
  QT_EXPECT_EQ(tables[299] - tables[0], 655408u);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterFreeSlots()[383], 383);
  // The null system: named, prepared for the level (alpha over lifetime, texture offsets).
  const ParticleSystem* null = ParticleSystemSlot(0);
  QT_EXPECT_EQ(strcmp(null->name, "null"), 0);
  // Each pass of the loop above starts the level and adds to this rectangle again, so adding a
  // case there changes the expected value.
  QT_EXPECT_BITS(null->tex_rect[2], 256.0f + 1048576.0f);  // two level starts
  QT_EXPECT_EQ(null->pack_divisor, 1);
  QT_EXPECT_EQ(qr::guest::DistortionMaterial()[0], u8{'Q'});
}
