// qr::audio::AudioService: creation, the game's calls, the device, the boundary and real-time
// mixing. The reports are in audio_reports.cpp, the mix bench in mix_bench.cpp.
#include "hle/audio/audio_service.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/diag/prof.h"
#include "hle/movie/movie_audio.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace qr::audio {
namespace {

using orvo::notice::Once;
using orvo::notice::Printf;
using orvo::notice::User;
using SteadyClock = std::chrono::steady_clock;

// Profiler sections, in registration order.
enum Section {
  // These values index both sections_ and kSectionNames, and the constructor registers exactly
  // seven of them, so a new section must be added to both lists at the same place and to that
  // count.
  kControls,
  kMixer,
  kVoices,
  kRingPush,
  kRefillWait,
  kRefill,
  kDevice,
};
const char* const kSectionNames[] = {
    "audio: controls + music phases",
    "audio: the mixer (channel sums + output clamp)",
    "audio: the voices (ADPCM decode + envelope + interpolation)",
    "audio: the ring push",
    "audio: refill waiting for the game thread's lock",
    "audio: refill (between the mixed ticks)",
    "audio: SDL + the device's buffer wait (outside the refill; mostly blocked)",
};

// GameLock adds to these only when its try-lock fails, so an uncontended call leaves them alone.
// GameLockWaits loads them one after another, so its three numbers need not belong to the same
// instant.
std::atomic<uint64_t> g_wait_count{0};
std::atomic<uint64_t> g_wait_ns{0};
std::atomic<uint64_t> g_wait_longest_ns{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

// A failed exchange reloads seen, so the loop ends once the slot holds something at least as
// large. With 5 in the slot and 9 to store, a 12 written meanwhile by another thread makes the
// exchange fail, seen becomes 12 and the 12 stays.
void KeepLargest(std::atomic<uint64_t>& slot, uint64_t value) {
  uint64_t seen = slot.load(std::memory_order_relaxed);
  while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// The service exists before any savestate is saved or loaded.
const bool g_preparer = [] {
  savestate::AddOwnerPreparer([] {
    Service();
    RegisterSection();  // again after a registry reset; a registered tag is kept
  });
  return true;
}();

}  // namespace

GameWaits GameLockWaits() {
  return GameWaits{g_wait_count.load(), g_wait_ns.load(), g_wait_longest_ns.load()};
}

AudioService::AudioService() : mixer_(this) {
  // The gain is 32767/65536, about 0.49998, so each of the two groups enters the mix at just under
  // half level.
  mixer_.SetGroup(0, kGroupGain, kGroupGain);
  mixer_.SetGroup(1, kGroupGain, kGroupGain);
  ring_ = std::make_unique<orvo::platform::sdl::AudioPullRing>();
  sink_ = std::make_unique<orvo::platform::sdl::SdlAudioSink>();
  ring_->SetRelatch(true);
  ReadEnvironment();
  for (int i = 0; i < 7; ++i) sections_[i] = prof::Register(kSectionNames[i]);
  (void)g_preparer;
}

AudioService::~AudioService() {
  // The device goes first because its thread calls back into this object and writes to tap_file_,
  // which is closed below.
  CloseDevice();
  for (uint32_t i = 0; i < kStreams; ++i) ReleaseJob(i);
  if (pcm_file_ != nullptr) std::fclose(pcm_file_);
  if (tap_file_ != nullptr) std::fclose(tap_file_);
}

void AudioService::ReadEnvironment() {
  // An empty value counts as unset, and a file that cannot be opened leaves the pointer null,
  // which turns the tap off.
  if (const auto tap = orvo::env::Text("QR_AUDIO_TAP"); tap && !tap->empty()) {
    tap_file_ = std::fopen(tap->c_str(), "wb");
  }
  if (const auto pcm = orvo::env::Text("QR_AUDIO_PCM"); pcm && !pcm->empty()) {
    pcm_file_ = std::fopen(pcm->c_str(), "wb");
    // MixLocked writes to this file while it holds the mutex. A 60 Hz tick is 800 frames of two
    // floats, 6,400 bytes, so the 1 MiB buffer takes about 163 ticks between writes to the file.
    if (pcm_file_ != nullptr) std::setvbuf(pcm_file_, nullptr, _IOFBF, 1 << 20);
  }
  // Zero turns the log off. Negative values are clamped first, since the cast to unsigned would
  // turn -1 into an enormous period.
  log_period_ = static_cast<uint64_t>(std::max<int64_t>(0, orvo::env::Integer("QR_AUDIO_LOG_EVERY", 0)));
  census_period_ =
      static_cast<uint64_t>(std::max<int64_t>(0, orvo::env::Integer("QR_AUDIO_CENSUS_EVERY", 0)));
  if (const auto mix = orvo::env::Text("QR_AUDIO_MIX")) {
    title::SampleVoice::SetLegacyMix(*mix == "legacy");
  }
}

// Returns the mutex held, and the caller's variable keeps it until its scope ends. The mutex is
// not recursive, so code that holds it must call MixLocked and not MixTick, EnsureDevice or
// another method that locks. Only the contended path reads the clock and enters a profiler
// section.
std::unique_lock<std::mutex> AudioService::GameLock() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) return lock;
  static const uint16_t section = prof::Register("audio lock wait (the device thread mixing)");
  prof::SectionScope waiting(section);
  const int64_t start = NowNs();
  lock.lock();
  const uint64_t waited = static_cast<uint64_t>(NowNs() - start);
  g_wait_count.fetch_add(1);
  g_wait_ns.fetch_add(waited);
  KeepLargest(g_wait_longest_ns, waited);
  return lock;
}

