#pragma once
// title::SaveBindings: a second front of title::SaveStorage for a host that runs the retail
// executable natively: ten entry addresses of the executable bound to the storage, the calls'
// arguments and results in the console's general registers, guest memory reached through three
// hooks. This program never installs it; its snapshot (the storage's snapshot and the four guest
// outputs of the request in flight) and the snapshot's validation are what the memory-card
// savestate section carries.
//
// A broken contract of the host (an unknown entry, a stale continuation, an output that can no
// longer be written) ends the call with false and one of the fixed messages; no exception leaves.
// Game thread only; no lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/ee/emotion_engine_state.h"
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"

namespace title {

class SaveBindings {
 public:
  struct Snapshot {
    uint32_t version = 1;
    SaveStorage::Snapshot storage;
    uint32_t value_output = 0;
    uint32_t entry_output = 0;
    uint32_t data_output = 0;
    uint32_t data_capacity = 0;
    bool operator==(const Snapshot&) const = default;
  };

  struct Hooks {
    std::function<bool(uint32_t address, void* destination, uint32_t count)> read;
    std::function<bool(uint32_t address, const void* source, uint32_t count)> write;
    std::function<uint64_t()> now;
  };

  // Serves a bound call: (register state, continuation address) -> false with `error` on a broken
  // contract.
  using Handler = std::function<bool(orvo::ee::EmotionEngineState& state, uint32_t continuation,
                                     std::string* error)>;
  using Installer = std::function<bool(uint32_t entry, Handler handler)>;

  // The ten entry addresses.
  static constexpr uint32_t kInitialise = 0x2A8668;
  static constexpr uint32_t kUpdate = 0x2A6B68;
  static constexpr uint32_t kGetResult = 0x2A8638;
  static constexpr uint32_t kFormat = 0x2A69F0;
  static constexpr uint32_t kCreateSave = 0x2A8728;
  static constexpr uint32_t kMeasureSave = 0x2A88C0;
  static constexpr uint32_t kFindFile = 0x2A8A60;
  static constexpr uint32_t kWrite = 0x2A8C28;
  static constexpr uint32_t kRead = 0x2A8DF0;
  static constexpr uint32_t kStart = 0x2C5080;

  SaveBindings(SaveStorage& storage, Hooks hooks) : storage_(storage), hooks_(std::move(hooks)) {}

  // Binds the ten entries in order; false at the first the installer refuses, or without the
  // installer or a hook.
  bool Install(const Installer& installer);
  // Serves one call of a bound entry; false with `error` for an unknown entry or an output that
  // cannot be written.
  bool Invoke(uint32_t address, orvo::ee::EmotionEngineState& state, std::string* error);
  // Delivers the storage's completion to the outputs; false with `error` when one cannot be
  // written.
  bool Publish(std::string* error);
  std::optional<Snapshot> Capture() const;
  static bool ValidateSnapshot(const Snapshot& snapshot, std::string* error);
  bool Restore(const Snapshot& snapshot, uint64_t now);
  void Reset();

  // A guest range: main memory (32 MiB, by the address's low 29 bits) or the 16 KiB scratchpad
  // (bits 28 to 30 set); never address 0.
  static bool RamRange(uint32_t address, uint64_t count);
  // A NUL-ended guest text of at most `max` characters, read byte by byte through the read hook.
  bool String(uint32_t address, size_t max, std::string* text) const;
  // Writes guest bytes (nothing for 0 bytes); false with the contract message when it cannot.
  bool Write(uint32_t address, const void* source, uint32_t count, std::string* error) const;

  uint64_t calls() const { return calls_; }
  uint64_t accepted() const { return accepted_; }
  uint64_t delivered() const { return delivered_; }
  uint64_t refused() const { return refused_; }
  uint64_t starts() const { return starts_; }
  uint64_t failed_starts() const { return failed_starts_; }

 private:
  void ClearOutputs();
  bool Submit(uint32_t operation, const orvo::ee::EmotionEngineState& state, uint32_t* answer);

  SaveStorage& storage_;
  Hooks hooks_;
  uint32_t value_output_ = 0;
  uint32_t entry_output_ = 0;
  uint32_t data_output_ = 0;
  uint32_t data_capacity_ = 0;
  uint64_t calls_ = 0, accepted_ = 0, delivered_ = 0, refused_ = 0, starts_ = 0, failed_starts_ = 0;
};

// The byte blob of a SaveBindings::Snapshot ("SVST", version 1, the storage's fields, the four
// outputs; at most 2,098,176 bytes). Both directions validate the snapshot; the output is replaced
// only on success. Blobs are outside input: every length is bounded before it is read.
class SaveStateCodec {
 public:
  static constexpr uint32_t kMagic = 0x54535653;  // "SVST"
  static constexpr uint64_t kMaxBlob = 2098176;

  static bool Encode(const SaveBindings::Snapshot& snapshot, std::vector<uint8_t>* bytes,
                     std::string* error);
  static bool Decode(const std::vector<uint8_t>& bytes, SaveBindings::Snapshot* snapshot,
                     std::string* error);
  static bool Validate(const std::vector<uint8_t>& bytes, std::string* error);
};

}  // namespace title
