// The audio service's music: the window table, the 48 streams bound to files and voices, the reads
// at once or through the disc reader (MusicRead), the phases and the ten music imports.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/base/notice.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/audio/music_read.h"
#include "hle/diag/prof.h"
#include "hle/stream/stream_service.h"

namespace qr::audio {
namespace {

using orvo::notice::Printf;
using title::MusicAsset;
using Phase = AudioService::Phase;
using SteadyClock = std::chrono::steady_clock;

// The low 16 bits of a voice word name the voice: 0x20005 means voice 5. The upper bits travel on
// to ReserveMusicVoice in the whole word.
constexpr uint32_t kVoiceMask = 0xFFFF;
// Just under three seconds: how long TakeMusicRead polls before it hands over to io::Wait.
constexpr int64_t kFirstBlocksPatienceNs = 2999999999;

uint32_t VoiceOf(uint32_t voice_word) { return voice_word & kVoiceMask; }

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

bool Trace() { return stream::GetSwitches().trace; }

}  // namespace

const io::Job* AudioService::music_read(uint32_t stream) const { return jobs_[stream]; }

void AudioService::ReleaseJob(uint32_t stream) {
  if (jobs_[stream] == nullptr) return;
  io::Release(jobs_[stream]);
  jobs_[stream] = nullptr;
}

// Lets the imports take either stream of a pair: with channel 7 added to primary 3, both 7 and 3
// give 3. An invalid or inactive stream gives -1.
int32_t AudioService::ParentOf(int32_t stream) const {
  if (!ValidStream(stream) || !streams_[stream].active) return -1;
  const int32_t primary = streams_[stream].primary;
  return ValidStream(primary) ? primary : stream;
}

bool AudioService::VoicePlaying(uint32_t voice) const {
  return voice < title::Audio::kVoices && audio_.Inspect().voices[voice].sample.Playing();
}

// When true, IsMusicReady answers 1 as soon as the read is submitted and PlayMusic does the
// waiting, so the answer does not depend on how fast the disc is.
bool AudioService::MusicReadyWaitsForCard() const {
  return GetSettings().deterministic || stream::GetSwitches().wait_card;
}

void AudioService::StopAllStreams() {
  for (int32_t i = 0; i < static_cast<int32_t>(kStreams); ++i) StopStream(i, Phase::kIdle);
}

// Stops a whole pair, whichever of its streams is named. kIdle frees the records; another phase,
// such as kFailed, leaves them active so that later calls can still report it.
void AudioService::StopStream(int32_t stream, Phase phase) {
  if (!ValidStream(stream) || !streams_[stream].active) return;
  int32_t primary = streams_[stream].primary;
  if (!ValidStream(primary)) primary = stream;
  ReleaseJob(static_cast<uint32_t>(primary));
  // Read before the loop, because resetting the primary's record clears its link to the channel.
  const int32_t channel = streams_[primary].channel;
  for (const int32_t s : {primary, channel}) {
    if (!ValidStream(s)) continue;
    Stream& record = streams_[s];
    const uint32_t voice = VoiceOf(record.voice_word);
    if (voice < title::Audio::kVoices) {
      const title::Audio::Voice& v = audio_.Inspect().voices[voice];
      // The voice may have passed to another stream since; it is stopped only if both stream and
      // generation still match this record.
      if (v.music_stream == static_cast<uint32_t>(s) && v.music_generation == record.generation) {
        audio_.StopMusicVoice(static_cast<uint32_t>(s), record.generation, voice);
        if (phase == Phase::kIdle) audio_.HandOffVoice(voice);
      }
    }
    record = Stream{};
    record.phase = phase;
    record.active = phase != Phase::kIdle;
  }
}

// Moves a playing pair to kFinished once the primary's voice has gone silent; the channel's own
// voice is not consulted. Nothing is pushed from the mixer, so a phase is current only after this
// call.
void AudioService::RefreshMusicPhase(int32_t stream) {
  if (!ValidStream(stream)) return;
  Stream& p = streams_[stream];
  if (!p.active || p.primary != -1 || p.phase != Phase::kPlaying) return;
  const uint32_t voice = VoiceOf(p.voice_word);
  if (voice < title::Audio::kVoices && VoicePlaying(voice)) return;
  p.phase = Phase::kFinished;
  if (ValidStream(p.channel)) streams_[p.channel].phase = Phase::kFinished;
}

void AudioService::RefreshMusicPhases() {
  for (int32_t i = 0; i < static_cast<int32_t>(kStreams); ++i) RefreshMusicPhase(i);
}

// Claims the voice while the stream is being bound, before any data exists. StartMusicVoice later
// presents the same stream and generation.
bool AudioService::ReserveStreamVoice(int32_t stream) {
  const Stream& s = streams_[stream];
  const uint32_t voice = VoiceOf(s.voice_word);
  audio_.HandOffVoice(voice);
  return audio_.ReserveMusicVoice(static_cast<uint32_t>(stream), s.generation, s.voice_word,
                                  s.pitch, 0, 0, 0, 0, 0, 0);
}

// The imports.

void AudioService::ReadMusic(int32_t file, uint32_t offset, uint32_t size) {
  auto lock = GameLock();
  // The cast turns a negative file into a huge number, so one comparison covers both ends. No disc
  // access happens here; the window is merely noted for StreamMusic.
  if (static_cast<uint32_t>(file) >= kWindows) {
    counts_.music_errors += 1;
    return;
  }
  windows_[file] = Window{offset, size, true};
}

int32_t AudioService::StreamMusic(int32_t file, int32_t stream, uint32_t voice_word,
                                  uint16_t pitch, bool once) {
  auto lock = GameLock();
  if (!ValidStream(stream) || VoiceOf(voice_word) >= title::Audio::kVoices || file < 0 ||
      file >= static_cast<int32_t>(kWindows) || voice_word > 0x4FFFF) {
    counts_.music_errors += 1;
    return -1;
  }
  // If the slot belonged to a pair, its partner stops as well.
  StopStream(stream, Phase::kIdle);
  Stream& s = streams_[stream];
  s = Stream{};
  // A fresh number for each binding keeps a voice claimed by an earlier use of this slot from
  // matching the new record.
  s.generation = ++stream_generation_;
  s.active = true;
  s.file = file;
  s.voice_word = voice_word;
  s.pitch = pitch;
  s.loop = !once;
  // A copy: a later ReadMusic on the same file does not move a stream already bound.
  s.window = windows_[file];
  s.phase = Phase::kBound;
  counts_.music_plays += 1;
  if (!s.window.known || !ReserveStreamVoice(stream)) {
    counts_.music_errors += 1;
    // The record stays active in kFailed, so PlayMusic on it returns -1 and IsMusicPlaying 0.
    s.phase = Phase::kFailed;
    return -1;
  }
  return stream;
}

// Sets one record without looking up its primary. IssueMusicRead takes both sizes from the
// primary, so that is the stream to name. Once the read is issued the layout is fixed and changes
// are refused; sizes must be non-zero multiples of the 16-byte block.
bool AudioService::SetStreamMusicValue(int32_t stream, uint32_t bytes, bool interleave) {
  if (!ValidStream(stream) || bytes == 0 || bytes % 16 != 0 || !streams_[stream].active ||
      streams_[stream].read_issued) {
    counts_.music_errors += 1;
    return false;
  }
  Stream& s = streams_[stream];
  if (interleave) {
    s.interleave = bytes;
    s.track_ordinal = 0;
  } else {
    s.final_block = bytes;
  }
  return true;
}

void AudioService::InterleaveMusic(int32_t stream, uint32_t bytes) {
  auto lock = GameLock();
  SetStreamMusicValue(stream, bytes, true);
}

void AudioService::SetMusicEnd(int32_t stream, uint32_t bytes) {
  auto lock = GameLock();
  SetStreamMusicValue(stream, bytes, false);
}

void AudioService::AddMusicChannel(int32_t channel, int32_t primary, uint32_t voice_word,
                                   uint32_t value) {
  auto lock = GameLock();
  if (channel == primary || !ValidStream(channel) || !ValidStream(primary) ||
      VoiceOf(voice_word) >= title::Audio::kVoices) {
    counts_.music_errors += 1;
    return;
  }
  const Stream& p = streams_[primary];
  // The primary must be bound, unread and unpaired. As it belongs to no pair, stopping the
  // channel's old pair below cannot reset it.
  if (!p.active || p.primary != -1 || p.read_issued || p.channel != -1 || p.phase != Phase::kBound) {
    counts_.music_errors += 1;
    return;
  }
  StopStream(channel, Phase::kIdle);
  Stream& c = streams_[channel];
  c = Stream{};
  // The pair shares one generation, and the channel takes the second interleaved track through its
  // ordinal 1.
  c.generation = p.generation;
  c.loop = p.loop;
  c.pitch = p.pitch;
  c.file = p.file;
  c.active = true;
  c.primary = primary;
  c.voice_word = voice_word;
  c.track_ordinal = 1;
  c.channel_value = value;
  c.phase = Phase::kBound;
  // Linked before the voice is reserved, so that StopStream on the failure path reaches both
  // records.
  streams_[primary].channel = channel;
  if (!ReserveStreamVoice(channel)) {
    counts_.music_errors += 1;
    StopStream(primary, Phase::kFailed);
  }
}

void AudioService::PrepareMusic(int32_t stream) {
  auto lock = GameLock();
  const int32_t primary = ParentOf(stream);
  if (primary < 0) {
    counts_.music_errors += 1;
    return;
  }
  // Set before the read is issued: it permits the reader thread, and it stops ReadMusicAtOnce from
  // starting the voices on its own.
  streams_[primary].prepared = true;
  IssueMusicRead(primary, lock);
}

int32_t AudioService::IsMusicReady(int32_t stream) {
  auto lock = GameLock();
  const int32_t primary = ParentOf(stream);
  if (primary < 0) return 0;
  // A stream that was never prepared is read in full inside this call, and ReadMusicAtOnce then
  // starts it.
  IssueMusicRead(primary, lock);
  RefreshMusicPhase(primary);
  const Stream& p = streams_[primary];
  // kLanded with no tracks means the job is submitted but not yet taken; until its first blocks
  // are published the answer is 0.
  if (p.phase == Phase::kLanded && p.tracks[0] == nullptr && jobs_[primary] != nullptr &&
      !jobs_[primary]->landing().ready() && !MusicReadyWaitsForCard()) {
    music_not_ready_.fetch_add(1);
    return 0;
  }
  return p.phase == Phase::kLanded || p.phase == Phase::kPlaying ? 1 : 0;
}

int32_t AudioService::PlayMusic(int32_t stream) {
  auto lock = GameLock();
  const int32_t primary = ParentOf(stream);
  if (primary < 0) {
    counts_.music_errors += 1;
    return -1;
  }
  // The order matters: clearing the flag lets a read made here start the music itself,
  // TakeMusicRead then waits for a job already running, and StartMusic does nothing unless the
  // phase is still kLanded.
  streams_[primary].prepared = false;
  IssueMusicRead(primary, lock);
  TakeMusicRead(primary, lock);
  StartMusic(primary);
  return streams_[primary].phase == Phase::kFailed ? -1 : 0;
}

int32_t AudioService::IsMusicPlaying(int32_t stream) {
  auto lock = GameLock();
  const int32_t primary = ParentOf(stream);
  if (primary < 0) return 0;
  RefreshMusicPhase(primary);
  const Phase phase = streams_[primary].phase;
  // Bound and landed streams count as playing too, so the answer is 1 before PlayMusic has been
  // called and turns 0 on finish, failure or stop.
  return phase == Phase::kBound || phase == Phase::kLanded || phase == Phase::kPlaying ? 1 : 0;
}

void AudioService::StopMusic(int32_t stream) {
  auto lock = GameLock();
  const int32_t primary = ParentOf(stream);
  if (primary < 0) return;
  counts_.music_stops += 1;
  StopStream(primary, Phase::kIdle);
}

// Reads.

void AudioService::IssueMusicRead(int32_t primary, std::unique_lock<std::mutex>& lock) {
  Stream& p = streams_[primary];
  if (!p.active || p.primary != -1 || p.read_issued || p.phase != Phase::kBound) return;
  // Set before any work, because ReadMusicAtOnce gives up the lock: a call arriving meanwhile
  // finds the flag and does not read the window twice.
  p.read_issued = true;
  MusicAsset::Layout layout;
  layout.tracks = ValidStream(p.channel) ? 2 : 1;
  layout.interleave = p.interleave;
  layout.final_block = p.final_block;
  layout.loop = p.loop;
  // The reader thread gets the window only if it was prepared, the volume and file range resolve
  // and the layout can land in pieces. Everything else falls through to the blocking read.
  if (p.prepared && io::Async()) {
    stream::StreamService& streams = stream::Service();
    unsigned long long start = 0;
    unsigned long length = 0;
    const orvo::app::IsoFs* volume = streams.volume();
    if (volume != nullptr && streams.FileRange(p.file, p.window.offset, p.window.size, start, length) &&
        length != 0 && MusicLanding::Accepted(layout, length)) {
      if (length != p.window.size) streams.CountShortRead();
      ReleaseJob(static_cast<uint32_t>(primary));
      MusicRead* job = new MusicRead(layout, start, length);
      jobs_[primary] = job;
      io::Submit(job, volume);
      counts_.music_reads += 1;
      counts_.music_read_bytes += length;
      // Here kLanded means submitted, not arrived: the stream's tracks stay null until
      // TakeMusicRead fetches them.
      p.phase = Phase::kLanded;
      if (ValidStream(p.channel)) streams_[p.channel].phase = Phase::kLanded;
      if (Trace()) {
        Printf("[audio] music window file %d +0x%X %u bytes: reading in pieces off the game thread "
               "(%u tracks)\n",
               p.file, p.window.offset, static_cast<uint32_t>(length), layout.tracks);
      }
      return;
    }
  }
  ReadMusicAtOnce(primary, layout, lock);
}

void AudioService::ReadMusicAtOnce(int32_t primary, const MusicAsset::Layout& layout,
                                   std::unique_lock<std::mutex>& lock) {
  // A copy, so that the read and the messages use fixed values while the lock is released.
  const Stream before = streams_[primary];
  const auto start = SteadyClock::now();
  std::vector<uint8_t> bytes;
  MusicAsset::Data data;
  std::string error;
  bool read = false, split = false;
  if (before.window.size > MusicAsset::kMaxWindowBytes) {
    error = "music window larger than 64 MiB";
    // Nothing was read, but true steers past the silent failed-read exit to the refusal below,
    // which prints the error.
    read = true;
  } else {
    // The disc read and the splitting run without the game lock, so other threads can take it
    // meanwhile; they touch locals alone.
    lock.unlock();
    read = stream::Service().ReadFileBytes(before.file, before.window.offset, before.window.size,
                                           bytes) &&
           !bytes.empty();
    if (read) split = MusicAsset::Read(bytes, layout, &data, &error);
    lock.lock();
  }
  Stream& p = streams_[primary];
  if (!read) {
    counts_.music_errors += 1;
    StopStream(primary, Phase::kFailed);
    return;
  }
  counts_.music_reads += 1;
  counts_.music_read_bytes += bytes.size();
  if (!split) {
    counts_.music_errors += 1;
    Printf("[quillrun] audio: music window (file %d +0x%X, %u bytes) refused: %s\n", before.file,
           before.window.offset, before.window.size, error.c_str());
    StopStream(primary, Phase::kFailed);
    return;
  }
  p.Take(data);
  p.phase = Phase::kLanded;
  if (ValidStream(p.channel)) streams_[p.channel].phase = Phase::kLanded;
  const double ms = MsSince(start);
  counts_.prepare_max_ms = std::max(counts_.prepare_max_ms, ms);
  if (Trace()) {
    Printf("[audio] music window file %d +0x%X %u bytes read + resolved in %.2f ms (%u tracks)\n",
           p.file, p.window.offset, p.window.size, ms, layout.tracks);
  }
  // A prepared stream rests in kLanded until PlayMusic; an unprepared one starts here.
  if (!p.prepared) StartMusic(primary);
}

void AudioService::TakeMusicRead(int32_t primary, std::unique_lock<std::mutex>& lock) {
  MusicRead* job = jobs_[primary];
  Stream& p = streams_[primary];
  // Returns at once when there is no job, as after a blocking read, or when the tracks were
  // already taken.
  if (job == nullptr || p.phase != Phase::kLanded || p.tracks[0] != nullptr) return;
  if (!job->landing().ready()) {
    const auto start = SteadyClock::now();
    // Released for the wait, which may last seconds; polling every 0.2 ms ends as soon as the
    // first blocks are published.
    lock.unlock();
    {
      static const uint16_t section = prof::Register("music: waiting for a window's first blocks");
      prof::SectionScope waiting(section);
      while (!job->landing().ready() &&
             std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start)
                     .count() <= kFirstBlocksPatienceNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(200000));
      }
      if (!job->landing().ready()) io::Wait(job, "a music window's start");
    }
    lock.lock();
    counts_.prepare_max_ms = std::max(counts_.prepare_max_ms, MsSince(start));
  }
  const MusicAsset::Data& data = job->landing().data();
  // Ready without tracks: the read ended before the first piece could be used.
  if (data.track_count == 0) {
    counts_.music_errors += 1;
    StopStream(primary, Phase::kFailed);
    return;
  }
  // The rest of the window may still be landing; voices follow it through the published block
  // counts.
  p.Take(data);
}

