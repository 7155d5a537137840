// The game file handles' savestate payload ("QRFL") decoder.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "engine/games/slus_20000_zorbi_velkorn/files/files.h"

namespace {

// Decodes the input as saved file-handle state over guest memory that maps nothing: Translate
// gives null, reads give 0 and writes are dropped. The seed runs the other way, encoding a
// filled-in State with Files::Bytes.
class NoMemory : public orvo::ipu::GuestMemory {
 public:
  uint8_t* Translate(uint32_t, size_t) override { return nullptr; }
  uint32_t Read32(uint32_t) override { return 0; }
  void Write32(uint32_t, uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoMemory memory;
  static orvo::app::IsoFs volume;  // never opened: decoding runs to the identity check
  // Built anew for each input, while memory and volume are shared by all of them.
  title::Files files(memory, volume);
  title::Files::State state;
  std::string reason;
  files.Decode(std::vector<uint8_t>(data, data + size), &state, &reason);
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  // Static, because the caller reads the bytes through the pointer after this returns.
  static std::vector<uint8_t> seed = [] {
    title::Files::State state;
    state.image_bytes = 0x10000;
    state.volume_sectors = 32;
    state.root_sector = 18;
    state.root_size = 2048;
    state.volume_id = "ZORBI";
    state.files.push_back({3, 20, 100, 7, "cdrom0:\\DATA\\LEVEL.BIN;1"});
    return title::Files::Bytes(state);
  }();
  *data = seed.data();
  return seed.size();
}
