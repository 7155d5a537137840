/*
 * Serves file calls from a table of slots, each holding a file's place on the disc and a read
 * position. Open resolves a path through the volume and fills a slot; Read, Seek and Close then
 * work from that slot alone. Install puts wrappers around the interpreter's handlers, and Call
 * turns guest registers into these methods' arguments. Snapshot, Validate and Restore carry the
 * open slots through a savestate, checking them against the mounted volume before any slot
 * changes.
 */
#include "engine/games/slus_20000_zorbi_velkorn/files/files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/state_bytes.h"

namespace title {
namespace {

constexpr uint64_t kSectorBytes = 2048;
constexpr uint32_t kMaxSize = 0x7FFFFFFF;
// Never handed out: Open refuses once the next generation reaches it, so the counter cannot wrap
// to 0, which marks a free slot.
constexpr uint64_t kLastGeneration = std::numeric_limits<uint64_t>::max();

constexpr const char* kIdentityDiffers = "disc file state media identity differs";
constexpr const char* kLimit = "disc file handle or generation limit";
constexpr const char* kDescriptorDiffers = "disc file descriptor, cursor or source extent differs";
constexpr const char* kBadHeader = "invalid disc file state header";
constexpr const char* kTruncated = "truncated disc file descriptor";
constexpr const char* kTrailing = "trailing disc file state bytes";

using orvo::Fail;

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  StateBytes::Put(out, uint32_t(text.size()));
  StateBytes::PutBytes(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A counted text of at most `limit` bytes.
bool GetText(StateBytes& in, std::string* out, uint32_t limit) {
  uint32_t n = 0;
  std::vector<uint8_t> bytes;
  // The length is compared with the limit before any bytes are fetched, so a damaged count cannot
  // ask for a huge text.
  if (!in.Get(n) || n > limit || !in.GetBytes(n, bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

Files::Files(orvo::ipu::GuestMemory& memory, const orvo::app::IsoFs& volume)
    : memory_(memory), volume_(volume) {}

bool Files::DiscPath(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  if (path.find('\0') != std::string::npos) return false;
  const size_t colon = path.find(':');
  if (colon == std::string::npos) return true;
  // The comparison includes the colon, so "cdrom0:\A" passes while "a/b:c" and "cdrom:x" fail.
  return path.compare(0, colon + 1, "cdrom0:") == 0;
}

bool Files::Path(uint32_t address, std::string* out) {
  if (address == 0) return false;
  out->clear();
  // The 1,024th byte may only be the terminator. Near the top of the address space the limit
  // shrinks, so the address cannot wrap: 0xFFFFFFF0 leaves 16 bytes.
  const uint64_t limit = std::min<uint64_t>(kMaxPath + 1, (uint64_t(1) << 32) - address);
  for (uint64_t i = 0; i < limit; ++i) {
    // Translated byte by byte, since a short path may end just before memory that cannot be
    // translated. On failure `out` keeps the part read so far.
    const uint8_t* byte = memory_.Translate(uint32_t(address + i), 1);
    if (byte == nullptr) return false;
    if (*byte == 0) return true;
    out->push_back(char(*byte));
  }
  return false;
}

const Files::Slot* Files::Find(int32_t handle) const {
  if (handle < 0 || handle >= kHandles) return nullptr;
  const Slot& slot = slots_[size_t(handle)];
  return slot.generation != 0 ? &slot : nullptr;
}

Files::Slot* Files::MutableSlot(int32_t handle) { return const_cast<Slot*>(Find(handle)); }

int32_t Files::Error(int32_t code) {
  counters_.errors += 1;
  return code;
}

int32_t Files::Open(const std::string& path, int32_t mode) {
  counters_.opens += 1;
  if (!DiscPath(path)) return Error(kNoDevice);
  // Mode 2 has a write bit and gives kReadOnly; mode 0 has none and gives kInvalid.
  if (mode != kReadOnlyMode) return Error((mode & kWriteBits) != 0 ? kReadOnly : kInvalid);
  orvo::app::IsoFs::Entry entry;
  if (!volume_.Find(path, &entry) || entry.directory) return Error(kNoEntry);
  // Computed in 64 bits because the byte offset of a high sector does not fit in 32. The size cap
  // lets Read and Seek return any count or position as a non-negative int32_t.
  if (uint64_t(entry.sector) * kSectorBytes + entry.size > volume_.ImageBytes() ||
      entry.size > kMaxSize) {
    return Error(kIo);
  }
  Slot* free_slot = nullptr;
  // The lowest free slot wins, so a closed handle number is soon reused; the generation tells the
  // two uses apart.
  for (Slot& slot : slots_) {
    if (slot.generation == 0) {
      free_slot = &slot;
      break;
    }
  }
  if (free_slot == nullptr || next_generation_ == kLastGeneration) return Error(kTooMany);
  const uint32_t handle = uint32_t(free_slot - slots_.data());
  *free_slot = Slot{handle, entry.sector, entry.size, 0, path, next_generation_};
  next_generation_ += 1;
  return int32_t(handle);
}

int32_t Files::Close(int32_t handle) {
  counters_.closes += 1;
  Slot* slot = MutableSlot(handle);
  if (slot == nullptr) return Error(kBadHandle);
  *slot = Slot{};
  return 0;
}

int32_t Files::Read(int32_t handle, uint32_t address, int32_t count) {
  counters_.reads += 1;
  Slot* slot = MutableSlot(handle);
  if (slot == nullptr) return Error(kBadHandle);
  if (count < 0) return Error(kInvalid);
  // Open, Seek, Read and Restore all keep position <= size, so the subtraction cannot wrap. With
  // size 5000, position 4096 and count 2048, n is 904.
  const uint32_t n = std::min<uint32_t>(slot->size - slot->position, uint32_t(count));
  // Comes before the address check, so a read at end of file or of zero bytes returns 0 even for a
  // bad address.
  if (n == 0) return 0;
  uint8_t* destination = address != 0 ? memory_.Translate(address, n) : nullptr;
  if (destination == nullptr) return Error(kFault);
  // Goes through a scratch buffer so that a short volume read leaves guest memory and the position
  // unchanged.
  std::vector<uint8_t> scratch(n, 0);
  const uint64_t got =
      volume_.ReadBytes(uint64_t(slot->sector) * kSectorBytes + slot->position, n, scratch.data());
  if (got != n) return Error(kIo);
  std::memcpy(destination, scratch.data(), n);
  slot->position += n;
  counters_.bytes += n;
  return int32_t(n);
}

int32_t Files::Seek(int32_t handle, int32_t offset, int32_t whence) {
  counters_.seeks += 1;
  Slot* slot = MutableSlot(handle);
  if (slot == nullptr) return Error(kBadHandle);
  int64_t from = 0;
  switch (whence) {
    case 0: from = 0; break;
    case 1: from = slot->position; break;
    case 2: from = slot->size; break;
    default: return Error(kInvalid);
  }
  // The sum is 64-bit, so no offset can overflow it. Standing exactly at the end is allowed: with
  // size 100 and whence 2, offset 0 gives 100 and offset 1 gives kInvalid.
  const int64_t position = from + int64_t(offset);
  if (position < 0 || position > int64_t(slot->size)) return Error(kInvalid);
  slot->position = uint32_t(position);
  return int32_t(position);
}

int32_t Files::Write(int32_t handle) {
  counters_.writes_refused += 1;
  return Error(Find(handle) != nullptr ? kReadOnly : kBadHandle);
}

// Closes every slot but leaves next_generation_ alone, so files opened later never share a
// generation with those closed here.
void Files::Reset() {
  counters_.resets += 1;
  for (Slot& slot : slots_) slot = Slot{};
}

uint64_t Files::Generation(int32_t handle) const {
  const Slot* slot = Find(handle);
  return slot != nullptr ? slot->generation : 0;
}

bool Files::Install(const Lookup& lookup, const Bind& bind, bool selected) {
  if (installed_ || !lookup || !bind) return false;
  std::array<Handler, kRetailCalls.size()> previous;
  // All six handlers are looked up before the first bind, so a failed lookup has nothing to undo.
  for (size_t i = 0; i < kRetailCalls.size(); ++i) {
    previous[i] = lookup(kRetailCalls[i]);
    if (!previous[i]) return false;
  }
  for (size_t i = 0; i < kRetailCalls.size(); ++i) {
    const uint32_t number = uint32_t(i);
    const uint32_t address = kRetailCalls[i];
    Handler original = previous[i];
    // The wrapper holds a bare `this`, so this object must outlive the bindings. The replaced
    // handler is captured by value.
    Handler wrapper = [this, number, address, selected, original](Cpu& cpu, uint32_t entry) {
      if (selected && (entry == 0 || entry == address)) {
        Call(number, cpu);
        return;
      }
      counters_.original_calls[number] += 1;
      original(cpu, entry);
    };
    if (!bind(address, std::move(wrapper))) {
      // Only the calls before the failed one were bound, so just those get their old handlers
      // back. installed_ stays false and Install may be tried again.
      for (size_t j = 0; j < i; ++j) bind(kRetailCalls[j], previous[j]);
      return false;
    }
  }
  installed_ = true;
  selected_ = selected;
  return true;
}

void Files::Call(uint32_t number, Cpu& cpu) {
  const uint32_t a0 = uint32_t(cpu.gpr[4]);
  const uint32_t a1 = uint32_t(cpu.gpr[5]);
  const uint32_t a2 = uint32_t(cpu.gpr[6]);
  int32_t result = kInvalid;
  switch (number) {
    case 0:
      Reset();
      result = 0;
      break;
    case 1: {
      std::string path;
      // An unreadable path counts as an error but not as an open, because Open is never reached.
      result = Path(a0, &path) ? Open(path, int32_t(a1)) : Error(kFault);
      break;
    }
    case 2: result = Close(int32_t(a0)); break;
    case 3: result = Seek(int32_t(a0), int32_t(a1), int32_t(a2)); break;
    case 4: result = Read(int32_t(a0), a1, int32_t(a2)); break;
    case 5: result = Write(int32_t(a0)); break;
    // An unknown number returns kInvalid without touching the error counter.
    default: break;
  }
  // Widened through int64_t so that the sign fills the register: -9 becomes 0xFFFFFFFFFFFFFFF7.
  cpu.gpr[2] = uint64_t(int64_t(result));
}

std::string Files::Census() const {
  uint64_t open = 0;
  for (const Slot& slot : slots_) open += slot.generation != 0 ? 1 : 0;
  uint64_t original = 0;
  for (uint64_t n : counters_.original_calls) original += n;
  char line[512];
  std::snprintf(line, sizeof line,
                "selected=%d,opens=%" PRIu64 ",closes=%" PRIu64 ",reads=%" PRIu64
                ",bytes=%" PRIu64 ",seeks=%" PRIu64 ",resets=%" PRIu64 ",errors=%" PRIu64
                ",writes_refused=%" PRIu64 ",open=%" PRIu64 ",original_calls=%" PRIu64,
                selected_ ? 1 : 0, counters_.opens, counters_.closes, counters_.reads,
                counters_.bytes, counters_.seeks, counters_.resets, counters_.errors,
                counters_.writes_refused, open, original);
  return line;
}

// Generations are left out, as Restore assigns new ones.
Files::State Files::Snapshot() const {
  State state;
  state.image_bytes = volume_.ImageBytes();
  state.volume_sectors = volume_.VolumeSectors();
  state.root_sector = volume_.root.sector;
  state.root_size = volume_.root.size;
  state.volume_id = volume_.VolumeId();
  for (const Slot& slot : slots_) {
    if (slot.generation == 0) continue;
    state.files.push_back({slot.handle, slot.sector, slot.size, slot.position, slot.path});
  }
  return state;
}

bool Files::Validate(const State& state, std::string* reason) const {
  if (!volume_.IsOpen() || state.image_bytes != volume_.ImageBytes() ||
      state.volume_sectors != volume_.VolumeSectors() ||
      state.root_sector != volume_.root.sector || state.root_size != volume_.root.size ||
      state.volume_id != volume_.VolumeId()) {
    return Fail(reason, kIdentityDiffers);
  }
  // Also makes sure that there are enough generations left for Restore to give one to each file.
  if (state.files.size() > size_t(kHandles) ||
      uint64_t(state.files.size()) >= kLastGeneration - next_generation_) {
    return Fail(reason, kLimit);
  }
  uint32_t seen = 0;
  for (const FileState& file : state.files) {
    // One bit of `seen` per handle catches duplicates. The range test must come first, since
    // shifting a 32-bit value by 32 or more is undefined.
    if (file.handle >= uint32_t(kHandles) || (seen & (1u << file.handle)) != 0) {
      return Fail(reason, kDescriptorDiffers);
    }
    seen |= 1u << file.handle;
    if (!DiscPath(file.path) || file.size > kMaxSize || file.position > file.size) {
      return Fail(reason, kDescriptorDiffers);
    }
    orvo::app::IsoFs::Entry entry;
    // The path is looked up again, and the stored sector and size must match what the volume
    // reports now; later reads rely on these two numbers without another lookup.
    if (!volume_.Find(file.path, &entry) || entry.directory || entry.sector != file.sector ||
        entry.size != file.size ||
        uint64_t(file.sector) * kSectorBytes + file.size > volume_.ImageBytes()) {
      return Fail(reason, kDescriptorDiffers);
    }
  }
  return true;
}

// Validation precedes the clearing, so a refused state leaves the open handles as they were.
// Handle numbers are kept, but anyone who remembered a generation will see a different one.
bool Files::Restore(const State& state, std::string* reason) {
  if (!Validate(state, reason)) return false;
  for (Slot& slot : slots_) slot = Slot{};
  for (const FileState& file : state.files) {
    slots_[file.handle] =
        Slot{file.handle, file.sector, file.size, file.position, file.path, next_generation_};
    next_generation_ += 1;
  }
  return true;
}

// Decode reads the fields in exactly this order, so a change here needs the same change there and
// a new kStateVersion.
std::vector<uint8_t> Files::Bytes(const State& state) {
  std::vector<uint8_t> out;
  StateBytes::Put(out, kStateVersion);
  StateBytes::Put64(out, state.image_bytes);
  StateBytes::Put(out, state.volume_sectors);
  StateBytes::Put(out, state.root_sector);
  StateBytes::Put(out, state.root_size);
  PutText(out, state.volume_id);
  StateBytes::Put(out, uint32_t(state.files.size()));
  for (const FileState& file : state.files) {
    StateBytes::Put(out, file.handle);
    StateBytes::Put(out, file.sector);
    StateBytes::Put(out, file.size);
    StateBytes::Put(out, file.position);
    PutText(out, file.path);
  }
  return out;
}

bool Files::Encode(std::vector<uint8_t>* bytes, std::string* reason) const {
  const State state = Snapshot();
  // The snapshot must pass the same checks as a loaded state, so encoding fails when the volume is
  // not open, and `bytes` is then untouched.
  if (!Validate(state, reason)) return false;
  *bytes = Bytes(state);
  return true;
}

bool Files::Decode(const std::vector<uint8_t>& bytes, State* state, std::string* reason) const {
  StateBytes in(bytes);
  State decoded;
  uint32_t version = 0;
  uint32_t count = 0;
  // The count is limited to kHandles here, before it sizes the reserve below.
  if (!in.Get(version) || version != kStateVersion || !in.Get64(decoded.image_bytes) ||
      !in.Get(decoded.volume_sectors) || !in.Get(decoded.root_sector) ||
      !in.Get(decoded.root_size) || !GetText(in, &decoded.volume_id, kMaxVolumeId) ||
      !in.Get(count) || count > uint32_t(kHandles)) {
    return Fail(reason, kBadHeader);
  }
  decoded.files.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    FileState file;
    if (!in.Get(file.handle) || !in.Get(file.sector) || !in.Get(file.size) ||
        !in.Get(file.position) || !GetText(in, &file.path, kMaxPath)) {
      return Fail(reason, kTruncated);
    }
    decoded.files.push_back(std::move(file));
  }
  if (in.left() != 0) return Fail(reason, kTrailing);
  // Validate has already set the reason. `state` is assigned only after this, so a failed decode
  // leaves it unchanged.
  if (!Validate(decoded, reason)) return false;
  *state = std::move(decoded);
  return true;
}

}  // namespace title
