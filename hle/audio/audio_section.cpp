// The audio service's "QRAU" savestate section: the boundary rate, the sound-memory cursor, the
// music window table, the 48 streams and the counters, then the registry's title::AudioState
// blob. A payload is outside input: everything is read and checked (the blob decoded, the
// registry asked) before anything changes. Tracks are not saved: a restore re-attaches the tracks
// its voices hold, or reads the window again.
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio_state.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/audio/music_read.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace qr::audio {

// Holding place for a parsed payload, so that a bad one can be dropped with the live service
// untouched. Check and Restore allocate it on the heap, which keeps the window and stream tables
// off the stack.
struct AudioService::Decoded {
  uint32_t hz = 60;
  uint32_t cursor = 0;
  uint64_t generation = 0;
  std::array<Window, kWindows> windows{};
  std::array<Stream, kStreams> streams{};
  AudioCounts counts;
  bool has_blob = false;
  title::Audio::Snapshot snapshot;
};

namespace {

using orvo::savestate::PayloadReader;
using Phase = AudioService::Phase;

// The fixed head: version 4, rate 4, cursor 4, generation 8 and window count 4 make 24 bytes.
constexpr size_t kHeadBytes = 24;

using orvo::Fail;
constexpr const char* kWho = "qr::audio";  // the first word of its failure lines

// Packs one stream at fixed byte offsets with no padding, which is why fields such as generation
// (bytes 45 to 52) sit unaligned. The last byte used is 55, so the record needs at least 56.
// GetStream reads the same offsets; move them together and change kPayloadVersion, since the
// parser accepts just that one version.
void PutStream(std::vector<uint8_t>& payload, const AudioService::Stream& s) {
  uint8_t r[AudioService::kStreamRecordBytes] = {};
  r[0] = s.active;
  orvo::bytes::Store32(r + 1, static_cast<uint32_t>(s.primary));
  orvo::bytes::Store32(r + 5, static_cast<uint32_t>(s.channel));
  orvo::bytes::Store32(r + 9, static_cast<uint32_t>(s.file));
  orvo::bytes::Store32(r + 13, s.voice_word);
  orvo::bytes::Store16(r + 17, s.pitch);
  r[19] = s.loop;
  orvo::bytes::Store32(r + 20, s.interleave);
  orvo::bytes::Store32(r + 24, s.final_block);
  orvo::bytes::Store32(r + 28, s.track_ordinal);
  orvo::bytes::Store32(r + 32, s.channel_value);
  orvo::bytes::Store32(r + 36, s.window.offset);
  orvo::bytes::Store32(r + 40, s.window.size);
  r[44] = s.window.known;
  orvo::bytes::Store64(r + 45, s.generation);
  r[53] = s.prepared;
  r[54] = s.read_issued;
  r[55] = static_cast<uint8_t>(s.phase);
  orvo::savestate::PutBytes(payload, r, sizeof r);
}

// The phase byte is checked before it is cast, which relies on kFailed being the last enumerator.
// Resetting the stream first clears what the record does not carry, such as its track pointers.
bool GetStream(PayloadReader& in, AudioService::Stream& s) {
  uint8_t r[AudioService::kStreamRecordBytes];
  if (!in.GetBytes(r, sizeof r) || r[55] > static_cast<uint8_t>(Phase::kFailed)) return false;
  s = AudioService::Stream{};
  s.active = r[0] != 0;
  s.primary = static_cast<int32_t>(orvo::bytes::Load32(r + 1));
  s.channel = static_cast<int32_t>(orvo::bytes::Load32(r + 5));
  s.file = static_cast<int32_t>(orvo::bytes::Load32(r + 9));
  s.voice_word = orvo::bytes::Load32(r + 13);
  s.pitch = orvo::bytes::Load16(r + 17);
  s.loop = r[19] != 0;
  s.interleave = orvo::bytes::Load32(r + 20);
  s.final_block = orvo::bytes::Load32(r + 24);
  s.track_ordinal = orvo::bytes::Load32(r + 28);
  s.channel_value = orvo::bytes::Load32(r + 32);
  s.window.offset = orvo::bytes::Load32(r + 36);
  s.window.size = orvo::bytes::Load32(r + 40);
  s.window.known = r[44] != 0;
  s.generation = orvo::bytes::Load64(r + 45);
  s.prepared = r[53] != 0;
  s.read_issued = r[54] != 0;
  s.phase = static_cast<Phase>(r[55]);
  return true;
}

}  // namespace

void AudioService::Serialize(std::vector<uint8_t>& payload) {
  // Pending music reads are waited for before the lock is taken, so a slow disc does not keep
  // GameLock held.
  for (MusicRead* job : jobs_) {
    if (job != nullptr) io::Wait(job, "a save state");
  }
  auto lock = GameLock();
  std::vector<uint8_t> blob;
  std::string error;
  // A failed capture does not stop the save: an empty blob is written, and a later restore then
  // leaves the registry as it finds it.
  if (!title::AudioState::Encode(audio_.CaptureLoads(), &blob, &error)) {
    orvo::notice::Printf("[quillrun] audio: state not captured: %s\n", error.c_str());
    blob.clear();
  }
  using orvo::savestate::PutU32;
  PutU32(payload, kPayloadVersion);
  PutU32(payload, boundary_hz_);
  PutU32(payload, sound_memory_);
  orvo::savestate::PutU64(payload, stream_generation_);
  PutU32(payload, kWindows);
  for (const Window& w : windows_) {
    PutU32(payload, w.offset);
    PutU32(payload, w.size);
    payload.push_back(w.known ? 1 : 0);
  }
  PutU32(payload, kStreams);
  for (const Stream& s : streams_) PutStream(payload, s);
  // The counters go out as raw memory, which makes the layout of AudioCounts part of the format.
  orvo::savestate::PutBytes(payload, &counts_, sizeof counts_);
  savestate::PutVector(payload, blob);
}

// Fills out and touches no member. After a failure out may be half filled, and both callers
// discard it.
bool AudioService::ParsePayload(const std::vector<uint8_t>& payload, Decoded& out,
                                std::string* error) const {
  PayloadReader in(payload.data(), payload.size());
  uint32_t version = 0, windows = 0, streams = 0;
  if (payload.size() < kHeadBytes || !in.GetU32(version) || !in.GetU32(out.hz) ||
      !in.GetU32(out.cursor) || !in.GetU64(out.generation) || !in.GetU32(windows) ||
      version != kPayloadVersion || windows != kWindows) {
    return Fail(error, kWho, "payload");
  }
  for (Window& w : out.windows) {
    uint8_t known = 0;
    if (!in.GetU32(w.offset) || !in.GetU32(w.size) || !in.GetBytes(&known, 1)) {
      return Fail(error, kWho, "payload truncated (windows)");
    }
    w.known = known != 0;
  }
  if (!in.GetU32(streams) || streams != kStreams) return Fail(error, kWho, "payload (streams)");
  for (Stream& s : out.streams) {
    if (!GetStream(in, s)) return Fail(error, kWho, "payload truncated (streams)");
  }
  std::vector<uint8_t> blob;
  if (!in.GetBytes(&out.counts, sizeof out.counts) || !savestate::GetVector(in, blob, kMaxBlobBytes)) {
    return Fail(error, kWho, "payload truncated (audio)");
  }
  // The saved ring figures are cleared because Count() takes them from the live ring.
  out.counts.ring = RingCounts{};
  out.has_blob = !blob.empty();
  std::string why;
  if (out.has_blob && !title::AudioState::Decode(blob, &out.snapshot, &why)) {
    return Fail(error, kWho, "title::Audio snapshot: " + why);
  }
  return true;
}

// Runs the same parse as Restore, then asks the registry whether it would accept the snapshot
// instead of handing it over.
bool AudioService::Check(const std::vector<uint8_t>& payload, std::string* error) {
  auto decoded = std::make_unique<Decoded>();
  if (!ParsePayload(payload, *decoded, error)) return false;
  auto lock = GameLock();
  if (decoded->has_blob && !audio_.CanRestoreLoads(decoded->snapshot)) {
    return Fail(error, kWho, "title::Audio rejected the snapshot");
  }
  return true;
}

bool AudioService::Restore(const std::vector<uint8_t>& payload, std::string* error) {
  auto decoded = std::make_unique<Decoded>();
  if (!ParsePayload(payload, *decoded, error)) return false;
  {
    auto lock = GameLock();
    // After parsing, this is the one step that can still refuse, so it comes before the service's
    // own members are assigned.
    if (decoded->has_blob && !audio_.RestoreLoads(decoded->snapshot, nullptr)) {
      return Fail(error, kWho, "title::Audio rejected the snapshot");
    }
    // Another rate is not an error; the current one stays.
    if (decoded->hz == 60 || decoded->hz == 50) boundary_hz_ = decoded->hz;
    sound_memory_ = decoded->cursor;
    stream_generation_ = decoded->generation;
    windows_ = decoded->windows;
    // The jobs belong to the streams about to be replaced, so they are released before the records
    // change.
    for (uint32_t i = 0; i < kStreams; ++i) ReleaseJob(i);
    streams_ = decoded->streams;
    counts_ = decoded->counts;
    // Runs as a second pass because a stream may look at the record of its partner channel, and
    // needs the registry's voices restored already.
    for (uint32_t i = 0; i < kStreams; ++i) ReattachOrReread(i);
  }
  HookClock();
  return true;
}

// Gives a restored stream its track data again. It applies to streams with no primary whose read
// was issued and had landed or was playing; a secondary channel is served through its primary.
// Restore calls it with GameLock held.
void AudioService::ReattachOrReread(uint32_t i) {
  Stream& p = streams_[i];
  if (!p.active || p.primary != -1 || !p.read_issued ||
      (p.phase != Phase::kLanded && p.phase != Phase::kPlaying)) {
    return;
  }
  p.tracks[0] = p.tracks[1] = nullptr;
  p.track_count = ValidStream(p.channel) ? 2 : 1;
  if (p.phase == Phase::kPlaying) {
    bool found = false;
    // Looks at the stream and then its partner: stream 3 with channel 4 checks records 3 and 4. A
    // voice counts if it still names that stream and holds sample data.
    for (const int32_t s : {static_cast<int32_t>(i), p.channel}) {
      if (!ValidStream(s)) continue;
      const Stream& record = streams_[s];
      const uint32_t voice = record.voice_word & 0xFFFF;
      if (voice >= title::Audio::kVoices) continue;
      const title::Audio::Voice& v = audio_.Inspect().voices[voice];
      if (v.music_stream != static_cast<uint32_t>(s) || v.sample.Capture().data == nullptr) continue;
      // An ordinal beyond the track count falls back to 0: ordinal 1 with a single track becomes
      // 0.
      const uint32_t track = record.track_ordinal < p.track_count ? record.track_ordinal : 0;
      p.tracks[track] = v.sample.Capture().data;
      found = true;
    }
    if (found) return;
  }
  title::MusicAsset::Layout layout;
  layout.tracks = p.track_count;
  layout.interleave = p.interleave;
  layout.final_block = p.final_block;
  layout.loop = p.loop;
  std::vector<uint8_t> bytes;
  title::MusicAsset::Data data;
  std::string why;
  // The size comes from the payload, so it is bounded before the file read is asked for that many
  // bytes.
  const bool read = p.window.size <= title::MusicAsset::kMaxWindowBytes &&
                    stream::Service().ReadFileBytes(p.file, p.window.offset, p.window.size, bytes) &&
                    !bytes.empty();
  if (read && title::MusicAsset::Read(bytes, layout, &data, &why)) {
    p.Take(data);
    return;
  }
  // A failed re-read does not fail the restore: the stream keeps null tracks, and a notice appears
  // in verbose mode.
  if (GetSettings().verbose) {
    orvo::notice::Printf("[quillrun] audio: music window of stream %u not re-read after load (%s)\n",
                         i, why.empty() ? "the file is closed" : why.c_str());
  }
}

}  // namespace qr::audio
