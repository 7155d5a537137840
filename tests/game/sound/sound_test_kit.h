// What the sound module tests share: fresh sound statics over the product's audio service, and a
// looping sound whose samples the host holds, so that the voices a test starts stay busy there.
#pragma once

#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/sound/game_sound.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/qtest.h"
#include "game/testkit/sound/sound_kit.h"

namespace sound_test {

inline constexpr s32 kLoopingBank = 7;
inline constexpr s32 kUnloadedBank = 9;  // the host holds no samples for it: every start is refused

// The kit's fresh sound statics (game/testkit/sound/sound_kit.h); calls cleared.
inline void FreshSound() { qt::FreshSoundStatics(); }

// A sound on one 16-byte block that loops for ever (loop start, repeat, loop end).
inline GameSound* LoopingSound() {
  static GameSound sound;
  static u8 block[16];
  block[1] = 7;
  QT_EXPECT_TRUE(qt::HostStoreSoundBank(kLoopingBank, block, sizeof(block)));
  Platform::Audio::SoundBankLoaded(kLoopingBank);
  sound = GameSound{};
  sound.sound_id = kLoopingBank;
  sound.base_pitch = 4096;
  sound.attack_rate = 0;
  return &sound;
}

// A voice taken and started with the looping sound.
inline SoundVoice* StartOn(SoundVoice* voice, GameSound* sound, f32 volume = 1.0f) {
  PlaySoundOnVoice(voice, sound, 0x10000, 0, volume, 1.0f);
  return voice;
}

}  // namespace sound_test
