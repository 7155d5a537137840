#pragma once
// The chunk files' fuzz programs (chunk_sm2_module_fuzz.cpp, chunk_rm2_module_fuzz.cpp): each input
// is one of chunk A's two files on a disc of the streaming level, loaded through the streaming
// area's fuzz entry (tests/game/streaming/chunk_file_fuzz_test.cpp). Include from the program's
// one source, after tests/fuzz/module_fuzz.h.
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "tests/fixtures/title_disc.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/streaming/level_files.h"

namespace qr::fuzz {

inline std::string LevelFile(uint32_t (*build)(uint8_t*, uint32_t)) {
  std::vector<uint8_t> file(streaming_test::kFileRoom);
  const uint32_t size = build(file.data(), static_cast<uint32_t>(file.size()));
  return std::string(reinterpret_cast<const char*>(file.data()), size);
}

// The start-up values the chunk loaders read (as the streaming area's host writes them) and the
// level's disc with the input as `input_path` ("LEVEL/A.SM2" or "LEVEL/A.RM2").
inline void UseChunkDisc(qr::testkit::ModuleRun& run, const char* input_path) {
  qr::testkit::WriteGameData(run.image);
  qr::testkit::WriteCasingTable(run.image);
  run.image.String(0x002E0400u, ".SM2").U32(qr::guest::kSm2FileExtension, 0x002E0400u);
  run.image.String(0x002E0410u, ".RM2").U32(qr::guest::kResourceFileExtension, 0x002E0410u);
  std::vector<qr::testkit::DiscFile> files = {{"LEVEL/A.SM2", LevelFile(streaming_test::BuildSm2A)},
                                              {"LEVEL/A.RM2", LevelFile(streaming_test::BuildRm2A)},
                                              {"LEVEL/B.SM2", LevelFile(streaming_test::BuildSm2B)},
                                              {"LEVEL/B.RM2", LevelFile(streaming_test::BuildRm2B)}};
  for (qr::testkit::DiscFile& f : files) {
    if (f.path == input_path) f.bytes = DiscInput();
  }
  UseFuzzDisc(files);
}

// The streaming level's files built by `builds` and the synthetic title disc's chunk files named
// `names`.
inline std::vector<std::string> ChunkSeeds(const std::vector<uint32_t (*)(uint8_t*, uint32_t)>& builds,
                                           const std::vector<std::string>& names) {
  std::vector<std::string> seeds;
  for (auto build : builds) seeds.push_back(LevelFile(build));
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  disc.LinkLevel();
  for (const qr::fixtures::ArchiveItem& item : disc.archive) {
    for (const std::string& name : names) {
      if (item.name == name) seeds.push_back(item.bytes);
    }
  }
  return seeds;
}

}  // namespace qr::fuzz
