#pragma once
// title::Input: the console's pad protocol as the game sees it through its pad imports. Two ports
// of four slots (eight pads, index = slot + port x 4), each opened and closed by the game and
// connected or not by the samples it is given once per frame boundary; digital or analog mode,
// two motors placed by an actuator alignment, an optional pressure mode, and requests that stay
// busy until the next sampling. From a pad's last sample and mode it builds the console's 32-byte
// pad report.
//
// The whole state but the motor callback is one plain Snapshot, which a savestate carries
// (InputStateCodec). A snapshot from outside is checked with ValidateSnapshot before it is taken.
//
// Pad button bits (bit set = pressed), the layout of every sample, pad log and binding:
//   0 select  1 L3  2 R3  3 start  4 up  5 right  6 down  7 left
//   8 L2  9 R2  10 L1  11 R1  12 triangle  13 circle  14 cross  15 square
// The report carries the word inverted, low byte in report byte 2. The swapped order exchanges the
// two bytes (SwapButtons); the game's own button word and --press use it.
//
// No lock: the owner calls it from one thread (the game thread). The motor callback runs inside
// the operation that calls it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace title {

class Input {
 public:
  static constexpr unsigned kPorts = 2;
  static constexpr unsigned kSlots = 4;
  static constexpr unsigned kPads = kPorts * kSlots;
  static constexpr size_t kReportBytes = 32;
  static constexpr uint32_t kSnapshotVersion = 2;

  // Pad states.
  static constexpr uint32_t kDisconnected = 0;
  static constexpr uint32_t kFinding = 1;  // accepted in a snapshot, never produced here
  static constexpr uint32_t kExecuting = 5;
  static constexpr uint32_t kStable = 6;
  // Request states.
  static constexpr uint32_t kComplete = 0;
  static constexpr uint32_t kFailed = 1;
  static constexpr uint32_t kBusy = 2;
  // Pending commands.
  static constexpr uint8_t kNoCommand = 0;
  static constexpr uint8_t kSetMainMode = 1;
  static constexpr uint8_t kSetAlignment = 2;
  static constexpr uint8_t kEnterPressure = 3;

  // Report modes (byte 1).
  static constexpr uint8_t kDigitalMode = 0x41;
  static constexpr uint8_t kAnalogMode = 0x73;
  static constexpr uint8_t kPressureMode = 0x79;

  // What the model is given per pad and boundary.
  struct Sample {
    bool connected = false;
    uint8_t spare = 0;
    uint16_t buttons = 0;  // pad button bits
    uint8_t lx = 0x80, ly = 0x80, rx = 0x80, ry = 0x80;  // 0x80 = centre
    bool has_pressure = false;
    // Report order: right, left, up, down, triangle, circle, cross, square, L1, R1, L2, R2.
    std::array<uint8_t, 12> pressure{};
    uint8_t spare2 = 0;
    bool operator==(const Sample&) const = default;
  };
  static_assert(sizeof(Sample) == 22, "a sample is 22 bytes");

