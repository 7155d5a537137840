/*
 * Binds a state file to one installation with an HMAC-SHA256 code under a 32-byte key kept in a
 * file. ReadKey fetches the key or, when allowed, makes it. A save computes the code beside the
 * file write and puts it into the image through the amend step; a load recomputes it in
 * CodeMatches and compares. Both sides use ComputeCode, which covers the file header and every
 * section but the code's own, so filling in the code does not change what it was computed over.
 */
#include "hle/savestate/state_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/atomic_write.h"
#include "engine/base/bytes.h"
#include "engine/base/whole_file.h"

#include "engine/hash/hmac_sha256.h"
#include "engine/platform/host.h"
#include "engine/savestate/savestate.h"

namespace qr::savestate_runner {
namespace {

using orvo::bytes::Load32;
using orvo::bytes::Load64;

using orvo::savestate::kFileHeaderSize;
using orvo::savestate::kSectionHeaderSize;
using orvo::savestate::kTrailerSize;

constexpr uint32_t kCodeTag = orvo::savestate::MakeTag("QRMC");


std::string Cause(const std::string& path, const std::string& what) { return "the savestate key " + path + ": " + what; }

// Written through a volatile pointer because the compiler may drop a plain memset on a buffer that
// is not read again.
void Wipe(void* bytes, size_t length) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}

// Reads exactly 32 bytes of a regular file of 32 bytes; a link, FIFO or folder in its place is
// refused without waiting.
bool ReadExisting(const std::string& path, StateKey* key, bool* missing, std::string* error) {
  *missing = false;
  constexpr uint64_t kReadCap = 4096;  // enough to name a wrong size, never more held
  std::vector<uint8_t> bytes;
  orvo::file::ReadFault fault = orvo::file::ReadFault::kNone;
  std::string why;
  bool ok = orvo::file::ReadWholeNoLink(path, kReadCap, &bytes, &why, &fault);
  if (!ok && fault == orvo::file::ReadFault::kMissing) {
    *missing = true;
    *error = Cause(path, "there is no key file (no state was saved by this installation)");
  } else if (!ok && fault == orvo::file::ReadFault::kNotRegular) {
    *error = Cause(path, "not a regular file");
  } else if (!ok && fault == orvo::file::ReadFault::kTooLarge) {
    *error = Cause(path, "larger than " + orvo::file::CapText(kReadCap) + ", not 32 bytes");
  } else if (!ok) {
    *error = Cause(path, "cannot be read: " + orvo::file::ReasonOf(why, path));
  } else if (bytes.size() != key->size()) {
    *error = Cause(path, std::to_string(bytes.size()) + " bytes, not 32");
    ok = false;
  } else {
    // The key is written only once the size is known to be right; a short or long file never
    // leaves a partial key.
    std::memcpy(key->data(), bytes.data(), key->size());
  }
  Wipe(bytes.data(), bytes.size());
  // On failure the caller's key is zeroed, so an older value in it cannot be used by mistake.
  if (!ok) Wipe(key->data(), key->size());
  return ok;
}

// Makes a key file: random bytes in a private temporary, linked into place. When another process
// linked its key first, that key is read back.
bool MakeKey(const std::string& path, StateKey* key, std::string* error) {
  StateKey fresh;
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal. If the first call
  // gives 20 bytes, the next asks for 12 at offset 20.
  while (got < fresh.size()) {
    const ssize_t n = ::getrandom(fresh.data() + got, fresh.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Cause(path, std::string("no random bytes for a new key: ") + std::strerror(errno));
      return false;
    }
    got += size_t(n);
  }
  orvo::file::ReplaceOptions options;
  // An existing key must never be replaced: every state coded under it would stop matching.
  options.replace = false;
  // Readable and writable by the owner only.
  options.mode = 0600;
  orvo::file::WriteFault fault;
  const bool linked = orvo::file::WriteReplacing(
      path, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()), &fault,
      options);
  // A key in place whose folder entry was not synced is still the key.
  if (linked || fault.step == orvo::file::WriteStep::kFolderSync) {
    *key = fresh;
    Wipe(fresh.data(), fresh.size());
    return true;
  }
  Wipe(fresh.data(), fresh.size());
  // Only "already exists" at the final step means that another process won the race; every other
  // failure is reported, with EIO standing in when no error number was given.
  if (fault.step != orvo::file::WriteStep::kRename || fault.error_number != EEXIST) {
    const int why = fault.error_number != 0 ? fault.error_number : EIO;
    *error = Cause(path, std::string("cannot be made: ") + std::strerror(why));
    return false;
  }
  // Both processes end up with the winner's key, so states saved by one load in the other.
  bool missing = false;
  return ReadExisting(path, key, &missing, error);
}

