// The game module's resource file reader (a chunk's ".rm2": its section, the instance sections,
// particles, collision surfaces, code and graphics sub-sections) through the chunk loader, over the
// streaming area's test module (tests/game/streaming/chunk_file_fuzz_test.cpp): the input is chunk
// A's resource file.
#include "tests/fuzz/module_fuzz.h"
#include "tests/fuzz/chunk_file_fuzz.h"
#include "tests/game/particles/particle_bytes.h"

QR_MODULE_SETUP("ReaderFuzz.ChunkFile") { qr::fuzz::UseChunkDisc(run, "LEVEL/A.RM2"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "ChunkFile", data, size);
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

// A resource file whose one sub-section is a chunk's particle section of `version`: systems "a"
// and "b", then (but for version 32) emitters placed naming "a", "b" and one no system has.
std::string ParticleRm2(uint32_t version) {
  HostBytes section;
  section.U32(version);
  section.U32(2);
  particle_bytes::WriteSystem(section, version, particle_bytes::System{.name = "a"});
  particle_bytes::WriteSystem(section, version, particle_bytes::System{.name = "b", .sphere_count = 2});
  const char* placed[] = {"a", "b", "zz"};
  section.U32(version == 32 ? 0 : 3);
  for (uint32_t k = 0; k < 3 && version != 32; ++k) particle_bytes::WriteInstance(section, version, placed[k], 1.0f * k);
  std::vector<uint8_t> file(section.bytes.size() + 256);
  qr::fixtures::ChunkFileWriter f(file.data(), static_cast<uint32_t>(file.size()));
  f.Begin(1);
  f.SubSection(0, qr::fixtures::kRm2Particles, section.bytes.data(), static_cast<uint32_t>(section.bytes.size()));
  return std::string(reinterpret_cast<const char*>(file.data()), f.size());
}

}  // namespace

// The streaming level's resource files, the synthetic title disc's, and particle sections of the
// oldest, a middle and the two newest formats.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds =
      qr::fuzz::ChunkSeeds({streaming_test::BuildRm2A, streaming_test::BuildRm2B},
                           {qr::fixtures::kTitleResources, qr::fixtures::kTitleLevelResources});
  for (uint32_t version : {5u, 12u, 30u, 32u}) seeds.push_back(ParticleRm2(version));
  return seeds;
}
