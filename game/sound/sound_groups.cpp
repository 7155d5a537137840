// Group volumes, pause and the start of the two timed volume changes.
#include "game/sound/sound_groups.h"

#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/sound_core.h"

namespace {
// G_GroupLevels holds right then left for each group.
u16& StoredRight(u32 group) { return qr::guest::GroupLevels()[group * 2]; }
u16& StoredLeft(u32 group) { return qr::guest::GroupLevels()[group * 2 + 1]; }
bool IsGroup(s32 group) { return group >= 0 && group < s32(kSoundGroups); }
}  // namespace

// The stored levels are read, never written, so factors do not compound over calls: a stored 4096
// sent with 0.5 goes out as 2048, and the next call starts from 4096 again.
void SendGroupLevels(u32 group, f32 factor) {
  const s32 left = FloatToInt(factor * f32(StoredLeft(group)));
  const s32 right = FloatToInt(factor * f32(StoredRight(group)));
  Platform::Audio::SetGroupVolume(s32(SoundGroupOf(s32(group))), u32(left), u32(right));
}

void FoldGroupLevels(u32 group) {
  // The sum is formed in 32 bits, so two large halves cannot wrap; an odd sum rounds down, 4096
  // and 2049 giving 3072.
  const u16 mean = u16((u32(StoredLeft(group)) + StoredRight(group)) / 2);
  StoredLeft(group) = mean;
  StoredRight(group) = mean;
}

void SetFullGroupLevels() {
  for (u32 i = 0; i < kSoundGroups * 2; ++i) qr::guest::GroupLevels()[i] = 4096;
}

void SetGroupVolume(s32 group, f32 left, f32 right) {
  if (!IsGroup(group)) return;
  const f32 l = left * 4096.0f;
  const f32 r = right * 4096.0f;
  StoredLeft(u32(group)) = u16(FloatToInt(l));
  StoredRight(u32(group)) = u16(FloatToInt(r));
  // The fade factor scales what is sent and leaves the stored level alone: a left of 0.5 stores
  // 2048, and under a factor of 0.5 sends 1024.
  const f32 f = qr::guest::GroupFadeFactors()[group];
  Platform::Audio::SetGroupVolume(s32(SoundGroupOf(group)), u32(FloatToInt(l * f)),
                                  u32(FloatToInt(r * f)));
}

f32 GroupVolumeLevel(s32 group) {
  if (!IsGroup(group)) return 0.0f;
  // One factor both halves the sum and undoes the 4096 scale: 4096 and 2048 give 0.75.
  return f32(u32(StoredLeft(u32(group))) + StoredRight(u32(group))) * (1.0f / 8192.0f);
}

void ResetSound() {
  Platform::Audio::Reset();
  for (u32 g = 0; g < kSoundGroups; ++g) {
    // The factor goes back to 1 to agree with the full share sent next; the stored levels outlive
    // the reset.
    qr::guest::GroupFadeFactors()[g] = 1.0f;
    SendGroupLevels(g, 1.0f);
  }
}

void PauseSound() { Platform::Audio::PauseAll(); }
void ResumeSound() { Platform::Audio::ResumeAll(); }

void FadeSoundGroups(f32 duration) {
  // Nothing is sent here; the call just records the starting level and the duration.
  qr::guest::GroupFadeLevel() = 1.0f;
  qr::guest::GroupFadeTime() = duration;
}

void FadeToCutsceneVolumes() {
  qr::guest::CutsceneVolumeMode() = 1;
  qr::guest::CutsceneVolumeLevel() = 1.0f;
}

void FadeFromCutsceneVolumes() {
  qr::guest::CutsceneVolumeMode() = 3;
  qr::guest::CutsceneVolumeLevel() = 1.0f;
}

// With 0.5 elapsed of a duration of 2, a level of 1.0 becomes 0.75. The result is not clamped and
// can pass below 0 on the last step.
f32 RemainingShare(f32 elapsed, f32 duration, f32 level) { return level - elapsed / duration; }

QR_RETAIL_PORT(0x001E6778, SetGroupVolume);
QR_RETAIL_PORT(0x001E6838, GroupVolumeLevel);
QR_RETAIL_PORT(0x001E65E0, PauseSound);
QR_RETAIL_PORT(0x001E6600, ResumeSound);
QR_RETAIL_PORT(0x001E68A8, FadeSoundGroups);