// The mixer's view.

void AudioService::BeginMixTick() {
  // Runs before the channels are stepped. The mask built here serves the whole tick, so
  // OwnedChannels and StepVoice give the mixer the same answer throughout.
  audio_.BeginMixTick();
  uint64_t mask = 0, owned = 0, playing = 0, held = 0;
  const title::Audio::State& state = audio_.Inspect();
  for (uint32_t i = 0; i < title::Audio::kVoices; ++i) {
    if (!audio_.OwnsVoice(i)) continue;
    mask |= uint64_t{1} << i;
    ++owned;
    // An owned voice whose sample has ended counts as owned but neither as playing nor as held, so
    // the last two need not add up to the first.
    if (!state.voices[i].sample.Playing()) continue;
    if (state.voices[i].paused) {
      ++held;
    } else {
      ++playing;
    }
  }
  owned_mask_ = mask;
  timing_.owned += owned;
  timing_.playing += playing;
  timing_.held += held;
}

bool AudioService::OwnedChannels(uint64_t& mask) {
  mask = owned_mask_;
  return true;
}

bool AudioService::StepVoices(unsigned channel, int frames, float* left, float* right) {
  prof::SectionScope voices(sections_[kVoices]);
  // Frames must be tested before the cast below, which would turn -1 into 4,294,967,295 frames.
  if (frames <= 0 || channel >= title::Audio::kVoices) return false;
  return audio_.StepVoices(channel, static_cast<uint32_t>(frames), left, right) == 1;
}

bool AudioService::StepVoice(unsigned channel, float& left, float& right) {
  // The range test comes first because shifting a 64-bit mask by 64 or more is undefined. Channels
  // beyond the game's voices skip the mask and are answered by audio_ itself.
  if (channel < title::Audio::kVoices && !((owned_mask_ >> channel) & 1)) return false;
  return audio_.StepVoice(channel, left, right);
}

// The game's calls.

void AudioService::Reset() {
  // Must come before GameLock, because opening the device and hooking the clock take the same
  // mutex themselves.
  EnsureDevice();
  auto lock = GameLock();
  StopAllStreams();
  audio_.StopVoices();
  for (uint32_t group = 1; group <= title::Audio::kGroups; ++group) {
    // The group number sits in the upper 16 bits, as in a stream's voice_word, so group 3 is
    // passed as 0x30000.
    audio_.StoreGroupVolume(group << 16, title::Audio::kFullScale, title::Audio::kFullScale);
  }
}

void AudioService::PauseAll() {
  auto lock = GameLock();
  audio_.PauseAll();
}

