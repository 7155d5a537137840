/*
 * Moves each pad's state forward only when a boundary is sampled: a command goes through `Accept`,
 * which marks the pad busy, and `SampleBoundary` later hands the pad's new sample to `SampleOne`,
 * which applies what is pending. Motor commands skip that queue and reach the callback at once.
 * Reports are not stored; `Current` builds one on demand from the last sample and the modes in
 * force. Code that replaces a pad's state stops its motors first, because the stored motor value
 * is the sole record that they run.
 */
#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/input/input.h"

#include <cstring>

namespace title {
namespace {

// The report byte of each button's pressure (8..19), or 0 for a button without one; by bit.
constexpr uint8_t kPressureByte[16] = {0, 0, 0, 0, 10, 8, 11, 9, 18, 19, 16, 17, 12, 13, 14, 15};

bool AlignmentByteOk(uint8_t b) { return b == 0 || b == 1 || b == 0xFF; }

// Duplicates pass: two entries may name the same motor, and `SetMotors` then lets the later one
// win.
bool AlignmentOk(const Input::Alignment& alignment) {
  for (uint8_t b : alignment) {
    if (!AlignmentByteOk(b)) return false;
  }
  return true;
}

using orvo::Fail;

}  // namespace

Input::Input(MotorCallback callback) : callback_(std::move(callback)) {}

const Input::PadState* Input::Pad(unsigned port, unsigned slot) const {
  return Valid(port, slot) ? &snapshot_.pads[Index(port, slot)] : nullptr;
}

Input::PadState* Input::MutablePad(unsigned port, unsigned slot) {
  return Valid(port, slot) ? &snapshot_.pads[Index(port, slot)] : nullptr;
}

bool Input::IsOpen(unsigned port, unsigned slot) const {
  const PadState* pad = Pad(port, slot);
  return pad != nullptr && pad->open;
}

// Takes null, so callers can pass the result of `Pad` unchecked. A pad just opened is not live
// until its first connected sample.
bool Input::Live(const PadState* pad) {
  return pad != nullptr && pad->open && (pad->state == kExecuting || pad->state == kStable) &&
         pad->sample.connected;
}

void Input::Stop(unsigned index, bool clear) {
  if (index >= kPads) return;
  PadState& pad = snapshot_.pads[index];
  // Undoes `Index` for four slots a port: index 6 is port 1, slot 2. The callback's answer is
  // ignored, so with `clear` the stored value goes to 0 even when it refuses.
  if (pad.motors != 0 && callback_) callback_(index >> 2, index & 3, 0);
  if (clear) pad.motors = 0;
}

void Input::StopAll() {
  for (unsigned i = 0; i < kPads; ++i) Stop(i, true);
}

uint32_t Input::Open(unsigned port, unsigned slot) {
  if (!Valid(port, slot)) return 0;
  const unsigned index = Index(port, slot);
  // Must come before the state is replaced: the fresh `PadState` has motors 0, and `Stop` would
  // then send nothing.
  Stop(index, true);
  PadState& pad = snapshot_.pads[index];
  pad = PadState{};
  pad.open = true;
  Milestones& m = milestones_[index];
  m.opened = true;
  // The last boundary sampled, as opening happens between samplings. Opening again restarts all
  // three milestones.
  m.opened_at = snapshot_.boundary;
  m.stable = false;
  m.stable_at = 0;
  m.pressure = false;
  m.pressure_at = 0;
  return slot + 2 * port + 1;
}

uint32_t Input::Close(unsigned port, unsigned slot) {
  if (!IsOpen(port, slot)) return 0;
  const unsigned index = Index(port, slot);
  Stop(index, true);
  snapshot_.pads[index] = PadState{};
  return 1;
}

void Input::SampleOne(unsigned index, const Sample& sample, uint64_t boundary) {
  PadState& pad = snapshot_.pads[index];
  Milestones& m = milestones_[index];
  pad.sample = sample;
  if (!sample.connected) {
    // A pending command is dropped; the modes and alignments wait for a reconnection.
    Stop(index, true);
    pad.state = kDisconnected;
    pad.command = kNoCommand;
    pad.request = kFailed;
    return;
  }
  // The first connected sample makes a pad stable within the same boundary, with no intermediate
  // state.
  if (pad.state != kExecuting && pad.state != kStable) {
    pad.state = kStable;
    pad.request = kComplete;
    if (!m.stable) {
      m.stable = true;
      m.stable_at = boundary;
    }
  }
  // Strictly later: a command accepted after boundary 10 was sampled completes at 11. After
  // `Restore` to 10, sampling 10 itself is allowed but leaves the command busy until 11.
  if (pad.command != kNoCommand && pad.request_boundary < boundary) {
    if (pad.command == kSetAlignment) pad.alignment = pad.pending_alignment;
    if (pad.command == kSetMainMode) {
      pad.analog = pad.pending_analog;
      pad.locked = pad.pending_lock;
    }
    if (pad.command == kEnterPressure) {
      // Changing the main mode does not clear this; a digital pad that goes back to analog reports
      // pressures again.
      pad.pressure = true;
      if (!m.pressure) {
        m.pressure = true;
        m.pressure_at = boundary;
      }
    }
    pad.command = kNoCommand;
    pad.request = kComplete;
    pad.state = kStable;
  }
  // After a restore the callback gets the stored value even when it is 0. Disconnected pads have
  // already returned above.
  if (resend_ && !snapshot_.paused && callback_) callback_(index >> 2, index & 3, pad.motors);
}

uint32_t Input::SampleBoundary(uint64_t boundary, const std::array<Sample, kPads>& samples) {
  // Without the `sampled` test a first boundary of 0 would be refused, as the clock also starts at
  // 0.
  if (snapshot_.sampled && boundary <= snapshot_.boundary) return 0;
  // One more step would wrap the counter to 0, which `ValidateSnapshot` refuses.
  if (snapshot_.counter == UINT64_MAX) return 0;
  snapshot_.sampled = true;
  snapshot_.boundary = boundary;
  snapshot_.counter += 1;
  for (unsigned i = 0; i < kPads; ++i) {
    if (snapshot_.pads[i].open) SampleOne(i, samples[i], boundary);
  }
  resend_ = false;
  return 1;
}

uint32_t Input::GetState(unsigned port, unsigned slot) const {
  return IsOpen(port, slot) ? Pad(port, slot)->state : 0;
}

uint32_t Input::GetRequest(unsigned port, unsigned slot) const {
  return IsOpen(port, slot) ? Pad(port, slot)->request : kFailed;
}

std::array<uint8_t, Input::kReportBytes> Input::MakeReport(const Sample& sample, bool analog,
                                                           bool pressure) {
  std::array<uint8_t, kReportBytes> r{};
  r[1] = !analog ? kDigitalMode : pressure ? kPressureMode : kAnalogMode;
  // Pressed buttons read as 0 bits: cross alone (bit 14) gives 0xBFFF, so byte 2 is 0xFF and byte
  // 3 is 0xBF.
  const uint16_t inverted = uint16_t(~sample.buttons);
  r[2] = uint8_t(inverted);
  r[3] = uint8_t(inverted >> 8);
  r[4] = analog ? sample.rx : 0x80;
  r[5] = analog ? sample.ry : 0x80;
  r[6] = analog ? sample.lx : 0x80;
  r[7] = analog ? sample.ly : 0x80;
  if (analog && pressure) {
    if (sample.has_pressure) {
      std::memcpy(&r[8], sample.pressure.data(), sample.pressure.size());
    } else {
      // With no measured pressures a held button counts as fully pressed: up (bit 4) sets byte 10
      // to 0xFF.
      for (unsigned bit = 0; bit < 16; ++bit) {
        if (kPressureByte[bit] != 0 && (sample.buttons >> bit & 1)) r[kPressureByte[bit]] = 0xFF;
      }
    }
  }
  return r;
}

Input::View Input::Current(unsigned port, unsigned slot) const {
  View view;
  view.boundary = snapshot_.boundary;
  view.counter = snapshot_.counter;
  const PadState* pad = Pad(port, slot);
  if (pad == nullptr || !pad->open) return view;
  view.state = pad->state;
  view.sample = pad->sample;
  if (Live(pad)) {
    view.report = MakeReport(pad->sample, pad->analog, pad->pressure);
    view.report_valid = true;
  }
  return view;
}

uint32_t Input::Read(unsigned port, unsigned slot, uint8_t* out) const {
  const View view = Current(port, slot);
  if (!view.report_valid) return 0;
  std::memcpy(out, view.report.data(), kReportBytes);
  return uint32_t(kReportBytes);
}

uint32_t Input::InfoMode(unsigned port, unsigned slot, uint32_t term, int32_t offset) const {
  const PadState* pad = Pad(port, slot);
  if (!Live(pad)) return 0;
  switch (term) {
    case 1:
    case 2:
      return pad->analog ? 7 : 4;
    case 3:
      return pad->analog ? 1 : 0;
    case 4:
      // The list of modes: -1 asks for its length, 0 and 1 for its entries, the same 4 (digital)
      // and 7 (analog) that terms 1 and 2 return for the current mode.
      return offset == -1 ? 2 : offset == 0 ? 4 : offset == 1 ? 7 : 0;
    default:
      return 0;
  }
}

uint32_t Input::InfoActuator(unsigned port, unsigned slot, int32_t actuator, uint32_t term) const {
  if (!Live(Pad(port, slot))) return 0;
  if (actuator == -1) return 2;
  if ((actuator != 0 && actuator != 1) || term < 1 || term > 4) return 0;
  static constexpr uint32_t kTable[2][4] = {{0, 1, 1, 255}, {1, 1, 1, 255}};
  return kTable[actuator][term - 1];
}

// One command at a time: a second is refused until sampling clears the first. Callers store their
// pending values only after this succeeds, so a refused call cannot alter the command already
// waiting. The executing state still counts as live, so reports go on meanwhile.
uint32_t Input::Accept(PadState* pad, uint8_t command) {
  if (!Live(pad) || pad->command != kNoCommand) return 0;
  pad->command = command;
  pad->request_boundary = snapshot_.boundary;
  pad->request = kBusy;
  pad->state = kExecuting;
  return 1;
}

uint32_t Input::SetMode(unsigned port, unsigned slot, uint32_t offset, uint32_t lock) {
  if (offset > 1 || (lock != 2 && lock != 3)) return 0;
  PadState* pad = MutablePad(port, slot);
  if (!Accept(pad, kSetMainMode)) return 0;
  pad->pending_analog = offset == 1;
  pad->pending_lock = lock == 3;
  return 1;
}

uint32_t Input::SetAlignment(unsigned port, unsigned slot, const Alignment& alignment) {
  if (!AlignmentOk(alignment)) return 0;
  PadState* pad = MutablePad(port, slot);
  if (!Accept(pad, kSetAlignment)) return 0;
  pad->pending_alignment = alignment;
  return 1;
}

uint32_t Input::EnterPressure(unsigned port, unsigned slot) {
  return Accept(MutablePad(port, slot), kEnterPressure);
}

uint32_t Input::SetMotors(unsigned port, unsigned slot, const Alignment& data) {
  PadState* pad = MutablePad(port, slot);
  if (!Live(pad) || !callback_) return 0;
  uint8_t small = 0, large = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    // Entry i of `data` drives the motor that entry i of the alignment names; 0xFF entries are
    // ignored and an unnamed motor gets 0. With the default alignment, data starting 5, 200 gives
    // small 1 and large 200, packed as 0xC801.
    if (pad->alignment[i] == 0) small = data[i] != 0 ? 1 : 0;
    if (pad->alignment[i] == 1) large = data[i];
  }
  const Motors motors = Motors(small | large << 8);
  if (!callback_(port, slot, snapshot_.paused ? 0 : motors)) return 0;
  pad->motors = motors;
  return 1;
}

