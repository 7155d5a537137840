// Voice primitives and core reverb setters.
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/sound/sound_core.h"

namespace {
// Reverb type 0-6 to the mode a core carries.
constexpr s32 kReverbModes[7] = {9, 1, 2, 3, 4, 5, 6};

// Picks the core by the same flag bit VoiceNumber tests, so both agree on where a voice lives.
SoundCore* CoreOf(const SoundVoice* voice) {
  return &SoundCores()[(voice->flags & kVoiceCore) != 0 ? 1 : 0];
}
}  // namespace

SoundCore* SoundCores() { return reinterpret_cast<SoundCore*>(qr::guest::SoundCores()); }

// Numbers run through core 0 first and then core 1. With 24 voices a core, index 3 on core 1 is
// voice 27. VoiceOfNumber does the reverse.
u32 VoiceNumber(const SoundVoice* voice) {
  return ((voice->flags & kVoiceCore) != 0 ? kVoicesPerCore : 0) + (voice->flags & kVoiceIndex);
}

// The sign is tested after the conversion, so a negative level that converts to 0 stays a plain 0
// and gets no offset.
s32 EncodeLevel(f32 level) {
  const s32 v = FloatToInt(level * f32(kFullVoiceLevel));
  return v < 0 ? v + kInvertedSilent : v;
}

// Groups 1 to 3 give 0x20000 to 0x40000; 0, negatives and anything above 3 share 0x10000.
u32 SoundGroupOf(s32 group) { return group >= 1 && group <= 3 ? u32(group + 1) << 16 : 0x10000u; }

SoundVoice* VoiceOfNumber(u32 number) {
  if (number >= kVoicesPerCore * kSoundCores) return nullptr;  // no voice past the 48th
  return &SoundCores()[number / kVoicesPerCore].voices[number % kVoicesPerCore];
}

// Type 0 gives mode 9, not 0. Types above 6 give 0, the mode SetReverb takes as a request to
// clear.
s32 ReverbModeOfType(u32 type) { return type <= 6 ? kReverbModes[type] : 0; }

void SetVoicePitch(SoundVoice* voice, s32 pitch) {
  // The record keeps the unscaled pitch; only the scaled value, cut to 16 bits, goes to the
  // platform.
  voice->pitch = pitch;
  const s32 sent = FloatToInt(qr::guest::PitchScale() * f32(pitch));
  Platform::Audio::SetVoicePitch(s32(VoiceNumber(voice)), u16(sent));
}

void SetVoiceVolume(SoundVoice* voice, f32 left, f32 right) {
  voice->level_left = EncodeLevel(left);
  voice->level_right = EncodeLevel(right);
  (void)Platform::Audio::SetVoiceVolume(s32(VoiceNumber(voice)), s16(voice->level_left),
                                        s16(voice->level_right));
}

// Silences the voice at once but leaves the key-off to UpdateVoice, which sends it when the
// pending flag is set and enough polls have passed. The poll count is not restarted here.
void MuteVoice(SoundVoice* voice) {
  voice->level_left = 0;
  voice->level_right = 0;
  voice->flags &= ~kVoiceHeld;
  (void)Platform::Audio::SetVoiceVolume(s32(VoiceNumber(voice)), 0, 0);
  voice->flags |= kVoiceReleasePending;
}

// A key-off still pending is dropped with the voice, so that it never cuts the next sound on it.
void ReleaseVoice(SoundVoice* voice) {
  voice->pitch_factor = -1.0f;
  voice->volume = -1.0f;
  voice->flags &= ~(kVoiceState | kVoiceReleasePending);
  // The mask has one bit per voice index within its core, so index 5 clears 0x20. The index bits
  // of the flags must survive the clearing above.
  CoreOf(voice)->busy_mask &= ~(1u << (voice->flags & kVoiceIndex));
}

