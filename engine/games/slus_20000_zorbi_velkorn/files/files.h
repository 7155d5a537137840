#pragma once
// title::Files: the console's file calls for the read-only disc device "cdrom0:" (open, close,
// read, seek, write, reset) over one disc volume. 32 handle slots; file bytes go straight into
// guest memory; every write is refused. Results are the console library's negative error numbers.
//
// The open handles travel in a savestate in a small byte form (Encode / Decode / Restore). That
// form is outside input: every count and length is checked before it is used, and a state is only
// taken back on a volume with the same media identity whose files still lie where they lay.
//
// Game thread only; no lock.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "engine/ipu/guest_memory.h"

namespace title {

class Files {
 public:
  static constexpr int kHandles = 32;
  static constexpr uint32_t kMaxPath = 1023;      // longest acceptable path, bytes
  static constexpr uint32_t kMaxVolumeId = 32;    // longest volume id in a state
  static constexpr uint32_t kStateVersion = 1;

  // Result codes (negated errno numbers of the console's library).
  enum : int32_t {
    kNoEntry = -2,        // not found, or a directory
    kIo = -5,             // extent past the volume's end, or a short volume read
    kBadHandle = -9,      // out of range or not open
    kFault = -14,         // bad guest address
    kNoDevice = -19,      // bad path or device
    kInvalid = -22,       // invalid argument
    kTooMany = -24,       // no free slot, or generations exhausted
    kReadOnly = -30,      // read-only device
  };

  // Open modes: 1 is read-only; these bits (write, append, create, truncate) ask to write.
  static constexpr int32_t kReadOnlyMode = 1;
  static constexpr int32_t kWriteBits = 0x702;

  struct Slot {
    uint32_t handle = 0;
    uint32_t sector = 0;
    uint32_t size = 0;
    uint32_t position = 0;
    std::string path;
    uint64_t generation = 0;  // 0: free
  };

  struct FileState {
    uint32_t handle = 0;
    uint32_t sector = 0;
    uint32_t size = 0;
    uint32_t position = 0;
    std::string path;
    bool operator==(const FileState&) const = default;
  };

  // The handle state of a savestate: the volume's media identity and the open files.
  struct State {
    uint64_t image_bytes = 0;
    uint32_t volume_sectors = 0;
    uint32_t root_sector = 0;
    uint32_t root_size = 0;
    std::string volume_id;
    std::vector<FileState> files;
    bool operator==(const State&) const = default;
  };

  // The console's processor state as an interpreter of the retail code passes it: the
  // general-purpose registers (a0..a2 are 4..6, v0 is 2).
  struct Cpu {
    std::array<uint64_t, 32> gpr{};
  };
  // A handler bound at a guest address: (processor state, entry address).
  using Handler = std::function<void(Cpu& cpu, uint32_t entry)>;
  using Lookup = std::function<Handler(uint32_t address)>;
  using Bind = std::function<bool(uint32_t address, Handler handler)>;

  // The retail library's file functions in the guest layout, by call number: sceFsReset, sceOpen,
  // sceClose, sceLseek, sceRead, sceWrite.
  static constexpr std::array<uint32_t, 6> kRetailCalls = {0x2D3948, 0x2D3980, 0x2D3C10,
                                                           0x2D3D88, 0x2D3FC8, 0x2D4238};

  // Counters, in their fixed order.
  struct Counters {
    uint64_t opens = 0;
    uint64_t closes = 0;
    uint64_t reads = 0;
    uint64_t seeks = 0;
    uint64_t resets = 0;
    uint64_t bytes = 0;
    uint64_t errors = 0;
    uint64_t writes_refused = 0;
    std::array<uint64_t, 6> original_calls{};  // pass-through calls per call number
  };

  // Both references are borrowed for the object's life.
  Files(orvo::ipu::GuestMemory& memory, const orvo::app::IsoFs& volume);
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // The path rule: not empty, shorter than 1,024 bytes, no NUL, and either no ':' or a device
  // part (through the first ':') of exactly "cdrom0:".
  static bool DiscPath(const std::string& path);

  // Reads a NUL-terminated path of at most 1,024 bytes from guest memory; false (and `out` left
  // alone for address 0) when there is none.
  bool Path(uint32_t address, std::string* out);

  // The slot of an open handle, else null.
  const Slot* Find(int32_t handle) const;
  // Counts one error and returns the code.
  int32_t Error(int32_t code);

  int32_t Open(const std::string& path, int32_t mode);
  int32_t Close(int32_t handle);
  int32_t Read(int32_t handle, uint32_t address, int32_t count);
  int32_t Seek(int32_t handle, int32_t offset, int32_t whence);
  int32_t Write(int32_t handle);
  void Reset();
  // The slot's generation; 0 when out of range or closed.
  uint64_t Generation(int32_t handle) const;

  // Binds the six calls into an interpreter: each address gets a wrapper that serves the call
  // here when `selected` (and the entry address is 0 or its own), else passes it to the handler it
  // replaced. Once only; nothing stays bound when a lookup or a bind fails.
  bool Install(const Lookup& lookup, const Bind& bind, bool selected);
  // Serves call number 0..5 with the arguments in a0..a2; the result goes to v0, sign-extended.
  void Call(uint32_t number, Cpu& cpu);

  // "selected=..,opens=..,..." in decimal.
  std::string Census() const;
  const Counters& counters() const { return counters_; }
  uint64_t next_generation() const { return next_generation_; }

  State Snapshot() const;
  bool Validate(const State& state, std::string* reason) const;
  bool Restore(const State& state, std::string* reason);
  bool Encode(std::vector<uint8_t>* bytes, std::string* reason) const;
  bool Decode(const std::vector<uint8_t>& bytes, State* state, std::string* reason) const;

  // The byte form of a state, without any check (tests build damaged payloads from it).
  static std::vector<uint8_t> Bytes(const State& state);

 private:
  Slot* MutableSlot(int32_t handle);

  orvo::ipu::GuestMemory& memory_;
  const orvo::app::IsoFs& volume_;
  std::array<Slot, kHandles> slots_{};
  uint64_t next_generation_ = 1;
  bool installed_ = false;
  bool selected_ = false;  // calls bound into a retail-code interpreter are served here
  Counters counters_;
};

}  // namespace title
