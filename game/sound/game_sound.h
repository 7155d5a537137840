// GameSound: the 44-byte sound resource a level's code section carries for every sound id (the
// records of a resource set's sound and voice tables). The game's sound code builds and plays them;
// the loading code reads their bank fields and sets their loaded bit. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"

inline constexpr u32 kSoundSamplesLoaded = 1;  // flags bit 0: the bank's bytes are in the audio service

struct GameSound {
  u32 header;        // the common resource header
  s32 sound_id;      // -1 none; the low 16 bits are the bank id the host knows the samples by
  u32 flags;         // kSoundSamplesLoaded
  GameString name;
  u16 base_pitch;
  u16 attack_rate;
  u16 parameters[3];
  u16 pad;
  u32 bank_size;     // sample bytes, 0 when the sound has none
  u32 bank_offset;   // of the samples, relative to the code section's base
};
static_assert(offsetof(GameSound, sound_id) == 4);
static_assert(offsetof(GameSound, flags) == 8);
static_assert(offsetof(GameSound, name) == 12);
static_assert(offsetof(GameSound, base_pitch) == 24);
static_assert(offsetof(GameSound, bank_size) == 36);
static_assert(offsetof(GameSound, bank_offset) == 40);
static_assert(sizeof(GameSound) == 44);

inline u16 SoundBankId(const GameSound* sound) { return static_cast<u16>(static_cast<u32>(sound->sound_id)); }
