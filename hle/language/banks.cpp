#include "hle/language/banks.h"

#include <cstring>

#include "engine/app/host/language_probes.h"
#include "engine/base/ascii_case.h"
#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace qr::language {
namespace {

namespace probes = orvo::app::language_probes;

constexpr uint64_t kMinIndex = 8;
constexpr uint64_t kMaxIndex = 0x100000;
constexpr uint32_t kMaxName = 512;
constexpr uint32_t kMaxArchiveText = 16u << 20;  // bytes of an archive text read whole at most
constexpr uint32_t kOpening = 2048;  // bytes of a text the probe reads
constexpr char kPrefix[] = "Language\\Code\\";
constexpr size_t kPrefixBytes = sizeof(kPrefix) - 1;  // 14
constexpr char kSuffix[] = ".txt";
constexpr size_t kSuffixBytes = sizeof(kSuffix) - 1;

struct Text {
  std::string slot;  // between the prefix and ".txt"
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Calls entry(name, name length, offset, size) for each whole entry of an index, in order, from
// byte 4, until it returns false. Stops at a name length over 512, at an entry that runs past the
// end, or where the next name length would begin past the end.
template <typename Entry>
void WalkIndex(const std::vector<uint8_t>& index, Entry entry) {
  const size_t size = index.size();
  size_t at = 4;  // after the header word
  while (at + 4 <= size) {
    const uint32_t n = orvo::bytes::Load32(index.data() + at);
    if (n > kMaxName) break;
    if (size - at - 4 < uint64_t{n} + 8) break;
    const char* name = reinterpret_cast<const char*>(index.data() + at + 4);
    const uint32_t offset = orvo::bytes::Load32(index.data() + at + 4 + n);
    const uint32_t bytes = orvo::bytes::Load32(index.data() + at + 8 + n);
    at += 12 + size_t{n};
    if (!entry(name, n, offset, bytes)) break;
  }
}

// The index's bank texts in index order.
std::vector<Text> ScanIndex(const std::vector<uint8_t>& index) {
  std::vector<Text> texts;
  WalkIndex(index, [&](const char* name, uint32_t n, uint32_t offset, uint32_t bytes) {
    if (n <= kPrefixBytes + kSuffixBytes) return true;  // longer than 18 bytes only
    if (std::memcmp(name, kPrefix, kPrefixBytes) != 0) return true;
    if (std::memcmp(name + n - kSuffixBytes, kSuffix, kSuffixBytes) != 0) return true;
    texts.push_back(
        {std::string(name + kPrefixBytes, n - kPrefixBytes - kSuffixBytes), offset, bytes});
    return true;
  });
  return texts;
}

// The archive pair on the volume and the whole index; false with the reason.
bool ReadIndex(const orvo::app::IsoFs& volume, orvo::app::IsoFs::Entry* bd,
               std::vector<uint8_t>* index, const char* missing, std::string* why) {
  orvo::app::IsoFs::Entry bh;
  if (!volume.Find("ZORBI6/ZORBI.BH", &bh) || !volume.Find("ZORBI6/ZORBI.BD", bd) ||
      bh.directory || bd->directory || bh.size < kMinIndex || bh.size > kMaxIndex) {
    *why = missing;
    return false;
  }
  index->resize(bh.size);
  if (volume.ReadBytes(uint64_t{bh.sector} * 2048, bh.size, index->data()) < bh.size) {
    *why = "ZORBI.BH did not read whole";
    return false;
  }
  return true;
}

}  // namespace

int32_t ConsoleLanguageOfSlot(const std::string& slot_name) {
  if (slot_name == "French") return 2;
  if (slot_name == "German") return 4;
  if (slot_name == "Spanish") return 3;
  if (slot_name == "Italian") return 5;
  return 1;
}

std::string RecognizeContent(std::string_view text, std::string* sample) {
  return probes::Recognize(text, sample);
}

bool EnumerateFromVolume(const orvo::app::IsoFs& volume, const std::vector<std::string>& slots,
                         std::vector<Bank>* banks, std::string* error) {
  banks->clear();
  const std::vector<std::string>& names = slots.empty() ? probes::PalSlots() : slots;
  orvo::app::IsoFs::Entry bd;
  std::vector<uint8_t> index;
  std::string why;
  if (!ReadIndex(volume, &bd, &index, "ZORBI6/ZORBI.BH or ZORBI.BD not on the disc", &why))
    return orvo::Fail(error, why);  // `banks` is still empty
  const std::vector<Text> texts = ScanIndex(index);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string wanted = orvo::ascii::Lower(names[i]);
    const Text* text = nullptr;
    for (const Text& t : texts) {
      if (orvo::ascii::Lower(t.slot) == wanted) {
        text = &t;
        break;
      }
    }
    if (!text) continue;
    Bank bank;
    bank.slot_index = uint32_t(i);
    bank.slot_name = names[i];
    bank.console_language = ConsoleLanguageOfSlot(names[i]);
    std::string opening(text->size < kOpening ? text->size : kOpening, '\0');
    const uint64_t got =
        volume.ReadBytes(uint64_t{bd.sector} * 2048 + text->offset, opening.size(), opening.data());
    opening.resize(got < opening.size() ? size_t(got) : opening.size());
    const std::string answer = probes::Recognize(opening, &bank.sample);
    bank.recognized = !answer.empty();
    bank.language = bank.recognized ? answer : orvo::ascii::Lower(names[i]);
    orvo::app::IsoFs::Entry voice;
    bank.has_speech =
        volume.Find("ZORBI6/" + names[i] + ".MB", &voice) && !voice.directory && voice.size > 0;
    bank.speech_language = probes::LanguageOfSlotName(names[i]);
    banks->push_back(std::move(bank));
  }
  if (banks->empty()) {
    return orvo::Fail(
        error, "no Language\\Code\\<slot>.txt bank in ZORBI.BH for any slot the executable names");
  }
  return true;
}