void AudioService::ResumeAll() {
  auto lock = GameLock();
  audio_.ResumeAll();
}

void AudioService::LendToMovie() {
  auto lock = GameLock();
  audio_.LendToMovie();
}

void AudioService::ReclaimFromMovie() {
  auto lock = GameLock();
  audio_.ReclaimFromMovie();
}

void AudioService::SetGroupVolume(int32_t group, uint32_t left, uint32_t right) {
  left = std::min<uint32_t>(left, title::Audio::kFullScale);
  right = std::min<uint32_t>(right, title::Audio::kFullScale);
  int code;
  {
    auto lock = GameLock();
    code = audio_.SetGroupVolume(static_cast<uint32_t>(group), left, right);
  }
  // Printed after the lock is gone, so that console output does not hold up a mix on the device
  // thread.
  if (code != 0) Once("[quillrun] audio: %s\n", "SetGroupVolume refused (group not 1..4)");
}

int32_t AudioService::SetVoiceVolume(int32_t voice, int16_t left, int16_t right) {
  if (!ValidVoice(voice)) return -1;
  auto lock = GameLock();
  return audio_.SetVoiceVolume(static_cast<uint32_t>(voice), left, right) == 0 ? 0 : -1;
}

int32_t AudioService::SetVoicePitch(int32_t voice, uint16_t pitch) {
  if (!ValidVoice(voice)) return -1;
  auto lock = GameLock();
  return audio_.SetVoicePitch(static_cast<uint32_t>(voice), pitch) == 0 ? 0 : -1;
}

void AudioService::SetVoiceReverb(int32_t voice, bool on) {
  (void)voice;
  (void)on;
  auto lock = GameLock();
  // Reverb calls change no sound. They are only counted, under the lock because counts_ is shared
  // with the mixing thread.
  counts_.reverb_calls += 1;
}

void AudioService::ReleaseVoice(int32_t voice, uint32_t release) {
  if (!ValidVoice(voice)) return;
  release = std::min<uint32_t>(release, 31);
  auto lock = GameLock();
  audio_.ReleaseVoice(static_cast<uint32_t>(voice), release);
}

int32_t AudioService::IsVoiceFree(int32_t voice) {
  if (!ValidVoice(voice)) return -1;
  auto lock = GameLock();
  return audio_.IsVoiceFree(static_cast<uint32_t>(voice));
}

void AudioService::SetReverb(int32_t, int32_t, uint16_t, uint16_t, uint16_t, uint16_t) {
  {
    auto lock = GameLock();
    counts_.reverb_calls += 1;
  }
  Once("[quillrun] audio: %s\n", "reverb is not implemented (SetReverb recorded only)");
}

void AudioService::ClearReverb(int32_t) {
  auto lock = GameLock();
  counts_.reverb_calls += 1;
}

void AudioService::SetReverbVolume(int32_t, int16_t, int16_t) {
  auto lock = GameLock();
  counts_.reverb_calls += 1;
}

uint32_t AudioService::ReserveSoundMemory(uint32_t bytes) {
  const uint32_t address = sound_memory_;
  // Sizes are rounded up to 16 bytes, so addresses stay aligned. A first request for 20 bytes
  // returns 0x5010 and moves the next address to 0x5030; a request for 0 returns the current
  // address and moves nothing.
  sound_memory_ += (bytes + 15u) & ~15u;
  return address;
}

void AudioService::SoundBankLoaded(uint16_t bank) {
  bool marked;
  {
    auto lock = GameLock();
    marked = audio_.SoundBankLoaded(uint32_t{bank});
    if (!marked) counts_.banks_refused += 1;
  }
  if (!marked) Printf("[quillrun] audio: SoundBankLoaded(%u) before its bytes arrived\n", bank);
}

void AudioService::ReserveSounds(uint16_t count) {
  auto lock = GameLock();
  audio_.ReserveSounds(count);
}

void AudioService::ReleaseSound(uint32_t sound) {
  auto lock = GameLock();
  audio_.ReleaseSound(sound);
}