  // The small motor in the low byte (0 off, 1 on), the large motor's strength in the high byte.
  using Motors = uint16_t;
  using Alignment = std::array<uint8_t, 6>;
  static constexpr Alignment kDefaultAlignment = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};

  // One pad; the defaults are the values at construction and after Close.
  struct PadState {
    bool open = false;
    uint32_t state = kDisconnected;
    bool analog = true;            // current main mode
    bool pressure = false;         // pressure mode entered
    bool locked = false;           // mode lock asked for with the last mode change
    uint64_t request_boundary = 0;  // the model's boundary when the pending command was accepted
    uint32_t request = kBusy;
    uint8_t command = kNoCommand;  // a value above 3 only in a snapshot that validation refuses
    bool pending_analog = true;
    bool pending_lock = false;
    Alignment alignment = kDefaultAlignment;
    Alignment pending_alignment = kDefaultAlignment;
    Sample sample;
    Motors motors = 0;  // the values last accepted
    bool operator==(const PadState&) const = default;
  };

  struct Snapshot {
    uint32_t version = kSnapshotVersion;
    uint64_t boundary = 0;  // the last boundary sampled
    uint64_t counter = 1;   // one more per accepted sampling
    bool sampled = false;   // a boundary was sampled
    bool paused = false;
    std::array<PadState, kPads> pads{};
    bool operator==(const Snapshot&) const = default;
  };

  // When a pad first opened, became stable and entered pressure mode; kept outside the snapshot.
  struct Milestones {
    bool opened = false;
    uint64_t opened_at = 0;
    bool stable = false;
    uint64_t stable_at = 0;
    bool pressure = false;
    uint64_t pressure_at = 0;
    bool operator==(const Milestones&) const = default;
  };

  // A pad as its reader sees it.
  struct View {
    uint32_t state = kDisconnected;  // 0 when not valid or not open
    Sample sample;                   // neutral when not valid or not open
    uint64_t boundary = 0;
    uint64_t counter = 0;
    std::array<uint8_t, kReportBytes> report{};  // zeros unless valid
    bool report_valid = false;
  };

  // Asked to drive a pad's motors; false refuses (the stored motors stay).
  using MotorCallback = std::function<bool(unsigned port, unsigned slot, Motors motors)>;

  explicit Input(MotorCallback callback);

  static bool Valid(unsigned port, unsigned slot) { return port < kPorts && slot < kSlots; }
  static unsigned Index(unsigned port, unsigned slot) { return slot + port * kSlots; }
  // The word in the swapped order (bytes exchanged); its own inverse.
  static uint16_t SwapButtons(uint16_t buttons) { return uint16_t(buttons << 8 | buttons >> 8); }

  // The pad's record; null when not valid.
  const PadState* Pad(unsigned port, unsigned slot) const;
  bool IsOpen(unsigned port, unsigned slot) const;

  // Opens (or opens again) a pad: motors stopped, the open values, its opened milestone set.
  // slot + 2 x port + 1, or 0 when not valid.
  uint32_t Open(unsigned port, unsigned slot);
  // 1 when the pad was open (motors stopped, the closed values), else 0.
  uint32_t Close(unsigned port, unsigned slot);
  // One boundary's samples, index = slot + port x 4. 0 (nothing changes) for a boundary not after
  // the last one sampled, or when the counter is exhausted; else 1.
  uint32_t SampleBoundary(uint64_t boundary, const std::array<Sample, kPads>& samples);

  uint32_t GetState(unsigned port, unsigned slot) const;  // 0 unless valid and open
  uint32_t GetRequest(unsigned port, unsigned slot) const;  // 1 (failed) unless valid and open
  // 32 and the report in `out` when the pad has one; else 0 and `out` untouched.
  uint32_t Read(unsigned port, unsigned slot, uint8_t* out) const;
  View Current(unsigned port, unsigned slot) const;
  // The report of a connected pad from a sample and the two mode flags.
  static std::array<uint8_t, kReportBytes> MakeReport(const Sample& sample, bool analog,
                                                      bool pressure);

  uint32_t InfoMode(unsigned port, unsigned slot, uint32_t term, int32_t offset) const;
  uint32_t InfoActuator(unsigned port, unsigned slot, int32_t actuator, uint32_t term) const;
  // Commands, busy until the next sampling: 1 accepted, 0 refused.
  uint32_t SetMode(unsigned port, unsigned slot, uint32_t offset, uint32_t lock);
  uint32_t SetAlignment(unsigned port, unsigned slot, const Alignment& alignment);
  uint32_t EnterPressure(unsigned port, unsigned slot);
  // Drives the motors at once through the current alignment: 1 accepted, 0 refused.
  uint32_t SetMotors(unsigned port, unsigned slot, const Alignment& data);
  // Sends 0 to a pad whose stored motors are not 0; with `clear` the stored motors become 0.
  void Stop(unsigned index, bool clear);
  void Pause();
  void Resume();
  void Reset();

  Milestones MilestonesOf(unsigned port, unsigned slot) const;
  // The first fault of the snapshot in `error` (when given); on success `error` is emptied.
  static bool ValidateSnapshot(const Snapshot& snapshot, std::string* error);
  // A valid snapshot replaces the model's (motors stopped first; the next sampling sends them
  // again); an invalid one changes nothing. Milestones stay.
  bool RestoreSaved(const Snapshot& snapshot);
  // RestoreSaved, then the clock and every request boundary set to `boundary`, nothing sampled.
  bool Restore(const Snapshot& snapshot, uint64_t boundary);

  const Snapshot& snapshot() const { return snapshot_; }
  bool resend() const { return resend_; }

 private:
  PadState* MutablePad(unsigned port, unsigned slot);
  // Whether a pad may answer queries and take commands: open, in state 5 or 6, connected.
  static bool Live(const PadState* pad);
  uint32_t Accept(PadState* pad, uint8_t command);
  void StopAll();
  void SampleOne(unsigned index, const Sample& sample, uint64_t boundary);

  Snapshot snapshot_;
  std::array<Milestones, kPads> milestones_{};
  MotorCallback callback_;
  bool resend_ = false;
};

}  // namespace title
