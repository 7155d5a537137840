// qr::audio::AudioService: the host side of every game sound. It owns the sound processor model
// (title::Audio), the mixer, the pull ring and the SDL audio device; the game's audio imports
// reach it on the game thread, and its boundary hook "audio mix" mixes one boundary of 48 kHz
// stereo (800 frames at 60 Hz, 960 at 50 Hz), hands it to the harness and pushes it into the ring,
// from which the device thread pulls. In real-time mode (QR_AUDIO_RT, never in deterministic or
// harness runs) the device thread mixes instead whenever the ring runs low.
//
// Import arguments are the game's: every voice number is checked before anything else (refused
// numbers take no lock), every refusal is counted, and the lines about refusals the game may repeat
// each frame print once per process.
//
// Threads: one mutex guards the registry, the mixer, the mix buffers and the counters; the game
// thread takes it with a try-lock first and a counted blocking lock second (LockTimed); the device
// thread takes it only in its refill, and skips the refill rather than wait when the ring already
// holds what the callback needs. The producer counters are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/audio.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/music_asset.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"
#include "engine/savestate/savestate.h"
#include "hle/disc/io.h"
#include "engine/platform/sdl/audio_pull_ring.h"
#include "engine/platform/sdl/sdl_audio_sink.h"
#include "engine/sound/audio_mixer.h"
#include "engine/sound/sources.h"

namespace qr {
class Clock;
}

namespace qr::audio {

// The pull ring's counters, as the reports give them.
struct RingCounts {
  uint64_t pushed = 0;
  uint64_t pulled = 0;
  uint64_t dropped = 0;
  uint64_t underruns = 0;
  uint64_t overruns = 0;
  uint64_t padded = 0;
};

// The service's counter block, saved whole in savestates (21 words, 168 bytes). The six ring
// slots stay 0 in the service; Count fills them from the ring.
struct AudioCounts {
  uint64_t mix_ticks = 0;
  uint64_t frames_mixed = 0;
  uint64_t plays_accepted = 0;
  uint64_t plays_refused = 0;
  uint64_t banks_stored = 0;
  uint64_t banks_refused = 0;
  uint64_t bank_bytes = 0;
  uint64_t music_plays = 0;
  uint64_t music_starts = 0;
  uint64_t music_stops = 0;
  uint64_t music_reads = 0;
  uint64_t music_read_bytes = 0;
  uint64_t music_errors = 0;
  uint64_t reverb_calls = 0;
  double prepare_max_ms = 0;
  RingCounts ring;
};
static_assert(sizeof(AudioCounts) == 168);

struct ProducerStats {
  uint64_t device_ticks = 0;
  uint64_t boundary_ticks = 0;
  uint64_t refill_waits = 0;
  uint64_t refill_skips = 0;
  uint64_t relatches = 0;
  uint64_t trimmed = 0;
  uint64_t pulled = 0;
  uint64_t refills = 0;
  uint64_t refills_over_4ms = 0;
  uint64_t game_waits = 0;
  double refill_max_ms = 0;
  double refill_mean_ms = 0;
  double seconds_open = 0;
  double game_wait_ms = 0;
  double game_wait_max_ms = 0;
};

struct AudioHealth {
  RingCounts ring;
  bool device = false;
};

class MusicRead;

class AudioService final : public orvo::sound::VoiceSource {
 public:
  static constexpr uint32_t kWindows = 256;
  static constexpr uint32_t kStreams = 48;
  static constexpr uint32_t kPayloadVersion = 1;
  static constexpr size_t kStreamRecordBytes = 56;
  static constexpr size_t kFixedPayloadBytes = 5192;  // everything before the audio blob
  static constexpr size_t kMaxBlobBytes = 80ull << 20;  // 83,886,080

  enum class Phase : uint8_t { kIdle, kBound, kLanded, kPlaying, kFinished, kFailed };

  // Where a stream file's music window lies (orve_audio_read_music).
  struct Window {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool known = false;
  };

