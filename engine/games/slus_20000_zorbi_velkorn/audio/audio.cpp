/*
 * Keeps a registry of sample bytes by key and plays them on a fixed array of voices. A load runs
 * from BeginSoundLoad through CompleteSoundLoad to SoundBankLoaded, and PrepareSound refuses the
 * key until that last step. Epoch and serial tell a live ticket from a stale one: a new epoch
 * voids every outstanding ticket, a new serial just the earlier ones of the same key. Voices keep
 * their unscaled base volumes beside the sounding ones, so a group change can be worked out
 * afresh. Capture and restore copy this state, and the Validate overloads spell out the rules it
 * keeps.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/sound/unit_clamp.h"

namespace title {
namespace {

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

// A target word holds the group in its high half and the voice index in its low half: 0x0002000A
// is group 2, voice 10.
uint32_t TargetGroup(uint32_t target) { return target >> 16; }
uint32_t TargetIndex(uint32_t target) { return target & 0xFFFF; }

bool SampleBytesOk(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && bytes.size() % SampleVoice::kBlockBytes == 0 &&
         bytes.size() < (uint64_t{1} << 32);
}

// Zero marks a refused load: a default ticket has both fields 0, while real epochs start at 1 and
// the first serial handed out is 1.
bool TicketShape(const Audio::LoadTicket& t) { return t.epoch != 0 && t.serial != 0; }

}  // namespace

// From 0x4000 up a volume counts as inverted, and its distance from 0x7FFF is what gets scaled. At
// scale 2048, 0x2000 becomes 0x1000, and 0x6000 (distance 8191, scaled to 4095) becomes 0x7000.
// The volume must have bit 15 clear, or the subtraction wraps.
uint16_t Audio::GroupScale(uint16_t volume, uint16_t scale) {
  const uint32_t v = volume, s = scale;
  if (v < 0x4000) return static_cast<uint16_t>((v * s) >> 12);
  return static_cast<uint16_t>(0x7FFFu - (((0x7FFFu - v) * s) >> 12));
}

uint32_t Audio::PitchOfRate(uint32_t rate) {
  // The product is taken in 64 bits because a rate of 2^20 or more would overflow 32. 48000 gives
  // 4096, and 22050 gives 1881.
  return static_cast<uint32_t>(uint64_t{rate} * 4096 / 48000);
}

// Just the first non-zero count takes effect; later calls are ignored until Reset clears the
// capacity. While it is 0, BeginSoundLoad refuses new keys.
void Audio::ReserveSounds(uint16_t count) {
  if (count != 0 && state_.sound_capacity == 0) state_.sound_capacity = count;
}

// Claims a slot for the key and returns its ticket, or a default ticket when refused. A key that
// is already stored or pending holds a slot, so it can be reloaded even when the registry is full.
Audio::LoadTicket Audio::BeginSoundLoad(uint32_t key) {
  if (key == kNoSound || last_serial_ == kMax64) return LoadTicket{};
  const bool known = state_.samples.count(key) != 0 || pending_loads_.count(key) != 0;
  if (!known && state_.samples.size() + pending_loads_.size() >= state_.sound_capacity) {
    return LoadTicket{};
  }
  const uint64_t serial = ++last_serial_;
  // Overwriting the serial of a load still pending makes its earlier ticket fail in
  // CompleteSoundLoad and CancelSoundLoad.
  pending_loads_[key] = serial;
  // Dropping the old sample keeps a key either stored or pending, never both, which Validate
  // relies on. The key can't be played again until the new load is completed and marked loaded.
  state_.samples.erase(key);
  return LoadTicket{key, load_epoch_, serial};
}

// Compares the epoch alone; callers must still match the serial against the pending load or the
// stored sample.
bool Audio::Current(const LoadTicket& ticket) const {
  return TicketShape(ticket) && ticket.epoch == load_epoch_;
}

bool Audio::CompleteSoundLoad(const LoadTicket& ticket, std::vector<uint8_t> bytes) {
  if (!Current(ticket)) return false;
  const auto pending = pending_loads_.find(ticket.key);
  if (pending == pending_loads_.end() || pending->second != ticket.serial) return false;
  // Checked before anything changes, so the same ticket can be completed again with good bytes.
  if (!SampleBytesOk(bytes)) return false;
  Sample sample;
  sample.generation = state_.generation;
  sample.serial = ticket.serial;
  sample.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The new entry starts with bank_loaded false, so storing the bytes does not yet make the key
  // playable.
  state_.samples[ticket.key] = std::move(sample);
  pending_loads_.erase(pending);
  return true;
}

bool Audio::CancelSoundLoad(const LoadTicket& ticket) {
  if (!Current(ticket)) return false;
  const auto pending = pending_loads_.find(ticket.key);
  if (pending == pending_loads_.end() || pending->second != ticket.serial) return false;
  pending_loads_.erase(pending);
  return true;
}

bool Audio::StoreSound(uint32_t key, std::vector<uint8_t> bytes) {
  // Must come before BeginSoundLoad, which erases the stored sample: bad bytes then leave the old
  // sound in place.
  if (!SampleBytesOk(bytes)) return false;
  const LoadTicket ticket = BeginSoundLoad(key);
  if (!TicketShape(ticket)) return false;
  return CompleteSoundLoad(ticket, std::move(bytes));
}

// The serial must be that of the load that stored the sample, so a ticket overtaken by a reload
// can't mark the newer bytes. The overload by key accepts whichever load stored them.
bool Audio::SoundBankLoaded(const LoadTicket& ticket) {
  if (!Current(ticket)) return false;
  const auto it = state_.samples.find(ticket.key);
  if (it == state_.samples.end() || it->second.serial != ticket.serial ||
      it->second.generation != state_.generation) {
    return false;
  }
  it->second.bank_loaded = true;
  return true;
}

bool Audio::SoundBankLoaded(uint32_t key) {
  const auto it = state_.samples.find(key);
  if (it == state_.samples.end() || it->second.generation != state_.generation) return false;
  it->second.bank_loaded = true;
  return true;
}

bool Audio::ReleaseSound(uint32_t key) {
  // Both erases run before the results are combined; a short-circuiting test could skip the
  // second.
  const bool pending = pending_loads_.erase(key) != 0;
  const bool stored = state_.samples.erase(key) != 0;
  return pending || stored;
}

void Audio::InvalidateLoads() {
  pending_loads_.clear();
  if (load_epoch_ == kMax64) {
    // With the epoch at its maximum it can't move on, so the serials are exhausted instead and
    // BeginSoundLoad refuses from then on. Old tickets still match the epoch but no longer find a
    // pending entry to complete.
    last_serial_ = kMax64;
  } else {
    ++load_epoch_;
  }
}

void Audio::Reset() {
  InvalidateLoads();
  // The generation survives the reset and grows by one, stopping at the maximum rather than
  // wrapping to 0, which Validate refuses. The serial counter is not reset either.
  const uint64_t generation = state_.generation == kMax64 ? kMax64 : state_.generation + 1;
  state_ = State{};
  state_.generation = generation;
}

// Builds the voice in a local and moves it to `out` on success alone, so a refusal leaves the
// caller's voice as it was. The checks run in a fixed order, and the first to fail picks the code.
// Nothing in the registry or the voice array changes.
int Audio::PrepareSound(uint32_t key, uint32_t target, int16_t left, int16_t right,
                        uint16_t pitch, uint32_t attack, uint32_t release, uint32_t loop_limit,
                        Voice& out) const {
  const uint32_t group = TargetGroup(target);
  if (group > kGroups || TargetIndex(target) >= kVoices) return -1;
  if (loop_limit > 0xFFFF) return -2;
  const auto it = state_.samples.find(key);
  if (it == state_.samples.end() || !it->second.bank_loaded) return -3;
  if (left < 0 || right < 0 || attack > 127 || release > 31) return -4;
  SampleVoice::Parameters params;
  params.pitch = pitch;
  params.attack_rate = static_cast<uint8_t>(attack);
  params.decay_rate = 15;
  params.sustain_level = 15;
  params.release_rate = static_cast<uint8_t>(release);
  Voice voice;
  if (!voice.sample.Start(it->second.bytes, params)) return -4;
  voice.sound_key = key;
  voice.group = group;
  voice.base_left = static_cast<uint16_t>(left);
  voice.base_right = static_cast<uint16_t>(right);
  voice.loop_limit = loop_limit;
  ApplyVolumes(voice, false);
  out = std::move(voice);
  return 0;
}

int Audio::PlaySound(uint32_t key, uint32_t target, int16_t left, int16_t right, uint16_t pitch,
                     uint32_t attack, uint32_t release, uint32_t loop_limit) {
  Voice voice;
  const int code = PrepareSound(key, target, left, right, pitch, attack, release, loop_limit, voice);
  // The index was range-checked by PrepareSound, and the voice sounding there is replaced only
  // once the new one is ready.
  if (code == 0) state_.voices[TargetIndex(target)] = std::move(voice);
  return code;
}

// Installs a voice made by PrepareSound. Music voices are refused here because their sound key is
// kNoSound; they go through ReserveMusicVoice and StartMusicVoice.
bool Audio::StartVoice(uint32_t index, Voice voice) {
  if (index >= kVoices || voice.sound_key == kNoSound || voice.group > kGroups ||
      !voice.sample.Playing()) {
    return false;
  }
  voice.paused = false;
  state_.voices[index] = std::move(voice);
  return true;
}

// Puts a silent placeholder on the voice that holds the parameters until StartMusicVoice brings
// the bytes. `left` and `right` are used as given, with no group scaling; the base volumes serve
// later group changes. Generation 0 is refused because it is the value of a voice without a
// stream.
bool Audio::ReserveMusicVoice(uint32_t stream, uint64_t generation, uint32_t target,
                              uint16_t pitch, uint16_t left, uint16_t right, uint16_t base_left,
                              uint16_t base_right, uint8_t attack, uint8_t release) {
  const uint32_t group = TargetGroup(target);
  const uint32_t index = TargetIndex(target);
  if (group > kGroups || stream >= kVoices || generation == 0 || index >= kVoices) return false;
  // One test covers all four: the OR has bit 15 set if any of them does.
  if ((left | right | base_left | base_right) & 0x8000) return false;
  if (attack > 127 || release > 31) return false;
  Voice voice;
  voice.group = group;
  voice.base_left = base_left;
  voice.base_right = base_right;
  voice.music_stream = stream;
  voice.music_generation = generation;
  SampleVoice::State s = voice.sample.Capture();
  s.params.pitch = pitch;
  s.params.volume_left = left;
  s.params.volume_right = right;
  s.params.attack_rate = attack;
  s.params.release_rate = release;
  s.gain_left = SampleVoice::Volume(left);
  s.gain_right = SampleVoice::Volume(right);
  if (!voice.sample.Restore(s)) return false;
  state_.voices[index] = std::move(voice);
  return true;
}

// Works once per reservation: stream and generation must match, and music_used must still be
// false, so a voice that was started or stopped needs a new reservation.
bool Audio::StartMusicVoice(uint32_t stream, uint64_t generation, uint32_t index,
                            SharedBytes bytes) {
  if (index >= kVoices) return false;
  Voice& voice = state_.voices[index];
  if (voice.music_stream != stream || voice.music_generation != generation || voice.music_used) {
    return false;
  }
  // Taken from the voice now rather than at reservation, so pitch or volume parameters changed in
  // between carry over.
  SampleVoice::Parameters params = voice.sample.Capture().params;
  params.decay_rate = 15;
  SampleVoice fresh;
  // Started on a separate object, so a refused start leaves the reservation intact for another
  // try.
  if (!fresh.Start(std::move(bytes), params)) return false;
  voice.sample = std::move(fresh);
  voice.music_used = true;
  voice.paused = false;
  return true;
}

void Audio::StopMusicVoice(uint32_t stream, uint64_t generation, uint32_t index) {
  if (index >= kVoices) return;
  Voice& voice = state_.voices[index];
  if (voice.music_stream != stream || voice.music_generation != generation) return;
  voice.sample.Stop();
  // Also set when the voice was never started: this ends the reservation, so IsVoiceFree stops
  // reporting it busy and a late StartMusicVoice is refused.
  voice.music_used = true;
}

bool Audio::IsMusicVoice(uint32_t index) const {
  return index < kVoices && state_.voices[index].music_stream != kNoStream;
}

void Audio::HandOffVoice(uint32_t index) {
  if (index < kVoices) state_.voices[index] = IdleVoice();
}

// Always scales from the base volumes, so repeated group changes don't compound: base 8192 at
// scale 2048 gives 4096, and back at 4096 gives 8192 again. Group 0 has no scale, hence the group
// - 1 index.
void Audio::ApplyVolumes(Voice& voice, bool ramp) const {
  uint16_t left = voice.base_left, right = voice.base_right;
  if (voice.group != 0) {
    left = GroupScale(left, state_.group_left[voice.group - 1]);
    right = GroupScale(right, state_.group_right[voice.group - 1]);
  }
  if (ramp) {
    voice.sample.RampVolumes(left, right);
  } else {
    voice.sample.SetVolumes(left, right);
  }
}

int Audio::SetVoiceVolume(uint32_t index, int16_t left, int16_t right) {
  if (index >= kVoices) return -1;
  if (left < 0 || right < 0) return -2;
  Voice& voice = state_.voices[index];
  voice.base_left = static_cast<uint16_t>(left);
  voice.base_right = static_cast<uint16_t>(right);
  ApplyVolumes(voice, true);
  return 0;
}

// Takes base and sounding volumes separately and applies no group scale. The next ApplyVolumes
// replaces the sounding pair with one derived from the base.
int Audio::SetVoiceLevels(uint32_t index, uint16_t base_left, uint16_t base_right, uint16_t left,
                          uint16_t right, bool ramp) {
  if (index >= kVoices) return -1;
  if ((base_left | base_right | left | right) & 0x8000) return -2;
  Voice& voice = state_.voices[index];
  voice.base_left = base_left;
  voice.base_right = base_right;
  if (ramp) {
    voice.sample.RampVolumes(left, right);
  } else {
    voice.sample.SetVolumes(left, right);
  }
  return 0;
}

bool Audio::SetVoiceGroup(uint32_t index, uint32_t group) {
  if (index >= kVoices || group > kGroups) return false;
  // Records the group without touching the sounding volume; its scale takes effect at the next
  // ApplyVolumes.
  state_.voices[index].group = group;
  return true;
}

int Audio::SetVoicePitch(uint32_t index, uint16_t pitch) {
  if (index >= kVoices) return -1;
  state_.voices[index].sample.SetPitch(pitch);
  return 0;
}

// Checks the rate before the index, so -1 means a bad rate here, whereas in KeyOff it means a bad
// index.
int Audio::ReleaseVoice(uint32_t index, uint32_t rate) {
  if (rate > 31) return -1;
  if (index >= kVoices) return -2;
  SampleVoice& sample = state_.voices[index].sample;
  sample.SetRelease(static_cast<uint8_t>(rate));
  sample.Release(static_cast<uint8_t>(rate));
  return 0;
}

int Audio::SetVoiceRelease(uint32_t index, uint32_t rate) {
  if (rate > 31) return -1;
  if (index >= kVoices) return -2;
  state_.voices[index].sample.SetRelease(static_cast<uint8_t>(rate));
  return 0;
}

int Audio::KeyOff(uint32_t index) {
  if (index >= kVoices) return -1;
  SampleVoice& sample = state_.voices[index].sample;
  // Releases at the rate already held in the voice's parameters, set at the start or by
  // SetVoiceRelease.
  sample.Release(sample.Capture().params.release_rate);
  return 0;
}

int Audio::IsVoiceFree(uint32_t index) const {
  if (index >= kVoices) return -1;
  const Voice& voice = state_.voices[index];
  // A reserved music voice that has not started yet is silent but counts as busy, so it isn't
  // taken before its bytes arrive.
  if (voice.music_stream != kNoStream && !voice.music_used) return 0;
  return voice.sample.Playing() ? 0 : 1;
}

// Ownership outlasts the sound: a voice that has played out keeps its key or stream until it is
// replaced, handed off or cleared by StopVoices.
bool Audio::OwnsVoice(uint32_t index) const {
  if (index >= kVoices) return false;
  const Voice& voice = state_.voices[index];
  return voice.sound_key != kNoSound || voice.music_stream != kNoStream;
}

// Stores the scales without touching sounding voices; SetGroupVolume adds that step. Word
// 0x00030000 addresses group 3, stored at index 2, and the low half is ignored.
int Audio::StoreGroupVolume(uint32_t group_word, uint32_t left, uint32_t right) {
  const uint32_t group = TargetGroup(group_word);
  if (group < 1 || group > kGroups) return -1;
  if (left > kFullScale) return -2;
  if (right > kFullScale) return -3;
  state_.group_left[group - 1] = static_cast<uint16_t>(left);
  state_.group_right[group - 1] = static_cast<uint16_t>(right);
  return 0;
}

int Audio::SetGroupVolume(uint32_t group_word, uint32_t left, uint32_t right) {
  const int code = StoreGroupVolume(group_word, left, right);
  if (code != 0) return code;
  const uint32_t group = TargetGroup(group_word);
  for (Voice& voice : state_.voices) {
    if (voice.group == group) ApplyVolumes(voice, false);
  }
  return 0;
}

void Audio::PauseAll() {
  state_.paused_all = true;
  for (Voice& voice : state_.voices) {
    // Stepping looks at this flag and not at paused_all, so a voice started during the pause,
    // whose flag is false, is heard.
    if (voice.sample.Playing()) voice.paused = true;
  }
}

void Audio::ResumeAll() {
  for (Voice& voice : state_.voices) {
    const SampleVoice::Parameters& p = voice.sample.Capture().params;
    // Sets the volume parameters directly, without a ramp, on every voice, paused or not.
    voice.sample.SetVolumes(p.volume_left, p.volume_right);
    voice.paused = false;
  }
  state_.paused_all = false;
}

// Clears reserved music voices too, but leaves samples and group volumes alone.
void Audio::StopVoices() {
  for (Voice& voice : state_.voices) voice = IdleVoice();
  state_.paused_all = false;
}

void Audio::AdvanceControls() {
  for (Voice& voice : state_.voices) {
    if (!voice.paused) voice.sample.AdvanceControls();
  }
}

void Audio::StopAtLoopLimit(Voice& voice) {
  if (voice.loop_limit != 0 && voice.sample.Ends() >= voice.loop_limit) voice.sample.Stop();
}

// Expects `index` below kVoices; unlike StepVoice it has no check. The loop limit goes into the
// run because it can be reached partway through the frames.
int Audio::StepVoices(uint32_t index, uint32_t frames, float* left, float* right) {
  Voice& voice = state_.voices[index];
  if (voice.paused) {
    voice.sample.StepPausedRun(frames);
    return 0;
  }
  if (!voice.sample.Playing()) {
    if (frames != 0) StopAtLoopLimit(voice);
    return 0;
  }
  voice.sample.StepRun(frames, voice.loop_limit, left, right);
  return 1;
}

bool Audio::StepVoice(uint32_t index, float& left, float& right) {
  // Also the bounds check. On false the outputs are left unwritten, so MixTick must skip the
  // voice.
  if (!OwnsVoice(index)) return false;
  Voice& voice = state_.voices[index];
  left = 0.0f;
  right = 0.0f;
  if (voice.paused) {
    voice.sample.StepPaused();
    return true;
  }
  voice.sample.Step(left, right);
  StopAtLoopLimit(voice);
  return true;
}

bool Audio::Validate(const Voice& v) {
  if (v.group > kGroups || ((v.base_left | v.base_right) & 0x8000) || v.loop_limit > 0xFFFF) {
    return false;
  }
  if (!SampleVoice::Valid(v.sample.Capture())) return false;
  if (v.music_stream == kNoStream) return true;
  return v.music_stream < kVoices && v.music_generation != 0 && v.sound_key == kNoSound;
}

// Restore paths depend on these rules: each sample belongs to the current generation and has a
// serial and whole blocks, and the capacity covers the stored keys.
bool Audio::Validate(const State& s) {
  if (s.generation == 0 || s.sound_capacity > 0xFFFF || s.sound_capacity < s.samples.size()) {
    return false;
  }
  for (const auto& [key, sample] : s.samples) {
    if (key == kNoSound || sample.generation != s.generation || sample.serial == 0 ||
        sample.bytes == nullptr || !SampleBytesOk(*sample.bytes)) {
      return false;
    }
  }
  for (uint32_t g = 0; g < kGroups; ++g) {
    if (s.group_left[g] > kFullScale || s.group_right[g] > kFullScale) return false;
  }
  for (const Voice& v : s.voices) {
    if (!Validate(v)) return false;
  }
  return true;
}

bool Audio::Validate(const Snapshot& snap) {
  if (!Validate(snap.state) || snap.load_epoch == 0) return false;
  // Pending loads take up slots too, as in BeginSoundLoad.
  if (snap.state.sound_capacity < snap.state.samples.size() + snap.pending_loads.size()) return false;
  for (const auto& [key, sample] : snap.state.samples) {
    // A serial above last_serial could be handed out a second time by a later load.
    if (sample.serial > snap.last_serial) return false;
  }
  for (const auto& [key, serial] : snap.pending_loads) {
    if (key == kNoSound || serial == 0 || serial > snap.last_serial) return false;
    if (snap.state.samples.count(key) != 0) return false;
  }
  return true;
}

Audio::Snapshot Audio::CaptureLoads() const {
  Snapshot snap;
  snap.state = state_;
  snap.load_epoch = load_epoch_;
  snap.last_serial = last_serial_;
  snap.pending_loads = pending_loads_;
  return snap;
}

bool Audio::CanRestoreLoads(const Snapshot& snap) const {
  // RestoreLoads adds one to the larger epoch, so that epoch must not be at the maximum.
  return Validate(snap) && std::max(load_epoch_, snap.load_epoch) != kMax64;
}

bool Audio::RestoreLoads(const Snapshot& snap, uint64_t* epoch) {
  if (!CanRestoreLoads(snap)) return false;
  // Live epoch 5 with snapshot epoch 3 gives 6, and with 9 gives 10. The restored pending loads
  // can be completed only with tickets carrying this new epoch.
  load_epoch_ = std::max(load_epoch_, snap.load_epoch) + 1;
  last_serial_ = std::max(last_serial_, snap.last_serial);
  pending_loads_ = snap.pending_loads;
  state_ = snap.state;
  if (epoch != nullptr) *epoch = load_epoch_;
  return true;
}

bool Audio::Capture(State& out) const {
  // State has no place for pending loads, so capturing now would lose them.
  if (!pending_loads_.empty()) return false;
  out = state_;
  return true;
}

bool Audio::Restore(const State& s) {
  if (!Validate(s)) return false;
  InvalidateLoads();
  state_ = s;
  // Raises the counter past the restored serials, so later loads get new ones.
  for (const auto& [key, sample] : s.samples) last_serial_ = std::max(last_serial_, sample.serial);
  return true;
}

std::vector<float> Audio::MixTick() {
  ++state_.mix_ticks;
  std::vector<float> out(2 * kTickFrames);
  for (uint32_t f = 0; f < kTickFrames; ++f) {
    float sum_left = 0.0f, sum_right = 0.0f;
    for (uint32_t i = 0; i < kVoices; ++i) {
      float l, r;
      if (!StepVoice(i, l, r)) continue;
      sum_left += l;
      sum_right += r;
    }
    // Voices are summed without limit, and just the finished sum goes to the store helper, so
    // opposite voices can cancel first.
    orvo::sound::StoreUnitClamped(&out[2 * f], sum_left);
    orvo::sound::StoreUnitClamped(&out[2 * f + 1], sum_right);
  }
  return out;
}

}  // namespace title
