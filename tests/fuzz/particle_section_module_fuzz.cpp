// The game module's particle section reader (a chunk's particle section: its systems of every
// format version and its placed emitters, then a second of frames of what it made), through the
// particles area's test module (tests/game/particles/particle_section_fuzz_test.cpp).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/module_fuzz.h"
#include "tests/game/particles/particle_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "ParticleSection", data, size);
  return 0;
}

namespace {

// A byte run the particle section writer appends to.
struct HostBytes {
  std::string bytes;
  void Raw(const void* p, uint32_t n) { bytes.append(static_cast<const char*>(p), n); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void Byte(uint8_t v) { Raw(&v, 1); }
  void F32(float v) { Raw(&v, 4); }
};

// A section of `version`: systems "a" (emitting 4 a frame) and "b" (two collision spheres, a
// trail copy), then (but for version 32) emitters placed naming "a", "b" and one no system has.
std::string Section(uint32_t version) {
  HostBytes section;
  section.U32(version);
  section.U32(2);
  particle_bytes::WriteSystem(section, version, particle_bytes::System{.name = "a", .emit_rate = 4});
  particle_bytes::WriteSystem(section, version,
                              particle_bytes::System{.name = "b", .sphere_count = 2, .copies = 1});
  const char* placed[] = {"a", "b", "zz"};
  section.U32(version == 32 ? 0 : 3);
  for (uint32_t k = 0; k < 3 && version != 32; ++k) particle_bytes::WriteInstance(section, version, placed[k], 1.0f * k);
  return section.bytes;
}

// A section of `version` whose systems "g<first>".."g<last>" use those generators of the fuzz
// entry's tables, gen codes 1..6 in turn (and none), a box and a spread to start in, a speed, a
// reach and trail copies, every fourth a distortion, a short life, and no near or far distance
// (the entry's chunk is never drawn, so its emitters lie at the distance of none); one emitter
// placed naming each.
std::string GeneratorSection(uint32_t version, uint32_t first, uint32_t last) {
  HostBytes section;
  section.U32(version);
  const uint32_t count = last - first + 1;
  section.U32(count);
  std::vector<std::string> names;
  for (uint32_t g = first; g <= last; ++g) {
    names.push_back("g" + std::to_string(g));
    particle_bytes::System system{.name = names.back().c_str(), .emit_rate = 2};
    system.lifetime = 0.2f;  // a block of particles each
    system.near_distance = 0.0f;
    system.far_distance = 0.0f;
    system.generator = uint8_t(g);
    system.gen_code = uint8_t(g % 7);
    system.render_kind = g % 4 == 0 ? 7 : uint8_t(g % 4);
    system.speed = 2.0f;
    system.reach = 50.0f;
    system.copies = g % 3;
    for (int k = 0; k < 3; ++k) {
      system.velocity[k] = 0.5f * float(k + 1);
      system.size[k] = 1.0f + float(k);
    }
    particle_bytes::WriteSystem(section, version, system);
  }
  section.U32(version == 32 ? 0 : count);
  for (uint32_t k = 0; k < count && version != 32; ++k)
    particle_bytes::WriteInstance(section, version, names[k].c_str(), 0.5f * float(k));
  return section.bytes;
}

}  // namespace

// Sections of the oldest format, the versions where the layout changes and the two newest; then
// sections whose systems run every generator and gen code (where the generators' forms differ: 18
// doubles two of generator 6's values), a few systems a section so that the level's blocks go
// round.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  for (uint32_t version : {5u, 7u, 9u, 12u, 15u, 21u, 23u, 29u, 30u, 32u}) seeds.push_back(Section(version));
  for (uint32_t version : {12u, 18u, 30u}) {
    for (uint32_t first = 1; first <= 13; first += 3)
      seeds.push_back(GeneratorSection(version, first, std::min(first + 2, 13u)));
  }
  return seeds;
}
