// The module test kit's sound: fresh sound statics over the product's audio service, and the game's
// sound system made on them as the game's start makes it. Header only: an area that includes it
// names no kit source of its own.
#pragma once

#include "game/guest_map.h"
#include "game/loading/stream_file.h"
#include "game/platform/platform.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/qtest.h"

namespace qt {

// The audio service outlives a test: its voices are stopped first. The statics are initialised as
// the module's start does, with the data image's pitch scale. Calls cleared.
inline void FreshSoundStatics() {
  Platform::Audio::Reset();
  Platform::Audio::ReserveSounds(256);  // the sample registry's room, as ConstructMusic asks
  qr::guest::PitchScale() = 1.0f;
  SoundStaticInit();
  SoundCores()[1].core_word |= 1u;  // ConstructMusic's core numbers
  ClearCalls();
}

// The game's sound system as the game's start leaves it, over the product's audio and stream
// services: fresh sound statics, a stream service of its own (in place of any stand-in a kit
// controller holds), the music players made and bound to the music bank `music` (and the voice
// bank `voices` when given: disc paths without ".mh"/".mb"); null when the stream service or the
// sound system cannot be made. Calls cleared.
inline SoundSystem* NewSoundSystem(const char* music, const char* voices = nullptr) {
  FreshSoundStatics();
  qr::guest::SoundOutputMode() = 1;
  if (InitStreamSystem(9) != 0) return nullptr;
  CreateMusic();
  SetMusicBank(music);
  if (voices != nullptr) SetVoiceBank(voices);
  ClearCalls();
  return TheSoundSystem();
}

}  // namespace qt
