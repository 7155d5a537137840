/*
 * Pads stands between the guest's pad calls and the title::Input model: a call has its port and
 * slot checked, its data copied to or from guest memory, and the rest left to the model. At a
 * clock boundary SampleBoundary takes a sample for each open pad from the override sampler or else
 * the primary one, shows it to the observer, adds the forced buttons and passes the whole set on.
 * Savestates carry the buffer addresses, the forced buttons and the model's encoded snapshot.
 */
#include "hle/pads/pads.h"

#include <cstring>

#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/input/input_state_codec.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"

namespace qr {
namespace {

using title::Input;

// The service the registered section reaches: the one made last and still alive.
Pads* g_live = nullptr;

// The callbacks go through g_live and capture no `this`, so one called after a Pads is gone finds
// null instead of a dead object. Saving then adds nothing, while checking and restoring fail.
void RegisterSection() {
  savestate::Register(
      savestate::MakeTag("QRPD"), "qr::Pads", false,
      [](std::vector<uint8_t>& payload) {
        if (g_live != nullptr) g_live->Serialize(payload);
      },
      [](const savestate::Blob& blob, std::string& error) {
        if (g_live == nullptr) {
          error = "qr::Pads: no pads service";
          return false;
        }
        return g_live->Restore(blob, &error);
      },
      [](const savestate::Blob& blob, std::string& error) {
        if (g_live == nullptr) {
          error = "qr::Pads: no pads service";
          return false;
        }
        return g_live->Check(blob, &error);
      });
}

using orvo::Fail;
constexpr const char* kWho = "qr::Pads";  // the first word of its failure lines

bool PadInRange(uint32_t port, uint32_t slot) { return port < Input::kPorts && slot < Input::kSlots; }

// Host pointer to a guest range that lies wholly inside guest memory, else null.
uint8_t* Guest(uint32_t address, uint64_t length) {
  // Added in 64 bits so that the end cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010, which fails
  // the test, where 32 bits would give 0x10.
  if (GuestMemory() == nullptr || uint64_t(address) + length > GuestMemorySize()) return nullptr;
  return GuestMemory() + address;
}

}  // namespace

Pads::Pads(Clock& clock, const Settings& settings) : clock_(clock) {
  model_ = std::make_unique<Input>([this](unsigned port, unsigned slot, Input::Motors motors) {
    // The sink is looked up at the time of the call, so it may be set after construction; without
    // one the motors are reported as accepted.
    if (!motor_sink_) return true;
    // Both motor values travel in one word, low byte first: 0xFF01 reaches the sink as 0x01, then
    // 0xFF.
    return motor_sink_(port, slot, uint8_t(motors & 0xFF), uint8_t(motors >> 8));
  });
  const uint8_t connected = settings.pad_connected ? 1 : 0;
  // The connected flag is captured by value, so later changes to the settings do not reach this
  // idle sampler.
  primary_ = [connected](unsigned, unsigned) {
    Sample idle;
    idle.connected = connected;
    return idle;
  };
  hook_ = clock_.AddBoundaryHook("pads", [this](uint64_t boundary) { SampleBoundary(boundary); });
  g_live = this;
  RegisterSection();
}

Pads::~Pads() {
  // The hook captures `this` and must be gone before the members are.
  clock_.RemoveBoundaryHook(hook_);
  // If a newer service has taken over g_live, destroying this one leaves it in place.
  if (g_live == this) g_live = nullptr;
}

void Pads::SetSampler(Sampler sampler) {
  // An empty sampler is ignored because SampleBoundary calls primary_ without testing it.
  if (sampler) primary_ = std::move(sampler);
}

uint32_t Pads::BufferOf(unsigned port, unsigned slot) const {
  return PadInRange(port, slot) ? buffers_[Input::Index(port, slot)] : 0;
}

// Counts the refused call; its false becomes 0, the answer most guest calls give on failure.
bool Pads::Refuse() {
  refusals_ += 1;
  return false;
}

uint32_t Pads::Open(uint32_t port, uint32_t slot, uint32_t buffer) {
  if (!PadInRange(port, slot) || buffer == 0) return Refuse();
  buffers_[Input::Index(port, slot)] = buffer;
  // A buffer that runs past the end of guest memory is kept, but nothing is written to it.
  if (uint8_t* bytes = Guest(buffer, kBufferBytes)) std::memset(bytes, 0, kBufferBytes);
  return model_->Open(port, slot);
}

uint32_t Pads::Close(uint32_t port, uint32_t slot) {
  if (!PadInRange(port, slot)) return Refuse();
  buffers_[Input::Index(port, slot)] = 0;
  return model_->Close(port, slot);
}

uint32_t Pads::Read(uint32_t port, uint32_t slot, uint32_t address) {
  if (!PadInRange(port, slot)) return Refuse();
  uint8_t report[Input::kReportBytes];
  // Lacking a full report gives a plain 0 and is not counted as a refusal, unlike a bad guest
  // address below. The local copy means the guest never sees a partial report.
  if (model_->Read(port, slot, report) != Input::kReportBytes) return 0;
  uint8_t* out = Guest(address, Input::kReportBytes);
  if (out == nullptr) return Refuse();
  std::memcpy(out, report, Input::kReportBytes);
  return uint32_t(Input::kReportBytes);
}

uint32_t Pads::GetState(uint32_t port, uint32_t slot) {
  if (!PadInRange(port, slot)) return Refuse();
  return model_->GetState(port, slot);
}

uint32_t Pads::GetRequestState(uint32_t port, uint32_t slot) {
  if (!PadInRange(port, slot)) {
    // Called for its count alone: a bad pad is answered with kFailed here, not 0.
    Refuse();
    return Input::kFailed;
  }
  return model_->GetRequest(port, slot);
}

uint32_t Pads::InfoMode(uint32_t port, uint32_t slot, uint32_t term, uint32_t offset) {
  if (!PadInRange(port, slot)) return Refuse();
  // The offset is passed on as signed, so a guest's 0xFFFFFFFF reaches the model as -1.
  return model_->InfoMode(port, slot, term, int32_t(offset));
}

uint32_t Pads::SetMainMode(uint32_t port, uint32_t slot, uint32_t offset, uint32_t lock) {
  if (!PadInRange(port, slot)) return Refuse();
  return model_->SetMode(port, slot, offset, lock);
}

uint32_t Pads::InfoActuator(uint32_t port, uint32_t slot, uint32_t actuator, uint32_t term) {
  if (!PadInRange(port, slot)) return Refuse();
  return model_->InfoActuator(port, slot, int32_t(actuator), term);
}

bool Pads::GuestAlignment(uint32_t address, Input::Alignment* out) {
  const uint8_t* bytes = Guest(address, out->size());
  if (bytes == nullptr) return Refuse();
  std::memcpy(out->data(), bytes, out->size());
  return true;
}

uint32_t Pads::SetActuatorAlign(uint32_t port, uint32_t slot, uint32_t address) {
  Input::Alignment alignment;
  if (!PadInRange(port, slot)) return Refuse();
  // GuestAlignment has already counted the refusal, so calling Refuse again would count it twice.
  if (!GuestAlignment(address, &alignment)) return 0;
  return model_->SetAlignment(port, slot, alignment);
}

uint32_t Pads::SetActuatorDirect(uint32_t port, uint32_t slot, uint32_t address) {
  Input::Alignment data;
  if (!PadInRange(port, slot)) return Refuse();
  if (!GuestAlignment(address, &data)) return 0;
  return model_->SetMotors(port, slot, data);
}

uint32_t Pads::InfoPressureMode(uint32_t port, uint32_t slot) {
  if (!PadInRange(port, slot)) return Refuse();
  const uint32_t state = model_->GetState(port, slot);
  return state == Input::kExecuting || state == Input::kStable ? 1 : 0;
}

uint32_t Pads::EnterPressureMode(uint32_t port, uint32_t slot) {
  if (!PadInRange(port, slot)) return Refuse();
  return model_->EnterPressure(port, slot);
}

void Pads::SampleBoundary(uint64_t boundary) {
  std::array<Input::Sample, Input::kPads> samples{};
  for (unsigned port = 0; port < Input::kPorts; ++port) {
    for (unsigned slot = 0; slot < Input::kSlots; ++slot) {
      // A closed pad is neither sampled nor observed, and its entry keeps the zeroed defaults.
      if (!model_->IsOpen(port, slot)) continue;
      const Sample s = override_ ? override_(port, slot) : primary_(port, slot);
      if (observer_) observer_(port, slot, s);
      Input::Sample& into = samples[Input::Index(port, slot)];
      into.connected = s.connected != 0;
      into.buttons = s.buttons;
      into.lx = s.lx;
      into.ly = s.ly;
      into.rx = s.rx;
      into.ry = s.ry;
    }
  }
  // After the observer: a recording never holds the forced buttons.
  if (press_ != 0 && model_->IsOpen(0, 0)) {
    // ORed in, so the forced buttons stay down whatever the sampler gave for this pad.
    samples[0].buttons |= Input::SwapButtons(uint16_t(press_));
  }
  model_->SampleBoundary(boundary, samples);
}

void Pads::Serialize(std::vector<uint8_t>& payload) const {
  // The order written here, version, buffers, forced buttons, blob length, blob, is the order
  // DecodePayload reads; a change to it needs a new kPayloadVersion.
  orvo::savestate::PutU32(payload, kPayloadVersion);
  for (uint32_t buffer : buffers_) orvo::savestate::PutU32(payload, buffer);
  orvo::savestate::PutU32(payload, press_);
  std::vector<uint8_t> blob;
  std::string error;
  if (!title::InputStateCodec::Encode(model_->snapshot(), &blob, &error)) {
    orvo::notice::User("pads", "state not captured: %s", error.c_str());
    // A failed encode is stored as a blob of length 0, which keeps the layout whole.
    blob.clear();
  }
  orvo::savestate::PutU32(payload, uint32_t(blob.size()));
  orvo::savestate::PutBytes(payload, blob.data(), blob.size());
}

bool Pads::DecodePayload(const orvo::savestate::Blob& blob, Decoded* out,
                         std::string* error) const {
  orvo::savestate::PayloadReader reader(blob);
  uint32_t version = 0;
  if (!reader.GetU32(version) || version != kPayloadVersion)
    return Fail(error, kWho, "payload version");
  // The reads of the buffers and forced buttons below ignore their results and rely on this size
  // check.
  if (blob.payload.size() < kPayloadHeader) return Fail(error, kWho, "payload truncated");
  for (uint32_t& buffer : out->buffers) reader.GetU32(buffer);
  reader.GetU32(out->press);
  std::vector<uint8_t> bytes;
  if (!savestate::GetVector(reader, bytes, kMaxBlob)) return Fail(error, kWho, "payload truncated");
  std::string reason;
  if (!title::InputStateCodec::Decode(bytes, &out->snapshot, &reason)) {
    return Fail(error, kWho, reason);
  }
  return true;
}

bool Pads::Check(const orvo::savestate::Blob& blob, std::string* error) const {
  // Decoded into a local and dropped, so live state is untouched. The model's own acceptance is
  // tested in Restore alone.
  Decoded decoded;
  return DecodePayload(blob, &decoded, error);
}

bool Pads::Restore(const orvo::savestate::Blob& blob, std::string* error) {
  Decoded decoded;
  if (!DecodePayload(blob, &decoded, error)) return false;
  // The model goes first because it can refuse; the buffers and forced buttons are replaced after
  // that, so a failed restore leaves them as they were.
  if (!model_->RestoreSaved(decoded.snapshot)) {
    return Fail(error, kWho, "title::Input rejected the snapshot");
  }
  buffers_ = decoded.buffers;
  press_ = decoded.press;
  return true;
}

}  // namespace qr