int32_t AudioService::PlaySound(uint32_t sound, uint32_t target, int16_t left, int16_t right,
                                uint16_t pitch, uint32_t attack, uint32_t release, uint32_t loops) {
  // Out-of-range envelope values are clamped to 127 and 31 and do not refuse the play.
  attack = std::min<uint32_t>(attack, 127);
  release = std::min<uint32_t>(release, 31);
  int code;
  {
    auto lock = GameLock();
    code = audio_.PlaySound(sound, target, left, right, pitch, attack, release, loops);
    if (code == 0) {
      counts_.plays_accepted += 1;
    } else {
      counts_.plays_refused += 1;
    }
  }
  // The game sees only 0, -1 and -2. Every other refusal, -3 included, becomes -1 below.
  if (code == 0 || code == -2) return code;
  if (code == -3) {
    Once("[quillrun] audio: %s\n", "PlaySound of a sound whose bank is not loaded (refused)");
  }
  return -1;
}

uint32_t AudioService::PitchOfRate(int32_t rate) {
  return title::Audio::PitchOfRate(static_cast<uint32_t>(rate));
}

uint32_t AudioService::ChannelBufferAddress(int32_t channel) {
  return stream::Service().ChannelBufferAddress(channel);
}

int32_t AudioService::InitialiseRemote() {
  // The result is 0 even when no device opens; a later EnsureDevice tries again.
  EnsureDevice();
  return 0;
}

// The host's calls.

void AudioService::Configure(bool enabled) { enabled_ = enabled; }

bool AudioService::StoreSoundBank(uint32_t bank, std::vector<uint8_t> bytes) {
  // Rounds down to whole 16-byte blocks: 100 bytes become 96 and the last 4 are dropped.
  const size_t whole = bytes.size() / 16 * 16;
  if (whole != bytes.size()) {
    Printf("[quillrun] audio: bank %u is %zu bytes, not whole ADPCM blocks (cut to %zu)\n", bank,
           bytes.size(), whole);
    bytes.resize(whole);
  }
  bool stored = false;
  {
    auto lock = GameLock();
    // The size is counted before the move below empties the vector, so refused banks add to
    // bank_bytes too. A bank with no whole block never reaches the registry and counts as refused.
    counts_.bank_bytes += bytes.size();
    if (!bytes.empty()) stored = audio_.StoreSound(bank, std::move(bytes));
    if (stored) {
      counts_.banks_stored += 1;
    } else {
      counts_.banks_refused += 1;
    }
  }
  if (!stored) Printf("[quillrun] audio: bank %u refused by the sample registry\n", bank);
  return stored;
}

void AudioService::SetMovieSource(orvo::sound::PcmSource* movie) {
  auto lock = GameLock();
  // The pointer is not owned and must stay valid until it is replaced. It is kept here as well as
  // in the mixer because MixLocked takes it off the mixer for device-thread ticks and then puts it
  // back.
  movie_ = movie;
  mixer_.SetMovieSource(movie);
}

void AudioService::SetBoundaryHz(uint32_t hz) {
  auto lock = GameLock();
  // Other rates are ignored and the old one stays. Both accepted rates divide 48,000 evenly, into
  // 800 or 960 frames, so no fraction of a frame is lost per boundary.
  if (hz == 60 || hz == 50) boundary_hz_ = hz;
}

bool AudioService::RealTimeWanted() const {
  if (!enabled_ || GetSettings().deterministic || harness::Armed()) return false;
  const auto value = orvo::env::Text("QR_AUDIO_RT");
  // Unset, empty or anything that begins with 0 means no; "1" means yes. EnsureDevice asks this
  // only when it opens a device.
  return value && !value->empty() && (*value)[0] != '0';
}

namespace {
bool g_bench_run = false;  // the mix bench runs at the process's first device opening only
}  // namespace

