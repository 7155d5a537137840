/*
 * Turns an Audio snapshot, or a bare list of voices, into one flat byte string and back. Each blob
 * opens with a version and a table of the distinct byte arrays; samples and voices then name their
 * array by number, so arrays shared before encoding are shared again after decoding. Writers and
 * readers walk the fields in the same order with no tags between them, so a change to one needs
 * the matching change in the other. Both directions apply Audio::Validate and fill the caller's
 * output only on success.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio_state.h"

#include <map>
#include <memory>
#include <utility>

#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/state_bytes.h"

namespace title {
namespace {

using Bytes = std::vector<uint8_t>;
using SharedBytes = Audio::SharedBytes;

constexpr const char* kHeader = "invalid Audio header";
constexpr const char* kVoiceText = "invalid Audio voice";
constexpr const char* kTrailing = "invalid Audio state or trailing bytes";
constexpr const char* kTooLarge = "Audio state exceeds snapshot bound";

using orvo::Fail;

// The byte arrays of a blob, numbered from 1 in the order gathered; 0 is "no bytes".
class Assets {
 public:
  // False when `bytes` is new and empty, not whole blocks, or over the bound.
  bool Add(const SharedBytes& bytes) {
    // Arrays are told apart by address, not by content. A sample and a voice that share one
    // pointer get the same number, and its bytes are written and counted once.
    if (bytes == nullptr || numbers_.count(bytes.get()) != 0) return true;
    const uint64_t n = bytes->size();
    // The running total is 64-bit and tested before it is updated, so a refused array leaves the
    // table as it was.
    if (n == 0 || n % 16 != 0 || total_ + n > AudioState::kMaxAssetBytes) return false;
    total_ += n;
    list_.push_back(bytes);
    // Taken after the push, so the first array gets 1 and 0 stays free for "no bytes".
    numbers_[bytes.get()] = static_cast<uint32_t>(list_.size());
    return true;
  }
  uint32_t Number(const SharedBytes& bytes) const {
    if (bytes == nullptr) return 0;
    // Throws for an array that was never added, so every array has to go through Add before the
    // first record is written.
    return numbers_.at(bytes.get());
  }
  void Write(Bytes& out) const {
    StateBytes::Put(out, static_cast<uint32_t>(list_.size()));
    for (const SharedBytes& a : list_) {
      StateBytes::Put(out, static_cast<uint32_t>(a->size()));
      StateBytes::PutBytes(out, a->data(), a->size());
    }
  }

 private:
  // Holding the shared pointers keeps the arrays alive, so the addresses used as map keys can't be
  // reused meanwhile.
  std::vector<SharedBytes> list_;
  std::map<const Bytes*, uint32_t> numbers_;
  uint64_t total_ = 0;
};

// Reads the table that Assets::Write produced. Array number n ends up at index n - 1, and an empty
// array is refused because Add never admits one.
bool ReadAssets(StateBytes& in, std::vector<SharedBytes>& assets) {
  uint32_t count = 0;
  if (!in.Get(count) || count > AudioState::kMaxAssets) return false;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!in.Get(length) || length == 0 || length % 16 != 0) return false;
    total += length;
    Bytes bytes;
    // The sum is tested before the bytes are read, so a length that breaks the bound is never
    // copied.
    if (total > AudioState::kMaxAssetBytes || !in.GetBytes(length, bytes)) return false;
    assets.push_back(std::make_shared<const Bytes>(std::move(bytes)));
  }
  return true;
}

void PutRamp(Bytes& out, const VolumeRamp& ramp) {
  const VolumeRamp::State& r = ramp.Capture();
  StateBytes::Put(out, r.target);
  // Shifts -1, 0 and 1 to 0, 1 and 2 so the value is stored unsigned; GetRamp subtracts the one
  // again.
  StateBytes::Put(out, static_cast<uint32_t>(r.direction + 1));
  StateBytes::Put(out, r.active);
  StateBytes::Put(out, r.crossing);
  StateBytes::PutFloat(out, r.step);
}

// The order of these calls is the record format, and GetVoice has to read the same sequence.
// Signed 16-bit values go out as their bit pattern, so -1 is stored as 0xFFFF and comes back
// through the reverse cast.
void PutVoice(Bytes& out, const Audio::Voice& v, const Assets& assets) {
  StateBytes::Put(out, v.sound_key);
  StateBytes::Put(out, v.group);
  StateBytes::Put(out, v.base_left);
  StateBytes::Put(out, v.base_right);
  StateBytes::Put(out, v.loop_limit);
  StateBytes::Put(out, v.music_stream);
  StateBytes::Put64(out, v.music_generation);
  StateBytes::Put(out, v.music_used);
  StateBytes::Put(out, v.paused);
  const SampleVoice::State& s = v.sample.Capture();
  StateBytes::Put(out, assets.Number(s.data));
  StateBytes::Put(out, s.params.pitch);
  StateBytes::Put(out, s.params.volume_left);
  StateBytes::Put(out, s.params.volume_right);
  StateBytes::Put(out, s.params.attack_rate);
  StateBytes::Put(out, s.params.decay_rate);
  StateBytes::Put(out, s.params.sustain_level);
  StateBytes::Put(out, s.params.release_rate);
  StateBytes::Put(out, s.phase);
  StateBytes::Put(out, s.block_offset);
  StateBytes::Put(out, s.loop_offset);
  StateBytes::Put(out, s.pitch_counter);
  StateBytes::Put(out, s.sample_index);
  StateBytes::Put(out, static_cast<uint16_t>(s.history.hist1));
  StateBytes::Put(out, static_cast<uint16_t>(s.history.hist2));
  for (int16_t d : s.decoded) StateBytes::Put(out, static_cast<uint16_t>(d));
  StateBytes::Put(out, s.block_flags);
  StateBytes::Put(out, static_cast<uint16_t>(s.previous_sample));
  StateBytes::PutFloat(out, s.envelope);
  StateBytes::PutFloat(out, s.gain_left);
  StateBytes::PutFloat(out, s.gain_right);
  PutRamp(out, s.ramp_left);
  PutRamp(out, s.ramp_right);
  StateBytes::Put64(out, s.loop_ends);
}

bool GetRamp(StateBytes& in, VolumeRamp& ramp) {
  VolumeRamp::State r;
  uint32_t direction = 0;
  // The upper bound matters before the subtraction below: 0 to 2 map back to -1 to 1, and anything
  // else is refused.
  if (!in.Get16(r.target) || !in.Get(direction) || direction > 2 || !in.GetBool(r.active) ||
      !in.GetBool(r.crossing) || !in.GetFloat(r.step)) {
    return false;
  }
  r.direction = static_cast<int8_t>(static_cast<int32_t>(direction) - 1);
  return ramp.Restore(r);
}

// One voice record; `paused_all` says how a version 1 record's missing paused flag is read.
bool GetVoice(StateBytes& in, uint32_t version, bool paused_all,
              const std::vector<SharedBytes>& assets, Audio::Voice& v) {
  if (!in.Get(v.sound_key) || !in.Get(v.group) || !in.Get16(v.base_left) ||
      !in.Get16(v.base_right) || !in.Get(v.loop_limit) || !in.Get(v.music_stream) ||
      !in.Get64(v.music_generation) || !in.GetBool(v.music_used)) {
    return false;
  }
  // Version 1 records lack this field, so reading it there would shift every later one.
  if (version >= 2 && !in.GetBool(v.paused)) return false;
  uint32_t asset = 0, phase = 0;
  uint16_t hist1 = 0, hist2 = 0, previous = 0;
  SampleVoice::State s;
  // Number 0 means no bytes and leaves the data pointer null. A number equal to the table size is
  // valid, because numbering starts at 1.
  if (!in.Get(asset) || asset > assets.size()) return false;
  if (asset != 0) s.data = assets[asset - 1];
  // The phase is read into 32 bits and checked before it is narrowed: without the check, 257 would
  // turn into phase 1.
  if (!in.Get16(s.params.pitch) || !in.Get16(s.params.volume_left) ||
      !in.Get16(s.params.volume_right) || !in.Get8(s.params.attack_rate) ||
      !in.Get8(s.params.decay_rate) || !in.Get8(s.params.sustain_level) ||
      !in.Get8(s.params.release_rate) || !in.Get(phase) || phase > SampleVoice::kRelease ||
      !in.Get(s.block_offset) || !in.Get(s.loop_offset) || !in.Get(s.pitch_counter) ||
      !in.Get(s.sample_index) || !in.Get16(hist1) || !in.Get16(hist2)) {
    return false;
  }
  s.phase = static_cast<uint8_t>(phase);
  s.history.hist1 = static_cast<int16_t>(hist1);
  s.history.hist2 = static_cast<int16_t>(hist2);
  for (int16_t& d : s.decoded) {
    uint16_t bits = 0;
    if (!in.Get16(bits)) return false;
    d = static_cast<int16_t>(bits);
  }
  if (!in.Get8(s.block_flags) || !in.Get16(previous) || !in.GetFloat(s.envelope) ||
      !in.GetFloat(s.gain_left) || !in.GetFloat(s.gain_right) || !GetRamp(in, s.ramp_left) ||
      !GetRamp(in, s.ramp_right) || !in.Get64(s.loop_ends)) {
    return false;
  }
  s.previous_sample = static_cast<int16_t>(previous);
  // The voice model has the last word on whether the fields fit together.
  if (!v.sample.Restore(s)) return false;
  // Has to follow the restore, since Playing depends on the restored sample. It gives the flag
  // PauseAll would have set: paused for playing voices, clear for silent ones.
  if (version < 2) v.paused = paused_all && v.sample.Playing();
  return true;
}

// Gathers all arrays first because the table is written ahead of the records that refer to it by
// number.
bool EncodeSnapshot(const Audio::Snapshot& snap, Bytes& out, std::string* error) {
  const Audio::State& st = snap.state;
  Assets assets;
  for (const auto& [key, sample] : st.samples) {
    if (!assets.Add(sample.bytes)) return Fail(error, "Audio assets exceed snapshot bound");
  }
  // Voices can hold arrays the registry does not, such as music bytes or a sound released while
  // still playing.
  for (const Audio::Voice& v : st.voices) {
    if (!assets.Add(v.sample.Capture().data)) return Fail(error, "Audio leases exceed snapshot bound");
  }
  StateBytes::Put(out, AudioState::kVersion);
  assets.Write(out);
  StateBytes::Put64(out, st.generation);
  StateBytes::Put64(out, st.mix_ticks);
  StateBytes::Put(out, st.sound_capacity);
  StateBytes::Put(out, st.paused_all);
  StateBytes::Put(out, st.lent_to_movie);
  StateBytes::Put64(out, snap.load_epoch);
  StateBytes::Put64(out, snap.last_serial);
  StateBytes::Put(out, static_cast<uint32_t>(st.samples.size()));
  for (const auto& [key, sample] : st.samples) {
    StateBytes::Put(out, key);
    StateBytes::Put64(out, sample.generation);
    StateBytes::Put64(out, sample.serial);
    StateBytes::Put(out, sample.bank_loaded);
    StateBytes::Put(out, assets.Number(sample.bytes));
  }
  StateBytes::Put(out, static_cast<uint32_t>(snap.pending_loads.size()));
  for (const auto& [key, serial] : snap.pending_loads) {
    StateBytes::Put(out, key);
    StateBytes::Put64(out, serial);
  }
  // All left scales come first, then all right ones; the reader's loop over the two arrays follows
  // suit.
  for (uint16_t scale : st.group_left) StateBytes::Put(out, scale);
  for (uint16_t scale : st.group_right) StateBytes::Put(out, scale);
  for (const Audio::Voice& v : st.voices) PutVoice(out, v, assets);
  return true;
}

bool DecodeHead(StateBytes& in, uint32_t& version, std::vector<SharedBytes>& assets,
                Audio::Snapshot& snap, uint32_t& samples) {
  Audio::State& st = snap.state;
  // The chain reads the fields in stored order and stops at the first failure. The sample count is
  // capped at 65535, the largest capacity Validate accepts.
  return in.Get(version) && (version == 1 || version == 2) && ReadAssets(in, assets) &&
         in.Get64(st.generation) && in.Get64(st.mix_ticks) && in.Get(st.sound_capacity) &&
         in.GetBool(st.paused_all) && in.GetBool(st.lent_to_movie) && in.Get64(snap.load_epoch) &&
         in.Get64(snap.last_serial) && in.Get(samples) && samples < 65536;
}

bool DecodeSnapshot(const Bytes& bytes, Audio::Snapshot& snap, std::string* error) {
  StateBytes in(bytes);
  uint32_t version = 0, samples = 0;
  std::vector<SharedBytes> assets;
  // On any failure `snap` may be partly filled; Decode passes a local, so its caller never sees
  // that.
  if (!DecodeHead(in, version, assets, snap, samples)) return Fail(error, kHeader);
  Audio::State& st = snap.state;
  for (uint32_t i = 0; i < samples; ++i) {
    uint32_t key = 0, asset = 0;
    Audio::Sample sample;
    // Array number 0 is refused here, though allowed for a voice, because a stored sample must
    // have bytes.
    if (!in.Get(key) || !in.Get64(sample.generation) || !in.Get64(sample.serial) ||
        !in.GetBool(sample.bank_loaded) || !in.Get(asset) || asset == 0 || asset > assets.size()) {
      return Fail(error, "invalid Audio sample");
    }
    sample.bytes = assets[asset - 1];
    // emplace keeps an existing entry, so a repeated key shows up as a failed insert rather than
    // overwriting the first sample.
    if (!st.samples.emplace(key, std::move(sample)).second) {
      return Fail(error, "duplicate Audio sample");
    }
  }
  uint32_t tickets = 0;
  if (!in.Get(tickets) || tickets >= 65536) return Fail(error, "invalid Audio ticket count");
  for (uint32_t i = 0; i < tickets; ++i) {
    uint32_t key = 0;
    uint64_t serial = 0;
    if (!in.Get(key) || !in.Get64(serial) || !snap.pending_loads.emplace(key, serial).second) {
      return Fail(error, "invalid Audio ticket");
    }
  }
  for (auto* scales : {&st.group_left, &st.group_right}) {
    for (uint16_t& scale : *scales) {
      if (!in.Get16(scale)) return Fail(error, "invalid Audio group volume");
    }
  }
  for (Audio::Voice& v : st.voices) {
    // Depends on the head having been read: paused_all stands in for the per-voice flag in version
    // 1 blobs.
    if (!GetVoice(in, version, st.paused_all, assets, v)) return Fail(error, kVoiceText);
  }
  // Readers check single fields; this call checks the rules between them, such as serials not
  // above last_serial and no key both stored and pending. Leftover bytes mean the blob is not what
  // the writer produced.
  if (in.left() != 0 || !Audio::Validate(snap)) return Fail(error, kTrailing);
  return true;
}

}  // namespace

bool AudioState::Encode(const Audio::Snapshot& snapshot, std::vector<uint8_t>* out,
                        std::string* error) {
  // Refusing invalid input up front means the encoder never writes a blob that Decode would reject
  // for breaking these rules.
  if (!Audio::Validate(snapshot)) return Fail(error, "invalid Audio state");
  Bytes bytes;
  if (!EncodeSnapshot(snapshot, bytes, error)) return false;
  if (bytes.size() > kMaxEncodedBytes) return Fail(error, kTooLarge);
  *out = std::move(bytes);
  return true;
}

bool AudioState::Decode(const std::vector<uint8_t>& bytes, Audio::Snapshot* out,
                        std::string* error) {
  // Tested before any parsing, so an oversized input costs nothing further.
  if (bytes.size() > kMaxDecodedBytes) return Fail(error, kTooLarge);
  Audio::Snapshot snap;
  if (!DecodeSnapshot(bytes, snap, error)) return false;
  *out = std::move(snap);
  return true;
}

// Writes voices without a registry around them: version, array table, count, then records in the
// PutVoice format. Voices are validated one at a time because no snapshot check covers them, and
// all arrays are gathered before the table is written.
bool AudioState::EncodeLeases(const std::vector<Audio::Voice>& voices, std::vector<uint8_t>* out,
                              std::string* error) {
  if (voices.size() > kMaxLeases) return Fail(error, kTooLarge);
  Assets assets;
  for (const Audio::Voice& v : voices) {
    if (!Audio::Validate(v)) return Fail(error, kVoiceText);
    if (!assets.Add(v.sample.Capture().data)) return Fail(error, "Audio leases exceed snapshot bound");
  }
  Bytes bytes;
  StateBytes::Put(bytes, kVersion);
  assets.Write(bytes);
  StateBytes::Put(bytes, static_cast<uint32_t>(voices.size()));
  for (const Audio::Voice& v : voices) PutVoice(bytes, v, assets);
  if (bytes.size() > kMaxEncodedBytes) return Fail(error, kTooLarge);
  *out = std::move(bytes);
  return true;
}

bool AudioState::DecodeLeases(const std::vector<uint8_t>& bytes, std::vector<Audio::Voice>* out,
                              std::string* error) {
  if (bytes.size() > kMaxDecodedBytes) return Fail(error, kTooLarge);
  StateBytes in(bytes);
  uint32_t version = 0, count = 0;
  std::vector<SharedBytes> assets;
  if (!in.Get(version) || (version != 1 && version != 2) || !ReadAssets(in, assets) ||
      !in.Get(count) || count > kMaxLeases) {
    return Fail(error, kHeader);
  }
  std::vector<Audio::Voice> voices;
  for (uint32_t i = 0; i < count; ++i) {
    // A voice record is at least 236 bytes: a count beyond what is left is refused unread.
    if (in.left() < 236) return Fail(error, kVoiceText);
    Audio::Voice v;
    // There is no paused_all in this blob, so false is passed and version 1 voices come back
    // unpaused.
    if (!GetVoice(in, version, false, assets, v) || !Audio::Validate(v)) {
      return Fail(error, kVoiceText);
    }
    voices.push_back(std::move(v));
  }
  // Reached after exactly `count` records, so any byte left over refuses the whole list.
  if (in.left() != 0) return Fail(error, kTrailing);
  *out = std::move(voices);
  return true;
}

}  // namespace title
