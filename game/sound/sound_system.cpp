// The sound system's core: taking and starting voices, the per-frame update in its fixed order, the
// cutscene volumes, stopping everything, the reverb choice and the lookup of a sound by id.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/game_sound.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_groups.h"
#include "game/sound/sound_pools.h"
#include "game/sound/sound_update.h"

namespace {
// Hands out the voices of the two cores, starts sounds on them and moves the whole sound system on
// once per update. A voice is taken by setting its bit in the core's busy_mask, started by
// PlaySoundOnVoice, then polled by UpdateSoundCore until it ends and is released. A core's
// reverb_mode steers which core a request gets: one with the wanted reverb first, then one with
// none, then whichever has a voice. The group levels are shared by the fades, the cutscene volumes
// and StopAllSound, so the last to send them in an update wins.
inline constexpr s32 kCompactEvery = 35;  // the counter passes 34: every 36th update

u32 VoiceState(const SoundVoice* v) { return (v->flags & kVoiceState) >> kVoiceStateShift; }
bool Busy(const SoundCore* core, u32 i) { return (core->busy_mask & (1u << i)) != 0; }

// A voice the core may give: a free one, or with `steal` a plain sound's.
bool HasUsableVoice(const SoundCore* core, s32 steal) {
  // This test must match the one in TakeVoice, since the callers choose a core by it and then
  // expect a voice from there.
  for (u32 i = 0; i < kVoicesPerCore; ++i) {
    if (!Busy(core, i) || (steal != 0 && VoiceState(&core->voices[i]) == 0)) return true;
  }
  return false;
}

SoundVoice* TakeFromFreeCore(s32 steal) {
  SoundCore* cores = SoundCores();
  for (u32 c = 0; c < kSoundCores; ++c) {
    if (cores[c].reverb_mode == 0 && HasUsableVoice(&cores[c], steal))
      return TakeVoice(&cores[c], steal);
  }
  return nullptr;
}

// One voice's step of the core update; answers whether it is a started reverb voice.
bool PollCoreVoice(SoundCore* core, u32 i) {
  SoundVoice* v = &core->voices[i];
  if (UpdateVoice(v) != 0) return (v->flags & kVoiceReverb) != 0;
  ReleaseVoice(v);  // a key-off still pending goes with the old sound
  return false;
}

void SilenceCore(SoundCore* core) {
  for (u32 i = 0; i < kVoicesPerCore; ++i) {
    if (Busy(core, i)) MuteVoice(&core->voices[i]);
  }
  // Mode 0 marks the core as free of reverb, so TakeFromFreeCore and UseReverb may choose it
  // again.
  core->reverb_mode = 0;
  (void)Platform::Audio::ClearReverb(s32(CoreNumber(core)));
}

void StopMusicSlots(SoundSystem* system) {
  for (u32 s = 0; s < kMusicSlots; ++s) {
    const u32 address = system->prepared[s] != 0 ? system->prepared[s] : system->playing[s];
    if (address != 0) {
      MusicPlayer* player = GuestPointer<MusicPlayer>(address);
      SetMusicState(player, kMusicStopping);
      // The update is run here in a loop until it answers 0, so the player has finished stopping
      // before its slot is cleared.
      while (UpdateMusic(player, false, 0.0f) != 0) {
      }
    }
    system->prepared[s] = 0;
    system->playing[s] = 0;
  }
}

void StepGroupFade(f32 dt) {
  const f32 time = qr::guest::GroupFadeTime();
  if (!(time > 0.0f)) return;
  // The level drops by dt / time each update: with a time of 60 and a dt of 1, a full level
  // reaches 0 after about 60 updates. The time is not cleared at 0, so the level 0 goes on being
  // sent until the time is reset, as StopAllSound does.
  f32 level = qr::guest::GroupFadeLevel() - dt / time;
  if (level < 0.0f) level = 0.0f;
  qr::guest::GroupFadeLevel() = level;
  for (u32 g = 0; g < kSoundGroups; ++g) SendGroupLevels(g, level);
}

void StepCompaction() {
  const s32 c = qr::guest::SoundCompactCounter();
  qr::guest::SoundCompactCounter() = c + 1;
  if (c >= kCompactEvery) {
    qr::guest::SoundCompactCounter() = 0;
    Platform::Audio::CompactSoundMemory();
  }
}
}  // namespace

// The lowest usable index wins. With steal set, a plain sound on voice 2 is therefore taken even
// if voice 5 is free. Voices with a nonzero state, such as those marked by Track, are passed over.
SoundVoice* TakeVoice(SoundCore* core, s32 steal) {
  for (u32 i = 0; i < kVoicesPerCore; ++i) {
    SoundVoice* v = &core->voices[i];
    if (Busy(core, i)) {
      if (steal == 0 || VoiceState(v) != 0) continue;
      // A stolen voice is silenced at once and marked for release, so the old sound is not heard
      // under the new owner.
      v->level_left = 0;
      v->level_right = 0;
      v->flags &= ~(kVoiceHeld | kVoiceState);
      (void)Platform::Audio::SetVoiceVolume(s32(VoiceNumber(v)), 0, 0);
      v->flags |= kVoiceReleasePending;
    }
    v->flags &= ~(kVoiceIndex | kVoiceHeld | kVoiceCore);
    // The voice's own number is written into its flags on each take, so the core numbers set by
    // ConstructMusic must be in place before the first one.
    v->flags |= i | (CoreNumber(core) != 0 ? kVoiceCore : 0);
    core->busy_mask |= 1u << i;
    return v;
  }
  return nullptr;
}