void AudioService::EnsureDevice() {
  // Comes before the early return, so boundaries are mixed and reach the harness even when the
  // device is disabled.
  HookClock();
  if (!enabled_ || device_open_) return;
  if (!g_bench_run && orvo::env::BeginsWith1("QR_AUDIO_BENCH")) {
    g_bench_run = true;
    orvo::notice::Write(RunMixBench());
  }
  orvo::platform::AudioDeviceSpec spec;
  spec.rate = static_cast<int>(kOutputRate);
  spec.channels = 2;
  spec.frames = static_cast<int>(kOutputRate / boundary_hz_);
  ring_->Prime();
  const bool wanted = RealTimeWanted();
  if (wanted) {
    // Room for the largest tick, 960 stereo frames at 50 Hz, so the resize in MixLocked does not
    // allocate on the device thread.
    refill_buffer_.reserve(kRefillFloats);
    sink_->SetRefill(&AudioService::RefillThunk, this);
  } else {
    sink_->SetRefill(nullptr, nullptr);
  }
  if (tap_file_ != nullptr) sink_->SetTap(&AudioService::TapThunk, this);
  // The refill and tap callbacks are set before this, since the device thread may call them as
  // soon as the device is open.
  device_open_ = sink_->Open(spec, ring_.get());
  if (!device_open_) User("audio", "no device -- the mix goes nowhere");
  {
    auto lock = GameLock();
    // Set only once the opening has succeeded. A refill that arrives earlier still finds it false
    // and returns without mixing.
    real_time_ = wanted && device_open_;
    boundary_carries_movie_ = false;
  }
  device_open_ns_ = NowNs();
  if (!device_open_) return;
  User("audio",
       "device open (%d Hz, %d ch, %d frames a callback); producer: %s; the voices: %s",
       sink_->DeviceSampleRate(), sink_->DeviceChannels(), sink_->DeviceBufferFrames(),
       real_time_ ? "the device thread, by wall time (QR_AUDIO_RT=0: per boundary)" : "per boundary",
       title::SampleVoice::LegacyMix()
           ? "the frame loop of the earlier builds (QR_AUDIO_MIX=legacy)"
           : "the block loop (QR_AUDIO_MIX=legacy: the frame loop, the same bits)");
}

void AudioService::CloseDevice() {
  if (!device_open_) return;
  // Closed without holding the mutex: a refill in progress may need it to finish, and a close that
  // waits for that callback would then never return.
  sink_->Close();
  device_open_ = false;
  auto lock = GameLock();
  real_time_ = false;
  boundary_carries_movie_ = false;
}

void AudioService::HookClock() {
  Clock& clock = Services::Get().clock();
  // One hook per clock object. Hooking the same clock twice would mix two ticks per boundary,
  // while a new clock needs a hook of its own.
  if (&clock == hooked_clock_) return;
  hooked_clock_ = &clock;
  {
    auto lock = GameLock();
    const uint32_t hz = GetSettings().hz;
    if (hz == 60 || hz == 50) boundary_hz_ = hz;
  }
  clock.AddBoundaryHook("audio mix", [this](uint64_t boundary) { OnBoundaryHook(boundary); });
}

void AudioService::TellStalls() {
  static orvo::notice::Cap cap(20);  // a disc that stops answering stops every music voice
  const uint64_t timeouts = title::SampleLanding::Timeouts();
  if (timeouts == stalls_told_) return;
  // Timeouts() is a running total, so only the rise since the last telling is reported: a step
  // from 3 to 5 is one line with "(2 voices)".
  const uint64_t voices = timeouts - stalls_told_;
  stalls_told_ = timeouts;
  const double seconds = std::chrono::duration<double>(title::SampleLanding::WaitLimit()).count();
  const std::string more = voices > 1 ? " (" + std::to_string(voices) + " voices)" : std::string();
  cap.Printf("[quillrun] audio: a music window did not land within %g s: its voice stopped%s\n",
             seconds, more.c_str());
}

void AudioService::OnBoundaryHook(uint64_t boundary) {
  // Mixing comes first, so the reports below include this boundary's tick. Their period is tested
  // for 0 before the remainder, which would otherwise divide by zero.
  OnBoundary();
  TellStalls();
  if (log_period_ != 0 && boundary % log_period_ == 0) LogProducers(boundary);
  if (census_period_ != 0 && boundary % census_period_ == 0) LogMixCensus(boundary);
}

