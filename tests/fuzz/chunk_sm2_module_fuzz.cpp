// The game module's scenery file reader (a chunk's ".sm2": its section, the scenery, dynamic
// scenery, links and graphics sub-sections) through the chunk loader, over the streaming area's
// test module (tests/game/streaming/chunk_file_fuzz_test.cpp): the input is chunk A's scenery file.
#include "tests/fuzz/module_fuzz.h"
#include "tests/fuzz/chunk_file_fuzz.h"

QR_MODULE_SETUP("ReaderFuzz.ChunkFile") { qr::fuzz::UseChunkDisc(run, "LEVEL/A.SM2"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "ChunkFile", data, size);
  return 0;
}

// The streaming level's scenery files and the synthetic title disc's.
std::vector<std::string> QrFuzzSeeds() {
  return qr::fuzz::ChunkSeeds({streaming_test::BuildSm2A, streaming_test::BuildSm2B},
                              {qr::fixtures::kTitleScenery, qr::fixtures::kTitleLevelScenery});
}
