// The disc's language banks: an archive index and its bank texts are disc data. The input is the
// index ZORBI6/ZORBI.BH; the data file ZORBI.BD is the same bytes, so entries point into it.
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "hle/language/banks.h"

namespace {

// A volume of three files in memory: the index and the data at sector 0, a voice file.
class MemoryVolume : public orvo::app::IsoFs {
 public:
  explicit MemoryVolume(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Find(const std::string& path, Entry* entry) const override {
    if (path != "ZORBI6/ZORBI.BH" && path != "ZORBI6/ZORBI.BD" && path != "ZORBI6/English.MB")
      return false;
    entry->sector = 0;
    entry->size = uint32_t(bytes_.size());
    entry->directory = false;
    return true;
  }
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override {
    if (offset >= bytes_.size()) return 0;
    const uint64_t n = length < bytes_.size() - offset ? length : bytes_.size() - offset;
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryVolume volume(std::vector<uint8_t>(data, data + size));
  std::vector<qr::language::Bank> banks;
  std::string error;
  qr::language::EnumerateFromVolume(volume, {}, &banks, &error);
  qr::language::EnumerateFromVolume(volume, {"English", "ENGLISH", "American"}, &banks, &error);
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  // Header, then "Language\Code\English.txt" at offset 0 of 41 bytes: the index reads as its text.
  static const char seed[] =
      "\x01\x00\x00\x00\x19\x00\x00\x00Language\\Code\\English.txt\x00\x00\x00\x00\x29\x00\x00\x00"
      "\nnew game\nload game\n";
  *data = reinterpret_cast<const uint8_t*>(seed);
  return sizeof seed - 1;
}