void AudioService::OnBoundary() {
  const bool movie_sounding = real_time_ && movie_ != nullptr && movie::SoundPlaying();
  auto lock = GameLock();
  // A harness armed after the device opened ends real-time mode here, and the boundaries mix from
  // this tick on. Only a new opening of the device can turn it on again.
  if (real_time_ && harness::Armed()) real_time_ = false;
  // While a movie sounds, the boundary takes over the mix with the movie's PCM, and this flag
  // makes Refill stand aside, so a stretch of sound is not produced twice.
  boundary_carries_movie_ = movie_sounding && real_time_;
  // In real-time mode without a movie the device thread does the mixing. In every other case this
  // boundary mixes one tick.
  if (!movie_sounding && real_time_) return;
  MixLocked(boundary_buffer_, true);
  const uint32_t frames = static_cast<uint32_t>(boundary_buffer_.size() / 2);
  harness::OnAudioTick(boundary_buffer_.data(), frames);
  if (device_open_) {
    prof::SectionScope push(sections_[kRingPush]);
    ring_->Push(boundary_buffer_.data(), static_cast<int>(frames));
  }
  // Counts only the boundaries that mixed in place of the device thread, not those of the ordinary
  // per-boundary mode.
  if (real_time_) boundary_ticks_.fetch_add(1);
}

void AudioService::MixTick(std::vector<float>& buffer) {
  auto lock = GameLock();
  MixLocked(buffer, true);
}

// The caller must hold the mutex, since this changes the registry, the mixer and the counters. It
// makes exactly one tick, 1,600 floats at 60 Hz, whichever thread calls it.
void AudioService::MixLocked(std::vector<float>& buffer, bool at_boundary) {
  mixing_slot_ = prof::ThreadSlot();
  const uint32_t frames = boundary_hz_ == 0 ? 0 : kOutputRate / boundary_hz_;
  buffer.resize(2 * size_t{frames});
  const int64_t start = NowNs();
  {
    prof::SectionScope controls(sections_[kControls]);
    // Controls advance once per tick and before the samples are made, so a tick's length also sets
    // the pace of the controls.
    audio_.AdvanceControls();
    RefreshMusicPhases();
  }
  // Device-thread ticks leave the movie out, as its sound belongs to boundary ticks. The source is
  // restored under the same lock, so no boundary sees it missing.
  if (!at_boundary) mixer_.SetMovieSource(nullptr);
  {
    prof::SectionScope mixer(sections_[kMixer]);
    mixer_.MixInto(buffer.data(), static_cast<int>(frames));
  }
  if (!at_boundary) mixer_.SetMovieSource(movie_);
  counts_.mix_ticks += 1;
  counts_.frames_mixed += frames;
  timing_.mixes += 1;
  (at_boundary ? timing_.boundary_mixes : timing_.device_mixes) += 1;
  const uint64_t took = static_cast<uint64_t>(NowNs() - start);
  timing_.total_ns += took;
  timing_.longest_ns = std::max(timing_.longest_ns, took);
  // Raw interleaved stereo floats with no header, written after the timing was taken, so file
  // output does not count as mixing time.
  if (pcm_file_ != nullptr) std::fwrite(buffer.data(), sizeof(float), buffer.size(), pcm_file_);
}

void AudioService::RefillThunk(void* user, int frames) {
  static_cast<AudioService*>(user)->Refill(frames);
}

void AudioService::TapThunk(void* user, const float* frames, int count) {
  AudioService* service = static_cast<AudioService*>(user);
  // The count is in stereo frames, hence two floats each. tap_file_ needs no test because the
  // thunk is installed only when the file is open.
  if (count > 0) std::fwrite(frames, sizeof(float) * 2, static_cast<size_t>(count), service->tap_file_);
}

