// The chunk files of the chunk-file tests, built alike on the host (files of the test disc) and in
// module code, with the chunk-file writer: a scenery file and a resource file of one chunk, and the
// resource file of a level's default set.
#pragma once

#include <stdint.h>

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/code_section_writer.h"
#include "tests/fixtures/graphics_section_writer.h"
#include "tests/fixtures/section_writer.h"

namespace chunk_files_test {

inline constexpr const char* kRoomStem = "cdrom0:\\LEVEL\\ROOM";
inline constexpr const char* kDefaultStem = "cdrom0:\\LEVEL\\DEFAULT";
inline constexpr const char* kRm2Extension = ".RM2;1";
inline constexpr const char* kSm2Name = "cdrom0:\\LEVEL\\ROOM.SM2;1";
inline constexpr uint32_t kFileRoom = 0x2000;

inline constexpr uint32_t kSceneryBytes = 32;
inline constexpr uint8_t kScenerySeed = 0x31;
inline constexpr uint32_t kDynamicEntries = 2;
inline constexpr uint8_t kSecondEntryHulls = 3;
inline constexpr uint32_t kSm2GraphicsKind = 1;     // the header word of a graphics section
inline constexpr uint32_t kSm2GraphicsTail = 40;     // bytes after the SM2's graphics section's header
inline constexpr uint32_t kRm2Texture = 0x3A;        // the RM2 graphics section's one texture
inline constexpr uint32_t kRm2TextureTexels = 4;
inline constexpr uint32_t kParticleBytes = 24;
// The collision section: a tree whose root is leaf 0 (header, one node, one empty leaf).
inline constexpr uint32_t kCollisionBytes = 60;
inline void BuildCollision(uint8_t* bytes) {
  const uint32_t words[15] = {3001, 1, 1, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0, 0, 0};
  for (uint32_t i = 0; i < 15; ++i) {
    for (uint32_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
}
inline constexpr uint16_t kRoomObject = 5;   // the plain object of the room's code section (the kit set holds 16)
inline constexpr uint16_t kDefaultObject = 6;  // the plain object of the default set's

// A code section of one objects sub-section holding one plain object.
inline uint32_t BuildCode(uint8_t* buffer, uint32_t capacity, uint16_t object) {
  qr::fixtures::CodeSectionWriter c(buffer, capacity);
  c.Begin(1);
  c.SubSection(0, 0, 1);
  qr::fixtures::CodeItemWriter item;
  item.ObjectHeader(0, 0, 0).Name("plain").NoIds().W(0);
  c.AddItem(object, item.data(), item.size());
  return c.size();
}

// An empty section (a header of `kind` and no items): what an instance section or a graphics
// section with nothing in it looks like.
inline uint32_t BuildEmptySection(uint8_t* buffer, uint32_t capacity, uint32_t kind, uint32_t tail = 0) {
  qr::fixtures::SectionWriter w(buffer, capacity);
  w.Section(kind, 0);
  w.Pattern(tail, 0x55);
  return w.size();
}

// A graphics section of one texture sub-section holding one texture.
inline uint32_t BuildOneTextureSection(uint8_t* buffer, uint32_t capacity) {
  qr::fixtures::GraphicsSectionWriter g(buffer, capacity);
  g.Begin(1);
  g.SubSection(0, qr::fixtures::kGraphicsTextures, 1);
  uint8_t item[160];
  g.AddItem(kRm2Texture, item, qr::fixtures::WriteTextureItem(item, sizeof item, kRm2TextureTexels, 0x10));
  return g.size();
}

// A dynamic-scenery record of `count` pieces without keys, piece 1 with kSecondEntryHulls empty
// hulls (each 22 header bytes and a data size of 0); the bytes written.
inline uint32_t BuildDynamicScenery(uint8_t* buffer, uint32_t count) {
  uint32_t n = 0;
  // v little-endian in its first four bytes; any further bytes are zero.
  auto put = [&](uint32_t v, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) buffer[n++] = i < 4 ? uint8_t(v >> (8 * i)) : 0;
  };
  put(0x00010009u, 4);
  put(count, 2);
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t hulls = p == 1 ? kSecondEntryHulls : 0;
    put(p, 4);
    put(hulls, 4);
    for (uint32_t h = 0; h < hulls; ++h) put(0, 26);
    put(0, 4);   // frames
    put(0, 4);   // key layout
    put(0, 2);   // key rows: no key block
    put(0, 1);   // a mesh
    put(0x300 + p, 4);
    put(0, 32);  // the bounds
  }
  return n;
}

// The room's scenery file: scenery (32 pattern bytes), dynamic scenery (2 pieces, the second of 3
// hulls), a graphics
// section with 40 bytes behind its header, a kind-2 sub-section, an empty scenery entry and a
// kind above 6.
inline uint32_t BuildSm2(uint8_t* buffer, uint32_t capacity) {
  qr::fixtures::ChunkFileWriter f(buffer, capacity);
  f.Begin(6);
  uint8_t bytes[256] = {};
  for (uint32_t i = 0; i < kSceneryBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + kScenerySeed);
  f.SubSection(0, qr::fixtures::kSm2Scenery, bytes, kSceneryBytes);
  uint8_t dynamic[256] = {};
  f.SubSection(1, qr::fixtures::kSm2DynamicScenery, dynamic, BuildDynamicScenery(dynamic, kDynamicEntries));
  const uint32_t graphics = BuildEmptySection(bytes, sizeof bytes, kSm2GraphicsKind, kSm2GraphicsTail);
  f.SubSection(2, qr::fixtures::kSm2Graphics, bytes, graphics);
  f.SubSection(3, 2, bytes, 8);
  f.EmptySubSection(4, qr::fixtures::kSm2Scenery);
  f.SubSection(5, 9, bytes, 8);
  return f.size();
}

// A resource file: its code section (one object), instance sections 0 to 7 (empty), particles,
// collision surfaces, a graphics section, a kind above 11 and an empty particles entry.
inline uint32_t BuildRm2(uint8_t* buffer, uint32_t capacity, uint16_t object) {
  qr::fixtures::ChunkFileWriter f(buffer, capacity);
  f.Begin(14);
  uint8_t bytes[512] = {};
  uint32_t n = BuildCode(bytes, sizeof bytes, object);
  f.SubSection(0, qr::fixtures::kRm2Code, bytes, n);
  for (uint32_t k = 0; k < 8; ++k) {
    n = BuildEmptySection(bytes, sizeof bytes, 1);
    f.SubSection(1 + k, qr::fixtures::kRm2InstanceFirst + k, bytes, n);
  }
  // A chunk's particle section of version 30: no systems, no placed emitters.
  const uint32_t particles[kParticleBytes / 4] = {30, 0, 0, 0, 0, 0};
  f.SubSection(9, qr::fixtures::kRm2Particles, particles, kParticleBytes);
  for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i);
  uint8_t collision[kCollisionBytes];
  BuildCollision(collision);
  f.SubSection(10, qr::fixtures::kRm2Collision, collision, kCollisionBytes);
  n = BuildOneTextureSection(bytes, sizeof bytes);
  f.SubSection(11, qr::fixtures::kRm2Graphics, bytes, n);
  f.SubSection(12, 12, bytes, 16);
  f.EmptySubSection(13, qr::fixtures::kRm2Particles);
  return f.size();
}

}  // namespace chunk_files_test