SoundVoice* FindFreeVoice(s32 kind, s32 steal) {
  SoundCore* cores = SoundCores();
  if (kind != 0) {
    for (u32 c = 0; c < kSoundCores; ++c) {
      // A core that already runs the wanted reverb comes first, so that the sound gets it without
      // changing a core's mode.
      if (cores[c].reverb_mode != kind) continue;
      if (SoundVoice* v = TakeVoice(&cores[c], steal)) return v;
    }
  }
  if (SoundVoice* v = TakeFromFreeCore(steal)) return v;
  if (HasUsableVoice(&cores[0], steal)) {
    if (SoundVoice* v = TakeVoice(&cores[0], steal)) return v;
  }
  if (HasUsableVoice(&cores[1], steal)) return TakeVoice(&cores[1], steal);
  return nullptr;
}

u32 PlaySoundOnVoice(SoundVoice* voice, const GameSound* sound, u32 group_word, s32 loops,
                     f32 volume, f32 pitch_factor) {
  voice->pitch_factor = pitch_factor;
  voice->volume = volume;
  // State 0 makes this a plain sound that may be stolen; a tracked sound gets its own state from
  // Track afterwards.
  voice->flags &= ~kVoiceState;
  // A volume of 0 or less means full level, not silence, and a pitch factor of 0 or less means the
  // base pitch. With a base pitch of 1000, a factor of 1.5 gives 1500 and a factor of 0 gives
  // 1000.
  const s32 level = volume > 0.0f ? FloatToInt(volume * f32(kFullVoiceLevel)) : kFullVoiceLevel;
  voice->level_left = level;
  voice->level_right = level;
  const s32 pitch = pitch_factor > 0.0f ? FloatToInt(f32(sound->base_pitch) * pitch_factor)
                                        : s32(sound->base_pitch);
  voice->pitch = pitch;
  const u32 number = VoiceNumber(voice);
  (void)Platform::Audio::PlaySound(u32(sound->sound_id), group_word | number, s16(level),
                                   s16(level), u16(pitch), sound->attack_rate, kReleaseRate,
                                   loops == -1 ? 1u : u32(loops));
  voice->angle = 0.0f;
  voice->polls = 0;
  voice->flags |= kVoiceStarted;
  return number;
}

void UpdateSoundCore(SoundCore* core) {
  bool reverb_in_use = false;
  for (u32 i = 0; i < kVoicesPerCore; ++i) {
    // A held voice is neither polled nor released here, and it does not count as a user of the
    // reverb.
    if (!Busy(core, i) || (core->voices[i].flags & kVoiceHeld) != 0) continue;
    if (PollCoreVoice(core, i)) reverb_in_use = true;
  }
  if (reverb_in_use || core->reverb_mode == 0) {
    core->idle_frames = 0;
    return;
  }
  // The reverb outlives its last voice for a while, so a short gap between sounds does not switch
  // it off. The counter has to pass kReverbIdleUpdates, and one reverb voice in between sets it
  // back to 0.
  if (core->idle_frames <= kReverbIdleUpdates) {
    core->idle_frames += 1;
    return;
  }
  core->reverb_mode = 0;
  (void)Platform::Audio::ClearReverb(s32(CoreNumber(core)));
  core->idle_frames = 0;
}

// The cores are polled first, so the instance pass works with this update's voice states. A pause
// skips the instance sounds and the emitters, but fades, cutscene volumes and compaction go on.
// The pending music request comes last and is cleared whatever its result.
s32 UpdateSound(bool paused, const TimeClock* clock) {
  if (qr::guest::SoundLentToMovie() != 0) return 0;
  const f32 dt = f32(clock->delta) * qr::guest::TimeToTicks();
  UpdateSoundCore(&SoundCores()[0]);
  UpdateSoundCore(&SoundCores()[1]);
  if (!paused) {
    UpdateInstanceSounds();
    UpdateMusicEmitters();
  }
  UpdatePlayingSounds(paused, dt);
  StepGroupFade(dt);
  UpdateCutsceneVolumes(dt);
  StepCompaction();
  if (qr::guest::PendingMusicRequest() == 0) return 0;
  const s32 result =
      PlayMusicRequest(qr::guest::PendingMusicSlot(),
                       reinterpret_cast<const MusicRequest*>(qr::guest::PendingMusicRecord()));
  qr::guest::PendingMusicRequest() = 0;
  return result;
}

