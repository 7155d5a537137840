/*
 * Joins the game's file calls to title::Files, which does the file work over the disc volume and
 * reaches guest memory through the Memory adapter here. Open rewrites game paths to disc form, and
 * the other calls pass almost straight through. Construction also registers a save-state section
 * that captures, checks and restores the open-file state.
 */
#include "hle/disc/files.h"

#include <cstring>

#include "engine/base/ascii_case.h"
#include "engine/base/notice.h"
#include "hle/disc/disc.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"

namespace qr {
namespace {

constexpr uint32_t kTag = orvo::savestate::MakeTag("QRFL");
constexpr size_t kDiscPathCut = 253;

Files* g_bound = nullptr;

// The callbacks capture no instance and ask Bound each time they run, so they follow whichever
// service is alive then. Without one, a capture adds nothing, while a check or a restore fails.
void RegisterSection() {
  savestate::Register(
      kTag, "qr::Files", false,
      [](std::vector<uint8_t>& payload) {
        if (Files* files = Files::Bound()) files->Capture(payload);
      },
      [](const orvo::savestate::Blob& blob, std::string& error) {
        Files* files = Files::Bound();
        if (files == nullptr) {
          error = "qr::Files: no file service";
          return false;
        }
        return files->RestoreSection(blob.payload, &error);
      },
      [](const orvo::savestate::Blob& blob, std::string& error) {
        Files* files = Files::Bound();
        if (files == nullptr) {
          error = "qr::Files: no file service";
          return false;
        }
        return files->CheckSection(blob.payload, &error);
      });
}

}  // namespace

uint8_t* Files::Memory::Translate(uint32_t address, size_t size) {
  uint8_t* base = qr::GuestMemory();
  // The sum is made in 64 bits: address 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits and pass the
  // test.
  if (base == nullptr || uint64_t(address) + size > qr::GuestMemorySize()) return nullptr;
  return base + address;
}

uint32_t Files::Memory::Read32(uint32_t address) {
  const uint8_t* p = Translate(address, 4);
  if (p == nullptr) return 0;
  uint32_t value = 0;
  // Copied byte by byte because a guest address need not be aligned for a 32-bit load.
  std::memcpy(&value, p, 4);
  return value;
}

void Files::Memory::Write32(uint32_t address, uint32_t value) {
  uint8_t* p = Translate(address, 4);
  if (p != nullptr) std::memcpy(p, &value, 4);
}

Files::Files(Disc& disc) : memory_(std::make_unique<Memory>()) {
  // The result is not needed: the file service is built over the volume whether or not the image
  // opened.
  disc.Initialise();
  files_ = std::make_unique<title::Files>(*memory_, disc.volume());
  g_bound = this;
  RegisterSection();
}

Files::~Files() {
  if (g_bound == this) g_bound = nullptr;
  // Goes first, while the memory adapter it was built over still exists.
  files_.reset();
  memory_.reset();
}

Files* Files::Bound() { return g_bound; }

std::string Files::DiscPath(const char* game_path) {
  std::string path = "cdrom0:\\";
  // The 8-character prefix counts towards the cut, so at most 245 characters of the game's path
  // are kept and the result with ";1" is at most 255 long. "data/foo.bin" becomes
  // "cdrom0:\DATA\FOO.BIN;1".
  for (const char* p = game_path; *p != '\0' && path.size() < kDiscPathCut; ++p) {
    char c = orvo::ascii::Upper(*p);
    if (c == '/') c = '\\';
    path.push_back(c);
  }
  path += ";1";
  return path;
}

void Files::Reset() { files_->Reset(); }

int Files::Open(const char* path, int mode) {
  if (path == nullptr) return title::Files::kInvalid;
  return files_->Open(DiscPath(path), mode);
}

int Files::Close(int handle) { return files_->Close(handle); }

int Files::Read(int handle, unsigned int address, int count) {
  return files_->Read(handle, address, count);
}

int Files::Write(int handle, unsigned int address, int count) {
  (void)address;
  (void)count;
  // Only the handle decides the answer; no guest memory is read for a write.
  return files_->Write(handle);
}

int Files::Seek(int handle, int offset, int whence) { return files_->Seek(handle, offset, whence); }

void Files::Capture(std::vector<uint8_t>& payload) const {
  std::string reason;
  if (!files_->Encode(&payload, &reason)) {
    orvo::notice::User("files", "state not captured: %s", reason.c_str());
  }
}

bool Files::CheckSection(const std::vector<uint8_t>& payload, std::string* error) const {
  // Decodes into a local state that is then dropped, so checking a section leaves the open files
  // as they are.
  title::Files::State state;
  std::string reason;
  if (files_->Decode(payload, &state, &reason)) return true;
  if (error != nullptr) *error = "qr::Files: " + reason;
  return false;
}

bool Files::RestoreSection(const std::vector<uint8_t>& payload, std::string* error) {
  title::Files::State state;
  std::string reason;
  // Restore runs only on a state that decoded fully; a payload that fails to decode changes
  // nothing.
  if (files_->Decode(payload, &state, &reason) && files_->Restore(state, &reason)) return true;
  if (error != nullptr) *error = "qr::Files: " + reason;
  return false;
}

}  // namespace qr