void Input::Pause() {
  snapshot_.paused = true;
  // Clears the stored values too, so `Resume` does not restart the motors.
  StopAll();
}

void Input::Resume() { snapshot_.paused = false; }

void Input::Reset() {
  StopAll();
  snapshot_ = Snapshot{};
  milestones_ = {};
  resend_ = false;
}

Input::Milestones Input::MilestonesOf(unsigned port, unsigned slot) const {
  return Valid(port, slot) ? milestones_[Index(port, slot)] : Milestones{};
}

bool Input::ValidateSnapshot(const Snapshot& s, std::string* error) {
  if (s.version != kSnapshotVersion || s.counter == 0 || s.counter == UINT64_MAX) {
    return Fail(error, "Input: invalid snapshot version or clock");
  }
  for (const PadState& pad : s.pads) {
    // The values run from 0 without gaps and are unsigned, so an upper bound is enough; the pad
    // states below have gaps and are compared one by one.
    if (pad.command > kEnterPressure || pad.request > kBusy) {
      return Fail(error, "Input: invalid pending command or request state");
    }
    if (pad.state != kDisconnected && pad.state != kFinding && pad.state != kExecuting &&
        pad.state != kStable) {
      return Fail(error, "Input: invalid connection state");
    }
    const bool pending = pad.command != kNoCommand;
    const bool present = pad.state != kDisconnected;
    // A pending command and the executing state must come together. A request boundary beyond the
    // clock would keep its command busy past the next sampling.
    const bool inconsistent =
        (pad.state == kDisconnected && pending) ||
        (present && (!pad.open || !pad.sample.connected)) ||
        (pending && (pad.state != kExecuting || pad.request != kBusy)) ||
        (!pending && pad.state == kExecuting) ||
        (pad.state == kStable && pad.request != kComplete) || (pad.motors & 0xFF) > 1 ||
        (pending && pad.request_boundary > s.boundary);
    if (inconsistent) return Fail(error, "Input: inconsistent device state or pending command");
    if (!AlignmentOk(pad.alignment)) return Fail(error, "Input: invalid motor alignment");
    if (!AlignmentOk(pad.pending_alignment)) {
      return Fail(error, "Input: invalid pending motor alignment");
    }
  }
  if (error) error->clear();
  return true;
}

bool Input::RestoreSaved(const Snapshot& snapshot) {
  if (!ValidateSnapshot(snapshot, nullptr)) return false;
  // Uses the old snapshot to find which motors run, so it has to precede the assignment.
  StopAll();
  snapshot_ = snapshot;
  resend_ = true;
  return true;
}

bool Input::Restore(const Snapshot& snapshot, uint64_t boundary) {
  if (!RestoreSaved(snapshot)) return false;
  snapshot_.boundary = boundary;
  // Saved request boundaries belong to the old clock; one later than the new `boundary` would hold
  // its command back.
  for (PadState& pad : snapshot_.pads) pad.request_boundary = boundary;
  // Lets the next sampling use `boundary` itself.
  snapshot_.sampled = false;
  return true;
}

}  // namespace title