void UpdateCutsceneVolumes(f32 dt) {
  s32& mode = qr::guest::CutsceneVolumeMode();
  // Modes 0 and 2 are at rest. Mode 1 lowers the groups and ends in 2; mode 3 raises them again
  // and ends in 0.
  if (mode == 0 || mode == 2) return;
  f32 c = qr::guest::CutsceneVolumeLevel();
  if (c > 0.0f) {
    c = c - dt / c;
    if (c < 0.0f) c = 0.0f;
    qr::guest::CutsceneVolumeLevel() = c;
  }
  const f32 d = mode == 3 ? 1.0f - c : c;
  // Groups 0 to 2 move between a quarter and full: in mode 1 a c of 1 gives 1.0, 0.5 gives 0.625
  // and 0 gives 0.25. Mode 3 runs the same range upwards.
  const f32 e = d * 0.75f + 0.25f;
  for (u32 g = 0; g < kSoundGroups; ++g) {
    const f32 factor = g < 3 ? e : 1.0f;
    if (g < 3) qr::guest::GroupFadeFactors()[g] = e;
    FoldGroupLevels(g);
    SendGroupLevels(g, factor);
  }
  if (c == 0.0f) mode = mode == 1 ? 2 : 0;
}

void StopAllSound() {
  SilenceCore(&SoundCores()[0]);
  SilenceCore(&SoundCores()[1]);
  const u32 system = qr::guest::SoundSystem();
  if (system != 0) StopMusicSlots(GuestPointer<SoundSystem>(system));
  ClearInstanceSounds(InstanceSoundPool());
  StopMusicEmitters();
  // Without this, StepGroupFade would send its faded level over the full levels set below at the
  // next update.
  qr::guest::GroupFadeTime() = 0.0f;
  for (u32 g = 0; g < kSoundGroups; ++g) SendGroupLevels(g, 1.0f);
  for (u32 g = 0; g < kSoundGroups; ++g) {
    qr::guest::GroupFadeFactors()[g] = 1.0f;
    FoldGroupLevels(g);
    SendGroupLevels(g, 1.0f);
  }
}

SoundSystem* ConstructMusic(SoundSystem* block) {
  SetFullGroupLevels();
  // The fields are overwritten without releasing anything, so the block must not hold players that
  // are still in use.
  for (MusicPlayer& p : block->players) {
    p.voice_left = p.voice_right = 0;
    p.stream = p.stream2 = 0;
    p.buffer = 0;
    p.flags &= ~kMusicPlayerLayout;
  }
  Platform::Audio::Reset();
  for (u32 g = 0; g < kSoundGroups; ++g) {
    qr::guest::GroupFadeFactors()[g] = 1.0f;
    SendGroupLevels(g, 1.0f);
  }
  Platform::Audio::ReserveSounds(256);
  SoundCore* cores = SoundCores();
  cores[1].core_word = (cores[1].core_word & ~kCoreNumber) | 1u;
  qr::guest::SoundRange() = 60.0f;
  cores[0].core_word &= ~kCoreNumber;
  for (MusicPlayer& p : block->players)
    p.sound_memory = u32(Platform::Audio::ReserveSoundMemory(0x8000));
  for (u32 s = 0; s < kMusicSlots; ++s) {
    block->prepared[s] = 0;
    block->playing[s] = 0;
    qr::guest::MusicSlotQueued()[s] = 0;
  }
  return block;
}

s32 UseReverb(const ReverbSettings* settings) {
  const s32 mode = ReverbModeOfType(settings->type);
  const s32 depth = FloatToInt(settings->depth * 32767.0f);
  SoundCore* cores = SoundCores();
  for (u32 c = 0; c < kSoundCores; ++c) {
    // Only mode and depth are compared; a request that differs just in delay or feedback keeps the
    // core as it is.
    if (cores[c].reverb_mode == mode && cores[c].depth_left == depth) return mode;
  }
  s32 score[kSoundCores];
  for (u32 c = 0; c < kSoundCores; ++c) {
    // A core without reverb beats one that has it; between two with reverb the one with more free
    // voices wins. With 10 voices busy on core 0 and 4 on core 1, core 1 is changed; a tie goes to
    // core 0.
    score[c] = cores[c].reverb_mode == 0
                   ? 10000
                   : s32(kVoicesPerCore) - __builtin_popcount(cores[c].busy_mask & 0xFFFFFFu);
  }
  if (settings->type > 6) return 0;
  SetReverbFromSettings(&cores[score[1] > score[0] ? 1 : 0], settings);
  return mode;
}

void SetReverbFromSettings(SoundCore* core, const ReverbSettings* settings) {
  if (settings->type > 6) return;
  const s32 depth = FloatToInt(settings->depth * 32767.0f);
  // UseReverb compares this stored depth to recognise a core that already fits. A depth of 1.0 is
  // stored as 32767.
  core->depth_left = depth;
  core->depth_right = depth;
  SetReverb(core, ReverbModeOfType(settings->type), u32(FloatToInt(settings->delay * 127.0f)),
            u32(FloatToInt(settings->feedback * 127.0f)));
}

QR_RETAIL_PORT(0x001E0768, UpdateSound);
QR_RETAIL_PORT(0x001E0560, StopAllSound);