  // One music stream; the defaults are its cleared state.
  struct Stream {
    bool active = false;
    int32_t primary = -1;  // the stream whose right channel this is; -1 for a primary
    int32_t channel = -1;  // the right channel of this primary; -1 none
    int32_t file = -1;
    uint32_t voice_word = 0;  // group << 16 | voice
    uint16_t pitch = 4096;
    bool loop = true;
    uint32_t interleave = 0;
    uint32_t final_block = 0;
    uint32_t track_ordinal = 0;  // 0 for a primary, 1 for a right channel
    uint32_t channel_value = 0;
    Window window;
    uint64_t generation = 0;
    bool prepared = false;
    bool read_issued = false;
    Phase phase = Phase::kIdle;
    title::MusicAsset::SharedBytes tracks[2];
    uint32_t track_count = 0;
    uint32_t header_bytes = 0;
    uint32_t header_rate = 0;
    uint32_t unused = 0;
    uint64_t window_bytes = 0;

    // Takes a split window's tracks and facts.
    void Take(const title::MusicAsset::Data& data) {
      tracks[0] = data.track[0];
      tracks[1] = data.track[1];
      track_count = data.track_count;
      header_bytes = data.header_bytes;
      header_rate = data.header_rate;
      unused = data.unused;
      window_bytes = data.window_bytes;
    }
  };

  static constexpr uint32_t kOutputRate = 48000;
  static constexpr uint32_t kSoundMemoryStart = 0x5010;  // 20,496
  static constexpr float kGroupGain = 32767.0f / 65536.0f;
  static constexpr uint32_t kRefillFloats = 1920;  // 960 stereo frames

  AudioService();
  ~AudioService() override;
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  // The mixer's view, with the lock held by the mixing thread.
  void BeginMixTick() override;
  bool StepVoice(unsigned channel, float& left, float& right) override;
  bool OwnedChannels(uint64_t& mask) override;
  bool StepVoices(unsigned channel, int frames, float* left, float* right) override;

  // The game's imports (game thread).
  void Reset();
  void PauseAll();
  void ResumeAll();
  void LendToMovie();
  void ReclaimFromMovie();
  void CompactSoundMemory() {}
  void SetGroupVolume(int32_t group, uint32_t left, uint32_t right);
  int32_t SetVoiceVolume(int32_t voice, int16_t left, int16_t right);
  int32_t SetVoicePitch(int32_t voice, uint16_t pitch);
  void SetVoiceReverb(int32_t voice, bool on);
  void ReleaseVoice(int32_t voice, uint32_t release);
  int32_t IsVoiceFree(int32_t voice);
  void SetReverb(int32_t a, int32_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f);
  void ClearReverb(int32_t core);
  void SetReverbVolume(int32_t core, int16_t left, int16_t right);
  uint32_t ReserveSoundMemory(uint32_t bytes);
  void SoundBankLoaded(uint16_t bank);
  void ReserveSounds(uint16_t count);
  void ReleaseSound(uint32_t sound);
  int32_t PlaySound(uint32_t sound, uint32_t target, int16_t left, int16_t right, uint16_t pitch,
                    uint32_t attack, uint32_t release, uint32_t loops);
  static uint32_t PitchOfRate(int32_t rate);
  uint32_t ChannelBufferAddress(int32_t channel);
  int32_t InitialiseRemote();
  // Music (the ten music imports).
  void ReadMusic(int32_t file, uint32_t offset, uint32_t size);
  int32_t StreamMusic(int32_t file, int32_t stream, uint32_t voice_word, uint16_t pitch, bool once);
  void InterleaveMusic(int32_t stream, uint32_t bytes);
  void AddMusicChannel(int32_t channel, int32_t primary, uint32_t voice_word, uint32_t value);
  void SetMusicEnd(int32_t stream, uint32_t bytes);
  void PrepareMusic(int32_t stream);
  int32_t IsMusicReady(int32_t stream);
  int32_t PlayMusic(int32_t stream);
  int32_t IsMusicPlaying(int32_t stream);
  void StopMusic(int32_t stream);

