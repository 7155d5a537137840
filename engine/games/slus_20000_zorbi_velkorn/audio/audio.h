#pragma once
// title::Audio: the host's model of the console's sound processor as the game drives it: a
// registry of ADPCM samples keyed by 32-bit sound keys (with load tickets), 48 voices the game
// addresses by index, and four volume groups. The game names the voice of every play; a play on a
// sounding voice replaces it.
//
// Sample bytes are game data: every store refuses bytes that are not whole 16-byte blocks, and
// every voice operation refuses rates out of range and volumes with bit 15 set; a refusal is a
// return value and changes nothing (except that a completion with bad bytes leaves its load
// pending).
//
// Not thread-safe: the audio service calls everything under its own lock, from the game thread or
// the audio device thread. No lock, no logging and no allocation on the mixing path
// (BeginMixTick, AdvanceControls, StepVoices).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"

namespace title {

class Audio {
 public:
  static constexpr uint32_t kVoices = 48;
  static constexpr uint32_t kGroups = 4;
  static constexpr uint32_t kNoSound = 0xFFFFFFFF;   // sound key of an idle or music voice
  static constexpr uint32_t kNoStream = 0xFFFFFFFF;  // music stream of a sound voice
  static constexpr uint16_t kFullScale = 4096;       // group scale 1.0
  static constexpr uint32_t kTickFrames = 800;       // one 60 Hz tick at 48 kHz

  using SharedBytes = SampleVoice::SharedBytes;

  struct Sample {
    uint64_t generation = 0;  // the registry's generation when stored
    uint64_t serial = 0;      // the load that stored it
    SharedBytes bytes;        // whole blocks, at least one, below 2^32 bytes
    bool bank_loaded = false; // playable
  };

  struct Voice {
    SampleVoice sample;
    uint32_t sound_key = kNoSound;
    uint32_t group = 0;                // 0 (none) to 4
    uint16_t base_left = 0;            // the volumes asked for, before group scaling
    uint16_t base_right = 0;
    uint32_t loop_limit = 0;           // loop ends after which it stops; 0 none
    uint32_t music_stream = kNoStream; // the music stream that reserved it
    uint64_t music_generation = 0;     // that stream's binding; never 0 on a music voice
    bool music_used = false;           // the reserved music voice was started or stopped
    bool paused = false;
  };

  struct State {
    uint64_t generation = 1;
    uint64_t mix_ticks = 0;
    uint32_t sound_capacity = 0;  // keys the registry may hold (stored + pending), <= 65,535
    bool paused_all = false;
    bool lent_to_movie = false;
    std::map<uint32_t, Sample> samples;
    std::array<Voice, kVoices> voices;
    std::array<uint16_t, kGroups> group_left{kFullScale, kFullScale, kFullScale, kFullScale};
    std::array<uint16_t, kGroups> group_right{kFullScale, kFullScale, kFullScale, kFullScale};
  };

  // The state and the load bookkeeping together: what a savestate keeps of the registry.
  struct Snapshot {
    State state;
    uint64_t load_epoch = 1;
    uint64_t last_serial = 0;
    std::map<uint32_t, uint64_t> pending_loads;
  };

  struct LoadTicket {
    uint32_t key = kNoSound;
    uint64_t epoch = 0;
    uint64_t serial = 0;
  };

  // (v x s) >> 12 in phase; an inverted volume keeps its inversion and shrinks in magnitude.
  static uint16_t GroupScale(uint16_t volume, uint16_t scale);
  // rate x 4096 / 48000, truncated.
  static uint32_t PitchOfRate(uint32_t rate);

  // Sound registry.
  void ReserveSounds(uint16_t count);
  LoadTicket BeginSoundLoad(uint32_t key);
  bool Current(const LoadTicket& ticket) const;
  bool CompleteSoundLoad(const LoadTicket& ticket, std::vector<uint8_t> bytes);
  bool CancelSoundLoad(const LoadTicket& ticket);
  bool StoreSound(uint32_t key, std::vector<uint8_t> bytes);
  bool SoundBankLoaded(const LoadTicket& ticket);
  bool SoundBankLoaded(uint32_t key);
  bool ReleaseSound(uint32_t key);
  bool HasSound(uint32_t key) const { return state_.samples.count(key) != 0; }
  void InvalidateLoads();
  void Reset();