void AudioService::Refill(int frames) {
  // Per thread, so a device reopened with a new thread binds that one to the profiler too, once.
  static thread_local bool bound = false;
  if (!bound) {
    bound = true;
    prof::BindThread(8);
    if (uint16_t* standing = prof::CurrentSection(8)) *standing = sections_[kDevice];
  }
  prof::SectionScope refill(sections_[kRefill]);
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // With enough frames for this callback the refill can be left to the next one. Otherwise it
    // has to wait for the lock, or the callback would run short.
    if (ring_->Available() >= frames) {
      refill_skips_.fetch_add(1);
      return;
    }
    {
      prof::SectionScope waiting(sections_[kRefillWait]);
      lock.lock();
    }
    refill_waits_.fetch_add(1);
  }
  // Tested under the lock, because OnBoundary and CloseDevice change both flags there.
  if (!real_time_ || boundary_carries_movie_) return;
  const int32_t tick = static_cast<int32_t>(kOutputRate / boundary_hz_);
  // The target is the callback's need plus 2,400 frames, 50 ms, capped so that the last push ends
  // below 4,000. With 800-frame ticks and callbacks it is 3,200: a ring holding 500 goes to 1,300,
  // 2,100, 2,900 and 3,700, then stops. At 50 Hz with 960-frame callbacks the cap wins, at 3,040.
  const int32_t target = std::min<int32_t>(4000 - tick, frames + 2400);
  if (ring_->Available() >= target) return;
  const int64_t start = NowNs();
  while (ring_->Available() < target) {
    MixLocked(refill_buffer_, false);
    prof::SectionScope push(sections_[kRingPush]);
    // The tick equals what MixLocked just wrote: both divide by boundary_hz_, which cannot change
    // while the lock is held.
    ring_->Push(refill_buffer_.data(), tick);
    device_ticks_.fetch_add(1);
  }
  const uint64_t took = static_cast<uint64_t>(NowNs() - start);
  refills_.fetch_add(1);
  refill_ns_.fetch_add(took);
  if (took > 4000000) refills_over_4ms_.fetch_add(1);
  // Microseconds are clamped to 32 bits before the cast, so an extreme time would read as the
  // maximum and not wrap to a small one.
  const uint64_t us = std::min<uint64_t>(took / 1000, 0xFFFFFFFFu);
  uint32_t seen = refill_max_us_.load();
  while (us > seen && !refill_max_us_.compare_exchange_weak(seen, static_cast<uint32_t>(us))) {
  }
}

// The process-wide service.

namespace {
// Whether Service() has registered the section; set once it has, under the mutex.
std::mutex g_section_mutex;
std::atomic<bool> g_section_registered{false};
}  // namespace

AudioService& Service() {
  static AudioService service;
  // Once registered, calls pass with this one load and no mutex. The second test, under the mutex,
  // keeps two threads that both saw false from registering twice.
  if (!g_section_registered.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_section_mutex);
    if (!g_section_registered.load(std::memory_order_relaxed)) {
      // Runs with g_section_mutex held, so RegisterSection must not call Service() directly. Its
      // callbacks do so only when they are run.
      RegisterSection();
      g_section_registered.store(true, std::memory_order_release);
    }
  }
  return service;
}

namespace testing {
void RegisterSectionAtNextUse() {
  std::lock_guard<std::mutex> lock(g_section_mutex);
  // Clears only the flag; the service object and its state stay as they are.
  g_section_registered.store(false, std::memory_order_release);
}

void BenchAtNextOpening() { g_bench_run = false; }
}  // namespace testing

void RegisterSection() {
  savestate::Register(
      orvo::savestate::MakeTag("QRAU"), "qr::audio::AudioService", false,
      [](std::vector<uint8_t>& payload) { Service().Serialize(payload); },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Restore(blob.payload, &error);
      },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Check(blob.payload, &error);
      });
}

// Affects later openings only: enabled_ is read when a device is about to open, so passing false
// does not close one that is already open.
void Configure(bool enabled) { Service().Configure(enabled); }
AudioHealth Health() { return Service().Health(); }
void Report() { Service().WriteReport(); }
void SetBoundaryHz(uint32_t hz) { Service().SetBoundaryHz(hz); }
void OnBoundary() { Service().OnBoundary(); }
bool StoreSoundBank(uint32_t bank, std::vector<uint8_t> bytes) {
  return Service().StoreSoundBank(bank, std::move(bytes));
}

}  // namespace qr::audio