  // The "QRAU" section.
  void Serialize(std::vector<uint8_t>& payload);
  // Checks a payload without changing anything (the same texts as Restore).
  bool Check(const std::vector<uint8_t>& payload, std::string* error);
  bool Restore(const std::vector<uint8_t>& payload, std::string* error);

  // The host's calls.
  void Configure(bool enabled);
  bool enabled() const { return enabled_; }
  // Keeps a sound bank's bytes (cut to whole 16-byte blocks, with a line); false when refused.
  bool StoreSoundBank(uint32_t bank, std::vector<uint8_t> bytes);
  // The movie player's PCM, given to the mixer.
  void SetMovieSource(orvo::sound::PcmSource* movie);
  // Adds the boundary hook, then opens the device once (a failed open is tried again next time).
  void EnsureDevice();
  void HookClock();
  void OnBoundary();
  void Refill(int frames);
  void SetBoundaryHz(uint32_t hz);
  uint32_t boundary_hz() const { return boundary_hz_; }
  bool DeviceOpen() const { return device_open_; }
  void CloseDevice();
  // One tick at a boundary, under the lock, into `buffer`.
  void MixTick(std::vector<float>& buffer);
  bool real_time() const { return real_time_; }

  // Reports.
  AudioCounts Count();
  ProducerStats Producers() const;
  AudioHealth Health() const;
  void LogProducers(uint64_t boundary);
  void LogMixCensus(uint64_t boundary);
  void WriteReport();

  // For the tests and the reports.
  const title::Audio& registry() const { return audio_; }
  orvo::platform::sdl::AudioPullRing& ring() { return *ring_; }
  const orvo::sound::AudioMixer& mixer() const { return mixer_; }
  const std::vector<float>& boundary_buffer() const { return boundary_buffer_; }
  uint64_t log_period() const { return log_period_; }
  uint64_t census_period() const { return census_period_; }
  uint64_t music_not_ready() const { return music_not_ready_.load(); }
  const Stream& stream(uint32_t i) const { return streams_[i]; }
  const Window& window(uint32_t file) const { return windows_[file]; }
  uint64_t stream_generation() const { return stream_generation_; }
  uint32_t sound_memory() const { return sound_memory_; }
  const io::Job* music_read(uint32_t stream) const;
  std::mutex& mutex_for_testing() { return mutex_; }

 private:
  struct MixTiming {
    uint64_t mixes = 0, device_mixes = 0, boundary_mixes = 0;
    uint64_t owned = 0, playing = 0, held = 0;
    uint64_t total_ns = 0, longest_ns = 0;
  };
  struct CensusMark {
    MixTiming timing;
    title::SampleVoice::Census voices;
    uint64_t mixer_owned = 0;
  };

  std::unique_lock<std::mutex> GameLock();
  void MixLocked(std::vector<float>& buffer, bool at_boundary);
  void OnBoundaryHook(uint64_t boundary);
  // Says once per boundary when music windows did not land within the wait limit since the last.
  void TellStalls();
  bool RealTimeWanted() const;
  RingCounts ReadRing() const;
  static void RefillThunk(void* user, int frames);
  static void TapThunk(void* user, const float* frames, int count);
  void ReadEnvironment();
  // Music streaming (music_streams.cpp); all with the lock held.
  struct Decoded;
  void StopAllStreams();
  void RefreshMusicPhases();
  void IssueMusicRead(int32_t primary, std::unique_lock<std::mutex>& lock);
  void ReadMusicAtOnce(int32_t primary, const title::MusicAsset::Layout& layout,
                       std::unique_lock<std::mutex>& lock);
  void TakeMusicRead(int32_t primary, std::unique_lock<std::mutex>& lock);
  void StartMusic(int32_t primary);
  void StopStream(int32_t stream, Phase phase);
  void RefreshMusicPhase(int32_t stream);
  int32_t ParentOf(int32_t stream) const;
  bool VoicePlaying(uint32_t voice) const;
  bool MusicReadyWaitsForCard() const;
  bool ReserveStreamVoice(int32_t stream);
  bool ValidStream(int32_t stream) const { return static_cast<uint32_t>(stream) < kStreams; }
  bool SetStreamMusicValue(int32_t stream, uint32_t bytes, bool interleave);
  void ReleaseJob(uint32_t stream);
  // The section's steps (audio_section.cpp).
  bool ParsePayload(const std::vector<uint8_t>& payload, Decoded& out, std::string* error) const;
  void ReattachOrReread(uint32_t stream);
  bool ValidVoice(int32_t voice) const { return static_cast<uint32_t>(voice) < title::Audio::kVoices; }

