#pragma once
// qr::Pads: the host service behind the game's thirteen pad imports. It owns the pad protocol
// model (title::Input), asks its samplers for every open pad once per frame boundary (the clock's
// hook "pads"), answers the imports, and keeps its state in the savestate section "QRPD".
//
// Where samples come from is not its business: the primary sampler is the idle pad (connected as
// the settings' pad_connected says, nothing pressed) until the SDL input installs itself; an
// override sampler, when set, is asked instead (pad logs, pad scripts, the autopilot); a sample
// observer sees every sample taken (the pad-log recorder). The press word forces buttons on
// pad 0 after the observer has seen its sample, so recordings never contain them.
//
// Guest addresses and port and slot numbers from the game are checked before any read or write;
// a refusal writes nothing and is counted. A QRPD payload is outside input: its blob is bounded
// before it is read, and a refused restore leaves the table, the press word and the model as
// they were.
//
// Game thread only: the imports, the hook, the samplers and the savestate steps. No lock.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/input/input.h"
#include "engine/savestate/savestate.h"

namespace qr {

class Clock;
struct Settings;

class Pads {
 public:
  static constexpr uint32_t kPayloadVersion = 1;
  static constexpr size_t kPayloadHeader = 40;  // version, eight buffers, press word
  static constexpr size_t kMaxBlob = 65536;
  static constexpr uint32_t kBufferBytes = 256;  // zeroed at open

  // One pad's state as a sampler gives it.
  struct Sample {
    uint8_t connected = 0;
    uint8_t spare = 0;
    uint16_t buttons = 0;  // pad button bits (title::Input), bit set = pressed
    uint8_t lx = 0x80, ly = 0x80, rx = 0x80, ry = 0x80;
    bool operator==(const Sample&) const = default;
  };
  static_assert(sizeof(Sample) == 8, "a sample is 8 bytes");

  using Sampler = std::function<Sample(unsigned port, unsigned slot)>;
  using Observer = std::function<void(unsigned port, unsigned slot, Sample sample)>;
  using MotorSink = std::function<bool(unsigned port, unsigned slot, uint8_t small, uint8_t large)>;

  // The model, the idle sampler, the hook "pads" on `clock` and the section "QRPD".
  Pads(Clock& clock, const Settings& settings);
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Start-up's step before the SDL input is installed; there is nothing to do.
  bool Initialise() { return true; }

  // An empty sampler changes nothing; any other replaces the primary one.
  void SetSampler(Sampler sampler);
  // Asked instead of the primary sampler while set; empty clears it.
  void SetOverrideSampler(Sampler sampler) { override_ = std::move(sampler); }
  // Sees every sample taken, before the press word is added; empty clears it.
  void SetSampleObserver(Observer observer) { observer_ = std::move(observer); }
  // Drives motors; without one every motor change is accepted and drives nothing.
  void SetMotorSink(MotorSink sink) { motor_sink_ = std::move(sink); }
  // Buttons forced on pad 0, in the swapped order (title::Input::SwapButtons); 0 for none.
  void SetPressWord(uint32_t word) { press_ = word; }
  uint32_t press_word() const { return press_; }

  // The buffer pad (port, slot) was opened with, 0 when closed or not valid.
  uint32_t BufferOf(unsigned port, unsigned slot) const;

  // The members behind the imports (see pads_imports.h); out-of-range requests answer the
  // import's refusal and are counted.
  uint32_t Open(uint32_t port, uint32_t slot, uint32_t buffer);
  uint32_t Close(uint32_t port, uint32_t slot);
  uint32_t Read(uint32_t port, uint32_t slot, uint32_t address);
  uint32_t GetState(uint32_t port, uint32_t slot);
  uint32_t GetRequestState(uint32_t port, uint32_t slot);
  uint32_t InfoMode(uint32_t port, uint32_t slot, uint32_t term, uint32_t offset);
  uint32_t SetMainMode(uint32_t port, uint32_t slot, uint32_t offset, uint32_t lock);
  uint32_t InfoActuator(uint32_t port, uint32_t slot, uint32_t actuator, uint32_t term);
  uint32_t SetActuatorAlign(uint32_t port, uint32_t slot, uint32_t address);
  uint32_t SetActuatorDirect(uint32_t port, uint32_t slot, uint32_t address);
  uint32_t InfoPressureMode(uint32_t port, uint32_t slot);
  uint32_t EnterPressureMode(uint32_t port, uint32_t slot);

  // The hook's body: every open pad sampled, the press word added, the model given the boundary.
  void SampleBoundary(uint64_t boundary);

  // Section "QRPD": u32 version 1, eight u32 buffers, u32 press word, u32 n, the n-byte INPT blob.
  void Serialize(std::vector<uint8_t>& payload) const;
  // Errors begin "qr::Pads: "; nothing changes unless everything was read and accepted.
  [[nodiscard]] bool Restore(const orvo::savestate::Blob& blob, std::string* error);
  // Restore's checks without applying anything.
  [[nodiscard]] bool Check(const orvo::savestate::Blob& blob, std::string* error) const;

  const title::Input& model() const { return *model_; }
  // Requests refused for a bad port, slot or guest range.
  uint64_t refusals() const { return refusals_; }

 private:
  struct Decoded {
    std::array<uint32_t, title::Input::kPads> buffers{};
    uint32_t press = 0;
    title::Input::Snapshot snapshot;
  };
  bool DecodePayload(const orvo::savestate::Blob& blob, Decoded* out, std::string* error) const;
  bool Refuse();
  // The six bytes at a guest address, or false (counted) when they lie outside guest memory.
  bool GuestAlignment(uint32_t address, title::Input::Alignment* out);

  std::unique_ptr<title::Input> model_;
  Sampler primary_;
  Sampler override_;
  Observer observer_;
  MotorSink motor_sink_;
  std::array<uint32_t, title::Input::kPads> buffers_{};
  uint32_t press_ = 0;
  Clock& clock_;
  int32_t hook_ = 0;
  uint64_t refusals_ = 0;
};

}  // namespace qr