// Walks the file's sections; calls visit(header, payload, payload length) for each.
template <typename Visit>
bool WalkSections(const uint8_t* bytes, size_t length, Visit visit) {
  // Guarantees that `end` below does not wrap and that `at` starts no higher than `end`. The loop
  // keeps at <= end, which makes each later subtraction valid.
  if (length < kFileHeaderSize + kTrailerSize) return false;
  const uint32_t count = Load32(bytes + 12);
  const size_t end = length - kTrailerSize;
  size_t at = kFileHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kSectionHeaderSize) return false;
    const uint64_t payload = Load64(bytes + at + 16);
    // Compared with the space left instead of adding to `at`, since a huge 64-bit length would
    // overflow the sum. With 100 bytes left after the section header, a length of 101 is refused.
    if (payload > end - at - kSectionHeaderSize) return false;
    // Sections before a damaged one have already been visited when the walk fails, so what a
    // visitor gathered counts only if the result is true.
    visit(bytes + at, bytes + at + kSectionHeaderSize, size_t(payload));
    at += kSectionHeaderSize + size_t(payload);
  }
  // The last section must end exactly at the trailer. Bytes that no section claims would not be
  // covered by the code.
  return at == end;
}

}  // namespace

std::string KeyPath(const std::string& folder) {
  // Without this an empty folder would give "/" and the file name, a path in the root directory.
  if (folder.empty()) return "";
  return folder.back() == '/' ? folder + kKeyFileName : folder + "/" + kKeyFileName;
}

// `key` is usable only when this returns true. `error` may be null; the text then goes to a local
// string.
bool ReadKey(const std::string& folder, bool create, StateKey* key, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (folder.empty()) {
    *error = std::string("the savestate key ") + kKeyFileName + ": there is no data folder to keep it in";
    return false;
  }
  const std::string path = KeyPath(folder);
  bool missing = false;
  if (ReadExisting(path, key, &missing, error)) return true;
  // Only a missing file leads to a new key. One that is unreadable or has the wrong size is
  // reported and left in place, even with `create`.
  if (!missing || !create) return false;
  // The first write into the data folder makes it (a fresh install has none yet).
  if (!orvo::host::MakeDirectories(folder)) {
    *error = Cause(path, "its folder cannot be made");
    return false;
  }
  return MakeKey(path, key, error);
}

bool ComputeCode(const StateKey& key, const uint8_t* bytes, size_t length, StateCode* code) {
  orvo::hash::HmacSha256 mac(key.data(), key.size());
  if (length < kFileHeaderSize) return false;
  mac.Update(bytes, kFileHeaderSize);
  const bool whole = WalkSections(bytes, length, [&](const uint8_t* header, const uint8_t* payload, size_t n) {
    // The code cannot cover itself. The trailer is left out as well, because it is among the bytes
    // that change when the code is put in.
    if (Load32(header) == kCodeTag) return;
    // The section header is covered along with the payload, so a changed tag or length changes the
    // code too.
    mac.Update(header, kSectionHeaderSize);
    mac.Update(payload, n);
  });
  // Runs even after a failed walk, so `code` then holds a value that must be ignored.
  mac.Finish(code->data());
  return whole;
}

bool WriteCodedState(const std::string& path, const StateKey& key, std::vector<uint8_t>* bytes,
                     std::string* error) {
  StateCode code;
  const auto compute = [&] { ComputeCode(key, bytes->data(), bytes->size(), &code); };
  // The image is only read by both threads until the coder is joined.
  std::thread coder;
  try {
    coder = std::thread(compute);
  } catch (const std::system_error&) {
    compute();  // no thread to be had: the code first, then the write
  }
  const auto amend = [&](std::vector<orvo::savestate::ByteRange>* changed, std::string* why) {
    // The join has to come before ReplacePayload, which writes into the image the coder reads and
    // needs the finished code.
    if (coder.joinable()) coder.join();
    size_t at = 0;
    if (!orvo::savestate::ReplacePayload(bytes, kCodeTag, code.data(), code.size(), &at)) {
      *why = "the savestate's code section is not in the file";
      return false;
    }
    changed->push_back({at, kSectionHeaderSize + code.size()});
    changed->push_back({bytes->size() - orvo::savestate::kTrailerSize,
                        orvo::savestate::kTrailerSize});
    return true;
  };
  const bool written = orvo::savestate::WriteStateBytes(path, bytes, amend, error);
  // Needed when the write ends without reaching the amend step: destroying a joinable thread
  // terminates the process, and the coder still uses this function's locals.
  if (coder.joinable()) coder.join();
  return written;
}

bool CodeMatches(const StateKey& key, const uint8_t* bytes, size_t length) {
  int codes = 0;
  const uint8_t* stored = nullptr;
  const bool whole = WalkSections(bytes, length, [&](const uint8_t* header, const uint8_t* payload, size_t n) {
    if (Load32(header) != kCodeTag) return;
    ++codes;
    // A code section of the wrong length leaves null here, which is refused below before anything
    // is compared.
    stored = n == StateCode().size() ? payload : nullptr;
  });
  // Exactly one code section is allowed. ComputeCode skips every section with that tag, so a
  // second one would be content that no code covers.
  if (!whole || codes != 1 || stored == nullptr) return false;
  StateCode code;
  if (!ComputeCode(key, bytes, length, &code)) return false;
  // The time taken does not tell how many leading bytes agreed.
  return orvo::hash::EqualInConstantTime(code.data(), stored, code.size());
}

}  // namespace qr::savestate_runner