  title::Audio audio_;
  orvo::sound::AudioMixer mixer_;
  std::unique_ptr<orvo::platform::sdl::AudioPullRing> ring_;
  std::unique_ptr<orvo::platform::sdl::SdlAudioSink> sink_;
  bool enabled_ = true;
  bool device_open_ = false;
  Clock* hooked_clock_ = nullptr;
  uint64_t stalls_told_ = title::SampleLanding::Timeouts();  // the landing timeouts already told
  uint32_t boundary_hz_ = 60;
  std::vector<float> boundary_buffer_;
  uint32_t sound_memory_ = kSoundMemoryStart;
  AudioCounts counts_;
  std::atomic<uint64_t> music_not_ready_{0};
  std::mutex mutex_;
  bool real_time_ = false;
  bool boundary_carries_movie_ = false;
  orvo::sound::PcmSource* movie_ = nullptr;
  std::vector<float> refill_buffer_;
  uint64_t owned_mask_ = 0;

  std::atomic<uint64_t> device_ticks_{0}, boundary_ticks_{0}, refill_waits_{0}, refill_skips_{0},
      refills_{0}, refill_ns_{0}, refills_over_4ms_{0};
  std::atomic<uint32_t> refill_max_us_{0};
  int64_t device_open_ns_ = 0;

  uint64_t log_period_ = 0;
  uint64_t census_period_ = 0;
  MixTiming timing_;
  CensusMark census_mark_;

  int mixing_slot_ = -1;
  uint16_t sections_[7] = {};
  std::FILE* pcm_file_ = nullptr;
  std::FILE* tap_file_ = nullptr;

  std::array<Window, kWindows> windows_{};
  std::array<Stream, kStreams> streams_{};
  std::array<MusicRead*, kStreams> jobs_{};  // owned; given back through qr::io::Release
  uint64_t stream_generation_ = 0;
};

// The process-wide service, made on first use (its "QRAU" section is registered then).
AudioService& Service();
// Registers the "QRAU" section of the one service (nothing when the tag is registered already).
void RegisterSection();
namespace testing {
// Tests, after emptying the savestate registry: the next Service() registers the section again,
// as its first use does.
void RegisterSectionAtNextUse();
// Tests: the next device opening runs the mix bench (QR_AUDIO_BENCH) again, as the first does.
void BenchAtNextOpening();
}  // namespace testing
// Makes the service when needed and sets whether it may open a device. Start-up calls it once,
// before anything opens the device.
void Configure(bool enabled);
AudioHealth Health();
// The five exit lines.
void Report();
void SetBoundaryHz(uint32_t hz);
void OnBoundary();
// The stream service's store for a landed sound bank.
bool StoreSoundBank(uint32_t bank, std::vector<uint8_t> bytes);
// The count of music readiness questions answered not ready.
uint64_t MusicNotReady();

// The game threads' lock waits on the service mutex, process-wide.
struct GameWaits {
  uint64_t count = 0;
  uint64_t total_ns = 0;
  uint64_t longest_ns = 0;
};
GameWaits GameLockWaits();

// The mix bench: times and cross-checks the two voice loops and the two decoders; returns its line.
std::string RunMixBench();

}  // namespace qr::audio