bool ReadArchiveText(const orvo::app::IsoFs& volume, const std::string& path, std::string* text,
                     std::string* reason) {
  orvo::app::IsoFs::Entry bd;
  std::vector<uint8_t> index;
  std::string why;
  if (!ReadIndex(volume, &bd, &index, "no ZORBI6/ZORBI.BH + ZORBI.BD", &why)) {
    *reason = why;
    return false;
  }
  const std::string wanted = orvo::ascii::Lower(path);
  bool found = false;
  uint32_t offset = 0, size = 0;
  WalkIndex(index, [&](const char* name, uint32_t n, uint32_t at, uint32_t bytes) {
    if (orvo::ascii::Lower(std::string(name, n)) != wanted) return true;
    found = true;
    offset = at;
    size = bytes;
    return false;
  });
  if (!found) {
    *reason = "no " + path + " in the archive";
    return false;
  }
  // The size is disc data: an entry that does not lie inside ZORBI.BD, or is larger than any
  // text the game keeps, cannot be read whole and is not allocated.
  if (uint64_t{offset} + size > bd.size || size > kMaxArchiveText) {
    *reason = path + " did not read whole";
    return false;
  }
  std::string bytes(size, '\0');
  if (volume.ReadBytes(uint64_t{bd.sector} * 2048 + offset, size, bytes.data()) < size) {
    *reason = path + " did not read whole";
    return false;
  }
  *text = std::move(bytes);
  return true;
}

bool EnumerateFromDisc(const std::string& image, const std::vector<std::string>& slots,
                       std::vector<Bank>* banks, std::string* error) {
  orvo::app::IsoFs volume;
  std::string why;
  if (!volume.Open(image, &why)) {
    banks->clear();
    if (error) *error = why;
    return false;
  }
  return EnumerateFromVolume(volume, slots, banks, error);
}

}  // namespace qr::language