void AudioService::StartMusic(int32_t primary) {
  Stream& p = streams_[primary];
  if (p.phase != Phase::kLanded) return;
  const int32_t channel = p.channel;
  if (p.header_bytes != 0 && p.header_rate != 0) {
    const uint32_t pitch = title::Audio::PitchOfRate(p.header_rate);
    // A pitch outside 1 to 16383 is ignored and the one given to StreamMusic stays. Otherwise both
    // voices change, since they were reserved with the old pitch.
    if (pitch >= 1 && pitch <= 16383) {
      for (const int32_t s : {primary, channel}) {
        if (!ValidStream(s)) continue;
        streams_[s].pitch = static_cast<uint16_t>(pitch);
        audio_.SetVoicePitch(VoiceOf(streams_[s].voice_word), static_cast<uint16_t>(pitch));
      }
      if (Trace()) {
        Printf("[audio] music window file %d +0x%X keys on at its header's %u Hz (pitch 0x%X)\n",
               p.file, p.window.offset, p.header_rate, pitch);
      }
    }
  }
  for (const int32_t s : {primary, channel}) {
    if (!ValidStream(s)) continue;
    Stream& record = streams_[s];
    // A channel whose window holds a single track plays track 0 as well: ordinal 1 is not below a
    // count of 1.
    const uint32_t track = record.track_ordinal < p.track_count ? record.track_ordinal : 0;
    if (!audio_.StartMusicVoice(static_cast<uint32_t>(s), record.generation,
                                VoiceOf(record.voice_word), p.tracks[track])) {
      counts_.music_errors += 1;
      // If the channel fails after the primary has started, this stops both. It also resets
      // `record`, hence the immediate return.
      StopStream(primary, Phase::kFailed);
      return;
    }
    record.phase = Phase::kPlaying;
  }
  counts_.music_starts += 1;
}

}  // namespace qr::audio