void SetVoiceReverb(SoundVoice* voice, s32 kind) {
  const bool on = kind != 0;
  // The platform is called only when the on/off state changes; any nonzero kind counts as on and
  // the kind itself is not kept.
  if (((voice->flags & kVoiceReverb) != 0) == on) return;
  voice->flags = on ? voice->flags | kVoiceReverb : voice->flags & ~kVoiceReverb;
  Platform::Audio::SetVoiceReverb(s32(VoiceNumber(voice)), on);
}

u32 UpdateVoice(SoundVoice* voice) {
  const s32 polls = voice->polls;
  voice->polls = polls + 1;
  const s32 number = s32(VoiceNumber(voice));
  // The count from before this poll is compared, so a voice starting at 0 is released on poll
  // kReleaseAfterPolls + 1.
  if ((voice->flags & kVoiceReleasePending) != 0 && polls >= kReleaseAfterPolls) {
    Platform::Audio::ReleaseVoice(number, kReleaseRate);
    voice->flags &= ~kVoiceReleasePending;
  }
  // A finished voice loses its started and state flags here, but its busy bit stays set until
  // ReleaseVoice.
  if (Platform::Audio::IsVoiceFree(number) != 0) voice->flags &= ~(kVoiceStarted | kVoiceState);
  return (voice->flags & kVoiceStarted) != 0 ? 1 : 0;
}

void SetReverbVolume(SoundCore* core, f32 left, f32 right) {
  core->reverb_volume_left = FloatToInt(left * 32767.0f);
  core->reverb_volume_right = FloatToInt(right * 32767.0f);
  Platform::Audio::SetReverbVolume(s32(CoreNumber(core)), s16(core->reverb_volume_left),
                                   s16(core->reverb_volume_right));
}

// Only stores the depths: they reach the platform with the next SetReverb or RestoreReverbs, so
// set them before the mode.
void SetReverbDepth(SoundCore* core, f32 left, f32 right) {
  core->depth_left = FloatToInt(left * 32767.0f);
  core->depth_right = FloatToInt(right * 32767.0f);
}

void SetReverb(SoundCore* core, s32 mode, u32 delay, u32 feedback) {
  core->reverb_mode = mode;
  const s32 number = s32(CoreNumber(core));
  if (mode == 0) {
    (void)Platform::Audio::ClearReverb(number);
    return;
  }
  Platform::Audio::SetReverb(number, mode, u16(core->depth_left), u16(core->depth_right),
                             u16(delay), u16(feedback));
  core->idle_frames = 0;
  // Only the low seven bits of delay and feedback are kept for RestoreReverbs, so values up to 127
  // come back unchanged. The word's other bits are preserved.
  core->core_word = (core->core_word & ~kCoreReverbFields) | ((delay & 0x7F) << kCoreDelayShift) |
                    ((feedback & 0x7F) << kCoreFeedbackShift);
}

// The core records are left as they are, which lets RestoreReverbs send the same settings again.
void ClearReverbs() {
  (void)Platform::Audio::ClearReverb(0);
  (void)Platform::Audio::ClearReverb(1);
}

void RestoreReverbs() {
  for (u32 c = 0; c < kSoundCores; ++c) {
    const SoundCore* core = &SoundCores()[c];
    if (core->reverb_mode == 0) continue;
    Platform::Audio::SetReverb(s32(CoreNumber(core)), core->reverb_mode, u16(core->depth_left),
                               u16(core->depth_right),
                               u16((core->core_word >> kCoreDelayShift) & 0x7F),
                               u16((core->core_word >> kCoreFeedbackShift) & 0x7F));
  }
}

// Compares the mode and the left depth only. The depth is scaled as in SetReverbDepth, so the same
// float gives an equal integer.
s32 ReverbMatches(const SoundCore* core, const ReverbSettings* settings) {
  if (core->reverb_mode != ReverbModeOfType(settings->type)) return 0;
  return FloatToInt(settings->depth * 32767.0f) == core->depth_left ? 1 : 0;
}