  // Sound voices. Codes: -1 bad target, -2 loop limit above 0xFFFF, -3 no playable sample,
  // -4 bad volumes or rates or a refused start; 0 started.
  int PlaySound(uint32_t key, uint32_t target, int16_t left, int16_t right, uint16_t pitch,
                uint32_t attack, uint32_t release, uint32_t loop_limit);
  int PrepareSound(uint32_t key, uint32_t target, int16_t left, int16_t right, uint16_t pitch,
                   uint32_t attack, uint32_t release, uint32_t loop_limit, Voice& out) const;
  bool StartVoice(uint32_t index, Voice voice);

  // Music voices.
  bool ReserveMusicVoice(uint32_t stream, uint64_t generation, uint32_t target, uint16_t pitch,
                         uint16_t left, uint16_t right, uint16_t base_left, uint16_t base_right,
                         uint8_t attack, uint8_t release);
  bool StartMusicVoice(uint32_t stream, uint64_t generation, uint32_t index, SharedBytes bytes);
  void StopMusicVoice(uint32_t stream, uint64_t generation, uint32_t index);
  bool IsMusicVoice(uint32_t index) const;
  void HandOffVoice(uint32_t index);

  // Voice controls.
  int SetVoiceVolume(uint32_t index, int16_t left, int16_t right);
  int SetVoiceLevels(uint32_t index, uint16_t base_left, uint16_t base_right, uint16_t left,
                     uint16_t right, bool ramp);
  bool SetVoiceGroup(uint32_t index, uint32_t group);
  int SetVoicePitch(uint32_t index, uint16_t pitch);
  int ReleaseVoice(uint32_t index, uint32_t rate);
  int SetVoiceRelease(uint32_t index, uint32_t rate);
  int KeyOff(uint32_t index);
  int IsVoiceFree(uint32_t index) const;
  bool OwnsVoice(uint32_t index) const;
  void ApplyVolumes(Voice& voice, bool ramp) const;

  // Groups: the group travels in the high 16 bits of `group_word`. -1 group not 1..4, -2 left
  // above 4096, -3 right above 4096.
  int StoreGroupVolume(uint32_t group_word, uint32_t left, uint32_t right);
  int SetGroupVolume(uint32_t group_word, uint32_t left, uint32_t right);

  // Pause, movie and mixing.
  void PauseAll();
  void ResumeAll();
  void StopVoices();
  void LendToMovie() { state_.lent_to_movie = true; }
  void ReclaimFromMovie() { state_.lent_to_movie = false; }
  void BeginMixTick() { ++state_.mix_ticks; }
  void AdvanceControls();
  // Renders `frames` frames of voice `index` (below 48): 1 with exactly `frames` values written,
  // 0 with nothing written (paused or silent).
  int StepVoices(uint32_t index, uint32_t frames, float* left, float* right);
  bool StepVoice(uint32_t index, float& left, float& right);
  // A self-contained 60 Hz tick: 800 interleaved stereo frames of all owned voices.
  std::vector<float> MixTick();

  const State& Inspect() const { return state_; }

  // Savestates. The checks hold between any two operations; a restored snapshot must pass them.
  static bool Validate(const State& state);
  static bool Validate(const Voice& voice);
  static bool Validate(const Snapshot& snapshot);
  // The state and bookkeeping; sample and voice bytes shared, not copied.
  Snapshot CaptureLoads() const;
  // Takes a valid snapshot: the load epoch moves past both the registry's and the snapshot's (so
  // every earlier ticket is stale), serials never repeat; `epoch` gets the new epoch. False,
  // nothing changed, for an invalid snapshot or an epoch at its largest.
  bool RestoreLoads(const Snapshot& snapshot, uint64_t* epoch);
  bool CanRestoreLoads(const Snapshot& snapshot) const;
  // The state alone: false while a load is pending. Restore invalidates the pending loads.
  bool Capture(State& out) const;
  bool Restore(const State& state);

 private:
  static Voice IdleVoice() { return Voice{}; }
  void StopAtLoopLimit(Voice& voice);

  State state_;
  uint64_t load_epoch_ = 1;
  uint64_t last_serial_ = 0;
  std::map<uint32_t, uint64_t> pending_loads_;
};

}  // namespace title
